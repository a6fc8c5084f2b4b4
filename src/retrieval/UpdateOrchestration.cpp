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
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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
// wait for that item's result, within one job or across jobs. Two items converting by each other
// are not linked; a link that would close a longer cycle of waiting items is not made (the
// cycle would wait until the user aborts), with a warning.
void LinkCurrencyJobs(CWPapierDoc& doc, const Positions& positions, const std::vector<CWPapier*>& items,
                      const std::vector<std::unique_ptr<DownloadJob>>& jobs) {
    const auto converts = [](const CWPapier* item) { return item->m_bConvertCurrency && item->m_pCurrencyItem; };
    if (std::none_of(items.begin(), items.end(), converts))
        return;
    const auto lock = doc.LockList();
    std::unordered_set<const CWPapier*> inList;
    std::unordered_map<ItemPos, ExtractionItem*> extraction; // the first item of each position
    for (const auto& job : jobs)
        for (const auto& item : job->m_Items)
            extraction.try_emplace(item->m_posItem, item.get());
    const auto extractionOf = [&extraction](ItemPos pos) -> ExtractionItem* {
        const auto it = extraction.find(pos);
        return it == extraction.end() ? nullptr : it->second;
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
        ExtractionItem* waiting = extractionOf(posA);
        ExtractionItem* rate = extractionOf(posR);
        if (!waiting || !rate || waiting->GetWaitEvent())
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
        waiting->SetWaitEvent(event);
        rate->AddSignalEvent(event);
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

// WPListUpdate; `documentsOwn`: the list is every item of the document, in its order.
int listUpdate(CWPapierDoc& doc, const std::vector<CWPapier*>& items, const SystemTime& referenceDate,
               bool useGivenDate, bool documentsOwn) {
    DOC_LOG(LOG_LEVEL_DEBUG, "-- WPListUpdate -- Begin");
    const DownloadRouting routing = GetDownloadRouting();
    // Without a window for the reports nobody could take the results in, and the items would
    // stay marked as downloading: nothing is downloaded then.
    const bool reported = MessageTarget::instance().contains(routing.mainWindow);
    bool unreported = false;
    const DownloadOptions options = jobOptions(doc);
    std::vector<std::unique_ptr<DownloadJob>> jobs;
    int scheduled = 0;
    {
        const auto lock = doc.LockList();
        const Positions positions(doc, documentsOwn);
        TemplateCache templates;
        ExtractionItems extractionItems;
        bool skippedHistory = false; // the investment-history item is never downloaded
        std::vector<Candidate> candidates = candidatesOf(positions, items, templates, skippedHistory);
        jobs.reserve(candidates.size());
        for (Candidate& c : candidates) {
            if (!mayDownload(*c.item)) // taken by an earlier job of this update
                continue;
            if (!reported) {
                unreported = true;
                continue;
            }
            auto job = std::make_unique<DownloadJob>();
            job->m_nJobId = 0;
            job->m_pSemaphore = doc.m_SemaphoreDownloads;
            job->m_hWnd = routing.mainWindow;
            job->m_nMessage = WMU_DOWNLOAD_STATUS;
            job->m_bUseGivenDate = useGivenDate ? 1 : 0;
            job->m_stReferenceDate = referenceDate;
            job->m_Options = options;
            job->m_nTimeout = c.rules->m_nTimeout;
            doc.SetDownloadInProgress(c.pos);
            job->AddItem(extractionItems.make(c.pos, *c.item, *c.rules));
            // Every further item of the list whose URL is the job's, byte for byte (date place
            // holders unexpanded on both sides), marked as downloading; the job's time limit
            // becomes the largest of its items' (compared as unsigned numbers).
            for (std::size_t next = c.nextSameUrl; next != SIZE_MAX; next = candidates[next].nextSameUrl) {
                const Candidate& partner = candidates[next];
                if (!mayDownload(*partner.item))
                    continue;
                doc.SetDownloadInProgress(partner.pos);
                job->AddItem(extractionItems.make(partner.pos, *partner.item, *partner.rules));
                if (static_cast<unsigned>(partner.rules->m_nTimeout) > static_cast<unsigned>(job->m_nTimeout))
                    job->m_nTimeout = partner.rules->m_nTimeout;
            }
            job->m_szURL = std::move(c.url);

            DOC_LOG(LOG_LEVEL_DEBUG, "-- WP download list:");
            for (const auto& item : job->m_Items)
                DOC_LOG(LOG_LEVEL_DEBUG, "   - %s", item->m_szName.c_str());
            scheduled += static_cast<int>(job->m_Items.size());
            jobs.push_back(std::move(job));
        }
        if (unreported)
            DOC_LOG(LOG_LEVEL_ERROR,
                    "-- WPListUpdate -- No window receives the download reports; nothing is downloaded.");
        if (skippedHistory && items.size() == 1) {
            doc.UpdateSumInvestValue();
            doc.SetModifiedFlag();
            doc.UpdateAllViews(nullptr, 0);
        }
        LinkCurrencyJobs(doc, positions, items, jobs);
        if (!jobs.empty()) {
            // An abort still pending belongs to the downloads before this update: its jobs run
            // under a flag of their own, and their results are taken in.
            const DownloadAbortFlag abort = DownloadActivity::instance().beginUpdate();
            for (const auto& job : jobs)
                job->m_pAbort = abort;
            // Every served item is announced (status 1) before any worker starts; one that cannot
            // be is not downloaded.
            managerOf(routing).startQuotationDownloads(std::move(jobs), [&](ItemPos pos) {
                doc.ResetDownloadFlagAt(pos);
                --scheduled;
            });
        }
        DOC_LOG(LOG_LEVEL_DEBUG, "-- WPListUpdate -- End");
    }
    return scheduled;
}

} // namespace

int UpdateAllItems(CWPapierDoc& doc) {
    const auto lock = doc.LockList();
    return listUpdate(doc, doc.GetItemPointers(), now(), false, true);
}

int UpdateItemsNow(CWPapierDoc& doc, const std::vector<CWPapier*>& items) {
    return WPListUpdate(doc, items, now(), false);
}

int WPListUpdate(CWPapierDoc& doc, const std::vector<CWPapier*>& items, const SystemTime& referenceDate,
                 bool useGivenDate) {
    return listUpdate(doc, items, referenceDate, useGivenDate, false);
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
