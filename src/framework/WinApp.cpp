/*
 * Runs the application's life: Main calls InitInstance, then Run, which enters Qt's event loop
 * unless PostQuitMessage already asked to quit, and then ExitInstance saves the recent-file list
 * and yields the exit code. The constructor registers the application's own commands (New, Open,
 * the recent-file range, Exit) and publishes the object through one global pointer that instance()
 * reads. Profile values, the recent-file list and the document host's prompts all go through the
 * services bundle, which is built on first use. Documents open only through the single registered
 * template, and OpenDocumentFile normalizes paths so that a file already open is activated instead
 * of read again.
 */
#include "framework/WinApp.h"

#include "framework/DocTemplate.h"
#include "framework/FrameWnd.h"
#include "framework/RecentFileList.h"
#include "framework/ResourceIds.h"
#include "framework/StringTable.h"
#include "log/Log.h"
#include "platform/Settings.h"

#include <QApplication>

#include <utility>

namespace {

// Set by the constructor, and cleared by the destructor only while it still points at that object,
// so a later application object replaces an earlier one as instance().
WinApp* g_app = nullptr;

// A parameter written "-x" is a flag; so is "/x" unless it names a path (here '/' also begins
// absolute paths): a further '/' or an existing file makes it a file name.
bool splitFlag(const std::string& argument, std::string& param) {
    // Example: "-v" gives the flag "v"; a lone "-" gives an empty flag.
    if (!argument.empty() && argument.front() == '-') {
        param = argument.substr(1);
        return true;
    }
    // Example: "/v" with no file named /v is the flag "v"; "/tmp/a.txt" has a second '/' and stays
    // a file name; a lone "/" is too short and is a file name as well.
    if (argument.size() > 1 && argument.front() == '/' && argument.find('/', 1) == std::string::npos) {
        std::error_code ec;
        // The error-code overload keeps a failed check from throwing; an error counts as "does not
        // exist", so the argument becomes a flag.
        if (!std::filesystem::exists(argument, ec)) {
            param = argument.substr(1);
            return true;
        }
    }
    param = argument;
    return false;
}

} // namespace

// qobject_cast yields null both when no Qt application object exists and when it is only a
// QCoreApplication without widgets.
bool hasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// --- CommandLineInfo ---

void CommandLineInfo::ParseParam(const char* param, bool isFlag, bool isLast) {
    // Only the first non-flag parameter is kept; later ones and every flag are ignored here.
    if (!isFlag && m_strFileName.empty())
        m_strFileName = param;
    // Only the default FileNew turns into FileOpen, so a command a derived class set from an
    // earlier parameter (such as FileNothing) is kept.
    if (isLast && m_nShellCommand == ShellCommand::FileNew && !m_strFileName.empty())
        m_nShellCommand = ShellCommand::FileOpen;
}

// --- WinApp ---

WinApp::WinApp(std::string appName) : m_appName(std::move(appName)) {
    g_app = this;
    // The program decides when it ends (OnClose, PostQuitMessage): a message box closed while the
    // main window is hidden must not end it.
    if (hasWidgets())
        QGuiApplication::setQuitOnLastWindowClosed(false);

    addCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    addCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    addCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](CommandId id) { OnOpenRecentFile(id); });
    addUpdateHandlerRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](CmdUI& ui) {
        // Example: with two entries, the first two ids of the range are enabled (offsets 0 and 1
        // are below count 2) and the rest are disabled; without a list, all are disabled.
        ui.Enable(m_recentFiles && static_cast<int>(ui.m_nID - ID_FILE_MRU_FILE1) < m_recentFiles->count());
    });
    addCommand(ID_APP_EXIT, [this] { OnAppExit(); });
}

WinApp::~WinApp() {
    // The frame and document go while the application they refer to still exists.
    destroyDocuments();
    if (g_app == this)
        g_app = nullptr;
}

void WinApp::destroyDocuments() {
    // The pointer is cleared before the template is reset, so GetMainWnd and OnAppExit never reach
    // a frame that has been destroyed.
    m_pMainWnd = nullptr;
    m_template.reset();
}

WinApp* WinApp::instance() {
    return g_app;
}

// --- the run ---

int WinApp::Main(std::vector<std::string> arguments) {
    // The arguments are kept for ParseCommandLine, which a derived InitInstance can call.
    m_arguments = std::move(arguments);
    if (!InitInstance()) {
        const int code = ExitInstance();
        // A start that failed is never reported to the caller as success.
        return code != 0 ? code : 1;
    }
    return Run();
}

int WinApp::ExitInstance() {
    // When no list exists (LoadStdProfileSettings was not called, or was called with 0), nothing
    // is written.
    if (m_recentFiles)
        m_recentFiles->WriteList();
    return m_exitCode;
}

int WinApp::Run() {
    // A quit requested during InitInstance skips the loop, and without a Qt application object
    // there is no loop to run; in both cases ExitInstance follows at once.
    if (!m_quitRequested && QCoreApplication::instance()) {
        // Tells PostQuitMessage whether QCoreApplication::exit can reach a live loop.
        m_running = true;
        QCoreApplication::exec();
        m_running = false;
    }
    return ExitInstance();
}

void WinApp::PostQuitMessage(int exitCode) {
    // The code is stored so that ExitInstance returns it even when the loop never started.
    m_quitRequested = true;
    m_exitCode = exitCode;
    // Before Run the request is only noted: Qt would keep a quit asked outside its loop and end
    // every later modal loop at once.
    if (m_running)
        QCoreApplication::exit(exitCode);
}

// --- profile values ---

int WinApp::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) {
    // The section becomes a SettingsKey in the store that services() supplies; the entry and the
    // default pass through unchanged, as in the five functions that follow.
    return settings().readInt(SettingsKey(section), entry, defaultValue);
}

std::string WinApp::GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue) {
    return settings().readString(SettingsKey(section), entry, defaultValue);
}

std::optional<std::vector<std::uint8_t>> WinApp::GetProfileBinary(std::string_view section, std::string_view entry) {
    return settings().readBinary(SettingsKey(section), entry);
}

bool WinApp::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    return settings().writeInt(SettingsKey(section), entry, value);
}

bool WinApp::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    return settings().writeString(SettingsKey(section), entry, value);
}

bool WinApp::WriteProfileBinary(std::string_view section, std::string_view entry, std::span<const std::uint8_t> value) {
    return settings().writeBinary(SettingsKey(section), entry, value);
}

// --- recent files ---

void WinApp::LoadStdProfileSettings(int maxRecentFiles) {
    // Any previous list is replaced; a count of 0 or less leaves none, and adding to the list and
    // writing it are then skipped.
    m_recentFiles.reset();
    if (maxRecentFiles <= 0)
        return;
    // The list reads and writes through the same settings store as the profile values.
    m_recentFiles = std::make_unique<RecentFileList>(settings(), maxRecentFiles);
    m_recentFiles->ReadList();
}

void WinApp::AddToRecentFileList(const std::filesystem::path& path) {
    if (m_recentFiles)
        m_recentFiles->Add(path);
}

// --- document template and main window ---

bool WinApp::AddDocTemplate(std::unique_ptr<SingleDocTemplate> docTemplate) {
    // Only one template is accepted: a second call, or a null template, returns false and keeps
    // the first.
    if (m_template || !docTemplate)
        return false;
    m_template = std::move(docTemplate);
    m_template->setApp(this);
    return true;
}

Document* WinApp::OpenDocumentFile(const std::filesystem::path& path) {
    if (!m_template || path.empty())
        return nullptr;
    std::error_code ec;
    // Paths are compared in absolute, normalized form: "docs/../a.txt" run from /home/u becomes
    // /home/u/a.txt; when absolute() fails, the path is used as given.
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    full = ec ? path : full.lexically_normal();
    Document* document = m_template->document();
    // The empty-path test keeps an untitled document from ever counting as already open.
    if (document && !document->GetPathName().empty() && document->GetPathName() == full) {
        // Already open: shown, not read again.
        if (FrameWnd* frame = m_template->frame())
            frame->ActivateFrame();
        return document;
    }
    // Otherwise the template decides, and it may return null; OnOpenRecentFile tells failure apart
    // through lastOpenResult.
    return m_template->OpenDocumentFile(full);
}

// The flag is ignored: the document is closed without asking in every case.
void WinApp::CloseAllDocuments(bool) {
    if (m_template && m_template->document())
        m_template->document()->OnCloseDocument();
    if (m_pMainWnd)
        m_pMainWnd->hide();
    // Ends the run whether or not the loop has started (see PostQuitMessage).
    PostQuitMessage(0);
}

// --- command line ---

void WinApp::ParseCommandLine(CommandLineInfo& info) const {
    for (std::size_t i = 0; i < m_arguments.size(); ++i) {
        std::string param;
        const bool isFlag = splitFlag(m_arguments[i], param);
        info.ParseParam(param.c_str(), isFlag, i + 1 == m_arguments.size());
    }
}

bool WinApp::ProcessShellCommand(const CommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case ShellCommand::FileNew:
        // New goes through the command route, so an overridden OnFileNew takes effect; it counts
        // as a success only when a main window exists afterwards.
        runCommand(ID_FILE_NEW);
        return m_pMainWnd != nullptr;
    case ShellCommand::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case ShellCommand::FileNothing:
        return true;
    }
    // Reached only for a value outside the enum.
    return false;
}

// --- services ---

QWidget* WinApp::mainWindowShown() const {
    // A hidden main window yields null, so it is not offered to boxes and dialogs as their window.
    return m_pMainWnd && m_pMainWnd->isVisible() ? m_pMainWnd : nullptr;
}

const Services& WinApp::services() {
    // Built on first use; a setServices call made before this one replaces the bundle.
    if (!m_services) {
        if (hasWidgets())
            // The bundle may be kept longer than this object: the main window is looked up anew.
            m_services = Services::desktop(
                m_appName,
                [] {
                    // The application is looked up anew at each call, not captured, so the lambda
                    // returns null once no application object exists.
                    const WinApp* app = WinApp::instance();
                    return app ? app->mainWindowShown() : nullptr;
                },
                Services::programSettings(), Services::programClock());
        else
            m_services = Services::unattended(Services::programSettings(), Services::programClock());
    }
    return *m_services;
}

void WinApp::setMessageBoxes(std::shared_ptr<MessageBoxes> boxes) {
    // Called for its effect: makes sure m_services exists before one part of it is replaced, so
    // the other parts are kept.
    services();
    m_services->boxes = std::move(boxes);
}

void WinApp::setFileDialogs(std::shared_ptr<FileDialogs> dialogs) {
    services();
    m_services->files = std::move(dialogs);
}

SaveChangesAnswer WinApp::askSaveChanges(const std::string& name) {
    // Example: for "a.txt" the prompt reads "Save changes to a.txt?".
    std::string text = kSaveChangesPrompt;
    text.replace(text.find("%1"), 2, name);
    // Any answer other than Yes or No, including a closed box, counts as Cancel.
    switch (messageBoxes().messageBox(text, MB_YESNOCANCEL)) {
    case IDYES:
        return SaveChangesAnswer::Yes;
    case IDNO:
        return SaveChangesAnswer::No;
    default:
        return SaveChangesAnswer::Cancel;
    }
}

bool WinApp::askReplaceChangedFile(const std::string& name) {
    std::string text = LoadString(IDP_FILE_CHANGED_ON_DISK);
    text.replace(text.find("%1"), 2, name);
    // MB_DEFBUTTON2 makes No the default button, so accepting the default keeps the file on disk.
    return messageBoxes().messageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::optional<std::filesystem::path> WinApp::chooseSavePath(const std::string& suggestedName) {
    FileDialogRequest request;
    request.title = "Save As";
    std::filesystem::path name = suggestedName;
    if (m_template) {
        request.filters = m_template->fileFilters();
        request.defaultExtension = m_template->defaultExtension();
        // Example: "Report" with the default extension "txt" becomes "Report.txt"; "Report.csv"
        // keeps its own extension.
        if (!request.defaultExtension.empty() && !name.has_extension())
            name += "." + request.defaultExtension;
        // A document that has a file proposes its folder.
        if (const Document* document = m_template->document(); document && !document->GetPathName().empty())
            name = document->GetPathName().parent_path() / name.filename();
    }
    request.initial = name;
    return fileDialogs().saveFileName(request);
}

// --- commands ---

void WinApp::OnFileNew() {
    // An empty path asks the template for a new, untitled document.
    if (m_template)
        m_template->OpenDocumentFile({});
}

void WinApp::OnFileOpen() {
    FileDialogRequest request;
    request.title = "Open";
    if (m_template) {
        request.filters = m_template->fileFilters();
        request.defaultExtension = m_template->defaultExtension();
    }
    // A cancelled dialog returns no path and opens nothing.
    if (const auto path = fileDialogs().openFileName(request))
        OpenDocumentFile(*path);
}

bool WinApp::OnOpenRecentFile(CommandId id) {
    // Ids below the range are refused here; the index is then taken relative to the first
    // recent-file id.
    if (!m_recentFiles || id < ID_FILE_MRU_FILE1)
        return false;
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    const std::filesystem::path path = (*m_recentFiles)[index];
    if (path.empty())
        return false;
    if (OpenDocumentFile(path))
        return true;
    // An entry whose file cannot be opened leaves the list; one the user only declined to switch
    // to (Cancel at "Save changes?") stays.
    if (m_template && m_template->lastOpenResult() == SingleDocTemplate::OpenResult::Failed)
        m_recentFiles->Remove(index);
    return false;
}

void WinApp::OnAppExit() {
    // With a main window, Exit goes through that window's close handling; without one, the run
    // ends directly.
    if (m_pMainWnd)
        m_pMainWnd->OnClose();
    else
        PostQuitMessage(0);
}
