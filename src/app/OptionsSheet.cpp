/*
 * Builds the program options dialog: three property pages (General, Connection, Advanced) whose
 * widgets are tagged with ids and bound to fields of one OptionsPageValues held by the sheet, plus
 * a column of arrow buttons that steps the integer in a line edit. RunOptionsSheet loads the
 * values from the application, runs the sheet modally, and only on OK applies them, saves the
 * settings in a batch, reports a failed write and resets the update timer. Page code reaches its
 * widgets by id through control(), so the layout built in each constructor and the later exchange
 * and enable logic meet only through those ids. Enable states are set from the loaded values in
 * OnInitDialog and afterwards follow the user's clicks.
 */
#include "app/OptionsSheet.h"

#include "app/GuiLinks.h"
#include "app/WPapier.h"
#include "controls/Artwork.h"
#include "controls/PictureIds.h"
#include "dialogs/DialogParts.h"
#include "framework/MessageBoxes.h"
#include "log/Log.h"
#include "platform/Settings.h"
#include "platform/TextCodec.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace optionsids;

namespace {

// The text is taken as UTF-8, and the id lets page code find the box later through
// control<QCheckBox>(id).
QCheckBox* check(unsigned id, const char* text) {
    return Dialog::withId(new QCheckBox(QString::fromUtf8(text)), id);
}

// A narrow, right-aligned edit for the small integers the spin buttons step.
QLineEdit* numberEdit(unsigned id) {
    auto* edit = Dialog::withId(new QLineEdit, id);
    edit->setMaximumWidth(56);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QTimeEdit* timeEdit(unsigned id) {
    QTimeEdit* edit = makeTimePicker(id);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // The day the options keep their times on.
    edit->setDate(QDate(2000, 1, 1));
    return edit;
}

// The edit with its spin buttons, side by side.
QWidget* withSpin(QLineEdit* edit, unsigned spinId, CSpinButtons** spin) {
    // Fixed size policy keeps the edit and its buttons together, so a stretching row cannot pull
    // them apart.
    auto* box = new QWidget;
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit);
    *spin = Dialog::withId(new CSpinButtons(edit), spinId);
    row->addWidget(*spin);
    return box;
}

void setPageIcon(PropertyPage& page, unsigned iconId) {
    // An icon is set only when the artwork yields one; otherwise the page keeps whatever icon it
    // had.
    const QIcon icon = artworkIcon(iconId);
    if (!icon.isNull())
        page.SetIcon(icon);
}

} // namespace

// ---------------------------------------------------------------- spin buttons

CSpinButtons::CSpinButtons(QLineEdit* buddy, QWidget* parent) : QWidget(parent), m_buddy(buddy) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The up button (+1) is built first and the down button (-1) below it, each click lambda
    // carrying its own direction into step.
    for (const int direction : {+1, -1}) {
        auto* button = new QToolButton;
        button->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setObjectName(direction > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        // Auto-repeat keeps stepping while a button is held, and NoFocus leaves the keyboard focus
        // in the buddy edit.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        connect(button, &QToolButton::clicked, this, [this, direction] { step(direction); });
        column->addWidget(button);
    }
}

// Bounds given in either order are accepted: SetRange(10, 1) stores min 1 and max 10.
void CSpinButtons::SetRange(int min, int max) {
    m_min = std::min(min, max);
    m_max = std::max(min, max);
}

// Steps the buddy's text by direction within [m_min, m_max]. With range 1..10, text "10" and up
// gives 11, clamped to 10; text that does not parse, such as an empty edit, jumps to 1 on up and
// to 10 on down.
void CSpinButtons::step(int direction) {
    const auto typed = parseIntegerEntry(m_buddy->text().toStdString());
    int value = 0;
    if (!typed)
        value = direction > 0 ? m_min : m_max;
    else
        value = std::clamp(static_cast<long long>(*typed) + direction, static_cast<long long>(m_min),
                           static_cast<long long>(m_max));
    m_buddy->setText(QString::number(value));
}

// ---------------------------------------------------------------- General

CPageOptGeneral::CPageOptGeneral(Services services, OptionsPageValues& values)
    : CResizablePage(IDD_OPT_GENERAL, std::move(services)), m_values(values) {
    setWindowTitle(QStringLiteral("General"));
    setPageIcon(*this, pictures::IDI_OPT_GENERAL);

    auto* page = new QVBoxLayout(this);

    auto* download = new QGroupBox(QStringLiteral("Quotation download"));
    auto* downloadLayout = new QVBoxLayout(download);
    auto* numberRow = new QHBoxLayout;
    CSpinButtons* numberSpin = nullptr;
    numberRow->addWidget(new QLabel(QStringLiteral("Maximum number of simultaneous downloads: ")));
    numberRow->addWidget(withSpin(numberEdit(IDC_NUMBER_DOWNLOADS), IDC_NUMBER_DOWNLOADS_SPIN, &numberSpin));
    numberRow->addStretch();
    downloadLayout->addLayout(numberRow);
    downloadLayout->addWidget(check(IDC_DOWNLOAD_STATUS, "Automatically display download status dialog"));
    downloadLayout->addWidget(
        check(IDC_SHOW_FILE_ON_ERROR, "When quotation update fails, open downloaded file in text editor"));
    page->addWidget(download);

    auto* automatic = new QGroupBox(QStringLiteral("Automatic quotation download"));
    auto* automaticLayout = new QGridLayout(automatic);
    CSpinButtons* intervalSpin = nullptr;
    // Row 0 pairs the auto-download check with the interval, row 1 pairs "Only between" with the
    // two times; column 1 takes the spare width.
    automaticLayout->addWidget(check(IDC_AUTOUPDATE, "Automatically download quotations every"), 0, 0);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(withSpin(numberEdit(IDC_UPDATE_INTERVAL), IDC_UPDATE_INTERVAL_SPIN, &intervalSpin));
    intervalRow->addWidget(new QLabel(QStringLiteral("minutes")));
    intervalRow->addStretch();
    automaticLayout->addLayout(intervalRow, 0, 1);
    automaticLayout->addWidget(check(IDC_ONLY_BETWEEN, "Only between"), 1, 0);
    auto* timesRow = new QHBoxLayout;
    timesRow->addWidget(timeEdit(IDC_START_TIME));
    timesRow->addWidget(new QLabel(QStringLiteral("and")));
    timesRow->addWidget(timeEdit(IDC_END_TIME));
    timesRow->addWidget(new QLabel(QStringLiteral("h.")));
    timesRow->addStretch();
    automaticLayout->addLayout(timesRow, 1, 1);
    automaticLayout->setColumnStretch(1, 1);
    page->addWidget(automatic);

    auto* intraday = new QGroupBox(QStringLiteral("Intraday quotations"));
    auto* intradayLayout = new QVBoxLayout(intraday);
    intradayLayout->addWidget(check(IDC_DISABLE_INTRADAY, "Disable storage of intraday quotations\n(auto-overwrite "
                                                          "previous intraday quotation)"));
    page->addWidget(intraday);
    page->addStretch();

    // The enable rules follow the user's clicks only (a programmatic set fires toggled too).
    connect(control<QCheckBox>(IDC_AUTOUPDATE), &QCheckBox::clicked, this, [this] { OnAutoupdate(); });
    connect(control<QCheckBox>(IDC_ONLY_BETWEEN), &QCheckBox::clicked, this, [this] { OnOnlyBetween(); });
}

// Each DDV_MinMaxInt follows the DDX_Text of the same field and checks it against the same range
// constants that OnInitDialog gives the spin buttons.
void CPageOptGeneral::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, IDC_NUMBER_DOWNLOADS, m_values.NumberDownloads);
    DDV_MinMaxInt(dx, m_values.NumberDownloads, kNumberDownloadsRange.min, kNumberDownloadsRange.max);
    DDX_Check(dx, IDC_DOWNLOAD_STATUS, m_values.DownloadStatus);
    DDX_Check(dx, IDC_SHOW_FILE_ON_ERROR, m_values.ShowFileOnError);
    DDX_Check(dx, IDC_AUTOUPDATE, m_values.Autoupdate);
    DDX_Check(dx, IDC_ONLY_BETWEEN, m_values.Autoupdate_Time);
    DDX_DateTimeCtrl(dx, IDC_START_TIME, m_values.startTime);
    DDX_DateTimeCtrl(dx, IDC_END_TIME, m_values.endTime);
    DDX_Text(dx, IDC_UPDATE_INTERVAL, m_values.UpdateIntervall);
    DDV_MinMaxInt(dx, m_values.UpdateIntervall, kUpdateIntervalRange.min, kUpdateIntervalRange.max);
    DDX_Check(dx, IDC_DISABLE_INTRADAY, m_values.DisableIntraday);
}

// The base class runs first, then the spin ranges are set from the constants the validation uses,
// so stepping and validation agree.
bool CPageOptGeneral::OnInitDialog() {
    CResizablePage::OnInitDialog();
    control<CSpinButtons>(IDC_NUMBER_DOWNLOADS_SPIN)->SetRange(kNumberDownloadsRange.min, kNumberDownloadsRange.max);
    control<CSpinButtons>(IDC_UPDATE_INTERVAL_SPIN)->SetRange(kUpdateIntervalRange.min, kUpdateIntervalRange.max);
    // The first enable state comes from the loaded values, not from the check boxes; the click
    // handlers take over after that.
    enableByChecks(m_values.Autoupdate != 0, m_values.Autoupdate_Time != 0);
    return true;
}

void CPageOptGeneral::enableByChecks(bool autoupdate, bool onlyBetween) {
    // generalPageEnabling decides the rules; the interval's spin buttons share the interval edit's
    // state, and both time edits share one state.
    const GeneralPageEnabling enabling = generalPageEnabling(autoupdate, onlyBetween);
    control(IDC_ONLY_BETWEEN)->setEnabled(enabling.onlyBetween);
    control(IDC_UPDATE_INTERVAL)->setEnabled(enabling.interval);
    control(IDC_UPDATE_INTERVAL_SPIN)->setEnabled(enabling.interval);
    control(IDC_START_TIME)->setEnabled(enabling.times);
    control(IDC_END_TIME)->setEnabled(enabling.times);
}

void CPageOptGeneral::OnAutoupdate() {
    // Reads both check boxes as they stand now, so the result is the same whichever of the two was
    // clicked.
    enableByChecks(control<QCheckBox>(IDC_AUTOUPDATE)->isChecked(), control<QCheckBox>(IDC_ONLY_BETWEEN)->isChecked());
}

void CPageOptGeneral::OnOnlyBetween() {
    // Clicking "Only between" needs the same recomputation as clicking the auto-update check.
    OnAutoupdate();
}

// ---------------------------------------------------------------- Connection

CPageOptConnection::CPageOptConnection(Services services, OptionsPageValues& values)
    : CResizablePage(IDD_OPT_CONNECTION, std::move(services)), m_values(values) {
    setWindowTitle(QStringLiteral("Connection"));
    setPageIcon(*this, pictures::IDI_OPT_CONNECTION);

    auto* page = new QVBoxLayout(this);
    auto* proxy = new QGroupBox(QStringLiteral("Proxy settings"));
    auto* grid = new QGridLayout(proxy);
    auto* standard = withId(new QRadioButton(QStringLiteral("Use the system's standard internet connection settings")),
                            IDC_STANDARD_PROXY);
    auto* own = withId(new QRadioButton(QStringLiteral("Use the following proxy setttings:")), IDC_OWN_PROXY);
    // The button group makes the two radios exclusive; DDX_Radio starting at IDC_STANDARD_PROXY
    // maps them to proxyChoice 0 and 1 in the order they were added.
    auto* group = new QButtonGroup(this);
    group->addButton(standard);
    group->addButton(own);
    grid->addWidget(standard, 0, 0, 1, 3);
    grid->addWidget(own, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Address:")), 2, 1);
    grid->addWidget(withId(new QLineEdit, IDC_PROXY_ADDRESS), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Port:")), 3, 1);
    auto* port = withId(new QLineEdit, IDC_PROXY_PORT);
    port->setMaximumWidth(80);
    grid->addWidget(port, 3, 2, Qt::AlignLeft);
    // The minimum width of the empty column 0 indents the address and port labels under the radio
    // buttons.
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(2, 1);
    page->addWidget(proxy);
    page->addStretch();

    connect(standard, &QRadioButton::clicked, this, [this] { OnStandardProxy(); });
    connect(own, &QRadioButton::clicked, this, [this] { OnOwnProxy(); });
}

void CPageOptConnection::DoDataExchange(DataExchange& dx) {
    DDX_Radio(dx, IDC_STANDARD_PROXY, m_values.proxyChoice);
    DDX_Text(dx, IDC_PROXY_ADDRESS, m_values.ProxyAddress);
    DDX_Text(dx, IDC_PROXY_PORT, m_values.ProxyPort);
}

bool CPageOptConnection::OnInitDialog() {
    CResizablePage::OnInitDialog();
    // proxyChoice 1 is the second radio, the own proxy, which is the only choice that enables
    // address and port.
    enableProxyFields(m_values.proxyChoice == 1);
    return true;
}

void CPageOptConnection::enableProxyFields(bool enable) {
    control(IDC_PROXY_ADDRESS)->setEnabled(enable);
    control(IDC_PROXY_PORT)->setEnabled(enable);
}

void CPageOptConnection::OnStandardProxy() {
    enableProxyFields(false);
}

void CPageOptConnection::OnOwnProxy() {
    enableProxyFields(true);
}

// ---------------------------------------------------------------- Advanced

CPageOptAdvanced::CPageOptAdvanced(Services services, OptionsPageValues& values)
    : CResizablePage(IDD_OPT_ADVANCED, std::move(services)), m_values(values) {
    setWindowTitle(QStringLiteral("Advanced"));
    setPageIcon(*this, pictures::IDI_OPT_ADVANCED);

    auto* page = new QVBoxLayout(this);
    // Each call adds a titled box with its check boxes stacked in the order given, appended to the
    // page in call order.
    const auto group = [page](const char* title, std::initializer_list<QWidget*> checks) {
        auto* box = new QGroupBox(QString::fromUtf8(title));
        auto* layout = new QVBoxLayout(box);
        for (QWidget* c : checks)
            layout->addWidget(c);
        page->addWidget(box);
    };
    group("Program updates", {check(IDC_CHECK_UP_TO_DATE, "Automatically check for program updates")});
    group("Auto-save", {check(IDC_AUTOSAVE_WINDOWS, "Auto-save view options upon exit"),
                        check(IDC_AUTOSAVE_ON_EXIT, "Auto-save portfolio file upon exit"),
                        check(IDC_AUTOSAVE_AFTER_UPDATE, "Auto-save portfolio file after updating quotations")});
    group("Compression", {check(IDC_ZIP_FILE, "Use compressed portfolio file format")});
    auto* cash = check(IDC_AUTO_CASH_TRANSACTIONS, "Automatically create related cash account debit/credit entry "
                                                   "when an investment transaction is created");
    group("Cash account", {cash});
    page->addStretch();
}

void CPageOptAdvanced::DoDataExchange(DataExchange& dx) {
    // Every check box is bound by its id, so the order of these exchanges need not follow the
    // layout.
    DDX_Check(dx, IDC_CHECK_UP_TO_DATE, m_values.CheckUpToDate);
    DDX_Check(dx, IDC_AUTOSAVE_WINDOWS, m_values.AutosaveWindows);
    DDX_Check(dx, IDC_AUTOSAVE_ON_EXIT, m_values.AutosaveOnExit);
    DDX_Check(dx, IDC_ZIP_FILE, m_values.ZipFile);
    DDX_Check(dx, IDC_AUTO_CASH_TRANSACTIONS, m_values.AutoCreateCashAccountTransactions);
    DDX_Check(dx, IDC_AUTOSAVE_AFTER_UPDATE, m_values.AutoSaveAfterAutoUpdate);
}

// ---------------------------------------------------------------- the sheet

COptionsSheet::COptionsSheet(Services services, QWidget* parent)
    : CTreePropSheetEx(IDD_OPTIONS_SHEET, QStringLiteral("Program Options"), services, parent, 0),
      m_pageGeneral(services, m_values), m_pageConnection(services, m_values), m_pageAdvanced(services, m_values) {
    // Pages are shown without the tree view and the sheet keeps a fixed size; they appear in the
    // order added.
    SetTreeViewMode(false, false, false);
    SetIsResizable(false);
    AddPage(&m_pageGeneral);
    AddPage(&m_pageConnection);
    AddPage(&m_pageAdvanced);
}

COptionsSheet::~COptionsSheet() = default;

// The values are copied in before DoModal so that each page's data exchange sees the application's
// current options; any result other than IDOK returns at once and leaves the application
// untouched.
int RunOptionsSheet(CWPapierApp& app, const Services& services, QWidget* parent, UpdateTimerSink* timer) {
    COptionsSheet sheet(services, parent);
    sheet.m_values = optionsPageValues(app);
    const int result = sheet.DoModal();
    if (result != IDOK)
        return result;
    // The edited values reach the application before SaveOptions, so the settings file gets the
    // new options.
    applyOptionsPageValues(sheet.m_values, app);
    {
        // SaveOptions' own batch joins this one, whose end tells whether the options were written.
        SettingsBatch batch(app.settings());
        app.SaveOptions();
        // A failed write is reported only when a message box service exists; without one the
        // failure passes silently and the result is still returned.
        if (!batch.commit() && services.boxes)
            services.boxes->messageBox(
                textcodec::formatText("The options could not be saved.\nThe settings file \"%s\" "
                                      "could not be written: %s.",
                                      app.settings().file().string().c_str(), batch.error().c_str()),
                MB_OK | MB_ICONEXCLAMATION);
    }
    // The timer is reset from the application's freshly applied options, whether or not the
    // settings file could be written.
    if (timer)
        timer->SetUpdateTimer(updateTimerMinutes(app));
    return result;
}
