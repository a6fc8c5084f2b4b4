/*
 * Holds the one document and the one frame of a single-document program, making each through its
 * factory when it is first needed, and opens, starts and saves that document. OpenDocumentFile
 * first lets an open document save its changes, then reads the file or starts a new document; on
 * failure it drops only what the call made, or gives the flag back, or turns an emptied document
 * into an untitled one. The save commands, bound in the constructor, end in afterSave, which
 * updates the recent-file list and the frame title. m_lastOpenResult tells whether the last open
 * was refused, failed or succeeded.
 */
#include "framework/DocTemplate.h"

#include "framework/ResourceIds.h"
#include "framework/WinApp.h"
#include "log/Log.h"
#include "platform/Document.h"
#include "platform/TextCodec.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Shows the busy cursor while a file is read.
class WaitCursor {
public:
    // The cursor is changed only when widgets exist, and the destructor restores it only then, so
    // each override has exactly one restore; copying is deleted so that no second object restores
    // it again.
    WaitCursor() : m_active(hasWidgets()) {
        if (m_active)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active;
};

// File extensions change case as ASCII, the same under every process locale.
std::string lowerCase(std::string text) {
    textcodec::toLowerAscii(text);
    return text;
}

std::string upperCase(std::string text) {
    textcodec::toUpperAscii(text);
    return text;
}

} // namespace

// Splits a newline-separated resource text into the seven fields in order; fields past the end of
// the text stay empty. For "Title\nDoc\n": "Title", then "Doc", then the rest empty, because the
// remaining text is then empty and every further find yields its size 0.
DocString DocString::fromResource(std::string_view text) {
    DocString strings;
    std::string* fields[] = {&strings.windowTitle, &strings.docName,       &strings.fileNewName,    &strings.filterName,
                             &strings.filterExt,   &strings.regFileTypeId, &strings.regFileTypeName};
    for (std::string* field : fields) {
        // No newline left: find gives npos, which min turns into the size, so the last field takes
        // the rest of the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        *field = std::string(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return strings;
}

SingleDocTemplate::SingleDocTemplate(unsigned resourceId, DocString strings, DocumentFactory newDocument,
                                     FrameFactory newFrame, ViewFactory newView)
    : m_resourceId(resourceId), m_strings(std::move(strings)), m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)), m_newView(std::move(newView)) {
    // The save commands run through the template, so that every successful save also updates the
    // recent-file list and the frame title.
    m_documentCommands.addCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    m_documentCommands.addCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

// The frame is destroyed first, while the document it shows still exists.
SingleDocTemplate::~SingleDocTemplate() {
    m_frame.reset();
    m_document.reset();
}

// A leading dot is dropped and the text lowered: ".TXT" gives "txt"; an empty extension stays
// empty.
std::string SingleDocTemplate::defaultExtension() const {
    std::string ext = m_strings.filterExt;
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return lowerCase(ext);
}

std::vector<FileFilter> SingleDocTemplate::fileFilters() const {
    std::vector<FileFilter> filters;
    const std::string ext = defaultExtension();
    // For "Abc": patterns "*.abc *.ABC", shown under filterName, or under "*.abc" when that name
    // is empty. With no extension only the all-files filter is returned.
    if (!ext.empty()) {
        std::string patterns = "*." + ext;
        // The upper-case pattern is added only when case changes the extension: "123" gives
        // "*.123" alone.
        if (upperCase(ext) != ext)
            patterns += " *." + upperCase(ext);
        filters.push_back({m_strings.filterName.empty() ? "*." + ext : m_strings.filterName, patterns});
    }
    filters.push_back({"All Files (*.*)", "*"});
    return filters;
}

bool SingleDocTemplate::createFrame() {
    std::unique_ptr<FrameWnd> frame = m_newFrame ? m_newFrame() : std::make_unique<FrameWnd>();
    if (!frame)
        return false;
    // Without an application the frame gets no services.
    CreateContext context{m_document.get(), this, m_newView, m_app ? &m_app->services() : nullptr};
    // The frame is kept while it is built: views and the document reach it through the template.
    m_frame = std::move(frame);
    // A frame that fails to load is dropped, so m_frame is null again and the next open tries to
    // build one anew.
    if (!m_frame->LoadFrame(context)) {
        m_frame.reset();
        return false;
    }
    return true;
}

Document* SingleDocTemplate::OpenDocumentFile(const std::filesystem::path& path, bool makeVisible) {
    // Failed is the default result for every early return below; Refused is kept for the user
    // declining to save.
    m_lastOpenResult = OpenResult::Failed;
    bool created = false;
    if (m_document) {
        if (!m_document->SaveModified()) {
            m_lastOpenResult = OpenResult::Refused;
            return nullptr;
        }
    } else {
        m_document = m_newDocument ? m_newDocument() : nullptr;
        if (!m_document) {
            CVR_LOG(LOG_LEVEL_ERROR, "Creating the document failed");
            return nullptr;
        }
        m_document->setHost(m_app);
        created = true;
    }
    if (!m_frame) {
        // A frame that cannot be made also drops a document made by this call; an existing
        // document is kept.
        if (!createFrame()) {
            if (created)
                m_document.reset();
            return nullptr;
        }
        created = true;
    }

    // A document and frame made for this call only go again when it fails.
    const auto dropCreated = [this, created] {
        if (!created)
            return;
        // The application's main-window pointer is cleared before the frame it points to is
        // destroyed.
        if (m_app && m_app->GetMainWnd() == m_frame.get())
            m_app->setMainWnd(nullptr);
        m_frame.reset();
        m_document.reset();
    };

    if (path.empty()) {
        if (!m_document->newDocument()) {
            dropCreated();
            return nullptr;
        }
    } else {
        const bool wasModified = m_document->IsModified();
        m_document->SetModifiedFlag(false); // shows whether a failing open changed the document
        // A document that emptied itself after a failed read clears its flag again: whether the
        // flag was set at all since here tells that too.
        const std::uint64_t flagSerial = m_document->modifiedFlagSerial();
        bool opened = false;
        {
            WaitCursor wait;
            opened = m_document->openDocument(path);
        }
        if (!opened) {
            // Example: a read that cleared the document and then reset its flag leaves IsModified
            // false, but the serial has moved, so the document counts as touched.
            const bool touched = m_document->IsModified() || m_document->modifiedFlagSerial() != flagSerial;
            if (created) {
                dropCreated();
            } else if (!touched) {
                // Nothing was changed: the flag the document had before the open is given back.
                m_document->SetModifiedFlag(wasModified);
            } else {
                // The failed open emptied the document: it becomes a new one, under no path, so
                // that a later save cannot overwrite the file it was opened from.
                m_document->newDocument();
                m_document->UpdateAllViews(nullptr, 0);
                if (m_frame)
                    m_frame->OnUpdateFrameTitle();
            }
            return nullptr;
        }
        // Only a file that was read goes into the recent list; a new document has no path for it.
        if (m_app)
            m_app->AddToRecentFileList(m_document->GetPathName());
    }

    // The first frame shown becomes the main window.
    if (m_app && !m_app->GetMainWnd())
        m_app->setMainWnd(m_frame.get());
    // Runs after the read, so the views start with the loaded contents.
    m_frame->InitialUpdateFrame(m_document.get(), makeVisible);
    m_lastOpenResult = OpenResult::Opened;
    return m_document.get();
}

// False when there is no document or the save did not happen; the recent list and title are then
// left as they were.
bool SingleDocTemplate::OnFileSave() {
    if (!m_document || !m_document->DoFileSave())
        return false;
    afterSave();
    return true;
}

bool SingleDocTemplate::OnFileSaveAs() {
    if (!m_document || !m_document->DoSave({}))
        return false;
    afterSave();
    return true;
}

void SingleDocTemplate::afterSave() {
    if (m_app)
        m_app->AddToRecentFileList(m_document->GetPathName());
    if (m_frame)
        m_frame->OnUpdateFrameTitle();
}
