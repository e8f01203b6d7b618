// The interface through which a module describes the tags of its node content, so that the XML
// export can name them.
#pragma once

#include <cstdint>

#include "rtl/intf/ComBase.h"

namespace kiv {

class TXtd;

class ITagDefinitor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{C8F6E0B7-97E9-4931-9184-E5C9392DA1DB}");
    // Creates the namespaces and tag definitions of the type in XTagDefs and sets its Root.
    virtual void DefineTags(int32_t TypeID, TXtd& XTagDefs) = 0;

protected:
    ~ITagDefinitor() = default;
};

}  // namespace kiv
