// The viewer window: its toolbar and commands with their update rules, the captions and images of
// help and viewer windows, the drop-down lists nearest first, and what a viewer never does.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "ViewerFixture.h"
#include "modules/pagora/windows/dd_viewer.h"

namespace pagora {
namespace {

using kiv::ComPtr;

// Opens viewer windows on the fixture's kernel and checks what a reader sees of them: toolbar,
// captions, enabled commands and drop-down lists. Open builds a window and hands it to the shared
// forms list; a test then moves its TBrowserFrame with GotoPosition, SetHome or ShowDocument, or
// triggers the form's actions, and reads the result back from the form and the frame. A freshly
// opened window shows no page yet, so tests that need one must navigate first. The windows have to
// go before the base fixture does.
class ViewerWindow : public test::ViewerPages {
protected:
    void TearDown() override {
        // The windows were initialised with the fixture's kernel, so they are destroyed while it
        // still exists.
        forms.clear();
        ViewerPages::TearDown();
    }
    // The returned reference stays valid until forms is cleared: the list holds pointers, so
    // opening a second window moves no window. The default id 77 identifies the window and is not
    // the page shown, which is why the base caption is still there after Open.
    TDocumentViewerForm& Open(bool help, double id = 77, const std::string& title = {}) {
        auto* form = new TDocumentViewerForm(nullptr, {id, 0, 0});
        forms.emplace_back(form);
        // Help mode is set before Init, so the window is initialised already knowing which kind it
        // is.
        form->SetHelp(help);
        form->Init(kernel.Get(), id, title);
        form->show();
        return *form;
    }
    static std::vector<std::string> Entries(QMenu& menu) {
        std::vector<std::string> entries;
        for (QAction* a : menu.actions()) entries.push_back(a->text().toStdString());
        return entries;
    }

    // Sole owner of the windows, which have no Qt parent. A test may clear it early to destroy a
    // window; the clear in TearDown then finds nothing to do.
    std::vector<std::unique_ptr<TDocumentViewerForm>> forms;
};

TEST_F(ViewerWindow, TheToolbarAndItsCommands) {
    TDocumentViewerForm& form = Open(false);
    EXPECT_EQ(form.size(), QSize(630, 570));
    const struct {
        QAction* action;
        const char* name;
        const char* caption;
        const char* hint;
    } rows[] = {
        {form.ActionPrev(), "action_prev", "Назад", "На предыдущую страницу"},
        {form.ActionNext(), "action_next", "Вперед", "На следующую страницу"},
        {form.ActionPrint(), "action_print", "Печатать документ", "Печатать документ"},
        {form.ActionHome(), "action_home", "Домой", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.action->objectName().toStdString(), r.name);
        EXPECT_EQ(r.action->text().toStdString(), r.caption);
        EXPECT_EQ(r.action->statusTip().toStdString(), r.hint);
    }
    // Print, a separator, home, then back and forward as drop-down items.
    const QList<QAction*> items = form.Toolbar()->actions();
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], form.ActionPrint());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], form.ActionHome());
    for (const char* name : {"tiPrev", "tiNext"}) {
        auto* button = form.Toolbar()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // With MenuButtonPopup a click on the button runs its default action and only the arrow
        // opens the menu, so one step back and a choice from the list share one button.
        EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_NE(button->menu(), nullptr);
    }
    // Sharing the QAction makes the button's enabled state follow the command's update rule.
    EXPECT_EQ(form.Toolbar()->findChild<QToolButton*>("tiPrev")->defaultAction(), form.ActionPrev());
    EXPECT_EQ(form.Toolbar()->findChild<QToolButton*>("tiNext")->defaultAction(), form.ActionNext());
    // Opening in a separate tab is neither offered nor shown.
    form.Viewer()->UpdateActions();
    EXPECT_FALSE(form.Viewer()->ActionFFEdit->Enabled());
    EXPECT_FALSE(form.Viewer()->ActionFFEdit->Visible());
    // A viewer has nothing to save: its frame is read-only and the form reports neither changes
    // nor the ability to save.
    EXPECT_TRUE(form.Viewer()->ReadOnly());
    EXPECT_FALSE(form.AllowStoreInConfig());
    EXPECT_FALSE(form.IsModified());
    EXPECT_FALSE(form.CanSave());
}

TEST_F(ViewerWindow, CaptionsAndImagesOfHelpAndViewer) {
    // The two kinds treat a page title differently: help puts it before its base caption, as in
    // "Узел 1 - Справка", while a viewer shows the title alone.
    const struct {
        bool help;
        const char* base;
        int image;
        const char* titled;  // after "Узел 1" is shown
    } cases[] = {
        {true, "Справка", 2210, "Узел 1 - Справка"},
        {false, "Документ", 31, "Узел 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        TDocumentViewerForm& form = Open(c.help, 77, "Основа");
        EXPECT_EQ(form.Caption().toStdString(), c.base);
        EXPECT_EQ(form.GetFullCaption().toStdString(), c.base);
        EXPECT_EQ(form.ImageIndex(), c.image);
        EXPECT_EQ(form.Viewer()->Id(), 77);
        // The title base is kept by the frame but does not appear in the window's caption.
        EXPECT_EQ(form.Viewer()->TitleBase(), "Основа");
        form.Viewer()->GotoPosition(-1, 1);
        EXPECT_EQ(form.GetFullCaption().toStdString(), c.titled);
        // A page without a title keeps the base caption.
        form.Viewer()->ShowDocument(test::DocumentOf(kernel.Get(), {"Без заголовка"}), "", -1);
        EXPECT_EQ(form.GetFullCaption().toStdString(), c.base);
    }
}

TEST_F(ViewerWindow, UpdateRulesFollowTheLists) {
    TDocumentViewerForm& form = Open(true);
    TBrowserFrame& frame = *form.Viewer();
    EXPECT_FALSE(form.ActionPrev()->isEnabled());
    EXPECT_FALSE(form.ActionNext()->isEnabled());
    EXPECT_FALSE(form.ActionHome()->isEnabled());  // no home
    // Home may be set while no page is shown; the command is then enabled at once, since home is
    // not the current page.
    frame.SetHome(1);
    EXPECT_TRUE(form.ActionHome()->isEnabled());
    frame.GotoPosition(-1, 1);
    EXPECT_FALSE(form.ActionHome()->isEnabled());  // home is shown
    // Page 1 moves into the history, so back and home become available, while the future stays
    // empty.
    frame.GotoPosition(-1, 2);
    EXPECT_TRUE(form.ActionPrev()->isEnabled());
    EXPECT_FALSE(form.ActionNext()->isEnabled());
    EXPECT_TRUE(form.ActionHome()->isEnabled());
    // Going back from 2 to 1 swaps the states: the history is empty again and 2 waits in the
    // future.
    form.ActionPrev()->trigger();
    EXPECT_EQ(frame.Address().nodeId, 1);
    EXPECT_FALSE(form.ActionPrev()->isEnabled());
    EXPECT_TRUE(form.ActionNext()->isEnabled());
    form.ActionNext()->trigger();
    EXPECT_EQ(frame.Address().nodeId, 2);
    form.ActionHome()->trigger();
    EXPECT_EQ(frame.Address().nodeId, 1);
    EXPECT_TRUE(frame.Future().empty());  // home opens a node
    EXPECT_FALSE(form.ActionHome()->isEnabled());
}

TEST_F(ViewerWindow, DropDownsListNearestFirstAndGoThere) {
    TDocumentViewerForm& form = Open(true);
    TBrowserFrame& frame = *form.Viewer();
    // Leaves 4 on show with 1, 2 and 3 behind it, so the back list reads 3, 2, 1.
    for (double node : {1, 2, 3, 4}) frame.GotoPosition(-1, node);
    QMenu back, forward;
    form.FillPrevMenu(back);
    EXPECT_EQ(Entries(back), (std::vector<std::string>{"Узел 3", "Узел 2", "Узел 1"}));
    form.FillPrevMenu(back);  // made anew, not added to
    ASSERT_EQ(back.actions().size(), 3);
    // Entry 1 is the second nearest page, so this goes two steps from 4 to 2 and puts both 3 and 4
    // into the future.
    back.actions()[1]->trigger();  // GotoPrev(1)
    EXPECT_EQ(frame.Address().nodeId, 2);
    form.FillNextMenu(forward);
    EXPECT_EQ(Entries(forward), (std::vector<std::string>{"Узел 3", "Узел 4"}));
    // Again two steps, from 2 past 3 to 4, which empties the future and restores the full back
    // list.
    forward.actions()[1]->trigger();  // GotoNext(1)
    EXPECT_EQ(frame.Address().nodeId, 4);
    form.FillNextMenu(forward);
    EXPECT_TRUE(forward.actions().empty());
    form.FillPrevMenu(back);
    EXPECT_EQ(Entries(back), (std::vector<std::string>{"Узел 3", "Узел 2", "Узел 1"}));
}

TEST_F(ViewerWindow, TheFrameOutlivesTheWindowWhileACallerHoldsIt) {
    TDocumentViewerForm& form = Open(false);
    ComPtr<kiv::IDocumentView> view;
    // QueryInterface hands the caller a counted reference to the frame, and that reference is what
    // must keep it alive below.
    ASSERT_EQ(form.Viewer()->QueryInterface(kiv::IDocumentView::IID, reinterpret_cast<void**>(view.Put())), kiv::S_OK);
    // A QPointer holds no reference and turns null when its object is destroyed, so it observes
    // the frame's lifetime without extending it.
    QPointer<TBrowserFrame> frame(form.Viewer());
    view->GotoPosition(-1, 1);
    // Deleting a widget also deletes its children, so the frame survives only if the window
    // detaches it first; hence the check for a null parent.
    forms.clear();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->parentWidget(), nullptr);
    // The last reference frees the frame.
    view.Reset();
    EXPECT_FALSE(frame);
}

TEST_F(ViewerWindow, AHelpPageAsItsGoldenImage) {
    // The fonts are set before the window is made, as the picture depends on them.
    ASSERT_TRUE(kiv::test::UseGoldenFonts());
    TDocumentViewerForm& form = Open(true);
    form.Viewer()->SetHome(1);
    form.Viewer()->GotoPosition(-1, 1);
    // Ending on page 2 with home at 1 puts back and home in their enabled state and forward in its
    // disabled state in the picture.
    form.Viewer()->GotoPosition(-1, 2);
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(630, 570));
    EXPECT_EQ(kiv::test::GoldenImageDifference(shot, QStringLiteral("pagora/windows/viewer.png")), 0);
}

}  // namespace
}  // namespace pagora
