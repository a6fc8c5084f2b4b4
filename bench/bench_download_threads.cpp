// Threads of an update whose items wait for their exchange-rate item's result.
//
// 3,000 dollar-priced items, each on a page of its own, converting by one USD/EUR item listed last
// whose page drips for 5 s, with 20 download slots: "Update all" (for a given date, so every job
// dates its quotations alike) from the start until every final report has been taken in and no
// worker is alive, and the most threads of the process meanwhile (sampled every millisecond; the
// server runs in a process of its own). The peer is the same update with nothing converting: the
// same downloads with nobody waiting, whose threads are those of the slots alone. Beside them, 1,000
// chains A -> B -> C (C listed last, its pages answering after 1 s) among 10,000 items. Every run
// checks every stored value (a converted price is the page's price times the rate's).
//
// Printed: median and range of the time and of the most threads of each case, and the ratios of
// the converting update to its peer; the bound of the threads is 2 x slots + 64 idle workers + 16.
#include "BenchSupport.h"
#include "platform/MessageTarget.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadIntake.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlots = 20;
constexpr int kConverting = 3000;
constexpr int kChains = 1000;
constexpr int kChainTotal = 10000;
constexpr auto kRateDrip = std::chrono::milliseconds(5000);
constexpr auto kChainEndDelay = std::chrono::milliseconds(1000);
constexpr auto kUpdateLimit = std::chrono::seconds(300);
constexpr double kRate = 0.5;
bool g_failed = false;

// The price of page "/p<i>".
double priceOf(int i) {
    return i + 0.25;
}

// A plain HTTP server in a child process, a thread per connection. "/p<i>" answers at once with the
// price i + 0.25; "/rate" answers with 0,5 in 50 pieces spread over 5 s; "/c<i>" answers 2,0 after
// 1 s, "/b<i>" 3,0 and "/a<i>" 4,0 at once.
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
        else if (path == "/rate")
            value = "0,5";
        else if (path.starts_with("/c"))
            value = "2,0";
        else if (path.starts_with("/b"))
            value = "3,0";
        else if (path.starts_with("/a"))
            value = "4,0";
        std::string body = "<html><body><p>Kurs: <b>" + value + "</b> EUR</p>";
        if (path == "/rate")
            body += std::string(50 * 200, ' ');
        body += "</body></html>";
        if (path.starts_with("/c"))
            std::this_thread::sleep_for(kChainEndDelay);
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

// range(0): 1 for the items converting by the rate item, 0 for the peer.
void BM_ConvertingItemsWithADrippingRate(benchmark::State& state) {
    const bool converting = state.range(0) != 0;
    Scene& s = scene();
    for (auto _ : state) {
        CWPapierDoc doc(&s.host);
        std::vector<CWPapier*> items;
        for (int i = 0; i < kConverting; ++i)
            items.push_back(addItem(doc, "USD item " + std::to_string(i), s.server.url("/p" + std::to_string(i))));
        CWPapier* rate = addItem(doc, "USD / EUR", s.server.url("/rate"));
        if (converting)
            for (CWPapier* item : items)
                convertBy(item, rate);
        double seconds = 0;
        int threads = 0;
        if (!runUpdate(doc, s.intake, *s.queue, seconds, threads)) {
            fail(state, "the update did not end");
            break;
        }
        state.SetIterationTime(seconds);
        g_threads[converting ? "BM_ConvertingItemsWithADrippingRate/1" : "BM_ConvertingItemsWithADrippingRate/0"]
            .push_back(threads);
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

BENCHMARK(BM_ConvertingItemsWithADrippingRate)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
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
    const std::string ours = "BM_ConvertingItemsWithADrippingRate/1";
    const std::string peer = "BM_ConvertingItemsWithADrippingRate/0";
    if (g_threads.count(ours) && g_threads.count(peer)) {
        std::printf("  converting / nothing converting: threads %.2fx, time %.2fx\n",
                    median(g_threads[ours]) / median(g_threads[peer]),
                    median(reporter.times[ours]) / median(reporter.times[peer]));
    }
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
