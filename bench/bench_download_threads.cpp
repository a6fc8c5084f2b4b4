// Threads of an update whose items wait for their exchange-rate item's result.
//
// 3,000 dollar-priced items, each on a page of its own, converting by one USD/EUR item listed last,
// with 20 download slots: "Update all" (for a given date, so every job dates its quotations alike)
// from the start until every final report has been taken in and no worker is alive, and the most
// threads of the process meanwhile (sampled every millisecond; the server runs in a process of its
// own). Two rate pages: one that drips for 5 s, and one that answers in 50 ms, so that what the
// waiting itself costs shows. Beside the same update with nothing converting (the same downloads
// with nobody waiting), the peer is the same downloads without the program: 20 threads, each with a
// libcurl handle of its own, fetch the rate page and the 3,000 item pages, read each price with the
// program's number reader, keep the prices fetched before the rate is in, and hand the rate's result
// and then every item's to the same receiver, which takes them into the same document (converting
// by the rate as the update's results are converted). And 1,000 chains A -> B -> C (C listed last,
// its pages answering after 1 s) among 10,000 items. Every run checks every stored value (a
// converted price is the page's price times the rate's).
//
// Printed: median and range of the time and of the most threads of each case (for the peer, its own
// threads and the main thread: the update's idle workers kept from earlier runs are not its), and
// the ratios of the converting update to the libcurl peer and to the update with nothing
// converting; the bound of the threads is 2 x slots + 64 idle workers + 16.
#include "BenchSupport.h"
#include "platform/MessageTarget.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadIntake.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"
#include "retrieval/filtering.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlots = 20;
constexpr int kConverting = 3000;
constexpr int kChains = 1000;
constexpr int kChainTotal = 10000;
constexpr auto kRateDrip = std::chrono::milliseconds(5000);
constexpr auto kFastRate = std::chrono::milliseconds(50);
constexpr auto kChainEndDelay = std::chrono::milliseconds(1000);
constexpr auto kUpdateLimit = std::chrono::seconds(300);
constexpr double kRate = 0.5;
bool g_failed = false;

// The price of page "/p<i>".
double priceOf(int i) {
    return i + 0.25;
}

// A plain HTTP server in a child process, a thread per connection. "/p<i>" answers at once with the
// price i + 0.25; "/rate" answers with 0,5 in 50 pieces spread over 5 s, "/fastrate" with the same
// page in one piece after 50 ms; "/c<i>" answers 2,0 after 1 s, "/b<i>" 3,0 and "/a<i>" 4,0 at once.
class Server {
public:
    Server() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4096);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_child = fork();
        if (m_child == 0) {
            for (;;) {
                const int client = ::accept(m_socket, nullptr, nullptr);
                if (client >= 0)
                    std::thread([client] { answer(client); }).detach();
            }
        }
        ::close(m_socket);
    }
    ~Server() {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    static bool sendAll(int client, const std::string& bytes) {
        return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    static void answer(int client) {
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
        const std::size_t begin = request.find(' ') + 1;
        const std::string path = request.substr(begin, request.find(' ', begin) - begin);
        std::string value = "0,0";
        if (path.starts_with("/p"))
            value = std::to_string(std::atoi(path.c_str() + 2)) + ",25";
        else if (path == "/rate" || path == "/fastrate")
            value = "0,5";
        else if (path.starts_with("/c"))
            value = "2,0";
        else if (path.starts_with("/b"))
            value = "3,0";
        else if (path.starts_with("/a"))
            value = "4,0";
        std::string body = "<html><body><p>Kurs: <b>" + value + "</b> EUR</p>";
        if (path == "/rate" || path == "/fastrate")
            body += std::string(50 * 200, ' ');
        body += "</body></html>";
        if (path.starts_with("/c"))
            std::this_thread::sleep_for(kChainEndDelay);
        if (path == "/fastrate")
            std::this_thread::sleep_for(kFastRate);
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        if (path == "/rate") {
            sendAll(client, head);
            const std::size_t piece = body.size() / 50 + 1;
            for (std::size_t at = 0; at < body.size(); at += piece) {
                std::this_thread::sleep_for(kRateDrip / 50);
                if (!sendAll(client, body.substr(at, piece)))
                    break;
            }
        } else {
            sendAll(client, head + body);
        }
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }

    int m_socket = -1;
    int m_port = 0;
    pid_t m_child = -1;
};

// The list view's part: quotations taken in, the flags of failed items cleared.
class Intake final : public MessageReceiver {
public:
    CWPapierDoc* doc = nullptr;
    int finals = 0;
    int failures = 0;

    std::intptr_t onMessage(Message& message) override {
        DownloadStatus* status = message.recordAs<DownloadStatus>();
        if (!status || !doc || !isFinalDownloadStatus(status->m_nStatus))
            return 0;
        ++finals;
        if (status->m_nStatus == DOWNLOAD_FINISHED) {
            if (WPKursThreadUpdate(*doc, status->m_posItem, std::move(status->m_pKurs)) != 1)
                ++failures;
        } else {
            ++failures;
            doc->ResetDownloadFlagAt(status->m_posItem);
        }
        return 0;
    }
};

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

CWPapier* addItem(CWPapierDoc& doc, const std::string& name, const std::string& url) {
    auto item = std::make_unique<CWPapier>();
    item->m_strName = name;
    item->m_bDownloadEnabled = 1;
    item->m_Server.m_nTimeout = 60;
    item->m_Server.m_strURL = url;
    item->m_Server.m_strTextBeforeValue = "Kurs:";
    item->m_Server.m_strThousands = std::string(1, '.');
    item->m_Server.m_strDecimal = std::string(1, ',');
    CWPapier* raw = item.get();
    doc.AddItem(std::move(item));
    return raw;
}

void convertBy(CWPapier* item, CWPapier* rate) {
    item->m_bConvertCurrency = 1;
    item->m_pCurrencyItem = rate;
}

double lastClose(const CWPapierDoc& doc, const CWPapier* item) {
    const auto list = doc.GetQuotationListCopy(doc.GetItemPosition(item));
    return list && list->size() == 1 ? list->back().m_dClose : NAN;
}

// One update of `doc` for a fixed date: its time until everything is taken in and idle, the most
// threads meanwhile; false when it did not end within the limit.
bool runUpdate(CWPapierDoc& doc, Intake& intake, ManualMessageQueue& queue, double& seconds, int& mostThreads) {
    DownloadManager& manager = DownloadManager::instance();
    std::vector<CWPapier*> items;
    for (ItemPos pos = doc.GetHeadPosition(); pos != kNoItemPos;)
        items.push_back(doc.GetNextItem(pos));
    SystemTime date;
    OleDate(2024, 3, 15, 17, 30, 0).GetAsSystemTime(date);
    intake.doc = &doc;
    intake.finals = 0;
    intake.failures = 0;
    mostThreads = processThreads();
    const auto start = std::chrono::steady_clock::now();
    const int scheduled = WPListUpdate(doc, items, date, true);
    while ((intake.finals < scheduled || manager.workersAlive() > 0) &&
           std::chrono::steady_clock::now() - start < kUpdateLimit) {
        mostThreads = std::max(mostThreads, processThreads());
        if (queue.drain() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    queue.drain();
    return intake.finals == scheduled && manager.workersAlive() == 0;
}

struct Scene {
    Server server;
    benchsupport::BenchHost host;
    std::shared_ptr<ManualMessageQueue> queue = std::make_shared<ManualMessageQueue>();
    Intake intake;
    ReceiverRegistration registration{MessageTarget::instance(), intake, queue};
    Scene() {
        host.options.NumberDownloads = kSlots;
        SetDownloadRouting({registration.id(), nullptr});
    }
    ~Scene() { SetDownloadRouting({}); }
};
benchsupport::Lazy<Scene> scene;

std::map<std::string, std::vector<double>> g_threads;

void fail(benchmark::State& state, const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    g_failed = true;
    state.SkipWithError(error.c_str());
}

// The name under which a case's threads are kept: the benchmark's name with its arguments.
std::string caseName(const benchmark::State& state, const char* function) {
    std::string name = function;
    for (std::size_t i = 0; i < 2; ++i)
        name += "/" + std::to_string(state.range(static_cast<int>(i)));
    return name;
}

// The rate page: range(1) 0 the one that drips for 5 s, 1 the one that answers in 50 ms.
std::string ratePath(const benchmark::State& state) {
    return state.range(1) != 0 ? "/fastrate" : "/rate";
}

// The scene's items in `doc`: kConverting dollar-priced items, each on its own page, and the rate
// item on the rate page (ratePath) listed last; with `converting` the items convert by it.
CWPapier* addRateScene(CWPapierDoc& doc, const Scene& s, const benchmark::State& state, bool converting,
                       std::vector<CWPapier*>& items) {
    for (int i = 0; i < kConverting; ++i)
        items.push_back(addItem(doc, "USD item " + std::to_string(i), s.server.url("/p" + std::to_string(i))));
    CWPapier* rate = addItem(doc, "USD / EUR", s.server.url(ratePath(state)));
    if (converting)
        for (CWPapier* item : items)
            convertBy(item, rate);
    return rate;
}

// range(0): 1 for the items converting by the rate item, 0 for the same update with nothing
// converting; range(1): the rate page (ratePath).
void BM_ConvertingItemsWithARate(benchmark::State& state) {
    const bool converting = state.range(0) != 0;
    Scene& s = scene();
    for (auto _ : state) {
        CWPapierDoc doc(&s.host);
        std::vector<CWPapier*> items;
        CWPapier* rate = addRateScene(doc, s, state, converting, items);
        double seconds = 0;
        int threads = 0;
        if (!runUpdate(doc, s.intake, *s.queue, seconds, threads)) {
            fail(state, "the update did not end");
            break;
        }
        state.SetIterationTime(seconds);
        g_threads[caseName(state, "BM_ConvertingItemsWithARate")].push_back(threads);
        int wrong = 0;
        for (int i = 0; i < kConverting; ++i)
            if (std::abs(lastClose(doc, items[i]) - priceOf(i) * (converting ? kRate : 1.0)) > 1e-9)
                ++wrong;
        if (wrong != 0 || s.intake.failures != 0 || lastClose(doc, rate) != kRate) {
            fail(state, std::to_string(wrong) + " wrong values, " + std::to_string(s.intake.failures) + " failures");
            break;
        }
    }
}

// What the peer gets of a page: its body, in memory.
size_t keepBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The price after the anchor text "Kurs:" of `page`, read as the items' rules read it (the first
// number after the anchor, "." thousands and "," decimal separator); NaN when there is none.
double readPrice(const std::string& page) {
    const std::size_t at = page.find("Kurs:");
    if (at == std::string::npos)
        return NAN;
    std::size_t k = at + 5;
    while (k < page.size() && !(page[k] >= '0' && page[k] <= '9'))
        ++k;
    int code = EXTRACT_NOT_FOUND;
    const double value = ParseNumber(std::string_view(page).substr(k), ".", ",", code);
    return code == EXTRACT_OK ? value : NAN;
}

// The same downloads without the program: kSlots threads, each with a libcurl handle of its own,
// take the pages in turn, the rate page first (as the update starts the job that others wait for
// first). A price fetched before the rate is in is kept in memory; the rate's result goes to the
// receiver first, every kept and later item result after it, each as the final report of its item
// with the quotation of the given date, so that the receiver takes them in (and converts them) as it
// takes in the update's. range(1): the rate page (ratePath); range(0) is always 1.
void BM_CurlThreadsPeer(benchmark::State& state) {
    Scene& s = scene();
    const OleDate date(2024, 3, 15, 17, 30, 0);
    for (auto _ : state) {
        CWPapierDoc doc(&s.host);
        std::vector<CWPapier*> items;
        CWPapier* rate = addRateScene(doc, s, state, true, items);
        // Page 0 is the rate's, page i + 1 item i's.
        std::vector<std::string> urls;
        std::vector<ItemPos> positions;
        urls.push_back(rate->m_Server.m_strURL);
        positions.push_back(doc.GetItemPosition(rate));
        for (CWPapier* item : items) {
            urls.push_back(item->m_Server.m_strURL);
            positions.push_back(doc.GetItemPosition(item));
        }
        s.intake.doc = &doc;
        s.intake.finals = 0;
        s.intake.failures = 0;
        const int total = static_cast<int>(urls.size());
        std::mutex mutex;
        bool rateIn = false;
        std::vector<std::pair<int, double>> kept; // items fetched before the rate, with their prices
        std::atomic<int> next{0};
        const auto post = [&](int page, double price) {
            auto record = std::make_unique<DownloadStatus>();
            record->m_nStatus = std::isnan(price) ? DOWNLOAD_NOT_FOUND : DOWNLOAD_FINISHED;
            record->m_posItem = positions[static_cast<std::size_t>(page)];
            if (!std::isnan(price))
                record->m_pKurs = std::make_unique<CKurs>(date, price);
            MessageTarget::instance().post(s.registration.id(), WMU_DOWNLOAD_STATUS, std::move(record));
        };
        // The threads the peer adds to the process's main thread (the download workers that the
        // update runs kept idle are not the peer's).
        const int before = processThreads();
        int mostThreads = before;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> fetchers;
        for (int t = 0; t < kSlots; ++t)
            fetchers.emplace_back([&] {
                CURL* easy = curl_easy_init();
                curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
                curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepBody);
                for (int page = next++; page < total; page = next++) {
                    std::string body;
                    curl_easy_setopt(easy, CURLOPT_URL, urls[static_cast<std::size_t>(page)].c_str());
                    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
                    const double price = curl_easy_perform(easy) == CURLE_OK ? readPrice(body) : NAN;
                    std::lock_guard lock(mutex);
                    if (page == 0) {
                        post(0, price);
                        for (const auto& [item, itemPrice] : kept)
                            post(item, itemPrice);
                        kept.clear();
                        rateIn = true;
                    } else if (!rateIn) {
                        kept.emplace_back(page, price);
                    } else {
                        post(page, price);
                    }
                }
                curl_easy_cleanup(easy);
            });
        while (s.intake.finals < total && std::chrono::steady_clock::now() - start < kUpdateLimit) {
            mostThreads = std::max(mostThreads, processThreads());
            if (s.queue->drain() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto& fetcher : fetchers)
            fetcher.join();
        s.queue->drain();
        state.SetIterationTime(seconds);
        g_threads[caseName(state, "BM_CurlThreadsPeer")].push_back(mostThreads - before + 1);
        int wrong = 0;
        for (int i = 0; i < kConverting; ++i)
            if (std::abs(lastClose(doc, items[i]) - priceOf(i) * kRate) > 1e-9)
                ++wrong;
        if (s.intake.finals != total || wrong != 0 || s.intake.failures != 0 || lastClose(doc, rate) != kRate) {
            fail(state, "the peer: " + std::to_string(wrong) + " wrong values, " + std::to_string(s.intake.failures) +
                            " failures");
            break;
        }
    }
}

// 1,000 chains A -> B -> C among 10,000 items: A converts by B, B by C; the A and B items come
// first, then 7,000 items converting by nothing, then the C items, whose pages answer after 1 s.
void BM_ChainsOfExchangeRates(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        CWPapierDoc doc(&s.host);
        std::vector<CWPapier*> a, b, c;
        for (int i = 0; i < kChains; ++i) {
            a.push_back(addItem(doc, "A" + std::to_string(i), s.server.url("/a" + std::to_string(i))));
            b.push_back(addItem(doc, "B" + std::to_string(i), s.server.url("/b" + std::to_string(i))));
        }
        for (int i = 0; i < kChainTotal - 3 * kChains; ++i)
            addItem(doc, "P" + std::to_string(i), s.server.url("/p" + std::to_string(i)));
        for (int i = 0; i < kChains; ++i)
            c.push_back(addItem(doc, "C" + std::to_string(i), s.server.url("/c" + std::to_string(i))));
        for (int i = 0; i < kChains; ++i) {
            convertBy(a[i], b[i]);
            convertBy(b[i], c[i]);
        }
        double seconds = 0;
        int threads = 0;
        if (!runUpdate(doc, s.intake, *s.queue, seconds, threads)) {
            fail(state, "the update did not end");
            break;
        }
        state.SetIterationTime(seconds);
        g_threads["BM_ChainsOfExchangeRates"].push_back(threads);
        int wrong = 0;
        for (int i = 0; i < kChains; ++i)
            if (lastClose(doc, c[i]) != 2.0 || lastClose(doc, b[i]) != 6.0 || lastClose(doc, a[i]) != 24.0)
                ++wrong;
        if (wrong != 0 || s.intake.failures != 0) {
            fail(state, std::to_string(wrong) + " wrong chains, " + std::to_string(s.intake.failures) + " failures");
            break;
        }
    }
}

// Median and range of `values`.
std::string spread(std::vector<double> values, const char* format) {
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const double median =
        values.size() % 2 ? values[values.size() / 2] : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    char text[128];
    std::string f = std::string(format) + " [" + format + " - " + format + "]";
    std::snprintf(text, sizeof text, f.c_str(), median, values.front(), values.back());
    return text;
}

double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values.size() % 2 ? values[values.size() / 2]
                             : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

// The times of each run by name, kept by a reporter of its own (the repetitions' single runs).
class TimeKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)]
                    .push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

} // namespace

BENCHMARK(BM_ConvertingItemsWithARate)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_CurlThreadsPeer)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_ChainsOfExchangeRates)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto folder = std::filesystem::temp_directory_path() / ("corvana-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("TMPDIR", folder.c_str(), 1); // the workers' files
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    scene.reset();
    std::filesystem::remove_all(folder);

    const int bound = 2 * kSlots + 64 + 16;
    std::printf("\nMost threads of the process and time until idle (median [min - max]; bound of the threads %d):\n",
                bound);
    for (const auto& [name, threads] : g_threads) {
        const auto times = reporter.times.find(name);
        std::printf("  %-62s threads %s, time %s s\n", name.c_str(), spread(threads, "%.0f").c_str(),
                    times == reporter.times.end() ? "-" : spread(times->second, "%.2f").c_str());
    }
    const auto ratio = [&](const std::string& ours, const std::string& peer, const char* what) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(peer);
        if (a == reporter.times.end() || b == reporter.times.end() || !g_threads.count(ours) || !g_threads.count(peer))
            return;
        std::printf("  %-58s time %.2fx (ours %s s, peer %s s), threads %.2fx\n", what,
                    median(a->second) / median(b->second), spread(a->second, "%.2f").c_str(),
                    spread(b->second, "%.2f").c_str(), median(g_threads[ours]) / median(g_threads[peer]));
    };
    std::printf("\nRatios of the medians:\n");
    ratio("BM_ConvertingItemsWithARate/1/0", "BM_CurlThreadsPeer/1/0", "rate dripping 5 s: update / libcurl threads");
    ratio("BM_ConvertingItemsWithARate/1/1", "BM_CurlThreadsPeer/1/1", "rate in 50 ms: update / libcurl threads");
    ratio("BM_ConvertingItemsWithARate/1/0", "BM_ConvertingItemsWithARate/0/0",
          "rate dripping 5 s: converting / nothing converting");
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
