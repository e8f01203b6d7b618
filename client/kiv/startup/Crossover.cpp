/*
 * Passes a start request to clients of the same user that already run, over one local socket per
 * process in the runtime folder. On the receiving side a socket notifier leads to AnswerPeers,
 * which reads each waiting request and has CrossoverWindowProc turn it into a 64-bit reply. On the
 * sending side SendToCrossoverWindow makes one exchange per connection; SetupApplicationIdentity
 * uses it to question instances with the same command line, BroadcastCrossover to offer a message
 * to clients in turn. The endpoint, the kernel pointer, the raise handler and the explicit
 * identity are process-wide state, and SetCrossoverKernel has to come before a node or link
 * message can succeed.
 */
#include "kiv/startup/Crossover.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/UrlActivation.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/LocalEndpoint.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// How long the endpoint waits for the message of a peer that connected.
constexpr int kRequestWaitMs = 1000;
// A request: the message (32 bits), its parameter (64 bits), little-endian, then its data; a
// reply: the result (64 bits).
constexpr size_t kRequestHeader = 12;

// Empty stands for the default identity; WM_IDENTITY_QUERY answers from this text.
std::string gExplicitIdentity;
// Address of the caller's pointer, not owned: it is read anew for each message, so a kernel stored
// there later is seen. The ComPtr must stay alive until another address or nil is set.
const ComPtr<IKivoraKernel>* gKernel = nullptr;

// An empty handler makes RaiseWindowOf use its own Qt steps.
TRaiseWidget& RaiseHandler() {
    static TRaiseWidget handler;
    return handler;
}

// The notifier watches the listener's descriptor without owning it, so it must be disabled before
// the listener closes. The path is kept for removing the socket file.
struct TCrossoverWindow {
    platform::UniqueFd listener;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string path;
};
// Nil while no endpoint exists. AnswerPeers compares this pointer after each message to learn
// whether the message destroyed the endpoint.
TCrossoverWindow*& Window() {
    static TCrossoverWindow* window = nullptr;
    return window;
}

// The caller guarantees count bytes, at most 8. The cast to unsigned char prevents sign extension,
// by which a byte 0xff would set all higher bits too. Bytes 34 12 with count 2 give 0x1234.
uint64_t Le(const char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

// Appends the low count bytes, lowest first: 0x1234 with count 4 adds 34 12 00 00.
void PutLe(std::string& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Bytes of other letters in UTF-8 stay as they are, so paths that differ in the case of a Cyrillic
// letter count as different.
char LowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length test comes first because the loop indexes b by a's size.
bool SameIgnoringLatinCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerLatin(a[i]) != LowerLatin(b[i])) return false;
    return true;
}

// A window that the window system has not created yet gives 0, which ReplyWith turns into
// "accepted".
uintptr_t HandleOf(QWidget* window) {
    return window && window->testAttribute(Qt::WA_WState_Created) ? static_cast<uintptr_t>(window->effectiveWinId())
                                                                  : 0;
}

// The reply for a window to raise: its handle, else "accepted" (nothing to raise).
intptr_t ReplyWith(uintptr_t handle) {
    return handle != 0 && handle != static_cast<uintptr_t>(kCrossoverAccepted) ? static_cast<intptr_t>(handle)
                                                                               : kCrossoverAccepted;
}

// The first main form found is the one to raise; without one the message still counts as accepted.
intptr_t MainFormReply() {
    for (QWidget* form : ScreenForms())
        if (form->inherits("kiv::TMainForm")) return ReplyWith(HandleOf(form));
    return kCrossoverAccepted;
}

// The exception ends in CrossoverWindowProc, so the sender gets the reply 0.
IKivoraKernel* Kernel() {
    IKivoraKernel* kernel = gKernel ? gKernel->Get() : nullptr;
    if (!kernel) throw Exception("crossover: the kernel is not initialized");
    return kernel;
}

// The node steps of an accepted message.
intptr_t ShowCrossNode(double nodeId, int32_t datasourceId) {
    IKivoraKernel* kernel = Kernel();
    ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel, "metabase");
    if (!browser) throw Exception("crossover: no tree browser");
    // A datasource needs both the node's info and a module that can locate it. If either is
    // missing, control falls through to showing the node in the tree.
    if (datasourceId != 0) {
        ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
        TKivNodeInfo info;
        if (tree && tree->GetNodeInfo(nodeId, info, 0)) {
            if (ComPtr<IDesignDatasourceLocator> locator = FindDatasourceLocator(kernel, info)) {
                // The reply is fixed before the locator runs and names the browser's window. An
                // exception from the locator discards it, and the sender gets 0.
                const intptr_t reply = ReplyWith(browser->ActivateHandle());
                locator->LocateNodeDatasource(info, datasourceId);
                return reply;
            }
        }
    }
    browser->ShowNode(nodeId, true);
    return ReplyWith(browser->ActivateHandle());
}

// Items are handled in message order and the first mismatch refuses the whole message. Without a
// link, program and server must both be present and match; the node is acted on after the loop, so
// its place among the items does not matter.
intptr_t AnswerCopyData(uintptr_t dwData, const std::string& data) {
    if (dwData != kCrossoverData) return kCrossoverRefused;
    std::vector<TCrossoverItem> items;
    if (!ReadCrossoverMessage(data.data(), data.size(), items)) return kCrossoverRefused;
    bool sameProgram = false, sameServer = false;
    double nodeId = 0;
    int32_t datasourceId = 0;
    std::string activationId;
    for (const TCrossoverItem& item : items) {
        switch (item.tag) {
            case CrossProgramTag:
                if (!SameIgnoringLatinCase(item.text, GetModuleFileName())) return kCrossoverRefused;
                sameProgram = true;
                break;
            case CrossServerTag:
                // Unlike the program path, the server name must match exactly, letter case
                // included.
                if (item.text != server.name.strVal) return kCrossoverRefused;
                sameServer = true;
                break;
            case CrossNodeTag: nodeId = item.number; break;
            case CrossDatasourceTag: datasourceId = static_cast<int32_t>(item.number); break;
            case CrossActivationIdTag:
                if (!IsOwnActivationId(item.text)) return kCrossoverRefused;
                activationId = item.text;
                break;
            case CrossLinkTag:
                // A link is answered at once with the activation id read so far, so that id has to
                // precede the link; items after the link are not looked at.
                return ActivateURLInRunningClient(Kernel(), activationId, item.text) ? MainFormReply()
                                                                                     : kCrossoverRefused;
            // Unknown tags are passed over, so extra items do not make a message fail.
            default: break;
        }
    }
    if (!sameProgram || !sameServer) return kCrossoverRefused;
    // Node id 0 means that no node was asked for: the sender is told "accepted" and raises
    // nothing.
    if (nodeId == 0) return kCrossoverAccepted;
    return ShowCrossNode(nodeId, datasourceId);
}

// The handle comes from the peer and is merely compared with those of this process's top-level
// windows. The result is 1 for a raised window, else 0.
intptr_t RaiseWindowOf(uintptr_t handle) {
    if (!qobject_cast<QApplication*>(qApp)) return 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (HandleOf(window) != handle) continue;
        const TRaiseWidget& raise = RaiseHandler();
        if (raise) return raise(window) ? 1 : 0;
        // Raising does not restore a minimized window, so that comes first.
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        return 1;
    }
    return 0;
}

void AnswerPeer(platform::TLocalPeer& peer) {
    std::string request;
    // The wait blocks this thread for a limited time. A request of exactly 12 bytes is valid and
    // has empty data, as an identity query does; a shorter one gets no reply, which the sender
    // sees as a failed exchange.
    if (!platform::ReceiveLocalMessage(peer.fd.Get(), request, kRequestWaitMs) || request.size() < kRequestHeader) {
        PutFmt(TLogLevel::WARN, "crossover: process %d sent no message", static_cast<int>(peer.pid));
        return;
    }
    const uint32_t message = static_cast<uint32_t>(Le(request.data(), 4));
    const uintptr_t param = static_cast<uintptr_t>(Le(request.data() + 4, 8));
    const intptr_t result = CrossoverWindowProc(message, param, request.substr(kRequestHeader));
    std::string reply;
    PutLe(reply, static_cast<uint64_t>(result), 8);
    if (!platform::SendLocalMessage(peer.fd.Get(), reply, kRequestWaitMs))
        PutFmt(TLogLevel::WARN, "crossover: process %d took no reply", static_cast<int>(peer.pid));
}

void AnswerPeers() {
    TCrossoverWindow* window = Window();
    if (!window) return;
    // A message may run a nested event loop (a window shown): no second one is taken meanwhile.
    window->notifier->setEnabled(false);
    // One notification can stand for several waiting peers, so the queue is emptied before the
    // notifier is enabled again.
    for (;;) {
        platform::TLocalPeer peer;
        const platform::TAcceptResult got = platform::AcceptLocal(window->listener.Get(), geteuid(), peer);
        if (got == platform::TAcceptResult::None) break;
        if (got == platform::TAcceptResult::Refused) {
            PutFmt(TLogLevel::WARN, "crossover: refused a connection of process %d of uid %d",
                   static_cast<int>(peer.pid), static_cast<int>(peer.uid));
            continue;
        }
        AnswerPeer(peer);
        // The structure is freed in that case, so neither the loop nor the line after it may touch
        // it.
        if (Window() != window) return;  // destroyed by the message
    }
    window->notifier->setEnabled(true);
}

// Eight digits and the terminator fill the nine characters: 4660 gives "00001234".
std::string Hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

// An argument cannot contain a zero byte, so the separator keeps the single argument "a b" apart
// from the two arguments "a" and "b".
std::string CanonicalCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const std::string& arg : args) {
        line += '\0';
        line += arg;
    }
    return line;
}

// The 16 digest bytes become 32 hex digits, so the name has the same length for any command line.
std::string CrossoverClassName(const std::string& canonicalCommandLine) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(canonicalCommandLine.data(), canonicalCommandLine.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw LastError("MD5 of the command line", 0);
    return kCrossoverClassPrefix + BytesToHexString(TBytes(digest, digest + length));
}

std::string OwnCrossoverClassName() {
    return CrossoverClassName(CanonicalCommandLine(GetModuleFileName(), TakenArguments()));
}

// The process id tells apart instances that share a class name; SetupApplicationIdentity finds
// them by the class name and the dot.
std::string CrossoverEndpointName(const std::string& className, int64_t pid) {
    return className + "." + std::to_string(pid);
}

std::string GetExplicitAppUserModelID() { return gExplicitIdentity; }

void SetExplicitAppUserModelID(const std::string& id) {
    // Stored whether or not a GUI application exists, since identity queries are answered from it.
    gExplicitIdentity = id;
    if (qobject_cast<QGuiApplication*>(qApp)) QGuiApplication::setDesktopFileName(QString::fromStdString(id));
    if (!id.empty()) Put(TLogLevel::INFO, "SetCurrentProcessExplicitAppUserModelID = " + id);
}

void SetCrossoverKernel(const ComPtr<IKivoraKernel>* kernel) { gKernel = kernel; }

void SetCrossoverRaiseHandler(TRaiseWidget handler) { RaiseHandler() = std::move(handler); }

// Exceptions are logged and become the reply 0, so a failing message does not unwind into the
// notifier's signal.
intptr_t CrossoverWindowProc(uint32_t message, uintptr_t param, const std::string& data) {
    try {
        switch (message) {
            // 1 tells the asking instance that this one kept the default identity.
            case WM_IDENTITY_QUERY: return GetExplicitAppUserModelID().empty() ? 1 : 0;
            case WM_COPYDATA: return AnswerCopyData(param, data);
            case WM_RAISE_WINDOW: return RaiseWindowOf(param);
            default: return 0;
        }
    } catch (const std::exception& e) {
        PutException(e);
        return 0;
    }
}

// Types 11 and 24 lead to "forms", 15 to "reports", others to nil. A module that raises is logged
// and also gives nil, so ShowCrossNode falls back to the tree.
ComPtr<IDesignDatasourceLocator> FindDatasourceLocator(IKivoraKernel* kernel, const TKivNodeInfo& info) {
    const char* module = info.NodeTypeID == 11 || info.NodeTypeID == 24 ? "forms"
                         : info.NodeTypeID == 15                        ? "reports"
                                                                        : nullptr;
    ComPtr<IDesignDatasourceLocator> locator;
    if (!module || !kernel) return locator;
    try {
        kernel->GetModule(module, IDesignDatasourceLocator::IID, reinterpret_cast<void**>(locator.Put()));
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "the module \"%s\" opens no designer: %s", module, e.what());
        locator = nullptr;
    }
    return locator;
}

// The old endpoint goes first. Window() is set as the last step, so after a failure there is no
// endpoint rather than a half-made one.
void CreateCrossoverWindow() {
    DestroyCrossoverWindow();
    auto window = std::make_unique<TCrossoverWindow>();
    window->path = RuntimeFolder() + "/" + CrossoverEndpointName(OwnCrossoverClassName(), getpid());
    window->listener = platform::ListenLocal(window->path);
    if (!window->listener) throw LastError("crossover endpoint " + window->path);
    window->notifier = std::make_unique<QSocketNotifier>(window->listener.Get(), QSocketNotifier::Read);
    QObject::connect(window->notifier.get(), &QSocketNotifier::activated, window->notifier.get(),
                     [] { AnswerPeers(); });
    Window() = window.release();
}

void DestroyCrossoverWindow() {
    TCrossoverWindow* window = Window();
    if (!window) return;
    // Cleared before anything is freed, so that an AnswerPeers call still on the stack notices and
    // returns.
    Window() = nullptr;
    window->notifier->setEnabled(false);
    // The notifier may be the one whose signal runs now: it goes when the event loop comes back.
    window->notifier.release()->deleteLater();
    // The path belongs to the structure, so the file is removed before the delete, which closes
    // the listener.
    unlink(window->path.c_str());
    delete window;
}

bool SendToCrossoverWindow(const std::string& endpoint, uint32_t message, uintptr_t param, const std::string& data,
                           int timeoutMs, intptr_t& reply, bool& stale) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers connecting, sending and receiving: with 500 ms allowed and 200 spent on
    // the connection, 300 remain for the rest.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    reply = 0;
    stale = false;
    const std::string path = RuntimeFolder() + "/" + endpoint;
    platform::UniqueFd fd = platform::ConnectLocal(path, geteuid(), timeoutMs);
    if (!fd) {
        // No process listens there any more (it ended without removing its socket).
        stale = errno == ECONNREFUSED || errno == ENOENT;
        // A refused connection means that the socket file outlived its listener; removing it
        // spares later searches. With ENOENT there is no file to remove.
        if (errno == ECONNREFUSED) unlink(path.c_str());
        return false;
    }
    std::string request;
    PutLe(request, message, 4);
    PutLe(request, param, 8);
    request += data;
    std::string answer;
    // A peer that closes without replying, or replies with other than 8 bytes, fails here with
    // stale still false.
    if (!platform::SendLocalMessage(fd.Get(), request, remaining()) ||
        !platform::ReceiveLocalMessage(fd.Get(), answer, remaining()) || answer.size() != 8)
        return false;
    reply = static_cast<intptr_t>(Le(answer.data(), 8));
    return true;
}

void SetupApplicationIdentity() {
    try {
        const std::string className = OwnCrossoverClassName();
        const std::string own = CrossoverEndpointName(className, getpid());
        bool found = false;
        for (const std::string& name : platform::ListLocalEndpoints(RuntimeFolder(), className + ".")) {
            // The own name can be in the list when an earlier process with the same id left its
            // socket behind.
            if (name == own) continue;
            intptr_t reply = 0;
            bool stale = false;
            const bool answered =
                SendToCrossoverWindow(name, WM_IDENTITY_QUERY, 0, {}, kIdentityQueryTimeoutMs, reply, stale);
            // A peer that hangs or fails counts as one that kept the default identity.
            if (!stale && (!answered || reply == 1)) {
                found = true;
                break;
            }
        }
        // Peers are answered from the event loop, so one that connects before the identity is set
        // below gets the answer that holds afterwards.
        CreateCrossoverWindow();
        if (found) {
            Put(TLogLevel::INFO, "there is other process(es) with same commandline and default AppUserModelID");
            SetExplicitAppUserModelID(kUniqueIdentityPrefix + Hex8(static_cast<uint32_t>(getpid())));
        }
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// Searches by the bare prefix and so reaches clients of any command line; the first that does not
// refuse ends the search. The own endpoint is not skipped, so this belongs before
// CreateCrossoverWindow: afterwards the thread would wait for a reply that it has to give itself.
bool BroadcastCrossover(const std::vector<uint8_t>& message) {
    const std::string data(message.begin(), message.end());
    for (const std::string& name : platform::ListLocalEndpoints(RuntimeFolder(), kCrossoverClassPrefix)) {
        intptr_t reply = 0;
        bool stale = false;
        if (!SendToCrossoverWindow(name, WM_COPYDATA, kCrossoverData, data, kCrossoverTimeoutMs, reply, stale) ||
            reply == kCrossoverRefused)
            continue;
        PutFmt(TLogLevel::INFO, "crossover handle %lld", static_cast<long long>(reply));
        // Any other reply is a window handle, sent back over a second connection to have that
        // window raised. A failure there is logged but still returns true, because the message was
        // already accepted and another client must not act on it again.
        if (reply != kCrossoverAccepted) {
            intptr_t raised = 0;
            if (!SendToCrossoverWindow(name, WM_RAISE_WINDOW, static_cast<uintptr_t>(reply), {}, kCrossoverTimeoutMs,
                                       raised, stale) ||
                raised == 0)
                Put(TLogLevel::WARN, "crossover: the running client did not come to the front");
        }
        return true;
    }
    return false;
}

bool SendCrossover() {
    try {
        std::string nodeText, datasourceText, serverText;
        GetCommandLineValue("--crossnode", "", nodeText);
        GetCommandLineValue("--crossuid", "", datasourceText);
        GetCommandLineValue(server.name.cmd_option, "", serverText);
        double nodeId = 0;
        int32_t datasourceId = 0;
        // A text that does not convert leaves the id 0, and a running client then accepts without
        // opening a node.
        try {
            nodeId = ConvertFloat(nodeText);
        } catch (const std::exception&) {
        }
        // Likewise 0 here means no datasource: the node is shown in the tree.
        try {
            datasourceId = ConvertInteger(datasourceText);
        } catch (const std::exception&) {
        }
        return BroadcastCrossover(WriteCrossoverMessage(GetModuleFileName(), serverText, nodeId, datasourceId));
    } catch (const std::exception& e) {
        // A failure counts as no client having taken the message.
        PutException(e);
        return false;
    }
}

bool HandOverToRunningClient() { return SendCrossover(); }

}  // namespace kiv
