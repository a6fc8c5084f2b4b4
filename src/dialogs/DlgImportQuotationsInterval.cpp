/*
 * Asks the user for the time frame of a quotation import, showing the item's name, what was found
 * and what will be imported as plain-text labels above a from/to date row.
 * AskImportIntervalWithDialog loads the question's proposed values into the dialog's
 * ImportIntervalValues part and runs it modally. On OK it writes the dialog's values back with
 * ApplyImportInterval and returns true. On Cancel it returns false and leaves the question as it
 * was.
 */
#include "dialogs/DlgImportQuotationsInterval.h"

#include "dialogs/DialogParts.h"
#include "dialogs/ImportDialogIds.h"
#include "portfolio/PortfolioHost.h"

#include <QLabel>
#include <QVBoxLayout>

DlgImportQuotationsInterval::DlgImportQuotationsInterval(Services services, QWidget* parent)
    : Dialog(IDD_IMPORT_QUOTATIONS_INTERVAL, std::move(services), parent) {
    setWindowTitle(QStringLiteral("Import Quotations"));
    auto* layout = new QVBoxLayout(this);
    for (const unsigned id : {IDC_ITEM_NAME, IDC_IMPORT_FOUND, IDC_IMPORT_QUOTATIONS}) {
        auto* label = withId(new QLabel, id);
        // Plain text, so an item name holding angle brackets or entities shows exactly as written
        // instead of being read as rich text.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    layout->addLayout(
        dateRangeRow(QStringLiteral("Import time frame:"), IDC_INTERVAL_FROM, QStringLiteral("_"), IDC_INTERVAL_TO));
    layout->addLayout(okCancelRow(*this));
}

void DlgImportQuotationsInterval::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, IDC_ITEM_NAME, m_strItemName);
    DDX_Text(dx, IDC_IMPORT_QUOTATIONS, m_strQuotations);
    DDX_DateTimeCtrl(dx, IDC_INTERVAL_FROM, m_dtBegin);
    DDX_DateTimeCtrl(dx, IDC_INTERVAL_TO, m_dtEnd);
    // The pickers show days: the frame chosen covers its first and last day whole, whatever time
    // of day the proposal carried.
    if (dx.m_bSaveAndValidate) {
        m_dtBegin = dayStart(m_dtBegin);
        m_dtEnd = dayEnd(m_dtEnd);
    }
    DDX_Text(dx, IDC_IMPORT_FOUND, m_strFound);
}

bool AskImportIntervalWithDialog(ImportIntervalQuestion& question, const Services& services, QWidget* parent) {
    DlgImportQuotationsInterval dialog(services, parent);
    static_cast<ImportIntervalValues&>(dialog) = ImportIntervalValuesOf(question);
    if (dialog.DoModal() != IDOK)
        return false;
    // The dialog's values, days already widened by DoDataExchange, are copied into the question
    // only after OK.
    ApplyImportInterval(dialog, question);
    return true;
}
