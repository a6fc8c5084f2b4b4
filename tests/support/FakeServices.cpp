/*
 * Implements the scripted fakes: each one records what it was asked and answers from a queue the
 * test fills, using the default the header names once the queue runs out. ScriptedModalRunner
 * matches a dialog by its objectName to the first unused step of that name, removes the step,
 * shows the dialog as the modal window and lets the step drive it. FakeServices builds one of
 * each, and bundle() puts them on top of the unattended services.
 */
#include "support/FakeServices.h"

#include "framework/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QUrl>

#include <ctime>
#include <utility>

namespace testsupport {

// Only a launch that succeeds keeps its late-failure call; a refused launch has nothing to report
// later.
bool FakeShell::launch(const QUrl& url, LateFailure failedLater) {
    m_opened.push_back(url.toString().toStdString());
    if (succeed && failedLater)
        m_taken.push_back(std::move(failedLater));
    return succeed;
}

// std::exchange empties m_taken before any call runs, so a call that launches again queues into a
// fresh list and is not failed in this pass.
void FakeShell::failTakenRequests() {
    for (const LateFailure& failed : std::exchange(m_taken, {}))
        failed();
}

// Appends, so repeated calls lengthen the queue instead of replacing it.
void FakeColorPicker::choose(std::initializer_list<std::optional<QColor>> answers) {
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::optional<QColor> FakeColorPicker::chooseColor(const ColorRequest& request) {
    m_requests.push_back(request);
    if (m_answers.empty())
        return std::nullopt;
    auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void FakePrintDialogs::answer(std::initializer_list<bool> answers) {
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

// The printer is not touched; the kind is recorded even when the answer is the default false.
bool FakePrintDialogs::printDialog(QPrinter&, PrintDialogKind kind) {
    m_asked.push_back(kind);
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

// Uses up an answer through printDialog, so asked() shows Preview; paint runs only when that
// answer is true.
bool FakePrintDialogs::printPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
    if (!printDialog(printer, PrintDialogKind::Preview))
        return false;
    paint(printer);
    return true;
}

void ScriptedModalRunner::on(const QString& objectName, Step step) {
    m_steps.push_back({objectName, std::move(step)});
}

std::size_t ScriptedModalRunner::unusedSteps() const {
    return m_steps.size();
}

// The name goes into ran() before the lookup, so a dialog without a step still shows up there.
int ScriptedModalRunner::run(QDialog& dialog) {
    const QString name = dialog.objectName();
    m_ran.push_back(name.toStdString());
    auto it = m_steps.begin();
    // Steps queued earlier for other names are skipped, not used up.
    while (it != m_steps.end() && it->name != name)
        ++it;
    if (it == m_steps.end()) {
        ADD_FAILURE() << "dialog " << name.toStdString() << " runs without a script step";
        return IDCANCEL;
    }
    // The step is moved out and erased before it runs, so a nested run of a dialog with the same
    // name inside the step takes the next step.
    const Step step = std::move(it->step);
    m_steps.erase(it);

    bool ended = false;
    // finished fires on done, accept or reject, so the flag tells whether the step closed the
    // dialog; the connection is cut before return because the lambda holds a reference to a local.
    const QMetaObject::Connection connection =
        QObject::connect(&dialog, &QDialog::finished, [&ended](int) { ended = true; });
    // Resetting the result keeps a result left by an earlier run of the same dialog object out of
    // this one.
    dialog.setResult(0);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    step(dialog);
    QObject::disconnect(connection);
    if (!ended) {
        ADD_FAILURE() << "the script step left dialog " << name.toStdString() << " open";
        // done both closes the dialog and sets the result returned below.
        dialog.done(IDCANCEL);
    }
    return dialog.result();
}

FakeServices::FakeServices(const std::filesystem::path& settingsFile)
    : settings(std::make_shared<SettingsStore>(settingsFile)) {
    // tm_year counts from 1900 and tm_mon from zero; tm_isdst -1 lets mktime choose daylight
    // saving, so the clock reads noon local time in any zone.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    clock = std::make_shared<FixedClock>(std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

// Services left out of the six assignments below keep what unattended gave them.
Services FakeServices::bundle() const {
    Services services = Services::unattended(settings, clock);
    services.boxes = boxes;
    services.files = files;
    services.colors = colors;
    services.printing = printing;
    services.shell = shell;
    services.modal = modal;
    return services;
}

} // namespace testsupport
