/*
 * Keeps the design state as a property set on a component and its whole child tree, and decides
 * whether a control's event goes to the designer that owns it. A child added after ActivateDisign
 * carries no mark until the tree is activated again.
 */
#include "rtl/gui/designer/DesignState.h"

#include <QSinglePointEvent>
#include <QWidget>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/modules/fd_intf.h"

namespace kiv {

namespace {

// A dynamic property, so that any component can carry the state and it goes with the component.
constexpr const char* kDesigningProperty = "kiv_designing";

void SetDesigning(QObject* component, bool designing) {
    if (!component) return;
    component->setProperty(kDesigningProperty, designing);
    for (QObject* owned : component->children()) SetDesigning(owned, designing);
}

bool IsMouseEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: return true;
        default: return false;
    }
}

}  // namespace

void ActivateDisign(QObject* component) { SetDesigning(component, true); }

void DeactivateDisign(QObject* component) { SetDesigning(component, false); }

// A component never marked has no such property, and the invalid value reads as false.
bool IsDesigning(const QObject* component) { return component && component->property(kDesigningProperty).toBool(); }

bool IsFormDesigerMsg(QObject* control, QEvent& message) {
    if (!control) return false;
    ComPtr<IFormDesigner> designer = QueryObject<IFormDesigner>(control->parent());
    if (!designer) return false;
    if (IsMouseEvent(message.type())) {
        auto* widget = qobject_cast<QWidget*>(control);
        // The cast holds because IsMouseEvent lets through only types whose events derive from
        // QSinglePointEvent; a type added there must do so too. The position is relative to the
        // control, as childAt expects.
        auto& pointEvent = static_cast<QSinglePointEvent&>(message);
        if (widget && widget->childAt(pointEvent.position().toPoint())) return false;
    }
    return designer->IsDesignMsg(control, message);
}

}  // namespace kiv
