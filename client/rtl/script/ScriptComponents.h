// Components as the script engine's frameworks see them: the owner that shows a component's
// messages, and the detaching of a component tree from a framework. A component is a QObject;
// its owner is its parent.
#pragma once

#include <QObject>

#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/script/script_intf.h"

namespace kiv {

// The first of the component and its owners upwards that implements IMessagesPanelProvider.
bool FindMessagesPanelProvider(QObject* component, ComPtr<IMessagesPanelProvider>& provider);

// Detaches, in order, every component the given one owns (one that owns components the same way,
// depth first), skipping those that implement ICustomDetachableObject with all they own; the given
// component last.
void DetachComponentFromScript(IScriptFramework* framework, QObject* component);

}  // namespace kiv
