/*
 * Holds the behaviour the kinds of data source share: a node in a tree of masters and dependants,
 * with a rowset whose cursor is looked up by id in the cursor list. Remembering the current row,
 * disabling and debug text run down the dependants, while the access mask is sought up the
 * masters. A source carries its own uid and that of the source it came from, and its sort fields
 * carry uids too, so copying an order between sources includes renaming them. InitDataSource comes
 * after loading and after the dependencies are added, because it registers with both the
 * notification list and those sources.
 */
#include "kivnet/datasources/datamodel/DataSource.h"

#include <algorithm>

#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/DataSourceReplace.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rows/RowColumnCalculators.h"

namespace kivnet {
namespace {

constexpr int32_t kRequiredField = 2;
constexpr size_t kRefreshLogLength = 16;

// The flag is tested as a bit, so a field with flags 6 counts and one with flags 4 does not.
bool HasRequiredFields(kiv::IDbRowsetMetadata* metadata) {
    const int32_t count = metadata->GetFieldCount();
    for (int32_t i = 0; i < count; ++i)
        if (metadata->GetFieldFlags(i) & kRequiredField) return true;
    return false;
}

void AppendTabs(adt::StringBuilder& text, int32_t indent) {
    for (int32_t i = 0; i < indent; ++i) text.AppendChar('\t');
}

}  // namespace

DataSource::DataSource(Datamodel& datamodel)
    : InterfacedObjectPart(static_cast<kiv::IDatamodel*>(&datamodel)), datamodel_(datamodel) {}

DataSource::~DataSource() {
    // Dependants hold the same slice as the source it was made for, so a dependant that goes away
    // must leave the slice attached to that source.
    if (attachedSlice_ && attachedSlice_->Source() == this) attachedSlice_->Detach();
    // The list keeps plain pointers; an entry left behind would be called after the source is
    // gone.
    if (inNotificationList_) datamodel_.GetRootSharedData().notifications.Remove(this);
    if (metadata_) metadata_->Release();
}

kiv::HRESULT DataSource::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IDbRowsetSorting::IID) {
        *out = static_cast<kiv::IDbRowsetSorting*>(this);
    } else if (iid == kiv::IDbRowsetGroupActions::IID) {
        *out = static_cast<kiv::IDbRowsetGroupActions*>(this);
    } else if (iid == kiv::IRowLinking::IID) {
        *out = static_cast<kiv::IRowLinking*>(this);
    } else {
        // Returns without AddRef: the reference, if one is given, is the datamodel's business.
        return datamodel_.QueryInterface(iid, out);
    }
    AddRef();
    return kiv::S_OK;
}

void DataSource::InitDataSource() {
    // A source standing in for another keeps the order it has instead of getting the default one.
    if (!replacement_) RebuildSortFields();
    // A source without a table id gets no entry; the flag tells the destructor whether there is
    // one to remove.
    if (basedTableId_ > 0) {
        datamodel_.GetRootSharedData().notifications.Add(basedTableId_, this);
        inNotificationList_ = true;
    }
    CheckSearchParams();
    AfterInit();
    RequestLog& log = TheRequestLog();
    if (log.Active()) log.AddDatasource(datamodel_.GetId(), {uid_, orgUid_, basedTableId_});
}

void DataSource::Load(uint8_t tag, adt::TaggedReader& reader) {
    if (tag == 1) {
        uint8_t b[4];
        reader.ReadFixed(b, 4);
        // Little-endian: bytes 2C 01 00 00 give 300 and FF FF FF FF give -1. Each byte is widened
        // to unsigned before the shift so that a high last byte does not shift into the sign of an
        // int.
        const auto uid = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        // Zeroed first so that SetUid makes it follow the loaded uid; otherwise an earlier value
        // would stay.
        orgUid_ = 0;
        SetUid(uid);
        return;
    }
    int32_t executionType = 0;
    // For this tag the settings reader also hands back an execution type, which goes to the kind
    // through its setter; the base's setter ignores it.
    bool blockRead = tag == 6;
    settings_.Read(tag, reader, blockRead ? &executionType : nullptr);
    if (blockRead) SetDefaultExecutionType(executionType);
}

// A calculator is made at the column's first use and kept for later rows, so the metadata of that
// first row decides how the column is calculated. A column that yields no calculator is not
// remembered and is tried again on the next call.
int32_t DataSource::CalculateColumn(int32_t index, Row& row) {
    for (const std::unique_ptr<RowColumnValueCalculator>& calculator : calculators_)
        if (calculator->Column() == index) return calculator->Calculate(index, row);
    RowsetMetadata* metadata = row.Metadata();
    if (!rowSource_ || !metadata) return 2;
    std::unique_ptr<RowColumnValueCalculator> made = MakeColumnCalculator(*rowSource_, index, *metadata);
    if (!made) return 2;
    calculators_.push_back(std::move(made));
    return calculators_.back()->Calculate(index, row);
}

bool DataSource::InitNewRow(kiv::IDbRow*, int32_t, kiv::IError**) { return true; }

bool DataSource::CreateAgentSession(kiv::IError**) { return true; }

bool DataSource::HasKeyPart(int32_t) { return false; }

// Source 7 cloned when the next uid is 12 gives uid 12 with origin 7, and its sort entries for 7
// become entries for 12. A source that still has uid 0 cannot serve as an origin, so the clone
// becomes its own: 12 and 12. The uid is written directly, without telling the datamodel.
std::unique_ptr<DataSource> DataSource::Clone() {
    std::unique_ptr<DataSource> clone = CreateEmptyCopy();
    if (!clone) return nullptr;
    clone->CopySearchFrom(*this, 1);
    clone->orgUid_ = uid_;
    clone->uid_ = datamodel_.NextUid();
    if (uid_ == 0) clone->orgUid_ = clone->uid_;
    clone->ids_ = ids_;
    clone->sortFields_ = sortFields_;
    RenameSortUid(clone->sortFields_, uid_, clone->uid_);
    clone->sortFlag_ = sortFlag_;
    return clone;
}

// Numbers the new source as Clone does, but takes over neither the sort fields nor the field ids,
// which belong to this source's table.
std::unique_ptr<DataSource> DataSource::CreateLinkedSource(int32_t link, kiv::IError** error) {
    auto make = TheDataSourceKinds().table;
    if (!make) {
        SetNotBuiltError(error, "The table data source");
        return nullptr;
    }
    TableSourceArgs args;
    args.link = link;
    std::unique_ptr<DataSource> source = make(datamodel_, args);
    if (!source) return nullptr;
    source->CopySearchFrom(*this, 0);
    source->orgUid_ = uid_;
    source->uid_ = datamodel_.NextUid();
    if (uid_ == 0) source->orgUid_ = source->uid_;
    return source;
}

// The base leaves the table id and the link at 0; without a current row the whole record stays at
// its defaults.
void DataSource::GetLinkInfo(DataSourceLinkInfo& info) {
    info = {};
    const double rowId = rowset_ ? rowset_->CurrentRowId() : 0;
    if (rowId == 0) return;
    info.rowId = rowId;
    info.hasCurrentRow = true;
}

// Mixes two sources: table, row and current-row state come from the master, link and flag from
// this one. The link the master reported is overwritten.
void DataSource::GetMasterInfo(DataSourceLinkInfo& info) {
    DataSourceLinkInfo own;
    GetLinkInfo(own);
    info = {};
    if (master_) {
        master_->GetLinkInfo(info);
        // Under the root the row id is the constant 1, whatever the root itself answered.
        if (master_ == datamodel_.Root()) info.rowId = 1.0;
    }
    info.link = GetLink();
    info.flag = own.flag;
}

bool DataSource::ReplaceWith(DataSource& source, bool keep, kiv::IError** error) {
    return DataSourceReplace::Replace(*this, source, keep, error);
}

void DataSource::RemapSourceUids(const std::vector<std::pair<DataSource*, DataSource*>>&) {}

// The uid and the sort order stay this source's own. The origin is copied as it is, so both then
// name the same origin instead of this one naming the other.
void DataSource::CopySettingsFrom(DataSource& source) {
    settings_.inheritAccessMask = source.settings_.inheritAccessMask;
    settings_.accessMask = source.settings_.accessMask;
    settings_.CopyBlobFrom(source.settings_);
    settings_.privateCursorList = source.settings_.privateCursorList;
    settings_.blobReceiving = source.settings_.blobReceiving;
    settings_.geoFormat = source.settings_.geoFormat;
    orgUid_ = source.orgUid_;
    ids_ = source.ids_;
    if (source.isVirtual_) IsolateCache();
}

// Despite being a getter it overwrites the remembered row here and in the whole subtree;
// RestoreCurrentRow later reads those values. Without a rowset the remembered row becomes 0.
double DataSource::GetCurrentRowId() {
    rememberedRowId_ = rowset_ ? rowset_->CurrentRowId() : 0;
    for (DataSource* dependant : dependants_) dependant->GetCurrentRowId();
    return rememberedRowId_;
}

// Goes from master to dependants, because a dependant's cursor is chosen by its master's current
// row. An id of 0 means nothing was remembered and leaves the rowset where it is.
void DataSource::RestoreCurrentRow() {
    if (rowset_ && rememberedRowId_ != 0) rowset_->SetCurrentRowById(rememberedRowId_);
    for (DataSource* dependant : dependants_) dependant->RestoreCurrentRow();
}

void DataSource::ReleaseCaches(CachedCursorManager*) {}

void DataSource::ResetCursorsModifiedBy(int32_t datamodelId) {
    if (mapped_ && cursorList_) cursorList_->ResetModifiedBy(datamodelId);
}

void DataSource::ReplaceLinkSource(int32_t, int32_t) {}

void DataSource::CopySearchFrom(DataSource&, int32_t) {}

void DataSource::GetRowIds(std::vector<double>& ids, int32_t) {
    ids.clear();
    if (rowset_) rowset_->GetRowIds(ids);
}

bool DataSource::CanShareCursor(CachedCursor*) { return false; }

// The answer is taken before the reset; leftover filter bytes count even when the filter was not
// active.
bool DataSource::ResetSearchState() {
    const bool had = localFilterActive_ || localFilter_.Size() > 0;
    localFilterActive_ = false;
    localFilter_.SetSize(0);
    return had;
}

void DataSource::ClearReplacement() { replacement_ = nullptr; }

void DataSource::GetProfile(kiv::TDMProfDatasource& profile) {
    profile = {};
    profile.uid = uid_;
    profile.org_uid = orgUid_;
    profile.node = basedTableId_;
    profile.access_count = accessCount_;
    // The request figures are kept outside the source and summed by datamodel id and uid.
    const RequestInspector::RequestTotals totals = TheRequestInspector().SumRequests(datamodel_.GetId(), uid_);
    profile.rq_count = totals.count;
    profile.rq_time = totals.time;
    profile.loaded_rows = totals.rows;
}

void DataSource::WriteLinkParams(adt::MemoryBuffer&) {}

int32_t DataSource::GetCursorId() { return rowset_ ? rowset_->CursorId() : 0; }

bool DataSource::GetServerRequestState(std::vector<uint8_t>&) { return false; }

// A source 12 that came from 7 reads "uid: 12(7)"; the bracket is left out when the origin is 0 or
// the source itself.
void DataSource::AppendDescription(adt::StringBuilder& text) {
    text.Append(", uid: ").AppendInt(uid_);
    if (orgUid_ != 0 && orgUid_ != uid_) text.AppendChar('(').AppendInt(orgUid_).AppendChar(')');
    text.Append(", tableID: ").AppendDouble(basedTableId_);
    if (!settings_.identificator.IsEmpty()) text.Append(", dsName: ").Append(settings_.identificator);
}

void DataSource::GetSqlRepresentation(double, int32_t, int32_t, adt::String& text, kiv::IError**) {
    text = adt::String();
}

// A source may enter this one among its dependants or listeners in its own AddDependant, which
// does nothing in the base. When it did not, this source becomes a plain listener. The check also
// keeps a repeated call from entering it twice, which would deliver each event twice.
void DataSource::CheckSearchParams() {
    for (auto& [source, kind] : dependencies_) {
        source->AddDependant(*this, kind);
        const bool known =
            std::find(source->dependants_.begin(), source->dependants_.end(), this) != source->dependants_.end() ||
            std::find(source->listeners_.begin(), source->listeners_.end(), this) != source->listeners_.end();
        if (!known) source->listeners_.push_back(this);
    }
}

void DataSource::AddDependant(DataSource&, int32_t) {}

FieldMessageList DataSource::GetFieldMessageList() {
    if (requiredMessagesBuilt_) return requiredMessages_;
    // Set before the search, so two sources that name each other as origin do not recurse forever:
    // the second call back here returns the still empty list. An empty result is kept as well and
    // not looked for again.
    requiredMessagesBuilt_ = true;
    if (metadata_ && HasRequiredFields(metadata_)) {
        std::vector<RequiredValueMessage> list = ReadRequiredValueMessages(settings_.block);
        // An empty list leaves the pointer nil, which is what lets the origin's messages be used
        // below.
        if (!list.empty())
            requiredMessages_ = std::make_shared<const std::vector<RequiredValueMessage>>(std::move(list));
    }
    if (!requiredMessages_ && orgUid_ != 0 && orgUid_ != uid_) {
        DataSource* other = datamodel_.FindDataSourceByUid(orgUid_);
        if (other && other != this) requiredMessages_ = other->GetFieldMessageList();
    }
    return requiredMessages_;
}

// Unlike RestoreCurrentRow, this passes on a remembered id of 0 too and does not descend to the
// dependants.
void DataSource::RestoreStateSlice() {
    if (rowset_) rowset_->SetCurrentRowById(rememberedRowId_);
}

bool DataSource::IsCurrentCursorEmpty() {
    if (rowset_ && rememberedRowId_ != 0) rowset_->SetCurrentRowById(rememberedRowId_);
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (!cursor) return true;
    return cursor->IsEmpty() == 0;
}

bool DataSource::IsSynchronousLoad() const noexcept {
    return (datamodel_.Flags() & Datamodel::kSynchronous) != 0 && !syncLoadOverride_;
}

// A cursor id of 0 means the rowset is bound to no cursor. A disabled source answers nil even if
// its cursor still stands in the list.
CachedCursor* DataSource::GetCurrentCachedCursor() {
    if (disabled_ || !cursorList_ || !rowset_) return nullptr;
    const int32_t id = rowset_->CursorId();
    if (id == 0) return nullptr;
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursorByID");
    return cursorList_->FindCursorByID(id);
}

void DataSource::AddRefreshText(std::string text) {
    // The newest first; the 17th pushes the oldest out.
    refreshLog_.push_front(std::move(text));
    if (refreshLog_.size() > kRefreshLogLength) refreshLog_.pop_back();
}

void DataSource::SetDataProvider(kiv::IRowsetDataProvider* provider) noexcept {
    if (provider == dataProvider_.Get()) return;
    dataProvider_ = kiv::ComPtr<kiv::IRowsetDataProvider>(provider);
}

// A detail that inherits from a master with its own mask 3 answers 3. If the chain ends at a
// source that inherits but has no master, the datamodel's mask applies.
int32_t DataSource::GetAccessMask() {
    const DataSource* source = this;
    while (source->settings_.inheritAccessMask) {
        if (!source->master_) return datamodel_.AccessMask();
        source = source->master_;
    }
    return source->settings_.accessMask;
}

void DataSource::Disable() {
    disabled_ = true;
    for (DataSource* dependant : dependants_) dependant->Disable();
}

// Does not take the child out of an earlier master's list, so a child that has one must go through
// DetachFromMaster first.
void DataSource::AttachDependant(DataSource& child) {
    child.master_ = this;
    dependants_.push_back(&child);
}

// The source's own dependants stay with it, so a whole subtree moves.
void DataSource::DetachFromMaster() noexcept {
    if (master_) std::erase(master_->dependants_, this);
    master_ = nullptr;
}

// Compares what the rowsets are bound to, not their rows one by one: cursor, change number and row
// count must agree. A missing rowset on either side answers false.
bool DataSource::SameParamValues(DataSource& other) {
    if (state_ != other.state_ || !other.rowset_ || !rowset_) return false;
    return rowset_->CursorId() == other.rowset_->CursorId() &&
           rowset_->BoundChangeNo() == other.rowset_->BoundChangeNo() &&
           rowset_->RowCount() == other.rowset_->RowCount();
}

void DataSource::CopyParamValues(DataSource& other) {
    state_ = other.state_;
    sortFields_ = other.sortFields_;
    // Entries that name the other source itself must name this one here; entries for lookup
    // sources keep their uid.
    RenameSortUid(sortFields_, other.uid_, uid_);
    sortFlag_ = other.sortFlag_;
    if (rowset_ && other.rowset_) rowset_->CopyRowsFrom(*other.rowset_);
}

// Appends the direct dependants and keeps what the vector already holds.
void DataSource::GetChildSources(std::vector<DataSource*>& out) const {
    out.insert(out.end(), dependants_.begin(), dependants_.end());
}

// The source's own uid does not count, and the search covers every level below it.
bool DataSource::HasDescendant(int32_t uid) const {
    for (const DataSource* dependant : dependants_)
        if (dependant->uid_ == uid || dependant->HasDescendant(uid)) return true;
    return false;
}

// The origin is set by the first uid and then stays: 0 to 5 gives origin 5, and a later change to
// 9 leaves it at 5. The datamodel is told last, so it sees the new uid on the source and gets the
// old one beside it.
void DataSource::SetUid(int32_t uid) {
    const int32_t old = uid_;
    uid_ = uid;
    if (orgUid_ == 0) orgUid_ = uid;
    datamodel_.SourceUidChanged(*this, old);
}

void DataSource::ExchangeRowset(int32_t state, std::unique_ptr<SourceRowset>& rowset, DataSource& rowsetSource,
                                int32_t* oldState, std::unique_ptr<SourceRowset>* oldRowset) {
    DataSourceLinkInfo mine;
    DataSourceLinkInfo theirs;
    GetLinkInfo(mine);
    rowsetSource.GetLinkInfo(theirs);
    // On a mismatch nothing moves: the caller keeps its rowset and the output arguments are not
    // written.
    if (mine.tableId != theirs.tableId) return;
    if (oldState) *oldState = state_;
    // The old rowset is taken out before the new one goes in and handed back at the very end, so
    // the caller may pass one and the same variable for both. Without a place to return it, it is
    // destroyed on leaving.
    std::unique_ptr<SourceRowset> previous = std::move(rowset_);
    state_ = state;
    rowset_ = std::move(rowset);
    if (oldRowset) *oldRowset = std::move(previous);
}

void DataSource::AppendDebugText(adt::StringBuilder& text, int32_t indent) {
    AppendTabs(text, indent);
    text.Append("Datasource(uid:").AppendInt(uid_);
    text.Append(",identificator:").Append(settings_.identificator);
    text.Append(",state:").AppendInt(state_);
    text.Append(",based_table_id:").AppendDouble(basedTableId_);
    text.Append(",persist:").AppendInt(persist_ ? 1 : 0);
    text.Append(",is_virtual:").AppendInt(isVirtual_ ? 1 : 0);
    text.Append(",isVirtualResult:").AppendInt(isVirtualResult_ ? 1 : 0);
    text.Append(",blobReceiving:").AppendInt(settings_.blobReceiving);
    text.Append(",geoFormat:").AppendInt(settings_.geoFormat);
    text.Append(",all_cursor_refresh:").AppendInt(allCursorRefresh_ ? 1 : 0);
    text.Append(",org_uid:").AppendInt(orgUid_);
    text.Append(",unique:").AppendDouble(settings_.unique);
    text.Append(",disabled:").AppendInt(disabled_ ? 1 : 0);
    text.Append(")\r\n");
    if (rowset_) rowset_->AppendDebugText(text, indent + 1);
    for (DataSource* dependant : dependants_) dependant->AppendDebugText(text, indent + 1);
}

void DataSource::TakeSortFields(const SortFields& fields, int32_t from, int32_t to) {
    sortFields_ = fields;
    RenameSortUid(sortFields_, from, to);
}

void DataSource::AddDependency(DataSource& source, int32_t kind) { dependencies_.emplace_back(&source, kind); }

// The new reference is added before the old one is released, so setting the same metadata again
// cannot destroy it in between. Nil just drops the held one.
void DataSource::SetRowsetMetadata(kiv::IDbRowsetMetadata* metadata) noexcept {
    if (metadata) metadata->AddRef();
    if (metadata_) metadata_->Release();
    metadata_ = metadata;
}

// Renaming 7 to 12 turns entries for uids {7, 4, 7} into {12, 4, 12}; their order, and with it the
// sort priority, is unchanged.
void DataSource::RenameSortUid(SortFields& fields, int32_t from, int32_t to) {
    for (kiv::TSortFieldInfo& field : fields)
        if (field.uid == from) field.uid = to;
}

}  // namespace kivnet
