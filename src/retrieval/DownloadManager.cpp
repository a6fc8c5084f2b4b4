#include "retrieval/DownloadManager.h"

#include "log/CrashReport.h"
#include "log/Log.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace {

std::atomic<std::uint32_t> g_lastWorkerId{0};
// Idle workers kept for later jobs; a worker whose task ends beyond them ends too.
constexpr std::size_t kMaxIdleWorkers = 64;
constexpr const char* kNoThreadText = "Could not start the download thread!";
thread_local std::uint32_t t_workerId = 0;
// The manager and worker of a worker thread (null elsewhere).
thread_local DownloadManager* t_manager = nullptr;
thread_local void* t_worker = nullptr;

// Sets the id of the job whose reports this thread posts, for a scope.
class WorkerIdScope {
public:
    explicit WorkerIdScope(std::uint32_t id) : m_previous(std::exchange(t_workerId, id)) {}
    ~WorkerIdScope() { t_workerId = m_previous; }
    WorkerIdScope(const WorkerIdScope&) = delete;
    WorkerIdScope& operator=(const WorkerIdScope&) = delete;

private:
    std::uint32_t m_previous;
};

// The managers that live, for the abort's wake hook and the events' listener (a manager of a
// test may end before the program does; the hooks outlive it).
std::mutex& liveManagersMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<DownloadManager*>& liveManagers() {
    static std::vector<DownloadManager*> managers;
    return managers;
}

// Whether a job has an item that an item of another job may wait for.
bool othersWaitFor(const DownloadJob& job) {
    return std::any_of(job.m_Items.begin(), job.m_Items.end(),
                       [](const auto& item) { return item && item->HasSignalEvents(); });
}

// How long owed reports wait before they are tried again.
constexpr auto kRetryPause = std::chrono::milliseconds(200);

SizedThread startSizedThread(std::size_t stackBytes, std::function<void()> body, const std::string& name) {
    return SizedThread(stackBytes, std::move(body), name);
}

} // namespace

std::uint32_t currentDownloadWorkerId() {
    return t_workerId;
}

bool downloadWorkCanPark() {
    return t_worker != nullptr;
}

void parkDownloadWork(std::unique_ptr<DownloadContinuation> rest, DownloadWait wait) noexcept {
    auto* worker = static_cast<DownloadManager::Worker*>(t_worker);
    if (!worker || !rest)
        return; // misused: the rest ends as it is destroyed (its items reported aborted)
    worker->parking = std::move(rest);
    worker->parkingWait = std::move(wait);
}

DownloadFailureCounts* currentDownloadFailureCounts() {
    return t_manager ? &t_manager->m_failures : nullptr;
}

void noteDownloadItemsNotRun(int items) {
    if (t_manager && items > 0)
        t_manager->m_failures.notRun += items;
}

DownloadManager::DownloadManager(ThreadStarter startThread)
    : m_startThread(startThread ? std::move(startThread) : ThreadStarter(&startSizedThread)) {
    // What the workers use must outlive the program's manager, so it is made first.
    DownloadActivity::instance();
    MessageTarget::instance();
    downloadEventBoard();
    Log::Instance();
    m_idle.reserve(kMaxIdleWorkers); // a worker that becomes idle never allocates
    std::lock_guard lock(liveManagersMutex());
    // An abort wakes the starters, which then end the jobs it hit; a set event makes the jobs
    // waiting for it ready.
    static const bool hooked = (DownloadActivity::instance().addWakeHook([] { wakeStarters(); }),
                                downloadEventBoard().setSignalListener(&DownloadManager::eventSignalled), true);
    (void)hooked;
    liveManagers().push_back(this);
}

DownloadManager::~DownloadManager() {
    {
        std::lock_guard lock(liveManagersMutex());
        std::erase(liveManagers(), this);
    }
    shutdown();
}

DownloadManager& DownloadManager::instance() {
    static DownloadManager manager;
    return manager;
}

void DownloadManager::wakeStarters() {
    std::lock_guard registry(liveManagersMutex());
    for (DownloadManager* manager : liveManagers()) {
        // Under the manager's lock: the flags, set before, are seen by the starter's next look.
        std::lock_guard lock(manager->m_mutex);
        manager->m_abortSeen = true;
        manager->m_queueChanged.notify_all();
    }
}

void DownloadManager::eventSignalled(std::uint32_t id) {
    std::lock_guard registry(liveManagersMutex());
    for (DownloadManager* manager : liveManagers()) {
        std::lock_guard lock(manager->m_mutex);
        const auto found = manager->m_waitingByEvent.find(id);
        if (found == manager->m_waitingByEvent.end())
            continue;
        const std::vector<Tasks::iterator> waiting = std::move(found->second);
        manager->m_waitingByEvent.erase(found);
        for (const Tasks::iterator it : waiting)
            manager->readyLocked(it, id);
        manager->m_queueChanged.notify_all();
    }
}

void DownloadManager::readyLocked(Tasks::iterator it, std::uint32_t fired) {
    if (!it->waiting)
        return;
    it->waiting = false;
    for (const std::uint32_t event : it->events) {
        if (event == fired)
            continue;
        const auto found = m_waitingByEvent.find(event);
        if (found == m_waitingByEvent.end())
            continue;
        std::erase(found->second, it);
        if (found->second.empty())
            m_waitingByEvent.erase(found);
    }
    it->events.clear();
    m_ready.splice(m_ready.end(), m_waiting, it);
}

bool DownloadManager::parkLocked(Tasks& one) {
    const Tasks::iterator it = one.begin();
    if (it->owing) {
        // Reports it owes are tried again shortly, by the starter.
        const auto now = std::chrono::steady_clock::now();
        it->due = now + kRetryPause;
        if (it->owedSince == std::chrono::steady_clock::time_point{})
            it->owedSince = now;
        m_owing.splice(m_owing.end(), one, it);
        m_queueChanged.notify_all();
        return true;
    }
    bool ready = it->aborted();
    for (const std::uint32_t event : it->events)
        ready = ready || downloadEventBoard().isSignalled(event);
    if (ready) {
        it->events.clear();
        m_ready.splice(m_ready.end(), one, it);
        m_queueChanged.notify_all();
        return true;
    }
    std::size_t indexed = 0;
    try {
        for (; indexed < it->events.size(); ++indexed)
            m_waitingByEvent[it->events[indexed]].push_back(it);
    } catch (const std::bad_alloc&) {
        for (std::size_t i = 0; i < indexed; ++i) {
            auto& list = m_waitingByEvent[it->events[i]];
            std::erase(list, it);
            if (list.empty())
                m_waitingByEvent.erase(it->events[i]);
        }
        return false;
    }
    it->waiting = true;
    m_waiting.splice(m_waiting.end(), one, it);
    return true;
}

std::uint32_t DownloadManager::startQuotationDownload(std::unique_ptr<DownloadJob> job) {
    return start(std::move(job), &DownloadQuotationThread);
}

std::uint32_t DownloadManager::startSetupDownload(std::unique_ptr<DownloadJob> job) {
    return start(std::move(job), &DownloadSetupThread);
}

std::uint32_t DownloadManager::startWorker(std::unique_ptr<DownloadJob> job, Procedure procedure) {
    return start(std::move(job), procedure);
}

std::uint32_t DownloadManager::start(std::unique_ptr<DownloadJob> job, Procedure procedure) {
    if (!job)
        return 0;
    const std::uint32_t id = ++g_lastWorkerId;
    Tasks one;
    try {
        if (!job->m_pAbort)
            job->m_pAbort = DownloadActivity::instance().abortFlag();
        one.emplace_back();
    } catch (const std::bad_alloc& e) {
        // Without memory for its place here, the job ends at once; its reports are not retried.
        EndJobWithReport(std::move(job), id, DOWNLOAD_ERROR, DOWNLOAD_DETAIL_MESSAGE, e.what(), &m_failures.notRun);
        return 0;
    }
    Task& task = one.front();
    task.id = id;
    task.receiver = job->m_hWnd;
    task.message = job->m_nMessage;
    task.semaphore = job->m_pSemaphore.get();
    task.abort = job->m_pAbort;
    task.procedure = procedure;
    task.job = std::move(job);

    std::unique_lock lock(m_mutex);
    if (!m_shutDown) {
        joinExited(lock);
        if (!m_shutDown && handOutLocked(one)) {
            // Counted before the lock is let go: the worker cannot end it before.
            ++m_alive;
            DownloadActivity::instance().workerStarted();
            return id;
        }
    }
    const bool shutDown = m_shutDown;
    lock.unlock();
    if (shutDown) {
        EndJobWithReport(std::move(task.job), id, DOWNLOAD_ABORTED, DOWNLOAD_DETAIL_NONE, {});
        return 0;
    }
    ++m_alive;
    DownloadActivity::instance().workerStarted();
    endWithoutThread(one, kNoThreadText);
    return 0;
}

std::vector<std::uint32_t> DownloadManager::startQuotationDownloads(std::vector<std::unique_ptr<DownloadJob>> jobs,
                                                                    const Unannounced& unannounced,
                                                                    std::uint32_t start) {
    std::erase(jobs, nullptr);
    // Items nobody heard of leave their jobs at once, their events set (items waiting for them go
    // on), and get no report at all: they count as not run, and the caller clears its marks.
    const auto dropItem = [&](const ExtractionItem& item) {
        ++m_failures.notRun;
        if (unannounced)
            unannounced(item.m_posItem);
    };
    const auto dropAll = [&](DownloadJob& job) {
        for (const auto& item : job.m_Items)
            dropItem(*item);
        job.FreeItems();
    };
    // The tasks are made before anything is announced or counted; the jobs whose items others wait
    // for go first, so no job waits for an exchange-rate item whose job is still queued behind it;
    // the rest keep their order.
    std::vector<std::uint32_t> ids;
    std::vector<Task*> order; // the tasks in the order of the jobs
    Tasks first;
    Tasks later;
    try {
        ids.resize(jobs.size());
        order.reserve(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            DownloadJob& job = *jobs[i];
            ids[i] = ++g_lastWorkerId;
            if (!job.m_pAbort)
                job.m_pAbort = DownloadActivity::instance().abortFlag();
            Tasks& into = othersWaitFor(job) ? first : later;
            into.emplace_back();
            Task& task = into.back();
            task.id = ids[i];
            task.receiver = job.m_hWnd;
            task.message = job.m_nMessage;
            task.semaphore = job.m_pSemaphore.get();
            task.abort = job.m_pAbort;
            task.procedure = &DownloadQuotationThread;
            task.job = std::move(jobs[i]);
            order.push_back(&task);
        }
    } catch (const std::bad_alloc& e) {
        // Without memory for the start, nothing of the update runs, and nobody hears of it.
        try {
            CVR_LOG(LOG_LEVEL_ERROR, "Not enough memory to start the downloads of an update: %s", e.what());
        } catch (...) {
        }
        for (auto& job : jobs)
            if (job)
                dropAll(*job);
        for (Tasks* tasks : {&first, &later})
            for (Task& task : *tasks)
                if (task.job)
                    dropAll(*task.job);
        return {};
    }
    // Every item is announced before any job can end, in one record for the jobs of a receiver;
    // the items of a record that cannot be posted leave their jobs, which then do not run.
    for (std::size_t from = 0; from < order.size();) {
        const DownloadJob& head = *order[from]->job;
        std::size_t to = from + 1;
        while (to < order.size() && order[to]->job->m_hWnd == head.m_hWnd &&
               order[to]->job->m_nMessage == head.m_nMessage)
            ++to;
        try {
            auto starts = std::make_unique<DownloadStarts>();
            starts->m_nJobId = head.m_nJobId;
            starts->m_nStart = start;
            std::size_t items = 0;
            for (std::size_t i = from; i < to; ++i)
                items += order[i]->job->m_Items.size();
            starts->m_Items.reserve(items);
            for (std::size_t i = from; i < to; ++i)
                for (const auto& item : order[i]->job->m_Items)
                    starts->m_Items.push_back({order[i]->id, item->m_posItem, item->m_szName});
            MessageTarget::instance().post(head.m_hWnd, head.m_nMessage, std::move(starts));
        } catch (const std::exception& e) {
            try {
                CVR_LOG(LOG_LEVEL_ERROR, "Could not report the start of %i downloads: %s", static_cast<int>(to - from),
                        e.what());
            } catch (...) {
            }
            for (std::size_t i = from; i < to; ++i)
                dropAll(*order[i]->job);
        }
        for (std::size_t i = from; i < to; ++i)
            order[i]->job->m_bStartReported = 1;
        from = to;
    }
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->job->HasNoItems())
            ids[i] = 0;
    for (Tasks* tasks : {&first, &later})
        tasks->remove_if([](const Task& task) { return task.job->HasNoItems(); });
    const int count = static_cast<int>(first.size() + later.size());
    if (count == 0)
        return ids;
    Tasks unstarted;
    {
        std::unique_lock lock(m_mutex);
        if (m_shutDown) {
            lock.unlock();
            for (Tasks* tasks : {&first, &later})
                for (Task& task : *tasks)
                    EndJobWithReport(std::move(task.job), task.id, DOWNLOAD_ABORTED, DOWNLOAD_DETAIL_NONE, {});
            std::fill(ids.begin(), ids.end(), 0u);
            return ids;
        }
        m_queue.splice(m_queue.end(), first);
        m_queue.splice(m_queue.end(), later);
        m_alive += count;
        DownloadActivity::instance().workerStarted(count);
        if (ensureStarterLocked()) {
            m_queueChanged.notify_all();
            return ids;
        }
        // Without a starter nothing would ever start them.
        unstarted.splice(unstarted.end(), m_queue);
    }
    endWithoutThread(unstarted, kNoThreadText);
    return ids;
}

bool DownloadManager::ensureStarterLocked() {
    if (m_starter.joinable())
        return true;
    try {
        m_starter = m_startThread(
            kWorkerStackBytes, [this] { starterLoop(); }, "cvr-starter");
        return true;
    } catch (const std::exception& e) {
        CVR_LOG(LOG_LEVEL_ERROR, "Could not start the download starter thread: %s", e.what());
        return false;
    }
}

bool DownloadManager::handOutLocked(Tasks& one) {
    Task& task = one.front();
    // What may throw comes first; nothing is counted until the worker is had.
    int* slotsCount = nullptr;
    if (task.semaphore) {
        try {
            slotsCount = &m_jobsBySlots.try_emplace(task.semaphore, 0).first->second;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    Worker* worker = nullptr;
    if (!m_idle.empty()) {
        worker = m_idle.back();
        m_idle.pop_back();
    } else {
        try {
            m_workers.reserve(m_workers.size() + 1);
            auto made = std::make_unique<Worker>();
            Worker* raw = made.get();
            raw->thread = m_startThread(
                kWorkerStackBytes, [this, raw] { workerLoop(raw); }, "cvr-download");
            m_workers.push_back(std::move(made)); // cannot throw: reserved
            ++m_threadsMade;
            worker = raw;
        } catch (const std::exception& e) {
            CVR_LOG(LOG_LEVEL_ERROR, "Could not start a download thread: %s", e.what());
            if (slotsCount && *slotsCount == 0)
                m_jobsBySlots.erase(task.semaphore);
            return false;
        }
    }
    if (slotsCount)
        ++*slotsCount;
    worker->counted = task.semaphore;
    worker->busy = true;
    worker->task.splice(worker->task.end(), one);
    worker->wake.notify_one();
    return true;
}

bool DownloadManager::heldBackLocked(const Task& task) const {
    if (!task.semaphore)
        return false;
    const auto it = m_jobsBySlots.find(task.semaphore);
    return it != m_jobsBySlots.end() && it->second >= 2 * task.semaphore->maximum();
}

bool DownloadManager::takeNextLocked(Tasks& out) {
    for (Tasks* from : {&m_ready, &m_queue}) {
        if (!from->empty() && (from->front().aborted() || !heldBackLocked(from->front()))) {
            out.splice(out.end(), *from, from->begin());
            return true;
        }
    }
    return false;
}

void DownloadManager::takeAbortedLocked(Tasks& out) {
    for (Tasks* from : {&m_queue, &m_ready}) {
        for (auto it = from->begin(); it != from->end();) {
            const auto next = std::next(it);
            if (it->aborted())
                out.splice(out.end(), *from, it);
            it = next;
        }
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const auto next = std::next(it);
        if (it->aborted()) {
            readyLocked(it, 0); // into m_ready, out of the index
            out.splice(out.end(), m_ready, std::prev(m_ready.end()));
        }
        it = next;
    }
}

void DownloadManager::starterLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_shutDown)
            return; // shutdown() ends what is still queued or waiting
        joinExited(lock);
        if (m_shutDown)
            return;
        Tasks ending;
        if (std::exchange(m_abortSeen, false))
            takeAbortedLocked(ending);
        const auto now = std::chrono::steady_clock::now();
        while (!m_owing.empty() && m_owing.front().due <= now)
            ending.splice(ending.end(), m_owing, m_owing.begin());
        if (ending.empty() && !takeNextLocked(ending)) {
            // Woken when a task ends or waits, when jobs are queued, an event is set, and by an
            // abort; owed reports are tried again when due.
            if (m_owing.empty())
                m_queueChanged.wait(lock);
            else {
                // A copy: the wait reads its time again after the lock was let go, when the task
                // may have been taken over by its receiver and destroyed.
                const std::chrono::steady_clock::time_point due = m_owing.front().due;
                m_queueChanged.wait_until(lock, due);
            }
            continue;
        }
        if (ending.size() == 1 && !ending.front().aborted() && !ending.front().owing && handOutLocked(ending))
            continue;
        lock.unlock();
        endWithoutThread(ending, kNoThreadText);
        lock.lock();
    }
}

void DownloadManager::endWithoutThread(Tasks& tasks, std::string_view message) {
    Tasks owing;
    int ended = 0;
    for (auto it = tasks.begin(); it != tasks.end();) {
        const auto next = std::next(it);
        Task& task = *it;
        const WorkerIdScope scope(task.id);
        DownloadWait wait;
        try {
            if (task.job) {
                // A job that never ran: aborted as its worker would have ended it at its first look
                // at the abort flag, else with the error, each item counting among those not run
                // as its report goes out. Reports it cannot post stay owed by the job itself,
                // which needs no memory to keep them.
                if (task.endStatus == 0 && task.aborted()) {
                    task.endStatus = DOWNLOAD_ABORTED;
                } else if (task.endStatus == 0) {
                    task.endStatus = DOWNLOAD_ERROR;
                    task.endMessage = message;
                    try {
                        CVR_LOG(LOG_LEVEL_ERROR, "Could not start download thread for '%s': %s",
                                task.job->m_szURL.c_str(), std::string(message).c_str());
                    } catch (...) {
                    }
                }
                const bool error = task.endStatus == DOWNLOAD_ERROR;
                wait.retryLater = !EndJobInPlace(
                    *task.job, task.id, task.endStatus, error ? DOWNLOAD_DETAIL_MESSAGE : DOWNLOAD_DETAIL_NONE,
                    error ? task.endMessage : std::string_view(), error ? &m_failures.notRun : nullptr);
            } else if (task.rest) {
                // The rest of a job: aborted, it ends as at its next look at the flag; a rest that
                // owes reports posts them; any other is ended with the error.
                if (!task.aborted() && !task.owing) {
                    CVR_LOG(LOG_LEVEL_ERROR, "Could not go on with a download: %s", std::string(message).c_str());
                    task.rest->fail(message); // its items count as not run as their reports go out
                }
                wait = task.rest->resume();
            }
        } catch (...) {
            // A job still here keeps its reports owed.
            wait = {};
            wait.retryLater = task.job != nullptr;
        }
        if (wait.done()) {
            // Destroyed here, unlocked: a rest that ends sets its events, whose listener takes the lock.
            task.rest.reset();
            task.job.reset();
            ++ended;
        } else {
            task.events = std::move(wait.events);
            task.owing = wait.retryLater;
            owing.splice(owing.end(), tasks, it);
        }
        it = next;
    }
    tasks.clear();
    countEnded(ended);
    if (owing.empty())
        return;
    // What still owes reports (or, aborted, would wait) is tried again by the starter; without one,
    // or once shut down, it is given up.
    Tasks dropped;
    {
        std::lock_guard lock(m_mutex);
        while (!owing.empty()) {
            Tasks one;
            one.splice(one.end(), owing, owing.begin());
            // Owed reports wait even without a starter to try them again: their receiver takes them over.
            const bool starter = !m_shutDown && ensureStarterLocked();
            if (m_shutDown || !(starter || one.front().owing) || !parkLocked(one))
                dropped.splice(dropped.end(), one);
        }
    }
    if (!dropped.empty()) {
        const int count = static_cast<int>(dropped.size());
        CVR_LOG(LOG_LEVEL_ERROR, "%i downloads end without all their final reports", count);
        dropped.clear();
        countEnded(count);
    }
}

void DownloadManager::countEnded(int tasks) {
    if (tasks <= 0)
        return;
    // Before the tasks count as ended here, so whoever waits for the workers finds the abort flag
    // already back at 0 when nothing else runs.
    DownloadActivity::instance().workerEnded(tasks);
    std::lock_guard lock(m_mutex);
    m_alive -= tasks;
    m_changed.notify_all();
}

void DownloadManager::runTask(Worker* worker, Task& task) {
    try {
        if (task.rest) {
            DownloadWait wait = task.rest->resume();
            if (!wait.done())
                parkDownloadWork(std::move(task.rest), std::move(wait));
        } else {
            task.procedure(std::move(task.job));
        }
    } catch (...) {
        // The procedures report their own failures; nothing may leave the thread.
    }
    // A job aborted meanwhile does not wait: it ends at once.
    while (worker->parking && task.aborted()) {
        if (worker->parkingWait.retryLater)
            break; // it only owes reports: the starter posts them
        std::unique_ptr<DownloadContinuation> rest = std::move(worker->parking);
        worker->parkingWait = {};
        try {
            DownloadWait wait = rest->resume();
            if (!wait.done())
                parkDownloadWork(std::move(rest), std::move(wait));
        } catch (...) {
        }
    }
}

void DownloadManager::workerLoop(Worker* worker) {
    prepareThreadForCrashReports();
    t_manager = this;
    t_worker = worker;
    std::unique_lock lock(m_mutex);
    for (;;) {
        worker->wake.wait(lock, [this, worker] { return !worker->task.empty() || m_shutDown; });
        if (worker->task.empty())
            break; // shut down while idle
        Tasks running;
        running.splice(running.end(), worker->task);
        Task& task = running.front();
        t_workerId = task.id;
        lock.unlock();
        runTask(worker, task);
        const bool waits = worker->parking != nullptr;
        if (waits) {
            task.rest = std::move(worker->parking);
            task.events = std::move(worker->parkingWait.events);
            task.owing = worker->parkingWait.retryLater;
            worker->parkingWait = {};
        } else {
            task.rest.reset();
            task.job.reset();
            DownloadActivity::instance().workerEnded();
        }
        lock.lock();
        t_workerId = 0;
        leaveSlotsLocked(worker);
        worker->busy = false;
        bool parked = true;
        if (waits) {
            const bool starter = !m_shutDown && ensureStarterLocked();
            parked = !m_shutDown && (starter || running.front().owing) && parkLocked(running);
        } else {
            --m_alive;
        }
        if (!parked) {
            // Nothing could resume it: it ends here.
            lock.unlock();
            endWithoutThread(running, kNoThreadText);
            lock.lock();
        }
        m_changed.notify_all();
        m_queueChanged.notify_all(); // the starter may hand out the next task
        if (m_shutDown || m_idle.size() >= kMaxIdleWorkers)
            break;
        m_idle.push_back(worker); // cannot throw: reserved
    }
    // Notified under the lock: once a shut-down sees this, the thread no longer touches the
    // manager, which may then be destroyed.
    worker->exited = true;
    m_changed.notify_all();
}

void DownloadManager::leaveSlotsLocked(Worker* worker) {
    if (!worker->counted)
        return;
    const auto it = m_jobsBySlots.find(worker->counted);
    worker->counted = nullptr;
    if (it != m_jobsBySlots.end() && --it->second <= 0)
        m_jobsBySlots.erase(it);
}

void DownloadManager::joinExited(std::unique_lock<std::mutex>& lock) {
    std::vector<SizedThread> finished;
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->exited) {
            try {
                finished.push_back(std::move((*it)->thread));
            } catch (const std::bad_alloc&) {
                break; // joined on a later call
            }
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    if (finished.empty())
        return;
    lock.unlock();
    for (auto& thread : finished)
        if (thread.joinable())
            thread.join();
    lock.lock();
}

void DownloadManager::abortAll() {
    AbortAllDownloads();
}

int DownloadManager::workersAlive() const {
    return m_alive;
}

int DownloadManager::jobsWaiting() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_waiting.size());
}

int DownloadManager::threadsRunning() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_workers.begin(), m_workers.end(), [](const auto& worker) { return !worker->exited; }));
}

int DownloadManager::threadsMade() const {
    std::lock_guard lock(m_mutex);
    return m_threadsMade;
}

int DownloadManager::itemsNotRun() const {
    return m_failures.notRun;
}

int DownloadManager::itemsOutOfMemory() const {
    return m_failures.outOfMemory;
}

int DownloadManager::takeOverOwedReports(ReceiverId receiver, std::uint32_t message, const OwedItem& owed) {
    Tasks taken;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_owing.begin(); it != m_owing.end();) {
            const auto next = std::next(it);
            if (it->receiver == receiver && it->message == message && now - it->owedSince >= kOwedLimit)
                taken.splice(taken.end(), m_owing, it);
            it = next;
        }
    }
    if (taken.empty())
        return 0;
    // Unlocked: setting the items' events makes the jobs waiting for them ready, under the lock.
    int items = 0;
    for (Task& task : taken) {
        DownloadJob* job = task.job ? task.job.get() : task.rest ? task.rest->owedJob() : nullptr;
        if (!job)
            continue;
        while (!job->m_Items.empty()) {
            std::unique_ptr<ExtractionItem> item = std::move(job->m_Items.front());
            job->m_Items.erase(job->m_Items.begin());
            ++items;
            try {
                owed(OwedReport{task.id, job->m_nJobId, item->m_posItem, item->m_szName, job->m_szURL});
            } catch (...) {
                // The receiver counts the item before anything of it may fail.
            }
            item->SignalAllAndFree();
        }
        job->m_bFinalReported = 1;
    }
    try {
        CVR_LOG(LOG_LEVEL_ERROR, "%i items get no final report: it could not be posted for want of memory", items);
    } catch (...) {
    }
    const int count = static_cast<int>(taken.size());
    taken.clear(); // nothing is owed any more: the rests end without posting
    countEnded(count);
    return items;
}

bool DownloadManager::waitForWorkers(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(m_mutex);
    const auto idle = [this] { return m_alive == 0; };
    if (!timeout) {
        m_changed.wait(lock, idle);
        return true;
    }
    return m_changed.wait_for(lock, *timeout, idle);
}

bool DownloadManager::shutdown(std::optional<std::chrono::milliseconds> bound) {
    SizedThread starter;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown && m_workers.empty() && !m_starter.joinable() && m_alive == 0)
            return true;
        m_shutDown = true;
        starter = std::move(m_starter);
        m_queueChanged.notify_all();
        for (Worker* idle : m_idle)
            idle->wake.notify_one();
        m_idle.clear();
    }
    if (starter.joinable())
        starter.join();
    // Every job of this manager took its flag before this abort: all of them stop now. Jobs that
    // never got a thread, and those that wait, end here as aborted ones do; a job that stops to
    // wait from now on is aborted and ends on its own thread.
    if (workersAlive() > 0)
        abortAll();
    Tasks pending;
    {
        std::lock_guard lock(m_mutex);
        pending.splice(pending.end(), m_queue);
        pending.splice(pending.end(), m_ready);
        pending.splice(pending.end(), m_owing);
        for (Task& task : m_waiting)
            task.waiting = false;
        pending.splice(pending.end(), m_waiting);
        m_waitingByEvent.clear();
    }
    endWithoutThread(pending, "Download aborted!");

    std::vector<std::unique_ptr<Worker>> ending;
    bool allEnded = true;
    int leftBehind = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto idle = [this] { return m_alive == 0; };
        if (bound)
            allEnded = m_changed.wait_for(lock, *bound, idle);
        else
            m_changed.wait(lock, idle);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (!(*it)->busy) {
                // Ends by itself now (idle, or its task over); joined below, then freed.
                ending.push_back(std::move(*it));
                it = m_workers.erase(it);
                continue;
            }
            // Stays listed until it ends, so the count stays right; its thread is let go.
            if ((*it)->thread.joinable())
                (*it)->thread.detach();
            ++leftBehind;
            ++it;
        }
    }
    for (auto& worker : ending)
        if (worker->thread.joinable())
            worker->thread.join();
    if (!allEnded)
        CVR_LOG(LOG_LEVEL_ERROR, "%i download workers did not end after the abort; they are left behind", leftBehind);
    return allEnded;
}
