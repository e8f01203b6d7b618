// Undo actions for the designers' undo buffer over published properties: one restores any
// property by name, one the font of a control together with its "ParentFont" flag. A designer
// makes the action just before it changes the property, so the action holds the old value; the
// value that undo replaces is taken at the first undo and serves redo.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>
#include <string>

#include "rtl/intf/ComBase.h"
#include "rtl/tools/undo/UndoSupport.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

// A value kept by the property's kind: an object reference, an interface, or a variant.
struct TPropUndoValue {
    TTypeKind kind = tkUnknown;
    QVariant value;
    ComPtr<IUnknown> intf;
    QPointer<QObject> object;
};

class TObjectPropUndoAction : public TUndoAction {
public:
    // Takes the property's current value; a name the object does not publish raises
    // EPropertyError.
    TObjectPropUndoAction(const std::string& APropName, QObject* AnObject);
    void Undo() override;
    void Redo() override;

private:
    QPointer<QObject> obj;
    std::string prop_name;
    TPropUndoValue undo_value;
    TPropUndoValue redo_value;
    bool redo_assigned = false;
};

class TWinFontPropUndoAction : public TUndoAction {
public:
    // Takes the published "Font" and "ParentFont" when the object has them.
    explicit TWinFontPropUndoAction(QObject* AnObject);
    void Undo() override;
    void Redo() override;

private:
    struct TState {
        std::optional<QFont> font;
        bool parent = false;
    };
    TState Capture() const;
    void Restore(const TState& state);

    QPointer<QObject> obj;
    TState undo_state;
    TState redo_state;
    bool redo_assigned = false;
};

}  // namespace kiv
