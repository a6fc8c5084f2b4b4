/*
 * Checks that the print commands turn a selection of list items into a one-page chart plus legend
 * pages. Output goes either to a PDF printer or, through printReportPage, straight onto a QImage.
 * The PDF is read back to count pages, extract text and sample ink. The fixture's fake services
 * stand in for the print dialog and the clock. Each test builds its items first and then prints,
 * so the tests only ever look at the finished document.
 */
#include "controls/WinGdi.h"
#include "support/FakeServices.h"
#include "support/PdfTools.h"
#include "support/Renderings.h"
#include "views/ListViewDocFixture.h"
#include "views/wpapierlviewPrint.h"
#include "views/wpapierlviewPrinting.h"

#include <QImage>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ListViewDocTest;

using testsupport::pdfInfo;
using testsupport::pdfText;
using testsupport::PdfInfo;

// Each test gets a document, fake services whose settings file lives under path(), and a printer
// writing landscape A4 at 600 dpi to report.pdf.
class PrintingTest : public ListViewDocTest {
protected:
    void SetUp() override {
        ListViewDocTest::SetUp();
        services = std::make_unique<testsupport::FakeServices>(path("settings.ini"));
        // The tests look for this title in the comparison title and in the legend header.
        doc->SetTitle("depot.cvr");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf().string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setResolution(600);
    }
    void TearDown() override {
        // Services are made after the base SetUp, so they are released before the base TearDown.
        services.reset();
        ListViewDocTest::TearDown();
    }

    std::filesystem::path pdf() const { return path("report.pdf"); }

    // Adds an item with count daily quotations starting 1 Nov 2023, priced 40 + i%5 - i%4 (i=4
    // gives 44, i=5 gives 39). The red channel is 20 times the name length, so "Alpha" gives 100.
    ItemPos daily(const std::string& name, const std::string& symbol, int count) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = name;
        item->m_strSymbol = symbol;
        item->m_crColor = RGB(20 * static_cast<int>(name.size()), 90, 160);
        item->m_bGrid = 1;
        for (int i = 0; i < count; ++i)
            item->AddQuotation(CKurs(OleDate(OleDate(2023, 11, 1, 0, 0, 0).m_dt + i), 40.0 + (i % 5) - (i % 4)), false);
        return doc->AddItem(std::move(item));
    }

    // Wraps item positions of the fixture's document into the structure the print functions take.
    PrintSelection selection(std::vector<ItemPos> items) const {
        PrintSelection s;
        s.doc = doc.get();
        s.items = std::move(items);
        return s;
    }

    std::unique_ptr<testsupport::FakeServices> services;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(PrintingTest, OneItemPrintsItsChartOnOneLandscapePage) {
    services->printing->answer({true});
    ASSERT_TRUE(runPrintCommand(PrintCommand::Print, selection({daily("Alpha", "ALP", 120)}), services->bundle(), printer));
    EXPECT_EQ(services->printing->asked(), std::vector<PrintDialogKind>{PrintDialogKind::Print});
    ASSERT_TRUE(std::filesystem::exists(pdf()));
    // More than a kilobyte shows that the chart was drawn, not just an empty page.
    EXPECT_GT(std::filesystem::file_size(pdf()), 1000u);
    const PdfInfo info = pdfInfo(pdf());
    EXPECT_EQ(info.pages, 1);
    EXPECT_GT(info.width, info.height); // landscape
    const QString text = pdfText(pdf());
    // A single item's chart title starts with its name and its first quotation date in the
    // locale's short form.
    EXPECT_TRUE(text.contains(QString::fromStdString("Alpha (" + OleDate(2023, 11, 1, 0, 0, 0).Format("%x"))))
        << text.toStdString();
}

TEST_F(PrintingTest, SeveralItemsPrintTheComparisonAndTheLegendPages) {
    // The test derives its item count from the printer's real capacity, so it holds at any page
    // geometry that fits two entries.
    const int perPage = reportEntriesPerPage(printer);
    ASSERT_GE(perPage, 2);
    // Two full legend pages and one more entry: chart + 3 legend pages.
    std::vector<ItemPos> items;
    for (int i = 0; i < 2 * perPage + 1; ++i)
        items.push_back(daily("Item " + std::to_string(i), "S" + std::to_string(i), 30 + i));
    // With p entries per page, 2p+1 entries fill three legend pages; with the chart that makes 4
    // (p=5 gives 11 entries, pages 1+3).
    EXPECT_EQ(reportPageCount(printer, items.size()), 4);
    ASSERT_TRUE(runPrintCommand(PrintCommand::PrintDirect, selection(items), services->bundle(), printer));
    EXPECT_TRUE(services->printing->asked().empty()); // no dialog
    EXPECT_EQ(pdfInfo(pdf()).pages, 4);
    const QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains("depot.cvr (")) << text.toStdString(); // the comparison's title
    // The legend's header carries the time of the print job by the services' clock (the fakes'
    // 17 May 2024 12:00), not the time the document's own clock gives.
    EXPECT_TRUE(text.contains("depot.cvr - 05/17/24 12:00")) << text.toStdString();
    EXPECT_TRUE(text.contains("Item 0 - S0"));
    EXPECT_TRUE(text.contains(QString::fromStdString("Item " + std::to_string(2 * perPage) + " - S")));
    EXPECT_TRUE(text.contains("Last Update"));
    // "Last Update" appears once per legend entry, so it counts the entries printed.
    EXPECT_EQ(text.count("Last Update"), 2 * perPage + 1);
}

// A selected new item of one quotation, or of two of one day, leaves the printed comparison as the
// other items make it: the title with its dates, and the curves on page 1.
TEST_F(PrintingTest, ANewItemOfOneDayLeavesTheComparisonOfTheOthers) {
    const ItemPos alpha = daily("Alpha", "ALP", 90);
    const ItemPos beta = daily("Beta plc", "BET", 60);
    // Alpha's 90 days span day 0 to day 89 and Beta's 60 lie inside them, so Alpha alone sets the
    // expected range.
    const std::string range = "depot.cvr (" + OleDate(2023, 11, 1, 0, 0, 0).Format("%x") + "-" +
                              OleDate(OleDate(2023, 11, 1, 0, 0, 0).m_dt + 89).Format("%x") + ")";
    // A day after the others end: after its first update, after two of that day.
    const std::vector<std::pair<const char*, std::vector<OleDate>>> fresh = {
        {"one quotation", {OleDate(2024, 3, 1, 10, 0, 0)}},
        {"two of one day", {OleDate(2024, 3, 1, 10, 0, 0), OleDate(2024, 3, 1, 10, 0, 30)}},
    };
    // Each variant adds its item, prints, and deletes it again, so the next run starts from Alpha
    // and Beta alone.
    for (const auto& [what, dates] : fresh) {
        SCOPED_TRACE(what);
        auto made = std::make_unique<CWPapier>();
        made->m_strName = "New Item";
        for (const OleDate& date : dates)
            made->AddQuotation(CKurs(date, 7.0 + made->GetQuotationCount()), false);
        const ItemPos added = doc->AddItem(std::move(made));
        // Removing the old file makes sure the read-back comes from this run.
        std::filesystem::remove(pdf());
        ASSERT_TRUE(
            runPrintCommand(PrintCommand::PrintDirect, selection({alpha, beta, added}), services->bundle(), printer));
        // Three entries give the chart and one legend page.
        ASSERT_EQ(pdfInfo(pdf()).pages, 2);
        const QString text = pdfText(pdf());
        EXPECT_TRUE(text.contains(QString::fromStdString(range))) << text.toStdString();
        // The curves: ink in the middle of the page, where the chart's data area lies.
        const testsupport::PdfPageImage page = testsupport::pdfPage(pdf(), 1);
        ASSERT_GT(page.width, 0);
        // More than 200 inked points in the central region, given as page fractions, means the
        // curves were drawn.
        EXPECT_GT(page.inked(0.3, 0.3, 0.7, 0.7), 200);
        doc->DeleteItem(added);
    }
}

TEST_F(PrintingTest, AnItemWithFewerThanTwoQuotationsPrintsItsNameOnly) {
    const ItemPos lone = daily("Lonely", "LON", 1);
    ASSERT_TRUE(runPrintCommand(PrintCommand::PrintDirect, selection({lone}), services->bundle(), printer));
    const QString text = pdfText(pdf()).trimmed();
    // With a single quotation, the printed text must be exactly the item's name and nothing else.
    EXPECT_EQ(text, "Lonely");
}

TEST_F(PrintingTest, CancelPreviewAndNoSelection) {
    const ItemPos a = daily("Alpha", "ALP", 50);
    // Cancelled: nothing is written.
    services->printing->answer({false});
    // A refused dialog makes the command return false before any file is written.
    EXPECT_FALSE(runPrintCommand(PrintCommand::Print, selection({a}), services->bundle(), printer));
    EXPECT_FALSE(std::filesystem::exists(pdf()));
    // No selection: no dialog and no page.
    EXPECT_FALSE(runPrintCommand(PrintCommand::Print, selection({}), services->bundle(), printer));
    // Only the cancelled print asked; the empty selection returned without a dialog.
    EXPECT_EQ(services->printing->asked().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(pdf()));
    // The preview paints the same pages.
    services->printing->answer({true});
    EXPECT_TRUE(runPrintCommand(PrintCommand::PrintPreview, selection({a, daily("Beta", "BET", 40)}),
                                services->bundle(), printer));
    EXPECT_EQ(services->printing->asked().back(), PrintDialogKind::Preview);
    // Two items give a chart page and one legend page, the same pages Print would produce.
    EXPECT_EQ(pdfInfo(pdf()).pages, 2);
}

TEST_F(PrintingTest, APageTooSmallForOneEntryStillPrintsOnePerPageAndAChartThatDoesNotFitIsLeftOut) {
    QImage page(400, 120, QImage::Format_RGB32);
    // 23622 dots per metre is about 600 dpi, so 400x120 pixels is a tiny page.
    page.setDotsPerMeterX(23622); // 600 dpi
    page.setDotsPerMeterY(23622);
    EXPECT_EQ(reportEntriesPerPage(page), 1);
    // One entry per page, so three entries need the chart page plus three legend pages.
    EXPECT_EQ(reportPageCount(page, 3), 4);
    const PrintSelection s = selection({daily("Alpha", "ALP", 50), daily("Beta", "BET", 40)});
    for (int p = 1; p <= 4; ++p) {
        page.fill(Qt::white);
        // The painter is scoped to the loop body, so it ends before the next fill touches the
        // image.
        QPainter painter(&page);
        printReportPage(painter, s, p);
    }
    // The chart does not fit: the page stays white.
    page.fill(Qt::white);
    {
        // The block ends the painter before the pixel is read back.
        QPainter painter(&page);
        printReportPage(painter, s, 1);
    }
    // The centre pixel is still white, so nothing of the chart was drawn.
    EXPECT_EQ(page.pixelColor(200, 60), QColor(Qt::white));
}

TEST_F(PrintingTest, RenderedChartAndLegendPages) {
    // A small page at screen resolution, to look at.
    QImage page(1100, 780, QImage::Format_RGB32);
    // 3780 dots per metre is about 96 dpi, a screen resolution.
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    const PrintSelection s = selection({daily("Alpha", "ALP", 90), daily("Beta plc", "BET", 60)});
    for (int p = 1; p <= 2; ++p) {
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            printReportPage(painter, s, p);
        }
        // Each page is saved so it can be inspected by eye.
        testsupport::saveRendering(page, "page" + std::to_string(p));
        // The title or the header is written at the top.
        int ink = 0;
        // Counts the non-white pixels in the top 60 rows, where the title or header sits.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < page.width(); ++x)
                ink += page.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(ink, 50) << p;
    }
}

} // namespace
