// Everything that passes between the runtime library (and the deliverables linked to it) and the
// network library: records, enumerations, interfaces and the library's three exports. Header-only:
// kivnet includes it without linking kivrtl. Both sides are built by one compiler, so records use
// natural layouts; a size field is the sizeof of its record, which lets the receiver refuse a
// record it does not know.
//
// Ownership of what records hold:
// - const char* / const char16_t* texts are zero-terminated and owned by the side that fills the
//   record; they stay valid only during the call.
// - std::string (ANSI texts), std::u16string (UTF-16 texts) and std::vector<uint8_t> (byte
//   arrays) belong to the host. The library never allocates, resizes or frees them itself; it goes
//   through the host's IStringManager, IWideStringManager and IByteDynArrayManager.
// - ComPtr fields hold one counted reference.
// Node, table and row identifiers are doubles; data-source (uid) and field identifiers are 32-bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

class IMemoryManager;
class IStringManager;
class IWideStringManager;
class IByteDynArrayManager;
class IDbRowset;
class IParamListReader;
class IDatamodel;
class IFieldMaps;
class IRowList;
class IKivoraSession;
class IHostInfo;
class IError;
class IInputStream;

// ---------------------------------------------------------------------------------------------
// Enumerations (32-bit wherever they are stored)

enum TSessionType : int32_t {
    SessionType_Net = 0,    // a remote server
    SessionType_Local = 1,  // the embedded local agent
};
enum TBlobReceiving : int32_t { brecvSkip = 0, brecvLength = 1, brecvContent = 2 };
enum TNullSortKind : int32_t { nskDefault = 0, nskFirst = 1, nskLast = 2 };
enum TDatasourceExecutionType : int32_t { dsetDefault = 0, dsetOnDemand = 1 };

// ---------------------------------------------------------------------------------------------
// Records, in declaration order

// Versions of the client and of the server.
struct TVersionInfo {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t release = 0;
    int32_t build = 0;
};

// What a connection is opened with.
struct TConnectionParams {
    uint32_t options = 0;  // connection option bits
    const char* server_name = nullptr;
    const char* agent_name = nullptr;
    const char* user_name = nullptr;
    const char* password = nullptr;
    const char* application_name = nullptr;
    TVersionInfo client_version;
    TVersionInfo server_version;
    const char* proxy_name = nullptr;
    const char* proxy_login = nullptr;
    const char* proxy_passwd = nullptr;
    const char* explicitAuthorizedKey = nullptr;
};

// Facts about an open connection, filled by the library.
struct TConnectionInfo {
    std::string serverHost;
    std::string serverIP;
    std::string serverVersion;
    std::string clientVersion;
    std::string agentName;
    std::string agentId;
    std::string serverId;
    uint16_t serverHttpPort = 0;
    bool sendCientLogAvailable = false;
    std::string clientIP;
    uint32_t serverAgentProcessID = 0;
    bool isHttpsProtocol = false;
    std::string FQDN;
    int32_t serverAuthPasswordMinLength = 0;
    bool serverAuthPasswordComplex = false;
    bool serverAuthPasswordDifferent = false;
    std::string explicitAuthorizedKey;
};

struct TDatamodelCreationContext {
    int32_t componentId = 0;
    int32_t controlType = 0;
    int32_t componentType = 0;
    std::string componentName;
    bool fullyIsolated = false;
};

struct TRequestHeader {
    uint32_t RequestID = 0;
    double NodeID = 0;
    int32_t SessionID = 0;
};

// The context that an executor attaches to its requests.
struct TExecutorContext {
    double table = 0;
    double filter = 0;
    double owner = 0;
    int32_t datamodel = 0;
    int32_t datasource = 0;
    int32_t uid = 0;
};

// Identifies a blob field value opened in an outside editor.
struct TTrackingFileKey {
    double nodeId = 0;
    int32_t datamodelId = 0;
    double tableId = 0;
    int32_t uid = 0;
    int32_t fieldId = 0;
    double rowId = 0;
};
using PTrackingFileKey = TTrackingFileKey*;

struct TTrackingFileInfo {
    TTrackingFileKey key;
    double dateTime = 0;
    uint64_t size = 0;
    bool modified = false;
    bool uncommited = false;
};
using PTrackingFileInfo = TTrackingFileInfo*;

struct TRequestStateInfo {
    uint32_t received_bytes = 0;
};

struct TReferenceInfo {
    double table_id = 0;
    int32_t display_field_id = 0;
};

struct TConstraints {
    double min = 0;
    double max = 0;
    int32_t not_zero = 0;
};

struct TVariantFieldValue {
    int32_t data_type = 0;
    bool null = false;
    std::string string_value;
    std::u16string wide_string_value;
    int32_t integer_value = 0;
    double double_value = 0;
    double directory_id = 0;
    int32_t value_field_id = 0;
    int32_t format_id = 0;
    int32_t value_field_index = 0;
};

// The description of one parameter of a parameter list.
struct TParamInfo {
    // What the parameter is bound to: kind 1 a function, kind 2 a constant, numbered arg.
    struct TBind {
        int32_t kind = 0;
        int32_t arg = 0;

        void SetAsFunction(int32_t function) {
            kind = 1;
            arg = function;
        }
        void SetAsConstant(int32_t constant) {
            kind = 2;
            arg = constant;
        }
    };

    const char* name = nullptr;
    int32_t data_type = 0;
    bool ignored = false;
    bool hidden = false;
    int32_t value_count = 0;
    int32_t param_id = 0;
    TBind bind;
};

// One parameter value; the field that data_type selects holds it.
struct TParamValue {
    bool is_null = false;
    int32_t data_type = 0;
    int32_t as_integer = 0;
    double as_double = 0;
    const char* as_string = nullptr;
    const char16_t* as_unicode = nullptr;
    std::vector<uint8_t> as_binary;
};

// Opaque bytes that only the library interprets.
struct TRowBookmark {
    uint8_t internal_data[32] = {};
};

struct TRowInfo {
    uint32_t flags = 0;
    int32_t index = 0;
    TRowBookmark bookmark;
    double id = 0;
};
static_assert(sizeof(TRowInfo) == 48, "the host reads rows' records of 48 bytes");

struct TDMProfDatamodel {
    uint32_t id = 0;
    double node = 0;
    std::string description;
    bool closed = false;
    uint32_t rq_count = 0;
    uint32_t rq_time = 0;
    uint32_t loaded_rows = 0;
    double creation_time = 0;
    double shutdown_time = 0;
};
using PDMProfDatamodel = TDMProfDatamodel*;

struct TDMProfDatasource {
    int32_t uid = 0;
    int32_t org_uid = 0;
    double node = 0;
    uint32_t rq_count = 0;
    uint32_t rq_time = 0;
    uint32_t access_count = 0;
    uint32_t loaded_rows = 0;
};
using PDMProfDatasource = TDMProfDatasource*;

struct TRowsetPackRecordParams {
    const int32_t* fieldFilter = nullptr;  // fieldFilterCount field indices
    int32_t fieldFilterCount = 0;
};

struct TRowsetDataProviderParams {
    double parent_table_id = 0;
    double parent_row_id = 0;
    ComPtr<IDbRowset> parent_rowset;
    ComPtr<IParamListReader> provider_params;
    ComPtr<IDatamodel> datamodel;
    bool silentLog = false;
};

struct TSrcFieldRef {
    double table_id = 0;
    int32_t field_index = 0;
};
using PSrcFieldRef = TSrcFieldRef*;

struct TDstFieldRef {
    int32_t field_index = 0;
    int32_t sou_map = 0;
    int32_t sou_link = 0;
};

struct TDefaultFieldValue {
    int32_t fieldID = 0;
    int32_t dataType = 0;
    std::string stringValue;
    int32_t integerValue = 0;
    double doubleValue = 0;
    bool null = false;
    std::u16string wideStringValue;
};
using PDefaultFieldValue = TDefaultFieldValue*;

struct TClipboardPasteParams {
    ComPtr<IFieldMaps> fieldMap;
    ComPtr<IRowList> replace;
    const TDefaultFieldValue* defaultValues = nullptr;  // defaultValueCount records
    int32_t defaultValueCount = 0;
    bool cloneDepended = false;
    int32_t linkInfoLen = 0;
    const char* linkInfo = nullptr;  // linkInfoLen bytes
};

struct TSortFieldInfo {
    int32_t uid = 0;
    int32_t field_id = 0;
    bool ascending = false;
};

struct TSearchTendril {
    int32_t datasourceId = 0;
    int32_t fieldId = 0;
    int32_t operation = 0;
    const char* text = nullptr;
};
using PSearchTendril = TSearchTendril*;
using TSearchTendrils = std::vector<TSearchTendril>;

// Who holds a node lock.
struct TFailLockNodeInfo {
    int32_t size = sizeof(TFailLockNodeInfo);
    double userId = 0;
    int32_t obsolete_clientId = 0;
    double sessionId = 0;
    char* userName = nullptr;  // a buffer of userNameSize bytes
    uint32_t userNameSize = 0;
};

struct TDmStat {
    int32_t dmCount = 0;
    int32_t rowCacheCount = 0;
    int32_t rowCount = 0;
    int32_t modifiedRowCount = 0;
    int32_t cursorCount = 0;
    int32_t contentCacheCount = 0;
    int32_t rowContentCount = 0;
    int32_t cursorsMemory = 0;
    int32_t rowsMemory = 0;
    int32_t contentMemory = 0;
    int32_t rowShellCount = 0;
};

// One request as the request inspector shows it.
struct TRequestInspecting {
    int32_t requestNo = 0;
    double table = 0;
    double filter = 0;
    double owner = 0;
    double nodeId = 0;
    int32_t id = 0;
    int32_t no = 0;
    uint32_t crc = 0;
    uint32_t paramCrc = 0;
    int32_t datamodel = 0;
    int32_t datasource = 0;
    int32_t uid = 0;
    uint32_t createTime = 0;
    uint32_t startTime = 0;
    uint32_t startSend = 0;
    uint32_t endSend = 0;
    uint32_t startReceive = 0;
    uint32_t endReceive = 0;
    int64_t sended = 0;
    int64_t received = 0;
    uint32_t recordCount = 0;
    int32_t flags = 0;
    int32_t cacheType = 0;
    int32_t state = 0;
    int32_t sendCount = 0;
    uint32_t serverReadingTime = 0;
    uint32_t serverRunningTime = 0;
    uint32_t serverStandingTime = 0;
    int64_t filterContentStamp = 0;
    int64_t ownerContentStamp = 0;
};

struct TRqInspectorSettings {
    int32_t rqLimit = 0;
    bool allRq = false;
    bool allRqParams = false;
    int32_t memLimitInMegabytes = 0;
};

struct TCryptoUrlAuth {
    std::string url;
    int32_t authType = 0;
    std::string userName;
    std::string password;
};

// Given to CreateKivoraSession; the library keeps the three managers for its whole life.
struct TSessionParams {
    int32_t size = sizeof(TSessionParams);
    ComPtr<IStringManager> string_manager;
    int32_t defaultServerPort = 0;
    ComPtr<IWideStringManager> wide_string_manager;
    ComPtr<IByteDynArrayManager> byteDynArrayManager;
    TSessionType sessionType = SessionType_Net;
};

// The hook that tells how many scripts are running.
using TActiveScriptCount = int32_t (*)();

// ---------------------------------------------------------------------------------------------
// Interfaces, in declaration order. An interface's operations follow the three of IUnknown in
// the slot order of the code that implements it, and are declared when that code is written;
// until then an interface carries only its identity. Most have no GUID: they are only handed
// over, never asked for. The test of this unit keeps every interface's operation count.

// The state of something the library waits for (a request, a loading cursor), handed to the
// host's wait window, which polls it on the waiting thread.
class IWaitState : public IUnknown {
public:
    // 0 once the wait is over; 2 while the session has no connection, 3 while it has not logged
    // in; any other value while the wait goes on.
    virtual int32_t GetState() noexcept = 0;
    // The state's text into buffer, at most size bytes and always zero-terminated.
    virtual void GetStateText(char* buffer, int32_t size) noexcept = 0;
    // A one-line description of what is waited for, made through the host's IStringManager.
    virtual void GetDescription(std::string& text) noexcept = 0;
    // The server's progress of the waited request as tagged items, into a host byte array
    // through the host's IByteDynArrayManager; empty when there is none. knownDepth is how much
    // of the progress tree the host already shows.
    virtual void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept = 0;
    // The request's command code; 0 for a wait that is no request.
    virtual int32_t GetCommand() noexcept = 0;
    // The host's reason for abandoning the wait (zero-terminated).
    virtual void SetText(const char* text) noexcept = 0;
    // Waits at most that long for news; 0 when there was some.
    virtual int32_t Wait(int32_t milliseconds) noexcept = 0;
};
// The host's handle on one task of its wait window, for the library's background tasks.
class ITaskWindow : public IUnknown {
public:
    virtual void Activate(bool cancelable, bool continuable) noexcept = 0;
    virtual void SetCaption(const char* text) noexcept = 0;
    virtual void SetInstruction(const char* text) noexcept = 0;
    virtual void SetText(const char* text) noexcept = 0;
    virtual void SetProgressRange(int32_t min, int32_t max) noexcept = 0;
    virtual void SetProgressPos(int32_t pos) noexcept = 0;
    // Ends the task with the error (nil: success). The error of a task the user has cancelled
    // already is the caller's to raise: nothing may be thrown across this edge, so such a Finish
    // answers E_ABORT (S_OK otherwise) and the caller raises the error it passed.
    virtual HRESULT Finish(IError* error) noexcept = 0;
    // -1 once the user cancelled the task, else 0.
    virtual int32_t IsCancelled() noexcept = 0;
};
// The host's wait window, kept by the session (SetNotifyWindow). Show runs the wait on the calling
// thread and returns when the waited state reports 0 or the host abandons the wait, having told the
// state why (IWaitState::SetText).
class INotifyWindow : public IUnknown {
public:
    virtual void Show(IWaitState* wait_state, const char* hint_text) noexcept = 0;
    // A new task of the wait window (*task nil when the host has none).
    virtual void CreateTask(ITaskWindow** task) noexcept = 0;
    // The application's counted wait cursor.
    virtual void WaitCursorEnter() noexcept = 0;
    virtual void WaitCursorLeave() noexcept = 0;
};

// The host's callbacks, called on the library's own threads as well as on callers' threads.
// GetNodeName and GetParamValue answer how many bytes they wrote, without a terminating zero;
// 0 means there is no value.
class IHostInfo : public IUnknown {
public:
    // Asked before a lost connection is re-established: non-zero makes the library give up.
    virtual int32_t NeedLogout() noexcept = 0;
    // Profiled sections of the library; the name is a constant text of the library and its
    // address is the section's identity.
    virtual void ProfilerEnter(const char* name) noexcept = 0;
    virtual void ProfilerLeave() noexcept = 0;
    // A library thread names itself when it starts (ANSI text).
    virtual void SetCurrentThreadName(const char* name) noexcept = 0;
    virtual uint32_t GetNodeName(double nodeId, char* buffer, uint32_t bufferSize) noexcept = 0;
    virtual uint32_t GetParamValue(const char* name, char* buffer, uint32_t bufferSize) noexcept = 0;
};

class IAgentEnumerator : public IUnknown {
public:
    // One agent of the server: its name and its description.
    virtual void AddAgent(const char* name, const char* description) noexcept = 0;
};
// The session's connection to its server. Operations 5 to 12 are declared with their code.
class IConnection : public IUnknown {
public:
    // The agents of a server, each handed to enumerator.AddAgent; an offline session does nothing.
    // A server that cannot be reached or a broken answer stores an error in *error (when given).
    virtual void EnumerateAgents(const char* serverAddress, IAgentEnumerator* enumerator, const char* filter,
                                 IError** error) noexcept = 0;
    // Hands the parameters to the connection, which then connects on its own thread.
    virtual void Open(const TConnectionParams& params) noexcept = 0;
    // 0 not connected, 1 logged in, 2 failed, 3 connecting, 4 logging in.
    virtual int32_t GetConnectionState() noexcept = 0;
    // The state and its text (for state 2 the connection's last error), at most size - 1
    // characters and a terminating zero.
    virtual void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept = 0;
    // The client version block the server sent at login; empty when none came.
    virtual void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void GetServerVersionInfo(TVersionInfo& info) noexcept = 0;
    // Set when the login needs a new password.
    virtual bool GetPasswordRequestFlag() noexcept = 0;
    // The password the connection logs in with from now on; clears the flag above.
    virtual void SetPassword(const char* password) noexcept = 0;
    // The value of the server prelude's item 80 while logged in, else 0.
    virtual int32_t GetLoginValue80() noexcept = 0;
    virtual void GetConnectionInfo(TConnectionInfo& info) noexcept = 0;
    // The next keep-alive check sends a ping at once (after the computer resumes).
    virtual void ValidateNeed() noexcept = 0;
    // The client's per-user data folder.
    virtual void GetClientDataFolder(std::u16string& folder) noexcept = 0;
};
class IUserSecurity : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{AAD2918C-7FF9-4110-A405-D7C1270FFA8B}");
    // Whether password is the one the connection logs in with (byte for byte; two nils are equal).
    virtual bool CheckPassword(const char* password) noexcept = 0;
    virtual bool IsPasswordHashSupported() noexcept = 0;
    virtual int32_t GetPasswordHashSize() noexcept = 0;
    virtual int32_t GetSaltSize() noexcept = 0;
    // 16 upper-case hexadecimal characters from a cryptographic source.
    virtual void MakeSalt(std::vector<uint8_t>& salt) noexcept = 0;
    // The salted password hash of the login for a 16-byte salt; any other salt clears hash.
    virtual void MakePasswordHash(std::vector<uint8_t>& hash, const char* userName, const char* password,
                                  const std::vector<uint8_t>& salt) noexcept = 0;
};
// The host's sink for a request's result parts, called on the library's receiving thread, one
// part at a time (data may be nil with size 0). An error object stored in *error cancels the
// request; the result is not used.
class IChunkReceiver : public IUnknown {
public:
    virtual int32_t Receive(const void* data, int32_t size, IError** error) noexcept = 0;
};
// The host's source of a request's parameter chunks, asked for one chunk at a time on the
// library's sending thread.
class IChunkContainer : public IUnknown {
public:
    // True with the next chunk in bytes (through the host's byte-array manager); false with bytes
    // left empty when no chunk follows; a failure stores an error object in *error (the result is
    // then not looked at).
    virtual bool NextChunk(std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
};
// Runs one server command and waits for it on the caller's thread. Every operation first stores
// nil into *error, which must not be nil. A failure comes back only through *error: the boolean
// operations answer true also after a request the server failed (false only when the request was
// ended here: cancelled, refused or its wait broken off), so a true result with an error set is a
// failed request.
class ISyncExecutor : public IUnknown {
public:
    // The parameters are read in place; on success *result gets the request, an input stream over
    // the reply (the caller's reference).
    virtual void Execute(const TRequestHeader& header, const void* params, int32_t paramsSize, IUnknown** result,
                         IError** error) noexcept = 0;
    // On success the whole reply is handed to result.
    virtual bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params,
                              std::vector<uint8_t>& result, IError** error) noexcept = 0;
    // As ExecuteBytes, extra being the request's extra parameter block.
    virtual bool ExecuteBytesEx(const TRequestHeader& header, const std::vector<uint8_t>& params,
                                const std::vector<uint8_t>& extra, std::vector<uint8_t>& result,
                                IError** error) noexcept = 0;
    // As ExecuteBytes, also handing over the result-info block.
    virtual void ExecuteBytesWithInfo(const TRequestHeader& header, const std::vector<uint8_t>& params,
                                      std::vector<uint8_t>& result, std::vector<uint8_t>& resultInfo,
                                      IError** error) noexcept = 0;
    virtual void ExecuteWithInfo(const TRequestHeader& header, const std::vector<uint8_t>& params, IUnknown** result,
                                 std::vector<uint8_t>& resultInfo, IError** error) noexcept = 0;
    virtual void SetChunkReceiver(IChunkReceiver* receiver) noexcept = 0;
    virtual void SetChunkContainer(IChunkContainer* container) noexcept = 0;
    // Nil is ignored.
    virtual void SetContext(const TExecutorContext* context) noexcept = 0;
    // Attached to later requests (all operations but Execute).
    virtual void SetNote(const std::string& note) noexcept = 0;
};
// Told that a tracked file changed (the first change of a file is told twice).
class ITrackingFileListener : public IUnknown {
public:
    virtual void OnTrackedFileChanged(const TTrackingFileKey& key, const std::string& fileName) noexcept = 0;
};
class ITrackingFileInfo : public IUnknown {};
// The files opened in outside programs; while the session is closed every operation answers at
// once (false, nothing done).
class ITrackingFilesSystem : public IUnknown {
public:
    virtual bool IsTrackFile(const TTrackingFileKey& key) noexcept = 0;
    virtual void TrackFile(ITrackingFileListener* listener, const std::string& fileName,
                           const TTrackingFileKey& key) noexcept = 0;
    virtual void UntrackFile(const TTrackingFileKey& key) noexcept = 0;
    virtual void Untrack(ITrackingFileListener* listener) noexcept = 0;
    // False for a null info, an untracked key or a missing file.
    virtual bool GetTrackingFileInfo(const TTrackingFileKey& key, TTrackingFileInfo* info) noexcept = 0;
    virtual bool GetTrackingFileName(const TTrackingFileKey& key, std::string& name) noexcept = 0;
    // False when the file changed again after info was read.
    virtual bool SetFileCommited(const TTrackingFileKey& key, const TTrackingFileInfo& info) noexcept = 0;
};
// Posts one request at a time and lets the caller poll it, wait for it and fetch its result.
// States: 0 idle, 1 running, 2 done, 3 failed, 4 cancelled; 1 turns into 2 or 3 only inside
// GetState (and the operations that call it). Options: bit 0 the result comes as chunks, bit 1 the
// request may wait for the next connection.
class IAsyncExecutor : public IUnknown {
public:
    // Copies the parameters and posts the request; does not wait. A previous request is released.
    virtual void Start(const TRequestHeader& header, const void* params, int32_t paramsSize) noexcept = 0;
    // State 4; a running request ends with "Запрос прерван" (and ": " and the reason when given).
    virtual void Cancel(const char* reason) noexcept = 0;
    virtual int32_t GetState() noexcept = 0;
    // Always the empty text and -1.
    virtual void GetProgress(char* text, int32_t bufferSize, int32_t& percent) noexcept = 0;
    // Done: the request, an input stream over the reply; failed or cancelled: its error.
    virtual void GetResult(IUnknown** result, IError** error) noexcept = 0;
    virtual void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept = 0;
    // Later requests report their failures only to the caller.
    virtual void MarkSynchronous() noexcept = 0;
    virtual void GetResultInfo(std::vector<uint8_t>& info) noexcept = 0;
    virtual void SetOptions(int32_t options) noexcept = 0;
    virtual bool SendChunk(const void* data, int32_t size) noexcept = 0;
    // A received result chunk waits to be taken.
    virtual bool NeedsChunk() noexcept = 0;
    // Waits until the request receives or ends, then the oldest received chunk (nil when none).
    virtual void WaitChunkRequest(IInputStream** chunk) noexcept = 0;
    virtual void SetChunkContainer(IChunkContainer* container) noexcept = 0;
    // 258 when the time ran out; else the event is reset and a non-zero value answered.
    virtual int32_t Wait(int32_t milliseconds) noexcept = 0;
    virtual void SetContext(const TExecutorContext* context) noexcept = 0;
    virtual void SetNote(const std::string& note) noexcept = 0;
    // False without a request; else the reply bytes received so far.
    virtual bool GetStateInfo(TRequestStateInfo& info) noexcept = 0;
    // Done: the whole reply; failed or cancelled: the error; these answer true, idle and running false.
    virtual bool GetResultBytes(std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
};
class INodesStorage_Old : public IUnknown {};
// A node content that is being fetched in the background.
class IAsyncContent : public IUnknown {
public:
    // The content can be taken without waiting.
    virtual bool IsReady() noexcept = 0;
    // The content (waiting for it when needed) with its stamp; bytes cleared on failure.
    virtual bool GetContent(int64_t& stamp, std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
};
// The contents of metadata nodes through the client's node-content cache.
//
// A content's change number is its stamp: the server's modification time in milliseconds since
// 1970, kept as 64 bits (a 32-bit number cannot hold it), which callers keep and hand back on
// writes. GetContent's last argument is in/out: 0 in, the content's Adler-32 out. SetContent takes
// the data before its size, ContentPrefetched the source id after the node id, and bit 0 of
// GetAsyncContent's flags asks for the translated content.
class INodesStorage : public IUnknown {
public:
    virtual bool GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, IError** error,
                            uint32_t& checksum) noexcept = 0;
    virtual bool GetTranslatedContent(double nodeId, std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
    // A stamp that is not 0 lets the server refuse a write over a newer content; the new stamp
    // comes back in it.
    virtual bool SetContent(double nodeId, int64_t& stamp, const void* data, uint32_t size,
                            IError** error) noexcept = 0;
    virtual int32_t GetContentChangeNo(double nodeId) noexcept = 0;
    virtual void PrefetchContent(double nodeId) noexcept = 0;
    virtual void ClearCache() noexcept = 0;
    // Bit 0 of flags set: the translated content.
    virtual bool GetAsyncContent(double nodeId, int32_t flags, IAsyncContent** content, IError** error) noexcept = 0;
    virtual void SetContentOutOfDate(double nodeId) noexcept = 0;
    virtual void SetContentOutOfDate2(double nodeId) noexcept = 0;
    virtual void DumpCache(std::string& text) noexcept = 0;
    virtual void GetConfigContent(double nodeId, std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void SetConfigContent(double nodeId, const void* data, uint32_t size) noexcept = 0;
    // 1 with the size and checksum of the copy the client holds, 0 while a fetch is under way,
    // 2 when the client holds nothing.
    virtual int32_t GetPrefetchParams(double nodeId, bool translated, uint32_t& size, uint32_t& checksum) noexcept = 0;
    virtual void ContentPrefetched(double nodeId, double sourceId, bool translated, int64_t& stamp, const void* data,
                                   uint32_t size) noexcept = 0;
};
// The columns of a rowset (no identity of its own: QueryInterface answers E_NOINTERFACE). The index
// equal to the field count is the primary-key pseudo-field; texts, wide texts and bytes are the
// host's, filled through its managers.
class IDbRowsetMetadata : public IUnknown {
public:
    virtual void GetContentInfo(int32_t& changeNo, int32_t& contentSize) noexcept = 0;
    virtual int32_t GetFieldCount() noexcept = 0;
    virtual void GetFieldID(int32_t index, int32_t& id) noexcept = 0;
    virtual int32_t GetFieldType(int32_t index) noexcept = 0;
    virtual int32_t GetFieldSize(int32_t index) noexcept = 0;
    virtual void GetFieldCode(int32_t index, std::string& code) noexcept = 0;
    virtual int32_t GetFieldMaxLength(int32_t index) noexcept = 0;
    virtual void GetFieldName(int32_t index, std::string& name) noexcept = 0;
    virtual void IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept = 0;
    virtual void GetFieldCaption(int32_t index, std::string& caption) noexcept = 0;
    // Bits: 1 key, 2 required, 4 calculated on the client.
    virtual int32_t GetFieldFlags(int32_t index) noexcept = 0;
    virtual int32_t GetFieldCalcKind(int32_t index) noexcept = 0;
    virtual void GetReferenceTableID(int32_t index, double& tableId) noexcept = 0;
    virtual int32_t GetFieldFormatID(int32_t index) noexcept = 0;
    virtual void GetTableTitle(std::string& title) noexcept = 0;
    virtual void GetFieldExtraData(int32_t index, std::vector<uint8_t>& data) noexcept = 0;
    virtual int32_t GetVariantFieldByKey(int32_t index, double key) noexcept = 0;
    virtual void GetReferenceInfo(int32_t index, TReferenceInfo& info) noexcept = 0;
    virtual int32_t FindVariantValueField(int32_t index, int32_t type, double key) noexcept = 0;
    virtual void GetTableID(double& tableId) noexcept = 0;
    virtual int32_t GetKind() noexcept = 0;
    virtual void GetTableName(std::string& name) noexcept = 0;
    virtual int32_t GetStampKind(int32_t index) noexcept = 0;
    virtual int32_t GetStampFieldID(int32_t index) noexcept = 0;
    virtual bool GetConstraints(int32_t index, TConstraints& constraints) noexcept = 0;
    virtual void GetTableExtraData(std::vector<uint8_t>& data) noexcept = 0;
    virtual int32_t GetAutoValueKind(int32_t index) noexcept = 0;
    virtual int32_t GetFieldScale(int32_t index) noexcept = 0;
    virtual void GetFieldData(int32_t index, std::vector<uint8_t>& data) noexcept = 0;
    virtual int32_t GetFieldOption(int32_t index) noexcept = 0;
    virtual uint8_t HasFieldExtraValue(int32_t index) noexcept = 0;
    virtual void GetFieldExtraNumber(int32_t index, double& number) noexcept = 0;
    virtual void GetFieldExtraText(int32_t index, std::u16string& text) noexcept = 0;
    virtual uint8_t HasClientCalculations() noexcept = 0;
};
// A blob value: fetched on demand, kept once per table, row and field.
class IBlobReader : public IUnknown {
public:
    // 0 not started, 1 loading, 2 complete.
    virtual int32_t GetState() noexcept = 0;
    // The value as a host text; cleared when there is none.
    virtual bool GetText(std::string& text, IError** error) noexcept = 0;
    // The value's own bytes, valid while the reader is held.
    virtual bool GetData(const void*& data, int32_t& size, IError** error) noexcept = 0;
    // Returns when the value is complete.
    virtual void Wait() noexcept = 0;
    virtual bool GetBytes(std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
};
// A row of a rowset. index: a column of the row's metadata; the index equal to the field count names
// the primary-key pseudo-field. A getter sets its null flag first; a failing operation answers false
// and changes nothing. Texts are cut to size - 1 characters and terminated.
class IDbRow : public IUnknown {
public:
    virtual void GetID(double& id) noexcept = 0;
    // 2 when the row is loaded.
    virtual int32_t GetState() noexcept = 0;
    // The column of a field id; negative when the row has no such field.
    virtual int32_t IndexOfField(int32_t fieldId) noexcept = 0;
    virtual bool GetInt(int32_t index, int32_t& value, bool& isNull) noexcept = 0;
    virtual bool SetInt(int32_t index, int32_t value) noexcept = 0;
    virtual bool GetDouble(int32_t index, double& value, bool& isNull) noexcept = 0;
    virtual bool SetDouble(int32_t index, double value) noexcept = 0;
    virtual bool GetString(int32_t index, char* buffer, int32_t size, bool& isNull) noexcept = 0;
    virtual bool GetText(int32_t index, std::string& text, bool& isNull) noexcept = 0;
    // Nil or empty sets NULL.
    virtual bool SetString(int32_t index, const char* text) noexcept = 0;
    virtual bool GetDateTime(int32_t index, double& value, bool& isNull) noexcept = 0;
    virtual bool SetDateTime(int32_t index, double value) noexcept = 0;
    // The reader comes with a reference; none for a NULL column.
    virtual bool GetBlob(int32_t index, IBlobReader** reader, bool& isNull) noexcept = 0;
    virtual bool SetBlob(int32_t index, const void* data, int32_t length) noexcept = 0;
    virtual bool SetNull(int32_t index) noexcept = 0;
    // 0x1 modified or referenced, 0x2 appended, 0x4 deleted.
    virtual int32_t GetChangeState() noexcept = 0;
    // The source row's column value copied into the column.
    virtual bool SetValue(int32_t index, IDbRow* source, int32_t sourceIndex) noexcept = 0;
    virtual void GetMetadata(IDbRowsetMetadata** metadata) noexcept = 0;
    virtual bool IsNull(int32_t index) noexcept = 0;
    virtual bool GetVariant(int32_t index, TVariantFieldValue& value) noexcept = 0;
    virtual bool SetVariant(int32_t index, const TVariantFieldValue& value) noexcept = 0;
    // Always false.
    virtual bool Unsupported(int32_t a, int32_t b, int32_t c, int32_t d) noexcept = 0;
    virtual void GetTableID(double& tableId) noexcept = 0;
    virtual bool GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept = 0;
    virtual bool SetUnicode(int32_t index, const char16_t* text) noexcept = 0;
    virtual bool GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept = 0;
    // Bytes of the value; 0 with the error when the server could not tell a file's length.
    virtual int64_t GetValueSize(int32_t index, IError** error) noexcept = 0;
    // The value's text form as bytes; isNull may be nil.
    virtual bool GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, IError** error) noexcept = 0;
    virtual bool SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool SetWideString(int32_t index, const std::u16string& text) noexcept = 0;
    virtual void BeginEdit() noexcept = 0;
    virtual void EndEdit() noexcept = 0;
    // The file of that SHA-1 and size, uploaded to the server or already held by it, becomes the
    // column's value; true when the row accepted it.
    virtual bool SetBlobFile(int32_t index, const std::vector<uint8_t>& checksum, int64_t size) noexcept = 0;
    // 4 marks a blob column whose value is a file uploaded from this client.
    virtual int32_t GetColState(int32_t index) noexcept = 0;
    // For such a column, the checksum of the uploaded file.
    virtual bool GetUploadedBlobFile(int32_t index, std::vector<uint8_t>& checksum) noexcept = 0;
    // At most limit bytes are fetched from the server.
    virtual bool GetBlobLimited(int32_t index, int32_t limit, IBlobReader** reader, bool& isNull) noexcept = 0;
    // True with the whole value when the row holds it; false when it must be fetched from the
    // server; an error object on failure.
    virtual bool GetBlobBytes(int32_t index, std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
    // The first limit bytes of the value.
    virtual bool GetBlobHeader(int32_t index, int32_t limit, std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
    // True when among the columns one is changed (any of an appended row) and one is NULL.
    virtual bool IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept = 0;
    virtual bool IsColumnModified(int32_t index) noexcept = 0;
};
// Column values the host fills to find the row whose columns match them.
class IDbRowKey : public IUnknown {
public:
    // Every value unused.
    virtual void Clear() noexcept = 0;
    // False when out of range.
    virtual bool ClearValue(int32_t index) noexcept = 0;
    virtual bool SetValue(int32_t index, const TVariantFieldValue& value) noexcept = 0;
};
class IDbRowsetEventListener_Obsolate : public IUnknown {};
// The parameters of a parameterised object, read. Indices run from 0 to GetCount() - 1; a value
// record's texts point into the list and stay valid while the parameter is unchanged.
class IParamListReader : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual void GetParamInfo(int32_t index, TParamInfo& info, IError** error) noexcept = 0;
    virtual void GetParamValue(int32_t index, int32_t valueIndex, TParamValue& value, IError** error) noexcept = 0;
    virtual void GetParamInfoById(int32_t id, TParamInfo& info, IError** error) noexcept = 0;
    virtual void GetParamValueById(int32_t id, int32_t valueIndex, TParamValue& value, IError** error) noexcept = 0;
    // The id of the parameter of that exact name; 0 when none.
    virtual int32_t FindParam(const std::string& name) noexcept = 0;
};
// The parameters, changed. Each value setter replaces the values (or appends one with append set)
// and clears the binding; false with the error for an unknown id.
class IParamList : public IParamListReader {
public:
    static constexpr GUID IID = MakeGuid("{C65A5BB4-344B-48F1-B064-82195F04E03C}");
    // The parameter takes no part in the request.
    virtual bool SetNull(int32_t id, IError** error) noexcept = 0;
    virtual bool SetEmptyValue(int32_t id, bool append, IError** error) noexcept = 0;
    virtual bool SetInteger(int32_t id, int32_t value, bool append, IError** error) noexcept = 0;
    virtual bool SetDouble(int32_t id, double value, bool append, IError** error) noexcept = 0;
    virtual bool SetString(int32_t id, const char* text, bool append, IError** error) noexcept = 0;
    // A date-time with a period kind: -1 keeps the present one, 0 none, 1 year, 2 month, 3 quarter,
    // 5 day.
    virtual bool SetTypedValue(int32_t id, double value, int32_t periodKind, bool append, IError** error) noexcept = 0;
    virtual bool SetHidden(int32_t id, IError** error) noexcept = 0;
    virtual bool ClearHidden(int32_t id, IError** error) noexcept = 0;
    virtual bool SetWideString(int32_t id, const char16_t* text, bool append, IError** error) noexcept = 0;
    virtual void SetShownByName(const std::string& name, bool shown) noexcept = 0;
    virtual bool SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append, IError** error) noexcept = 0;
};
class ISearchConditions;
// A search's parameters as a filter the host edits: the state stored before an editing pass
// comes back when the pass is cancelled.
class IParamFilter : public IUnknown {
public:
    virtual void GetData(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void GetResolvedParams(IDatamodel* datamodel, IParamList** params) noexcept = 0;
    virtual void StoreState() noexcept = 0;
    virtual void Activate() noexcept = 0;
    virtual void Deactivate() noexcept = 0;
    virtual bool CanRestoreState() noexcept = 0;
};
// A saved state of a rowset tree's positions (made by IDbRowset::GetStateSlice).
class IDbRowsetState : public IUnknown {
public:
    // Puts the positions back once; answers the library's busy counter.
    virtual int32_t Restore() noexcept = 0;
};
// Told of each row PackRows packs (false cancels the packing) and of each row a blob value
// descriptor has taken (the answer is not read).
class IGetPackedRowsCallback : public IUnknown {
public:
    virtual bool Progress(int32_t rowIndex, int32_t totalRows) noexcept = 0;
};
// The host's values of the rows that a data source sorts by its value-getter sort items.
class ISortValueGetter : public IUnknown {
public:
    // Texts of that item kind order the shorter first.
    virtual bool IsLengthFirst(int32_t kind) noexcept = 0;
    // The row's value of the item kind: a number and a text (either may be unused); the text is
    // read only when isNull is false.
    virtual void GetValue(double rowId, int32_t kind, double& number, std::u16string& text, bool& isNull) noexcept = 0;
    // Called once before every sort or placing through the getter.
    virtual void Prepare() noexcept = 0;
};
// The ids of the rows that passed the host's local filter, handed back to SetLocalFilter.
class IRowIDArray : public IUnknown {
public:
    virtual void Add(double id) noexcept = 0;
};
// The host object that evaluated a client-side filter of a rowset.
class ILocalDataFilterHost : public IUnknown {
public:
    // The filter no longer matches the cursor's rows: the host evaluates it again and sets it.
    virtual void FilterChanged() noexcept = 0;
};
// A handle on a rowset's current cached cursor for hosts that edit its id list directly; the cursor
// lives while the handle does. Every operation clears its out error first and returns a failure there.
class IDbCursor : public IUnknown {
public:
    virtual int32_t GetCount(IError** error) noexcept = 0;
    // False, the id untouched, for an index out of range.
    virtual bool GetRowID(int32_t index, double& id, IError** error) noexcept = 0;
    // The row must be in the rows cache of the source or of the rowset given.
    virtual void AddRow(double id, IDbRowset* from, IError** error) noexcept = 0;
    virtual void RemoveRow(int32_t index, IError** error) noexcept = 0;
    virtual void Clear(IError** error) noexcept = 0;
};
class IDbRowsetMap;
class IRowsetDataProvider;
// The rows of one data source in the order the host sees them, with the current row and the
// loading state (0 not loaded, 1 loading, 2 loaded; waits treat other values as loading). Indices
// out of range are never errors. Out texts and byte arrays go through the host's managers; an out
// error is set only on failure; out interfaces carry the caller's reference.
class IDbRowset : public IUnknown {
public:
    virtual int32_t GetUID() noexcept = 0;
    // 0 without a parent.
    virtual int32_t GetParentUID() noexcept = 0;
    virtual void GetTableID(double& tableId) noexcept = 0;
    virtual int32_t GetState() noexcept = 0;
    virtual int32_t GetCacheCount() noexcept = 0;
    virtual int32_t GetChangeNo() noexcept = 0;
    virtual void GetCursorInfo(int32_t& cursorId, int32_t& removalCount) noexcept = 0;
    virtual void GetMetadata(IDbRowsetMetadata** metadata) noexcept = 0;
    virtual bool IsReadOnly() noexcept = 0;
    virtual bool GetProperty(int32_t kind) noexcept = 0;
    virtual int32_t GetCursorID() noexcept = 0;
    virtual int32_t GetCursorRowCount() noexcept = 0;
    virtual int32_t GetRowCount() noexcept = 0;
    // False, with a nil row, when there is none. info may be nil.
    virtual bool GetRow(int32_t index, IDbRow** row, TRowInfo* info) noexcept = 0;
    virtual bool GetCurrentRow(IDbRow** row, TRowInfo* info) noexcept = 0;
    virtual void AppendRow(IDbRow** row, TRowInfo* info, IError** error, double id, int32_t mode) noexcept = 0;
    virtual void DeleteRow(int32_t index, IError** error) noexcept = 0;
    virtual void Refresh(int32_t kind) noexcept = 0;
    virtual void SetCurrentRow(int32_t index, IError** error) noexcept = 0;
    virtual void SetCurrentRowByID(double id, IError** error) noexcept = 0;
    // The index is negative while there is no current row.
    virtual void GetCurrentRowInfo(TRowInfo& info) noexcept = 0;
    virtual int32_t CreateRowList(IRowList** list) noexcept = 0;
    virtual int32_t IndexOf(double id) noexcept = 0;
    virtual int32_t GetAccessMask() noexcept = 0;
    virtual void SetDataProvider(IRowsetDataProvider* provider) noexcept = 0;
    virtual int32_t GetChildCount() noexcept = 0;
    virtual void GetChild(int32_t index, IDbRowset** rowset) noexcept = 0;
    virtual int32_t GetRecordMode() noexcept = 0;
    virtual bool CanDeleteRow(int32_t index, IError** error) noexcept = 0;
    virtual void CreateRowKey(IDbRowKey** key) noexcept = 0;
    virtual int32_t IndexOfKey(IDbRowKey* key, int32_t startIndex) noexcept = 0;
    virtual int32_t GetLinkKind() noexcept = 0;
    virtual bool GetRowsetMap(IDbRowsetMap** map) noexcept = 0;
    virtual void CopySettingsFrom(IDbRowset* other) noexcept = 0;
    virtual void GetStateSlice(IDbRowsetState** slice) noexcept = 0;
    virtual void GetIdentificator(std::string& text) noexcept = 0;
    virtual void Clear() noexcept = 0;
    virtual void AddRowFromCache(double id, IDbRowset* from, IError** error) noexcept = 0;
    virtual void RemoveRowAt(int32_t index) noexcept = 0;
    virtual bool LoadAsync() noexcept = 0;
    virtual void PrefetchLinkedRecords(int32_t fieldId) noexcept = 0;
    virtual void Disable() noexcept = 0;
    virtual bool RemoveRow(IDbRow* row) noexcept = 0;
    virtual bool IncludeRow(IDbRow* row) noexcept = 0;
    virtual void DeleteAllRows(IError** error) noexcept = 0;
    virtual int32_t IsolateCache() noexcept = 0;
    virtual int32_t GetCacheChangeNo() noexcept = 0;
    virtual void PackRows(IRowList* list, TRowsetPackRecordParams* params, std::vector<uint8_t>& bytes,
                          IGetPackedRowsCallback* callback, IError** error) noexcept = 0;
    virtual bool IsFailed() noexcept = 0;
    virtual void GetErrorText(std::string& text, std::string& details) noexcept = 0;
    virtual void ReplaceSource(IDbRowset* other, bool flag, IError** error) noexcept = 0;
    virtual void RefreshIfChanged() noexcept = 0;
    virtual uint32_t GetLastRequestTime() noexcept = 0;
    // Single-byte text naming the data source, for log lines.
    virtual void GetDescription(std::string& description) noexcept = 0;
    virtual bool HasStateSlice() noexcept = 0;
    virtual void ReleaseRowBlobs(double id) noexcept = 0;
    virtual void GetMessages(std::string& text) noexcept = 0;
    virtual bool CanAppendRowWithID(double id) noexcept = 0;
    // Waits at most that long for the load to move on.
    virtual void WaitLoaded(uint32_t milliseconds) noexcept = 0;
    virtual bool GetParamList(IParamList** params) noexcept = 0;
    virtual void NotifyChanged() noexcept = 0;
    // 1: not yet, ask again; 2: final (a row handed out, or none will come).
    virtual int32_t TryGetRow(int32_t index, IDbRow** row, TRowInfo* info) noexcept = 0;
    virtual void SetFilter(const std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void ClearFilter() noexcept = 0;
    virtual void SetLocalFilter(IRowIDArray* ids, const std::vector<uint8_t>& bytes,
                                ILocalDataFilterHost* host) noexcept = 0;
    virtual bool GetLocalFilter(std::vector<uint8_t>& bytes, ILocalDataFilterHost*& host) noexcept = 0;
    virtual void ClearFilterAndReset() noexcept = 0;
    virtual void CreateRowIDArray(IRowIDArray** array) noexcept = 0;
    virtual void DetachFilterHost(ILocalDataFilterHost* host) noexcept = 0;
    virtual void EnableFilter(bool enabled) noexcept = 0;
    virtual void GetProfile(TDMProfDatasource& profile) noexcept = 0;
    virtual void GetSourceText(std::string& text) noexcept = 0;
    virtual int32_t GetSourceType() noexcept = 0;
    virtual void GetTableFilterData(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void GetParamsData(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool GetConfigFlag() noexcept = 0;
    virtual int32_t GetFetchLimit() noexcept = 0;
    virtual void SetFetchLimit(int32_t limit) noexcept = 0;
    virtual int32_t GetOrgUID() noexcept = 0;
    virtual bool IsCursorStale() noexcept = 0;
    virtual int32_t GetKeyCursorID() noexcept = 0;
    // True with the server's reported progress as a tagged stream.
    virtual bool GetServerRequestState(std::vector<uint8_t>& state) noexcept = 0;
    virtual void SetSilent(bool silent) noexcept = 0;
    virtual bool GetRowForEdit(double id, IDbRow** row, IError** error) noexcept = 0;
    virtual bool IsModified() noexcept = 0;
    // The progress is told the rows done and their number after each row; its answer is not read.
    virtual void GetBlobValueDescriptor(IRowList* list, std::vector<uint8_t>& bytes, IGetPackedRowsCallback* progress,
                                        IError** error) noexcept = 0;
    virtual void NewRowID(double& id, IError** error) noexcept = 0;
    // The second argument is never read or written.
    virtual void GetCursor(IDbCursor** cursor, void* unused) noexcept = 0;
    virtual void Invalidate() noexcept = 0;
    virtual int32_t GetCurrentIndex() noexcept = 0;
    virtual void ClearBlobCache() noexcept = 0;
    virtual void IncludeField(int32_t fieldId, bool include) noexcept = 0;
    virtual bool HasField(int32_t fieldId) noexcept = 0;
    virtual void GetSqlText(double value, int32_t first, int32_t second, std::string& text, int32_t third) noexcept = 0;
    virtual int32_t GetDatamodelID() noexcept = 0;
    virtual void GetCursorState(int32_t& cursorId, int32_t& clearCount) noexcept = 0;
    virtual bool IsKept() noexcept = 0;
    virtual void Keep() noexcept = 0;
    virtual int32_t GetRowChangeState(int32_t index) noexcept = 0;
    virtual int32_t GetDefaultExecutionType() noexcept = 0;
    virtual void SetDefaultExecutionType(int32_t type) noexcept = 0;
    virtual int32_t GetExecutionType() noexcept = 0;
    virtual void SetExecutionType(int32_t type) noexcept = 0;
};
// The root of a tree data source: the one row its rowset shows.
class IDbRowsetMap : public IUnknown {
public:
    virtual int32_t GetUid() noexcept = 0;
    // The rowset's current row (0 without one) becomes the root.
    virtual void SetRootFromRowset(IDbRowset* rowset) noexcept = 0;
    // The tree takes the rowset's rows cache; a rowset that is not the library's changes nothing.
    virtual void SetRootRow(double rowId, IDbRowset* rowset) noexcept = 0;
    virtual void GetRootRow(double& rowId) noexcept = 0;
};
// A static rowset filled from another static rowset.
class IRelationDataLoader : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{A4F923D1-52CD-402B-AE85-DB859F9AC2A3}");
    virtual bool AttachStaticRowset(IDbRowset* rowset) noexcept = 0;
    virtual bool LoadRelation(IDbRowset* rowset, int32_t relationId) noexcept = 0;
};
// The host's provider of an external data source's rows. The host's call may raise: the library
// catches its exception at the call.
class IRowsetDataProvider : public IUnknown {
public:
    // Appends the rows for the parameters to the rowset, which is bound to an empty complete cursor.
    virtual void LoadRowsetData(IDbRowset* rowset, TRowsetDataProviderParams& params) = 0;
};
// Which rows of a detail source belong to a row of its master, without moving either: grids of
// master rows show detail values in each line through it.
class IChildRowResolver : public IUnknown {
public:
    // The detail row number detailIndex of the master row at masterIndex; row nil when there is
    // none (or, for a resolver that loads them, not yet).
    virtual void GetChildRow(int32_t masterIndex, IDbRow** row, TRowInfo& info, int32_t detailIndex) noexcept = 0;
    // Not 0 when the master row has detail rows (some resolvers answer their count).
    virtual int32_t HasChildRows(int32_t masterIndex) noexcept = 0;
};
// A selection of row ids of one rowset, in the order they were added; an id is held once.
class IRowList : public IUnknown {
public:
    virtual bool IsEmpty() noexcept = 0;
    // Copies only a list of the library's own kind; any other leaves this one empty.
    virtual void Assign(IRowList* other) noexcept = 0;
    virtual void Clear() noexcept = 0;
    virtual void Add(double id) noexcept = 0;
    virtual void Remove(double id) noexcept = 0;
    // Every row id of the owner rowset, in rowset order.
    virtual void SelectAll() noexcept = 0;
    // The owner rowset's ids the list did not hold, in rowset order.
    virtual void InvertSelection() noexcept = 0;
    virtual bool Contains(double id) noexcept = 0;
    virtual int32_t GetCount() noexcept = 0;
    // 0 for an index out of range.
    virtual void GetID(int32_t index, double& id) noexcept = 0;
};
// The host's clipboard, read through the network library: the bytes it keeps under each format
// number.
class IClipboardReader : public IUnknown {
public:
    // The bytes kept under the format number, valid until the clipboard changes; size 0 and data
    // nil when there are none.
    virtual void GetData(int32_t format, const uint8_t** data, int32_t& size) noexcept = 0;
};
// The host's map of a paste: map 0 the target table's fields, a map n >= 1 how to find a row of a
// referenced table (its table id in tableId); map -1 counts the source links.
class IFieldMaps : public IUnknown {
public:
    virtual void GetMapInfo(int32_t map, int32_t& count, double& tableId) noexcept = 0;
    virtual void GetDestination(int32_t map, int32_t index, TDstFieldRef& entry) noexcept = 0;
    // The chain of source fields of a link: count items at *chain, valid while the map lives.
    virtual void GetSourceLink(int32_t link, int32_t& count, const TSrcFieldRef** chain) noexcept = 0;
};
// A paste of the clipboard's rows into the data source that made it.
class IClipboardPasting : public IUnknown {
public:
    // With metadata nil the first clipboard table; else the last clipboard table that the field
    // of that clipboard table refers to. Nothing is written when there is none; a table handed
    // out is AddRef'ed.
    virtual void FindSourceField(IDbRowsetMetadata* metadata, int32_t fieldIndex, double& tableId,
                                 IDbRowsetMetadata** sourceMetadata) noexcept = 0;
    virtual void GetSourceTableId(double& tableId) noexcept = 0;
    // The copied table's node description: its 32-bit length stands in the 4 bytes before it.
    virtual const uint8_t* GetSourceNodeInfo() noexcept = 0;
    virtual void GetCurrentSourceRowId(double& rowId) noexcept = 0;
    virtual void Paste(const TClipboardPasteParams* params, IError** error) noexcept = 0;
    virtual bool IsSameAgent() noexcept = 0;
};
// The rows of a row list, read through the owner rowset.
class IDbRowList : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    // False for an index out of range or a row no longer in the rowset.
    virtual bool GetRow(int32_t index, IDbRow** row, TRowInfo* info) noexcept = 0;
};
// The host's clipboard, written through the network library: each piece of a format's stream, in
// order.
class IClipboardWriter : public IUnknown {
public:
    virtual void Write(const uint8_t* data, int32_t size) noexcept = 0;
};
// Actions of a data source over a set of its rows.
class IDbRowsetGroupActions : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{58B9C46A-BFC0-4B31-9D1E-FE7257CCB96D}");
    // The rows written to the writer as the clipboard format numbered mode (1 to 4).
    virtual HRESULT CopyRows(IRowList* rows, int32_t mode, IClipboardWriter* writer) noexcept = 0;
    // A paste of the reader's clipboard into this source.
    virtual HRESULT CreateClipboardPasting(IClipboardReader* reader, IClipboardPasting** pasting) noexcept = 0;
    // The listed rows deleted in the datamodel's transaction (a virtual cache's rows also outside
    // one); the list is emptied only when nothing failed.
    virtual void DeleteRows(IRowList* rows, IError** error) noexcept = 0;
    // The listed rows' records loaded; list is the same list's row part (AddRef'ed), nil for a
    // list that is not the library's own.
    virtual void LoadRows(IRowList* rows, IDbRowList** list) noexcept = 0;
};
// Links between rows of a data source and the current row of its master or of the source itself,
// recorded in the datamodel's open transaction. Every operation but the first answers true on
// success and stores its failure in the error; rows linked before a failure stay linked.
class IRowLinking : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{BB40D577-CC6D-4D01-846E-F639B240F19A}");
    // The source's link to its master shows linked rows (link 2 or 4).
    virtual bool ShowsLinkedData() noexcept = 0;
    // The rows copied as row ids (clipboard format 2) added to the source and linked to the
    // master's current row. The second argument is not read.
    virtual bool LinkClipboardRows(IClipboardReader* reader, int32_t reserved, IError** error) noexcept = 0;
    // The listed rows (of any table) linked to the source's current row.
    virtual bool LinkRows(IRowList* rows, bool bothWays, IError** error) noexcept = 0;
    // The listed rows of the cursor that the master's current row shows taken out of it.
    virtual bool AddLinkedRows(IRowList* rows, bool bothWays, IError** error) noexcept = 0;
    virtual bool LinkRow(IDbRow* row, bool bothWays, IError** error) noexcept = 0;
    virtual bool AddLinkedRow(IDbRow* row, bool bothWays, IError** error) noexcept = 0;
    // An element link from the source's current row to the row.
    virtual bool LinkElementRow(IDbRow* row, IError** error) noexcept = 0;
    // An element link from the row named to the source's current row.
    virtual bool LinkElementRowById(double tableId, double rowId, IError** error) noexcept = 0;
};
// A source that follows a link field of its parent into a directory table: the list of choices
// (the inner source over the whole table), the parent's rowset and the link field.
class IDbDirectory : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D12B6C6B-1123-44C2-A485-254ABD462CEE}");
    // Out interfaces carry the caller's reference; nil when there is none.
    virtual void GetLinkedRowset(IDbRowset** rowset) noexcept = 0;
    virtual void GetParentRowset(IDbRowset** rowset) noexcept = 0;
    virtual void GetLinkFieldId(int32_t& id) noexcept = 0;
    virtual int32_t GetLinkedSourceUid() noexcept = 0;
};
// The order of a data source's rows: sort fields (of the source or of a lookup source under it)
// or the host's value-getter kinds, and the manual order of an integer field. A refused field
// answers false without an error; a failure while the order is applied goes to the error.
class IDbRowsetSorting : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{8B976BC6-7A2B-48AF-B96F-A2D313FFD7E1}");

    virtual int32_t GetSortFieldCount() noexcept = 0;
    // False when the index is not below the count.
    virtual bool GetSortField(int32_t index, TSortFieldInfo& field) noexcept = 0;
    // Count 0 returns to the default order. False (the order kept) when one item is refused.
    virtual bool SetSort(const TSortFieldInfo* items, int32_t count, IError** error) noexcept = 0;
    virtual void SetDefaultSort(IError** error) noexcept = 0;
    // The uid is stored as given (0: this source).
    virtual bool AddSortField(int32_t uid, int32_t fieldId, bool ascending, IError** error) noexcept = 0;
    // The last field removed returns to the default order.
    virtual bool RemoveSortField(int32_t uid, int32_t fieldId, IError** error) noexcept = 0;
    virtual bool ToggleSortDirection(int32_t uid, int32_t fieldId, IError** error) noexcept = 0;
    // -1 when absent.
    virtual int32_t IndexOfSortField(int32_t uid, int32_t fieldId) noexcept = 0;
    // Manual order active on one integer field of the source itself.
    virtual bool CanCustomSort() noexcept = 0;
    // The row at from moves to to, the order field of the moved rows rewritten.
    virtual void CustomMoveRow(int32_t fromIndex, int32_t toIndex, IError** error) noexcept = 0;
    virtual void MarkSortAsCustom() noexcept = 0;
    // Without add (or with another getter) the getter's earlier kinds are dropped; the order is
    // applied.
    virtual void SortByValueGetter(int32_t kind, bool ascending, ISortValueGetter* getter, bool add,
                                   IError** error) noexcept = 0;
    // The kind added to the getter's order without applying it; a kind below 0 or no getter
    // returns to the default order.
    virtual void AddValueGetterSort(int32_t kind, bool ascending, ISortValueGetter* getter,
                                    IError** error) noexcept = 0;
    virtual bool GetValueGetterSortDirection(ISortValueGetter* getter, int32_t kind, bool& ascending) noexcept = 0;
    virtual bool IsSortValueGetter(ISortValueGetter* getter) noexcept = 0;
    // Slot 18 counted with the three above: the base answers true; the table source answers
    // whether its order can be kept on the client.
    virtual bool SupportsValueGetterSort() noexcept = 0;
    // The getter's order dropped; the rows keep the order they have.
    virtual void ClearValueGetterSort() noexcept = 0;
    virtual bool GetLocalSortEnabled() noexcept = 0;
    // A pending sort is applied whichever value is set.
    virtual void SetLocalSortEnabled(bool enabled, IError** error) noexcept = 0;
};
// The parameters of a search or a server-side table, and the links that fill them from other
// sources of a datamodel.
class IDatasourceSearch : public IUnknown {
public:
    virtual void GetParams(IParamList** params) noexcept = 0;
    virtual void AddParamLink(int32_t paramId, int32_t sourceUid, int32_t fieldId, IError** error) noexcept = 0;
};
// One loaded search: its content (the searched table and the declared parameters), its parameters
// and their links, and the form resolved for a datamodel that a request carries.
class ISearchConditions : public IUnknown {
public:
    // The content is parsed; its parameters are appended to those present.
    virtual void Load(const std::vector<uint8_t>& content, IError** error) noexcept = 0;
    virtual void LoadFromBuffer(const void* data, int32_t size, IError** error) noexcept = 0;
    virtual void GetParams(IParamList** params) noexcept = 0;
    virtual void AddParamLink(int32_t paramId, int32_t sourceUid, int32_t fieldId, IError** error) noexcept = 0;
    // The parameters rebuilt from the content, then the stored values and links read.
    virtual void LoadLinks(const std::vector<uint8_t>& links, IError** error) noexcept = 0;
    virtual void GetData(std::vector<uint8_t>& content) noexcept = 0;
    virtual void SetFilterActive(bool active) noexcept = 0;
    virtual void ReplaceLinkSource(int32_t oldUid, int32_t newUid) noexcept = 0;
    virtual bool AssignLinks(ISearchConditions* other) noexcept = 0;
    virtual void RestoreState() noexcept = 0;
    virtual void StoreState() noexcept = 0;
    virtual void GetResolvedData(IDatamodel* datamodel, std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void GetResolvedParams(IDatamodel* datamodel, IParamList** params) noexcept = 0;
    // The caller owns the clone's one reference.
    virtual void CloneResolved(IDatamodel* datamodel, ISearchConditions** clone) noexcept = 0;
    virtual void SetNodeId(double nodeId) noexcept = 0;
    virtual void GetNodeId(double& nodeId) noexcept = 0;
};
// The answers of a links question, read forward once.
class ILinksLookupResult : public IUnknown {
public:
    // False at the end of the answers.
    virtual bool Next() noexcept = 0;
    virtual void GetTableId(double& id) noexcept = 0;
    virtual void GetRowId(double& id) noexcept = 0;
};
// Which records link to a record, asked of the server. The out-parameters are cleared first; a
// failure comes back in *error (when given) with nothing handed out.
class ILinksLookup : public IUnknown {
public:
    virtual void FindLinks(double tableId, double rowId, ILinksLookupResult** result, IError** error) noexcept = 0;
    virtual void GetFirstLink(double firstId, double secondId, double& resultTableId, double& resultRowId,
                              IError** error) noexcept = 0;
    virtual void FindLinksOf(double tableId, double rowId, double linkId, ILinksLookupResult** result,
                             IError** error) noexcept = 0;
    virtual bool HasLink(double tableId, double rowId, double linkId, int32_t kind, IError** error) noexcept = 0;
};
// The master row of a detail record through a relation of the master table, read on the client.
class IDataLinksLookup : public IUnknown {
public:
    // False on every failure, for a relation id up to 4 and for an empty link.
    virtual bool GetMasterRowId(double detailTableId, double detailRowId, int32_t relationId, double masterTableId,
                                double& masterRowId) noexcept = 0;
};
// The rows a flexible data source shows, chosen at run time: its table, then the elements of a row,
// an explicit list of rows or the rows that a link field of the table ties to a row. Each selection
// is a cursor of its own; the rowset shows the last one.
class ITableRowSelector : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2BD18881-726C-485B-BF6F-9190CD81FC49}");
    // The same table again changes nothing and leaves rowset unwritten; another one starts the
    // source anew for it and hands out its rowset with the caller's reference.
    virtual void SetTable(double tableId, IDbRowset** rowset, IError** error) noexcept = 0;
    virtual void SelectElements(double firstId, double secondId, IError** error) noexcept = 0;
    virtual void SelectRows(const double* rowIds, int32_t count) noexcept = 0;
    // Only the library's own lists select; any other list is ignored.
    virtual void SelectRowList(IRowList* rows) noexcept = 0;
    virtual void SelectLinkedRows(double tableId, double rowId, int32_t linkField, IError** error) noexcept = 0;
};
// One row of a table by its row id, without a rowset. QueryInterface always refuses.
class ITableRowLookup : public IUnknown {
public:
    // The table's metadata (counted); nil when the lookup has no rows cache.
    virtual void GetMetadata(IDbRowsetMetadata** metadata) noexcept = 0;
    // The row (counted), or nil with an error.
    virtual void GetRow(double rowId, IDbRow** row, IError** error) noexcept = 0;
    // As GetRow, but a missing or not loaded row gives nil without an error.
    virtual void TryGetRow(double rowId, IDbRow** row, IError** error) noexcept = 0;
    // Lets go of what the lookup holds (a directory lookup's parent, sources and rows cache).
    virtual void Close() noexcept = 0;
};
// A datamodel's own parameters, with the operations that wire its sources to searches and to the
// sources of other datamodels. Changes of parameters refresh the sources that use them, deferred to
// the end of the outermost update bracket.
class IDatamodelParams : public IParamList {
public:
    static constexpr GUID IID = MakeGuid("{6A04AEC8-C09F-40A2-9953-8E3174E89888}");
    // Nil search detaches the present one.
    virtual void SetSourceSearch(int32_t uid, ISearchConditions* search, IError** error) noexcept = 0;
    virtual void PassDataSource(int32_t uid, IDatamodel* target, int32_t targetUid, int32_t linkKind,
                                IError** error) noexcept = 0;
    virtual void PassDataSourceTo(int32_t uid, IDatamodel* target, int32_t targetUid, IRowList* rows,
                                  int32_t currentIndex, IError** error) noexcept = 0;
    virtual void GetSourceSearch(int32_t uid, ISearchConditions** search, IError** error) noexcept = 0;
    // The new nesting level.
    virtual int32_t BeginParamsUpdate() noexcept = 0;
    virtual int32_t EndParamsUpdate() noexcept = 0;
    virtual void SetSourceDatasourceSearch(int32_t uid, IDatasourceSearch* search, IError** error) noexcept = 0;
    virtual int32_t GetStoredParamsChangeCount() noexcept = 0;
    virtual void SetParamBind(int32_t id, const TParamInfo::TBind& bind, IError** error) noexcept = 0;
};
class IDatamodelModificationEnumerator : public IUnknown {};
// The rows of one data source as if its masters stood on given rows: every row operation moves the
// registered masters' rowsets onto their rows first (once inside BeginPositioning and
// EndPositioning) and waits for the detail's cursor. No operation reports an error.
class IHardChildRowResolver : public IUnknown {
public:
    // False for an unknown master uid (-2: the first source after the root); a master registered
    // already keeps its first row.
    virtual bool SetMasterRow(int32_t masterUid, double rowId) noexcept = 0;
    virtual bool GetRow(int32_t index, IDbRow** row, TRowInfo* info) noexcept = 0;
    virtual bool GetCurrentRow(IDbRow** row, TRowInfo* info) noexcept = 0;
    virtual int32_t GetRowCount() noexcept = 0;
    virtual void ClearMasterRows() noexcept = 0;
    virtual void ResolveChildRow(IChildRowResolver* resolver, int32_t masterIndex, IDbRow** row, TRowInfo& info,
                                 int32_t detailIndex) noexcept = 0;
    virtual int32_t HasChildRows(IChildRowResolver* resolver, int32_t masterIndex) noexcept = 0;
    virtual void AppendRow(IDbRow** row, TRowInfo& info) noexcept = 0;
    virtual void DeleteRowById(double rowId) noexcept = 0;
    virtual void BeginPositioning() noexcept = 0;
    virtual void EndPositioning() noexcept = 0;
    virtual void CustomMoveRow(IDbRowsetSorting* sorting, double fromRowId, double toRowId) noexcept = 0;
    virtual bool GetRowById(double rowId, IDbRow** row, TRowInfo* info) noexcept = 0;
};
// Walks the rowsets of a datamodel's sources, the parameter rowset first.
class IRowsetEnumerator : public IUnknown {
public:
    // False with nil at the end; else the rowset at the position (nil when the source has none).
    virtual bool Next(IDbRowset** rowset) noexcept = 0;
};
class IDavData : public IUnknown {};
// The host's view of a datamodel (no identity of its own). Bool results and arguments are one byte;
// texts the host gives are zero-terminated ANSI; out interfaces carry the caller's reference and an
// out error is set only on failure.
class IDatamodel : public IUnknown {
public:
    virtual void Load(const void* data, int32_t size, IError** error) noexcept = 0;
    virtual void SetFlags(int32_t flags) noexcept = 0;
    // Mask 0: all flags.
    virtual int32_t GetFlags(int32_t mask) noexcept = 0;
    // The step applied: -1 for a release, +1 otherwise.
    virtual int32_t ChangeLockCount(bool release) noexcept = 0;
    virtual bool IsModified() noexcept = 0;
    virtual bool GetActive() noexcept = 0;
    virtual void SetActive(bool active, IError** error) noexcept = 0;
    virtual bool InTransaction() noexcept = 0;
    virtual void StartTransaction(IError** error) noexcept = 0;
    // 10
    virtual void Commit(IError** error) noexcept = 0;
    virtual void Rollback(IError** error) noexcept = 0;
    virtual void CommitAndContinue(IError** error) noexcept = 0;
    virtual void GetParams(IDatamodelParams** params) noexcept = 0;
    // -1 the parameter rowset, -2 the first source after the root.
    virtual void GetRowset(int32_t uid, IDbRowset** rowset) noexcept = 0;
    virtual void CreateChildRowResolver(int32_t masterUid, int32_t detailUid,
                                        IChildRowResolver** resolver) noexcept = 0;
    // 0 when no source has that identificator.
    virtual void FindDataSource(const char* identificator, int32_t& uid) noexcept = 0;
    virtual void CreateChildDatamodel(double ownerNodeId, const char* description,
                                      const TDatamodelCreationContext* context, IDatamodel** datamodel) noexcept = 0;
    virtual void CreateStaticDataSource(int32_t uid, IDbRowset** rowset) noexcept = 0;
    virtual void BindStaticDataSource(int32_t staticUid, int32_t uid, IDbRowset** rowset) noexcept = 0;
    // 20
    virtual void CreateTableDataSource(double tableId, int32_t filterId, int32_t parentUid, int32_t reserved,
                                       IDbRowset** rowset, IError** error) noexcept = 0;
    virtual void CreateFlexibleDataSource(ITableRowSelector** selector) noexcept = 0;
    virtual void CreateRowLookup(double tableId, int32_t uid, IParamListReader* params,
                                 ITableRowLookup** lookup) noexcept = 0;
    virtual void GetDataSourceBlob(int32_t uid, std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void SetAccessMask(int32_t mask) noexcept = 0;
    virtual void Refresh(IError** error) noexcept = 0;
    virtual void CreateSearchDataSource(ISearchConditions* search, IDbRowset** rowset) noexcept = 0;
    virtual void CreateDirectoryDataSource(double directoryId, const void* value, int32_t parentUid, int32_t reserved,
                                           IDbRowset** rowset, IError** error) noexcept = 0;
    virtual void GetTableDataSource(double tableId, int32_t filterId, int32_t parentUid, bool create,
                                    IDbRowset** rowset, IError** error) noexcept = 0;
    virtual void CreateHardChildRowResolver(int32_t uid, IHardChildRowResolver** resolver) noexcept = 0;
    // 30
    virtual void CreateChildSearchDataSource(int32_t filterId, int32_t parentUid, ISearchConditions* search,
                                             IDbRowset** rowset) noexcept = 0;
    virtual void StartServerTransaction(IError** error) noexcept = 0;
    virtual int32_t GetServerSessionId(double databaseId) noexcept = 0;
    virtual int32_t GetRefCount() noexcept = 0;
    // The library's own list of the transaction's changes, opaque to the host.
    virtual void* GetModifications() noexcept = 0;
    virtual int32_t GetRowModificationState(double tableId, double rowId) noexcept = 0;
    virtual void GetAuditEventId(double& value) noexcept = 0;
    virtual void SetAuditEventId(double value) noexcept = 0;
    virtual void CreateLinkedDataSource(int32_t uid, int32_t parentUid, int32_t linkField, IDbRowset** rowset,
                                        IError** error) noexcept = 0;
    virtual void ApplyReplications() noexcept = 0;
    // 40
    virtual void ClearSourceReplacements() noexcept = 0;
    virtual void GetOwnerNodeId(double& id) noexcept = 0;
    virtual void GetProfile(TDMProfDatamodel* profile) noexcept = 0;
    virtual void GetRowsetEnumerator(IRowsetEnumerator** enumerator) noexcept = 0;
    virtual int32_t GetChildCount() noexcept = 0;
    virtual void GetChild(int32_t index, IDatamodel** child) noexcept = 0;
    virtual void SetHostValue(int32_t value) noexcept = 0;
    virtual void GetHostValue(int32_t& value) noexcept = 0;
    virtual void GetDescription(std::string& text) noexcept = 0;
    // fullyIsolated is left as it is.
    virtual void GetCreationContext(TDatamodelCreationContext& context) noexcept = 0;
    // 50
    virtual void CreateDirectoryRowLookup(int32_t uid, ITableRowLookup* lookup, int32_t value, IParamListReader* params,
                                          ITableRowLookup** result) noexcept = 0;
    virtual void PackSelection(int32_t uid, const double* rowIds, int32_t rowCount, const TSearchTendril* tendrils,
                               int32_t recordCount, std::vector<uint8_t>& bytes) noexcept = 0;
    // Kept for the slot order: does nothing, false.
    virtual bool Unsupported(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                             int32_t a7) noexcept = 0;
    virtual void TrackBlobFile(const std::string& fileName, const std::string& title, IDbRowset* rowset, IDbRow* row,
                               int32_t fieldId, std::string& path) noexcept = 0;
    virtual bool CheckEditedFiles(bool force, IError** error) noexcept = 0;
    virtual bool GetTrackedFileName(IDbRowset* rowset, IDbRow* row, int32_t fieldId, std::string& path) noexcept = 0;
    virtual bool HasChangedTrackedFiles() noexcept = 0;
    virtual bool HasModifiedCursors() noexcept = 0;
    virtual int32_t GetId() noexcept = 0;
    virtual void ApplyTrackedFileChanges() noexcept = 0;
};
// Reads all records of a table, or a table-reader script's result, forward once. Getters answer
// false (and clear the host value) without a current record or for a column they cannot read; a
// column without a value gives isNull and true.
class IDbTableReader : public IUnknown {
public:
    virtual void OpenSearch(ISearchConditions* search, IDatamodel* datamodel) noexcept = 0;
    virtual void OpenTable(double tableId) noexcept = 0;
    virtual bool Next(IError** error) noexcept = 0;
    // Nil before an open.
    virtual void GetMetadata(IDbRowsetMetadata** metadata) noexcept = 0;
    // -2 without metadata.
    virtual int32_t IndexOfField(int32_t fieldId) noexcept = 0;
    virtual bool GetInt(int32_t column, int32_t& value, bool& isNull) noexcept = 0;
    virtual bool GetDouble(int32_t column, double& value, bool& isNull) noexcept = 0;
    virtual bool GetString(int32_t column, std::string& text, bool& isNull) noexcept = 0;
    virtual bool GetDateTime(int32_t column, double& value, bool& isNull) noexcept = 0;
    virtual bool IsNull(int32_t column) noexcept = 0;
    virtual bool GetWideString(int32_t column, std::u16string& text, bool& isNull) noexcept = 0;
    virtual bool GetBlobBytes(int32_t column, std::vector<uint8_t>& bytes, bool& isNull) noexcept = 0;
    // Sent with every later open, never removed.
    virtual void AddSortField(int32_t fieldId, bool ascending) noexcept = 0;
    // tableId 0: taken from the node.
    virtual void OpenFilterNode(double nodeId, double tableId, int32_t nodeKind, const std::vector<uint8_t>& params,
                                IDatamodel* datamodel) noexcept = 0;
    virtual void SetOwner(double ownerId) noexcept = 0;
    // An empty array keeps the previous bytes.
    virtual void SetParamsData(const std::vector<uint8_t>& data) noexcept = 0;
    virtual void WaitData(IError** error) noexcept = 0;
    virtual void SetNodeName(const std::string& name) noexcept = 0;
};
// Writes rows of one table outside any datamodel: the records it makes are committed by Post or
// handed to a datamodel's transaction by NotifyDatamodel.
class IDbTableWriter : public IUnknown {
public:
    // Nil while the table's metadata cannot be had.
    virtual void GetMetadata(IDbRowsetMetadata** metadata) noexcept = 0;
    // -2 without metadata.
    virtual int32_t IndexOfField(int32_t fieldId) noexcept = 0;
    virtual void GenerateRowId(double& id) noexcept = 0;
    virtual void DeleteRow(double rowId) noexcept = 0;
    // A row id that is not positive is replaced by a new unique one.
    virtual void AppendRow(double rowId) noexcept = 0;
    virtual void EditRow(double rowId) noexcept = 0;
    // The setters write a value of the row last appended or edited; false when there is none, for
    // the row-id column or a column out of range, and for a kind the setter does not serve.
    virtual bool SetInt(int32_t column, int32_t value) noexcept = 0;
    virtual bool SetDouble(int32_t column, double value) noexcept = 0;
    virtual bool SetString(int32_t column, const std::string& text) noexcept = 0;
    virtual bool SetDateTime(int32_t column, double value) noexcept = 0;
    virtual bool SetNull(int32_t column) noexcept = 0;
    virtual bool SetWideString(int32_t column, const std::u16string& text) noexcept = 0;
    // Blob columns only.
    virtual bool SetBlobBytes(int32_t column, const std::vector<uint8_t>& bytes) noexcept = 0;
    // Commits the records; they stay after a failure, so that Post can be called again.
    virtual void Post(IError** error) noexcept = 0;
    virtual void NotifyDatamodel(IDatamodel* datamodel) noexcept = 0;
};
class IAgentDataSession : public IUnknown {};
// One step of a field path: the table (node id) and its field; further steps follow link fields.
#pragma pack(push, 1)
struct TDataPathStep {
    double tableId;
    int32_t fieldId;
};
#pragma pack(pop)
// One column of a field-values read: its path.
struct TDataFieldPath {
    const TDataPathStep* steps;
    int32_t count;
};
// A forward-only reader over the server's answer of a direct read. Column is zero-based; outside
// the current record a cell is null, 0, 0.0 or empty.
class IValueList : public IUnknown {
public:
    virtual bool Next() noexcept = 0;
    virtual int32_t GetFirstColumnType() noexcept = 0;
    virtual bool IsFirstNull() noexcept = 0;
    virtual int32_t GetFirstInt() noexcept = 0;
    virtual void GetFirstDouble(double& value) noexcept = 0;
    virtual void GetFirstString(char* buffer, int32_t size) noexcept = 0;
    virtual void GetTotal(double& total) noexcept = 0;
    virtual int32_t GetColumnCount() noexcept = 0;
    virtual int32_t GetColumnType(int32_t column) noexcept = 0;
    virtual bool IsNull(int32_t column) noexcept = 0;
    // Truncated toward zero.
    virtual int32_t GetInt(int32_t column) noexcept = 0;
    virtual void GetDouble(int32_t column, double& value) noexcept = 0;
    // size counts the buffer's bytes with the terminator; the text is cut at size - 1.
    virtual void GetString(int32_t column, char* buffer, int32_t size) noexcept = 0;
    virtual void GetFirstWideString(char16_t* buffer, int32_t size) noexcept = 0;
    // size in UTF-16 units with the terminator.
    virtual void GetWideString(int32_t column, char16_t* buffer, int32_t size) noexcept = 0;
};
// Conditions on the fields paths end at, gathered for a direct read; the operation codes are the
// server's.
class IDataDirectFilter : public IUnknown {
public:
    virtual void AddCondition(const TDataPathStep* path, int32_t steps, int32_t operation) noexcept = 0;
    virtual void AddIntCondition(const TDataPathStep* path, int32_t steps, int32_t value,
                                 int32_t operation) noexcept = 0;
    virtual void AddFloatCondition(const TDataPathStep* path, int32_t steps, double value,
                                   int32_t operation) noexcept = 0;
    virtual void AddIdCondition(const TDataPathStep* path, int32_t steps, double id, int32_t operation) noexcept = 0;
    // Nil text: a condition with an empty value.
    virtual void AddTextCondition(const TDataPathStep* path, int32_t steps, const char* text,
                                  int32_t operation) noexcept = 0;
    virtual void AddIdPairCondition(const TDataPathStep* path, int32_t steps, double firstId, double secondId,
                                    int32_t operation) noexcept = 0;
};
// Values read straight from the server, without a datamodel. Every read is synchronous; the
// out-parameters are cleared first; extra, when given, is passed to the server unchanged.
class IDataDirect : public IUnknown {
public:
    virtual void GetDistinctValues(const TDataPathStep* path, int32_t steps, IDataDirectFilter* filter,
                                   const double* extra, IValueList** list, IError** error) noexcept = 0;
    virtual void CreateFilter(IDataDirectFilter** filter) noexcept = 0;
    virtual void GetDistinctValuesOpt3(const TDataPathStep* path, int32_t steps, IDataDirectFilter* filter,
                                       const double* extra, IValueList** list, IError** error) noexcept = 0;
    virtual void GetFieldValues(const TDataFieldPath* fields, int32_t count, IDataDirectFilter* filter,
                                const double* extra, IValueList** list, IError** error) noexcept = 0;
    virtual void GetFieldValuesOpt3(const TDataFieldPath* fields, int32_t count, IDataDirectFilter* filter,
                                    const double* extra, IValueList** list, IError** error) noexcept = 0;
    virtual void GetDistinctValuesWithBlock(const TDataPathStep* path, int32_t steps, const std::vector<uint8_t>& block,
                                            IDataDirectFilter* filter, const double* extra, IValueList** list,
                                            IError** error) noexcept = 0;
    // The body of GetDistinctValuesWithBlock without sending it; tableId (may be nil) gets the
    // first step's table.
    virtual void PackDistinctValuesRequest(const TDataPathStep* path, int32_t steps, const std::vector<uint8_t>& block,
                                           IDataDirectFilter* filter, const double* extra, std::vector<uint8_t>& body,
                                           double* tableId, IError** error) noexcept = 0;
    // An empty answer gives no list and no error.
    virtual void LoadValueList(const std::vector<uint8_t>& answer, IValueList** list, IError** error) noexcept = 0;
};
class ISessionMonitor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{121FD020-BC8D-4E15-83BE-493044C226AF}");
    // Requests to send, requests awaiting their result, requests finished since start.
    virtual void GetQueueCounts(int32_t& toSend, int32_t& toReceive, int32_t& finished) noexcept = 0;
    virtual int32_t GetEventCount() noexcept = 0;
    virtual void GetEventLog(char* buffer, int32_t size) noexcept = 0;
    virtual void ClearEventLog() noexcept = 0;
    // Bytes sent and received; a nil pointer skips its value.
    virtual void GetTraffic(int64_t* sent, int64_t* received) noexcept = 0;
};
class ILocalChangesNotificator : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{720FCB20-6F2C-4170-A63E-95BFECD5E966}");
    virtual void SetTableMetadataOutOfDate(double tableId) noexcept = 0;
};
class IServerLog : public IUnknown {
public:
    virtual int32_t GetServerLogCount() noexcept = 0;
    // The server's log lines, which are taken out.
    virtual void TakeServerLog(std::string& text) noexcept = 0;
    virtual void GetFirstNodeId(double* id) noexcept = 0;
};
class IAssyncErrors : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{96E3E390-E171-4FC7-808E-5B5BAEB44736}");
    virtual int32_t GetErrorCount() noexcept = 0;
    virtual void GetErrors(char* buffer, int32_t size) noexcept = 0;
    virtual void GetErrorsContent(std::string& text) noexcept = 0;
    virtual void TakeServerLog(std::string& text) noexcept = 0;
    virtual void ClearErrors() noexcept = 0;
    virtual void SetAcceptAllErrors(bool on) noexcept = 0;
};
// The switches of the request log, the performance log and the traces, and process-wide flags.
class IRequestLog : public IUnknown {
public:
    virtual void Activate(bool detailed) noexcept = 0;
    virtual void Deactivate() noexcept = 0;
    virtual bool Active() noexcept = 0;
    virtual bool DetailedActive() noexcept = 0;
    virtual void EnablePerformanceLog() noexcept = 0;
    virtual void DisablePerformanceLog() noexcept = 0;
    virtual bool IsPerformanceLogEnabled() noexcept = 0;
    virtual void EnableTrace() noexcept = 0;
    virtual void DisableTrace() noexcept = 0;
    virtual bool IsTraceEnabled() noexcept = 0;
    virtual void TraceStartNode(double nodeId) noexcept = 0;
    virtual void TraceFinishNode(double nodeId) noexcept = 0;
    virtual void EnableBinaryTrace() noexcept = 0;
    virtual void DisableBinaryTrace() noexcept = 0;
    virtual bool IsBinaryTraceEnabled() noexcept = 0;
    virtual bool GetHostFlag() noexcept = 0;
    virtual void SetHostFlag(bool on) noexcept = 0;
    virtual void AddTraceLabel(const char* text) noexcept = 0;
    virtual void SetParametersLog(bool on) noexcept = 0;
    virtual bool IsParametersLogEnabled() noexcept = 0;
    virtual void SetServerTraceFlag(bool on) noexcept = 0;
    virtual bool GetServerTraceFlag() noexcept = 0;
};
class IOutputStream;
// Writes the resolved global constants, the block every datamodel request carries. Called on the
// thread that sends a request: it never waits for the server.
class IGlobalConstantsResolver : public IUnknown {
public:
    virtual void WriteConstants(IOutputStream* stream) noexcept = 0;
};
// A streaming checksum (no identity of its own: QueryInterface answers E_NOINTERFACE).
class ICheckSumEncoder : public IUnknown {
public:
    virtual void Reset() noexcept = 0;
    virtual void Update(const void* data, int32_t size) noexcept = 0;
    virtual void GetResult(std::vector<uint8_t>& digest) noexcept = 0;
};
class IKivCrcFile : public IUnknown {};
// A snapshot of the request inspector (no identity of its own: QueryInterface answers
// E_NOINTERFACE). An index outside the list keeps the record as it was.
class IRequestInspector : public IUnknown {
public:
    virtual int32_t GetCreatedCount() noexcept = 0;
    virtual void GetCreated(int32_t index, TRequestInspecting& record) noexcept = 0;
    virtual int32_t GetExecutedCount() noexcept = 0;
    virtual void GetExecuted(int32_t index, TRequestInspecting& record) noexcept = 0;
    virtual int32_t GetReadyCount() noexcept = 0;
    virtual void GetReady(int32_t index, TRequestInspecting& record) noexcept = 0;
    virtual bool GetParams(int32_t requestNo, std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool GetExtraParams(int32_t requestNo, std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool GetMessage(int32_t requestNo, std::string& text) noexcept = 0;
    virtual bool GetNote(int32_t requestNo, std::string& text) noexcept = 0;
};
// The profiles of the live datamodels and of the last destroyed ones, with their requests.
class IDMProfile : public IUnknown {
public:
    // At most count records; answers how many were filled.
    virtual int32_t GetProfileDatamodels(TDMProfDatamodel* items, int32_t count) noexcept = 0;
    virtual int32_t GetProfileDatasources(int32_t datamodelId, TDMProfDatasource* items, int32_t count) noexcept = 0;
    virtual void ResetClosedProfiles() noexcept = 0;
};
// Has the server check a user name and secret on the logged-in connection (command 139). States:
// 0 not started, 1 running, 2 done, 3 failed, 4 not supported by the server.
class IKivoraAuthentication : public IUnknown {
public:
    // The state, advanced first when the check has ended; the error only on the step into 3.
    virtual int32_t GetState(IError** error) noexcept = 0;
    virtual void Start(const char* name, const char* secret) noexcept = 0;
    // The id the server answered a successful check with.
    virtual uint32_t GetId() noexcept = 0;
};
// The crypto executor's results (no identity of their own: QueryInterface answers E_NOINTERFACE).
// An index getter answers false for an index not below the count and writes nothing then; text
// pointers handed out point into the object; host strings and byte arrays are filled through
// the host's managers; objects handed out carry one reference.
class ICryptoCertificateInfo;
class ICryptoCertificateList : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    // A new certificate info read from the entry; its reading failures go to error.
    virtual bool GetCertificateInfo(uint32_t index, ICryptoCertificateInfo** info, IError** error) noexcept = 0;
};
class ICryptoCertificateInfo : public IUnknown {
public:
    // Name part index (0 the whole name, 1-18 the attributes) of the subject, or of the issuer;
    // true when not empty.
    virtual bool GetNameField(bool issuer, int32_t index, std::string& text) noexcept = 0;
    virtual bool GetSerialNumber(std::string& text) noexcept = 0;
    virtual bool GetThumbprint(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool GetNotBefore(double& date) noexcept = 0;
    virtual bool GetNotAfter(double& date) noexcept = 0;
    // The key's algorithm name (the provider's name for it, else its OID) and its bits.
    virtual bool GetPublicKey(std::string& algorithmName, std::vector<uint8_t>& key, IError** error) noexcept = 0;
    // The chain, root first.
    virtual bool GetChain(ICryptoCertificateList** list) noexcept = 0;
    virtual bool GetEncoded(std::vector<uint8_t>& bytes) noexcept = 0;
};
class ICryptoKeyStoreNames : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetName(uint32_t index, const char*& name) noexcept = 0;
};
class ICryptoCertificateStoreNames : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetName(uint32_t index, const char*& name) noexcept = 0;
};
class ICryptoAlgorithmInfo : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetAlgorithm(uint32_t index, const char*& name, int32_t& algorithmId, uint8_t& classCode,
                              int32_t& bitLength) noexcept = 0;
};
class ICryptoProviderInfo : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual int32_t GetDefaultIndex() noexcept = 0;
    virtual bool GetProvider(uint32_t index, const char*& name, int32_t& type) noexcept = 0;
};
class ICryptoVerifyCadesInfo : public IUnknown {
public:
    virtual bool GetSigningTime(double& date) noexcept = 0;
    virtual bool GetTimeStampTime(double& date) noexcept = 0;
    // Base64.
    virtual bool GetSignerCertificate(std::string& text) noexcept = 0;
};
class ICryptoCertificatesPkcs11Info : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetCertificate(uint32_t index, std::string& id, std::vector<uint8_t>& value) noexcept = 0;
};
class ICryptoSignAttributeList : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetAttribute(uint32_t index, std::string& oid, std::vector<uint8_t>& value) noexcept = 0;
};
class ICryptoSignCertificateList : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetCertificate(uint32_t index, std::vector<uint8_t>& bytes) noexcept = 0;
};
class ICryptoSignerInfo : public IUnknown {
public:
    virtual bool GetCertificate(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool GetSerialNumber(std::string& text) noexcept = 0;
    virtual bool GetSigningTime(double& date) noexcept = 0;
    virtual bool GetSignedAttributes(ICryptoSignAttributeList** list) noexcept = 0;
    virtual bool GetUnsignedAttributes(ICryptoSignAttributeList** list) noexcept = 0;
};
class ICryptoSignerList : public IUnknown {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual bool GetSigner(uint32_t index, ICryptoSignerInfo** signer) noexcept = 0;
};
class ICryptoSignatureInfo : public IUnknown {
public:
    virtual bool GetContent(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual bool GetCertificates(ICryptoSignCertificateList** list) noexcept = 0;
    virtual bool GetSigners(ICryptoSignerList** list) noexcept = 0;
};
// The workstation's cryptographic services; no state, no server. Provider, container and store
// names are 8-bit texts (null: the default provider of the type); an error out-parameter may be
// nil and receives an error only when the operation fails with a text.
class ICryptoExecutor : public IUnknown {
public:
    virtual void GetProviders(ICryptoProviderInfo** providers) noexcept = 0;
    virtual void GetCertificateStores(ICryptoCertificateStoreNames** names, IError** error) noexcept = 0;
    virtual bool GetAlgorithmInfo(int32_t providerType, const char* provider, ICryptoAlgorithmInfo** info,
                                  IError** error) noexcept = 0;
    virtual void GetCertificateInfo(int32_t providerType, const char* provider, const void* data, int32_t size,
                                    ICryptoCertificateInfo** info, IError** error) noexcept = 0;
    virtual void GetCertificates(int32_t providerType, const char* provider, const char* storeName,
                                 ICryptoCertificateList** list, IError** error) noexcept = 0;
    virtual bool CadesSign(int32_t cadesType, bool detached, const char* thumbprint,
                           const TCryptoUrlAuth* timestampService, const TCryptoUrlAuth* proxy, const void* data,
                           int32_t size, std::vector<uint8_t>& signature, IError** error) noexcept = 0;
    virtual bool CadesVerify(int32_t cadesType, bool detached, const void* content, int32_t contentSize,
                             const void* signature, int32_t signatureSize, ICryptoVerifyCadesInfo** info,
                             IError** error) noexcept = 0;
    virtual bool GetPkcs11Info(ICryptoCertificatesPkcs11Info** info, void* reserved) noexcept = 0;
    virtual bool Pkcs11Sign(const char* certificateId, const char* pin, const void* data, int32_t size,
                            std::vector<uint8_t>& signature, IError** error) noexcept = 0;
    virtual bool Pkcs11Verify(const char* certificateId, const void* data, int32_t size, const void* signature,
                              int32_t signatureSize, IError** error) noexcept = 0;
    virtual bool Pkcs11SignEx(const char* certificateId, const char* pin, bool detached, const void* data, int32_t size,
                              std::vector<uint8_t>& cms, IError** error) noexcept = 0;
    virtual bool Pkcs11Check(bool detached, const void* content, int32_t contentSize, const void* cms, int32_t cmsSize,
                             const void* trustedCertificate, int32_t trustedCertificateSize,
                             IError** error) noexcept = 0;
    virtual void GetKeyStores(int32_t providerType, const char* provider, ICryptoKeyStoreNames** names,
                              IError** error) noexcept = 0;
    virtual void GetKeyCertificate(int32_t providerType, const char* provider, const char* container,
                                   ICryptoCertificateInfo** info, IError** error) noexcept = 0;
    virtual void GetKeyInfo(int32_t providerType, const char* provider, const char* container,
                            std::string& algorithmName, double& validTo, IError** error) noexcept = 0;
    virtual bool GetSignatureInfo(const void* data, int32_t size, ICryptoSignatureInfo** info,
                                  IError** error) noexcept = 0;
};
// The host's session. Reached by slot position, reserved slots included.
// Factories of objects whose subsystem is not in the library store nil.
class IKivoraSession : public IUnknown {
public:
    virtual void GetConnection(IConnection** connection) noexcept = 0;
    virtual void GetNodesStorage(INodesStorage** storage) noexcept = 0;
    virtual void CreateSyncExecutor(ISyncExecutor** executor) noexcept = 0;
    virtual void CreateAsyncExecutor(IAsyncExecutor** executor) noexcept = 0;
    virtual void SetNotifyWindow(INotifyWindow* window) noexcept = 0;
    virtual void CreateDatamodel(double ownerNodeId, const char* description, double auditEventId,
                                 IDatamodel** datamodel) noexcept = 0;
    // Each output only when its pointer is given (the name only when userNameSize > 0).
    virtual void GetLoginInfo(double* userId, char* userName, int32_t userNameSize, int32_t* loginValue) noexcept = 0;
    virtual void CreateSearchConditions(ISearchConditions** conditions) noexcept = 0;
    virtual void CreateDataDirect(IDataDirect** dataDirect) noexcept = 0;
    virtual void CreateObsolete(IUnknown** object) noexcept = 0;
    virtual void CreateLinksLookup(ILinksLookup** lookup) noexcept = 0;
    virtual void CreateTableRowLookup(double tableNodeId, double ownerNodeId, ITableRowLookup** lookup) noexcept = 0;
    // Once, at shutdown: the queues drain, the connection logs out and closes; afterwards requests
    // are refused and only Release is expected.
    virtual void Close() noexcept = 0;
    // 14: the oldest instant message the server pushed, as received; empty when none waits.
    virtual void PopImMessage(std::vector<uint8_t>& bytes) noexcept = 0;
    // 15: the next process-wide unique number; 0 with *error set (when given) on a failure.
    virtual void GenerateUniqueNumberIdentifier(double* id, IError** error) noexcept = 0;
    virtual bool IsKilledByServer() noexcept = 0;
    virtual void CreateDataLinksLookup(IDataLinksLookup** lookup) noexcept = 0;
    virtual void CreateTableReader(IDbTableReader** reader, int32_t mode) noexcept = 0;
    virtual void CreateTableWriter(double tableNodeId, IDbTableWriter** writer) noexcept = 0;
    // 20
    virtual void GetRequestLog(IRequestLog** log) noexcept = 0;
    virtual void SetGlobalConstantsResolver(IGlobalConstantsResolver* resolver) noexcept = 0;
    virtual void LockNode(double nodeId, IError** error) noexcept = 0;
    virtual void LockNodeItem(double nodeId, double subId, IError** error) noexcept = 0;
    virtual void UnlockNode(double nodeId, bool keepOnServer, IError** error) noexcept = 0;
    virtual void UnlockNodeItem(double nodeId, double subId, bool keepOnServer, IError** error) noexcept = 0;
    // false when another session holds the lock (info then names it) or on a failure.
    virtual bool TryLockNode(double nodeId, double subId, TFailLockNodeInfo& info, IError** error) noexcept = 0;
    // The packed server version: (major & 15) << 24 | (minor & 15) << 16 | (release & 0xFFFF).
    virtual int32_t GetServerVersion() noexcept = 0;
    virtual void GetServerLog(IServerLog** log) noexcept = 0;
    // The cached file of an id under the private cache folder: its path, size and Adler-32. False
    // when there is none; a folder or read failure is false with *error set (when given).
    virtual bool GetCacheFile(const char* folder, double id, std::string* path, int32_t* size, int32_t* checksum,
                              IError** error) noexcept = 0;
    // 30
    virtual void CreateSyncExecutorForNode(double nodeId, ISyncExecutor** executor) noexcept = 0;
    virtual void CreateAsyncExecutorForNode(double nodeId, IAsyncExecutor** executor) noexcept = 0;
    virtual int32_t GetClientVersion() noexcept = 0;
    // Posts a request that nobody waits for; its failures go to the asynchronous error list.
    virtual void PostRequest(const TRequestHeader& header, const void* params, int32_t paramsSize,
                             const std::string& note, IError** error) noexcept = 0;
    virtual bool RevokeRoles(const double* roleIds, int32_t count, IError** error) noexcept = 0;
    virtual void GetConnectionDebugInfo(std::string& text) noexcept = 0;
    virtual void GetRequestsDebugInfo(std::string& text) noexcept = 0;
    virtual void GetDatamodelsDebugInfo(std::string& text) noexcept = 0;
    virtual void CreateDatasourceSearch(double nodeId, int32_t nodeKind, const void* content, int32_t contentSize,
                                        IDatasourceSearch** search, int32_t flags) noexcept = 0;
    virtual void CreateError(const std::string& message, const std::string& extraText, const std::string& detailing,
                             IError** error) noexcept = 0;
    // 40
    virtual bool GetServerProperties(std::vector<uint8_t>& bytes, IError** error) noexcept = 0;
    virtual void CreateSHA1Encoder(ICheckSumEncoder** encoder) noexcept = 0;
    virtual void CreateCrc64Encoder(ICheckSumEncoder** encoder) noexcept = 0;
    virtual void Reserved43() noexcept {}
    virtual void GetDmStat(TDmStat& stat) noexcept = 0;
    // Uploads the ends of the library's error and warning logs; each file is cut only once the
    // server has taken it.
    virtual void SendLogsToServer(bool strict, IError** error) noexcept = 0;
    virtual bool LockExists(double nodeId, double subId) noexcept = 0;
    virtual void GetSessionId(double* id) noexcept = 0;
    virtual void GetRequestInspector(IRequestInspector** inspector) noexcept = 0;
    virtual void ClearRequestInspector() noexcept = 0;
    // 50
    virtual void GetDMProfile(IDMProfile** profile) noexcept = 0;
    virtual int32_t SetRequestInspectorLimit(int32_t limit) noexcept = 0;
    virtual bool SetRequestInspectorSettings(const TRqInspectorSettings& settings) noexcept = 0;
    virtual void GetRequestInspectorSettings(TRqInspectorSettings& settings) noexcept = 0;
    virtual bool CheckTempFolder(char* errorText, int32_t errorTextSize) noexcept = 0;
    virtual void ClearTableBlobValues(double tableNodeId) noexcept = 0;
    virtual void GetAgentIcon(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void GetTrackingFilesSystem(ITrackingFilesSystem** system) noexcept = 0;
    // false with *error set (when given) when the metadata cannot be loaded.
    virtual bool GetTableMetadata(double tableNodeId, IDbRowsetMetadata** metadata, IError** error) noexcept = 0;
    virtual void GetApplicationId(double* id) noexcept = 0;
    // 60
    virtual void CreateAuthentication(IKivoraAuthentication** authentication) noexcept = 0;
    virtual void GetEffectiveUser(double* userId, IError** error) noexcept = 0;
    virtual void SetEffectiveUser(double userId, IError** error) noexcept = 0;
    virtual void ObsoleteNoOp(int32_t value) noexcept = 0;
    virtual void CancelAllRequests() noexcept = 0;
    virtual bool AreAllRequestsCancelled() noexcept = 0;
    virtual int32_t GetSessionType() noexcept = 0;
    virtual void SetVerboseRequestLog(bool on) noexcept = 0;
    virtual void CreateCryptoExecutor(ICryptoExecutor** executor) noexcept = 0;
    virtual void Reserved69() noexcept {}
    // 70
    virtual int32_t GetConnectCount() noexcept = 0;
    virtual bool RenderSvgIcon(const std::string& svgText, int32_t width, int32_t height,
                               std::vector<uint8_t>& rgba) noexcept = 0;
};

// The host's texts (AnsiString fields) are made, changed and freed only through the host's
// managers, so that the library never allocates or frees memory of the host's strings itself.
// Clear leaves the variable without storage of its own.
class IStringManager : public IUnknown {
public:
    // The text of s, zero-terminated; valid until s changes.
    virtual const char* ToPChar(const std::string& s) noexcept = 0;
    // A nil text gives an empty s.
    virtual void FromPChar(std::string& s, const char* text) noexcept = 0;
    virtual void FromPCharLen(std::string& s, const char* text, int32_t length) noexcept = 0;
    virtual void Assign(std::string& dst, const std::string& src) noexcept = 0;
    virtual void Clear(std::string& s) noexcept = 0;
    // Answers the characters of s to fill in.
    virtual char* SetLength(std::string& s, int32_t length) noexcept = 0;
    virtual int32_t GetLength(const std::string& s) noexcept = 0;
    // The host's number text of value, in the host's format settings.
    virtual void FloatToString(std::string& s, double value) noexcept = 0;
};

// The same for the host's UTF-16 texts.
class IWideStringManager : public IUnknown {
public:
    virtual const char16_t* ToPWideChar(const std::u16string& s) noexcept = 0;
    virtual void FromPWideChar(std::u16string& s, const char16_t* text) noexcept = 0;
    virtual void Assign(std::u16string& dst, const std::u16string& src) noexcept = 0;
    virtual void Clear(std::u16string& s) noexcept = 0;
    virtual char16_t* SetLength(std::u16string& s, int32_t length) noexcept = 0;
    virtual int32_t GetLength(const std::u16string& s) noexcept = 0;
};

// The same for the host's byte arrays. Assign fills the variable with a copy of size bytes at
// data (empty for nil data or a size of 0 or less); Copy with a copy of another array's bytes.
class IByteDynArrayManager : public IUnknown {
public:
    // The first byte, nil for an empty array.
    virtual uint8_t* GetBytes(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual void Assign(std::vector<uint8_t>& dst, const void* data, int32_t size) noexcept = 0;
    virtual void Copy(std::vector<uint8_t>& dst, const std::vector<uint8_t>& src) noexcept = 0;
    virtual void Clear(std::vector<uint8_t>& bytes) noexcept = 0;
    virtual uint8_t* SetLength(std::vector<uint8_t>& bytes, int32_t length) noexcept = 0;
    virtual int32_t GetLength(const std::vector<uint8_t>& bytes) noexcept = 0;
};

// ---------------------------------------------------------------------------------------------
// The network library's exports, looked up by name.

// Called once per load, before anything else: the library's heap, its static objects and its
// hooks are set up on the host's memory manager. The result has no meaning.
using TInitializeProc = int32_t (*)(IMemoryManager* memoryManager, const char* logFileNameTemplate, int32_t logTail,
                                    IHostInfo* hostInfo) noexcept;
// Stores a new session (one reference, the caller's) into *session and answers it; nil when no
// session could be made, for one when params->size is not sizeof(TSessionParams).
using TCreateKivoraSessionProc = IKivoraSession* (*)(IKivoraSession** session, const TSessionParams* params) noexcept;
// Copies the class name of the library's object behind obj into buffer (at most bufferSize - 1
// characters and a terminating zero); false when it cannot, the buffer then untouched.
using TTryGetClassNameProc = bool (*)(IUnknown* obj, char* buffer, int32_t bufferSize) noexcept;

}  // namespace kiv
