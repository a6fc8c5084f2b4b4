/*
 * Tests the two wizard pages. The address page downloads the web page through the document and
 * shows it; the rule page searches the page files for a typed quotation and lists extraction
 * rules. Download and search results arrive as posted messages tagged with a target and a worker
 * or search id. The tests post these records themselves, stale ones included, and use waitUntil or
 * settle until the pages have handled them. Checks cover button states, status text, dropped
 * addresses, page-file cleanup, input refusals, rule order, highlighting, form changes, and
 * whether a taken rule still reads a later page.
 */
#include "ServerDialogsFixture.h"
#include "dialogs/DialogIds.h"
#include "dialogs/DlgWizard.h"
#include "dialogs/DlgWizardUrl.h"
#include "retrieval/wizard.h"
#include "support/QuotationPages.h"
#include "support/Renderings.h"
#include "support/UserLocaleScope.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QUrl>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace serverdialogs;

std::string statusOf(QDialog& d) {
    return idc<QPlainTextEdit>(d, IDC_DOWNLOAD_STATUS)->toPlainText().toStdString();
}

class DlgWizardUrlTest : public ServerDialogsTest {
protected:
    // The [&name] placeholder makes the download call show how the blank in "Acme Co" is encoded.
    std::unique_ptr<CDlgWizardUrl> makePage() {
        auto page = std::make_unique<CDlgWizardUrl>(services->bundle(), document);
        page->m_strUrl = "https://q.example/[&name]";
        page->m_strItemName = "Acme Co";
        page->m_strItemSymbol = "ACM";
        page->m_strTemplateName = "US-Quotes";
        return page;
    }
    // Download and Next (IDOK) take turns: download shows before the page arrives, Next after.
    static QPushButton* download(QDialog& d) { return idc<QPushButton>(d, IDC_WIZARD_DOWNLOAD); }
    static QPushButton* next(QDialog& d) { return idc<QPushButton>(d, IDOK); }
};

TEST_F(DlgWizardUrlTest, NextDownloadsThePageShowsItAndGoesOn) {
    const PageRecord stale = pageFiles("stale", "s", "s", "s");
    const PageRecord page = pageFiles("CVRpage", "<p>Price 12,34</p>", "<>Price 12,34<>", " Price 12,34 ");
    auto dialog = makePage();
    services->modal->on("dlg_3210", [&](QDialog& d) {
        auto& self = static_cast<CDlgWizardUrl&>(d);
        EXPECT_EQ(d.windowTitle().toStdString(), "Server Configuration Wizard - [US-Quotes]");
        EXPECT_EQ(statusOf(d), "Press next to download the web page");
        EXPECT_TRUE(download(d)->isVisible());
        EXPECT_FALSE(next(d)->isVisible());
        testsupport::saveRendering(d, "address");
        QTest::mouseClick(download(d), Qt::LeftButton);
        EXPECT_FALSE(download(d)->isEnabled());
        // A record whose worker id is off by 100 must be ignored, and its page files deleted.
        postPage(self.downloadTarget(), self.workerId() + 100, stale);
        postPage(self.downloadTarget(), self.workerId(), record(DOWNLOAD_CONNECTING));
        postPage(self.downloadTarget(), self.workerId(), page);
        // Posted records are queued, so the test waits for the page to handle them instead of
        // checking at once.
        EXPECT_TRUE(waitUntil([&] { return next(d)->isVisible(); }));
        EXPECT_FALSE(download(d)->isVisible());
        EXPECT_TRUE(statusOf(d).starts_with("The file has been successfully downloaded, the web page is displayed in "
                                            "the\nweb browser."));
        testsupport::saveRendering(d, "downloaded");
        QTest::mouseClick(next(d), Qt::LeftButton);
    });
    ASSERT_EQ(dialog->DoModal(), IDOK);
    EXPECT_EQ(document.calls, (std::vector<std::string>{"page https://q.example/Acme%20Co"}));
    EXPECT_FALSE(fs::exists(stale.raw));
    // The page is renamed to ".html" and opened; the conversions stay as they came.
    EXPECT_EQ(dialog->m_strRawFile, path("CVRpage.html").string());
    EXPECT_EQ(testsupport::readFile(dialog->m_strRawFile), "<p>Price 12,34</p>");
    EXPECT_FALSE(fs::exists(page.raw));
    EXPECT_EQ(dialog->m_strTextFile, page.text);
    EXPECT_EQ(services->shell->opened(), (std::vector<std::string>{"file://" + path("CVRpage.html").string()}));
    // After TakePageFiles the files outlive the dialog: resetting it leaves the raw file in place.
    const PageFiles files = dialog->TakePageFiles();
    dialog.reset();
    EXPECT_TRUE(fs::exists(files.paths().raw));
}

TEST_F(DlgWizardUrlTest, AfterAnErrorOnlyAnEditEnablesTheDownloadAgain) {
    auto dialog = makePage();
    services->modal->on("dlg_3210", [&](QDialog& d) {
        auto& self = static_cast<CDlgWizardUrl&>(d);
        QTest::mouseClick(download(d), Qt::LeftButton);
        // The failure carries a URL, and the status shows only its path.
        postPage(self.downloadTarget(), self.workerId(),
                 failure(DOWNLOAD_DETAIL_FILE_NOT_FOUND, "", "http://q.example/a/b.html"));
        EXPECT_TRUE(waitUntil([&] { return statusOf(d) == "Error: File not found: /a/b.html"; }));
        EXPECT_TRUE(download(d)->isVisible());
        // After an error, Download stays visible but disabled until the address is edited.
        EXPECT_FALSE(download(d)->isEnabled());
        QTest::keyClicks(idc<QLineEdit>(d, IDC_SERVER_URL), "x");
        EXPECT_TRUE(download(d)->isEnabled());
        EXPECT_EQ(statusOf(d), "Press next to download the web page");
        // Return in the address field triggers Download, which makes a second page call with "x"
        // appended to the name.
        QTest::keyClick(idc<QLineEdit>(d, IDC_SERVER_URL), Qt::Key_Return); // the shown Next
        EXPECT_EQ(document.calls.size(), 2u);
        postPage(self.downloadTarget(), self.workerId(), record(DOWNLOAD_ABORTED));
        EXPECT_TRUE(waitUntil([&] { return statusOf(d) == "Download aborted!"; }));
        // An aborted download only changes the status; the page stays open.
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(idc<QPushButton>(d, IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    EXPECT_EQ(document.calls.back(), "page https://q.example/Acme%20Cox");
}

TEST_F(DlgWizardUrlTest, DroppedTextReplacesTheAddressUnlessControlIsHeld) {
    auto dialog = makePage();
    dialog->show();
    QTest::mouseClick(download(*dialog), Qt::LeftButton);
    ASSERT_FALSE(download(*dialog)->isEnabled());
    const QPoint at(40, 40);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;

    QMimeData text;
    text.setText("https://dropped.example/quote?id=1");
    // With Control held, the enter event is accepted as a copy, but the move over the dialog is
    // refused, so no drop can follow.
    QDragEnterEvent enterWithControl(at, offered, &text, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(dialog.get(), &enterWithControl);
    EXPECT_TRUE(enterWithControl.isAccepted());
    EXPECT_EQ(enterWithControl.dropAction(), Qt::CopyAction);
    QDragMoveEvent overWithControl(at, offered, &text, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(dialog.get(), &overWithControl);
    EXPECT_FALSE(overWithControl.isAccepted());

    // Without a modifier, the move action is offered and accepted.
    QDragEnterEvent enter(at, offered, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &enter);
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDragMoveEvent over(at, offered, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::MoveAction);
    QDropEvent drop(QPointF(at), offered, &text, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(dialog.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop replaces the address, re-enables the download button that the earlier click
    // disabled, and updates m_strUrl.
    EXPECT_EQ(idc<QLineEdit>(*dialog, IDC_SERVER_URL)->text(), "https://dropped.example/quote?id=1");
    EXPECT_TRUE(download(*dialog)->isEnabled());
    EXPECT_EQ(dialog->m_strUrl, "https://dropped.example/quote?id=1");

    QMimeData link;
    // A URL list is taken as well; its first link becomes the address.
    link.setUrls({QUrl("https://links.example/p")});
    QDropEvent dropLink(QPointF(at), offered, &link, Qt::LeftButton, Qt::NoModifier);
    dropLink.setDropAction(Qt::MoveAction);
    QDragEnterEvent enterLink(at, offered, &link, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &enterLink);
    QDragMoveEvent overLink(at, offered, &link, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &overLink);
    QCoreApplication::sendEvent(dialog.get(), &dropLink);
    EXPECT_EQ(idc<QLineEdit>(*dialog, IDC_SERVER_URL)->text(), "https://links.example/p");

    QMimeData picture;
    // Data that is neither text nor a link is refused at the enter event.
    picture.setData("image/png", QByteArray("\x89PNG"));
    QDragEnterEvent enterPicture(at, offered, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &enterPicture);
    EXPECT_FALSE(enterPicture.isAccepted());
}

TEST_F(DlgWizardUrlTest, ClosingDuringTheDownloadStopsItAndItsFilesGo) {
    const PageRecord page = pageFiles("late", "a", "b", "c");
    auto dialog = makePage();
    dialog->show();
    QTest::mouseClick(download(*dialog), Qt::LeftButton);
    // Target and worker are captured before the dialog is destroyed, so a late record can still be
    // addressed to them.
    const ReceiverId target = dialog->downloadTarget();
    const std::uint32_t worker = dialog->workerId();
    QTest::mouseClick(idc<QPushButton>(*dialog, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), IDCANCEL);
    dialog.reset();
    // Closing during the download sends "abort" to the document.
    EXPECT_EQ(document.calls.back(), "abort");
    // The worker had finished before it saw the abort.
    postPage(target, worker, page);
    settle();
    // A record arriving after the dialog is gone still has its three page files deleted.
    EXPECT_FALSE(fs::exists(page.raw));
    EXPECT_FALSE(fs::exists(page.semiHtml));
    EXPECT_FALSE(fs::exists(page.text));
}

// Boxes that, while shown, let the queued records arrive, and note what the page held meanwhile.
class BoxesThatRunEvents : public testsupport::FakeMessageBoxes {
public:
    std::function<void()> whileShown;
    int messageBox(std::string_view text, unsigned type, std::string_view caption) override {
        // settle() delivers records posted before the box, so whileShown sees whether the page
        // applied them while its box was up.
        settle();
        if (whileShown)
            whileShown();
        return FakeMessageBoxes::messageBox(text, type, caption);
    }
};

class DlgWizardTest : public ServerDialogsTest {
protected:
    // The rule page on three page files; form 2 (text-only), separators " 9999,99".
    std::unique_ptr<CDlgWizard> makePage(const Services& bundle, int form = 2) {
        // The three files hold different text, so each page form has its own layout to search.
        const PageRecord files =
            pageFiles("page", "<p>Price 12,34 EUR</p>", "<>Price<>12,34 EUR<>", " Price 12,34 EUR ");
        auto page = std::make_unique<CDlgWizard>(bundle);
        page->m_strItemName = "Acme";
        page->m_strTemplateName = "US-Quotes";
        page->m_nPageFormat = form;
        page->m_strThousandsSep = "";
        page->m_strDecimalSep = ",";
        page->m_strRawFile = files.raw;
        page->m_strSemiHtmlFile = files.semiHtml;
        page->m_strTextFile = files.text;
        return page;
    }
    // An empty quotation just clears the field before Get configuration is clicked.
    static void enter(QDialog& d, const QString& quotation) {
        auto* edit = idc<QLineEdit>(d, IDC_WIZARD_QUOTATION);
        edit->clear();
        QTest::keyClicks(edit, quotation);
        QTest::mouseClick(idc<QPushButton>(d, IDC_GET_CONFIGURATION), Qt::LeftButton);
    }
    static QListWidget* rules(QDialog& d) { return idc<QListWidget>(d, IDC_RULE_LIST); }
    static QProgressBar* progressBar(QDialog& d) { return idc<QProgressBar>(d, IDC_WIZARD_PROGRESS); }
    // The search counts as finished once the progress bar is hidden again.
    static bool searchDone(QDialog& d) { return !progressBar(d)->isVisible(); }
};

TEST_F(DlgWizardTest, WrongInputsAreToldAndTheFirstRuleIsSelectedAndHighlighted) {
    auto page = makePage(services->bundle());
    services->modal->on("dlg_173", [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Server Configuration Wizard - [US-Quotes]");
        EXPECT_FALSE(progressBar(d)->isVisible());
        EXPECT_FALSE(idc<QPushButton>(d, IDOK)->isEnabled());
        EXPECT_EQ(idc<QComboBox>(d, IDC_SEPARATORS)->currentIndex(), 1);
        // The three refusals come in order: nothing entered, "12.34" against the " 9999,99"
        // format, and "99,99", which is not on the page. None of them adds a rule.
        enter(d, "");
        enter(d, "12.34");
        enter(d, "99,99");
        EXPECT_EQ(rules(d)->count(), 0);
        enter(d, "12,34");
        // The maximum is set when the search starts, before it is waited for.
        EXPECT_EQ(progressBar(d)->maximum(), 24);
        EXPECT_TRUE(waitUntil([&] { return searchDone(d); }));
        ASSERT_GE(rules(d)->count(), 1);
        EXPECT_EQ(rules(d)->item(0)->text().toStdString(), "find text \"Price\" and skip 0 number(s)");
        EXPECT_EQ(rules(d)->currentRow(), 0);
        // The first rule is selected, and its match is highlighted in the page display.
        EXPECT_EQ(idc<QPlainTextEdit>(d, IDC_PAGE_DISPLAY)->textCursor().selectedText(), "Price 12,34");
        EXPECT_TRUE(idc<QPushButton>(d, IDOK)->isEnabled());
        testsupport::saveRendering(d, "rules");
        // Return in the list takes the rule; it neither searches again nor ends the page.
        const int count = rules(d)->count();
        rules(d)->setFocus();
        QTest::keyClick(rules(d), Qt::Key_Return);
        settle();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(rules(d)->count(), count);
        QTest::mouseClick(idc<QPushButton>(d, IDOK), Qt::LeftButton);
    });
    ASSERT_EQ(page->DoModal(), IDOK);
    EXPECT_EQ(services->boxes->texts(),
              (std::vector<std::string>{"Please enter the quotation to be extracted!",
                                        "Please correct quotation's thousands/decimal separator format!",
                                        "Quotation doesn't exist in the specified web page!"}));
    // OK keeps the selected first rule, the page form and the separators as given.
    EXPECT_EQ(page->m_strAnchorText, "Price");
    EXPECT_EQ(page->m_nTagsToSkip, 0);
    EXPECT_EQ(page->m_nNumbersToSkip, 0);
    EXPECT_EQ(page->m_nPageFormat, 2);
    EXPECT_EQ(page->m_strThousandsSep, "");
    EXPECT_EQ(page->m_strDecimalSep, ",");
}

// The value must be a number written in the chosen format; one in the other format (all four on
// the page) would give a rule that reads it 1,000 or 100 times off. The check does not follow the
// user's locale.
TEST_F(DlgWizardTest, TheValueMustBeANumberInTheChosenSeparatorFormat) {
    // The German locale is active, so a check that followed it would accept other answers.
    const testsupport::UserLocaleScope german("de_DE.UTF-8");
    ASSERT_TRUE(german.active);
    const struct {
        const char* format;
        const char* value;
        bool refused;
    } cases[] = {
        {"9,999.99", "1.234,56", true},  {"9,999.99", "12,34", true},     {"9.999,99", "12.56", true},
        {"9,999.99", "1,234.56", false}, {"9.999,99", "1.234,56", false}, {" 9999,99", "12,34", false},
    };
    const PageRecord files = pageFiles("formats", "-", "-", " Price 1.234,56 EUR Bid 12,34 Ask 12.56 Last 1,234.56 ");
    auto page = std::make_unique<CDlgWizard>(services->bundle());
    page->m_nPageFormat = 2;
    page->m_strRawFile = files.raw;
    page->m_strSemiHtmlFile = files.semiHtml;
    page->m_strTextFile = files.text;
    page->show();
    auto* formats = idc<QComboBox>(*page, IDC_SEPARATORS);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " with " + c.format);
        // Messages from earlier cases are cut off, so only this case's boxes are compared.
        const std::size_t boxes = services->boxes->texts().size();
        const std::uint64_t search = page->searchId();
        formats->setCurrentIndex(formats->findText(QString::fromUtf8(c.format)));
        enter(*page, QString::fromUtf8(c.value));
        std::vector<std::string> told = services->boxes->texts();
        told.erase(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(boxes));
        if (c.refused) {
            EXPECT_EQ(told, std::vector<std::string>{kCorrectSeparatorsText});
            // A refused value leaves the search id as it was.
            EXPECT_EQ(page->searchId(), search); // no search started
        } else {
            EXPECT_TRUE(told.empty());
            ASSERT_TRUE(waitUntil([&] { return searchDone(*page); }));
            EXPECT_GE(rules(*page)->count(), 1);
        }
    }
}

// In semi-html form, the first rule skips one tag instead of numbers.
TEST_F(DlgWizardTest, SemiHtmlSearchesTagsAndAnotherFormClearsTheRules) {
    auto page = makePage(services->bundle(), 1);
    page->show();
    enter(*page, "12,34");
    EXPECT_EQ(progressBar(*page)->maximum(), 384);
    ASSERT_TRUE(waitUntil([&] { return searchDone(*page); }));
    ASSERT_GE(rules(*page)->count(), 1);
    EXPECT_EQ(rules(*page)->item(0)->text().toStdString(), "find text \"Price\" and skip 1 html tag(s)");
    EXPECT_TRUE(idc<QPushButton>(*page, IDOK)->isEnabled());
    auto* forms = idc<QComboBox>(*page, IDC_PAGE_FORMAT);
    forms->setCurrentIndex(0);
    // Choosing the original form clears the list and m_Rules, disables OK and shows the raw page
    // text.
    emit forms->activated(0);
    EXPECT_EQ(rules(*page)->count(), 0);
    EXPECT_TRUE(page->m_Rules.empty());
    EXPECT_FALSE(idc<QPushButton>(*page, IDOK)->isEnabled());
    EXPECT_EQ(idc<QPlainTextEdit>(*page, IDC_PAGE_DISPLAY)->toPlainText(), "<p>Price 12,34 EUR</p>");
}

TEST_F(DlgWizardTest, ResultsOfAnEarlierSearchAreDroppedAndThoseDuringABoxWaitForIt) {
    auto boxes = std::make_shared<BoxesThatRunEvents>();
    Services bundle = services->bundle();
    bundle.boxes = boxes;
    auto page = makePage(bundle);
    page->show();
    enter(*page, "12,34");
    ASSERT_TRUE(waitUntil([&] { return searchDone(*page); }));
    const int found = rules(*page)->count();

    // Builds a result carrying only a search id and a rule anchor.
    const auto result = [](std::uint64_t searchId, const char* anchor) {
        auto r = std::make_unique<WizardResult>();
        r->m_nSearchId = searchId;
        r->m_pRule = std::make_unique<CExtractionRule>();
        r->m_pRule->m_strText = anchor;
        return r;
    };
    // A result with the previous search id is dropped.
    MessageTarget::instance().post(page->resultTarget(), WMU_WIZARD_RESULT, result(page->searchId() - 1, "Old"));
    settle();
    EXPECT_EQ(rules(*page)->count(), found);

    int countWhileShown = -1;
    boxes->whileShown = [&] { countWhileShown = rules(*page)->count(); };
    // A result for the current search is posted, then an empty entry raises a box.
    MessageTarget::instance().post(page->resultTarget(), WMU_WIZARD_RESULT, result(page->searchId(), "Held"));
    enter(*page, ""); // "Please enter the quotation to be extracted!"
    // While the box is shown, the list keeps its earlier rows; once it closes, the held result is
    // appended last.
    EXPECT_EQ(countWhileShown, found);
    settle();
    ASSERT_EQ(rules(*page)->count(), found + 1);
    EXPECT_EQ(rules(*page)->item(found)->text().toStdString(), "find text \"Held\" and skip 0 number(s)");
}

// Back closes the page with IDCANCEL and sets m_bBack.
TEST_F(DlgWizardTest, BackEndsThePageForTheFirstPage) {
    auto page = makePage(services->bundle());
    services->modal->on("dlg_173",
                        [](QDialog& d) { QTest::mouseClick(idc<QPushButton>(d, IDC_WIZARD_BACK), Qt::LeftButton); });
    EXPECT_EQ(page->DoModal(), IDCANCEL);
    EXPECT_EQ(page->m_bBack, 1);
}

// History pages in their three forms, as the first page of the wizard leaves them.
class DlgWizardHistoryTest : public DlgWizardTest {
protected:
    std::unique_ptr<CDlgWizard> historyPage(const std::string& stem, const std::string& html, int form,
                                            const char* thousands, const char* decimal) {
        // All three forms are derived from one HTML text with ConvertPageText, so they match what
        // the first page leaves.
        const PageRecord files =
            pageFiles(stem, html, ConvertPageText(FORMAT_SEMI_HTML, html), ConvertPageText(FORMAT_TEXT_ONLY, html));
        auto page = std::make_unique<CDlgWizard>(services->bundle());
        page->m_nPageFormat = form;
        page->m_strThousandsSep = thousands;
        page->m_strDecimalSep = decimal;
        page->m_strRawFile = files.raw;
        page->m_strSemiHtmlFile = files.semiHtml;
        page->m_strTextFile = files.text;
        return page;
    }
    // Finds the note label by its object name.
    static QLabel* digitNote(QDialog& d) { return d.findChild<QLabel*>(QString::fromUtf8(kDigitAnchorsNoteName)); }
};

// On a history table newest first, the rule selected at once anchors on a label rather than on
// the date of the day's row, so the next day it reads the new newest close instead of yesterday's.
TEST_F(DlgWizardHistoryTest, TheRuleTakenAtOnceFollowsThePageTheNextDay) {
    using namespace quotationpages;
    const std::vector<Day> days = history(41, 2022, 7, 1);
    // Today's table is the history without its last day; tomorrow's page adds that day.
    const std::vector<Day> today(days.begin(), days.end() - 1);
    auto page = historyPage("today", englishTable(today), FORMAT_SEMI_HTML, "", ".");
    services->modal->on("dlg_173", [&](QDialog& d) {
        enter(d, QString::fromStdString(price(today.back().close)));
        ASSERT_TRUE(waitUntil([&] { return searchDone(d); }));
        ASSERT_GE(rules(d)->count(), 2);
        EXPECT_EQ(rules(d)->currentRow(), 0);
        // Labels first, digits after.
        auto& self = static_cast<CDlgWizard&>(d);
        // Label-anchored rules come first and digit-anchored ones after: the first digit rule is
        // neither the first rule nor absent, and no label rule follows it.
        const auto firstDigits = std::find_if(self.m_Rules.begin(), self.m_Rules.end(),
                                              [](const auto& r) { return RuleAnchorHoldsDigit(*r); });
        EXPECT_NE(firstDigits, self.m_Rules.begin());
        EXPECT_NE(firstDigits, self.m_Rules.end());
        EXPECT_TRUE(
            std::none_of(firstDigits, self.m_Rules.end(), [](const auto& r) { return !RuleAnchorHoldsDigit(*r); }));
        // Each list row reads as RuleText of the rule at the same index of m_Rules.
        for (int row = 0; row < rules(d)->count(); ++row)
            EXPECT_EQ(rules(d)->item(row)->text().toStdString(),
                      RuleText(*self.m_Rules[static_cast<std::size_t>(row)]));
        EXPECT_FALSE(digitNote(d)->isVisible());
        QTest::mouseClick(idc<QPushButton>(d, IDOK), Qt::LeftButton);
    });
    ASSERT_EQ(page->DoModal(), IDOK);
    // The taken rule's anchor holds no digit.
    EXPECT_TRUE(std::none_of(page->m_strAnchorText.begin(), page->m_strAnchorText.end(), [](char c) {
        return c >= '0' && c <= '9';
    })) << page->m_strAnchorText;

    const auto tomorrow = path("tomorrow.tmp");
    testsupport::writeFile(tomorrow, ConvertPageText(FORMAT_SEMI_HTML, englishTable(days)));
    int code = -1;
    std::string preview;
    // The rule is applied with its own anchor, skips and separators to tomorrow's page; code 0
    // with the newest close shows that it follows the page.
    const double read = GetQuotationSemiHtml(tomorrow, page->m_strAnchorText, "", ".", page->m_nTagsToSkip,
                                             page->m_nNumbersToSkip, true, code, preview);
    EXPECT_EQ(code, 0) << preview;
    EXPECT_EQ(read, days.back().close);
}

// A German history table as an exchange lists it (pieces and turnover before the close) offers
// in text-only form only rules that start at digits of its rows: the page says under the list
// that such a rule may stop following the page. Where a label rule is found, it says nothing.
TEST_F(DlgWizardHistoryTest, RulesThatAllStartAtDigitsAreMarked) {
    using namespace quotationpages;
    const std::vector<Day> days = history(30, 2022, 7, 1);
    const std::string close = price(days.back().close, ',');
    // With pieces and turnover, every rule is anchored on digits and the note shows. Without them,
    // a label rule is found and the note stays hidden; its text is the same either way.
    for (const bool turnover : {true, false}) {
        SCOPED_TRACE(turnover ? "pieces and turnover" : "close and volume");
        auto page = historyPage("german", germanTable(days, turnover), FORMAT_TEXT_ONLY, "", ",");
        page->show();
        enter(*page, QString::fromStdString(close));
        ASSERT_TRUE(waitUntil([&] { return searchDone(*page); }));
        ASSERT_GE(rules(*page)->count(), 1);
        const bool allDigits = std::all_of(page->m_Rules.begin(), page->m_Rules.end(),
                                           [](const auto& r) { return RuleAnchorHoldsDigit(*r); });
        EXPECT_EQ(allDigits, turnover);
        EXPECT_EQ(digitNote(*page)->isVisible(), turnover);
        EXPECT_EQ(digitNote(*page)->text().toStdString(), kDigitAnchorsNote);
        // Another page form clears the rules and the note with them.
        auto* forms = idc<QComboBox>(*page, IDC_PAGE_FORMAT);
        forms->setCurrentIndex(FORMAT_ORIGINAL);
        emit forms->activated(FORMAT_ORIGINAL);
        // Changing the page form hides the note along with the rules.
        EXPECT_FALSE(digitNote(*page)->isVisible());
    }
}

// Numbers only, tags then numbers, and tags only each have their own wording; a zero count drops
// its part.
TEST(WizardRuleText, ThreeWordings) {
    CExtractionRule rule;
    rule.m_strText = "Last";
    rule.m_nNumbers = 2;
    EXPECT_EQ(RuleText(rule), "find text \"Last\" and skip 2 number(s)");
    rule.m_nTags = 3;
    EXPECT_EQ(RuleText(rule), "find text \"Last\", skip 3 html tag(s) and then skip 2 number(s)");
    rule.m_nNumbers = 0;
    EXPECT_EQ(RuleText(rule), "find text \"Last\" and skip 3 html tag(s)");
}

} // namespace
