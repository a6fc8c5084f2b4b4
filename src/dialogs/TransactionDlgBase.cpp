/*
 * Shared base of the transaction dialogs: it builds the type, note, date, recurrence, number and
 * total rows in a grid and exchanges their controls with its members. SetValues and Values copy a
 * TransactionDlgValues in and out, and the units and quotation numbers go through unitsMember and
 * quotationMember, where quotationMember may return null. Number fields are evaluated when they
 * lose the focus, through the event filter or through OnOK, and the Math Expr button opens the
 * formula dialog. The m_loading flag, set with LoadingGuard, keeps the change handlers quiet while
 * controls are being filled.
 */
#include "dialogs/TransactionDlgBase.h"

#include "dialogs/DialogParts.h"
#include "dialogs/DlgTransactionMathExpr.h"
#include "dialogs/TransactionIds.h"
#include "framework/NumberInput.h"
#include "framework/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// Converts only the hour, minute and second of an OleDate into a QTime; the date part is dropped.
QTime qtime(const OleDate& date) {
    return QTime(date.GetHour(), date.GetMinute(), date.GetSecond());
}

QDate qdate(const OleDate& date) {
    return QDate(date.GetYear(), date.GetMonth(), date.GetDay());
}

} // namespace

// The until date starts as OleDate(0.0); SetValues replaces it along with the other fields.
TransactionDlgBase::TransactionDlgBase(unsigned resourceId, Services services, QWidget* parent)
    : Dialog(resourceId, std::move(services), parent) {
    // Now, as the constructor of the dialogs takes it.
    m_dtDate = m_dtTime = now();
    m_dtUntil = OleDate(0.0);
}

TransactionDlgBase::~TransactionDlgBase() = default;

OleDate TransactionDlgBase::now() const {
    return services().localNow();
}

void TransactionDlgBase::SetValues(const TransactionDlgValues& values) {
    m_nType = values.type;
    m_strNote = values.note;
    m_dtDate = values.date;
    m_dtTime = values.time;
    unitsMember() = values.units;
    // When quotationMember returns null, the value's quotation is not stored anywhere.
    if (double* quotation = quotationMember())
        *quotation = values.quotation;
    m_dTaxes = values.taxes;
    m_bRecurrence = values.recurrence ? 1 : 0;
    m_nRecurrence = values.recurrenceMonths;
    m_bUntil = values.until ? 1 : 0;
    m_dtUntil = values.untilDate;
}

TransactionDlgValues TransactionDlgBase::Values() const {
    // unitsMember and quotationMember are reached through a non-const reference here, because this
    // const method only reads through them.
    auto& self = const_cast<TransactionDlgBase&>(*this);
    TransactionDlgValues values;
    values.type = m_nType;
    values.note = m_strNote;
    values.date = m_dtDate;
    values.time = m_dtTime;
    values.units = self.unitsMember();
    if (const double* quotation = self.quotationMember())
        values.quotation = *quotation;
    values.taxes = m_dTaxes;
    values.recurrence = m_bRecurrence != 0;
    values.recurrenceMonths = m_nRecurrence;
    values.until = m_bUntil != 0;
    values.untilDate = m_dtUntil;
    return values;
}

// Any id other than the units field, and the quotation field when quotationMember returns null,
// resolves to m_dTaxes.
double& TransactionDlgBase::numberMember(unsigned fieldId) {
    if (fieldId == IDC_TRANSACTION_UNITS)
        return unitsMember();
    if (fieldId == IDC_TRANSACTION_QUOTATION && quotationMember())
        return *quotationMember();
    return m_dTaxes;
}

// ---------------------------------------------------------------- rows

void TransactionDlgBase::addTypeRow(QGridLayout* grid, int row) {
    grid->addWidget(new QLabel(QStringLiteral("Transaction type:")), row, 0);
    m_cbType = withId(new QComboBox, IDC_TRANSACTION_TYPE);
    grid->addWidget(m_cbType, row, 1);
    // Only the user's choice fills in defaults: programmatic selections tell nobody.
    connect(m_cbType, &QComboBox::activated, this, [this] { OnSelchangeType(); });
}

void TransactionDlgBase::addNoteRow(QGridLayout* grid, int row) {
    grid->addWidget(new QLabel(QStringLiteral("Note:")), row, 0);
    grid->addWidget(withId(new QLineEdit, IDC_TRANSACTION_NOTE), row, 1, 1, 3);
}

void TransactionDlgBase::addDateRow(QGridLayout* grid, int row) {
    grid->addWidget(new QLabel(QStringLiteral("Date/Time:")), row, 0);
    QDateEdit* date = makeDatePicker(IDC_TRANSACTION_DATE);
    grid->addWidget(date, row, 1);
    m_dtcTime = makeTimePicker(IDC_TRANSACTION_TIME);
    grid->addWidget(m_dtcTime, row, 2);
    // Date changes made while the controls are being loaded are ignored, so only a date chosen by
    // the user moves the time and the until date.
    connect(date, &QDateEdit::dateChanged, this, [this] {
        if (!loading())
            OnDatetimechangeDate();
    });
}

void TransactionDlgBase::addRecurrenceRow(QGridLayout* grid, int row) {
    m_btnRecurrence = withId(new QCheckBox(QStringLiteral("Recurrence")), IDC_TRANSACTION_RECURRENCE);
    grid->addWidget(m_btnRecurrence, row, 0);
    m_cbRecurrence = withId(new QComboBox, IDC_TRANSACTION_RECURRENCE_INTERVAL);
    grid->addWidget(m_cbRecurrence, row, 1);
    auto* until = new QHBoxLayout;
    m_btnUntil = withId(new QCheckBox(QStringLiteral("Until")), IDC_TRANSACTION_UNTIL);
    until->addWidget(m_btnUntil);
    m_dtcUntil = makeDatePicker(IDC_TRANSACTION_UNTIL_DATE);
    // The 16 extra pixels widen the until picker beyond its size hint.
    m_dtcUntil->setMinimumWidth(m_dtcUntil->sizeHint().width() + 16);
    until->addWidget(m_dtcUntil, 1);
    grid->addLayout(until, row, 2, 1, 2);
    // Both check boxes call OnRecurrence so the enabled state of the interval combo, the Until box
    // and the until date follows them at once.
    connect(m_btnRecurrence, &QCheckBox::clicked, this, [this] { OnRecurrence(); });
    connect(m_btnUntil, &QCheckBox::clicked, this, [this] { OnRecurrence(); });
}

QLineEdit* TransactionDlgBase::addNumberRow(QGridLayout* grid, int row, QWidget* label, unsigned fieldId,
                                            unsigned buttonId, unsigned titleId) {
    grid->addWidget(label, row, 0);
    auto* field = withId(new QLineEdit, fieldId);
    field->setAlignment(Qt::AlignRight);
    grid->addWidget(field, row, 1);
    auto* button = withId(new QPushButton(QStringLiteral("Math Expr...")), buttonId);
    button->setAutoDefault(false);
    grid->addWidget(button, row, 2, Qt::AlignLeft);
    // Every change shows the total; leaving the field evaluates a formula in it (also for the
    // "Math Expr..." button, which takes the focus first).
    connect(field, &QLineEdit::textChanged, this, [this] { OnChangeNumber(); });
    // The filter sends this field's focus events to eventFilter, which runs the evaluation on
    // focus-out.
    field->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, fieldId, titleId] { OnMathExpr(fieldId, titleId); });
    return field;
}

void TransactionDlgBase::addTotalRow(QGridLayout* grid, int row) {
    grid->addWidget(new QLabel(QStringLiteral("Total:")), row, 0);
    auto* total = withId(new QLineEdit, IDC_TRANSACTION_TOTAL);
    total->setReadOnly(true);
    total->setAlignment(Qt::AlignRight);
    // With NoFocus the total is never a focus target, so tabbing skips it and it never triggers a
    // number field's focus-out.
    total->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(total, row, 1);
}

// ---------------------------------------------------------------- data exchange

TransactionDlgBase::LoadingGuard::LoadingGuard(TransactionDlgBase& d, bool active) : dialog(d), previous(d.m_loading) {
    // The previous value is always saved, so a nested guard restores true while an outer guard is
    // still alive, and an inactive guard leaves the flag as it was.
    if (active)
        d.m_loading = true;
}

TransactionDlgBase::LoadingGuard::~LoadingGuard() {
    dialog.m_loading = previous;
}

void TransactionDlgBase::exchangeDates(DataExchange& dx) {
    DDX_DateTimeCtrl(dx, IDC_TRANSACTION_DATE, m_dtDate);
    DDX_DateTimeCtrl(dx, IDC_TRANSACTION_TIME, m_dtTime);
}

void TransactionDlgBase::exchangeRecurrenceAndNote(DataExchange& dx) {
    // The combo holds an index while the member holds months, so the conversion happens before
    // DDX_CBIndex when loading and after it when saving.
    if (!dx.m_bSaveAndValidate)
        m_nRecurrenceIndex = recurrenceIndexForMonths(m_nRecurrence);
    DDX_Check(dx, IDC_TRANSACTION_RECURRENCE, m_bRecurrence);
    DDX_CBIndex(dx, IDC_TRANSACTION_RECURRENCE_INTERVAL, m_nRecurrenceIndex);
    DDX_Check(dx, IDC_TRANSACTION_UNTIL, m_bUntil);
    DDX_DateTimeCtrl(dx, IDC_TRANSACTION_UNTIL_DATE, m_dtUntil);
    DDX_Text(dx, IDC_TRANSACTION_NOTE, m_strNote);
    if (dx.m_bSaveAndValidate)
        m_nRecurrence = recurrenceMonthsForIndex(m_nRecurrenceIndex);
}

void TransactionDlgBase::showTotal(double total) {
    // The text is kept in m_strTotal and also written straight into the total field, without a
    // full data exchange.
    m_strTotal = transactionTotalText(total);
    if (auto* field = control<QLineEdit>(IDC_TRANSACTION_TOTAL))
        field->setText(toQString(m_strTotal));
}

// ---------------------------------------------------------------- handlers

bool TransactionDlgBase::OnInitDialog() {
    Dialog::OnInitDialog();
    // The entries are added only after the base initialisation, and the selection is set from
    // m_nRecurrenceIndex only afterwards, because a QComboBox with no items keeps index -1.
    for (int i = 0; i < kRecurrenceEntryCount; ++i)
        m_cbRecurrence->addItem(toQString(recurrenceName(i)));
    m_cbRecurrence->setCurrentIndex(m_nRecurrenceIndex);
    // Brings the enabled state of the recurrence controls in line with the check boxes as loaded.
    OnRecurrence();
    return true;
}

void TransactionDlgBase::OnOK() {
    // eventFilter skips focus-outs once the dialog is hidden, so the focused number field is
    // evaluated here, before the base OK reads and closes.
    if (QWidget* focused = focusWidget())
        for (unsigned id : numberFields())
            if (focused == control(id))
                OnKillfocusNumber(id);
    Dialog::OnOK();
}

void TransactionDlgBase::OnDatetimechangeDate() {
    // The chosen date is read into m_dtDate first, since timeForChosenDate and untilForChosenDate
    // work from the member.
    UpdateData(true);
    const OleDate time = timeForChosenDate(m_dtDate, now());
    m_dtcTime->setTime(qtime(time));
    // When untilForChosenDate gives nothing, the until date and its picker stay as they are.
    if (const auto until = untilForChosenDate(m_dtDate)) {
        m_dtUntil = *until;
        m_dtcUntil->setDate(qdate(*until));
    }
}

void TransactionDlgBase::OnRecurrence() {
    const bool recurrence = m_btnRecurrence->isChecked();
    m_cbRecurrence->setEnabled(recurrence);
    m_btnUntil->setEnabled(recurrence);
    m_dtcUntil->setEnabled(recurrence && m_btnUntil->isChecked());
}

void TransactionDlgBase::OnChangeNumber() {
    // During loading the fields are still being filled, so reading them back would store
    // half-loaded values.
    if (!loading())
        UpdateData(true);
}

void TransactionDlgBase::OnKillfocusNumber(unsigned fieldId) {
    UpdateData(true);
    auto* field = control<QLineEdit>(fieldId);
    if (!field)
        return;
    // On an empty result the field keeps its text as typed and no number member is changed.
    const auto value = evaluateFieldOnFocusOut(field->text().toStdString(), fieldVariables());
    if (!value)
        return;
    // The field shows four decimals; its number is what it shows.
    numberMember(fieldId) = LeadingNumberGrouped(transactionFieldText(*value));
    UpdateData(false);
}

void TransactionDlgBase::OnMathExpr(unsigned fieldId, unsigned titleId) {
    CDlgTransactionMathExpr formula(services(), this);
    formula.m_strTitle = LoadString(titleId);
    formula.m_strExpression = m_strMathExpr;
    // The fields are read first, so the formula dialog's U, Q and T show the numbers as currently
    // typed, not as last saved.
    UpdateData(true);
    formula.m_strU = transactionFieldText(unitsMember());
    // Without a quotation member, Q is offered as "0".
    formula.m_strQ = quotationMember() ? transactionFieldText(*quotationMember()) : std::string("0");
    formula.m_strT = transactionFieldText(m_dTaxes);
    if (formula.DoModal() == IDOK) {
        numberMember(fieldId) = LeadingNumberGrouped(formula.m_strResult);
        UpdateData(false);
    }
    // The expression is kept whether the formula dialog was accepted or cancelled, and is offered
    // again the next time.
    m_strMathExpr = formula.m_strExpression;
}

bool TransactionDlgBase::eventFilter(QObject* watched, QEvent* event) {
    // A field that loses the focus while the dialog is still up (not as it closes) evaluates. A
    // popup of its own (its context menu) leaves the field the focus: the user is still in it.
    if (event->type() == QEvent::FocusOut && isVisible() && !loading() &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        for (unsigned id : numberFields())
            if (watched == control(id)) {
                // Only the first matching field is evaluated; the event is then still passed on to
                // the base filter and is not consumed.
                OnKillfocusNumber(id);
                break;
            }
    return Dialog::eventFilter(watched, event);
}
