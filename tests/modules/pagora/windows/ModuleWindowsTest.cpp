// The module object's windows: editing a document node or a style library through the registries,
// editing bytes in a modal window of their own, and reopening saved designer tabs.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>

#include "DesignerWindowFixture.h"
#include "modules/pagora/HelpModule.h"
#include "modules/pagora/windows/dd_doc_style.h"
#include "modules/pagora/windows/dd_viewer.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"

namespace pagora::test {
namespace {

using kiv::ComPtr;
using kiv::test::TBoxAnswerer;

// Exercises the module object through the interfaces its callers use: commands go in through
// Invoke, and documents, raw bytes, browsers and saved tabs through the editor, browser and
// restorer interfaces. Windows are not returned by most of these calls, so the tests find them
// among the application's widgets. The fixture's tree scripts the answers to lock requests and
// records each lock and unlock, which lets a test check that a window takes its lock once and
// gives it back when deleted. Windows must be deleted before the module and the kernel are shut
// down.
class ModuleWindows : public DesignerWindow {
protected:
    void SetUp() override {
        DesignerWindow::SetUp();
        // Needs the kernel that the base SetUp has prepared.
        module->Init(kernel.Get());
        // Saved tabs name the module that reopens them.
        kernel->modules["pagora"] = ComPtr<kiv::IUnknown>(static_cast<kiv::IModule*>(module.Get()));
    }
    void TearDown() override {
        // Windows a test left open go first: deleting a locked designer gives its lock back
        // through the tree, and the module must not be done while its windows live. Each loop runs
        // over a collected list, so deleting does not disturb the search.
        for (TDocumentDesignerForm* form : OpenDesigners()) delete form;
        for (TDocumentStyleForm* form : OpenStyleDesigners()) delete form;
        for (TDocumentViewerForm* form : OpenViewers()) delete form;
        // Drops the registry's reference to the module, and whatever else a test registered.
        kernel->modules.clear();
        module->Done();
        DesignerWindow::TearDown();
    }
    // Searches all widgets and not just top-level ones, so a form placed inside another window is
    // found too. The order is unspecified, which is why tests check the count before they take
    // element 0.
    static std::vector<TDocumentDesignerForm*> OpenDesigners() {
        std::vector<TDocumentDesignerForm*> forms;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<TDocumentDesignerForm*>(w)) forms.push_back(form);
        return forms;
    }
    // Kept apart from the document designers, so a test can show that one kind opened and the
    // other did not.
    static std::vector<TDocumentStyleForm*> OpenStyleDesigners() {
        std::vector<TDocumentStyleForm*> forms;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<TDocumentStyleForm*>(w)) forms.push_back(form);
        return forms;
    }
    static std::vector<TDocumentViewerForm*> OpenViewers() {
        std::vector<TDocumentViewerForm*> forms;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<TDocumentViewerForm*>(w)) forms.push_back(form);
        return forms;
    }
    // Invoke reports failure through an error object; a null one becomes "", so comparing with ""
    // checks for success and prints the message otherwise.
    std::string Run(int32_t command, double node, int32_t type) {
        kiv::TNodeDescriptor d;
        d.NodeID = node;
        d.NodeType = type;
        ComPtr<kiv::IError> error = module->Invoke(command, d, {}, 0);
        return error ? error->GetMessage() : std::string();
    }
    std::string Edit(double node, int32_t type = kDocumentNodeType) { return Run(kEditCommand, node, type); }

    // Tests add a node under this id themselves before they open it.
    static constexpr double kStyles = 777;
    ComPtr<THelpModule> module{new THelpModule};
};

TEST_F(ModuleWindows, EditOpensOneDesignerUnderTheLock) {
    EXPECT_EQ(Edit(kNode), "");
    ASSERT_EQ(OpenDesigners().size(), 1u);
    TDocumentDesignerForm* form = OpenDesigners()[0];
    EXPECT_TRUE(form->Locked());
    EXPECT_EQ(form->GetFullCaption(), "Инструкция");
    EXPECT_EQ(form->Module(), "pagora");
    // Editing it again brings the same window forward without another lock.
    ComPtr<kiv::IDocumentEditor> editor(module.Get());
    // EditNode returns the existing form itself, so this proves identity and not merely an equal
    // count.
    EXPECT_EQ(editor->EditNode(kNode), form);
    // Still one entry after two edits.
    EXPECT_EQ(tree->locks, (std::vector<double>{kNode}));
    delete form;
    EXPECT_EQ(tree->unlocks, (std::vector<double>{kNode})) << "the window gives its lock back";
    EXPECT_TRUE(OpenDesigners().empty());
}

TEST_F(ModuleWindows, ViewingOpensOneViewerPerNodeWithoutALock) {
    // Registered for this test alone; TearDown clears it with the other modules.
    kernel->modules["metabase"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
    EXPECT_EQ(Run(kViewCommand, kNode, kDocumentNodeType), "");
    ASSERT_EQ(OpenViewers().size(), 1u);
    TDocumentViewerForm* viewer = OpenViewers()[0];
    EXPECT_EQ(viewer->Viewer()->Address().nodeId, kNode);
    EXPECT_EQ(viewer->GetFullCaption(), "Инструкция");
    EXPECT_EQ(viewer->ImageIndex(), kViewerImage);
    // The window is identified by its node, which is how a second view command finds it.
    EXPECT_EQ(viewer->Viewer()->Id(), kNode);
    // Viewing it again shows the same page in the same window, with nothing to go back to.
    EXPECT_EQ(Run(kViewCommand, kNode, kDocumentNodeType), "");
    ASSERT_EQ(OpenViewers().size(), 1u);
    // Showing the page that is already on show adds no history entry.
    EXPECT_TRUE(viewer->Viewer()->History().empty());
    EXPECT_TRUE(tree->locks.empty());
    // A style library has nothing to view.
    EXPECT_EQ(Run(kViewCommand, 777, kStyleLibraryNodeType), "");
    EXPECT_EQ(OpenViewers().size(), 1u);
    delete viewer;
    EXPECT_TRUE(OpenViewers().empty());
}

TEST_F(ModuleWindows, BothBrowserComponentsMakeAViewerInitialisedOnlyWhenNew) {
    for (const char* name : {"helpbrowser", "documentbrowser"}) {
        SCOPED_TRACE(name);
        ComPtr<kiv::IDocumentBrowser> browser = module->GetComponent(name).As<kiv::IDocumentBrowser>();
        ASSERT_TRUE(browser);
        ComPtr<kiv::IDocumentView> first = browser->ViewDocument(-2, true, "Основа");
        // A different help flag and title base are passed on purpose. The window already exists
        // for -2, so both are ignored: below, the caption is still "Справка" and the base still
        // "Основа".
        ComPtr<kiv::IDocumentView> again = browser->ViewDocument(-2, false, "Другая");
        ASSERT_TRUE(first);
        // Both calls give the same frame, each with its own reference.
        EXPECT_EQ(first.Get(), again.Get());
        ASSERT_EQ(OpenViewers().size(), 1u);
        TDocumentViewerForm* viewer = OpenViewers()[0];
        EXPECT_EQ(viewer->GetFullCaption(), "Справка");
        EXPECT_EQ(viewer->ImageIndex(), kHelpImage);
        EXPECT_EQ(viewer->Viewer()->TitleBase(), "Основа");
        first->ShowDocument(DocumentOf(kernel.Get(), {"Предпросмотр"}), "Заметки", -1);
        EXPECT_EQ(viewer->GetFullCaption(), "Заметки - Справка");
        // The window goes; the callers' frame waits for their references.
        QPointer<TBrowserFrame> frame(viewer->Viewer());
        // Also clears the way for the next component name, which must start with no viewer open.
        delete viewer;
        ASSERT_TRUE(frame);
        // Two references are held, so the frame goes only after both are reset.
        first.Reset();
        again.Reset();
        EXPECT_FALSE(frame);
    }
}

// One scripted answer to the lock request and what should follow. For a cancelled lock no window
// opens, and the caption serves merely as the trace text.
struct LockAnswerCase {
    kiv::TLockNodeResult answer;
    size_t windows;
    const char* caption;
};

TEST_F(ModuleWindows, LockAnswers) {
    const LockAnswerCase cases[] = {{kiv::nlSucceed, 1, "Инструкция"},
                                    {kiv::nlFailed, 1, "Инструкция <только чтение>"},
                                    {kiv::nlCancelled, 0, ""}};
    for (const LockAnswerCase& c : cases) {
        SCOPED_TRACE(c.caption);
        // Replaced in each pass, so the next lock request gets this case's answer.
        tree->lockAnswers = {c.answer};
        // Cancelling is the user's choice, not a failure, so even then there is no error message.
        EXPECT_EQ(Edit(kNode), "");
        ASSERT_EQ(OpenDesigners().size(), c.windows);
        if (c.windows == 0) continue;
        EXPECT_EQ(OpenDesigners()[0]->GetFullCaption(), c.caption);
        // Without this the next pass would bring the same window forward and never ask for a lock.
        delete OpenDesigners()[0];
    }
}

TEST_F(ModuleWindows, ANodeThatIsNoDocumentOpensNothingAndKeepsNoLock) {
    tree->AddNode(777, '2', "Стили", {});
    ComPtr<kiv::IDocumentEditor> editor(module.Get());
    // Called directly on the editor interface, the failure arrives as an exception; through Invoke
    // it would be an error message.
    EXPECT_THROW(editor->EditNode(777), kiv::Exception);
    EXPECT_TRUE(OpenDesigners().empty());
    // The lock is taken before the content turns out to be unusable, so the failing path has to
    // release it.
    EXPECT_EQ(tree->unlocks, (std::vector<double>{777}));
}

TEST_F(ModuleWindows, EditOpensOneStyleDesignerUnderTheLock) {
    tree->AddNode(kStyles, '2', "Стили", StyleLibraryBytes());
    // The node type in the descriptor leads to the style designer for the same edit command that
    // opens documents.
    EXPECT_EQ(Edit(kStyles, kStyleLibraryNodeType), "");
    ASSERT_EQ(OpenStyleDesigners().size(), 1u);
    TDocumentStyleForm* form = OpenStyleDesigners()[0];
    EXPECT_TRUE(form->Locked());
    // Holding the lock is what makes the library's tree editable.
    EXPECT_FALSE(form->Page()->Root().ReadOnly());
    EXPECT_EQ(form->Module(), "pagora");
    EXPECT_TRUE(OpenDesigners().empty()) << "no document designer";
    EXPECT_EQ(Edit(kStyles, kStyleLibraryNodeType), "");
    EXPECT_EQ(OpenStyleDesigners().size(), 1u) << "the same window comes forward";
    EXPECT_EQ(tree->locks, (std::vector<double>{kStyles}));
    delete form;
    EXPECT_EQ(tree->unlocks, (std::vector<double>{kStyles}));
}

TEST_F(ModuleWindows, StyleDesignerLockAnswers) {
    tree->AddNode(kStyles, '2', "Стили", StyleLibraryBytes());
    const LockAnswerCase cases[] = {{kiv::nlSucceed, 1, "Стили"},
                                    {kiv::nlFailed, 1, "Стили <только чтение>"},
                                    {kiv::nlCancelled, 0, ""}};
    for (const LockAnswerCase& c : cases) {
        SCOPED_TRACE(c.caption);
        tree->lockAnswers = {c.answer};
        EXPECT_EQ(Edit(kStyles, kStyleLibraryNodeType), "");
        ASSERT_EQ(OpenStyleDesigners().size(), c.windows);
        if (c.windows == 0) continue;
        EXPECT_EQ(OpenStyleDesigners()[0]->GetFullCaption(), c.caption);
        // The read-only state reaches the library root as well as the caption: false for
        // nlSucceed, true for nlFailed.
        EXPECT_EQ(OpenStyleDesigners()[0]->Page()->Root().ReadOnly(), c.answer != kiv::nlSucceed);
        delete OpenStyleDesigners()[0];
    }
}

TEST_F(ModuleWindows, AStyleLibraryThatCannotBeReadOpensNoWindowAndGivesTheLockBack) {
    // Bytes that do not load as a style library.
    tree->AddNode(kStyles, '2', "Стили", {0xFF, 0x01, 0x02});
    // The load failure comes back as a message from Invoke, with no exception reaching the caller.
    EXPECT_NE(Edit(kStyles, kStyleLibraryNodeType), "");
    EXPECT_TRUE(OpenStyleDesigners().empty());
    EXPECT_EQ(tree->unlocks, (std::vector<double>{kStyles}));
}

TEST_F(ModuleWindows, SavedTabsOpenAgain) {
    ASSERT_EQ(Edit(kNode), "");
    std::string moduleName;
    std::vector<uint8_t> key, locked;
    // The saved state has three parts: the module that reopens the tab, a key that names the node,
    // and whether the window held the lock.
    ASSERT_TRUE(OpenDesigners()[0]->TryGetRestoreData(moduleName, key, locked));
    EXPECT_EQ(moduleName, "pagora");
    // Closed first, so that restoring has to open a new window and ask for the lock again.
    delete OpenDesigners()[0];
    ComPtr<kiv::ITopLevelFormRestorer> restorer(module.Get());
    restorer->RestoreForm(key, locked);
    ASSERT_EQ(OpenDesigners().size(), 1u);
    EXPECT_TRUE(OpenDesigners()[0]->Locked());
    delete OpenDesigners()[0];
    // Saved read-only, it opens read-only without asking for the lock.
    const size_t locks = tree->locks.size();
    // A single zero byte stands for a tab saved without the lock. The count of lock requests must
    // not move.
    restorer->RestoreForm(key, {0});
    ASSERT_EQ(OpenDesigners().size(), 1u);
    EXPECT_FALSE(OpenDesigners()[0]->Locked());
    EXPECT_EQ(tree->locks.size(), locks);
    delete OpenDesigners()[0];
    // A style library's saved tab opens its designer: with the lock, or read-only without asking.
    tree->AddNode(kStyles, '2', "Стили", StyleLibraryBytes());
    std::vector<uint8_t> styleKey = key;
    const double id = kStyles;
    // The key holds the node id as a double in bytes 4 to 11. Only the id is replaced in the
    // document's key, so the choice of the style designer below must follow from the node and not
    // from the rest of the key.
    std::memcpy(styleKey.data() + 4, &id, sizeof id);
    // Empty lock data means the lock is requested, unlike the zero byte further down.
    restorer->RestoreForm(styleKey, {});
    EXPECT_TRUE(OpenDesigners().empty());
    ASSERT_EQ(OpenStyleDesigners().size(), 1u);
    EXPECT_TRUE(OpenStyleDesigners()[0]->Locked());
    delete OpenStyleDesigners()[0];
    const size_t styleLocks = tree->locks.size();
    restorer->RestoreForm(styleKey, {0});
    ASSERT_EQ(OpenStyleDesigners().size(), 1u);
    EXPECT_FALSE(OpenStyleDesigners()[0]->Locked());
    // The last window is left for TearDown to delete.
    EXPECT_EQ(tree->locks.size(), styleLocks);
}

// What the user does in the modal raw-data window, run once it shows.
struct RawRunCase {
    const char* name;
    // Gets the box answerer too, so that a case can arrange the reply to the question asked on
    // closing.
    std::function<void(TDocumentDesignerForm&, TBoxAnswerer&)> act;
    // The expected result of EditRawData: true when the caller's bytes were replaced.
    bool changed;
    std::vector<std::string> texts;
};

TEST_F(ModuleWindows, EditRawDataInAModalWindow) {
    const std::vector<uint8_t> bytes = DocumentOf(kernel.Get(), {"Значение поля"});
    // The cases capture this by reference, so it must outlive them.
    const auto type = [](TDocumentDesignerForm& f) { Type(f, "Новое "); };
    const RawRunCase cases[] = {
        {"closed unchanged", [](TDocumentDesignerForm&, TBoxAnswerer&) {}, false, {"Значение поля"}},
        {"saved with Ctrl+S",
         [&](TDocumentDesignerForm& f, TBoxAnswerer&) {
             type(f);
             // After this save nothing is pending, so the case arranges no answer for closing.
             EXPECT_TRUE(f.ProcessShortCut('S', kiv::platform::ssCtrl));
         },
         true,
         {"Новое Значение поля"}},
        {"saved on closing",
         [&](TDocumentDesignerForm& f, TBoxAnswerer& boxes) {
             type(f);
             // Arranged before the window closes, because the question comes up during close()
             // itself.
             boxes.Click("Сохранить");
         },
         true,
         {"Новое Значение поля"}},
        {"dropped on closing",
         [&](TDocumentDesignerForm& f, TBoxAnswerer& boxes) {
             type(f);
             boxes.Click("Не сохранять");
         },
         false,
         {"Значение поля"}},
    };
    ComPtr<kiv::IDocumentEditor> editor(module.Get());
    for (const RawRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBoxAnswerer boxes;
        std::string caption;
        // EditRawData blocks until its window closes, so the user's part is queued beforehand and
        // runs once the modal event loop starts. Capturing locals by reference works because that
        // call returns before they go out of scope.
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(OpenDesigners().size(), 1u);
            TDocumentDesignerForm& form = *OpenDesigners()[0];
            // Copied out, since the form is already freed when the caption is compared.
            caption = form.GetFullCaption().toStdString();
            EXPECT_TRUE(form.window()->isModal());
            c.act(form, boxes);
            // Closes the surrounding window, which ends the modal loop and lets EditRawData
            // return.
            form.window()->close();
        });
        // A fresh copy for each case, as the call edits its argument in place.
        std::vector<uint8_t> data = bytes;
        EXPECT_EQ(editor->EditRawData(data, "Примечание"), c.changed);
        EXPECT_EQ(caption, "Примечание");
        EXPECT_EQ(TextsOf(kernel.Get(), data), c.texts);
        if (!c.changed) {
            // Stricter than comparing texts: without a save the caller's bytes must stay
            // identical, not just equivalent.
            EXPECT_EQ(data, bytes);
        }
        EXPECT_TRUE(OpenDesigners().empty()) << "the window is freed";
        // The result goes back through the argument alone; nothing is written to storage and no
        // node is locked.
        EXPECT_TRUE(kernel->session->storage->writeStamps.empty());
        EXPECT_TRUE(tree->locks.empty());
    }
}

}  // namespace
}  // namespace pagora::test
