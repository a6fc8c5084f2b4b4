// Fields whose every edit makes their dialog store and load all its controls again (the status
// and the buttons follow the text): the regular expression of the search dialog, the address of
// the wizard's first page and of the import page. The load writes back the very text the user is
// typing; that must leave the field as it is, or the caret jumps to the end at every key and the
// undo history goes.
#include "ServerDialogsFixture.h"
#include "dialogs/DialogIds.h"
#include "dialogs/DlgImport.h"
#include "dialogs/DlgRegExpSearch.h"
#include "dialogs/DlgWizardUrl.h"
#include "dialogs/ImportDialogIds.h"
#include "framework/Dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace {

class FieldsReloadedWhileTypedTest : public serverdialogs::ServerDialogsTest {
protected:
    serverdialogs::FakeDocument document;
};

TEST_F(FieldsReloadedWhileTypedTest, TypingInsideTheTextKeepsTheCaretAndTheUndo) {
    struct Case {
        const char* what;
        unsigned field;
        std::function<std::unique_ptr<Dialog>(const std::string& text)> make;
    };
    const Case cases[] = {
        {"regular expression", IDC_REGEXP,
         [&](const std::string& text) {
             auto d = std::make_unique<CDlgRegExpSearch>(services->bundle());
             d->m_strRegExp = text;
             return d;
         }},
        {"wizard address", IDC_SERVER_URL,
         [&](const std::string& text) {
             auto d = std::make_unique<CDlgWizardUrl>(services->bundle(), document);
             d->m_strUrl = text;
             return d;
         }},
        {"import address", IDC_IMPORT_URL,
         [&](const std::string& text) {
             auto d = std::make_unique<CDlgImport>(services->bundle());
             d->m_strUrl = text;
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Dialog> dialog = c.make("https://quotes.example/acme");
        services->modal->on(dialog->objectName(), [&](QDialog& d) {
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            auto* field = d.findChild<QLineEdit*>(Dialog::controlName(c.field));
            ASSERT_NE(field, nullptr);
            field->setFocus();
            field->setCursorPosition(8); // after "https://"
            QTest::keyClicks(field, QStringLiteral("www."));
            EXPECT_EQ(field->text().toStdString(), "https://www.quotes.example/acme");
            EXPECT_EQ(field->cursorPosition(), 12);
            // The user's typing can be taken back.
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(field->text().toStdString(), "https://quotes.example/acme");
            d.done(IDCANCEL);
        });
        dialog->DoModal();
    }
}

} // namespace
