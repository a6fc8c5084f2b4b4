/*
 * These functions print the list view's selected items as a report. Page 1 is the comparison
 * chart, and with two or more items the later pages hold one legend entry per item.
 * reportPageCount sets how many pages exist, printReport clips the printer's range to them and
 * loops, and printReportPage chooses chart or legend for each page. runPrintCommand stamps the job
 * with one "now" from the services, so every page shows the same time. It then prints through the
 * dialog, prints directly or previews. Item data is read under the document's list lock.
 */
#include "views/wpapierlviewPrinting.h"

#include "controls/TextAnchor.h"
#include "controls/WinGdi.h"
#include "log/Log.h"
#include "platform/OleDate.h"
#include "portfolio/WPapierDoc.h"
#include "portfolio/WPapierItem.h"
#include "views/ChartPainter.h"
#include "views/wpapierlviewPrint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// The std::string is taken as UTF-8 with its explicit length.
QString text(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The width and height of 'M' in a font are the units the page layouts are measured in.
QSize sizeOfM(const QFont& font, const QPaintDevice* device) {
    const QFontMetrics metrics(font, device);
    return {metrics.horizontalAdvance(QLatin1Char('M')), metrics.height()};
}

// A device that reports no positive DPI is treated as 96 DPI.
int dpiOf(const QPaintDevice& device) {
    return device.logicalDpiY() > 0 ? device.logicalDpiY() : 96;
}

// layoutLegendPage turns the page number and item count into header and entry positions. Each
// entry indexes selection.items.
void printLegendPage(QPainter& painter, const PrintSelection& selection, int page, const ChartFonts& fonts) {
    const QPaintDevice* device = painter.device();
    const QSize printable(device->width(), device->height());
    // The job's stamped time is used when set, so the header and figures agree across pages;
    // otherwise the clock's current time is used.
    const OleDate now = selection.now ? *selection.now : OleDate::GetCurrentTime();
    const QSize m = sizeOfM(fonts.font(ChartFont::Title), device);
    const QSize l = sizeOfM(fonts.font(ChartFont::Legend), device);
    const LegendPageLayout legend =
        layoutLegendPage(page, static_cast<int>(selection.items.size()), printable, m.height(), l.width(), l.height());
    painter.setPen(Qt::black);
    painter.setFont(fonts.font(ChartFont::Title));
    drawAnchoredText(painter, legend.headerAt, TA_CENTER | TA_TOP, text(legendHeader(selection.doc->GetTitle(), now)));
    painter.setFont(fonts.font(ChartFont::Legend));
    // The entries' lines hang from their top left corner, as drawAnchoredText places them with
    // TA_LEFT | TA_TOP; their width is not needed, so they are not measured first.
    const int ascent = QFontMetrics(painter.font(), device).ascent();
    const auto lineAt = [&](QPoint at, const std::string& s) {
        painter.drawText(QPoint(at.x(), at.y() + ascent), text(s));
    };
    // The lock is held over the whole loop, drawing included, so each item read stays valid while
    // it is used.
    const auto lock = selection.doc->LockList();
    for (const LegendEntryLayout& entry : legend.entries) {
        const CWPapier* item = selection.doc->GetItem(selection.items[static_cast<std::size_t>(entry.item)]);
        if (!item)
            continue; // the item went away while the job ran
        const LegendFigures figures = legendFigures(*item, now);
        QPen outline(Qt::black);
        // A pen width of 0 is Qt's cosmetic pen: one device pixel wide, whatever the resolution.
        outline.setWidth(0);
        painter.setPen(outline);
        painter.setBrush(toQColor(item->m_crColor));
        painter.drawEllipse(
            QRect(entry.bullet.left, entry.bullet.top, entry.bullet.width() - 1, entry.bullet.height() - 1));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        lineAt(entry.line1, legendLine1(figures));
        lineAt(entry.line2, legendLine2(figures));
        lineAt(entry.line3, legendLine3(figures));
    }
}

// The items are copied into snapshots under the lock, then laid out and painted without it.
// Positions that no longer hold an item are skipped; with none left, nothing is drawn.
void printChartPage(QPainter& painter, const PrintSelection& selection, const ChartFonts& fonts) {
    const QPaintDevice* device = painter.device();
    std::vector<ChartItemSnapshot> items;
    {
        const auto lock = selection.doc->LockList();
        for (const ItemPos pos : selection.items)
            if (const CWPapier* item = selection.doc->GetItem(pos))
                items.push_back(chartSnapshot(*item, false));
    }
    if (items.empty())
        return;
    ChartRequest request;
    request.medium = ChartMedium::Print;
    request.area = QSize(device->width(), device->height());
    request.items = items;
    request.limits = selection.comparison.limits();
    request.documentTitle = selection.doc->GetTitle();
    request.extent = fonts.extentOn(device);
    ChartLayout layout;
    std::vector<ChartPoint> points;
    layoutChart(request, layout, points);
    // The date range and the curves' limits are logged only for a comparison of two or more items.
    if (items.size() >= 2) {
        CVR_LOG(LOG_LEVEL_DEBUG, "%s-%s", layout.begin.Format("%x").c_str(), layout.end.Format("%x").c_str());
        for (const ComparisonCurve& curve : layout.curves)
            CVR_LOG(LOG_LEVEL_DEBUG, "%.2lf%% %.2lf%%", curve.low * 100.0, curve.high * 100.0);
    }
    CVR_LOG(LOG_LEVEL_DEBUG, "Percent: %.2lf%% %.2lf%%", layout.pmin, layout.pmax);
    CVR_LOG(LOG_LEVEL_DEBUG, "Margins: %i, %i, %i, %i", layout.data.left, layout.data.top,
            request.area.width() - layout.data.right, request.area.height() - layout.data.bottom);
    // When the layout finds the page too small, only the log line is written and nothing is
    // painted.
    if (layout.content == ChartContent::TooSmall) {
        CVR_LOG(LOG_LEVEL_DEBUG, "Window too small!");
        return;
    }
    if (layout.grid && layout.content != ChartContent::NameOnly)
        CVR_LOG(LOG_LEVEL_DEBUG, "Drawing year marks for: %s - %s...", layout.begin.Format("%x %H:%M").c_str(),
                layout.end.Format("%x %H:%M").c_str());
    paintChart(painter, layout, points, fonts, ChartMedium::Print);
}

} // namespace

// This counts how many legend entries fit on one page of this device, from the heights of 'M' in
// the title and legend fonts at the device's DPI.
int reportEntriesPerPage(const QPaintDevice& device) {
    const ChartFonts fonts(ChartMedium::Print, dpiOf(device));
    const int cyB = sizeOfM(fonts.font(ChartFont::Title), &device).height();
    const int cyL = sizeOfM(fonts.font(ChartFont::Legend), &device).height();
    return legendEntriesPerPage(device.height(), cyB, cyL);
}

int reportPageCount(const QPaintDevice& device, std::size_t itemCount) {
    // With no item or a single item there is only the chart page.
    if (itemCount < 2)
        return 1;
    return printPageCount(static_cast<int>(itemCount), reportEntriesPerPage(device));
}

// The painter's state is saved and restored around the page, so its pen, brush and font settings
// do not carry over to the next page.
void printReportPage(QPainter& painter, const PrintSelection& selection, int page) {
    if (!selection.doc || selection.items.empty())
        return;
    const QPaintDevice* device = painter.device();
    CVR_LOG(LOG_LEVEL_DEBUG, "OnPrint");
    const ChartFonts fonts(ChartMedium::Print, dpiOf(*device));
    const QSize m = sizeOfM(fonts.font(ChartFont::Value), device);
    CVR_LOG(LOG_LEVEL_DEBUG, "************ Printing within: %i x %i", device->width(), device->height());
    CVR_LOG(LOG_LEVEL_DEBUG, "************ Using tfont, size of \"M\" = %i x %i", m.width(), m.height());
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    // Page 1, and any page of a single-item report, is the chart; every later page of a multi-item
    // report is a legend page.
    if (selection.items.size() >= 2 && page >= 2)
        printLegendPage(painter, selection, page, fonts);
    else
        printChartPage(painter, selection, fonts);
    painter.restore();
}

bool printReport(QPrinter& printer, const PrintSelection& selection) {
    if (!selection.doc || selection.items.empty())
        return false;
    const int pages = reportPageCount(printer, selection.items.size());
    int from = 1;
    int to = pages;
    // A chosen range is clipped to the report: with 3 pages, a range of 2–9 prints pages 2–3, and
    // a toPage of 0 prints to the end. Without a range every page prints.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pages, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    // A range that starts past the last page (5–9 of 3) prints nothing and gives false.
    if (from > to)
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        CVR_LOG(LOG_LEVEL_ERROR, "The printer could not be opened");
        return false;
    }
    for (int page = from; page <= to; ++page) {
        // A new page is started only between pages, never before the first.
        if (page > from)
            printer.newPage();
        printReportPage(painter, selection, page);
    }
    // The result is whether the painter finished the job.
    return painter.end();
}

bool runPrintCommand(PrintCommand command, const PrintSelection& request, const Services& services, QPrinter& printer) {
    if (!request.doc || request.items.empty())
        return false;
    // The request is copied so that the job can be stamped with its time without changing the
    // caller's selection.
    PrintSelection selection = request;
    selection.now = services.localNow();
    // The dialog offers the report's pages.
    printer.setFromTo(0, 0);
    switch (command) {
    case PrintCommand::Print:
        // With no printing service, or a cancelled dialog, nothing is printed and the result is
        // false.
        if (!services.printing || !services.printing->printDialog(printer, PrintDialogKind::Print))
            return false;
        return printReport(printer, selection);
    case PrintCommand::PrintDirect:
        return printReport(printer, selection);
    case PrintCommand::PrintPreview:
        // The preview's own result is returned; printReport's result for each render is not used.
        return services.printing &&
               services.printing->printPreview(printer, [&](QPrinter& target) { printReport(target, selection); });
    }
    return false;
}
