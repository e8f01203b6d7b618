// The web form's undo history: the band (the designer's form or band), the maker of the model's
// undo actions, the buffer with its editing contexts and deferred freeing of removed controls,
// and the undo actions of the web control model.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/core/web/WebSelection.h"
#include "rtl/intf/ComBase.h"
#include "rtl/tools/undo/UndoSupport.h"

namespace kiv {

class TWebControl;
class TWebFont;

using TByteDynArray = std::vector<uint8_t>;

// The designer's form or band.
class IWebBand : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{76D600C1-824A-43E2-825C-092F006AE1DF}");
    virtual int32_t GetContext() = 0;
    virtual void SetContext(int32_t context) = 0;
    virtual void GetSnapshot(TByteDynArray& bytes) = 0;
    virtual void SetSnapshot(const TByteDynArray& bytes) = 0;
    virtual void GetSelection(TSelectionDynArray& items) = 0;
    virtual void SetSelection(const TSelectionDynArray& items) = 0;

protected:
    ~IWebBand() = default;
};

// Makes the undo actions the control model records: each is made before its change happens.
class IWebUndoActions {
public:
    // A control about to move within its container.
    virtual std::unique_ptr<TUndoAction> ShiftAction(TWebControl* control) = 0;
    // A control about to move to another container.
    virtual std::unique_ptr<TUndoAction> MoveAction(TWebControl* control) = 0;
    // A control just pasted or created.
    virtual std::unique_ptr<TUndoAction> DropAction(TWebControl* control) = 0;
    // A control about to be taken from its container.
    virtual std::unique_ptr<TUndoAction> DeleteAction(TWebControl* control) = 0;
    // A font about to change.
    virtual std::unique_ptr<TUndoAction> FontAction(TWebFont* font) = 0;

protected:
    ~IWebUndoActions() = default;
};

// The maker the model records with: this unit's own (WebUndoActionsMaker) unless another is set;
// setting nil goes back to this unit's own.
void SetWebUndoActions(IWebUndoActions* actions) noexcept;
IWebUndoActions* WebUndoActions() noexcept;
// Inserts the action made by make into buffer (nothing without buffer).
template <class Make>
void InsertWebUndoAction(TUndoBuffer* buffer, Make make);

}  // namespace kiv

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

class TWebControlContainer;

// The designer's undo buffer of one web form. An action's context is the band's editing context
// it was made in (WebActionContext).
class TWebUndoBuffer : public TUndoBuffer {
public:
    explicit TWebUndoBuffer(IWebBand* band);
    ~TWebUndoBuffer() override;

    // Frees the listed components nobody references any more, then every action.
    void Cleanup() override;
    // Switches the band to the action's context when it is elsewhere; true when it had to.
    bool ActivateContext(TUndoAction* action) override;
    void InsertAction(std::unique_ptr<TUndoAction> action) override;
    // The interface references of a web control or server-task component; -1 for anything else.
    int GetComponentRefCount(QObject* component) override;
    // Takes the component from its owner; freed by a later Cleanup once nobody references it.
    void addToDelete(QObject* component) override;
    // Ignored while an undo or redo runs.
    void Undo() override;
    void Redo() override;

    bool InProgress() const noexcept { return m_InProgress; }
    TUndoAction* LastAction() const noexcept { return CurrentAction; }
    IWebBand* Band() const noexcept { return m_band.Get(); }
    // The components waiting to be freed.
    int PendingCount() const noexcept { return static_cast<int>(fToDelete.size()); }

private:
    template <class Step>
    void Guarded(Step step);

    ComPtr<IWebBand> m_band;
    bool m_InProgress = false;
    std::vector<std::unique_ptr<QObject>> fToDelete;
};

int32_t WebActionContext(const TUndoAction& action) noexcept;
void SetWebActionContext(TUndoAction& action, int32_t context) noexcept;

// A control moved within its container; made before the move.
class TShiftWebControlUndoAction : public TUndoAction {
public:
    explicit TShiftWebControlUndoAction(TWebControl* control);
    void Undo() override;
    void Redo() override;

private:
    TWebControl* control;
    TWebControlContainer* parent;
    int undo_index;
    int redo_index = -1;
    bool redo_assigned = false;
};

// A control moved to another container; made before it leaves the old one.
class TMoveWebControlUndoAction : public TUndoAction {
public:
    explicit TMoveWebControlUndoAction(TWebControl* control);
    void Undo() override;
    void Redo() override;

private:
    TWebControl* control;
    TWebControlContainer* undo_parent;
    int undo_index;
    TWebControlContainer* redo_parent = nullptr;
    int redo_index = -1;
    bool redo_assigned = false;
};

// A control taken from its container; made before it is detached. While the delete is in effect
// the action keeps the control, which dies with the action (or later, once unreferenced).
class TDeleteWebControlUndoAction : public TUndoAction {
public:
    explicit TDeleteWebControlUndoAction(TWebControl* control);
    ~TDeleteWebControlUndoAction() override;
    void Undo() override;
    void Redo() override;

private:
    TWebControl* m_control;
    TWebControlContainer* m_parent;
    int m_index;
    bool m_deleted = true;
};

// A control pasted or created; made after it was inserted. Undone, it is removed, and dies with
// the action as a deleted one does.
class TDropWebControlUndoAction : public TUndoAction {
public:
    explicit TDropWebControlUndoAction(TWebControl* control) : control(control) {}
    ~TDropWebControlUndoAction() override;
    void Undo() override;
    void Redo() override;

private:
    TWebControl* control;
    TWebControlContainer* parent = nullptr;
    int index = -1;
    bool deleted = false;
    bool redo_assigned = false;
};

class TSelectionUndoAction : public TUndoAction {
public:
    explicit TSelectionUndoAction(IWebBand* form);
    void Undo() override;
    void Redo() override;

private:
    ComPtr<IWebBand> form;
    TSelectionDynArray undo_selection;
    TSelectionDynArray redo_selection;
    bool redo_assigned = false;
};

class TWebBandSnapshotUndoAction : public TUndoAction {
public:
    explicit TWebBandSnapshotUndoAction(IWebBand* band);
    void Undo() override;
    void Redo() override;
    void UpdateRedo();

private:
    ComPtr<IWebBand> m_band;
    bool redo_assigned = false;
    TByteDynArray m_undoSnapshot;
    TByteDynArray m_redoSnapshot;
};

class TWebFontUndoAction : public TUndoAction {
public:
    explicit TWebFontUndoAction(TWebFont* font);
    void Undo() override;
    void Redo() override;

private:
    TWebFont* _font;
    bool _redo_assigned = false;
    TByteDynArray _undoFont;
    TByteDynArray _redoFont;
};

// The maker of the model's actions over the classes above.
IWebUndoActions& WebUndoActionsMaker() noexcept;

template <class Make>
void InsertWebUndoAction(TUndoBuffer* buffer, Make make) {
    if (!buffer) return;
    IWebUndoActions* actions = WebUndoActions();
    KIV_ASSERT_MSG(actions, "no maker of web undo actions is registered");
    buffer->InsertAction(make(*actions));
}
}  // namespace kiv
