// Seeded walks of real operations on the chart pane below a real list view: one item, several
// (the comparison) or none selected; quotations typed, downloaded, imported, edited, transformed,
// deleted one by one, by the day and all; transactions added and deleted; the investment history
// rebuilt; the chart's properties of an item (colour, name, interval, grid, value labels, break-even
// line, transaction marks); the comparison's limits and grid; the mouse marking a point or an
// interval, zooming into it and out; resizes, some too small for a chart; the list sorted and its
// display options changed; items pasted and deleted while shown; the portfolio saved and opened
// again; the clock moving on; the desktop's colours changing. Half of the item steps act on the
// item the list has current, so that the item shown changes often. After every step the chart the
// pane keeps (its image, its drawn points, its layout) is compared with the one a chart pane made
// anew on the same document, selection, settings and size draws, pixel for pixel, and the status
// text the pane left with the texts its marks give on the fresh points. A failing walk is shrunk
// to its shortest failing sequence of steps, which the failure prints.
//
// CORVANA_CHART_WALK_SEEDS and CORVANA_CHART_WALK_STEPS run more and longer walks (the chart_walks
// target of the build runs many).

#include "controls/WinGdi.h"
#include "dialogs/WPPropertiesSheet.h"
#include "platform/Clock.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/QuotationImport.h"
#include "retrieval/download.h"
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/HangWatch.h"
#include "support/RandomWalk.h"
#include "support/Sanitizer.h"
#include "support/TestEnv.h"
#include "views/GraphView.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTest>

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

const OleDate kNow(2024, 5, 15, 10, 0, 0); // a Wednesday

OleDate secondsFrom(const OleDate& date, double seconds) {
    return OleDate(date.m_dt + seconds / 86400.0);
}

// One step of a walk. Items are picked by index into the document's order (modulo the count as it
// stands), so a step means something whatever steps before it were left out.
struct Step {
    enum Kind {
        SelectOne,       // a: item
        SelectMany,      // a, b, c: items (c < 0: two)
        SelectNone,      //
        Typed,           // a: item; b: date (see quotationDate); value: close
        Download,        // a: item; b: minutes back; value: close
        Import,          // a: item; b: first day back; c: days
        EditQuotation,   // a: item; b: quotation index; value: the new close
        DeleteQuotation, // a: item; b: quotation index
        DeleteDay,       // a: item; b: quotation index whose day goes
        Transaction,     // a: item; b: 0 buy, 1 sell, 2 dividend, 3 delete one; c: date or index
        Properties,      // a: item; b: what; c: picks
        Comparison,      // b: what; c: picks
        Mouse,           // a: 0 point, 1 interval, 2 leave; b, c: points
        Zoom,            // a: 0 in, 1 out
        Resize,          // b, c: size
        Paste,           // a, b: items copied (b < 0: a alone)
        Delete,          // a, b: items deleted (b < 0: a alone)
        Clock,           // b: hours on
        Sort,            // a: column the list is sorted by
        ListOption,      // a: 0 percent on/off, 1 time frame command b % 9
        Transform,       // a: item; b, c: first and last quotation; formula by value
        History,         // the investment history rebuilt
        DeleteAll,       // a: item whose quotations all go
        Palette,         // the system's colours change (and change back)
        Reopen,          // the portfolio saved and opened again
    };
    Kind kind = SelectOne;
    int a = 0;
    int b = 0;
    int c = 0;
    double value = 0.0;
    bool onShown = false; // the step acts on the list's current item instead of item a, when it has one
};

const char* const kKindNames[] = {"select one",
                                  "select several",
                                  "select none",
                                  "quotation typed",
                                  "download",
                                  "import",
                                  "quotation edited",
                                  "quotation deleted",
                                  "day deleted",
                                  "transaction",
                                  "properties",
                                  "comparison limits",
                                  "mouse",
                                  "zoom",
                                  "resize",
                                  "copy and paste",
                                  "delete",
                                  "clock",
                                  "sort",
                                  "list option",
                                  "transform",
                                  "history rebuilt",
                                  "all quotations deleted",
                                  "palette",
                                  "saved and opened again"};
const double kValues[] = {71.835, 18.75, 57.35, 126.06, 0.0, 12.0, 0.001, 500.0, 100.0};
const std::uint32_t kColours[] = {RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 0), RGB(255, 255, 255)};

std::string describe(const Step& s) {
    std::ostringstream out;
    out << kKindNames[s.kind] << " (a " << s.a << ", b " << s.b << ", c " << s.c << ", value " << s.value
        << (s.onShown ? ", on the current item" : "") << ")";
    return out.str();
}

std::vector<Step> randomSteps(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Weights of the kinds, in the order of Step::Kind.
    const int weights[] = {16, 8, 3, 10, 8, 3, 6, 5, 3, 6, 10, 5, 10, 5, 4, 3, 3, 3, 5, 3, 3, 2, 1, 2, 1};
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
        s.b = pick(1024);
        s.c = pick(1 << 20);
        s.value = kValues[pick(static_cast<int>(std::size(kValues)))];
        s.onShown = pick(2) == 0;
        if (s.kind == Step::Sort)
            s.a = pick(kListColumnCount);
        if (s.kind == Step::SelectMany && pick(2) == 0)
            s.c = -1;
        if ((s.kind == Step::Paste || s.kind == Step::Delete) && pick(2) == 0)
            s.b = -1;
        steps.push_back(s);
    }
    return steps;
}

// The host of the program: the document asks the chart pane whether it shows an item, as the
// program's host does.
class WalkHost : public testsupport::FakePortfolioHost {
public:
    CGraphView* graph = nullptr;
    const ListViewSettingsSource* list = nullptr;
    DocumentObserver* chartView() const override { return graph ? graph->chartView() : nullptr; }
    bool isItemShownInChart(ItemPos pos) const override { return graph && graph->isItemShownInChart(pos); }
    ListViewSettings listViewSettings() const override {
        return list ? list->listViewSettings() : FakePortfolioHost::listViewSettings();
    }
};

// A portfolio shown in the list with the chart below it, made anew for every run of a walk.
class World {
public:
    explicit World(const std::filesystem::path& dir) : m_dir(dir), services(dir / "settings.conf") {
        setClock(kNow);
        doc = std::make_unique<CWPapierDoc>(&host);
        doc->OnNewDocument();
        cash = doc->FindCashAccountItem();
        history = doc->FindInvestmentHistoryItem();

        const ItemPos alpha = addItem("Alpha", kColours[0], 40, 7.0, 100.0);
        const ItemPos beta = addItem("Beta", kColours[1], 25, 3.0, 60.0);
        addItem("Gamma", kColours[2], 1, 1.0, 10.0);
        addItem("Delta", kColours[3], 0, 1.0, 1.0);
        const ItemPos eps = addItem("Epsilon", kColours[0], 12, 30.0, 5.0);
        CWPapier& b = *doc->GetItem(beta);
        b.m_bBreakEvenLine = 1;
        b.m_dBreakEven = 62.0;
        b.m_nGraphValues = 3;
        CWPapier& e = *doc->GetItem(eps);
        e.m_nGraphValues = 1;
        e.m_nAxisValues = 1;
        e.m_bGrid = 0;
        for (const auto& [pos, units] : {std::pair{alpha, 10.0}, std::pair{beta, 5.0}}) {
            const OleDate date = secondsFrom(kNow, -100 * 86400.0);
            doc->AddTransaction(pos, CTransaction(CTransaction::kBuy, date, units, 50.0, 0.0, 0, false, date, ""));
        }
        doc->RecomputeSumInvestValueHistory();

        list = std::make_unique<CWPapierLView>();
        graph = std::make_unique<CGraphView>();
        host.list = list.get();
        host.graph = graph.get();
        list->setServices(services.bundle());
        list->attachDocument(doc.get());
        list->resize(900, 300);
        list->show();
        graph->setServices(services.bundle());
        graph->LoadSettings();
        graph->attachDocument(doc.get());
        GraphViewLinks links = linksTo(*list, false);
        links.listView = list.get();
        links.setStatusText = [this](const std::string& text) { status = text; };
        graph->setLinks(std::move(links));
        graph->resize(520, 260);
        graph->show();
        list->OnInitialUpdate();
        graph->OnInitialUpdate();
        settle();
    }
    ~World() {
        QApplication::setPalette(m_palette);
        host.graph = nullptr;
        host.list = nullptr;
        graph.reset();
        list.reset();
        doc.reset();
    }

    std::vector<ItemPos> items() const { return testsupport::itemsInListOrder(*doc); }
    ItemPos itemAt(int index) const { return testsupport::itemPicked(*doc, index); }
    bool ordinary(ItemPos pos) const { return pos != cash && pos != history; }

    // Runs the events the step left (refreshes, the selection check, the chart's extra paint).
    void settle() {
        for (int round = 0; round < 20; ++round) {
            QApplication::processEvents();
            if (!list->flushPending() && !graph->flushPending() && round >= 2)
                break;
        }
    }

    // The item a step acts on.
    ItemPos itemOf(const Step& s) const {
        const ItemPos current = list->selection().m_posCurrentItem;
        return s.onShown && current != kNoItemPos && doc->GetItem(current) ? current : itemAt(s.a);
    }

    void apply(const Step& s) {
        const ItemPos pos = itemOf(s);
        switch (s.kind) {
        case Step::SelectOne:
            select({pos});
            break;
        case Step::SelectMany: {
            std::vector<ItemPos> chosen{pos, itemAt(s.b)};
            if (s.c >= 0)
                chosen.push_back(itemAt(s.c));
            select(chosen);
            break;
        }
        case Step::SelectNone:
            select({});
            break;
        case Step::Typed:
            if (pos != cash)
                doc->AddQuotationToItem(pos, CKurs(quotationDate(s.b), s.value), false, true);
            break;
        case Step::Download: {
            if (!ordinary(pos))
                break;
            doc->SetDownloadInProgress(pos);
            auto record = std::make_unique<DownloadStatus>();
            record->m_posItem = pos;
            record->m_nStatus = DOWNLOAD_FINISHED;
            record->m_szName = doc->GetItemName(pos);
            record->m_pKurs = std::make_unique<CKurs>(secondsFrom(now(), -60.0 * (s.b % 400)), s.value);
            list->OnDownloadStatus(std::move(record));
            break;
        }
        case Step::Import:
            importDays(pos, s);
            break;
        case Step::EditQuotation:
        case Step::DeleteQuotation:
        case Step::DeleteDay: {
            const int count = doc->GetItem(pos)->GetQuotationCount();
            if (pos == cash || count == 0)
                break;
            const int index = s.b % count;
            CKurs q = *doc->GetItem(pos)->GetQuotationAt(index);
            if (s.kind == Step::DeleteQuotation) {
                doc->DeleteQuotation(pos, index);
            } else if (s.kind == Step::DeleteDay) {
                const OleDate day(q.m_dtDate.GetYear(), q.m_dtDate.GetMonth(), q.m_dtDate.GetDay(), 0, 0, 0);
                doc->DeleteQuotationInterval(pos, day,
                                             OleDate(day.GetYear(), day.GetMonth(), day.GetDay(), 23, 59, 59));
            } else {
                q.m_dClose = s.value;
                doc->ReplaceQuotation(pos, index, q);
            }
            break;
        }
        case Step::Transaction: {
            if (!ordinary(pos))
                break;
            if (s.b % 4 == 3) {
                const int count = doc->GetItem(pos)->GetTransactionCount();
                if (count > 0)
                    doc->DeleteTransaction(pos, s.c % count);
                break;
            }
            const OleDate date = secondsFrom(now(), -86400.0 * (s.c % 300) - 3600.0 * (s.c % 7));
            const int type = s.b % 4 == 0   ? CTransaction::kBuy
                             : s.b % 4 == 1 ? CTransaction::kSell
                                            : CTransaction::kDividend;
            doc->AddTransaction(
                pos, CTransaction(type, date, 1.0 + s.c % 5, s.value > 0.0 ? s.value : 20.0, 0.0, 0, false, date, ""));
            break;
        }
        case Step::Properties:
            properties(pos, s);
            break;
        case Step::Comparison: {
            // As the frame's command: the settings change, then every view but the list is told.
            GraphViewSettings& settings = graph->settings();
            const int p = s.c;
            switch (s.b % 4) {
            case 0:
                settings.m_bBegin = !settings.m_bBegin;
                settings.setBeginDate(secondsFrom(kNow, -86400.0 * (p % 400)));
                break;
            case 1:
                settings.m_bEnd = !settings.m_bEnd;
                settings.setEndDate(secondsFrom(kNow, -86400.0 * (p % 300)));
                break;
            case 2:
                settings.m_bGrid = !settings.m_bGrid;
                break;
            default:
                settings.setBeginDate(secondsFrom(kNow, -86400.0 * (p % 200)));
                break;
            }
            doc->UpdateAllViews(list.get(), 0);
            break;
        }
        case Step::Mouse:
            mouse(s);
            break;
        case Step::Zoom:
            graph->runCommand(s.a % 2 == 0 ? ID_ZOOM_IN : ID_ZOOM_OUT);
            break;
        case Step::Resize:
            // Now and then too small for a chart.
            if (s.b % 8 == 0)
                graph->resize(10 + s.c % 120, 10 + s.c / 120 % 80);
            else
                graph->resize(200 + s.b % 500, 60 + s.c % 300);
            break;
        case Step::Paste:
        case Step::Delete: {
            std::vector<ItemPos> chosen{pos};
            if (s.b >= 0)
                chosen.push_back(itemAt(s.b));
            if (s.kind == Step::Delete) {
                std::erase_if(chosen, [&](ItemPos p) { return !ordinary(p); });
                if (chosen.empty() || doc->GetItemCount() < 6)
                    break;
            } else if (doc->GetItemCount() >= 20) {
                break;
            }
            select(chosen);
            if (s.kind == Step::Paste) {
                list->OnEditCopy();
                list->OnEditPaste();
            } else {
                services.boxes->answer({IDYES});
                list->OnDeleteItems();
            }
            break;
        }
        case Step::Clock:
            setClock(secondsFrom(now(), 3600.0 * (1 + s.b % 48)));
            break;
        case Step::Sort:
            list->OnColumnClick(s.a);
            break;
        case Step::ListOption:
            if (s.a % 2 == 1) {
                list->runCommand(ID_TIMEFRAME_FIRST + static_cast<unsigned>(s.b % 9));
                break;
            }
            // As the frame's command: the list's option changes, then every view but the chart is
            // told (the chart does not show it).
            list->options().m_bProcentualValue = !list->options().m_bProcentualValue;
            doc->UpdateAllViews(graph.get(), 0);
            break;
        case Step::Transform: {
            const int count = doc->GetItem(pos)->GetQuotationCount();
            if (!ordinary(pos) || count == 0)
                break;
            const int first = s.b % count;
            const int last = first + s.c % (count - first);
            doc->ApplyFunction(pos, first, last, s.value > 100.0 ? "x/2" : "x*2+1");
            break;
        }
        case Step::History:
            doc->RecomputeSumInvestValueHistory();
            break;
        case Step::DeleteAll:
            if (pos != cash)
                doc->DeleteAllQuotations(pos);
            break;
        case Step::Palette: {
            // As a change of the desktop's colours: the application's palette, window background
            // first.
            QPalette palette = m_palette;
            if (QApplication::palette().color(QPalette::Base) == m_palette.color(QPalette::Base))
                palette.setColor(QPalette::Base, QColor(40, 44, 52));
            QApplication::setPalette(palette);
            break;
        }
        case Step::Reopen: {
            const std::filesystem::path file = m_dir / "walk.cvr";
            if (!doc->OnSaveDocument(file) || !doc->OnOpenDocument(file))
                ADD_FAILURE() << "the portfolio could not be saved and opened again";
            cash = doc->FindCashAccountItem();
            history = doc->FindInvestmentHistoryItem();
            // As the frame shows a newly opened document.
            list->OnInitialUpdate();
            graph->OnInitialUpdate();
            break;
        }
        }
        settle();
    }

    // What differs between the chart the pane keeps and one drawn from scratch; empty when nothing.
    std::string check() {
        std::ostringstream out;
        const QImage kept = graph->chartImage().copy();
        const std::vector<ChartPoint> keptPoints = graph->state().m_pPoints;
        const ChartLayout keptLayout = graph->layout();

        // A pane made anew on the same document, selection, settings and size. It tells the other
        // views nothing: the pane under test and the list must find every change by themselves.
        CGraphView fresh;
        fresh.setServices(services.bundle());
        fresh.settings() = graph->settings();
        fresh.setLinks(linksTo(*list, true));
        fresh.resize(graph->size());
        // Initialised before it has the document, so that its first update tells no other view.
        fresh.OnInitialUpdate();
        fresh.attachDocument(doc.get());
        fresh.OnUpdate(nullptr, 0);
        fresh.flush();
        const QImage drawn = fresh.chartImage().copy();
        const std::vector<ChartPoint>& points = fresh.state().m_pPoints;

        if (keptLayout.content != fresh.layout().content)
            out << "the pane shows content " << static_cast<int>(keptLayout.content) << ", is "
                << static_cast<int>(fresh.layout().content) << "\n";
        if (keptLayout.title != fresh.layout().title)
            out << "the title is \"" << keptLayout.title << "\", is \"" << fresh.layout().title << "\"\n";
        if (keptPoints.size() != points.size()) {
            out << "the pane has " << keptPoints.size() << " points, is " << points.size() << "\n";
        } else {
            for (std::size_t i = 0; i < points.size(); ++i) {
                const ChartPoint& k = keptPoints[i];
                const ChartPoint& p = points[i];
                if (k.x != p.x || k.y != p.y || k.value != p.value || k.date.m_dt != p.date.m_dt) {
                    out << "point " << i << " is (" << k.x << "," << k.y << ") " << k.value << ", is (" << p.x << ","
                        << p.y << ") " << p.value << "\n";
                    break;
                }
            }
        }
        if (kept.size() != drawn.size()) {
            out << "the image is " << kept.width() << "x" << kept.height() << ", is " << drawn.width() << "x"
                << drawn.height() << "\n";
        } else if (kept != drawn) {
            int differ = 0;
            QPoint first(-1, -1);
            for (int y = 0; y < kept.height(); ++y)
                for (int x = 0; x < kept.width(); ++x)
                    if (kept.pixel(x, y) != drawn.pixel(x, y)) {
                        if (differ++ == 0)
                            first = QPoint(x, y);
                    }
            out << differ << " pixels differ, the first at (" << first.x() << "," << first.y() << ")\n";
        }

        // The status text the pane left: empty, or the text of one of its marks (the interval, the
        // point under the cursor) on the fresh points. The mouse's protocol decides which mark speaks
        // and when the text is emptied; a text must never tell of values or marks no longer shown.
        const GraphViewState& st = graph->state();
        std::vector<std::string> expected{std::string()};
        const auto inRange = [&](int i) { return i >= 0 && i < static_cast<int>(points.size()); };
        if (st.IsIntervalMarked()) {
            const std::string text = intervalStatusText(points, st.m_nIntervalStart, st.m_nIntervalEnd);
            if (!text.empty())
                expected.push_back(text);
        }
        if (inRange(st.m_nCursorDrawn))
            expected.push_back(pointStatusText(points[static_cast<std::size_t>(st.m_nCursorDrawn)]));
        if (std::find(expected.begin(), expected.end(), status) == expected.end())
            out << "the status text is \"" << status << "\", is \"" << expected.back() << "\"\n";
        return out.str();
    }

    std::string describeItems() const {
        std::ostringstream out;
        for (const ItemPos pos : items())
            out << "\"" << doc->GetItemName(pos) << "\" ";
        return out.str();
    }

private:
    // The links a main frame gives a chart pane below `view`; with `fromRows` the chart items are
    // taken from the list's rows as they stand (the selected rows in row order, without the cash
    // account when more than one is selected) instead of the selection the list keeps.
    static GraphViewLinks linksTo(CWPapierLView& view, bool fromRows) {
        GraphViewLinks links;
        CWPapierLView* v = &view;
        links.currentItem = [v] { return v->selection().m_posCurrentItem; };
        if (!fromRows) {
            links.chartItems = [v] { return v->GetChartItemsCopy(); };
            return links;
        }
        links.chartItems = [v] {
            std::vector<int> rows;
            for (const QModelIndex& index : v->GetListCtrl().selectionModel()->selectedRows())
                rows.push_back(index.row());
            std::sort(rows.begin(), rows.end());
            const auto* doc = static_cast<const CWPapierDoc*>(v->GetDocument());
            std::vector<ItemPos> items;
            for (const int row : rows)
                if (const ItemPos pos = v->model().itemAt(row); doc->GetItem(pos))
                    items.push_back(pos);
            if (items.size() > 1)
                std::erase_if(items, [doc](ItemPos pos) { return pos == doc->FindCashAccountItem(); });
            return items;
        };
        return links;
    }

    OleDate now() const { return OleDate::GetCurrentTime(); }
    void setClock(const OleDate& at) {
        const auto t = std::chrono::system_clock::from_time_t(*at.toTimeT());
        clock.set(t);
        services.clock->set(t);
    }

    void select(const std::vector<ItemPos>& chosen) {
        list->DeselectAll();
        for (const ItemPos pos : chosen)
            list->SelectItem(pos);
    }

    // Closes every `step` days back from now, the newest `count - 1` steps ago.
    ItemPos addItem(const std::string& name, std::uint32_t colour, int count, double step, double base) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = name;
        item->m_crColor = colour;
        item->m_bGrid = 1;
        item->m_bTransactionMarks = 1;
        for (int i = 0; i < count; ++i) {
            const OleDate date = secondsFrom(kNow, -86400.0 * step * (count - i));
            item->AddQuotation(CKurs(date, base + (i % 7) * 3.0 - (i % 3)), false);
        }
        return doc->AddItem(std::move(item));
    }

    // A new quotation's date: days and hours back from now.
    OleDate quotationDate(int pick) const { return secondsFrom(now(), -86400.0 * (pick % 300) - 3600.0 * (pick % 5)); }

    void importDays(ItemPos pos, const Step& s) {
        if (!ordinary(pos))
            return;
        const std::filesystem::path file = m_dir / "history.csv";
        {
            std::ofstream out(file, std::ios::trunc);
            out << "Date,Open,High,Low,Close,Volume\n";
            const OleDate first = secondsFrom(now(), -86400.0 * (s.b % 300));
            for (int day = 0; day <= s.c % 6; ++day) {
                const OleDate d = secondsFrom(first, 86400.0 * day);
                const double close = kValues[(s.c / 6 + day) % std::size(kValues)] + 1.0;
                out << d.Format("%d-%m-%Y") << "," << close << "," << close << "," << close << "," << close << ",100\n";
            }
        }
        const QuotationImportRules rules = MakeQuotationImportRules(
            "[&day]-[&month]-[&year],[&quotation_open],[&quotation_high],[&quotation_low],[&quotation_close],"
            "[&volume]",
            "", "", ".", true);
        OleDate from = secondsFrom(kNow, -400 * 86400.0);
        OleDate to = secondsFrom(now(), 86400.0);
        ImportQuotationsFromFile(*doc, pos, file, rules, from, to, false);
    }

    void properties(ItemPos pos, const Step& s) {
        if (pos == cash)
            return;
        ItemProperties p = ItemPropertiesOf(*doc->GetItem(pos));
        const int picks = s.c;
        switch (s.b % 9) {
        case 0:
            p.m_strName = std::string("Name ") + static_cast<char>('A' + picks % 5);
            break;
        case 1:
            p.m_crColor = kColours[picks % std::size(kColours)];
            break;
        case 2:
            p.m_bGrid = !p.m_bGrid;
            break;
        case 3:
            p.m_nGraphValues = picks % 4;
            break;
        case 4:
            p.m_nAxisValues = picks % 3;
            break;
        case 5:
            p.m_bBegin = picks % 2;
            p.m_dtBegin = secondsFrom(kNow, -86400.0 * (picks / 2 % 200));
            break;
        case 6:
            p.m_bEnd = picks % 2;
            p.m_dtEnd = secondsFrom(kNow, -86400.0 * (picks / 2 % 100));
            break;
        case 7:
            p.m_bBreakEvenLine = picks % 2;
            p.m_dBreakEven = kValues[picks / 2 % std::size(kValues)];
            break;
        default:
            p.m_bTransactionMarks = !p.m_bTransactionMarks;
            break;
        }
        doc->SetItemProperties(pos, p);
    }

    void mouse(const Step& s) {
        const std::vector<ChartPoint> points = graph->state().m_pPoints;
        if (s.a % 3 == 2 || points.empty()) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(graph.get(), &leave);
            return;
        }
        const auto at = [&](int pick) {
            const ChartPoint& p = points[static_cast<std::size_t>(pick) % points.size()];
            return QPoint(p.x, p.y);
        };
        if (s.a % 3 == 0) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at(s.b)), graph->mapToGlobal(QPointF(at(s.b))), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(graph.get(), &move);
            return;
        }
        QTest::mousePress(graph.get(), Qt::LeftButton, {}, at(s.b));
        QMouseEvent move(QEvent::MouseMove, QPointF(at(s.c)), graph->mapToGlobal(QPointF(at(s.c))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(graph.get(), &move);
        QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, at(s.c));
    }

    std::filesystem::path m_dir;
    const QPalette m_palette = QApplication::palette();

public:
    FixedClock clock;
    ScopedClock scopedClock{clock};
    testsupport::FakeServices services;
    WalkHost host;
    std::unique_ptr<CWPapierDoc> doc;
    std::unique_ptr<CWPapierLView> list;
    std::unique_ptr<CGraphView> graph;
    ItemPos cash = kNoItemPos;
    ItemPos history = kNoItemPos;
    std::string status; // the frame's status text as the pane set it last
};

using Failure = testsupport::WalkFailure;

// Runs the walk on a new portfolio; `log` (when given) gets each step as done, with the name of
// the item it picked.
std::optional<Failure> run(const std::filesystem::path& dir, const std::vector<Step>& steps,
                           std::vector<std::string>* log = nullptr) {
    World world(dir);
    if (std::string what = world.check(); !what.empty())
        return Failure{0, "before the first step: " + what};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (log)
            log->push_back(describe(steps[i]) + " on \"" + world.doc->GetItemName(world.itemOf(steps[i])) + "\" of " +
                           world.describeItems());
        world.apply(steps[i]);
        if (std::string what = world.check(); !what.empty())
            return Failure{i + 1, what};
    }
    return std::nullopt;
}

class GraphViewWalk : public testsupport::TempDirTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        testsupport::setTimeZone("UTC");
    }
};

TEST_P(GraphViewWalk, KeptChartAgreesWithAFreshPaneAfterEveryStep) {
    const int length = testsupport::walkParameter("CORVANA_CHART_WALK_STEPS", 400);
    const auto seed = static_cast<std::uint32_t>(GetParam());
    const std::vector<Step> steps = randomSteps(seed, length);
    // A long walk, and the shrinking of a failing one, may take longer than a test usually does.
    const testsupport::HangLimit limit(testsupport::sanitizerScaled(std::chrono::milliseconds(60000 + 600 * length)),
                                       "a walk of the chart");
    testsupport::checkWalk(
        seed, steps, [&](const std::vector<Step>& s, std::vector<std::string>* log) { return run(dir(), s, log); });
}

// Sequences the walk found, each a fault of its own.
class GraphViewWalkCase : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        testsupport::setTimeZone("UTC");
    }
    // Applies the steps in order; after each the kept chart must agree with a fresh pane.
    void walk(World& world, const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            world.apply(steps[i]);
            EXPECT_EQ(world.check(), "") << "after step " << i + 1 << ": " << describe(steps[i]);
        }
    }
};

// The history, shown alone or in a comparison, takes a new total from the download of an item it
// does not show: a first download adds the total, one a few minutes later replaces it. Both reach
// the chart.
TEST_F(GraphViewWalkCase, TheHistoryShownFollowsDownloadsOfItemsTheChartDoesNotShow) {
    for (const bool comparison : {false, true}) {
        World world(dir());
        const auto indexOf = [&](ItemPos pos) {
            const std::vector<ItemPos> all = world.items();
            return static_cast<int>(std::find(all.begin(), all.end(), pos) - all.begin());
        };
        const int history = indexOf(world.history);
        const int alpha = indexOf(world.items()[2]);
        const int beta = indexOf(world.items()[3]);
        const int gamma = indexOf(world.items()[4]);
        Step show{comparison ? Step::SelectMany : Step::SelectOne, history, gamma, -1};
        walk(world, {show,
                     {Step::Download, alpha, 10, 0, 80.0},
                     {Step::Download, beta, 8, 0, 70.0},
                     {Step::Download, alpha, 6, 0, 90.0}});
        CKurs newest;
        ASSERT_TRUE(world.doc->GetItem(world.history)->GetLastQuotation(newest));
        EXPECT_EQ(newest.m_dClose, 10 * 90.0 + 5 * 70.0) << "comparison " << comparison;
    }
}

// A point or an interval marked shows its text in the status bar; when the selection leaves the
// chart with nothing to draw, the text goes too.
TEST_F(GraphViewWalkCase, TheMarksTextGoesWhenNothingIsSelected) {
    for (const int mark : {0, 1}) { // a point, an interval
        World world(dir());
        walk(world, {{Step::SelectOne, 3}, {Step::Mouse, mark, 2, 9}});
        EXPECT_NE(world.status, "") << "mark " << mark;
        walk(world, {{Step::SelectNone}});
        EXPECT_EQ(world.status, "") << "mark " << mark;
    }
}

// The comparison draws its curves in the order of the rows, the later over the earlier: a sort that
// puts the selected rows in another order draws them again in that order.
TEST_F(GraphViewWalkCase, AComparisonFollowsASortOfItsRows) {
    World world(dir());
    const std::vector<ItemPos> all = world.items();
    const int history = static_cast<int>(std::find(all.begin(), all.end(), world.history) - all.begin());
    walk(world, {{Step::SelectMany, 3, history, -1}});
    ASSERT_EQ(world.graph->layout().content, ChartContent::Comparison);
    const std::vector<ItemPos> before = world.graph->state().m_ChartItems;
    walk(world, {{Step::Sort, 8}, {Step::Sort, 8}, {Step::Sort, 0}});
    EXPECT_EQ(world.graph->state().m_ChartItems.size(), before.size());
}

// The chart's background is the desktop's window colour: when the desktop's colours change (and
// change back), the pane draws its chart anew in them.
TEST_F(GraphViewWalkCase, AChangeOfTheDesktopsColoursDrawsTheChartAnew) {
    World world(dir());
    walk(world, {{Step::SelectOne, 2}});
    for (int change = 0; change < 2; ++change) {
        walk(world, {{Step::Palette}});
        EXPECT_EQ(world.graph->chartImage().pixelColor(0, 0).rgb(), QApplication::palette().color(QPalette::Base).rgb())
            << "change " << change;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GraphViewWalk,
                         testing::Range(1, 1 + testsupport::walkParameter("CORVANA_CHART_WALK_SEEDS", 4)));

} // namespace
