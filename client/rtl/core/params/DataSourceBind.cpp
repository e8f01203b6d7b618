/*
 * Keeps one binding of a data source, its parameter map and its stored form. The setters record
 * the ids of the new source and then go through Changed, which sets the kind, may empty the map
 * and tells the host. Load fills the fields directly instead, so it does not call Changed. After
 * loading, MapLoaded adjusts the source uid and the map's uids through the unitor.
 */
#include "rtl/core/params/DataSourceBind.h"

namespace kiv {

TDataSourceBind::~TDataSourceBind() = default;

std::unique_ptr<TParametersMap> TDataSourceBind::NewMap() const {
    return std::make_unique<TParametersMap>(nullptr, host);
}

// The host is told last, so it sees the new kind and the emptied map. Ids that belonged to the
// previous kind keep their values.
void TDataSourceBind::Changed(TDataSourceBindKind kind, bool emptyMap) {
    bind_kind = kind;
    if (emptyMap && param_map) param_map->Clear();
    if (host) host->SetModified();
}

void TDataSourceBind::Clear() { Changed(dsbNone, true); }

void TDataSourceBind::SetDataSource(int32_t uid) {
    sou_uid = uid;
    Changed(dsbDataSource, true);
}

void TDataSourceBind::SetSearch(double nodeId) {
    search_id = nodeId;
    Changed(dsbSearch, true);
}

void TDataSourceBind::SetTable(double nodeId) {
    search_id = nodeId;
    Changed(dsbTable, true);
}

void TDataSourceBind::SetSelectedRows(int32_t uid, int32_t controlId) {
    sou_uid = uid;
    sou_control_id = controlId;
    Changed(dsbSelectedRows, true);
}

void TDataSourceBind::SetSelectedControlParam(int32_t bindingId) {
    param_binding_id = bindingId;
    Changed(dsbControl, false);
}

TParametersMap& TDataSourceBind::ParamsMap() {
    // A map made here is still empty, so HasMap stays false until something is added to it.
    if (!param_map) param_map = NewMap();
    return *param_map;
}

bool TDataSourceBind::IsStorable() const {
    switch (bind_kind) {
        case dsbNone: return HasMap();
        case dsbDataSource:
        case dsbSelectedRows: return sou_uid != 0;
        case dsbSearch:
        case dsbTable: return search_id > 0;
        case dsbControl: return param_binding_id != 0;
    }
    // Reached when Load has read a kind outside the enumerators.
    return false;
}

void TDataSourceBind::MapLoaded(IDatamodelUnitor* unitor, bool prepare) {
    // Uid 0 means no source and is neither announced nor translated. The prepare pass has to come
    // first, as the second call replaces the uid.
    if (unitor && sou_uid != 0) {
        if (prepare)
            unitor->AnnounceDatasourceUid(sou_uid);
        else
            sou_uid = unitor->TranslateDatasourceUid(sou_uid);
    }
    if (HasMap()) param_map->MapLoaded(unitor, prepare);
}

void TDataSourceBind::Store(TTaggedWriter& writer) const {
    // A control binding whose param_binding_id is 0 takes the other branch and is written with its
    // kind.
    if (bind_kind == dsbControl && param_binding_id != 0) {
        writer.PutInt(9, param_control_id);
        writer.PutInt(10, param_binding_id);
    } else {
        writer.PutInt(1, datasource_uid);
        writer.PutInt(2, bind_kind);
        writer.PutIntIf(3, sou_uid, 0);
        writer.PutIntIf(4, data_link, SL_NONE);
        writer.PutIntIf(5, sou_control_id, 0);
        if (search_id > 0) {
            writer.PutEmpty(6);
            writer.PutNodeRef(search_id);
        }
        if (HasMap()) {
            writer.PutEmpty(7);
            writer.PutStream(param_map->GetContent());
        }
    }
    writer.PutEmpty(8);
}

void TDataSourceBind::Load(TTaggedReader& reader) {
    for (TBinTag tag = reader.NextTag(); tag != 0 && tag != 8; tag = reader.NextTag()) {
        switch (tag) {
            // The enum is one byte wide, so only the low byte counts: 258 would become 2,
            // dsbSearch.
            case 2: bind_kind = static_cast<TDataSourceBindKind>(reader.GetInt() & 0xFF); break;
            case 3: sou_uid = reader.GetInt(); break;
            case 4: data_link = static_cast<TSystemLink>(reader.GetInt() & 0xFF); break;
            case 5: sou_control_id = reader.GetInt(); break;
            case 6:
                // Item 6 has two forms: one holds the number itself, the other is empty and
                // followed by a node reference, which is what Store writes.
                if (reader.CurrentTagSize() != 0) {
                    search_id = reader.GetDouble();
                } else {
                    reader.NextTag();
                    search_id = reader.GetDouble(TagNodeRef);
                }
                break;
            case 7: {
                reader.NextTag();
                const TBytes bytes = reader.GetBytes(TagStream);
                // The new map is filled before it replaces the old one, so an exception from
                // SetContent leaves the old map in place.
                auto map = NewMap();
                map->SetContent(bytes);
                param_map = std::move(map);
                break;
            }
            case 10:
                param_binding_id = reader.GetInt();
                // Store omits item 2 in this form, so the presence of item 10 sets the kind.
                bind_kind = dsbControl;
                break;
            default: break;
        }
    }
}

}  // namespace kiv
