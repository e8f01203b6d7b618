// The object through which the host reaches the library: one per connection to an application
// server. Its interfaces share one reference count, which is not interlocked: the host keeps and
// releases the session on its main thread. The session takes no lock of its own; each operation
// takes the locks of what it touches.
#pragma once

#include <cstdint>

#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/caches/NodesStorage.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/session/SessionErrors.h"
#include "kivnet/session/SessionMonitor.h"
#include "kivnet/session/SessionRequestLog.h"
#include "kivnet/session/SessionRequests.h"
#include "kivnet/session/SessionSecurity.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The waits of Close: a library thread sleeps in slices with its stop checks, any other thread
// plainly.
void ClosingPause(uint32_t ms);

// The user SetEffectiveUser set (the process's, whichever session set it); 0 when none.
double EffectiveUserId() noexcept;

class Session final : public kiv::IKivoraSession,
                      public kiv::IConnection,
                      public SessionSecurity,
                      public SessionMonitor,
                      public SessionErrors,
                      public kiv::ILocalChangesNotificator,
                      public SessionRequestLog,
                      public kiv::IDMProfile,
                      public kiv::ITrackingFilesSystem,
                      public adt::HeapObject {
public:
    static constexpr int32_t kOffline = 1;
    // One wait of Close (ClosingPause unless a test gives its clock).
    using Pause = void (*)(uint32_t ms);

    // One reference, the caller's. The connection's threads start idle (none for an offline
    // session, which also stops requests from being accepted).
    explicit Session(const kiv::TSessionParams& params, const ConnectionTimings& timings = {}, Pause pause = nullptr);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Exactly the four part interfaces that carry an identity; anything else, IUnknown's identity
    // included, answers E_NOINTERFACE.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    // IKivoraSession
    void GetConnection(kiv::IConnection** connection) noexcept override;
    void GetNodesStorage(kiv::INodesStorage** storage) noexcept override;
    void CreateSyncExecutor(kiv::ISyncExecutor** executor) noexcept override;
    void CreateAsyncExecutor(kiv::IAsyncExecutor** executor) noexcept override;
    void SetNotifyWindow(kiv::INotifyWindow* window) noexcept override;
    void CreateDatamodel(double ownerNodeId, const char* description, double auditEventId,
                         kiv::IDatamodel** datamodel) noexcept override;
    void GetLoginInfo(double* userId, char* userName, int32_t userNameSize, int32_t* loginValue) noexcept override;
    void CreateSearchConditions(kiv::ISearchConditions** conditions) noexcept override;
    void CreateDataDirect(kiv::IDataDirect** dataDirect) noexcept override;
    void CreateObsolete(kiv::IUnknown** object) noexcept override;
    void CreateLinksLookup(kiv::ILinksLookup** lookup) noexcept override;
    void CreateTableRowLookup(double tableNodeId, double ownerNodeId, kiv::ITableRowLookup** lookup) noexcept override;
    void Close() noexcept override;
    void PopImMessage(std::vector<uint8_t>& bytes) noexcept override;
    void GenerateUniqueNumberIdentifier(double* id, kiv::IError** error) noexcept override;
    bool IsKilledByServer() noexcept override;
    void CreateDataLinksLookup(kiv::IDataLinksLookup** lookup) noexcept override;
    void CreateTableReader(kiv::IDbTableReader** reader, int32_t mode) noexcept override;
    void CreateTableWriter(double tableNodeId, kiv::IDbTableWriter** writer) noexcept override;
    void GetRequestLog(kiv::IRequestLog** log) noexcept override;
    void SetGlobalConstantsResolver(kiv::IGlobalConstantsResolver* resolver) noexcept override;
    void LockNode(double nodeId, kiv::IError** error) noexcept override;
    void LockNodeItem(double nodeId, double subId, kiv::IError** error) noexcept override;
    void UnlockNode(double nodeId, bool keepOnServer, kiv::IError** error) noexcept override;
    void UnlockNodeItem(double nodeId, double subId, bool keepOnServer, kiv::IError** error) noexcept override;
    bool TryLockNode(double nodeId, double subId, kiv::TFailLockNodeInfo& info, kiv::IError** error) noexcept override;
    int32_t GetServerVersion() noexcept override;
    void GetServerLog(kiv::IServerLog** log) noexcept override;
    bool GetCacheFile(const char* folder, double id, std::string* path, int32_t* size, int32_t* checksum,
                      kiv::IError** error) noexcept override;
    void CreateSyncExecutorForNode(double nodeId, kiv::ISyncExecutor** executor) noexcept override;
    void CreateAsyncExecutorForNode(double nodeId, kiv::IAsyncExecutor** executor) noexcept override;
    int32_t GetClientVersion() noexcept override;
    void PostRequest(const kiv::TRequestHeader& header, const void* params, int32_t paramsSize, const std::string& note,
                     kiv::IError** error) noexcept override;
    bool RevokeRoles(const double* roleIds, int32_t count, kiv::IError** error) noexcept override;
    void GetConnectionDebugInfo(std::string& text) noexcept override;
    void GetRequestsDebugInfo(std::string& text) noexcept override;
    void GetDatamodelsDebugInfo(std::string& text) noexcept override;
    void CreateDatasourceSearch(double nodeId, int32_t nodeKind, const void* content, int32_t contentSize,
                                kiv::IDatasourceSearch** search, int32_t flags) noexcept override;
    void CreateError(const std::string& message, const std::string& extraText, const std::string& detailing,
                     kiv::IError** error) noexcept override;
    bool GetServerProperties(std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;
    void CreateSHA1Encoder(kiv::ICheckSumEncoder** encoder) noexcept override;
    void CreateCrc64Encoder(kiv::ICheckSumEncoder** encoder) noexcept override;
    void GetDmStat(kiv::TDmStat& stat) noexcept override;
    void SendLogsToServer(bool strict, kiv::IError** error) noexcept override;
    bool LockExists(double nodeId, double subId) noexcept override;
    void GetSessionId(double* id) noexcept override;
    void GetRequestInspector(kiv::IRequestInspector** inspector) noexcept override;
    void ClearRequestInspector() noexcept override;
    void GetDMProfile(kiv::IDMProfile** profile) noexcept override;
    int32_t SetRequestInspectorLimit(int32_t limit) noexcept override;
    bool SetRequestInspectorSettings(const kiv::TRqInspectorSettings& settings) noexcept override;
    void GetRequestInspectorSettings(kiv::TRqInspectorSettings& settings) noexcept override;
    bool CheckTempFolder(char* errorText, int32_t errorTextSize) noexcept override;
    void ClearTableBlobValues(double tableNodeId) noexcept override;
    void GetAgentIcon(std::vector<uint8_t>& bytes) noexcept override;
    void GetTrackingFilesSystem(kiv::ITrackingFilesSystem** system) noexcept override;
    bool GetTableMetadata(double tableNodeId, kiv::IDbRowsetMetadata** metadata, kiv::IError** error) noexcept override;
    void GetApplicationId(double* id) noexcept override;
    void CreateAuthentication(kiv::IKivoraAuthentication** authentication) noexcept override;
    void GetEffectiveUser(double* userId, kiv::IError** error) noexcept override;
    void SetEffectiveUser(double userId, kiv::IError** error) noexcept override;
    void ObsoleteNoOp(int32_t) noexcept override {}
    void CancelAllRequests() noexcept override;
    bool AreAllRequestsCancelled() noexcept override;
    int32_t GetSessionType() noexcept override { return sessionType_; }
    void SetVerboseRequestLog(bool on) noexcept override;
    void CreateCryptoExecutor(kiv::ICryptoExecutor** executor) noexcept override;
    int32_t GetConnectCount() noexcept override;
    bool RenderSvgIcon(const std::string& svgText, int32_t width, int32_t height,
                       std::vector<uint8_t>& rgba) noexcept override;

    // IConnection
    void EnumerateAgents(const char* serverAddress, kiv::IAgentEnumerator* enumerator, const char* filter,
                         kiv::IError** error) noexcept override;
    void Open(const kiv::TConnectionParams& params) noexcept override;
    int32_t GetConnectionState() noexcept override;
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override;
    void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept override;
    void GetServerVersionInfo(kiv::TVersionInfo& info) noexcept override;
    bool GetPasswordRequestFlag() noexcept override;
    void SetPassword(const char* password) noexcept override;
    int32_t GetLoginValue80() noexcept override;
    void GetConnectionInfo(kiv::TConnectionInfo& info) noexcept override;
    void ValidateNeed() noexcept override;
    void GetClientDataFolder(std::u16string& folder) noexcept override;

    // IDMProfile: the datamodels' profiles.
    int32_t GetProfileDatamodels(kiv::TDMProfDatamodel* items, int32_t count) noexcept override;
    int32_t GetProfileDatasources(int32_t datamodelId, kiv::TDMProfDatasource* items, int32_t count) noexcept override;
    void ResetClosedProfiles() noexcept override;

    // ITrackingFilesSystem: the process's tracked files; nothing while the session is offline.
    bool IsTrackFile(const kiv::TTrackingFileKey& key) noexcept override;
    void TrackFile(kiv::ITrackingFileListener* listener, const std::string& fileName,
                   const kiv::TTrackingFileKey& key) noexcept override;
    void UntrackFile(const kiv::TTrackingFileKey& key) noexcept override;
    void Untrack(kiv::ITrackingFileListener* listener) noexcept override;
    bool GetTrackingFileInfo(const kiv::TTrackingFileKey& key, kiv::TTrackingFileInfo* info) noexcept override;
    bool GetTrackingFileName(const kiv::TTrackingFileKey& key, std::string& name) noexcept override;
    bool SetFileCommited(const kiv::TTrackingFileKey& key, const kiv::TTrackingFileInfo& info) noexcept override;

    // ILocalChangesNotificator: the table's record storages are not handed to new rows caches.
    void SetTableMetadataOutOfDate(double tableId) noexcept override;

    bool Offline() const noexcept { return sessionType_ == kOffline; }
    const kiv::TVersionInfo& ClientVersion() const noexcept { return clientVersion_; }
    uint32_t OwnerThreadId() const noexcept { return ownerThreadId_; }
    // The route of the session's own requests (see RequestRoute.h).
    uint32_t Route() const noexcept { return connection_.Route(); }

private:
    ~Session();
    // Ends the session's count among the open network sessions (once); true when no open one is
    // left.
    bool LeaveOpen() noexcept;
    // Waits up to rounds times 100 ms while busy() holds.
    template <class Busy>
    void WaitWhile(Busy busy);
    // The offline failure "Соединение с сервером не активно" with the extra text; answers Offline().
    bool FailOffline(kiv::IError** error, const char* extraText) const;
    // Hands out one of the session's own tables with a new reference.
    template <class I>
    void HandOut(I* table, I** out) noexcept;

    ServerConnection connection_;
    int32_t sessionType_;
    NodesStorage nodesStorage_;
    uint32_t ownerThreadId_;
    kiv::TVersionInfo clientVersion_;
    int32_t count_ = 1;
    bool open_ = false;
    // Released in the reverse order: byte arrays, constants, wide strings, strings, the window.
    kiv::ComPtr<kiv::INotifyWindow> notifyWindow_;
    kiv::ComPtr<kiv::IStringManager> stringManager_;
    kiv::ComPtr<kiv::IWideStringManager> wideStringManager_;
    kiv::ComPtr<kiv::IGlobalConstantsResolver> constantsResolver_;
    kiv::ComPtr<kiv::IByteDynArrayManager> byteArrayManager_;
    SessionIdChannel idChannel_;
    // The last answer of the server properties and the connect count it belongs to.
    uint32_t propertiesConnect_ = 0;
    adt::MemoryBuffer serverProperties_;
    Pause pause_;
};

// Data links lookups read rows through rows caches, which live above the session: their room
// registers how one is made for a route.
using DataLinksLookupFactory = kiv::IDataLinksLookup* (*)(uint32_t route);
void SetDataLinksLookupFactory(DataLinksLookupFactory factory) noexcept;
// Likewise the session's row lookups of one table (CreateTableRowLookup); nil from the factory
// means it could not be made (the factory logs why).
using TableRowLookupFactory = kiv::ITableRowLookup* (*)(uint32_t route, double tableNodeId, double ownerNodeId);
void SetTableRowLookupFactory(TableRowLookupFactory factory) noexcept;

// The host's connection state code of an internal connection state, and its fixed text.
int32_t HostConnectionState(uint32_t internalState) noexcept;
const char* HostConnectionStateText(int32_t hostState) noexcept;

}  // namespace kivnet
