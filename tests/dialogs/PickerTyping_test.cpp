// Dates and times typed into the program's pickers as people write them in their locale, with
// their separators, reached and left by Tab as a user does: each is held as typed. Qt steps to the
// next field by itself once a field is full; a separator typed right after must not step again.
#include "TransactionTestSupport.h"
#include "dialogs/DialogIds.h"
#include "dialogs/DialogParts.h"
#include "dialogs/DlgKurs.h"
#include "dialogs/DlgUpdateQuotationOn.h"
#include "dialogs/ImportDialogIds.h"
#include "support/FakeServices.h"
#include "support/TestEnv.h"
#include "support/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

namespace {

enum class Kind { Date, Time, DateTime };

// A window of a line edit, the picker and another line edit, the picker reached from the first by
// Tab, so it arrives with its first field selected.
struct PickerWindow {
    explicit PickerWindow(Kind kind) {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        layout->addWidget(before);
        picker = kind == Kind::Date   ? static_cast<QDateTimeEdit*>(makeDatePicker(IDC_KURS_DATE))
                 : kind == Kind::Time ? static_cast<QDateTimeEdit*>(makeTimePicker(IDC_KURS_TIME))
                                      : makeDateTimePicker(IDC_UPDATE_TIME);
        layout->addWidget(picker);
        after = new QLineEdit;
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // `typed`, key by key, into the picker reached by Tab; then Tab out of it.
    void type(const QString& typed) {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), picker);
        QTest::keyClicks(picker, typed);
        QTest::keyClick(picker, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after) << "Tab leaves the picker";
    }

    QWidget window;
    QLineEdit* before = nullptr;
    QDateTimeEdit* picker = nullptr;
    QLineEdit* after = nullptr;
};

template <class W> W* child(QDialog& d, unsigned id) {
    W* w = d.findChild<W*>(Dialog::controlName(id));
    EXPECT_NE(w, nullptr) << "idc_" << id;
    return w;
}

} // namespace

// Each picker starts at 15 January 2026 20:15:45; what is typed replaces the fields typed, the
// others keep what they held (the seconds of "09:30", the PM of "09:30" on a 12-hour clock).
TEST(PickerTyping, DatesAndTimesTypedWithSeparatorsAreHeldAsTyped) {
    struct Case {
        const char* locale;
        Kind kind;
        const char* typed;
        const char* held; // yyyy-MM-dd or HH:mm:ss
    };
    const Case cases[] = {
        // dd.MM.yyyy and HH:mm:ss
        {"de_DE.UTF-8", Kind::Date, "12.11.1999", "1999-11-12"},
        {"de_DE.UTF-8", Kind::Date, "12.11.99", "1999-11-12"},
        {"de_DE.UTF-8", Kind::Date, "03.04.2026", "2026-04-03"},
        {"de_DE.UTF-8", Kind::Date, "3.4.26", "2026-04-03"},
        {"de_DE.UTF-8", Kind::Date, "1.11.99", "1999-11-01"},
        {"de_DE.UTF-8", Kind::Date, "31.12.49", "2049-12-31"},
        {"de_DE.UTF-8", Kind::Date, "121199", "1999-11-12"},
        {"de_DE.UTF-8", Kind::Time, "09:30", "09:30:45"},
        {"de_DE.UTF-8", Kind::Time, "17:05", "17:05:45"},
        {"de_DE.UTF-8", Kind::Time, "9:30", "09:30:45"},
        {"de_DE.UTF-8", Kind::Time, "17:05:09", "17:05:09"},
        {"de_DE.UTF-8", Kind::DateTime, "09:30", "09:30:45"},
        // MM/dd/yyyy and hh:mm:ss AP
        {"en_US.UTF-8", Kind::Date, "11/12/1999", "1999-11-12"},
        {"en_US.UTF-8", Kind::Date, "04/03/26", "2026-04-03"},
        {"en_US.UTF-8", Kind::Date, "4/3/26", "2026-04-03"},
        {"en_US.UTF-8", Kind::Date, "12/31/50", "1950-12-31"},
        {"en_US.UTF-8", Kind::Time, "9:30 AM", "09:30:45"},
        {"en_US.UTF-8", Kind::Time, "09:30 AM", "09:30:45"},
        {"en_US.UTF-8", Kind::Time, "11:45 PM", "23:45:45"},
        {"en_US.UTF-8", Kind::Time, "11:45:10 PM", "23:45:10"},
        {"en_US.UTF-8", Kind::Time, "09:30", "21:30:45"},
        {"en_US.UTF-8", Kind::DateTime, "11:45 AM", "11:45:45"},
        // MM/dd/yy and HH:mm:ss
        {"C", Kind::Date, "11/12/99", "1999-11-12"},
        {"C", Kind::Time, "09:30", "09:30:45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        const testsupport::UserLocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active);
        PickerWindow w(c.kind);
        w.picker->setDateTime(QDateTime(QDate(2026, 1, 15), QTime(20, 15, 45)));
        w.type(QString::fromLatin1(c.typed));
        const QString held = c.kind == Kind::Date ? w.picker->date().toString(Qt::ISODate)
                                                  : w.picker->time().toString(QStringLiteral("HH:mm:ss"));
        EXPECT_EQ(held.toStdString(), c.held) << "shown: " << w.picker->text().toStdString();
    }
}

// Shift+Tab leaves a picker for the control before it, from whichever field.
TEST(PickerTyping, ShiftTabLeavesThePickerBackwards) {
    for (Kind kind : {Kind::Date, Kind::Time}) {
        PickerWindow w(kind);
        w.picker->setFocus(Qt::TabFocusReason);
        w.picker->setCurrentSectionIndex(w.picker->sectionCount() - 1);
        QTest::keyClick(w.picker, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), w.before);
    }
}

class PickerDialogsTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
    }
    void TearDown() override {
        EXPECT_EQ(services->modal->unusedSteps(), 0u);
        services.reset();
        TempDirTest::TearDown();
    }

    std::unique_ptr<testsupport::FakeServices> services;
};

// In the quotation dialog a user types the date, Tab, the time: each lands in its own picker, and
// Shift+Tab goes back from the time to the date. The update-for-date dialog alike.
TEST_F(PickerDialogsTest, TabTakesTheUserFromTheDateToTheTime) {
    for (const char* locale : {"de_DE.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        const testsupport::UserLocaleScope scope(locale);
        ASSERT_TRUE(scope.active);
        const bool german = std::string(locale) == "de_DE.UTF-8";
        const QString date = german ? QStringLiteral("12.11.99") : QStringLiteral("11/12/99");
        const QString time = german ? QStringLiteral("09:30") : QStringLiteral("09:30 AM");
        const auto typeDateThenTime = [&](QDialog& d, unsigned dateId, unsigned timeId) {
            auto* datePicker = child<QDateTimeEdit>(d, dateId);
            auto* timePicker = child<QDateTimeEdit>(d, timeId);
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            datePicker->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(datePicker, date);
            QTest::keyClick(datePicker, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), timePicker);
            QTest::keyClicks(timePicker, time);
            QTest::keyClick(timePicker, Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), datePicker);
            QTest::mouseClick(child<QPushButton>(d, IDOK), Qt::LeftButton);
        };

        CDlgKurs quotation(services->bundle());
        quotation.SetDateTime(OleDate(2024, 5, 17, 14, 35, 10));
        services->modal->on("dlg_3214", [&](QDialog& d) { typeDateThenTime(d, IDC_KURS_DATE, IDC_KURS_TIME); });
        ASSERT_EQ(quotation.DoModal(), IDOK);
        // Choosing another day proposed 20:00:00; the typed time replaced its hours and minutes.
        EXPECT_EQ(quotation.GetDateTime().Format("%Y-%m-%d %H:%M:%S"), "1999-11-12 09:30:00");

        CDlgUpdateQuotationOn update(services->bundle());
        update.m_dtDate = update.m_dtTime = OleDate(2024, 5, 17, 14, 35, 10);
        services->modal->on("dlg_3212", [&](QDialog& d) { typeDateThenTime(d, IDC_UPDATE_DATE, IDC_UPDATE_TIME); });
        ASSERT_EQ(update.DoModal(), IDOK);
        EXPECT_EQ(update.m_dtDate.Format("%Y-%m-%d"), "1999-11-12");
        EXPECT_EQ(update.m_dtTime.Format("%H:%M:%S"), "09:30:10");
    }
}
