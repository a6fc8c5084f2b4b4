#include "dialogs/DialogParts.h"

#include "dialogs/ImportDialogIds.h"
#include "framework/Dialog.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

#include <algorithm>
#include <iterator>
#include <string>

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

// A date picker that reads a year typed with two digits as the system's date pickers read it: 50 to
// 99 as 1950 to 1999, 00 to 49 as 2000 to 2049. Qt keeps the century of the date shown, so "26"
// typed over a year 1999 gave 1926 where the user meant 2026. Years reached otherwise (the arrows,
// the calendar, a date set by the program) keep their century.
class DatePicker final : public QDateEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool yearDigit = currentSection() == QDateTimeEdit::YearSection && !event->text().isEmpty() &&
                               event->text().front().isDigit();
        QDateEdit::keyPressEvent(event);
        const QString format = displayFormat();
        if (!yearDigit || !format.contains(QLatin1String("yy")) || format.contains(QLatin1String("yyyy")) ||
            sectionText(QDateTimeEdit::YearSection).size() != 2)
            return;
        const QDate typed = date();
        const int twoDigits = typed.year() % 100;
        const int year = twoDigits < 50 ? 2000 + twoDigits : 1900 + twoDigits;
        if (typed.isValid() && year != typed.year())
            setDate(typed.addYears(year - typed.year())); // 29 February becomes the 28th where needed
    }
};

} // namespace

QDateEdit* makeDatePicker(unsigned id) {
    auto* picker = Dialog::withId(new DatePicker, id);
    picker->setDisplayFormat(userDateDisplayFormat());
    picker->setCalendarPopup(true);
    return picker;
}

QTimeEdit* makeTimePicker(unsigned id) {
    auto* picker = Dialog::withId(new QTimeEdit, id);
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
    const auto field = [&](const char* qt) {
        flushLiteral();
        result += QLatin1String(qt);
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal += format[i];
            continue;
        }
        if (++i == format.size())
            return {};
        char c = format[i];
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
        field(known->display);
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
