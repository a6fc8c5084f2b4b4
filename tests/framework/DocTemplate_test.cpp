/*
 * Tests the single-document template and the application through the AppTest fixture, which builds
 * a WinApp with TextDocument, FrameWnd and RecordingView, fake message boxes and file dialogs, in
 * a temporary folder for each test. Each test drives the program through OpenDocumentFile, frame
 * commands, menu actions or Qt events. It then checks the document, frame, view, recent-file list,
 * files on disk and the boxes shown. Answers queued with boxes->answer are used by the prompts in
 * order, which is how each test scripts the user's choices.
 */
#include "FrameworkTestKit.h"
#include "framework/RecentFileList.h"
#include "framework/ResourceIds.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

using namespace frameworktest;
using testsupport::readFile;

namespace {

class DocTemplateTest : public AppTest {
protected:
    // Returns only the file names of the recent-file list, in list order, which is most recent
    // first. Opening first.cvr and then second.cvr gives {"second.cvr", "first.cvr"}.
    std::vector<std::string> recentNames() {
        std::vector<std::string> names;
        for (const auto& p : app->recentFileList()->paths())
            names.push_back(p.filename().string());
        return names;
    }
};

TEST_F(DocTemplateTest, ANewDocumentGetsFrameAndViewAndIsUntitled) {
    EXPECT_EQ(app->OpenDocumentFile({}), nullptr); // opening needs a file
    // An empty path given to the template, unlike one given to the application, makes a new
    // untitled document.
    Document* doc = docTemplate().OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc, document());
    EXPECT_EQ(document()->GetTitle(), "Untitled");
    EXPECT_TRUE(document()->GetPathName().empty());
    EXPECT_EQ(document()->content, "new");
    EXPECT_FALSE(document()->IsModified());
    EXPECT_EQ(document()->host(), app.get());

    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(app->GetMainWnd(), frame());
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(frame()->windowTitle(), "Untitled - Corvana");
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->GetDocument(), document());
    EXPECT_EQ(view()->initialUpdates, 1);
    // After the first frame the show mode reads -1. The next test sets SW_HIDE before the first
    // open to keep that frame hidden.
    EXPECT_EQ(app->m_nCmdShow, -1);

    // The next new document reuses both.
    FrameWnd* sameFrame = frame();
    // The changed content shows that the second New runs OnNewDocument again on the same document
    // (newCount 2) rather than making another one.
    document()->content = "changed";
    ASSERT_TRUE(docTemplate().OpenDocumentFile({}));
    EXPECT_EQ(frame(), sameFrame);
    EXPECT_EQ(document()->content, "new");
    EXPECT_EQ(document()->newCount, 2);
    EXPECT_EQ(view()->initialUpdates, 2);
}

TEST_F(DocTemplateTest, TheFirstFrameIsShownAsTheApplicationSays) {
    app->m_nCmdShow = SW_HIDE;
    ASSERT_TRUE(app->OpenDocumentFile(file("p.cvr", "data")));
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_EQ(view()->initialUpdates, 1);
}

TEST_F(DocTemplateTest, OpeningReadsTheFileAndAddsItToTheRecentFiles) {
    const auto first = file("first.cvr", "one");
    const auto second = file("second.cvr", "two");
    ASSERT_TRUE(app->OpenDocumentFile(first));
    ASSERT_TRUE(app->OpenDocumentFile(second));
    EXPECT_EQ(document()->content, "two");
    EXPECT_EQ(document()->GetPathName(), second);
    EXPECT_EQ(document()->GetTitle(), "second.cvr");
    EXPECT_FALSE(document()->IsModified());
    EXPECT_EQ(frame()->windowTitle(), "second.cvr - Corvana");
    EXPECT_EQ(view()->initialUpdates, 2);
    // The file opened last is first in the list.
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"second.cvr", "first.cvr"}));
    // Neither document was modified, so no save prompt was shown.
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(DocTemplateTest, AModifiedDocumentIsSavedOrNotOrKeptAsTheUserAnswers) {
    // Each case pairs the box answer with whether opening new.cvr succeeds and what old.cvr holds
    // afterwards.
    struct Case {
        int answer;
        bool opened;
        std::string oldFileAfter;
    };
    // IDYES saves the edit into old.cvr before switching, IDNO drops it, and IDCANCEL refuses the
    // switch, so old.cvr keeps "old".
    const Case cases[] = {{IDYES, true, "edited"}, {IDNO, true, "old"}, {IDCANCEL, false, "old"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // old.cvr is rewritten with "old" in every round, so the file check only sees what this
        // round did.
        const auto oldFile = file("old.cvr", "old");
        const auto newFile = file("new.cvr", "new file");
        ASSERT_TRUE(app->OpenDocumentFile(oldFile));
        document()->edit("edited");
        boxes->answer({c.answer});
        // Boxes shown in earlier rounds stay recorded, so the count is taken here and the prompt
        // is checked as the one box added.
        const std::size_t asked = boxes->shown().size();

        EXPECT_EQ(app->OpenDocumentFile(newFile) != nullptr, c.opened);
        ASSERT_EQ(boxes->shown().size(), asked + 1);
        EXPECT_EQ(boxes->shown().back().text, "Save changes to " + oldFile.string() + "?");
        EXPECT_EQ(boxes->shown().back().type, MB_YESNOCANCEL);
        EXPECT_EQ(readFile(oldFile), c.oldFileAfter);
        if (c.opened) {
            EXPECT_EQ(document()->content, "new file");
        } else {
            // A refusal is reported as Refused, which is distinct from Failed for a file that
            // could not be read.
            EXPECT_EQ(docTemplate().lastOpenResult(), SingleDocTemplate::OpenResult::Refused);
            EXPECT_EQ(document()->content, "edited");
            EXPECT_TRUE(document()->IsModified());
            EXPECT_EQ(document()->GetPathName(), oldFile);
        }
        // Next round from an unmodified document.
        document()->SetModifiedFlag(false);
        // The flag was cleared first, so this reset to a new document asks nothing and uses no
        // queued answer.
        ASSERT_TRUE(docTemplate().OpenDocumentFile({}));
    }
}

TEST_F(DocTemplateTest, AFailedOpenKeepsAnUntouchedDocumentAndEmptiesAChangedOneToANewOne) {
    const auto current = file("current.cvr", "current");
    ASSERT_TRUE(app->OpenDocumentFile(current));
    document()->edit("unsaved");
    // There is one IDNO for each of the two failing opens, because the document is still modified
    // when the second one starts.
    boxes->answer({IDNO, IDNO});

    // A missing file: the open fails before the document is touched.
    EXPECT_EQ(app->OpenDocumentFile(path("missing.cvr")), nullptr);
    // TextDocument returns false for a missing file before it calls DeleteContents, so content,
    // flag and path stay as they were.
    EXPECT_EQ(docTemplate().lastOpenResult(), SingleDocTemplate::OpenResult::Failed);
    EXPECT_EQ(document()->content, "unsaved");
    EXPECT_TRUE(document()->IsModified());
    EXPECT_EQ(document()->GetPathName(), current);

    // A file that fails half-way: the document becomes a new, untitled one, so that saving it
    // cannot overwrite the file it came from; the views are told.
    view()->updates.clear();
    EXPECT_EQ(app->OpenDocumentFile(file("broken.cvr", "corrupt")), nullptr);
    // For "corrupt", TextDocument empties its content and returns false. The template then makes
    // it new, which sets content back to "new" through OnNewDocument.
    EXPECT_EQ(document()->content, "new");
    EXPECT_TRUE(document()->GetPathName().empty());
    EXPECT_EQ(document()->GetTitle(), "Untitled");
    EXPECT_FALSE(document()->IsModified());
    ASSERT_FALSE(view()->updates.empty());
    // The views are updated with a null sender and hint 0.
    EXPECT_EQ(view()->updates.back().second, 0);
    EXPECT_EQ(frame()->windowTitle(), "Untitled - Corvana");
    // Neither failed file enters the recent list.
    EXPECT_EQ(recentNames(), std::vector<std::string>{"current.cvr"});
}

// A document that makes itself a new, unmodified one when its read fails (as the portfolio does)
// is as after File > New too: the edits the user declined to save do not come back as a flag on
// the empty document, and the next New asks nothing.
TEST_F(DocTemplateTest, AFailedOpenAfterNoLeavesANewDocumentThatClaimsNoChanges) {
    ASSERT_TRUE(app->OpenDocumentFile(file("current.cvr", "current")));
    document()->edit("unsaved");
    boxes->answer({IDNO});

    EXPECT_EQ(app->OpenDocumentFile(file("damaged.cvr", "damaged")), nullptr);
    // Exactly one prompt is shown: the one for current.cvr before the failing open.
    ASSERT_EQ(boxes->texts(), std::vector<std::string>{"Save changes to " + path("current.cvr").string() + "?"});
    EXPECT_EQ(document()->content, "new");
    EXPECT_TRUE(document()->GetPathName().empty());
    EXPECT_FALSE(document()->IsModified());
    EXPECT_EQ(frame()->windowTitle(), "Untitled - Corvana");

    EXPECT_TRUE(frame()->SendCommand(ID_FILE_NEW));
    // New on the reset document shows no further box, so the count stays at one.
    EXPECT_EQ(boxes->texts().size(), 1u);
}

TEST_F(DocTemplateTest, AFailedFirstOpenLeavesNoDocumentAndNoWindow) {
    // When the very first open fails, no document, frame or main window is created. The later
    // successful open still sets the main window.
    EXPECT_EQ(app->OpenDocumentFile(path("missing.cvr")), nullptr);
    EXPECT_EQ(document(), nullptr);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(app->GetMainWnd(), nullptr);
    ASSERT_TRUE(app->OpenDocumentFile(file("p.cvr", "p")));
    EXPECT_EQ(app->GetMainWnd(), frame());
}

TEST_F(DocTemplateTest, AFileThatIsOpenAlreadyIsNotReadAgain) {
    const auto p = file("p.cvr", "p");
    ASSERT_TRUE(app->OpenDocumentFile(p));
    document()->edit("edited");
    // A differently spelled path to the same file returns the open document. OnOpenDocument is not
    // called again (openCount stays 1) and the edit is kept without a prompt.
    EXPECT_EQ(app->OpenDocumentFile(path("sub/../p.cvr")), document());
    EXPECT_EQ(document()->openCount, 1);
    EXPECT_EQ(document()->content, "edited");
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(DocTemplateTest, SaveAsksForANameForAnUntitledDocumentAndSaveAsAlways) {
    ASSERT_TRUE(docTemplate().OpenDocumentFile({}));
    document()->edit("portfolio");
    const auto target = path("mine.cvr");
    // Queues the path the next save dialog returns.
    dialogs->choose({target});
    EXPECT_TRUE(frame()->SendCommand(ID_FILE_SAVE));
    ASSERT_EQ(dialogs->asked().size(), 1u);
    const FileDialogRequest request = dialogs->asked()[0].request;
    EXPECT_TRUE(dialogs->asked()[0].save);
    // The proposal is the title plus the extension, and the default extension is the lower-case
    // ".CVR" without its dot. The pattern lists both cases.
    EXPECT_EQ(request.initial, "Untitled.cvr");
    EXPECT_EQ(request.defaultExtension, "cvr");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Corvana Portfolios (*.cvr)");
    EXPECT_EQ(request.filters[0].patterns, "*.cvr *.CVR");
    EXPECT_EQ(readFile(target), "portfolio");
    EXPECT_EQ(document()->GetPathName(), target);
    EXPECT_FALSE(document()->IsModified());
    EXPECT_EQ(recentNames(), std::vector<std::string>{"mine.cvr"});
    // The window title is only checked after a command-UI update has run.
    frame()->UpdateCommandUI();
    EXPECT_EQ(frame()->windowTitle(), "mine.cvr - Corvana");

    // Save with a name asks nothing; Save As proposes the file's folder and name; cancelled, nothing changes.
    document()->edit("second");
    EXPECT_TRUE(frame()->SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(readFile(target), "second");
    document()->edit("third");
    // The one queued choice was used by the first save, so this dialog is cancelled.
    EXPECT_TRUE(frame()->SendCommand(ID_FILE_SAVE_AS));
    ASSERT_EQ(dialogs->asked().size(), 2u);
    // Save As proposes the full path of the current file.
    EXPECT_EQ(dialogs->asked()[1].request.initial, target);
    EXPECT_EQ(readFile(target), "second");
    EXPECT_TRUE(document()->IsModified());
}

TEST_F(DocTemplateTest, ExitClosesUnlessTheDocumentRefusesAndEndsTheRunAtOnce) {
    ASSERT_TRUE(app->OpenDocumentFile(file("p.cvr", "p")));
    document()->edit("edited");
    // The first exit meets IDCANCEL and the second meets IDNO.
    boxes->answer({IDCANCEL, IDNO});

    // The command counts as handled even when the document refuses to close.
    EXPECT_TRUE(frame()->SendCommand(ID_APP_EXIT));
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_FALSE(app->quitRequested());
    EXPECT_EQ(document()->closeCount, 0);

    EXPECT_TRUE(frame()->SendCommand(ID_APP_EXIT));
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_TRUE(app->quitRequested());
    EXPECT_EQ(document()->closeCount, 1);
    // IDNO closed the document without writing the edit.
    EXPECT_EQ(readFile(path("p.cvr")), "p");
    EXPECT_EQ(boxes->shown().size(), 2u);

    // The event loop is not entered; the recent files are stored on the way out.
    {
        // With limit 0 the guard fails the test if Run enters the event loop. The quit was already
        // requested, so Run returns 0 at once.
        const EventLoopGuard notEntered(0);
        EXPECT_EQ(app->Run(), 0);
    }
    // The recent list is written to the settings as full paths under "Recent File List", with
    // "File1" holding the newest entry.
    EXPECT_EQ(app->settings().readString("Recent File List", "File1"), path("p.cvr").string());
}

TEST_F(DocTemplateTest, TheWindowsCloseButtonAsksTheDocumentToo) {
    ASSERT_TRUE(app->OpenDocumentFile(file("p.cvr", "p")));
    document()->edit("edited");
    boxes->answer({IDYES});
    // Closing the window shows the same save prompt as Exit; IDYES writes the edit before the
    // frame hides.
    frame()->close();
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_TRUE(app->quitRequested());
    EXPECT_EQ(readFile(path("p.cvr")), "edited");
}

TEST_F(DocTemplateTest, RecentFileCommandsOpenAndDropEntriesThatNoLongerOpen) {
    const auto a = file("a.cvr", "a");
    const auto b = file("b.cvr", "b");
    const auto c = file("c.cvr", "c");
    for (const auto& p : {a, b, c})
        ASSERT_TRUE(app->OpenDocumentFile(p));
    // b.cvr stays in the list but can no longer be opened.
    std::filesystem::remove(b);

    QMenu menu;
    QAction* placeholder = menu.addAction("Recent File");
    QAction* exitAction = menu.addAction("E&xit");
    frame()->bindRecentFileMenu(&menu, placeholder);
    // The list fills its entries in at the placeholder when the menu is about to show. Only the
    // entries and Exit remain visible.
    emit menu.aboutToShow();
    QStringList texts;
    for (QAction* action : menu.actions())
        if (action->isVisible())
            texts << action->text();
    const auto& list = *app->recentFileList();
    const auto here = std::filesystem::current_path();
    EXPECT_EQ(texts, (QStringList{QString::fromStdString(list.menuText(0, here)),
                                  QString::fromStdString(list.menuText(1, here)),
                                  QString::fromStdString(list.menuText(2, here)), exitAction->text()}));
    EXPECT_TRUE(texts[0].endsWith("c.cvr"));
    // Entries are numbered from 1 as mnemonics, so the third starts with "&3 ".
    EXPECT_TRUE(texts[2].startsWith("&3 "));

    // Entry 3 (a.cvr) opens and moves up.
    menu.actions().at(2)->trigger();
    EXPECT_EQ(document()->content, "a");
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"a.cvr", "c.cvr", "b.cvr"}));

    // Entry 3 (b.cvr, deleted) fails and leaves the list; a refused switch leaves it in place.
    EXPECT_FALSE(frame()->SendCommand(ID_FILE_MRU_FILE1 + 3)); // no fourth entry: disabled
    // ID_FILE_MRU_FILE1 + 2 is the third entry, now b.cvr. Its open fails and the entry is
    // removed, yet the command still reports handled.
    EXPECT_TRUE(frame()->SendCommand(ID_FILE_MRU_FILE1 + 2));
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"a.cvr", "c.cvr"}));
    document()->edit("edited");
    boxes->answer({IDCANCEL});
    // ID_FILE_MRU_FILE1 + 1 is c.cvr. Cancelling the save prompt refuses the switch, so c.cvr
    // keeps its place.
    EXPECT_TRUE(frame()->SendCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(document()->content, "edited");
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"a.cvr", "c.cvr"}));
}

TEST_F(DocTemplateTest, AFileDroppedOnTheFrameIsOpenedOthersAreRefused) {
    ASSERT_TRUE(docTemplate().OpenDocumentFile({}));
    // The frame is made to accept dropped files.
    frame()->DragAcceptFiles();
    const auto dropped = file("dropped.cvr", "dropped");
    QMimeData mime;
    // The URLs are a remote one, the existing local file and a missing local file; the document
    // ends with the existing file's content.
    mime.setUrls({QUrl("https://example.invalid/x.cvr"), QUrl::fromLocalFile(QString::fromStdString(dropped.string())),
                  QUrl::fromLocalFile("/nonexistent/second.cvr")});
    // Qt delivers the drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(document()->content, "dropped");
    EXPECT_EQ(document()->GetPathName(), dropped);

    QMimeData text;
    // Data with text and no URLs is refused when the drag enters.
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
