#pragma once
// Small parts the quotation and import dialogs are built from: the OK/Cancel row, date and time
// pickers in the user's formats, and UTF-8 text for the widgets.

#include <QString>

#include <string>
#include <string_view>

class Dialog;
class QDateEdit;
class QDateTimeEdit;
class QHBoxLayout;
class QTimeEdit;

// UTF-8 text as a QString.
QString toQString(std::string_view text);

// A row of OK (1, the default button) and Cancel (2), right-aligned; OK runs the dialog's OnOK,
// Cancel its OnCancel.
QHBoxLayout* okCancelRow(Dialog& dialog);

// "Item:" and the item's name in the plain-text label "idc_1009", as a row.
QHBoxLayout* itemNameRow();
// `before`, the date picker `fromId`, `between`, the date picker `toId`, as a row.
QHBoxLayout* dateRangeRow(const QString& before, unsigned fromId, const QString& between, unsigned toId);

// The pickers take a date or time typed with its separators as typed ("12.11.99", "09:30"): a
// separator right after a field that filled up confirms the step to the next field. Tab and
// Shift+Tab leave a picker for the dialog's next or previous control.
//
// A date picker "idc_<id>" in the user's short date format, with a calendar to choose from; a
// year typed with two digits falls between 1950 and 2049, as in the system's date pickers, whether
// the format shows two-digit or four-digit years; four digits are taken as typed.
QDateEdit* makeDatePicker(unsigned id);
// A time picker "idc_<id>" in the user's time format, with seconds.
QTimeEdit* makeTimePicker(unsigned id);
// A date-time picker "idc_<id>" showing the time alone in the user's time format; its date goes
// along unseen.
QDateTimeEdit* makeDateTimePicker(unsigned id);

// The Qt display format that shows what the strftime format `format` writes ("%m/%d/%y" gives
// "MM/dd/yy", "%-d.%-m.%Y" without leading zeros "d.M.yyyy"); empty when it holds a conversion a
// picker cannot show.
QString displayFormatOfStrftime(std::string_view format);
// The formats of the pickers: those of the C locale's "%x" and "%X", so a picker shows a date and
// a time as the lists, pages and printouts write them (OleDate::kUserDateTime); the locale's own
// short formats where they cannot be shown.
QString userDateDisplayFormat();
QString userTimeDisplayFormat();
