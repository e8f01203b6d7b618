#include "rtl/script/ScriptComponents.h"

#include "rtl/tools/ZvSystem.h"

namespace kiv {

namespace {

// The interface I of a component that answers interfaces; nil otherwise. A component of the
// interfaced base is asked through that base's IUnknown, which stays unambiguous when a
// descendant adds interfaces.
template <class I>
ComPtr<I> ComponentIntf(QObject* object) {
    IUnknown* unknown = nullptr;
    if (auto* component = dynamic_cast<TComponentWithInterface*>(object))
        unknown = static_cast<IUnknown*>(component);
    else
        unknown = dynamic_cast<IUnknown*>(object);
    if (!unknown) return nullptr;
    ComPtr<I> r;
    unknown->QueryInterface(I::IID, reinterpret_cast<void**>(r.Put()));
    return r;
}

}  // namespace

bool FindMessagesPanelProvider(QObject* component, ComPtr<IMessagesPanelProvider>& provider) {
    for (QObject* c = component; c; c = c->parent()) {
        provider = ComponentIntf<IMessagesPanelProvider>(c);
        if (provider) return true;
    }
    return false;
}

void DetachComponentFromScript(IScriptFramework* framework, QObject* component) {
    KIV_ASSERT(framework && component);
    for (QObject* child : component->children()) {
        if (ComponentIntf<ICustomDetachableObject>(child)) continue;
        if (child->children().isEmpty())
            framework->DetachComponent(child);
        else
            DetachComponentFromScript(framework, child);
    }
    framework->DetachComponent(component);
}

}  // namespace kiv
