// The argument settings of an expression function: an inspectable object that the function's
// host describes (its class is named in the function's info) and that travels as bytes in the
// function element.
#pragma once

#include <string>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/script/UniExprTypes.h"

namespace kiv {

class TTaggedReader;
class TTaggedWriter;

class TUniFunctionArgs : public TInspectableObject {
    Q_OBJECT
public:
    using TInspectableObject::TInspectableObject;

    virtual void Load(TTaggedReader&) {}
    virtual void Store(TTaggedWriter&) {}
    virtual std::string AsString() { return {}; }
};

}  // namespace kiv
