#include "platform/Document.h"

#include "platform/Paths.h"

#include <QFileInfo>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// A file the user may not write, or one that nobody may write by its permissions: root could
// write it, but it was marked read-only all the same.
bool isReadOnlyFile(const std::filesystem::path& path) {
    const QFileInfo info(paths::toQString(path));
    constexpr auto kWriteBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.exists() && (!info.isWritable() || !(info.permissions() & kWriteBits));
}

} // namespace

Document::Document() = default;
Document::~Document() = default;

void Document::SetPathName(const std::filesystem::path& path) {
    m_path = path;
    m_title = path.filename().string();
    if (m_title.empty())
        m_title = kUntitled;
}

void Document::AddView(DocumentObserver& view) {
    if (std::find(m_views.begin(), m_views.end(), &view) == m_views.end())
        m_views.push_back(&view);
}

void Document::RemoveView(DocumentObserver& view) {
    std::erase(m_views, &view);
}

void Document::UpdateAllViews(DocumentObserver* sender, std::int64_t hint) {
    // A view may add or remove views while it is told: walk a copy and skip the ones gone since.
    const std::vector<DocumentObserver*> views = m_views;
    for (DocumentObserver* view : views) {
        if (view == sender || std::find(m_views.begin(), m_views.end(), view) == m_views.end())
            continue;
        view->OnUpdate(sender, hint);
    }
}

bool Document::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    m_path.clear();
    m_title = kUntitled;
}

bool Document::SaveModified() {
    if (!IsModified())
        return true;
    if (!m_host)
        return false;
    const std::string name = m_path.empty() ? m_title : m_path.string();
    switch (m_host->askSaveChanges(name)) {
    case SaveChangesAnswer::Yes:
        return DoFileSave();
    case SaveChangesAnswer::No:
        return true;
    case SaveChangesAnswer::Cancel:
        break;
    }
    return false;
}

std::optional<Document::FileStamp> Document::stampOf(const std::filesystem::path& path) {
    std::error_code ec;
    FileStamp stamp;
    stamp.modified = std::filesystem::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    stamp.size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
#ifndef _WIN32
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
#endif
    return stamp;
}

void Document::rememberFileStamp() {
    m_stampedPath = m_path;
    m_fileStamp = stampOf(m_path);
}

bool Document::fileChangedOnDisk() const {
    // Only a file this document opened or saved is compared; a file gone counts as changed.
    if (m_path.empty() || m_path != m_stampedPath || !m_fileStamp)
        return false;
    return stampOf(m_path) != m_fileStamp;
}

bool Document::newDocument() {
    if (!OnNewDocument())
        return false;
    m_path.clear();
    m_title = kUntitled;
    SetModifiedFlag(false);
    return true;
}

bool Document::openDocument(const std::filesystem::path& path) {
    if (!OnOpenDocument(path))
        return false;
    SetPathName(path);
    SetModifiedFlag(false);
    rememberFileStamp();
    return true;
}

bool Document::DoSave(const std::filesystem::path& path, bool replace) {
    std::filesystem::path target = path;
    if (target.empty()) {
        if (!m_host)
            return false;
        const auto chosen = m_host->chooseSavePath(m_title);
        if (!chosen || chosen->empty())
            return false;
        target = *chosen;
    } else if (target == m_path && fileChangedOnDisk() && m_host) {
        // Another program wrote the file meanwhile (an unattended update, say): saving would put
        // back what this document holds over it without a word.
        if (!m_host->askReplaceChangedFile(m_path.string()))
            return false;
    }
    if (!OnSaveDocument(target))
        return false;
    if (replace)
        SetPathName(target);
    SetModifiedFlag(false);
    if (target == m_path)
        rememberFileStamp();
    return true;
}

bool Document::DoFileSave() {
    if (m_path.empty() || isReadOnlyFile(m_path))
        return DoSave({});
    return DoSave(m_path);
}
