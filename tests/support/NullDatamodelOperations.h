// The operations of a stand-in datamodel of which only a few matter: each answers as a datamodel
// without data sources would (false, 0, nil interfaces, nothing done). Base supplies
// QueryInterface, AddRef and Release; a stand-in overrides the operations its test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullDatamodelOperations : public Base {
public:
    void Load(const void*, int32_t, kiv::IError** error) noexcept override { *error = nullptr; }
    void SetFlags(int32_t) noexcept override {}
    int32_t GetFlags(int32_t) noexcept override { return 0; }
    int32_t ChangeLockCount(bool) noexcept override { return 0; }
    bool IsModified() noexcept override { return false; }
    bool GetActive() noexcept override { return false; }
    void SetActive(bool, kiv::IError** error) noexcept override { *error = nullptr; }
    bool InTransaction() noexcept override { return false; }
    void StartTransaction(kiv::IError** error) noexcept override { *error = nullptr; }
    void Commit(kiv::IError** error) noexcept override { *error = nullptr; }
    void Rollback(kiv::IError** error) noexcept override { *error = nullptr; }
    void CommitAndContinue(kiv::IError** error) noexcept override { *error = nullptr; }
    void GetParams(kiv::IDatamodelParams** params) noexcept override { *params = nullptr; }
    void GetRowset(int32_t, kiv::IDbRowset** rowset) noexcept override { *rowset = nullptr; }
    void CreateChildRowResolver(int32_t, int32_t, kiv::IChildRowResolver** resolver) noexcept override {
        *resolver = nullptr;
    }
    void FindDataSource(const char*, int32_t&) noexcept override {}
    void CreateChildDatamodel(double, const char*, const kiv::TDatamodelCreationContext*,
                              kiv::IDatamodel** datamodel) noexcept override {
        *datamodel = nullptr;
    }
    void CreateStaticDataSource(int32_t, kiv::IDbRowset** rowset) noexcept override { *rowset = nullptr; }
    void BindStaticDataSource(int32_t, int32_t, kiv::IDbRowset** rowset) noexcept override { *rowset = nullptr; }
    void CreateTableDataSource(double, int32_t, int32_t, int32_t, kiv::IDbRowset** rowset,
                               kiv::IError** error) noexcept override {
        *rowset = nullptr;
        *error = nullptr;
    }
    void CreateFlexibleDataSource(kiv::ITableRowSelector** selector) noexcept override { *selector = nullptr; }
    void CreateRowLookup(double, int32_t, kiv::IParamListReader*, kiv::ITableRowLookup** lookup) noexcept override {
        *lookup = nullptr;
    }
    void GetDataSourceBlob(int32_t, std::vector<uint8_t>&) noexcept override {}
    void SetAccessMask(int32_t) noexcept override {}
    void Refresh(kiv::IError** error) noexcept override { *error = nullptr; }
    void CreateSearchDataSource(kiv::ISearchConditions*, kiv::IDbRowset** rowset) noexcept override {
        *rowset = nullptr;
    }
    void CreateDirectoryDataSource(double, const void*, int32_t, int32_t, kiv::IDbRowset** rowset,
                                   kiv::IError** error) noexcept override {
        *rowset = nullptr;
        *error = nullptr;
    }
    void GetTableDataSource(double, int32_t, int32_t, bool, kiv::IDbRowset** rowset,
                            kiv::IError** error) noexcept override {
        *rowset = nullptr;
        *error = nullptr;
    }
    void CreateHardChildRowResolver(int32_t, kiv::IHardChildRowResolver** resolver) noexcept override {
        *resolver = nullptr;
    }
    void CreateChildSearchDataSource(int32_t, int32_t, kiv::ISearchConditions*,
                                     kiv::IDbRowset** rowset) noexcept override {
        *rowset = nullptr;
    }
    void StartServerTransaction(kiv::IError** error) noexcept override { *error = nullptr; }
    int32_t GetServerSessionId(double) noexcept override { return 0; }
    int32_t GetRefCount() noexcept override { return 0; }
    void* GetModifications() noexcept override { return nullptr; }
    int32_t GetRowModificationState(double, double) noexcept override { return 0; }
    void GetAuditEventId(double&) noexcept override {}
    void SetAuditEventId(double) noexcept override {}
    void CreateLinkedDataSource(int32_t, int32_t, int32_t, kiv::IDbRowset** rowset,
                                kiv::IError** error) noexcept override {
        *rowset = nullptr;
        *error = nullptr;
    }
    void ApplyReplications() noexcept override {}
    void ClearSourceReplacements() noexcept override {}
    void GetOwnerNodeId(double&) noexcept override {}
    void GetProfile(kiv::TDMProfDatamodel*) noexcept override {}
    void GetRowsetEnumerator(kiv::IRowsetEnumerator** enumerator) noexcept override { *enumerator = nullptr; }
    int32_t GetChildCount() noexcept override { return 0; }
    void GetChild(int32_t, kiv::IDatamodel** child) noexcept override { *child = nullptr; }
    void SetHostValue(int32_t) noexcept override {}
    void GetHostValue(int32_t&) noexcept override {}
    void GetDescription(std::string&) noexcept override {}
    void GetCreationContext(kiv::TDatamodelCreationContext&) noexcept override {}
    void CreateDirectoryRowLookup(int32_t, kiv::ITableRowLookup*, int32_t, kiv::IParamListReader*,
                                  kiv::ITableRowLookup** result) noexcept override {
        *result = nullptr;
    }
    void PackSelection(int32_t, const double*, int32_t, const kiv::TSearchTendril*, int32_t,
                       std::vector<uint8_t>&) noexcept override {}
    bool Unsupported(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) noexcept override { return false; }
    void TrackBlobFile(const std::string&, const std::string&, kiv::IDbRowset*, kiv::IDbRow*, int32_t,
                       std::string&) noexcept override {}
    bool CheckEditedFiles(bool, kiv::IError** error) noexcept override {
        *error = nullptr;
        return false;
    }
    bool GetTrackedFileName(kiv::IDbRowset*, kiv::IDbRow*, int32_t, std::string&) noexcept override { return false; }
    bool HasChangedTrackedFiles() noexcept override { return false; }
    bool HasModifiedCursors() noexcept override { return false; }
    int32_t GetId() noexcept override { return 0; }
    void ApplyTrackedFileChanges() noexcept override {}
};

}  // namespace kivtest
