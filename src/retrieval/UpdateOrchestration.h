#pragma once
// The document's download operations: the update of items (all of them, a selection, or for a
// given date), the test download of a server configuration and the page download of a dialog.
//
// An update runs on the main thread under the document's list lock. It leaves out items that are
// downloading, special or disabled, builds one DownloadJob per distinct download URL (the item's
// template from the settings store, or its own settings, with its name and symbol put in) with one
// ExtractionItem per item served by that URL, makes an item wait for its exchange-rate item when
// both are downloaded in the same update, marks every served item as downloading and starts one
// worker per job. Results come back as WMU_DOWNLOAD_STATUS reports to the main window and are
// taken in by WPKursThreadUpdate (DownloadIntake.h) or, for failures, ResetDownloadFlagAt.

#include "platform/MessageTarget.h"
#include "platform/OleDate.h"
#include "retrieval/DownloadManager.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CWPapier;
class CWPapierDoc;
struct ServerSettings;

// Where the document's download operations send their work: the receiver of update and test
// reports (the main window) and the manager that runs the workers. The main frame sets its
// receiver once it exists; tests set their own.
struct DownloadRouting {
    ReceiverId mainWindow = 0;          // 0: the reports of update and test jobs reach nobody
    DownloadManager* manager = nullptr; // null: DownloadManager::instance()
};
void SetDownloadRouting(const DownloadRouting& routing);
DownloadRouting GetDownloadRouting();

// Items of the downloads of the routed manager whose job could not be run (no thread or no memory
// could be had for its worker) since the manager began: they got no quotation, and an unattended
// run counts as failed.
int DownloadItemsNotRun();

// Items of the downloads of the routed manager that got no quotation because memory ran out in their
// download (DownloadManager::itemsOutOfMemory): an unattended run counts as failed.
int DownloadItemsOutOfMemory();

// Jobs of the routed manager that have not ended (DownloadManager::workersAlive).
int DownloadJobsAlive();

// Takes over the final reports that the routed manager's jobs have owed the main window for a
// while, memory being too short to post them (DownloadManager::takeOverOwedReports): `owed` is
// called with a plain record of each item. Returns how many items. Allocates nothing.
int TakeOverOwedDownloadReports(const std::function<void(const DownloadManager::OwedReport& report)>& owed);

// An update whose jobs start over several turns of the event loop, so that the start of thousands
// of items never holds the window for long. Its first turn (BeginUpdateAllItems, WPListUpdate)
// picks the items as one update does, marks every one of them as downloading, groups them by URL
// into jobs and plans their exchange-rate links, and starts the jobs whose items others wait for
// and then the first jobs in list order; each later turn (startNext) starts the next jobs in list
// order for about its budget. The jobs, their items' values, the order in which the jobs start,
// the items that share a page and the links are those of the update started at once; each slice's
// items are announced in one DownloadStarts record carrying the start's number. An item deleted
// before its job starts is left out (no report; an item waiting for it goes on); the jobs of a
// start that was aborted start as aborted ones (they end at once with their abort report), so
// every item marked gets its start and its final report.
//
// Runs on the main thread; each turn holds the document's list lock while it builds and starts
// its jobs. Not thread-safe.
class UpdateStart {
public:
    // Gives up the jobs that have not started (cancel()).
    ~UpdateStart();
    UpdateStart(const UpdateStart&) = delete;
    UpdateStart& operator=(const UpdateStart&) = delete;

    // The number of this start (DownloadStarts::m_nStart of its records); never 0.
    std::uint32_t number() const { return m_number; }
    // Items started or still to start (planned, less those left out or not announced).
    int scheduled() const { return m_scheduled; }
    // Items announced by the last turn (in one record, none when 0).
    int announcedLastTurn() const { return m_announcedLastTurn; }
    // Items of the last turn whose start could not be announced (no memory for the record): they
    // are not downloaded and get no report, but belong to the update.
    int unannouncedLastTurn() const { return m_unannouncedLastTurn; }
    // Every job has started (or the start was given up).
    bool done() const { return m_next >= m_heads.size(); }
    // Starts the next jobs in list order until `budget` has passed (at least one). Returns done().
    // Throws (std::bad_alloc) having started none of this turn's jobs.
    bool startNext(std::chrono::steady_clock::duration budget);
    // Gives up the jobs that have not started: their items are no longer downloading and get no
    // report. Returns how many items it gave up. Allocates nothing.
    int cancel() noexcept;

private:
    struct Plan;
    friend std::unique_ptr<UpdateStart> beginUpdate(CWPapierDoc& doc, const std::vector<CWPapier*>& items,
                                                    const SystemTime& referenceDate, bool useGivenDate,
                                                    bool documentsOwn);
    explicit UpdateStart(CWPapierDoc& doc);
    std::unique_ptr<DownloadJob> buildJob(std::size_t head);
    // Leaves the candidate out; false when it was left out before.
    bool leaveOut(std::size_t candidate) noexcept;

    CWPapierDoc& m_doc;
    std::uint32_t m_number = 0;
    std::unique_ptr<Plan> m_plan;
    std::vector<std::size_t> m_heads; // the first candidate of each job, in list order
    std::size_t m_next = 0;           // the next head to start (jobs others wait for start first)
    bool m_firstTurn = true;
    int m_scheduled = 0;
    int m_announcedLastTurn = 0;
    int m_unannouncedLastTurn = 0;
};

// The update of every item of the document for the current date and time, started in slices:
// plans it and starts its first jobs within `budget`. Returns the start, done at once when every
// job could start in the budget (or there was none). Throws (std::bad_alloc) having started
// nothing and left no item marked.
std::unique_ptr<UpdateStart> BeginUpdateAllItems(CWPapierDoc& doc, std::chrono::steady_clock::duration budget);

// Updates every item of the document for the current date and time. Returns the number of items
// whose download was started: 0 when nothing was scheduled (no report will come).
int UpdateAllItems(CWPapierDoc& doc);

// Updates the listed items (pointers to items of the document) for the current date and time.
int UpdateItemsNow(CWPapierDoc& doc, const std::vector<CWPapier*>& items);

// Builds and starts the jobs for the listed items and `referenceDate`. Without `useGivenDate` the
// workers take the current date themselves and may step back over missing pages; with it they
// use `referenceDate` and never step back. Returns the number of items whose download was
// started (0: nothing was scheduled; also when no main window is registered to receive the
// reports). An item whose start could not be reported (no memory for it) is not downloaded: its
// mark is cleared again and it is not counted (it counts among DownloadItemsNotRun). When the
// list is the investment-history item alone, its history is recomputed instead.
int WPListUpdate(CWPapierDoc& doc, const std::vector<CWPapier*>& items, const SystemTime& referenceDate,
                 bool useGivenDate);

// Fetches one quotation of `item` with `settings` (a configuration being edited or tested) and
// reports it to the main window as a test job (job id 1): shown, never added. Takes no download
// slot and does not mark the item; an item that is not in the portfolio is reported with position
// 0. Returns the worker's id (0: nothing started; also for a null item).
std::uint32_t StartTestDownload(CWPapierDoc& doc, const CWPapier* item, const ServerSettings& settings);

// Fetches the page behind `url` ([&name] and [&symbol] put in) for a dialog: `target` receives
// WMU_PAGE_DOWNLOAD_STATUS reports and, on success, one status 8 record naming the page and its
// semi-html and text-only conversions, which it then owns. Time limit 300 seconds, no download
// slot. Returns the worker's id, the m_dwThreadId of the job's reports (0: nothing started).
std::uint32_t StartPageDownload(CWPapierDoc& doc, std::string_view name, std::string_view symbol, std::string_view url,
                                ReceiverId target);
