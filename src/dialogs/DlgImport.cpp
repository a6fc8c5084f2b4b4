/*
 * The import wizard's URL page. The user enters a URL, a conversion, separators and a data format,
 * downloads the page through m_download, views the downloaded file, saves or deletes a template,
 * and then goes back, on or finishes. Status records reach the page as WMU_PAGE_DOWNLOAD_STATUS
 * messages through m_link, and OnPageDownloadStatus turns each one into a progress, loaded or
 * failed step. A loaded step swaps the download "Next >" for the IDOK "Next >" and enables the
 * view buttons. m_bFinish makes a load end the page at once. m_holdDepth queues records while a
 * modal dialog is open, and m_loadDepth defers URL changes while the controls are being loaded.
 */
#include "dialogs/DlgImport.h"

#include "dialogs/DialogParts.h"
#include "dialogs/DlgImportServerSaveAs.h"
#include "dialogs/ImportDialogIds.h"
#include "dialogs/SeparatorFormats.h"
#include "framework/HelpPages.h"
#include "framework/StringTable.h"
#include "framework/WindowMessages.h"
#include "log/Log.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The three conversion radio buttons share this one tip.
constexpr const char* kConversionTip = "Enable/Disable file conversion prior to quotation extraction";
constexpr DialogTip kTips[] = {
    {IDC_IMPORT_CONVERSION_NONE, kConversionTip},
    {IDC_IMPORT_CONVERSION_SEMI_HTML, kConversionTip},
    {IDC_IMPORT_CONVERSION_TEXT, kConversionTip},
    {IDC_IMPORT_SEPARATORS, "Quotation separators format used by the server"},
    {IDC_IMPORT_DATA_FORMAT,
     "<b><center>Data Format</center></b><br>You must specify the exact data format, including spaces and "
     "separators such as commas, periods, colons, quotes, tabs (\"\\t\"), etc.<br><br>Use the place holders [&day], "
     "[&month], [&year], [&hour], [&minute], [&quotation_open], [&quotation_close], [&quotation_high], "
     "[&quotation_low] and [&volume] to specify quotation date/time and value positions.<br>Regular expressions are "
     "also allowed in the format definition.<br><br>You can use the place holder [&dummyvalue] to specify values to "
     "be skipped (e.g. last day quotation, etc.).\nThe place holder [&symbol] can be used to match selected item's "
     "symbol/ISIN."},
};
// The page's tip table, which OnInitDialog installs through InstallDialogTips.
constexpr DialogTipTable kTipTable = {true, 30000, kTips, std::size(kTips)};

} // namespace

// The same static table is returned on every call.
const DialogTipTable& CDlgImport::Tips() {
    return kTipTable;
}

// While it lives, records wait; when the last one goes, they are handled in the order they came.
class CDlgImport::HoldRecords {
public:
    // Holds nest. Each one raises the depth, and records arriving meanwhile go to m_held instead
    // of being handled.
    explicit HoldRecords(CDlgImport& page) : m_page(page) { ++m_page.m_holdDepth; }
    ~HoldRecords() {
        // Only the outermost hold releases the queue, and inner ones just lower the depth.
        if (--m_page.m_holdDepth > 0)
            return;
        // The depth is checked again before each record, because handling one may take a new hold.
        // The remaining records then wait for that hold to end.
        while (!m_page.m_held.empty() && m_page.m_holdDepth == 0) {
            // The front record is moved out before it is popped, so the handler owns it even if it
            // queues more.
            std::unique_ptr<DownloadStatus> record = std::move(m_page.m_held.front());
            m_page.m_held.pop_front();
            m_page.OnPageDownloadStatus(std::move(record));
        }
    }
    HoldRecords(const HoldRecords&) = delete;
    HoldRecords& operator=(const HoldRecords&) = delete;

private:
    CDlgImport& m_page;
};

namespace {

// Makes a push button carrying a control id, so control(id) finds it later.
QPushButton* button(const char* text, unsigned id) {
    return Dialog::withId(new QPushButton(QString::fromUtf8(text)), id);
}

// A wrapped label shown as plain text, so the place-holder brackets are never read as markup.
QLabel* note(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The download starter returns 0 when there is no document or no link yet. Because m_link is only
// created at the end of this constructor, nothing can start before then. Records are addressed to
// the link's id.
CDlgImport::CDlgImport(Services services, QWidget* parent)
    : Dialog(IDD_IMPORT, std::move(services), parent), m_download([this](const std::string& url) -> std::uint32_t {
          if (!m_pDocument || !m_link)
              return 0;
          return StartPageDownload(*m_pDocument, m_strItemName, m_strSymbol, url, m_link->id());
      }),
      m_ToolTip(LinkServices::of(Dialog::services())) {
    setWindowTitle(QStringLiteral("Import Quotations"));
    auto* layout = new QVBoxLayout(this);

    auto* urlBox = new QGroupBox(QStringLiteral("Import URL"));
    auto* urlRow = new QHBoxLayout(urlBox);
    urlRow->addWidget(new QLabel(QStringLiteral("URL:")));
    auto* url = withId(new QLineEdit, IDC_IMPORT_URL);
    url->setMinimumWidth(480);
    urlRow->addWidget(url, 1);
    layout->addWidget(urlBox);

    auto* middle = new QHBoxLayout;
    auto* conversionBox = new QGroupBox(QStringLiteral("File conversion"));
    auto* conversionColumn = new QVBoxLayout(conversionBox);
    // The order in which buttons are added gives the indices OnConversion maps to m_nConversion: 0
    // none, 1 semi-html, 2 text-only.
    auto* conversions = new QButtonGroup(this);
    for (const auto& [id, text] :
         {std::pair{IDC_IMPORT_CONVERSION_NONE, "None"},
          {IDC_IMPORT_CONVERSION_SEMI_HTML,
           "Convert to semi-html (remove html tag contents, i.e. leave html tags empty \"<>\")"},
          {IDC_IMPORT_CONVERSION_TEXT, "Convert to text-only (remove html tags completely)"}}) {
        auto* radio = withId(new QRadioButton(QString::fromUtf8(text)), id);
        conversions->addButton(radio);
        conversionColumn->addWidget(radio);
    }
    middle->addWidget(conversionBox, 1);
    auto* formatBox = new QGroupBox(QStringLiteral("Quotation format"));
    auto* formatColumn = new QVBoxLayout(formatBox);
    formatColumn->addWidget(new QLabel(QStringLiteral("Thousands/decimal separator format:")));
    m_cbSeparators = withId(new QComboBox, IDC_IMPORT_SEPARATORS);
    // These are the same rows that DDX_Separators maps in DoDataExchange, so the combo's indices
    // and the exchanged separators agree.
    FillSeparatorCombo(*m_cbSeparators, kShortSeparatorRows);
    formatColumn->addWidget(m_cbSeparators);
    formatColumn->addStretch(1);
    middle->addWidget(formatBox);
    layout->addLayout(middle);

    auto* rulesBox = new QGroupBox(QStringLiteral("Import rules"));
    auto* rules = new QVBoxLayout(rulesBox);
    rules->addWidget(withId(
        new QCheckBox(QStringLiteral("Case insensitive search (don't differentiate lower case and capital letters)")),
        IDC_IMPORT_CASE_INSENSITIVE));
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Data format:")));
    m_cbDataFormat = withId(new QComboBox, IDC_IMPORT_DATA_FORMAT);
    m_cbDataFormat->setEditable(true);
    // Typed text is not added to the list here. DoDataExchange appends it to m_DataFormats
    // instead.
    m_cbDataFormat->setInsertPolicy(QComboBox::NoInsert);
    m_cbDataFormat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbDataFormat->setMinimumContentsLength(40);
    formatRow->addWidget(m_cbDataFormat, 1);
    rules->addLayout(formatRow);
    rules->addWidget(note("Note:\nYou must specify the exact data format, including spaces and separators such as "
                          "commas, periods, colons, quotes, etc."));
    rules->addWidget(note("Use the place holders [&day], [&month], [&year], [&hour], [&minute]; [&quotation_open], "
                          "[&quotation_close],\n[&quotation_high], [&quotation_low] and [&volume] to specify "
                          "quotation date/time, open, close, high, low and volume positions."));
    rules->addWidget(note("Regular expressions are also allowed in the format definition.\n\nYou can use the place "
                          "holder [&dummyvalue] to specify values to be skipped (e.g. previous day quotation, "
                          "etc.).\nThe place holder [&symbol] can be used to match selected item's symbol/ISIN."));
    layout->addWidget(rulesBox);

    auto* statusRow = new QGridLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Status:")), 0, 0, Qt::AlignTop);
    auto* status = withId(new QPlainTextEdit, IDC_IMPORT_STATUS);
    status->setReadOnly(true);
    // The status box is three text lines tall plus 12 pixels of frame.
    status->setFixedHeight(status->fontMetrics().lineSpacing() * 3 + 12);
    statusRow->addWidget(status, 0, 1);
    auto* viewColumn = new QVBoxLayout;
    for (QPushButton* view : {button("View file in Notepad", IDC_IMPORT_VIEW_TEXT),
                              button("View file in Browser", IDC_IMPORT_VIEW_BROWSER)}) {
        // The view buttons stay disabled until setLoadedState enables them. They are not
        // auto-default, so Return never opens a viewer.
        view->setEnabled(false);
        view->setAutoDefault(false);
        viewColumn->addWidget(view);
    }
    statusRow->addLayout(viewColumn, 0, 2);
    statusRow->setColumnStretch(1, 1);
    layout->addLayout(statusRow);

    auto* templateBox = new QGroupBox(QStringLiteral("Template"));
    auto* templateRow = new QHBoxLayout(templateBox);
    auto* templateName = withId(new QLabel, IDC_IMPORT_TEMPLATE_NAME);
    templateName->setTextFormat(Qt::PlainText);
    templateRow->addWidget(templateName, 1);
    auto* saveAs = button("Save &As...", IDC_IMPORT_SAVE_AS);
    auto* remove = button("&Delete", IDC_IMPORT_DELETE);
    for (QPushButton* b : {saveAs, remove}) {
        b->setAutoDefault(false);
        templateRow->addWidget(b);
    }
    layout->addWidget(templateBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* back = button("< Back", IDC_IMPORT_BACK);
    auto* next = button("Next >", IDOK);
    // The IDOK "Next >" stays hidden until a file is loaded. The download "Next >" below takes its
    // place and its default role until then.
    next->hide();
    auto* download = button("Next >", IDC_IMPORT_DOWNLOAD);
    download->setDefault(true);
    auto* finish = button("Finish", IDC_IMPORT_FINISH);
    auto* cancel = button("Cancel", IDCANCEL);
    for (QPushButton* b : {back, next, download, finish, cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(url, &QLineEdit::textChanged, this, [this] {
        // A URL loaded with the other controls is handled once all of them show their values.
        if (m_loadDepth > 0)
            m_urlChangedWhileLoading = true;
        else
            OnUrlChange();
    });
    connect(conversions, &QButtonGroup::buttonClicked, this, [this] { OnConversion(); });
    connect(download, &QPushButton::clicked, this, [this] {
        // Pressed by the user, "Next >" stops at the loaded data even after a "Finish" that failed.
        m_bFinish = false;
        OnDownload();
    });
    connect(finish, &QPushButton::clicked, this, [this] { OnFinish(); });
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(back, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(control<QPushButton>(IDC_IMPORT_VIEW_TEXT), &QPushButton::clicked, this, [this] { OnView(".txt"); });
    connect(control<QPushButton>(IDC_IMPORT_VIEW_BROWSER), &QPushButton::clicked, this, [this] { OnView(".html"); });
    connect(saveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteTemplate(); });
    // Return in the data format's editor goes to returnInDataFormat instead of the dialog's
    // default handling.
    redirectReturn(m_cbDataFormat->lineEdit(), [this] { returnInDataFormat(); });

    // Other messages, and messages whose record is not a DownloadStatus, are left alone and return
    // 0.
    m_link = std::make_unique<WindowMessageLink>(*this, [this](Message& message) -> std::intptr_t {
        if (message.message != WMU_PAGE_DOWNLOAD_STATUS || !message.recordAs<DownloadStatus>())
            return 0;
        // The record is taken out of the message, so the page owns it from here on.
        OnPageDownloadStatus(std::unique_ptr<DownloadStatus>(static_cast<DownloadStatus*>(message.record.release())));
        return 0;
    });
}

CDlgImport::~CDlgImport() {
    m_link.reset(); // no record reaches the page from here on
}

// The guard works only when values are loaded into the controls. While it is active, URL text
// changes just set a flag, and the outermost load runs OnUrlChange once afterwards. std::exchange
// clears the flag first, so that run cannot repeat itself.
void CDlgImport::DoDataExchange(DataExchange& dx) {
    struct Loading {
        CDlgImport& page;
        const bool active;
        Loading(CDlgImport& p, bool loading) : page(p), active(loading) { page.m_loadDepth += active ? 1 : 0; }
        ~Loading() {
            if (active && --page.m_loadDepth == 0 && std::exchange(page.m_urlChangedWhileLoading, false))
                page.OnUrlChange();
        }
    } loading(*this, !dx.m_bSaveAndValidate);
    DDX_CBString(dx, IDC_IMPORT_DATA_FORMAT, m_strDataFormat);
    DDX_Check(dx, IDC_IMPORT_CASE_INSENSITIVE, m_bCaseInsensitive);
    DDX_Text(dx, IDC_IMPORT_URL, m_strUrl);
    DDX_Text(dx, IDC_IMPORT_STATUS, m_strStatus);
    DDX_Separators(dx, IDC_IMPORT_SEPARATORS, m_strThousandsSep, m_strDecimalSep, kShortSeparatorRows);
    // The list is rebuilt only after a successful read, with m_strDataFormat already holding the
    // typed text. For example, with the list {"A","B"}, typing "C" gives {"A","B","C"}, while
    // typing "B" leaves {"A","B"}.
    if (dx.m_bSaveAndValidate && !dx.failed()) {
        // The formats used before, then the one typed when it is none of them.
        m_DataFormats.clear();
        for (int i = 0; i < m_cbDataFormat->count(); ++i)
            m_DataFormats.push_back(m_cbDataFormat->itemText(i).toStdString());
        const QString typed = m_cbDataFormat->currentText();
        if (!typed.isEmpty() && m_cbDataFormat->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_DataFormats.push_back(m_strDataFormat);
    }
    DDX_Radio(dx, IDC_IMPORT_CONVERSION_NONE, m_nConversion);
    DDX_Text(dx, IDC_IMPORT_TEMPLATE_NAME, m_strTemplateName);
}

// Resets the loaded and back flags, fills the format list before UpdateData(false) so the stored
// format can show in it, then sets the buttons for the loaded URL. A caller that set m_bFinish
// gets OnFinish straight away.
bool CDlgImport::OnInitDialog() {
    setWindowTitle(toQString(m_strTitle));
    m_bFileLoaded = 0;
    m_bBack = 0;
    control(IDC_IMPORT_FINISH)->show();
    control(IDC_IMPORT_DELETE)->setEnabled(ImportTemplateDeletable(m_strTemplateName));
    m_cbDataFormat->clear();
    for (const std::string& format : m_DataFormats)
        m_cbDataFormat->addItem(toQString(format));
    UpdateData(false);
    m_cbDataFormat->lineEdit()->setCursorPosition(0); // the format from its start
    OnUrlChange();
    InstallDialogTips(m_ToolTip, *this, Tips());
    if (m_bFinish)
        OnFinish();
    return true;
}

void CDlgImport::done(int result) {
    // A download still running reports to nobody any more; its files are not left behind.
    m_download.forget();
    Dialog::done(result);
}

// Returns the page to its pre-download state for the URL now typed. UpdateData(false) writes the
// trimmed URL back, and the change that write reports ends up here again, where m_inUrlChange
// turns it away.
void CDlgImport::OnUrlChange() {
    // Loading the controls below sets the URL again, which reports a change of its own.
    if (m_inUrlChange)
        return;
    m_inUrlChange = true;
    UpdateData(true);
    m_strUrl = TrimImportUrl(m_strUrl);
    // What a download of the old URL brings is not this URL's data.
    m_download.forget();
    const bool usable = IsUsableImportUrl(m_strUrl);
    control(IDC_IMPORT_DOWNLOAD)->show();
    control<QPushButton>(IDC_IMPORT_DOWNLOAD)->setDefault(true);
    control(IDOK)->hide();
    // "Finish" is offered only for a URL that IsUsableImportUrl accepts.
    control(IDC_IMPORT_FINISH)->setVisible(usable);
    for (const unsigned id : {IDC_IMPORT_VIEW_TEXT, IDC_IMPORT_VIEW_BROWSER})
        control(id)->setEnabled(false);
    m_strStatus.clear();
    m_bFileLoaded = 0;
    UpdateData(false);
    updateDownloadButtons();
    m_inUrlChange = false;
}

// Nothing starts when the controls fail validation. Otherwise a failed start is only logged, and
// the buttons then reflect whether a download runs.
void CDlgImport::OnDownload() {
    if (!UpdateData(true))
        return;
    if (!m_download.start(m_strUrl, m_dtBegin, m_dtEnd))
        CVR_LOG(LOG_LEVEL_ERROR, "The import download of %s could not be started", m_strUrl.c_str());
    updateDownloadButtons();
}

// Disables both "Next >" buttons and hides "Finish". With a file already loaded (IDOK shown), the
// page ends now. Otherwise a download starts, and its Loaded step ends the page when
// step.mayFinish allows.
void CDlgImport::OnFinish() {
    m_bFinish = true;
    control(IDC_IMPORT_DOWNLOAD)->setEnabled(false);
    control(IDOK)->setEnabled(false);
    control(IDC_IMPORT_FINISH)->hide();
    if (!control(IDOK)->isHidden())
        finishWithOk();
    else
        OnDownload();
}

// Going on with "Next >" clears m_bFinish, so the caller sees the page left without "Finish".
void CDlgImport::OnOK() {
    m_bFinish = false;
    finishWithOk();
}

// The page ends with IDOK only when every control's value passes validation.
void CDlgImport::finishWithOk() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

// Without a loaded file, "< Back" leaves the page with m_bBack set. With one, it only returns this
// page to its download state and clears the status.
void CDlgImport::OnBack() {
    if (!m_bFileLoaded) {
        m_bBack = 1;
        EndDialog(IDCANCEL);
        return;
    }
    UpdateData(true);
    setDownloadState();
    m_strStatus.clear();
    m_bFileLoaded = 0;
    UpdateData(false);
    updateDownloadButtons();
}

// extension is ".txt" or ".html". The file is renamed to it first, and an empty path means there
// was no file or the rename failed, so nothing is opened.
void CDlgImport::OnView(const char* extension) {
    const std::filesystem::path file = PrepareImportFileForViewer(*this, files(), extension);
    if (file.empty()) {
        CVR_LOG(LOG_LEVEL_WARNING, "No import file to show as %s", extension);
        return;
    }
    openLocalFile(services(), file);
}

void CDlgImport::OnConversion() {
    // The checked button's position in the group becomes the conversion, and the import file
    // becomes that conversion's file.
    const QList<QAbstractButton*> buttons = control<QRadioButton>(IDC_IMPORT_CONVERSION_NONE)->group()->buttons();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            m_nConversion = static_cast<int>(i);
    m_strImportFile = files().forConversion(m_nConversion);
}

void CDlgImport::OnSaveAs() {
    // Records arriving while the modal save-as dialog runs its own event loop are held until this
    // method returns.
    const HoldRecords hold(*this);
    if (!UpdateData(true))
        return;
    CDlgImportServerSaveAs saveAs(services(), this);
    if (saveAs.DoModal() == IDOK) {
        std::string error;
        // An empty error means the name was refused without a write, so no box is shown.
        if (SaveImportTemplate(saveAs.m_strSaveName, *this, *services().settings, &error))
            // The page now shows a stored template, which can be deleted again.
            control(IDC_IMPORT_DELETE)->setEnabled(ImportTemplateDeletable(m_strTemplateName));
        else if (!error.empty())
            services().boxes->messageBox(error, MB_OK | MB_ICONERROR);
    }
    // Loads the values back, including a changed template name, into the controls.
    UpdateData(false);
}

void CDlgImport::OnDeleteTemplate() {
    // Only a template that can be deleted ends the page. It returns to the first page through
    // m_bBack.
    if (!DeleteImportTemplate(*this, *services().settings))
        return;
    m_bBack = 1;
    EndDialog(IDCANCEL);
}

// The step kinds decide the page's state. Ignored changes nothing. Progress shows its text when it
// has one. Loaded switches to the loaded state and may finish. Failed returns to the download
// state with its text. Progress and Failed refresh the buttons at the end.
void CDlgImport::OnPageDownloadStatus(std::unique_ptr<DownloadStatus> record) {
    if (m_holdDepth > 0) {
        m_held.push_back(std::move(record));
        return;
    }
    const ImportDownloadStep step = m_download.onStatus(std::move(record));
    switch (step.kind) {
    case ImportDownloadStep::Kind::Ignored:
        return;
    case ImportDownloadStep::Kind::Progress:
        if (step.text) {
            // showStatus writes only the status box, so values still being typed in other controls
            // are not overwritten.
            m_strStatus = *step.text;
            showStatus();
        }
        break;
    case ImportDownloadStep::Kind::Loaded:
        // The loaded file of the current conversion becomes the one to import and to view.
        m_strImportFile = files().forConversion(m_nConversion);
        setLoadedState();
        updateDownloadButtons();
        if (m_bFinish && step.mayFinish)
            finishWithOk();
        return;
    case ImportDownloadStep::Kind::Failed:
        setDownloadState();
        if (step.text)
            m_strStatus = *step.text;
        showStatus();
        break;
    }
    updateDownloadButtons();
}

void CDlgImport::setLoadedState() {
    m_strStatus = LoadString(IDS_IMPORT_FILE_LOADED);
    m_bFileLoaded = 1;
    control(IDC_IMPORT_DOWNLOAD)->hide();
    control(IDOK)->setEnabled(true);
    control(IDOK)->show();
    // Return now goes on with the shown "Next >", as Enter does once the default button is hidden.
    control<QPushButton>(IDOK)->setDefault(true);
    control(IDC_IMPORT_FINISH)->show();
    for (const unsigned id : {IDC_IMPORT_VIEW_TEXT, IDC_IMPORT_VIEW_BROWSER})
        control(id)->setEnabled(true);
    showStatus();
}

// The buttons as before a download: the download "Next >" shown and default, IDOK hidden, "Finish"
// shown, and viewing disabled.
void CDlgImport::setDownloadState() {
    control(IDC_IMPORT_DOWNLOAD)->show();
    control<QPushButton>(IDC_IMPORT_DOWNLOAD)->setDefault(true);
    control(IDOK)->hide();
    control(IDC_IMPORT_FINISH)->show();
    for (const unsigned id : {IDC_IMPORT_VIEW_TEXT, IDC_IMPORT_VIEW_BROWSER})
        control(id)->setEnabled(false);
}

void CDlgImport::updateDownloadButtons() {
    // A second download would append into the same files as the first: both wait for it.
    const bool running = m_download.running();
    QWidget* download = control(IDC_IMPORT_DOWNLOAD);
    // The focus of a "Next >" that waits goes to the URL rather than on to "Cancel", where Return
    // would end the import.
    if (running && download->hasFocus())
        control(IDC_IMPORT_URL)->setFocus();
    download->setEnabled(!running && IsUsableImportUrl(m_strUrl));
    control(IDC_IMPORT_FINISH)->setEnabled(!running);
}

void CDlgImport::showStatus() {
    // Writes the status straight into the box, without a full UpdateData(false).
    control<QPlainTextEdit>(IDC_IMPORT_STATUS)->setPlainText(toQString(m_strStatus));
}

void CDlgImport::returnInDataFormat() {
    // Return never ends the page here: it does what the default button does, while it is shown.
    auto* download = control<QPushButton>(IDC_IMPORT_DOWNLOAD);
    // Once a file is loaded, the download button is hidden, and Return in the format editor does
    // nothing.
    if (!download->isHidden() && download->isEnabled())
        download->click();
}
