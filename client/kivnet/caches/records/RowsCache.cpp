/*
 * Serves the rows of one table, combining rows kept by this cache with records held in the storage
 * of an agent session. A lookup tries the id-sorted row items first, then a pool of rows built
 * earlier, and builds a new row from the storage only when both miss. One of the two init methods
 * must run before a cache is used, and changes of the source arrive later as notifications that
 * renumber or drop rows. The provider at the end creates and owns the caches, reuses one where the
 * settings allow it and moves them all to another session together.
 */
#include "kivnet/caches/records/RowsCache.h"

#include <algorithm>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// The number of guards alive; g_initIdle repeats it as a yes or no for the wait window gate.
std::atomic<int32_t> g_initialising{0};
std::atomic<bool> g_initIdle{true};

bool NoInitialisationUnderWay() noexcept { return g_initIdle.load(std::memory_order_acquire); }

// The agent session word of a storage as the rows caches report it: -1 for a shared one.
int32_t SessionIdOf(const RecordContentStorage& storage) noexcept {
    return storage.SessionWord() == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(storage.SessionWord());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RowsCacheInitGuard

RowsCacheInitGuard::RowsCacheInitGuard() noexcept {
    // The requests learn of the guard with its first use.
    static const bool gated = (SetWaitWindowGate(&NoInitialisationUnderWay), true);
    (void)gated;
    // Only the first guard clears the flag and only the last one sets it again. With two
    // overlapping guards the count goes 1, 2, 1, 0 and the flag is written at the first and last
    // of these steps.
    if (g_initialising.fetch_add(1, std::memory_order_acq_rel) == 0) g_initIdle.store(false, std::memory_order_release);
}

RowsCacheInitGuard::~RowsCacheInitGuard() {
    if (g_initialising.fetch_sub(1, std::memory_order_acq_rel) == 1) g_initIdle.store(true, std::memory_order_release);
}

bool RowsCacheInitGuard::Idle() noexcept { return g_initIdle.load(std::memory_order_acquire); }
int32_t RowsCacheInitGuard::Count() noexcept { return g_initialising.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------------------------
// Creation and setup

RowsCache::RowsCache(bool isVirtual) : isVirtual_(isVirtual) {
    // The data sources learn how to read and copy rows of a cache with the first cache made.
    static const bool answering = [] {
        RowsCacheQueries& q = TheRowsCacheQueries();
        q.hasContent = [](RowsCache& cache, double rowId) { return cache.IsRecordContentLoaded(rowId); };
        q.isVirtual = [](RowsCache& cache) { return cache.IsVirtual(); };
        q.copyRow = [](RowsCache& to, RowsCache& from, double rowId) {
            // Not forced, so a row whose content the target already has is left as it is.
            return to.CopyRowFromCache(rowId, from, false);
        };
        return true;
    }();
    (void)answering;
}

// Blob values and rows go before the storages, because rows were given the metadata of a storage.
RowsCache::~RowsCache() {
    if (ownMetadata_) ownMetadata_->Release();
    blobValues_.reset();
    rows_.clear();
    pool_.Clear();
    if (previousStorage_) previousStorage_->Release();
    if (storage_) storage_->Release();
}

// Builds the list anew for the current table, database and session, so it has to run again
// whenever storage_ is replaced. A virtual cache reports its own database and session -1 even if
// it has a storage.
void RowsCache::AttachBlobValues() {
    double database = ownDatabaseId_;
    int32_t session = -1;
    if (storage_ && !isVirtual_) {
        database = storage_->Database();
        session = SessionIdOf(*storage_);
    }
    blobValues_ = std::make_unique<BlobValueList>(tableId_, isVirtual_, database, session);
}

// Returns 0 when the metadata cannot be loaded; the error object is released and not passed on.
// Both raw references are released on the exception path too.
double RowsCache::DatabaseOfTable(double tableId) {
    TableMetadata* metadata = new TableMetadata;
    kiv::IError* error = nullptr;
    double database = 0;
    try {
        if (metadata->Load(ContentCacheOf(CurrentRequestRoute()), tableId, &error) && metadata->Loaded())
            database = metadata->DatabaseId();
    } catch (...) {
        if (error) error->Release();
        metadata->Release();
        throw;
    }
    if (error) error->Release();
    metadata->Release();
    return database;
}

void RowsCache::Init(const RowsCacheSettings& settings, bool usePersonalSession, int32_t personalKey,
                     kiv::IDbRowsetMetadata* compareWith) {
    RowsCacheInitGuard guard;
    tableId_ = settings.tableId;
    key_ = settings.key;
    columns_ = settings.columns;
    // A virtual cache takes only the table, key and columns from the settings here: it gets no
    // storage, and the private flag is not applied.
    if (!isVirtual_) {
        isPrivate_ = settings.isPrivate;
        const double database = settings.databaseId != 0 ? settings.databaseId : DatabaseOfTable(settings.tableId);
        AgentSessionItem& session =
            AgentSessions().GetAgentSession(settings.tableId, database, usePersonalSession ? personalKey : 0);
        storage_ = RecordContentStorage::GetRecordStorage(session, settings.tableId, settings.isIsolated, compareWith);
        TableMetadata& metadata = *storage_->GetMetadata();
        // An isolated storage, or one of a table with more than one unique key, is tied to an
        // owner node. hasOwnOwner_ then keeps GetRowsCache from handing this cache to another
        // request.
        if (settings.isIsolated || metadata.UniqueKeyCount() > 1) {
            storage_->SetOwnerId(settings.ownerId);
            hasOwnOwner_ = true;
        }
        // Without a key, a table of kind 2 is private whatever the settings say, so LoadRows and
        // LoadNewRecords ask for nothing.
        if (key_ == 0 && metadata.GetKind() == 2) isPrivate_ = true;
    }
    AttachBlobValues();
}

// Sets the cache up on a session that must already be open and throws when there is none. Unlike
// Init it always makes a private storage with its own owner, for virtual caches too, so most
// methods test isVirtual_ as well as storage_.
void RowsCache::InitOnExistingSession(const RowsCacheSettings& settings, int32_t personalKey, RowsCache* source) {
    RowsCacheInitGuard guard;
    tableId_ = settings.tableId;
    key_ = settings.key;
    columns_ = settings.columns;
    isPrivate_ = settings.isPrivate;
    AgentSessionItem* session = AgentSessions().GetExistingAgentSession(settings.databaseId, personalKey);
    if (!session) {
        adt::StringBuilder text;
        text.Append("Can`t getExistingAgentSession(").AppendInt(personalKey).Append(",");
        text.AppendDouble(settings.databaseId).Append(")");
        throw adt::Exception(text.c_str());
    }
    // The metadata of the source cache is offered to the new storage; without a source or its
    // storage the pointer is nil.
    TableMetadata* shared = source && source->storage_ ? source->storage_->GetMetadata() : nullptr;
    storage_ = RecordContentStorage::MakePrivate(*session, settings.tableId, shared);
    storage_->SetOwnerId(settings.ownerId);
    hasOwnOwner_ = true;
    AttachBlobValues();
}

void RowsCache::SwitchSession(int32_t personalKey) {
    if (isVirtual_ || !storage_) return;
    AgentSessionItem& session = AgentSessions().GetAgentSession(tableId_, storage_->Database(), personalKey);
    RecordContentStorage* next = RecordContentStorage::GetRecordStorage(session, tableId_, false, nullptr);
    // GetRecordStorage returns a counted reference, so getting the current storage back means one
    // reference too many, which is dropped here.
    if (next == storage_) {
        next->Release();
        return;
    }
    next->AdoptMetadata(storage_->GetMetadata());
    // One earlier storage is kept alive besides the current one. Switching from A to B and then to
    // C releases A at the second switch and keeps B until the next switch or the destructor.
    if (previousStorage_) previousStorage_->Release();
    previousStorage_ = storage_;
    storage_ = next;
    AttachBlobValues();
}

// Returns a borrowed pointer; a caller that keeps it adds its own reference. A virtual cache loads
// its metadata at the first call and keeps the object even if the load failed, so the load is not
// repeated and ownDatabaseId_ stays unchanged.
TableMetadata* RowsCache::GetTableMetadata() {
    if (!isVirtual_) return storage_ ? storage_->GetMetadata() : nullptr;
    if (!ownMetadata_) {
        auto* metadata = new TableMetadata;
        kiv::IError* error = nullptr;
        const bool loaded = metadata->Load(ContentCacheOf(CurrentRequestRoute()), tableId_, &error);
        if (error) error->Release();
        if (loaded) ownDatabaseId_ = metadata->DatabaseId();
        ownMetadata_ = metadata;
    }
    return ownMetadata_;
}

void RowsCache::GetDatabase(double& databaseId, int32_t& sessionId) {
    if (isVirtual_ || !storage_) {
        databaseId = ownDatabaseId_;
        sessionId = -1;
        return;
    }
    databaseId = storage_->Database();
    sessionId = SessionIdOf(*storage_);
}

void RowsCache::GetTableId(double& tableId, int32_t& sessionId) {
    if (isVirtual_ || !storage_) {
        tableId = tableId_;
        sessionId = -1;
        return;
    }
    tableId = storage_->TableId();
    sessionId = SessionIdOf(*storage_);
}

uint32_t RowsCache::CacheCount() const noexcept {
    // Grows both with changes notified to this cache and with reloads of the storage: 3 changes
    // and 2 reloads give 5. A different number therefore tells that something changed, not what.
    return changeNo_ + (isVirtual_ || !storage_ ? 0 : storage_->ReloadCount());
}

uint32_t RowsCache::CacheChangeNo() const noexcept { return isVirtual_ || !storage_ ? 0 : storage_->CacheChangeNo(); }

// ---------------------------------------------------------------------------------------------
// The row item array

size_t RowsCache::LowerBound(double id) const noexcept {
    // Relies on rows_ being sorted by ascending id. With ids 10, 20, 30 a search for 20 gives 1,
    // for 25 gives 2 and for 40 gives 3, the size. The result is also the place where a new item
    // belongs.
    return static_cast<size_t>(
        std::lower_bound(rows_.begin(), rows_.end(), id, [](const RowItem& item, double v) { return item.id < v; }) -
        rows_.begin());
}

// The pointer leads into the vector and is valid only until the next insertion or removal.
RowsCache::RowItem* RowsCache::FindRowItem(double id) {
    const size_t at = LowerBound(id);
    return at < rows_.size() && rows_[at].id == id ? &rows_[at] : nullptr;
}

int32_t RowsCache::IndexOfRowItem(double id) const {
    const size_t at = LowerBound(id);
    return at < rows_.size() && rows_[at].id == id ? static_cast<int32_t>(at) : -1;
}

// Does not check for an item with the same id: a second one would go before the first and hide it
// from lookups. That is why CopyRowFromCache removes the old item first. With changed false the
// state is 0 and PurgeUnusedRows may drop the item.
RowsCache::RowItem& RowsCache::InsertRowItem(double id, RowRef row, bool changed) {
    RowItem item;
    item.id = id;
    item.row = std::move(row);
    item.state = changed ? kReferenced : 0;
    return *rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(LowerBound(id)), std::move(item));
}

void RowsCache::RemoveRowItem(double id) {
    const int32_t at = IndexOfRowItem(id);
    if (at >= 0) RemoveRowItemAt(static_cast<size_t>(at));
}

void RowsCache::RemoveRowItemAt(size_t index) {
    if (index < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

void RowsCache::RemoveRowItems(const std::vector<double>& ids) {
    if (ids.empty()) return;
    // The set lets one pass over rows_ remove everything, instead of one search and one shift of
    // the array per id.
    const std::unordered_set<double> gone(ids.begin(), ids.end());
    std::erase_if(rows_, [&](const RowItem& item) { return gone.count(item.id) != 0; });
}

bool RowsCache::ChangeRowItemID(double oldId, double newId) {
    const int32_t at = IndexOfRowItem(oldId);
    // If the old id is gone but the new one is present, the change counts as already done, so a
    // repeated notification is harmless to the array.
    if (at < 0) return FindRowItem(newId) != nullptr;
    // The item is taken out and inserted again because its place depends on its id. With ids -5,
    // 10, 20, changing -5 to 15 leaves 10, 20 after the erase, and LowerBound then gives 1, for
    // 10, 15, 20. Computing the place before the erase would be off by one here.
    RowItem item = std::move(rows_[static_cast<size_t>(at)]);
    rows_.erase(rows_.begin() + at);
    item.id = newId;
    if (item.row) item.row->SetId(newId);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(LowerBound(newId)), std::move(item));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rows

RowRef RowsCache::RowFromStorage(double recordId, double rowId) {
    // The record is read under recordId but the row carries rowId; the two differ when a row was
    // renumbered after its record was stored. Callers must have checked storage_.
    std::unique_ptr<RecordStore> store = storage_->GetRecordContent(recordId);
    if (!store) return {};
    store->id = rowId;
    RowRef row = RowRef::Adopt(new Row(std::move(store)));
    row->SetMetadata(storage_->GetMetadata());
    return row;
}

RowsCache::RowItem* RowsCache::FindRow(double rowId) {
    RowItem* item = FindRowItem(rowId);
    if (!item) return nullptr;
    // An item may know only the record it comes from; its row is then built at the first request
    // and kept in the item.
    if (!item->row && item->sourceId != 0 && storage_ && !isVirtual_)
        item->row = RowFromStorage(item->sourceId, item->id);
    // The item holds the valid change state, and it is copied to the row at each lookup so that
    // the row handed out agrees with it.
    if (item->row) item->row->SetChangeState(item->state);
    return item;
}

RowRef RowsCache::LoadRow(double rowId) {
    if (isVirtual_ || !storage_) return {};
    const uint32_t count = storage_->ChangeCount();
    // Pooled rows are valid for one change count of the storage. When the count differs, the whole
    // pool is emptied before anything is taken from it, as a pooled row could show old contents.
    if (count == poolChangeCount_) {
        if (Row* row = pool_.FindRow(rowId)) return RowRef(row);
    } else {
        pool_.Clear();
        poolChangeCount_ = count;
    }
    // Reading row after row of a big table walks the pool's buckets full: the row the read pushes
    // out is rebuilt for the new record instead of being freed for a new one.
    const auto refill = [&](Row& row) {
        if (!storage_->ReadRecordContent(rowId, row.Store())) return false;
        row.Renew(storage_->GetMetadata());
        return true;
    };
    if (Row* reused = pool_.Reuse(rowId, refill)) return RowRef(reused);
    RowRef row = RowFromStorage(rowId, rowId);
    // A row is pooled only if the storage had the record, so a miss is not remembered and the next
    // call asks the storage again.
    if (row) pool_.AddRow(*row.Get());
    return row;
}

RowRef RowsCache::GetRow(double rowId) {
    if (isVirtual_) return {};
    // An item takes precedence over the stored record, even when no row can be built for it; the
    // result is then empty and the storage is not asked under rowId.
    if (FindRowItem(rowId)) {
        RowItem* item = FindRow(rowId);
        return item->row;
    }
    return LoadRow(rowId);
}

// Covers both places where the cache keeps rows, the items and the pool, and leaves rows of other
// sources alone.
void RowsCache::ForgetSource(const RowDataSource* source) noexcept {
    const auto forget = [source](Row& row) {
        if (row.Source() == source) row.SetDataSource(nullptr);
    };
    for (RowItem& item : rows_)
        if (item.row) forget(*item.row.Get());
    pool_.ForEachRow(forget);
}

bool RowsCache::CopyRowFromCache(double rowId, RowsCache& source, bool force) {
    // A cache that is neither private nor virtual has nothing to copy, and this counts as success.
    if (!isPrivate_ && !isVirtual_) return true;
    if (!force && IsRecordContentLoaded(rowId)) return true;
    RowRef from = source.GetRow(rowId);
    if (!from) return false;
    TableMetadata* metadata = GetTableMetadata();
    auto store = std::make_unique<RecordStore>();
    // State 2 marks the row as loaded; LoadedRow and CopyRecordContent accept no other state.
    store->Init(rowId, *metadata, 2);
    if (RowsetMetadata* fromMetadata = from->Metadata()) {
        const int32_t n = fromMetadata->GetFieldCount();
        // Columns are matched by field id, since the two caches may order them differently. A
        // field at position 0 in the source and position 3 here is copied from 0 to 3, and a field
        // without a place here is skipped.
        for (int32_t i = 0; i < n; ++i) {
            int32_t fieldId = 0, target = -1;
            fromMetadata->GetFieldID(i, fieldId);
            metadata->IndexOfFieldID(fieldId, target);
            if (target >= 0 && target < store->ColumnCount()) store->CopyValue(target, i, from->Store());
        }
    }
    RowRef row = RowRef::Adopt(new Row(std::move(store)));
    row->SetMetadata(metadata);
    // The old item goes first so that the id stays unique in rows_. The copy gets state 0, which
    // lets PurgeUnusedRows drop it later.
    RemoveRowItem(rowId);
    InsertRowItem(rowId, std::move(row), false);
    return true;
}

void RowsCache::PurgeUnusedRows() {
    // Runs from the end so that an erase shifts only items already checked.
    for (size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i].state == 0) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Turns row ids into the ids the storage knows. An id without an item passes unchanged, one with a
// source record is replaced by it, and an item without a source is left out because the storage
// has no record for it. If row 8 comes from record 3 and row 9 has no source, 5, 8, 9 becomes 5,
// 3, so positions in the two lists need not match.
void RowsCache::TranslateRowIDs(const std::vector<double>& ids, std::vector<double>& out) const {
    out.clear();
    out.reserve(ids.size());
    for (const double id : ids) {
        const int32_t at = IndexOfRowItem(id);
        if (at < 0) {
            out.push_back(id);
        } else if (const double source = rows_[static_cast<size_t>(at)].sourceId; source != 0) {
            out.push_back(source);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Record contents

bool RowsCache::LoadRecords(const std::vector<double>& ids, int32_t mode, const RecordRequester& requester,
                            kiv::IError** error) {
    if (isVirtual_ || !storage_) return true;
    std::vector<double> translated;
    const std::vector<double>* asked = &ids;
    // Without items each id would pass through unchanged, so the copy is saved.
    if (!rows_.empty()) {
        TranslateRowIDs(ids, translated);
        asked = &translated;
    }
    if (asked->empty()) return true;
    // Mode 0 loads and reports the outcome; mode 1 starts a reload and returns true without one.
    // Any other mode does nothing and also returns true.
    if (mode == 0) return storage_->LoadRecords(*asked, requester, error);
    if (mode == 1) storage_->ReloadRecords(*asked, requester);
    return true;
}

bool RowsCache::LoadRows(const std::vector<double>& ids, const RecordRequester& requester, kiv::IError** error) {
    if (isPrivate_) return true;
    return LoadRecords(ids, 0, requester, error);
}

bool RowsCache::LoadNewRecords(const std::vector<double>& ids, const RecordRequester& requester, const char* note,
                               kiv::IError** error) {
    // True here means that nothing failed, not that the records are present: virtual and private
    // caches return it without asking for anything.
    if (isVirtual_ || isPrivate_ || !storage_ || ids.empty()) return true;
    std::vector<double> translated;
    TranslateRowIDs(ids, translated);
    if (translated.empty()) return true;
    return storage_->LoadNewRecords(translated, requester, note, error);
}

void RowsCache::ReloadRecords(const std::vector<double>& ids, const RecordRequester& requester) {
    if (isVirtual_ || isPrivate_ || !storage_) return;
    std::vector<double> translated;
    TranslateRowIDs(ids, translated);
    storage_->ReloadRecords(translated, requester);
    // Blob values read earlier belong to the contents being replaced.
    if (blobValues_) blobValues_->Clear(true);
}

void RowsCache::PostReloadRecords(const std::vector<double>& ids) {
    if (isVirtual_ || !storage_) return;
    // A private cache does not ask for the records again; it only has the missing ones marked as
    // absent. The ids go to the storage untranslated in both cases.
    if (isPrivate_) {
        storage_->MarkAsAbsentIfNotExist(ids);
    } else {
        storage_->PostReloadRecords(ids);
    }
}

bool RowsCache::IsRecordContentLoaded(double rowId) {
    // An item counts as loaded content even if its row has not been built yet.
    if (FindRowItem(rowId)) return true;
    return !isVirtual_ && storage_ && storage_->IsRecordContentLoaded(rowId);
}

bool RowsCache::NeedsRecordContent(double rowId) {
    if (isVirtual_ || !storage_ || FindRowItem(rowId)) return false;
    // Records known to be absent are excluded, otherwise they would be asked for again at each
    // check.
    return !storage_->IsRecordContentLoaded(rowId) && !storage_->IsRecordAbsent(rowId);
}

bool RowsCache::IsRecordAbsent(double rowId) { return !isVirtual_ && storage_ && storage_->IsRecordAbsent(rowId); }

void RowsCache::AddRecord(double rowId, const void* bytes, uint32_t size) {
    if (!isVirtual_ && storage_) storage_->AddRecord(rowId, bytes, size);
}

bool RowsCache::IsRowDeleted(double rowId) {
    // A private cache, or one without a provider, knows only the deleted bit of its own items.
    // Other caches ask the provider, whose list is shared by all its caches of the table.
    if (isPrivate_ || !provider_) {
        const RowItem* item = FindRowItem(rowId);
        return item && (item->state & kDeleted) != 0;
    }
    return provider_->IsDeletingRecord(tableId_, rowId);
}

CursorRecordReceiver* RowsCache::VirtualReceiverOf(DataSource& source) { return source.MakeVirtualRowsCache(); }

bool RowsCache::CopyRecordContent(double rowId, adt::MemoryBuffer& out, const RecordRequester& requester) {
    // A row this datamodel changed or appended holds values the stored record lacks.
    if (RowItem* item = FindRowItem(rowId); item && item->row) {
        const Row& row = *item->row.Get();
        // If the row is not fully loaded, has no metadata or cannot be packed, the stored record
        // is used instead.
        if (row.LoadState() == 2 && row.Metadata() && PackRecordFromStore(row.Store(), *row.Metadata(), out))
            return true;
    }
    if (isVirtual_ || !storage_) return false;
    return storage_->CopyRecordContent(rowId, out, requester);
}

void RowsCache::SetContentStamp(int64_t stamp, bool set) {
    if (isVirtual_ || !storage_) return;
    // Needs a different stamp and either set or a change of the flag. With stamp 5 and StampSet()
    // false, (6, false) and (5, true) are ignored while (6, true) is stored.
    if ((set || set != storage_->StampSet()) && stamp != storage_->ContentStamp())
        storage_->SetContentStamp(stamp, set);
}

void RowsCache::StoreSearchParams(const void* data, uint32_t size) {
    if (isVirtual_ || !storage_) return;
    if (storage_->GetMetadata()->HasClientCalculations()) storage_->SetSearchParams(data, size);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void RowsCache::OnSourceChange(const SourceChange& n) {
    if (isVirtual_) return;
    switch (n.kind) {
        case SourceChange::kContentChanged:
            ++changeNo_;
            if (n.reload && storage_) storage_->PostReloadRecords({n.rowId});
            // The pooled row still holds the old values; once it is gone, the next GetRow reads
            // the storage again.
            pool_.RemoveRow(n.rowId);
            return;
        case SourceChange::kRowGone: pool_.RemoveRow(n.rowId); return;
        case SourceChange::kIdReplaced: {
            // An existing item is simply renumbered. Only without one is an item made, from the
            // pooled row if there is one, else from the record stored under the old id.
            if (ChangeRowItemID(n.rowId, n.newRowId)) return;
            RowRef row;
            if (Row* pooled = pool_.FindRow(n.rowId)) {
                // The reference is taken before the pool lets go of the row, which could otherwise
                // be freed. The id changes only after the removal, because the pool finds its rows
                // by id.
                row = RowRef(pooled);
                pool_.RemoveRow(n.rowId);
                row->SetId(n.newRowId);
            } else if (storage_) {
                row = RowFromStorage(n.rowId, n.newRowId);
            }
            // Inserted as changed, so PurgeUnusedRows keeps it. The row may be empty when neither
            // the pool nor the storage had the record.
            InsertRowItem(n.newRowId, std::move(row), true);
            return;
        }
        default: return;
    }
}

TextCompare CollationTextCompare(Collation collation) noexcept {
    return collation == Collation::WordSort ? &adt::CompareTextByWeight : &adt::CompareTextCaseless;
}

// Starts from the default order, lets the session settings replace it for a cache with a storage,
// and applies sortType last. Types 1 and 2 force mode 1 and 0, other values keep the mode, and the
// text comparison is never touched by sortType.
NullSortOrder NullSortOrderOf(RowsCache& cache, int32_t sortType) {
    NullSortOrder order = DefaultNullSortOrder();
    if (!cache.IsVirtualCache() && cache.Storage()) {
        const SortSettings settings = AgentSessions().NullSortType(cache.Storage()->Session());
        order = {settings.nullSortType, CollationTextCompare(settings.compare)};
    }
    if (sortType == 1) order.mode = 1;
    if (sortType == 2) order.mode = 0;
    return order;
}

// ---------------------------------------------------------------------------------------------
// RowCacheProvider

void RowCacheProvider::Register(RowsCache& cache) { listeners_.Add(cache.tableId_, &cache); }

// Lists the caches made by GetRowsCache; those made by GetVirtualRowsCache are in a separate list
// and not included.
std::vector<RowsCache*> RowCacheProvider::Caches() const {
    std::vector<RowsCache*> out;
    for (adt::ListItem* i = caches_.First(); i; i = i->Next()) out.push_back(static_cast<RowsCache*>(i));
    return out;
}

RowsCache* RowCacheProvider::GetRowsCache(const RowsCacheSettings& settings) {
    kiv::IDbRowsetMetadata* compared = nullptr;
    // An isolated request never shares a cache, so the search is skipped and compared stays nil.
    if (!settings.isIsolated) {
        for (adt::ListItem* i = caches_.First(); i; i = i->Next()) {
            auto* cache = static_cast<RowsCache*>(i);
            if (cache->hasOwnOwner_) continue;
            double table = cache->tableId_;
            int32_t session = 0;
            cache->GetTableId(table, session);
            if (table != settings.tableId) continue;
            // For a virtual request the table alone decides; key and private flag are not
            // compared.
            if (settings.isVirtual && cache->isVirtual_) return cache;
            if (settings.isVirtual != cache->isVirtual_) continue;
            TableMetadata* metadata = cache->GetTableMetadata();
            // Even when this cache does not fit, its metadata is passed to Init of the new one as
            // the metadata to compare with.
            compared = metadata;
            // Client calculations rule out sharing, so the search ends and a new cache is made.
            if (metadata->HasClientCalculations()) break;
            // The private flag is ignored for kind 2, because Init may have set it there against
            // the settings.
            if (cache->key_ == settings.key && (metadata->GetKind() == 2 || cache->isPrivate_ == settings.isPrivate))
                return cache;
        }
    }
    auto cache = std::make_unique<RowsCache>(settings.isVirtual);
    cache->provider_ = this;
    // After a switch of sessions a new cache takes the same path as the existing ones: it is set
    // up without a personal session first and then moved to the current key.
    if (sessionSwitched_) {
        cache->Init(settings, false, 0, compared);
        cache->SwitchSession(personalKey_);
    } else {
        cache->Init(settings, usePersonalSession_, personalKey_, compared);
    }
    // Listed only once Init has succeeded. If it throws, the unique_ptr deletes the cache and the
    // provider's lists never hold it. From here on the provider owns it and the caller borrows it.
    caches_.AddFirst(cache.get());
    Register(*cache);
    return cache.release();
}

RowsCache* RowCacheProvider::GetVirtualRowsCache(const RowsCacheSettings& settings, RowsCache* source) {
    adt::MutexLock lock(lock_, "RowCacheProvider::GetVirtualRowsCache");
    auto cache = std::make_unique<RowsCache>(settings.isVirtual);
    cache->provider_ = this;
    if (source && source->ownMetadata_) {
        // Both caches release ownMetadata_ in their destructors, so the shared object needs a
        // reference for each.
        source->ownMetadata_->AddRef();
        cache->ownMetadata_ = source->ownMetadata_;
        cache->ownDatabaseId_ = source->ownDatabaseId_;
    }
    if (sessionSwitched_) {
        cache->InitOnExistingSession(settings, 0, source);
        cache->SwitchSession(personalKey_);
    } else {
        cache->InitOnExistingSession(settings, usePersonalSession_ ? personalKey_ : 0, source);
    }
    virtualCaches_.AddLast(cache.get());
    Register(*cache);
    return cache.release();
}

void RowCacheProvider::RemoveRowsCache(RowsCache* cache) {
    if (!cache) return;
    // Leaves the listeners first, so that no notification can reach the cache once it is deleted.
    listeners_.Remove(cache);
    for (adt::List* list : {&caches_, &virtualCaches_}) {
        for (adt::ListItem* i = list->First(); i; i = i->Next()) {
            if (i == cache) {
                list->Remove(cache);
                delete cache;
                // The loop must not go on: i is the item just deleted. A cache found in neither
                // list is not deleted.
                return;
            }
        }
    }
}

void RowCacheProvider::SetAgentSession(int32_t personalKey) {
    usePersonalSession_ = personalKey != 0;
    // Stays set even when key 0 returns to the shared session, so caches made later also go
    // through SwitchSession.
    sessionSwitched_ = true;
    personalKey_ = personalKey;
    for (adt::List* list : {&caches_, &virtualCaches_}) {
        for (adt::ListItem* i = list->First(); i; i = i->Next()) static_cast<RowsCache*>(i)->SwitchSession(personalKey);
    }
}

void RowCacheProvider::AddDeletingRecord(double tableId, double rowId) {
    if (!deletingRecords_)
        deletingRecords_ = std::make_unique<std::unordered_map<double, std::unordered_set<double>>>();
    (*deletingRecords_)[tableId].insert(rowId);
}

bool RowCacheProvider::IsDeletingRecord(double tableId, double rowId) const {
    if (!deletingRecords_) return false;
    auto it = deletingRecords_->find(tableId);
    return it != deletingRecords_->end() && it->second.count(rowId) != 0;
}

RowCacheProvider::~RowCacheProvider() {
    // All caches leave the listeners before the first one is deleted.
    for (adt::List* list : {&caches_, &virtualCaches_}) {
        for (adt::ListItem* i = list->First(); i; i = i->Next()) listeners_.Remove(static_cast<RowsCache*>(i));
    }
    if (usePersonalSession_) {
        // The storages of the personal sessions go with their caches before the sessions close.
        virtualCaches_.DeleteAll();
        caches_.DeleteAll();
        AgentSessions().CloseSession(personalKey_);
    }
    deletingRecords_.reset();
    // Does the deleting when no personal session is in use; otherwise both lists are already empty
    // here.
    virtualCaches_.DeleteAll();
    caches_.DeleteAll();
}

}  // namespace kivnet
