// Where the rows of a data source come from when a form or a server task is called: a data
// source of the caller, a search, a table, the rows selected in a control or a parameter of a
// control, with the map that fills the parameters of what it is bound to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/core/params/param_list.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

enum TDataSourceBindKind : uint8_t { dsbNone, dsbDataSource, dsbSearch, dsbSelectedRows, dsbControl, dsbTable };

class TDataSourceBind {
public:
    // host: told of each change; it outlives the binding and is held without a reference.
    explicit TDataSourceBind(IParamListHost* host = nullptr) : host(host) {}
    TDataSourceBind(const TDataSourceBind&) = delete;
    TDataSourceBind& operator=(const TDataSourceBind&) = delete;
    ~TDataSourceBind();

    // Each setter that changes the source empties the map: its bindings belonged to the old one.
    void Clear();
    void SetDataSource(int32_t uid);
    void SetSearch(double nodeId);
    void SetTable(double nodeId);
    void SetSelectedRows(int32_t uid, int32_t controlId);
    // Keeps the map.
    void SetSelectedControlParam(int32_t bindingId);
    // Made on first use, without an owner and with the binding's host.
    TParametersMap& ParamsMap();
    bool HasMap() const { return param_map && param_map->Count() > 0; }
    // Whether the owner writes the binding at all.
    bool IsStorable() const;
    // The source uid: announced to the unitor (prepare) or replaced by its translation; then the
    // map's.
    void MapLoaded(IDatamodelUnitor* unitor, bool prepare);
    // A control binding with a parameter writes 9, 10 and 8 only; every other binding 1, 2, the
    // set fields, the map and 8.
    void Store(TTaggedWriter& writer) const;
    // Reads up to item 8 or the end; items 1 and 9 are the owner's.
    void Load(TTaggedReader& reader);

    TDataSourceBindKind bind_kind = dsbNone;
    int32_t sou_uid = 0;
    TSystemLink data_link = SL_NONE;
    int32_t sou_control_id = 0;
    double search_id = 0;
    int32_t datasource_uid = 0;
    std::string param_type;
    std::string param_name;
    int32_t param_image_index = 0;
    int32_t param_control_id = 0;
    int32_t param_binding_id = 0;

private:
    void Changed(TDataSourceBindKind kind, bool emptyMap);
    std::unique_ptr<TParametersMap> NewMap() const;

    std::unique_ptr<TParametersMap> param_map;
    IParamListHost* host = nullptr;
};

}  // namespace kiv
