#include "dialogs/DialogParts.h"

#include "dialogs/ImportDialogIds.h"
#include "framework/Dialog.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeEdit>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#if __has_include(<langinfo.h>)
#include <langinfo.h>
#endif

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QHBoxLayout* okCancelRow(Dialog& dialog) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = Dialog::withId(new QPushButton(QStringLiteral("OK")), IDOK);
    ok->setDefault(true);
    auto* cancel = Dialog::withId(new QPushButton(QStringLiteral("Cancel")), IDCANCEL);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QHBoxLayout* itemNameRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Item:")));
    auto* name = Dialog::withId(new QLabel, IDC_ITEM_NAME);
    name->setTextFormat(Qt::PlainText);
    row->addWidget(name, 1);
    return row;
}

QHBoxLayout* dateRangeRow(const QString& before, unsigned fromId, const QString& between, unsigned toId) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(before));
    row->addWidget(makeDatePicker(fromId));
    row->addWidget(new QLabel(between));
    row->addWidget(makeDatePicker(toId));
    row->addStretch(1);
    return row;
}

namespace {

// The year a year typed with two digits means, as the system's date pickers read it: 50 to 99 are
// 1950 to 1999, 00 to 49 are 2000 to 2049.
int yearOfTwoDigits(int twoDigits) {
    return twoDigits < 50 ? 2000 + twoDigits : 1900 + twoDigits;
}

// A key that types nothing itself and only changes what the next key types or does: a modifier
// (Shift, Control, AltGr), a lock, a dead key. A keyboard sends Shift before ":" and before "/" on
// some layouts; such a key must leave what a picker remembers of the typing as it is.
bool onlyModifiesNextKey(const QKeyEvent& key) {
    if (!key.text().isEmpty())
        return false;
    const int k = key.key();
    return (k >= Qt::Key_Shift && k <= Qt::Key_ScrollLock) || k == Qt::Key_Super_L || k == Qt::Key_Super_R ||
           k == Qt::Key_Hyper_L || k == Qt::Key_Hyper_R || k == Qt::Key_AltGr || k == Qt::Key_Multi_key ||
           k == Qt::Key_Mode_switch || (k >= Qt::Key_Dead_Grave && k <= Qt::Key_Dead_Longsolidusoverlay) || k == 0 ||
           k == Qt::Key_unknown;
}

// A picker that takes a date or time typed as people write it. Qt steps to the next field by
// itself once a field is full ("12" of a day) and then takes a separator typed after it as a step
// to the field after that ("12.11.1999" became 12.12.2011): here a separator typed right after
// such a step confirms it and does nothing, character by character where a separator has several
// (". "), also with a key that types nothing pressed in between (the Shift a keyboard sends before
// ":"). A separator typed in a field not yet full moves on, as in Qt; another separator (the
// blank before AM/PM after the minutes) still moves to its field. Tab and Shift+Tab leave the
// picker for the dialog's next or previous control instead of walking its fields, which stay
// reachable by the arrows and the separators.
//
// What is typed over a selection of more than one field (all the text selected by Ctrl+A or a drag
// of the mouse) replaces the date from the first field selected, where Qt took none of it or
// dropped the first field. A click into a field selects that field, as a focus arriving by the
// keyboard does, so that what is typed replaces it instead of going in beside the digits there.
template <class Picker> class TypedPicker : public Picker {
public:
    TypedPicker() { this->lineEdit()->installEventFilter(this); }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (!key->text().isEmpty() && key->text().front().isPrint()) {
                const int field = firstFieldOfWideSelection();
                if (field >= 0)
                    this->setSelectedSection(this->sectionAt(field));
            }
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                m_passed.clear();
                const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                // QWidget's own step along the focus chain, not the picker's step between fields.
                this->QWidget::focusNextPrevChild(forward);
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            m_passed.clear();
            break;
        default:
            break;
        }
        return Picker::event(event);
    }

    // The mouse in the text: a press forgets the typing, as one on the picker's buttons; a click
    // (a release with nothing selected) selects the field it put the cursor in, once the text
    // field has taken the release.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != this->lineEdit())
            return Picker::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            m_passed.clear();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
            static_cast<QObject*>(watched)->event(event);
            if (!this->lineEdit()->hasSelectedText() && this->hasFocus())
                this->setSelectedSection(this->currentSection());
            return true;
        }
        return Picker::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (onlyModifiesNextKey(*event)) {
            Picker::keyPressEvent(event);
            return;
        }
        const QString passed = std::exchange(m_passed, QString());
        const QString text = event->text();
        const bool separatorChar = text.size() == 1 && text.front().isPrint() && !text.front().isNumber();
        if (separatorChar && passed.contains(text)) {
            // The separator of a step just taken: it confirms the step.
            m_passed = passed.mid(passed.indexOf(text) + 1);
            event->accept();
            return;
        }
        const int before = this->currentSectionIndex();
        Picker::keyPressEvent(event);
        const int after = this->currentSectionIndex();
        if (after != before + 1 || text.isEmpty() || !text.front().isPrint())
            return;
        // Typed text took the picker to the next field: what is left of the separator passed
        // (all of it when the field filled up, the rest after a separator typed) is confirmed
        // when typed next.
        const QString separator = separatorBefore(after);
        const int at = separatorChar ? separator.indexOf(text) : -1;
        m_passed = at < 0 ? separator : separator.mid(at + 1);
    }

private:
    // The first field a selection of more than one field touches; -1 where nothing is selected or
    // the selection lies within one field.
    int firstFieldOfWideSelection() {
        QLineEdit* edit = this->lineEdit();
        if (!edit->hasSelectedText())
            return -1;
        const int start = edit->selectionStart();
        const int end = edit->selectionEnd();
        const QString shown = edit->text();
        int first = -1;
        int from = 0;
        for (int i = 0; i < this->sectionCount(); ++i) {
            const QString field = this->sectionText(this->sectionAt(i));
            const int at = shown.indexOf(field, from);
            if (at < 0)
                return -1;
            from = at + field.size();
            if (start >= at && end <= from)
                return -1;
            if (first < 0 && from > start)
                first = i;
        }
        return first;
    }

    // The text between field `index` and the one before it, as the picker shows them.
    QString separatorBefore(int index) {
        QLineEdit* edit = this->lineEdit();
        const int start = edit->selectionStart() >= 0 ? edit->selectionStart() : edit->cursorPosition();
        const QString previous = this->sectionText(this->sectionAt(index - 1));
        const QString shown = edit->text();
        if (previous.isEmpty() || start < previous.size())
            return {};
        const int found = shown.lastIndexOf(previous, start - previous.size());
        return found < 0 ? QString() : shown.mid(found + previous.size(), start - found - previous.size());
    }

    QString m_passed; // what is left of the separator of the step just taken
};

// A date picker that reads a year typed with two digits as 1950 to 2049, whatever the locale's
// format. Where the picker shows two-digit years, Qt keeps the century of the date shown ("26"
// typed over 1999 gave 1926): the year is set as soon as both digits are in. Where it shows four,
// Qt holds "26" as an unfinished year (and "05" as "0000") and puts the old one back when the
// section is left ("26" typed over 1999, then Tab, gave 1999): the digits typed are counted, and
// two of them are taken as soon as anything but another digit follows -- a key that leaves the
// section or the picker, a click, the focus going. Years typed with four digits, and years reached
// otherwise (the arrows, the calendar, a date set by the program), are taken as they are.
//
// Qt cuts a day typed to the length of the month shown while it is typed ("31" typed over a date
// of November shows 30, "29" over a February of a common year 28) and keeps it cut when the month
// and year typed after it could have it. The day typed is remembered and given back as soon as the
// date shown can have it; a day the finished date cannot have (31 April) stays cut.
class DatePicker final : public TypedPicker<QDateEdit> {
protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (!isDigit(*key) && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete &&
                !onlyModifiesNextKey(*key))
                takeTypedFourDigitYear(true);
            break;
        }
        case QEvent::FocusIn:
            m_typedYear.clear();
            m_typedDay.clear();
            break;
        case QEvent::FocusOut:
            takeTypedFourDigitYear(false);
            break;
        case QEvent::MouseButtonPress:
            takeTypedFourDigitYear(false);
            m_typedDay.clear();
            break;
        default:
            break;
        }
        return TypedPicker::event(event);
    }

    // A click into the text takes a year typed with two digits, as one on the picker's buttons.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
            takeTypedFourDigitYear(false);
        return TypedPicker::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool inYear = currentSection() == QDateTimeEdit::YearSection;
        const bool inDay = currentSection() == QDateTimeEdit::DaySection;
        const bool digit = isDigit(*event);
        // A digit typed over the selected section starts the year anew.
        if (inYear && digit && lineEdit()->hasSelectedText())
            m_typedYear.clear();
        if (inYear && event->key() == Qt::Key_Backspace)
            m_typedYear.chop(1);
        // The day likewise; any other key there (the arrows) leaves the day as the picker has it.
        if (inDay && !onlyModifiesNextKey(*event)) {
            if (digit && !lineEdit()->hasSelectedText())
                m_typedDay += event->text().front();
            else if (digit)
                m_typedDay = event->text().front();
            else if (event->key() == Qt::Key_Backspace)
                m_typedDay.chop(1);
            else
                m_typedDay.clear();
        }
        TypedPicker::keyPressEvent(event);
        if (!digit)
            return;
        if (inYear) {
            m_typedYear += event->text().front();
            const QString typed = sectionText(QDateTimeEdit::YearSection);
            if (!showsFourDigitYears() && displayFormat().contains(QLatin1String("yy")) && typed.size() == 2)
                setYear(yearOfTwoDigits(typed.toInt()));
        }
        if (!inDay)
            giveBackTypedDay();
    }

private:
    static bool isDigit(const QKeyEvent& key) { return !key.text().isEmpty() && key.text().front().isDigit(); }
    bool showsFourDigitYears() const { return displayFormat().contains(QLatin1String("yyyy")); }

    // Two digits typed into a year section of four-digit years become the year they mean, unless
    // the section still shows the year of the date (the digits went nowhere). `keepSection`: the
    // cursor stays at the end of the year section, for the key that follows to act from there.
    void takeTypedFourDigitYear(bool keepSection) {
        const QString typed = std::exchange(m_typedYear, QString());
        if (!showsFourDigitYears() || typed.size() != 2 ||
            sectionText(QDateTimeEdit::YearSection) == QString::number(date().year()))
            return;
        const int year = yearOfTwoDigits(typed.toInt());
        if (year == date().year())
            setDate(date()); // the same year: the two digits typed are shown in full again
        else
            setYear(year);
        giveBackTypedDay();
        if (keepSection && hasFocus()) {
            setCurrentSection(QDateTimeEdit::YearSection);
            lineEdit()->setCursorPosition(lineEdit()->cursorPosition() + 4);
        }
    }

    // The day typed, which Qt cut to the month shown, as soon as the date shown can have it and
    // shows no field still being typed. The cursor and the selection stay where they are: the day
    // keeps its two digits (only days after the 28th are cut).
    void giveBackTypedDay() {
        const int day = m_typedDay.toInt();
        const QDate shown = date();
        if (!shown.isValid() || day <= shown.day() || !QDate(shown.year(), shown.month(), day).isValid() ||
            lineEdit()->text() != textFromDateTime(dateTime()))
            return;
        QLineEdit* edit = lineEdit();
        const int start = edit->selectionStart();
        const int length = edit->selectionLength();
        const int cursor = edit->cursorPosition();
        setDate(QDate(shown.year(), shown.month(), day));
        if (start >= 0)
            edit->setSelection(cursor == start ? start + length : start, cursor == start ? -length : length);
        else
            edit->setCursorPosition(cursor);
    }

    // The date shown in `year`; 29 February becomes the 28th where needed.
    void setYear(int year) {
        const QDate shown = date();
        if (shown.isValid() && year != shown.year())
            setDate(shown.addYears(year - shown.year()));
    }

    QString m_typedYear; // the digits typed into the year section since it was entered
    QString m_typedDay;  // the digits typed into the day section since it was entered
};

} // namespace

QDateEdit* makeDatePicker(unsigned id) {
    auto* picker = Dialog::withId(new DatePicker, id);
    picker->setDisplayFormat(userDateDisplayFormat());
    picker->setCalendarPopup(true);
    return picker;
}

QTimeEdit* makeTimePicker(unsigned id) {
    auto* picker = Dialog::withId(new TypedPicker<QTimeEdit>, id);
    picker->setDisplayFormat(userTimeDisplayFormat());
    return picker;
}

QDateTimeEdit* makeDateTimePicker(unsigned id) {
    auto* picker = Dialog::withId(new TypedPicker<QDateTimeEdit>, id);
    picker->setDisplayFormat(userTimeDisplayFormat());
    return picker;
}

namespace {

// The strftime conversions a picker can show, with the display format that shows them.
struct StrftimeField {
    char conversion;
    const char* display;
};
constexpr StrftimeField kFields[] = {
    {'d', "dd"},       {'e', "d"},          {'m', "MM"},    {'y', "yy"},       {'Y', "yyyy"},
    {'b', "MMM"},      {'h', "MMM"},        {'B', "MMMM"},  {'a', "ddd"},      {'A', "dddd"},
    {'D', "MM/dd/yy"}, {'F', "yyyy-MM-dd"}, {'H', "HH"},    {'I', "hh"},       {'M', "mm"},
    {'S', "ss"},       {'p', "AP"},         {'R', "HH:mm"}, {'T', "HH:mm:ss"}, {'r', "hh:mm:ss AP"},
};

} // namespace

QString displayFormatOfStrftime(std::string_view format) {
    QString result;
    std::string literal; // UTF-8, as the locale writes it
    const auto flushLiteral = [&] {
        if (literal.empty())
            return;
        if (literal.find_first_not_of('\'') == std::string::npos) {
            // Quotes alone stand unquoted, each doubled: a quoted section of quotes only would
            // show them twice.
            for (std::size_t q = 0; q < literal.size(); ++q)
                result += QStringLiteral("''");
        } else {
            // Quoted, a quote doubled; letters unquoted would be taken as fields.
            result += QLatin1Char('\'') + toQString(literal).replace(QLatin1Char('\''), QStringLiteral("''")) +
                      QLatin1Char('\'');
        }
        literal.clear();
    };
    const auto field = [&](std::string_view qt) {
        flushLiteral();
        result += QLatin1String(qt.data(), static_cast<qsizetype>(qt.size()));
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal += format[i];
            continue;
        }
        if (++i == format.size())
            return {};
        char c = format[i];
        // The flag of a number without its leading zero (%-d, %-m: "3.4.2026").
        const bool unpadded = c == '-' && i + 1 < format.size();
        if (unpadded)
            c = format[++i];
        // The alternative forms (%Ey, %Od, ...) are shown in the plain ones.
        if ((c == 'E' || c == 'O') && i + 1 < format.size())
            c = format[++i];
        if (c == 'n' || c == 't') {
            literal += ' ';
            continue;
        }
        if (c == '%') {
            literal += '%';
            continue;
        }
        const auto known = std::find_if(std::begin(kFields), std::end(kFields),
                                        [c](const StrftimeField& f) { return f.conversion == c; });
        if (known == std::end(kFields))
            return {};
        const std::string_view display = known->display;
        const bool twoDigits = display.size() == 2 && display[0] == display[1] && display != "yy";
        field(unpadded && twoDigits ? display.substr(1) : display);
    }
    flushLiteral();
    return result;
}

namespace {

// The C locale's format of a strftime conversion ("%x" or "%X"); empty where it cannot be read.
std::string localeFormat([[maybe_unused]] bool date) {
#if __has_include(<langinfo.h>)
    const char* format = nl_langinfo(date ? D_FMT : T_FMT);
    return format ? format : "";
#else
    return {};
#endif
}

} // namespace

QString userDateDisplayFormat() {
    const QString format = displayFormatOfStrftime(localeFormat(true));
    return format.isEmpty() ? QLocale().dateFormat(QLocale::ShortFormat) : format;
}

QString userTimeDisplayFormat() {
    QString format = displayFormatOfStrftime(localeFormat(false));
    if (format.isEmpty()) {
        // The locale's long format without its time zone ("h:mm:ss AP t" -> "h:mm:ss AP").
        format = QLocale().timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        format = format.trimmed();
    }
    return format;
}
