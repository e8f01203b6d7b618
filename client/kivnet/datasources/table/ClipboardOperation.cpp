/*
 * Pastes the rows a clipboard holds into a table source, inside a transaction that is already
 * open. Making the operation reads the descriptions of the copied tables; Paste then chooses
 * between bare row ids and full records, reads the whole block and sends each item through
 * PasteById or PasteRecord. New rows go to the target's rows cache and then to its current cursor,
 * while a field map together with a replace list rewrites existing rows. Under a field map, a
 * reference is matched by values against the rows of the referenced table, and a row that is
 * missing there is added. The tables, dependent rows and reference indexes stay with the
 * operation, but the field map and default values are held for one Paste call.
 */
#include "kivnet/datasources/table/ClipboardOperation.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"

namespace kivnet {

constexpr char kNoTransaction[] = "Транзакция не начата, изменения модели данных невозможно";
constexpr char kOneAgent[] = "Операция копировния с элементами возможна только при подключении к одному агенту";
constexpr char kNothingToPaste[] = "В буфере обмена нет данных для вставки";
constexpr char kCannotAccept[] = "Источник данных данных не может принять данные";

namespace {

// The load state given to the records built here, and the one a row must have before IndexOf reads
// its values.
constexpr int32_t kLoadedState = 2;
// A map that resolves a reference through itself would never end.
constexpr int32_t kMaxReferenceDepth = 16;

// Sets the error and returns false, so that a step can refuse and leave in one statement.
bool Fail(kiv::IError** error, const char* text) {
    SetErrorIf(true, error, text, nullptr);
    return false;
}

// The reader over the bytes the clipboard holds under the format; false when it holds none.
bool ReaderOf(kiv::IClipboardReader& clipboard, int32_t format, adt::MemoryTaggedReader& reader) {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    clipboard.GetData(format, &data, size);
    if (!data || size <= 0) return false;
    // The bytes go into the reader's own buffer, so parsing does not depend on how long the
    // clipboard keeps its pointer valid.
    std::memcpy(reader.PrepareBuffer(static_cast<uint32_t>(size)), data, static_cast<size_t>(size));
    return true;
}

double ReadId(adt::TaggedReader& reader) {
    double id = 0;
    reader.ReadFixed(&id, sizeof id);
    return id;
}

// Equal layouts let TargetRecord copy values by position instead of looking up each field.
bool SameLayout(const RowsetMetadata& a, const RowsetMetadata& b) { return a.GetColumnLayout() == b.GetColumnLayout(); }

// The result stays -1 unless the metadata finds the field; TargetRecord and ApplyDefaultValues
// skip such a field.
int32_t ColumnOfField(kiv::IDbRowsetMetadata& metadata, int32_t fieldId) {
    int32_t column = -1;
    metadata.IndexOfFieldID(fieldId, column);
    return column;
}

}  // namespace

// What one Paste works with: the target's rows cache and metadata, the link data and the clone
// description of its new rows, its current cursor, the replace list and the paste's parameters.
struct ClipboardOperation::PasteState {
    const kiv::TClipboardPasteParams& params;
    Datamodel& datamodel;
    RowsCache& cache;
    RowsetMetadata& metadata;
    RowLinkData link;
    // Null until PasteRows has checked the target; PasteSteps syncs the rowset with it at the end.
    CachedCursor* cursor = nullptr;
    std::vector<double> replace;
    // Index of the next id in the replace list to rewrite. It runs on across passes, so a repeated
    // record meets a new target row.
    size_t replaced = 0;
};

ClipboardOperation::ClipboardOperation(kiv::IClipboardReader* reader, TableDataSource& target)
    : reader_(reader), target_(target) {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // A missing reader or description is no error here: the operation then has no source tables,
    // and GetSourceTableId gives 0.
    if (reader) reader->GetData(kClipboardTables, &data, size);
    // The source is held only once the description has been read: a malformed one leaves nothing.
    if (data && size > 0) Read(data, size);
    target_.AddRef();
}

void ClipboardOperation::Read(const uint8_t* data, int32_t size) {
    // These traits are taken once, here; the choice of format, NeedsRecords and
    // ApplyTargetDefaults use the stored answers and do not ask the target again.
    hasDataProvider_ = target_.HasDataProvider();
    canCustomSort_ = target_.CanCustomSort();
    kindOne_ = target_.Metadata() && target_.Metadata()->GetKind() == 1;
    DataSourceLinkInfo own;
    target_.GetLinkInfo(own);
    currentSourceRowId_ = own.tableId;
    ReadTables(data, size);
}

// Drops the operation's own references. A description handed out by FindSourceField carries a
// reference of its own and can outlive the operation.
ClipboardOperation::~ClipboardOperation() {
    for (VirtualMetadata* table : tables_) table->Release();
    target_.Release();
}

void ClipboardOperation::ReadTables(const uint8_t* data, int32_t size) {
    ClipboardTables read;
    ReadClipboardTables(data, static_cast<uint32_t>(size), read);
    for (const ClipboardTables::Block& block : read.blocks)
        tables_.push_back(new VirtualMetadata(block.tableId, block.fields));
    // The first block describes the copied table itself: ReadRowsBlock decodes the pasted records
    // by it, and CloneData names it as the source table.
    if (!tables_.empty()) sourceTableId_ = tables_.front()->TableId();
    const adt::MemoryBuffer& info = read.nodeInfo;
    const uint32_t length = info.Size();
    // The buffer holds a four-byte length, the info and a closing zero. An info of 3 bytes takes
    // 8: the length in bytes 0 to 3, the info in 4 to 6, and the zero left by resize in 7.
    nodeInfo_.resize(4 + size_t(length) + 1);
    std::memcpy(nodeInfo_.data(), &length, 4);
    if (length) std::memcpy(nodeInfo_.data() + 4, info.Data(), length);

    NodeContentCache* route = target_.GetDatamodel().ContentCache();
    const NodeContentCache::ServerIdentity own =
        route ? route->GetServerIdentity() : NodeContentCache::ServerIdentity{};
    // An own address still equal to these zero bytes counts as unknown. The paste then works as
    // between different servers: by records, and with cloning refused.
    const uint8_t none[6] = {};
    // Address and port, as the copy saw its server; behind a proxy two servers share them, so the
    // ids must match too when both sides know theirs.
    sameAgent_ = read.hasServer && std::memcmp(own.address, none, 6) != 0 &&
                 std::memcmp(read.server, own.address, 6) == 0 &&
                 (read.serverId.empty() || own.id.empty() || read.serverId == own.id);
}

// Lets a caller walk the references step by step: null metadata gives the copied table, and that
// table with the index of a reference field gives the table the field refers to. When nothing is
// found both outputs stay as they were, so the caller has to set them beforehand.
void ClipboardOperation::FindSourceField(kiv::IDbRowsetMetadata* metadata, int32_t fieldIndex, double& tableId,
                                         kiv::IDbRowsetMetadata** sourceMetadata) noexcept {
    VirtualMetadata* found = nullptr;
    if (!metadata) {
        if (!tables_.empty()) found = tables_.front();
    } else {
        // The metadata is recognised by address, so it must be a description this operation handed
        // out; an equal one from elsewhere finds nothing.
        const auto own = std::find_if(tables_.begin(), tables_.end(), [&](VirtualMetadata* t) {
            return static_cast<kiv::IDbRowsetMetadata*>(t) == metadata;
        });
        if (own == tables_.end() || fieldIndex < 0 || fieldIndex >= metadata->GetFieldCount()) return;
        double referenced = 0;
        metadata->GetReferenceTableID(fieldIndex, referenced);
        if (referenced == 0) return;
        // The last block of the table is the one handed out (one reference for the caller).
        for (VirtualMetadata* table : tables_)
            if (table->TableId() == referenced) found = table;
    }
    if (!found) return;
    tableId = found->TableId();
    if (sourceMetadata) {
        found->AddRef();
        *sourceMetadata = found;
    }
}

void ClipboardOperation::GetSourceTableId(double& tableId) noexcept {
    tableId = tables_.empty() ? 0 : tables_.front()->TableId();
}

// Returns the address of the info itself, with its length in the four bytes before it. Without a
// description the static array keeps the same shape: a length of 0, then a closing zero.
const uint8_t* ClipboardOperation::GetSourceNodeInfo() noexcept {
    static const uint8_t kEmpty[5] = {};
    return nodeInfo_.empty() ? kEmpty + 4 : nodeInfo_.data() + 4;
}

void ClipboardOperation::Paste(const kiv::TClipboardPasteParams* params, kiv::IError** error) noexcept {
    RunToError(error, [&] {
        if (!params) throw adt::Exception("No paste parameters");
        return PasteSteps(*params, error);
    });
    // These point into the caller's parameters, which need not outlive the call, so they are
    // dropped after success, refusal and error alike.
    fieldMap_ = nullptr;
    defaultValues_ = nullptr;
    defaultCount_ = 0;
}

// Refusals come back as false with the error set, while broken data or a target that cannot store
// rows throws. The transaction, cloning and clipboard checks come before the target's cache is
// touched.
bool ClipboardOperation::PasteSteps(const kiv::TClipboardPasteParams& params, kiv::IError** error) {
    fieldMap_ = params.fieldMap.Get();
    defaultValues_ = params.defaultValues;
    // A null array or a negative count becomes 0, which lets ApplyDefaultValues index the array
    // without further checks.
    defaultCount_ = params.defaultValues ? std::max(params.defaultValueCount, 0) : 0;
    Datamodel& datamodel = target_.GetDatamodel();
    if (!datamodel.InTransaction()) return Fail(error, kNoTransaction);
    // Clone data names the source row by its table and row ids, which have a meaning only on the
    // server they came from.
    if (params.cloneDepended && !sameAgent_) return Fail(error, kOneAgent);
    // Bare ids do only when the server knows the rows and their values are not needed here. A
    // field map or a data provider has to work on the values, so either one switches to full
    // records even on the same server.
    const int32_t format = sameAgent_ && !fieldMap_ && !hasDataProvider_ ? kClipboardRowIds : kClipboardRecords;
    adt::MemoryTaggedReader reader;
    if (!reader_ || !ReaderOf(*reader_, format, reader)) return Fail(error, kNothingToPaste);
    if (fieldMap_ && NeedsDependentRows()) ReadDependentRows();

    RowsCache& cache = TargetCache();
    RowsetMetadata* metadata = cache.GetTableMetadata();
    if (!metadata) throw adt::Exception("Источник данных не имеет описания таблицы");
    PasteState state{params, datamodel, cache, *metadata, {}, nullptr, {}, 0};
    if (kiv::IRowList* replace = params.replace.Get()) {
        const int32_t count = replace->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            double id = 0;
            replace->GetID(i, id);
            state.replace.push_back(id);
        }
        // All rows to be replaced are loaded together, because ReplaceRow later looks in the cache
        // alone and throws on a row it does not find.
        if (!state.replace.empty()) cache.LoadRows(state.replace, RequesterOf(target_));
    }
    // The whole block is read first: a malformed clipboard pastes nothing.
    adt::MemoryBuffer block;
    bool found = false;
    for (uint8_t tag = reader.NextTag(); reader.Ready() && !found; tag = reader.NextTag())
        if (tag == kClipRows) {
            reader.ReadMemoryBuffer(kClipRows, block);
            found = true;
        }
    if (!found) return Fail(error, kNothingToPaste);
    if (!PasteRows(state, block, error)) return false;
    CachedCursor* cursor = state.cursor;
    // PasteRows adds the new rows to the cursor one by one; the rowset catches up once, before the
    // change is announced.
    if (cursor && target_.Rowset()) target_.Rowset()->SyncWithCursor(*cursor);
    target_.OnDataChanged(10, 0, -1);
    return true;
}

// Decodes every record before PasteRows appends the first row, so a broken record at the end of
// the block stops the paste before its start. An item without record bytes keeps a null record.
std::vector<ClipboardOperation::RowItem> ClipboardOperation::ReadRowsBlock(const adt::MemoryBuffer& block) {
    std::vector<RowItem> items;
    VirtualMetadata* layout = tables_.empty() ? nullptr : tables_.front();
    for (const ClipboardRowItem& read : ReadClipboardRows(block)) {
        RowItem& item = items.emplace_back();
        item.tag = read.tag;
        item.id = read.id;
        if (read.record.empty()) continue;
        if (!layout) throw adt::Exception(kNothingToPaste);
        item.record = Decode(read.record.data(), static_cast<uint32_t>(read.record.size()), *layout, item.id);
    }
    return items;
}

// Tells whether a source link goes through a referenced row. A chain of 1 reads a column of the
// copied row itself; from 2 on it needs rows of other tables. The caller must have checked that
// there is a field map.
bool ClipboardOperation::NeedsDependentRows() const {
    int32_t links = 0;
    double table = 0;
    fieldMap_->GetMapInfo(-1, links, table);
    for (int32_t link = links - 1; link >= 0; --link) {
        int32_t count = 0;
        const kiv::TSrcFieldRef* chain = nullptr;
        fieldMap_->GetSourceLink(link, count, &chain);
        if (count > 1) return true;
    }
    return false;
}

// Keeps the referenced rows as raw bytes, grouped by table; DependentRecord decodes a row when it
// is first asked for. The flag is set last, so a clipboard without this format, or one that fails
// to parse, is tried again by the next Paste.
void ClipboardOperation::ReadDependentRows() {
    if (dependentRowsRead_) return;
    adt::MemoryTaggedReader reader;
    if (!reader_ || !ReaderOf(*reader_, kClipboardDependentRows, reader)) return;
    std::vector<DependentBlock> blocks;
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        if (tag == kClipTable) {
            blocks.emplace_back().tableId = ReadId(reader);
        } else if (tag == kClipRecordId) {
            const double id = ReadId(reader);
            // The record follows its id directly, so its tag is consumed here and not by the loop.
            reader.NextTag();
            adt::MemoryBuffer record;
            reader.ReadMemoryBuffer(kClipRecord, record);
            const auto* bytes = static_cast<const uint8_t*>(record.Data());
            // A row before any table has no block to go to.
            if (blocks.empty()) continue;
            DependentBlock& block = blocks.back();
            // The index is taken before the row is appended, so the first row gets 0. If an id
            // comes twice, the lookup keeps pointing to the first row.
            block.byId.emplace(id, block.rows.size());
            DependentRow& row = block.rows.emplace_back();
            row.id = id;
            row.bytes.assign(bytes, bytes + record.Size());
        }
    }
    dependentBlocks_ = std::move(blocks);
    dependentRowsRead_ = true;
}

// The same four conditions let ApplyTargetDefaults do its work. A row appended by id alone does
// not pass there, so a condition added to one of the two belongs in the other as well.
bool ClipboardOperation::NeedsRecords() const {
    return hasDataProvider_ || canCustomSort_ || kindOne_ || defaultCount_ > 0;
}

bool ClipboardOperation::PasteRows(PasteState& state, const adt::MemoryBuffer& block, kiv::IError** error) {
    DataSourceLinkInfo master;
    target_.GetMasterInfo(master);
    // New rows are linked to the master row, so one must exist; written this way the test also
    // refuses a NaN id.
    if (!(master.rowId > 0)) return Fail(error, kCannotAccept);
    state.link = {master.tableId, master.rowId, master.link, 0};
    state.cursor = target_.GetCurrentCachedCursor();
    if (!state.cursor) return Fail(error, kCannotAccept);
    const std::vector<RowItem> items = ReadRowsBlock(block);
    // A row the server copies shows the source row's record, and the commit writes it from there:
    // the records come in one request.
    std::vector<double> byId;
    for (const RowItem& item : items)
        if (item.tag == kClipRowId) byId.push_back(item.id);
    if (!byId.empty()) state.cache.LoadRecords(byId, 0, RequesterOf(target_));
    // A short clipboard repeats over a longer replace list, pass after pass.
    const size_t listed = state.replace.size();
    // Counts the items over all passes. With 2 items and 5 listed rows the passes bring it to 2
    // and 4, and the third stops after its first item, at 5.
    size_t done = 0;
    for (size_t pass = 0;; ++pass) {
        size_t processed = 0;
        for (const RowItem& item : items) {
            // The first pass is not cut short: a clipboard longer than the replace list is still
            // pasted whole.
            if (pass > 0 && done >= listed) return true;
            double appended = 0;
            if (item.tag == kClipRowId) {
                // Set before the row is pasted, because CloneData reads it to name the source row.
                currentSourceRowId_ = item.id;
                appended = PasteById(state, item.id);
            } else if (item.tag == kClipRecordId || item.tag == kClipRecord) {
                // An empty record is no row.
                if (!item.record) continue;
                currentSourceRowId_ = item.id;
                // A decoded record implies a first table: ReadRowsBlock throws when it has bytes
                // to decode and no description.
                appended = PasteRecord(state, *item.record, *tables_.front());
            }
            // Counted even when nothing was appended, because a replaced row returns 0 and still
            // uses up its place in the list.
            ++processed;
            ++done;
            // A row id 0 would show a row that does not exist: an item that pasted nothing adds none.
            if (appended != 0) state.cursor->AddRow(appended);
        }
        // A pass that found no row would repeat for ever.
        if (listed == 0 || processed == 0 || processed >= listed || done >= listed) return true;
    }
}

// Appends a copy by id when the values are not needed here. Otherwise the record is fetched and
// takes the same way as one from the clipboard. A row whose record is missing or empty gives 0,
// and the paste goes on with the next item.
double ClipboardOperation::PasteById(PasteState& state, double sourceRowId) {
    if (!NeedsRecords())
        return state.cache.AppendClonedRow(state.datamodel, target_, state.link, sourceRowId, CloneData(state));
    // The row is of this session's server: its record comes from the target's own cache.
    adt::MemoryBuffer bytes;
    if (!state.cache.CopyRecordContent(sourceRowId, bytes, RequesterOf(target_)) || bytes.Size() == 0) return 0;
    // Decoded by the target's own metadata, so TargetRecord finds equal layouts and copies by
    // position.
    const std::unique_ptr<RecordStore> record = Decode(bytes.Data(), bytes.Size(), state.metadata, sourceRowId);
    return PasteRecord(state, *record, state.metadata);
}

// Returns the id of the new row, or 0 when an existing one was rewritten. Rewriting needs a field
// map: with 3 records and 2 listed rows, the first two records replace and the third is appended.
// Without a map each record is appended.
double ClipboardOperation::PasteRecord(PasteState& state, const RecordStore& record, RowsetMetadata& layout) {
    if (fieldMap_) {
        if (state.replaced < state.replace.size()) {
            ReplaceRow(state, state.replace[state.replaced++], record);
            return 0;
        }
        return AppendMappedRow(state, record);
    }
    std::unique_ptr<RecordStore> store = TargetRecord(record, layout, state.metadata);
    ApplyTargetDefaults(store);
    return state.cache.AppendRow(state.datamodel, target_, state.link, std::move(store), CloneData(state));
}

double ClipboardOperation::AppendMappedRow(PasteState& state, const RecordStore& source) {
    auto store = std::make_unique<RecordStore>();
    store->Init(0, state.metadata, kLoadedState);
    ApplyFieldMap(state, source, *store, nullptr);
    // Runs after the map, so a default value given for a mapped column wins over the copied one.
    ApplyTargetDefaults(store);
    return state.cache.AppendRow(state.datamodel, target_, state.link, std::move(store), CloneData(state));
}

// Changes a row in place. Columns the map does not name keep their values, and the defaults for
// new rows are not applied.
void ClipboardOperation::ReplaceRow(PasteState& state, double targetRowId, const RecordStore& source) {
    RowRef row = state.cache.GetRow(targetRowId);
    if (!row) {
        adt::StringBuilder text;
        text.Append("Заменяемая строка ").AppendDouble(targetRowId).Append(" не найдена");
        throw adt::Exception(text.c_str());
    }
    ApplyFieldMap(state, source, row->Store(), row.Get());
}

void ClipboardOperation::ApplyFieldMap(PasteState& state, const RecordStore& source, RecordStore& target, Row* row) {
    int32_t count = 0;
    double table = 0;
    // Map 0 fills the target table itself; an entry whose sou_map is not -1 names another map,
    // which finds a row of a referenced table and yields its id.
    fieldMap_->GetMapInfo(0, count, table);
    for (int32_t i = 0; i < count; ++i) {
        kiv::TDstFieldRef entry;
        fieldMap_->GetDestination(0, i, entry);
        const PasteValue value = entry.sou_map == -1 ? GetSourceValue(entry.sou_link, source)
                                                     : ResolveReference(state, entry.sou_map, source, 0);
        if (entry.field_index < 0 || entry.field_index >= target.ColumnCount()) continue;
        // A record that is still being built comes without a row, and then there is no edit to
        // record.
        if (row) {
            int32_t fieldId = 0;
            state.metadata.GetFieldID(entry.field_index, fieldId);
            // The edit is recorded before the value changes, as every edit of a row is.
            state.cache.AddModifiedRow(state.datamodel, *row, fieldId, target_, 2);
        }
        StorePasteValue(target, entry.field_index, value);
    }
}

// Follows a chain of columns. The first step reads the copied row, and each later one takes the
// value so far as a row id: if the first column holds 57, the second step reads its column from
// row 57 of its own table. A null value or an absent row on the way makes the result null.
PasteValue ClipboardOperation::GetSourceValue(int32_t link, const RecordStore& source) {
    int32_t count = 0;
    const kiv::TSrcFieldRef* chain = nullptr;
    fieldMap_->GetSourceLink(link, count, &chain);
    if (count <= 0 || !chain) return {};
    PasteValue value = ColumnPasteValue(source, chain[0].field_index);
    for (int32_t k = 1; k < count; ++k) {
        if (value.null) return {};
        const RecordStore* record = DependentRecord(chain[k].table_id, value.value.ToDouble());
        if (!record) return {};
        value = ColumnPasteValue(*record, chain[k].field_index);
    }
    return value;
}

// Returns a record owned by the operation, or null when the clipboard did not bring the row. The
// first block with the table id decides; a miss there does not go on to later blocks.
const RecordStore* ClipboardOperation::DependentRecord(double tableId, double rowId) {
    for (DependentBlock& block : dependentBlocks_) {
        if (block.tableId != tableId) continue;
        const auto found = block.byId.find(rowId);
        if (found == block.byId.end()) return nullptr;
        DependentRow& row = block.rows[found->second];
        // Decoded once and kept, since many copied rows may refer to the same row.
        if (!row.record) {
            VirtualMetadata* table = TableBlock(tableId);
            if (!table) return nullptr;
            row.record = Decode(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), *table, rowId);
        }
        return row.record.get();
    }
    return nullptr;
}

namespace {

// The key of the values in the columns of the types; false when they can never match.
bool KeyOf(const std::vector<PasteValue>& values, const std::vector<int32_t>& types, std::string& key) {
    for (size_t i = 0; i < values.size(); ++i)
        if (!MatchKey(values[i], types[i], key)) return false;
    return true;
}

std::vector<PasteValue> ValuesOf(const RecordStore& store, const std::vector<int32_t>& columns) {
    std::vector<PasteValue> values;
    for (const int32_t column : columns) values.push_back(ColumnPasteValue(store, column));
    return values;
}

// The types come in the order of the columns, as KeyOf pairs values and types by position.
std::vector<int32_t> TypesOf(kiv::IDbRowsetMetadata& metadata, const std::vector<int32_t>& columns) {
    std::vector<int32_t> types;
    for (const int32_t column : columns) types.push_back(metadata.GetFieldType(column));
    return types;
}

}  // namespace

// Finds the row of the referenced table whose mapped columns equal the source values, or adds one,
// and returns its id as a reference. The first call comes with depth 0, so 17 nested levels are
// followed and a deeper one gives null.
PasteValue ClipboardOperation::ResolveReference(PasteState& state, int32_t map, const RecordStore& source,
                                                int32_t depth) {
    if (depth > kMaxReferenceDepth) return {};
    int32_t count = 0;
    double tableId = 0;
    fieldMap_->GetMapInfo(map, count, tableId);
    if (tableId == 0 || count <= 0) return {};
    std::vector<PasteValue> values;
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < count; ++i) {
        kiv::TDstFieldRef entry;
        fieldMap_->GetDestination(map, i, entry);
        // Nested references are resolved first, because the id of the inner row is one of the
        // values the outer row is matched by.
        values.push_back(entry.sou_map == -1 ? GetSourceValue(entry.sou_link, source)
                                             : ResolveReference(state, entry.sou_map, source, depth + 1));
        columns.push_back(entry.field_index);
    }
    DataSource& referenced = target_.ReferencedTableSource(tableId);
    // Has to come before IndexOf, which leaves out rows that are not loaded; a row missed there
    // would be added a second time.
    LoadAllRows(referenced);
    RowsCache* cache = referenced.GetRowsCache();
    RowsetMetadata* metadata = cache ? cache->GetTableMetadata() : nullptr;
    if (!metadata) return {};
    // The pasted values and the table's rows both get their keys by the types of these columns, so
    // equal keys can stand for equal values.
    const std::vector<int32_t> types = TypesOf(*metadata, columns);
    ReferenceIndex& index = IndexOf(map, referenced, columns);
    std::string key;
    // Values that cannot form a key skip the search, so each such source row adds a new row.
    if (KeyOf(values, types, key)) {
        const auto found = index.rows.find(key);
        if (found != index.rows.end()) return PasteValue::Number(kReferenceField, found->second);
    }
    // No row has the values: a new one of the referenced table gets them.
    auto store = std::make_unique<RecordStore>();
    store->Init(0, *metadata, kLoadedState);
    for (size_t i = 0; i < values.size(); ++i)
        if (!values[i].null) StorePasteValue(*store, columns[i], values[i]);
    DataSourceLinkInfo master;
    referenced.GetMasterInfo(master);
    const RowLinkData link{master.tableId, master.rowId, master.link, 0};
    const double id = cache->AppendRow(state.datamodel, referenced, link, std::move(store), {});
    if (id == 0) return {};
    if (CachedCursor* cursor = referenced.GetCurrentCachedCursor()) cursor->AddRow(id);
    // Every index over the table finds the new row from now on, as a scan of the cursor would.
    if (RowRef row = cache->GetRow(id)) {
        // Several maps may look into one table by different columns. With the new row entered
        // here, two copied rows with the same unknown values add one row and share its id.
        for (const std::unique_ptr<ReferenceIndex>& other : indexes_) {
            if (other->source != &referenced) continue;
            std::string rowKey;
            if (KeyOf(ValuesOf(row->Store(), other->columns), TypesOf(*metadata, other->columns), rowKey))
                other->rows.emplace(std::move(rowKey), id);
        }
    }
    return PasteValue::Number(kReferenceField, id);
}

// Returns the index for this map, source and column list, built by one scan of the cursor on first
// use. Later lookups cost no scan, but rows added afterwards must be entered by hand, as
// ResolveReference does.
ClipboardOperation::ReferenceIndex& ClipboardOperation::IndexOf(int32_t map, DataSource& source,
                                                                const std::vector<int32_t>& columns) {
    for (const std::unique_ptr<ReferenceIndex>& index : indexes_)
        if (index->map == map && index->source == &source && index->columns == columns) return *index;
    auto index = std::make_unique<ReferenceIndex>();
    index->map = map;
    index->source = &source;
    index->columns = columns;
    RowsCache* cache = source.GetRowsCache();
    CachedCursor* cursor = source.GetCurrentCachedCursor();
    RowsetMetadata* metadata = cache ? cache->GetTableMetadata() : nullptr;
    if (cursor && metadata) {
        const std::vector<int32_t> types = TypesOf(*metadata, columns);
        std::vector<double> ids;
        cursor->GetCursorRows(ids);
        for (const double id : ids) {
            RowRef row = cache->GetRow(id);
            // A row that is not loaded has no values to compare, so it cannot be matched.
            if (!row || row->LoadState() != kLoadedState) continue;
            std::string key;
            // The first row of the cursor with the values is the one found.
            if (KeyOf(ValuesOf(row->Store(), columns), types, key)) index->rows.emplace(std::move(key), id);
        }
    }
    indexes_.push_back(std::move(index));
    // Each index sits behind its own pointer, so the reference stays valid when the vector grows.
    return *indexes_.back();
}

void ClipboardOperation::LoadAllRows(DataSource& source) {
    if (std::find(loadedSources_.begin(), loadedSources_.end(), source.Uid()) != loadedSources_.end()) return;
    // Noted before loading starts, so a source is loaded at most once per operation, not once per
    // pasted row.
    loadedSources_.push_back(source.Uid());
    // The state is tested before each of at most three attempts; after that the work goes on with
    // the rows that are there.
    for (int attempt = 0; attempt < 3 && source.Rowset() && source.Rowset()->LoadState() != kLoadedState; ++attempt)
        source.EnsureLoaded();
    CachedCursor* cursor = source.GetCurrentCachedCursor();
    RowsCache* cache = source.GetRowsCache();
    if (!cursor || !cache || cache->IsVirtual()) return;
    std::vector<double> ids;
    cursor->GetCursorRows(ids);
    // One request brings the records of the whole cursor, so that IndexOf finds them loaded.
    cache->LoadRecords(ids, 0, RequesterOf(source));
}

// The order number comes first, so the follow-up sees it, and the given default values come last
// and override both. The pointer is passed by reference because RunFollowUp gives the record to a
// temporary row and takes it back.
void ClipboardOperation::ApplyTargetDefaults(std::unique_ptr<RecordStore>& record) {
    if (!hasDataProvider_ && !canCustomSort_ && !kindOne_ && defaultCount_ == 0) return;
    if (canCustomSort_) NumberManualOrder(*record);
    if (hasDataProvider_) RunFollowUp(record);
    ApplyDefaultValues(*record);
}

void ClipboardOperation::RunFollowUp(std::unique_ptr<RecordStore>& record) {
    RowsetMetadata* metadata = TargetCache().GetTableMetadata();
    // Remembered before the record moves into the row, to cut off the column the row adds.
    const int32_t columns = record->ColumnCount();
    RowRef row = RowRef::Adopt(new Row(std::move(record)));
    // Not yet a row of the cache: its edits are the new record's values, neither recorded as
    // changes nor announced.
    row->SetFlags(row->Flags() | Row::kUnchecked);
    row->SetMetadata(metadata);
    row->SetDataSource(target_.RowSource());
    kiv::IError* dropped = nullptr;
    target_.InitNewRow(row.Get(), 1, &dropped);
    // An error from the follow-up is released and does not stop the paste: the record goes on with
    // the values it has.
    if (dropped) dropped->Release();
    record = row->ReleaseStore();
    // The row-id column a row adds holds no id yet: the rows cache adds it with the new one.
    record->ResizeColumns(columns);
}

void ClipboardOperation::NumberManualOrder(RecordStore& record) {
    const SortFields& sort = target_.SortFieldList();
    if (sort.empty()) return;
    RowsCache& cache = TargetCache();
    RowsetMetadata* metadata = cache.GetTableMetadata();
    if (!metadata) return;
    const int32_t column = ColumnOfField(*metadata, sort.front().field_id);
    // The last row of the target is looked up while no number is known; later rows count on from
    // the stored one.
    if (nextOrder_ < 0) {
        std::vector<double> ids;
        if (target_.Rowset()) target_.Rowset()->GetRowIds(ids);
        if (!ids.empty()) {
            RowRef last = cache.GetRow(ids.back());
            if (!last) {
                cache.LoadRecords({ids.back()}, 0, RequesterOf(target_));
                last = cache.GetRow(ids.back());
            }
            const PasteValue value = last ? ColumnPasteValue(last->Store(), column) : PasteValue{};
            if (!value.null) nextOrder_ = value.value.ToDouble() + 10;
            // A last value of 50 among 5 rows gives 60, and the step below makes it 70 for the
            // first pasted row and 80 for the next. With 100 rows and a last value of 30, the row
            // count exceeds 40, so it becomes 110 and the first row gets 120.
            const double n = static_cast<double>(ids.size());
            if (n > nextOrder_) nextOrder_ = n + 10;
        }
    }
    nextOrder_ += 10;
    StorePasteValue(record, column, PasteValue::Number(kFloatField, nextOrder_));
}

void ClipboardOperation::ApplyDefaultValues(RecordStore& record) {
    RowsetMetadata* metadata = TargetCache().GetTableMetadata();
    if (!metadata) return;
    for (int32_t i = 0; i < defaultCount_; ++i) {
        const kiv::TDefaultFieldValue& given = defaultValues_[i];
        const int32_t column = ColumnOfField(*metadata, given.fieldID);
        if (column < 0 || column >= record.ColumnCount()) continue;
        PasteValue value;
        // A default given as null is stored too, and so clears the value the column had.
        if (!given.null) {
            value.null = false;
            value.value.type = given.dataType;
            switch (given.dataType) {
                case kIntegerField:
                case kBooleanField: value.value.intValue = given.integerValue; break;
                case kFloatField:
                case kDateTimeField:
                case kIntervalField:
                case kReferenceField:
                case kNodeField: value.value.doubleValue = given.doubleValue; break;
                case kTextField:
                case kBigNumberField:
                    value.value.text.Assign(given.stringValue.data(), static_cast<uint32_t>(given.stringValue.size()));
                    break;
                case kWideTextField:
                    // The wide text is measured in bytes and includes its terminator: 3 characters
                    // take 8 bytes. The narrow text above is passed without one.
                    value.value.wide.Assign(given.wideStringValue.c_str(),
                                            static_cast<uint32_t>((given.wideStringValue.size() + 1) * 2));
                    break;
                // Continues the outer loop: a value of another type is skipped and the column
                // keeps what it had.
                default: continue;
            }
        }
        StorePasteValue(record, column, value);
    }
}

// Builds a record in the target's layout with id 0. With different layouts the columns are matched
// by field id, so their order may differ; a target column the source lacks stays as Init left it.
std::unique_ptr<RecordStore> ClipboardOperation::TargetRecord(const RecordStore& record, RowsetMetadata& layout,
                                                              RowsetMetadata& target) {
    auto store = std::make_unique<RecordStore>();
    store->Init(0, target, kLoadedState);
    const bool same = SameLayout(layout, target);
    const std::vector<ColumnLayoutEntry>& columns = target.GetColumnLayout();
    for (int32_t column = 0; column < store->ColumnCount() && size_t(column) < columns.size(); ++column) {
        const int32_t from = same ? column : ColumnOfField(layout, columns[size_t(column)].field_id);
        if (from >= 0 && from < record.ColumnCount()) store->CopyValue(column, from, record);
    }
    return store;
}

// The layout must be the one the bytes were written with: the copied table's for clipboard rows,
// the referenced table's for dependent rows, the target's for its own cache.
std::unique_ptr<RecordStore> ClipboardOperation::Decode(const void* bytes, uint32_t size, RowsetMetadata& layout,
                                                        double id) {
    auto store = std::make_unique<RecordStore>();
    RecordReader reader(bytes, size, layout);
    store->Prepare(id, layout, reader, kLoadedState);
    return store;
}

VirtualMetadata* ClipboardOperation::TableBlock(double tableId) const {
    for (VirtualMetadata* table : tables_)
        if (table->TableId() == tableId) return table;
    return nullptr;
}

// Without cloneDepended the result is empty and the append is a plain one. Otherwise it names the
// row in currentSourceRowId_, which PasteRows sets before each item.
RowCloneData ClipboardOperation::CloneData(const PasteState& state) const {
    RowCloneData clone;
    if (!state.params.cloneDepended) return clone;
    clone.count = 1;
    clone.sourceTableId = sourceTableId_;
    clone.sourceRowId = currentSourceRowId_;
    if (state.params.linkInfo && state.params.linkInfoLen > 0)
        clone.text.Assign(state.params.linkInfo, static_cast<uint32_t>(state.params.linkInfoLen));
    return clone;
}

// Throws instead of returning null, so the callers can use the cache without a check.
RowsCache& ClipboardOperation::TargetCache() const {
    RowsCache* cache = target_.GetRowsCache();
    if (!cache) throw adt::Exception("Источник данных не хранит строки: вставка невозможна");
    return *cache;
}

// Gives null for a source that is not a table. Otherwise the object comes with one reference,
// which the caller has to release.
kiv::IClipboardPasting* MakeClipboardPasting(DataSource& source, kiv::IClipboardReader* reader) {
    auto* table = dynamic_cast<TableDataSource*>(&source);
    if (!table) return nullptr;
    auto* operation = new ClipboardOperation(reader, *table);
    operation->AddRef();
    return operation;
}

}  // namespace kivnet
