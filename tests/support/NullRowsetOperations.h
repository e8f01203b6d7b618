// The operations of a stand-in rowset of which only a few matter: each answers as a rowset
// without rows would (false, -1 for indices, 0, empty texts, nil interfaces, 2 = final for TryGetRow).
// Base supplies QueryInterface, AddRef and Release; a stand-in overrides the operations its test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullRowsetOperations : public Base {
public:
    using TRowInfo = kiv::TRowInfo;
    int32_t GetUID() noexcept override { return 0; }
    int32_t GetParentUID() noexcept override { return 0; }
    void GetTableID(double& tableId) noexcept override { tableId = 0; }
    int32_t GetState() noexcept override { return 0; }
    int32_t GetCacheCount() noexcept override { return 0; }
    int32_t GetChangeNo() noexcept override { return 0; }
    void GetCursorInfo(int32_t& cursorId, int32_t& removalCount) noexcept override {
        cursorId = 0;
        removalCount = 0;
    }
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override {
        if (metadata) *metadata = nullptr;
    }
    bool IsReadOnly() noexcept override { return false; }
    bool GetProperty(int32_t) noexcept override { return false; }
    int32_t GetCursorID() noexcept override { return 0; }
    int32_t GetCursorRowCount() noexcept override { return 0; }
    int32_t GetRowCount() noexcept override { return 0; }
    bool GetRow(int32_t, kiv::IDbRow** row, TRowInfo*) noexcept override {
        if (row) *row = nullptr;
        return false;
    }
    bool GetCurrentRow(kiv::IDbRow** row, TRowInfo*) noexcept override {
        if (row) *row = nullptr;
        return false;
    }
    void AppendRow(kiv::IDbRow** row, TRowInfo*, kiv::IError** error, double, int32_t) noexcept override {
        if (row) *row = nullptr;
        if (error) *error = nullptr;
    }
    void DeleteRow(int32_t, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
    }
    void Refresh(int32_t) noexcept override {}
    void SetCurrentRow(int32_t, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
    }
    void SetCurrentRowByID(double, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
    }
    void GetCurrentRowInfo(TRowInfo& info) noexcept override { info = {}; }
    int32_t CreateRowList(kiv::IRowList** list) noexcept override {
        if (list) *list = nullptr;
        return 0;
    }
    int32_t IndexOf(double) noexcept override { return -1; }
    int32_t GetAccessMask() noexcept override { return 0; }
    void SetDataProvider(kiv::IRowsetDataProvider*) noexcept override {}
    int32_t GetChildCount() noexcept override { return 0; }
    void GetChild(int32_t, kiv::IDbRowset** rowset) noexcept override {
        if (rowset) *rowset = nullptr;
    }
    int32_t GetRecordMode() noexcept override { return 0; }
    bool CanDeleteRow(int32_t, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
        return false;
    }
    void CreateRowKey(kiv::IDbRowKey** key) noexcept override {
        if (key) *key = nullptr;
    }
    int32_t IndexOfKey(kiv::IDbRowKey*, int32_t) noexcept override { return -1; }
    int32_t GetLinkKind() noexcept override { return 0; }
    bool GetRowsetMap(kiv::IDbRowsetMap** map) noexcept override {
        if (map) *map = nullptr;
        return false;
    }
    void CopySettingsFrom(kiv::IDbRowset*) noexcept override {}
    void GetStateSlice(kiv::IDbRowsetState** slice) noexcept override {
        if (slice) *slice = nullptr;
    }
    void GetIdentificator(std::string& text) noexcept override { text.clear(); }
    void Clear() noexcept override {}
    void AddRowFromCache(double, kiv::IDbRowset*, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
    }
    void RemoveRowAt(int32_t) noexcept override {}
    bool LoadAsync() noexcept override { return false; }
    void PrefetchLinkedRecords(int32_t) noexcept override {}
    void Disable() noexcept override {}
    bool RemoveRow(kiv::IDbRow*) noexcept override { return false; }
    bool IncludeRow(kiv::IDbRow*) noexcept override { return false; }
    void DeleteAllRows(kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
    }
    int32_t IsolateCache() noexcept override { return 0; }
    int32_t GetCacheChangeNo() noexcept override { return 0; }
    void PackRows(kiv::IRowList*, kiv::TRowsetPackRecordParams*, std::vector<uint8_t>& bytes,
                  kiv::IGetPackedRowsCallback*, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
        bytes.clear();
    }
    bool IsFailed() noexcept override { return false; }
    void GetErrorText(std::string& text, std::string& details) noexcept override {
        text.clear();
        details.clear();
    }
    void ReplaceSource(kiv::IDbRowset*, bool, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
    }
    void RefreshIfChanged() noexcept override {}
    uint32_t GetLastRequestTime() noexcept override { return 0; }
    void GetDescription(std::string& description) noexcept override { description.clear(); }
    bool HasStateSlice() noexcept override { return false; }
    void ReleaseRowBlobs(double) noexcept override {}
    void GetMessages(std::string& text) noexcept override { text.clear(); }
    bool CanAppendRowWithID(double) noexcept override { return false; }
    void WaitLoaded(uint32_t) noexcept override {}
    bool GetParamList(kiv::IParamList** params) noexcept override {
        if (params) *params = nullptr;
        return false;
    }
    void NotifyChanged() noexcept override {}
    int32_t TryGetRow(int32_t, kiv::IDbRow** row, TRowInfo*) noexcept override {
        if (row) *row = nullptr;
        return 2;
    }
    void SetFilter(const std::vector<uint8_t>&) noexcept override {}
    void ClearFilter() noexcept override {}
    void SetLocalFilter(kiv::IRowIDArray*, const std::vector<uint8_t>&, kiv::ILocalDataFilterHost*) noexcept override {}
    bool GetLocalFilter(std::vector<uint8_t>& bytes, kiv::ILocalDataFilterHost*&) noexcept override {
        bytes.clear();
        return false;
    }
    void ClearFilterAndReset() noexcept override {}
    void CreateRowIDArray(kiv::IRowIDArray** array) noexcept override {
        if (array) *array = nullptr;
    }
    void DetachFilterHost(kiv::ILocalDataFilterHost*) noexcept override {}
    void EnableFilter(bool) noexcept override {}
    void GetProfile(kiv::TDMProfDatasource&) noexcept override {}
    void GetSourceText(std::string& text) noexcept override { text.clear(); }
    int32_t GetSourceType() noexcept override { return 0; }
    void GetTableFilterData(std::vector<uint8_t>& bytes) noexcept override { bytes.clear(); }
    void GetParamsData(std::vector<uint8_t>& bytes) noexcept override { bytes.clear(); }
    bool GetConfigFlag() noexcept override { return false; }
    int32_t GetFetchLimit() noexcept override { return -1; }
    void SetFetchLimit(int32_t) noexcept override {}
    int32_t GetOrgUID() noexcept override { return 0; }
    bool IsCursorStale() noexcept override { return false; }
    int32_t GetKeyCursorID() noexcept override { return 0; }
    bool GetServerRequestState(std::vector<uint8_t>& state) noexcept override {
        state.clear();
        return false;
    }
    void SetSilent(bool) noexcept override {}
    bool GetRowForEdit(double, kiv::IDbRow** row, kiv::IError** error) noexcept override {
        if (row) *row = nullptr;
        if (error) *error = nullptr;
        return false;
    }
    bool IsModified() noexcept override { return false; }
    void GetBlobValueDescriptor(kiv::IRowList*, std::vector<uint8_t>& bytes, kiv::IGetPackedRowsCallback*,
                                kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
        bytes.clear();
    }
    void NewRowID(double& id, kiv::IError** error) noexcept override {
        if (error) *error = nullptr;
        id = 0;
    }
    void GetCursor(kiv::IDbCursor** cursor, void*) noexcept override {
        if (cursor) *cursor = nullptr;
    }
    void Invalidate() noexcept override {}
    int32_t GetCurrentIndex() noexcept override { return -1; }
    void ClearBlobCache() noexcept override {}
    void IncludeField(int32_t, bool) noexcept override {}
    bool HasField(int32_t) noexcept override { return false; }
    void GetSqlText(double, int32_t, int32_t, std::string& text, int32_t) noexcept override { text.clear(); }
    int32_t GetDatamodelID() noexcept override { return 0; }
    void GetCursorState(int32_t& cursorId, int32_t& clearCount) noexcept override {
        cursorId = 0;
        clearCount = 0;
    }
    bool IsKept() noexcept override { return false; }
    void Keep() noexcept override {}
    int32_t GetRowChangeState(int32_t) noexcept override { return 0; }
    int32_t GetDefaultExecutionType() noexcept override { return 0; }
    void SetDefaultExecutionType(int32_t) noexcept override {}
    int32_t GetExecutionType() noexcept override { return 0; }
    void SetExecutionType(int32_t) noexcept override {}
};

}  // namespace kivtest
