// The scheme designer: binding hosts, libraries, primitives, layers and shortcuts. Declarations
// only: the code that implements an interface declares its operations in slot order (the comment
// gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class ISchBindHost;
class IBindingCollection;
class IObjectBrowserHostEx;
class ISchemesServices;
class ILibraryHost;
class IStyleLibraryhost;
class IPrimitiveHost;
class ILayersHost;
class ICustomShorcutsProvider;

// One object of a scheme with its stored parts; they go with it.
class TSchObj {
public:
    virtual ~TSchObj() = default;

    std::vector<uint8_t> ShapeContent;
    std::vector<uint8_t> Points;
    std::vector<uint8_t> Elements;
};
using TSchCont = std::vector<TSchObj*>;
struct TSchConflict {
    TSchObj* SchObj = nullptr;
    double TopBlockID = 0;
    bool Flag = false;
    bool AllowSolve = false;
    double LastModifUser = 0;
    double LastModifTime = 0;
    int32_t Operation = 0;
    double ShapeID = 0;
    int32_t ShapeTypeTag = 0;
    double ConflictID = 0;
};
using TSchConflicts = std::vector<TSchConflict>;
KIV_INTERFACE(ISchBindHost, IUnknown, "{B1DD65EF-9B69-4410-982B-D61034C08F2C}");          // 7
KIV_INTERFACE(IBindingCollection, IUnknown, "{D002AAB7-BC16-430A-B7DB-BCC2786EF3A5}");    // 4
KIV_INTERFACE(IObjectBrowserHostEx, IUnknown, "{FE70E441-B404-4196-BADF-C6E3A6566D06}");  // 2
KIV_INTERFACE(ISchemesServices, IUnknown, "{D8124FD0-183E-497D-AC12-BC52CE31CFD9}");      // 7
KIV_INTERFACE(ILibraryHost, IUnknown, "{B3A1B5E2-07E8-4F02-A595-C1676D2A4FF3}");          // 5
KIV_INTERFACE(IStyleLibraryhost, IUnknown, "{F4278DA8-CAB3-4AAC-9BA8-17EDCCD52E3E}");     // 7
KIV_INTERFACE(IPrimitiveHost, IUnknown, "{2EE13CC1-8A99-4B42-9D3E-5AE36D603B41}");        // 11
KIV_INTERFACE(ILayersHost, IUnknown, "{1AD104E7-A242-4D06-A3F6-304A369C7329}");           // 17
struct TCustomShortcutDesc {
    int32_t ID = 0;
    uint32_t ShortCut = 0;
};
using TCustomShortcuts = std::vector<TCustomShortcutDesc>;
KIV_INTERFACE(ICustomShorcutsProvider, IUnknown, "{548298E1-DDBB-4309-B243-E4CDC8C7D967}");  // 2

}  // namespace kiv
