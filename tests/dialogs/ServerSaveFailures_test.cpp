// A server configuration the user saves while the settings cannot be written (a full disk): the
// editor's Save As, the General page's Edit and its wizard each tell the user once why, and none
// of them leaves the item naming a template that was never stored.
#include "ServerDialogsFixture.h"

#include "dialogs/DialogIds.h"
#include "dialogs/DlgServerProp.h"
#include "dialogs/DlgWizardUrl.h"
#include "dialogs/ItemSheetIds.h"
#include "dialogs/WPPropPage.h"
#include "framework/StringTable.h"
#include "retrieval/ServerConfigStore.h"
#include "support/FileSizeLimit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using namespace serverdialogs;

// Fixture that stores one template, "DE-Kurse", whose URL and text-before-value differ from the
// store's defaults, then snapshots the settings file so each test can prove a failed save left it
// unchanged.
class ServerSaveFailuresTest : public ServerDialogsTest {
protected:
    void SetUp() override {
        ServerDialogsTest::SetUp();
        ServerSettings stored;
        LoadServerSettings("", &stored, *services->settings); // the store's defaults
        stored.m_strURL = "https://stored.example/[&symbol]";
        stored.m_strTextBeforeValue = "Kurs";
        // The template must be written before the snapshot below, so the snapshot already contains
        // it.
        ASSERT_TRUE(SaveServerSettings("DE-Kurse", &stored, *services->settings));
        settingsBytes = testsupport::readFile(services->settings->file());
    }

    // While this lives the settings file cannot grow: a full disk.
    std::unique_ptr<testsupport::FileSizeLimit> fullDisk() const {
        // The limit sits 16 bytes above the snapshot's size (516 for a 500-byte file), so only a
        // write that grows the file past that slack is refused.
        auto limit = std::make_unique<testsupport::FileSizeLimit>(settingsBytes.size() + 16);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(limit->active());
        return limit;
    }

    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        EnumServerNames(names, *services->settings);
        return names;
    }

    // The one box shown, which says the configuration was not saved and why.
    void expectOneFailureBox(const std::string& name) const {
        const std::vector<std::string> texts = services->boxes->texts();
        // Exactly one box: a second box, such as a repeated report, fails here, and the indexing
        // below relies on this size check.
        ASSERT_EQ(texts.size(), 1u);
        // The template name must appear in quotes; streaming the text prints the whole box when
        // the check fails.
        EXPECT_NE(texts[0].find("\"" + name + "\" could not be saved"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("File too large"), std::string::npos) << texts[0];
    }

    // Settings file contents right after SetUp; tests compare the file against it byte for byte.
    std::string settingsBytes;
};

TEST_F(ServerSaveFailuresTest, SaveAsATemplateThatCannotBeWrittenKeepsTheEditorOnItsTemplate) {
    CDlgServerProp editor(services->bundle(), document);
    editor.m_posItem = 7;
    editor.m_strItemName = "Acme";
    editor.m_strTemplateName = "DE-Kurse";
    ServerSettings settings;
    LoadServerSettings("DE-Kurse", &settings, *services->settings);
    editor.SetSettings(settings);
    // The save dialog opened by the editor's Save As: it chooses saving as a template named
    // "EU-Kurse" and confirms.
    services->modal->on("dlg_163", [](QDialog& d) {
        clickButton(idc<QRadioButton>(d, IDC_SAVE_TEMPLATE));
        idc<QComboBox>(d, IDC_SAVE_NAME)->setEditText("EU-Kurse");
        clickButton(idc<QPushButton>(d, IDOK));
    });
    services->modal->on("dlg_112", [&](QDialog& d) {
        {
            // The inner block limits the full disk to the Save As click, so the editor's OK
            // afterwards runs without the limit.
            const auto full = fullDisk();
            clickButton(idc<QPushButton>(d, IDC_SAVE_AS));
        }
        // The title still names "DE-Kurse": the failed save did not switch the editor to
        // "EU-Kurse".
        EXPECT_EQ(d.windowTitle().toStdString(), "Server properties - [DE-Kurse]");
        clickButton(idc<QPushButton>(d, IDOK));
    });
    ASSERT_EQ(editor.DoModal(), IDOK);
    expectOneFailureBox("EU-Kurse");
    EXPECT_EQ(editor.m_strTemplateName, "DE-Kurse");
    EXPECT_EQ(storedNames(), std::vector<std::string>{"DE-Kurse"});
    // Byte-identical file: the failed write left no partial "EU-Kurse" entry behind.
    EXPECT_EQ(testsupport::readFile(services->settings->file()), settingsBytes);
}

class GeneralPageSaveTest : public ServerSaveFailuresTest {
protected:
    std::unique_ptr<CWPPropPage> makePage() {
        auto page = std::make_unique<CWPPropPage>(services->bundle(), &document);
        // Controls must exist before UpdateData(false) pushes the members below into them.
        page->EnsureControls();
        page->m_strName = "Acme";
        page->m_strSymbol = "ACM";
        page->m_strTemplateName = "DE-Kurse";
        page->UpdateData(false);
        return page;
    }
};

TEST_F(GeneralPageSaveTest, AnEditedTemplateThatCannotBeWrittenIsTold) {
    auto page = makePage();
    // The template editor opened by Edit replaces the text before the value and confirms.
    services->modal->on("dlg_112", [](QDialog& d) {
        auto* anchor = idc<QLineEdit>(d, IDC_TEXT_BEFORE);
        anchor->selectAll();
        QTest::keyClicks(anchor, "Letzter Kurs an der Frankfurter Wertpapierboerse");
        clickButton(idc<QPushButton>(d, IDOK));
    });
    // Answers Yes to the confirmation box asking whether to overwrite the template.
    services->boxes->answer({IDYES});
    {
        const auto full = fullDisk();
        page->OnEditServer();
    }
    const std::vector<std::string> texts = services->boxes->texts();
    // Two boxes in order: the confirmation, then the single failure report.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Are you sure you want to save modifications to server settings template\n\"DE-Kurse\"?");
    EXPECT_NE(texts[1].find("\"DE-Kurse\" could not be saved"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("File too large"), std::string::npos) << texts[1];
    EXPECT_EQ(page->m_strTemplateName, "DE-Kurse");
    EXPECT_EQ(testsupport::readFile(services->settings->file()), settingsBytes);
}

TEST_F(GeneralPageSaveTest, AWizardResultThatCannotBeSavedAsATemplateLeavesTheItemsTemplate) {
    const PageRecord files = pageFiles("CVRpage", "<p>Price 12,34</p>", "<>Price 12,34<>", " Price 12,34 ");
    // The wizard starts its download, receives the page through its worker, waits for OK to appear
    // and confirms.
    services->modal->on("dlg_3210", [files](QDialog& d) {
        auto& self = static_cast<CDlgWizardUrl&>(d);
        idc<QPushButton>(d, IDC_WIZARD_DOWNLOAD)->click();
        postPage(self.downloadTarget(), self.workerId(), files);
        ASSERT_TRUE(waitUntil([&] { return idc<QPushButton>(d, IDOK)->isVisible(); }));
        idc<QPushButton>(d, IDOK)->click();
    });
    // Types the quotation found on the page and waits until the progress bar hides and at least
    // one rule is listed.
    services->modal->on("dlg_173", [](QDialog& d) {
        auto* quotation = idc<QLineEdit>(d, IDC_WIZARD_QUOTATION);
        QTest::keyClicks(quotation, "12,34");
        QTest::mouseClick(idc<QPushButton>(d, IDC_GET_CONFIGURATION), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !idc<QProgressBar>(d, IDC_WIZARD_PROGRESS)->isVisible(); }));
        ASSERT_GE(idc<QListWidget>(d, IDC_RULE_LIST)->count(), 1);
        QTest::mouseClick(idc<QPushButton>(d, IDOK), Qt::LeftButton);
    });
    // Declared outside the handler so the limit outlives it; it is set just before the template
    // save's OK and released only after OnWizard returns.
    std::unique_ptr<testsupport::FileSizeLimit> full;
    services->modal->on("dlg_163", [&](QDialog& d) {
        clickButton(idc<QRadioButton>(d, IDC_SAVE_TEMPLATE));
        idc<QComboBox>(d, IDC_SAVE_NAME)->setEditText("Found");
        full = fullDisk();
        clickButton(idc<QPushButton>(d, IDOK));
    });
    auto page = makePage();
    page->OnWizard();
    full.reset();
    expectOneFailureBox("Found");
    EXPECT_EQ(page->m_strTemplateName, "DE-Kurse");
    EXPECT_EQ(storedNames(), std::vector<std::string>{"DE-Kurse"});
    // The three dialogs ran in this order and no other dialog was opened.
    EXPECT_EQ(services->modal->ran(), (std::vector<std::string>{"dlg_3210", "dlg_173", "dlg_163"}));
}

} // namespace
