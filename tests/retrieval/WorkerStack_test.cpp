// The stack of a download worker is the manager's own size, not the process's default: it must
// hold the deepest work a worker does with room to spare. The workers of a manager here run on
// threads whose unused stack is painted before their loop starts and read when it ends, so the
// deepest point any of their work reached is known: an HTTPS download (the TLS handshake), a page
// of deeply nested tags converted to semi-html and to text only, a regular expression compiled
// and matched by PCRE2's JIT, anchor searches, the logging of every step, and the rest of a job
// that waited for another item's result.
#include "DownloadFixture.h"

#include "retrieval/PlaceHolders.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

using namespace downloadtest;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

constexpr unsigned char kPaint = 0xA5;

// The deepest any measured thread's body went below its start, and the least room a body had
// (from its start down to the end of its stack; above it the thread's own start and its
// thread-local storage, which a sanitizer makes large, take their part).
std::atomic<std::size_t> g_deepest{0};
std::atomic<std::size_t> g_room{~std::size_t(0)};

void keepMost(std::atomic<std::size_t>& kept, std::size_t value) {
    std::size_t known = kept.load();
    while (value > known && !kept.compare_exchange_weak(known, value)) {
    }
}
void keepLeast(std::atomic<std::size_t>& kept, std::size_t value) {
    std::size_t known = kept.load();
    while (value < known && !kept.compare_exchange_weak(known, value)) {
    }
}

struct StackBounds {
    char* low = nullptr;
    char* high = nullptr;
};

StackBounds currentStack() {
    pthread_attr_t attributes;
    StackBounds bounds;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return bounds;
    void* address = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    bounds.low = static_cast<char*>(address);
    bounds.high = bounds.low + size;
    return bounds;
}

// Paints the stack from its low end up to a little below this function's frame.
__attribute__((noinline)) void paintStack(char* low) {
    volatile char here = 0;
    char* top = const_cast<char*>(&here) - 1024;
    for (volatile char* p = low; p < top; ++p)
        *p = static_cast<char>(kPaint);
}

// The lowest byte of the stack no longer painted.
const char* lowestUsed(const StackBounds& bounds) {
    const char* p = bounds.low;
    while (p < bounds.high && static_cast<unsigned char>(*p) == kPaint)
        ++p;
    return p;
}

SizedThread measuredThread(std::size_t stackBytes, std::function<void()> body, const std::string& name) {
    return SizedThread(
        stackBytes,
        [body = std::move(body)] {
            const StackBounds bounds = currentStack();
            volatile char start = 0;
            const char* top = const_cast<const char*>(&start);
            paintStack(bounds.low);
            body();
            keepMost(g_deepest, static_cast<std::size_t>(top - lowestUsed(bounds)));
            keepLeast(g_room, static_cast<std::size_t>(top - bounds.low));
        },
        name);
}

// A page of `depth` nested tags around a table of `rows` rows, the last one with the quotation.
std::string deepPage(int depth, int rows) {
    std::string page = "<html><body>";
    for (int i = 0; i < depth; ++i)
        page += "<div class=\"d\"><span>";
    page += "<table>\n";
    for (int i = 0; i < rows; ++i)
        page += "<tr><td>Row " + std::to_string(i) + "</td><td>" + std::to_string(i) + ",50</td></tr>\n";
    page += "<tr><td>Last price</td><td>1.234,56</td><td>05.03.2023 17:35</td></tr></table>";
    for (int i = 0; i < depth; ++i)
        page += "</span></div>";
    return page + "</body></html>\n";
}

// In semi-html the value follows the anchor after two tags.
std::unique_ptr<ExtractionItem> semiHtmlReady(std::unique_ptr<ExtractionItem> item) {
    if (item->m_nFormat == FORMAT_SEMI_HTML)
        item->m_nHtmlBeforeValue = 2;
    return item;
}

class WorkerStackTest : public DownloadTest {};

TEST_F(WorkerStackTest, TheDeepestWorkOfAWorkerUsesAtMostHalfItsStack) {
    g_room = ~std::size_t(0);
    const auto cert = testsupport::makeSelfSignedCertificate(dir());
    LoopbackHttpServer server(cert);
    server.reply("/deep", HttpReply::page(deepPage(5000, 2000)));
    g_deepest = 0;
    {
        DownloadManager measured(&measuredThread);
        const auto https = [&](std::unique_ptr<DownloadJob> job) {
            job->m_Options.caFile = cert.certFile.string();
            return job;
        };
        std::vector<std::unique_ptr<DownloadJob>> update;
        // The rate item's result comes from a job of its own; the waiting item's job goes on after it.
        auto event = CreateManualResetEvent();
        auto waiting = https(makeJob(server.url("/deep"), 30));
        for (int format : {FORMAT_SEMI_HTML, FORMAT_TEXT_ONLY, FORMAT_ORIGINAL})
            waiting->AddItem(
                semiHtmlReady(anchorItem(static_cast<ItemPos>(1 + format), "anchor", "Last price", format)));
        auto pattern = anchorItem(4, "pattern", "");
        pattern->m_nFiltering = 1;
        ReplaceNameSymbol("[&name]</td><td>[&quotation_close]</td><td>[&day]\\.[&month]\\.[&year] [&hour]:[&minute]<",
                          pattern->m_szRegExp, "Last price", "", true);
        RegExpExpandPlaceHolders(pattern->m_szRegExp, *pattern, pattern->m_szDecimal, pattern->m_szThousands);
        pattern->SetWaitEvent(event);
        waiting->AddItem(std::move(pattern));
        auto rate = https(makeJob(server.url("/deep"), 30));
        rate->AddItem(semiHtmlReady(anchorItem(5, "rate", "Last price", FORMAT_SEMI_HTML)));
        rate->m_Items.front()->AddSignalEvent(event);
        event.reset();
        update.push_back(std::move(waiting));
        update.push_back(std::move(rate));
        measured.startQuotationDownloads(std::move(update));
        auto page = https(makeJob(server.url("/deep"), 30));
        page->m_bConvertAll = 1;
        page->m_nMessage = WMU_PAGE_DOWNLOAD_STATUS;
        measured.startQuotationDownload(std::move(page));
        ASSERT_TRUE(measured.waitForWorkers(testsupport::sanitizerScaled(std::chrono::seconds(60))));
        EXPECT_TRUE(measured.shutdown());
    }
    const auto reports = collect();
    for (ItemPos pos = 1; pos <= 5; ++pos) {
        const DownloadStatus* final = finalFor(reports, pos);
        ASSERT_NE(final, nullptr) << "item " << pos;
        EXPECT_EQ(final->m_nStatus, DOWNLOAD_FINISHED) << "item " << pos;
    }
    const std::size_t deepest = g_deepest.load();
    const std::size_t room = g_room.load();
    std::printf("deepest stack of a download worker's work: %zu bytes; room for it: %zu of %zu bytes\n", deepest, room,
                DownloadManager::kWorkerStackBytes);
    EXPECT_GT(deepest, 0u);
    EXPECT_LE(deepest, room / 2);
}

} // namespace
