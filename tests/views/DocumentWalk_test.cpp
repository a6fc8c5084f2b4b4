// Seeded walks of real operations on a portfolio document: transactions with and without their
// cash-account mirror, recurring plans coming due as the clock moves, quotations typed, downloaded
// (converted by an exchange-rate item where the item converts), edited, deleted, imported from a
// file, transformed by a formula (the split presets too), multiplied by another item, units,
// exchange-rate links and user formulas set in the properties, items deleted and pasted, the
// portfolio saved and opened again, the history rebuilt. After every step, as the status bar does
// after every change, the history's figures are asked for; then the total of the holdings the
// document keeps (and the one it computes anew) is compared with a computation from scratch, to
// the last bit and with its date; after a step that brings the history up to date, so is the
// history's newest value. A failing walk is shrunk to its shortest failing sequence of steps,
// which the failure prints.
//
// CORVANA_DOCUMENT_WALK_SEEDS and CORVANA_DOCUMENT_WALK_STEPS run more and longer walks (the
// document_walks target of the build runs many).

#include "dialogs/WPPropertiesSheet.h"
#include "platform/Clock.h"
#include "portfolio/FreshTotal.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadIntake.h"
#include "retrieval/QuotationImport.h"
#include "support/FakePortfolioHost.h"
#include "support/HangWatch.h"
#include "support/RandomWalk.h"
#include "support/Sanitizer.h"
#include "support/TestEnv.h"
#include "views/wpapierlviewClipboard.h"
#include "views/wpapierlviewSelection.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const OleDate kStart(2024, 5, 15, 10, 0, 0);
// The clock moves on by at most this much over a walk, so that every date of a walk lies within a
// year of every other (the history keeps values more than a year after a total's date).
constexpr double kMostDaysAhead = 150.0;

OleDate secondsFrom(const OleDate& date, double seconds) {
    return OleDate(date.m_dt + seconds / 86400.0);
}

// One step of a walk. Items are picked by index into the document's order (modulo the count as it
// stands), so a step means something whatever steps before it were left out.
struct Step {
    enum Kind {
        Transaction,        // a: item; b: kind, mirror, recurrence; c: date; value: units
        CashTransaction,    // b: credit/debit, recurrence; c: date; value: amount
        Clock,              // c: how far (now and then back)
        LookAtTransactions, // a: item (its due recurring instances come)
        Typed,              // a: item; b: date; value: close
        Download,           // a: item; b: date; value: close
        EditQuotation,      // a: item; b: quotation; c: date shift; value: close
        DeleteQuotation,    // a: item; b: quotation
        EditTransaction,    // a: item; b: transaction; c: delete or replace; value: units
        Import,             // a: item; b: first day; c: days
        Transform,          // a: item; b: range; c: formula
        Multiply,           // a: item; b: factor item
        Properties,         // a: item; b: what; c: picks; value: units
        DeleteQuotations,   // a: item; b: how
        DeleteTransactions, // a: item; b: one item or all
        DeleteItems,        // a, b: items (b < 0: a alone)
        Paste,              // a, b: items copied (b < 0: a alone)
        SaveAndOpen,
        RebuildHistory,
    };
    Kind kind = Clock;
    int a = 0;
    int b = 0;
    int c = 0;
    double value = 0.0;
};

const double kCloses[] = {71.835, 18.75, 57.35, 26.06, 0.0, 12.0, 0.001, 500.0, 3.3, 10.1};
const char* const kTransforms[] = {"x*2", "x/2", "x+1", "1/x", "x*0.5", "x-1", "x*10", "x/3"};
const char* const kFormulas[] = {"", "x", "x/4", "x*y", "0/0", "y/2", "x+1", "x-y"};
const double kClockSeconds[] = {1, 1, 2, 59, 600, 3600, 6 * 3600, 86400, 3 * 86400, 10 * 86400};

std::string describe(const Step& s) {
    std::ostringstream out;
    switch (s.kind) {
    case Step::Transaction:
        out << "transaction of kind " << s.b % 3 << (s.b / 3 % 2 ? " mirrored" : "") << ", recurrence " << s.b / 6 % 4
            << ", date " << s.c << ", units " << s.value;
        break;
    case Step::CashTransaction:
        out << (s.b % 2 ? "debit" : "credit") << " of " << s.value << ", recurrence " << s.b / 2 % 3 << ", date "
            << s.c;
        break;
    case Step::Clock:
        if (s.c % 13 == 0)
            out << "the clock is set back by " << 1 + s.c / 13 % 3600 << " s";
        else
            out << "the clock moves on by " << kClockSeconds[s.c % std::size(kClockSeconds)] << " s";
        break;
    case Step::LookAtTransactions:
        out << "a look at the transactions";
        break;
    case Step::Typed:
    case Step::Download:
        out << (s.kind == Step::Typed ? "quotation typed" : "download result") << ", date " << s.b << ", close "
            << s.value;
        break;
    case Step::EditQuotation:
        out << "quotation " << s.b << " edited to close " << s.value << ", date shift " << s.c;
        break;
    case Step::DeleteQuotation:
        out << "quotation " << s.b << " deleted";
        break;
    case Step::EditTransaction:
        out << "transaction " << s.b << (s.c % 3 == 0 ? " deleted" : " edited to units ") << s.value;
        break;
    case Step::Import:
        out << "import of " << 1 + s.c % 5 << " days from day " << s.b;
        break;
    case Step::Transform:
        out << "formula " << kTransforms[s.c % std::size(kTransforms)] << " applied, range " << s.b;
        break;
    case Step::Multiply:
        out << "multiplied by item " << s.b;
        break;
    case Step::Properties:
        out << "properties: what " << s.b % 4 << ", picks " << s.c << ", units " << s.value;
        break;
    case Step::DeleteQuotations:
        out << (s.b % 4 == 0   ? "all quotations"
                : s.b % 4 == 1 ? "quotations of a day"
                               : "one quotation a day/month")
            << " deleted";
        break;
    case Step::DeleteTransactions:
        out << (s.b % 5 == 0 ? "every transaction of the portfolio" : "every transaction of the item") << " deleted";
        break;
    case Step::DeleteItems:
    case Step::Paste:
        out << (s.kind == Step::Paste ? "copy and paste items " : "delete items ") << s.a;
        if (s.b >= 0)
            out << " and " << s.b;
        break;
    case Step::SaveAndOpen:
        out << "saved and opened again";
        break;
    case Step::RebuildHistory:
        out << "history rebuilt";
        break;
    }
    return out.str();
}

std::vector<Step> randomSteps(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Weights of the kinds, in the order of Step::Kind.
    const int weights[] = {12, 5, 12, 5, 12, 14, 6, 5, 5, 3, 3, 2, 5, 2, 1, 2, 3, 1, 1};
    static_assert(std::size(weights) == Step::RebuildHistory + 1);
    int total = 0;
    for (const int w : weights)
        total += w;
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        int draw = pick(total);
        int kind = 0;
        while (draw >= weights[kind])
            draw -= weights[kind++];
        Step s;
        s.kind = static_cast<Step::Kind>(kind);
        s.a = pick(64);
        s.b = pick(1 << 12);
        s.c = pick(1 << 16);
        s.value = kCloses[pick(static_cast<int>(std::size(kCloses)))];
        if (s.kind == Step::Transaction || s.kind == Step::EditTransaction || s.kind == Step::Properties)
            s.value = 1.0 + pick(8);
        if (s.kind == Step::CashTransaction)
            s.value = 50.0 * (1 + pick(20));
        if ((s.kind == Step::Paste || s.kind == Step::DeleteItems) && pick(2) == 0)
            s.b = -1;
        else if (s.kind == Step::Paste || s.kind == Step::DeleteItems)
            s.b = pick(64);
        steps.push_back(s);
    }
    return steps;
}

// A portfolio at a fixed clock, made anew for every run of a walk.
class World {
public:
    World(const std::filesystem::path& dir, bool disableIntraday) : m_dir(dir) {
        clock.set(std::chrono::system_clock::from_time_t(*kStart.toTimeT()));
        host.options.DisableIntraday = disableIntraday ? 1 : 0;
        doc = std::make_unique<CWPapierDoc>(&host);
        doc->OnNewDocument();
        const ItemPos rate = addItem("EUR / USD", {{-100, 1.05}, {-60, 1.07}, {-20, 1.1}, {-1, 1.09}});
        const ItemPos alpha = addItem("Alpha", {{-90, 70.0}, {-60, 71.0}, {-30, 72.5}, {-10, 71.8}, {-2, 72.0}});
        const ItemPos beta = addItem("Beta", {{-80, 229.4}, {-40, 230.1}, {-3, 228.0}});
        const ItemPos gamma = addItem("Gamma", {{-50, 3.0}, {-5, 3.3}});
        addItem("Delta", {});
        const ItemPos fund = addItem("Fund", {{-100, 10.0}, {-70, 10.5}, {-35, 11.0}, {-1, 11.2}});
        CWPapier& b = *doc->GetItem(beta);
        b.m_pCurrencyItem = doc->GetItem(rate);
        b.m_bConvertCurrency = true;
        CWPapier& g = *doc->GetItem(gamma);
        g.m_strFormula = "x*y";
        g.m_pFormulaItemX = doc->GetItem(alpha);
        g.m_pFormulaItemY = doc->GetItem(beta);
        const auto buy = [&](ItemPos pos, double daysBack, double units, double price, int recurrence, bool mirror) {
            const OleDate date = secondsFrom(kStart, -daysBack * 86400.0);
            const CTransaction t(CTransaction::kBuy, date, units, price, 0.0, recurrence, false, date, "");
            doc->AddTransaction(pos, t);
            if (mirror)
                doc->AddCashAccountTransaction(t, doc->GetItemName(pos), false);
        };
        buy(alpha, 95, 10, 70.0, 0, true);
        buy(beta, 70, 5, 229.0, 0, false);
        buy(fund, 100, 2, 10.0, CTransaction::kRecurrenceMonthly, true);
        buy(doc->FindCashAccountItem(), 80, 100.0, 0.0, CTransaction::kRecurrenceMonthly, false);
        host.clearRecord();
    }
    ~World() { doc.reset(); }

    OleDate now() const { return OleDate::GetCurrentTime(); }
    std::vector<ItemPos> items() const { return testsupport::itemsInListOrder(*doc); }
    ItemPos itemAt(int index) const { return testsupport::itemPicked(*doc, index); }
    ItemPos cash() const { return doc->FindCashAccountItem(); }
    ItemPos history() const { return doc->FindInvestmentHistoryItem(); }
    bool ordinary(ItemPos pos) const { return pos != cash() && pos != history(); }
    CWPapier& item(ItemPos pos) const { return *doc->GetItem(pos); }

    // Does the step; true when it brought the history up to date, as the operation's rules say it
    // does.
    bool apply(const Step& s) {
        host.clearRecord();
        const ItemPos pos = itemAt(s.a);
        switch (s.kind) {
        case Step::Transaction: {
            if (pos == history())
                return false;
            const int kinds[] = {CTransaction::kBuy, CTransaction::kSell, CTransaction::kDividend};
            const int recurrences[] = {0, 0, CTransaction::kRecurrenceMonthly, CTransaction::kRecurrenceQuarterly};
            const OleDate date = transactionDate(s.c);
            const CTransaction t(kinds[s.b % 3], date, s.value, 20.0 + s.c % 50, s.c % 3 == 0 ? 1.5 : 0.0,
                                 recurrences[s.b / 6 % 4], false, date, "");
            doc->AddTransaction(pos, t);
            if (s.b / 3 % 2 && pos != cash())
                doc->AddCashAccountTransaction(t, doc->GetItemName(pos), false);
            return true;
        }
        case Step::CashTransaction: {
            const int recurrences[] = {0, CTransaction::kRecurrenceMonthly, CTransaction::kRecurrenceQuarterly};
            const OleDate date = transactionDate(s.c);
            doc->AddTransaction(cash(), CTransaction(s.b % 2 ? CTransaction::kSell : CTransaction::kBuy, date, s.value,
                                                     0.0, 0.0, recurrences[s.b / 2 % 3], false, date, ""));
            return true;
        }
        case Step::Clock: {
            // Now and then the clock is set back a little, as a user or the network may set it.
            double seconds = kClockSeconds[s.c % std::size(kClockSeconds)];
            if (s.c % 13 == 0)
                seconds = -1.0 - s.c / 13 % 3600;
            else if (now().m_dt + seconds / 86400.0 > kStart.m_dt + kMostDaysAhead)
                seconds = 1.0;
            clock.advance(std::chrono::seconds(static_cast<long long>(seconds)));
            return false;
        }
        case Step::LookAtTransactions: {
            const int before = item(pos).GetTransactionCount();
            doc->GetTransactionListCopy(pos);
            return pos != cash() && pos != history() && item(pos).GetTransactionCount() > before;
        }
        case Step::Typed: {
            if (pos == cash())
                return false;
            const int index = doc->AddQuotationToItem(pos, CKurs(quotationDate(s.b), s.value), false, true);
            const CWPapier& it = item(pos);
            return index == it.GetQuotationCount() - 1 && ordinary(pos) && it.m_dUnits > 0.0;
        }
        case Step::Download: {
            if (!ordinary(pos))
                return false;
            const OleDate date = quotationDate(s.b);
            doc->SetDownloadInProgress(pos);
            WPKursThreadUpdate(*doc, pos, std::make_unique<CKurs>(date, s.value));
            CKurs newest;
            const CWPapier& it = item(pos);
            return it.GetLastQuotation(newest) && newest.m_dtDate.m_dt == date.m_dt && it.m_dUnits > 0.0;
        }
        case Step::EditQuotation:
        case Step::DeleteQuotation: {
            const int count = item(pos).GetQuotationCount();
            if (pos == cash() || count == 0)
                return false;
            const int index = s.b % count;
            if (s.kind == Step::DeleteQuotation)
                return doc->DeleteQuotation(pos, index) && pos != history();
            CKurs q = *item(pos).GetQuotationAt(index);
            q.m_dClose = s.value;
            q.m_dtDate = secondsFrom(q.m_dtDate, (s.c % 5 - 2) * 1800.0 + (s.c % 7 == 0 ? 0.3 : 0.0));
            return doc->ReplaceQuotation(pos, index, q) >= 0 && pos != history();
        }
        case Step::EditTransaction: {
            const int count = item(pos).GetTransactionCount();
            if (pos == history() || count == 0)
                return false;
            const int index = s.b % count;
            if (s.c % 3 == 0)
                return doc->DeleteTransaction(pos, index);
            CTransaction t = *item(pos).GetTransactionAt(index);
            t.m_dUnits = s.value;
            if (s.c % 3 == 2)
                t.m_dtDate = transactionDate(s.c / 3);
            return doc->ReplaceTransaction(pos, index, t) >= 0;
        }
        case Step::Import: {
            if (!ordinary(pos))
                return false;
            const std::filesystem::path file = m_dir / "history.csv";
            {
                std::ofstream out(file, std::ios::trunc);
                out << "Date,Open,High,Low,Close,Volume\n";
                const OleDate first = secondsFrom(now(), -86400.0 * (s.b % 90));
                for (int day = 0; day <= s.c % 5; ++day) {
                    const OleDate d = secondsFrom(first, 86400.0 * day);
                    const double close = kCloses[(s.c / 5 + day) % std::size(kCloses)] + 1.0;
                    out << d.Format("%d-%m-%Y") << "," << close << "," << close << "," << close << "," << close
                        << ",100\n";
                }
            }
            const QuotationImportRules rules = MakeQuotationImportRules(
                "[&day]-[&month]-[&year],[&quotation_open],[&quotation_high],[&quotation_low],[&quotation_close],"
                "[&volume]",
                "", "", ".", true);
            OleDate from = secondsFrom(kStart, -400 * 86400.0);
            OleDate to = secondsFrom(now(), 86400.0);
            ImportQuotationsFromFile(*doc, pos, file, rules, from, to, false);
            return false;
        }
        case Step::Transform: {
            const int count = item(pos).GetQuotationCount();
            if (!ordinary(pos) || count == 0)
                return false;
            const int first = s.b % count;
            const int last = first + s.b / count % (count - first);
            doc->ApplyFunction(pos, first, last, kTransforms[s.c % std::size(kTransforms)]);
            return false;
        }
        case Step::Multiply:
            if (ordinary(pos))
                doc->MultiplyItems(pos, itemAt(s.b));
            return false;
        case Step::Properties: {
            if (!ordinary(pos))
                return false;
            ItemProperties p = ItemPropertiesOf(item(pos));
            switch (s.b % 4) {
            case 0: // the exchange-rate link
                p.m_pCurrencyItem = s.c % 3 == 0 ? nullptr : doc->GetItem(itemAt(s.c / 3));
                p.m_bConvertCurrency = s.c % 2 == 0;
                break;
            case 1: // a user formula reading other items
                p.m_strFormula = kFormulas[s.c % std::size(kFormulas)];
                p.m_pFormulaItemX = doc->GetItem(itemAt(s.c / 8));
                p.m_nFormulaValueX = s.c / 512 % 4;
                p.m_pFormulaItemY = doc->GetItem(itemAt(s.c / 2048));
                p.m_nFormulaValueY = s.c / 64 % 4;
                break;
            case 2: // units typed (the transactions decide them)
                p.m_dUnits = s.value;
                break;
            default:
                p.m_strName += "'";
                break;
            }
            doc->SetItemProperties(pos, p);
            return false;
        }
        case Step::DeleteQuotations: {
            if (pos == cash())
                return false;
            // The history follows a delete of another item's quotations, when it holds a value.
            const bool follows = pos != history() && !item(history()).IsQuotationListEmpty();
            bool done;
            if (s.b % 4 == 0) {
                done = doc->DeleteAllQuotations(pos);
            } else if (s.b % 4 == 1) {
                const OleDate day = secondsFrom(now(), -86400.0 * (s.b / 4 % 60));
                done = doc->DeleteQuotationInterval(pos, dayStart(day), dayEnd(day));
            } else {
                done = doc->DeleteMultipleQuotations(pos, s.b % 4 - 2);
            }
            return done && follows;
        }
        case Step::DeleteTransactions: {
            if (s.b % 5 == 0) {
                bool any = false;
                for (const ItemPos at : items())
                    any = any || (at != history() && !item(at).IsTransactionListEmpty());
                doc->DeleteAllTransactions();
                return any;
            }
            if (pos == history())
                return false;
            return doc->DeleteItemTransactions(pos) >= 0;
        }
        case Step::DeleteItems: {
            std::vector<CWPapier*> doomed;
            for (const ItemPos at : {pos, s.b >= 0 ? itemAt(s.b) : pos})
                if (ordinary(at))
                    doomed.push_back(doc->GetItem(at));
            const bool follows = !item(history()).IsQuotationListEmpty();
            return doc->GetItemCount() > 7 && doc->DeleteItems(doomed) > 0 && follows;
        }
        case Step::Paste: {
            if (doc->GetItemCount() >= 30)
                return false;
            std::vector<ItemPos> copied{pos};
            if (s.b >= 0)
                copied.push_back(itemAt(s.b));
            const bool emptyHistory = item(history()).IsQuotationListEmpty();
            const QByteArray payload = ItemClipboardPayload(*doc, copied);
            PasteItemsFromPayload(*doc, std::string_view(payload.constData(), std::size_t(payload.size())));
            CKurs total;
            return emptyHistory && doc->CurrentSumInvestValue(total) && total.m_dClose != 0.0;
        }
        case Step::SaveAndOpen: {
            const std::filesystem::path file = m_dir / "walk.cvr";
            if (!doc->OnSaveDocument(file) || !doc->OnOpenDocument(file))
                ADD_FAILURE() << "the portfolio could not be saved and opened again";
            return false;
        }
        case Step::RebuildHistory:
            doc->RecomputeSumInvestValueHistory();
            return false;
        }
        return false;
    }

    // What differs from a computation from scratch after a step; empty when nothing.
    std::string check(bool historyFollowed) {
        std::ostringstream out;
        const testtotal::Total fresh = testtotal::freshTotal(*doc, now());
        if (historyFollowed && fresh.contributed) {
            CKurs newest;
            item(history()).GetLastQuotation(newest);
            if (const std::string d = testtotal::difference(true, newest, fresh); !d.empty())
                out << "the history's newest value: " << d << "\n";
        }
        // The status bar after every change: it brings the history up to date with the total
        // whenever the history does not hold it (also when the clock or an edit of the history
        // moved the two apart) and shows the history's newest value.
        const InvestmentTotals shown = GetInvestmentTotals(*doc);
        if (fresh.contributed && !item(history()).IsQuotationListEmpty()) {
            CKurs statusBar;
            statusBar.m_dClose = shown.total;
            item(history()).GetLastQuotationDate(statusBar.m_dtDate);
            if (const std::string d = testtotal::difference(true, statusBar, fresh); !d.empty())
                out << "the status bar: " << d << "\n";
        }
        CKurs total;
        bool contributed = doc->CurrentSumInvestValue(total);
        if (const std::string d = testtotal::difference(contributed, total, fresh); !d.empty())
            out << "the kept total: " << d << "\n";
        contributed = doc->ComputeSumInvestValue(total);
        if (const std::string d = testtotal::difference(contributed, total, fresh); !d.empty())
            out << "the total computed anew: " << d << "\n";
        return out.str();
    }

private:
    struct Quote {
        double days;
        double close;
    };
    ItemPos addItem(const std::string& name, std::initializer_list<Quote> quotes) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = name;
        item->m_pFormulaItemX = item.get();
        item->m_pFormulaItemY = item.get();
        for (const Quote& q : quotes)
            item->AddQuotation(CKurs(secondsFrom(kStart, q.days * 86400.0 + 7 * 3600.0), q.close), false);
        return doc->AddItem(std::move(item));
    }
    // Dates of transactions: hours back from now, later today (they count once the clock passes
    // them), or within a second of now on either side.
    OleDate transactionDate(int pick) const {
        const double edges[] = {0.3, 0.7, 1.3, -0.3, 0.49, 1.5};
        if (pick % 10 == 0)
            return secondsFrom(now(), 3600.0 * (1 + pick / 10 % 30));
        if (pick % 10 == 1)
            return secondsFrom(now(), edges[pick / 10 % std::size(edges)]);
        return secondsFrom(now(), -3600.0 * (pick / 10 % 2000));
    }
    // Dates of quotations: hours back from now, later today, within a second of now on either
    // side, or within half a second of another item's newest date.
    OleDate quotationDate(int pick) const {
        const double edges[] = {0.3, 0.7, 1.3, -0.3, 0.49, 1.5, 2.2};
        switch (pick % 9) {
        case 0:
            return secondsFrom(now(), 3600.0 * (1 + pick / 9 % 12));
        case 1:
            return secondsFrom(now(), edges[pick / 9 % std::size(edges)]);
        case 2: {
            OleDate newest;
            if (item(itemAt(pick / 9)).GetLastQuotationDate(newest))
                return secondsFrom(newest, (pick / 9 % 5 - 2) * 0.2);
            break;
        }
        default:
            break;
        }
        return secondsFrom(now(), -3600.0 * (pick / 9 % (pick % 2 ? 24 : 1400)) - 60.0 * (pick % 7));
    }

    std::filesystem::path m_dir;

public:
    FixedClock clock;
    ScopedClock scopedClock{clock};
    testsupport::FakePortfolioHost host;
    std::unique_ptr<CWPapierDoc> doc;
};

using Failure = testsupport::WalkFailure;

// Runs the walk on a new portfolio; `log` (when given) gets each step as done, with the name of the
// item it picked.
std::optional<Failure> run(const std::filesystem::path& dir, std::uint32_t seed, const std::vector<Step>& steps,
                           std::vector<std::string>* log = nullptr) {
    World world(dir, seed % 2 == 0);
    if (std::string what = world.check(false); !what.empty())
        return Failure{0, "before the first step: " + what};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (log)
            log->push_back(describe(steps[i]) + " (\"" + world.doc->GetItemName(world.itemAt(steps[i].a)) +
                           "\", clock " + world.now().Format("%Y-%m-%d %H:%M:%S") + ")");
        const bool followed = world.apply(steps[i]);
        if (std::string what = world.check(followed); !what.empty())
            return Failure{i + 1, what};
    }
    return std::nullopt;
}

class DocumentWalk : public testsupport::TempDirTest, public testing::WithParamInterface<int> {};

TEST_P(DocumentWalk, KeptTotalAndHistoryAgreeWithAFreshComputationAfterEveryStep) {
    const int length = testsupport::walkParameter("CORVANA_DOCUMENT_WALK_STEPS", 1000);
    const auto seed = static_cast<std::uint32_t>(GetParam());
    const std::vector<Step> steps = randomSteps(seed, length);
    // A long walk, and the shrinking of a failing one, may take longer than a test usually does.
    const testsupport::HangLimit limit(testsupport::sanitizerScaled(std::chrono::milliseconds(60000 + 200 * length)),
                                       "a walk of the document");
    testsupport::checkWalk(seed, steps, [&](const std::vector<Step>& s, std::vector<std::string>* log) {
        return run(dir(), seed, s, log);
    });
}

INSTANTIATE_TEST_SUITE_P(Seeds, DocumentWalk,
                         testing::Range(1, 1 + testsupport::walkParameter("CORVANA_DOCUMENT_WALK_SEEDS", 3)));

} // namespace
