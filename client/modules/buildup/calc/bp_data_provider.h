// The data providers of a build-up node. The design-time provider tells the form designer which
// table carries the node's results and which five detail tables depend on it; the run-time
// provider gives itself to the network library as the rowset provider of a results data source
// and, when that source loads, calculates the rows for the parent record and writes them into the
// source's rowset and its detail rowsets through the node's field maps. During the calculation it
// is the calculator's data host, reading values of the form's other records.
//
// Lifetime: Init takes one reference on the provider that no holder gives back, so that the
// object GetObject names stays valid for callers that keep it beyond their interface reference.
// The module hands that reference to its TBuildupProviderKeeper, which gives it back when the
// module goes: a provider lives at least as long as the module that made it, and is freed when
// both the module and the last outside holder have let go.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace buildup {

// The six table ids a build-up node's content names, each after its marker.
struct TBuildupTableIds {
    double buildup_data_id = 0;
    double repair_detaile_id = 0;
    double stop_detaile_id = 0;
    double ni_detail_id = 0;
    double ni_repair_id = 0;
    double ni_reserv_id = 0;
    friend bool operator==(const TBuildupTableIds&, const TBuildupTableIds&) = default;
};

// Each id the content names replaces the one in ids; the others keep their values.
void ReadTableIds(const std::vector<uint8_t>& content, TBuildupTableIds& ids);

// The node's stored content through the kernel's session; false when the session has no node
// storage. The storage's error is raised.
bool ReadNodeContent(kiv::IKivoraKernel& kernel, double nodeId, std::vector<uint8_t>& content);

// The text a log line carries for a text from elsewhere: each CR or LF becomes a space, so that
// one event stays one line of the client log.
std::string LogLineText(std::string_view text);

// The totals a calculation was asked for, as the failure line names them: "[по годам,по месяцам]",
// "[за период]" when none.
std::string ChosenTotalsText(const TBldupPropertyRec& params);

// The client log's line of a failed calculation of the record in the data source (uid and
// identification text as the rowset gives it, in code page 1251), at level INFO, followed by the
// exception at level ERROR. Texts from the server go through LogLineText.
void LogFailedCalculation(double recordId, int32_t datasourceUid, std::string_view identification1251,
                          const TBldupPropertyRec& params, const std::exception& error);

// What a data host of the calculation reads, over its host rowset: the run-time provider's (the
// parent of the results source) and the form component's action's (the component's source).
// The data-source path of rowset: its ancestors up to the datamodel's parameter source (uid -1),
// nearest first, each with the id of its current row.
TDataSourcePath DataSourcePathOf(kiv::IDatamodel& datamodel, kiv::IDbRowset& rowset);
// The host's rowset of that table: the host itself when it is of that table, else its first
// direct child of it; false when none.
bool HostRowSet(kiv::IDbRowset& host, double table_id, kiv::IDbRowset** row_set);
// The value along path from the host's current record, else from each of its direct children in
// turn; false when none leads there.
bool HostSource(kiv::IDbRowset& host, kiv::IDatamodel* datamodel, const kiv::TTableFieldPath& path, QVariant& value);

// An error a calculation left: GetText gives the message, the other texts are empty.
class TBuildupDataProviderError : public kiv::TImplements<kiv::TInterfacedObject, kiv::IError> {
public:
    explicit TBuildupDataProviderError(std::string text);

    const char* GetText() noexcept override { return msg.c_str(); }
    const char* GetMessage() noexcept override { return ""; }
    const char* GetExtraText() noexcept override { return ""; }
    const char* GetDetailing() noexcept override { return ""; }

    std::string msg;
};

// The reference each provider took at Init, held for the module that handed the provider out and
// given back when the keeper goes (or at GiveBackAll). User-interface thread only.
class TBuildupProviderKeeper {
public:
    TBuildupProviderKeeper() = default;
    TBuildupProviderKeeper(const TBuildupProviderKeeper&) = delete;
    TBuildupProviderKeeper& operator=(const TBuildupProviderKeeper&) = delete;
    ~TBuildupProviderKeeper() { GiveBackAll(); }

    // A new provider for iid (IDesignDataProvider or IRuntimeDataProvider) bound to the kernel:
    // out receives the interface with the caller's reference and the keeper its Init reference.
    // False, with out nil, for any other iid.
    bool Create(const kiv::GUID& iid, kiv::IKivoraKernel* kernel, void** out);
    void GiveBackAll() noexcept;
    size_t Count() const noexcept { return kept_.size(); }

private:
    std::vector<kiv::IUnknown*> kept_;
};

// The design-time provider of a build-up node.
class TBuildupDataProvider : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDataProvider> {
public:
    // Keeps the kernel; the first call takes the provider's own reference (see the file's note).
    void Init(kiv::IKivoraKernel* aKernel);

    // Without a kernel: false with an error. Without node storage: false, nothing changed.
    bool SetMetatreeNodeID(kiv::TDesignMetatreeNodeID nodeId, kiv::IError** error) noexcept override;
    kiv::TDesignMetatreeNodeID GetMetatreeNodeID() noexcept override { return {meta_node_id}; }
    double GetDatasourceMetatreeID() noexcept override { return ids.buildup_data_id; }
    // Always five: repairs, stops, not interrupting events, those during repairs, reserve.
    kiv::TDesignMetatreeNodeIDDynArray GetDependedMetatreeIDs() noexcept override;
    kiv::TInterfacedObject* GetObject() noexcept override { return this; }

    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    double meta_node_id = 0;
    TBuildupTableIds ids;

private:
    bool initReferenceTaken_ = false;
};

// The run-time provider of a build-up node: the rowset provider of its results data source and,
// during one load, the calculator's data host.
class TRuntimeBuildupDataProvider : public kiv::TImplements<kiv::TInterfacedObject, kiv::IRuntimeDataProvider>,
                                    public kiv::IRowsetDataProvider,
                                    public IBuildupSourceHost {
public:
    void Init(kiv::IKivoraKernel* aKernel);

    // IRuntimeDataProvider
    void GetRowsetProvider(double aNodeId, double anAuditEventId, kiv::IRowsetDataProvider** provider,
                           kiv::IError** error) noexcept override;
    int32_t DataProviderErrorCount() noexcept override { return static_cast<int32_t>(errors.size()); }
    void GetDataProviderError(int32_t index, kiv::IError** error) noexcept override;

    // IRowsetDataProvider: the rows of the rowset and its child rowsets for params' parent record.
    // An error appending a detail row is raised; the load's rowsets and datamodel are let go
    // whatever happens.
    void LoadRowsetData(kiv::IDbRowset* DbRowSet, kiv::TRowsetDataProviderParams& params) override;

    // IBuildupSourceHost, over the parent rowset of the results rowset during a load.
    bool GetSource(const kiv::TTableFieldPath& path, QVariant& value) override;
    bool GetRowSet(double table_id, kiv::IDbRowset** row_set, kiv::IDatamodel** datamodel) override;

    // One count for the object whichever of its interfaces is held (the rowset provider and the
    // data host are handed over as pointers, never asked for).
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TImplements::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TImplements::AddRef(); }
    uint32_t Release() noexcept override { return TImplements::Release(); }

    // The steps of a load, open to the tests.
    void AddRowset(kiv::IDbRowset* rowset);
    void FillRowsets(kiv::TRowsetDataProviderParams& params, const TDataSourcePath& datasource_path);
    void ReadInputParameters(kiv::IParamListReader* reader);

    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    std::vector<uint8_t> node_content;
    double node_id = 0;
    TBuildupTableIds ids;
    kiv::ComPtr<kiv::IDbRowset> buildup_data;
    kiv::ComPtr<kiv::IDbRowset> repair_detaile;
    kiv::ComPtr<kiv::IDbRowset> stop_detaile;
    kiv::ComPtr<kiv::IDbRowset> ni_detaile;
    kiv::ComPtr<kiv::IDbRowset> ni_repair;
    kiv::ComPtr<kiv::IDbRowset> ni_reserv;
    TBldupPropertyRec parameters;
    std::vector<kiv::ComPtr<kiv::IError>> errors;
    kiv::ComPtr<kiv::IDatamodel> datamodel;
    double auditEventId = 0;

private:
    // The data source whose rowset holds the records the calculation reads: the parent of the
    // results source; nil outside a load.
    kiv::ComPtr<kiv::IDbRowset> HostRowset();
    void ClearLoad() noexcept;

    bool initReferenceTaken_ = false;
};

}  // namespace buildup
