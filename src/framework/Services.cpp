/*
 * Builds the two service bundles a window is handed: unattended services that log and refuse, and
 * desktop services that wrap Qt's dialogs. All desktop dialogs share one parent callback that
 * applies activeDialogParent each time a dialog opens. Shell's public methods check an address or
 * path, then pass it to the protected launch that each bundle's shell overrides. DesktopShell
 * prefers xdg-open, so a failure reported after launch returned true can still reach the caller
 * through LateFailure. The default Services() is the unattended bundle on the program's own
 * settings store and a clock that defers to currentClock().
 */
#include "framework/Services.h"

#include "framework/QtFileDialogs.h"
#include "framework/QtMessageBoxes.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <system_error>
#include <utility>

namespace {

// --- the program's clock ---

class ProgramClock final : public Clock {
public:
    // Asks currentClock() on every call instead of keeping the clock it found once, so whichever
    // clock is current at that moment is used.
    time_point now() const override { return currentClock().now(); }
};

// --- unattended ---

class UnattendedColorPicker final : public ColorPicker {
public:
    std::optional<QColor> chooseColor(const ColorRequest&) override {
        CVR_LOG(LOG_LEVEL_WARNING, "No colour chosen: no user to ask");
        return std::nullopt;
    }
};

class UnattendedPrintDialogs final : public PrintDialogs {
public:
    bool printDialog(QPrinter&, PrintDialogKind) override {
        CVR_LOG(LOG_LEVEL_WARNING, "Nothing printed: no user to ask");
        return false;
    }
};

class UnattendedShell final : public Shell {
protected:
    // The LateFailure is dropped: false is returned at once and nothing runs afterwards that could
    // fail.
    bool launch(const QUrl& url, LateFailure) override {
        const QByteArray text = url.toDisplayString().toUtf8();
        CVR_LOG(LOG_LEVEL_INFO, "Not opened without a desktop: %s", text.constData());
        return false;
    }
};

class UnattendedModalRunner final : public ModalRunner {
public:
    int run(QDialog& dialog) override {
        const QByteArray name = dialog.objectName().toUtf8();
        CVR_LOG(LOG_LEVEL_WARNING, "Dialog %s not shown: no user to ask", name.constData());
        // The dialog is never shown, and the caller takes the same path as a user pressing Cancel.
        return IDCANCEL;
    }
};

// --- the desktop ---

class QtColorPicker final : public ColorPicker {
public:
    explicit QtColorPicker(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}
    std::optional<QColor> chooseColor(const ColorRequest& request) override {
        // Only as many custom colours as both the request and the dialog hold are set. Extra
        // colours are ignored, and the dialog's slots beyond the request keep whatever was set
        // before, since setCustomColor is static and process-wide.
        const int count = std::min(static_cast<int>(request.customColors.size()), QColorDialog::customCount());
        for (int i = 0; i < count; ++i)
            QColorDialog::setCustomColor(i, request.customColors[static_cast<std::size_t>(i)]);
        QColorDialog dialog(request.initial, m_parent());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedColor();
    }

private:
    std::function<QWidget*()> m_parent;
};

class QtPrintDialogs final : public PrintDialogs {
public:
    explicit QtPrintDialogs(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}
    bool printDialog(QPrinter& printer, PrintDialogKind kind) override {
        // Only PageSetup gets the page set-up dialog; Print and Preview both get the print dialog.
        if (kind == PrintDialogKind::PageSetup) {
            QPageSetupDialog dialog(&printer, m_parent());
            return dialog.exec() == QDialog::Accepted;
        }
        QPrintDialog dialog(&printer, m_parent());
        return dialog.exec() == QDialog::Accepted;
    }
    bool printPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override {
        QPrintPreviewDialog dialog(&printer, m_parent());
        // The preview emits paintRequested whenever it needs the pages again. Capturing paint by
        // reference holds because the dialog ends before this call returns. True is returned
        // however the preview was closed.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&paint](QPrinter* target) { paint(*target); });
        dialog.exec();
        return true;
    }

private:
    std::function<QWidget*()> m_parent;
};

// xdg-open hands an address to the desktop's program for it and tells by its exit status whether
// it found one (0; 3: no program for it, 4: the program failed). The desktop services start it the
// same way but drop that status, so a page that nothing can open (no browser) went unnoticed. Not
// in a sandbox, where the desktop services go through the desktop portal instead.
QString xdgOpener() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Inside a Flatpak or Snap sandbox the desktop services' portal route is kept, so no opener is
    // returned.
    if (QFile::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#else
    return {};
#endif
}

class DesktopShell final : public Shell {
protected:
    bool launch(const QUrl& url, LateFailure failedLater) override {
        const QByteArray text = url.toDisplayString().toUtf8();
        // Without xdg-open, QDesktopServices only reports whether the request was handed on, so a
        // later failure goes unreported.
        if (const QString opener = xdgOpener(); !opener.isEmpty())
            return launchWith(opener, url, text, std::move(failedLater));
        if (QDesktopServices::openUrl(url))
            return true;
        CVR_LOG(LOG_LEVEL_WARNING, "The desktop could not open %s", text.constData());
        return false;
    }

private:
    static bool launchWith(const QString& opener, const QUrl& url, const QByteArray& text, LateFailure failedLater) {
        // Lives until xdg-open ends (it may wait for a browser it started), or with the program.
        auto* process = new QProcess(QCoreApplication::instance());
        process->setProgram(opener);
        // The encoded address is a single argument to the program, with no shell in between, so
        // its characters are never interpreted as a command line.
        process->setArguments({QString::fromUtf8(url.toEncoded())});
        // No pipes: a browser started by xdg-open writes where it likes and outlives the program.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // The process itself is the context object, so the connection ends with it. Only a normal
        // exit with code 0 counts as success; a crash or any other code logs the failure and runs
        // failedLater.
        QObject::connect(process, &QProcess::finished, process,
                         [process, text, failedLater = std::move(failedLater)](int code, QProcess::ExitStatus status) {
                             process->deleteLater();
                             if (status == QProcess::NormalExit && code == 0)
                                 return;
                             CVR_LOG(LOG_LEVEL_WARNING, "The desktop could not open %s (xdg-open ended with %d)",
                                     text.constData(), code);
                             if (failedLater)
                                 failedLater();
                         });
        process->start();
        // If the process never starts, finished is not emitted, so the process is deleted here
        // instead of by deleteLater in the handler.
        if (process->waitForStarted())
            return true;
        CVR_LOG(LOG_LEVEL_WARNING, "The desktop could not open %s", text.constData());
        delete process;
        return false;
    }
};

class ExecModalRunner final : public ModalRunner {
public:
    int run(QDialog& dialog) override { return dialog.exec(); }
};

} // namespace

OleDate Services::localNow() const {
    // A bundle without a clock falls back to currentClock().
    return OleDate::GetCurrentTime(clock ? *clock : currentClock());
}

// --- Shell ---

bool Shell::openUrl(std::string_view text, LateFailure failedLater) {
    return open(text, true, std::move(failedLater));
}

bool Shell::openWebPage(std::string_view text, LateFailure failedLater) {
    return open(text, false, std::move(failedLater));
}

bool Shell::open(std::string_view text, bool mail, LateFailure failedLater) {
    // StrictMode makes a malformed address invalid rather than silently corrected, and the lowered
    // scheme lets "HTTPS" match. For example, an http address with no host is refused, a file:
    // address goes through openFile's checks, and ftp is always refused.
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return launch(url, std::move(failedLater));
    if (url.isValid() && scheme == QLatin1String("file") && url.isLocalFile())
        return openFile(paths::fromQString(url.toLocalFile()), std::move(failedLater));
    if (mail && url.isValid() && scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return launch(url, std::move(failedLater));
    const std::string shown(text);
    CVR_LOG(LOG_LEVEL_WARNING, "Not opened: '%s' is no web page (http, https) or local file", shown.c_str());
    return false;
}

bool Shell::openFile(const std::filesystem::path& file, LateFailure failedLater) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    // status follows symbolic links, so a link passes only if its target is a regular file. A
    // missing path sets ec and is refused.
    if (ec || !std::filesystem::is_regular_file(status)) {
        CVR_LOG(LOG_LEVEL_WARNING, "Not opened: '%s' is no file", file.c_str());
        return false;
    }
    using std::filesystem::perms;
    // An execute bit for any of owner, group or others refuses the file, even one this user could
    // not run. The extension is lowered so ".DESKTOP" is refused too.
    const bool executable =
        (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
    std::string extension = file.extension().string();
    textcodec::toLowerAscii(extension);
    if (executable || extension == ".desktop") {
        CVR_LOG(LOG_LEVEL_WARNING, "Not opened: '%s' would run as a program", file.c_str());
        return false;
    }
    return launch(QUrl::fromLocalFile(paths::toQString(file)), std::move(failedLater));
}

bool Shell::openFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        CVR_LOG(LOG_LEVEL_WARNING, "Not opened: '%s' is no folder", folder.c_str());
        return false;
    }
    // A folder is opened without a late-failure callback.
    return launch(QUrl::fromLocalFile(paths::toQString(folder)), {});
}

// --- Services ---

Services::Services() : Services(unattended(programSettings(), programClock())) {}

// The aliasing constructor with an empty owner gives a pointer to the global store with no control
// block. Copies never delete it, and use_count() stays 0.
std::shared_ptr<SettingsStore> Services::programSettings() {
    // The program's store lives until the process ends; the bundle never owns it.
    return std::shared_ptr<SettingsStore>(std::shared_ptr<SettingsStore>(), &settingsStore());
}

std::shared_ptr<Clock> Services::programClock() {
    return std::make_shared<ProgramClock>();
}

Services Services::unattended(std::shared_ptr<SettingsStore> settings, std::shared_ptr<Clock> clock) {
    // The Unfilled tag selects the private constructor, which sets only clock and settings; each
    // factory then fills every other member.
    Services services(std::move(settings), std::move(clock), Unfilled{});
    services.boxes = std::make_shared<UnattendedMessageBoxes>();
    services.files = std::make_shared<UnattendedFileDialogs>();
    services.colors = std::make_shared<UnattendedColorPicker>();
    services.printing = std::make_shared<UnattendedPrintDialogs>();
    services.shell = std::make_shared<UnattendedShell>();
    services.modal = std::make_shared<UnattendedModalRunner>();
    return services;
}

Services Services::desktop(std::string appName, std::function<QWidget*()> mainWindow,
                           std::shared_ptr<SettingsStore> settings, std::shared_ptr<Clock> clock) {
    // The callback runs each time a dialog opens, so the parent is the window active at that
    // moment, not at construction. An empty mainWindow leaves nullptr as the last choice.
    std::function<QWidget*()> parent = [mainWindow = std::move(mainWindow)] {
        return activeDialogParent(mainWindow ? mainWindow() : nullptr);
    };
    Services services(std::move(settings), std::move(clock), Unfilled{});
    services.boxes = std::make_shared<QtMessageBoxes>(std::move(appName), parent);
    services.files = std::make_shared<QtFileDialogs>(parent);
    services.colors = std::make_shared<QtColorPicker>(parent);
    services.printing = std::make_shared<QtPrintDialogs>(parent);
    services.shell = std::make_shared<DesktopShell>();
    services.modal = std::make_shared<ExecModalRunner>();
    return services;
}

QWidget* activeDialogParent(QWidget* mainWindow) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return mainWindow;
}
