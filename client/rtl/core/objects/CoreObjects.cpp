/*
 * Finds the interface a QObject answers through and uses it to collect dragged node ids or format
 * warnings. Both helpers treat an object lacking the contract as an ordinary empty result.
 */
#include "rtl/core/objects/CoreObjects.h"

#include <QMetaObject>
#include <string_view>

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

IUnknown* ObjectUnknown(QObject* obj) {
    if (auto* component = dynamic_cast<TComponentWithInterface*>(obj)) return component;
    if (auto* anchor = dynamic_cast<IObjectUnknownAnchor*>(obj)) return anchor->ObjectIUnknown();
    // With several IUnknown bases this cast is ambiguous and gives null, which is why the two
    // explicit routes come first.
    return dynamic_cast<IUnknown*>(obj);
}

bool TryGetDragNodeIDContainerNodes(QObject* obj, TNodeIDDynArray& ids) {
    ComPtr<IDragNodeIDContainer> container = QueryObject<IDragNodeIDContainer>(obj);
    if (!container) return false;
    // Reached only with a container, so ids keeps its old value on failure.
    ids = container->GetDragNodeIDs();
    return true;
}

std::string CheckForWarningsAndFormatReport(QObject* obj) {
    ComPtr<ICheckForWarnings> check = QueryObject<ICheckForWarnings>(obj);
    if (!check) return {};
    std::vector<std::string> warnings = check->CheckForWarnings();
    if (warnings.empty()) return {};
    // The class's own name, without the namespaces it is declared in.
    std::string_view className = obj->metaObject()->className();
    // "kiv::TGrid" becomes "TGrid"; a name without "::" stays whole.
    if (size_t colon = className.rfind("::"); colon != std::string_view::npos) className.remove_prefix(colon + 2);
    std::string report(className);
    report += "(" + obj->objectName().toStdString() + "):";
    if (warnings.size() == 1) return report + " " + warnings[0];
    for (const std::string& w : warnings) report += "\r\n\t" + w;
    return report;
}

}  // namespace kiv
