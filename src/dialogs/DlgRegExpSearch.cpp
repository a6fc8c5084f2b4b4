/*
 * Lets a user try a quotation-extraction regular expression on a downloaded page. OnInitDialog
 * reads the page's three forms into m_pages and shows the chosen one. Search pulls the expression
 * and options from the controls, hands the chosen form's bytes to SearchLongestMatch and writes
 * the outcome into the string members, which UpdateData(false) puts into the read-only fields.
 * SearchLongestMatch touches no dialog state; it drops the expression's last byte until something
 * matches. Choosing another form or editing the expression clears the results, since they describe
 * the previous search.
 */
#include "dialogs/DlgRegExpSearch.h"

#include "dialogs/DialogIds.h"
#include "dialogs/DlgPageDownload.h"
#include "framework/StringTable.h"
#include "log/Log.h"
#include "log/NumberFormat.h"
#include "platform/TextCodec.h"
#include "portfolio/Kurs.h"
#include "retrieval/PlaceHolders.h"
#include "retrieval/filtering.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr DialogTip kTips[] = {{IDC_REGEXP, kRegExpTipText}};
constexpr DialogTipTable kTipTable = {true, 30000, kTips, std::size(kTips)};

// "%.4lf" as the user reads it: the decimal point of the user's locale.
std::string fourDecimals(double value) {
    // For example 12.5 shows as "12.5000", or "12,5000" where the locale's decimal point is a
    // comma; no thousands grouping is added.
    return FormatNumberUngrouped("%.4lf", value);
}

std::string integerText(int value) {
    return std::to_string(value);
}

// Read-only: only the search fills these fields, through DoDataExchange; the user can select and
// copy from them but not edit them.
QLineEdit* resultField(unsigned id) {
    auto* field = Dialog::withId(new QLineEdit, id);
    field->setReadOnly(true);
    field->setMinimumWidth(90);
    return field;
}

} // namespace

const DialogTipTable& CDlgRegExpSearch::Tips() {
    return kTipTable;
}

// The Dialog base is built before the members, so Dialog::services() is already usable when
// m_ToolTip is initialised.
CDlgRegExpSearch::CDlgRegExpSearch(Services services, QWidget* parent)
    : Dialog(IDD_REGEXP_SEARCH, std::move(services), parent), m_ToolTip(LinkServices::of(Dialog::services())) {
    auto* rules = new QGroupBox(QStringLiteral("Quotation Extraction Rules"));
    auto* grid = new QGridLayout(rules);

    m_editRegExp = withId(new QLineEdit, IDC_REGEXP);
    auto* search = withId(new QPushButton(QStringLiteral("Search")), IDC_SEARCH);
    search->setDefault(true); // Return in the expression or a list searches
    auto* expressionLabel = new QLabel(QStringLiteral("Regular Expression:"));
    expressionLabel->setBuddy(m_editRegExp);
    grid->addWidget(expressionLabel, 0, 0);
    // The expression spans columns 1 to 5 so the Search button sits at the right end, in column 6.
    grid->addWidget(m_editRegExp, 0, 1, 1, 5);
    grid->addWidget(search, 0, 6);

    auto* match = resultField(IDC_RESULT_MATCH);
    grid->addWidget(new QLabel(QStringLiteral("Match:")), 1, 0);
    grid->addWidget(match, 1, 1, 1, 6);

    struct Field {
        const char* label;
        unsigned id;
        int row;
        int column;
    };
    // Rows 2 to 5 in three label/field pairs: each label goes in its given even column and its
    // field in the odd column just right of it.
    const Field fields[] = {
        {"Quotation Last/Close:", IDC_RESULT_CLOSE, 2, 0},
        {"Day:", IDC_RESULT_DAY, 2, 2},
        {"Hour:", IDC_RESULT_HOUR, 2, 4},
        {"Quotation Open:", IDC_RESULT_OPEN, 3, 0},
        {"Month:", IDC_RESULT_MONTH, 3, 2},
        {"Minute:", IDC_RESULT_MINUTE, 3, 4},
        {"Quotation High:", IDC_RESULT_HIGH, 4, 0},
        {"Year:", IDC_RESULT_YEAR, 4, 2},
        {"Quotation Low:", IDC_RESULT_LOW, 5, 0},
        {"Volume:", IDC_RESULT_VOLUME, 5, 2},
    };
    for (const Field& f : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(f.label)), f.row, f.column);
        grid->addWidget(resultField(f.id), f.row, f.column + 1);
    }
    // Only the field columns stretch, the quotation one twice as much as the date and time ones.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    // Items go in kPageFormNames order, so the combo index is the page form number that
    // m_nPageFormat and m_pages use.
    m_cbPageFormat = withId(new QComboBox, IDC_PAGE_FORMAT);
    for (const char* name : kPageFormNames)
        m_cbPageFormat->addItem(QString::fromUtf8(name));
    auto* formatRow = new QHBoxLayout;
    auto* formatLabel = new QLabel(QStringLiteral("Web page format:"));
    formatLabel->setBuddy(m_cbPageFormat);
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(m_cbPageFormat);
    formatRow->addWidget(new QLabel(QStringLiteral("(standard = convert to semi-html)")));
    formatRow->addStretch(1);

    m_view = makePageView(IDC_PAGE_DISPLAY);

    auto* ok = withId(new QPushButton(QStringLiteral("OK")), IDOK);
    auto* cancel = withId(new QPushButton(QStringLiteral("Cancel")), IDCANCEL);
    // With neither OK nor Cancel auto-default, Return in a field runs Search, the default button,
    // instead of closing the dialog.
    for (QPushButton* button : {ok, cancel})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rules);
    layout->addLayout(formatRow);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(820, 620);

    connect(search, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The user's choice only: loading the controls never counts as one.
    connect(m_cbPageFormat, &QComboBox::activated, this, [this](int) { OnPageFormatChange(); });
    // textEdited fires only on typing, not on setText from data exchange, so filling the field
    // never clears results.
    connect(m_editRegExp, &QLineEdit::textEdited, this, [this](const QString&) { OnRegExpChange(); });
}

CDlgRegExpSearch::~CDlgRegExpSearch() = default;

void CDlgRegExpSearch::DoDataExchange(DataExchange& dx) {
    // Every result member is exchanged too, so UpdateData(true) in a handler reads the current
    // field texts back before they are overwritten.
    DDX_CBIndex(dx, IDC_PAGE_FORMAT, m_nPageFormat);
    DDX_Text(dx, IDC_REGEXP, m_strRegExp);
    DDX_Text(dx, IDC_RESULT_CLOSE, m_strClose);
    DDX_Text(dx, IDC_RESULT_DAY, m_strDay);
    DDX_Text(dx, IDC_RESULT_MONTH, m_strMonth);
    DDX_Text(dx, IDC_RESULT_YEAR, m_strYear);
    DDX_Text(dx, IDC_RESULT_HOUR, m_strHour);
    DDX_Text(dx, IDC_RESULT_MINUTE, m_strMinute);
    DDX_Text(dx, IDC_RESULT_MATCH, m_strMatch);
    DDX_Text(dx, IDC_RESULT_OPEN, m_strOpen);
    DDX_Text(dx, IDC_RESULT_HIGH, m_strHigh);
    DDX_Text(dx, IDC_RESULT_LOW, m_strLow);
    DDX_Text(dx, IDC_RESULT_VOLUME, m_strVolume);
}

bool CDlgRegExpSearch::OnInitDialog() {
    // Raised for the whole set-up, so OnRegExpChange does nothing while the controls take their
    // first values.
    m_bInitialising = 1;
    Dialog::OnInitDialog();
    // The title shows the template's name, or the item's own-definition name when no template
    // applies.
    const std::string& shown = ShownConfigurationName(m_strTemplateName, m_strItemName);
    setWindowTitle(QString::fromStdString(textcodec::formatText("Regular Expression Test - [%s]", shown.c_str())));
    InstallDialogTips(m_ToolTip, *this, Tips());
    // Each form is read on its own; one that fails is reported and stays empty.
    m_pages.read({m_strRawFile, m_strSemiHtmlFile, m_strTextFile}, *services().boxes);
    // The initial form is the one m_nPageFormat held before the dialog was shown.
    m_pages.show(*m_view, m_nPageFormat);
    // From here on, a user edit or form choice clears the results.
    m_bInitialising = 0;
    return true;
}

void CDlgRegExpSearch::resetValueFields() {
    // The ten value fields go back to "--"; the Match field is left to the caller, since Search
    // keeps it and an edit clears it.
    for (std::string* field : {&m_strOpen, &m_strClose, &m_strHigh, &m_strLow, &m_strVolume, &m_strDay, &m_strMonth,
                               &m_strYear, &m_strHour, &m_strMinute})
        *field = "--";
}

// An expression of n bytes takes at most n tries; an empty one takes none and returns with matched
// false and errorCode 0.
RegExpSearchOutcome SearchLongestMatch(std::string_view page, std::string expression, std::string_view name,
                                       std::string_view symbol, std::string_view decimal, std::string_view thousands,
                                       bool caseInsensitive, const OleDate& now) {
    RegExpSearchOutcome outcome;
    bool firstTry = true;
    RegExpSubjectCache pageKept; // every try runs on the same page
    // The loop ends on a match, on an error in the first try, or when every byte has been dropped.
    while (!expression.empty()) {
        ++outcome.tries;
        std::string pattern;
        // Each try builds its pattern afresh from the shortened expression: name and symbol put in
        // as literal text, then the place holders expanded into groups.
        ReplaceNameSymbolAsLiteral(expression, pattern, name, symbol);
        RegExpGroupIndexes groups;
        RegExpExpandPlaceHolders(pattern, groups, decimal, thousands);
        CVR_LOG(LOG_LEVEL_INFO, "Searching for RegExp: \"%s\"...", pattern.c_str());

        CKurs quotation;
        quotation.m_dtDate = now;
        int code = 0;
        std::string message;
        int start = 0;
        int length = 0;
        if (RegExpGetQuotation(page, quotation, pattern, groups, caseInsensitive, false, start, length, thousands,
                               decimal, code, message, &pageKept)) {
            // start and length come back as ints. A negative start counts as 0 and a start past
            // the end counts as the end, and substr cuts a length that runs past the end, so the
            // logged slice stays inside the page.
            const std::size_t from = std::min(static_cast<std::size_t>(std::max(start, 0)), page.size());
            const std::string part(page.substr(from, static_cast<std::size_t>(std::max(length, 0))));
            CVR_LOG(LOG_LEVEL_INFO, "Match: \"%s\"", part.c_str());
            outcome.matched = true;
            // The expression as the user wrote it, or its shortened form, before name, symbol and
            // place holders were put in.
            outcome.matchedPattern = expression;
            outcome.matchStart = start;
            outcome.matchLength = length;
            outcome.groups = groups;
            // Year does not count: day and month groups alone make a date, just as hour and minute
            // alone make a time.
            outcome.hasDate = groups.m_nDayIndex >= 0 && groups.m_nMonthIndex >= 0;
            outcome.hasTime = groups.m_nHourIndex >= 0 && groups.m_nMinuteIndex >= 0;
            OleDate& date = quotation.m_dtDate;
            // A quotation of another day without a time counts as of 20:00 that day.
            if (outcome.hasDate && !outcome.hasTime &&
                (date.GetDay() != now.GetDay() || date.GetMonth() != now.GetMonth() || date.GetYear() != now.GetYear()))
                date = OleDate(date.GetYear(), date.GetMonth(), date.GetDay(), 20, 0, 0);
            outcome.quotation = quotation;
            return outcome;
        }
        // Only the first try may end the search with an error; on shorter tries any failure just
        // drops another byte, including a pattern that no longer compiles.
        if (code != EXTRACT_NOT_FOUND && firstTry) {
            CVR_LOG(LOG_LEVEL_INFO, "No match found! error = %i. %s", code, message.c_str());
            outcome.errorCode = code;
            outcome.errorMessage = message;
            return outcome;
        }
        // The longest leading part that matches: one byte less each time.
        expression.pop_back();
        firstTry = false;
    }
    // Nothing matched, not even the first byte: matched stays false, no error is set, and tries
    // holds the expression's length.
    return outcome;
}

void CDlgRegExpSearch::OnSearch() {
    // Input that fails validation leaves the previous results on show.
    if (!UpdateData(true))
        return;
    const int form = m_nPageFormat;
    // A form whose file could not be read in OnInitDialog cannot be searched; the user is told and
    // nothing changes.
    if (!m_pages.loaded(form)) {
        services().boxes->messageBox(kCouldNotOpenText, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    resetValueFields(); // Match keeps its text
    // The quotation's date starts as the local time now, so a match with no date or time groups
    // keeps today and the current time.
    const OleDate now = services().localNow();
    const RegExpSearchOutcome found =
        SearchLongestMatch(m_pages.bytes(form), m_strRegExp, m_strItemName, m_strItemSymbol, m_strDecimalSep,
                           m_strThousandsSep, m_bNoCaseSensitive != 0, now);
    // An error of the first try is shown in the Match field; the value fields stay "--".
    if (found.errorCode != 0) {
        m_strMatch = found.errorMessage;
    } else if (found.matched) {
        const RegExpGroupIndexes& groups = found.groups;
        const CKurs& quotation = found.quotation;
        const OleDate& date = quotation.m_dtDate;
        // A value shows only when its place holder had a group in the pattern; otherwise "--",
        // whatever the CKurs field holds.
        const auto value = [](int group, double v) { return group >= 0 ? fourDecimals(v) : std::string("--"); };
        m_strOpen = value(groups.m_nOpenIndex, quotation.m_dOpen);
        m_strClose = value(groups.m_nCloseIndex, quotation.m_dClose);
        m_strHigh = value(groups.m_nHighIndex, quotation.m_dHigh);
        m_strLow = value(groups.m_nLowIndex, quotation.m_dLow);
        m_strVolume = value(groups.m_nVolumeIndex, quotation.m_dVolume);
        // Day, month and year show only when both day and month groups exist.
        m_strDay = found.hasDate ? integerText(date.GetDay()) : "--";
        m_strMonth = found.hasDate ? integerText(date.GetMonth()) : "--";
        m_strYear = found.hasDate ? integerText(date.GetYear()) : "--";
        // The time shows whenever the quotation has one: its own, 20:00 or the current one.
        const bool showTime = found.hasTime || found.hasDate;
        m_strHour = showTime ? integerText(date.GetHour()) : "--";
        m_strMinute = showTime ? integerText(date.GetMinute()) : "--";
        CVR_LOG(LOG_LEVEL_INFO, "Quotation=%s; Day=%s; Month=%s; Year=%s; Hour=%s; Minute=%s.", m_strClose.c_str(),
                m_strDay.c_str(), m_strMonth.c_str(), m_strYear.c_str(), m_strHour.c_str(), m_strMinute.c_str());
        // An empty match selects nothing and leaves the Match field with its previous text, since
        // resetValueFields does not touch it.
        if (found.matchLength > 0) {
            m_pages.select(*m_view, form, static_cast<std::size_t>(found.matchStart),
                           static_cast<std::size_t>(found.matchLength));
            // The expression, possibly shortened, that matched, so the user sees how far it got.
            m_strMatch = found.matchedPattern;
        }
    }
    UpdateData(false);
}

void CDlgRegExpSearch::OnPageFormatChange() {
    // Reads the newly chosen index into m_nPageFormat before showing that form.
    UpdateData(true);
    m_pages.show(*m_view, m_nPageFormat);
    // repaint draws the new text at once instead of waiting for the next event-loop pass.
    m_view->viewport()->repaint();
    // Any results refer to bytes of the form shown before, so they are cleared as they are after
    // an edit.
    OnRegExpChange();
}

void CDlgRegExpSearch::OnRegExpChange() {
    // Set-up may touch the expression field; only edits made after it clear the results.
    if (m_bInitialising)
        return;
    UpdateData(true);
    resetValueFields();
    // Unlike Search, an edit also resets Match, since the old match no longer fits the new
    // expression.
    m_strMatch = "--";
    UpdateData(false);
}
