// The portfolio document: lifecycle, locks, notices and item access.

#include "portfolio/WPapierDoc.h"

#include "portfolio/DocLog.h"

#include <algorithm>

namespace {

// The slots are sized once, from the host's NumberDownloads when there is a host and from a
// default-constructed ProgramOptions otherwise.
std::shared_ptr<CountingSemaphore> downloadSlots(const PortfolioHost* host) {
    return makeDownloadSemaphore(host ? host->programOptions().NumberDownloads : ProgramOptions{}.NumberDownloads);
}

// Information, and any value the switch does not name, falls through to "information"; the text is
// used only in the log line of deliver.
const char* noticeKindText(PortfolioNotice::Kind kind) {
    switch (kind) {
    case PortfolioNotice::Kind::Warning:
        return "warning";
    case PortfolioNotice::Kind::Error:
        return "error";
    case PortfolioNotice::Kind::Information:
        break;
    }
    return "information";
}

} // namespace

// The semaphore is built from `host` in the initializer list, before the member host is stored;
// setHost passes the same host on to the Document base.
CWPapierDoc::CWPapierDoc(PortfolioHost* host) : m_SemaphoreDownloads(downloadSlots(host)), m_portfolioHost(host) {
    setHost(host);
}

CWPapierDoc::~CWPapierDoc() {
    // Both containers are emptied while the lock is held, the index first, so no place is left
    // naming an item that is already destroyed.
    const ListLock lock(*this);
    m_places.clear();
    m_WPList.clear();
}

void CWPapierDoc::setPortfolioHost(PortfolioHost* host) {
    m_portfolioHost = host;
    setHost(host);
}

ProgramOptions CWPapierDoc::programOptions() const {
    return m_portfolioHost ? m_portfolioHost->programOptions() : ProgramOptions{};
}

// ---------------------------------------------------------------- locks and notices

CWPapierDoc::ListLock::ListLock(const CWPapierDoc& doc) : m_doc(doc) {
    m_doc.enterLock();
}

CWPapierDoc::ListLock::~ListLock() {
    m_doc.leaveLock();
}

// The recursive mutex lets one thread nest locks; m_lockDepth counts the nesting and is only
// touched while the mutex is held, and the owner is recorded only at the first level.
void CWPapierDoc::enterLock() const {
    m_MutexWPList.lock();
    if (++m_lockDepth == 1)
        m_lockOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

// Notices leave the queue only when the outermost lock ends: at depth 2 -> 1 they stay queued, at
// 1 -> 0 they are swapped out. They are delivered after unlock, so the host's showNotice never
// runs with the list locked.
void CWPapierDoc::leaveLock() const {
    std::vector<PortfolioNotice> ready;
    if (--m_lockDepth == 0) {
        m_lockOwner.store(std::thread::id(), std::memory_order_relaxed);
        ready.swap(m_pendingNotices);
    }
    m_MutexWPList.unlock();
    for (const PortfolioNotice& notice : ready)
        deliver(notice);
}

void CWPapierDoc::notifyUser(PortfolioNotice::Kind kind, std::string text) const {
    PortfolioNotice notice{kind, std::move(text)};
    {
        // If this thread holds a ListLock, the depth is above 0 and the notice is queued. If
        // another thread holds it, this waits for its release and then finds depth 0, so the
        // notice goes out at once.
        const std::lock_guard guard(m_MutexWPList);
        if (m_lockDepth > 0) {
            m_pendingNotices.push_back(std::move(notice));
            return;
        }
    }
    deliver(notice);
}

void CWPapierDoc::deliver(const PortfolioNotice& notice) const {
    // Without a host only Error logs at error level; warnings and information both log at info
    // level.
    if (m_portfolioHost)
        m_portfolioHost->showNotice(notice);
    else
        DOC_LOG(notice.kind == PortfolioNotice::Kind::Error ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO, "Notice (%s): %s",
                noticeKindText(notice.kind), notice.text.c_str());
}

// ---------------------------------------------------------------- lifecycle

bool CWPapierDoc::OnNewDocument() {
    {
        // Base OnNewDocument calls DeleteContents, which takes the lock again (allowed by the
        // recursive mutex). Notices queued by InitializeNewPortfolio are delivered when this lock
        // ends, before the views are updated.
        const ListLock lock(*this);
        Document::OnNewDocument(); // DeleteContents, unmodified
        InitializeNewPortfolio();
    }
    UpdateAllViews(nullptr, 0);
    return true;
}

void CWPapierDoc::DeleteContents() {
    const ListLock lock(*this);
    m_places.clear();
    m_WPList.clear();
}

void CWPapierDoc::OnCloseDocument() {
    const ProgramOptions options = programOptions();
    if (options.Autoupdate && m_portfolioHost)
        m_portfolioHost->setUpdateTimer(options.UpdateIntervall);
    // The process-wide abort flag is cleared before the base class closes the document.
    g_bAbortDownloads.store(0);
    Document::OnCloseDocument();
    UpdateAllViews(nullptr, 0);
}

bool CWPapierDoc::CanCloseFrame() {
    if (!programOptions().AutosaveOnExit)
        return Document::CanCloseFrame();
    // With autosave on, an unmodified portfolio closes without writing; a modified one closes only
    // if DoFileSave succeeds.
    if (!IsModified())
        return true;
    return DoFileSave();
}

// ---------------------------------------------------------------- item access

CWPapier* CWPapierDoc::itemLocked(ItemPos pos) const {
    if (pos == kNoItemPos)
        return nullptr;
    const std::size_t place = m_places.find(pos);
    return place == ItemPlaceIndex::npos ? nullptr : m_WPList[place].get();
}

std::vector<CWPapier*> CWPapierDoc::itemPointersLocked() const {
    std::vector<CWPapier*> items;
    items.reserve(m_WPList.size());
    for (const auto& item : m_WPList)
        items.push_back(item.get());
    return items;
}

// The index must be rebuilt after every change to the order or content of m_WPList, since it maps
// each item's id to its place.
void CWPapierDoc::rebuildIndexLocked() {
    m_places.clear();
    m_places.reserve(m_WPList.size());
    for (std::size_t i = 0; i < m_WPList.size(); ++i)
        m_places.set(m_WPList[i]->id(), i);
}

// The old items are moved aside and destroyed only after the new list and its index are in place,
// so the index never names a destroyed item.
void CWPapierDoc::replaceItemsLocked(std::vector<std::unique_ptr<CWPapier>> items) {
    std::vector<std::unique_ptr<CWPapier>> old = std::move(m_WPList);
    m_WPList = std::move(items);
    rebuildIndexLocked();
    old.clear();
}

CWPapier* CWPapierDoc::GetItem(ItemPos pos) const {
    const ListLock lock(*this);
    return itemLocked(pos);
}

ItemPos CWPapierDoc::GetHeadPosition() const {
    const ListLock lock(*this);
    return m_WPList.empty() ? kNoItemPos : m_WPList.front()->id();
}

CWPapier* CWPapierDoc::GetNextItem(ItemPos& pos) const {
    // Checked before locking, since kNoItemPos never needs the list.
    if (pos == kNoItemPos)
        return nullptr;
    const ListLock lock(*this);
    const std::size_t place = m_places.find(pos);
    if (place == ItemPlaceIndex::npos) {
        pos = kNoItemPos;
        return nullptr;
    }
    // Example: ids [7, 3, 9] and `pos` 3 give place 1, so `pos` becomes 9 and item 3 is returned;
    // `pos` 9 gives place 2, the last, so `pos` becomes kNoItemPos.
    pos = place + 1 < m_WPList.size() ? m_WPList[place + 1]->id() : kNoItemPos;
    return m_WPList[place].get();
}

int CWPapierDoc::GetItemCount() const {
    const ListLock lock(*this);
    // The size is narrowed to int for callers.
    return static_cast<int>(m_WPList.size());
}

std::vector<CWPapier*> CWPapierDoc::GetItemPointers() const {
    const ListLock lock(*this);
    return itemPointersLocked();
}

bool CWPapierDoc::IsWPListEmpty() const {
    const ListLock lock(*this);
    return m_WPList.empty();
}

bool CWPapierDoc::IsItemInList(const CWPapier* item) const {
    return GetItemPosition(item) != kNoItemPos;
}

ItemPos CWPapierDoc::GetItemPosition(const CWPapier* item) const {
    if (!item)
        return kNoItemPos;
    const ListLock lock(*this);
    // Pointers only: `item` may be an item that is gone.
    for (const auto& member : m_WPList)
        if (member.get() == item)
            return member->id();
    return kNoItemPos;
}

ItemPos CWPapierDoc::FindInvestmentHistoryItem() const {
    const ListLock lock(*this);
    // Where it was found last time, when it is still there (a loaded file without it gets it
    // appended, so it often sits last). Added and pasted items are never the history, so the
    // portfolio holds one at most.
    const std::size_t hint = m_historyPlaceHint;
    // The hint is accepted only if it is in range and the item there still carries the flag;
    // otherwise a full scan runs and refreshes it.
    if (hint < m_WPList.size() && m_WPList[hint]->m_bInvestmentHistory)
        return m_WPList[hint]->id();
    for (std::size_t place = 0; place < m_WPList.size(); ++place)
        if (m_WPList[place]->m_bInvestmentHistory) {
            m_historyPlaceHint = place;
            return m_WPList[place]->id();
        }
    return kNoItemPos;
}

ItemPos CWPapierDoc::FindCashAccountItem() const {
    const ListLock lock(*this);
    // This is a linear scan: the first item flagged as cash account wins.
    for (const auto& item : m_WPList)
        if (item->m_bCashAccount)
            return item->id();
    return kNoItemPos;
}

std::string CWPapierDoc::GetItemName(ItemPos pos) const {
    const ListLock lock(*this);
    const CWPapier* item = itemLocked(pos);
    return item ? item->m_strName : std::string();
}

double CWPapierDoc::GetCashAccountBalance() const {
    const ListLock lock(*this);
    // FindCashAccountItem nests a second lock on this thread; when no item is found, itemLocked
    // receives kNoItemPos and returns null.
    const CWPapier* cash = itemLocked(FindCashAccountItem());
    if (!cash)
        return 0.0;
    CKurs last;
    cash->GetLastQuotation(last); // 0 when there is none
    return last.m_dClose;
}

std::optional<std::vector<CKurs>> CWPapierDoc::GetQuotationListCopy(ItemPos pos) const {
    // The copy is taken under the list lock too, so the item cannot be deleted meanwhile.
    const ListLock lock(*this);
    const CWPapier* item = itemLocked(pos);
    if (!item)
        return std::nullopt;
    return item->GetQuotationListCopy();
}

// GetAllTransactionsSorted: WPapierDocTransactions.cpp.

// ---------------------------------------------------------------- download flags
// ---- downloads: the items' flags and the abort of all downloads ----

bool CWPapierDoc::IsDownloadInProgress(ItemPos pos) const {
    const ListLock lock(*this);
    const CWPapier* item = itemLocked(pos);
    // A position without an item reports true, so callers treat it as busy rather than free.
    return item ? item->m_bDownloadPending != 0 : true;
}

void CWPapierDoc::SetDownloadInProgress(ItemPos pos) {
    const ListLock lock(*this);
    if (CWPapier* item = itemLocked(pos)) {
        item->m_bDownloadPending = 1;
        // The share is set only when an item was found and flagged.
        m_downloadingItems.set(true);
    }
}

void CWPapierDoc::clearAbortFlagWhenIdleLocked() {
    // The flag itself falls back once no worker is alive either (DownloadActivity). The search
    // starts where an item still downloading was found last time, so while an update runs it
    // mostly ends at its first look.
    const std::size_t count = m_WPList.size();
    bool downloading = false;
    // The search is circular from the hint. With count 5 and hint 3 it looks at places 3, 4, 0, 1,
    // 2. With an empty list the loop never runs, so no modulo by zero happens, and the share
    // becomes false.
    for (std::size_t step = 0; step < count && !downloading; ++step) {
        const std::size_t place = (m_pendingPlaceHint + step) % count;
        if (m_WPList[place]->m_bDownloadPending != 0) {
            downloading = true;
            m_pendingPlaceHint = place;
        }
    }
    m_downloadingItems.set(downloading);
}

void CWPapierDoc::ResetDownloadFlag(CWPapier* item) {
    const ListLock lock(*this);
    // IsItemInList takes the lock again and only compares pointers, so `item` is written only once
    // it is known to be in the list. The idle check below runs whether or not it was found.
    if (IsItemInList(item))
        item->m_bDownloadPending = 0;
    clearAbortFlagWhenIdleLocked();
}

void CWPapierDoc::ResetDownloadFlagAt(ItemPos pos) {
    const ListLock lock(*this);
    // kNoItemPos finds no item here, so only the idle check runs.
    if (CWPapier* item = itemLocked(pos))
        item->m_bDownloadPending = 0;
    clearAbortFlagWhenIdleLocked();
}

// ---- end of downloads ----
