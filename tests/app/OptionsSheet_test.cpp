// The options sheet, the About box and the frame's commands that open them, on the program
// started offscreen with fake services: the sheet's pages are driven by the scripted modal runner.
#include "MimePackage.h"
#include "app/AboutDlg.h"
#include "app/MainFrm.h"
#include "app/OptionsSheet.h"
#include "app/Resource.h"
#include "app/WPapier.h"
#include "framework/ResourceIds.h"
#include "log/Log.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/FakeServices.h"
#include "support/FileSizeLimit.h"
#include "support/Renderings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace optionsids;

namespace {

// The program on a new portfolio, its services the test's fakes.
class OptionsSheetTest : public testsupport::TempDirTest {
protected:
    // Each test writes the settings it needs before calling start(), so InitInstance reads them
    // from these fake services. Each test also gets a new settings file in its own temporary
    // folder.
    void SetUp() override {
        TempDirTest::SetUp();
        fakes = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
        // The release question has tests of its own.
        fakes->settings->writeInt(SettingsKey("GeneralOptions"), "CheckUpToDate", 0);
        apptest::placeMimePackageUnderThreadSanitizer(
            paths::fromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }
    // Teardown runs in the reverse order of construction. The app, which was handed the fakes'
    // bundle, goes first while the log and the fakes still exist. The log goes before the fakes,
    // and the temporary folder goes last.
    void TearDown() override {
        app.reset();
        Log::Destroy();
        fakes.reset();
        TempDirTest::TearDown();
    }

    // Must follow every settings write a test needs and precede options(), which relies on frame
    // being set.
    void start() {
        app = std::make_unique<CWPapierApp>();
        app->setServices(fakes->bundle());
        ASSERT_TRUE(app->InitInstance());
        frame = app->mainFrame();
        ASSERT_NE(frame, nullptr);
    }

    // Runs the options command with `step` driving the sheet.
    void options(std::function<void(COptionsSheet&)> step) {
        // The step is registered before the command is sent, so the scripted runner plays it when
        // the frame opens the sheet modally. The cast assumes the dialog shown under that name is
        // the options sheet.
        fakes->modal->on("dlg_32810", [step](QDialog& dialog) { step(static_cast<COptionsSheet&>(dialog)); });
        EXPECT_TRUE(frame->SendCommand(ID_OPTIONS));
        // No unused steps means the sheet really opened and the step ran. A command that never
        // showed the sheet fails here instead of silently skipping every check inside the step.
        EXPECT_EQ(fakes->modal->unusedSteps(), 0u);
    }

    // -99 comes back for a key that was never written, so a missing write cannot pass for the 0 or
    // 1 flags and small counts the tests expect.
    int stored(const char* name) const { return fakes->settings->readInt(SettingsKey("GeneralOptions"), name, -99); }

    std::unique_ptr<testsupport::FakeServices> fakes;
    std::unique_ptr<CWPapierApp> app;
    CMainFrame* frame = nullptr;
};

// Looks up a control of the active page by id. A missing control fails with its id in the message,
// and the null pointer is still returned.
template <class W> W* on(PropertyPage& page, unsigned id) {
    W* widget = page.control<W>(id);
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// A click of the user: the button's clicked signal fires.
void click(QAbstractButton* button) {
    // click() also toggles checkable buttons. One call checks a box that starts unchecked, such as
    // IDC_AUTOUPDATE, and a second call unchecks it again.
    button->click();
}
// A click on a link.
void click(CHyperLink* link) {
    // The link gets a real mouse press and release at its centre, as a user's click would.
    QTest::mouseClick(link, Qt::LeftButton);
}

// Selecting everything first makes the typed text replace the old contents. With empty text
// nothing is typed, so the selection stays and no comparison is made. The check shows the field
// took every character, so "80a" reaches the sheet's own validation.
void retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
    if (!text.isEmpty()) {
        EXPECT_EQ(edit->text(), text);
    }
}

// OK goes through the sheet's button, so the same validation runs as for a user.
void pressOk(COptionsSheet& sheet) {
    click(sheet.control<QPushButton>(IDOK));
}

TEST_F(OptionsSheetTest, ARefusedNumberKeepsTheSheetOpenOnItsFieldAndCancelChangesNothing) {
    start();
    struct Case {
        const char* name;
        int page;
        unsigned field;
        const char* typed;
        std::string message;
        bool byReturn = false; // Return in the field instead of the OK button
    };
    // Each case types one value just outside its field's range, or a non-number for the port. For
    // example, 501 is one above the downloads' and interval's upper limit of 500, and 4 is one
    // below the interval's lower limit of 5.
    const Case cases[] = {
        {"no downloads", 0, IDC_NUMBER_DOWNLOADS, "0", "Please enter an integer between 1 and 500."},
        {"too many downloads", 0, IDC_NUMBER_DOWNLOADS, "501", "Please enter an integer between 1 and 500.", true},
        {"four minutes", 0, IDC_UPDATE_INTERVAL, "4", "Please enter an integer between 5 and 500."},
        {"501 minutes", 0, IDC_UPDATE_INTERVAL, "501", "Please enter an integer between 5 and 500.", true},
        {"a port that is no number", 1, IDC_PROXY_PORT, "80a", "Please enter an integer."},
    };
    // Every case opens and cancels a new sheet. boxesBefore lets the counts below look only at the
    // message boxes this case produced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t boxesBefore = fakes->boxes->texts().size();
        options([&](COptionsSheet& sheet) {
            ASSERT_TRUE(sheet.SetActivePage(c.page));
            PropertyPage& page = *sheet.GetActivePage();
            // Both number fields of the General page and the port are enabled first.
            if (c.page == 0)
                click(on<QCheckBox>(page, IDC_AUTOUPDATE));
            else
                click(on<QRadioButton>(page, IDC_OWN_PROXY));
            // The field has to be enabled, or the typed text and the refusal would not exercise
            // the validation at all.
            QLineEdit* field = on<QLineEdit>(page, c.field);
            ASSERT_TRUE(field->isEnabled());
            retype(field, c.typed);
            if (c.byReturn)
                QTest::keyClick(field, Qt::Key_Return);
            else
                pressOk(sheet);
            // A refused value leaves the sheet open on the same page, with the keyboard focus back
            // in the offending field.
            ASSERT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.GetActiveIndex(), c.page);
            EXPECT_EQ(sheet.focusWidget(), field);
            // Another page cannot be reached with the refused value either.
            sheet.SetActivePage(c.page == 0 ? 2 : 0);
            EXPECT_EQ(sheet.GetActiveIndex(), c.page);
            // Cancel has to close the sheet even though a refused value is still in the field.
            click(sheet.control<QPushButton>(IDCANCEL));
        });
        const auto texts = fakes->boxes->texts();
        // Each case adds two message boxes, and only the first, the refusal, is compared against
        // the expected text.
        ASSERT_EQ(texts.size(), boxesBefore + 2);
        EXPECT_EQ(texts[boxesBefore], c.message);
        // Nothing was stored and the timer does not run.
        EXPECT_EQ(app->Autoupdate, 0);
        EXPECT_EQ(app->StandardProxy, 1);
        EXPECT_EQ(app->NumberDownloads, 5);
        EXPECT_FALSE(fakes->settings->hasValue(SettingsKey("GeneralOptions"), "NumberDownloads"));
        EXPECT_FALSE(frame->timerInterval(ID_TIMER_UPDATE));
    }
}

TEST_F(OptionsSheetTest, OkStoresWhatWasEnteredAndSetsOrStopsTheUpdateTimer) {
    // Automatic updates are stored as on, with a period of 60 minutes, before start(). The timer
    // therefore runs at 60 × 60000 = 3,600,000 ms from the beginning.
    fakes->settings->writeInt(SettingsKey("GeneralOptions"), "Autoupdate", 1);
    fakes->settings->writeInt(SettingsKey("GeneralOptions"), "UpdateIntervall", 60);
    start();
    ASSERT_EQ(frame->timerInterval(ID_TIMER_UPDATE), 60u * 60000u);

    options([](COptionsSheet& sheet) {
        PropertyPage& general = *sheet.GetActivePage();
        auto* startTime = on<QTimeEdit>(general, IDC_START_TIME);
        auto* endTime = on<QTimeEdit>(general, IDC_END_TIME);
        // The start time is set directly, while the end time below is typed through the keyboard.
        startTime->setTime(QTime(8, 5));
        // The end typed as a user types it: Tab from the start's hours to the end, "17:45", Tab.
        sheet.activateWindow();
        // Keys only reach the time fields once the sheet is the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
        startTime->setFocus(Qt::TabFocusReason);
        QTest::keyClick(startTime, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), endTime);
        QTest::keyClicks(endTime, "17:45");
        QTest::keyClick(endTime, Qt::Key_Tab);
        // Tab leaves the end field, so "17:45" is committed before OK reads it.
        EXPECT_NE(QApplication::focusWidget(), endTime);
        retype(on<QLineEdit>(general, IDC_NUMBER_DOWNLOADS), "12");
        retype(on<QLineEdit>(general, IDC_UPDATE_INTERVAL), "7");
        click(on<QCheckBox>(general, IDC_DISABLE_INTRADAY));
        ASSERT_TRUE(sheet.SetActivePage(1));
        PropertyPage& connection = *sheet.GetActivePage();
        click(on<QRadioButton>(connection, IDC_OWN_PROXY));
        retype(on<QLineEdit>(connection, IDC_PROXY_ADDRESS), "proxy.example");
        // 70000 is accepted and stored as typed, and the second run below shows it is kept.
        retype(on<QLineEdit>(connection, IDC_PROXY_PORT), "70000");
        ASSERT_TRUE(sheet.SetActivePage(2));
        click(on<QCheckBox>(*sheet.GetActivePage(), IDC_ZIP_FILE));
        pressOk(sheet);
        EXPECT_FALSE(sheet.isVisible());
    });
    // No message box shows that OK refused nothing.
    EXPECT_TRUE(fakes->boxes->texts().empty());
    const std::map<const char*, int> expected = {
        {"Hour1", 8},           {"Minute1", 5},          {"Hour2", 17},
        {"Minute2", 45},        {"NumberDownloads", 12}, {"UpdateIntervall", 7},
        {"DisableIntraday", 1}, {"StandardProxy", 0},    {"ProxyPort", 70000},
        {"ZipFile", 1},         {"Autoupdate", 1},       {"CheckUpToDate", 0},
    };
    // Every value has to come out as entered. Autoupdate stays 1 because the box was not clicked
    // in this run.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(stored(name), value) << name;
    EXPECT_EQ(fakes->settings->readString(SettingsKey("GeneralOptions"), "ProxyAddress"), "proxy.example");
    // The workers read the new proxy at once.
    EXPECT_EQ(app->programOptions().ProxyPort, 70000);
    EXPECT_EQ(app->programOptions().StandardProxy, 0);
    // The timer starts over with the new period.
    EXPECT_EQ(frame->timerInterval(ID_TIMER_UPDATE), 7u * 60000u);

    // Automatic updates off: OK stops the timer; the port is kept as it was entered.
    options([](COptionsSheet& sheet) {
        PropertyPage& general = *sheet.GetActivePage();
        // The start time set in the first run comes back when the sheet is reopened: 8:05.
        EXPECT_EQ(on<QTimeEdit>(general, IDC_START_TIME)->time(), QTime(8, 5));
        // The box was stored as on, so this click turns automatic updates off.
        click(on<QCheckBox>(general, IDC_AUTOUPDATE));
        pressOk(sheet);
    });
    EXPECT_EQ(stored("Autoupdate"), 0);
    EXPECT_EQ(stored("ProxyPort"), 70000);
    // timerInterval() converts to false when no update timer runs.
    EXPECT_FALSE(frame->timerInterval(ID_TIMER_UPDATE));
}

// Options that cannot be saved (a full disk) are told once, with the reason; the settings file
// keeps what it held, and the options entered still hold for this run.
TEST_F(OptionsSheetTest, OptionsThatCannotBeSavedAreToldOnce) {
    start();
    const std::string before = testsupport::readFile(fakes->settings->file());
    {
        // The limit lets the settings file grow by at most 8 bytes beyond its current size, so
        // writing the new options fails. active() confirms the limit is really in force.
        const testsupport::FileSizeLimit full(before.size() + 8);
        ASSERT_TRUE(full.active());
        options([](COptionsSheet& sheet) {
            retype(on<QLineEdit>(*sheet.GetActivePage(), IDC_NUMBER_DOWNLOADS), "12");
            pressOk(sheet);
            EXPECT_FALSE(sheet.isVisible());
        });
    }
    const std::vector<std::string> texts = fakes->boxes->texts();
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 returns 0 only when the text starts with the given sentence.
    EXPECT_EQ(texts[0].rfind("The options could not be saved.", 0), 0u) << texts[0];
    // "File too large" is the system's description of a write refused for exceeding the file size
    // limit.
    EXPECT_NE(texts[0].find("File too large"), std::string::npos) << texts[0];
    EXPECT_EQ(testsupport::readFile(fakes->settings->file()), before);
    // The value stays in the running app although it could not be saved.
    EXPECT_EQ(app->NumberDownloads, 12);
}

TEST_F(OptionsSheetTest, FieldsFollowTheirChecksAndKeepTheirContents) {
    // With this key at 0 the only-between box starts unchecked, so clicking it below turns it on.
    fakes->settings->writeInt(SettingsKey("GeneralOptions"), "Autoupdate_Time", 0);
    start();
    options([](COptionsSheet& sheet) {
        PropertyPage& general = *sheet.GetActivePage();
        // Builds one character per control in the order listed. For example, "11100" means
        // only-between, the interval and its spin buttons are enabled, while the start and end
        // times are disabled.
        const auto enabled = [&general] {
            std::string state;
            for (const unsigned id :
                 {IDC_ONLY_BETWEEN, IDC_UPDATE_INTERVAL, IDC_UPDATE_INTERVAL_SPIN, IDC_START_TIME, IDC_END_TIME})
                state += general.control(id)->isEnabled() ? '1' : '0';
            return state;
        };
        // Only between, interval, its spin buttons, start, end.
        EXPECT_EQ(enabled(), "00000");
        click(on<QCheckBox>(general, IDC_AUTOUPDATE));
        EXPECT_EQ(enabled(), "11100");
        click(on<QCheckBox>(general, IDC_ONLY_BETWEEN));
        EXPECT_EQ(enabled(), "11111");
        retype(on<QLineEdit>(general, IDC_UPDATE_INTERVAL), "45");
        // Unchecking automatic updates disables all five controls again, but the interval keeps
        // the "45" typed into it.
        click(on<QCheckBox>(general, IDC_AUTOUPDATE));
        EXPECT_EQ(enabled(), "00000");
        EXPECT_EQ(on<QLineEdit>(general, IDC_UPDATE_INTERVAL)->text(), "45");

        ASSERT_TRUE(sheet.SetActivePage(1));
        PropertyPage& connection = *sheet.GetActivePage();
        QLineEdit* address = on<QLineEdit>(connection, IDC_PROXY_ADDRESS);
        EXPECT_FALSE(address->isEnabled());
        // With the standard proxy chosen, the address field is disabled and shows the stored
        // default "proxy".
        EXPECT_EQ(address->text(), "proxy");
        click(on<QRadioButton>(connection, IDC_OWN_PROXY));
        EXPECT_TRUE(address->isEnabled());
        EXPECT_TRUE(on<QLineEdit>(connection, IDC_PROXY_PORT)->isEnabled());
        retype(address, "cache.example");
        click(on<QRadioButton>(connection, IDC_STANDARD_PROXY));
        EXPECT_FALSE(address->isEnabled());
        EXPECT_FALSE(on<QLineEdit>(connection, IDC_PROXY_PORT)->isEnabled());
        EXPECT_EQ(address->text(), "cache.example");
        pressOk(sheet);
    });
    // A disabled field is stored as it stands.
    EXPECT_EQ(stored("UpdateIntervall"), 45);
    // The standard proxy was picked last, yet the address typed while the own proxy was chosen is
    // still saved.
    EXPECT_EQ(stored("StandardProxy"), 1);
    EXPECT_EQ(fakes->settings->readString(SettingsKey("GeneralOptions"), "ProxyAddress"), "cache.example");
}

TEST_F(OptionsSheetTest, SpinButtonsStepWithinTheRange) {
    start();
    options([](COptionsSheet& sheet) {
        PropertyPage& general = *sheet.GetActivePage();
        QLineEdit* number = on<QLineEdit>(general, IDC_NUMBER_DOWNLOADS);
        auto* spin = on<CSpinButtons>(general, IDC_NUMBER_DOWNLOADS_SPIN);
        auto* up = spin->findChild<QAbstractButton*>("up");
        auto* down = spin->findChild<QAbstractButton*>("down");
        struct Case {
            const char* typed;
            QAbstractButton* button;
            const char* after;
        };
        // Traces: 5 up gives 6; 500 up stays at the maximum 500; 1 down stays at the minimum 1;
        // 9999 down is clamped to 500. Text that is no number, "x", goes to 1 going up and to 500
        // going down.
        const Case cases[] = {{"5", up, "6"},        {"500", up, "500"}, {"1", down, "1"},
                              {"9999", down, "500"}, {"x", up, "1"},     {"x", down, "500"}};
        for (const Case& c : cases) {
            number->setText(c.typed);
            click(c.button);
            EXPECT_EQ(number->text(), c.after) << c.typed;
        }
        auto* interval = on<CSpinButtons>(general, IDC_UPDATE_INTERVAL_SPIN);
        // The interval's spin buttons use the same 5 to 500 range that the refusal message names.
        EXPECT_EQ(interval->minimum(), 5);
        EXPECT_EQ(interval->maximum(), 500);
        click(sheet.control<QPushButton>(IDCANCEL));
    });
}

TEST_F(OptionsSheetTest, EditingKeysWorkInTheFieldsAndReachNoFrameCommand) {
    start();
    // Commands of the frame on the editing keys, as the list's compare-all and clipboard commands.
    std::map<int, int> runs;
    // Each editing key is bound to a test command that only counts its runs. Any run means a key
    // meant for a field reached the frame.
    const std::pair<int, QKeySequence> keys[] = {{9001, QKeySequence(Qt::CTRL | Qt::Key_A)},
                                                 {9002, QKeySequence(Qt::CTRL | Qt::Key_C)},
                                                 {9003, QKeySequence(Qt::CTRL | Qt::Key_V)},
                                                 {9004, QKeySequence(Qt::CTRL | Qt::Key_X)},
                                                 {9005, QKeySequence(Qt::CTRL | Qt::Key_Z)}};
    for (const auto& [id, key] : keys) {
        // id is copied into the capture because a structured binding cannot be captured directly
        // before C++20.
        frame->addCommand(id, [&runs, id = id] { ++runs[id]; });
        // The frame's own command on that key (compare all, the clipboard) hands it over.
        if (const CommandId owner = frame->commands().commandOfKey(key))
            frame->commands().setShortcuts(owner, {});
        // Binding fails if another command still holds the key, which is why its owner is cleared
        // first.
        ASSERT_TRUE(frame->commands().setShortcuts(id, {key}));
        frame->commandAction(id);
    }
    // The frame is shown so its shortcuts are live and could fire if the sheet let the keys
    // through.
    frame->show();
    options([](COptionsSheet& sheet) {
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        // Runs select all, copy, cut, paste twice (the second after End) and undo in one field.
        // The text then has to be selected, in the clipboard, emptied, doubled, and changed by
        // undo.
        const auto edit = [](QLineEdit* field, const QString& text) {
            field->setFocus();
            retype(field, text);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(field->selectedText(), text);
            QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), text);
            QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
            EXPECT_EQ(field->text(), "");
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(field->text(), text + text);
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_NE(field->text(), text + text);
        };
        PropertyPage& general = *sheet.GetActivePage();
        // Both fields are disabled until their check box or radio button enables them.
        click(on<QCheckBox>(general, IDC_AUTOUPDATE));
        edit(on<QLineEdit>(general, IDC_UPDATE_INTERVAL), "15");
        ASSERT_TRUE(sheet.SetActivePage(1));
        PropertyPage& connection = *sheet.GetActivePage();
        click(on<QRadioButton>(connection, IDC_OWN_PROXY));
        edit(on<QLineEdit>(connection, IDC_PROXY_ADDRESS), "proxy.example");
        click(sheet.control<QPushButton>(IDCANCEL));
    });
    // An empty map means none of the five frame commands ran while the sheet had the keys.
    EXPECT_TRUE(runs.empty());
}

TEST_F(OptionsSheetTest, RenderingsOfThePages) {
    // With automatic updates stored as on, the renderings show the general page's dependent fields
    // enabled.
    fakes->settings->writeInt(SettingsKey("GeneralOptions"), "Autoupdate", 1);
    start();
    options([](COptionsSheet& sheet) {
        const char* names[] = {"general", "connection", "advanced"};
        for (int page = 0; page < 3; ++page) {
            ASSERT_TRUE(sheet.SetActivePage(page));
            // Processing events lets the new page lay itself out and paint before it is captured.
            QApplication::processEvents();
            EXPECT_FALSE(testsupport::saveRendering(sheet, names[page]).empty());
        }
        EXPECT_EQ(sheet.windowTitle(), "Program Options");
        EXPECT_EQ(sheet.GetTabControl()->count(), 3);
        EXPECT_FALSE(sheet.GetTabControl()->tabIcon(0).isNull());
        click(sheet.control<QPushButton>(IDCANCEL));
    });
}

TEST_F(OptionsSheetTest, TheAboutBoxNamesTheServerSettingsAndOpensItsLinksAndHelp) {
    start();
    // The three frame commands that open the sheet, the update check and the About box are all
    // enabled right after start.
    for (const unsigned id : {ID_OPTIONS, ID_CHECK_FOR_UPDATES, ID_APP_ABOUT})
        EXPECT_TRUE(frame->commandAction(id)->isEnabled()) << id;

    // FAQ.html is written into the temporary folder, which serves as the help folder.
    const std::filesystem::path helpFolder = dir();
    testsupport::writeFile(path("FAQ.html"), "<html></html>");
    struct Case {
        const char* versionName; // nullptr: none stored
        std::string shown;
    };
    // A missing name and an empty name both show as "unknown". Any other stored name is shown
    // unchanged.
    const Case cases[] = {{nullptr, "unknown"}, {"", "unknown"}, {"Server set 2024-05", "Server set 2024-05"}};
    for (const Case& c : cases) {
        if (c.versionName)
            fakes->settings->writeString(SettingsKey("Server Version"), "Version name", c.versionName);
        // A new box is made for each case, because the runner's step reaches the box's controls
        // through this object.
        CAboutDlg about(fakes->bundle(), helpFolder);
        fakes->modal->on("dlg_100", [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "About Corvana");
            EXPECT_EQ(about.control<QLabel>(aboutids::IDC_SERVER_SETTINGS_NAME)->text().toStdString(), c.shown);
            if (!c.versionName) {
                // The About box is rendered only once, in the first case.
                EXPECT_FALSE(testsupport::saveRendering(dialog, "about").empty());
            }
            // Help is pressed in each case, so three cases open the FAQ page three times.
            click(about.control<QPushButton>(aboutids::IDC_HELP));
            click(about.control<QPushButton>(IDOK));
        });
        EXPECT_EQ(about.DoModal(), IDOK);
    }
    const std::string faq =
        QUrl::fromLocalFile(QString::fromStdString(path("FAQ.html").string())).toString().toStdString();
    EXPECT_EQ(fakes->shell->opened(), std::vector<std::string>(3, faq));

    // The links open the mail program and the web page.
    CAboutDlg about(fakes->bundle(), helpFolder);
    fakes->modal->on("dlg_100", [&](QDialog&) {
        click(about.m_linkMail);
        click(about.m_linkWeb);
        click(about.control<QPushButton>(IDOK));
    });
    about.DoModal();
    const auto opened = fakes->shell->opened();
    // Five opened items: the three FAQ openings from the loop, then the mail link and the web link
    // in that order.
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[3], "mailto:support@velmora.example?subject=Corvana");
    EXPECT_EQ(opened[4], "https://www.velmora.example/corvana/");

    // The frame's command runs the box.
    fakes->modal->on("dlg_100", [](QDialog& dialog) { dialog.accept(); });
    EXPECT_TRUE(frame->SendCommand(ID_APP_ABOUT));
    // The last modal dialog the runner ran is the About box, so the command really showed it.
    EXPECT_EQ(fakes->modal->ran().back(), "dlg_100");
}

} // namespace
