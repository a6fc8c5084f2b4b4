/*
 * The document's save questions and options go straight to the application object, while the
 * chart, list view, update timer and Downloads window are reached only through the registered
 * GuiParts; with none registered, the getters return defaults and the setters do nothing. In
 * unattended runs notices are logged rather than shown, import questions are declined and no wait
 * cursor is set. Each error notice is also kept, flattened to one line under the mutex, for
 * lastErrorNotice.
 */
#include "app/ProgramHost.h"

#include "app/MainFrm.h"
#include "app/WPapier.h"
#include "dialogs/DlgImportQuotationsInterval.h"
#include "framework/MessageBoxes.h"
#include "log/Log.h"

#include <QCursor>
#include <QGuiApplication>

ProgramHost::ProgramHost(CWPapierApp& app) : m_app(app) {}

void ProgramHost::registerGui(const GuiParts& parts) {
    m_gui = parts;
}

void ProgramHost::unregisterGui() {
    // Empty parts make every window getter below fall back to its default.
    m_gui = GuiParts{};
}

SaveChangesAnswer ProgramHost::askSaveChanges(const std::string& name) {
    return m_app.askSaveChanges(name);
}

std::optional<std::filesystem::path> ProgramHost::chooseSavePath(const std::string& suggestedName) {
    return m_app.chooseSavePath(suggestedName);
}

bool ProgramHost::askReplaceChangedFile(const std::string& name) {
    return m_app.askReplaceChangedFile(name);
}

ProgramOptions ProgramHost::programOptions() const {
    return m_app.programOptions();
}

ListViewSettings ProgramHost::listViewSettings() const {
    return m_gui.listView ? m_gui.listView->listViewSettings() : ListViewSettings{};
}

DocumentObserver* ProgramHost::chartView() const {
    return m_gui.chart ? m_gui.chart->chartView() : nullptr;
}

bool ProgramHost::isItemShownInChart(ItemPos pos) const {
    return m_gui.chart && m_gui.chart->isItemShownInChart(pos);
}

void ProgramHost::setUpdateTimer(int minutes) {
    if (m_gui.updateTimer)
        m_gui.updateTimer->SetUpdateTimer(minutes);
}

void ProgramHost::clearDownloadsList() {
    if (m_gui.downloads)
        m_gui.downloads->clearDownloadsList();
}

void ProgramHost::setDownloadsTitle(const std::string& documentTitle) {
    if (m_gui.downloads)
        m_gui.downloads->setDownloadsTitle(documentTitle);
}

void ProgramHost::requestExit() {
    m_app.OnAppExit();
}

void ProgramHost::beginWaitCursor() {
    if (m_app.unattended() || !hasWidgets())
        return;
    // Calls may nest: only the outermost begin sets the override cursor.
    if (m_waitDepth++ == 0)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void ProgramHost::endWaitCursor() {
    // An end without a counted begin (one skipped while unattended or without widgets) changes
    // nothing, so the depth never drops below zero.
    if (m_waitDepth == 0)
        return;
    if (--m_waitDepth == 0)
        QGuiApplication::restoreOverrideCursor();
}

bool ProgramHost::askImportInterval(ImportIntervalQuestion& question) {
    if (m_app.unattended() || !hasWidgets()) {
        // Nobody can answer in an unattended run.
        CVR_LOG(LOG_LEVEL_WARNING, "Import of %s declined: %s", question.itemName.c_str(), question.countLine.c_str());
        return false;
    }
    return AskImportIntervalWithDialog(question, m_app.services(), activeDialogParent(m_app.mainFrame()));
}

void ProgramHost::showNotice(const PortfolioNotice& notice) {
    if (notice.kind == PortfolioNotice::Kind::Error) {
        std::string line = notice.text;
        // Each line break after a colon becomes a space and any other becomes "; ", so "Cannot
        // open:\nno file\nretry" becomes "Cannot open: no file; retry". A break at index 0
        // compares itself and so gets "; ".
        for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
            line.replace(at, 1, line[at ? at - 1 : 0] == ':' ? " " : "; ");
        // The same mutex guards the read in lastErrorNotice.
        const std::lock_guard lock(m_mutex);
        m_lastError = line;
    }
    if (m_app.unattended()) {
        const int level = notice.kind == PortfolioNotice::Kind::Error     ? LOG_LEVEL_ERROR
                          : notice.kind == PortfolioNotice::Kind::Warning ? LOG_LEVEL_WARNING
                                                                          : LOG_LEVEL_INFO;
        CVR_LOG(level, "%s", notice.text.c_str());
        return;
    }
    const unsigned icon = notice.kind == PortfolioNotice::Kind::Error     ? MB_ICONERROR
                          : notice.kind == PortfolioNotice::Kind::Warning ? MB_ICONEXCLAMATION
                                                                          : MB_ICONINFORMATION;
    m_app.messageBoxes().messageBox(notice.text, MB_OK | icon);
}

std::string ProgramHost::lastErrorNotice() const {
    const std::lock_guard lock(m_mutex);
    return m_lastError;
}
