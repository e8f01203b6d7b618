// A small web form for the web control model's tests: plain controls, an edit, a panel, and a
// form root that stands for the web-form designer (its band, notifications, undo buffer and
// selection), owned by a designer host; and a maker of undo actions that records what it made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/core/web/WebControl.h"

namespace kiv::test {

// Store writes these ids into the stored header and TFormRoot::CreateControl switches on them, so
// they must stay distinct, and a new control type needs a change in both places.
inline constexpr int32_t kPlainType = 10;
inline constexpr int32_t kEditType = 11;
inline constexpr int32_t kPanelType = 20;

class TPlainControl : public TWebControl {
    Q_OBJECT
public:
    using TWebControl::TWebControl;
    void Cleanup() override {}
    void Store(TWebStoreEnv& env) override {
        env.header.type_id = kPlainType;
        TWebControl::Store(env);
    }
};

class TEditControl : public TPlainControl {
    Q_OBJECT
public:
    using TPlainControl::TPlainControl;
    TWebSizeKind WebSizeKind() const override { return TWebSizeKind::Edit; }
    void Store(TWebStoreEnv& env) override {
        TPlainControl::Store(env);
        // Set after the inherited Store, which writes kPlainType; the other way round an edit
        // would be stored as a plain control.
        env.header.type_id = kEditType;
    }
};

class TPanel : public TWebControlContainer {
    Q_OBJECT
public:
    using TWebControlContainer::TWebControlContainer;
    // set() without an argument turns on every flag, so the answer does not depend on the child.
    TMoveActions EnabledMoveActions(TWebControl*) const override { return TMoveActions().set(); }
    void Store(TWebStoreEnv& env) override {
        env.header.type_id = kPanelType;
        TWebControlContainer::Store(env);
    }
    TWebControl* PasteAt(TWebCreatingEnv& env, TWebControl*& target) override {
        // The panel is not one of its own items, so a paste aimed at the panel itself goes to
        // PasteItem with no target item.
        return PasteItem(env, target == this ? nullptr : target);
    }
};

// The undo actions the model asked for, in order.
struct TRecordedAction : TUndoAction {
    TRecordedAction(std::string k, QObject* o) : kind(std::move(k)), object(o) {}
    std::string kind;
    // Borrowed and not tracked: the object may be gone by the time a test looks, so compare the
    // pointer but do not follow it.
    QObject* object;
};

class TRecordingActions : public IWebUndoActions {
public:
    // The recorder is in force from construction to destruction. The destructor installs null, not
    // whatever was there before, so two recorders must not overlap.
    TRecordingActions() { SetWebUndoActions(this); }
    ~TRecordingActions() { SetWebUndoActions(nullptr); }
    std::unique_ptr<TUndoAction> ShiftAction(TWebControl* c) override { return Make("shift", c); }
    std::unique_ptr<TUndoAction> MoveAction(TWebControl* c) override { return Make("move", c); }
    std::unique_ptr<TUndoAction> DropAction(TWebControl* c) override { return Make("drop", c); }
    std::unique_ptr<TUndoAction> DeleteAction(TWebControl* c) override { return Make("delete", c); }
    std::unique_ptr<TUndoAction> FontAction(TWebFont* f) override { return Make("font", f); }
    std::vector<std::pair<std::string, QObject*>> made;

private:
    // Notes the request first, then returns an action that adds no undo behaviour of its own; a
    // test that wants a move really undone has to uninstall the recorder.
    std::unique_ptr<TUndoAction> Make(const char* kind, QObject* o) {
        made.emplace_back(kind, o);
        return std::make_unique<TRecordedAction>(kind, o);
    }
};

// The window around the form: the root's own notifications come here.
class TDesignerHost : public TImplements<TComponentWithInterface, IWebDesignerHost, IWebChangeNotifier> {
    Q_OBJECT
public:
    using TImplements::TImplements;
    void AfterDelete() override { ++afterDelete; }
    void SizeChanged() override { ++sizeChanged; }
    void ContentChanged() override { ++contentChanged; }
    int afterDelete = 0, sizeChanged = 0, contentChanged = 0;
};

class TFormRoot : public TImplements<TPanel, IWebChangeNotifier, IWebUndoBufferProvider, IWebUndoSelection, IWebBand,
                                     IDesignWebLoader, IWebDesigner> {
    Q_OBJECT
public:
    explicit TFormRoot(QObject* host) : TImplements(host) {}

    // Makes the control without putting it into a container, which is left to the caller. An
    // unknown id gives null.
    TWebControl* CreateControl(TWebCreatingEnv& env) override {
        switch (env.header.type_id) {
            case kPlainType: return new TPlainControl(this);
            case kEditType: return new TEditControl(this);
            case kPanelType: return new TPanel(this);
            default: return nullptr;
        }
    }

    void SizeChanged() override { ++sizeChanged; }
    void ContentChanged() override { ++contentChanged; }
    TUndoBuffer* GetUndoBuffer() override { return undo.get(); }
    void AddSelectionUndo() override { ++selectionUndo; }
    // Context and snapshots are stubs, so nothing about the designer's state is carried through
    // them.
    int32_t GetContext() override { return 0; }
    void SetContext(int32_t) override {}
    void GetSnapshot(TByteDynArray&) override {}
    void SetSnapshot(const TByteDynArray&) override {}
    void GetSelection(TSelectionDynArray& items) override { items = selection.GetItems(); }
    void SetSelection(const TSelectionDynArray& items) override { selection.SetItems(items); }
    TWebSelection* DesignerSelection() override { return &selection; }

    template <class T = TPlainControl>
    T* Add(TWebControlContainer* into, const TRect2D& bounds = {}) {
        // The root is the constructor argument whatever the container; AddItem is what puts the
        // control into it. The returned pointer is borrowed.
        auto* c = new T(this);
        c->SetBounds(bounds);
        into->AddItem(c);
        return c;
    }

    // Running totals that are not reset here, so a test notes the value before a step and checks
    // the difference.
    int sizeChanged = 0, contentChanged = 0, selectionUndo = 0;
    std::unique_ptr<TUndoBuffer> undo = std::make_unique<TUndoBuffer>();
    TWebSelection selection;
};

}  // namespace kiv::test
