// The print preview of 10,000 items, each with a year of daily quotations and a purchase: the
// report's pages (the comparison chart, then the legend, three lines of figures per item) painted
// into a print preview widget on the program's printer (A4 landscape, high resolution) until the
// preview shows its first page.
//
// The peer is the same preview widget on the same printer whose pages are drawn by a bare loop:
// as many pages; on the first, per pixel column of the chart area, each item's lowest and highest
// ratio to its first close, joined column to column; on the others a header and, per item, a
// coloured bullet and three lines of the same figures (name and symbol; the newest quotation and
// the holding; low, high and the changes), read from the items' lists in place and formatted with
// snprintf.

#include "BenchSupport.h"
#include "portfolio/WPapierDoc.h"
#include "views/wpapierlviewPrinting.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Each item's history length; the chart's first close and the figures' front, back and
// next-to-last entries all come from lists of this size.
constexpr int kItems = 10000;
constexpr int kQuotations = 250;

// The document, selection and printer are shared by both benchmarks, so the program's report and
// the bare loop read the same items and lay out on the same page size.
struct Scene {
    benchsupport::BenchHost host;
    CWPapierDoc doc{&host};
    PrintSelection selection;
    QPrinter printer{QPrinter::HighResolution};
    int pages = 0;

    Scene() {
        doc.OnNewDocument();
        std::mt19937 rng(3);
        std::vector<std::unique_ptr<CWPapier>> items;
        for (int i = 0; i < kItems; ++i) {
            auto item = benchsupport::itemWithHistory(i, kQuotations, rng);
            // Only 24 bits are kept; the painters read red from the low byte, green from the
            // middle and blue from the high byte.
            item->m_crColor = rng() & 0xFFFFFF;
            // Each item gets one buy whose third argument cycles 1 to 50 with i, so holdings
            // differ from item to item.
            item->AddTransaction(CTransaction(CTransaction::kBuy, OleDate(32874.0 + 10), 1.0 + i % 50, 20.0, 1.0, 0,
                                              false, OleDate(), ""));
            items.push_back(std::move(item));
        }
        // The positions AddItems returns set the order in which both the report and the bare loop
        // visit the items.
        selection.items = doc.AddItems(std::move(items));
        selection.doc = &doc;
        selection.now = OleDate(32874.0 + kQuotations + 1);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::NativeFormat);
        // This has to follow the size and orientation calls, since the count depends on the page;
        // the bare loop draws exactly this many pages and both benchmarks check the preview
        // against it.
        pages = reportPageCount(printer, selection.items.size());
    }
};

// The peer's pages.
class BarePages {
public:
    explicit BarePages(const Scene& scene) : m_scene(scene) {}

    void paint(QPrinter& printer) {
        QPainter painter(&printer);
        const QRect page(0, 0, printer.width(), printer.height());
        chart(painter, page);
        QFont header(QStringLiteral("Arial"));
        header.setPixelSize(page.height() / 60);
        QFont legend(QStringLiteral("Arial"));
        legend.setPixelSize(page.height() / 80);
        const int line = legend.pixelSize() * 12 / 10;
        const int perPage = std::max(1, (page.height() - 3 * header.pixelSize()) / (4 * line));
        // chart() has already returned and released its own lock, so the two never overlap; this
        // one is held while every legend page reads the items.
        const auto lock = m_scene.doc.LockList();
        std::size_t next = 0;
        // Items that do not fit into the pages counted for the program are not drawn; pages left
        // over after the last item carry only the header.
        for (int p = 2; p <= m_scene.pages; ++p) {
            printer.newPage();
            painter.setFont(header);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, header.pixelSize(), page.width(), 2 * header.pixelSize()), Qt::AlignHCenter,
                             QStringLiteral("Portfolio - 12/31/1990 12:00"));
            painter.setFont(legend);
            int y = 3 * header.pixelSize();
            for (int e = 0; e < perPage && next < m_scene.selection.items.size(); ++e, ++next) {
                const CWPapier* item = m_scene.doc.GetItem(m_scene.selection.items[next]);
                painter.setPen(Qt::black);
                painter.setBrush(QColor::fromRgb(item->m_crColor & 0xFF, (item->m_crColor >> 8) & 0xFF,
                                                 (item->m_crColor >> 16) & 0xFF));
                // The bullet is one line square, one line in from the left; the text starts at
                // four lines, on a baseline one legend size below y.
                painter.drawEllipse(QRect(line, y, line, line));
                painter.setBrush(Qt::NoBrush);
                for (const std::string& text : figures(*item)) {
                    painter.drawText(4 * line, y + legend.pixelSize(), QString::fromStdString(text));
                    y += line;
                }
                y += line;
            }
        }
    }

private:
    // The three lines of one item.
    std::vector<std::string> figures(const CWPapier& item) const {
        // The list needs at least two quotations for previous; the scene's items have kQuotations.
        // Low and high come from one pass over the closes, block by block.
        return item.readQuotations([&](const QuotationList& list) {
            double low = std::numeric_limits<double>::max();
            double high = std::numeric_limits<double>::lowest();
            list.forEachBlock([&](const CKurs* records, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) {
                    low = std::min(low, records[i].m_dClose);
                    high = std::max(high, records[i].m_dClose);
                }
            });
            const CKurs& last = list.back();
            const CKurs& previous = list[list.size() - 2];
            char line2[160];
            char line3[200];
            // The holding is last close times m_dUnits; the percentage compares the close with
            // m_dBreakEven, e.g. 22 against 20 gives +10.00%. snprintf cuts the line at the buffer
            // size.
            std::snprintf(line2, sizeof line2, "Last update %s : %3.4lf      Holding: %4.2lf (%+2.2lf%%)",
                          last.m_dtDate.Format("%x %H:%M").c_str(), last.m_dClose, last.m_dClose * item.m_dUnits,
                          last.m_dClose * 100.0 / item.m_dBreakEven - 100.0);
            // Last day compares with the next-to-last close and is always labelled 1 day; Total
            // compares with the first close, e.g. 110 against 100 gives +10.00% over list.size()
            // days.
            std::snprintf(
                line3, sizeof line3,
                "Low: %3.4lf     High: %3.4lf      Last day: %+2.2lf%% (%d days)     Total: %+2.2lf%% (%d days)", low,
                high, last.m_dClose * 100.0 / previous.m_dClose - 100.0, 1,
                last.m_dClose * 100.0 / list.front().m_dClose - 100.0, static_cast<int>(list.size()));
            return std::vector<std::string>{item.m_strName + " - " + item.m_strSymbol, line2, line3};
        });
    }

    // Each item's curve through its points; where points share a pixel column, through their
    // lowest and highest ratio there.
    void chart(QPainter& painter, const QRect& page) {
        // The chart area leaves a tenth of the width on the left, a tenth of the height on top, a
        // twentieth on the right and an eighth at the bottom.
        const QRect area = page.adjusted(page.width() / 10, page.height() / 10, -page.width() / 20, -page.height() / 8);
        const auto lock = m_scene.doc.LockList();
        const int width = area.width();
        // A ratio of 0.5 lands on the area's bottom and 2.0 on its top; 1.25 gives (0.75 * h /
        // 1.5) = h / 2, the middle. Ratios outside 0.5 to 2.0 fall outside the area.
        const auto y = [&](double v) { return area.bottom() - static_cast<int>((v - 0.5) * area.height() / 1.5); };
        QPen pen;
        // Width 0 is Qt's cosmetic pen, one device pixel wide at any resolution.
        pen.setWidth(0);
        // Reused across items and cleared for each, so its storage is allocated once.
        QPolygon curve;
        for (const ItemPos pos : m_scene.selection.items) {
            const CWPapier* item = m_scene.doc.GetItem(pos);
            pen.setColor(
                QColor::fromRgb(item->m_crColor & 0xFF, (item->m_crColor >> 8) & 0xFF, (item->m_crColor >> 16) & 0xFF));
            painter.setPen(pen);
            item->readQuotations([&](const QuotationList& list) {
                // With fewer than two points the span would be zero and the column below a
                // division by zero.
                if (list.size() < 2)
                    return;
                curve.clear();
                const double first = list.front().m_dtDate.m_dt;
                const double span = list.back().m_dtDate.m_dt - first;
                const double ref = list.front().m_dClose;
                int column = -1;
                double low = 0.0;
                double high = 0.0;
                // Writes a column as a vertical step from its lowest to its highest ratio, one
                // point when they are equal; column -1 means nothing has been collected yet.
                const auto flush = [&] {
                    if (column < 0)
                        return;
                    curve << QPoint(area.left() + column, y(low));
                    if (high != low)
                        curve << QPoint(area.left() + column, y(high));
                };
                list.forEachBlock([&](const CKurs* records, std::size_t count) {
                    for (std::size_t i = 0; i < count; ++i) {
                        // The first date maps to column 0 and the last to width - 1; with width
                        // 1001, a quotation halfway through the span lands on column 500.
                        const int x = static_cast<int>((records[i].m_dtDate.m_dt - first) / span * (width - 1));
                        const double v = records[i].m_dClose / ref;
                        // Points are merged only while they arrive one after another in the same
                        // column, so the list's date order decides how much merging happens.
                        if (x != column) {
                            flush();
                            column = x;
                            low = high = v;
                        } else {
                            low = std::min(low, v);
                            high = std::max(high, v);
                        }
                    }
                });
                // The last column is still pending when the loop ends.
                flush();
                painter.drawPolyline(curve);
            });
        }
    }

    // The scene must outlive this object; nothing is copied.
    const Scene& m_scene;
};

// Shared by both benchmarks and by main, which reads its page count after the runs and resets it
// before returning.
benchsupport::Lazy<Scene> scene;

// One preview: the pages painted and the first one shown.
void preview(QPrintPreviewWidget& widget) {
    // updatePreview makes the widget emit paintRequested and redraw its pages; repaint paints the
    // first one at once instead of queueing it.
    widget.updatePreview();
    widget.repaint();
}

void BM_ProgramPreview(benchmark::State& state) {
    Scene& s = scene();
    QPrintPreviewWidget widget(&s.printer);
    widget.resize(1200, 900);
    // The slot draws the program's report into the preview's printer each time the preview is
    // rebuilt.
    QObject::connect(&widget, &QPrintPreviewWidget::paintRequested,
                     [&s](QPrinter* printer) { printReport(*printer, s.selection); });
    widget.show();
    for (auto _ : state)
        preview(widget);
    // Checked once after the runs; a mismatch marks the run as skipped, so its time is not
    // compared.
    if (widget.pageCount() != s.pages)
        state.SkipWithError("the preview holds another number of pages");
}

void BM_BarePreview(benchmark::State& state) {
    Scene& s = scene();
    QPrintPreviewWidget widget(&s.printer);
    widget.resize(1200, 900);
    BarePages pages(s);
    QObject::connect(&widget, &QPrintPreviewWidget::paintRequested,
                     [&pages](QPrinter* printer) { pages.paint(*printer); });
    widget.show();
    for (auto _ : state)
        preview(widget);
    if (widget.pageCount() != s.pages)
        state.SkipWithError("the peer's preview holds another number of pages");
}

// One preview per repetition, seven repetitions; these settings make up the run names main looks
// up, so changing them means changing those names too.
BENCHMARK(BM_ProgramPreview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_BarePreview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace

int main(int argc, char** argv) {
    // Overwrite flag 0 keeps a platform the caller chose; the variable must be set before
    // QApplication starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchsupport::initializeInterleaved(argc, argv);
    benchsupport::SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPrint preview of %d items of %d quotations (%d pages), against a bare preview of as many pages:\n",
                kItems, kQuotations, scene().pages);
    reporter.printRatioWithSpread("BM_ProgramPreview/iterations:1/repeats:7", "BM_BarePreview/iterations:1/repeats:7",
                                  "preview ready and its first page shown");
    benchmark::Shutdown();
    // The scene's printer and document are destroyed here, while app still exists.
    scene.reset();
    return 0;
}
