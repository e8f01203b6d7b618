// The session operations of a stand-in session that only its identity and count matter for: each
// stores nil or does nothing. Base supplies QueryInterface, AddRef and Release.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullSessionOperations : public Base {
public:
    void GetConnection(kiv::IConnection** out) noexcept override { *out = nullptr; }
    void GetNodesStorage(kiv::INodesStorage** out) noexcept override { *out = nullptr; }
    void CreateSyncExecutor(kiv::ISyncExecutor** out) noexcept override { *out = nullptr; }
    void CreateAsyncExecutor(kiv::IAsyncExecutor** out) noexcept override { *out = nullptr; }
    void SetNotifyWindow(kiv::INotifyWindow*) noexcept override {}
    void CreateDatamodel(double, const char*, double, kiv::IDatamodel** out) noexcept override { *out = nullptr; }
    void GetLoginInfo(double*, char*, int32_t, int32_t*) noexcept override {}
    void CreateSearchConditions(kiv::ISearchConditions** out) noexcept override { *out = nullptr; }
    void CreateDataDirect(kiv::IDataDirect** out) noexcept override { *out = nullptr; }
    void CreateObsolete(kiv::IUnknown** out) noexcept override { *out = nullptr; }
    void CreateLinksLookup(kiv::ILinksLookup** out) noexcept override { *out = nullptr; }
    void CreateTableRowLookup(double, double, kiv::ITableRowLookup** out) noexcept override { *out = nullptr; }
    void Close() noexcept override {}
    void PopImMessage(std::vector<uint8_t>&) noexcept override {}
    void GenerateUniqueNumberIdentifier(double*, kiv::IError**) noexcept override {}
    bool IsKilledByServer() noexcept override { return false; }
    void CreateDataLinksLookup(kiv::IDataLinksLookup** out) noexcept override { *out = nullptr; }
    void CreateTableReader(kiv::IDbTableReader** out, int32_t) noexcept override { *out = nullptr; }
    void CreateTableWriter(double, kiv::IDbTableWriter** out) noexcept override { *out = nullptr; }
    void GetRequestLog(kiv::IRequestLog** out) noexcept override { *out = nullptr; }
    void SetGlobalConstantsResolver(kiv::IGlobalConstantsResolver*) noexcept override {}
    void LockNode(double, kiv::IError**) noexcept override {}
    void LockNodeItem(double, double, kiv::IError**) noexcept override {}
    void UnlockNode(double, bool, kiv::IError**) noexcept override {}
    void UnlockNodeItem(double, double, bool, kiv::IError**) noexcept override {}
    bool TryLockNode(double, double, kiv::TFailLockNodeInfo&, kiv::IError**) noexcept override { return false; }
    int32_t GetServerVersion() noexcept override { return 0; }
    void GetServerLog(kiv::IServerLog** out) noexcept override { *out = nullptr; }
    bool GetCacheFile(const char*, double, std::string*, int32_t*, int32_t*, kiv::IError**) noexcept override {
        return false;
    }
    void CreateSyncExecutorForNode(double, kiv::ISyncExecutor** out) noexcept override { *out = nullptr; }
    void CreateAsyncExecutorForNode(double, kiv::IAsyncExecutor** out) noexcept override { *out = nullptr; }
    int32_t GetClientVersion() noexcept override { return 0; }
    void PostRequest(const kiv::TRequestHeader&, const void*, int32_t, const std::string&,
                     kiv::IError**) noexcept override {}
    bool RevokeRoles(const double*, int32_t, kiv::IError**) noexcept override { return false; }
    void GetConnectionDebugInfo(std::string&) noexcept override {}
    void GetRequestsDebugInfo(std::string&) noexcept override {}
    void GetDatamodelsDebugInfo(std::string&) noexcept override {}
    void CreateDatasourceSearch(double, int32_t, const void*, int32_t, kiv::IDatasourceSearch** out,
                                int32_t) noexcept override {
        *out = nullptr;
    }
    void CreateError(const std::string&, const std::string&, const std::string&, kiv::IError**) noexcept override {}
    bool GetServerProperties(std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    void CreateSHA1Encoder(kiv::ICheckSumEncoder** out) noexcept override { *out = nullptr; }
    void CreateCrc64Encoder(kiv::ICheckSumEncoder** out) noexcept override { *out = nullptr; }
    void GetDmStat(kiv::TDmStat&) noexcept override {}
    void SendLogsToServer(bool, kiv::IError**) noexcept override {}
    bool LockExists(double, double) noexcept override { return false; }
    void GetSessionId(double*) noexcept override {}
    void GetRequestInspector(kiv::IRequestInspector** out) noexcept override { *out = nullptr; }
    void ClearRequestInspector() noexcept override {}
    void GetDMProfile(kiv::IDMProfile** out) noexcept override { *out = nullptr; }
    int32_t SetRequestInspectorLimit(int32_t) noexcept override { return 0; }
    bool SetRequestInspectorSettings(const kiv::TRqInspectorSettings&) noexcept override { return false; }
    void GetRequestInspectorSettings(kiv::TRqInspectorSettings&) noexcept override {}
    bool CheckTempFolder(char*, int32_t) noexcept override { return false; }
    void ClearTableBlobValues(double) noexcept override {}
    void GetAgentIcon(std::vector<uint8_t>&) noexcept override {}
    void GetTrackingFilesSystem(kiv::ITrackingFilesSystem** out) noexcept override { *out = nullptr; }
    bool GetTableMetadata(double, kiv::IDbRowsetMetadata** out, kiv::IError**) noexcept override {
        *out = nullptr;
        return false;
    }
    void GetApplicationId(double*) noexcept override {}
    void CreateAuthentication(kiv::IKivoraAuthentication** out) noexcept override { *out = nullptr; }
    void GetEffectiveUser(double*, kiv::IError**) noexcept override {}
    void SetEffectiveUser(double, kiv::IError**) noexcept override {}
    void ObsoleteNoOp(int32_t) noexcept override {}
    void CancelAllRequests() noexcept override {}
    bool AreAllRequestsCancelled() noexcept override { return false; }
    int32_t GetSessionType() noexcept override { return 0; }
    void SetVerboseRequestLog(bool) noexcept override {}
    void CreateCryptoExecutor(kiv::ICryptoExecutor** out) noexcept override { *out = nullptr; }
    int32_t GetConnectCount() noexcept override { return 0; }
    bool RenderSvgIcon(const std::string&, int32_t, int32_t, std::vector<uint8_t>&) noexcept override { return false; }
};

}  // namespace kivtest
