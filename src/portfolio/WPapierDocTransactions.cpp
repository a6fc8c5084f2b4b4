// Transaction operations: adding, replacing and deleting transactions with what depends on them
// (due recurring instances, the cash account's balance quotations, the investment history), the
// cash transactions that mirror investment transactions, the combined transaction list, and the
// notices these operations leave for the user.

#include "platform/TextCodec.h"
#include "portfolio/DocLog.h"
#include "portfolio/WPapierDoc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <queue>
#include <tuple>
#include <utility>

using textcodec::formatText;

namespace {

// The signed amount a mirror moves: what a buy costs, what a sale or dividend brings.
std::optional<double> mirroredAmount(const CTransaction& t) {
    switch (t.m_nType) {
    case CTransaction::kBuy:
        return t.m_dUnits * t.m_dQuotation + t.m_dTaxes;
    case CTransaction::kSell:
    case CTransaction::kDividend:
        return t.m_dUnits * t.m_dQuotation - t.m_dTaxes;
    default:
        return std::nullopt;
    }
}

// The kind and amount of a mirror.
struct MirrorMove {
    int kind;
    double amount;
};

std::optional<MirrorMove> mirrorMove(const CTransaction& investment) {
    const std::optional<double> amount = mirroredAmount(investment);
    if (!amount)
        return std::nullopt;
    const bool buy = investment.m_nType == CTransaction::kBuy;
    // A buy takes money from the account, a sale or dividend brings it; a negative amount moves it
    // the other way, so it flips the kind and the mirror holds its size.
    const bool debit = buy ? *amount >= 0.0 : *amount < 0.0;
    return MirrorMove{debit ? CTransaction::kSell : CTransaction::kBuy, std::fabs(*amount)};
}

// The note of a mirror: "->Buy ", "->Sell " or "->Dividends/Interests " and the item's name in
// quotation marks.
constexpr std::string_view kNoteStart = "->";
std::string mirrorNote(int investmentKind, std::string_view itemName) {
    std::string note(kNoteStart);
    note.append(CTransaction::typeName(investmentKind, false)).append(" \"").append(itemName).push_back('"');
    return note;
}

bool isMirrorNote(std::string_view note, int investmentKind, std::string_view itemName) {
    const std::string_view type = CTransaction::typeName(investmentKind, false);
    return note.size() == kNoteStart.size() + type.size() + itemName.size() + 3 && note.starts_with(kNoteStart) &&
           note.substr(kNoteStart.size(), type.size()) == type &&
           note.substr(kNoteStart.size() + type.size(), 2) == " \"" &&
           note.substr(kNoteStart.size() + type.size() + 2, itemName.size()) == itemName && note.back() == '"';
}

} // namespace

// ---------------------------------------------------------------- notices

CWPapierDoc::NoticeBatch::NoticeBatch(CWPapierDoc& doc) : m_doc(doc), m_lock(doc) {
    ++m_doc.m_noticeCollection.depth;
}

CWPapierDoc::NoticeBatch::~NoticeBatch() {
    if (--m_doc.m_noticeCollection.depth == 0)
        m_doc.flushNoticeCollection();
    // m_lock ends after this: the notices reach the host once the outermost lock is released.
}

void CWPapierDoc::flushNoticeCollection() {
    NoticeCollection c = std::move(m_noticeCollection);
    m_noticeCollection = NoticeCollection{};

    std::vector<std::string> parts;
    if (c.recurringItems.size() == 1) {
        parts.push_back(formatText("Successfully updated recurring\ninvestment transaction for\n'%s'.",
                                   c.recurringItems.front().c_str()));
    } else if (c.recurringItems.size() > 1) {
        std::string names;
        for (const std::string& name : c.recurringItems)
            names += (names.empty() ? "'" : "',\n'") + name;
        parts.push_back("Successfully updated recurring\ninvestment transactions for\n" + names + "'.");
    }
    const int mirrors = c.created + c.updated;
    if (mirrors == 1) {
        parts.push_back(c.singleText);
    } else if (mirrors > 1) {
        const char* how = c.updated == 0 ? "created" : c.created == 0 ? "updated" : "created or updated";
        parts.push_back(std::to_string(mirrors) + " concerned cash account transactions\nwere successfully " + how +
                        " (" + std::to_string(c.credits) + (c.credits == 1 ? " credit, " : " credits, ") +
                        std::to_string(c.debits) + (c.debits == 1 ? " debit)." : " debits)."));
    }
    if (!parts.empty()) {
        std::string text;
        for (const std::string& part : parts)
            text += (text.empty() ? "" : "\n\n") + part;
        notifyUser(PortfolioNotice::Kind::Information, std::move(text));
    }
    if (c.failed == 1)
        notifyUser(PortfolioNotice::Kind::Warning, c.singleFailure);
    else if (c.failed > 1)
        notifyUser(
            PortfolioNotice::Kind::Warning,
            std::to_string(c.failed) +
                " concerned cash account transactions\ncould not be created: the portfolio has no cash account.");
}

// ---------------------------------------------------------------- the cash account's balance

void CWPapierDoc::rebuildCashBalance(CWPapier& cash) {
    cash.RecalculateCashAccountQuotationList();
    CashBalanceMemo memo;
    memo.item = cash.id();
    memo.quotationGeneration = cash.quotationListGeneration();
    memo.transactionCount = static_cast<std::size_t>(cash.GetTransactionCount());
    memo.ordered = true;
    for (std::size_t k = 0; k < memo.transactionCount && memo.ordered; ++k) {
        const OleDate& date = cash.GetTransactionAt(static_cast<int>(k))->m_dtDate;
        memo.ordered =
            k == 0 ? QuotationList::regular(date)
                   : QuotationList::followsDistinctly(cash.GetTransactionAt(static_cast<int>(k - 1))->m_dtDate, date);
    }
    m_cashBalanceMemo = memo;
}

// The balance list adds one quotation per transaction in list order, replacing the newest when
// the dates are equal. On transactions in date order with distinct dates that makes one quotation
// per run of equal dates, holding the balance after the run; so the list up to the run before the
// first changed transaction is still right, and only the rest is added again.
void CWPapierDoc::refreshCashBalance(CWPapier& cash, std::optional<std::size_t> firstChanged, std::size_t countBefore) {
    const CashBalanceMemo& memo = m_cashBalanceMemo;
    const std::size_t n = static_cast<std::size_t>(cash.GetTransactionCount());
    if (!firstChanged || *firstChanged > n || memo.item != cash.id() || !memo.ordered ||
        memo.transactionCount != countBefore || memo.quotationGeneration != cash.quotationListGeneration()) {
        rebuildCashBalance(cash);
        return;
    }
    const auto date = [&cash](std::size_t k) -> const OleDate& {
        return cash.GetTransactionAt(static_cast<int>(k))->m_dtDate;
    };
    const std::size_t changed = *firstChanged;
    // The first transaction of the run of equal dates that ends the unchanged part.
    std::size_t start = changed;
    if (start > 0) {
        start = changed - 1;
        while (start > 0 && date(start - 1).m_dt == date(start).m_dt)
            --start;
    }
    // The changed part must keep the order.
    for (std::size_t k = changed; k < n; ++k) {
        if (k == 0 ? !QuotationList::regular(date(0)) : !QuotationList::followsDistinctly(date(k - 1), date(k))) {
            rebuildCashBalance(cash);
            return;
        }
    }
    // The quotation of that run, and the balance before it.
    int kept = 0;
    double balance = 0.0;
    if (start > 0) {
        const double value = QuotationList::key(date(start));
        int lo = 0;
        int hi = cash.GetQuotationCount();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (QuotationList::key(cash.GetQuotationAt(mid)->m_dtDate) < value)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0 || lo >= cash.GetQuotationCount() ||
            QuotationList::key(cash.GetQuotationAt(lo)->m_dtDate) != value) {
            rebuildCashBalance(cash);
            return;
        }
        kept = lo;
        balance = cash.GetQuotationAt(lo - 1)->m_dClose;
    }
    DOC_LOG(LOG_LEVEL_DEBUG, "Updating cash-account balance from transaction %i...", static_cast<int>(start));
    for (int k = cash.GetQuotationCount() - 1; k >= kept; --k)
        cash.DeleteQuotation(k);
    for (std::size_t k = start; k < n; ++k) {
        const CTransaction& t = *cash.GetTransactionAt(static_cast<int>(k));
        balance = CWPapier::CashBalanceAfter(balance, t);
        cash.AddQuotation(CKurs(t.m_dtDate, balance), false);
    }
    m_cashBalanceMemo.quotationGeneration = cash.quotationListGeneration();
    m_cashBalanceMemo.transactionCount = n;
}

// ---------------------------------------------------------------- transaction operations

void CWPapierDoc::transactionFollowUp(ItemPos pos, CWPapier& item, bool recurs, std::optional<std::size_t> firstChanged,
                                      std::size_t countBefore) {
    if (recurs)
        UpdateRecurringTransactions(pos);
    if (item.m_bCashAccount) {
        refreshCashBalance(item, firstChanged, countBefore);
        item.RecalculateAverageInvestPrice();
    }
    if (!item.m_bInvestmentHistory) {
        if (m_catchUpDepth > 0)
            m_sumInvestDue = true;
        else
            UpdateSumInvestValue();
    }
    SetModifiedFlag();
    UpdateAllViews(nullptr, 0);
}

int CWPapierDoc::AddTransaction(ItemPos pos, const CTransaction& transaction) {
    const NoticeBatch batch(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return -1;
    const CTransaction t(transaction); // the argument may be a record of the list
    const auto before = static_cast<std::size_t>(item->GetTransactionCount());
    const int index = item->AddTransaction(t);
    transactionFollowUp(pos, *item, t.m_nRecurrence != 0, static_cast<std::size_t>(index), before);
    return index;
}

bool CWPapierDoc::DeleteTransaction(ItemPos pos, int index) {
    const NoticeBatch batch(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return false;
    const auto before = static_cast<std::size_t>(item->GetTransactionCount());
    const bool deleted = item->DeleteTransaction(index);
    transactionFollowUp(pos, *item, false, deleted ? static_cast<std::size_t>(index) : before, before);
    return deleted;
}

int CWPapierDoc::ReplaceTransaction(ItemPos pos, int index, const CTransaction& transaction) {
    const NoticeBatch batch(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return -1;
    const CTransaction t(transaction);
    const auto before = static_cast<std::size_t>(item->GetTransactionCount());
    const int result = item->ReplaceTransaction(index, t);
    const std::size_t firstChanged = result >= 0 ? static_cast<std::size_t>(std::min(index, result)) : before;
    transactionFollowUp(pos, *item, t.m_nRecurrence != 0, firstChanged, before);
    return result;
}

void CWPapierDoc::DeleteAllTransactions() {
    const NoticeBatch batch(*this);
    // Every item's list goes at once; what depends on the transactions is brought up to date once
    // they are all gone.
    bool historyFollows = false;
    for (CWPapier* item : itemPointersLocked()) {
        if (item->IsTransactionListEmpty())
            continue;
        DOC_LOG(LOG_LEVEL_DEBUG, "Deleting all %i transactions of '%s'...", item->GetTransactionCount(),
                item->m_strName.c_str());
        item->ReplaceTransactionList({});
        if (item->m_bCashAccount) {
            rebuildCashBalance(*item);
            item->RecalculateAverageInvestPrice();
        }
        if (!item->m_bInvestmentHistory)
            historyFollows = true;
    }
    if (historyFollows)
        UpdateSumInvestValue();
    SetModifiedFlag();
    UpdateAllViews(nullptr, 0);
}

int CWPapierDoc::DeleteItemTransactions(ItemPos pos) {
    const NoticeBatch batch(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return -1;
    const auto before = static_cast<std::size_t>(item->GetTransactionCount());
    if (before > 0) {
        DOC_LOG(LOG_LEVEL_DEBUG, "Deleting all %i transactions of '%s'...", static_cast<int>(before),
                item->m_strName.c_str());
        item->ReplaceTransactionList({});
    }
    transactionFollowUp(pos, *item, false, std::size_t{0}, before);
    return static_cast<int>(before);
}

std::optional<std::vector<CTransaction>> CWPapierDoc::GetTransactionListCopy(ItemPos pos) {
    if (pos == kNoItemPos)
        return std::nullopt;
    const NoticeBatch batch(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return std::nullopt;
    UpdateRecurringTransactions(pos);
    return item->GetTransactionListCopy();
}

// ---------------------------------------------------------------- mirrors and recurring transactions

std::optional<CTransaction> CWPapierDoc::MakeCashAccountMirror(const CTransaction& investment,
                                                               const std::string& itemName) {
    const std::optional<MirrorMove> move = mirrorMove(investment);
    if (!move)
        return std::nullopt;
    return CTransaction(move->kind, investment.m_dtDate, move->amount, 0.0, 0.0, CTransaction::kRecurrenceNone,
                        investment.m_bUntil, investment.m_dtUntil, mirrorNote(investment.m_nType, itemName));
}

bool CWPapierDoc::AddCashAccountTransaction(const CTransaction& investment, const std::string& itemName, bool updated) {
    const NoticeBatch batch(*this);
    const std::optional<MirrorMove> move = mirrorMove(investment);
    if (!move) {
        DOC_LOG(LOG_LEVEL_WARNING, "Transaction of kind %i of '%s' is not mirrored into the cash account",
                investment.m_nType, itemName.c_str());
        return false;
    }
    const bool credit = move->kind == CTransaction::kBuy;
    const char* kind = credit ? "credit" : "debit";
    NoticeCollection& notices = m_noticeCollection;
    const auto told = [&] {
        // The text of a single notice is the first mirror's: it is shown only when there is one.
        if (notices.created + notices.updated == 0)
            notices.singleText =
                formatText(updated ? "The concerned cash account %s transaction\nwas successfully updated."
                                   : "The concerned cash account %s transaction\nwas successfully created.",
                           kind);
        ++(updated ? notices.updated : notices.created);
        ++(credit ? notices.credits : notices.debits);
    };
    if (m_catchUpDepth > 0 && FindCashAccountItem() != kNoItemPos) {
        // Merged with the other mirrors of the catch-up at its end.
        std::vector<std::string>& notes = m_pendingMirrorNotes;
        if (notes.empty() || !isMirrorNote(notes.back(), investment.m_nType, itemName))
            notes.push_back(mirrorNote(investment.m_nType, itemName));
        if (debugLogWanted())
            DOC_LOG(LOG_LEVEL_DEBUG, "Adding cash-account transaction related to investment credit/debit '%s'...",
                    notes.back().c_str());
        m_pendingMirrors.push_back({move->kind, investment.m_dtDate, move->amount, investment.m_bUntil,
                                    investment.m_dtUntil, notes.size() - 1});
        told();
        return true;
    }
    const CTransaction mirror(move->kind, investment.m_dtDate, move->amount, 0.0, 0.0, CTransaction::kRecurrenceNone,
                              investment.m_bUntil, investment.m_dtUntil, mirrorNote(investment.m_nType, itemName));
    DOC_LOG(LOG_LEVEL_DEBUG, "Adding cash-account transaction related to investment credit/debit '%s'...",
            mirror.m_strNote.c_str());
    if (AddTransaction(FindCashAccountItem(), mirror) < 0) {
        DOC_LOG(LOG_LEVEL_WARNING, "No cash account: the %s transaction related to '%s' was not added", kind,
                itemName.c_str());
        ++notices.failed;
        notices.singleFailure = formatText(
            "The concerned cash account %s transaction\ncould not be created: the portfolio has no cash account.",
            kind);
        return false;
    }
    told();
    return true;
}

bool CWPapierDoc::UpdateCashAccountTransaction(const std::string& itemName, const CTransaction& oldTransaction,
                                               const CTransaction& newTransaction) {
    const NoticeBatch batch(*this);
    bool found = false;
    const std::optional<CTransaction> oldMirror = MakeCashAccountMirror(oldTransaction, itemName);
    const ItemPos cash = FindCashAccountItem();
    if (oldMirror && cash != kNoItemPos) {
        // Mirrors written before the amount was kept as its size hold a negative amount.
        const double signedAmount = *mirroredAmount(oldTransaction);
        if (const auto copies = GetTransactionListCopy(cash)) {
            for (std::size_t i = 0; i < copies->size(); ++i) {
                const CTransaction& t = (*copies)[i];
                if (datesEqual(t.m_dtDate, oldTransaction.m_dtDate) && t.m_nType == oldMirror->m_nType &&
                    (t.m_dUnits == oldMirror->m_dUnits || t.m_dUnits == signedAmount)) {
                    DOC_LOG(LOG_LEVEL_DEBUG, "Deleting cash-account transaction related to investment credit/debit...");
                    DeleteTransaction(cash, static_cast<int>(i));
                    found = true;
                    break;
                }
            }
        }
    }
    return AddCashAccountTransaction(newTransaction, itemName, found);
}

int CWPapierDoc::SettleNewItemMirrors(ItemPos pos, const std::vector<CTransaction>& cashBefore,
                                      const std::string& provisionalName, const std::optional<std::string>& finalName) {
    const NoticeBatch batch(*this);
    if (finalName && *finalName == provisionalName)
        return 0;
    // Only what there is to delete goes (and marks the portfolio): a sheet that added nothing
    // leaves the portfolio as it was.
    if (const CWPapier* item = itemLocked(pos); !finalName && item && !item->IsTransactionListEmpty())
        DeleteItemTransactions(pos);
    const ItemPos cashPos = FindCashAccountItem();
    const CWPapier* cash = itemLocked(cashPos);
    if (!cash)
        return 0;
    // The notes the mirrors of the item had while it bore the provisional name.
    std::vector<std::string> notes;
    for (const int kind : {CTransaction::kBuy, CTransaction::kSell, CTransaction::kDividend})
        notes.push_back("->" + std::string(CTransaction::typeName(kind, false)) + " \"" + provisionalName + "\"");
    const auto isProvisional = [&](const CTransaction& t) {
        return std::find(notes.begin(), notes.end(), t.m_strNote) != notes.end();
    };
    // What the account held before counts once per copy; doubles by their bits, so every value
    // (NaN too) finds itself.
    using Key = std::tuple<std::uint64_t, int, std::uint64_t, std::string>;
    const auto keyOf = [](const CTransaction& t) {
        return Key{std::bit_cast<std::uint64_t>(t.m_dtDate.m_dt), t.m_nType, std::bit_cast<std::uint64_t>(t.m_dUnits),
                   t.m_strNote};
    };
    std::map<Key, int> held;
    for (const CTransaction& t : cashBefore)
        if (isProvisional(t))
            ++held[keyOf(t)];
    std::vector<int> made; // indexes in the account's list, ascending
    for (int i = 0; i < cash->GetTransactionCount(); ++i) {
        const CTransaction& t = *cash->GetTransactionAt(i);
        if (!isProvisional(t))
            continue;
        if (int& count = held[keyOf(t)]; count > 0)
            --count;
        else
            made.push_back(i);
    }
    std::vector<CTransaction> renamed;
    for (auto index = made.rbegin(); index != made.rend(); ++index) {
        if (finalName) {
            CTransaction t(*cash->GetTransactionAt(*index));
            const std::size_t quote = t.m_strNote.find('"');
            t.m_strNote = t.m_strNote.substr(0, quote) + "\"" + *finalName + "\"";
            renamed.push_back(std::move(t));
        }
        // From the last one on, so the indexes before it stay.
        DeleteTransaction(cashPos, *index);
    }
    for (auto t = renamed.rbegin(); t != renamed.rend(); ++t)
        AddTransaction(cashPos, *t);
    DOC_LOG(LOG_LEVEL_DEBUG, "%s %i cash-account transactions made for the new item '%s'",
            finalName ? "Renamed" : "Deleted", static_cast<int>(made.size()), provisionalName.c_str());
    return static_cast<int>(made.size());
}

// ---------------------------------------------------------------- the catch-up of recurring instances

CWPapierDoc::CatchUp::CatchUp(CWPapierDoc& doc) : m_doc(doc) {
    ++m_doc.m_catchUpDepth;
}

void CWPapierDoc::CatchUp::finish() {
    if (std::exchange(m_finished, true))
        return;
    if (m_doc.m_catchUpDepth == 1) {
        // Still within: the merge's follow-up leaves the total to the line below.
        m_doc.mergePendingMirrors();
        --m_doc.m_catchUpDepth;
        if (std::exchange(m_doc.m_sumInvestDue, false))
            m_doc.UpdateSumInvestValue();
    } else {
        --m_doc.m_catchUpDepth;
    }
}

CWPapierDoc::CatchUp::~CatchUp() {
    if (m_finished)
        return;
    // Left by an exception: what was not merged is not added.
    if (--m_doc.m_catchUpDepth == 0) {
        m_doc.m_pendingMirrors.clear();
        m_doc.m_pendingMirrorNotes.clear();
    }
}

namespace {

// Where a merge puts each transaction: an index of the account's list, or of the mirrors marked
// with kMirror.
constexpr std::size_t kMirror = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

// The account's transactions (`list`) with the mirrors (dated `added`) inserted one by one in the
// order they came, each as the item inserts a transaction: before the head when earlier; else
// after every transaction on or before it, except that one equal to the newest goes before the
// newest. Where every date is regular, the list in order and distinct dates at least half a
// second apart, "on or before" is a comparison of keys, and that places each mirror after the
// transactions of its date, or, when its date was the latest so far, before the last of them. So
// the transactions are merged by date, each date's group ordered by that rule. Nothing where the
// dates are not all so.
std::optional<std::vector<std::size_t>> mergeByDate(const std::vector<const CTransaction*>& list,
                                                    const std::vector<OleDate>& added) {
    const std::size_t n = list.size();
    double latest = -std::numeric_limits<double>::infinity(); // the newest key so far
    for (const CTransaction* t : list) {
        const double key = QuotationList::key(t->m_dtDate);
        if (!QuotationList::regular(t->m_dtDate) || key < latest)
            return std::nullopt;
        latest = key;
    }
    struct Entry {
        double key;
        std::size_t mirror;
        bool afterEqual; // a later date was there before it: it goes after the others of its date
    };
    std::vector<Entry> entries;
    entries.reserve(added.size());
    for (std::size_t k = 0; k < added.size(); ++k) {
        if (!QuotationList::regular(added[k]))
            return std::nullopt;
        const double key = QuotationList::key(added[k]);
        entries.push_back({key, k, key < latest});
        latest = std::max(latest, key);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // The groups of one date in date order: the account's transactions of that date, then the
    // mirrors by the rule.
    std::vector<std::size_t> order;
    order.reserve(n + added.size());
    std::size_t next = 0; // of the account's transactions
    std::size_t e = 0;    // of the mirrors by date
    const OleDate* previous = nullptr;
    while (next < n || e < entries.size()) {
        const bool fromList =
            e == entries.size() || (next < n && QuotationList::key(list[next]->m_dtDate) <= entries[e].key);
        const OleDate& date = fromList ? list[next]->m_dtDate : added[entries[e].mirror];
        if (previous && datesEqual(*previous, date))
            return std::nullopt; // less than half a second apart
        previous = &date;
        const double key = QuotationList::key(date);
        const std::size_t start = order.size();
        while (next < n && QuotationList::key(list[next]->m_dtDate) == key)
            order.push_back(next++);
        for (; e < entries.size() && entries[e].key == key; ++e) {
            if (order.size() == start || entries[e].afterEqual)
                order.push_back(entries[e].mirror | kMirror);
            else
                order.insert(order.end() - 1, entries[e].mirror | kMirror);
        }
    }
    return order;
}

// The same insertions one by one, as the rule reads, for lists the merge by date does not take:
// dates less than half a second apart, a list out of order, dates that are not valid. The walk
// from the oldest stops at the first transaction not on or before the new one, or at the newest;
// where every valid date lies on or after 30 December 1899, a transaction is on or before a date d
// exactly when it is valid and its value is below d's value plus half a second, so the walk stops
// at the first place whose value (infinite for a date that is not valid) reaches that bound. The
// list is kept in blocks, with the highest value up to each block, so that the block of that
// place is found by a binary search. Nothing where an earlier date is valid.
std::optional<std::vector<std::size_t>> insertOneByOne(const std::vector<const CTransaction*>& list,
                                                       const std::vector<OleDate>& added) {
    struct Place {
        double value; // the date's value; infinite for a date that is not valid
        std::size_t source;
    };
    const auto valueOf = [](const OleDate& date) -> std::optional<double> {
        if (date.m_status != OleDate::valid)
            return std::numeric_limits<double>::infinity();
        if (!(date.m_dt >= 0.0) || !std::isfinite(date.m_dt))
            return std::nullopt;
        return date.m_dt;
    };
    for (const OleDate& date : added)
        if (date.m_status != OleDate::valid || !valueOf(date))
            return std::nullopt;
    constexpr std::size_t kBlock = 256;
    std::vector<std::vector<Place>> blocks; // never an empty one
    std::vector<double> highest;            // the highest value up to each block
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::optional<double> value = valueOf(list[k]->m_dtDate);
        if (!value)
            return std::nullopt;
        if (blocks.empty() || blocks.back().size() == kBlock) {
            blocks.emplace_back().reserve(2 * kBlock);
            highest.push_back(highest.empty() ? -std::numeric_limits<double>::infinity() : highest.back());
        }
        blocks.back().push_back({*value, k});
        highest.back() = std::max(highest.back(), *value);
    }
    const auto insertAt = [&](std::size_t b, std::size_t at, const Place& place) {
        if (blocks.empty()) {
            blocks.emplace_back().reserve(2 * kBlock);
            highest.push_back(-std::numeric_limits<double>::infinity());
        }
        std::vector<Place>& block = blocks[b];
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), place);
        for (std::size_t j = b; j < highest.size() && highest[j] < place.value; ++j)
            highest[j] = place.value;
        if (block.size() == 2 * kBlock) {
            std::vector<Place> upper(block.begin() + kBlock, block.end());
            upper.reserve(2 * kBlock);
            block.resize(kBlock);
            double lower = b > 0 ? highest[b - 1] : -std::numeric_limits<double>::infinity();
            for (const Place& p : block)
                lower = std::max(lower, p.value);
            // The highest up to the upper half is what it was up to the whole block.
            highest.insert(highest.begin() + static_cast<std::ptrdiff_t>(b), lower);
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        }
    };
    for (std::size_t k = 0; k < added.size(); ++k) {
        const Place place{added[k].m_dt, k | kMirror};
        if (blocks.empty() || place.value < blocks.front().front().value) {
            insertAt(0, 0, place); // before the head (an invalid head is never later: the walk stops there)
            continue;
        }
        const double bound = added[k].m_dt + kOleHalfSecond;
        const std::size_t b = static_cast<std::size_t>(
            std::partition_point(highest.begin(), highest.end(), [bound](double h) { return h < bound; }) -
            highest.begin());
        if (b < blocks.size()) {
            const std::vector<Place>& block = blocks[b];
            // Before it (also when it is the newest: a date that reaches the bound is not earlier).
            std::size_t i = 0;
            while (i + 1 < block.size() && block[i].value < bound)
                ++i;
            insertAt(b, i, place);
        } else {
            // Every one is on or before it: the walk stops at the newest, and the new one goes
            // after it only when later.
            const std::vector<Place>& last = blocks.back();
            insertAt(blocks.size() - 1, last.back().value < place.value ? last.size() : last.size() - 1, place);
        }
    }
    std::vector<std::size_t> order;
    order.reserve(list.size() + added.size());
    for (const std::vector<Place>& block : blocks)
        for (const Place& p : block)
            order.push_back(p.source);
    return order;
}

} // namespace

// The mirrors collected in a catch-up go into the cash account as inserting them one by one in
// the order they came gives (merged by date, or walked where the dates do not allow that); then
// what adding each mirror would have brought up to date follows once.
void CWPapierDoc::mergePendingMirrors() {
    if (m_pendingMirrors.empty())
        return;
    const std::vector<PendingMirror> mirrors = std::exchange(m_pendingMirrors, {});
    const std::vector<std::string> notes = std::exchange(m_pendingMirrorNotes, {});
    const ItemPos cashPos = FindCashAccountItem();
    CWPapier* cash = itemLocked(cashPos);
    if (!cash)
        return; // collected only while there is one
    DOC_LOG(LOG_LEVEL_DEBUG, "Merging %i cash-account transactions...", static_cast<int>(mirrors.size()));
    // Written in place (a transaction is copied, never moved); price, taxes and recurrence 0.
    const auto setMirror = [&](CTransaction& t, const PendingMirror& m) {
        t.m_nType = m.kind;
        t.m_dtDate = m.date;
        t.m_dUnits = m.amount;
        t.m_bUntil = m.until;
        t.m_dtUntil = m.untilDate;
        t.m_strNote = notes[m.note];
    };
    const auto n = static_cast<std::size_t>(cash->GetTransactionCount());
    std::vector<const CTransaction*> list(n);
    for (std::size_t k = 0; k < n; ++k)
        list[k] = cash->GetTransactionAt(static_cast<int>(k));
    std::vector<OleDate> dates;
    dates.reserve(mirrors.size());
    for (const PendingMirror& m : mirrors)
        dates.push_back(m.date);

    std::optional<std::vector<std::size_t>> order = mergeByDate(list, dates);
    if (!order)
        order = insertOneByOne(list, dates);
    std::size_t firstChanged = n;
    if (order) {
        std::vector<CTransaction> merged(order->size());
        for (std::size_t k = 0; k < order->size(); ++k) {
            const std::size_t source = (*order)[k];
            if (source & kMirror) {
                firstChanged = std::min(firstChanged, k);
                setMirror(merged[k], mirrors[source & ~kMirror]);
            } else {
                merged[k] = *list[source];
            }
        }
        cash->ReplaceTransactionList(std::move(merged));
    } else {
        // Dates before 1900 among dates the merge does not take: the account inserts them.
        for (const PendingMirror& m : mirrors) {
            CTransaction mirror;
            setMirror(mirror, m);
            firstChanged = std::min(firstChanged, static_cast<std::size_t>(cash->AddTransaction(mirror)));
        }
    }
    transactionFollowUp(cashPos, *cash, false, firstChanged, n);
}

bool CWPapierDoc::UpdateRecurringTransactions(ItemPos pos) {
    const NoticeBatch batch(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return false;
    DOC_LOG(LOG_LEVEL_DEBUG, "Checking recurring transactions for '%s'...", item->m_strName.c_str());
    // What each instance would bring up to date -- the item's investment figures, the cash
    // account's transactions and balance, the investment total -- follows once, after the last
    // instance: the catch-up of a plan that started long ago stays in proportion to its instances.
    CatchUp catchUp(*this);
    // The cash account's own instances are placed among the mirrors collected so far, as they
    // are when each mirror is added at once.
    if (item->m_bCashAccount)
        mergePendingMirrors();
    bool added = false;
    CTransaction instance;
    const auto countBefore = static_cast<std::size_t>(item->GetTransactionCount());
    std::size_t firstChanged = countBefore;
    int index = 0;
    while (item->AddRecurringTransaction(instance, &index, false)) {
        added = true;
        if (item->m_bCashAccount)
            firstChanged = std::min(firstChanged, static_cast<std::size_t>(index));
        else
            AddCashAccountTransaction(instance, item->m_strName, false);
    }
    if (added) {
        // The balances before the first new instance stay; the rest are added again.
        if (item->m_bCashAccount)
            refreshCashBalance(*item, firstChanged, countBefore);
        item->RecalculateAverageInvestPrice();
    }
    catchUp.finish();
    return added;
}

// ---------------------------------------------------------------- the combined transaction list

// Copies are inserted one by one, each item's in list order: before the head when earlier; else
// after every entry on or before it and before the first later one, except that at the last entry
// it goes after it only when later. Where all dates are regular and distinct dates lie at least
// half a second apart, that yields the copies in date order, and among copies of one date the
// order of insertion, except that a copy whose date was the latest inserted so far goes before
// the last of its date. So the copies are merged by date, each group of one date ordered by that
// rule; otherwise they are inserted one by one.
std::vector<CTransaction> CWPapierDoc::GetAllTransactionsSorted() const {
    const ListLock lock(*this);
    struct Entry {
        const CTransaction* transaction;
        ItemPos item;
        int index;
        bool afterEqual; // a later date was inserted before it: it goes after the copies of its date
    };
    std::vector<std::vector<CTransaction>> copies;
    copies.reserve(m_WPList.size());
    std::vector<std::vector<Entry>> runs; // per item, in insertion order
    std::size_t total = 0;
    bool mergeable = true;
    double latest = -std::numeric_limits<double>::infinity();
    for (const auto& item : m_WPList) {
        copies.push_back(item->GetTransactionListCopy());
        std::vector<Entry>& run = runs.emplace_back();
        int index = 0;
        for (const CTransaction& t : copies.back()) {
            const Entry entry{&t, item->id(), index++, false};
            if (t.m_dUnits == 0.0 && t.m_dTaxes == 0.0)
                continue;
            if (!QuotationList::regular(t.m_dtDate))
                mergeable = false;
            run.push_back(entry);
            run.back().afterEqual = latest > QuotationList::key(t.m_dtDate);
            latest = std::max(latest, QuotationList::key(t.m_dtDate));
            ++total;
        }
    }

    std::vector<const Entry*> order;
    order.reserve(total);
    if (mergeable) {
        // Merge the runs by date; equal dates keep the order of insertion (item order, then list
        // order). A run that is not in date order is sorted first.
        std::vector<std::vector<const Entry*>> sorted(runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (const Entry& entry : runs[r])
                sorted[r].push_back(&entry);
            std::stable_sort(sorted[r].begin(), sorted[r].end(), [](const Entry* a, const Entry* b) {
                return QuotationList::key(a->transaction->m_dtDate) < QuotationList::key(b->transaction->m_dtDate);
            });
        }
        using Head = std::pair<double, std::size_t>; // date key, run
        std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
        std::vector<std::size_t> next(runs.size(), 0);
        for (std::size_t r = 0; r < runs.size(); ++r)
            if (!sorted[r].empty())
                heads.emplace(QuotationList::key(sorted[r].front()->transaction->m_dtDate), r);
        std::vector<const Entry*> group;
        const auto flush = [&] {
            order.insert(order.end(), group.begin(), group.end());
            group.clear();
        };
        while (!heads.empty()) {
            const auto [value, r] = heads.top();
            heads.pop();
            const Entry* entry = sorted[r][next[r]++];
            if (next[r] < sorted[r].size())
                heads.emplace(QuotationList::key(sorted[r][next[r]]->transaction->m_dtDate), r);
            if (!group.empty()) {
                const OleDate& previous = group.back()->transaction->m_dtDate;
                if (QuotationList::key(previous) != value) {
                    if (datesEqual(previous, entry->transaction->m_dtDate)) {
                        mergeable = false; // dates less than half a second apart
                        break;
                    }
                    flush();
                }
            }
            if (group.empty() || entry->afterEqual)
                group.push_back(entry);
            else
                group.insert(group.end() - 1, entry);
        }
        flush();
    }
    if (!mergeable) {
        order.clear();
        for (const auto& run : runs) {
            for (const Entry& entry : run) {
                const OleDate& date = entry.transaction->m_dtDate;
                const std::size_t n = order.size();
                std::size_t at = 0;
                if (n > 0 && !dateEarlier(date, order.front()->transaction->m_dtDate)) {
                    std::size_t c = 0;
                    while (c + 1 < n && dateEarlierOrEqual(order[c]->transaction->m_dtDate, date))
                        ++c;
                    if (c + 1 < n)
                        at = c;
                    else
                        at = dateLater(date, order[c]->transaction->m_dtDate) ? n : c;
                }
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), &entry);
            }
        }
    }

    std::vector<CTransaction> result;
    result.reserve(order.size());
    for (const Entry* entry : order) {
        CTransaction& t = result.emplace_back(*entry->transaction);
        t.m_posOriginItem = entry->item;
        t.m_nOriginIndex = entry->index;
    }
    return result;
}
