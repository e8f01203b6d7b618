/*
 * Walks the QObject parent chain upwards to find a message panel, and the child tree downwards to
 * detach components, owned ones before their owner.
 */
#include "rtl/script/ScriptComponents.h"

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

bool FindMessagesPanelProvider(QObject* component, ComPtr<IMessagesPanelProvider>& provider) {
    for (QObject* c = component; c; c = c->parent()) {
        provider = QueryObject<IMessagesPanelProvider>(c);
        if (provider) return true;
    }
    return false;
}

void DetachComponentFromScript(IScriptFramework* framework, QObject* component) {
    KIV_ASSERT(framework && component);
    for (QObject* child : component->children()) {
        // Skips the whole subtree. The test covers children only, so the component first passed in
        // is detached even if it implements the interface.
        if (QueryObject<ICustomDetachableObject>(child)) continue;
        if (child->children().isEmpty())
            framework->DetachComponent(child);
        else
            DetachComponentFromScript(framework, child);
    }
    framework->DetachComponent(component);
}

}  // namespace kiv
