/*
 * Maps separator pairs to and from rows of kSeparatorFormats, fills and exchanges the separator
 * combo, and checks that a value's numbers are written with a given pair. Every row count first
 * goes through clampRows, so a count above the table or below zero is limited to
 * 0..kAllSeparatorRows before any row is indexed.
 */
#include "dialogs/SeparatorFormats.h"

#include "framework/DataExchange.h"

#include <QComboBox>

#include <algorithm>

namespace {

int clampRows(int rows) {
    return std::clamp(rows, 0, kAllSeparatorRows);
}

} // namespace

int SeparatorRow(std::string_view thousands, std::string_view decimal, int rows) {
    // A count of 10 becomes 8; a negative count becomes 0, so the loop does not run and -1 comes
    // back.
    rows = clampRows(rows);
    for (int row = 0; row < rows; ++row) {
        const SeparatorFormat& format = kSeparatorFormats[static_cast<std::size_t>(row)];
        if (thousands == format.thousands && decimal == format.decimal)
            return row;
    }
    return -1;
}

void SeparatorsOfRow(int row, std::string& thousands, std::string& decimal, int rows) {
    // An empty combo or one with no selection reports row -1, which lands here and gives the
    // default pair.
    if (row < 0 || row >= clampRows(rows)) {
        thousands.clear();
        decimal = ",";
        return;
    }
    thousands = kSeparatorFormats[static_cast<std::size_t>(row)].thousands;
    decimal = kSeparatorFormats[static_cast<std::size_t>(row)].decimal;
}

bool SeparatorsFitFormat(std::string_view value, std::string_view thousands, std::string_view decimal) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    bool afterDecimal = false; // within the number at hand
    for (std::size_t at = 0; at < value.size(); ++at) {
        const std::string_view rest = value.substr(at);
        const bool afterDigit = at > 0 && isDigit(value[at - 1]);
        // Trace "1.234,56" against "," and ".": the "." at index 1 counts as the decimal
        // separator, then the "," at index 5 leaves only "56" behind it, so the value is refused.
        if (afterDigit && !thousands.empty() && rest.starts_with(thousands)) {
            const std::string_view group = rest.substr(thousands.size());
            const bool threeDigits = group.size() >= 3 && isDigit(group[0]) && isDigit(group[1]) && isDigit(group[2]) &&
                                     (group.size() == 3 || !isDigit(group[3]));
            if (afterDecimal || !threeDigits)
                return false;
            // Subtracting one lets the loop's own increment step past the separator's last
            // character.
            at += thousands.size() - 1;
        } else if (afterDigit && !decimal.empty() && rest.starts_with(decimal)) {
            if (afterDecimal)
                return false;
            afterDecimal = true;
            at += decimal.size() - 1;
        } else if (!isDigit(value[at])) {
            // Any other non-digit ends the number, so the next number in the value may carry its
            // own decimal separator.
            afterDecimal = false; // the number ended
        }
    }
    return true;
}

void FillSeparatorCombo(QComboBox& combo, int rows) {
    rows = clampRows(rows);
    for (int row = 0; row < rows; ++row)
        combo.addItem(QString::fromUtf8(kSeparatorFormats[static_cast<std::size_t>(row)].text));
}

void DDX_Separators(DataExchange& dx, unsigned id, std::string& thousands, std::string& decimal, int rows) {
    if (dx.failed())
        return;
    auto* combo = qobject_cast<QComboBox*>(dx.PrepareCtrl(id));
    if (!combo)
        return;
    // Loading with a pair that no row matches passes -1, which leaves the combo without a
    // selection.
    if (!dx.m_bSaveAndValidate)
        combo->setCurrentIndex(SeparatorRow(thousands, decimal, rows));
    else
        SeparatorsOfRow(combo->currentIndex(), thousands, decimal, rows);
}
