// The object through which the host reaches the library: one per connection to an application
// server. Its interfaces share one reference count, which is not interlocked: the host keeps and
// releases the session on its main thread. The session takes no lock of its own; each operation
// takes the locks of what it touches.
#pragma once

#include <cstdint>

#include "kivnet/ServerConnection.h"
#include "kivnet/adt/Heap.h"
#include "kivnet/caches/NodesStorage.h"
#include "rtl/intf/kivnet_intf.h"

namespace kivnet {

class Session final : public kiv::IKivoraSession,
                      public kiv::IConnection,
                      public kiv::IUserSecurity,
                      public kiv::ISessionMonitor,
                      public kiv::IAssyncErrors,
                      public kiv::ILocalChangesNotificator,
                      public kiv::IRequestLog,
                      public kiv::IServerLog,
                      public kiv::IDMProfile,
                      public kiv::ITrackingFilesSystem,
                      public adt::HeapObject {
public:
    static constexpr int32_t kOffline = 1;

    // One reference, the caller's. The connection's threads start idle (none for an offline
    // session, which also stops requests from being accepted).
    explicit Session(const kiv::TSessionParams& params, const ConnectionTimings& timings = {});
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

    // IConnection
    void EnumerateAgents(const char* serverAddress, kiv::IAgentEnumerator* enumerator,
                         const char* filter) noexcept override;
    void Open(const kiv::TConnectionParams& params) noexcept override;
    int32_t GetConnectionState() noexcept override;
    void GetErrorMessage(int32_t& state, char* buffer, int32_t size) noexcept override;

    bool Offline() const noexcept { return sessionType_ == kOffline; }
    const kiv::TVersionInfo& ClientVersion() const noexcept { return clientVersion_; }
    uint32_t OwnerThreadId() const noexcept { return ownerThreadId_; }

private:
    ~Session();
    // Waits up to rounds times 100 ms while busy() holds.
    template <class Busy>
    static void WaitWhile(Busy busy);

    ServerConnection connection_;
    int32_t sessionType_;
    NodesStorage nodesStorage_;
    uint32_t ownerThreadId_;
    kiv::TVersionInfo clientVersion_;
    int32_t count_ = 1;
    // Released in the reverse order: byte arrays, constants, wide strings, strings, the window.
    kiv::ComPtr<kiv::INotifyWindow> notifyWindow_;
    kiv::ComPtr<kiv::IStringManager> stringManager_;
    kiv::ComPtr<kiv::IWideStringManager> wideStringManager_;
    kiv::ComPtr<kiv::IGlobalConstantsResolver> constantsResolver_;
    kiv::ComPtr<kiv::IByteDynArrayManager> byteArrayManager_;
};

// The host's connection state code of an internal connection state, and its fixed text.
int32_t HostConnectionState(uint32_t internalState) noexcept;
const char* HostConnectionStateText(int32_t hostState) noexcept;

}  // namespace kivnet
