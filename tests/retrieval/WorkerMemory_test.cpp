// A download worker whose own allocations fail, each allocation of its run in turn (its job's
// records, the page's buffer, its conversion, the extraction), on a local page and on a web page:
// an item that fails then (status 12) counts once among the items out of memory or not run of its
// manager, and is counted before its report goes out -- the receiver reads the count when the
// report arrives; an item nobody heard of gets no report and counts among those not run. An item
// whose page could not be converted for want of memory fails so, never as a page without its text;
// so does an item whose page (or its conversion) could not be held for its search. Both values are
// on the page: an item gets its quotation or fails, never "not found".
#include "DownloadFixture.h"

#include "platform/FileIo.h"
#include "support/FailingAllocations.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

using namespace downloadtest;

namespace {

// The allocation of the worker's run that fails, and whether one failed.
std::atomic<int> g_failAt{-1};
std::atomic<bool> g_failed{false};

int workerFailingAt(std::unique_ptr<DownloadJob> job) {
    testsupport::t_failIn = g_failAt.load();
    DownloadQuotationThread(std::move(job));
    g_failed = testsupport::t_failIn < 0;
    testsupport::t_failIn = -1;
    return 0;
}

// Queues as `inner` does and notes, as each message is posted, how many items the manager counts
// as out of memory or not run (room for the notes is made beforehand: a post allocates nothing
// more for them).
class CountAtPostQueue final : public MessageQueue {
public:
    CountAtPostQueue(std::shared_ptr<ManualMessageQueue> inner, const DownloadManager& manager)
        : m_inner(std::move(inner)), m_manager(manager) {
        m_counts.reserve(256);
    }
    void enqueue(Delivery delivery) override {
        std::lock_guard lock(m_mutex);
        m_inner->enqueue(std::move(delivery));
        if (m_counts.size() < m_counts.capacity())
            m_counts.push_back(m_manager.itemsOutOfMemory() + m_manager.itemsNotRun());
    }
    bool drained() const override { return m_inner->drained(); }
    std::vector<int> counts() const {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }

private:
    std::shared_ptr<ManualMessageQueue> m_inner;
    const DownloadManager& m_manager;
    mutable std::mutex m_mutex;
    std::vector<int> m_counts;
};

class WorkerMemoryTest : public DownloadTest {
protected:
    void TearDown() override {
        DownloadTest::TearDown();
        m_server.stop();
    }
    testsupport::LoopbackHttpServer m_server;
};

TEST_F(WorkerMemoryTest, AnItemWhoseWorkerRunsOutOfMemoryCountsOnceBeforeItsReportGoesOut) {
    const std::string page = "<html><body><table><tr><td>Kurs:</td><td>1,50</td></tr>"
                             "<tr><td>Brief</td><td>2,25</td></tr></table></body></html>\n";
    const std::filesystem::path file = dir() / "page.html";
    testsupport::writeFile(file, page);
    m_server.reply("/page", testsupport::HttpReply::page(page));
    testsupport::LogCapture log;
    for (const std::string& url : {"file://" + file.string(), m_server.url("/page")}) {
        int failures = 0;
        int conversionsFailed = 0;
        int readsFailed = 0;
        for (int n = 0;; ++n) {
            SCOPED_TRACE(testing::Message() << url << ": allocation " << n << " of the worker fails");
            log.clear();
            DownloadManager manager;
            auto inner = std::make_shared<ManualMessageQueue>();
            auto queue = std::make_shared<CountAtPostQueue>(inner, manager);
            testsupport::RecordingReceiver receiver;
            ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
            auto job = makeJob(url);
            job->m_hWnd = registration.id();
            job->AddItem(anchorItem(1, "on the page", "Kurs:"));
            job->AddItem(anchorItem(2, "on its conversion", "Brief", FORMAT_TEXT_ONLY));
            g_failAt = n;
            g_failed = false;
            ASSERT_NE(manager.startWorker(std::move(job), &workerFailingAt), 0u);
            ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit)) << "the job did not end";
            inner->drain();
            const std::vector<int> counts = queue->counts();
            const std::vector<Message> messages = receiver.take();
            ASSERT_EQ(messages.size(), counts.size());

            int reported = 0;
            int failed = 0;
            for (std::size_t i = 0; i < messages.size(); ++i) {
                const auto* status = messages[i].recordAs<DownloadStatus>();
                if (!status || !isFinalDownloadStatus(status->m_nStatus))
                    continue;
                ++reported;
                EXPECT_TRUE(status->m_nStatus == DOWNLOAD_FINISHED || status->m_nStatus == DOWNLOAD_ERROR)
                    << "item " << status->m_posItem << ": " << DownloadStatusText(*status);
                if (status->m_nStatus != DOWNLOAD_ERROR)
                    continue;
                ++failed;
                EXPECT_GE(counts[i], failed)
                    << "item " << status->m_posItem << " failed (" << DownloadStatusText(*status)
                    << ") and was not counted when its report went out";
            }
            EXPECT_EQ(manager.itemsOutOfMemory() + manager.itemsNotRun(), failed + (2 - reported))
                << "items failed for want of memory, or got no report, not counted once each";
            const auto lines = log.messages();
            if (std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.rfind("HtmlToTxt error allocating buffer", 0) == 0;
                })) {
                ++conversionsFailed;
                const DownloadStatus* converted = nullptr;
                for (const Message& message : messages)
                    if (const auto* status = message.recordAs<DownloadStatus>();
                        status && status->m_posItem == 2 && isFinalDownloadStatus(status->m_nStatus))
                        converted = status;
                ASSERT_NE(converted, nullptr);
                EXPECT_EQ(converted->m_nStatus, DOWNLOAD_ERROR) << DownloadStatusText(*converted);
                EXPECT_EQ(converted->m_szMessage, std::bad_alloc().what());
                EXPECT_EQ(manager.itemsOutOfMemory(), 1);
            }
            if (std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Error reading page file", 0) == 0; })) {
                ++readsFailed;
                int unreadable = 0;
                for (const Message& message : messages)
                    if (const auto* status = message.recordAs<DownloadStatus>();
                        status && status->m_nStatus == DOWNLOAD_ERROR &&
                        status->m_szMessage == fileio::errorText(ENOMEM))
                        ++unreadable;
                EXPECT_EQ(unreadable, 1) << "the item whose page could not be held is not told so";
                EXPECT_EQ(manager.itemsOutOfMemory(), 1);
            }
            if (!g_failed)
                break;
            ++failures;
        }
        EXPECT_GT(failures, 0);
        EXPECT_GT(conversionsFailed, 0);
        EXPECT_GT(readsFailed, 0) << "no page read for a search ran out of memory";
    }
}

} // namespace
