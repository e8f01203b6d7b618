// A computation the server runs in place of a stored table's rows: a calculated table (kind 48), a
// query (kind 49) or a table filtered by its own fields (a parameterized table, kind 12). It keeps
// the node's description, the declared parameters, the stored values and links that fill them from
// a datamodel, the values the host set, and writes the parameter block of the request.
//
// Counted with plain increments: used on one thread at a time. No interface answers
// QueryInterface.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/params/ParamItemList.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
class TaggedReader;
}  // namespace adt

namespace kivnet {

class Datamodel;
class DataSource;
class NodeContentCache;

// Receives the collected parameters one by one.
class ParamConsumer {
public:
    // The entry to fill for the parameter.
    virtual ParamEntry& BeginParam(int32_t paramId) = 0;
    // The entry has received its value.
    virtual void MarkValue() = 0;

protected:
    ~ParamConsumer() = default;
};

class ServerSideTable : public kiv::IParamList, public kiv::IDatasourceSearch {
public:
    // Count 1; the description is read at once (from stored bytes when given, else from the node's
    // content through the cache, which may be nil).
    ServerSideTable(NodeContentCache* cache, double nodeId, int32_t ownerUid, int32_t kind);
    ServerSideTable(NodeContentCache* cache, double nodeId, int32_t ownerUid, int32_t kind, const void* stored,
                    uint32_t storedSize);
    // The node, the links, the kind and what the description gave the request; nothing read yet.
    ServerSideTable(int32_t ownerUid, const ServerSideTable& other);
    ServerSideTable(const ServerSideTable&) = delete;
    ServerSideTable& operator=(const ServerSideTable&) = delete;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override;

    // The main operations.
    void GetParamBlock(std::vector<uint8_t>& bytes) noexcept;
    void GetResolvedParams(kiv::IDatamodel* datamodel, kiv::IParamList** params) noexcept;
    bool HasOverrides() const noexcept { return overrides_.GetCount() > 0; }
    // The values the host set are dropped.
    void ClearOverrides() noexcept { overrides_.Clear(); }
    // Links to the old source read the new one.
    void ReplaceLinkSource(int32_t oldUid, int32_t newUid) noexcept;
    // 504 calculated table, 506 query, -1 any other kind.
    virtual int32_t GetCommandCode() const noexcept;
    virtual bool CanReload() const noexcept { return kind_ == 49; }
    virtual void LoadDescription();
    virtual void LoadParams();

    // IParamList: the declared parameters with the value the host set, else the collected one,
    // else the declared one.
    int32_t GetCount() noexcept override { return declared_.GetCount(); }
    void GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept override;
    void GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                       kiv::IError** error) noexcept override;
    void GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept override;
    void GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                           kiv::IError** error) noexcept override;
    int32_t FindParam(const std::string& name) noexcept override;
    bool SetNull(int32_t id, kiv::IError** error) noexcept override;
    bool SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept override;
    bool SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept override;
    bool SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept override;
    bool SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept override;
    bool SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                       kiv::IError** error) noexcept override;
    bool SetHidden(int32_t id, kiv::IError** error) noexcept override;
    bool ClearHidden(int32_t id, kiv::IError** error) noexcept override;
    bool SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept override;
    void SetShownByName(const std::string& name, bool shown) noexcept override;
    bool SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append, kiv::IError** error) noexcept override;

    // IDatasourceSearch
    void GetParams(kiv::IParamList** params) noexcept override;
    void AddParamLink(int32_t paramId, int32_t sourceUid, int32_t fieldId, kiv::IError** error) noexcept override;

    // The library's own operations.
    // The next element must be a tag-202 block of stored values and links.
    void ReadLinks(adt::TaggedReader& reader);
    // The stored values and links of a parameter map (the host's form of them) replace the links.
    void ReadParamMap(const adt::MemoryBuffer& map);
    // The parameter block of the request: the host's values first, then the collected ones.
    void WriteResolvedRequest(Datamodel* datamodel, adt::MemoryBuffer& out, int32_t ownerUid, bool* complete);
    // The same block from parameters collected before (the host's values, then the list's).
    void WriteRequestBody(Datamodel* datamodel, const ParamList& params, adt::MemoryBuffer& out, int32_t ownerUid);
    void CollectParams(Datamodel* datamodel, ParamConsumer& consumer, bool* complete);
    // Refuses (disables) the owner source when a link reads a field of the owner itself.
    void CheckParamLinks(Datamodel& datamodel);
    void CheckQueryFilter();

    double NodeId() const noexcept { return node_id_; }
    int32_t Kind() const noexcept { return kind_; }
    bool RequestFlag() const noexcept { return request_flag_; }
    const adt::MemoryBuffer& ParamBlock() const noexcept { return param_block_; }
    const adt::MemoryBuffer& SearchBlock() const noexcept { return search_block_; }
    int64_t Stamp() const noexcept { return stamp_; }
    const ParamItemList& Links() const noexcept { return links_; }
    const ParamList& Resolved() const noexcept { return resolved_; }
    const ParamList& Overrides() const noexcept { return overrides_; }
    const ParamList& Declared() const noexcept { return declared_; }
    int32_t QueryFilterState() const noexcept { return query_filter_state_; }
    int32_t CalcMarker() const noexcept { return calc_marker_; }
    int32_t QueryValue() const noexcept { return query_value_; }
    const std::vector<int32_t>& FieldIds() const noexcept { return field_ids_; }

protected:
    struct Undescribed {};
    // Nothing read: the kind reads its description itself.
    ServerSideTable(Undescribed, NodeContentCache* cache, double nodeId, int32_t ownerUid, int32_t kind);
    virtual ~ServerSideTable();

    // The description bytes: the stored block, else the node's content.
    void ReadDescriptionBytes(adt::MemoryBuffer& out);
    void ReadDeclaredParams(const adt::MemoryBuffer& block);
    // The entry whose value the host reads: the override, else the collected, else the declared.
    const ParamEntry& ValueEntry(const ParamEntry& declared) const noexcept;
    // The declared entry of the id, or nil with the not-found error.
    const ParamEntry* Declared(int32_t id, kiv::IError** error) noexcept;
    // A host change of a value: the override of the id is made from the present value first.
    template <class Set>
    bool Override(int32_t id, kiv::IError** error, Set&& set) noexcept;
    void Refuse(Datamodel& datamodel, DataSource& source);
    // The header of the parameters log's line, when the log is on for this owner.
    bool BeginParamsLog(Datamodel* datamodel, int32_t ownerUid, adt::StringBuilder& text) const;
    static void EndParamsLog(adt::StringBuilder& text);
    void ReadRowField(DataSource& source, kiv::IDbRowset& rowset, int32_t type, int32_t column, ParamValue& value);

    NodeContentCache* cache_;
    double node_id_ = 0;
    ParamItemList links_;
    int32_t kind_ = 0;
    bool request_flag_ = false;
    bool described_ = false;
    bool params_loaded_ = false;
    adt::MemoryBuffer param_block_;
    adt::MemoryBuffer search_block_;
    int64_t stamp_ = 0;
    ParamList resolved_;
    ParamList overrides_;
    ParamList declared_;
    int32_t query_filter_state_ = 0;
    uint32_t count_ = 1;
    int32_t calc_marker_ = 0;
    int32_t query_value_ = -1;
    std::vector<int32_t> field_ids_;
    int32_t owner_uid_ = 0;
};

// A table filtered by its own stored fields: every such field is a parameter, ignored until the
// host sets it.
class ParameterizedTable final : public ServerSideTable {
public:
    // owner: the table source whose metadata gives the fields; it outlives the table.
    ParameterizedTable(NodeContentCache* cache, double nodeId, DataSource& owner);
    // The other's node and links for another owner; nothing read yet.
    ParameterizedTable(DataSource& owner, const ParameterizedTable& other);

    int32_t GetCommandCode() const noexcept override { return 506; }
    bool CanReload() const noexcept override { return true; }
    void LoadDescription() override;
    void LoadParams() override;

private:
    ~ParameterizedTable() override = default;

    DataSource* owner_source_;
};

}  // namespace kivnet
