// The save dialog as the user works it: a type chosen in its list, a name without an extension,
// Save; and the question Qt asks when that file exists.
#include "framework/QtFileDialogs.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class QtFileDialogsTest : public testsupport::TempDirTest {
protected:
    struct Outcome {
        std::optional<fs::path> chosen;
        std::vector<QString> questions; // texts of the boxes asked, each answered with Yes
    };

    // Runs the save dialog of `request`; once it shows the folder's files, moves `typeSteps`
    // entries down its type list with the arrow key (a step of -1: up once), types `name` into the
    // name field and presses Save.
    Outcome save(const FileDialogRequest& request, std::vector<int> typeSteps, const QString& name) {
        Outcome outcome;
        bool typed = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                outcome.questions.push_back(box->text());
                box->button(QMessageBox::Yes)->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog || typed || !dialog->isVisible())
                return;
            // The folder is read in the background; the user acts on what it shows.
            auto* files = dialog->findChild<QFileSystemModel*>();
            ASSERT_TRUE(files);
            const QModelIndex folder = files->index(dialog->directory().absolutePath());
            if (files->rowCount(folder) == 0)
                return;
            typed = true;
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_TRUE(types && edit && buttons);
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            for (const int step : typeSteps) {
                types->setFocus();
                QTest::keyClick(types, step > 0 ? Qt::Key_Down : Qt::Key_Up);
            }
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, name);
            QAbstractButton* saveButton = buttons->button(QDialogButtonBox::Save);
            ASSERT_TRUE(saveButton);
            // Outside this timer's call: a question the click brings up runs a loop of its own, in
            // which this timer must go on.
            QTimer::singleShot(0, saveButton, [saveButton] { saveButton->click(); });
        });
        driver.start();
        QtFileDialogs dialogs;
        outcome.chosen = dialogs.saveFileName(request);
        return outcome;
    }

    FileDialogRequest exportRequest() const {
        FileDialogRequest request;
        request.initial = dir() / "depot";
        request.filters = {{"Excel Files (*.xls)", "*.xls"}, {"Text Files (*.txt)", "*.txt"}};
        request.defaultExtension = "xls";
        return request;
    }
};

// The type chosen gives a bare name its extension, and the replace question is asked about that
// file: an existing depot.xls is no reason to ask when the text file is written.
TEST_F(QtFileDialogsTest, ABareNameTakesTheExtensionOfTheTypeChosen) {
    testsupport::writeFile(path("depot.xls"), "worksheet");
    struct Case {
        const char* what;
        std::vector<int> steps;
        const char* typed;
        const char* file;
        bool asked;
    };
    const Case cases[] = {
        {"text type", {1}, "depot", "depot.txt", false},
        {"text, then the worksheet again", {1, -1}, "depot", "depot.xls", true},
        {"worksheet (the first type)", {}, "depot", "depot.xls", true},
        {"an extension typed stays", {1}, "notes.xls", "notes.xls", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = save(exportRequest(), c.steps, c.typed);
        ASSERT_TRUE(outcome.chosen.has_value());
        EXPECT_EQ(outcome.chosen->filename().string(), c.file);
        EXPECT_EQ(outcome.questions.size(), c.asked ? 1u : 0u);
        for (const QString& question : outcome.questions)
            EXPECT_TRUE(question.contains(QString::fromStdString(c.file))) << question.toStdString();
    }
}

// A type that names no one extension ("All Files") leaves a bare name the default extension.
TEST_F(QtFileDialogsTest, ATypeWithoutOneExtensionKeepsTheDefault) {
    testsupport::writeFile(path("other.cvr"), "portfolio");
    FileDialogRequest request;
    request.initial = dir() / "p";
    request.filters = {{"Corvana Portfolios (*.cvr)", "*.cvr *.CVR"}, {"All Files (*.*)", "*"}};
    request.defaultExtension = "cvr";
    const Outcome outcome = save(request, {1}, "mine");
    ASSERT_TRUE(outcome.chosen.has_value());
    EXPECT_EQ(outcome.chosen->filename().string(), "mine.cvr");
    EXPECT_TRUE(outcome.questions.empty());
}

} // namespace
