// Printing into a PDF file where no printer is set up: the program's printer starts in landscape
// all the same, so the pages come out wider than high.

#include "ProgramWindow.h"
#include "app/MainFrm.h"
#include "app/WPapier.h"
#include "framework/ResourceIds.h"
#include "support/FakeServices.h"
#include "support/PdfTools.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class PrintToPdfTest : public apptest::ProgramWindowTest {
protected:
    void SetUp() override {
        // A print server that is not there: the print system knows no printer.
        setenv("CUPS_SERVER", path("no-cups.sock").c_str(), 1);
        ProgramWindowTest::SetUp();
    }
    void TearDown() override {
        ProgramWindowTest::TearDown();
        unsetenv("CUPS_SERVER");
    }
};

TEST_F(PrintToPdfTest, APdfPrintedWithoutAPrinterComesOutInLandscape) {
    start();
    ASSERT_TRUE(QPrinterInfo::defaultPrinter().isNull());
    QPrinter& printer = app->printer();
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    const fs::path pdf = path("report.pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));

    select({0, 1});
    services->printing->answer({true});
    EXPECT_TRUE(frame->SendCommand(ID_FILE_PRINT));
    ASSERT_TRUE(fs::exists(pdf));
    const testsupport::PdfInfo info = testsupport::pdfInfo(pdf);
    ASSERT_GT(info.pages, 0);
    EXPECT_GT(info.width, info.height) << info.width << " x " << info.height << " points";
}

} // namespace
