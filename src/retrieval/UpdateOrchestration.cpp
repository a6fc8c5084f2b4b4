// The document's download operations: update of items, test download, page download.
#include "retrieval/UpdateOrchestration.h"

#include "portfolio/DocLog.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/PlaceHolders.h"
#include "retrieval/ServerConfigStore.h"
#include "retrieval/download.h"
#include "retrieval/filtering.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

std::mutex g_routingMutex;
DownloadRouting g_routing;

DownloadManager& managerOf(const DownloadRouting& routing) {
    return routing.manager ? *routing.manager : DownloadManager::instance();
}

// What a worker needs of the program's options, copied into its job.
DownloadOptions jobOptions(const CWPapierDoc& doc) {
    const ProgramOptions options = doc.programOptions();
    DownloadOptions out;
    out.standardProxy = options.StandardProxy != 0;
    out.proxyAddress = options.ProxyAddress;
    out.proxyPort = options.ProxyPort;
    out.showFileOnError = options.ShowFileOnError != 0;
    out.unattendedMode = options.m_bUpdateMode;
    return out;
}

// The templates of one update by name, each loaded from the store once (every value read is a
// settings-file access, and many items usually share a few templates). Read only once loaded:
// the items of a template share one configuration.
using TemplateCache = std::unordered_map<std::string, ServerSettings>;

// The rules an item is downloaded by: the template its configuration names, loaded from the
// store (a name without a key gives the defaults, whose empty URL the worker reports as an
// incorrect URL), or, with an empty name, its own settings. Valid while the cache and the item
// live (under the list lock).
const ServerSettings* rulesOf(const CWPapier& item, TemplateCache& templates) {
    const std::string& name = item.m_Server.m_strName;
    if (name.empty())
        return &item.m_Server;
    const auto [at, added] = templates.try_emplace(name);
    if (added)
        LoadServerSettings(name, &at->second);
    return &at->second;
}

// The extraction part of a job for one item: the rules' fields, the anchor text and the pattern
// with name and symbol put in (the pattern escaped for regular-expression search), and the
// pattern's value place holders turned into capture groups.
std::unique_ptr<ExtractionItem> makeExtractionItem(ItemPos pos, std::string_view name, std::string_view symbol,
                                                   const ServerSettings& rules) {
    auto item = std::make_unique<ExtractionItem>();
    item->m_posItem = pos;
    item->m_szName = std::string(name);
    item->m_szThousands = rules.m_strThousands;
    item->m_szDecimal = rules.m_strDecimal;
    item->m_bNoCaseSensitive = rules.m_bNoCaseSensitive;
    item->m_nFormat = rules.m_nFormat;
    item->m_nHtmlBeforeValue = rules.m_nHtmlBeforeValue;
    item->m_nNumbersBeforeValue = rules.m_nNumbersBeforeValue;
    item->m_nFiltering = rules.m_nFiltering;
    ReplaceNameSymbol(rules.m_strTextBeforeValue, item->m_szTextBeforeValue, name, symbol, false);
    ReplaceNameSymbol(rules.m_strRegExp, item->m_szRegExp, name, symbol, rules.m_nFiltering == 1);
    RegExpExpandPlaceHolders(item->m_szRegExp, *item, item->m_szDecimal, item->m_szThousands);
    return item;
}

// The extraction items of one update, made from each configuration's first item where its anchor
// text and pattern name neither name nor symbol: the items of a template then differ only in their
// position and name, and the pattern is expanded once for all of them.
class ExtractionItems {
public:
    std::unique_ptr<ExtractionItem> make(ItemPos pos, const CWPapier& item, const ServerSettings& rules) {
        // An item's own settings serve no other item.
        if (&rules == &item.m_Server)
            return makeExtractionItem(pos, item.m_strName, item.m_strSymbol, rules);
        const auto [at, added] = m_shared.try_emplace(&rules);
        if (added) {
            auto first = makeExtractionItem(pos, item.m_strName, item.m_strSymbol, rules);
            std::string probe;
            const bool plain = ReplaceNameSymbol(rules.m_strTextBeforeValue, probe, "", "", false) == 0 &&
                               ReplaceNameSymbol(rules.m_strRegExp, probe, "", "", false) == 0;
            if (plain)
                at->second = std::make_unique<ExtractionItem>(*first);
            return first;
        }
        if (!at->second)
            return makeExtractionItem(pos, item.m_strName, item.m_strSymbol, rules);
        auto made = std::make_unique<ExtractionItem>(*at->second);
        made->m_posItem = pos;
        made->m_szName = item.m_strName;
        return made;
    }

private:
    // By configuration: the item all of its items are copies of (null: each is made anew).
    std::unordered_map<const ServerSettings*, std::unique_ptr<ExtractionItem>> m_shared;
};

// One entry of the update list with what the update needs of it, worked out once per update: its
// position, its rules and its URL with name and symbol put in (date place holders stay), and the
// next candidate of the list with the same URL.
struct Candidate {
    CWPapier* item = nullptr;
    ItemPos pos = kNoItemPos;
    const ServerSettings* rules = nullptr;
    std::string url;
    std::size_t nextSameUrl = SIZE_MAX;
    // What the update made of it: the next item of its job, its job's first item (SIZE_MAX: it is
    // in no job), and its exchange-rate links.
    std::size_t nextInJob = SIZE_MAX;
    std::size_t head = SIZE_MAX;
    bool othersWait = false;                  // of a job's first item: an item waits for one of the job's
    bool leftOut = false;                     // left out of its job (UpdateStart::leaveOut)
    DownloadEventHandle wait;                 // set when it waits for its exchange-rate item
    std::vector<DownloadEventHandle> signals; // the events of the items that wait for it
};

// Whether the item takes part in downloads now (it is not downloading already).
bool mayDownload(const CWPapier& item) {
    return !item.m_bDownloadPending && !item.m_bInvestmentHistory && !item.m_bCashAccount && item.m_bDownloadEnabled;
}

// The positions of the document's items by their address. For a list that is the document's own
// (every item, in order) an item's position is its id; any other list is looked up in an index made
// once per update: a list of thousands of items would otherwise be searched through once per item.
// Expects the list lock.
class Positions {
public:
    Positions(const CWPapierDoc& doc, bool documentsOwn) : m_own(documentsOwn) {
        if (m_own)
            return;
        m_places.reserve(static_cast<std::size_t>(doc.GetItemCount()));
        for (CWPapier* item : doc.GetItemPointers())
            m_places.emplace(item, item->id());
    }
    // Compares addresses only: `item` may be a stale pointer, which finds nothing (a list of the
    // document's own holds none).
    ItemPos of(const CWPapier* item) const {
        if (m_own)
            return item ? item->id() : kNoItemPos;
        const auto it = m_places.find(item);
        return it == m_places.end() ? kNoItemPos : it->second;
    }

private:
    bool m_own;
    std::unordered_map<const CWPapier*, ItemPos> m_places;
};

// The entries of the list that may be downloaded, in list order; the others are left out here
// (a portfolio of thousands of items may have only a few that download). `history` tells whether
// the list names the investment-history item. Entries of the same URL (byte for byte, date place
// holders unexpanded) are linked, so that a job's partners are found without a search.
std::vector<Candidate> candidatesOf(const Positions& positions, const std::vector<CWPapier*>& items,
                                    TemplateCache& templates, bool& history) {
    std::vector<Candidate> candidates;
    history = false;
    for (CWPapier* item : items) {
        const ItemPos pos = positions.of(item);
        if (pos == kNoItemPos)
            continue;
        history = history || item->m_bInvestmentHistory;
        // Items that may not be downloaded now never become eligible during the update.
        if (!mayDownload(*item) || (item->m_Server.m_strName.empty() && item->m_Server.m_strURL.empty()))
            continue;
        if (candidates.empty())
            candidates.reserve(items.size());
        Candidate& c = candidates.emplace_back();
        c.item = item;
        c.pos = pos;
        c.rules = rulesOf(*item, templates);
        ReplaceItemPlaceHolders(c.rules->m_strURL, c.url, item, false);
    }
    std::unordered_map<std::string_view, std::size_t> lastOfUrl;
    lastOfUrl.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto [at, added] = lastOfUrl.try_emplace(candidates[i].url, i);
        if (!added) {
            candidates[at->second].nextSameUrl = i;
            at->second = i;
        }
    }
    return candidates;
}

// Makes each listed item that converts by an exchange-rate item downloaded in the same update
// wait for that item's result, within one job or across jobs: the candidates that are in jobs get
// their events, and the jobs of the items waited for are marked. Two items converting by each
// other are not linked; a link that would close a longer cycle of waiting items is not made (the
// cycle would wait until the user aborts), with a warning. Expects the list lock.
void linkCurrencyJobs(const Positions& positions, const std::vector<CWPapier*>& items,
                      std::vector<Candidate>& candidates) {
    const auto converts = [](const CWPapier* item) { return item->m_bConvertCurrency && item->m_pCurrencyItem; };
    if (std::none_of(items.begin(), items.end(), converts))
        return;
    std::unordered_set<const CWPapier*> inList;
    std::unordered_map<ItemPos, std::size_t> inJob; // the first candidate in a job of each position
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].head != SIZE_MAX)
            inJob.try_emplace(candidates[i].pos, i);
    const auto candidateOf = [&inJob](ItemPos pos) -> std::size_t {
        const auto it = inJob.find(pos);
        return it == inJob.end() ? SIZE_MAX : it->second;
    };
    std::unordered_map<ItemPos, ItemPos> waitsFor; // the links made so far
    for (CWPapier* a : items) {
        if (!converts(a))
            continue;
        const ItemPos posA = positions.of(a);
        if (posA == kNoItemPos)
            continue;
        CWPapier* r = a->m_pCurrencyItem;
        if (inList.empty())
            inList.insert(items.begin(), items.end());
        if (!inList.contains(r))
            continue;
        const ItemPos posR = positions.of(r);
        if (posR == kNoItemPos || (r->m_bConvertCurrency && r->m_pCurrencyItem == a))
            continue;
        const std::size_t waiting = candidateOf(posA);
        const std::size_t rate = candidateOf(posR);
        if (waiting == SIZE_MAX || rate == SIZE_MAX || candidates[waiting].wait)
            continue;
        bool cycle = false;
        for (auto at = waitsFor.find(posR); at != waitsFor.end(); at = waitsFor.find(at->second))
            if (at->second == posA) {
                cycle = true;
                break;
            }
        if (cycle) {
            DOC_LOG(LOG_LEVEL_WARNING,
                    "LinkCurrencyJobs: '%s' does not wait for its exchange-rate item '%s': the exchange-rate links "
                    "of the update would form a cycle!",
                    a->m_strName.c_str(), r->m_strName.c_str());
            continue;
        }
        const DownloadEventHandle event = CreateManualResetEvent();
        candidates[waiting].wait = event;
        candidates[rate].signals.push_back(event);
        candidates[candidates[rate].head].othersWait = true;
        waitsFor[posA] = posR;
    }
}

SystemTime now() {
    SystemTime st;
    OleDate::GetCurrentTime().GetAsSystemTime(st);
    return st;
}

} // namespace

void SetDownloadRouting(const DownloadRouting& routing) {
    std::lock_guard lock(g_routingMutex);
    g_routing = routing;
}

DownloadRouting GetDownloadRouting() {
    std::lock_guard lock(g_routingMutex);
    return g_routing;
}

int DownloadItemsNotRun() {
    return managerOf(GetDownloadRouting()).itemsNotRun();
}

int DownloadItemsOutOfMemory() {
    return managerOf(GetDownloadRouting()).itemsOutOfMemory();
}

int DownloadJobsAlive() {
    return managerOf(GetDownloadRouting()).workersAlive();
}

int TakeOverOwedDownloadReports(const std::function<void(const DownloadManager::OwedReport& report)>& owed) {
    const DownloadRouting routing = GetDownloadRouting();
    return managerOf(routing).takeOverOwedReports(routing.mainWindow, WMU_DOWNLOAD_STATUS, owed);
}

namespace {

std::atomic<std::uint32_t> g_lastStart{0};

} // namespace

// What a start keeps from its first turn to its last.
struct UpdateStart::Plan {
    DownloadRouting routing;
    DownloadOptions options;
    SystemTime referenceDate;
    bool useGivenDate = false;
    DownloadAbortFlag abort; // the update's, taken when it began
    TemplateCache templates;
    ExtractionItems extractionItems;
    std::vector<Candidate> candidates;
};

UpdateStart::UpdateStart(CWPapierDoc& doc) : m_doc(doc), m_plan(std::make_unique<Plan>()) {
    do
        m_number = ++g_lastStart;
    while (m_number == 0);
}

UpdateStart::~UpdateStart() {
    // A start that goes before its last job started (given up, or failed in a turn) leaves nothing
    // marked: the items of the jobs not started are no longer downloading, and items of other jobs
    // that wait for one of them go on.
    if (!done())
        cancel();
}

std::unique_ptr<UpdateStart> beginUpdate(CWPapierDoc& doc, const std::vector<CWPapier*>& items,
                                         const SystemTime& referenceDate, bool useGivenDate, bool documentsOwn) {
    DOC_LOG(LOG_LEVEL_DEBUG, "-- WPListUpdate -- Begin");
    std::unique_ptr<UpdateStart> start(new UpdateStart(doc));
    UpdateStart::Plan& plan = *start->m_plan;
    plan.routing = GetDownloadRouting();
    plan.options = jobOptions(doc);
    plan.referenceDate = referenceDate;
    plan.useGivenDate = useGivenDate;
    // Without a window for the reports nobody could take the results in, and the items would
    // stay marked as downloading: nothing is downloaded then.
    const bool reported = MessageTarget::instance().contains(plan.routing.mainWindow);
    bool unreported = false;
    const auto lock = doc.LockList();
    const Positions positions(doc, documentsOwn);
    bool skippedHistory = false; // the investment-history item is never downloaded
    std::vector<Candidate>& candidates = plan.candidates;
    candidates = candidatesOf(positions, items, plan.templates, skippedHistory);
    // The jobs: each item that may be downloaded starts one, with every further item of the list
    // whose URL is its own, byte for byte (date place holders unexpanded on both sides), each
    // marked as downloading as it is taken. Should anything below throw, the start goes and takes
    // the marks back.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Candidate& c = candidates[i];
        if (!mayDownload(*c.item)) // taken by an earlier job of this update
            continue;
        if (!reported) {
            unreported = true;
            continue;
        }
        if (start->m_heads.empty())
            start->m_heads.reserve(candidates.size() - i);
        start->m_heads.push_back(i);
        c.head = i;
        doc.SetDownloadInProgress(c.pos);
        ++start->m_scheduled;
        std::size_t last = i;
        for (std::size_t next = c.nextSameUrl; next != SIZE_MAX; next = candidates[next].nextSameUrl) {
            Candidate& partner = candidates[next];
            if (!mayDownload(*partner.item))
                continue;
            candidates[last].nextInJob = next;
            last = next;
            partner.head = i;
            doc.SetDownloadInProgress(partner.pos);
            ++start->m_scheduled;
        }
    }
    if (unreported)
        DOC_LOG(LOG_LEVEL_ERROR, "-- WPListUpdate -- No window receives the download reports; nothing is downloaded.");
    if (skippedHistory && items.size() == 1) {
        doc.UpdateSumInvestValue();
        doc.SetModifiedFlag();
        doc.UpdateAllViews(nullptr, 0);
    }
    linkCurrencyJobs(positions, items, candidates);
    // An abort still pending belongs to the downloads before this update: its jobs run under a
    // flag of their own, and their results are taken in.
    if (!start->m_heads.empty())
        plan.abort = DownloadActivity::instance().beginUpdate();
    if (start->m_heads.empty())
        DOC_LOG(LOG_LEVEL_DEBUG, "-- WPListUpdate -- End");
    return start;
}

bool UpdateStart::leaveOut(std::size_t candidate) noexcept {
    Candidate& c = m_plan->candidates[candidate];
    if (std::exchange(c.leftOut, true))
        return false;
    for (const DownloadEventHandle& event : c.signals)
        event->set();
    c.signals.clear();
    c.wait.reset();
    --m_scheduled;
    return true;
}

std::unique_ptr<DownloadJob> UpdateStart::buildJob(std::size_t head) {
    Plan& plan = *m_plan;
    std::unique_ptr<DownloadJob> job;
    for (std::size_t m = head; m != SIZE_MAX; m = plan.candidates[m].nextInJob) {
        Candidate& c = plan.candidates[m];
        // An item deleted (or no longer downloading) since the update began is left out.
        CWPapier* item = m_doc.GetItem(c.pos);
        if (item != c.item || !item->m_bDownloadPending) {
            leaveOut(m);
            continue;
        }
        if (!job) {
            job = std::make_unique<DownloadJob>();
            job->m_nJobId = 0;
            job->m_pSemaphore = m_doc.m_SemaphoreDownloads;
            job->m_hWnd = plan.routing.mainWindow;
            job->m_nMessage = WMU_DOWNLOAD_STATUS;
            job->m_bUseGivenDate = plan.useGivenDate ? 1 : 0;
            job->m_stReferenceDate = plan.referenceDate;
            job->m_Options = plan.options;
            job->m_pAbort = plan.abort;
            job->m_nTimeout = c.rules->m_nTimeout;
            job->m_szURL = std::move(c.url);
        } else if (static_cast<unsigned>(c.rules->m_nTimeout) > static_cast<unsigned>(job->m_nTimeout)) {
            // The job's time limit is the largest of its items' (compared as unsigned numbers).
            job->m_nTimeout = c.rules->m_nTimeout;
        }
        auto extraction = plan.extractionItems.make(c.pos, *item, *c.rules);
        if (c.wait)
            extraction->SetWaitEvent(c.wait);
        for (const DownloadEventHandle& event : c.signals)
            extraction->AddSignalEvent(event);
        job->AddItem(std::move(extraction));
    }
    if (job) {
        DOC_LOG(LOG_LEVEL_DEBUG, "-- WP download list:");
        for (const auto& item : job->m_Items)
            DOC_LOG(LOG_LEVEL_DEBUG, "   - %s", item->m_szName.c_str());
    }
    return job;
}

bool UpdateStart::startNext(std::chrono::steady_clock::duration budget) {
    m_announcedLastTurn = 0;
    m_unannouncedLastTurn = 0;
    if (done())
        return true;
    const auto begun = std::chrono::steady_clock::now();
    const auto lock = m_doc.LockList();
    Plan& plan = *m_plan;
    // The jobs of this turn by their first item: in list order once sorted.
    std::vector<std::pair<std::size_t, std::unique_ptr<DownloadJob>>> built;
    const auto build = [&](std::size_t head) {
        if (auto job = buildJob(head))
            built.emplace_back(head, std::move(job));
    };
    // The jobs whose items others wait for start with the first turn, so that no job waits for an
    // exchange-rate item whose job is still to start.
    if (m_firstTurn)
        for (const std::size_t head : m_heads)
            if (plan.candidates[head].othersWait)
                build(head);
    std::size_t next = m_next;
    while (next < m_heads.size()) {
        const std::size_t head = m_heads[next++];
        if (plan.candidates[head].othersWait)
            continue;
        build(head);
        if (std::chrono::steady_clock::now() - begun >= budget)
            break;
    }
    // Skips the jobs that started with the first turn, so that done() holds after the last job.
    while (next < m_heads.size() && plan.candidates[m_heads[next]].othersWait)
        ++next;
    std::sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::unique_ptr<DownloadJob>> jobs;
    jobs.reserve(built.size());
    int items = 0;
    for (auto& [head, job] : built) {
        items += static_cast<int>(job->m_Items.size());
        jobs.push_back(std::move(job));
    }
    m_firstTurn = false;
    m_next = next;
    if (!jobs.empty()) {
        // Every served item is announced (status 1) before any worker starts; one that cannot be
        // is not downloaded.
        managerOf(plan.routing)
            .startQuotationDownloads(
                std::move(jobs),
                [&](ItemPos pos) {
                    m_doc.ResetDownloadFlagAt(pos);
                    --m_scheduled;
                    --items;
                    ++m_unannouncedLastTurn;
                },
                m_number);
        m_announcedLastTurn = items;
    }
    if (done())
        DOC_LOG(LOG_LEVEL_DEBUG, "-- WPListUpdate -- End");
    return done();
}

int UpdateStart::cancel() noexcept {
    const auto lock = m_doc.LockList();
    int givenUp = 0;
    const auto leave = [this, &givenUp](std::size_t head) {
        for (std::size_t c = head; c != SIZE_MAX; c = m_plan->candidates[c].nextInJob) {
            givenUp += leaveOut(c) ? 1 : 0;
            m_doc.ResetDownloadFlagAt(m_plan->candidates[c].pos);
        }
    };
    // The jobs others wait for are the first turn's, wherever they stand in the list.
    if (m_firstTurn)
        for (const std::size_t head : m_heads)
            if (m_plan->candidates[head].othersWait)
                leave(head);
    for (; m_next < m_heads.size(); ++m_next)
        if (!m_plan->candidates[m_heads[m_next]].othersWait)
            leave(m_heads[m_next]);
    m_firstTurn = false;
    return givenUp;
}

namespace {

std::chrono::steady_clock::duration remainingOf(std::chrono::steady_clock::time_point begun,
                                                std::chrono::steady_clock::duration budget) {
    const auto spent = std::chrono::steady_clock::now() - begun;
    return spent >= budget ? std::chrono::steady_clock::duration::zero() : budget - spent;
}

} // namespace

std::unique_ptr<UpdateStart> BeginUpdateAllItems(CWPapierDoc& doc, std::chrono::steady_clock::duration budget) {
    const auto begun = std::chrono::steady_clock::now();
    const auto lock = doc.LockList();
    auto start = beginUpdate(doc, doc.GetItemPointers(), now(), false, true);
    // A first turn that throws has started none of its jobs: the start goes with the exception and
    // takes back every mark it made.
    start->startNext(remainingOf(begun, budget));
    return start;
}

int UpdateAllItems(CWPapierDoc& doc) {
    return BeginUpdateAllItems(doc, std::chrono::steady_clock::duration::max())->scheduled();
}

int UpdateItemsNow(CWPapierDoc& doc, const std::vector<CWPapier*>& items) {
    return WPListUpdate(doc, items, now(), false);
}

int WPListUpdate(CWPapierDoc& doc, const std::vector<CWPapier*>& items, const SystemTime& referenceDate,
                 bool useGivenDate) {
    const auto lock = doc.LockList();
    auto start = beginUpdate(doc, items, referenceDate, useGivenDate, false);
    start->startNext(std::chrono::steady_clock::duration::max());
    return start->scheduled();
}

std::uint32_t StartTestDownload(CWPapierDoc& doc, const CWPapier* item, const ServerSettings& settings) {
    if (!item)
        return 0;
    const DownloadRouting routing = GetDownloadRouting();
    auto job = std::make_unique<DownloadJob>();
    job->m_nJobId = 1;
    job->m_hWnd = routing.mainWindow;
    job->m_nMessage = WMU_DOWNLOAD_STATUS;
    job->m_Options = jobOptions(doc);
    job->m_nTimeout = settings.m_nTimeout;
    ReplaceNameSymbol(settings.m_strURL, job->m_szURL, item->m_strName, item->m_strSymbol, false);
    job->AddItem(makeExtractionItem(doc.GetItemPosition(item), item->m_strName, item->m_strSymbol, settings));
    return managerOf(routing).startQuotationDownload(std::move(job));
}

std::uint32_t StartPageDownload(CWPapierDoc& doc, std::string_view name, std::string_view symbol, std::string_view url,
                                ReceiverId target) {
    auto job = std::make_unique<DownloadJob>();
    job->m_nJobId = 0;
    job->m_bConvertAll = 1;
    job->m_nTimeout = 300;
    job->m_hWnd = target;
    job->m_nMessage = WMU_PAGE_DOWNLOAD_STATUS;
    job->m_Options = jobOptions(doc);
    ReplaceNameSymbol(url, job->m_szURL, name, symbol, false);
    return managerOf(GetDownloadRouting()).startQuotationDownload(std::move(job));
}
