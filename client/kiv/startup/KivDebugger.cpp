/*
 * Connects the program to a debugger through the component that the kernel supplies. StartDebugger
 * fetches it, initialises it, and then uses the address and the node id from the command line,
 * each of which may be absent.
 */
#include "kiv/startup/KivDebugger.h"

#include "kiv/startup/cvar.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/modules/debugger_intf.h"

namespace kiv {

bool IsDebuggerMode() { return HasCommandLineOption("--debugger"); }

void GetDebuggerAddress(std::string& address) { GetCommandLineValue("--debugger", "", address); }

void StartDebugger(IKivoraKernel* kernel) {
    ComPtr<IDebuggerDirector> director;
    kernel->GetComponent("debugger_director", IDebuggerDirector::IID, reinterpret_cast<void**>(director.Put()));
    // The kernel raises for a component it cannot give; a nil answer all the same is no director.
    if (!director) throw Exception("Компонент debugger_director не поддерживает указанный интерфейс");
    std::string address;
    GetDebuggerAddress(address);
    director->Initialize();
    if (!address.empty()) {
        // Splits at the first colon: "localhost:5000" gives host "localhost" and port 5000.
        // Everything after that colon has to convert to an integer.
        const size_t colon = address.find(':');
        if (colon == std::string::npos) throw EConvertError("'" + address + "' is not a valid integer value");
        const std::string host = AnsiNameBytes(address.substr(0, colon));
        const int32_t port = ConvertInteger(address.substr(colon + 1));
        director->Connect(host, port, database.name.strVal);
    }
    // Independent of the address: a node is passed on even when no connection was asked for.
    if (HasCommandLineOption("--debugnode")) {
        std::string node;
        GetCommandLineValue("--debugnode", "", node);
        director->DebugNode(ConvertFloat(node));
    }
}

}  // namespace kiv
