// Designers whose node service is a session on kva, with a second session competing for the
// node's lock and changing its content.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRegularExpression>
#include <utility>

#include "../../../QtTestApp.h"
#include "rtl/gui/designer/TopLevelDesignerForm.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "../support/DesignerContent.h"
#include "../support/FormsFixture.h"
#include "../support/KvaTree.h"

namespace kiv {

// A small designer of a table node.
class TTableDesigner : public TTopLevelNodeDesignerForm {
    Q_OBJECT
public:
    TTableDesigner(QWidget* owner, const TDescriptor& d) : TTopLevelNodeDesignerForm(owner, d, &staticMetaObject) {
        if (failNext) {
            // Cleared before the throw, so one setting fails one creation and the next OpenNode in
            // the same test succeeds with no reset.
            failNext = false;
            throw DetailedException("the designer could not be made");
        }
        lockAction = new TActionLock(this);
    }
    static inline bool failNext = false;
    // The next marking as locked raises: before the designer counts itself locked, or after.
    enum class TLockFail { None, BeforeMark, AfterMark };
    // Static because OpenNode makes the designer itself: the test has no instance to set it on
    // before SetNodeLocked runs.
    static inline TLockFail lockFailsNext = TLockFail::None;
    TActionLock* lockAction = nullptr;
    void SetNodeLocked() override {
        // Reads the request and clears it in one step, so the throws below leave None behind and
        // the next designer can be marked.
        const TLockFail fail = std::exchange(lockFailsNext, TLockFail::None);
        if (fail == TLockFail::BeforeMark) throw DetailedException("the designer could not take its lock");
        // The base call between the two throws is what tells the cases apart: BeforeMark leaves
        // the base unmarked, AfterMark fails with the mark already made.
        TTopLevelNodeDesignerForm::SetNodeLocked();
        if (fail == TLockFail::AfterMark) throw DetailedException("the designer failed after its lock");
    }
    bool modified = false;
    int saves = 0;
    bool IsModified() override { return modified; }
    void Save() override {
        ++saves;
        modified = false;
    }
};

namespace {

using kva::test::Outcome;
using kva::test::TreeClient;

// A node whose content a designer writes, writable by "user" (a table's content is made by kva).
constexpr double kTable = 102;  // "Форма заказа"

// Designers opened here go through tree, which works over the session mine, while other looks at
// the same kva from outside. Members are destroyed in reverse order, so kva has to stay first: the
// sessions are made from it, and tree is made from a session.
class DesignerOnKva : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        RegisterFormResource(TTableDesigner::staticMetaObject, [](TTopLevelForm* form) {
            form->SetCaption("Таблица");
            new QLineEdit(form);
        });
    }
    void SetUp() override {
        QuorvelKernel = kernel;
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    }
    void TearDown() override {
        // Windows a test left open are deleted, and pending events handled, while QuorvelKernel is
        // still set; clearing it first would leave their destruction without a kernel.
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        QApplication::processEvents();
        QuorvelKernel = nullptr;
    }
    // The form is a child of its frame window, so deleting the frame deletes the designer too.
    // Null when the parent is not a TTopLevelFormWindow.
    static TTopLevelFormWindow* FrameOf(QWidget* form) {
        return qobject_cast<TTopLevelFormWindow*>(form->parentWidget());
    }

    // Asks kva through the second session, so the answer does not rest on what the designer
    // believes. Tests open the node right after a true answer, so the probe must not keep the
    // lock.
    bool OtherCanLock() { return test::CanLockNow(other, kTable); }

    kva::test::KvaProcess kva;
    TreeClient mine{kva, "user"};
    TreeClient other{kva, "admin"};
    ComPtr<test::TFormsKernel> kernel{new test::TFormsKernel};
    ComPtr<test::TKvaTree> tree{new test::TKvaTree(mine)};
    TNodeDesigners<TTableDesigner> designers{nullptr, "tables"};
    test::TBoxAnswerer boxes;
};

TEST_F(DesignerOnKva, OpeningTwiceLocksOnceAndDestroyingFreesTheLock) {
    TTableDesigner* d = designers.OpenNode(kTable, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(designers.OpenNode(kTable, 0, 0), d);
    EXPECT_EQ(tree->lockRequests, 1);
    EXPECT_TRUE(d->Locked());
    EXPECT_EQ(FrameOf(d)->windowTitle(), "Форма заказа");
    EXPECT_FALSE(OtherCanLock()) << "kva holds the lock for this session";

    // Deleted without Close, so the release has to come from destruction alone.
    delete FrameOf(d);
    EXPECT_TRUE(OtherCanLock()) << "destroying the designer freed the lock on kva";
}

TEST_F(DesignerOnKva, ALockOfTheOtherSessionOpensReadOnlyOrNothing) {
    ASSERT_EQ(other.Call(70, kTable).kind, Outcome::Empty);
    // heldChoice decides how the lock request ends while the other session holds the node:
    // nlCancelled gives no designer, nlFailed below gives one without the lock.
    tree->heldChoice = nlCancelled;
    EXPECT_EQ(designers.OpenNode(kTable, 0, 0), nullptr);
    EXPECT_TRUE(designers.GetDesigners().empty()) << "a cancelled lock dialog opens no window";

    tree->heldChoice = nlFailed;
    TTableDesigner* d = designers.OpenNode(kTable, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Locked());
    ASSERT_FALSE(tree->heldBy.empty());
    EXPECT_EQ(tree->heldBy.back(), "admin");
    EXPECT_EQ(FrameOf(d)->windowTitle(), "Форма заказа <только чтение>");

    // The other session saves and lets the lock go; taking it now warns of the change.
    ASSERT_EQ(other.Call(11, kTable, "changed by admin").kind, Outcome::Data);
    ASSERT_EQ(other.Call(71, kTable).kind, Outcome::Empty);
    // The answer is set before the trigger because the box comes up while trigger() runs.
    boxes.Click("Включить режим редактирования");
    d->lockAction->trigger();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Включение режима редактирования");
    const QString content = boxes.seen[0].informative;
    EXPECT_TRUE(
        content.startsWith("С момента открытия узла, его содержимое на сервере успело измениться:\n  дата:    "))
        << content.toStdString();
    EXPECT_TRUE(content.contains(QRegularExpression("дата:    \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\n  автор: ")))
        << content.toStdString();
    EXPECT_TRUE(content.endsWith("\n\nВозможны конфликты!"));
    EXPECT_TRUE(d->Locked());
    EXPECT_EQ(FrameOf(d)->windowTitle(), "Форма заказа");
    d->lockAction->Update();
    EXPECT_TRUE(d->lockAction->isChecked());
    EXPECT_FALSE(d->lockAction->isEnabled());
    EXPECT_EQ(d->lockAction->ImageIndex(), 3592);
    EXPECT_FALSE(OtherCanLock());
}

TEST_F(DesignerOnKva, ClosingWithChangesSavesAndTheLockGoes) {
    TTableDesigner* d = designers.OpenNode(kTable, 0, 0);
    d->modified = true;
    // QPointer turns null when the object is destroyed, so the test can ask after Close without
    // touching d.
    QPointer<TTableDesigner> alive = d;
    boxes.Click("Сохранить");
    d->Close();
    // Close leaves the deletion to a deferred event, which is delivered here by hand since the
    // test runs no event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Сохранить изменения в \"Форма заказа\"?");
    EXPECT_FALSE(alive);
    EXPECT_TRUE(OtherCanLock());
}

TEST_F(DesignerOnKva, AFailedCreationReleasesTheLockAndTheNodeOpensAgain) {
    TTableDesigner::failNext = true;
    EXPECT_THROW(designers.OpenNode(kTable, 0, 0), DetailedException);
    // The constructor threw before SetNodeLocked could be called, so the designer never knew of
    // the lock and whoever took it has to give it back.
    EXPECT_TRUE(OtherCanLock()) << "the lock taken for it was released";
    TTableDesigner* d = designers.OpenNode(kTable, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Locked());
}

TEST_F(DesignerOnKva, AFailedLockMarkingReleasesTheLockAndTheNodeOpensAgain) {
    using F = TTableDesigner::TLockFail;
    for (F fail : {F::BeforeMark, F::AfterMark}) {
        SCOPED_TRACE(fail == F::BeforeMark ? "before the mark" : "after the mark");
        TTableDesigner::lockFailsNext = fail;
        EXPECT_THROW(designers.OpenNode(kTable, 0, 0), DetailedException);
        // A failed designer left in the list would be handed back by the next OpenNode instead of
        // a new, locked one.
        EXPECT_TRUE(designers.GetDesigners().empty());
        EXPECT_TRUE(OtherCanLock()) << "the lock taken for it was released on kva";
        TTableDesigner* d = designers.OpenNode(kTable, 0, 0);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->Locked());
        EXPECT_FALSE(OtherCanLock());
        delete FrameOf(d);
        ASSERT_TRUE(OtherCanLock());
    }
}

// Designers with content whose session and node service are sessions on kva; a second session
// writes the same node.
class DesignerContentOnKva : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        RegisterFormResource(TTopLevelNodeDesignerFormEx::staticMetaObject,
                             [](TTopLevelForm* form) { form->SetCaption("Конструктор"); });
    }
    void SetUp() override {
        QuorvelKernel = kernel;
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        // Saves of the designer's session are sent to kva as mine. The stamp is passed by
        // reference: it goes out with the write, and the new one comes back through it for the
        // next save.
        kernel->session->storage->write = [this](double node, int64_t& stamp, const std::vector<uint8_t>& bytes,
                                                 std::string& refusal) {
            return test::WriteContent(mine, node, stamp, bytes, refusal);
        };
        // The same 46000 goes under tag 1 of the copy in OpenWithCopy, so the copy and the
        // assistant agree on it.
        kernel->assistant->times[kTable] = 46000;
        WriteAsOther({"исходное"});
    }
    void TearDown() override {
        designer.reset();
        QuorvelKernel = nullptr;
    }
    // The other session reads the latest and writes over it.
    void WriteAsOther(const std::vector<std::string>& texts) {
        int64_t stamp = 0;
        std::vector<uint8_t> ignored;
        test::TKvaTree(other).OpenNode(kTable, stamp, ignored);
        std::string refusal;
        ASSERT_TRUE(test::WriteContent(other, kTable, stamp, test::TextsContent(texts), refusal)) << refusal;
    }
    std::vector<uint8_t> ServerContent() {
        int64_t stamp = 0;
        std::vector<uint8_t> bytes;
        test::TKvaTree(other).OpenNode(kTable, stamp, bytes);
        return bytes;
    }
    // A local copy as a crashed client left it, then a locked designer that loads it.
    TTextsDesigner* OpenWithCopy(const std::vector<std::string>& texts) {
        TMemoryTaggedWriter file;
        file.PutDouble(1, 46000);
        file.PutBytes(4, test::TextsContent(texts));
        kernel->assistant->WriteCopy(kTable, file.ToByteArray());
        // The designer is built directly, not by TNodeDesigners, so the helper does by hand what
        // goes before: it takes the lock through tree, then marks the designer before loading.
        EXPECT_EQ(tree->TryLockNode(kTable), nlSucceed);
        designer = std::make_unique<TTextsDesigner>(nullptr, TTopLevelNodeDesignerForm::TDescriptor{kTable, 0, 0});
        designer->SetNodeLocked();
        designer->LoadNode();
        EXPECT_EQ(kernel->assistant->questions.size(), 1u);
        EXPECT_EQ(designer->texts, texts);
        // Content taken from the copy is not on the server yet, so the designer counts as modified
        // with no edit made.
        EXPECT_TRUE(designer->IsModified());
        return designer.get();
    }

    kva::test::KvaProcess kva;
    TreeClient mine{kva, "user"};
    TreeClient other{kva, "admin"};
    ComPtr<test::TDesignerKernel> kernel{new test::TDesignerKernel};
    ComPtr<test::TKvaTree> tree{new test::TKvaTree(mine)};
    std::unique_ptr<TTextsDesigner> designer;
};

TEST_F(DesignerContentOnKva, ASaveOverAnotherSessionsNewerContentIsRefused) {
    TTextsDesigner* d = OpenWithCopy({"из копии"});
    // The write succeeds although the designer has the node locked, so the refusal below comes
    // from the stamp: the designer's was read in LoadNode, before this write.
    WriteAsOther({"новее"});
    try {
        d->Save();
        ADD_FAILURE() << "the save went over the newer content";
    } catch (const EInterfaceError& e) {
        EXPECT_NE(std::string(e.what()).find("Содержимое узла изменено другим пользователем"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(d->IsModified()) << "the work is not taken for saved";
    // The copy must outlive a refused save, as the server did not take the work.
    EXPECT_TRUE(kernel->assistant->CopyExists(kTable));
    EXPECT_EQ(ServerContent(), test::TextsContent({"новее"})) << "the other session's content stays";
}

TEST_F(DesignerContentOnKva, ASaveWithoutAnotherWriterStoresTheCopyAndDeletesIt) {
    TTextsDesigner* d = OpenWithCopy({"из копии"});
    // The added text is in neither the copy nor the server, so the check below shows that Save
    // sends the designer's whole content, not the copy file.
    d->Add("и ещё");
    d->Save();
    EXPECT_FALSE(d->IsModified());
    EXPECT_FALSE(kernel->assistant->CopyExists(kTable));
    EXPECT_EQ(ServerContent(), test::TextsContent({"из копии", "и ещё"}));
    // A second save goes with the stamp the first one gave.
    d->Add("третье");
    d->Save();
    EXPECT_EQ(ServerContent(), test::TextsContent({"из копии", "и ещё", "третье"}));
}

}  // namespace
}  // namespace kiv

#include "TopLevelDesignerKvaTest.moc"
