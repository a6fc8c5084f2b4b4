// An answer with a header line longer than the network library takes, against a real HTTP server on
// 127.0.0.1: the library refuses it with the code it also gives a failed allocation, yet it is an
// ordinary download error of that page, with its reason; only memory that really runs out counts as
// such.
#include "DownloadFixture.h"

#include "retrieval/HttpTransfer.h"

#include <curl/curl.h>
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace downloadtest;
using testing::HasSubstr;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

// The network library's allocations, handed to the C library. On a thread that sets t_largestBlock,
// a larger block fails as malloc fails when memory runs out: null, errno ENOMEM.
thread_local std::size_t t_largestBlock = 0; // 0: every block is had

bool refused(std::size_t size) {
    if (t_largestBlock == 0 || size <= t_largestBlock)
        return false;
    errno = ENOMEM;
    return true;
}
void* libraryMalloc(std::size_t size) {
    return refused(size) ? nullptr : std::malloc(size);
}
void* libraryRealloc(void* block, std::size_t size) {
    return refused(size) ? nullptr : std::realloc(block, size);
}
void* libraryCalloc(std::size_t count, std::size_t size) {
    return refused(count * size) ? nullptr : std::calloc(count, size);
}
void libraryFree(void* block) {
    std::free(block);
}
char* libraryStrdup(const char* text) {
    return strdup(text);
}
// Before main, so before any transfer sets the library up with the C library's functions.
[[maybe_unused]] const bool g_libraryAllocations =
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, libraryMalloc, libraryFree, libraryRealloc, libraryStrdup,
                         libraryCalloc) == CURLE_OK;

// A page whose answer carries a header line of `bytes` bytes.
HttpReply pageWithHeaderLine(std::size_t bytes) {
    HttpReply reply = HttpReply::page("<html><body><p>Kurs: <b>12,34</b> EUR</p></body></html>");
    const std::string name = "X-Filler";
    reply.headers.emplace_back(name, std::string(bytes - name.size() - 4, 'a')); // "name: value\r\n"
    return reply;
}

class RefusedHeaderTest : public DownloadTest {};

} // namespace

// The transfer alone, over http and https: a header line the library refuses fails the request as
// an error of the page; the same request fails for want of memory when the library's block for a
// header line it would take cannot be had.
TEST_F(RefusedHeaderTest, AHeaderLineTheLibraryRefusesIsNoWantOfMemory) {
    const testsupport::TestCertificate certificate = testsupport::makeSelfSignedCertificate(dir());
    LoopbackHttpServer plain;
    LoopbackHttpServer secure(certificate);
    struct Case {
        const char* name;
        std::size_t headerLine;
        std::size_t largestBlock; // 0: memory enough
        bool outOfMemory;
    };
    const Case cases[] = {
        {"a 1 MB header line", 1 << 20, 0, false},
        {"a header line just over the library's limit", CURL_MAX_HTTP_HEADER + 100, 0, false},
        {"no memory for a header line the library takes", 60 * 1024, 32 * 1024, true},
    };
    for (LoopbackHttpServer* server : {&plain, &secure}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            server->reply("/quote", pageWithHeaderLine(c.headerLine));
            const std::string url = server->url("/quote");
            SCOPED_TRACE(url);
            TransferSettings settings;
            settings.caFile = certificate.certFile.string();
            HttpTransfer http(settings);
            t_largestBlock = c.largestBlock;
            const auto result = http.open(url, HttpTransfer::Clock::now() + testsupport::kWaitLimit, nullptr);
            t_largestBlock = 0;
            EXPECT_EQ(result, HttpTransfer::Result::Failed);
            EXPECT_EQ(http.outOfMemory(), c.outOfMemory) << http.errorText();
            if (!c.outOfMemory) {
                EXPECT_THAT(http.errorText(), HasSubstr("header"));
            }
        }
    }
}

// The whole download: the item gets an ordinary download error with the reason, and the manager
// counts no item that memory failed.
TEST_F(RefusedHeaderTest, AnAnswerWithAHeaderLineTooLongIsAnOrdinaryErrorOfItsItem) {
    LoopbackHttpServer server;
    server.reply("/quote", pageWithHeaderLine(1 << 20));
    auto job = makeJob(server.url("/quote"));
    job->AddItem(anchorItem(7, "Alpha", "Kurs:"));

    const auto reports = run(std::move(job));

    const DownloadStatus* done = finalFor(reports, 7);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->m_nStatus, DOWNLOAD_ERROR);
    EXPECT_EQ(done->m_nDetail, DOWNLOAD_DETAIL_MESSAGE);
    EXPECT_THAT(done->m_szMessage, HasSubstr("header"));
    EXPECT_EQ(m_manager.itemsOutOfMemory(), 0);
}
