// Jobs whose items wait for their exchange-rate item's result hold no thread while they wait: the
// threads of an update stay within twice its slots plus the idle workers kept, however many items
// wait and however slowly the rate page comes, and every value stored is the one a wait on the
// thread gave.
#include "UpdateFixture.h"

#include <cstdio>
#include <cstring>
#include <thread>

using namespace downloadtest;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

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

class WaitingJobsTest : public UpdateTest {
protected:
    static constexpr int kSlots = 4;
    // Idle workers kept by a manager, and a few threads of the program's own.
    static constexpr int kIdleKept = 64;
    static constexpr int kOwn = 16;
    // The time limit of the held pages' jobs: longer than any hold.
    static constexpr int kHeldPageTimeout = testsupport::sanitizerScaled(60);

    void SetUp() override {
        UpdateTest::SetUp();
        host.options.NumberDownloads = kSlots;
        doc = std::make_unique<CWPapierDoc>(&host); // with the slots of the options
        m_server.replyWith([this](const testsupport::RecordedRequest&) {
            m_gate.pass();
            HttpReply rate = HttpReply::page(page("Kurs: 0,50") + std::string(4000, ' '));
            rate.pieceSize = 200; // dripping
            rate.pieceDelay = std::chrono::milliseconds(5);
            return rate;
        });
        m_baseline = processThreads();
    }
    void TearDown() override {
        m_gate.open();
        UpdateTest::TearDown();
        m_server.stop();
    }

    // An item read from a local page of its own whose price is `price`.
    CWPapier* localItem(const std::string& name, double price) {
        const auto file = dir() / (name + ".html");
        char text[64];
        std::snprintf(text, sizeof text, "Kurs: %.2f", price);
        std::string value = text;
        std::replace(value.begin(), value.end(), '.', ',');
        testsupport::writeFile(file, page(value));
        return addItem(name, "file://" + file.string(), "Kurs:");
    }

    static void convertBy(CWPapier* item, CWPapier* rate) {
        item->m_bConvertCurrency = 1;
        item->m_pCurrencyItem = rate;
    }

    // Runs the update, the rate pages held until `held` items report that they wait; samples the
    // threads of the process and of the manager all along. The reports, in order.
    std::vector<Report> runHeldUpdate(int held) {
        std::vector<Report> reports;
        const auto sample = [&] {
            m_mostThreads = std::max(m_mostThreads, processThreads() - m_baseline);
            m_mostManagerThreads = std::max(m_mostManagerThreads, m_manager.threadsRunning());
            for (auto& r : collect())
                reports.push_back(std::move(r));
        };
        const auto waiting = [&] {
            int count = 0;
            for (const auto& r : reports)
                count += r.status && r.status->m_nStatus == DOWNLOAD_AWAITING ? 1 : 0;
            return count;
        };
        EXPECT_GT(UpdateAllItems(*doc), 0);
        auto limit = std::chrono::steady_clock::now() + testsupport::kWaitLimit * 3;
        while (waiting() < held && !m_gate.passedClosed() && std::chrono::steady_clock::now() < limit) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(m_gate.passedClosed()) << "the items did not all come to wait while the pages were held";
        EXPECT_EQ(waiting(), held) << "the items did not all come to wait";
        m_gate.open();
        limit = std::chrono::steady_clock::now() + testsupport::kWaitLimit * 3;
        while (m_manager.workersAlive() > 0 && std::chrono::steady_clock::now() < limit) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(m_manager.workersAlive(), 0) << "the update did not end";
        sample();
        return reports;
    }

    // The bound of the threads of one portfolio's update.
    static constexpr int threadBound() { return 2 * kSlots + kIdleKept + kOwn; }

    Gate m_gate;
    LoopbackHttpServer m_server;
    int m_baseline = 0;
    int m_mostThreads = 0;
    int m_mostManagerThreads = 0;
};

// 2,000 items converting by one rate item listed last, whose page is held and then drips: the
// items wait without threads (each got its page and reported that it waits), the threads stay
// within the bound, and every item is converted by the rate it waited for, with the events of an
// item that waits: 1, 3, 4 (a local page), 5, 7, 6, 8.
TEST_F(WaitingJobsTest, ThousandsOfItemsWaitForADrippingRatePageWithoutAThreadEach) {
    constexpr int kItems = 2000;
    std::vector<CWPapier*> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(localItem("USD item " + std::to_string(i), i + 0.25));
    CWPapier* rate = addItem("USD / EUR", m_server.url("/rate"), "Kurs:", "", kHeldPageTimeout);
    for (CWPapier* item : items)
        convertBy(item, rate);

    auto reports = runHeldUpdate(kItems);

    EXPECT_LE(m_mostManagerThreads, 2 * kSlots + kIdleKept);
    EXPECT_LE(m_mostThreads, threadBound());
    for (int i = 0; i < kItems; i += 97)
        EXPECT_EQ(statuses(reports, pos(items[i])), (std::vector<int>{1, 3, 4, 5, 7, 6, 8})) << "item " << i;
    EXPECT_EQ(statuses(reports, pos(rate)).back(), DOWNLOAD_FINISHED);
    const auto taken = takeIn(reports);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), kItems + 1);
    int wrong = 0;
    for (int i = 0; i < kItems; ++i) {
        const auto stored = quotations(items[i]);
        wrong += stored.size() == 1 && stored[0].m_dClose == (i + 0.25) * 0.5 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "items not converted by the rate they waited for";
    EXPECT_TRUE(tmpFiles().empty());
}

// Chains A -> B -> C (A converts by B, B by C), the C items listed last on two held pages (two
// jobs, which hold two of the four slots): every B item waits for its C and every A for its B,
// none of them on a thread, and each value is converted along its chain (C 2, B 3 x 2, A 4 x 6).
// B items that held their threads while they wait would also hold the C items back for good.
TEST_F(WaitingJobsTest, ChainsOfExchangeRatesWaitWithoutThreads) {
    constexpr int kChains = 150;
    std::vector<CWPapier*> a, b, c;
    for (int i = 0; i < kChains; ++i) {
        a.push_back(localItem("A" + std::to_string(i), 4.0));
        b.push_back(localItem("B" + std::to_string(i), 3.0));
    }
    for (int i = 0; i < kChains; ++i) {
        c.push_back(addItem("C" + std::to_string(i), m_server.url("/rate?c=" + std::to_string(i % 2)), "Kurs:", "",
                            kHeldPageTimeout));
        convertBy(b[i], c[i]);
        convertBy(a[i], b[i]);
    }
    m_server.replyWith([this](const testsupport::RecordedRequest&) {
        m_gate.pass();
        return HttpReply::page(page("Kurs: 2,00"));
    });

    auto reports = runHeldUpdate(2 * kChains);

    EXPECT_LE(m_mostManagerThreads, 2 * kSlots + kIdleKept);
    EXPECT_LE(m_mostThreads, threadBound());
    const auto taken = takeIn(reports);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), 3 * kChains);
    int wrong = 0;
    for (int i = 0; i < kChains; ++i) {
        const auto value = [&](const CWPapier* item) {
            const auto stored = quotations(item);
            return stored.size() == 1 ? stored[0].m_dClose : -1.0;
        };
        wrong += value(c[i]) == 2.0 && value(b[i]) == 6.0 && value(a[i]) == 24.0 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "chains not converted along their links";
}

} // namespace
