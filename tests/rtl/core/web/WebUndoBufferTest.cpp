#include "rtl/core/web/WebUndoBuffer.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <functional>

#include "WebDoubles.h"
#include "rtl/core/servertask/ss_component.h"
#include "rtl/core/web/WebFont.h"

namespace kiv {
namespace {

using test::TFormRoot;
using test::TPanel;
using test::TPlainControl;

// A form whose band has an editing context and a snapshot, and keeps a web undo buffer.
class TBandForm : public TFormRoot {
public:
    using TFormRoot::TFormRoot;
    int32_t GetContext() override { return context; }
    void SetContext(int32_t c) override {
        context = c;
        ++switches;
    }
    void GetSnapshot(TByteDynArray& bytes) override { bytes = snapshot; }
    void SetSnapshot(const TByteDynArray& bytes) override { snapshot = bytes; }
    int32_t context = 0;
    int switches = 0;
    TByteDynArray snapshot;
};

class WebUndoBufferTest : public ::testing::Test {
protected:
    test::TDesignerHost host{nullptr};
    TBandForm* form = new TBandForm(&host);
    TWebUndoBuffer* buffer = nullptr;
    TPanel* panel = form->Add<TPanel>(form);
    TPlainControl* a = form->Add(panel);
    TPlainControl* b = form->Add(panel);
    TPlainControl* c = form->Add(panel);

    void SetUp() override {
        auto owned = std::make_unique<TWebUndoBuffer>(form);
        buffer = owned.get();
        form->undo = std::move(owned);
    }
    std::vector<TWebControl*> Order(TWebControlContainer* container) const {
        return {container->Items().begin(), container->Items().end()};
    }
    std::vector<TWebControl*> Order() const { return Order(panel); }
    void Insert(std::unique_ptr<TUndoAction> action) { buffer->InsertAction(std::move(action)); }
};

TEST_F(WebUndoBufferTest, TheModelRecordsWithThisUnitsActions) {
    EXPECT_EQ(WebUndoActions(), &WebUndoActionsMaker());
    panel->MoveControl(a, maDown);
    ASSERT_NE(dynamic_cast<TShiftWebControlUndoAction*>(buffer->LastAction()), nullptr);
    EXPECT_EQ(buffer->LastAction()->UndoBuffer, buffer);
}

TEST_F(WebUndoBufferTest, ShiftUndoRedoUndo) {
    const std::vector<TWebControl*> before{a, b, c}, after{b, a, c};
    panel->MoveControl(a, maDown);
    ASSERT_EQ(Order(), after);
    const std::vector<std::pair<std::function<void()>, std::vector<TWebControl*>>> steps = {
        {[&] { buffer->Undo(); }, before}, {[&] { buffer->Redo(); }, after}, {[&] { buffer->Undo(); }, before}};
    for (const auto& [step, order] : steps) {
        step();
        EXPECT_EQ(Order(), order);
    }
}

TEST_F(WebUndoBufferTest, MoveGoesBackToTheOldContainerAndAgain) {
    TPanel* other = form->Add<TPanel>(form);
    Insert(std::make_unique<TMoveWebControlUndoAction>(b));
    panel->DetachItem(b);
    other->AddItem(b);
    buffer->Undo();
    EXPECT_EQ(Order(), (std::vector<TWebControl*>{a, b, c}));
    EXPECT_TRUE(other->IsEmpty());
    buffer->Redo();
    EXPECT_EQ(Order(), (std::vector<TWebControl*>{a, c}));
    EXPECT_EQ(Order(other), (std::vector<TWebControl*>{b}));
}

TEST_F(WebUndoBufferTest, ADeletedControlLivesWhileItsActionCanBringItBack) {
    QPointer<TWebControl> watched(b);
    Insert(std::make_unique<TDeleteWebControlUndoAction>(b));
    panel->DetachItem(b);
    buffer->Undo();
    EXPECT_EQ(Order(), (std::vector<TWebControl*>{a, b, c}));
    buffer->Redo();
    EXPECT_EQ(Order(), (std::vector<TWebControl*>{a, c}));
    ASSERT_TRUE(watched);
    buffer->Clear();
    EXPECT_FALSE(watched) << "freed with its action";
}

TEST_F(WebUndoBufferTest, AReferencedDeletedControlWaitsForItsLastReference) {
    QPointer<TWebControl> watched(b);
    ComPtr<IUnknown> reference(static_cast<TComponentWithInterface*>(b));
    Insert(std::make_unique<TDeleteWebControlUndoAction>(b));
    panel->DetachItem(b);
    buffer->Clear();
    ASSERT_TRUE(watched);
    EXPECT_EQ(buffer->PendingCount(), 1);
    EXPECT_EQ(b->parent(), nullptr) << "taken from its owner";
    buffer->Cleanup();
    EXPECT_TRUE(watched) << "still referenced";
    reference.Reset();
    buffer->Clear();
    EXPECT_FALSE(watched);
    EXPECT_EQ(buffer->PendingCount(), 0);
}

TEST_F(WebUndoBufferTest, AnUndoneDropDiesWhenANewActionDropsTheRedo) {
    auto* dropped = form->Add(panel);
    QPointer<TWebControl> watched(dropped);
    Insert(std::make_unique<TDropWebControlUndoAction>(dropped));
    buffer->Undo();
    EXPECT_EQ(Order(), (std::vector<TWebControl*>{a, b, c}));
    buffer->Redo();
    EXPECT_EQ(Order(), (std::vector<TWebControl*>{a, b, c, dropped}));
    buffer->Undo();
    ASSERT_TRUE(watched);
    panel->MoveControl(a, maDown);
    EXPECT_FALSE(watched);
}

TEST_F(WebUndoBufferTest, SelectionAndBandSnapshotComeBack) {
    form->SetSelection({a});
    Insert(std::make_unique<TSelectionUndoAction>(form));
    form->SetSelection({b, c});
    form->snapshot = {1};
    Insert(std::make_unique<TWebBandSnapshotUndoAction>(form));
    form->snapshot = {2};
    auto selection = [&] {
        TSelectionDynArray s;
        form->GetSelection(s);
        return s;
    };
    buffer->Undo();
    EXPECT_EQ(form->snapshot, TByteDynArray{1});
    buffer->Undo();
    EXPECT_EQ(selection(), TSelectionDynArray{a});
    buffer->Redo();
    EXPECT_EQ(selection(), (TSelectionDynArray{b, c}));
    buffer->Redo();
    EXPECT_EQ(form->snapshot, TByteDynArray{2});
}

TEST_F(WebUndoBufferTest, AFontUndoneAfterTwoChangesInOneTransactionIsAsBefore) {
    TWebFont* font = a->Font();
    font->SetWebFontSize(10);
    const TWebFontSize size = font->GetWebFontSize();
    const TColor color = font->GetWebFontColor();
    buffer->BeginTransaction();
    font->BeforePropertyChanged("Size", buffer);
    font->SetWebFontSize(14);
    font->BeforePropertyChanged("Color", buffer);
    font->SetWebFontColor(0x00FF00);
    buffer->EndTransaction();
    buffer->Undo();
    EXPECT_EQ(font->GetWebFontSize(), size);
    EXPECT_EQ(font->GetWebFontColor(), color);
    EXPECT_FALSE(buffer->CanUndo());
    buffer->Redo();
    EXPECT_EQ(font->GetWebFontSize(), 14);
    EXPECT_EQ(font->GetWebFontColor(), TColor(0x00FF00));
}

// Calls the buffer's Undo from its own Undo, or raises.
struct TReentrantAction : TUndoAction {
    std::function<void()> onUndo;
    int undone = 0;
    void Undo() override {
        ++undone;
        onUndo();
    }
};

TEST_F(WebUndoBufferTest, ANestedUndoDoesNothingAndAFailureClearsTheGuard) {
    auto first = std::make_unique<TReentrantAction>();
    auto second = std::make_unique<TReentrantAction>();
    TReentrantAction *f = first.get(), *s = second.get();
    f->onUndo = [] {};
    s->onUndo = [&] {
        EXPECT_TRUE(buffer->InProgress());
        buffer->Undo();
    };
    Insert(std::move(first));
    Insert(std::move(second));
    buffer->Undo();
    EXPECT_EQ(s->undone, 1);
    EXPECT_EQ(f->undone, 0) << "the nested undo did not reach the older action";
    EXPECT_FALSE(buffer->InProgress());

    f->onUndo = [] { throw Exception("broken"); };
    EXPECT_THROW(buffer->Undo(), Exception);
    EXPECT_FALSE(buffer->InProgress());
}

TEST_F(WebUndoBufferTest, ReferenceCountsOfControlsAndServerTaskComponents) {
    class TTask : public TServerTaskComponent {
    public:
        using TServerTaskComponent::TServerTaskComponent;
        void LoadPersistentComponent(const TCreationEnv&) override {}
        int32_t GetComponentTypeID() override { return 1; }
    };
    TTask task(nullptr);
    QObject plain;
    ComPtr<IUnknown> r1(static_cast<TComponentWithInterface*>(a)), r2(r1), r3(static_cast<ISSComponent*>(&task));
    EXPECT_EQ(buffer->GetComponentRefCount(a), 2);
    EXPECT_EQ(buffer->GetComponentRefCount(&task), 1);
    EXPECT_EQ(buffer->GetComponentRefCount(&plain), -1);
    EXPECT_EQ(buffer->GetComponentRefCount(nullptr), -1);
}

}  // namespace
}  // namespace kiv
