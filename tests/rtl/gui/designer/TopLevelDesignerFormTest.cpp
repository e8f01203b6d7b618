/*
 * Exercises node designers through opening, locking, saving, closing and restoring, with a
 * recording node service in place of the server and real Qt windows. TNodeDesigners makes the
 * TTestDesigner objects; node reads and lock calls land in the TNodeService that the fixture
 * registers in the kernel, and the tests compare what it recorded. One-shot statics on
 * TTestDesigner and the queue of lock answers steer the next opening, so they have to be set
 * before it. Message box answers are likewise queued before the action that shows the box.
 * Deletions are partly posted as events, so a test delivers those events before it checks that a
 * window has gone.
 */
#include "rtl/gui/designer/TopLevelDesignerForm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <utility>

#include "../../../QtTestApp.h"
#include "../../TreeDouble.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "../support/FormsFixture.h"

namespace kiv {

// A small designer over a node: an edit whose changes make it modified.
class TTestDesigner : public TTopLevelNodeDesignerForm {
    Q_OBJECT
public:
    // Where the next designer's making or marking as locked raises.
    enum class TFail { None, Creation, LockBeforeMark, LockAfterMark };

    // The base constructor builds the form from the resource registered for this meta object, so
    // the "edit" child can be looked up right after it. A creation failure throws before
    // lockFailsNext is taken, which leaves that value waiting for a later designer.
    TTestDesigner(QWidget* owner, const TDescriptor& d) : TTopLevelNodeDesignerForm(owner, d, &staticMetaObject) {
        if (std::exchange(failNext, false)) throw DetailedException("the designer could not be made");
        // Moves the setting into this object, because SetNodeLocked is called later and must not
        // affect designers made in between or afterwards.
        lockFails = std::exchange(lockFailsNext, TFail::None);
        edit = findChild<QLineEdit*>("edit");
        lockAction = new TActionLock(this);
        // The static is emptied before the callback runs, so a designer made inside the callback
        // does not run it again.
        if (onCreate) std::exchange(onCreate, nullptr)();
    }
    static inline bool failNext = false;
    static inline TFail lockFailsNext = TFail::None;
    // Runs once inside the next designer's making, as messages processed meanwhile would.
    static inline std::function<void()> onCreate;
    TFail lockFails = TFail::None;
    // Counts calls of SetNodeLocked, including those that throw.
    int lockMarks = 0;
    QLineEdit* edit = nullptr;
    TActionLock* lockAction = nullptr;
    bool modified = false;
    int saves = 0;
    // Not one-shot: Save keeps failing until the test clears it.
    bool saveFails = false;

    // Offers a failure on either side of the base class's marking. Before it, the designer does
    // not yet count as locked and the opener has to return the lock; after it, the designer
    // already holds the lock, so a second release by the opener would be one too many.
    void SetNodeLocked() override {
        ++lockMarks;
        if (lockFails == TFail::LockBeforeMark) throw DetailedException("the designer could not take its lock");
        TTopLevelNodeDesignerForm::SetNodeLocked();
        if (lockFails == TFail::LockAfterMark) throw DetailedException("the designer failed after its lock");
    }

    bool IsModified() override { return modified; }
    // Throws before touching the counter or the modified flag, so a failed save leaves the changes
    // pending.
    void Save() override {
        if (saveFails) throw DetailedException("Нет связи с сервером");
        ++saves;
        modified = false;
    }
};

namespace {

using test::TBoxAnswerer;

// The node service as the designers see it: node records, lock answers in turn (success when
// none is queued), and every lock call counted.
class TNodeService : public test::TTreeDouble {
public:
    std::map<double, TKivNodeInfo> nodes;
    std::map<double, TKivNodeInfo> freshNodes;  // what a fresh read gives instead
    // Node and record requests take their answers from the same queue, front first.
    std::deque<TLockNodeResult> lockAnswers;
    // The record and async lists are flat: each call appends the node and then the record, so one
    // call adds two elements. That is why Releases halves them but not the plain node list.
    std::vector<double> lockRequests, recordLockRequests, unlocks, recordUnlocks, asyncUnlocks;
    std::vector<tmOptions> readOptions;
    // Runs once inside the next lock request, as a lock dialog's messages would.
    std::function<void()> onLock;

    // Empties the answers and the lock calls but keeps the nodes, the read options and a pending
    // onLock.
    void ForgetCalls() {
        lockAnswers.clear();
        for (auto* calls : {&lockRequests, &recordLockRequests, &unlocks, &recordUnlocks, &asyncUnlocks})
            calls->clear();
    }
    // Every release, whichever way it went.
    size_t Releases() const { return unlocks.size() + recordUnlocks.size() / 2 + asyncUnlocks.size() / 2; }

    // Records the options before any check, so failed reads are listed too. A read with
    // tmOnlyFresh prefers freshNodes and falls back to nodes, so a test adds a fresh entry only
    // when the server content should differ from the cached one.
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        readOptions.push_back(options);
        // NaN is neither less nor greater than any key, so the map would take it as equal to an
        // entry and return some unrelated node.
        if (std::isnan(id)) return false;
        if (InSet(options, tmOnlyFresh) && freshNodes.count(id)) {
            info = freshNodes[id];
            return true;
        }
        auto it = nodes.find(id);
        if (it == nodes.end()) return false;
        info = it->second;
        return true;
    }
    // The request is recorded before it is answered, so refused and cancelled requests count as
    // well.
    TLockNodeResult TryLockNode(double id) override {
        lockRequests.push_back(id);
        return NextAnswer();
    }
    TLockNodeResult TryLockRecord(double node, double record, const std::string&) override {
        recordLockRequests.push_back(node);
        recordLockRequests.push_back(record);
        return NextAnswer();
    }
    void UnlockNode(double id) override { unlocks.push_back(id); }
    void UnlockRecord(double node, double record) override {
        recordUnlocks.push_back(node);
        recordUnlocks.push_back(record);
    }
    void UnlockAsync(double node, double record) override {
        asyncUnlocks.push_back(node);
        asyncUnlocks.push_back(record);
    }

private:
    // The callback runs before the queue is read, so a request nested in it takes the front answer
    // and the outer request gets the next one. With {nlFailed, nlSucceed} the nested opening is
    // refused and the outer one succeeds. Clearing onLock first keeps the nested request from
    // running it again.
    TLockNodeResult NextAnswer() {
        if (onLock) std::exchange(onLock, nullptr)();
        if (lockAnswers.empty()) return nlSucceed;
        TLockNodeResult r = lockAnswers.front();
        lockAnswers.pop_front();
        return r;
    }
};

// A module that can reopen tabs.
class TRestorer : public TImplements<TInterfacedObject, ITopLevelFormRestorer> {
public:
    // Does nothing, since the tests need only a module that offers this interface.
    void RestoreForm(const std::vector<uint8_t>&, const std::vector<uint8_t>&) noexcept override {}
};

// Builds a node record whose fixed values are checked elsewhere: size 120 comes back through
// Base(), type 7 through the saved key data, and user 500 is the node from which the lock warning
// takes the author's name.
TKivNodeInfo Node(double id, const std::string& text, double modified, int32_t type = 7) {
    TKivNodeInfo info;
    info.NodeID = id;
    info.Text = text;
    info.NodeTypeID = type;
    info.NodeTime.contentModification = modified;
    info.Size = 120;
    info.ModUserID = 500;
    info.NodePath = "/Проект";
    return info;
}

// Lays out the magic in bytes 0 to 3 and the bits of the id in bytes 4 to 11, low byte first.
// Shifting makes the result independent of the host's byte order. The final resize cuts or pads:
// size 11 drops the last byte of the id, size 16 appends four zero bytes.
std::vector<uint8_t> KeyData(uint32_t magic, double id, size_t size = 12) {
    std::vector<uint8_t> out(12);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(magic >> (8 * i));
    uint64_t bits = 0;
    // Copies the bit pattern; a numeric conversion would lose fractions and is undefined for NaN
    // and infinity, which the tests also pass.
    std::memcpy(&bits, &id, 8);
    for (int i = 0; i < 8; ++i) out[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    out.resize(size);
    return out;
}

constexpr double kNode = 1001;
constexpr double kDay = 46000.5;  // 2025-12-09 12:00

// Gives each test its own kernel, node service and designer list, while the registered form
// resource is shared by the whole suite.
class DesignerTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget is made. The resource is tied to the
    // meta object that TTestDesigner passes to its base, and the object name "edit" is what its
    // constructor searches for.
    static void SetUpTestSuite() {
        kiv::testing::App();
        RegisterFormResource(TTestDesigner::staticMetaObject, [](TTopLevelForm* form) {
            form->resize(400, 300);
            form->SetCaption("Конструктор");
            auto* edit = new QLineEdit(form);
            edit->setObjectName("edit");
        });
    }
    // Node 5 lies in the range that keeps the resource's caption, and node 500 is the author that
    // Node() puts into each record. The name "forms" is the module that the designers later report
    // with their key data.
    void SetUp() override {
        QuorvelKernel = kernel;
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        tree->nodes[kNode] = Node(kNode, "Заказы", kDay);
        tree->nodes[5] = Node(5, "Корень", kDay);
        tree->nodes[500] = Node(500, "Иванов И. И.", 0, 3);
        designers = std::make_unique<TNodeDesigners<TTestDesigner>>(nullptr, "forms");
    }
    // The statics outlive a test, so an unused one would strike the next test's first designer.
    // Windows go before the designer list and the kernel, because destroying a locked designer
    // still removes its entry and sends an unlock to the node service.
    void TearDown() override {
        TTestDesigner::failNext = false;
        TTestDesigner::lockFailsNext = TTestDesigner::TFail::None;
        TTestDesigner::onCreate = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        QApplication::processEvents();
        designers.reset();
        QuorvelKernel = nullptr;
    }
    // A designer is a child widget of its frame. The result is null if the parent is not such a
    // frame.
    static TTopLevelFormWindow* FrameOf(QWidget* form) {
        return qobject_cast<TTopLevelFormWindow*>(form->parentWidget());
    }
    // Runs what deleting a designer posted: its frame's close and the frame's deletion.
    static void Settle() {
        // The order matters, because the first pass runs the close that posts the frame's
        // deletion. The second pass names DeferredDelete explicitly, since outside an event loop
        // an ordinary pass leaves those events queued.
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counts hidden frames as well as visible ones, so a window that was made but never shown is
    // noticed too.
    static int FrameWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TTopLevelFormWindow*>(w) != nullptr;
        return n;
    }

    ComPtr<test::TFormsKernel> kernel{new test::TFormsKernel};
    ComPtr<TNodeService> tree{new TNodeService};
    std::unique_ptr<TNodeDesigners<TTestDesigner>> designers;
    TBoxAnswerer boxes;
};

// The second opening finds the entry by its key and returns before any lock request, so the
// recorded list still holds a single node id.
TEST_F(DesignerTest, OpeningTwiceGivesOneDesignerAndOneLockRequest) {
    TTestDesigner* first = designers->OpenNode(kNode, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(designers->OpenNode(kNode, 0, 0), first);
    EXPECT_EQ(tree->lockRequests, std::vector<double>{kNode});
    EXPECT_TRUE(first->Locked());
    EXPECT_EQ(first->lockMarks, 1);
    EXPECT_EQ(first->Caption(), "Заказы") << "a node above 9 names the designer";
    EXPECT_EQ(first->GetFullCaption(), "Заказы");
    EXPECT_EQ(FrameOf(first)->windowTitle(), "Заказы");
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Base().Size, 120u);
    EXPECT_EQ(first->Base().Date, kDay);
    EXPECT_EQ(tree->readOptions.front(), 0u) << "the first read may come from the cache";
    EXPECT_EQ(designers->FindDesigner(kNode, 0, 0), first);
    // The same node with another record is a different key.
    EXPECT_EQ(designers->FindDesigner(kNode, 1, 0), nullptr);
    EXPECT_EQ(designers->GetDesigners(), std::vector<TTestDesigner*>{first});

    // A node id of 9 or less keeps the resource's caption.
    TTestDesigner* root = designers->OpenNodeForView(5, 0, 0);
    EXPECT_EQ(root->Caption(), "Конструктор");
    EXPECT_EQ(tree->lockRequests.size(), 1u) << "opening for view asks for no lock";
    EXPECT_EQ(designers->OpenNodeForView(kNode, 0, 0), first) << "the editing designer, locked as it is";
    EXPECT_TRUE(first->Locked());

    // Deletes the designer itself rather than its frame and runs no events before the look-up, so
    // the entry has to disappear during the destruction.
    delete first;
    EXPECT_EQ(designers->FindDesigner(kNode, 0, 0), nullptr) << "the entry goes with the designer";
    EXPECT_EQ(designers->GetDesigners(), std::vector<TTestDesigner*>{root});
}

// Follows the three outcomes of a lock request: refused gives a read-only designer, cancelled
// gives null and no window, and success on a record gives a designer that frees the record's lock
// when it is destroyed.
TEST_F(DesignerTest, AReadOnlyAnswerOpensReadOnlyAndACancelOpensNothing) {
    tree->lockAnswers = {nlFailed};
    TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Locked());
    EXPECT_EQ(d->lockMarks, 0) << "the read-only answer is never marked as locked";
    EXPECT_EQ(d->GetFullCaption(), "Заказы <только чтение>");
    EXPECT_EQ(FrameOf(d)->windowTitle(), "Заказы <только чтение>");
    delete d;
    EXPECT_TRUE(tree->asyncUnlocks.empty()) << "a read-only designer holds nothing to free";

    // Counts relative to the present state, because the frame of the designer just deleted may
    // still wait for its posted close.
    const int windows = FrameWindows();
    tree->lockAnswers = {nlCancelled};
    EXPECT_EQ(designers->OpenNode(kNode, 0, 0), nullptr);
    EXPECT_EQ(FrameWindows(), windows) << "no window";
    EXPECT_TRUE(designers->GetDesigners().empty());

    // A record-field designer asks for the record's lock.
    TTestDesigner* field = designers->OpenNode(kNode, 77, 3);
    EXPECT_EQ(tree->recordLockRequests, (std::vector<double>{kNode, 77}));
    // A designer of a record field reports 0 instead of its node.
    EXPECT_EQ(field->GetNodeID(), 0);
    delete field;
    EXPECT_EQ(tree->asyncUnlocks, (std::vector<double>{kNode, 77})) << "its lock is freed without waiting";
}

// Opens read-only, lets the server content move on, then triggers the action twice: cancelling the
// warning changes nothing, while accepting it requests the lock and updates the designer, the
// frame title and the action.
TEST_F(DesignerTest, TheLockActionWarnsWhenTheContentChangedAndTakesTheLock) {
    tree->lockAnswers = {nlFailed};
    TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
    d->lockAction->Update();
    EXPECT_FALSE(d->lockAction->isChecked());
    EXPECT_TRUE(d->lockAction->isEnabled());
    EXPECT_EQ(d->lockAction->ImageIndex(), 3600);
    EXPECT_EQ(d->lockAction->text(), "Режим редактирования");

    // The other session saved meanwhile.
    tree->freshNodes[kNode] = Node(kNode, "Заказы", kDay + 1.25);
    // The answer is queued first, because the trigger does not return until the box has been
    // answered.
    boxes.Click("Cancel");
    d->lockAction->trigger();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(tree->lockRequests.size(), 1u) << "cancel takes no lock";
    EXPECT_FALSE(d->Locked());

    boxes.Click("Включить режим редактирования");
    d->lockAction->trigger();
    ASSERT_EQ(boxes.seen.size(), 2u);
    const TBoxAnswerer::Seen& box = boxes.seen[1];
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.text, "Включение режима редактирования");
    // The date follows from the fresh record: 46000.5 + 1.25 = 46001.75, one day after 09.12.2025,
    // with 0.75 of a day being 18:00. The author is the text of node 500.
    EXPECT_EQ(box.informative,
              "С момента открытия узла, его содержимое на сервере успело измениться:\n"
              "  дата:    10.12.2025 18:00\n"
              "  автор: Иванов И. И.\n\n"
              "Возможны конфликты!");
    // Pressing Enter without reading therefore takes no lock.
    EXPECT_EQ(box.defaultButton, "Cancel");
    // The first request came from the opening; this second one finds the queue empty and so
    // succeeds.
    EXPECT_EQ(tree->lockRequests.size(), 2u);
    EXPECT_TRUE(std::any_of(tree->readOptions.begin(), tree->readOptions.end(), [](tmOptions o) {
        return InSet(o, tmOnlyFresh);
    })) << "the node is read fresh from the server";
    EXPECT_TRUE(d->Locked());
    EXPECT_EQ(FrameOf(d)->windowTitle(), "Заказы") << "the read-only mark is gone at once";
    EXPECT_TRUE(d->lockAction->isChecked());
    EXPECT_FALSE(d->lockAction->isEnabled());
    EXPECT_EQ(d->lockAction->ImageIndex(), 3592);

    // Executing on a locked designer is a programming error.
    EXPECT_THROW(d->lockAction->Execute(), EAssertionFailed);
}

// The two refusals serve the opening and the first Execute. Without an entry in freshNodes the
// fresh read returns the same date as at opening, so no question appears. The last Execute sees a
// newer date, asks, and succeeds on the empty queue.
TEST_F(DesignerTest, TheLockActionAsksNothingWhenTheContentIsUnchanged) {
    tree->lockAnswers = {nlFailed, nlFailed};
    TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
    d->lockAction->Execute();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(tree->lockRequests.size(), 2u);
    EXPECT_FALSE(d->Locked()) << "the other session still holds it";
    tree->nodes.erase(500);  // the author cannot be read: no author line
    tree->freshNodes[kNode] = Node(kNode, "Заказы", kDay + 2);
    boxes.Click("Включить режим редактирования");
    d->lockAction->Execute();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].informative.count("автор"), 0);
    EXPECT_TRUE(d->Locked());
}

// Closing with changes asks, and each answer does what it says.
TEST_F(DesignerTest, ClosingWithChangesAsksWhetherToSave) {
    // One answer to the question with its expected effect; saves is compared when the designer
    // survives.
    struct Case {
        const char* answer;
        bool closes;
        int saves;
    };
    for (const Case& c : {Case{"Сохранить", true, 1}, Case{"Не сохранять", true, 0}, Case{"Cancel", false, 0}}) {
        SCOPED_TRACE(c.answer);
        TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
        // The pointer clears itself when the designer is deleted, so the checks can tell whether
        // it still exists without touching freed memory.
        QPointer<TTestDesigner> alive = d;
        d->modified = true;
        boxes.seen.clear();
        boxes.Click(c.answer);
        d->Close();
        // Delivers the posted deletion, without which a closed designer would still appear alive.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Сохранить изменения в \"Заказы\"?");
        QStringList buttons = boxes.seen[0].buttons;
        // The order of buttons in a box depends on the platform style, so the names are sorted
        // before the comparison.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Не сохранять", "Сохранить"}));
        EXPECT_EQ(boxes.seen[0].defaultButton, "Сохранить");
        EXPECT_EQ(bool(alive), !c.closes);
        if (alive) {
            EXPECT_EQ(alive->saves, c.saves);
            // After Cancel the designer is still open and modified. Left in place, it would be
            // returned by the next OpenNode of the same key, where an unmodified one is expected.
            delete alive.data();
        }
    }
    // Without changes, or below node 9, the question differs or is not asked.
    boxes.seen.clear();
    TTestDesigner* clean = designers->OpenNode(kNode, 0, 0);
    EXPECT_TRUE(clean->CloseQuery());
    EXPECT_TRUE(boxes.seen.empty()) << "nothing to save, nothing asked";
    TTestDesigner* root = designers->OpenNode(5, 0, 0);
    EXPECT_EQ(root->GetConfirmSaveMessage(), "Сохранить изменения?");
    // Node 9 is the boundary between the two rules: it still keeps the resource's caption, as
    // nodes up to 9 do, but its question already quotes that caption. The service has no record of
    // it, and it opens all the same.
    TTestDesigner* nine = designers->OpenNode(9, 0, 0);
    EXPECT_EQ(nine->GetConfirmSaveMessage(), "Сохранить изменения в \"Конструктор\"?") << "from node 9 on";
    tree->lockAnswers = {nlFailed};
    // Uses another record and field, because the plain key of this node already belongs to the
    // open, locked designer.
    TTestDesigner* readOnly = designers->OpenNode(kNode, 1, 1);
    readOnly->modified = true;
    EXPECT_TRUE(readOnly->CloseQuery()) << "a read-only designer cannot save, so it does not ask";
}

// Closing through the window reports the failed save in a box and refuses to close, whereas
// CloseQuery called directly lets the exception through.
TEST_F(DesignerTest, ASaveErrorKeepsTheWindowAndTheChanges) {
    TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
    QPointer<TTestDesigner> alive = d;
    QPointer<TTopLevelFormWindow> window = FrameOf(d);
    d->modified = true;
    d->saveFails = true;
    boxes.Click("Сохранить");
    // A second answerer keeps the error box apart from the save question, so its list is expected
    // to hold the error alone.
    TBoxAnswerer errors;
    // The error box comes after the question.
    QTimer::singleShot(0, [&] { errors.Click("OK"); });
    EXPECT_FALSE(window->close());
    // Runs any deletion that might have been posted, so that the two pointers below really show
    // that nothing was scheduled to go.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    ASSERT_TRUE(window);
    EXPECT_TRUE(d->modified);
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_TRUE(errors.seen[0].text.contains("Нет связи с сервером"));

    // Through CloseQuery itself the error passes to the caller.
    boxes.Click("Сохранить");
    EXPECT_THROW(d->CloseQuery(), DetailedException);
}

// Deleting the frame destroys the designer as its child. A node lock goes back through the async
// call with record 0, and the waiting call stays unused.
TEST_F(DesignerTest, DestroyingALockedDesignerFreesTheLock) {
    TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
    ASSERT_TRUE(d->Locked());
    delete FrameOf(d);
    EXPECT_EQ(tree->asyncUnlocks, (std::vector<double>{kNode, 0}));
    EXPECT_TRUE(tree->unlocks.empty());
}

// A designer that fails to be made or to be marked as locked goes with its entry, the lock goes
// back exactly once, and the key opens later.
TEST_F(DesignerTest, AFailedOpeningReleasesTheLockOnceAndTheKeyOpensLater) {
    using F = TTestDesigner::TFail;
    // releases is the total over the three ways of unlocking. It is 0 for the refused lock, where
    // there is nothing to give back.
    struct Case {
        const char* name;
        F fail;
        double record;
        TLockNodeResult answer;
        size_t releases;
    };
    const Case cases[] = {
        {"creation, node", F::Creation, 0, nlSucceed, 1},
        {"creation, record", F::Creation, 44, nlSucceed, 1},
        {"creation, read-only", F::Creation, 0, nlFailed, 0},
        {"lock before the mark, node", F::LockBeforeMark, 0, nlSucceed, 1},
        {"lock before the mark, record", F::LockBeforeMark, 44, nlSucceed, 1},
        {"lock after the mark, node", F::LockAfterMark, 0, nlSucceed, 1},
        {"lock after the mark, record", F::LockAfterMark, 44, nlSucceed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree->ForgetCalls();
        tree->lockAnswers = {c.answer};
        // Both statics are assigned on every turn. A creation failure never reaches the line that
        // takes lockFailsNext, so that one is set to None to keep it from striking the successful
        // opening further down.
        TTestDesigner::failNext = c.fail == F::Creation;
        TTestDesigner::lockFailsNext = c.fail == F::Creation ? F::None : c.fail;
        EXPECT_THROW(designers->OpenNode(kNode, c.record, 0), DetailedException);
        Settle();
        EXPECT_EQ(tree->Releases(), c.releases);
        // When the failure comes before the mark, the lock has to go back through the waiting
        // call. After the mark only the total is checked, whichever way the release went.
        if (c.record == 0 && c.fail != F::LockAfterMark && c.releases) {
            EXPECT_EQ(tree->unlocks, std::vector<double>{kNode});
        }
        if (c.record != 0 && c.fail != F::LockAfterMark) {
            EXPECT_EQ(tree->recordUnlocks, (std::vector<double>{kNode, c.record}));
        }
        EXPECT_EQ(designers->FindDesigner(kNode, c.record, 0), nullptr);
        EXPECT_TRUE(designers->GetDesigners().empty());
        EXPECT_EQ(FrameWindows(), 0) << "no window is left behind";

        // Opens the same key with the failure used up and the answer queue empty, so it gets a
        // lock and a designer.
        TTestDesigner* d = designers->OpenNode(kNode, c.record, 0);
        ASSERT_NE(d, nullptr) << "the failed opening left no empty entry behind";
        EXPECT_TRUE(d->Locked());
        // Frees the key and the window, so that the next row starts without an entry and its
        // window count can be 0.
        delete FrameOf(d);
    }
}

// A singleton lives in a pointer held by the caller, so a failed opening has to leave that pointer
// empty, or the retry would return a dead or unlocked designer.
TEST_F(DesignerTest, ASingletonThatFailsToTakeItsLockGoesAndGivesTheLockBack) {
    using F = TTestDesigner::TFail;
    for (F fail : {F::LockBeforeMark, F::LockAfterMark}) {
        SCOPED_TRACE(fail == F::LockBeforeMark ? "before the mark" : "after the mark");
        tree->ForgetCalls();
        QPointer<TTestDesigner> single;
        TTestDesigner::lockFailsNext = fail;
        EXPECT_THROW(TNodeDesigners<TTestDesigner>::Singleton("forms", single, kNode, true), DetailedException);
        Settle();
        EXPECT_EQ(tree->Releases(), 1u);
        EXPECT_FALSE(single);
        EXPECT_EQ(FrameWindows(), 0);
        TTestDesigner* s = TNodeDesigners<TTestDesigner>::Singleton("forms", single, kNode, true);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->Locked());
        delete FrameOf(s);
    }
}

// Calls for the same key that run inside an opening, through the messages a lock dialog or a
// designer's making processes.
TEST_F(DesignerTest, NestedOpeningsOfOneKeyMakeOneDesigner) {
    // During the making: every look-up of the key answers nil and asks for no lock.
    bool nestedRan = false;
    // The nested calls run at the end of the designer's constructor, before OpenNode has a
    // finished designer to give out. nestedRan proves that these checks were executed at all.
    TTestDesigner::onCreate = [&] {
        nestedRan = true;
        EXPECT_EQ(designers->OpenNode(kNode, 0, 0), nullptr);
        EXPECT_EQ(designers->OpenNodeForView(kNode, 0, 0), nullptr);
        EXPECT_EQ(designers->FindDesigner(kNode, 0, 0), nullptr);
        EXPECT_TRUE(designers->GetDesigners().empty());
    };
    TTestDesigner* made = designers->OpenNode(kNode, 0, 0);
    ASSERT_TRUE(nestedRan);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(tree->lockRequests.size(), 1u);
    EXPECT_EQ(designers->GetDesigners(), std::vector<TTestDesigner*>{made});
    // Frees the key, so that the cases below start with no designer for it.
    delete FrameOf(made);

    // During the lock request: the nested opening makes the designer, the outer one answers nil.
    // Its lock goes back unless the designer holds it: the server has one lock per node and
    // session, so releasing it then would leave that designer without it.
    struct Case {
        const char* name;
        double record;
        TLockNodeResult nestedAnswer;
        bool released;
    };
    for (const Case& c : {Case{"read-only designer, node", 0, nlFailed, true},
                          Case{"read-only designer, record", 8, nlFailed, true},
                          Case{"locked designer", 0, nlSucceed, false}}) {
        SCOPED_TRACE(c.name);
        tree->ForgetCalls();
        // The nested opening takes the first answer and the outer one the second, so the outer
        // request succeeds in each case.
        tree->lockAnswers = {c.nestedAnswer, nlSucceed};
        TTestDesigner* nested = nullptr;
        tree->onLock = [&] { nested = designers->OpenNode(kNode, c.record, 0); };
        // The outer opening has its lock but finds the key already taken by the nested designer.
        // In the read-only cases that lock belongs to nobody and one release is expected; in the
        // locked case releasing it would strip the nested designer, so none is.
        EXPECT_EQ(designers->OpenNode(kNode, c.record, 0), nullptr);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(designers->FindDesigner(kNode, c.record, 0), nested);
        EXPECT_EQ(nested->Locked(), c.nestedAnswer == nlSucceed);
        EXPECT_EQ(tree->Releases(), c.released ? 1u : 0u);
        if (c.released) {
            const std::vector<double> expected =
                c.record == 0 ? std::vector<double>{kNode} : std::vector<double>{kNode, c.record};
            EXPECT_EQ(c.record == 0 ? tree->unlocks : tree->recordUnlocks, expected);
        }
        delete FrameOf(nested);
    }
}

// Keys are the three values bit for bit.
TEST_F(DesignerTest, KeysAreComparedBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        TNodeDesigners<TTestDesigner>::TDescriptor a, b;
    };
    // Each pair breaks a simpler comparison. Swapped positions hold the same values in another
    // order, -0 equals 0 under ==, and NaN does not even equal itself. The two NaNs differ in the
    // sign bit, so they are two keys.
    const Case cases[] = {
        {"node and table row", {kNode, 0, 0}, {0, kNode, 0}},
        {"record and field", {kNode, 3, 0}, {kNode, 0, 3}},
        {"-0 and 0", {-0.0, 0, 0}, {0.0, 0, 0}},
        {"-0 and 0 as record", {kNode, -0.0, 0}, {kNode, 0.0, 0}},
        {"NaN and a node", {nan, 0, 0}, {kNode, 0, 0}},
        {"two NaNs", {nan, 0, 0}, {-nan, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening for view keeps locks out of this test.
        TTestDesigner* a = designers->OpenNodeForView(c.a.NodeID, c.a.RecordID, c.a.FieldID);
        TTestDesigner* b = designers->OpenNodeForView(c.b.NodeID, c.b.RecordID, c.b.FieldID);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b) << "two entries";
        // The look-ups that follow also have to find the NaN keys again, which a comparison with
        // == could not do.
        EXPECT_EQ(designers->OpenNodeForView(c.a.NodeID, c.a.RecordID, c.a.FieldID), a) << "each key finds its own";
        EXPECT_EQ(designers->FindDesigner(c.b.NodeID, c.b.RecordID, c.b.FieldID), b);
        std::vector<TTestDesigner*> all = designers->GetDesigners();
        // Sorting both lists leaves the order of GetDesigners open.
        std::sort(all.begin(), all.end());
        std::vector<TTestDesigner*> expected{a, b};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected);
        delete a;
        EXPECT_EQ(designers->FindDesigner(c.a.NodeID, c.a.RecordID, c.a.FieldID), nullptr);
        EXPECT_EQ(designers->FindDesigner(c.b.NodeID, c.b.RecordID, c.b.FieldID), b) << "the other stays";
        delete b;
        EXPECT_TRUE(designers->GetDesigners().empty());
    }
}

// Keys through the frame window, sent to the focused edit.
TEST_F(DesignerTest, CtrlSSavesOnlyWhenTheDesignerCanSave) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool locked;
        bool modified;
        int saves;
    };
    // The first row is the one that saves; each other row changes one condition: the modified
    // flag, the modifiers or the lock.
    const Case cases[] = {
        {"Ctrl+S", Qt::ControlModifier, true, true, 1},
        {"Ctrl+S unmodified", Qt::ControlModifier, true, false, 0},
        {"Ctrl+Shift+S", Qt::ControlModifier | Qt::ShiftModifier, true, true, 0},
        {"Alt+S", Qt::AltModifier, true, true, 0},
        {"S", Qt::NoModifier, true, true, 0},
        {"Ctrl+S read-only", Qt::ControlModifier, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree->lockAnswers = {c.locked ? nlSucceed : nlFailed};
        TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
        d->modified = c.modified;
        FrameOf(d)->activateWindow();
        // A widget receives focus only in the active window, so the frame is made active before
        // the edit asks for focus. Otherwise the focus check below could fail.
        QApplication::setActiveWindow(FrameOf(d));
        d->edit->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), d->edit);
        QTest::keyClick(d->edit, Qt::Key_S, c.modifiers);
        EXPECT_EQ(d->saves, c.saves);
        EXPECT_EQ(d->ActiveControl(), d->edit) << "the frame reports the focused control";
        // Deleting a widget sends no close event, so the designers that are still modified go
        // without a question.
        delete FrameOf(d);
    }
}

TEST_F(DesignerTest, KeyDataParsesByTheTable) {
    // nodeType is the node's type, -1 when the key data does not parse, or -2 when it parses but
    // the node cannot be read.
    struct Case {
        const char* name;
        std::vector<uint8_t> keydata;
        bool parses;
        int32_t nodeType;
    };
    // Bytes beyond the twelfth are ignored, while a shorter array, another magic or an id that is
    // not finite is rejected.
    const Case cases[] = {
        {"12 bytes", KeyData(0x94DBF9DF, kNode), true, 7},
        {"longer", KeyData(0x94DBF9DF, kNode, 16), true, 7},
        {"11 bytes", KeyData(0x94DBF9DF, kNode, 11), false, -1},
        {"other magic", KeyData(0x94DBF9DE, kNode), false, -1},
        {"empty", {}, false, -1},
        {"unknown node", KeyData(0x94DBF9DF, 424242), true, -2},
        {"NaN node", KeyData(0x94DBF9DF, std::numeric_limits<double>::quiet_NaN()), false, -1},
        {"infinite node", KeyData(0x94DBF9DF, std::numeric_limits<double>::infinity()), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double id = 0;
        EXPECT_EQ(TryParseTopLevelFormSavedData(c.keydata, id), c.parses);
        if (c.parses) {
            EXPECT_NE(id, 0);
        }
        EXPECT_EQ(TTopLevelNodeDesignerForm::TryGetNodeTypeFromSavedData(c.keydata), c.nodeType);
    }

    // A designer's own key data reads back, byte for byte little-endian.
    TTestDesigner* d = designers->OpenNode(kNode, 0, 0);
    std::string module;
    std::vector<uint8_t> key, adv;
    ASSERT_TRUE(d->TryGetKeyData(module, key));
    EXPECT_EQ(module, "forms");
    EXPECT_EQ(key, KeyData(0x94DBF9DF, kNode));
    // Spells out the first four bytes, so the stored order is checked without relying on KeyData.
    EXPECT_EQ((std::vector<uint8_t>(key.begin(), key.begin() + 4)), (std::vector<uint8_t>{0xDF, 0xF9, 0xDB, 0x94}));

    // No module that reopens tabs: no restore data.
    EXPECT_FALSE(d->TryGetRestoreData(module, key, adv));
    // The strings and arrays were filled by the call before, so this shows that a refusal clears
    // its outputs.
    EXPECT_TRUE(module.empty() && key.empty() && adv.empty());
    ComPtr<TRestorer> restorer(new TRestorer);
    // Registered under the name that the designer reports as its module; from here on restore data
    // is available.
    kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<ITopLevelFormRestorer*>(restorer.Get()));
    ComPtr<IRestorableTopLevelForm> restorable = SupportsIntf<IRestorableTopLevelForm>(d);
    ASSERT_TRUE(restorable);
    ASSERT_TRUE(restorable->TryGetRestoreData(module, key, adv));
    // The single extra byte tells how to reopen the designer: 1 for locked, 0 for read-only.
    EXPECT_EQ(adv, std::vector<uint8_t>{1});
    EXPECT_EQ(SupportsIntf<ITopLevelFormWithNode>(d)->GetNodeID(), kNode);

    tree->lockAnswers = {nlFailed};
    TTestDesigner* readOnly = designers->OpenNode(kNode + 1, 0, 0);
    ASSERT_TRUE(readOnly->TryGetRestoreData(module, key, adv));
    EXPECT_EQ(adv, std::vector<uint8_t>{0});

    // A record-field designer gives none.
    TTestDesigner* field = designers->OpenNode(kNode, 9, 2);
    EXPECT_FALSE(field->TryGetKeyData(module, key));
    EXPECT_TRUE(module.empty() && key.empty());
    EXPECT_FALSE(field->TryGetRestoreData(module, key, adv));
}

TEST_F(DesignerTest, SavedDataOpensLockedUnlessAdvdataSaysReadOnly) {
    // Among these cases only a first byte of 0 opens for view. Empty data and the value 2 ask for
    // the lock just as 1 does.
    struct Case {
        const char* name;
        std::vector<uint8_t> advdata;
        bool asksLock;
    };
    for (const Case& c : {Case{"empty", {}, true}, Case{"1", {1}, true}, Case{"2", {2}, true}, Case{"0", {0}, false}}) {
        SCOPED_TRACE(c.name);
        tree->lockRequests.clear();
        TTestDesigner* d = designers->OpenFromSavedData(KeyData(0x94DBF9DF, kNode), c.advdata);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(tree->lockRequests.size(), c.asksLock ? 1u : 0u);
        EXPECT_EQ(d->Locked(), c.asksLock);
        delete FrameOf(d);

        QPointer<TTestDesigner> single;
        TTestDesigner* s = TNodeDesigners<TTestDesigner>::SingletonFromSavedData("forms", single,
                                                                                 KeyData(0x94DBF9DF, kNode), c.advdata);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(single, s);
        EXPECT_EQ(s->Locked(), c.asksLock);
        // With the pointer already filled, the call returns that designer instead of making
        // another.
        EXPECT_EQ(TNodeDesigners<TTestDesigner>::Singleton("forms", single, kNode, true), s) << "the one there";
        delete FrameOf(s);
        EXPECT_FALSE(single) << "cleared when the designer goes";
    }

    TNodeDescriptor params;
    // This overload also fills the descriptor from the node's record, so the caller needs no read
    // of its own.
    TTestDesigner* d = designers->OpenFromSavedData(KeyData(0x94DBF9DF, kNode), {1}, params);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(params.NodeID, kNode);
    EXPECT_EQ(params.NodeType, 7);
    EXPECT_EQ(params.Name, "Заказы");
    EXPECT_EQ(params.Path, "/Проект");

    // Uses a catch block instead of EXPECT_THROW, because the message text is checked too;
    // reaching the line after the call counts as a failure.
    try {
        designers->OpenFromSavedData(KeyData(0x94DBF9DF, kNode, 11), {});
        ADD_FAILURE() << "bad key data opened something";
    } catch (const DetailedException& e) {
        EXPECT_EQ(e.Text(), "Cannot parse for saved data");
    }
    QPointer<TTestDesigner> single;
    EXPECT_THROW(TNodeDesigners<TTestDesigner>::SingletonFromSavedData("forms", single, {1, 2, 3}, {}),
                 DetailedException);

    // A damaged configuration with a NaN node id opens nothing, asks for no lock and leaves the
    // open designers as they were.
    const size_t locks = tree->lockRequests.size();
    // Empty data takes the locking path and 0 the view path, so both have to reject the id before
    // anything is opened.
    for (const std::vector<uint8_t>& adv : {std::vector<uint8_t>{}, std::vector<uint8_t>{0}}) {
        EXPECT_THROW(designers->OpenFromSavedData(KeyData(0x94DBF9DF, std::numeric_limits<double>::quiet_NaN()), adv),
                     DetailedException);
        EXPECT_THROW(TNodeDesigners<TTestDesigner>::SingletonFromSavedData(
                         "forms", single, KeyData(0x94DBF9DF, std::numeric_limits<double>::quiet_NaN()), adv),
                     DetailedException);
    }
    EXPECT_EQ(tree->lockRequests.size(), locks);
    EXPECT_FALSE(single);
    EXPECT_EQ(designers->GetDesigners(), std::vector<TTestDesigner*>{d});
    // The designer opened above is still found by its key, so the rejected calls did not disturb
    // the entries.
    EXPECT_EQ(designers->OpenFromSavedData(KeyData(0x94DBF9DF, kNode), {1}), d);

    // A cancelled lock dialog opens no singleton; a failed creation frees its lock.
    tree->lockAnswers = {nlCancelled};
    EXPECT_EQ(TNodeDesigners<TTestDesigner>::Singleton("forms", single, kNode, true), nullptr);
    // Forgets earlier releases, so the comparison below sees just the one caused by the failed
    // creation. Its lock was granted, since the queue is empty, and goes back through the waiting
    // call because no designer was ever marked.
    tree->unlocks.clear();
    TTestDesigner::failNext = true;
    EXPECT_THROW(TNodeDesigners<TTestDesigner>::Singleton("forms", single, kNode, true), DetailedException);
    EXPECT_EQ(tree->unlocks, std::vector<double>{kNode});
    EXPECT_FALSE(single);
}

}  // namespace
}  // namespace kiv

#include "TopLevelDesignerFormTest.moc"
