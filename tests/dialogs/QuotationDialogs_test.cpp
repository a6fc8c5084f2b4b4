// The five quotation dialogs as the user meets them, each run through the scripted modal runner:
// the quotation dialog's time rule on the fixed clock and its refusal of letters, the formula
// dialog's lists over an item's quotations, the multiply dialog's items, and the two delete
// dialogs' values; dates and times typed into the pickers. Each dialog is saved as a rendering.
#include "TransactionTestSupport.h"
#include "dialogs/DialogIds.h"
#include "dialogs/DialogParts.h"
#include "dialogs/DlgCompGraphProp.h"
#include "dialogs/DlgDeleteMultipleQuotations.h"
#include "dialogs/DlgDeleteQuotationsInterval.h"
#include "dialogs/DlgFormula.h"
#include "dialogs/DlgKurs.h"
#include "dialogs/DlgMultiplyQuotations.h"
#include "dialogs/DlgUpdateQuotationOn.h"
#include "dialogs/ImportDialogIds.h"
#include "portfolio/WPapierDoc.h"
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/KeyboardTyping.h"
#include "support/Renderings.h"
#include "support/TestEnv.h"
#include "support/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

template <class W> W* child(QDialog& d, unsigned id) {
    W* w = d.findChild<W*>(Dialog::controlName(id));
    EXPECT_NE(w, nullptr) << "idc_" << id;
    return w;
}

void clickOk(QDialog& d) {
    QTest::mouseClick(child<QPushButton>(d, IDOK), Qt::LeftButton);
}

std::string timeShown(QDialog& d) {
    return child<QTimeEdit>(d, IDC_KURS_TIME)->time().toString("HH:mm:ss").toStdString();
}

class QuotationDialogsTest : public testsupport::TempDirTest {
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

    std::unique_ptr<testsupport::FakeServices> services; // the clock stands at 17 May 2024 12:00
};

// Showing the members proposes nothing; choosing a day does: today the current full hour, any
// other day 20:00:00. OK hands back the chosen day at the shown time.
TEST_F(QuotationDialogsTest, QuotationDialogProposesATimeForTheChosenDay) {
    CDlgKurs dialog(services->bundle());
    dialog.m_strItemName = "Acme";
    dialog.SetDateTime(OleDate(2024, 5, 10, 14, 35, 0));
    dialog.m_dClose = 12.5;
    services->modal->on("dlg_3214", [](QDialog& d) {
        EXPECT_EQ(child<QLabel>(d, IDC_ITEM_NAME)->text(), "Acme");
        EXPECT_EQ(child<QDateEdit>(d, IDC_KURS_DATE)->date(), QDate(2024, 5, 10));
        EXPECT_EQ(timeShown(d), "14:35:00");
        testsupport::saveRendering(d, "opened");

        auto* date = child<QDateEdit>(d, IDC_KURS_DATE);
        const std::pair<QDate, const char*> choices[] = {
            {QDate(2024, 5, 17), "12:00:00"},                                   // today
            {QDate(2024, 5, 16), "20:00:00"},                                   // yesterday
            {QDate(2024, 5, 17), "12:00:00"}, {QDate(2024, 5, 18), "20:00:00"}, // tomorrow
            {QDate(2023, 5, 17), "20:00:00"},                                   // today a year ago
        };
        for (const auto& [day, time] : choices) {
            date->setDate(day);
            EXPECT_EQ(timeShown(d), time) << day.toString().toStdString();
        }
        // By the keyboard: the picker's first section one up.
        date->setDate(QDate(2024, 5, 17));
        date->setFocus();
        date->setCurrentSectionIndex(0);
        QTest::keyClick(date, Qt::Key_Up);
        EXPECT_NE(date->date(), QDate(2024, 5, 17));
        EXPECT_EQ(timeShown(d), "20:00:00");
        child<QTimeEdit>(d, IDC_KURS_TIME)->setTime(QTime(9, 15, 30));
        date->setDate(QDate(2024, 2, 29));
        EXPECT_EQ(timeShown(d), "20:00:00");
        child<QTimeEdit>(d, IDC_KURS_TIME)->setTime(QTime(9, 15, 30));
        clickOk(d);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetDateTime().Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 09:15:30");
    EXPECT_EQ(dialog.m_dClose, 12.5);
}

// The pickers show a moment in the short form the lists and pages write it in ("%x" and "%X" of the
// C locale; under the "C" locale of the tests "12/11/26" and "20:15:00"), and a two-digit year
// stepped or typed stays in its century.
TEST_F(QuotationDialogsTest, PickersShowTheShortFormOfTheLists) {
    const OleDate moments[] = {OleDate(2026, 12, 11, 20, 15, 0), OleDate(2024, 2, 29, 9, 5, 7),
                               OleDate(1999, 1, 5, 23, 59, 59)};
    for (const OleDate& moment : moments) {
        SCOPED_TRACE(moment.Format("%Y-%m-%d %H:%M:%S"));
        CDlgKurs dialog(services->bundle());
        dialog.SetDateTime(moment);
        services->modal->on("dlg_3214", [&](QDialog& d) {
            EXPECT_EQ(child<QDateEdit>(d, IDC_KURS_DATE)->text().toStdString(), moment.Format("%x"));
            EXPECT_EQ(child<QTimeEdit>(d, IDC_KURS_TIME)->text().toStdString(), moment.Format("%X"));
            EXPECT_EQ(child<QDateEdit>(d, IDC_KURS_DATE)->text().toStdString() + " " +
                          child<QTimeEdit>(d, IDC_KURS_TIME)->text().toStdString(),
                      moment.Format(OleDate::kUserDateTime));
            d.reject();
        });
        dialog.DoModal();
    }
    EXPECT_EQ(OleDate(2026, 12, 11, 0, 0, 0).Format("%x"), "12/11/26");

    CDlgKurs dialog(services->bundle());
    dialog.SetDateTime(OleDate(2026, 12, 11, 20, 0, 0));
    services->modal->on("dlg_3214", [&](QDialog& d) {
        auto* date = child<QDateEdit>(d, IDC_KURS_DATE);
        date->setFocus();
        date->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(date, Qt::Key_Up);
        EXPECT_EQ(date->date(), QDate(2027, 12, 11));
        date->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(date, "31");
        EXPECT_EQ(date->date(), QDate(2031, 12, 11));
        d.reject();
    });
    dialog.DoModal();
}

// Under a locale of four-digit years and a 12-hour clock (en_US.UTF-8) every picker still shows a
// moment as the lists write it: the quotation dialog's pickers and the update-for-date dialog's
// alike.
TEST_F(QuotationDialogsTest, EveryPickerShowsTheListsFormUnderAnotherLocale) {
    const transactiontest::ScopedEnUsLocale english;
    ASSERT_TRUE(english.active);
    const OleDate moment(2026, 12, 11, 20, 15, 0);
    ASSERT_EQ(moment.Format(OleDate::kUserDateTime), "12/11/2026 08:15:00 PM");
    const auto shown = [](QDialog& d, unsigned dateId, unsigned timeId) {
        return child<QDateEdit>(d, dateId)->text().toStdString() + " " +
               child<QDateTimeEdit>(d, timeId)->text().toStdString();
    };

    CDlgKurs quotation(services->bundle());
    quotation.SetDateTime(moment);
    services->modal->on("dlg_3214", [&](QDialog& d) {
        EXPECT_EQ(shown(d, IDC_KURS_DATE, IDC_KURS_TIME), moment.Format(OleDate::kUserDateTime));
        d.reject();
    });
    quotation.DoModal();

    CDlgUpdateQuotationOn update(services->bundle());
    update.m_dtDate = update.m_dtTime = moment;
    services->modal->on("dlg_3212", [&](QDialog& d) {
        EXPECT_EQ(shown(d, IDC_UPDATE_DATE, IDC_UPDATE_TIME), moment.Format(OleDate::kUserDateTime));
        d.reject();
    });
    update.DoModal();
}

// The pickers' formats come from the locale's strftime forms; a form a picker cannot show gives
// nothing (and the picker keeps Qt's own).
TEST(PickerFormats, StrftimeFormsBecomeDisplayFormats) {
    const std::pair<const char*, const char*> cases[] = {
        {"%m/%d/%y", "MM'/'dd'/'yy"},
        {"%d.%m.%Y", "dd'.'MM'.'yyyy"},
        {"%F", "yyyy-MM-dd"},
        {"%D", "MM/dd/yy"},
        {"%e %b %Y", "d' 'MMM' 'yyyy"},
        {"%d de %B", "dd' de 'MMMM"},
        {"%Ey/%Om", "yy'/'MM"},
        {"%T", "HH:mm:ss"},
        {"%r", "hh:mm:ss AP"},
        {"%I h %p", "hh' h 'AP"},
        {"%A, %d", "dddd', 'dd"},
        {"%Y'%m", "yyyy''MM"},
        {"%Y''%m", "yyyy''''MM"},
        {"%Y'a%m", "yyyy'''a'MM"},
        {"100%%", "'100%'"},
        {"%Q", ""},
        {"%d %", ""},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88", "yyyy'\xE5\xB9\xB4'MM'\xE6\x9C\x88'"},
        {"%-d.%-m.%Y", "d'.'M'.'yyyy"},
        {"%-e/%-m/%y", "d'/'M'/'yy"},
        {"%-H:%-M:%-S", "H':'m':'s"},
        {"%-I %p", "h' 'AP"},
    };
    for (const auto& [strftime, qt] : cases)
        EXPECT_EQ(displayFormatOfStrftime(strftime).toStdString(), qt) << strftime;
    // What a picker of such a format shows: each quote once.
    const std::pair<const char*, const char*> shown[] = {
        {"%Y'%m", "2026'12"}, {"%Y''%m", "2026''12"}, {"%Y'a%m", "2026'a12"}, {"%d' %B", "11' December"}};
    for (const auto& [strftime, text] : shown)
        EXPECT_EQ(QLocale::c().toString(QDate(2026, 12, 11), displayFormatOfStrftime(strftime)).toStdString(), text)
            << strftime;
}

// A year typed with two digits falls between 1950 and 2049, as in the system's pickers, whatever
// century the picker showed (the comparison limits start at 1999) and whether it shows two-digit
// or four-digit years; four digits are taken as typed, and years reached otherwise keep their
// century. The picker is left by Tab, as a user leaves it.
TEST(PickerFormats, TwoDigitYearsTypedFallBetween1950And2049) {
    struct Case {
        QDate shown;
        QDateTimeEdit::Section section;
        const char* typed;
        QDate expected;
    };
    const Case cases[] = {
        {QDate(1999, 1, 1), QDateTimeEdit::YearSection, "26", QDate(2026, 1, 1)},
        {QDate(2026, 12, 12), QDateTimeEdit::YearSection, "25", QDate(2025, 12, 12)},
        {QDate(2026, 12, 12), QDateTimeEdit::YearSection, "99", QDate(1999, 12, 12)},
        {QDate(2026, 12, 12), QDateTimeEdit::YearSection, "50", QDate(1950, 12, 12)},
        {QDate(1999, 12, 12), QDateTimeEdit::YearSection, "49", QDate(2049, 12, 12)},
        {QDate(2026, 6, 6), QDateTimeEdit::YearSection, "05", QDate(2005, 6, 6)},
        {QDate(2024, 2, 29), QDateTimeEdit::YearSection, "23", QDate(2023, 2, 28)},
        {QDate(1930, 5, 5), QDateTimeEdit::MonthSection, "06", QDate(1930, 6, 5)},
    };
    for (const char* format : {"MM/dd/yy", "yy-MM-dd", "MM/dd/yyyy", "dd.MM.yyyy", "yyyy-MM-dd"}) {
        std::unique_ptr<QDateEdit> picker(makeDatePicker(1013));
        picker->setDisplayFormat(QString::fromLatin1(format));
        picker->show();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + " " + c.typed);
            picker->setDate(c.shown);
            picker->setFocus();
            picker->setSelectedSection(c.section);
            QTest::keyClicks(picker.get(), QString::fromLatin1(c.typed));
            QTest::keyClick(picker.get(), Qt::Key_Tab);
            EXPECT_EQ(picker->date(), c.expected) << picker->date().toString(Qt::ISODate).toStdString();
        }
    }
    // Pickers showing four-digit years take them as typed, also when they are left otherwise than
    // by Tab; and two digits followed by a step to the next section count as typed.
    for (const char* format : {"MM/dd/yyyy", "yyyy-MM-dd"}) {
        SCOPED_TRACE(format);
        std::unique_ptr<QDateEdit> picker(makeDatePicker(1013));
        picker->setDisplayFormat(QString::fromLatin1(format));
        picker->show();
        picker->setDate(QDate(1999, 1, 1));
        picker->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(picker.get(), QStringLiteral("1926"));
        QTest::keyClick(picker.get(), Qt::Key_Return);
        EXPECT_EQ(picker->date(), QDate(1926, 1, 1));
        picker->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(picker.get(), QStringLiteral("26"));
        QTest::keyClick(picker.get(), Qt::Key_Return);
        EXPECT_EQ(picker->date(), QDate(2026, 1, 1));
        picker->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(picker.get(), QStringLiteral("77"));
        QFocusEvent leave(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(picker.get(), &leave);
        EXPECT_EQ(picker->date(), QDate(1977, 1, 1));
    }
}

// The two dialogs a user met it in, by the keyboard, in the locales people run: "26" (and "24")
// typed over 1999 in the comparison limits, then Tab; "99", "49", "50" and "05" in the quotation
// dialog. The pickers show the locale's own form (two-digit years in C, four in en_US and de_DE).
TEST_F(QuotationDialogsTest, YearsTypedWithTwoDigitsInEveryLocale) {
    for (const char* locale : testsupport::UserLocaleScope::kLocales) {
        SCOPED_TRACE(locale);
        const testsupport::UserLocaleScope scope(locale);
        ASSERT_TRUE(scope.active);
        const auto typeYear = [](QDialog& d, unsigned id, const char* typed) {
            auto* picker = child<QDateEdit>(d, id);
            EXPECT_EQ(
                picker->text().toStdString(),
                OleDate(picker->date().year(), picker->date().month(), picker->date().day(), 0, 0, 0).Format("%x"));
            picker->setFocus();
            picker->setSelectedSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(picker, QString::fromLatin1(typed));
            QTest::keyClick(picker, Qt::Key_Tab);
        };

        for (const auto& [typed, year] : {std::pair{"26", 2026}, std::pair{"24", 2024}}) {
            CDlgCompGraphProp limits(services->bundle());
            limits.m_bBegin = 1;
            limits.m_dtBegin = OleDate(1999, 3, 15, 0, 0, 0);
            limits.m_dtEnd = OleDate(2024, 5, 17, 0, 0, 0);
            services->modal->on("dlg_165", [&, typed = typed](QDialog& d) {
                typeYear(d, IDC_COMP_BEGIN_DATE, typed);
                clickOk(d);
            });
            ASSERT_EQ(limits.DoModal(), IDOK);
            EXPECT_EQ(limits.m_dtBegin.Format("%Y-%m-%d"), std::to_string(year) + "-03-15") << typed;
        }

        for (const auto& [typed, year] :
             {std::pair{"99", 1999}, std::pair{"49", 2049}, std::pair{"50", 1950}, std::pair{"05", 2005}}) {
            CDlgKurs quotation(services->bundle());
            quotation.SetDateTime(OleDate(2024, 5, 17, 12, 0, 0));
            services->modal->on("dlg_3214", [&, typed = typed](QDialog& d) {
                typeYear(d, IDC_KURS_DATE, typed);
                clickOk(d);
            });
            ASSERT_EQ(quotation.DoModal(), IDOK);
            EXPECT_EQ(quotation.GetDateTime().Format("%Y-%m-%d"), std::to_string(year) + "-05-17") << typed;
        }
    }
}

// Dates and times typed into the pickers as people write them in their locale, with their
// separators, reached and left by Tab as a user does, and typed as a keyboard sends them (a Shift
// press before ":", "/" and capitals, as on a German layout): each is held as typed. Qt steps to
// the next field by itself once a field is full; a separator typed right after must not step
// again, also when the Shift press came between them.

namespace {

enum class PickerKind { Date, Time, DateTime };

// A window of a line edit, the picker and another line edit, the picker reached from the first by
// Tab, so it arrives with its first field selected.
struct PickerWindow {
    explicit PickerWindow(PickerKind kind) {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        layout->addWidget(before);
        picker = kind == PickerKind::Date   ? static_cast<QDateTimeEdit*>(makeDatePicker(IDC_KURS_DATE))
                 : kind == PickerKind::Time ? static_cast<QDateTimeEdit*>(makeTimePicker(IDC_KURS_TIME))
                                            : makeDateTimePicker(IDC_UPDATE_TIME);
        layout->addWidget(picker);
        after = new QLineEdit;
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // `typed`, key by key as a keyboard sends it, into the picker reached by Tab; then Tab out of it.
    void type(const QString& typed) {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), picker);
        testsupport::typeAsKeyboard(picker, typed);
        QTest::keyClick(picker, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after) << "Tab leaves the picker";
    }

    // The picker's text field, and a point in it where a click puts the cursor at `position`.
    QLineEdit* text() const { return picker->findChild<QLineEdit*>(); }
    QPoint pointAt(int position) const {
        QLineEdit* edit = text();
        int first = -1;
        int last = -1;
        for (int x = 0; x < edit->width(); ++x) {
            if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == position) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_GE(first, 0) << position;
        return QPoint((first + last) / 2, edit->height() / 2);
    }

    QWidget window;
    QLineEdit* before = nullptr;
    QDateTimeEdit* picker = nullptr;
    QLineEdit* after = nullptr;
};

} // namespace

// Each picker starts at 15 January 2026 20:15:45; what is typed replaces the fields typed, the
// others keep what they held (the seconds of "09:30", the PM of "09:30" on a 12-hour clock).
TEST(PickerTyping, DatesAndTimesTypedWithSeparatorsAreHeldAsTyped) {
    struct Case {
        const char* locale;
        PickerKind kind;
        const char* typed;
        const char* held; // yyyy-MM-dd or HH:mm:ss
    };
    const Case cases[] = {
        // dd.MM.yyyy and HH:mm:ss
        {"de_DE.UTF-8", PickerKind::Date, "12.11.1999", "1999-11-12"},
        {"de_DE.UTF-8", PickerKind::Date, "12.11.99", "1999-11-12"},
        {"de_DE.UTF-8", PickerKind::Date, "03.04.2026", "2026-04-03"},
        {"de_DE.UTF-8", PickerKind::Date, "3.4.26", "2026-04-03"},
        {"de_DE.UTF-8", PickerKind::Date, "1.11.99", "1999-11-01"},
        {"de_DE.UTF-8", PickerKind::Date, "31.12.49", "2049-12-31"},
        {"de_DE.UTF-8", PickerKind::Date, "121199", "1999-11-12"},
        {"de_DE.UTF-8", PickerKind::Time, "09:30", "09:30:45"},
        {"de_DE.UTF-8", PickerKind::Time, "17:05", "17:05:45"},
        {"de_DE.UTF-8", PickerKind::Time, "9:30", "09:30:45"},
        {"de_DE.UTF-8", PickerKind::Time, "17:05:09", "17:05:09"},
        {"de_DE.UTF-8", PickerKind::DateTime, "09:30", "09:30:45"},
        // MM/dd/yyyy and hh:mm:ss AP
        {"en_US.UTF-8", PickerKind::Date, "11/12/1999", "1999-11-12"},
        {"en_US.UTF-8", PickerKind::Date, "04/03/26", "2026-04-03"},
        {"en_US.UTF-8", PickerKind::Date, "4/3/26", "2026-04-03"},
        {"en_US.UTF-8", PickerKind::Date, "12/31/50", "1950-12-31"},
        {"en_US.UTF-8", PickerKind::Time, "9:30 AM", "09:30:45"},
        {"en_US.UTF-8", PickerKind::Time, "09:30 AM", "09:30:45"},
        {"en_US.UTF-8", PickerKind::Time, "11:45 PM", "23:45:45"},
        {"en_US.UTF-8", PickerKind::Time, "11:45:10 PM", "23:45:10"},
        {"en_US.UTF-8", PickerKind::Time, "09:30", "21:30:45"},
        {"en_US.UTF-8", PickerKind::DateTime, "11:45 AM", "11:45:45"},
        // MM/dd/yy and HH:mm:ss
        {"C", PickerKind::Date, "11/12/99", "1999-11-12"},
        {"C", PickerKind::Time, "09:30", "09:30:45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        const testsupport::UserLocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active);
        PickerWindow w(c.kind);
        w.picker->setDateTime(QDateTime(QDate(2026, 1, 15), QTime(20, 15, 45)));
        w.type(QString::fromLatin1(c.typed));
        const QString held = c.kind == PickerKind::Date ? w.picker->date().toString(Qt::ISODate)
                                                        : w.picker->time().toString(QStringLiteral("HH:mm:ss"));
        EXPECT_EQ(held.toStdString(), c.held) << "shown: " << w.picker->text().toStdString();
    }
}

// A day typed beyond the month the picker shows is held as typed once the month and year typed
// after it can have it; a day the finished date cannot have is cut to its month's length.
TEST(PickerTyping, DaysBeyondTheMonthShownAreHeldAsTyped) {
    struct Case {
        const char* locale;
        QDate shown;
        const char* typed;
        const char* held; // yyyy-MM-dd
    };
    const Case cases[] = {
        {"de_DE.UTF-8", QDate(2004, 11, 12), "31.12.27", "2027-12-31"},
        {"de_DE.UTF-8", QDate(2026, 12, 13), "29.02.2028", "2028-02-29"},
        {"de_DE.UTF-8", QDate(2026, 11, 15), "31.12.2026", "2026-12-31"},
        {"de_DE.UTF-8", QDate(2026, 4, 15), "31.01.99", "1999-01-31"},
        {"de_DE.UTF-8", QDate(2026, 12, 13), "31.04.2026", "2026-04-30"},
        {"de_DE.UTF-8", QDate(2026, 12, 13), "29.02.2027", "2027-02-28"},
        {"en_US.UTF-8", QDate(2026, 12, 13), "02/29/2028", "2028-02-29"},
        {"en_US.UTF-8", QDate(2026, 12, 13), "02/29/28", "2028-02-29"},
        {"en_US.UTF-8", QDate(2026, 11, 15), "12/31/2026", "2026-12-31"},
        {"en_US.UTF-8", QDate(2026, 12, 13), "04/31/2026", "2026-04-30"},
        {"C", QDate(2026, 12, 13), "02/29/28", "2028-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        const testsupport::UserLocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active);
        PickerWindow w(PickerKind::Date);
        w.picker->setDate(c.shown);
        w.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.picker->date().toString(Qt::ISODate).toStdString(), c.held)
            << "shown: " << w.picker->text().toStdString();
    }
}

// A date typed over the picker's whole text selected (Ctrl+A, a drag of the mouse) replaces the
// date from its first field; a click into a field selects it, whether the focus arrives by the
// click or was there, so that what is typed replaces the field. Each picker shows 13 December 2026.
TEST(PickerTyping, TypingOverASelectionOrAClickReplacesTheFields) {
    enum class Before { SelectAll, Drag, ClickArriving, ClickInside };
    struct Case {
        const char* locale;
        Before before;
        int position; // of the click: the cursor it puts in the text
        const char* typed;
        const char* held; // yyyy-MM-dd
    };
    const Case cases[] = {
        {"de_DE.UTF-8", Before::SelectAll, 0, "12.11.1999", "1999-11-12"},
        {"en_US.UTF-8", Before::SelectAll, 0, "11/12/1999", "1999-11-12"},
        {"de_DE.UTF-8", Before::Drag, 0, "12.11.1999", "1999-11-12"},
        {"en_US.UTF-8", Before::Drag, 0, "11/12/1999", "1999-11-12"},
        {"de_DE.UTF-8", Before::ClickArriving, 1, "12.11.1999", "1999-11-12"}, // 1|3.12.2026
        {"en_US.UTF-8", Before::ClickArriving, 1, "11/12/1999", "1999-11-12"}, // 1|2/13/2026
        {"de_DE.UTF-8", Before::ClickInside, 4, "11.1999", "1999-11-13"},      // 13.1|2.2026
        {"en_US.UTF-8", Before::ClickInside, 4, "12/1999", "1999-12-12"},      // 12/1|3/2026
        {"de_DE.UTF-8", Before::ClickInside, 8, "1999", "1999-12-13"},         // 13.12.20|26
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(static_cast<int>(c.before)) + " \"" + c.typed + "\"");
        const testsupport::UserLocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active);
        PickerWindow w(PickerKind::Date);
        w.picker->setDate(QDate(2026, 12, 13));
        QLineEdit* text = w.text();
        w.before->setFocus(Qt::OtherFocusReason);
        if (c.before != Before::ClickArriving) {
            QTest::keyClick(w.before, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), w.picker);
        }
        switch (c.before) {
        case Before::SelectAll:
            QTest::keyClick(w.picker, Qt::Key_A, Qt::ControlModifier);
            break;
        case Before::Drag:
            QTest::mousePress(text, Qt::LeftButton, {}, w.pointAt(0));
            QTest::mouseMove(text, w.pointAt(static_cast<int>(text->text().size())));
            QTest::mouseRelease(text, Qt::LeftButton, {}, w.pointAt(static_cast<int>(text->text().size())));
            break;
        case Before::ClickArriving:
        case Before::ClickInside:
            QTest::mouseClick(text, Qt::LeftButton, {}, w.pointAt(c.position));
            ASSERT_EQ(QApplication::focusWidget(), w.picker);
            break;
        }
        if (c.before == Before::SelectAll || c.before == Before::Drag) {
            ASSERT_EQ(text->selectedText(), text->text());
        }
        testsupport::typeAsKeyboard(w.picker, QString::fromLatin1(c.typed));
        QTest::keyClick(w.picker, Qt::Key_Tab);
        EXPECT_EQ(w.picker->date().toString(Qt::ISODate).toStdString(), c.held)
            << "shown: " << w.picker->text().toStdString();
    }

    // A year typed with two digits is taken when a click goes into another field, as when the
    // picker is left: the month typed there changes the date typed before.
    for (const auto& [locale, typed, month] :
         {std::tuple{"de_DE.UTF-8", "13.12.26", 4}, std::tuple{"en_US.UTF-8", "12/13/26", 1}}) {
        SCOPED_TRACE(locale);
        const testsupport::UserLocaleScope scope(locale);
        ASSERT_TRUE(scope.active);
        PickerWindow w(PickerKind::Date);
        w.picker->setDate(QDate(1999, 1, 1));
        w.before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w.before, Qt::Key_Tab);
        testsupport::typeAsKeyboard(w.picker, QString::fromLatin1(typed));
        QTest::mouseClick(w.text(), Qt::LeftButton, {}, w.pointAt(month));
        testsupport::typeAsKeyboard(w.picker, QStringLiteral("11"));
        QTest::keyClick(w.picker, Qt::Key_Tab);
        EXPECT_EQ(w.picker->date().toString(Qt::ISODate).toStdString(), "2026-11-13")
            << "shown: " << w.picker->text().toStdString();
    }
}

// Dates typed in the forms of other locales: where the year comes first (sv_SE, hu_HU, lt_LT:
// "%Y-%m-%d"), a year typed with two digits is taken and the month follows, also when it is the
// year shown; where the fields are written without leading zeros (cs_CZ: "%-d.%-m.%Y"), the
// picker shows the locale's form and takes the date typed in it; a separator of two characters
// (". " of "yyyy. MM. dd." and "d. M. yyyy") is confirmed whole. Each picker shows 13 December
// 2026.
TEST(PickerTyping, DatesTypedInTheFormsOfOtherLocales) {
    struct Case {
        const char* strftime;
        const char* typed;
        const char* held; // yyyy-MM-dd
    };
    const Case cases[] = {
        {"%Y-%m-%d", "26-04-03", "2026-04-03"},
        {"%Y-%m-%d", "27-04-03", "2027-04-03"},
        {"%Y-%m-%d", "99-04-03", "1999-04-03"},
        {"%Y-%m-%d", "2026-04-03", "2026-04-03"},
        {"%-d.%-m.%Y", "3.4.2026", "2026-04-03"},
        {"%-d.%-m.%Y", "3.4.26", "2026-04-03"},
        {"%-d.%-m.%Y", "12.11.1999", "1999-11-12"},
        // A separator of two characters, confirmed whole after a field that filled up
        {"%Y. %m. %d.", "2026. 04. 03.", "2026-04-03"},
        {"%Y. %m. %d.", "99. 11. 12.", "1999-11-12"},
        {"%-d. %-m. %Y", "1. 4. 2026", "2026-04-01"},
        {"%-d. %-m. %Y", "12. 11. 1999", "1999-11-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.strftime) + " \"" + c.typed + "\"");
        const testsupport::UserLocaleScope scope("de_DE.UTF-8");
        ASSERT_TRUE(scope.active);
        PickerWindow w(PickerKind::Date);
        const QString format = displayFormatOfStrftime(c.strftime);
        ASSERT_FALSE(format.isEmpty());
        w.picker->setDisplayFormat(format);
        w.picker->setDate(QDate(2026, 12, 13));
        w.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.picker->date().toString(Qt::ISODate).toStdString(), c.held)
            << "shown: " << w.picker->text().toStdString();
    }
}

// Shift+Tab leaves a picker for the control before it, from whichever field: sent as Tab with
// Shift, and as the desktop sends it (Backtab). Ctrl+Tab is not Tab: the picker keeps the focus
// and its field.
TEST(PickerTyping, ShiftTabLeavesThePickerBackwards) {
    for (PickerKind kind : {PickerKind::Date, PickerKind::Time}) {
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Backtab");
            PickerWindow w(kind);
            w.picker->setFocus(Qt::TabFocusReason);
            w.picker->setCurrentSectionIndex(w.picker->sectionCount() - 1);
            QTest::keyClick(w.picker, key, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), w.before);
        }

        PickerWindow w(kind);
        w.picker->setFocus(Qt::TabFocusReason);
        w.picker->setCurrentSectionIndex(1);
        QTest::keyClick(w.picker, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), w.picker);
        EXPECT_EQ(w.picker->currentSectionIndex(), 1);
    }
}

// In the quotation dialog a user types the date, Tab, the time, as a keyboard sends them: each
// lands in its own picker, and Shift+Tab goes back from the time to the date. The update-for-date
// dialog alike.
TEST_F(QuotationDialogsTest, TabTakesTheUserFromTheDateToTheTime) {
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
            testsupport::typeAsKeyboard(datePicker, date);
            QTest::keyClick(datePicker, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), timePicker);
            testsupport::typeAsKeyboard(timePicker, time);
            QTest::keyClick(timePicker, Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), datePicker);
            clickOk(d);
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

TEST_F(QuotationDialogsTest, QuotationDialogKeepsLettersOutOfItsValues) {
    CDlgKurs dialog(services->bundle());
    dialog.SetDateTime(OleDate(2024, 5, 17, 12, 0, 0));
    services->modal->on("dlg_3214", [](QDialog& d) {
        child<QLineEdit>(d, IDC_KURS_CLOSE)->setText("101.25");
        child<QLineEdit>(d, IDC_KURS_OPEN)->setText("99.5");
        child<QLineEdit>(d, IDC_KURS_HIGH)->setText("1O2"); // a letter O
        child<QLineEdit>(d, IDC_KURS_LOW)->setText("98");
        child<QLineEdit>(d, IDC_KURS_VOLUME)->setText("12000");
        clickOk(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), child<QLineEdit>(d, IDC_KURS_HIGH));
        testsupport::saveRendering(d, "refused");
        child<QLineEdit>(d, IDC_KURS_HIGH)->setText("102");
        clickOk(d);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(services->boxes->texts(), std::vector<std::string>{"Please enter a number."});
    EXPECT_EQ(dialog.m_dClose, 101.25);
    EXPECT_EQ(dialog.m_dOpen, 99.5);
    EXPECT_EQ(dialog.m_dHigh, 102.0);
    EXPECT_EQ(dialog.m_dLow, 98.0);
    EXPECT_EQ(dialog.m_dVolume, 12000.0);
}

// The item's quotations oldest first in both range lists, which share one model; "x/2" whatever
// was typed last time; OK only for a range whose first quotation is not after its last.
TEST_F(QuotationDialogsTest, FormulaDialogListsTheQuotationsOldestFirst) {
    CWPapier item;
    item.m_strName = "Acme";
    const OleDate days[] = {OleDate(2024, 3, 5, 20, 0, 0), OleDate(2024, 3, 1, 9, 30, 0),
                            OleDate(2024, 3, 4, 20, 0, 0)};
    for (const OleDate& day : days)
        item.AddQuotation(CKurs(day, 10.0 + day.GetDay()), false);

    CDlgFormula dialog(services->bundle());
    dialog.m_pItem = &item;
    dialog.m_strFormula = "x*7";
    dialog.m_nFirst = 1;
    dialog.m_nLast = 2;
    services->modal->on("dlg_190", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Apply formula to 'Acme'");
        auto* formula = child<QComboBox>(d, IDC_FORMULA);
        auto* first = child<QComboBox>(d, IDC_FORMULA_FIRST);
        auto* last = child<QComboBox>(d, IDC_FORMULA_LAST);
        EXPECT_EQ(formula->currentText(), "x/2");
        QStringList presets;
        for (int i = 0; i < formula->count(); ++i)
            presets << formula->itemText(i);
        EXPECT_EQ(presets, QStringList({"x/2", "x/3", "x/4", "x*2", "x*3", "x*4", "1/x"}));
        EXPECT_EQ(first->model(), last->model());
        ASSERT_EQ(first->count(), 3);
        const char* oldestFirst[] = {"03/01/24 09:30:00   ", "03/04/24 20:00:00   ", "03/05/24 20:00:00   "};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(first->itemText(i).startsWith(oldestFirst[i])) << first->itemText(i).toStdString();
        EXPECT_EQ(first->currentIndex(), 1);
        EXPECT_EQ(last->currentIndex(), 2);
        testsupport::saveRendering(d, "opened");

        auto* ok = child<QPushButton>(d, IDOK);
        EXPECT_TRUE(ok->isEnabled());
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Down); // 2
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Up); // 1
        EXPECT_FALSE(ok->isEnabled());
        testsupport::saveRendering(d, "reversed range");
        QTest::keyClick(last, Qt::Key_Down); // 2
        EXPECT_TRUE(ok->isEnabled());
        formula->setFocus();
        formula->lineEdit()->selectAll();
        QTest::keyClicks(formula->lineEdit(), "x*1.5");
        clickOk(d);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strFormula, "x*1.5");
    EXPECT_EQ(dialog.m_nFirst, 2);
    EXPECT_EQ(dialog.m_nLast, 2);
}

TEST_F(QuotationDialogsTest, MultiplyDialogOffersNeitherTheHistoryNorTheItemItself) {
    testsupport::FakePortfolioHost host;
    CWPapierDoc doc(&host);
    doc.OnNewDocument();
    const auto add = [&](const char* name) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = name;
        return doc.AddItem(std::move(item));
    };
    const ItemPos gamma = add("Gamma");
    const ItemPos acme = add("Acme");
    const ItemPos beta = add("beta");
    const ItemPos cash = doc.FindCashAccountItem();

    CDlgMultiplyQuotations dialog(services->bundle());
    dialog.m_pDocument = &doc;
    dialog.m_posItem = acme;
    dialog.m_strItemName = "Acme";
    services->modal->on("dlg_176", [&](QDialog& d) {
        auto* items = child<QComboBox>(d, IDC_MULTIPLY_ITEMS);
        ASSERT_EQ(items->count(), 3);
        const std::pair<std::string, ItemPos> offered[] = {
            {doc.GetItemName(cash), cash}, {"beta", beta}, {"Gamma", gamma}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items->itemText(i).toStdString(), offered[i].first);
            EXPECT_EQ(items->itemData(i).value<ItemPos>(), offered[i].second);
        }
        EXPECT_EQ(items->currentIndex(), 0);
        EXPECT_EQ(child<QLabel>(d, IDC_ITEM_NAME)->text(), "Acme");
        testsupport::saveRendering(d, "opened");
        items->setFocus();
        QTest::keyClick(items, Qt::Key_End);
        clickOk(d);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_posFactorItem, gamma);
    EXPECT_EQ(dialog.m_nFactorIndex, 2);

    // The cash account of a new portfolio has nothing to be multiplied by: OK waits.
    CWPapierDoc bare(&host);
    bare.OnNewDocument();
    CDlgMultiplyQuotations nothing(services->bundle());
    nothing.m_pDocument = &bare;
    nothing.m_posItem = bare.FindCashAccountItem();
    services->modal->on("dlg_176", [](QDialog& d) {
        EXPECT_EQ(child<QComboBox>(d, IDC_MULTIPLY_ITEMS)->count(), 0);
        EXPECT_FALSE(child<QPushButton>(d, IDOK)->isEnabled());
        testsupport::saveRendering(d, "nothing to choose");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(nothing.DoModal(), IDCANCEL);
    EXPECT_EQ(nothing.m_posFactorItem, kNoItemPos);
}

TEST_F(QuotationDialogsTest, DeleteDialogsHandBackTheirChoices) {
    CDlgDeleteMultipleQuotations thinning(services->bundle());
    thinning.m_nMode = 1;
    services->modal->on("dlg_193", [](QDialog& d) {
        EXPECT_TRUE(child<QRadioButton>(d, IDC_DELETE_MONTHLY)->isChecked());
        testsupport::saveRendering(d, "monthly");
        auto* daily = child<QRadioButton>(d, IDC_DELETE_DAILY);
        QTest::mouseClick(daily, Qt::LeftButton, {}, QPoint(6, daily->height() / 2)); // on its circle
        clickOk(d);
    });
    ASSERT_EQ(thinning.DoModal(), IDOK);
    EXPECT_EQ(thinning.m_nMode, 0);

    CDlgDeleteQuotationsInterval interval(services->bundle());
    interval.m_strItemName = "Acme";
    interval.m_dtFrom = OleDate(2024, 1, 1, 0, 0, 0);
    interval.m_dtTo = OleDate(2024, 5, 17, 23, 59, 59);
    services->modal->on("dlg_142", [](QDialog& d) {
        EXPECT_EQ(child<QLabel>(d, IDC_ITEM_NAME)->text(), "Acme");
        EXPECT_EQ(child<QDateEdit>(d, IDC_INTERVAL_FROM)->date(), QDate(2024, 1, 1));
        EXPECT_EQ(child<QDateEdit>(d, IDC_INTERVAL_TO)->date(), QDate(2024, 5, 17));
        testsupport::saveRendering(d, "interval");
        child<QDateEdit>(d, IDC_INTERVAL_FROM)->setDate(QDate(2024, 2, 1));
        clickOk(d);
    });
    ASSERT_EQ(interval.DoModal(), IDOK);
    EXPECT_EQ(interval.m_dtFrom.Format("%Y-%m-%d %H:%M:%S"), "2024-02-01 00:00:00");
    EXPECT_EQ(interval.m_dtTo.Format("%Y-%m-%d %H:%M:%S"), "2024-05-17 23:59:59"); // the day's end kept
}

} // namespace
