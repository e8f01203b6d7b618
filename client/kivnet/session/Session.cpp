/*
 * Implements the host's session: one reference-counted object that serves several host interfaces
 * and turns their calls into requests on its own connection. Construction starts the I/O threads,
 * Open gives the connection its parameters, Close waits, disconnects and clears the route's cache,
 * and the destructor stops the threads before it lets go of the id channel. Objects made for the
 * host are mostly tied to the connection's route, which is how a request finds its connection.
 * Failures do not leave the methods as exceptions: they become the caller's IError or go to the
 * asynchronous errors. The queues, the metadata locks, the effective user and the observers are
 * shared by the process, so a count of open network sessions decides which close shuts the queues
 * down.
 */
#include "kivnet/session/Session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "kivnet/Startup.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/auth/Crc64Encoder.h"
#include "kivnet/auth/KivoraAuthentication.h"
#include "kivnet/auth/SHA1Encoder.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/caches/CacheFiles.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/TrackingFilesThread.h"
#include "kivnet/connection/AgentEnumeration.h"
#include "kivnet/connection/MetadataLocksQueue.h"
#include "kivnet/connection/UniqueNumberGenerator.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/CryptoResults.h"
#include "kivnet/datasources/direct/DataDirect.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelProfiles.h"
#include "kivnet/datasources/datamodel/DatamodelStat.h"
#include "kivnet/datasources/direct/LinksLookup.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/datasources/direct/TableReader.h"
#include "kivnet/datasources/direct/TableWriter.h"
#include "kivnet/diagnostics/LogUpload.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestObservers.h"
#include "kivnet/diagnostics/SessionDumps.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/AsyncExecutor.h"
#include "kivnet/requests/ChunkQueue.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestQueue.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/requests/SyncExecutor.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/rows/RowShell.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/session/AgentSessionList.h"
#include "kivnet/session/HostWaitWindow.h"
#include "kivnet/session/SessionRequests.h"
#include "kivnet/svg/SvgRender.h"
#include "kivnet/wire/DecimalText.h"
#include "platform/text/CodePages.h"

namespace kivnet {

namespace {

// Close waits at most a second for its queues to empty and a second for the connection to go,
// looking every 5 ms, so that a wait ends soon after what it waits for has happened; the
// hand-over pause is a fixed one.
constexpr int kWaitRounds = 200;
constexpr uint32_t kWaitRoundMs = 5;
constexpr uint32_t kHandOverPauseMs = 200;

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

// The host's session: every request it makes is observed by the inspector, the logs and the traces.
kiv::IKivoraSession* NewSession(const kiv::TSessionParams& params) {
    // The monitor is one for the process and each call sets the same object, so a second session
    // changes nothing. A Session constructed directly, without this factory, does not set it.
    SetRequestMonitor(&TheRequestObservers());
    return new Session(params);
}

constexpr char kOfflineText[] = "Соединение с сервером не активно";
// Servers up to 5.2.670 know no effective user.
constexpr uint32_t kLastServerWithoutEffectiveUser = 0x0502029E;
constexpr char kNoEffectiveUser[] = "Сервер не поддерживает назначение эффективных пользователей";

// One value for the whole process: a user set through one session is what EffectiveUserId and
// GetEffectiveUser of every other session answer. It is 0 until one is set.
std::atomic<double> g_effectiveUser{0};

// Network sessions made and not yet closed. The process-wide steps of Close (requests refused from
// then on, the queues emptied) are the last one's: one session's close must not stop another.
std::atomic<int32_t> g_openSessions{0};

// An operation whose subsystem the library does not hold yet: nil and a line naming what is missing.
template <class T>
void NotAvailable(T** out, const char* text) noexcept {
    // The out pointer may be nil here, because the callers look for the missing factory before
    // they test their argument.
    if (out) *out = nullptr;
    adt::LogWrite(adt::kLogError, text);
}

// Runs f and turns an exception into the caller's error. On success the error is not touched, so a
// method that promises nil must clear it beforehand. The out-of-memory case comes first because
// bad_alloc is itself a std::exception and would otherwise land in the general branch. The
// function is noexcept, so f may throw only types derived from std::exception; any other type
// would end the process.
template <class F>
void Guarded(kiv::IError** error, F f) noexcept {
    try {
        f();
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// Guarded with the session's route current: the requests f makes go on the session's connection.
template <class F>
void GuardedOn(uint32_t route, kiv::IError** error, F f) noexcept {
    // The scope encloses Guarded as a whole, so the route is still current while an exception is
    // being turned into an error.
    const RequestRouteScope scope(route);
    Guarded(error, f);
}

void HandOverText(std::string& text, const adt::StringBuilder& built) {
    AssignHostText(text, std::string_view(built.c_str(), built.Length()));
}

// Registers NewSession as the factory while the static objects of this source are initialised. The
// bool is only there to carry the call: the comma expression runs it and yields true.
const bool g_registered = (SetSessionFactory(&NewSession), true);

}  // namespace

double EffectiveUserId() noexcept { return g_effectiveUser.load(); }

// The default pause of Close. A library thread sleeps through its own Thread object; on a thread
// where Current answers nil the standard sleep is used. The constructor accepts another function
// in its place.
void ClosingPause(uint32_t ms) {
    if (adt::Thread* thread = adt::Thread::Current())
        thread->Sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Folds the connection's internal states into the five numbers the host knows. A state not listed
// comes out as 2, the error state, for which GetErrorMessage fetches the connection's own text, so
// a new internal state that is not an error needs a case here. A connection waiting to reconnect
// is told to the host as 0, not connected.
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

// State 2 has no case of its own and gets the general word of the default branch; GetErrorMessage
// does not use that word but asks the connection for its error.
const char* HostConnectionStateText(int32_t hostState) noexcept {
    switch (hostState) {
        case 0: return "Соединение не установлено";
        case 1: return "Соединение установлено";
        case 3: return "Установка соединения";
        case 4: return "Аутентификация";
        default: return "Ошибка";
    }
}

// The base SessionSecurity is initialised before any member, so it receives connection_ while that
// is not yet constructed and may only keep the reference in its constructor. nodesStorage_ and
// idChannel_ are built from connection_, and nodesStorage_ calls its Route, so connection_ must
// stay declared before them in the class. A nil pause means ClosingPause.
Session::Session(const kiv::TSessionParams& params, const ConnectionTimings& timings, Pause pause)
    : SessionSecurity(connection_),
      connection_(params.sessionType, DefaultServerPort(), timings),
      sessionType_(params.sessionType),
      nodesStorage_(ContentCacheOf(connection_.Route()), static_cast<kiv::IKivoraSession*>(this),
                    params.sessionType == kOffline, connection_.Route()),
      ownerThreadId_(adt::CurrentThreadId()),
      stringManager_(Keep(params.string_manager)),
      wideStringManager_(Keep(params.wide_string_manager)),
      byteArrayManager_(Keep(params.byteDynArrayManager)),
      idChannel_(connection_),
      pause_(pause ? pause : &ClosingPause) {
    (void)g_registered;
    // Given before the I/O threads start, so none of them runs without the check. It asks the
    // process-wide list, so a personal session opened through any session counts.
    connection_.SetPersonalSessionsCheck([] { return AgentSessions().hasPersonalSessions(); });
    connection_.StartIoThreads();
    if (Offline()) SetRequestsAccepted(false);
    if (!Offline()) {
        // The flag and the counter go up together; LeaveOpen takes both back, once per session. An
        // offline session touches neither.
        open_ = true;
        ++g_openSessions;
        // The newest network session serves the generator's blocks.
        UniqueNumbers().AddChannel(idChannel_);
    }
    // Table writers and rows caches make row ids with the session's generator.
    SetUniqueIdSource(&kivnet::GenerateUniqueNumberIdentifier);
}

// Answers whether no network session is left open, and counts this one out at most once, although
// both Close and the destructor call it. With two sessions, closing the first takes the count from
// 2 to 1 and answers false, its destructor finds open_ down, reads 1 and answers false again, and
// closing the second reaches 0 and answers true. An offline session never raised open_, so it gets
// true only when no network session is open.
bool Session::LeaveOpen() noexcept {
    if (!open_) return g_openSessions.load() == 0;
    open_ = false;
    return --g_openSessions == 0;
}

Session::~Session() {
    // Without a window this passes nil, which is ignored; a window that another session has set
    // since stays in place.
    ClearHostWaitWindow(notifyWindow_.Get());
    // The I/O threads go first: a request 118 still running on this session's channel for the
    // generator ends with them (its request failed), so the channel can be let go.
    connection_.StopIoThreads();
    // The same condition as AddChannel in the constructor: an offline session never added its
    // channel.
    if (!Offline()) UniqueNumbers().RemoveChannel(idChannel_);
    // Done here as well as in Close, so a session released without being closed still leaves the
    // count.
    const bool last = LeaveOpen();
    try {
        // An exception must not leave a destructor, hence the catch below; the queues are emptied
        // only when no network session needs them.
        if (last) DropQueued();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// Each interface is a separate base of the session and may lie at a different address, so the
// pointer is cast to the exact interface before it is stored as void*; storing this directly would
// give the host a wrong method table. An interface not listed gives nil and E_NOINTERFACE, and no
// reference is counted.
kiv::HRESULT Session::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    *out = nullptr;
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
    // All the interfaces share the session's single count, so a reference got through one may be
    // released through another.
    ++count_;
    return kiv::S_OK;
}

uint32_t Session::AddRef() noexcept { return static_cast<uint32_t>(++count_); }

uint32_t Session::Release() noexcept {
    // The count is kept in a local because no member may be read after delete this.
    const int32_t left = --count_;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

// ---------------------------------------------------------------------------------------------
// IKivoraSession

void Session::GetConnection(kiv::IConnection** connection) noexcept { HandOut<kiv::IConnection>(this, connection); }

// Hands out one of the session's interfaces or an inner object and counts a reference on the
// session in either case. So the nodes storage, which is a member, cannot disappear while the host
// holds it. With a nil out pointer nothing is counted, since nobody could release that reference.
template <class I>
void Session::HandOut(I* table, I** out) noexcept {
    if (!out) return;
    ++count_;
    *out = table;
}

// True means the session is offline and the error has been filled in; callers return at once on
// it. The extra text names the refused operation.
bool Session::FailOffline(kiv::IError** error, const char* extraText) const {
    return SetErrorIf(Offline(), error, kOfflineText, extraText);
}

void Session::GetNodesStorage(kiv::INodesStorage** storage) noexcept {
    HandOut<kiv::INodesStorage>(&nodesStorage_, storage);
}

void Session::CreateSyncExecutor(kiv::ISyncExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    // Nil was written first and is replaced only after the constructor has returned, so an
    // executor that fails to build leaves nil with the host and its exception with the
    // asynchronous errors. The node id is 0 here; CreateSyncExecutorForNode passes a real one.
    try {
        *executor = new SyncExecutor(0, connection_.Route());
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void Session::CreateAsyncExecutor(kiv::IAsyncExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    try {
        *executor = new AsyncExecutor(0, connection_.Route());
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void Session::SetNotifyWindow(kiv::INotifyWindow* window) noexcept {
    // The old window is cleared while notifyWindow_ still holds it, since ClearHostWaitWindow
    // recognises it by its pointer. Setting the same window again skips this, so the handler is
    // not taken away in between.
    if (notifyWindow_ && notifyWindow_.Get() != window) ClearHostWaitWindow(notifyWindow_.Get());
    notifyWindow_ = kiv::ComPtr<kiv::INotifyWindow>(window);
    // Nil is not passed on: SetHostWaitWindow(nullptr) would remove whatever window is set, even
    // one that belongs to another session's host.
    if (window) SetHostWaitWindow(window);
    connection_.SetNotifyWindow(window != nullptr);
}

void Session::CreateDatamodel(double ownerNodeId, const char* description, double auditEventId,
                              kiv::IDatamodel** datamodel) noexcept {
    if (!datamodel) return;
    *datamodel = nullptr;
    // FreeDelayedDatamodels runs inside the same guarded step and before the new object is made;
    // if it throws, no datamodel is created and the host keeps nil. The constants resolver passed
    // is the one set at this moment.
    RunReported([&] {
        DatamodelTree::FreeDelayedDatamodels();
        *datamodel = new Datamodel(ownerNodeId, constantsResolver_.Get(), description, nullptr, auditEventId, nullptr,
                                   &ContentCacheOf(Route()));
    });
}

void Session::GetLoginInfo(double* userId, char* userName, int32_t userNameSize, int32_t* loginValue) noexcept {
    // The state is read once, so the three answers agree with each other even if the connection
    // drops during the call.
    const bool loggedIn = connection_.GetConnectionState() == CS_CONNECTED;
    if (userId) *userId = loggedIn ? connection_.LoginUserId() : 0;
    if (loginValue) *loginValue = loggedIn ? static_cast<int32_t>(connection_.LoginValue()) : 0;
    if (userName && userNameSize > 0) {
        const std::string& name = connection_.LoginName();
        // One byte is kept for the terminating zero: a name of 10 bytes and a buffer of 8 give 7
        // bytes and the zero. When not logged in the length is 0 and the host gets an empty
        // string.
        const size_t n = loggedIn ? std::min(name.size(), static_cast<size_t>(userNameSize - 1)) : 0;
        std::memcpy(userName, name.data(), n);
        userName[n] = '\0';
    }
}

void Session::CreateSearchConditions(kiv::ISearchConditions** conditions) noexcept {
    if (!conditions) return;
    *conditions = nullptr;
    RunReported([&] { *conditions = new SearchConditions(&ContentCacheOf(Route())); });
}

void Session::CreateDataDirect(kiv::IDataDirect** dataDirect) noexcept {
    if (!dataDirect) return;
    *dataDirect = nullptr;
    RunReported([&] { *dataDirect = new DataDirect(connection_.Route()); });
}

// Makes nothing and answers nil, so a caller has to test the result.
void Session::CreateObsolete(kiv::IUnknown** object) noexcept {
    if (object) *object = nullptr;
}

void Session::CreateLinksLookup(kiv::ILinksLookup** lookup) noexcept {
    if (!lookup) return;
    *lookup = nullptr;
    RunReported([&] { *lookup = new LinksLookup(connection_.Route()); });
}

// Looks at the condition before each pause, so a wait for something already done costs no pause.
// After 200 rounds of 5 ms, 1000 ms of pauses in all, it returns even though busy still holds;
// callers must go on correctly in that case.
template <class Busy>
void Session::WaitWhile(Busy busy) {
    for (int round = 0; round < kWaitRounds && busy(); ++round) pause_(kWaitRoundMs);
}

// Goes through the shutdown in a fixed order: let the session's own requests finish, log out, stop
// the threads, disconnect, write out the performance log, empty the queues if this was the last
// network session, and clear the route's cache. An exception ends the sequence at its step and is
// reported. Stopping the threads and leaving the open count are repeated by the destructor, so
// these two happen in any case, and both must stand being done twice.
void Session::Close() noexcept {
    try {
        adt::LogWrite(adt::kLogInfo, "Close Session");
        if (!Offline())
            // Only this session's own requests: another session's are its own to wait for.
            WaitWhile([route = connection_.Route()] {
                // Both queues are counted under one lock; with two separate looks a request moving
                // from the send queue to the awaiting one could be missed in both. The lock ends
                // with each check and is not held during the pause.
                adt::MutexLock lock(QueueLock(), "RequestQueue::operator bool");
                return SendQueue().CountOn(route) > 0 || AwaitingQueue().CountOn(route) > 0;
            });
        // Raised only after the requests had their time to finish. The next wait then gives the
        // connection up to a second to reach CS_NONE.
        connection_.SetLogouting(true);
        if (!Offline()) WaitWhile([this] { return connection_.GetConnectionState() != CS_NONE; });
        // Signalled after the flag is up, so a thread woken by the event finds the logout already
        // asked for.
        connection_.ConnectionEvent().Signal();
        if (!Offline()) {
            pause_(kHandOverPauseMs);
            connection_.StopIoThreads();
        }
        // The I/O threads of a network session are stopped by now, so the disconnect does not run
        // alongside them.
        connection_.Disconnect();
        PerfomanceRequestLog& performance = ThePerformanceLog();
        performance.Flush();
        // The trace is flushed before it is closed below, so that what is still buffered gets into
        // it.
        performance.FlushTrace(true);
        performance.CloseBinaryTrace();
        if (LeaveOpen()) {
            // Refusing comes before dropping: a request accepted between the two steps would
            // otherwise stay in a queue that nobody empties any more.
            SetRequestsAccepted(false);
            DropQueued();
        }
        // Only the cache of this session's route is emptied and loses its login values; the caches
        // of other routes keep theirs.
        ContentCacheOf(connection_.Route()).Clear();
        ContentCacheOf(connection_.Route()).SetLoginValues({});
        connection_.ReleaseEmbeddedAgent();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// ---------------------------------------------------------------------------------------------
// IConnection

void Session::EnumerateAgents(const char* serverAddress, kiv::IAgentEnumerator* enumerator, const char* filter,
                              kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    // Neither case is an error: the enumerator is simply not called, and the host sees an empty
    // list.
    if (Offline() || !enumerator) return;
    Guarded(error, [&] {
        EnumerateServerAgents(serverAddress, filter, *enumerator, static_cast<uint16_t>(DefaultServerPort()));
    });
}

// The observers get their options before the connection gets its parameters, so requests that
// follow are already watched under the new options. Nothing is returned: a failure goes to the
// asynchronous errors, and progress is read through GetConnectionState.
void Session::Open(const kiv::TConnectionParams& params) noexcept {
    try {
        TheRequestObservers().ApplyConnectionOptions(params.options);
        clientVersion_ = params.client_version;
        connection_.SetConnectionParams(params);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

int32_t Session::GetConnectionState() noexcept { return HostConnectionState(connection_.GetConnectionState()); }

void Session::GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept {
    // Set before the buffer is looked at, so a call with a nil buffer still learns the state.
    state = GetConnectionState();
    if (!buffer || size <= 0) return;
    // Makes the buffer a valid empty string at once, in case fetching the text throws.
    buffer[0] = '\0';
    try {
        // Uses the state already answered instead of reading it again, so text and number belong
        // together. Only state 2 takes the connection's own error text.
        const std::string text = state == 2 ? connection_.ErrorText() : std::string(HostConnectionStateText(state));
        // The last byte is for the zero: a buffer of 1 holds the empty string, and a text of 30
        // bytes in a buffer of 16 is cut to 15.
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

}  // namespace kivnet

namespace kivnet {

void Session::GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept {
    RunReported([&] {
        const std::string block = connection_.ClientVersionBlock();
        AssignHostBytes(bytes, block.data(), block.size());
    });
}

void Session::GetServerVersionInfo(kiv::TVersionInfo& info) noexcept { info = connection_.ServerVersion(); }

bool Session::GetPasswordRequestFlag() noexcept { return connection_.PasswordRequested(); }

void Session::SetPassword(const char* password) noexcept {
    RunReported([&] { connection_.SetPassword(password); });
}

// Answers 0 unless connected, so a value from an earlier login is not taken for a current one.
int32_t Session::GetLoginValue80() noexcept {
    return connection_.GetConnectionState() == CS_CONNECTED ? static_cast<int32_t>(connection_.Value80()) : 0;
}

void Session::GetConnectionInfo(kiv::TConnectionInfo& info) noexcept {
    RunReported([&] { connection_.GetConnectionInfo(info); });
}

// Moves the time of the last receive back by the longer of the two ping times, so that both count
// as run out. With 30000 ms and 10000 ms, for instance, it is put 30000 ms into the past, which
// exceeds the shorter one too. The method itself sends nothing.
void Session::ValidateNeed() noexcept {
    const ConnectionTimings& t = connection_.Timings();
    connection_.SetLastReceive(RequestClock() - std::max(t.pingIdleMs, t.pingAwaitingMs));
}

void Session::GetClientDataFolder(std::u16string& folder) noexcept {
    kiv::IWideStringManager* strings = WideStringManager();
    // Without the host's wide string manager the folder string stays as the caller passed it.
    if (!strings) return;
    RunReported([&] {
        std::u16string wide = kiv::platform::Utf8ToUtf16(ClientKeysFolder());
        strings->FromPWideChar(folder, wide.c_str());
    });
}

// ---------------------------------------------------------------------------------------------
// IKivoraSession 14-71

void Session::PopImMessage(std::vector<uint8_t>& bytes) noexcept {
    // The host gets an empty array when there is no message, and a message of zero length looks
    // the same to it.
    RunReported([&] {
        std::string message;
        if (connection_.PopImMessage(message))
            AssignHostBytes(bytes, message.data(), message.size());
        else
            AssignHostBytes(bytes, nullptr, 0);
    });
}

void Session::GenerateUniqueNumberIdentifier(double* id, kiv::IError** error) noexcept {
    if (id) *id = 0;
    Guarded(error, [&] {
        // The qualification is needed: inside the class the plain name finds this method, not the
        // free function. No route is set either, since the generator gets its blocks through the
        // channels that network sessions add in their constructors, not necessarily through this
        // one's.
        const double next = kivnet::GenerateUniqueNumberIdentifier();
        if (id) *id = next;
    });
}

bool Session::IsKilledByServer() noexcept { return connection_.IsKilledByServer(); }

namespace {
// Both factories are nil until their setters are called, and the matching Create methods then only
// log and answer nil. They are plain pointers without a lock, so they have to be set before
// sessions are used from other threads.
DataLinksLookupFactory g_dataLinksLookups = nullptr;
TableRowLookupFactory g_tableRowLookups = nullptr;
}  // namespace

void SetDataLinksLookupFactory(DataLinksLookupFactory factory) noexcept { g_dataLinksLookups = factory; }
void SetTableRowLookupFactory(TableRowLookupFactory factory) noexcept { g_tableRowLookups = factory; }

void Session::CreateTableRowLookup(double tableNodeId, double ownerNodeId, kiv::ITableRowLookup** lookup) noexcept {
    // Looked at before the out pointer, so the missing subsystem is logged even for a call with
    // nil.
    if (!g_tableRowLookups) {
        NotAvailable(lookup, "Session::CreateTableRowLookup: row lookups are not available");
        return;
    }
    if (!lookup) return;
    *lookup = nullptr;
    RunReported([&] { *lookup = g_tableRowLookups(connection_.Route(), tableNodeId, ownerNodeId); });
}

void Session::CreateDataLinksLookup(kiv::IDataLinksLookup** lookup) noexcept {
    if (!g_dataLinksLookups) {
        NotAvailable(lookup, "Session::CreateDataLinksLookup: data links lookups are not available");
        return;
    }
    if (!lookup) return;
    *lookup = nullptr;
    RunReported([&] { *lookup = g_dataLinksLookups(connection_.Route()); });
}

void Session::CreateTableReader(kiv::IDbTableReader** reader, int32_t mode) noexcept {
    if (!reader) return;
    *reader = nullptr;
    RunReported([&] { *reader = new TableReader(connection_.Route(), mode); });
}

// The writer is given the server version known at its creation, so it should be made once the
// version has been learned.
void Session::CreateTableWriter(double tableNodeId, kiv::IDbTableWriter** writer) noexcept {
    if (!writer) return;
    *writer = nullptr;
    RunReported(
        [&] { *writer = new TableWriter(connection_.Route(), tableNodeId, connection_.PackedServerVersion()); });
}

void Session::GetRequestLog(kiv::IRequestLog** log) noexcept { HandOut<kiv::IRequestLog>(this, log); }

void Session::SetGlobalConstantsResolver(kiv::IGlobalConstantsResolver* resolver) noexcept {
    // Takes effect for datamodels created from now on; CreateDatamodel passes the pointer held at
    // that time, and nothing here informs the earlier ones.
    constantsResolver_ = kiv::ComPtr<kiv::IGlobalConstantsResolver>(resolver);
}

// A lock on the whole node is the item lock with sub id 0, so both forms meet in the same entries
// of the queue.
void Session::LockNode(double nodeId, kiv::IError** error) noexcept { LockNodeItem(nodeId, 0, error); }

void Session::LockNodeItem(double nodeId, double subId, kiv::IError** error) noexcept {
    // Cleared here because Guarded writes the error only on an exception.
    if (error) *error = nullptr;
    // Offline there is no server to ask, and the lock counts as given, without an error.
    if (Offline()) return;
    // The lock queue is shared by the process, so the route has to be current for its requests to
    // go on this connection. A refusal is reported by Add through error, an exception by GuardedOn
    // through the same pointer.
    GuardedOn(connection_.Route(), error, [&] { MetadataLocks().Add(nodeId, subId, error); });
}

void Session::UnlockNode(double nodeId, bool keepOnServer, kiv::IError** error) noexcept {
    UnlockNodeItem(nodeId, 0, keepOnServer, error);
}

void Session::UnlockNodeItem(double nodeId, double subId, bool keepOnServer, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    if (Offline()) return;
    GuardedOn(connection_.Route(), error, [&] {
        // The two flags are independent: a lost connection gives kUnlistOnly, keepOnServer gives
        // kNoWait, and a call with both conditions passes their sum.
        uint32_t flags =
            connection_.GetConnectionState() != CS_CONNECTED ? uint32_t{MetadataLocksQueue::kUnlistOnly} : 0u;
        if (keepOnServer) flags += MetadataLocksQueue::kNoWait;
        MetadataLocks().Remove(nodeId, subId, flags, error);
    });
}

bool Session::TryLockNode(double nodeId, double subId, kiv::TFailLockNodeInfo& info, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    // True matches LockNodeItem, which offline also lets the caller go on. The info stays
    // unfilled.
    if (Offline()) return true;
    // Stays false if TryAdd throws, so a lock is never reported as taken on a failure.
    bool taken = false;
    GuardedOn(connection_.Route(), error, [&] { taken = MetadataLocks().TryAdd(nodeId, subId, &info, error); });
    return taken;
}

int32_t Session::GetServerVersion() noexcept { return static_cast<int32_t>(connection_.PackedServerVersion()); }

void Session::GetServerLog(kiv::IServerLog** log) noexcept { HandOut<kiv::IServerLog>(this, log); }

bool Session::GetCacheFile(const char* folder, double id, std::string* path, int32_t* size, int32_t* checksum,
                           kiv::IError** error) noexcept {
    // Of the outputs only the size is reset; checksum and path keep the caller's values when the
    // file is not found.
    if (size) *size = 0;
    bool found = false;
    Guarded(error, [&] {
        const std::string name = CacheFileName(folder, id);
        uint32_t bytes = 0;
        uint32_t adler = 0;
        // A file that cannot be read answers false without an error; an error is set only for an
        // exception.
        if (!ReadCacheFile(name, bytes, adler)) return;
        if (size) *size = static_cast<int32_t>(bytes);
        if (checksum) *checksum = static_cast<int32_t>(adler);
        if (path) AssignHostText(*path, name);
        // Set last, so a failure while the path is handed over still answers false, although size
        // and checksum may already be written.
        found = true;
    });
    return found;
}

void Session::CreateSyncExecutorForNode(double nodeId, kiv::ISyncExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    RunReported([&] { *executor = new SyncExecutor(nodeId, connection_.Route()); });
}

void Session::CreateAsyncExecutorForNode(double nodeId, kiv::IAsyncExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    RunReported([&] { *executor = new AsyncExecutor(nodeId, connection_.Route()); });
}

int32_t Session::GetClientVersion() noexcept {
    // Built from the version the host gave in its last call of Open, not from the library's own.
    return static_cast<int32_t>(MakeVersionNumber(clientVersion_.major, clientVersion_.minor, clientVersion_.release));
}

void Session::PostRequest(const kiv::TRequestHeader& header, const void* params, int32_t paramsSize,
                          const std::string& note, kiv::IError** error) noexcept {
    if (Offline()) {
        // The extra text names the request: for number 21 it reads Session::PostRequest [21].
        adt::StringBuilder extra;
        extra.Append("Session::PostRequest [").AppendUnsigned(header.RequestID).AppendChar(']');
        SetErrorOut(error, kOfflineText, extra.c_str(), nullptr);
        return;
    }
    if (error) *error = nullptr;
    GuardedOn(connection_.Route(), error, [&] {
        kiv::IStringManager* strings = StringManager();
        // A negative size is sent as 0; cast directly, -1 would become 4294967295 bytes to read
        // from params. The note is nil when the host gave no string manager.
        PostHostRequest(header, params, paramsSize > 0 ? static_cast<uint32_t>(paramsSize) : 0,
                        strings ? strings->ToPChar(note) : nullptr);
    });
}

bool Session::RevokeRoles(const double* roleIds, int32_t count, kiv::IError** error) noexcept {
    if (FailOffline(error, "Session::RevokeRoles")) return false;
    // Unlike the offline case above, a session that is merely not connected answers false without
    // making an error here.
    if (connection_.GetConnectionState() != CS_CONNECTED) return false;
    if (error) *error = nullptr;
    bool done = false;
    GuardedOn(connection_.Route(), error, [&] {
        SessionCommand command{command::kRevokeRoles, connection_.LoginUserId(), 0xFFFFFFFFu,
                               RoleIdsBody(roleIds, count)};
        // An exception before or during the command leaves done false, so true always means that
        // the command was run and succeeded.
        done = RunSessionCommand(command, nullptr, error);
    });
    return done;
}

void Session::GetConnectionDebugInfo(std::string& text) noexcept {
    // The text is built apart and handed over in one step, so a failure while building leaves the
    // host's string as it was. The thread id included is that of the thread that constructed the
    // session.
    RunReported([&] {
        adt::StringBuilder built;
        AppendConnectionDebugInfo(built, ownerThreadId_);
        HandOverText(text, built);
    });
}

void Session::GetRequestsDebugInfo(std::string& text) noexcept {
    RunReported([&] {
        adt::StringBuilder built;
        AppendRequestsDebugInfo(built, TheRequestInspector());
        HandOverText(text, built);
    });
}

void Session::GetDatamodelsDebugInfo(std::string& text) noexcept {
    RunReported([&] {
        adt::StringBuilder built;
        DatamodelProfiles::AppendAllDebugText(built);
        HandOverText(text, built);
    });
}

// Chooses the object by the kind of node: 48 and 49 give a server-side table over the content, 19
// gives search conditions loaded from it, and any other kind leaves nil without an error.
void Session::CreateDatasourceSearch(double nodeId, int32_t nodeKind, const void* content, int32_t contentSize,
                                     kiv::IDatasourceSearch** search, int32_t) noexcept {
    if (!search) return;
    *search = nullptr;
    // Nil content or a size of 0 or less reaches the table as a length of 0, so a negative size
    // does not turn into a huge unsigned one.
    if (nodeKind == 48 || nodeKind == 49) {
        RunReported([&] {
            *search = new ServerSideTable(&ContentCacheOf(Route()), nodeId, 0, nodeKind, content,
                                          content && contentSize > 0 ? static_cast<uint32_t>(contentSize) : 0);
        });
        return;
    }
    if (nodeKind != 19) return;
    RunReported([&] {
        auto* made = new SearchConditions(&ContentCacheOf(Route()));
        made->SetNodeId(nodeId);
        kiv::IError* error = nullptr;
        made->LoadFromBuffer(content, contentSize, &error);
        // A failed load does not withhold the object: the host still gets the conditions with
        // their node id, and the message goes to the asynchronous errors. The error's reference is
        // released here because nobody else receives it.
        if (error) {
            AsyncErrors().Add(error->GetMessage());
            error->Release();
        }
        *search = made;
    });
}

void Session::CreateError(const std::string& message, const std::string& extraText, const std::string& detailing,
                          kiv::IError** error) noexcept {
    if (!error) return;
    kiv::IStringManager* strings = StringManager();
    // The texts can only be read through the host's string manager; without one no error object is
    // made and the out pointer is not written.
    if (!strings) return;
    Guarded(error, [&] {
        *error = new Error(strings->ToPChar(message), strings->ToPChar(extraText), strings->ToPChar(detailing));
    });
}

bool Session::GetServerProperties(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    if (FailOffline(error, "Session::GetServerProperties")) return false;
    bool result = true;
    GuardedOn(connection_.Route(), error, [&] {
        const uint32_t connects = connection_.ConnectCount();
        // The reply is kept per connection. If it was fetched at connect count 3, calls are
        // answered from the copy while the count is 3, and a reconnect to 4 asks the server again.
        // Count 0 never uses the copy.
        if (connects == 0 || connects != propertiesConnect_) {
            if (error) *error = nullptr;
            adt::MemoryBuffer reply;
            bool cancelled = false;
            if (!RunSessionCommand({command::kServerProperties, 0, 0, {}}, &reply, error, &cancelled)) {
                // False is answered only for a cancelled request; another failure answers true and
                // tells of itself through error, so callers must look at both.
                result = !cancelled;
                return;
            }
            serverProperties_ = reply;
            // Recorded after the reply is stored: if the copy throws, the old count stays and the
            // next call asks again.
            propertiesConnect_ = connects;
        }
        AssignHostBytes(bytes, serverProperties_.Data(), serverProperties_.Size());
    });
    return result;
}

void Session::CreateSHA1Encoder(kiv::ICheckSumEncoder** encoder) noexcept {
    if (!encoder) return;
    *encoder = nullptr;
    RunReported([&] { *encoder = new SHA1Encoder; });
}

void Session::CreateCrc64Encoder(kiv::ICheckSumEncoder** encoder) noexcept {
    if (!encoder) return;
    *encoder = nullptr;
    RunReported([&] { *encoder = new Crc64Encoder; });
}

void Session::GetDmStat(kiv::TDmStat& stat) noexcept {
    // The two counters are set before anything that can throw, so the row shell count is right
    // even when the collecting below breaks off. If AddAll fails, the share of the record storages
    // is missing too.
    stat.dmCount = 0;
    stat.rowShellCount = RowShell::CreatedCount();
    try {
        DatamodelStat::AddAll(stat);
        AgentSessions().CalculateStat(stat);
    } catch (...) {
        // Statistics never fail their caller.
    }
}

// The list belongs to the process, so storages used by other sessions are marked as well.
void Session::SetTableMetadataOutOfDate(double tableId) noexcept { AgentSessions().SetTableMetadataOutOfDate(tableId); }

void Session::SendLogsToServer(bool strict, kiv::IError** error) noexcept {
    // Returns without an error when offline or when the connection does not allow the upload.
    if (Offline() || !connection_.LogUploadAllowed(strict)) return;
    GuardedOn(connection_.Route(), error, [&] {
        LogUpload upload;
        if (upload.Empty()) return;
        // Held in a local because the command may fail while the caller passed no error pointer.
        // The reference goes to the caller or is released, one of the two.
        kiv::IError* failure = nullptr;
        if (RunSessionCommand({command::kSendLogs, 0, 0, upload.Body()}, nullptr, &failure)) {
            // Confirmed only once the command has succeeded; after a failure the upload stays
            // unconfirmed.
            upload.Confirm();
            adt::LogWrite(adt::kLogInfo, "SendLogsToServer: " + DecimalText(upload.Files()) + " file(s), " +
                                             DecimalText(upload.Bytes()) + " bytes sent");
        } else if (error) {
            *error = failure;
        } else if (failure) {
            failure->Release();
        }
    });
}

bool Session::LockExists(double nodeId, double subId) noexcept {
    if (Offline()) return false;
    bool exists = false;
    RunReported([&] {
        // The lock queue is common to all sessions, so the question has to run with this session's
        // route current. A failure answers false, the same as no lock.
        const RequestRouteScope scope(connection_.Route());
        exists = MetadataLocks().LockExists(nodeId, subId);
    });
    return exists;
}

void Session::GetSessionId(double* id) noexcept {
    if (id) *id = connection_.SessionId();
}

void Session::GetRequestInspector(kiv::IRequestInspector** inspector) noexcept {
    if (!inspector) return;
    *inspector = nullptr;
    RunReported([&] { *inspector = TheRequestInspector().Snapshot(); });
}

void Session::ClearRequestInspector() noexcept {
    RunReported([] { TheRequestInspector().Clear(); });
}

void Session::GetDMProfile(kiv::IDMProfile** profile) noexcept { HandOut<kiv::IDMProfile>(this, profile); }

int32_t Session::GetProfileDatamodels(kiv::TDMProfDatamodel* items, int32_t count) noexcept {
    // Stays 0 if the enumeration throws, so the host does not read items that may be half filled.
    int32_t filled = 0;
    RunReported([&] { filled = DatamodelProfiles::EnumProfiles(items, count); });
    return filled;
}

int32_t Session::GetProfileDatasources(int32_t datamodelId, kiv::TDMProfDatasource* items, int32_t count) noexcept {
    int32_t filled = 0;
    RunReported([&] { filled = DatamodelProfiles::EnumDatasourceProfiles(datamodelId, items, count); });
    return filled;
}

void Session::ResetClosedProfiles() noexcept {
    RunReported([] { DatamodelProfiles::ClearProfileHistory(); });
}

int32_t Session::SetRequestInspectorLimit(int32_t limit) noexcept {
    int32_t result = 0;
    RunReported([&] { result = TheRequestInspector().SetLimit(limit); });
    return result;
}

bool Session::SetRequestInspectorSettings(const kiv::TRqInspectorSettings& settings) noexcept {
    bool result = false;
    RunReported([&] { result = TheRequestInspector().SetSettings(settings); });
    return result;
}

void Session::GetRequestInspectorSettings(kiv::TRqInspectorSettings& settings) noexcept {
    RunReported([&] { settings = TheRequestInspector().GetSettings(); });
}

bool Session::CheckTempFolder(char* errorText, int32_t errorTextSize) noexcept {
    try {
        std::string text;
        // On success the host's buffer is not written, so its text has meaning only when the
        // answer is false: either the reason found by the check or, after an exception, that
        // exception's message behind a fixed prefix.
        if (TempFolderAvailable(text)) return true;
        CopyToBuffer(errorText, errorTextSize, text);
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
        std::string text = "ошибка при проверке доступности каталога для временных файлов: ";
        text += e.what();
        CopyToBuffer(errorText, errorTextSize, text);
    }
    return false;
}

void Session::ClearTableBlobValues(double tableId) noexcept {
    // The storage of blob values is one for the process; the table's values go for the other
    // sessions as well.
    RunReported([&] { OriginBlobValueStorage::Instance().RemoveTable(tableId); });
}

void Session::GetAgentIcon(std::vector<uint8_t>& bytes) noexcept {
    RunReported([&] {
        const std::string icon = connection_.AgentIcon();
        AssignHostBytes(bytes, icon.data(), icon.size());
    });
}

void Session::GetTrackingFilesSystem(kiv::ITrackingFilesSystem** system) noexcept {
    if (!system) return;
    *system = nullptr;
    RunReported([&] {
        // Called for its effect alone: the tracking must be there before the host gets the
        // interface. If it throws, the out pointer stays nil and no reference is counted.
        TrackingFilesThread::Instance();
        HandOut<kiv::ITrackingFilesSystem>(this, system);
    });
}

namespace {

// One operation on the process's tracked files: nothing (the default answer) while offline, and
// a failure goes to the asynchronous errors.
template <class Operation>
auto OnTrackedFiles(bool offline, Operation operation) noexcept
    -> decltype(operation(TrackingFilesThread::Instance())) {
    using Result = decltype(operation(TrackingFilesThread::Instance()));
    // Result() is false for the operations that answer bool and a valid empty return for those
    // that answer void, which lets one template serve both.
    if (offline) return Result();
    try {
        return operation(TrackingFilesThread::Instance());
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
    return Result();
}

}  // namespace

bool Session::IsTrackFile(const kiv::TTrackingFileKey& key) noexcept {
    return OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) { return files.IsTrackFile(key); });
}

void Session::TrackFile(kiv::ITrackingFileListener* listener, const std::string& fileName,
                        const kiv::TTrackingFileKey& key) noexcept {
    OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) { files.TrackFile(listener, fileName, key, {}, {}, 0); });
}

void Session::UntrackFile(const kiv::TTrackingFileKey& key) noexcept {
    OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) { files.UntrackFile(key); });
}

void Session::Untrack(kiv::ITrackingFileListener* listener) noexcept {
    OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) { files.Untrack(listener); });
}

bool Session::GetTrackingFileInfo(const kiv::TTrackingFileKey& key, kiv::TTrackingFileInfo* info) noexcept {
    return OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) { return files.GetTrackingFileInfo(key, info); });
}

bool Session::GetTrackingFileName(const kiv::TTrackingFileKey& key, std::string& name) noexcept {
    return OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) {
        // Found into a local first, so the host's string changes only when the file is tracked.
        std::string found;
        if (!files.GetTrackingFileName(key, found)) return false;
        AssignHostText(name, found);
        return true;
    });
}

bool Session::SetFileCommited(const kiv::TTrackingFileKey& key, const kiv::TTrackingFileInfo& info) noexcept {
    return OnTrackedFiles(Offline(), [&](TrackingFilesThread& files) { return files.SetFileCommited(key, info); });
}

bool Session::GetTableMetadata(double tableNodeId, kiv::IDbRowsetMetadata** metadata, kiv::IError** error) noexcept {
    if (metadata) *metadata = nullptr;
    // A nil out pointer is tested first, so such a call returns false without an error even when
    // offline.
    if (!metadata || FailOffline(error, "Session::GetTableMetadata")) return false;
    bool result = false;
    GuardedOn(connection_.Route(), error, [&] {
        // A content the stream reader refuses frees the new metadata: nothing half-read is
        // handed out.
        TableMetadata* loaded = new TableMetadata;
        try {
            result = loaded->Load(ContentCacheOf(connection_.Route()), tableNodeId, error);
        } catch (...) {
            loaded->Release();
            throw;
        }
        // The reference the object was made with goes to the caller on success and is released on
        // failure, so each path uses it exactly once. After an exception the branch above has
        // released it already, and GuardedOn makes the error.
        if (result)
            *metadata = loaded;
        else
            loaded->Release();
    });
    return result;
}

void Session::GetApplicationId(double* id) noexcept {
    if (id) *id = connection_.ApplicationId();
}

void Session::CreateAuthentication(kiv::IKivoraAuthentication** authentication) noexcept {
    if (!authentication) return;
    *authentication = nullptr;
    // The object may outlive the session: it keeps the server's version, not the connection.
    const uint32_t serverVersion = connection_.PackedServerVersion();
    RunReported([&] {
        auto* made = new KivoraAuthentication([serverVersion] { return serverVersion; });
        // The host's reference is counted before the pointer is handed out; the session keeps none
        // of its own.
        made->AddRef();
        *authentication = made;
    });
}

void Session::GetEffectiveUser(double* userId, kiv::IError** error) noexcept {
    // Offline the server version does not matter, and the value set locally is answered. On the
    // error path userId is left as it was.
    if (Offline() || connection_.PackedServerVersion() > kLastServerWithoutEffectiveUser) {
        if (userId) *userId = g_effectiveUser.load();
        return;
    }
    SetErrorOut(error, kNoEffectiveUser, "", "");
}

void Session::SetEffectiveUser(double userId, kiv::IError** error) noexcept {
    if (Offline()) {
        // Without a server the value is simply kept, with no request and no check of the version.
        g_effectiveUser.store(userId);
        return;
    }
    // The packed form of 5.2.670 is 0x0502029E, as 670 is 0x029E; so 5.2.671, 0x0502029F, is the
    // first version let through.
    if (connection_.PackedServerVersion() <= kLastServerWithoutEffectiveUser) {
        SetErrorOut(error, kNoEffectiveUser, "", "");
        return;
    }
    if (error) *error = nullptr;
    GuardedOn(connection_.Route(), error, [&] {
        // The value is stored only after the server has accepted it; a refused or failed command
        // leaves the former user in force.
        if (RunSessionCommand({command::kSetEffectiveUser, userId, 0, {}}, nullptr, error))
            g_effectiveUser.store(userId);
    });
}

// Stops the requests of every session in the process, not only this one's. The flag goes up and
// new requests are refused before the queues are walked, so a request cannot enter a queue that
// has already been cancelled. Finished requests are left alone, and the method offers no way back.
void Session::CancelAllRequests() noexcept {
    SetAllRequestsCancelled(true);
    SetRequestsAccepted(false);
    RunReported([] {
        SendQueue().CancelAll();
        HeldQueue().CancelAll();
        AwaitingQueue().CancelAll();
    });
}

bool Session::AreAllRequestsCancelled() noexcept { return AllRequestsCancelled(); }

// The qualification calls the free function; the plain name would be this method again.
void Session::SetVerboseRequestLog(bool on) noexcept { kivnet::SetVerboseRequestLog(on); }

void Session::CreateCryptoExecutor(kiv::ICryptoExecutor** executor) noexcept {
    if (!executor) return;
    *executor = nullptr;
    RunReported([&] { *executor = NewResult<CryptoExecutor>(); });
}

// Answers the connection's StateChanges, a different number from the ConnectCount by which
// GetServerProperties keeps its reply.
int32_t Session::GetConnectCount() noexcept { return static_cast<int32_t>(connection_.StateChanges()); }

namespace {

// Icons beyond these are refused before anything is allocated.
constexpr int32_t kSvgIconMaxSide = 4096;
// 4 shifted left by 20 is 4194304 bytes; a text of exactly that length is still accepted.
constexpr size_t kSvgIconMaxText = size_t(4) << 20;

// A block of the library heap, given back on every path.
class HeapBlock {
public:
    explicit HeapBlock(void* block) noexcept : block_(block) {}
    ~HeapBlock() { adt::HeapHookFree(block_); }
    // Copying is forbidden because two owners of one block would free it twice.
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    void* get() const noexcept { return block_; }

private:
    void* block_;
};

}  // namespace

// Refusals and failed rendering answer false before rgba is touched; the finished pixels are
// copied into it at the end, four bytes each.
bool Session::RenderSvgIcon(const std::string& svgText, int32_t width, int32_t height,
                            std::vector<uint8_t>& rgba) noexcept {
    // The text comes from the server or an image file: sizes are checked before anything is
    // allocated, and only the sizes are logged.
    if (width < 0 || height < 0 || width > kSvgIconMaxSide || height > kSvgIconMaxSide ||
        svgText.size() > kSvgIconMaxText) {
        adt::LogWrite(adt::kLogWarn, "Session::RenderSvgIcon: refused " + DecimalText(width) + " x " +
                                            DecimalText(height) + " pixels of a text of " +
                                            DecimalText(int64_t(svgText.size())) + " bytes");
        return false;
    }
    // The parser cuts its own copy in place.
    HeapBlock text(adt::HeapHookAlloc(svgText.size() + 1));
    if (!text.get()) return false;
    std::memcpy(text.get(), svgText.data(), svgText.size());
    // SvgRenderIcon receives no length, so the text must end with a zero; the one byte added to
    // the allocation is for it.
    static_cast<char*>(text.get())[svgText.size()] = '\0';
    // The limits above bound this at 4096 x 4096 x 4 = 67108864 bytes. A width or height of 0 is
    // allowed and gives 0.
    const size_t size = size_t(width) * size_t(height) * 4;
    // Zero-filled: a rasteriser that gives up before clearing leaves a transparent image.
    HeapBlock pixels(size ? adt::HeapHookAllocZeroed(size, 1) : nullptr);
    // A nil block is a failure only when bytes were asked for; an icon of size 0 goes on without
    // one.
    if (size && !pixels.get()) return false;
    if (!SvgRenderIcon(static_cast<char*>(text.get()), width, height, static_cast<unsigned char*>(pixels.get())))
        return false;
    try {
        const auto* bytes = static_cast<const uint8_t*>(pixels.get());
        // For size 0 the range is empty and rgba becomes empty, with true as the answer. Growing
        // the host's vector can run out of memory, which the catch below turns into false.
        rgba.assign(bytes, bytes + size);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace kivnet
