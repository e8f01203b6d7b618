/*
 * Shows the single directory record that a link field of the parent's current row points to, and
 * keeps a second, plain table source over the same directory as a list to choose from.
 * InitDataSource builds that inner source, whose rows cache this source then uses as its own.
 * OpenCursor does the following: it reads the parent through LinkValue and ends by showing one
 * record, showing nothing or waiting for the parent. A shown record comes from a client-made
 * cursor shared through the cursor list, or is put straight into the rowset when the relation mode
 * is 1.
 */
#include "kivnet/datasources/table/DirectoryDataSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivnet {
namespace {

// The name buffer holds one byte more than this, so that Utf8Prefix can look at the byte just past
// the cut.
constexpr uint32_t kNodeNameLimit = 254;

// The length of text cut to at most limit bytes without splitting a UTF-8 sequence; the text holds
// length bytes, the one at limit included when length is above it.
uint32_t Utf8Prefix(const char* text, uint32_t length, uint32_t limit) {
    if (length <= limit) return length;
    // A continuation byte at the cut means a character began before it, so the cut moves back to
    // that character's first byte. With one ASCII letter and 127 two-byte letters (255 bytes) and
    // a limit of 254, byte 254 is a continuation and the result is 253.
    uint32_t cut = limit;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// The host's reference on an interface handed out.
template <class I>
void HandOut(I* from, I** out) {
    // A nil from still writes nil to out, so the host never reads a stale pointer.
    if (!out) return;
    *out = from;
    if (from) from->AddRef();
}

}  // namespace

DirectoryDataSource::DirectoryDataSource(Datamodel& datamodel, double tableId, int32_t linkFieldId)
    : TableDataSource(datamodel, false), linkFieldId_(linkFieldId) {
    SetTableId(tableId);
}

kiv::HRESULT DirectoryDataSource::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IDbDirectory::IID) {
        *out = static_cast<kiv::IDbDirectory*>(this);
    } else if (iid == kiv::IDbRowsetGroupActions::IID) {
        *out = static_cast<kiv::IDbRowsetGroupActions*>(this);
    } else {
        // The datamodel counts the reference it hands out, so this path returns before the AddRef
        // below, which is for this object's own two interfaces.
        return datamodel_.QueryInterface(iid, out);
    }
    AddRef();
    return kiv::S_OK;
}

void DirectoryDataSource::GetLinkedRowset(kiv::IDbRowset** rowset) noexcept {
    HandOut(inner_ ? inner_->RowsetInterface() : nullptr, rowset);
}

void DirectoryDataSource::GetParentRowset(kiv::IDbRowset** rowset) noexcept {
    HandOut(master_ ? master_->RowsetInterface() : nullptr, rowset);
}

RowsCache* DirectoryDataSource::GetRowsCache() {
    // Before InitDataSource has made the inner source, the base class's cache answers.
    return inner_ ? inner_->GetRowsCache() : TableDataSource::GetRowsCache();
}

void DirectoryDataSource::InitDataSource() {
    TableDataSource::InitDataSource();
    // Under the root the link field is a parameter: its changes refresh this source.
    if (master_ && master_ == datamodel_.Root() && linkFieldId_ != 0) master_->AddParamConsumer(*this, {linkFieldId_});
    auto make = TheDataSourceKinds().table;
    if (!make) return;
    TableSourceArgs args;
    args.tableId = TableId();
    std::unique_ptr<DataSource> made = make(datamodel_, args);
    // The raw pointer outlives the unique_ptr because the datamodel becomes the owner at
    // AddDataSource; inner_ must not be deleted here. A source of another class is destroyed on
    // return, and the directory goes on without a list of choices.
    auto* inner = dynamic_cast<TableDataSource*>(made.get());
    if (!inner) return;
    inner->SetServerFlag24(true);
    inner->SetStamp(Stamp());
    inner->InitDataSource();
    inner_ = inner;
    datamodel_.AddDataSource(std::move(made));
    inner_->SetOrgUid(orgUid_);
    ApplyDisplaySort();
}

void DirectoryDataSource::ApplyDisplaySort() {
    // Without a parent or an inner source the flag stays clear, so a later call, such as the one
    // from RemapSourceUids, can still sort. Once it is set, further calls leave the inner source's
    // order alone.
    if (displaySortDone_ || linkFieldId_ == 0 || !master_ || !inner_) return;
    displaySortDone_ = true;
    kiv::IDbRowsetMetadata* metadata = master_->Metadata();
    if (!metadata) return;
    int32_t index = -1;
    metadata->IndexOfFieldID(linkFieldId_, index);
    if (index < 0) return;
    kiv::TReferenceInfo reference;
    metadata->GetReferenceInfo(index, reference);
    if (reference.display_field_id == 0) return;
    kiv::IError* error = nullptr;
    const kiv::TSortFieldInfo entry{inner_->Uid(), reference.display_field_id, true};
    inner_->SetSort(&entry, 1, &error);
    // A failed sort is not reported: the list of choices merely lacks the display order.
    if (error) error->Release();
}

// The literal keeps these keys apart from a plain source's over the same table, and the link field
// keeps two directories apart: record 40 reached through link field 7 and through link field 9
// gets two cursors.
void DirectoryDataSource::AddToCursorKey(CursorKey& key) {
    key.AddInt64(TableId());
    key.table_id = TableId();
    key.AddString("::directory::");
    key.AddInt(linkFieldId_);
}

void DirectoryDataSource::Load(uint8_t tag, adt::TaggedReader& reader) {
    if (tag == 70) {
        linkFieldId_ = reader.ReadInt(70);
        return;
    }
    TableDataSource::Load(tag, reader);
}

int32_t DirectoryDataSource::LinkValue(double& value, double& rowId) const {
    kiv::IDbRowset* rowset = master_ ? master_->RowsetInterface() : nullptr;
    if (!rowset) return 0;
    kiv::TRowInfo info;
    rowset->GetCurrentRowInfo(info);
    kiv::IDbRow* row = nullptr;
    if (info.index < 0 || !rowset->GetRow(info.index, &row, nullptr) || !row) {
        if (row) row->Release();
        return 0;
    }
    // The id is stored before the load state is checked, because OpenCursor needs it when the
    // result is -1. value has a meaning only when the result is 1.
    rowId = info.id;
    int32_t found = -1;
    if (row->GetState() == 2) {
        found = 0;
        const int32_t column = row->IndexOfField(linkFieldId_);
        bool isNull = true;
        if (column >= 0 && row->GetDouble(column, value, isNull) && !isNull) found = 1;
    }
    row->Release();
    return found;
}

bool DirectoryDataSource::MakeCursorKey(CursorKey& key) {
    // In relation mode 1 the key is the inner source's, not one built from the link value.
    if (RelationMode() == 1 && inner_) return inner_->MakeCursorKey(key);
    if (MasterRowMissing()) return false;
    double value = 0, rowId = 0;
    if (LinkValue(value, rowId) != 1) return false;
    key.AddBytes(&value, sizeof value);
    return true;
}

void DirectoryDataSource::ShowNothing() {
    // The state is bound, not waiting: an empty link is a finished answer with no rows.
    state_ = DSS_BOUND;
    if (rowset_) rowset_->ClearRows();
}

void DirectoryDataSource::OpenCursor() {
    if (!rowset_) return;
    rowset_->SetLoadState(1);
    if (MasterRowMissing()) {
        state_ = DSS_WAITING_PARENT;
        return;
    }
    double value = 0, rowId = 0;
    // In relation mode 1 the inner source's current cursor is awaited before the link value is
    // read and shown.
    if (RelationMode() == 1 && inner_) inner_->WaitCurrentCursor(0, 0);
    switch (LinkValue(value, rowId)) {
        case 1: state_ = DSS_BOUND; return RelationMode() == 1 ? ShowOnly(value) : ShowRecord(value);
        case 0: return ShowNothing();
        default: break;
    }
    // The parent's row is not loaded yet: a record known to be gone shows nothing, else the
    // directory waits for it.
    RowsCache* parentCache = master_ ? master_->GetRowsCache() : nullptr;
    // The id comes from LinkValue's -1 result. Without this check a directory under a deleted
    // parent row would wait for a row that cannot arrive.
    if (parentCache && parentCache->IsRecordAbsent(rowId)) return ShowNothing();
    state_ = DSS_WAITING_PARENT;
}

void DirectoryDataSource::ShowRecord(double recordId) {
    CursorKey key;
    // The key is built from the parent's current link value, read afresh, and not from recordId.
    // Callers must therefore pass that same value, or the shared cursor would hold a record that
    // its key does not name.
    if (!cursorList_ || !MakeCursorKey(key)) return ShowNothing();
    AddToCursorKey(key);
    CachedCursor* cursor = nullptr;
    {
        // The lock spans the search, the creation and the filling. Otherwise another thread could
        // add a second cursor for the same key or find this one before its row is in.
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
        cursor = cursorList_->FindCursor(key);
        if (!cursor) {
            cursor = cursorList_->GetCursor(TableId(), key, orgUid_);
            // Marked complete on the client, the cursor needs no request for its list of rows.
            // Clear comes before AddRow so that the row stays.
            cursor->Clear(CachedCursor::COMPLETE, false);
            cursor->AddRow(recordId);
        }
    }
    UpdateContentStamp();
    // The index is taken before binding, so KeepCurrentIndex can tell whether the change of rows
    // moved it.
    const int32_t before = rowset_->CurrentRowIndex();
    if (rowset_->CursorId() != cursor->id) rowset_->BindCursor(*cursor);
    KeepCurrentIndex(before);
}

void DirectoryDataSource::ShowOnly(double recordId) {
    UpdateContentStamp();
    const int32_t before = rowset_->CurrentRowIndex();
    rowset_->ShowOnlyRow(recordId);
    KeepCurrentIndex(before);
}

void DirectoryDataSource::KeepCurrentIndex(int32_t before) {
    rowset_->TakePreferredIndex();
    // An index past the end becomes -1. If the rowset was at 0 and now has no rows, 0 >= 0 resets
    // it and the dependants are told; if it stays at 0 over a different record, no kind 3 notice
    // goes out from here.
    if (rowset_->CurrentRowIndex() >= rowset_->RowCount()) rowset_->SetCurrentRowIndex(-1);
    if (rowset_->CurrentRowIndex() != before) NotifyDependants(3, 0);
}

void DirectoryDataSource::Open() {
    if (disabled_) {
        state_ = DSS_WAITING_PARENT;
    } else {
        SyncCursorState();
        NotifyDependants(9, 0);
    }
    UpdateContentStamp();
}

void DirectoryDataSource::RemapSourceUids(const std::vector<std::pair<DataSource*, DataSource*>>& pairs) {
    TableDataSource::RemapSourceUids(pairs);
    // Repeated because the first attempt, in InitDataSource, does nothing while there is no
    // parent.
    ApplyDisplaySort();
}

void DirectoryDataSource::CopySearchFrom(DataSource& source, int32_t) {
    auto* other = dynamic_cast<DirectoryDataSource*>(&source);
    if (!other) return;
    // The table and the link field come first because InitDataSource builds the inner source and
    // the sort from them. The integer argument is ignored, so initialisation runs whatever the
    // caller passes, and the rows are copied last.
    SetTableId(other->TableId());
    linkFieldId_ = other->linkFieldId_;
    ids_ = other->ids_;
    InitDataSource();
    if (rowset_ && other->rowset_) rowset_->CopyRowsFrom(*other->rowset_);
}

bool DirectoryDataSource::IsCurrentCursorEmpty() {
    // This relies on MasterRowMissing being true only when there is a parent, since master_ is
    // used unchecked.
    if (MasterRowMissing()) return master_->RowsetInterface()->GetState() != 0;
    // The question has side effects: it selects the cursor again and may notify the dependants.
    OpenCursor();
    return !rowset_ || rowset_->RowCount() == 0;
}

void DirectoryDataSource::GetRowIds(std::vector<double>& ids, int32_t) {
    ids.clear();
    RowsCache* own = GetRowsCache();
    RowsCache* parentCache = master_ ? master_->GetRowsCache() : nullptr;
    kiv::IDbRowset* parent = master_ ? master_->RowsetInterface() : nullptr;
    kiv::IDbRowsetMetadata* metadata = master_ ? master_->Metadata() : nullptr;
    if (MasterRowMissing() || !own || !parentCache || !parent || !metadata) return;
    int32_t field = -1;
    metadata->IndexOfFieldID(linkFieldId_, field);
    if (field < 0) return;
    constexpr int32_t kWalk = 120;
    constexpr size_t kMostIds = 60;
    const int32_t count = parent->GetRowCount();
    kiv::TRowInfo current;
    parent->GetCurrentRowInfo(current);
    // With no current row the index is negative and the walk starts at row 0.
    const int32_t from = std::max(current.index, 0);
    // Upward from the current row, then downward from the one before it.
    auto visit = [&](int32_t index) {
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        if (!parent->GetRow(index, &row, &info) || !row) {
            if (row) row->Release();
            return;
        }
        // The parent row's content must be loaded for its link value to be read, while the
        // directory record must not be, as only unloaded ones are wanted. Parent rows sharing a
        // link can list the same id more than once.
        if (row->GetState() == 2 && parentCache->IsRecordContentLoaded(info.id)) {
            double value = 0;
            bool isNull = true;
            const int32_t column = row->IndexOfField(linkFieldId_);
            if (column >= 0 && row->GetDouble(column, value, isNull) && !isNull && !own->IsRecordContentLoaded(value))
                ids.push_back(value);
        }
        row->Release();
    };
    // With the current row at 200 of 1000, rows 200 to 320 are visited first, then 199 down to 80.
    // Sixty ids found on the way up leave the lower rows unvisited.
    for (int32_t i = from; i <= std::min(count - 1, from + kWalk) && ids.size() < kMostIds; ++i) visit(i);
    for (int32_t i = from - 1; i >= std::max(0, from - kWalk) && ids.size() < kMostIds; --i) visit(i);
}

bool DirectoryDataSource::ReplaceWith(DataSource&, bool, kiv::IError** error) {
    // Replacement is refused whatever the arguments are, and this source is left unchanged.
    SetErrorOut(error, "Ошибка замещения источника данных: замещаемый источник - справочник", nullptr, nullptr);
    return false;
}

void DirectoryDataSource::GetCaption(adt::String& text) {
    text = Settings().caption;
    if (text.IsEmpty() && rowset_ && master_) {
        if (kiv::IDbRowsetMetadata* metadata = master_->Metadata()) {
            int32_t index = -1;
            metadata->IndexOfFieldID(linkFieldId_, index);
            if (index >= 0) {
                std::string caption;
                metadata->GetFieldCaption(index, caption);
                text = adt::String(caption.c_str());
            }
        }
    }
    kiv::IHostInfo* host = adt::HostInfo();
    if (!host) return;
    char name[kNodeNameLimit + 1] = {};
    const uint32_t written = host->GetNodeName(TableId(), name, sizeof name);
    // The byte past the limit tells whether the limit splits a character.
    const uint32_t length = Utf8Prefix(name, std::min<uint32_t>(written, sizeof name), kNodeNameLimit);
    // Without a node name the caption stands alone. With one, a field caption "Client" and a node
    // "Clients" give "Client[Clients]", with no space between.
    if (length == 0) return;
    std::string whole(text.c_str());
    whole.append("[").append(name, length).append("]");
    text = adt::String(whole.c_str());
}

std::unique_ptr<DataSource> DirectoryDataSource::CreateEmptyCopy() {
    // Table 0 and link field 0 are placeholders until Load or CopySearchFrom fills them in; a link
    // field of 0 also turns off the parameter registration and the display sort.
    return std::make_unique<DirectoryDataSource>(datamodel_, 0, 0);
}

void RegisterDirectoryDataSource() {
    TheDataSourceKinds().directory = [](Datamodel& datamodel, double directoryId,
                                        const void* value) -> std::unique_ptr<DataSource> {
        // The creation value carries the link field id in its low 32 bits.
        const auto linkFieldId = static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
        // The cast drops the higher bits of the creation value: 0x100000007 gives link field 7.
        return std::make_unique<DirectoryDataSource>(datamodel, directoryId, linkFieldId);
    };
}

namespace {

// The kinds table learns the directory kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterDirectoryDataSource(), true);

}  // namespace

}  // namespace kivnet
