// Between client processes of one user: the application identity and the crossover.
//
// Every client owns a crossover endpoint: a local socket in the user's private runtime folder,
// named by its class name (a fixed prefix and the MD5 of the process's command line) and its
// process id, so that the clients started the same way are found by name. The endpoint answers
// - the identity query: whether the process still has the default identity, so that among
//   clients started with one command line the first keeps the default and every later one takes
//   an identity of its own (its windows then group apart in the task bar);
// - the crossover message: a client started with "--crossover" hands its start over to a running
//   client of the same program and server, which shows the node (or opens its designer at a data
//   source, or activates a handed-over link); the new process then ends;
// - the raise request: brings to the front the window whose handle a crossover reply gave, since
//   here a process cannot raise another one's window itself.
// Every peer is checked to run as this process's user; one of another user is closed unanswered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/startup/CrossoverMessage.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"

class QWidget;

namespace kiv {

inline constexpr char kCrossoverClassPrefix[] = "Norvel.Quorvel.Client.WithCmdlineHash";
inline constexpr char kUniqueIdentityPrefix[] = "Norvane.Quorvel.Client.Uniq";

// The messages an endpoint answers.
inline constexpr uint32_t WM_COPYDATA = 0x004A;
inline constexpr uint32_t WM_IDENTITY_QUERY = 0x0401;  // WM_USER + 1
inline constexpr uint32_t WM_RAISE_WINDOW = 0x0402;    // the parameter: a window handle of a reply
// dwData of a crossover message.
inline constexpr uintptr_t kCrossoverData = 1;
// Replies to a crossover message besides a window handle.
inline constexpr intptr_t kCrossoverRefused = 0;
inline constexpr intptr_t kCrossoverAccepted = 2;
// How long a sender waits for each endpoint.
inline constexpr int kIdentityQueryTimeoutMs = 1000;
inline constexpr int kCrossoverTimeoutMs = 2000;

// The command line as hashed: the resolved path of the running program and the arguments, joined
// by zero bytes, so that a start through a link to the program counts as the same.
std::string CanonicalCommandLine(const std::string& program, const std::vector<std::string>& args);
// kCrossoverClassPrefix and the 32 lower-case hexadecimal digits of the MD5 of the command line.
std::string CrossoverClassName(const std::string& canonicalCommandLine);
// Of this process.
std::string OwnCrossoverClassName();
// The name of a process's endpoint: its class name, "." and its process id.
std::string CrossoverEndpointName(const std::string& className, int64_t pid);

// The process's own identity; empty while it has the default one. Setting it logs
// "SetCurrentProcessExplicitAppUserModelID = " and the identity, and makes it the desktop file
// name of the application, which names its windows' class; an empty text goes back to the default.
std::string GetExplicitAppUserModelID();
void SetExplicitAppUserModelID(const std::string& id);

// The variable that holds the start-up's kernel (empty before the kernel exists and after it is
// finalised); read at each message. Nil: no kernel.
void SetCrossoverKernel(const ComPtr<IKivoraKernel>* kernel);
// Brings a window to the front; false when the window system refused. By default the window is
// raised and activated (best effort under Wayland, where only the compositor decides).
using TRaiseWidget = std::function<bool(QWidget*)>;
void SetCrossoverRaiseHandler(TRaiseWidget handler);

// The endpoint's answer to one message (for WM_COPYDATA, param is dwData and data the bytes).
intptr_t CrossoverWindowProc(uint32_t message, uintptr_t param, const std::string& data);

// The designer locator of the module that serves the node's type: "forms" for 11 and 24, "reports"
// for 15; nil for another type or a module that does not answer.
ComPtr<IDesignDatasourceLocator> FindDatasourceLocator(IKivoraKernel* kernel, const TKivNodeInfo& info);

// Makes this process's endpoint, served on the GUI thread's event loop. Raises LastError when it
// cannot be made.
void CreateCrossoverWindow();
// Removes it (at the end of the process, and between tests).
void DestroyCrossoverWindow();

// One message to the endpoint of that name in the runtime folder; false when it could not be
// delivered and answered within timeoutMs (stale says the endpoint's process is gone: its socket
// is then removed).
bool SendToCrossoverWindow(const std::string& endpoint, uint32_t message, uintptr_t param, const std::string& data,
                           int timeoutMs, intptr_t& reply, bool& stale);

// Stage 25: looks for a client of the same command line that kept the default identity, makes
// this process's endpoint, and takes an identity of its own when one was found. Errors are logged
// and the start goes on.
void SetupApplicationIdentity();
// Stage 25 with "--crossover" and "--server": offers the start to every running client; true when
// one accepted (the process then ends). Errors are logged and the start goes on.
bool SendCrossover();
// Offers the message to every endpoint; true at the first that accepts.
bool BroadcastCrossover(const std::vector<uint8_t>& message);
bool HandOverToRunningClient();

}  // namespace kiv
