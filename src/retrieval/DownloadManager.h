#pragma once
// The owner of the download workers. A job runs on a worker thread while it has work to do; a
// thread whose job has ended waits for the next job instead of ending (up to 64 idle ones are
// kept), so an update of hundreds of items does not create (and tear down) hundreds of threads.
// Worker threads have a stack of their own size (kWorkerStackBytes), not the process's default.
//
// The jobs of an update are handed to the workers by the manager's starter thread, the jobs whose
// items others wait for (exchange-rate items) first, the rest in their order, so the caller (the
// GUI thread) never waits for thread creations. A job counts against its download slots from the
// moment it gets a thread until it ends or stops to wait, and the starter holds a job back while
// twice its slots' count of jobs of the same slots count: the threads of a portfolio's update
// stay within 2 x slots (plus the idle ones kept), however many items it serves.
//
// A job whose items wait for other items' results (an item converting by its exchange-rate item)
// does not hold its thread while it waits: once its page is in and the items left all wait, the
// worker hands the rest of the job to the manager (parkDownloadWork) and takes the next job. When
// one of the events it waits for is set, the rest becomes ready and the starter hands it to a
// worker again, before any job not yet started (it counts against its slots as a job does); a job
// never holds a thread while it waits for another job.
//
// An abort belongs to the jobs started before it (each job carries its generation's abort flag,
// portfolio/DownloadControl.h). The starter sleeps until a job ends or stops to wait, an update
// is queued, a waited-for event is set, or an abort is set; on an abort it ends every queued job
// and every waiting job of the aborted generations with their abort report, without giving them a
// thread. A job that cannot get a thread (the system refuses it, memory for it is lacking) ends at
// once: its items are reported 12/11 ("Could not start the download thread!") and their events
// set, so the update always ends; itemsNotRun() counts them.
//
// Each item of an update has one start report and then one final report: the start of every item
// is posted before its job is queued, and an item whose start cannot be posted leaves its job
// unheard of (no report at all; the caller clears its mark). A job whose final reports cannot be
// posted for want of memory owes them: the starter tries them again every moment. Memory may not
// come back while the receiver waits for them (its own need keeps it short), so the receiver may
// take over the reports a job has owed it for kOwedLimit (takeOverOwedReports): it is handed a plain
// record of each item, takes it as failed, and the job ends. Nothing of that needs memory: the
// items are read from the job itself.
//
// At shut-down the manager aborts whatever still runs or waits and joins every thread, so no
// worker outlives the program's objects. A worker that the abort cannot reach (blocked in a system
// call, such as the open of a file on a hung mount) can be left behind by a shut-down with a
// bound; the process then ends without running its static destructors.
//
// It reports its jobs to the program's account of running downloads (DownloadActivity), which
// returns the abort flag to 0 once no item is downloading (the documents report the items they
// mark and clear) and no job is alive, so an abort never outlives the downloads it was meant for --
// also when it hit only a page, test or setup download.
//
// Locks: the manager's lock guards its queues, workers and counts; it is never held while a job
// reports, ends or signals an event (the events' listener takes it), and the only locks taken
// under it are the event board's (to see whether an event is set) and the activity account's.

#include "platform/Thread.h"
#include "retrieval/download.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DownloadManager {
public:
    // How the manager starts a thread: `body` on a new thread with a stack of `stackBytes`, named
    // `name`. Throws (std::system_error, std::bad_alloc) when the thread cannot be had. The
    // default makes a SizedThread; tests give one that refuses.
    using ThreadStarter =
        std::function<SizedThread(std::size_t stackBytes, std::function<void()> body, const std::string& name)>;

    // The stack of a worker (and of the starter): the deepest work of a worker (a TLS handshake, a
    // regular expression compiled and matched by PCRE2's JIT, a page of deeply nested tags
    // converted, an extraction, a log line) takes about 40 KB, measured by the tests; this leaves
    // it six times that. Sanitized builds have larger frames and thread-local state on the stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr std::size_t kWorkerStackBytes = 1024 * 1024;
#else
    static constexpr std::size_t kWorkerStackBytes = 256 * 1024;
#endif

    explicit DownloadManager(ThreadStarter startThread = {});
    // shutdown(), without bound
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // The program's manager: lives until the program ends.
    static DownloadManager& instance();

    // Starts DownloadQuotationThread (update, test and page jobs) or DownloadSetupThread on a
    // worker thread (an idle one, else a new one) that owns the job. Returns the job's id, the
    // m_dwThreadId of its reports; 0 when it could not be started (after shutdown(): the job's
    // items are reported as started and aborted; without a thread: started and 12/11).
    std::uint32_t startQuotationDownload(std::unique_ptr<DownloadJob> job);
    std::uint32_t startSetupDownload(std::unique_ptr<DownloadJob> job);

    // Told, on the caller's thread, of each item of an update that nobody heard of (its start
    // report could not be posted): it gets no report and counts as not run.
    using Unannounced = std::function<void(ItemPos item)>;

    // The start of an update: posts the start of every item of every job, in order, in one
    // DownloadStarts record (per receiver), before any worker starts, so that its receiver knows
    // every item of the update before any of them ends. When the record cannot be posted (no
    // memory for it) nobody heard of those items: they leave their jobs (`unannounced` is told of
    // each) and the jobs do not run. Then hands the jobs to the starter thread and returns at
    // once. The queued jobs count as alive from here on, so an abort stays set until the starter
    // has ended them with their abort report. Returns the jobs' ids (0: the job does not run); 0
    // for every job after shutdown() (each item got its final report); nothing when there was no
    // memory to start any (every item unannounced).
    // `start` goes into the records (DownloadStarts::m_nStart).
    std::vector<std::uint32_t> startQuotationDownloads(std::vector<std::unique_ptr<DownloadJob>> jobs,
                                                       const Unannounced& unannounced = {}, std::uint32_t start = 0);

    // What a worker runs: DownloadQuotationThread or DownloadSetupThread.
    using Procedure = int (*)(std::unique_ptr<DownloadJob>);
    // Runs `procedure` on a worker thread that owns `job`, as the starts above do.
    std::uint32_t startWorker(std::unique_ptr<DownloadJob> job, Procedure procedure);

    // Sets the abort flag and wakes every worker that waits for a slot, and the starter
    // (AbortAllDownloads).
    void abortAll();

    // Jobs of this manager that were started or queued and have not yet ended (running, queued,
    // or waiting for other items' results).
    int workersAlive() const;
    // Jobs that wait for other items' results without a thread.
    int jobsWaiting() const;
    // Threads of this manager that have not ended (busy or idle), and the threads it has made so far.
    int threadsRunning() const;
    int threadsMade() const;
    // Items whose job ended because no thread (or no memory) could be had to run it: counted as
    // their final report goes out, or at once when nobody heard of them (DownloadFailureCounts).
    int itemsNotRun() const;
    // Items whose download ran out of memory on its way: counted as their final report, a failure,
    // goes out. An item whose final report never goes out counts in neither.
    int itemsOutOfMemory() const;

    // How long a job owes its final reports before their receiver may take them over.
    static constexpr auto kOwedLimit = std::chrono::seconds(1);

    // An item whose final report its job owes: what its receiver needs to end it in its place.
    struct OwedReport {
        std::uint32_t job = 0; // the job's id (the m_dwThreadId of its reports)
        int kind = 0;          // the job's m_nJobId (1: a test job)
        ItemPos item = 0;      // the item's position
        std::string_view name; // the item's name and the job's URL, valid during the call
        std::string_view url;
    };
    using OwedItem = std::function<void(const OwedReport& report)>;

    // Takes over the final reports that jobs have owed `receiver` (with `message`) for kOwedLimit
    // or longer, in place of their receiver: calls `owed` for each item that has not had its final
    // report (the item is out of the job then), sets the items' events and ends the jobs. Returns
    // how many items. Allocates nothing; the caller (the receiver's thread) waits for no worker.
    int takeOverOwedReports(ReceiverId receiver, std::uint32_t message, const OwedItem& owed);

    // Waits until no job is alive; false when `timeout` passed first.
    bool waitForWorkers(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Aborts the running workers, ends the jobs still queued or waiting with status 13 and joins
    // every thread; later starts are refused. With a `bound`, waits at most that long: workers
    // still running then are left behind (their threads detached; workersAlive() counts them)
    // and the result is false. True when every worker ended.
    bool shutdown(std::optional<std::chrono::milliseconds> bound = std::nullopt);

private:
    // A unit of work for a worker thread: a job not started yet, or the rest of a job that waited.
    struct Task {
        std::uint32_t id = 0;                            // the job's id
        const CountingSemaphore* semaphore = nullptr;    // counts against its slots while it has a thread
        DownloadAbortFlag abort;                         // its job's abort flag
        std::unique_ptr<DownloadJob> job;                // not started yet...
        Procedure procedure = nullptr;                   // ...and what runs it
        std::unique_ptr<DownloadContinuation> rest;      // or the rest of a job that waited
        std::vector<std::uint32_t> events;               // waiting: the events it waits for (any one)
        bool waiting = false;                            // in m_waiting
        bool owing = false;                              // in m_owing: its final reports are owed...
        std::chrono::steady_clock::time_point due;       // ...and tried again from then on...
        std::chrono::steady_clock::time_point owedSince; // ...since then
        int endStatus = 0;                               // ended without a thread: its final report, with...
        std::string_view endMessage;                     // ...this text (a literal), owed while the job stays here
        ReceiverId receiver = 0;                         // the receiver of its reports
        std::uint32_t message = 0;                       // and their message
        bool aborted() const { return abort && abort->load() != 0; }
    };
    // Tasks move between the queues by splicing, which never allocates nor throws.
    using Tasks = std::list<Task>;

    // A worker thread: runs one task at a time and waits for the next in between.
    struct Worker {
        SizedThread thread;
        std::condition_variable wake;
        Tasks task;                                 // handed over, not yet taken by the thread
        const CountingSemaphore* counted = nullptr; // the slots its task counts against
        bool busy = false;                          // a task is handed over or runs
        bool exited = false;                        // the thread left its loop
        // Set on the worker's own thread while its task runs (parkDownloadWork).
        std::unique_ptr<DownloadContinuation> parking;
        DownloadWait parkingWait;
    };

    friend bool downloadWorkCanPark();
    friend void parkDownloadWork(std::unique_ptr<DownloadContinuation>, DownloadWait) noexcept;
    friend DownloadFailureCounts* currentDownloadFailureCounts();
    friend void noteDownloadItemsNotRun(int items);

    std::uint32_t start(std::unique_ptr<DownloadJob> job, Procedure procedure);
    // Gives the one task of `one` to an idle worker or a new one. Expects the lock and never lets
    // go of it; what may throw comes before anything is counted. False (task still in `one`,
    // nothing counted) when no thread could be had.
    bool handOutLocked(Tasks& one);
    // Makes the starter thread when there is none (under the lock); false when it cannot be had.
    bool ensureStarterLocked();
    void starterLoop();
    // The next task the starter may hand out (a ready rest first), moved into `out`.
    bool takeNextLocked(Tasks& out);
    // Whether a task is held back: its slots have twice as many tasks with a thread as slots.
    bool heldBackLocked(const Task& task) const;
    // Puts the rest of a job in `one` among the waiting tasks, or among the ready ones when one of
    // its events is set already or it is aborted. False (nothing changed) without memory.
    bool parkLocked(Tasks& one);
    // A waiting task becomes ready: it leaves the index of every event it waited for but `fired`.
    void readyLocked(Tasks::iterator it, std::uint32_t fired);
    // Moves every task of an aborted generation (queued, ready or waiting) into `out`.
    void takeAbortedLocked(Tasks& out);
    // Ends `tasks` without a thread (unlocked): aborted ones with their abort report, the others
    // with 12/11 and `message`; each then counts as ended.
    void endWithoutThread(Tasks& tasks, std::string_view message);
    // Runs a task on this worker thread; a rest that must wait again is left in worker->parking.
    void runTask(Worker* worker, Task& task);
    void workerLoop(Worker* worker);
    // The task's items and events once it has ended (unlocked).
    void countEnded(int tasks);
    // The worker no longer counts against its slots (under the lock).
    void leaveSlotsLocked(Worker* worker);
    // Joins the threads that left their loop (unlocks while joining).
    void joinExited(std::unique_lock<std::mutex>& lock);
    // An event was set: the tasks of the live managers that wait for it become ready.
    static void eventSignalled(std::uint32_t id);
    // An abort was set: wakes the starters of the live managers.
    static void wakeStarters();

    const ThreadStarter m_startThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_queueChanged;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker*> m_idle; // waiting for a task (capacity reserved for all that are kept)
    Tasks m_queue;               // jobs not started yet, in the order of their start
    Tasks m_ready;               // rests of jobs whose event came, in that order
    Tasks m_waiting;             // rests of jobs that wait for an event
    Tasks m_owing;               // jobs whose final reports could not be posted yet, by due time
    std::unordered_map<std::uint32_t, std::vector<Tasks::iterator>> m_waitingByEvent;
    std::unordered_map<const CountingSemaphore*, int> m_jobsBySlots; // tasks with a thread, by slots
    SizedThread m_starter;                                           // made at the first need
    bool m_abortSeen = false;                                        // an abort was set since the starter last looked
    std::atomic<int> m_alive{0};
    DownloadFailureCounts m_failures;
    int m_threadsMade = 0;
    bool m_shutDown = false;
};
