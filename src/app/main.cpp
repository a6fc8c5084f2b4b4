// The program's entry: chooses Qt's platform (without a display the update runs on the offscreen
// one; the export runs on the minimal one), sends Qt's own messages to the program's log, and runs
// the application object.
// An unattended run that failed says why in one line on standard error.

#include "app/WPapier.h"
#include "log/CrashReport.h"
#include "log/Log.h"
#include "retrieval/DownloadManager.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// An unattended run ends with an exit code and one line on standard error whatever fails, also
// when the toolkit gives up (no memory for its start-up): no core dump for nobody to read.
bool g_unattended = false;

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    int level = LOG_LEVEL_DEBUG;
    switch (type) {
    case QtDebugMsg:
        level = LOG_LEVEL_DEBUG;
        break;
    case QtInfoMsg:
        level = LOG_LEVEL_INFO;
        break;
    case QtWarningMsg:
        level = LOG_LEVEL_WARNING;
        break;
    case QtCriticalMsg:
        level = LOG_LEVEL_ERROR;
        break;
    case QtFatalMsg:
        level = LOG_LEVEL_FATAL;
        break;
    }
    const QByteArray bytes = text.toUtf8();
    LogMessage(level, "Qt", "%s", bytes.constData());
    if (type == QtFatalMsg) {
        // One line on standard error: the toolkit's text may run over several, with blank ones.
        const QByteArray line = text.simplified().toUtf8();
        std::fprintf(stderr, "corvana: %s\n", line.constData());
        if (g_unattended) {
            std::fflush(nullptr);
            std::_Exit(kExitStartFailed);
        }
        std::abort();
    }
}

// What ends an unattended run that an exception escaped (a toolkit object that allocates while
// it is destroyed during the unwinding of a failed allocation, when memory is short): after the
// crash report (written to the crash log only), one line and an exit code instead of abort().
[[noreturn]] void endUnattendedRun() {
    const char* what = "the program failed";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            what = "not enough memory";
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    std::fputs("corvana: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\n", stderr);
    std::fflush(nullptr);
    std::_Exit(kExitStartFailed);
}

} // namespace

int main(int argc, char** argv) {
    // Under a limit of the file size (ulimit -f) a write past it would end the process by SIGXFSZ,
    // losing the update, the export or the window's edits: ignored, the write fails with "File
    // too large" and is told as any failed write.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int mode = CWPapierApp::programModeOf(arguments);
    const bool unattended = mode != CMyCommandLineInfo::kModeNone;
    g_unattended = unattended;
    if (unattended) {
        // Standard error carries the run's one line; the crash handler installed later keeps
        // this one and calls it after its report.
        setCrashReportToStandardError(false);
        std::set_terminate(endUnattendedRun);
    }
    // The export shows nothing, display or not: unless a platform is asked for, the toolkit starts
    // on its minimal one, which neither connects to a display nor loads the system's fonts.
    const bool platformAsked = environmentSet("QT_QPA_PLATFORM");
    const bool minimal = mode == CMyCommandLineInfo::kModeExport && !platformAsked;
    if (!environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY") && !platformAsked) {
        if (!unattended) {
            std::fputs("corvana: no display to show the window on (the unattended modes -u and -e run without one)\n",
                       stderr);
            return kExitStartFailed;
        }
        if (!minimal)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    qInstallMessageHandler(qtMessage);

    std::vector<char*> qtArguments(argv, argv + argc);
    static char platformSwitch[] = "-platform";
    static char minimalPlatform[] = "minimal";
    if (minimal)
        qtArguments.insert(qtArguments.begin() + 1, {platformSwitch, minimalPlatform});
    int qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication qtApplication(qtArgumentCount, qtArguments.data());
    int code = 0;
    {
        CWPapierApp application;
        code = application.Main(arguments);
        if (!application.runFailureText().empty())
            std::fprintf(stderr, "corvana: %s\n", application.runFailureText().c_str());
    }
    // A download worker left behind at the exit may still return from its system call: the
    // process ends here, before the objects it would touch are destroyed. So does an unattended run
    // that failed: where its window could not be built, the toolkit's destruction would load the
    // fonts' configuration for the first time, and the fonts' library does not survive the want of
    // memory that made the run fail.
    if (DownloadManager::instance().workersAlive() > 0 || (unattended && code != 0)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
