// Seeded walks of real operations on the list view of a portfolio: header clicks, options that
// change the texts, download results, quotations typed, edited and deleted, transactions,
// properties (names that tie, categories, user formulas reading other items, "0/0"), pastes of
// copies that tie with their originals, and deletes. After every step the rows shown are compared
// with what a computation from scratch gives: each row's texts and icon with the row made anew
// from its item, and the order with a stable sort, by the document's pairwise comparison, of the
// rows the last sort started from (the rows shown before the last refresh with the new ones after
// them, or the document's order after a full rebuild). Walks of even seeds run in de_DE with names
// that the locale collates otherwise than their codes ("Öko-Fonds", "Kölner"): there the names'
// collation keys the rows keep are compared with keys made anew. A failing walk is shrunk to its
// shortest failing sequence of steps, which the failure prints.
//
// CORVANA_LISTVIEW_WALK_SEEDS and CORVANA_LISTVIEW_WALK_STEPS run more and longer walks (the
// listview_walks target of the build runs many).

#include "dialogs/WPPropertiesSheet.h"
#include "framework/ItemTableModel.h"
#include "platform/Clock.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/download.h"
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/HangWatch.h"
#include "support/RandomWalk.h"
#include "support/Sanitizer.h"
#include "support/TestEnv.h"
#include "support/UserLocaleScope.h"
#include "views/ListViewDocFixture.h"
#include "views/wpapierlview.h"
#include "views/wpapierlviewRows.h"
#include "views/wpapierlviewSort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const OleDate kNow(2024, 5, 15, 10, 0, 0); // a Wednesday

OleDate secondsFrom(const OleDate& date, double seconds) {
    return OleDate(date.m_dt + seconds / 86400.0);
}

// One step of a walk. Items are picked by index into the document's order (modulo the count as
// it stands), so a step means something whatever steps before it were left out.
struct Step {
    enum Kind {
        Click,           // a: column
        Option,          // a: 0 percent on/off, 1 decimals to b % 7, 2 time frame command b % 9
        Arrival,         // a: item; b: date (see quotationDate); value
        Typed,           // a: item; b: date; value
        EditQuotation,   // a: item; b: quotation index; value: the new close
        DeleteQuotation, // a: item; b: quotation index
        Transaction,     // a: item; b: 0 buy, 1 buy mirrored, 2 sell; value: units
        Properties,      // a: item; b: what; c: picks
        Paste,           // a, b: items copied (b < 0: a alone)
        Delete,          // a, b: items deleted (b < 0: a alone)
    };
    Kind kind = Click;
    int a = 0;
    int b = 0;
    int c = 0;
    double value = 0.0;
};

const double kValues[] = {71.835, 18.75, 57.35, 26.06, 0.0, 12.0, 0.001, 500.0};
const char* const kFormulas[] = {"", "x", "x/4", "x*y", "0/0", "y/2", "x+1", "x-y"};
const char* const kCategories[] = {"", "Shares", "Funds", "shares"};

std::string describe(const Step& s) {
    std::ostringstream out;
    switch (s.kind) {
    case Step::Click:
        out << "click column " << s.a;
        break;
    case Step::Option:
        out << (s.a == 0   ? "percent on/off"
                : s.a == 1 ? "decimals " + std::to_string(s.b % 7)
                           : "time frame command " + std::to_string(s.b % 9));
        break;
    case Step::Arrival:
    case Step::Typed:
        out << (s.kind == Step::Arrival ? "download result" : "quotation typed") << " for item " << s.a << ", date "
            << s.b << ", close " << s.value;
        break;
    case Step::EditQuotation:
        out << "quotation " << s.b << " of item " << s.a << " edited to close " << s.value;
        break;
    case Step::DeleteQuotation:
        out << "quotation " << s.b << " of item " << s.a << " deleted";
        break;
    case Step::Transaction:
        out << (s.b == 2 ? "sell " : s.b == 1 ? "buy (mirrored) " : "buy ") << s.value << " of item " << s.a;
        break;
    case Step::Properties:
        out << "properties of item " << s.a << ": what " << s.b << ", picks " << s.c;
        break;
    case Step::Paste:
    case Step::Delete:
        out << (s.kind == Step::Paste ? "copy and paste items " : "delete items ") << s.a;
        if (s.b >= 0)
            out << " and " << s.b;
        break;
    }
    return out.str();
}

std::vector<Step> randomSteps(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Weights of the kinds, in the order of Step::Kind.
    const int weights[] = {14, 5, 22, 9, 5, 5, 6, 16, 12, 6};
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
        s.b = pick(64);
        s.c = pick(1 << 20);
        s.value = kValues[pick(static_cast<int>(std::size(kValues)))];
        if (s.kind == Step::Click)
            s.a = pick(kListColumnCount);
        if (s.kind == Step::Option)
            s.a = pick(3);
        if (s.kind == Step::Transaction)
            s.value = 1.0 + pick(8);
        if ((s.kind == Step::Paste || s.kind == Step::Delete) && pick(2) == 0)
            s.b = -1;
        steps.push_back(s);
    }
    return steps;
}

// The host of the program: the document compares by the list view's own settings.
class WalkHost : public testsupport::FakePortfolioHost {
public:
    const ListViewSettingsSource* view = nullptr;
    ListViewSettings listViewSettings() const override {
        return view ? view->listViewSettings() : FakePortfolioHost::listViewSettings();
    }
};

// The list view, remembering the rows each sort starts from.
class WalkedView : public CWPapierLView {
public:
    std::vector<ItemPos> base;

    void clickColumn(int column) {
        base = model().items();
        OnColumnClick(column);
    }

protected:
    void OnRefresh(const ViewChanges& changes) override {
        const CWPapierDoc* doc = GetDocument();
        bool full = changes.all || !doc;
        std::vector<ItemPos> added;
        for (const std::int64_t hint : changes.hints) {
            const auto pos = static_cast<ItemPos>(hint);
            if (!doc || !doc->GetItem(pos))
                full = true;
            else if (rowOf(pos) < 0)
                added.push_back(pos);
        }
        if (full) {
            base.clear();
            for (ItemPos pos = doc ? doc->GetHeadPosition() : kNoItemPos; pos != kNoItemPos;) {
                const ItemPos at = pos;
                if (!doc->GetNextItem(pos))
                    break;
                base.push_back(at);
            }
        } else {
            base = model().items();
            std::sort(added.begin(), added.end());
            base.insert(base.end(), added.begin(), added.end());
        }
        CWPapierLView::OnRefresh(changes);
    }
};

// A portfolio shown in the list, made anew for every run of a walk.
class World {
public:
    explicit World(const std::filesystem::path& dir) : services(dir / "settings.conf") {
        clock.set(std::chrono::system_clock::from_time_t(*kNow.toTimeT()));
        services.clock->set(std::chrono::system_clock::from_time_t(*kNow.toTimeT()));
        doc = std::make_unique<CWPapierDoc>(&host);
        doc->OnNewDocument();
        cash = doc->FindCashAccountItem();
        history = doc->FindInvestmentHistoryItem();
        names = {"Alpha",
                 "alpha",
                 "Beta",
                 "Zeta",
                 "Middle",
                 doc->GetItemName(cash) + " B",
                 doc->GetItemName(history) + " B",
                 "\xC3\x96ko-Fonds",
                 "K\xC3\xB6lner",
                 "kurzl\xC3\xA4ufer",
                 "Westfalen"};

        const ItemPos alpha = addItem("Alpha", "Shares", {{-72, 70.0}, {-48, 71.0}, {-24, 72.0}});
        const ItemPos beta = addItem("Beta", "Shares", {{-50, 229.4}, {-26, 229.4}});
        const ItemPos zeta = addItem("Zeta", "Funds", {{-30, 26.06}, {-5, 26.06}});
        addItem("alpha", "", {{-24, 72.0}});
        const ItemPos gamma = addItem("Gamma", "Funds", {{-24, 3.0}});
        const ItemPos delta = addItem("Delta", "", {{-10, 5.0}});
        addItem("Epsilon", "Shares", {});
        const ItemPos kappa = addItem("Kappa", "", {{-2, 1.0}});
        const ItemPos mu = addItem("Mu", "", {{-400 * 24, 8.0}, {-2, 9.0}});
        formula(beta, "x/4", alpha, 0, beta, 0);
        formula(gamma, "0/0", gamma, 0, gamma, 0);
        formula(delta, "x*y", history, 0, beta, 2);
        formula(kappa, "x", zeta, 1, kappa, 0);
        formula(mu, "x+1", alpha, 3, mu, 0);
        for (const auto& [pos, units] : {std::pair{alpha, 10.0}, std::pair{zeta, 5.0}, std::pair{beta, 3.0}}) {
            const OleDate date = secondsFrom(kNow, -100 * 3600.0);
            doc->AddTransaction(pos, CTransaction(CTransaction::kBuy, date, units, 50.0, 0.0, 0, false, date, ""));
        }

        view = std::make_unique<WalkedView>();
        host.view = view.get();
        view->setServices(services.bundle());
        view->attachDocument(doc.get());
        view->resize(1250, 400);
        view->show();
        view->OnInitialUpdate();
        settle();
    }
    ~World() {
        host.view = nullptr;
        view.reset();
        doc.reset();
    }

    // The rows the last sort started from, sorted stably by the document's pairwise comparison;
    // where the locale collates names, names compare by collation keys made now for the names as
    // they are (the document compares them by their codes).
    std::vector<ItemPos> referenceOrder(int column, bool reverse) const {
        const NameCollation collation;
        if (collation.byCodes())
            return testsupport::pairwiseOrder(*doc, view->base, column, reverse);
        const ListViewSettings settings = host.listViewSettings();
        const OleDate now = OleDate::GetCurrentTime();
        const auto keyOf = [&](ItemPos pos) {
            const CWPapier& item = *doc->GetItem(pos);
            return makeRowSortKey(item.GetSortKey(column, settings.m_bProcentualValue, settings.m_nTimeFrameDays, now),
                                  item.m_strName, collation);
        };
        std::vector<ItemPos> order = view->base;
        std::stable_sort(order.begin(), order.end(), [&](ItemPos a, ItemPos b) {
            const int result = compareRowKeys(keyOf(a), keyOf(b), column);
            return reverse ? result > 0 : result < 0;
        });
        return order;
    }

    std::vector<ItemPos> items() const { return testsupport::itemsInListOrder(*doc); }
    ItemPos itemAt(int index) const { return testsupport::itemPicked(*doc, index); }
    bool ordinary(ItemPos pos) const { return pos != cash && pos != history; }

    // Runs the events the step left (refreshes, the selection check and what they cause).
    void settle() {
        for (int round = 0; round < 20; ++round) {
            QApplication::processEvents();
            if (!view->flushPending() && round >= 2)
                break;
        }
    }

    void apply(const Step& s) {
        switch (s.kind) {
        case Step::Click:
            view->clickColumn(s.a);
            break;
        case Step::Option:
            if (s.a == 2) {
                view->runCommand(ID_TIMEFRAME_FIRST + static_cast<unsigned>(s.b % 9));
                break;
            }
            // As the frame's commands: the list's option changes, then every view is told.
            if (s.a == 0)
                view->options().m_bProcentualValue = !view->options().m_bProcentualValue;
            else
                view->options().m_nDecimalCases = s.b % 7;
            doc->UpdateAllViews(nullptr, 0);
            break;
        case Step::Arrival: {
            const ItemPos pos = itemAt(s.a);
            if (!ordinary(pos))
                break;
            doc->SetDownloadInProgress(pos);
            auto record = std::make_unique<DownloadStatus>();
            record->m_posItem = pos;
            record->m_nStatus = DOWNLOAD_FINISHED;
            record->m_szName = doc->GetItemName(pos);
            record->m_pKurs = std::make_unique<CKurs>(quotationDate(s.b, true), closeOf(s));
            view->OnDownloadStatus(std::move(record));
            break;
        }
        case Step::Typed: {
            const ItemPos pos = itemAt(s.a);
            if (pos != cash)
                doc->AddQuotationToItem(pos, CKurs(quotationDate(s.b, false), closeOf(s)), false, true);
            break;
        }
        case Step::EditQuotation:
        case Step::DeleteQuotation: {
            const ItemPos pos = itemAt(s.a);
            const int count = doc->GetItem(pos)->GetQuotationCount();
            if (pos == cash || count == 0)
                break;
            const int index = s.b % count;
            if (s.kind == Step::DeleteQuotation) {
                doc->DeleteQuotation(pos, index);
            } else {
                CKurs q = *doc->GetItem(pos)->GetQuotationAt(index);
                q.m_dClose = s.value;
                doc->ReplaceQuotation(pos, index, q);
            }
            break;
        }
        case Step::Transaction: {
            const ItemPos pos = itemAt(s.a);
            if (!ordinary(pos))
                break;
            const OleDate date = secondsFrom(kNow, -3600.0 * (1 + s.c % 200));
            const CTransaction t(s.b == 2 ? CTransaction::kSell : CTransaction::kBuy, date, s.value, 20.0, 0.0, 0,
                                 false, date, "");
            doc->AddTransaction(pos, t);
            if (s.b == 1)
                doc->AddCashAccountTransaction(t, doc->GetItemName(pos), false);
            break;
        }
        case Step::Properties: {
            const ItemPos pos = itemAt(s.a);
            if (!ordinary(pos))
                break;
            ItemProperties p = ItemPropertiesOf(*doc->GetItem(pos));
            const int picks = s.c;
            switch (s.b % 4) {
            case 0:
                p.m_strName = names[static_cast<std::size_t>(picks) % names.size()];
                break;
            case 1:
                p.m_strCategory = kCategories[picks % std::size(kCategories)];
                break;
            default:
                p.m_strFormula = kFormulas[picks % std::size(kFormulas)];
                p.m_pFormulaItemX = doc->GetItem(itemAt(picks / 8 % 64));
                p.m_nFormulaValueX = picks / 512 % 4;
                p.m_pFormulaItemY = doc->GetItem(itemAt(picks / 2048 % 64));
                p.m_nFormulaValueY = picks / 131072 % 4;
                break;
            }
            doc->SetItemProperties(pos, p);
            break;
        }
        case Step::Paste:
        case Step::Delete: {
            std::vector<ItemPos> chosen{itemAt(s.a)};
            if (s.b >= 0)
                chosen.push_back(itemAt(s.b));
            if (s.kind == Step::Delete) {
                std::erase_if(chosen, [&](ItemPos pos) { return !ordinary(pos); });
                // A few ordinary items always stay.
                if (chosen.empty() || doc->GetItemCount() < 7)
                    break;
            } else if (doc->GetItemCount() >= 40) {
                break; // the portfolio stays small: the walk is about orders of steps, not sizes
            }
            view->DeselectAll();
            for (const ItemPos pos : chosen)
                view->SelectItem(pos);
            if (s.kind == Step::Paste) {
                view->OnEditCopy();
                view->OnEditPaste();
            } else {
                services.boxes->answer({IDYES});
                view->OnDeleteItems();
            }
            break;
        }
        }
        settle();
    }

    // What differs between the rows shown and a computation from scratch; empty when nothing.
    std::string check() const {
        std::ostringstream out;
        const std::vector<ItemPos> shown = view->model().items();
        std::vector<ItemPos> expectedSet = items();
        std::vector<ItemPos> shownSet = shown;
        std::sort(expectedSet.begin(), expectedSet.end());
        std::sort(shownSet.begin(), shownSet.end());
        if (shownSet != expectedSet) {
            out << "the rows are not the document's items";
            return out.str();
        }
        const ListRowContext context = listRowContext(view->options(), kNow);
        for (const ItemPos pos : shown) {
            const ListRow row = buildListRow(*doc->GetItem(pos), context);
            for (int column = 0; column < kListColumnCount; ++column) {
                const std::string text = view->cellText(pos, column).toStdString();
                if (text != row.texts[static_cast<std::size_t>(column)])
                    out << "\"" << doc->GetItemName(pos) << "\", column " << column << ": shows \"" << text
                        << "\", is \"" << row.texts[static_cast<std::size_t>(column)] << "\"\n";
            }
            if (view->rowIcon(pos) != row.icon)
                out << "\"" << doc->GetItemName(pos) << "\": icon " << view->rowIcon(pos) << ", is " << row.icon
                    << "\n";
        }
        const int column = view->m_nSortColumn;
        const bool reverse = view->m_bSortReverse;
        const std::vector<ItemPos> sorted = referenceOrder(column, reverse);
        if (sorted != shown) {
            out << "sorted by column " << column << (reverse ? " reversed" : "") << ", the rows stand\n  ";
            for (const ItemPos pos : shown)
                out << "\"" << doc->GetItemName(pos) << "\" ";
            out << "\nwhere a full sort puts them\n  ";
            for (const ItemPos pos : sorted)
                out << "\"" << doc->GetItemName(pos) << "\" ";
            out << "\n";
        }
        return out.str();
    }

private:
    struct Quote {
        int hours;
        double close;
    };
    ItemPos addItem(const std::string& name, const std::string& category, std::initializer_list<Quote> quotes) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = name;
        item->m_strCategory = category;
        for (const Quote& q : quotes)
            item->AddQuotation(CKurs(secondsFrom(kNow, q.hours * 3600.0), q.close), false);
        return doc->AddItem(std::move(item));
    }
    void formula(ItemPos pos, const char* text, ItemPos x, int kindX, ItemPos y, int kindY) {
        CWPapier& item = *doc->GetItem(pos);
        item.m_strFormula = text;
        item.m_pFormulaItemX = doc->GetItem(x);
        item.m_nFormulaValueX = kindX;
        item.m_pFormulaItemY = doc->GetItem(y);
        item.m_nFormulaValueY = kindY;
    }
    // Dates of new quotations: hours back from now (a download's are recent), or within half a
    // second of another item's newest date, so that "Last Update" ties.
    OleDate quotationDate(int pick, bool recent) const {
        if (pick % 3 == 0) {
            OleDate newest;
            const CWPapier* other = doc->GetItem(itemAt(pick / 3));
            if (other && other->GetLastQuotationDate(newest))
                return secondsFrom(newest, (pick % 5 - 2) * 0.2);
        }
        return secondsFrom(kNow, -3600.0 * (recent ? pick % 6 : pick % 60) - 60.0 * (pick % 7));
    }
    // The close of a step: its value, or another item's newest close (a tie).
    double closeOf(const Step& s) const {
        if (s.c % 4 != 0)
            return s.value;
        CKurs newest;
        const CWPapier* other = doc->GetItem(itemAt(s.c / 4));
        return other && other->GetLastQuotation(newest) ? newest.m_dClose : s.value;
    }

public:
    FixedClock clock;
    ScopedClock scopedClock{clock};
    testsupport::FakeServices services;
    WalkHost host;
    std::unique_ptr<CWPapierDoc> doc;
    std::unique_ptr<WalkedView> view;
    ItemPos cash = kNoItemPos;
    ItemPos history = kNoItemPos;
    std::vector<std::string> names;
};

using Failure = testsupport::WalkFailure;

// Runs the walk on a new portfolio; `log` (when given) gets each step as done, with the names of
// the items it picked.
std::optional<Failure> run(const std::filesystem::path& dir, const std::vector<Step>& steps,
                           std::vector<std::string>* log = nullptr) {
    World world(dir);
    if (std::string what = world.check(); !what.empty())
        return Failure{0, "before the first step: " + what};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (log) {
            const Step& s = steps[i];
            std::string line = describe(s);
            if (s.kind != Step::Click && s.kind != Step::Option) {
                line += " (\"" + world.doc->GetItemName(world.itemAt(s.a)) + "\"";
                if ((s.kind == Step::Paste || s.kind == Step::Delete) && s.b >= 0)
                    line += ", \"" + world.doc->GetItemName(world.itemAt(s.b)) + "\"";
                line += ")";
            }
            log->push_back(std::move(line));
        }
        world.apply(steps[i]);
        if (std::string what = world.check(); !what.empty())
            return Failure{i + 1, what};
    }
    return std::nullopt;
}

class ListViewWalk : public testsupport::TempDirTest, public testing::WithParamInterface<int> {};

TEST_P(ListViewWalk, RowsAgreeWithAFreshComputationAfterEveryStep) {
    const int length = testsupport::walkParameter("CORVANA_LISTVIEW_WALK_STEPS", 300);
    const auto seed = static_cast<std::uint32_t>(GetParam());
    const std::vector<Step> steps = randomSteps(seed, length);
    // A long walk, and the shrinking of a failing one, may take longer than a test usually does.
    const testsupport::HangLimit limit(testsupport::sanitizerScaled(std::chrono::milliseconds(60000 + 400 * length)),
                                       "a walk of the list view");
    // Even seeds in de_DE, where the names' collation keys decide name ties.
    const testsupport::UserLocaleScope locale(seed % 2 == 0 ? "de_DE.UTF-8" : "C");
    ASSERT_TRUE(locale.active) << "scripts/install-deps generates de_DE.UTF-8";
    testsupport::checkWalk(
        seed, steps, [&](const std::vector<Step>& s, std::vector<std::string>* log) { return run(dir(), s, log); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListViewWalk,
                         testing::Range(1, 1 + testsupport::walkParameter("CORVANA_LISTVIEW_WALK_SEEDS", 3)));

} // namespace
