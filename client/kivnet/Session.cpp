/*
 * Puts one ServerConnection behind the interfaces the host uses: construction starts its I/O
 * threads, Open passes the parameters on, and the state queries translate internal codes into the
 * host's. Close is the long path: it gives queued requests time to drain, asks for the logout,
 * stops the threads, flushes the performance log and drops what is left. The request queues are
 * not members of the session but are reached through free functions, so both Close and the
 * destructor empty them. Exceptions are reported inside the methods, because these are noexcept
 * and a throw that left one would end the process.
 */
#include "kivnet/Session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "kivnet/AsyncExecutor.h"
#include "kivnet/ChunkQueue.h"
#include "kivnet/Error.h"
#include "kivnet/PerfomanceRequestLog.h"
#include "kivnet/RequestLocks.h"
#include "kivnet/RequestQueue.h"
#include "kivnet/RequestSettings.h"
#include "kivnet/Startup.h"
#include "kivnet/SyncExecutor.h"
#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/NamedMutex.h"
#include "kivnet/adt/Thread.h"
#include "kivnet/caches/NodeContentCache.h"

namespace kivnet {

namespace {

constexpr int kWaitRounds = 10;
constexpr auto kWaitRound = std::chrono::milliseconds(100);
constexpr auto kHandOverPause = std::chrono::milliseconds(200);

template <class T>
kiv::ComPtr<T> Keep(const kiv::ComPtr<T>& p) noexcept {
    return kiv::ComPtr<T>(p.Get());
}

// Everything queued is dropped: chunks first, then the requests of the three queues (a queue
// still in use frees nothing).
void DropQueued() {
    Chunks().Clear();
    SendQueue().FreeAll();
    AwaitingQueue().FreeAll();
    FinishedQueue().FreeAll();
}

// A throwing constructor is not caught here: the exception travels to CreateKivoraSession, which
// logs it and answers nil. The new object already counts one reference, so none is added.
kiv::IKivoraSession* NewSession(const kiv::TSessionParams& params) { return new Session(params); }

// Registers the factory while static objects are initialised; the comma operator only gives the
// call a variable to initialise. The slot it fills is an atomic initialised by a constant, so the
// order in which source files are initialised does not matter.
const bool g_registered = (SetSessionFactory(&NewSession), true);

}  // namespace

// Several internal states share one host code: a connection in CS_RECONNECT, for example, reads as
// 0, just like none at all. Every state not listed becomes 2, the one code for which
// GetErrorMessage takes the connection's own text.
int32_t HostConnectionState(uint32_t internalState) noexcept {
    switch (internalState) {
        case CS_NONE:
        case CS_RECONNECT: return 0;
        case CS_CONNECTED: return 1;
        case CS_STARTING:
        case CS_CONNECTING:
        case 3:
        case CS_PROXY: return 3;
        case CS_LOGIN: return 4;
        default: return 2;
    }
}

const char* HostConnectionStateText(int32_t hostState) noexcept {
    switch (hostState) {
        case 0: return "Соединение не установлено";
        case 1: return "Соединение установлено";
        case 3: return "Установка соединения";
        case 4: return "Аутентификация";
        default: return "Ошибка";
    }
}

// connection_ is the first member declared, so it is built before the interface pointers and
// destroyed after them, whatever the order written here.
Session::Session(const kiv::TSessionParams& params, const ConnectionTimings& timings)
    : connection_(params.sessionType, DefaultServerPort(), timings),
      sessionType_(params.sessionType),
      ownerThreadId_(adt::CurrentThreadId()),
      stringManager_(Keep(params.string_manager)),
      wideStringManager_(Keep(params.wide_string_manager)),
      byteArrayManager_(Keep(params.byteDynArrayManager)) {
    (void)g_registered;
    connection_.StartIoThreads();
    if (Offline()) SetRequestsAccepted(false);
}

// Empties the queues for a session released without Close too; after a Close the call merely
// repeats. A destructor is noexcept by default, so the exception has to stop here.
Session::~Session() {
    try {
        DropQueued();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

kiv::HRESULT Session::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    *out = nullptr;
    // Each cast picks the base part with its own virtual table. Storing plain this in a void
    // pointer would give the host the address of the whole object and so the wrong table.
    if (iid == kiv::IUserSecurity::IID)
        *out = static_cast<kiv::IUserSecurity*>(this);
    else if (iid == kiv::ISessionMonitor::IID)
        *out = static_cast<kiv::ISessionMonitor*>(this);
    else if (iid == kiv::IAssyncErrors::IID)
        *out = static_cast<kiv::IAssyncErrors*>(this);
    else if (iid == kiv::ILocalChangesNotificator::IID)
        *out = static_cast<kiv::ILocalChangesNotificator*>(this);
    else
        return kiv::E_NOINTERFACE;
    ++count_;
    return kiv::S_OK;
}

uint32_t Session::AddRef() noexcept { return static_cast<uint32_t>(++count_); }

uint32_t Session::Release() noexcept {
    // The count is copied before the delete, so the return does not read the freed object.
    const int32_t left = --count_;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

// ---------------------------------------------------------------------------------------------
// IKivoraSession

void Session::GetConnection(kiv::IConnection** connection) noexcept {
    if (!connection) return;
    // The connection is this same object, so the caller gets one more reference on the shared
    // count, and the session lives on until that one is released as well.
    ++count_;
    *connection = this;
}

void Session::GetNodesStorage(kiv::INodesStorage** storage) noexcept {
    if (storage) *storage = nullptr;
    adt::LogWrite(adt::kLogError, "Session::GetNodesStorage: the node storage is not yet available");
}

void Session::CreateSyncExecutor(kiv::ISyncExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    // The result is already null here, so a constructor that throws leaves the host with null and
    // a report.
    try {
        *executor = new SyncExecutor;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void Session::CreateAsyncExecutor(kiv::IAsyncExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    try {
        *executor = new AsyncExecutor;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void Session::SetNotifyWindow(kiv::INotifyWindow* window) noexcept {
    notifyWindow_ = kiv::ComPtr<kiv::INotifyWindow>(window);
    // The connection learns only whether there is a window; the pointer itself stays with the
    // session.
    connection_.SetNotifyWindow(window != nullptr);
}

void Session::CreateDatamodel(double, const char*, double, kiv::IDatamodel** datamodel) noexcept {
    if (datamodel) *datamodel = nullptr;
    adt::LogWrite(adt::kLogError, "Session::CreateDatamodel: datamodels are not yet available");
}

void Session::GetLoginInfo(double* userId, char* userName, int32_t userNameSize, int32_t* loginValue) noexcept {
    // Outside CS_CONNECTED the numbers are answered as 0 and the name as an empty string, whatever
    // the connection still holds from a login.
    const bool loggedIn = connection_.GetConnectionState() == CS_CONNECTED;
    if (userId) *userId = loggedIn ? connection_.LoginUserId() : 0;
    if (loginValue) *loginValue = loggedIn ? static_cast<int32_t>(connection_.LoginValue()) : 0;
    if (userName && userNameSize > 0) {
        const std::string& name = connection_.LoginName();
        // One byte is kept for the terminator: a buffer of 8 and a name of 10 bytes give 7 bytes
        // copied and the zero at index 7.
        const size_t n = loggedIn ? std::min(name.size(), static_cast<size_t>(userNameSize - 1)) : 0;
        std::memcpy(userName, name.data(), n);
        userName[n] = '\0';
    }
}

void Session::CreateSearchConditions(kiv::ISearchConditions** conditions) noexcept {
    if (conditions) *conditions = nullptr;
    adt::LogWrite(adt::kLogError, "Session::CreateSearchConditions: search conditions are not yet available");
}

void Session::CreateDataDirect(kiv::IDataDirect** dataDirect) noexcept {
    if (dataDirect) *dataDirect = nullptr;
    adt::LogWrite(adt::kLogError, "Session::CreateDataDirect: direct data access is not yet available");
}

void Session::CreateObsolete(kiv::IUnknown** object) noexcept {
    if (object) *object = nullptr;
}

void Session::CreateLinksLookup(kiv::ILinksLookup** lookup) noexcept {
    if (lookup) *lookup = nullptr;
    adt::LogWrite(adt::kLogError, "Session::CreateLinksLookup: links lookups are not yet available");
}

void Session::CreateTableRowLookup(double, double, kiv::ITableRowLookup** lookup) noexcept {
    if (lookup) *lookup = nullptr;
    adt::LogWrite(adt::kLogError, "Session::CreateTableRowLookup: row lookups are not yet available");
}

template <class Busy>
void Session::WaitWhile(Busy busy) {
    // busy() is asked before each sleep and not after the last one, and nothing is returned: the
    // caller must cope with a condition that still holds.
    for (int round = 0; round < kWaitRounds && busy(); ++round) std::this_thread::sleep_for(kWaitRound);
}

void Session::Close() noexcept {
    try {
        adt::LogWrite(adt::kLogInfo, "Close Session");
        // Sent and awaiting requests get 10 rounds of 100 ms, about a second, to finish; those
        // still queued are dropped further down. The queue lock is taken for each look only and is
        // free during the sleeps, so that other threads can empty the queues meanwhile.
        if (!Offline())
            WaitWhile([] {
                adt::MutexLock lock(QueueLock(), "RequestQueue::operator bool");
                return static_cast<bool>(SendQueue()) || static_cast<bool>(AwaitingQueue());
            });
        // The logout is requested before the second wait, which gives the state up to another
        // second to reach CS_NONE. Closing goes on even when it does not.
        connection_.SetLogouting(true);
        if (!Offline()) WaitWhile([this] { return connection_.GetConnectionState() != CS_NONE; });
        connection_.ConnectionEvent().Signal();
        if (!Offline()) {
            // A fixed cost of every online close. With both waits at their full length the sleeps
            // add up to 1 s + 1 s + 0.2 s = 2.2 s, before the time the threads take to stop.
            std::this_thread::sleep_for(kHandOverPause);
            connection_.StopIoThreads();
        }
        // Comes after StopIoThreads, so that the connection is not taken down while its I/O
        // threads still work on it.
        connection_.Disconnect();
        PerfomanceRequestLog& performance = ThePerformanceLog();
        performance.Flush();
        performance.FlushTrace(true);
        performance.CloseBinaryTrace();
        // Acceptance ends before the queues are emptied; in the other order a request could slip
        // in after the drop and stay queued.
        SetRequestsAccepted(false);
        DropQueued();
        TheNodeContentCache().Clear();
        connection_.ReleaseEmbeddedAgent();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// ---------------------------------------------------------------------------------------------
// IConnection

void Session::EnumerateAgents(const char*, kiv::IAgentEnumerator*, const char*) noexcept {
    if (Offline()) return;
    adt::LogWrite(adt::kLogError, "Session::EnumerateAgents: enumerating agents is not yet available");
}

void Session::Open(const kiv::TConnectionParams& params) noexcept {
    try {
        clientVersion_ = params.client_version;
        connection_.SetConnectionParams(params);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

int32_t Session::GetConnectionState() noexcept { return HostConnectionState(connection_.GetConnectionState()); }

void Session::GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept {
    // The state is read once, so the code and the text answered belong together. It is answered
    // even when there is no buffer for the text.
    state = GetConnectionState();
    if (!buffer || size <= 0) return;
    // If building the text throws, the host still finds a terminated, empty string.
    buffer[0] = '\0';
    try {
        const std::string text = state == 2 ? connection_.ErrorText() : std::string(HostConnectionStateText(state));
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

}  // namespace kivnet
