// The script debugger. Declarations only: the code that implements an interface declares its
// operations in slot order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class IDebuggerDirector;
class INodeScriptProvider;
class IDebuggerController;
class IDebuggedVelmora;

enum TDebuggedVelmoraState : int32_t {
    djsDisconnected,
    djsInitializing,
    djsIdle,
    djsExecuting,
    djsInterrupted,
    djsFinalizing
};
enum TVelmoraNotificationAspect : int32_t { jnaAddBreakpoint, jnaDeleteBreakpoint, jnaStateChanged };
// The script debugger's director, a component of a module outside this program. Of its 11
// operations the client calls these three, the first slots: the debugger start hands it the
// connection parameters of the debugger and the node to debug.
class IDebuggerDirector : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{198DCB88-A04E-4198-B7ED-EFC0D7AB5E41}");
    virtual void Initialize() = 0;
    // host: narrow, code page 1251; database: the "database.name" value.
    virtual void Connect(const std::string& host, int32_t port, const std::string& database) = 0;
    virtual void DebugNode(double nodeId) = 0;

protected:
    ~IDebuggerDirector() = default;
};
KIV_INTERFACE(INodeScriptProvider, IUnknown, "{FDBCB6BB-775F-42BB-891C-CE8AF15F8D37}");  // 2
KIV_INTERFACE(IDebuggerController, IUnknown, "{AD660987-922D-4E6D-8E24-9EB1AE4DD50B}");  // 6
KIV_INTERFACE(IDebuggedVelmora, IUnknown, "{A382F4C7-00E9-4FB1-B7BC-B0736269B85D}");     // 15

}  // namespace kiv
