#include "rtl/core/web/WebUndoBuffer.h"

#include <algorithm>
#include <cstdint>

#include "rtl/core/web/WebControl.h"
#include "rtl/core/web/WebFont.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr const char* kSource = "client/rtl/core/WebUndoBuffer";

class TWebUndoActionsMaker : public IWebUndoActions {
public:
    std::unique_ptr<TUndoAction> ShiftAction(TWebControl* control) override {
        return std::make_unique<TShiftWebControlUndoAction>(control);
    }
    std::unique_ptr<TUndoAction> MoveAction(TWebControl* control) override {
        return std::make_unique<TMoveWebControlUndoAction>(control);
    }
    std::unique_ptr<TUndoAction> DropAction(TWebControl* control) override {
        return std::make_unique<TDropWebControlUndoAction>(control);
    }
    std::unique_ptr<TUndoAction> DeleteAction(TWebControl* control) override {
        return std::make_unique<TDeleteWebControlUndoAction>(control);
    }
    std::unique_ptr<TUndoAction> FontAction(TWebFont* font) override {
        return std::make_unique<TWebFontUndoAction>(font);
    }
};

TWebUndoActionsMaker gMaker;
IWebUndoActions* gActions = nullptr;

TWebControlContainer* RequiredParent(TWebControl* control) {
    TWebControlContainer* parent = control->Parent();
    KIV_ASSERT_MSG(parent, std::string(kSource) + ": the control has no container");
    return parent;
}

int RequiredIndex(TWebControlContainer* parent, TWebControl* control) {
    const int index = parent->Items().IndexOf(control);
    KIV_ASSERT_MSG(index >= 0, std::string(kSource) + ": the control is not in its container");
    return index;
}

// A removed control dies with the last action that could bring it back: at once, or through the
// buffer's list while interface references to it remain.
void FreeRemoved(TUndoAction& action, TWebControl* control) noexcept {
    try {
        control->ExplicitCleanup();
        TUndoBuffer* buffer = action.UndoBuffer;
        if (buffer && buffer->GetComponentRefCount(control) > 0)
            buffer->addToDelete(control);
        else
            delete control;
    } catch (const std::exception& e) {
        PutException(e);
    }
}

TByteDynArray FontBytes(const TWebFont& font) {
    TMemoryTaggedWriter writer;
    font.Store(writer);
    return writer.ToByteArray();
}

void LoadFont(TWebFont& font, const TByteDynArray& bytes) {
    font.SetDefaults();
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    font.Load(reader);
}

}  // namespace

void SetWebUndoActions(IWebUndoActions* actions) noexcept { gActions = actions; }
IWebUndoActions* WebUndoActions() noexcept { return gActions ? gActions : &gMaker; }
IWebUndoActions& WebUndoActionsMaker() noexcept { return gMaker; }

int32_t WebActionContext(const TUndoAction& action) noexcept {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(action.context));
}

void SetWebActionContext(TUndoAction& action, int32_t context) noexcept {
    action.context = reinterpret_cast<const void*>(static_cast<intptr_t>(context));
}

// ---------------------------------------------------------------------------------------------

TWebUndoBuffer::TWebUndoBuffer(IWebBand* band) : m_band(band) {}

TWebUndoBuffer::~TWebUndoBuffer() {
    // The actions go first, while this buffer can still take their removed controls; then every
    // control left in the list.
    try {
        TUndoBuffer::Cleanup();
    } catch (const std::exception& e) {
        PutException(e);
    }
    fToDelete.clear();
}

void TWebUndoBuffer::Cleanup() {
    for (size_t i = fToDelete.size(); i-- > 0;) {
        if (GetComponentRefCount(fToDelete[i].get()) <= 0) fToDelete.erase(fToDelete.begin() + i);
    }
    TUndoBuffer::Cleanup();
}

bool TWebUndoBuffer::ActivateContext(TUndoAction* action) {
    const int32_t context = WebActionContext(*action);
    if (!m_band || m_band->GetContext() == context) return false;
    m_band->SetContext(context);
    return true;
}

void TWebUndoBuffer::InsertAction(std::unique_ptr<TUndoAction> action) {
    TUndoAction* inserted = action.get();
    const bool skipped = CurrentAction && CurrentAction->skipNextAction;
    TUndoBuffer::InsertAction(std::move(action));
    if (!skipped) inserted->UndoBuffer = this;
}

int TWebUndoBuffer::GetComponentRefCount(QObject* component) {
    if (auto* control = qobject_cast<TWebControl*>(component)) return control->GetRefCount();
    if (component && component->inherits("kiv::TServerTaskComponent"))
        return qobject_cast<TComponentWithInterface*>(component)->RefCount();
    return -1;
}

void TWebUndoBuffer::addToDelete(QObject* component) {
    if (!component) return;
    auto listed = [component](const std::unique_ptr<QObject>& c) { return c.get() == component; };
    if (std::any_of(fToDelete.begin(), fToDelete.end(), listed)) return;
    component->setParent(nullptr);
    fToDelete.emplace_back(component);
}

template <class Step>
void TWebUndoBuffer::Guarded(Step step) {
    if (m_InProgress) return;
    m_InProgress = true;
    try {
        step();
    } catch (...) {
        m_InProgress = false;
        throw;
    }
    m_InProgress = false;
}

void TWebUndoBuffer::Undo() {
    Guarded([this] { TUndoBuffer::Undo(); });
}

void TWebUndoBuffer::Redo() {
    Guarded([this] { TUndoBuffer::Redo(); });
}

// ---------------------------------------------------------------------------------------------

TShiftWebControlUndoAction::TShiftWebControlUndoAction(TWebControl* control)
    : control(control), parent(RequiredParent(control)), undo_index(parent->Items().IndexOf(control)) {}

void TShiftWebControlUndoAction::Undo() {
    if (!redo_assigned) {
        redo_index = RequiredIndex(parent, control);
        redo_assigned = true;
    }
    parent->Items().Move(redo_index, undo_index);
}

void TShiftWebControlUndoAction::Redo() { parent->Items().Move(undo_index, redo_index); }

TMoveWebControlUndoAction::TMoveWebControlUndoAction(TWebControl* control)
    : control(control), undo_parent(RequiredParent(control)), undo_index(RequiredIndex(undo_parent, control)) {}

void TMoveWebControlUndoAction::Undo() {
    redo_parent = RequiredParent(control);
    redo_index = RequiredIndex(redo_parent, control);
    redo_assigned = true;
    redo_parent->DetachItem(control);
    undo_parent->InsertItem(undo_index, control);
}

void TMoveWebControlUndoAction::Redo() {
    if (TWebControlContainer* current = control->Parent()) current->DetachItem(control);
    redo_parent->InsertItem(redo_index, control);
}

TDeleteWebControlUndoAction::TDeleteWebControlUndoAction(TWebControl* control)
    : m_control(control), m_parent(control->Parent()), m_index(m_parent ? m_parent->Items().IndexOf(control) : -1) {}

TDeleteWebControlUndoAction::~TDeleteWebControlUndoAction() {
    if (m_deleted) FreeRemoved(*this, m_control);
}

// A control deleted without a container has nowhere to go back to: only its state changes.
void TDeleteWebControlUndoAction::Undo() {
    m_deleted = false;
    if (m_parent) m_parent->InsertItem(m_index, m_control);
}

void TDeleteWebControlUndoAction::Redo() {
    m_deleted = true;
    if (m_parent) m_parent->DetachItem(m_control);
}

TDropWebControlUndoAction::~TDropWebControlUndoAction() {
    if (deleted) FreeRemoved(*this, control);
}

void TDropWebControlUndoAction::Undo() {
    if (!redo_assigned) {
        parent = RequiredParent(control);
        index = RequiredIndex(parent, control);
        redo_assigned = true;
    }
    deleted = true;
    parent->DetachItem(control);
}

void TDropWebControlUndoAction::Redo() {
    deleted = false;
    parent->InsertItem(index, control);
}

TSelectionUndoAction::TSelectionUndoAction(IWebBand* form) : form(form) { form->GetSelection(undo_selection); }

void TSelectionUndoAction::Undo() {
    if (!redo_assigned) {
        form->GetSelection(redo_selection);
        redo_assigned = true;
    }
    form->SetSelection(undo_selection);
}

void TSelectionUndoAction::Redo() { form->SetSelection(redo_selection); }

TWebBandSnapshotUndoAction::TWebBandSnapshotUndoAction(IWebBand* band) : m_band(band) {
    band->GetSnapshot(m_undoSnapshot);
}

void TWebBandSnapshotUndoAction::UpdateRedo() {
    if (redo_assigned) return;
    m_band->GetSnapshot(m_redoSnapshot);
    redo_assigned = true;
}

void TWebBandSnapshotUndoAction::Undo() {
    UpdateRedo();
    m_band->SetSnapshot(m_undoSnapshot);
}

void TWebBandSnapshotUndoAction::Redo() { m_band->SetSnapshot(m_redoSnapshot); }

TWebFontUndoAction::TWebFontUndoAction(TWebFont* font) : _font(font), _undoFont(FontBytes(*font)) {}

void TWebFontUndoAction::Undo() {
    if (!_redo_assigned) {
        _redoFont = FontBytes(*_font);
        _redo_assigned = true;
    }
    LoadFont(*_font, _undoFont);
}

void TWebFontUndoAction::Redo() { LoadFont(*_font, _redoFont); }

}  // namespace kiv
