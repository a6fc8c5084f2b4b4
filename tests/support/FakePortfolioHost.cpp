/*
 * Records each PortfolioHost call the document makes as text, answers from the scripted fields and
 * queues, and falls back to a fixed default (No, cancelled, declined) once a queue is empty. One
 * mutex guards the record (calls, notices, import questions, wait-cursor depth) and the scripted
 * queues, so a document calling from other threads and a test reading the record can interleave.
 * The onChartAsked and onNotice hooks run before that mutex is taken, so a probe inside them can
 * read the host's record without blocking.
 */
#include "FakePortfolioHost.h"

namespace testsupport {

// Takes the mutex itself, and std::mutex is not recursive, so each caller calls record before
// taking its own lock_guard, never while holding it.
void FakePortfolioHost::record(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so the test can read it while the document is still calling.
std::vector<std::string> FakePortfolioHost::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<PortfolioNotice> FakePortfolioHost::notices() const {
    std::lock_guard lock(m_mutex);
    return m_notices;
}

std::vector<ImportIntervalQuestion> FakePortfolioHost::importQuestions() const {
    std::lock_guard lock(m_mutex);
    return m_importQuestions;
}

int FakePortfolioHost::waitCursorDepth() const {
    std::lock_guard lock(m_mutex);
    return m_waitCursorDepth;
}

// Clears the calls, notices and questions only; the wait-cursor depth and the scripted queues keep
// their state.
void FakePortfolioHost::clearRecord() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_notices.clear();
    m_importQuestions.clear();
}

// Queued answers are used front first: saveAnswers {Yes, Cancel} answers the first question Yes,
// the second Cancel, and every later one No.
SaveChangesAnswer FakePortfolioHost::askSaveChanges(const std::string& name) {
    record("askSaveChanges(" + name + ")");
    std::lock_guard lock(m_mutex);
    if (saveAnswers.empty())
        return SaveChangesAnswer::No;
    const SaveChangesAnswer answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakePortfolioHost::chooseSavePath(const std::string& suggestedName) {
    record("chooseSavePath(" + suggestedName + ")");
    std::lock_guard lock(m_mutex);
    if (savePaths.empty())
        return std::nullopt;
    auto answer = savePaths.front();
    savePaths.pop_front();
    return answer;
}

ProgramOptions FakePortfolioHost::programOptions() const {
    std::lock_guard lock(m_mutex);
    return options;
}

ListViewSettings FakePortfolioHost::listViewSettings() const {
    std::lock_guard lock(m_mutex);
    return listView;
}

DocumentObserver* FakePortfolioHost::chartView() const {
    return chart;
}

// The hook runs before the lock, so it may call calls() or notices() from inside without
// deadlocking.
bool FakePortfolioHost::isItemShownInChart(ItemPos pos) const {
    if (onChartAsked)
        onChartAsked(pos);
    std::lock_guard lock(m_mutex);
    return shownInChart.contains(pos);
}

void FakePortfolioHost::setUpdateTimer(int minutes) {
    record("setUpdateTimer(" + std::to_string(minutes) + ")");
}

void FakePortfolioHost::clearDownloadsList() {
    record("clearDownloadsList()");
}

void FakePortfolioHost::setDownloadsTitle(const std::string& documentTitle) {
    record("setDownloadsTitle(" + documentTitle + ")");
}

void FakePortfolioHost::requestExit() {
    record("requestExit()");
}

// A nesting count, not a flag: two begins and one end leave 1, so a test checking balanced pairs
// expects 0.
void FakePortfolioHost::beginWaitCursor() {
    std::lock_guard lock(m_mutex);
    ++m_waitCursorDepth;
}

void FakePortfolioHost::endWaitCursor() {
    std::lock_guard lock(m_mutex);
    --m_waitCursorDepth;
}

// The question is stored as asked, before begin and end are written. A nullopt entry is used up
// and declines; an empty queue declines without using anything.
bool FakePortfolioHost::askImportInterval(ImportIntervalQuestion& question) {
    record("askImportInterval(" + question.itemName + ")");
    std::lock_guard lock(m_mutex);
    m_importQuestions.push_back(question);
    if (importAnswers.empty() || !importAnswers.front()) {
        if (!importAnswers.empty())
            importAnswers.pop_front();
        return false;
    }
    question.begin = importAnswers.front()->first;
    question.end = importAnswers.front()->second;
    importAnswers.pop_front();
    return true;
}

// onNotice runs before this notice is recorded and before the lock, so the hook sees the record
// without it and may call back into the host.
void FakePortfolioHost::showNotice(const PortfolioNotice& notice) {
    if (onNotice)
        onNotice(notice);
    record("showNotice(" + notice.text + ")");
    std::lock_guard lock(m_mutex);
    m_notices.push_back(notice);
}

} // namespace testsupport
