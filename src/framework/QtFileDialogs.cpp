#include "framework/QtFileDialogs.h"

#include "platform/Paths.h"

#include <QFileDialog>
#include <QStringList>

#include <utility>

namespace {

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The extension that a type of the list gives a name typed without one: that of its first
// pattern ("*.txt *.TXT" gives "txt"); none for a pattern that names no one extension ("*", "*.*").
QString extensionOf(const FileFilter& filter) {
    const std::string first = filter.patterns.substr(0, filter.patterns.find(' '));
    if (first.size() < 3 || first.compare(0, 2, "*.") != 0 || first.find_first_of("*?[", 2) != std::string::npos)
        return {};
    return toQString(first.substr(2));
}

} // namespace

QtFileDialogs::QtFileDialogs(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

std::optional<std::filesystem::path> QtFileDialogs::openFileName(const FileDialogRequest& request) {
    return run(request, false);
}

std::optional<std::filesystem::path> QtFileDialogs::saveFileName(const FileDialogRequest& request) {
    return run(request, true);
}

std::optional<std::filesystem::path> QtFileDialogs::run(const FileDialogRequest& request, bool save) {
    QWidget* parent = m_parent ? m_parent() : nullptr;
    const QString title =
        request.title.empty() ? (save ? QStringLiteral("Save As") : QStringLiteral("Open")) : toQString(request.title);
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);

    // The names are shown as they are given; the patterns in the parentheses Qt reads stay hidden.
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters << toQString(filter.name) + QStringLiteral(" (") + toQString(filter.patterns) + QStringLiteral(")");
    if (!filters.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(filters);
    }
    // A name typed without an extension takes the default one; in a save dialog, once the user
    // chooses a type, that type's own (the default again for a type that names none). So the name
    // written and the question whether to replace an existing file are those of the type chosen.
    const QString defaultSuffix = toQString(request.defaultExtension);
    if (!defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(defaultSuffix);
        if (save)
            // The signal names the type as the list shows it: its name, or the whole filter.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
                QString own;
                for (std::size_t i = 0; i < request.filters.size(); ++i)
                    if (chosen == filters[qsizetype(i)] || chosen == toQString(request.filters[i].name)) {
                        own = extensionOf(request.filters[i]);
                        break;
                    }
                dialog.setDefaultSuffix(own.isEmpty() ? defaultSuffix : own);
            });
    }

    std::filesystem::path folder = request.initial.parent_path();
    if (folder.empty())
        folder = paths::documentsFolder().value_or(std::filesystem::current_path());
    dialog.setDirectory(paths::toQString(folder));
    if (request.initial.has_filename())
        dialog.selectFile(paths::toQString(request.initial.filename()));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return paths::fromQString(dialog.selectedFiles().constFirst());
}
