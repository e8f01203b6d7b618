/*
 * Swaps a published property's old value with the one that replaced it, reading and writing by
 * name. Each action keeps two states, undo and redo, and after the first Undo it only writes them
 * back in turn. Once the edited object is destroyed, both calls do nothing.
 */
#include "rtl/gui/designer/UndoActions.h"

namespace kiv {

namespace {

constexpr const char* kFont = "Font";
constexpr const char* kParentFont = "ParentFont";

// The kind stored here decides which member holds the value, and WriteValue picks the member by
// that same kind.
TPropUndoValue ReadValue(const QObject* obj, const std::string& name) {
    TPropUndoValue v;
    const TPropInfo info = FindPropInfo(obj, name);
    v.kind = info.Kind;
    if (v.kind == tkClass)
        v.object = GetObjectProp(obj, info);
    else if (v.kind == tkInterface)
        v.intf = ComPtr<IUnknown>(GetInterfaceProp(obj, info));
    else
        v.value = GetPropValue(obj, name);
    return v;
}

void WriteValue(QObject* obj, const std::string& name, const TPropUndoValue& v) {
    if (v.kind == tkClass)
        SetObjectProp(obj, name, v.object.data());
    else if (v.kind == tkInterface)
        SetInterfaceProp(obj, name, v.intf.Get());
    else
        SetPropValue(obj, name, v.value);
}

}  // namespace

TObjectPropUndoAction::TObjectPropUndoAction(const std::string& APropName, QObject* AnObject)
    : obj(AnObject), prop_name(APropName), undo_value(ReadValue(AnObject, APropName)) {}

void TObjectPropUndoAction::Undo() {
    if (!obj) return;
    // Only the first undo reads the value: after a change from 1 to 2, Undo keeps 2 and writes 1,
    // Redo writes 2, and later undos leave the kept 2 alone.
    if (!redo_assigned) {
        redo_value = ReadValue(obj, prop_name);
        redo_assigned = true;
    }
    WriteValue(obj, prop_name, undo_value);
}

void TObjectPropUndoAction::Redo() {
    if (obj && redo_assigned) WriteValue(obj, prop_name, redo_value);
}

TWinFontPropUndoAction::TWinFontPropUndoAction(QObject* AnObject) : obj(AnObject) { undo_state = Capture(); }

TWinFontPropUndoAction::TState TWinFontPropUndoAction::Capture() const {
    TState s;
    if (IsPublishedProp(obj, kFont)) s.font = GetPropValue(obj, kFont).value<QFont>();
    if (IsPublishedProp(obj, kParentFont)) s.parent = GetPropValue(obj, kParentFont).toBool();
    return s;
}

void TWinFontPropUndoAction::Restore(const TState& state) {
    // The flag goes before the font, so that with the flag false the stored font is the last thing
    // written. An object without the flag gets only its font back.
    if (IsPublishedProp(obj, kParentFont)) {
        SetPropValue(obj, kParentFont, state.parent);
        // The parent's font comes back with the flag.
        if (state.parent) return;
    }
    if (state.font && IsPublishedProp(obj, kFont)) SetPropValue(obj, kFont, *state.font);
}

void TWinFontPropUndoAction::Undo() {
    if (!obj) return;
    if (!redo_assigned) {
        redo_state = Capture();
        redo_assigned = true;
    }
    Restore(undo_state);
}

void TWinFontPropUndoAction::Redo() {
    if (obj && redo_assigned) Restore(redo_state);
}

}  // namespace kiv
