/*
 * Runs the rule-search page of the wizard. The quotation and separator format are checked against
 * the chosen page form, then a WizardSearchJob is handed to a worker, whose WizardResult messages
 * come back one by one through m_link. Each job carries the current search number. stopSearch
 * raises the shared stop flag and bumps that number, so a new search, a page-form change or
 * destruction makes late results drop out in OnWizardResult. m_Rules and the list widget are kept
 * in the same order. The selected rule is copied out by any saving exchange.
 */
#include "dialogs/DlgWizard.h"

#include "dialogs/DialogIds.h"
#include "dialogs/DlgServerProp.h"
#include "dialogs/DlgWizardUrl.h"
#include "dialogs/SeparatorFormats.h"
#include "framework/StringTable.h"
#include "log/Log.h"
#include "platform/TextCodec.h"
#include "retrieval/filtering.h"
#include "retrieval/wizard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// At most `limit` bytes of `text`, never ending inside a UTF-8 character.
std::string cutAtCharacter(const std::string& text, std::size_t limit) {
    // A string already within the limit is returned whole. Otherwise text[limit] exists, because
    // size > limit.
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // This walks back over continuation bytes (10xxxxxx) until it stands on a character's first
    // byte. For example, with limit 4 and "abc" followed by a three-byte character at bytes 3..5,
    // byte 4 is a continuation, so end goes back to 3 and "abc" is returned.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

// One of three wordings is chosen. With 0 tags, only numbers are mentioned. With tags and numbers
// both nonzero, both are mentioned. With tags but 0 numbers, only tags are mentioned. So tags 2
// and numbers 0 gives "find text \"Close\" and skip 2 html tag(s)".
std::string RuleText(const CExtractionRule& rule) {
    const char* anchor = rule.m_strText.c_str();
    if (rule.m_nTags == 0)
        return textcodec::formatText("find text \"%s\" and skip %i number(s)", anchor, rule.m_nNumbers);
    if (rule.m_nNumbers != 0)
        return textcodec::formatText("find text \"%s\", skip %i html tag(s) and then skip %i number(s)", anchor,
                                     rule.m_nTags, rule.m_nNumbers);
    return textcodec::formatText("find text \"%s\" and skip %i html tag(s)", anchor, rule.m_nTags);
}

bool RuleAnchorHoldsDigit(const CExtractionRule& rule) {
    // Any single ASCII digit anywhere in the anchor counts, so "Q3 Close" is a digit anchor.
    return std::any_of(rule.m_strText.begin(), rule.m_strText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CDlgWizard::CDlgWizard(Services services, QWidget* parent)
    : Dialog(IDD_WIZARD, std::move(services), parent), m_link([this](Message& message) {
          // The result record is moved out of the message into a unique_ptr, so OnWizardResult
          // owns it from here.
          if (message.message == WMU_WIZARD_RESULT && message.recordAs<WizardResult>())
              OnWizardResult(std::unique_ptr<WizardResult>(static_cast<WizardResult*>(message.record.release())));
      }) {
    setWindowTitle(QStringLiteral("Server configuration wizard"));

    auto* quotation = withId(new QLineEdit, IDC_WIZARD_QUOTATION);
    auto* getConfiguration = withId(new QPushButton(QStringLiteral("Get &Configuration")), IDC_GET_CONFIGURATION);
    // Return in the quotation edit starts the search, because this is the default button.
    getConfiguration->setDefault(true);
    auto* separators = withId(new QComboBox, IDC_SEPARATORS);
    FillSeparatorCombo(*separators, kShortSeparatorRows);
    m_cbPageFormat = withId(new QComboBox, IDC_PAGE_FORMAT);
    for (const char* name : kPageFormNames)
        m_cbPageFormat->addItem(QString::fromUtf8(name));
    m_progress = withId(new QProgressBar, IDC_WIZARD_PROGRESS);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(14);
    m_list = withId(new QListWidget, IDC_RULE_LIST);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMaximumHeight(110);
    m_digitNote = new QLabel(QString::fromUtf8(kDigitAnchorsNote));
    m_digitNote->setObjectName(QString::fromUtf8(kDigitAnchorsNoteName));
    m_digitNote->setWordWrap(true);
    // The note stays hidden until updateDigitNote finds a non-empty list made only of digit
    // anchors.
    m_digitNote->hide();
    m_view = makePageView(IDC_PAGE_DISPLAY);

    auto* back = withId(new QPushButton(QStringLiteral("< Back")), IDC_WIZARD_BACK);
    m_btnNext = withId(new QPushButton(QStringLiteral("Next >")), IDOK);
    // Next stays disabled until OnRuleSelect sees a valid row.
    m_btnNext->setEnabled(false);
    auto* cancel = withId(new QPushButton(QStringLiteral("Cancel")), IDCANCEL);
    // With auto-default off, Return never reaches Back, Next or Cancel.
    for (QPushButton* button : {back, m_btnNext, cancel})
        button->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Quotation that is to be extracted from the web page:\n(actual value "
                                               "displayed on the web page in browser, e.g. 1.234,56)")));
    auto* quotationRow = new QHBoxLayout;
    quotationRow->addWidget(quotation, 1);
    quotationRow->addWidget(getConfiguration);
    right->addLayout(quotationRow);
    auto* formats = new QHBoxLayout;
    formats->addWidget(new QLabel(QStringLiteral("Quotation's thousands/decimal separator format:")));
    formats->addWidget(separators);
    formats->addSpacing(16);
    formats->addWidget(new QLabel(QStringLiteral("Web page format:")));
    formats->addWidget(m_cbPageFormat);
    formats->addWidget(new QLabel(QStringLiteral("(standard = convert to semi-html)")));
    formats->addStretch(1);
    right->addLayout(formats);
    right->addWidget(m_progress);
    right->addWidget(
        new QLabel(QStringLiteral("Select quotation extraction rule (related web page text will be highlighted):")));
    right->addWidget(m_list);
    right->addWidget(m_digitNote);
    right->addWidget(m_view, 1);
    LayOutWizardPage(*this, right, {back, m_btnNext}, cancel);
    resize(900, 640);

    connect(getConfiguration, &QPushButton::clicked, this, [this] { OnGetConfiguration(); });
    connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(m_btnNext, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) { OnRuleSelect(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnRuleSelect(); });
    // Return in the list picks the rule; it neither searches again nor ends the page.
    redirectReturn(m_list, [this] { OnRuleSelect(); });
    connect(m_cbPageFormat, &QComboBox::activated, this, [this](int) { OnPageFormatChange(); });
}

CDlgWizard::~CDlgWizard() {
    // Raises the stop flag a running worker shares, so it can end after the dialog is gone.
    stopSearch();
}

void CDlgWizard::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, IDC_WIZARD_QUOTATION, m_strQuotation);
    DDX_CBIndex(dx, IDC_PAGE_FORMAT, m_nPageFormat);
    DDX_Separators(dx, IDC_SEPARATORS, m_strThousandsSep, m_strDecimalSep, kShortSeparatorRows);
    // The rule is copied only on a saving exchange that has not already failed. A row outside
    // m_Rules leaves the previous anchor and skip counts as they were.
    if (dx.m_bSaveAndValidate && !dx.failed()) {
        const int row = m_list->currentRow();
        if (row >= 0 && row < static_cast<int>(m_Rules.size())) {
            const CExtractionRule& rule = *m_Rules[static_cast<std::size_t>(row)];
            m_strAnchorText = rule.m_strText;
            m_nTagsToSkip = rule.m_nTags;
            m_nNumbersToSkip = rule.m_nNumbers;
        }
    }
}

bool CDlgWizard::OnInitDialog() {
    // This is cleared before anything else, so only a Back press during this run sets it.
    m_bBack = 0;
    Dialog::OnInitDialog();
    const std::string& shown = ShownConfigurationName(m_strTemplateName, m_strItemName);
    setWindowTitle(QString::fromStdString(textcodec::formatText("Server Configuration Wizard - [%s]", shown.c_str())));
    m_progress->hide();
    // Reading the page files can take a while. Results that arrive meanwhile are held until it
    // finishes.
    m_link.holding([this] { m_pages.read({m_strRawFile, m_strSemiHtmlFile, m_strTextFile}, *services().boxes); });
    m_pages.show(*m_view, m_nPageFormat);
    return true;
}

int CDlgWizard::messageBox(const char* text) {
    // Results that arrive while the box is open wait for it.
    return m_link.holding([&] { return services().boxes->messageBox(text, MB_OK | MB_ICONEXCLAMATION); });
}

void CDlgWizard::stopSearch() {
    // The job holds its own copy of this shared flag, so setting it reaches the worker even after
    // m_stop is reset here.
    if (m_stop)
        *m_stop = true;
    m_stop.reset();
    // OnWizardResult compares each result's search number with this one, so anything from the
    // previous job no longer matches.
    ++m_searchId; // what the old search still sends is dropped
}

void CDlgWizard::clearRules() {
    m_list->clear();
    m_Rules.clear();
    m_pAutoSelected = nullptr;
    m_btnNext->setEnabled(false);
    updateDigitNote();
}

void CDlgWizard::updateDigitNote() {
    // An empty list counts as "not all digits", so clearing the rules hides the note.
    const bool allDigits = !m_Rules.empty() && std::all_of(m_Rules.begin(), m_Rules.end(), [](const auto& rule) {
        return RuleAnchorHoldsDigit(*rule);
    });
    m_digitNote->setVisible(allDigits);
}

void CDlgWizard::OnGetConfiguration() {
    if (!UpdateData(true))
        return;
    if (m_strQuotation.empty()) {
        messageBox(kEnterQuotationText);
        return;
    }
    // For example, the quotation "1.234,56" with thousands "." and decimal "," passes. With
    // decimal "." and thousands " ", its comma has no matching separator and the user is asked to
    // correct the format.
    const bool usesPoint = m_strThousandsSep == "." || m_strDecimalSep == ".";
    const bool usesComma = m_strThousandsSep == "," || m_strDecimalSep == ",";
    const bool hasPoint = m_strQuotation.find('.') != std::string::npos;
    const bool hasComma = m_strQuotation.find(',') != std::string::npos;
    if ((hasPoint && !usesPoint) || (hasComma && !usesComma) ||
        !SeparatorsFitFormat(m_strQuotation, m_strThousandsSep, m_strDecimalSep)) {
        messageBox(kCorrectSeparatorsText);
        return;
    }
    const int form = m_nPageFormat;
    if (!m_pages.loaded(form)) {
        messageBox(kCouldNotOpenText);
        return;
    }
    // The full quotation must occur verbatim in this form's bytes. Only the copy handed to the
    // worker is cut to kWizardQuotationBytes.
    const std::string& page = m_pages.bytes(form);
    // Tags are skipped only on the semi-html form. Other forms search numbers alone.
    const int tagsLimit = form == FORMAT_SEMI_HTML ? kWizardSemiHtmlTagsLimit : 0;
    if (page.find(m_strQuotation) == std::string::npos) {
        messageBox(kQuotationNotOnPageText);
        return;
    }

    // The old search is stopped before clearing the rules, so none of its late results can slip
    // into the new list.
    stopSearch();
    clearRules();
    // Each result advances the bar by one. The range is 24 × 16 = 384 on semi-html and 24
    // otherwise.
    m_progress->setRange(0, 24 * (tagsLimit + 1));
    m_progress->setValue(0);
    m_progress->show();
    // The next rule to arrive is selected automatically, wherever it lands.
    m_bAwaitFirstRule = 1;
    m_stop = std::make_shared<std::atomic<bool>>(false);

    auto job = std::make_unique<WizardSearchJob>();
    job->m_nFormat = form;
    job->m_nTagsLimit = tagsLimit;
    job->m_nNumbersLimit = kWizardNumbersLimit;
    job->m_strQuotation = cutAtCharacter(m_strQuotation, kWizardQuotationBytes);
    job->m_strPage = page;
    job->m_bPoint = usesPoint;
    job->m_bComma = usesComma;
    job->m_strThousands = m_strThousandsSep;
    job->m_strDecimal = m_strDecimalSep;
    job->m_hWnd = m_link.id();
    job->m_nMessage = WMU_WIZARD_RESULT;
    job->m_nSearchId = m_searchId;
    job->m_pStop = m_stop;
    StartWizardSearch(std::move(job));
}

void CDlgWizard::OnWizardResult(std::unique_ptr<WizardResult> result) {
    // A result whose number is not the current search belongs to a stopped search. It is
    // discarded, rule and all.
    if (!result || result->m_nSearchId != m_searchId)
        return; // a search the page no longer waits for
    if (result->m_pRule) {
        const std::string text = RuleText(*result->m_pRule);
        CVR_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
        // A rule anchored on a label goes after the other such rules, before those anchored on
        // digits: a date or a number of the day points at another row once the page is updated.
        std::size_t row = m_Rules.size();
        // Digit anchors go at the end. A label anchor goes before the first digit anchor. For
        // example, [L1, D1] plus a new label rule L2 gives row 1 and [L1, L2, D1].
        if (!RuleAnchorHoldsDigit(*result->m_pRule))
            row = static_cast<std::size_t>(std::find_if(m_Rules.begin(), m_Rules.end(),
                                                        [](const auto& rule) { return RuleAnchorHoldsDigit(*rule); }) -
                                           m_Rules.begin());
        const CExtractionRule* added = result->m_pRule.get();
        // m_Rules and the list are inserted at the same row, so list rows keep indexing m_Rules.
        m_Rules.insert(m_Rules.begin() + static_cast<std::ptrdiff_t>(row), std::move(result->m_pRule));
        m_list->insertItem(static_cast<int>(row), QString::fromStdString(text));
        const int current = m_list->currentRow();
        const bool autoSelectionStays = m_pAutoSelected != nullptr && current >= 0 &&
                                        m_Rules[static_cast<std::size_t>(current)].get() == m_pAutoSelected;
        // The new row-0 rule is selected either for a search's first rule, or when the rule the
        // page picked by itself is still the current one. A rule the user chose is never replaced.
        if (m_bAwaitFirstRule || (row == 0 && autoSelectionStays)) {
            m_bAwaitFirstRule = 0;
            m_pAutoSelected = added;
            m_list->setCurrentRow(0);
            OnRuleSelect();
        }
        updateDigitNote();
    }
    // Results without a rule also advance the bar. The cap keeps extra results from overrunning
    // it.
    m_progress->setValue(std::min(m_progress->value() + 1, m_progress->maximum()));
    if (result->m_bLastTry == 1) {
        m_progress->hide();
        // Once the search is finished, no stop flag is kept for it. A later stopSearch then only
        // bumps the number.
        m_stop.reset();
    }
}

void CDlgWizard::OnRuleSelect() {
    const int row = m_list->currentRow();
    // No row, or a row past m_Rules, disables Next, so DoDataExchange never copies a missing rule.
    if (row < 0 || row >= static_cast<int>(m_Rules.size())) {
        m_btnNext->setEnabled(false);
        return;
    }
    const CExtractionRule& rule = *m_Rules[static_cast<std::size_t>(row)];
    // Negative match positions are clamped to 0 before highlighting in the form the combo
    // currently shows.
    m_pages.select(*m_view, m_cbPageFormat->currentIndex(), static_cast<std::size_t>(std::max(rule.m_nMatchStart, 0)),
                   static_cast<std::size_t>(std::max(rule.m_nMatchLength, 0)));
    m_btnNext->setEnabled(true);
}

void CDlgWizard::OnPageFormatChange() {
    // Reads the combo into m_nPageFormat before the view switches to that form.
    UpdateData(true);
    m_pages.show(*m_view, m_nPageFormat);
    m_view->viewport()->repaint();
    // The rules found so far were positions in the other form's bytes, so the search is stopped
    // and the list emptied.
    stopSearch();
    m_progress->hide();
    clearRules();
}

void CDlgWizard::OnBack() {
    // The dialog ends as a cancel, but m_bBack tells the opener to return to the first page
    // instead of quitting.
    m_bBack = 1;
    EndDialog(IDCANCEL);
}
