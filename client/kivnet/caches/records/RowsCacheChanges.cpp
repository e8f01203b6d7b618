// The rows cache's part in the changes of a datamodel's rows: the changed rows taken into the row
// items, the modification records of the transaction, and the cache after a commit or rollback.
#include <cmath>
#include <limits>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/commit/CommitValues.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// Variants, calculated and client-calculated fields are not stored by the server.
bool IsStored(const RowsetMetadata& metadata, int32_t index) {
    // IndexOfFieldID callers start from -1, so a field the metadata does not know counts as not
    // stored, and an edit of it leaves no record.
    if (index < 0) return false;
    const std::vector<FieldDescriptor>& fields = metadata.Fields();
    if (size_t(index) >= fields.size()) return true;  // the row id
    const FieldDescriptor& f = fields[size_t(index)];
    return f.type != kVariantField && f.calc_kind == 0 && !f.client_calculated;
}

// In a kind-1 table the first numeric field of the key field's code holds the row id.
int32_t KeyCodeColumn(const RowsetMetadata& metadata) {
    // Tables of any other kind answer -1, which PutId ignores, so callers can hand the result on
    // unchecked. The cast is there only to call GetKind on a const reference.
    if (const_cast<RowsetMetadata&>(metadata).GetKind() != 1) return -1;
    const std::vector<FieldDescriptor>& fields = metadata.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const int32_t t = fields[i].type;
        const bool numeric =
            t == kFloatField || t == kDateTimeField || t == kIntervalField || t == kReferenceField || t == kNodeField;
        // Several fields may carry the key field's code. The type test passes over the non-numeric
        // ones, and the first match in field order wins.
        if (numeric && fields[i].code == metadata.KeyFieldCode()) return int32_t(i);
    }
    return -1;
}

// Writes the id into a prepared store as if the column had been set by hand: value present and
// changed. A column out of range, or one not kept in a double slot, leaves the store as it was.
void PutId(RecordStore& store, int32_t column, double id) {
    if (column < 0 || column >= store.ColumnCount()) return;
    ColumnEntry& c = store.columns[size_t(column)];
    if (SlotKindOf(c.type) != SlotKind::kDouble) return;
    store.doubles[size_t(c.slot)] = id;
    c.flags |= kColumnHasValue | kColumnChanged;
}

}  // namespace

// The common last step of the records built in this file: stamps table, row, cache, owner and
// source, counts the change and hands ownership to the transaction's list. The reference returned
// is to the record in that list, so callers can go on attaching fields to it.
Modification& RowsCache::AppendRecord(Datamodel& datamodel, int32_t sourceUid, std::unique_ptr<Modification> record,
                                      double tableId, double rowId) {
    // The caller's table, not always tableId_: AddLink passes on the table it was given.
    record->table_id = tableId;
    record->row_id = rowId;
    record->rows_cache = this;
    record->owner_id = datamodel.OwnerNodeId();
    record->source_uid = sourceUid;
    ++changeNo_;
    return *datamodel.GetTransactionModifications().Append(std::move(record), true);
}

// Two things happen here: the row is kept among the row items so the edited object stays the one
// found, and on a shared cache the field is attached to an edit record. A field that is not stored
// gets only the first.
void RowsCache::AddModifiedRow(Datamodel& datamodel, Row& row, int32_t fieldId, DataSource& source,
                               int32_t attachMode) {
    if (isVirtual_) return;
    TableMetadata* metadata = GetTableMetadata();
    int32_t index = -1;
    if (metadata) metadata->IndexOfFieldID(fieldId, index);
    const bool stored = metadata && IsStored(*metadata, index);
    if (RowItem* item = FindRowItem(row.Id())) {
        // The bit is added, not assigned, so an appended row stays appended: 2 becomes 3, and
        // DeleteOne still sees it as a row of this transaction only.
        if (stored) item->state |= kReferenced;
    } else {
        // The item takes its reference before the pool gives up its own, so the row the caller is
        // working on is held throughout. Afterwards it stands in one place only.
        InsertRowItem(row.Id(), RowRef(&row), stored);
        pool_.RemoveRow(row.Id());
    }
    // A row edited only in calculated fields ends here, remembered in the items but with nothing
    // to commit.
    if (!stored || isPrivate_) return;
    ModificationList& list = datamodel.GetTransactionModifications();
    Modification* record = list.AddModification(kEditModification, this, source.Uid(), row.RowIndex(), tableId_,
                                                row.Id(), datamodel.OwnerNodeId());
    // Counted even when AddModification answers no record: the row did change.
    ++changeNo_;
    if (!record) return;
    // Set once per record, so later edits that land in the same record keep the message list it
    // already has.
    if (!record->field_messages) record->field_messages = source.GetFieldMessageList();
    record->AttachField(row, metadata, fieldId, attachMode);
}

// Expects the row to answer its old id from Id() and the new one from GetPrimaryKey(). The item
// stays under the old id, and ItemOfRecord bridges the two when the record is committed or rolled
// back.
void RowsCache::ChangePrimaryKey(Datamodel& datamodel, Row& row, int32_t fieldId, DataSource& source) {
    if (isVirtual_) return;
    const double oldId = row.Id();
    const double newId = row.GetPrimaryKey();
    if (!FindRowItem(oldId)) {
        InsertRowItem(oldId, RowRef(&row), true);
        pool_.RemoveRow(oldId);
    }
    if (isPrivate_) return;
    ModificationList& list = datamodel.GetTransactionModifications();
    // Only the newest record can be rewritten in place. If row 100 was just appended and its key
    // is set to 7, that append simply becomes an append of row 7 and no key change is recorded.
    // Any record in between forces the other branch, which keeps the order of changes.
    Modification* record = list.Last();
    if (record && record->table_id == tableId_ && record->row_id == oldId &&
        (record->kind == kAppendModification || record->kind == kChangePriKeyModification)) {
        list.ChangeRowId(*record, newId);
        ++changeNo_;
    } else {
        // The earlier records of the row are sent under the new key.
        for (const auto& earlier : list.Records())
            if (earlier->number == list.Number() && earlier->table_id == tableId_ &&
                (earlier->row_id == oldId || earlier->replacement_row_id == oldId))
                earlier->replacement_row_id = newId;
        // The record carries both ids: a change from 5 to 9 has previous_row_id 5 and row_id 9.
        // The previous id is what leads back to an item still kept under 5.
        auto made = std::make_unique<ChangePriKeyModification>();
        made->previous_row_id = oldId;
        made->field_messages = source.GetFieldMessageList();
        record = &AppendRecord(datamodel, source.Uid(), std::move(made), tableId_, newId);
    }
    record->AttachField(row, GetTableMetadata(), fieldId, 2);
}

Modification& RowsCache::RecordAppend(Datamodel& datamodel, DataSource& source, const RowLinkData& link, double rowId,
                                      double sourceRowId) {
    ModificationList& list = datamodel.GetTransactionModifications();
    auto made = std::make_unique<AppendModification>();
    // Taken before the record is added, so with three records in the list the new one gets index
    // 3.
    made->index = int32_t(list.Count());
    made->field_messages = source.GetFieldMessageList();
    made->parent_link_kind = link.parentLinkKind;
    made->parent_link_table_id = link.parentTableId;
    made->parent_link_row_id = link.parentRowId;
    made->source_row_id = sourceRowId;
    // The link fields above are filled for every append. The parent table and row are set only for
    // a parent that is itself an append of the datamodel.
    if (link.parentAppended) {
        made->parent_table_id = link.parentTableId;
        made->parent_row_id = link.parentRowId;
        // The parent's append takes its children along when it is taken out.
        for (size_t i = list.Count(); i-- > 0;) {
            Modification& earlier = *list.At(i);
            if ((earlier.kind == kAppendModification || earlier.kind == kDirectAppendModification) &&
                earlier.row_id == link.parentRowId) {
                earlier.has_dependants = true;
                break;
            }
        }
    }
    return AppendRecord(datamodel, source.Uid(), std::move(made), tableId_, rowId);
}

// Called after RecordAppend, so the clone record follows the append of the row it refers to.
void RowsCache::RecordClone(Datamodel& datamodel, DataSource& source, double rowId, const RowCloneData& clone) {
    if (clone.count <= 0) return;
    auto cloned = std::make_unique<CloneElemetsModification>();
    cloned->source_table_id = clone.sourceTableId;
    cloned->source_row_id = clone.sourceRowId;
    cloned->text = clone.text;
    AppendRecord(datamodel, source.Uid(), std::move(cloned), tableId_, rowId);
}

// Takes over the store. The row item is made for private and shared caches alike; only a shared
// one goes on to the records. A missing store or missing metadata answers 0 before anything is
// changed.
double RowsCache::AppendRow(Datamodel& datamodel, DataSource& source, const RowLinkData& link,
                            std::unique_ptr<RecordStore> store, const RowCloneData& clone) {
    if (isVirtual_ || !store) return 0;
    TableMetadata* metadata = GetTableMetadata();
    if (!metadata) return 0;
    const double id = NextUniqueId();
    // The id goes into the store before the row takes the store over, both as the key column's
    // value and as the store's own id, so the two agree.
    PutId(*store, KeyCodeColumn(*metadata), id);
    store->id = id;
    RowRef row = RowRef::Adopt(new Row(std::move(store)));
    row->SetMetadata(metadata);
    row->SetChangeState(kAppended);
    // The reference points into the sorted item array, so state and link are filled in at once,
    // before another insertion can move the items.
    RowItem& item = InsertRowItem(id, row, false);
    item.state = kAppended;
    item.link = link;
    if (!IsShared()) return id;
    Modification& append = RecordAppend(datamodel, source, link, id, 0);
    const std::vector<FieldDescriptor>& fields = metadata->Fields();
    // Each stored column goes into the append record, since the values were prepared beforehand
    // and no later edit would report them.
    for (size_t i = 0; i < fields.size(); ++i)
        if (IsStored(*metadata, int32_t(i))) append.AttachField(*row.Get(), metadata, fields[i].id, 2);
    RecordClone(datamodel, source, id, clone);
    return id;
}

// Unlike AppendRow, the row starts empty, so its append record carries at most the key column.
// Other values reach the transaction later through AddModifiedRow.
RowRef RowsCache::AppendRowWithId(Datamodel& datamodel, DataSource& source, const RowLinkData& link,
                                  kiv::IError** error, double rowId) {
    if (isVirtual_) return {};
    if (rowId == 0) rowId = NewRowID(source, error);
    // NaN is the mark of a failed request in NewRowID and compares unequal to 0, so it needs its
    // own test. Nothing has been inserted yet, so a refused id leaves the cache unchanged.
    if (std::isnan(rowId) || rowId == 0) return {};
    TableMetadata* metadata = GetTableMetadata();
    if (!metadata) return {};
    auto store = std::make_unique<RecordStore>();
    store->Init(rowId, *metadata, 2);
    const int32_t keyColumn = KeyCodeColumn(*metadata);
    PutId(*store, keyColumn, rowId);
    RowRef row = RowRef::Adopt(new Row(std::move(store)));
    row->SetMetadata(metadata);
    row->SetChangeState(kAppended);
    RowItem& item = InsertRowItem(rowId, row, false);
    item.state = kAppended;
    item.link = link;
    if (!IsShared()) return row;
    Modification& append = RecordAppend(datamodel, source, link, rowId, 0);
    if (keyColumn >= 0) append.AttachField(*row.Get(), metadata, metadata->Fields()[size_t(keyColumn)].id, 2);
    return row;
}

// Builds no row and attaches no fields: the item and the append record both name the source row
// instead. For source row 40 the item has a new id, no row and sourceId 40.
double RowsCache::AppendClonedRow(Datamodel& datamodel, DataSource& source, const RowLinkData& link, double sourceRowId,
                                  const RowCloneData& clone) {
    if (isVirtual_) return 0;
    const double id = NextUniqueId();
    RowItem& item = InsertRowItem(id, {}, false);
    item.state = kAppended;
    item.sourceId = sourceRowId;
    item.link = link;
    if (!IsShared()) return id;
    RecordAppend(datamodel, source, link, id, sourceRowId);
    RecordClone(datamodel, source, id, clone);
    return id;
}

double RowsCache::NewRowID(DataSource& source, kiv::IError** error) {
    if (isVirtual_) return 0;
    TableMetadata* metadata = GetTableMetadata();
    // The local id needs no request, so such a row can be appended without waiting for the server.
    if (!metadata || metadata->Tag59() == 0) return NextUniqueId();
    double database = 0;
    int32_t session = -1;
    GetDatabase(database, session);
    Datamodel& datamodel = source.GetDatamodel();
    // kva hands an id to the session that asked: the datamodel's connection, which commits the row,
    // whatever route the calling thread has.
    const NodeContentCache* contents = datamodel.ContentCache();
    const RequestRouteScope onRoute(contents ? contents->Route() : CurrentRequestRoute());
    FieldValuesRequest request(datamodel.OwnerNodeId(), tableId_, datamodel.OwnerContentStamp(), session);
    request.AddItem(-1, metadata->Tag59(), "");
    kiv::IError* failed = nullptr;
    const std::vector<FieldValuesRequest::Result>& values = request.Execute(&failed);
    // A caller that passed an error pointer receives the error and has to release it; otherwise it
    // is released here. Either way the answer is NaN, never a usable id.
    if (failed) {
        if (error)
            *error = failed;
        else
            failed->Release();
        return std::numeric_limits<double>::quiet_NaN();
    }
    // One item was asked for, so the first value is the id. An empty reply falls back to a local
    // id.
    return values.empty() ? NextUniqueId() : values.front().value;
}

std::vector<uint8_t> RowsCache::TextKeyOf(double rowId) {
    TableMetadata* metadata = GetTableMetadata();
    if (!metadata || !metadata->TextKey()) return {};
    RowRef row = LoadRow(rowId);
    if (!row) return {};
    // The booleans of a key go as integers: a text key holds none in practice, and the cache does
    // not know its server's version.
    adt::MemoryTaggedWriter key;
    WriteTextKey(key, *row.Get(), CommitValueContext{});
    key.Flush();
    // The bytes are copied out because the writer ends with this call.
    return std::vector<uint8_t>(key.Data(), key.Data() + key.Size());
}

// Handles one row in one of four ways: a private cache forgets the item, an appended row is taken
// out with its records, a row already marked is left alone, and any other is marked and recorded.
void RowsCache::DeleteOne(Datamodel& datamodel, int32_t sourceUid, double rowId, const adt::String& text, bool single) {
    // Done before the cases part, so whichever one applies, the pool no longer offers the row.
    pool_.RemoveRow(rowId);
    if (isPrivate_) {
        RemoveRowItem(rowId);
        return;
    }
    RowItem* item = FindRowItem(rowId);
    if (item && (item->state & kAppended)) {
        // A row that lives only in this transaction leaves no trace.
        if (single && item->row) item->row->SetDeletedAppended(true);
        // From here the item pointer is no longer valid, so the row has to be flagged before this
        // call.
        RemoveRowItem(rowId);
        datamodel.GetTransactionModifications().RemoveRowCascade(tableId_, rowId);
        return;
    }
    // A row deleted twice is deleted once: a second record would make the commit fail on it.
    if (item && (item->state & kDeleted)) return;
    // An edited row keeps its earlier bit, 1 becoming 5. A row not yet in the items gets an empty
    // item that exists only to carry the deleted state.
    if (item)
        item->state |= kDeleted;
    else
        InsertRowItem(rowId, {}, false).state = kDeleted;
    if (single && provider_) provider_->AddDeletingRecord(tableId_, rowId);
    auto made = std::make_unique<DeleteModification>();
    made->text = text;
    made->key_data = TextKeyOf(rowId);
    AppendRecord(datamodel, sourceUid, std::move(made), tableId_, rowId);
}

void RowsCache::DeleteRow(double rowId, Datamodel& datamodel, int32_t sourceUid, const adt::String& text) {
    if (!isVirtual_) DeleteOne(datamodel, sourceUid, rowId, text, true);
}

void RowsCache::DeleteRows(Datamodel& datamodel, int32_t sourceUid, const std::vector<double>& rowIds,
                           const adt::String& text) {
    if (isVirtual_) return;
    // A repeated id is harmless on a shared cache: for stored rows 4, 4 and 9 the second 4 finds
    // its item already marked, and two records are made.
    for (const double id : rowIds) DeleteOne(datamodel, sourceUid, id, text, false);
}

void RowsCache::AddLink(int32_t kind, double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                        double linkedTableId, double linkedRowId) {
    if (isVirtual_) return;
    // Set before the private cache returns, so HasLinks answers true there although no record
    // exists.
    hasLinks_ = true;
    if (isPrivate_) return;
    // Element links have a record type of their own; the two other kinds share one type and differ
    // in the kind passed to it.
    if (kind == kLinkElementRowModification) {
        auto made = std::make_unique<LinkElementRowModification>();
        made->linked_table_id = linkedTableId;
        made->linked_row_id = linkedRowId;
        AppendRecord(datamodel, sourceUid, std::move(made), tableId, rowId);
    } else {
        auto made = std::make_unique<LinkRowModification>(kind);
        made->linked_table_id = linkedTableId;
        made->linked_row_id = linkedRowId;
        AppendRecord(datamodel, sourceUid, std::move(made), tableId, rowId);
    }
}

void RowsCache::AddLinkModification(double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                                    double linkedTableId, double linkedRowId) {
    AddLink(kLinkRowModification, tableId, datamodel, sourceUid, rowId, linkedTableId, linkedRowId);
}

void RowsCache::AddLinkModificationKind6(double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                                         double linkedTableId, double linkedRowId) {
    AddLink(kLinkRowKind6Modification, tableId, datamodel, sourceUid, rowId, linkedTableId, linkedRowId);
}

void RowsCache::AddLinkElementModification(double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                                           double linkedTableId, double linkedRowId) {
    AddLink(kLinkElementRowModification, tableId, datamodel, sourceUid, rowId, linkedTableId, linkedRowId);
}

// Tries the cheap lookups by id first and scans the items only when they fail. The pointer
// returned is good only until the item array changes.
RowsCache::RowItem* RowsCache::ItemOfRecord(const Modification& record) {
    if (RowItem* item = FindRowItem(record.row_id)) return item;
    if (record.kind == kChangePriKeyModification)
        if (RowItem* item = FindRowItem(static_cast<const ChangePriKeyModification&>(record).previous_row_id))
            return item;
    // A rewritten append keeps its item under the row's first id.
    for (RowItem& item : rows_) {
        double key = 0;
        // Example: row 100 was appended and its record rewritten to key 7. No item has id 7, but
        // item 100 holds a row whose new key is 7, so that item is returned. Items without a row
        // cannot match.
        if (item.row && item.row->NewKey(key) && key == record.row_id) return &item;
    }
    return nullptr;
}

// Frees the changed blob values the row still names, once a commit or rollback has finished with
// them. Unchanged blob columns are left alone, and a column without a slot is skipped before it is
// used as an index.
void RowsCache::ReleaseChangedBlobs(Row& row) {
    if (!blobValues_) return;
    RecordStore& store = row.Store();
    for (ColumnEntry& c : store.columns)
        if (SlotKindOf(c.type) == SlotKind::kBlob && (c.flags & kColumnChanged) && c.slot >= 0)
            blobValues_->RemoveModified(store.blobs[size_t(c.slot)]);
}

// The order matters: server values go into the row, the row is packed into the storage, the
// listeners hear of a new key, and only then are the row's blobs, pool entry and item let go.
void RowsCache::ApplyCommittedModification(Modification& record, Datamodel& datamodel,
                                           const std::vector<FieldValuesRequest::Result>* values) {
    if (isVirtual_) return;
    DataNotificationList& listeners = datamodel.GetRootSharedData().notifications;
    RowItem* item = ItemOfRecord(record);
    double itemId = record.row_id;
    if (item && item->row) {
        itemId = item->id;
        // Keeps the row alive to the end of the block, even if a listener changes the items
        // meanwhile. The item pointer is not used after this.
        RowRef held = item->row;
        Row& row = *held.Get();
        if (values) {
            // The server's values are no changes of the row's source.
            RowDataSource* source = row.Source();
            // Detached while the values are written and attached again right after the loop, so
            // the source does not take them for edits.
            row.SetDataSource(nullptr);
            for (const FieldValuesRequest::Result& v : *values) {
                int32_t column = -1;
                if (row.Metadata()) row.Metadata()->IndexOfFieldID(v.fieldId, column);
                // A value for a field the row's metadata does not have is passed over.
                if (column < 0) continue;
                if (v.isText)
                    row.InternalUnmodifiedSetAnsiString(column, v.text.c_str());
                else
                    row.SilentSetDouble(column, v.value);
            }
            row.SetDataSource(source);
        }
        double key = 0;
        // A private cache keeps the item's id even if the key changed. On a shared one, item 100
        // with new key 7 gives storedId 7.
        const bool newKey = IsShared() && row.NewKey(key) && key != itemId;
        const double storedId = newKey ? key : itemId;
        if (storage_) {
            adt::MemoryBuffer packed;
            // A row not read whole would spread NULLs where the server holds values: it is read
            // again instead.
            if (row.LoadState() == 2 && row.Metadata() && PackRecordFromStore(row.Store(), *row.Metadata(), packed))
                storage_->AddRecord(storedId, packed.Data(), packed.Size());
            else
                storage_->PostReloadRecords({storedId});
            // The record under the new id is stored or requested first, then the old one is
            // dropped: with 100 becoming 7, the storage ends up without 100.
            if (newKey) storage_->DeleteRecord(itemId);
            // The row's record leaves the id it had before its key changed.
            if (record.kind == kChangePriKeyModification) {
                const double previous = static_cast<const ChangePriKeyModification&>(record).previous_row_id;
                // When the previous id equals the id just stored, deleting it would throw away the
                // fresh record.
                if (previous != storedId) storage_->DeleteRecord(previous);
            }
        }
        // Sent after the storage has been brought up to date, so a listener that reacts by looking
        // up the new id does not meet the state from before the commit.
        if (newKey) {
            SourceChange moved;
            moved.kind = SourceChange::kIdReplaced;
            moved.tableId = tableId_;
            moved.rowId = itemId;
            moved.newRowId = key;
            listeners.Send(moved, this);
        }
        // Comes after packing, which reads the row's store and may still need the changed blobs.
        ReleaseChangedBlobs(row);
    }
    pool_.RemoveRow(itemId);
    // With the pool and the item both cleared, the next lookup goes to the storage instead of the
    // edited row.
    RemoveRowItem(itemId);
    if (record.kind != kDeleteModification && record.kind != kDirectDeleteModification) return;
    // Also takes out a copy the block above may have stored when the deleted row still had its
    // object in the items.
    if (storage_) storage_->DeleteRecord(record.row_id);
    SourceChange gone;
    gone.kind = SourceChange::kRowGone;
    gone.tableId = tableId_;
    gone.rowId = record.row_id;
    gone.reload = true;
    listeners.Send(gone);
}

// Undoes the cache side of one record. Its id is read and its blobs are released while the item
// still exists, since both come from the item; the item's id may differ from the record's after a
// key change.
void RowsCache::RemoveRow(Modification& record) {
    if (isVirtual_) return;
    RowItem* item = ItemOfRecord(record);
    const double id = item ? item->id : record.row_id;
    if (item && item->row) ReleaseChangedBlobs(*item->row.Get());
    pool_.RemoveRow(id);
    RemoveRowItem(id);
}

void RowsCache::Clear() {
    pool_.Clear();
    // A private cache loses only its pooled rows. Its items stay, because its changes were never
    // part of the transaction being rolled back.
    if (!IsShared()) return;
    rows_.clear();
    if (blobValues_) blobValues_->Clear(false);
    hasLinks_ = false;
}

// Empties a storage that other rows caches of the table may share. The pool goes first, as its
// rows were built from those records; the row items stay, so pending changes are not lost here.
void RowsCache::ClearStorage() {
    if (!IsShared() || !storage_) return;
    pool_.Clear();
    storage_->Clear();
    if (blobValues_) blobValues_->Clear(false);
}

}  // namespace kivnet
