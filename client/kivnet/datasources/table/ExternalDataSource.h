// The table source whose rows the host fills: whenever it must show the rows of its parent's
// current row, an empty complete cursor of its key is bound to the rowset and the host's
// IRowsetDataProvider appends the rows. Its own parameters (declared by a node, with stored values
// and links to other sources) are resolved, hashed into the key and handed to the provider through
// its IParamList part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class ExternalDataSource final : public TableDataSource, public kiv::IParamList {
public:
    // Virtual from the start: its rows never come from the server.
    explicit ExternalDataSource(Datamodel& datamodel);

    // IParamList and the base's parts; anything else is the datamodel's answer.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TableDataSource::AddRef(); }
    uint32_t Release() noexcept override { return TableDataSource::Release(); }

    // IParamListReader over the source's parameters; no parameter is found by name.
    int32_t GetCount() noexcept override { return params_.GetCount(); }
    void GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept override;
    void GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                       kiv::IError** error) noexcept override;
    void GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept override;
    void GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                           kiv::IError** error) noexcept override;
    int32_t FindParam(const std::string&) noexcept override { return 0; }
    // IParamList: a value the host sets on a parameter that is not ignored wins over its link.
    // Nothing is announced.
    bool SetNull(int32_t id, kiv::IError** error) noexcept override;
    bool SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept override;
    bool SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept override;
    bool SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept override;
    bool SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept override;
    bool SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                       kiv::IError** error) noexcept override;
    bool SetHidden(int32_t id, kiv::IError** error) noexcept override { return params_.SetHidden(id, error); }
    bool ClearHidden(int32_t id, kiv::IError** error) noexcept override { return params_.ClearHidden(id, error); }
    bool SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept override;
    void SetShownByName(const std::string&, bool) noexcept override {}
    bool SetBinary(int32_t, const std::vector<uint8_t>&, bool, kiv::IError**) noexcept override { return false; }

    // Link kind 1 first: the source always follows its parent's current row.
    void InitDataSource() override;
    // 34 the parameter map, 35 the node whose descriptors declare the parameters, 49 the silent
    // log; every other tag is the table source's.
    void Load(uint8_t tag, adt::TaggedReader& reader) override;
    // The table source's key, with the parameters in their request form when there are any.
    bool MakeCursorKey(CursorKey& key) override;
    // Only by another external source; its parameters and links then become this one's.
    bool ReplaceWith(DataSource& source, bool keep, kiv::IError** error) override;
    std::unique_ptr<DataSource> CreateEmptyCopy() override;
    // From another external source: its parameters, links and provider first.
    void CopySearchFrom(DataSource& source, int32_t initialise) override;
    int32_t GetSourceType() override { return 7; }
    // Every opening has the provider fill the key's cursor again.
    void Open() override;
    void StartCursorLoad() override { OpenCursor(); }
    void ReloadCursor() override { OpenCursor(); }

    // The rowset shows what the provider gives for the parent's current row. A provider's
    // exception leaves the rowset empty and loaded (state 0) and passes to the caller.
    void OpenCursor();

    const ParamList& Params() const noexcept { return params_; }
    const ParamLinkList& Links() const noexcept { return links_; }
    bool SilentLog() const noexcept { return silentLog_ != 0; }

private:
    template <class Set>
    bool SetOverriding(int32_t id, Set&& set) noexcept;
    // The descriptors of the node's content (each tag 153 followed by its 202 block).
    void ReadNodeDescriptors(double nodeId);
    // No cursor, no rows, state 0.
    void ShowNothing();

    ParamList params_;
    ParamLinkList links_;
    int32_t silentLog_ = 0;
};

// The external kind's entry of the datamodel's kinds table.
void RegisterExternalDataSource();

}  // namespace kivnet
