// Update of 500 items, each on its own URL, against a loopback server that answers every request
// after 50 ms, with 5 and with 50 download slots. Two yardsticks: the physical limit of the slots
// (500 / slots x 50 ms), and a peer that fetches the same pages from the same kind of server with
// the same slot limit through libcurl's multi interface on one thread, reading each quotation with
// the program's own number and pattern readers from the page in memory, and posting it to the
// same receiver. Printed: the ratio of the measured time to the limit, the ratio to the peer, and
// the CPU time per item (the server runs in a process of its own and is not counted).
//
// The update takes the program's own road: a portfolio document whose download slots come from
// the option NumberDownloads, UpdateAllItems, the program's download manager, the reports posted
// to a receiver on this thread, and the list view's intake of every final report. The time runs
// from the start of the update until the last item's final report has been taken in.
//
// Beside it, the window's freeze at "Update all": the time the GUI thread spends in the command
// (UpdateAllItems), for 500 items and for 10,000 items of which 500 download, against a peer that
// starts the same 500 transfers on that thread with libcurl's multi interface (an easy handle per
// URL, set up and added to one multi handle) and announces them to the window in one posted record,
// as the update announces its items. As in an event loop driving libcurl, the
// transfers then run from later turns: the peer's first perform (which, in this libcurl build,
// starts a resolver thread per transfer) is outside its measured time. Printed beside the wall
// times: the GUI thread's own CPU time, which the load of other processes does not inflate.
//
// And what a user feels: the longest gap of the window's event loop (a 1 ms timer) over the whole
// of "Update all" on a portfolio of 500 or 10,000 items of which 500 download from the server at
// 50 ms with 50 slots, with every item holding units (so each counts in the total investment)
// and without holdings: the command, the reports and the intake of every result all run on the
// event loop. The peer is a bare Qt program: 50 threads fetch the same 500 pages with libcurl,
// read each quotation as the items' rules do, and post it to the GUI thread, which keeps it. Each
// configuration runs 7 times; printed are the median and the range of the longest gaps, and the
// median of the GUI thread's own CPU time over the update. This one has the document alone take
// in the results (no window): what the engine and the document cost.
//
// And the same as a user has it, through the main window: the program itself in this process
// (its settings in a home of its own, items on two named server configurations, the portfolio
// opened from its file, the main window shown with the list, the chart and the status bar), each
// update started as the window's update timer starts it, with the Downloads window shown, the
// progress pane and the tip, and timed until the window is idle: the last report is in and every
// turn of the event loop it asked for (the views' refreshes, the repaints) has run. Cases: 500
// and 10,000 items of which 500 download (holding units or not), and the timed update of 10,000
// downloading items of 200 quotations each, five updates in a row, with the memory of the process
// after the open and its peak over the updates beside the quotations they added (goal: peak <=
// 1.2 x (after the open + added)). The peer is a bare Qt program showing a tree of as many rows,
// into which 50 threads bring the same results. With CVR_BENCH_LONGEST_EVENT set, each update
// also tells its longest events (wall and CPU time, what received them), how many paints it
// took, and the memory and the allocator's heaps at its start and end.
//
// And the ends of an update that cannot finish: the abort of "Update all" on 10,000 items, and the
// program's unattended update (`corvana -u`) on 10,000 items of a server that never answers, ended
// by its time limit; each with the time until all is idle and the most threads of the process.
// Beside them, the whole of `corvana -u` on the portfolio of the event-loop gap (10,000 items, 500
// downloading with 50 slots), with holdings and without: what the holdings cost a run.
#include "BenchSupport.h"
#include "app/MainFrm.h"
#include "app/Resource.h"
#include "app/WPapier.h"
#include "framework/MessageBoxes.h"
#include "log/Log.h"
#include "platform/MessageTarget.h"
#include "platform/Settings.h"
#include "portfolio/PortfolioHost.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadIntake.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/ServerConfigStore.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"
#include "retrieval/filtering.h"
#include "views/wpapierlview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QTreeWidget>
// This file names variables "slots" (download slots), which Qt's keyword macros would eat.
#undef slots
#undef signals
#undef emit

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 500;
constexpr auto kAnswerDelay = std::chrono::milliseconds(50);
// How long an update may take before the run is given up as broken.
constexpr auto kUpdateLimit = std::chrono::seconds(120);
// Set when an update did not bring every item its quotation: the program then fails.
bool g_failed = false;

// The close the server's page gives for item number `number`.
double closeOf(int number) {
    return number + 0.25;
}

// A plain HTTP server in a child process: one thread per connection, which reads the request,
// waits 50 ms and answers with a small page whose quotation is the number at the end of the
// requested path plus 0.25, written with "." as thousands and "," as decimal separator.
class DelayedServer {
public:
    explicit DelayedServer(std::chrono::milliseconds delay = kAnswerDelay) : m_delay(delay) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4096);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_child = fork();
        if (m_child == 0) {
            serve();
            _exit(0);
        }
        ::close(m_socket);
    }

    ~DelayedServer() {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }

    int port() const { return m_port; }

private:
    [[noreturn]] void serve() {
        for (;;) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            std::thread([client, delay = m_delay] { answer(client, delay); }).detach();
        }
    }

    // The digits at the end of the request line's path ("GET /item17 HTTP/1.1" gives "17").
    static std::string numberOf(const std::string& request) {
        const std::size_t pathEnd = request.find(" HTTP/");
        if (pathEnd == std::string::npos)
            return "0";
        std::size_t begin = pathEnd;
        while (begin > 0 && request[begin - 1] >= '0' && request[begin - 1] <= '9')
            --begin;
        return begin == pathEnd ? "0" : request.substr(begin, pathEnd - begin);
    }

    static void answer(int client, std::chrono::milliseconds delay) {
        int yes = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(client);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::this_thread::sleep_for(delay);
        const std::string body = "<html><body><p>Kurs: <b>" + numberOf(request) + ",25</b> EUR</p></body></html>";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }

    std::chrono::milliseconds m_delay;
    int m_socket = -1;
    int m_port = 0;
    pid_t m_child = -1;
};

// The list view's part of an update: the quotation of every status 8 report of an update job is
// taken in, the item of every other final report has its download flag cleared.
class UpdateReceiver final : public MessageReceiver {
public:
    void reset(CWPapierDoc* doc) {
        m_doc = doc;
        finals = 0;
        failures = 0;
    }

    std::intptr_t onMessage(Message& message) override {
        DownloadStatus* status = message.recordAs<DownloadStatus>();
        if (message.message != WMU_DOWNLOAD_STATUS || !status || !m_doc || status->m_nJobId != 0 ||
            !isFinalDownloadStatus(status->m_nStatus))
            return 0;
        ++finals;
        if (status->m_nStatus == DOWNLOAD_FINISHED) {
            if (WPKursThreadUpdate(*m_doc, status->m_posItem, std::move(status->m_pKurs)) != 1)
                ++failures;
        } else {
            ++failures;
            m_doc->ResetDownloadFlagAt(status->m_posItem);
        }
        if (finals == expected && onAllTakenIn)
            onAllTakenIn();
        return 0;
    }

    int finals = 0;
    int failures = 0;
    int expected = -1;                  // the final reports after which onAllTakenIn runs
    std::function<void()> onAllTakenIn; // (on the event loop's thread)

private:
    CWPapierDoc* m_doc = nullptr;
};

// `prefix` followed by `number`.
std::string numbered(std::string_view prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// A new portfolio with 500 ordinary items, each with its own server settings and its own page:
// even items on "/item<i>" read by anchor text, odd ones on "/quote/[&symbol]" (symbol "S<i>")
// read by regular expression. With `total` above 500, the 500 are spread evenly among items that
// have the same settings but are not downloaded (download disabled by the user).
// With `holdings`, every item holds 10 units bought a year ago and has a quotation of yesterday, so
// that each counts in the total investment.
std::unique_ptr<CWPapierDoc> makePortfolio(PortfolioHost& host, int port, std::vector<ItemPos>& positions,
                                           int total = kItems, bool holdings = false) {
    auto doc = std::make_unique<CWPapierDoc>(&host);
    doc->OnNewDocument(); // with the cash account and the investment history, which are not downloaded
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    ServerSettings anchorRules; // m_strName empty: the item's own settings
    anchorRules.m_nTimeout = 60;
    // Built as strings: GCC 12 falsely warns (-Wrestrict) on short literals assigned here.
    anchorRules.m_strThousands = std::string(1, '.');
    anchorRules.m_strDecimal = std::string(1, ',');
    ServerSettings regExpRules = anchorRules;
    anchorRules.m_nFiltering = 0;
    anchorRules.m_strTextBeforeValue = "Kurs:";
    regExpRules.m_nFiltering = 1;
    regExpRules.m_strRegExp = "Kurs: <b>[&quotation_close]</b>";
    regExpRules.m_strURL = base + "/quote/[&symbol]";
    positions.clear();
    const int step = std::max(total / kItems, 1);
    for (int k = 0; k < total; ++k) {
        const bool downloaded = k % step == 0 && k / step < kItems;
        const int i = downloaded ? k / step : k;
        auto item = std::make_unique<CWPapier>();
        item->m_strName = numbered(downloaded ? "Item " : "Held ", i);
        item->m_bDownloadEnabled = downloaded ? 1 : 0;
        if (holdings) {
            const OleDate now = OleDate::GetCurrentTime();
            item->AddTransaction(
                CTransaction(CTransaction::kBuy, now - OleDateSpan(365, 0, 0, 0), 10, 1.5, 0, 0, false, OleDate(), ""));
            item->AddQuotation(CKurs(now - OleDateSpan(1, 0, 0, 0), 1.75), false);
        }
        if (!downloaded) {
            item->m_Server = anchorRules;
            item->m_Server.m_strURL = base + numbered("/held", i);
            doc->AddItem(std::move(item));
            continue;
        }
        if (i % 2 == 0) {
            item->m_Server = anchorRules;
            item->m_Server.m_strURL = base + numbered("/item", i);
        } else {
            item->m_Server = regExpRules;
            item->m_strSymbol = numbered("S", i);
        }
        positions.push_back(doc->AddItem(std::move(item)));
    }
    doc->SetModifiedFlag(false);
    return doc;
}

// Why the update did not bring every item its quotation; empty when it did.
std::string checkQuotations(const CWPapierDoc& doc, const std::vector<ItemPos>& positions) {
    int missing = 0;
    int wrong = 0;
    int pending = 0;
    for (int i = 0; i < kItems; ++i) {
        const ItemPos pos = positions[static_cast<std::size_t>(i)];
        const auto quotations = doc.GetQuotationListCopy(pos);
        if (!quotations || quotations->size() != 1)
            ++missing;
        else if (std::abs(quotations->front().m_dClose - closeOf(i)) > 1e-9)
            ++wrong;
        if (doc.IsDownloadInProgress(pos))
            ++pending;
    }
    if (missing == 0 && wrong == 0 && pending == 0)
        return {};
    return std::to_string(missing) + " items without their quotation, " + std::to_string(wrong) +
           " with a wrong one, " + std::to_string(pending) + " still downloading";
}

// CPU time of the calling thread: the GUI thread's busy time, without the time other processes
// of a loaded machine take from it.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Update500Items(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    // The workers' files go to a folder of this run.
    const char* previousTmp = std::getenv("TMPDIR");
    const std::string restoreTmp = previousTmp ? previousTmp : "";
    const auto folder = std::filesystem::temp_directory_path() / ("corvana-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("TMPDIR", folder.c_str(), 1);

    DelayedServer server;
    benchsupport::BenchHost host; // the download slots from its options
    host.options.NumberDownloads = slots;
    auto queue = std::make_shared<ManualMessageQueue>();
    UpdateReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    SetDownloadRouting({registration.id(), nullptr}); // the program's download manager
    DownloadManager& manager = DownloadManager::instance();

    double cpu = 0.0;
    double wall = 0.0;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ItemPos> positions;
        auto doc = makePortfolio(host, server.port(), positions);
        receiver.reset(doc.get());
        state.ResumeTiming();

        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int scheduled = UpdateAllItems(*doc);
        // The main thread's message loop: deliver what has arrived, else wait a moment.
        while (receiver.finals < scheduled && std::chrono::steady_clock::now() - start < kUpdateLimit)
            if (queue->drain() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        manager.waitForWorkers(std::chrono::seconds(30));
        cpu += processCpuSeconds() - cpuBefore;

        state.PauseTiming();
        queue->drain();
        if (scheduled != kItems)
            error = "the update scheduled " + std::to_string(scheduled) + " of " + std::to_string(kItems) + " items";
        else if (receiver.finals != kItems)
            error = std::to_string(kItems - receiver.finals) + " items got no final report";
        else if (receiver.failures != 0)
            error = std::to_string(receiver.failures) + " items failed";
        else
            error = checkQuotations(*doc, positions);
        receiver.reset(nullptr);
        doc.reset();
        state.ResumeTiming();
        if (!error.empty()) {
            std::fprintf(stderr, "%d slots: %s\n", slots, error.c_str());
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }

    SetDownloadRouting({});
    if (restoreTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", restoreTmp.c_str(), 1);
    std::filesystem::remove_all(folder);
    if (!error.empty())
        return;

    const double limit = static_cast<double>(kItems) / slots * std::chrono::duration<double>(kAnswerDelay).count();
    state.counters["limit_s"] = limit;
    const double runs = static_cast<double>(state.iterations());
    const double ratio = wall / runs / limit;
    const double cpuPerItem = cpu * 1000.0 / runs / kItems;
    state.counters["ratio_to_limit"] = ratio;
    state.counters["cpu_ms_per_item"] = cpuPerItem;
    std::printf("%d slots: %.3f s per update, limit %.3f s, ratio %.3f (goal %.1f), CPU %.3f ms per item\n", slots,
                wall / runs, limit, ratio, slots <= 5 ? 1.1 : 1.3, cpuPerItem);
}

// The peer of the update: the same 500 pages from a server of the same kind, at most `slots` of
// them at a time, fetched with libcurl's multi interface on one thread of its own. Each page is kept
// in memory and read as the item's rules read it: the number after the anchor text by the
// program's number reader, or the item's pattern with its place holders expanded, compiled and
// matched by the program's regular-expression reader. Each item's quotation is posted in a final
// record (after a first one at the start, as every item gets) to the same receiver, which takes
// it into the document. The time runs, as for the update, from the start until the last final
// record has been taken in.
struct PeerPage {
    CURL* easy = nullptr;
    int number = 0;
    std::string body;
};

size_t keepBody(char* data, size_t size, size_t count, void* user) {
    static_cast<PeerPage*>(user)->body.append(data, size * count);
    return size * count;
}

// The quotation of item `number` read from its page, as its rules read it; nullptr when not found.
std::unique_ptr<CKurs> peerExtract(const PeerPage& page, const OleDate& reference) {
    auto quotation = std::make_unique<CKurs>();
    quotation->m_dtDate = reference;
    const std::string thousands(1, '.');
    const std::string decimal(1, ',');
    int code = EXTRACT_NOT_FOUND;
    if (page.number % 2 == 0) {
        const std::size_t at = page.body.find("Kurs:");
        if (at == std::string::npos)
            return nullptr;
        std::size_t k = at + 5;
        while (k < page.body.size() && !(page.body[k] >= '0' && page.body[k] <= '9'))
            ++k; // the anchor text's reading passes what stands before the number
        quotation->m_dClose = ParseNumber(std::string_view(page.body).substr(k), thousands, decimal, code);
        return code == EXTRACT_OK ? std::move(quotation) : nullptr;
    }
    std::string pattern = "Kurs: <b>[&quotation_close]</b>";
    RegExpGroupIndexes indexes;
    RegExpExpandPlaceHolders(pattern, indexes, decimal, thousands);
    int matchStart = 0;
    int matchLength = 0;
    std::string message;
    const std::string_view subject(page.body.c_str(), page.body.size() + 1); // with its zero byte
    if (!RegExpGetQuotation(subject, *quotation, pattern, indexes, false, true, matchStart, matchLength, thousands,
                            decimal, code, message))
        return nullptr;
    return quotation;
}

void BM_PeerUpdate500Items(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    DelayedServer server;
    benchsupport::BenchHost host;
    auto queue = std::make_shared<ManualMessageQueue>();
    UpdateReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    double wall = 0.0;
    double cpu = 0.0;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ItemPos> positions;
        auto doc = makePortfolio(host, server.port(), positions);
        receiver.reset(doc.get());
        state.ResumeTiming();

        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::thread fetcher([&] {
            const OleDate reference = OleDate::GetCurrentTime();
            CURLM* multi = curl_multi_init();
            std::vector<PeerPage> pages(kItems);
            int next = 0;
            int running = 0;
            const auto startNext = [&] {
                PeerPage& page = pages[static_cast<std::size_t>(next)];
                page.number = next;
                const std::string url =
                    page.number % 2 == 0 ? base + numbered("/item", next) : base + numbered("/quote/S", next);
                auto record = std::make_unique<DownloadStatus>();
                record->m_nStatus = DOWNLOAD_INITIALIZED;
                record->m_szName = numbered("Item ", next);
                record->m_szURL = url;
                record->m_posItem = positions[static_cast<std::size_t>(next)];
                MessageTarget::instance().post(registration.id(), WMU_DOWNLOAD_STATUS, std::move(record));
                page.easy = curl_easy_init();
                curl_easy_setopt(page.easy, CURLOPT_URL, url.c_str());
                curl_easy_setopt(page.easy, CURLOPT_NOSIGNAL, 1L);
                curl_easy_setopt(page.easy, CURLOPT_WRITEFUNCTION, &keepBody);
                curl_easy_setopt(page.easy, CURLOPT_WRITEDATA, &page);
                curl_easy_setopt(page.easy, CURLOPT_PRIVATE, &page);
                curl_multi_add_handle(multi, page.easy);
                ++next;
                ++running;
            };
            while (next < kItems && running < slots)
                startNext();
            const auto end = std::chrono::steady_clock::now() + kUpdateLimit;
            while (running > 0 && std::chrono::steady_clock::now() < end) {
                int active = 0;
                curl_multi_perform(multi, &active);
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                    if (msg->msg != CURLMSG_DONE)
                        continue;
                    PeerPage* page = nullptr;
                    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &page);
                    const CURLcode result = msg->data.result;
                    curl_multi_remove_handle(multi, page->easy);
                    curl_easy_cleanup(page->easy);
                    page->easy = nullptr;
                    --running;
                    if (next < kItems)
                        startNext();
                    auto record = std::make_unique<DownloadStatus>();
                    record->m_nStatus = DOWNLOAD_ERROR;
                    record->m_szName = numbered("Item ", page->number);
                    record->m_posItem = positions[static_cast<std::size_t>(page->number)];
                    if (result == CURLE_OK)
                        if ((record->m_pKurs = peerExtract(*page, reference)))
                            record->m_nStatus = DOWNLOAD_FINISHED;
                    MessageTarget::instance().post(registration.id(), WMU_DOWNLOAD_STATUS, std::move(record));
                }
                if (running > 0)
                    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
            for (PeerPage& page : pages)
                if (page.easy) {
                    curl_multi_remove_handle(multi, page.easy);
                    curl_easy_cleanup(page.easy);
                }
            curl_multi_cleanup(multi);
        });
        // The main thread's message loop, as for the update.
        while (receiver.finals < kItems && std::chrono::steady_clock::now() - start < kUpdateLimit)
            if (queue->drain() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fetcher.join();
        cpu += processCpuSeconds() - cpuBefore;

        state.PauseTiming();
        queue->drain();
        if (receiver.finals != kItems || receiver.failures != 0)
            error = "the peer brought " + std::to_string(receiver.finals) + " final reports, " +
                    std::to_string(receiver.failures) + " failures";
        else
            error = checkQuotations(*doc, positions);
        receiver.reset(nullptr);
        doc.reset();
        state.ResumeTiming();
        if (!error.empty()) {
            std::fprintf(stderr, "peer, %d slots: %s\n", slots, error.c_str());
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (!error.empty())
        return;
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_item"] = cpu * 1000.0 / runs / kItems;
    state.counters["ratio_to_limit"] =
        wall / runs / (static_cast<double>(kItems) / slots * std::chrono::duration<double>(kAnswerDelay).count());
}

// The GUI thread's time in "Update all" for a portfolio of `range(0)` items of which 500 download;
// the downloads then run to their end outside the measured time.
void BM_UpdateAllFreeze(benchmark::State& state) {
    const int total = static_cast<int>(state.range(0));
    DelayedServer server(std::chrono::milliseconds(0));
    benchsupport::BenchHost host;
    host.options.NumberDownloads = 50;
    auto queue = std::make_shared<ManualMessageQueue>();
    UpdateReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    SetDownloadRouting({registration.id(), nullptr});
    DownloadManager& manager = DownloadManager::instance();
    std::string error;
    double guiCpu = 0.0;
    for (auto _ : state) {
        std::vector<ItemPos> positions;
        auto doc = makePortfolio(host, server.port(), positions, total);
        receiver.reset(doc.get());

        const double cpuBefore = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int scheduled = UpdateAllItems(*doc);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        guiCpu += threadCpuSeconds() - cpuBefore;

        const auto end = std::chrono::steady_clock::now() + kUpdateLimit;
        while (receiver.finals < scheduled && std::chrono::steady_clock::now() < end)
            if (queue->drain() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        manager.waitForWorkers(std::chrono::seconds(30));
        queue->drain();
        if (scheduled != kItems || receiver.finals != kItems || receiver.failures != 0)
            error = "the update scheduled " + std::to_string(scheduled) + " items, " + std::to_string(receiver.finals) +
                    " final reports, " + std::to_string(receiver.failures) + " failures";
        receiver.reset(nullptr);
        doc.reset();
        if (!error.empty()) {
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
    SetDownloadRouting({});
    state.counters["gui_cpu_ms"] =
        guiCpu * 1e3 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The peer: 500 transfers started on this thread with libcurl's multi interface, announced to the
// receiver in one posted record.
size_t discardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

void BM_PeerStart500Transfers(benchmark::State& state) {
    DelayedServer server(std::chrono::milliseconds(0));
    auto queue = std::make_shared<ManualMessageQueue>();
    UpdateReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kItems));
    std::vector<std::string> urls;
    for (int i = 0; i < kItems; ++i)
        urls.push_back(base + numbered("/item", i));
    double guiCpu = 0.0;
    for (auto _ : state) {
        std::vector<CURL*> handles;
        handles.reserve(kItems);
        const double cpuBefore = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto starts = std::make_unique<DownloadStarts>();
        starts->m_Items.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, urls[static_cast<std::size_t>(i)].c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
            starts->m_Items.push_back(
                {static_cast<std::uint32_t>(i + 1), static_cast<ItemPos>(i + 1), numbered("Item ", i)});
        }
        MessageTarget::instance().post(registration.id(), WMU_DOWNLOAD_STATUS, std::move(starts));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        guiCpu += threadCpuSeconds() - cpuBefore;
        int running = 0;
        curl_multi_perform(multi, &running);

        const auto end = std::chrono::steady_clock::now() + kUpdateLimit;
        while (running > 0 && std::chrono::steady_clock::now() < end) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            curl_multi_perform(multi, &running);
        }
        for (CURL* easy : handles) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        queue->drain();
    }
    curl_multi_cleanup(multi);
    state.counters["gui_cpu_ms"] =
        guiCpu * 1e3 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// --- the event loop's longest gap over the whole update ---

// The longest gaps of each configuration, in seconds, in the order measured.
std::map<std::string, std::vector<double>>& longestGaps() {
    static std::map<std::string, std::vector<double>> gaps;
    return gaps;
}

// The GUI thread's own CPU time over each whole update, in seconds, beside the gaps: what the
// load of other processes does not inflate.
std::map<std::string, std::vector<double>>& guiCpuTimes() {
    static std::map<std::string, std::vector<double>> times;
    return times;
}

// Runs the event loop until `done` is called (or the limit passes), with a 1 ms timer; returns
// the longest time between two of its ticks (and from the last tick to the end).
double longestGapWhile(const std::function<void(std::function<void()> done)>& run) {
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    auto last = std::chrono::steady_clock::now();
    double longest = 0.0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    bool finished = false;
    const std::function<void()> done = [&] {
        finished = true;
        loop.quit();
    };
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kUpdateLimit), &loop,
                       [&] { loop.quit(); });
    ticks.start();
    QTimer::singleShot(0, &loop, [&] { run(done); });
    last = std::chrono::steady_clock::now();
    loop.exec();
    ticks.stop();
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count());
    if (!finished)
        return -1.0;
    return longest;
}

// "Update all" on `range(0)` items, 500 of them downloading, holding units when range(1) is 1,
// the document alone taking in the results (the whole window: BM_MainWindowTimedUpdate).
void BM_UpdateEventLoopGap(benchmark::State& state) {
    const int total = static_cast<int>(state.range(0));
    const bool holdings = state.range(1) != 0;
    DelayedServer server;
    benchsupport::BenchHost host;
    host.options.NumberDownloads = 50;
    QObject context;
    auto queue = std::make_shared<QtMessageQueue>(&context);
    UpdateReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    SetDownloadRouting({registration.id(), nullptr});
    DownloadManager& manager = DownloadManager::instance();
    std::string error;
    const std::string name = std::to_string(total) + (holdings ? " items holding units" : " items, no holdings");
    auto& gaps = longestGaps()[name];
    auto& cpuTimes = guiCpuTimes()[name];
    for (auto _ : state) {
        std::vector<ItemPos> positions;
        auto doc = makePortfolio(host, server.port(), positions, total, holdings);
        receiver.reset(doc.get());
        receiver.expected = kItems;
        int scheduled = 0;
        const double cpuBefore = threadCpuSeconds();
        const double gap = longestGapWhile([&](std::function<void()> done) {
            receiver.onAllTakenIn = done;
            scheduled = UpdateAllItems(*doc);
        });
        cpuTimes.push_back(threadCpuSeconds() - cpuBefore);
        receiver.onAllTakenIn = nullptr;
        manager.waitForWorkers(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        state.SetIterationTime(std::max(gap, 0.0));
        gaps.push_back(gap);
        int wrong = 0;
        for (int i = 0; i < kItems; ++i) {
            CKurs last;
            const CWPapier* item = doc->GetItem(positions[static_cast<std::size_t>(i)]);
            if (!item || !item->GetLastQuotation(last) || std::abs(last.m_dClose - closeOf(i)) > 1e-9)
                ++wrong;
        }
        if (gap < 0 || scheduled != kItems || receiver.finals != kItems || receiver.failures != 0 || wrong != 0)
            error = "the update scheduled " + std::to_string(scheduled) + " items, " + std::to_string(receiver.finals) +
                    " final reports, " + std::to_string(receiver.failures) + " failures, " + std::to_string(wrong) +
                    " items without their quotation";
        receiver.reset(nullptr);
        doc.reset();
        if (!error.empty()) {
            std::fprintf(stderr, "event-loop gap, %d items: %s\n", total, error.c_str());
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
    SetDownloadRouting({});
}

// Fetches page `number` from `url` on the thread's own handle and reads its quotation as the
// items' rules read it; null when the fetch or the reading failed.
std::shared_ptr<CKurs> peerFetch(CURL* easy, int number, const std::string& url, const OleDate& reference) {
    PeerPage page;
    page.number = number;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    if (curl_easy_perform(easy) != CURLE_OK)
        return nullptr;
    return peerExtract(page, reference);
}

// One update of a bare Qt peer: 50 threads fetch pages 0 .. count - 1 (urlOf) with libcurl and post
// each close to the GUI thread, which keeps it and calls take(number, close); the time runs until
// every close is in (and, with `doneQueued`, the turns the last one asked for ran). The longest
// gap and the GUI thread's CPU time go to `gaps` and `cpuTimes`. False, the run skipped with an
// error, when the update did not end or a close was wrong.
bool peerUpdate(benchmark::State& state, int count, const std::function<std::string(int)>& urlOf,
                const std::function<void(int, double)>& take, bool doneQueued, std::vector<double>& gaps,
                std::vector<double>& cpuTimes) {
    constexpr int kThreads = 50;
    QObject context;
    std::vector<double> closes(static_cast<std::size_t>(count), 0.0);
    int received = 0;
    std::atomic<int> next{0};
    std::vector<std::thread> fetchers;
    const double cpuBefore = threadCpuSeconds();
    const double gap = longestGapWhile([&](std::function<void()> done) {
        const OleDate reference = OleDate::GetCurrentTime();
        for (int t = 0; t < kThreads; ++t)
            fetchers.emplace_back([&, done, reference] {
                CURL* easy = curl_easy_init();
                for (int number = next++; number < count; number = next++) {
                    const std::shared_ptr<CKurs> quotation = peerFetch(easy, number, urlOf(number), reference);
                    QMetaObject::invokeMethod(
                        &context,
                        [&, done, number, quotation] {
                            const double close = quotation ? quotation->m_dClose : -1.0;
                            closes[static_cast<std::size_t>(number)] = close;
                            take(number, close);
                            if (++received == count) {
                                if (doneQueued)
                                    QMetaObject::invokeMethod(&context, done, Qt::QueuedConnection);
                                else
                                    done();
                            }
                        },
                        Qt::QueuedConnection);
                }
                curl_easy_cleanup(easy);
            });
    });
    cpuTimes.push_back(threadCpuSeconds() - cpuBefore);
    for (auto& fetcher : fetchers)
        fetcher.join();
    QCoreApplication::processEvents();
    state.SetIterationTime(std::max(gap, 0.0));
    gaps.push_back(gap);
    int wrong = 0;
    for (int i = 0; i < count; ++i)
        if (std::abs(closes[static_cast<std::size_t>(i)] - closeOf(i)) > 1e-9)
            ++wrong;
    if (gap < 0 || wrong != 0) {
        const std::string error =
            "the peer brought " + std::to_string(received) + " results, " + std::to_string(wrong) + " wrong";
        std::fprintf(stderr, "%s\n", error.c_str());
        g_failed = true;
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

// The bare Qt peer: 50 threads fetch the same 500 pages with libcurl and post each quotation to
// the GUI thread, which keeps it.
void BM_PeerEventLoopGap(benchmark::State& state) {
    DelayedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    auto& gaps = longestGaps()["bare Qt peer"];
    auto& cpuTimes = guiCpuTimes()["bare Qt peer"];
    for (auto _ : state) {
        const bool right = peerUpdate(
            state, kItems,
            [&](int number) {
                return number % 2 == 0 ? base + numbered("/item", number) : base + numbered("/quote/S", number);
            },
            [](int, double) {}, false, gaps, cpuTimes);
        if (!right)
            break;
    }
}

// --- the whole update through the main window ---

// The application of the benchmarks: it times each event it hands out from the event loop (not
// those sent from within a handler), so that a window's run can tell which one was its longest.
class TimingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    struct Longest {
        double seconds = 0.0;
        std::string what;
        int paints = 0; // windows painted
        double paintSeconds = 0.0;
        std::vector<std::pair<double, std::string>> top; // the longest events, longest first
    };
    // Describes the program's state, before and after an event, for the account of the longest.
    std::function<std::string()> probe;
    // Starts a new account of the longest event.
    void startAccount() {
        m_longest = {};
        m_counting = true;
    }
    Longest endAccount() {
        m_counting = false;
        return m_longest;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!m_counting || m_depth > 0) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        const int type = event->type();
        std::string what = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty())
            what += " '" + receiver->objectName().toStdString() + "'";
        const std::string before = probe ? probe() : std::string();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = threadCpuSeconds() - cpuStart;
        if (seconds > m_longest.seconds) {
            m_longest.seconds = seconds;
            m_longest.what = what + ", event " + std::to_string(type);
        }
        if (m_longest.top.size() < 8 || seconds > m_longest.top.back().first) {
            char cpuText[64];
            std::snprintf(cpuText, sizeof cpuText, " (CPU %.1f ms, at %.6f)", cpu * 1e3,
                          std::chrono::duration<double>(start.time_since_epoch()).count());
            m_longest.top.emplace_back(seconds, what + ", event " + std::to_string(type) + cpuText + ", " + before +
                                                    " -> " + (probe ? probe() : std::string()));
            std::sort(m_longest.top.begin(), m_longest.top.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            if (m_longest.top.size() > 8)
                m_longest.top.pop_back();
        }
        if (type == QEvent::UpdateRequest) {
            ++m_longest.paints;
            m_longest.paintSeconds += seconds;
        }
        return result;
    }

private:
    int m_depth = 0;
    bool m_counting = false;
    Longest m_longest;
};

TimingApplication* timingApplication() {
    return dynamic_cast<TimingApplication*>(QCoreApplication::instance());
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes; -1 when it cannot be read.
long statusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kilobytes = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kilobytes = std::atol(line + length + 1);
    std::fclose(status);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// The peak of the resident memory starts over from the memory now.
void resetPeakMemory() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The heaps of the C library's allocator: the main one (the GUI thread's) and the others (the
// workers'), for the account of where memory went (CVR_BENCH_LONGEST_EVENT).
void reportArenas() {
    char* text = nullptr;
    std::size_t length = 0;
    if (std::FILE* info = open_memstream(&text, &length)) {
        malloc_info(0, info);
        std::fclose(info);
        // Per heap: its number, the bytes in use (system minus free).
        std::string xml(text, length);
        std::free(text);
        std::size_t at = 0;
        double others = 0;
        int count = 0;
        while ((at = xml.find("<heap nr=\"", at)) != std::string::npos) {
            const int nr = std::atoi(xml.c_str() + at + 10);
            const std::size_t end = xml.find("</heap>", at);
            const std::string heap = xml.substr(at, end - at);
            const auto field = [&](const char* name) {
                const std::size_t f = heap.rfind(name);
                return f == std::string::npos ? 0.0 : std::atof(heap.c_str() + heap.find("size=\"", f) + 6);
            };
            const double system = field("<system type=\"current\"");
            const double free = field("<total type=\"fast\"") + field("<total type=\"rest\"");
            if (nr == 0)
                std::fprintf(stderr, "  main arena: %.1f MB, %.1f MB free\n", system / 1048576.0, free / 1048576.0);
            else {
                others += system;
                ++count;
            }
            at = end;
        }
        std::fprintf(stderr, "  %d other arenas: %.1f MB\n", count, others / 1048576.0);
    }
}

// The program itself in this process, as a user runs it: its settings in a home of its own, two
// named server configurations that the downloading items use (one by anchor text, one by pattern),
// the portfolio saved to a file and opened by the program's start, the main window shown (the list
// above, the chart below, the status bar) and the Downloads window shown by the update. The
// timed update runs as the window's update timer runs it, and ends when the window is idle.
class MainWindowRun {
public:
    // `total` items, `downloading` of them (spread evenly) on the server at `port`, every item
    // with `history` daily quotations up to yesterday and, with `holdings`, 10 units bought.
    MainWindowRun(int port, int total, int downloading, int history, bool holdings)
        : m_root(fs::temp_directory_path() / ("cvr-bench-window-" + std::to_string(::getpid()))),
          m_downloading(downloading) {
        for (const std::string& variable : benchsupport::programEnvironment(m_root)) {
            const std::size_t equals = variable.find('=');
            const std::string name = variable.substr(0, equals);
            if (name == "PATH" || name == "TZ" || name == "LC_ALL")
                continue;
            const char* before = std::getenv(name.c_str());
            m_environment.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name.c_str(), variable.c_str() + equals + 1, 1);
        }
        SettingsStore& store = settingsStore();
        const SettingsKey options("GeneralOptions");
        store.writeInt(options, "NumberDownloads", 50);
        store.writeInt(options, "CheckUpToDate", 0);
        store.writeInt(options, "AutosaveWindows", 0);
        store.writeInt(options, "Autoupdate", 1);
        store.writeInt(options, "Autoupdate_Time", 0); // at any time of day
        store.writeInt(options, "UpdateIntervall", 5);
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        ServerSettings anchor;
        anchor.m_strURL = base + "/a/[&symbol]";
        anchor.m_nTimeout = 60;
        anchor.m_strThousands = std::string(1, '.');
        anchor.m_strDecimal = std::string(1, ',');
        anchor.m_nFiltering = 0;
        anchor.m_strTextBeforeValue = "Kurs:";
        ServerSettings pattern = anchor;
        pattern.m_strURL = base + "/r/[&symbol]";
        pattern.m_nFiltering = 1;
        pattern.m_strRegExp = "Kurs: <b>[&quotation_close]</b>";
        SaveServerSettings("Bench anchor", &anchor, store);
        SaveServerSettings("Bench pattern", &pattern, store);

        const fs::path file = m_root / "window.cvr";
        {
            CWPapierDoc doc(nullptr);
            doc.OnNewDocument();
            const int step = std::max(total / std::max(downloading, 1), 1);
            const OleDate now = OleDate::GetCurrentTime();
            const double today = std::floor(now.m_dt);
            for (int k = 0; k < total; ++k) {
                const bool downloads = k % step == 0 && k / step < downloading;
                const int i = downloads ? k / step : k;
                auto item = std::make_unique<CWPapier>();
                item->m_strName = numbered(downloads ? "Item " : "Held ", i);
                item->m_strSymbol = numbered("S", i);
                item->m_bDownloadEnabled = downloads ? 1 : 0;
                item->m_Server.m_strName = i % 2 == 0 ? "Bench anchor" : "Bench pattern";
                std::vector<CKurs> quotations;
                quotations.reserve(static_cast<std::size_t>(history));
                for (int d = history; d > 0; --d)
                    quotations.emplace_back(OleDate(today - d + 17.5 / 24.0), 1.0 + 0.01 * d);
                item->ReplaceQuotationList(std::move(quotations));
                if (holdings)
                    item->AddTransaction(CTransaction(CTransaction::kBuy, now - OleDateSpan(365, 0, 0, 0), 10, 1.5, 0,
                                                      0, false, OleDate(), ""));
                doc.AddItem(std::move(item));
            }
            m_ok = doc.OnSaveDocument(file);
        }
        m_app = std::make_unique<CWPapierApp>();
        m_app->setMessageBoxes(std::make_shared<UnattendedMessageBoxes>());
        m_app->setArguments({file.string()});
        m_ok = m_ok && m_app->InitInstance() && m_app->mainFrame() && m_app->document();
        if (!m_ok)
            return;
        frame = m_app->mainFrame();
        doc = m_app->document();
        frame->resize(1280, 800);
        for (ItemPos pos = doc->GetHeadPosition(); pos != kNoItemPos;) {
            const ItemPos here = pos;
            const CWPapier* item = doc->GetNextItem(pos);
            if (item && item->m_bDownloadEnabled)
                m_positions.push_back(here);
        }
        settle();
    }

    ~MainWindowRun() {
        m_app.reset();
        Log::Destroy();
        for (const auto& [name, value] : m_environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    bool ok() const { return m_ok; }

    // Runs the event loop until nothing is left to do: every turn asked for has run.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // One update as the window's timer starts it; the longest gap of the event loop from its start
    // until the window is idle (-1 when it did not end). Idle: the last download has reported,
    // and every turn of the event loop asked for until then (the views' refreshes, repaints) ran.
    double timedUpdate() {
        int scheduled = 0;
        bool started = false;
        bool marked = false;
        QObject context;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        poll.setInterval(1);
        std::function<void()> done;
        // Posted behind whatever the last report asked for; a view still marked asks again.
        std::function<void()> whenIdle = [&] {
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    if (frame->m_pWPapierLView && frame->m_pWPapierLView->flushPending())
                        whenIdle();
                    else
                        done();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(&poll, &QTimer::timeout, &context, [&] {
            started = started || frame->m_nDownloadsStarted > 0;
            if (started && !marked && frame->m_nActiveDownloads == 0) {
                marked = true;
                poll.stop();
                whenIdle();
            }
        });
        const double gap = longestGapWhile([&](std::function<void()> loopDone) {
            done = std::move(loopDone);
            poll.start();
            const long before = statusBytes("VmRSS");
            if (std::getenv("CVR_BENCH_LONGEST_EVENT"))
                reportArenas();
            frame->OnTimer(ID_TIMER_UPDATE);
            scheduled = frame->lastUpdateScheduled();
            if (std::getenv("CVR_BENCH_LONGEST_EVENT"))
                std::fprintf(stderr, "memory: %.1f MB before the update, %.1f MB after its start\n", before / 1048576.0,
                             statusBytes("VmRSS") / 1048576.0);
        });
        ++m_updates;
        if (std::getenv("CVR_BENCH_LONGEST_EVENT")) {
            std::fprintf(stderr, "memory: %.1f MB at the end, peak %.1f MB\n", statusBytes("VmRSS") / 1048576.0,
                         statusBytes("VmHWM") / 1048576.0);
            reportArenas();
        }
        m_lastError.clear();
        if (gap < 0 || scheduled != m_downloading || frame->batchCounts().found != m_downloading)
            m_lastError = "the update scheduled " + std::to_string(scheduled) + " items, " +
                          std::to_string(frame->batchCounts().found) + " quotations found";
        else
            m_lastError = checkLast();
        return gap;
    }

    const std::string& lastError() const { return m_lastError; }

    CMainFrame* frame = nullptr;
    CWPapierDoc* doc = nullptr;

private:
    // Every downloading item's newest quotation is its page's, one more each update.
    std::string checkLast() const {
        int wrong = 0;
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            const CWPapier* item = doc->GetItem(m_positions[i]);
            CKurs last;
            if (!item || !item->GetLastQuotation(last) ||
                std::abs(last.m_dClose - closeOf(std::atoi(item->m_strName.c_str() + 5))) > 1e-9)
                ++wrong;
        }
        return wrong == 0 ? std::string() : std::to_string(wrong) + " items without their quotation";
    }

    fs::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_environment;
    std::unique_ptr<CWPapierApp> m_app;
    std::vector<ItemPos> m_positions;
    int m_downloading = 0;
    int m_updates = 0;
    bool m_ok = false;
    std::string m_lastError;
};

// Memory of the timed updates of 10,000 items, in bytes: after the open, and the peak over the
// updates, and the quotations the updates added.
struct UpdateMemory {
    long afterOpen = 0;
    long peak = 0;
    long added = 0;
};
std::map<std::string, UpdateMemory>& updateMemory() {
    static std::map<std::string, UpdateMemory> memory;
    return memory;
}

// Timed updates through the main window: range(0) items, range(1) of them downloading, each with
// range(2) quotations of history, holding units when range(3) is 1. Each iteration is one timed
// update of the same program (the first opens it); the memory of the process is kept beside.
void BM_MainWindowTimedUpdate(benchmark::State& state) {
    const int total = static_cast<int>(state.range(0));
    const int downloading = static_cast<int>(state.range(1));
    const int history = static_cast<int>(state.range(2));
    const bool holdings = state.range(3) != 0;
    DelayedServer server;
    MainWindowRun run(server.port(), total, downloading, history, holdings);
    if (!run.ok()) {
        g_failed = true;
        state.SkipWithError("the program did not open its portfolio");
        return;
    }
    const std::string name = "window: " + std::to_string(total) + " items, " + std::to_string(downloading) +
                             " downloading, " + std::to_string(history) + " quotations" +
                             (holdings ? ", holding units" : "");
    auto& gaps = longestGaps()[name];
    auto& cpuTimes = guiCpuTimes()[name];
    UpdateMemory& memory = updateMemory()[name];
    memory.afterOpen = statusBytes("VmRSS");
    resetPeakMemory();
    if (TimingApplication* timing = timingApplication())
        timing->probe = [&run] {
            return "started " + std::to_string(run.frame->m_nDownloadsStarted) + " active " +
                   std::to_string(run.frame->m_nActiveDownloads);
        };
    int updates = 0;
    for (auto _ : state) {
        const double cpuBefore = threadCpuSeconds();
        if (TimingApplication* timing = timingApplication())
            timing->startAccount();
        const double gap = run.timedUpdate();
        if (TimingApplication* timing = timingApplication()) {
            const TimingApplication::Longest longest = timing->endAccount();
            if (std::getenv("CVR_BENCH_LONGEST_EVENT")) {
                std::fprintf(stderr, "%s: gap %.1f ms, longest event %.1f ms: %s; %d paints, %.0f ms\n", name.c_str(),
                             gap * 1e3, longest.seconds * 1e3, longest.what.c_str(), longest.paints,
                             longest.paintSeconds * 1e3);
                for (const auto& [seconds, what] : longest.top)
                    std::fprintf(stderr, "    %6.1f ms %s\n", seconds * 1e3, what.c_str());
            }
        }
        cpuTimes.push_back(threadCpuSeconds() - cpuBefore);
        state.SetIterationTime(std::max(gap, 0.0));
        gaps.push_back(gap);
        ++updates;
        if (!run.lastError().empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), run.lastError().c_str());
            g_failed = true;
            state.SkipWithError(run.lastError().c_str());
            break;
        }
    }
    if (TimingApplication* timing = timingApplication())
        timing->probe = nullptr;
    memory.peak = statusBytes("VmHWM");
    memory.added = static_cast<long>(updates) * downloading * static_cast<long>(sizeof(CKurs));
}

// The bare Qt peer of the window: a tree of range(0) rows shown, whose range(1) rows (spread
// evenly) take in the closes that 50 threads fetch with libcurl and read as the items' rules
// read them; the time runs until every close is in and the turns it asked for ran.
void BM_PeerTreeEventLoopGap(benchmark::State& state) {
    const int total = static_cast<int>(state.range(0));
    const int downloading = static_cast<int>(state.range(1));
    DelayedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    QTreeWidget tree;
    tree.setColumnCount(3);
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    std::vector<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::number(i));
        row->setText(1, QString::fromStdString(numbered("Item ", i)));
        row->setText(2, QStringLiteral("1.0000"));
        rows.push_back(row);
    }
    tree.addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));
    tree.resize(1280, 800);
    tree.show();
    QCoreApplication::processEvents();
    const int step = std::max(total / std::max(downloading, 1), 1);
    const std::string name =
        "bare Qt peer, tree of " + std::to_string(total) + " rows, " + std::to_string(downloading) + " results";
    auto& gaps = longestGaps()[name];
    auto& cpuTimes = guiCpuTimes()[name];
    for (auto _ : state) {
        const bool right = peerUpdate(
            state, downloading,
            [&](int number) {
                return number % 2 == 0 ? base + numbered("/a/S", number) : base + numbered("/r/S", number);
            },
            [&](int number, double close) {
                rows[static_cast<std::size_t>(number) * static_cast<std::size_t>(step)]->setText(
                    2, QString::number(close, 'f', 4));
            },
            true, gaps, cpuTimes);
        if (!right)
            break;
    }
}

// --- an abort of a large update ---

// Adds `count` items that download, each "/item<i>" of the server on `port` read by anchor text,
// with a time limit of `timeout` seconds.
void addDownloadingItems(CWPapierDoc& doc, int port, int count, int timeout) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = numbered("Item ", i);
        item->m_bDownloadEnabled = 1;
        item->m_Server.m_nTimeout = timeout;
        item->m_Server.m_strURL = base + numbered("/item", i);
        item->m_Server.m_strTextBeforeValue = "Kurs:";
        item->m_Server.m_strThousands = std::string(1, '.');
        item->m_Server.m_strDecimal = std::string(1, ',');
        doc.AddItem(std::move(item));
    }
}

// The threads of this process now.
int processThreads() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    int threads = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "Threads:", 8) == 0)
            threads = std::atoi(line + 8);
    std::fclose(status);
    return threads;
}

// "Update all" on 10,000 items, all downloading from the server at 50 ms with the default 5 slots,
// then an abort 200 ms later: the time from the abort until every item has its final report
// taken in and no worker is alive, and the most threads of the process meanwhile (sampled every
// millisecond from the start of the update).
void BM_AbortOf10000Items(benchmark::State& state) {
    constexpr int kTotal = 10000;
    DelayedServer server;
    benchsupport::BenchHost host; // 5 slots
    auto queue = std::make_shared<ManualMessageQueue>();
    UpdateReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    SetDownloadRouting({registration.id(), nullptr});
    DownloadManager& manager = DownloadManager::instance();
    std::string error;
    int mostThreads = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<CWPapierDoc>(&host);
        doc->OnNewDocument();
        addDownloadingItems(*doc, server.port(), kTotal, 60);
        receiver.reset(doc.get());
        const auto deliverFor = [&](std::chrono::milliseconds span) {
            const auto end = std::chrono::steady_clock::now() + span;
            while (std::chrono::steady_clock::now() < end) {
                mostThreads = std::max(mostThreads, processThreads());
                if (queue->drain() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        const int scheduled = UpdateAllItems(*doc);
        deliverFor(std::chrono::milliseconds(200));
        const auto abortAt = std::chrono::steady_clock::now();
        doc->AbortDownloads();
        while ((receiver.finals < scheduled || manager.workersAlive() > 0) &&
               std::chrono::steady_clock::now() - abortAt < kUpdateLimit) {
            mostThreads = std::max(mostThreads, processThreads());
            if (queue->drain() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - abortAt).count());
        queue->drain();
        if (scheduled != kTotal || receiver.finals != kTotal || manager.workersAlive() != 0)
            error = "the update scheduled " + std::to_string(scheduled) + " items, " + std::to_string(receiver.finals) +
                    " final reports, " + std::to_string(manager.workersAlive()) + " workers alive";
        receiver.reset(nullptr);
        doc.reset();
        if (!error.empty()) {
            std::fprintf(stderr, "abort: %s\n", error.c_str());
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
    SetDownloadRouting({});
    state.counters["most_threads"] = mostThreads;
}

// --- the unattended update's time limit on a server that hangs ---

#ifdef CORVANA_PROGRAM

// A home and XDG folders of the program's own, as the end-to-end tests run it, removed at the end.
class ProgramHome {
public:
    explicit ProgramHome(const std::string& name)
        : m_root(fs::temp_directory_path() / ("cvr-bench-" + name + "-" + std::to_string(::getpid()))),
          m_environment(benchsupport::programEnvironment(m_root)) {}
    ~ProgramHome() {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    SettingsStore settings() const { return SettingsStore(m_root / "home/.config/Velmora/Corvana.conf"); }
    fs::path file(const std::string& name) const { return m_root / name; }

    struct Run {
        int exitCode = -1; // -1: killed at the bench's limit or ended by a signal
        double seconds = 0.0;
        int mostThreads = 0;
    };

    // `corvana -u file`: its exit code, its time from start to end and its most threads (sampled
    // every millisecond).
    Run updateUnattended(const fs::path& file) const {
        Run run;
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char*> envp;
            for (const std::string& e : m_environment)
                envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO); // a line on a failure; the exit code tells
            const char* argv[] = {"corvana", "-u", file.c_str(), nullptr};
            ::execve(CORVANA_PROGRAM, const_cast<char* const*>(argv), envp.data());
            _exit(127);
        }
        const std::string statusFile = "/proc/" + std::to_string(child) + "/status";
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(child, &status, WNOHANG);
            if (ended == child)
                break;
            if (std::chrono::steady_clock::now() - start > kUpdateLimit) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            if (std::FILE* proc = std::fopen(statusFile.c_str(), "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, proc))
                    if (std::strncmp(line, "Threads:", 8) == 0)
                        run.mostThreads = std::max(run.mostThreads, std::atoi(line + 8));
                std::fclose(proc);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    fs::path m_root;
    std::vector<std::string> m_environment;
};

// The program itself (`corvana -u`) on a portfolio of 10,000 items, all on a server that takes
// every connection and never answers, with the default 5 slots and a time limit of 10 s: the time
// from the limit until the process has ended, and the most threads of the process meanwhile.
void BM_UnattendedTimeLimitOf10000Items(benchmark::State& state) {
    constexpr int kTotal = 10000;
    constexpr int kLimitSeconds = 10;
    DelayedServer server(std::chrono::hours(1));
    const ProgramHome home("limit");
    home.settings().writeInt(SettingsKey("GeneralOptions"), "UnattendedTimeLimit", kLimitSeconds);
    const fs::path file = home.file("hanging.cvr");
    {
        CWPapierDoc doc(nullptr);
        doc.OnNewDocument();
        addDownloadingItems(doc, server.port(), kTotal, 600);
        if (!doc.OnSaveDocument(file)) {
            state.SkipWithError("the portfolio could not be written");
            return;
        }
    }
    int mostThreads = 0;
    int exitCode = -1;
    for (auto _ : state) {
        const ProgramHome::Run run = home.updateUnattended(file);
        state.SetIterationTime(run.seconds - kLimitSeconds);
        mostThreads = std::max(mostThreads, run.mostThreads);
        exitCode = run.exitCode;
        if (exitCode != 5) {
            const std::string error = "corvana -u ended with " + std::to_string(exitCode) + ", not the time limit's 5";
            std::fprintf(stderr, "time limit: %s\n", error.c_str());
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["most_threads"] = mostThreads;
    state.counters["exit_code"] = exitCode;
}

// The program itself (`corvana -u`) on the portfolio of the event-loop gap: 10,000 items of which
// 500 download from the server at 50 ms with 50 slots, every item holding units when range(0) is
// 1: the time from start to end of the process, which loads the portfolio, takes in every result
// on its GUI thread and saves it. The two cases side by side give what the holdings cost.
void BM_UnattendedUpdateOf10000Items(benchmark::State& state) {
    constexpr int kTotal = 10000;
    const bool holdings = state.range(0) != 0;
    DelayedServer server;
    const ProgramHome home(holdings ? "update-held" : "update");
    home.settings().writeInt(SettingsKey("GeneralOptions"), "NumberDownloads", 50);
    const fs::path file = home.file("update.cvr");
    benchsupport::BenchHost host;
    std::string error;
    for (auto _ : state) {
        std::vector<ItemPos> positions;
        if (!makePortfolio(host, server.port(), positions, kTotal, holdings)->OnSaveDocument(file)) {
            state.SkipWithError("the portfolio could not be written");
            return;
        }
        const ProgramHome::Run run = home.updateUnattended(file);
        state.SetIterationTime(run.seconds);
        CWPapierDoc updated(&host);
        if (run.exitCode != 0 || !updated.OnOpenDocument(file)) {
            error = "corvana -u ended with " + std::to_string(run.exitCode);
        } else {
            // The loaded items have positions of their own: each downloaded item is found by its name.
            int right = 0;
            ItemPos pos = updated.GetHeadPosition();
            while (const CWPapier* item = updated.GetNextItem(pos)) {
                CKurs last;
                if (item->m_strName.starts_with("Item ") && item->GetLastQuotation(last) &&
                    std::abs(last.m_dClose - closeOf(std::atoi(item->m_strName.c_str() + 5))) < 1e-9)
                    ++right;
            }
            if (right != kItems)
                error = std::to_string(kItems - right) + " items without their quotation in the saved portfolio";
        }
        if (!error.empty()) {
            std::fprintf(stderr, "unattended update: %s\n", error.c_str());
            g_failed = true;
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
#endif

} // namespace

#ifdef CORVANA_PROGRAM
BENCHMARK(BM_UnattendedTimeLimitOf10000Items)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_UnattendedUpdateOf10000Items)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
#endif
BENCHMARK(BM_AbortOf10000Items)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_UpdateEventLoopGap)
    ->Args({500, 1})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MainWindowTimedUpdate)
    ->Args({500, 500, 0, 1})
    ->Args({10000, 500, 0, 1})
    ->Args({10000, 500, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MainWindowTimedUpdate)
    ->Args({10000, 10000, 200, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerTreeEventLoopGap)
    ->Args({500, 500})
    ->Args({10000, 500})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerEventLoopGap)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Update500Items)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PeerUpdate500Items)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UpdateAllFreeze)
    ->Arg(500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerStart500Transfers)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The event loop of the gap measurements; widgets for the list view, rendered offscreen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimingApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThe update of 500 items against libcurl's multi interface fetching and reading the same pages:\n");
    for (const char* slots : {"5", "50"}) {
        const std::string ours = std::string("BM_Update500Items/") + slots + "/iterations:2/real_time";
        const std::string peer = std::string("BM_PeerUpdate500Items/") + slots + "/iterations:2/real_time";
        reporter.printRatio(ours, peer, (std::string(slots) + " slots: update / libcurl multi peer").c_str());
    }
    std::printf("\nThe GUI thread's freeze at \"Update all\" (medians of 7; goal <= 50 ms whatever the item count):\n");
    const std::string peer = "BM_PeerStart500Transfers/iterations:3/repeats:7/manual_time";
    for (const char* total : {"500", "10000"}) {
        const std::string ours = std::string("BM_UpdateAllFreeze/") + total + "/iterations:3/repeats:7/manual_time";
        std::printf("  %-5s items, 500 downloading: %7.2f ms, peer %6.2f ms\n", total, reporter.realTime(ours) * 1e3,
                    reporter.realTime(peer) * 1e3);
        reporter.printRatio(ours, peer, (std::string(total) + " items / libcurl multi starting 500 transfers").c_str());
    }
    if (!longestGaps().empty()) {
        std::printf("\nThe event loop's longest gap over the whole update (50 slots, 50 ms answers; median [min - max] "
                    "of the runs; goal <= 50 ms or <= 1.5 x the peer; beside it the GUI thread's own CPU time over "
                    "the update, median). \"window\": through the main window until it is idle, named "
                    "configurations; the others: the document alone taking in the results:\n");
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        };
        // The peer of a run: the tree of as many rows taking in as many results for the window,
        // the bare peer of 500 results for the document alone.
        const auto peerOf = [](const std::string& name) -> std::string {
            if (name.rfind("bare Qt peer", 0) == 0)
                return {};
            if (name.rfind("window: ", 0) != 0)
                return "bare Qt peer";
            int total = 0, downloading = 0;
            if (std::sscanf(name.c_str(), "window: %d items, %d downloading", &total, &downloading) != 2)
                return {};
            return "bare Qt peer, tree of " + std::to_string(total) + " rows, " + std::to_string(downloading) +
                   " results";
        };
        for (const auto& [name, values] : longestGaps()) {
            if (values.empty() || *std::min_element(values.begin(), values.end()) < 0)
                continue;
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            const double m = median(values);
            std::printf("  %-72s %8.1f ms [%.1f - %.1f]", name.c_str(), m * 1e3, *low * 1e3, *high * 1e3);
            if (const auto peer = longestGaps().find(peerOf(name));
                peer != longestGaps().end() && !peer->second.empty())
                std::printf("  %.2f x the peer,", m / median(peer->second));
            if (const auto cpu = guiCpuTimes().find(name); cpu != guiCpuTimes().end() && !cpu->second.empty())
                std::printf("  GUI CPU %.0f ms", median(cpu->second) * 1e3);
            std::printf("\n");
        }
    }
    for (const auto& [name, memory] : updateMemory()) {
        if (memory.afterOpen <= 0 || memory.peak <= 0)
            continue;
        constexpr double kMiB = 1024.0 * 1024.0;
        const double allowed = 1.2 * static_cast<double>(memory.afterOpen + memory.added);
        std::printf("\nMemory of the timed updates, %s: %.1f MB after the open, peak %.1f MB over the updates, "
                    "%.1f MB of quotations added: %.2f x (open + added) (goal <= 1.2)\n",
                    name.c_str(), memory.afterOpen / kMiB, memory.peak / kMiB, memory.added / kMiB,
                    memory.peak / (allowed / 1.2));
    }
    const std::string unattended = "BM_UnattendedUpdateOf10000Items/";
    const std::string runs = "/iterations:1/repeats:7/manual_time";
    const double held = reporter.realTime(unattended + "1" + runs);
    const double bare = reporter.realTime(unattended + "0" + runs);
    if (!std::isnan(held) && !std::isnan(bare))
        std::printf("\n`corvana -u`, 10,000 items, 500 downloading (medians of 7): %.0f ms holding units, %.0f ms "
                    "without: the holdings cost %+.0f ms\n",
                    held * 1e3, bare * 1e3, (held - bare) * 1e3);
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
