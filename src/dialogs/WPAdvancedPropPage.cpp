/*
 * Builds the "Advanced" property page: a formula line edit, a percentage check box and four combos
 * choosing an item and a value kind for x and for y. OnInitDialog fills the combos through
 * FillLists and selects the launcher's positions and kinds; DoDataExchange moves the formula and
 * the check box both ways but reads the combos only when saving. UserFormulaRefusalText decides
 * whether the formula is accepted, and a refusal stops the save before anything after the formula
 * is read.
 */
#include "dialogs/WPAdvancedPropPage.h"

#include "dialogs/DialogParts.h"
#include "dialogs/ItemSheetIds.h"
#include "dialogs/ItemSheetParts.h"
#include "formula/Parser.h"
#include "portfolio/WPapierDoc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

std::string UserFormulaRefusalText(const std::string& formula) {
    // A formula of only spaces and tabs counts as blank and is accepted; other whitespace such as
    // a newline does not count as blank.
    if (formula.find_first_not_of(" \t") == std::string::npos)
        return {};
    // Read as the item reads it: y stands for a number, x is the variable.
    if (ParseFunction<double>(CWPapier::FormulaWithY(formula, 0.0), "X"))
        return {};
    return "The formula " + formula +
           " cannot be read: write it in x and y with numbers, the operators + - * / ^, balanced parentheses and "
           "functions such as SQRT(x) or LN(x).\nThe User-defined column stays empty for a formula it cannot read.";
}

CWPAdvancedPropPage::CWPAdvancedPropPage(Services services) : PropertyPage(IDD_PROPPAGE_ADVANCED, std::move(services)) {
    setWindowTitle(QStringLiteral("Advanced"));
}

void CWPAdvancedPropPage::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("User-defined value column"));
    auto* inner = new QVBoxLayout(group);
    auto* formulaRow = new QHBoxLayout;
    formulaRow->addWidget(new QLabel(QStringLiteral("Formula:")));
    auto* formula = withId(new QLineEdit, IDC_ADV_FORMULA);
    formula->setToolTip(QStringLiteral(
        "Formula to be used as calculation basis for the User-Defined Value column, e.g. \"x/y\" or \"x*y\""));
    formulaRow->addWidget(formula, 1);
    inner->addLayout(formulaRow);
    inner->addWidget(withId(new QCheckBox(QStringLiteral("Format as percentual value")), IDC_ADV_PERCENT));

    auto* variables = new QGroupBox(QStringLiteral("Variables"));
    auto* grid = new QGridLayout(variables);
    m_cbItemX = withId(new QComboBox, IDC_ADV_ITEM_X);
    m_cbItemY = withId(new QComboBox, IDC_ADV_ITEM_Y);
    m_cbValueX = withId(new QComboBox, IDC_ADV_VALUE_X);
    m_cbValueY = withId(new QComboBox, IDC_ADV_VALUE_Y);
    // The x item list is disabled so the user cannot change it.
    m_cbItemX->setEnabled(false);
    for (QComboBox* combo : {m_cbItemX, m_cbItemY})
        combo->setMinimumContentsLength(22);
    grid->addWidget(withId(new QLabel(QStringLiteral("Item")), IDC_ADV_ITEM_HEAD), 0, 1);
    grid->addWidget(withId(new QLabel(QStringLiteral("Value")), IDC_ADV_VALUE_HEAD), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("x = ")), 1, 0);
    grid->addWidget(m_cbItemX, 1, 1);
    grid->addWidget(m_cbValueX, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("y = ")), 2, 0);
    grid->addWidget(m_cbItemY, 2, 1);
    grid->addWidget(m_cbValueY, 2, 2);
    // Stretching both columns gives the item and value combos equal shares of the extra width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    inner->addWidget(variables);
    layout->addWidget(group);
    layout->addStretch(1);
}

void CWPAdvancedPropPage::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, IDC_ADV_FORMULA, m_strFormula);
    if (dx.m_bSaveAndValidate)
        if (const std::string refusal = UserFormulaRefusalText(m_strFormula); !refusal.empty())
            return dx.Fail(refusal);
    DDX_Check(dx, IDC_ADV_PERCENT, m_bFormulaPercent);
    if (dx.m_bSaveAndValidate) {
        m_posFormulaItemX = SelectedItemEntry(*m_cbItemX);
        m_nFormulaValueX = m_cbValueX->currentIndex();
        m_posFormulaItemY = SelectedItemEntry(*m_cbItemY);
        m_nFormulaValueY = m_cbValueY->currentIndex();
    }
}

bool CWPAdvancedPropPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    FillLists();
    SelectItemEntry(*m_cbItemX, m_posFormulaItemX);
    // An index outside 0..3 selects -1, leaving the value list without a selection.
    m_cbValueX->setCurrentIndex(m_nFormulaValueX >= 0 && m_nFormulaValueX < 4 ? m_nFormulaValueX : -1);
    SelectItemEntry(*m_cbItemY, m_posFormulaItemY);
    m_cbValueY->setCurrentIndex(m_nFormulaValueY >= 0 && m_nFormulaValueY < 4 ? m_nFormulaValueY : -1);
    return true;
}

void CWPAdvancedPropPage::FillLists() {
    for (QComboBox* combo : {m_cbItemX, m_cbItemY, m_cbValueX, m_cbValueY})
        combo->clear();
    // Without a document the item lists stay empty, and the selections in OnInitDialog find
    // nothing to select.
    if (m_pDoc) {
        const std::vector<ItemEntry> entries = ItemEntries(*m_pDoc);
        FillItemCombo(*m_cbItemX, entries);
        FillItemCombo(*m_cbItemY, entries);
    }
    for (const char* kind : kFormulaValueKinds) {
        m_cbValueX->addItem(QString::fromUtf8(kind));
        m_cbValueY->addItem(QString::fromUtf8(kind));
    }
}
