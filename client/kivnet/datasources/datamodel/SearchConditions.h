// One loaded search: the searched table, the declared parameters with their stored values, the
// links that fill parameters from other sources of a datamodel, and the resolved request form.
// One object shows four interfaces on one reference count; none answers QueryInterface. Used by
// one owner on its thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class Datamodel;
class DataSource;
class NodeContentCache;

class SearchConditions final : public kiv::ISearchConditions,
                               public kiv::IParamList,
                               public kiv::IParamFilter,
                               public kiv::IDatasourceSearch {
public:
    // Count 1, the creator's. cache: where LoadFromNode and ReadDatabaseId read node contents
    // (may be nil: they read nothing then).
    explicit SearchConditions(NodeContentCache* cache);
    SearchConditions(const SearchConditions&) = delete;
    SearchConditions& operator=(const SearchConditions&) = delete;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    // ISearchConditions
    void Load(const std::vector<uint8_t>& content, kiv::IError** error) noexcept override;
    void LoadFromBuffer(const void* data, int32_t size, kiv::IError** error) noexcept override;
    void GetParams(kiv::IParamList** params) noexcept override;
    void AddParamLink(int32_t paramId, int32_t sourceUid, int32_t fieldId, kiv::IError** error) noexcept override;
    void LoadLinks(const std::vector<uint8_t>& links, kiv::IError** error) noexcept override;
    void GetData(std::vector<uint8_t>& content) noexcept override;
    void SetFilterActive(bool active) noexcept override { filter_active_ = active; }
    void ReplaceLinkSource(int32_t oldUid, int32_t newUid) noexcept override;
    // False in both cases (the other being this library's search or not).
    bool AssignLinks(kiv::ISearchConditions* other) noexcept override;
    void RestoreState() noexcept override;
    // Copies only when the counts differ from the saved ones.
    void StoreState() noexcept override;
    void GetResolvedData(kiv::IDatamodel* datamodel, std::vector<uint8_t>& bytes) noexcept override;
    void GetResolvedParams(kiv::IDatamodel* datamodel, kiv::IParamList** params) noexcept override;
    void CloneResolved(kiv::IDatamodel* datamodel, kiv::ISearchConditions** clone) noexcept override;
    void SetNodeId(double nodeId) noexcept override { node_id_ = nodeId; }
    void GetNodeId(double& nodeId) noexcept override { nodeId = node_id_; }

    // IParamList: the parameter list's operations; while the filter is active a real change of a
    // parameter that is not hidden marks its link overridden first.
    int32_t GetCount() noexcept override { return params_.GetCount(); }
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

    // IParamFilter (GetData, GetResolvedParams and StoreState are the ones above)
    void Activate() noexcept override { filter_active_ = true; }
    void Deactivate() noexcept override { filter_active_ = false; }
    bool CanRestoreState() noexcept override;

    // The library's own operations.
    // A new search (one reference) with deep copies of the parameters and links, the content, its
    // change number, the resolved block and the active flag.
    SearchConditions* Copy() const;
    // The library's search behind a host interface, or nil.
    static SearchConditions* FromInterface(kiv::ISearchConditions* search) noexcept;
    // The node's content from the cache becomes the content; false when none came.
    bool LoadFromNode(double nodeId);
    // The stored values and links of the parameter-map form.
    void ReadLinks(const adt::MemoryBuffer& links);
    // Fills the parameters from the datamodel (when given) and rewrites the request form; the
    // parameters log gets the line when it is on and sourceUid is not 0.
    void Resolve(Datamodel* datamodel, int32_t sourceUid);
    void WriteResolvedParams(Datamodel* datamodel, adt::MemoryBuffer& target, int32_t sourceUid);
    // The same form of parameters taken from the search and changed by the caller.
    void WriteResolvedParams(Datamodel* datamodel, adt::MemoryBuffer& target, int32_t sourceUid,
                             const ParamList& params);
    // True with the text when a link takes its values from the source or one of its dependants.
    bool CheckLinkToDependent(DataSource& source, adt::StringBuilder& message) const;
    // The database node of the searched table (0 without a table element in the content).
    double ReadDatabaseId();

    double TableId() const noexcept { return table_id_; }
    int32_t SearchMode() const noexcept { return search_mode_; }
    const ParamList& Params() const noexcept { return params_; }
    ParamList& Params() noexcept { return params_; }
    const ParamLinkList& Links() const noexcept { return links_; }
    const adt::MemoryBuffer& Content() const noexcept { return content_; }
    const adt::MemoryBuffer& ResolvedParams() const noexcept { return resolved_params_; }
    int32_t ContentChangeNo() const noexcept { return content_change_no_; }
    bool FilterActive() const noexcept { return filter_active_; }
    // The content's first flag (tag 10) and its second (a non-empty tag 24).
    bool FirstFlag() const noexcept { return plain_flag_; }
    bool SecondFlag() const noexcept { return has_extra_; }

private:
    ~SearchConditions();

    // Parses the content: the table, the declared parameters, the mode and the two flags.
    void ParseContent();
    void ReadLinksData();
    // The link marking of the filter, then the list's setter.
    template <class Changes, class Set>
    bool Change(int32_t id, Changes&& changes, Set&& set) noexcept;

    double table_id_ = 0;
    ParamList params_;
    ParamLinkList links_;
    int32_t search_mode_ = 0;
    bool plain_flag_ = false;
    bool has_extra_ = false;
    adt::MemoryBuffer content_;
    adt::MemoryBuffer resolved_params_;
    adt::MemoryBuffer links_data_;
    adt::MemoryBuffer resolved_data_;
    int32_t content_change_no_ = 0;
    ParamList saved_params_;
    ParamLinkList saved_links_;
    double node_id_ = 0;
    std::atomic<uint32_t> count_{1};
    bool filter_active_ = false;
    NodeContentCache* cache_;
};

}  // namespace kivnet
