// Helpers that ask components (QObjects that answer interfaces) for kernel contracts: the node ids
// a drag source carries and the warnings an object reports.
#pragma once

#include <QObject>
#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// A QObject that answers interfaces without being a TComponentWithInterface (a control over a
// widget class, whose several interfaces leave no single IUnknown base) names the one it answers
// through.
class IObjectUnknownAnchor {
public:
    virtual IUnknown* ObjectIUnknown() = 0;

protected:
    ~IObjectUnknownAnchor() = default;
};

// The IUnknown through which a component answers interfaces; nil for nil and for a plain QObject.
// A component that implements several interfaces has several IUnknown bases: the one of
// TComponentWithInterface is taken first, then the one an anchor names.
IUnknown* ObjectUnknown(QObject* obj);

// The interface T of a component that answers interfaces; nil for nil, for a plain QObject and
// for one that lacks T.
template <class T>
ComPtr<T> QueryObject(QObject* obj) {
    IUnknown* unknown = ObjectUnknown(obj);
    return unknown ? ComPtr<IUnknown>(unknown).As<T>() : ComPtr<T>();
}

// The node ids of a drag source that implements IDragNodeIDContainer; false for nil and for any
// other object.
bool TryGetDragNodeIDContainerNodes(QObject* obj, TNodeIDDynArray& ids);

// Empty unless obj implements ICheckForWarnings and reports a warning; then the class name, the
// object's name as "(name):", and the warning after a blank, or each of several warnings after
// "\r\n\t".
std::string CheckForWarningsAndFormatReport(QObject* obj);

}  // namespace kiv
