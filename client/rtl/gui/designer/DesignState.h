// Components in the form designer: the design state of a component tree, and which events of a
// designed form's controls the designer takes before the controls see them. A component's owner
// is its parent.
#pragma once

#include <QEvent>
#include <QObject>

namespace kiv {

// Put the component and every component it owns, at any depth, into or out of the design state.
void ActivateDisign(QObject* component);
void DeactivateDisign(QObject* component);
bool IsDesigning(const QObject* component);

// Whether the form designer takes the event: never for a control whose owner is no IFormDesigner;
// a mouse event (press, release, double click, move, wheel) over a child widget is left to that
// child; any other event the designer decides.
bool IsFormDesigerMsg(QObject* control, QEvent& message);

}  // namespace kiv
