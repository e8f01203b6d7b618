/*
 * Shows rows that a host's data provider supplies for the parent's current row. Load collects
 * parameters and their links from the stored stream, and the setters let the host override them.
 * Every opening, reload or start of a load ends in OpenCursor, which resolves the links, builds a
 * key from the base's key and the parameters, binds an emptied cached cursor of that key, and lets
 * the provider fill the rowset. The result is then stored back into the cursor.
 */
#include "kivnet/datasources/table/ExternalDataSource.h"

#include <exception>
#include <stdexcept>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {
namespace {

// The first three are elements that Load handles itself; the other three are read inside or right
// after such elements, or in a node's content.
constexpr uint8_t kParamMap = 34;
constexpr uint8_t kParamNode = 35;
constexpr uint8_t kSilentLog = 49;
constexpr uint8_t kDescriptors = 153;
constexpr uint8_t kBlock = 202;
constexpr uint8_t kNodeId = 151;

// The block the marker element announces in the element after it.
void ReadMarkedBlock(adt::TaggedReader& reader, adt::MemoryBuffer& block) {
    // Steps from the marker to the element that holds the data; a marker at the very end of the
    // stream is an error, not an empty block.
    if (reader.NextTag() == 0) throw adt::TaggedReaderException("Tag stream unexpected eof");
    reader.ReadMemoryBuffer(kBlock, block);
}

}  // namespace

ExternalDataSource::ExternalDataSource(Datamodel& datamodel) : TableDataSource(datamodel, false) { isVirtual_ = true; }

kiv::HRESULT ExternalDataSource::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid != kiv::IParamList::IID) return TableDataSource::QueryInterface(iid, out);
    *out = static_cast<kiv::IParamList*>(this);
    // The interface handed out carries a reference, counted together with the base's.
    AddRef();
    return kiv::S_OK;
}

void ExternalDataSource::GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    params_.GetParamInfo(index, info, error);
}

// Reading does not resolve links. This class does that in MakeCursorKey and OpenCursor, so in
// between a reader gets whatever params_ holds at the moment.
void ExternalDataSource::GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                                       kiv::IError** error) noexcept {
    params_.GetParamValue(index, valueIndex, value, error);
}

void ExternalDataSource::GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept {
    params_.GetParamInfoById(id, info, error);
}

void ExternalDataSource::GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                                           kiv::IError** error) noexcept {
    params_.GetParamValueById(id, valueIndex, value, error);
}

// Marks the link as overridden before running the setter. An unknown id or an ignored parameter
// leaves links_ alone, but the setter still runs and its result is what the caller gets.
template <class Set>
bool ExternalDataSource::SetOverriding(int32_t id, Set&& set) noexcept {
    if (const ParamEntry* entry = params_.FindEntry(id); entry && !entry->ignored) links_.MarkOverridden(id);
    return set();
}

// This setter and those below differ only in the params_ call they wrap. None of them reopens the
// cursor, so a new value reaches the provider with the next OpenCursor.
bool ExternalDataSource::SetNull(int32_t id, kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetNull(id, error); });
}

bool ExternalDataSource::SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetEmptyValue(id, append, error); });
}

bool ExternalDataSource::SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetInteger(id, value, append, error); });
}

bool ExternalDataSource::SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetDouble(id, value, append, error); });
}

bool ExternalDataSource::SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetString(id, text, append, error); });
}

bool ExternalDataSource::SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                                       kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetTypedValue(id, value, periodKind, append, error); });
}

bool ExternalDataSource::SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept {
    return SetOverriding(id, [&] { return params_.SetWideString(id, text, append, error); });
}

void ExternalDataSource::InitDataSource() {
    // Set before the base initialises, so that the base already finds the link kind in place.
    SetLinkKind(1);
    TableDataSource::InitDataSource();
}

void ExternalDataSource::Load(uint8_t tag, adt::TaggedReader& reader) {
    switch (tag) {
        case kParamMap: {
            adt::MemoryBuffer map;
            ReadMarkedBlock(reader, map);
            // The block gets a reader of its own, so parsing the map cannot run into the elements
            // that follow it in the outer stream.
            adt::TaggedBufferReader items(map);
            // Fills both members in one pass: the parameters and the links that feed them.
            params_.ReadParamMap(items, links_);
            return;
        }
        case kParamNode: {
            if (reader.NextTag() == 0) throw adt::TaggedReaderException("Tag stream unexpected eof");
            double nodeId = 0;
            // The node's id follows the marker as a raw double in an element tagged 151.
            reader.ReadExpected(kNodeId, &nodeId, sizeof nodeId);
            ReadNodeDescriptors(nodeId);
            return;
        }
        // The presence of the tag is the whole message; no value is read after it.
        case kSilentLog: silentLog_ = 1; return;
        default: TableDataSource::Load(tag, reader);
    }
}

void ExternalDataSource::ReadNodeDescriptors(double nodeId) {
    NodeContentCache* cache = datamodel_.ContentCache();
    adt::MemoryBuffer content;
    // Without a cache or content the method returns quietly, and the parameters simply get no
    // descriptors from the node.
    if (!cache || !cache->GetContent(nullptr, 1, nullptr, content, nullptr, nodeId)) return;
    adt::TaggedBufferReader reader(content);
    while (const uint8_t tag = reader.NextTag()) {
        // Other elements of the node's content are passed over. The loop goes on after a match, so
        // several descriptor blocks are all read into params_.
        if (tag != kDescriptors) continue;
        adt::MemoryBuffer block;
        ReadMarkedBlock(reader, block);
        adt::TaggedBufferReader descriptors(block);
        params_.ReadDescriptors(descriptors);
    }
}

bool ExternalDataSource::MakeCursorKey(CursorKey& key) {
    if (!TableDataSource::MakeCursorKey(key)) return false;
    if (params_.GetCount() == 0) return true;
    // Links must be resolved before the parameters are written, or the key would be built from old
    // values.
    params_.ResolveLinks(links_, datamodel_);
    adt::MemoryTaggedWriter written;
    params_.WriteRequestParams(written, nullptr);
    // The written parameters become part of the key, so two openings for the same parent row whose
    // parameter bytes differ do not share a key.
    key.AddBytes(written.Data(), written.Size());
    key.cursor_type = 2;
    return true;
}

bool ExternalDataSource::ReplaceWith(DataSource& source, bool keep, kiv::IError** error) {
    auto* other = dynamic_cast<ExternalDataSource*>(&source);
    if (!other) {
        SetErrorOut(error,
                    "Ошибка замещения источника данных: не совпадают типы замещаемого и замещающего источников данных",
                    nullptr, nullptr);
        return false;
    }
    // The base goes first: if it refuses, this source keeps its own parameters and links.
    if (!TableDataSource::ReplaceWith(source, keep, error)) return false;
    params_ = other->params_;
    links_ = other->links_;
    return true;
}

// The copy starts without parameters, links or provider; CopySearchFrom brings them.
std::unique_ptr<DataSource> ExternalDataSource::CreateEmptyCopy() {
    return std::make_unique<ExternalDataSource>(datamodel_);
}

// A source of another kind passes on only what the base copies. The external parts are in place
// before the base call, so any initialising it does can use them.
void ExternalDataSource::CopySearchFrom(DataSource& source, int32_t initialise) {
    if (auto* other = dynamic_cast<ExternalDataSource*>(&source)) {
        params_ = other->params_;
        links_ = other->links_;
        SetDataProvider(other->DataProvider());
    }
    TableDataSource::CopySearchFrom(source, initialise);
}

void ExternalDataSource::Open() {
    if (disabled_) {
        // A disabled source does not open, and its dependants are not notified.
        state_ = DSS_WAITING_PARENT;
        return;
    }
    OpenCursor();
    // Comes after the rows are in. An exception from the provider leaves OpenCursor first, so the
    // dependants are then not notified.
    NotifyDependants(9, 0);
}

// The state becomes bound, not waiting: an empty rowset is a finished answer here.
void ExternalDataSource::ShowNothing() {
    if (rowset_) rowset_->ClearRows();
    state_ = DSS_BOUND;
}

void ExternalDataSource::OpenCursor() {
    auto* rowset = dynamic_cast<kivnet::Rowset*>(rowset_.get());
    kiv::IRowsetDataProvider* provider = DataProvider();
    if (!provider || disabled_ || !cursorList_ || !rowset) return ShowNothing();
    DataSourceLinkInfo parent;
    if (master_) master_->GetLinkInfo(parent);
    // Without a master rowId stays 0 as well, and the branch below ends in ShowNothing.
    if (parent.rowId == 0) {
        kiv::IDbRowset* parentRowset = master_ ? master_->RowsetInterface() : nullptr;
        // Tells a parent that may still get a current row from one that has none to give. An
        // enabled parent with current row index -1 and rowset state 1 makes this source wait; with
        // state 2 it shows nothing.
        const bool parentWaits = master_ && !master_->Disabled() && parentRowset &&
                                 master_->Rowset()->CurrentRowIndex() < 0 && parentRowset->GetState() != 2;
        if (!parentWaits) return ShowNothing();
        state_ = DSS_WAITING_PARENT;
        return;
    }
    kiv::TRowsetDataProviderParams params;
    params.parent_table_id = parent.tableId;
    params.parent_row_id = parent.rowId;
    params.parent_rowset = kiv::ComPtr<kiv::IDbRowset>(master_ ? master_->RowsetInterface() : nullptr);
    if (params_.GetCount() > 0) {
        params_.ResolveLinks(links_, datamodel_);
        // The provider reads the parameters from this object itself; with no parameters the field
        // stays empty.
        params.provider_params = kiv::ComPtr<kiv::IParamListReader>(static_cast<kiv::IParamList*>(this));
    }
    params.datamodel = kiv::ComPtr<kiv::IDatamodel>(&datamodel_);
    params.silentLog = silentLog_ != 0;

    rowset_->SetLoadState(1);
    CursorKey key;
    // A key that cannot be made yet is treated like a parent that is not ready.
    if (!MakeCursorKey(key)) {
        state_ = DSS_WAITING_PARENT;
        return;
    }
    state_ = DSS_BOUND;
    CachedCursor* cursor = nullptr;
    {
        // Fetching and clearing share one lock, so no other holder of the mutex gets the cursor in
        // between with the rows of an earlier opening.
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::GetCursor");
        cursor = cursorList_->GetCursor(TableId(), key, orgUid_);
        cursor->Clear(CachedCursor::COMPLETE, false);
    }
    // Binds the emptied cursor first, so the provider starts from no rows instead of adding to
    // those shown before.
    rowset->AssignCursor(*cursor, false);
    try {
        // Called without the cursor mutex, so host code does not hold up other users of cached
        // cursors.
        provider->LoadRowsetData(rowset, params);
    } catch (const std::exception&) {
        // Rows added before the failure are dropped, so a partial result is not shown.
        ShowNothing();
        throw;
    } catch (...) {
        ShowNothing();
        // An exception of a foreign type is replaced by a standard one, which callers that catch
        // std::exception can handle.
        throw std::runtime_error("The data provider of the external data source failed");
    }
    {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::ResetModifiedMark");
        // Done after the fill, so that the filling itself does not leave the cursor marked as
        // modified.
        cursor->ResetModifiedMark();
    }
    rowset->StoreToCursor(*cursor);
}

// Only assigns the maker, so calling it again changes nothing.
void RegisterExternalDataSource() {
    TheDataSourceKinds().external = [](Datamodel& datamodel) -> std::unique_ptr<DataSource> {
        return std::make_unique<ExternalDataSource>(datamodel);
    };
}

namespace {

// The kinds table learns the external kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterExternalDataSource(), true);

}  // namespace

}  // namespace kivnet
