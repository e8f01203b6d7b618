/*
 * Keeps a data source's list of row ids and the position in it, and answers the host's rowset
 * interface from them. The ids are copied from a shared cached cursor under the cursor mutex by
 * AssignCursor and SyncWithCursor, while row contents come from the rows cache and are asked for
 * only when rows are accessed. A wait for the cursor can replace the list, so row access waits
 * first and checks the index afterwards. Edits change the list, the cursor and the cache, then
 * raise the change counters that the host polls and that outdate the id-to-position map. The
 * current row survives a reload through two remembered positions, which are tried when the state
 * becomes 2.
 */
#include "kivnet/rowsets/rowset/Rowset.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/Compression.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/TrackingFilesThread.h"
#include "kivnet/caches/records/DatamodelCommitCaches.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/caches/records/RowsCacheChanges.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/cursors/DataSourceEvents.h"
#include "kivnet/datasources/cursors/DataSourceSorting.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/sort/LocalSort.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/ids/RowIDArray.h"
#include "kivnet/rowsets/ids/RowIDSet.h"
#include "kivnet/rowsets/rows/RowKey.h"
#include "kivnet/rowsets/rows/RowShell.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/rowset/BlobValueDescriptor.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"
#include "kivnet/rowsets/rowset/DbCursor.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "kivnet/rowsets/rowset/RowPacker.h"
#include "rtl/intf/ComBase.h"

namespace kivnet {
namespace {

constexpr int32_t kWindowLook = 57;  // entries looked at per direction
constexpr size_t kWindowFull = 54;   // more ids than this end the walk
// The number of entries IndexOfKey examines for loading at a time, so a search that matches early
// does not fetch the whole list.
constexpr int32_t kKeySearchStep = 30;
// The limit on the ids CollectRowsForLookup gathers, counting those already in the caller's vector
// and both directions together.
constexpr size_t kLookupBatch = 110;
// TryGetRow passes this wait to the source when it needs the cursor; GetRow passes 0 instead.
constexpr uint32_t kTryWaitMs = 100;
constexpr int32_t kIndexMapFrom = 64;  // shorter lists are searched directly
constexpr char kOffline[] = "Соединение с сервером не активно";
// The two source types whose execution type can be set from outside; IsTableSource tests for them
// and the setters ignore other types.
constexpr int32_t kTableSource = 2;
constexpr int32_t kScriptedTableSource = 8;
constexpr char kCannotAddRow[] = "Невозможно добавить запись в выборку";
constexpr char kRowNotInCache[] = "Отсутствует запись в кеше";
constexpr char kNoTransaction[] = "Транзакция не начата, изменения модели данных невозможно";
constexpr char kAppendFailed[] = "Ошибка добавления записи в источник данных";
constexpr char kNotEditing[] = "Модель данных не в режиме редактирования";
constexpr char kSourceReadOnly[] = "Источник данных только для чтения";
constexpr char kNoParentRow[] = "Пустой вышестоящий источник";
constexpr char kIdExists[] = "Запись с таким идентификатором уже существует";
constexpr char kNoAppendRight[] = "Недостаточно прав для добавления записи в источник(";
constexpr char kFilesInUse[] = "Ошибка удаления записей. Закройте приложения, редактирующие файлы.";
// Both are needed to append when the rows cache made no row and reported nothing.
constexpr int32_t kAppendRights = 0x4000000 | 0x2000000;
constexpr uint32_t kDeletionCheck = 35;

// The server's check of which rows may be deleted, on the caller's thread.
class DeletionCheckCommand final : public Request {
public:
    // Fills in only who is asking and about which table. The ids to check are not part of it:
    // CheckRowsDeletable writes them to the body afterwards with CopyBody. Both numbers of the
    // source go along, since Uid and OrgUid can differ.
    DeletionCheckCommand(DataSource& source, double tableId, int32_t agentSession) {
        SetCommand(kDeletionCheck);
        SetNodeId(tableId);
        SetSessionId(static_cast<uint32_t>(agentSession));
        kiv::TExecutorContext context;
        context.table = tableId;
        context.datamodel = source.GetDatamodel().GetId();
        context.owner = source.GetDatamodel().OwnerNodeId();
        context.datasource = source.OrgUid();
        context.uid = source.Uid();
        SetContext(context);
        SetSynchronous(true);
    }
};

// An error reported to the rowset goes on to the caller (released without one); true when there was one.
bool HandOn(kiv::IError* failure, kiv::IError** error) noexcept {
    // The reference moves out of the caller's hands either way, given to the error parameter or
    // released here, so the caller must not touch the failure again after a true answer.
    if (!failure) return false;
    if (error)
        *error = failure;
    else
        failure->Release();
    return true;
}

// The library's text of an id, as the messages show it.
std::string IdText(double id) {
    adt::StringBuilder text;
    text.AppendDouble(id);
    return text.c_str();
}

// An exact comparison of doubles. NaN equals nothing, not even itself, and the saved positions
// rely on that: a position stored with a NaN id can never be matched to a row.
bool SameId(double a, double b) noexcept { return a == b; }

// The library's row behind a row interface, or nil.
Row* RowObjectOf(kiv::IDbRow* row) {
    // The returned pointer carries no reference of its own, because the interface used to reach it
    // is released here. It is good only while the caller keeps the row interface. Rows of another
    // implementation give nil.
    if (!row) return nullptr;
    IGetRowObject* inner = nullptr;
    if (row->QueryInterface(IGetRowObject::IID, reinterpret_cast<void**>(&inner)) != kiv::S_OK || !inner)
        return nullptr;
    Row* object = inner->GetRowObject();
    inner->Release();
    return object;
}

// The text and the detail of a host error text pair, each after a line feed when not the first.
void AppendLine(std::string& to, const adt::String& text) {
    // An empty text adds nothing, not even a line feed: "a", "" and "b" appended in turn give "a",
    // a line feed and "b".
    if (text.IsEmpty()) return;
    if (!to.empty()) to += '\n';
    to += text.c_str();
}

}  // namespace

// A source with uid -1 starts in state 2, the complete state, so its list counts as loaded from
// the start; other sources start in state 0 with nothing selected.
Rowset::Rowset(DataSource& source)
    : InterfacedObjectPart(static_cast<kiv::IDbRowsetSorting*>(&source)),
      source(&source),
      state(source.Uid() == -1 ? 2 : 0),
      cursor_owner(&source) {}

Rowset::~Rowset() = default;

// The rowset has no interface table of its own. The source answers, so the same set of interfaces
// is reached from either object.
kiv::HRESULT Rowset::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    return source->QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// Plain answers of the source

int32_t Rowset::GetUID() noexcept { return source->Uid(); }

int32_t Rowset::GetParentUID() noexcept { return source->Master() ? source->Master()->Uid() : 0; }

void Rowset::GetTableID(double& tableId) noexcept {
    // Set first, so that a failure while the link is read leaves 0 for the caller and not an old
    // value.
    tableId = 0;
    try {
        DataSourceLinkInfo info;
        source->GetLinkInfo(info);
        tableId = info.tableId;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// An inactive datamodel makes the rowset report 0 whatever its own state field holds. The field
// itself is kept and shows again once the model is active.
int32_t Rowset::GetState() noexcept { return source->GetDatamodel().GetActive() ? state : 0; }

int32_t Rowset::GetCacheCount() noexcept {
    RowsCache* cache = source->GetRowsCache();
    return cache ? static_cast<int32_t>(cache->CacheCount()) : 0;
}

// One number covers both sources of change: the cursor's number as last copied and the rowset's
// own count of list changes. Compare it for difference, not for order, because SetState puts the
// cursor's part back to 0 and the sum can then fall.
int32_t Rowset::GetChangeNo() noexcept { return cursor_change_no + id_list_change_no; }

// The removal count rises not only when rows go but also when their contents are invalidated or a
// filter is cleared, so it tells a holder of rows to fetch them again.
void Rowset::GetCursorInfo(int32_t& cursorId, int32_t& removalCount) noexcept {
    cursorId = cursor_id;
    removalCount = removal_count;
}

// The caller receives a counted reference and has to release it; nil is handed out as it is when
// the source has no metadata.
void Rowset::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    if (!metadata) return;
    *metadata = source->Metadata();
    if (*metadata) (*metadata)->AddRef();
}

// The order of the tests matters. A disabled source or execution type 1 is read-only in every
// case; after that a virtual source can be written without a transaction, while any other source
// needs the datamodel to be in one.
bool Rowset::IsReadOnly() noexcept {
    if (source->Disabled() || source->GetExecutionType() == 1) return true;
    if (source->IsVirtualSource()) return false;
    return !source->GetDatamodel().InTransaction();
}

bool Rowset::GetProperty(int32_t kind) noexcept {
    switch (kind) {
        case 1: return source->IsVirtualSource();
        // The cache decides when there is one, and the source's own answer stands in while no
        // cache exists yet. Kind 1 above asks the source only.
        case 2: {
            RowsCache* cache = source->GetRowsCache();
            return cache ? cache->IsVirtual() : source->IsVirtualSource();
        }
        case 3: {
            CachedCursor* cursor = source->GetCurrentCachedCursor();
            return cursor && cursor->modified;
        }
        case 4: return source->HasSearchParams();
        case 5: return source->LocalRelations();
        default: return false;
    }
}

// Counts the cursor's own rows as they were when last copied, whereas GetRowCount counts the list
// held here. The two can differ, for example after AddRowFromCache, which extends the list without
// updating this count.
int32_t Rowset::GetCursorRowCount() noexcept {
    source->CountAccess();
    EnsureLoaded(true);
    return cursor_row_count;
}

int32_t Rowset::GetRowCount() noexcept {
    source->CountAccess();
    EnsureLoaded(true);
    return rows.Count();
}

int32_t Rowset::GetAccessMask() noexcept { return source->GetAccessMask(); }

void Rowset::SetDataProvider(kiv::IRowsetDataProvider* provider) noexcept { source->SetDataProvider(provider); }

int32_t Rowset::GetChildCount() noexcept { return static_cast<int32_t>(source->Dependants().size()); }

// An index outside the children gives nil and no error. A child that is found is returned with a
// reference added for the caller.
void Rowset::GetChild(int32_t index, kiv::IDbRowset** rowset) noexcept {
    if (!rowset) return;
    *rowset = nullptr;
    const std::vector<DataSource*>& children = source->Dependants();
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return;
    *rowset = children[static_cast<size_t>(index)]->RowsetInterface();
    if (*rowset) (*rowset)->AddRef();
}

int32_t Rowset::GetRecordMode() noexcept { return source->RecordMode(); }

void Rowset::CreateRowKey(kiv::IDbRowKey** key) noexcept {
    if (!key) return;
    *key = nullptr;
    // The key is built on the library's own metadata class. When the source has none, or metadata
    // of another class, the caller gets nil.
    auto* metadata = dynamic_cast<RowsetMetadata*>(source->Metadata());
    if (!metadata) return;
    try {
        *key = new RowKey(*metadata);
        (*key)->AddRef();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

int32_t Rowset::GetLinkKind() noexcept { return source->GetLink(); }

bool Rowset::GetRowsetMap(kiv::IDbRowsetMap** map) noexcept {
    // Only the tree data source has a map.
    if (!map) return false;
    *map = dynamic_cast<kiv::IDbRowsetMap*>(source);
    if (!*map) return false;
    (*map)->AddRef();
    return true;
}

void Rowset::CopySettingsFrom(kiv::IDbRowset* other) noexcept {
    // Settings can only be read from a rowset of this class; nil or another implementation is
    // passed over without an error.
    auto* from = dynamic_cast<Rowset*>(other);
    if (!from) return;
    try {
        source->CopySettingsFrom(*from->source);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void Rowset::GetIdentificator(std::string& text) noexcept { AssignHostText(text, source->Identificator().View()); }

void Rowset::Disable() noexcept { source->Disable(); }

int32_t Rowset::IsolateCache() noexcept {
    try {
        return source->IsolateCache() ? 1 : 0;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return 0;
    }
}

// A virtual cache is reported as 0 at all times. RefreshIfChanged compares these numbers, so for
// such a cache it finds no difference between two calls.
int32_t Rowset::GetCacheChangeNo() noexcept {
    RowsCache* cache = source->GetRowsCache();
    return cache && !cache->IsVirtual() ? static_cast<int32_t>(cache->CacheChangeNo()) : 0;
}

// A missing connection counts as a failure too, even when the cursor itself loaded without an
// error. The cursor's flag is read under the mutex because the cursor is shared.
bool Rowset::IsFailed() noexcept {
    if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::HasError");
        if (cursor->has_error) return true;
    }
    return !adt::ConnectionExists();
}

// The cursor's own text comes first and the offline line after it, while the detail is the
// cursor's alone. Both outputs are assigned after the try block, so the caller gets what was
// gathered even if an exception cut the work short.
void Rowset::GetErrorText(std::string& text, std::string& details) noexcept {
    std::string t;
    std::string d;
    try {
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetErrorText");
            AppendLine(t, cursor->error_text);
            AppendLine(d, cursor->error_detail);
        }
        if (!adt::ConnectionExists()) {
            if (!t.empty()) t += '\n';
            t += kOffline;
        }
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
    AssignHostText(text, t);
    AssignHostText(details, d);
}

void Rowset::GetDescription(std::string& description) noexcept {
    try {
        adt::StringBuilder text;
        Describe(text);
        AssignHostText(description, std::string_view(text.c_str(), text.Length()));
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        AssignHostText(description, {});
    }
}

bool Rowset::HasStateSlice() noexcept { return source->AttachedSlice() != nullptr; }

void Rowset::GetMessages(std::string& text) noexcept {
    std::string all;
    const std::deque<std::string>& log = source->RefreshLog();
    // Goes from the last entry of the log to the first, each ended by a carriage return: a log of
    // "a", "b" becomes "b\ra\r".
    for (auto it = log.rbegin(); it != log.rend(); ++it) all.append(*it).push_back('\r');
    AssignHostText(text, all);
}

// True only when the search conditions really produced a list; a source without a search gives
// false and nil.
bool Rowset::GetParamList(kiv::IParamList** params) noexcept {
    if (!params) return false;
    *params = nullptr;
    SearchConditions* search = source->GetSearch();
    if (!search) return false;
    search->GetParams(params);
    return *params != nullptr;
}

void Rowset::NotifyChanged() noexcept {
    RunReported([&] { Notify(9); });
}

void Rowset::GetProfile(kiv::TDMProfDatasource& profile) noexcept {
    try {
        source->GetProfile(profile);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void Rowset::GetSourceText(std::string& text) noexcept {
    adt::String caption;
    source->GetCaption(caption);
    AssignHostText(text, caption.View());
}

int32_t Rowset::GetSourceType() noexcept { return source->GetSourceType(); }

// Answers with an empty block in every case.
void Rowset::GetTableFilterData(std::vector<uint8_t>& bytes) noexcept { AssignHostBytes(bytes, nullptr, 0); }

void Rowset::GetParamsData(std::vector<uint8_t>& bytes) noexcept {
    // Emptied before the link parameters are written, so a failure leaves an empty block for the
    // caller and not the bytes of an earlier call.
    AssignHostBytes(bytes, nullptr, 0);
    try {
        adt::MemoryBuffer block;
        source->WriteLinkParams(block);
        AssignHostBytes(bytes, block.Data(), block.Size());
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// The limit is accepted and has no effect here.
void Rowset::SetFetchLimit(int32_t) noexcept {}

int32_t Rowset::GetOrgUID() noexcept { return source->OrgUid(); }

int32_t Rowset::GetKeyCursorID() noexcept { return source->GetCursorId(); }

bool Rowset::GetServerRequestState(std::vector<uint8_t>& state) noexcept {
    try {
        return source->GetServerRequestState(state);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

void Rowset::ReleaseRowBlobs(double id) noexcept {
    try {
        OriginBlobValueStorage::Instance().RemoveRow(source->BasedTableId(), id);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

bool Rowset::IsModified() noexcept { return source->Modified(); }

// The stored index can lie outside the list, so the host is told -1 unless it names an entry.
int32_t Rowset::GetCurrentIndex() noexcept { return ValidIndex(current_row_index) ? current_row_index : -1; }

void Rowset::ClearBlobCache() noexcept {
    try {
        source->ReleaseBlobValues();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// Repeating a call changes nothing: a field already listed is not added twice, and excluding one
// that is not listed has no effect.
void Rowset::IncludeField(int32_t fieldId, bool include) noexcept {
    std::vector<int32_t>& fields = source->IncludedFields();
    const auto it = std::find(fields.begin(), fields.end(), fieldId);
    if (include && it == fields.end()) fields.push_back(fieldId);
    if (!include && it != fields.end()) fields.erase(it);
}

bool Rowset::HasField(int32_t fieldId) noexcept {
    const std::vector<int32_t>& fields = source->IncludedFields();
    return std::find(fields.begin(), fields.end(), fieldId) != fields.end();
}

void Rowset::GetSqlText(double value, int32_t first, int32_t second, std::string& text, int32_t) noexcept {
    adt::String sql;
    try {
        source->GetSqlRepresentation(value, first, second, sql, nullptr);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
    AssignHostText(text, sql.View());
}

int32_t Rowset::GetDatamodelID() noexcept { return source->GetDatamodel().GetId(); }

void Rowset::GetCursorState(int32_t& cursorId, int32_t& clearCount) noexcept {
    cursorId = cursor_id;
    // Stays -1 when the source has no current cursor, which tells that case apart from a cursor
    // with a count of its own.
    clearCount = -1;
    if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetCursorState");
        clearCount = cursor->clear_count;
    }
}

// The mark is set on the shared cursor as well as here. Since CopyCursorFacts and SyncWithCursor
// copy the flag back from the cursor, binding to a cursor that is not kept clears it again, and
// the next call then marks that cursor.
void Rowset::Keep() noexcept {
    if (kept) return;
    if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::Keep");
        cursor->kept = true;
    }
    kept = true;
}

int32_t Rowset::GetDefaultExecutionType() noexcept { return source->GetDefaultExecutionType(); }

bool Rowset::IsTableSource() noexcept {
    const int32_t type = source->GetSourceType();
    return type == kTableSource || type == kScriptedTableSource;
}

void Rowset::SetDefaultExecutionType(int32_t type) noexcept {
    if (!IsTableSource()) return;
    RunReported([&] {
        source->SetDefaultExecutionType(type);
        Notify(0);
    });
}

int32_t Rowset::GetExecutionType() noexcept { return source->GetExecutionType(); }

void Rowset::SetExecutionType(int32_t type) noexcept {
    if (!IsTableSource()) return;
    RunReported([&] {
        source->SetExecutionType(type);
        Notify(0);
    });
}

// ---------------------------------------------------------------------------------------------
// Operations of the row changes, filters, row lists and packing

void Rowset::Refresh(int32_t kind) noexcept {
    RunReported([&] {
        // Kinds 1 and 2 are carried out in any state. The others need a complete list, so the
        // master's cursor is waited for and the source brings its state up to date; if the state
        // is still not 2, the refresh is dropped and only a line in the refresh log tells of it.
        if (kind != 1 && kind != 2 && state != 2) {
            if (DataSource* master = source->Master()) {
                if (!source->Disabled()) master->WaitCurrentCursor(0, 0);
                source->SyncCursorState();
            }
            if (state != 2) {
                source->AddRefreshText(RefreshReasonDate(RefreshReasonClock()()) + " RowsetRefreshFailed(" +
                                       std::to_string(kind) + "): incomplete rowset state");
                return;
            }
        }
        source->RefreshCursor(kind, 0);
        // Raised even if the refresh brings the same ids, so that the host sees a new change
        // number.
        ++id_list_change_no;
    });
}

// The answer is the reference count after the list was handed out, with one reference belonging to
// the caller; 0 means no list was made.
int32_t Rowset::CreateRowList(kiv::IRowList** list) noexcept {
    if (!list) return 0;
    *list = nullptr;
    try {
        auto* made = new DbRowList(*this);
        *list = made;
        return static_cast<int32_t>(made->AddRef());
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return 0;
    }
}

// Called after the rowset's own edits of the cursor. SyncWithCursor compares this number with the
// cursor's, so without the copy it would take the rowset's own edit for a foreign one and rebuild
// the list, losing the request marks behind the first difference.
void Rowset::TakeCursorChangeNo(CachedCursor& cursor) {
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetChangeNo");
    cursor_change_no = cursor.change_no;
}

// The wait is skipped only when the source and its master, if it has one, are both in source state
// 0.
void Rowset::WaitForSourceCursor() {
    DataSource* master = source->Master();
    if (source->State() != 0 || (master && master->State() != 0)) source->WaitCurrentCursor(0, 0);
}

void Rowset::Clear() noexcept {
    hand_edited = true;
    RunReported([&] {
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
            cursor->Clear(CachedCursor::COMPLETE, false);
            TakeCursorChangeNo(*cursor);
        }
        current_row_index = -1;
        // The position is forgotten along with the rows. The index of -1 and the NaN id both keep
        // RestorePosition from matching it to a row that is loaded later.
        saved_position = {-1, std::numeric_limits<double>::quiet_NaN()};
        index_map_built_ = false;
        rows.Resize(0);
        ++id_list_change_no;
        Notify(3);
    });
}

// Adds a row known by its id to the end of the list. An id already listed is left where it is and
// is no error. For a virtual cache the row must be found in the caches, with the given rowset's
// source as a place to look.
void Rowset::AddRowFromCache(double id, kiv::IDbRowset* from, kiv::IError** error) noexcept {
    hand_edited = true;
    try {
        // Loads with exceptions passed on, so that a failed load ends in the caller's error and
        // not in the asynchronous list.
        if (source->IsVirtualSource()) EnsureLoaded(false);
        WaitForSourceCursor();
        if (IndexOf(id) >= 0) return;
        RowsCache* cache = source->GetRowsCache();
        // LoadRecords never fetches for a virtual cache, so an id that no cache knows could not be
        // shown later; it is refused before the list is touched.
        if (cache && cache->IsVirtual()) {
            auto* other = dynamic_cast<Rowset*>(from);
            if (!source->FindRowInCaches(id, other ? other->source : nullptr)) {
                SetErrorOut(error, kCannotAddRow, nullptr, kRowNotInCache);
                return;
            }
        }
        // Taken before the append, so it is the place the new entry gets, and the cursor receives
        // the row at that same index.
        const int32_t index = rows.Count();
        rows.Append(id);
        ++id_list_change_no;
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
            cursor->InsertRow(id, index);
            TakeCursorChangeNo(*cursor);
        }
        // The first row of a list without a current one becomes current. This is the only case
        // that sends a notice from here; an append behind an existing current row is seen through
        // the change number.
        if (current_row_index < 0) {
            current_row_index = 0;
            SaveCurrentPosition();
            Notify(3);
        }
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Rowset::RemoveRowAt(int32_t index) noexcept {
    hand_edited = true;
    if (!ValidIndex(index)) return;
    RunReported([&] {
        // Read before the entry goes, because the cursor needs both the id and the old index.
        const double id = rows[index].row_id;
        index_map_built_ = false;
        rows.RemoveAt(index);
        ++id_list_change_no;
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
            cursor->RemoveRow(id, index);
            TakeCursorChangeNo(*cursor);
        }
        // A row removed behind the current one does not move it, so no notice is sent: with the
        // current index at 2, removing index 5 ends here.
        if (current_row_index < index) return;
        // The current index fell off the end. With five rows and index 4 current, removing index 4
        // leaves four rows and the current index becomes 3. When the list is now empty the index
        // is -1 and the saved id NaN.
        if (current_row_index >= rows.Count()) {
            current_row_index = rows.Count() - 1;
            const RowEntry* last = GetCurrentRowItem();
            saved_position = {current_row_index, last ? last->row_id : std::numeric_limits<double>::quiet_NaN()};
            if (last && last->requested) seen_position = saved_position;
        }
        Notify(3);
    });
}

bool Rowset::LoadAsync() noexcept {
    // The override applies to this one load. It is taken back after the catch, so an exception in
    // the load does not leave it set for later ones.
    source->SetSyncLoadOverride(true);
    bool loaded = false;
    try {
        loaded = source->EnsureLoaded();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
    source->SetSyncLoadOverride(false);
    return loaded;
}

// Reads the referenced ids from rows that are already loaded and posts a reload of those records
// to the cache of the referenced table. It is a help only: a missing field, table or cache ends it
// quietly, and no row content is fetched for its sake.
void Rowset::PrefetchLinkedRecords(int32_t fieldId) noexcept {
    RunReported([&] {
        kiv::IDbRowsetMetadata* metadata = source->Metadata();
        if (!metadata) return;
        int32_t index = -1;
        metadata->IndexOfFieldID(fieldId, index);
        if (index < 0) return;
        double tableId = 0;
        metadata->GetReferenceTableID(index, tableId);
        if (tableId == 0) return;
        // The list is walked below, so the cursor is waited for first; the cache is asked for
        // after the wait.
        source->WaitCurrentCursor(0, 0);
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return;
        // The rows the cache holds, in list order; a run of rows naming one record names it once.
        std::vector<double> ids;
        for (int32_t i = 0; i < rows.Count(); ++i) {
            if (!cache->IsRecordContentLoaded(rows[i].row_id)) continue;
            RowRef row = cache->GetRow(rows[i].row_id);
            double value = 0;
            bool isNull = true;
            if (!row || !row->GetDouble(index, value, isNull) || isNull) continue;
            // Only the previous value is compared, so a repeat that comes later is kept: 7, 7, 9,
            // 7 gives 7, 9, 7.
            if (ids.empty() || ids.back() != value) ids.push_back(value);
        }
        if (ids.empty()) return;
        const auto referenced = kiv::ComPtr<TableMetadata>::Attach(new TableMetadata);
        kiv::IError* error = nullptr;
        if (!referenced->Load(ContentCacheOf(CurrentRequestRoute()), tableId, &error)) {
            // The error is owned here and dropped, because failing to prefetch must not show as a
            // failure to the host.
            if (error) error->Release();
            return;
        }
        RowsCache* target = nullptr;
        // A table with client calculations is served only by the cache of a directory source that
        // depends on this one. Other tables use the datamodel tree's shared cache, found by table,
        // database and owner.
        if (referenced->HasClientCalculations()) {
            target = DirectoryRowsCache(fieldId, tableId);
        } else {
            RowsCacheSettings settings;
            settings.tableId = tableId;
            settings.databaseId = referenced->DatabaseId();
            settings.ownerId = source->GetDatamodel().OwnerNodeId();
            settings.ownerNumber = source->OrgUid();
            target = DatamodelCommitCaches::TreeRowsCaches(source->GetDatamodel()).GetRowsCache(settings);
        }
        if (target) target->PostReloadRecords(ids);
    });
}

// Both the table and the link field must agree, which tells apart two directories over the same
// table that hang on different fields. Nil when no dependant fits, and PrefetchLinkedRecords then
// posts nothing.
RowsCache* Rowset::DirectoryRowsCache(int32_t linkFieldId, double tableId) {
    for (DataSource* dependant : source->Dependants()) {
        kiv::ComPtr<kiv::IDbDirectory> directory;
        if (dependant->BasedTableId() != tableId ||
            dependant->QueryInterface(kiv::IDbDirectory::IID, reinterpret_cast<void**>(directory.Put())) != kiv::S_OK)
            continue;
        int32_t link = 0;
        directory->GetLinkFieldId(link);
        if (link == linkFieldId) return dependant->GetRowsCache();
    }
    return nullptr;
}

// Takes the row out of the cursor, and the list follows through SyncWithCursor. The rows cache is
// not asked to delete the record, in contrast to DeleteRow. True only if the cursor gave the row
// up and the list changed.
bool Rowset::RemoveRow(kiv::IDbRow* row) noexcept {
    try {
        Row* object = RowObjectOf(row);
        CachedCursor* cursor = source->GetCurrentCachedCursor();
        if (!object || !cursor) return false;
        bool removed = false;
        {
            // The lock covers the lookup and the removal together, so the index cannot go stale
            // between them. The block ends before SyncWithCursor, which takes the same mutex
            // itself.
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::RemoveRow");
            removed = cursor->DeleteRow(cursor->IndexOf(object->Id()));
        }
        if (!removed || !SyncWithCursor(*cursor)) return false;
        Notify(3);
        return true;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

// Refused for links 1 to 4. Otherwise the row enters the cursor and the list, is initialised, and
// is then put in its sorted place. Without a current cursor the row is only initialised, and the
// answer is still true.
bool Rowset::IncludeRow(kiv::IDbRow* row) noexcept {
    const int32_t link = source->GetLink();
    if (link >= 1 && link <= 4) return false;
    try {
        Row* object = RowObjectOf(row);
        if (!object) return false;
        CachedCursor* cursor = source->GetCurrentCachedCursor();
        if (cursor) {
            cursor->AddRow(object->Id());
            SyncWithCursor(*cursor);
        }
        source->InitNewRow(row, 0, nullptr);
        // Done after InitNewRow, so that the sort works with the values the row was given there.
        // The index is looked up at this moment, since the row may have moved.
        if (cursor) source->ApplyLocalSort(1, cursor->IndexOf(object->Id()));
        return true;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

void Rowset::PackRows(kiv::IRowList* list, kiv::TRowsetPackRecordParams* params, std::vector<uint8_t>& bytes,
                      kiv::IGetPackedRowsCallback* callback, kiv::IError** error) noexcept {
    // A nil list stands for all rows in list order, and a list of this library gives its own
    // order. A list of another class leaves the ids empty, so the result then holds the field list
    // alone.
    try {
        auto* metadata = dynamic_cast<RowsetMetadata*>(source->Metadata());
        if (!metadata) {
            SetErrorOut(error, "Упаковка записей невозможна: нет метаданных источника", nullptr, nullptr);
            return;
        }
        const RowPacker packer(*metadata, params);
        std::vector<double> ids;
        if (!list)
            GetRowIds(ids);
        else if (DbRowList* own = DbRowList::Of(list))
            ids = own->OrderedIds();
        adt::CompressedMemoryTaggedWriter out;
        packer.WriteFieldList(out);
        RowsCache* cache = source->GetRowsCache();
        const auto total = static_cast<int32_t>(ids.size());
        for (int32_t i = 0; i < total; ++i) {
            // The callback can stop the work by answering false. The output bytes are then left as
            // the caller passed them, because they are assigned only at the very end.
            if (callback && !callback->Progress(i, total)) return;
            const double id = ids[static_cast<size_t>(i)];
            RowRef row = cache ? cache->GetRow(id) : RowRef();
            // Rows the cache does not hold are left out without an error, and no load is started
            // for them.
            if (!row) continue;
            row->SetDataSource(source->RowSource());
            packer.WriteRow(*row.Get(), id, out);
        }
        // The writer compresses, and the data must be finished before its bytes and size are read,
        // or the end of the stream would be missing.
        out.Finish();
        AssignHostBytes(bytes, out.CompressedData(), out.CompressedSize());
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// The new source is initialised and its cursor refreshed only after ReplaceWith has succeeded;
// when it answers false the rowset is left at that point, with the error parameter already passed
// to it.
void Rowset::ReplaceSource(kiv::IDbRowset* other, bool flag, kiv::IError** error) noexcept {
    auto* from = dynamic_cast<Rowset*>(other);
    if (!from) return;
    try {
        if (!source->ReplaceWith(*from->source, flag, error)) return;
        source->InitDataSource();
        source->RefreshCursor(0, 0);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// Compares the cache's change number with the one noted when the list became complete. It is read
// again after the refresh, so changes the refresh itself brought do not start another one at the
// next call.
void Rowset::RefreshIfChanged() noexcept {
    if (state != 2) return;
    if (GetCacheChangeNo() != lastUpdateChengeNo) Refresh(4);
    lastUpdateChengeNo = GetCacheChangeNo();
}

// ---------------------------------------------------------------------------------------------
// Filters

void Rowset::SetFilter(const std::vector<uint8_t>& bytes) noexcept {
    RunReported([&] {
        // Only stores the bytes; no cursor is selected and no notice is sent here. The active
        // local filter is switched off first, because the buffer is shared with it.
        source->SetLocalFilterActive(false);
        source->LocalFilterBuffer().Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
}

void Rowset::ClearFilter() noexcept {
    // Without an active filter, a host or stored bytes there is nothing to undo, so neither the
    // cursor nor the removal count is touched.
    if (!source->LocalFilterActive() && !source->FilterHost() && source->LocalFilterBytes().Size() == 0) return;
    RunReported([&] {
        // Remembers the row before the list is replaced, so that it can be found again by its id
        // in the unfiltered list.
        if (ValidIndex(current_row_index)) SavePosition(current_row_index);
        const bool hadBytes = source->LocalFilterBytes().Size() > 0;
        // Switch, bytes and host are all cleared before AssignCursor runs, because it reads them
        // to decide whether the filter on the cursor has to be removed.
        source->SetLocalFilterActive(false);
        source->LocalFilterBuffer().SetSize(0);
        source->SetFilterHost(nullptr);
        // The cursor key holds the filter bytes: another cursor is selected without them.
        if (hadBytes) source->Open();
        source->WaitCurrentCursor(0, 0);
        {
            CachedCursorLock lock(source->GetCurrentCachedCursor());
            if (lock.Cursor()) {
                AssignCursor(*lock.Cursor(), false);
                // The notice is sent only if filter bytes were stored. The removal count below
                // rises in either case.
                if (hadBytes) Notify(3);
            }
        }
        ++removal_count;
    });
}

void Rowset::SetLocalFilter(kiv::IRowIDArray* ids, const std::vector<uint8_t>& bytes,
                            kiv::ILocalDataFilterHost* host) noexcept {
    RunReported([&] {
        // The same host with the same bytes, while the filter is active, means nothing to do. The
        // sizes are compared first, so the byte comparison never reads past either block, and it
        // is skipped when both are empty.
        const adt::MemoryBuffer& held = source->LocalFilterBytes();
        if (source->LocalFilterActive() && source->FilterHost() == host && held.Size() == bytes.size() &&
            (bytes.empty() || std::memcmp(held.Data(), bytes.data(), bytes.size()) == 0))
            return;
        // The old filter is taken off before the wait, so the cursor that is waited for is not
        // chosen or filled under it.
        source->SetLocalFilterActive(false);
        source->LocalFilterBuffer().SetSize(0);
        source->SetFilterHost(nullptr);
        source->WaitCurrentCursor(0, 0);
        source->SetLocalFilterActive(true);
        source->SetFilterHost(host);
        CachedCursorLock lock(source->GetCurrentCachedCursor());
        CachedCursor* cursor = lock.Cursor();
        if (!cursor) return;
        // Stored only now that the cursor is locked. The filter bytes belong to the cursor's key,
        // so storing them before the wait could have led the source to another cursor.
        source->LocalFilterBuffer().Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The cursor gets the same host and bytes the source holds. AssignCursor compares the two
        // and asks the host to filter again only if they differ.
        cursor->SetLocalFilter(host, bytes.data(), bytes.size(), ids);
        AssignCursor(*cursor, false);
        Notify(3);
    });
}

// The host parameter works both ways: what the caller passes in is released and the current host
// is returned with a reference. The new one is counted before the old one is released, and nothing
// happens when both are the same object.
bool Rowset::GetLocalFilter(std::vector<uint8_t>& bytes, kiv::ILocalDataFilterHost*& host) noexcept {
    if (!source->LocalFilterActive()) return false;
    const adt::MemoryBuffer& held = source->LocalFilterBytes();
    AssignHostBytes(bytes, held.Data(), held.Size());
    kiv::ILocalDataFilterHost* current = source->FilterHost();
    if (host != current) {
        if (current) current->AddRef();
        if (host) host->Release();
        host = current;
    }
    return true;
}

void Rowset::ClearFilterAndReset() noexcept {
    ClearFilter();
    RunReported([&] { source->ResetSearchState(); });
}

void Rowset::CreateRowIDArray(kiv::IRowIDArray** array) noexcept {
    if (!array) return;
    *array = nullptr;
    try {
        auto* made = new RowIDArray();
        made->AddRef();
        *array = made;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// Only the host in use can detach itself. The cursor is not touched here; the next AssignCursor
// finds a filter on the cursor but none active on the source and removes it then.
void Rowset::DetachFilterHost(kiv::ILocalDataFilterHost* host) noexcept {
    if (!host || host != source->FilterHost()) return;
    source->SetLocalFilterActive(false);
    source->SetFilterHost(nullptr);
}

void Rowset::EnableFilter(bool enabled) noexcept {
    RunReported([&] {
        // The source's own switch is changed only while no local filter is active; with one
        // active, just the cursor's flag is set.
        if (!source->LocalFilterActive()) {
            source->SetFilterDisabled(!enabled);
            source->WaitCurrentCursor(0, 0);
        }
        CachedCursorLock lock(source->GetCurrentCachedCursor());
        CachedCursor* cursor = lock.Cursor();
        if (!cursor) return;
        {
            // The lock covers the flag alone and ends before AssignCursor, which takes the same
            // mutex and may call the filter host after leaving it.
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::SetFilterDisabled");
            cursor->filter_disabled = !enabled;
        }
        AssignCursor(*cursor, false);
    });
}

// Tells whether the bound cursor was sorted under a filter or an order other than the source has
// now. Without any sort, or without a bound cursor, the answer is false.
bool Rowset::IsCursorStale() noexcept {
    if (source->Disabled()) return false;
    const bool byGetter = !source->ValueGetterSort().items.empty();
    if (!byGetter && source->SortFieldList().empty()) return false;
    CachedCursorList* list = source->CursorList();
    if (!list || cursor_id == 0) return false;
    // Held until the return, because the cursor is found in the list and its sort fields and bytes
    // are then read, all of which other threads can change.
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursorByID");
    CachedCursor* cursor = list->FindCursorByID(cursor_id);
    if (!cursor) return false;
    const adt::MemoryBuffer& bytes = source->LocalFilterBytes();
    // An empty mark means no filter bytes were noted for the sort, and this test is passed over.
    // The size test comes first, so the comparison runs only on blocks of equal length.
    if (!cursor->sorted_filter.empty() && (cursor->sorted_filter.size() != bytes.Size() ||
                                           std::memcmp(cursor->sorted_filter.data(), bytes.Data(), bytes.Size()) != 0))
        return true;
    // Stale in both branches means sorted under an order other than the source's.
    if (byGetter) return !SameGetterSort(source->ValueGetterSort(), cursor->getter_sort);
    return !cursor->sort_fields.Equals(source->SortFieldList());
}

// Needs a running transaction, and that is the one refusal that sets the error. A row missing from
// the cache gives false without an error text, and no load is started.
bool Rowset::GetRowForEdit(double id, kiv::IDbRow** row, kiv::IError** error) noexcept {
    if (row) *row = nullptr;
    try {
        if (!source->GetDatamodel().InTransaction()) {
            SetErrorOut(error, kNoTransaction, nullptr, nullptr);
            return false;
        }
        RowsCache* cache = source->GetRowsCache();
        RowRef found = cache ? cache->GetRow(id) : RowRef();
        if (!found || !row) return false;
        found->SetDataSource(source->RowSource());
        // The host gets a shell around the cached row, with one reference that it must release.
        RowShell* shell = RowShell::Make(source->RowSource(), found.Get());
        if (!shell) return false;
        shell->AddRef();
        *row = shell;
        return true;
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

void Rowset::GetBlobValueDescriptor(kiv::IRowList* list, std::vector<uint8_t>& bytes,
                                    kiv::IGetPackedRowsCallback* progress, kiv::IError** error) noexcept {
    try {
        auto* metadata = dynamic_cast<RowsetMetadata*>(source->Metadata());
        RowsCache* cache = source->GetRowsCache();
        if (!metadata || !cache) {
            SetErrorOut(error, "Описание данных невозможно: нет метаданных или кеша записей источника", nullptr,
                        nullptr);
            return;
        }
        std::vector<double> ids;
        // Both a nil list and an empty one mean all rows of the rowset here. PackRows differs: an
        // empty list there packs no rows.
        if (list && list->GetCount() > 0) {
            ids.resize(static_cast<size_t>(list->GetCount()));
            for (int32_t i = 0; i < list->GetCount(); ++i) list->GetID(i, ids[static_cast<size_t>(i)]);
        } else {
            GetRowIds(ids);
        }
        CachedCursor* cursor = source->GetCurrentCachedCursor();
        // Row ids go into the description only for a cursor whose records are not virtual and a
        // table whose key is not text.
        const bool withRowIds = cursor && !cursor->virtual_records.load() && !metadata->TextKey();
        BlobValueDescriptor descriptor(*metadata, withRowIds, source->BasedTableId());
        const auto total = static_cast<int32_t>(ids.size());
        for (int32_t done = 0; done < total;) {
            const double id = ids[static_cast<size_t>(done)];
            // Contents are fetched one record at a time, just before each is described. A virtual
            // cache has nothing to fetch from, so its rows are taken as they are.
            if (!cache->IsRecordContentLoaded(id) && !cache->IsVirtual()) LoadRecords(*cache, {id});
            RowRef row = cache->GetRow(id);
            if (row) row->SetDataSource(source->RowSource());
            // The row may be nil when the cache has none; the id is passed along with it. A false
            // answer stops the work with the output bytes unassigned.
            if (!descriptor.AddRow(row.Get(), id, error)) return;
            ++done;
            // Reports rows already finished, so the last call says total of total. The callback's
            // answer is not used, so it cannot stop the work as it can in PackRows.
            if (progress) progress->Progress(done, total);
        }
        adt::String caption;
        source->GetCaption(caption);
        const std::string out = descriptor.Finish(std::string(caption.c_str(), caption.Length()));
        AssignHostBytes(bytes, out.data(), static_cast<uint32_t>(out.size()));
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Rowset::NewRowID(double& id, kiv::IError** error) noexcept {
    // 0 is the answer in case of failure; AppendRow also uses 0 for "no id given".
    id = 0;
    try {
        RowsCache* cache = source->GetRowsCache();
        if (!cache) {
            SetErrorOut(error, "Нет кеша записей источника", nullptr, nullptr);
            return;
        }
        id = cache->NewRowID(*source, error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Rowset::GetCursor(kiv::IDbCursor** cursor, void*) noexcept {
    if (!cursor) return;
    *cursor = nullptr;
    try {
        // The wait comes first, since it may bring another cursor, and the handle is made for the
        // one that is current afterwards. No cursor gives nil.
        source->WaitCurrentCursor(0, 0);
        CachedCursor* current = source->GetCurrentCachedCursor();
        if (!current) return;
        auto* handle = new DbCursor(*this, *source, *current);
        handle->AddRef();
        *cursor = handle;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// Empties the list and marks the source for a new selection, but only if there is no cursor or the
// cursor has been cleared. A cursor in any other state leaves the rowset as it is.
void Rowset::Invalidate() noexcept {
    EnsureLoaded(true);
    RunReported([&] {
        CachedCursor* cursor = source->GetCursor();
        if (cursor) {
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetState");
            if (cursor->state != CachedCursor::CLEARED) return;
        }
        source->MarkToSelect();
        // State 1 drops the cursor binding and the rows, so the next access loads them again.
        SetState(1);
    });
}

// ---------------------------------------------------------------------------------------------
// Rows by index

void Rowset::EnsureLoaded(bool report) {
    // Two ways to treat a failed load. With false the exception reaches the caller, who turns it
    // into its error parameter; with true it goes to the asynchronous error list with a
    // description of the rowset, and the caller continues with whatever rows there are.
    if (!report) {
        source->EnsureLoaded();
        return;
    }
    try {
        source->EnsureLoaded();
    } catch (const std::exception& e) {
        // Building the text can throw as well. The noexcept methods call this without a try of
        // their own, and an exception leaving them would end the process.
        try {
            adt::StringBuilder text;
            text.Append(e.what()).Append("\r\n");
            Describe(text);
            adt::AppendExceptionText(e, text);
            AsyncErrors().Add(text.c_str());
        } catch (const std::exception& inner) {
            ReportAsyncException(inner);
        }
    }
}

bool Rowset::CacheLoadable(RowsCache* cache) const noexcept { return cache && !cache->IsVirtual(); }

void Rowset::LoadRecords(RowsCache& cache, const std::vector<double>& ids) {
    // A virtual cache is passed over silently. Callers may therefore mark rows as requested and
    // call this without asking what kind of cache they have.
    if (ids.empty() || !CacheLoadable(&cache)) return;
    cache.LoadRecords(ids, 0, RequesterOf(*source));
}

// Counts the access on the source at each call, but writes a log entry only while the request log
// is active.
void Rowset::LogRowAccess() {
    source->CountAccess();
    RequestLog& log = TheRequestLog();
    if (log.Active())
        log.AddAccessLog({source->GetDatamodel().GetId(), source->OrgUid(), source->Uid(), source->BasedTableId()});
}

// Passes the id of the wanted row, or 0 for an index outside the list, so the source knows what is
// waited for. The list may be different afterwards, so callers must check the index again and not
// rely on an earlier test.
void Rowset::BeginRowAccess(int32_t index, uint32_t waitMs) {
    LogRowAccess();
    source->WaitCurrentCursor(ValidIndex(index) ? rows[index].row_id : 0, waitMs);
}

// Common last step of GetRow and TryGetRow. The index must already be valid. False means the cache
// had no such row, and then neither the row nor the info is written.
bool Rowset::HandOut(RowsCache& cache, int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) {
    // A copy and not a reference, so the id stays usable even if the list is changed while the
    // cache is asked.
    const RowEntry entry = rows[index];
    RowRef found = cache.GetRow(entry.row_id);
    if (!found) return false;
    // The row is bound to this source on each hand-out, before the shell is made for it.
    found->SetDataSource(source->RowSource());
    if (info) {
        *info = {};
        info->index = index;
        info->flags = static_cast<uint32_t>(found->ChangeState());
        info->id = entry.row_id;
    }
    RowShell* shell = RowShell::Make(source->RowSource(), found.Get());
    if (!shell) return false;
    shell->AddRef();
    *row = shell;
    return true;
}

// Returns the row with its content, loading it first if nobody asked for it yet. Neighbouring rows
// are loaded in the same request, so scrolling through a list does not cost one request per row.
bool Rowset::GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    if (!row) return false;
    *row = nullptr;
    try {
        BeginRowAccess(index, 0);
        if (!ValidIndex(index)) return false;
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return false;
        if (!rows[index].requested) {
            std::vector<double> ids;
            // The cursor brought no contents and the source loads synchronously, so all rows not
            // yet requested are fetched in one go. Otherwise only a window around the index is.
            if (cursor_content_loaded == 0 && source->IsSynchronousLoad()) {
                for (int32_t i = 0; i < rows.Count(); ++i) {
                    if (rows[i].requested) continue;
                    rows[i].requested = true;
                    ids.push_back(rows[i].row_id);
                }
            } else {
                // Marked before the load, so the row is not collected a second time by the window
                // walk. If the cache already has the content, marking is all that is needed.
                rows[index].requested = true;
                if (cache->NeedsRecordContent(rows[index].row_id)) {
                    ids.push_back(rows[index].row_id);
                    CollectRowsToLoad(index, ids);
                }
            }
            LoadRecords(*cache, ids);
        }
        return HandOut(*cache, index, row, info);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

// A variant of GetRow for polling. 1 means the row is not there yet and the call should be
// repeated; 2 is a final answer, with the row if it was found and nil if it was not.
int32_t Rowset::TryGetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    if (!row) return 2;
    *row = nullptr;
    try {
        BeginRowAccess(index, kTryWaitMs);
        RowsCache* cache = source->GetRowsCache();
        if (ValidIndex(index) && cache) {
            RowEntry& entry = rows[index];
            if (!entry.requested) {
                entry.requested = cache->IsRecordContentLoaded(entry.row_id);
                if (!entry.requested) {
                    // The cache knows that this record does not exist, so asking again would be
                    // pointless: final answer, no row.
                    if (cache->IsRecordAbsent(entry.row_id)) return 2;
                    // The pending mark makes sure the reload is posted once, however often the
                    // host polls this row.
                    if (!entry.pending) {
                        entry.pending = true;
                        std::vector<double> ids{entry.row_id};
                        CollectRowsToLoad(index, ids);
                        cache->PostReloadRecords(ids);
                    }
                    return 1;
                }
            }
            // The content has arrived, so the mark is taken back; a later invalidation can then
            // post a new request.
            rows[index].pending = false;
            if (HandOut(*cache, index, row, info)) return 2;
        }
        // Reached with an index outside the list, without a cache or with a row not found. While
        // the list is still incomplete the row may yet come; in state 2 it will not.
        return state == 2 ? 2 : 1;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return 2;
    }
}

bool Rowset::GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    if (!row) return false;
    *row = nullptr;
    kiv::TRowInfo current;
    GetCurrentRowInfo(current);
    // Filled in before the row is fetched, so the caller learns the position and id even if the
    // row itself cannot be delivered. With no current row the index is -1 and GetRow answers
    // false.
    if (info) *info = current;
    return GetRow(current.index, row, info);
}

void Rowset::GetCurrentRowInfo(kiv::TRowInfo& info) noexcept {
    info = {};
    try {
        // An incomplete list may not have its current row yet, so the load is given a chance
        // first.
        if (state != 2) EnsureLoaded(true);
        info.index = current_row_index;
        if (ValidIndex(current_row_index)) info.id = rows[current_row_index].row_id;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        info = {};
    }
}

// Adds rows near the index, first the ones after it, then the ones before it. If the caller starts
// with 1 id at index 100 of 1000 and nothing is requested, rows 101 to 154 are added, which makes
// 55 ids, and the walk ends. At index 990 it takes 991 to 999 and then 989 down to 945.
void Rowset::CollectRowsToLoad(int32_t index, std::vector<double>& ids) {
    const auto take = [&](int32_t i) {
        // A row already requested is not taken but still counts as looked at, so the walk stays
        // short even when everything around is loaded.
        if (rows[i].requested) return false;
        rows[i].requested = true;
        ids.push_back(rows[i].row_id);
        return ids.size() > kWindowFull;
    };
    for (int32_t i = index + 1, looked = 0; i < rows.Count() && looked < kWindowLook; ++i, ++looked)
        if (take(i)) return;
    for (int32_t i = index - 1, looked = 0; i >= 0 && looked < kWindowLook; --i, ++looked)
        if (take(i)) return;
}

// Gathers a batch for a lookup, going forward from the index and then backward. The set is the
// caller's, so ids it already holds are not gathered again.
void Rowset::CollectRowsForLookup(int32_t index, std::vector<double>& ids, RowIDSet& idSet) {
    bool marked = false;
    for (int32_t i = std::max(index, 0); i < rows.Count() && ids.size() < kLookupBatch; ++i) {
        // Only the forward part marks rows as requested; the backward part just adds ids.
        if (!rows[i].requested) {
            rows[i].requested = true;
            marked = true;
        }
        if (idSet.Add(rows[i].row_id)) ids.push_back(rows[i].row_id);
    }
    for (int32_t i = std::min(index, rows.Count()) - 1; i >= 0 && ids.size() < kLookupBatch; --i)
        if (idSet.Add(rows[i].row_id)) ids.push_back(rows[i].row_id);
    RowsCache* cache = source->GetRowsCache();
    // If nothing was newly marked going forward, no load is started.
    if (marked && cache) LoadRecords(*cache, ids);
}

void Rowset::LoadAllRowContents() {
    RowsCache* cache = source->GetRowsCache();
    if (!cache) return;
    std::vector<double> ids;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        // Asks the cache and not the requested mark, because the mark only says that the content
        // was asked for once, not that it is there.
        if (cache->IsRecordContentLoaded(rows[i].row_id)) continue;
        rows[i].requested = true;
        ids.push_back(rows[i].row_id);
    }
    LoadRecords(*cache, ids);
}

// Looks for the first row at or after the start that matches the key, loading contents as it goes.
// With nothing requested and a match at row 40, it loads rows 0 to 29, then 30 to 59, and stops.
// Keys of another class and failures give -1; a negative start counts as 0.
int32_t Rowset::IndexOfKey(kiv::IDbRowKey* key, int32_t startIndex) noexcept {
    auto* rowKey = dynamic_cast<RowKey*>(key);
    if (!rowKey) return -1;
    try {
        source->WaitCurrentCursor(0, 0);
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return -1;
        for (int32_t index = std::max(startIndex, 0); index < rows.Count(); ++index) {
            if (!rows[index].requested) {
                std::vector<double> ids;
                const int32_t end = std::min(index + kKeySearchStep, rows.Count());
                for (int32_t i = index; i < end; ++i) {
                    if (rows[i].requested) continue;
                    rows[i].requested = true;
                    ids.push_back(rows[i].row_id);
                }
                LoadRecords(*cache, ids);
            }
            // A row the cache still lacks after the load is skipped and the search goes on.
            RowRef row = cache->GetRow(rows[index].row_id);
            if (row && rowKey->Matches(*row.Get())) return index;
        }
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
    return -1;
}

void Rowset::CheckIndexMap() {
    // Two signs tell that the map is outdated: the flag, cleared by methods that move entries, and
    // the list's change number. Either is enough, since some methods only raise the number, and
    // others clear the flag before they raise it.
    if (index_map_built_ && index_map_change_no_ == id_list_change_no) return;
    index_map_.Build(static_cast<uint32_t>(rows.Count()), IdAt());
    index_map_change_no_ = id_list_change_no;
    index_map_built_ = true;
}

int32_t Rowset::IndexOf(double id) noexcept {
    // Short lists are searched from the end, so of two equal ids the later one is found. From 64
    // rows on the map is used.
    if (rows.Count() < kIndexMapFrom) {
        for (int32_t i = rows.Count() - 1; i >= 0; --i)
            if (SameId(rows[i].row_id, id)) return i;
        return -1;
    }
    try {
        CheckIndexMap();
    } catch (const std::exception&) {
        index_map_built_ = false;
        for (int32_t i = rows.Count() - 1; i >= 0; --i)
            if (SameId(rows[i].row_id, id)) return i;
        return -1;
    }
    const uint32_t at = index_map_.Find(id, IdAt());
    return at == adt::PositionIndex::kNone ? -1 : static_cast<int32_t>(at);
}

// Never starts a load: a row whose content is not there reports 0. The row's own state comes
// first, and only without one does a modified tracked file count as a change.
int32_t Rowset::GetRowChangeState(int32_t index) noexcept {
    try {
        LogRowAccess();
        if (!ValidIndex(index)) return 0;
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return 0;
        const RowEntry entry = rows[index];
        if (!entry.requested && !cache->IsRecordContentLoaded(entry.row_id)) return 0;
        RowRef row = cache->GetRow(entry.row_id);
        if (!row) return 0;
        const int32_t changeState = row->ChangeState();
        // Either of the two lowest bits is an answer in itself. A state of 4 has neither, so it
        // goes on to the file check and ends as 0 or 1.
        if (changeState & 3) return changeState;
        Datamodel& datamodel = source->GetDatamodel();
        if (!datamodel.HasChangedTrackedFiles()) return 0;
        return TrackingFilesThread::Instance().HasModifiedFile(datamodel.GetId(), source->Uid(), entry.row_id) ? 1 : 0;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The current row

void Rowset::Notify(int32_t kind) { source->Notify(kind, 0); }

// Makes the row at the index current and notifies with kind 3. An index outside the list leaves no
// current row.
void Rowset::SetCurrentRow(int32_t index, kiv::IError** error) noexcept {
    try {
        if (state != 2 && source->IsSynchronousLoad()) source->WaitCurrentCursor(0, 0);
        // Saved before the load on purpose: when the load completes, RestoreAfterLoad takes the
        // wanted position from here.
        SavePosition(index);
        if (state != 2) {
            const int32_t before = current_row_index;
            EnsureLoaded(false);
            // There was no current row, so the one the load has restored is the result. Setting
            // the index once more would undo a row that was found by its id at another place.
            if (before == -1) {
                if (ValidIndex(current_row_index)) Notify(3);
                return;
            }
        }
        if (index == current_row_index) return;
        // An index that GoToRow kept for later takes the place of the one asked for, once.
        TakePreferredIndex(index);
        current_row_index = ValidIndex(index) ? index : -1;
        Notify(3);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Rowset::SetCurrentRowByID(double id, kiv::IError** error) noexcept {
    try {
        if (state != 2 && source->IsSynchronousLoad()) source->WaitCurrentCursor(id, 0);
        // Checked before the load, so selecting the row that is already current costs nothing and
        // sends no notice.
        if (const RowEntry* current = GetCurrentRowItem(); current && SameId(current->row_id, id)) return;
        if (state != 2) EnsureLoaded(false);
        const int32_t index = IndexOf(id);
        // An id that is not in the list leaves the current row as it is and sets no error.
        if (index >= 0) SetCurrentRow(index, error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Rowset::GoToRow(int32_t index) {
    // The list is not long enough yet. The index is kept, and the next method that takes the
    // preferred index uses it: after GoToRow(20) with 5 rows, SetCurrentIndex(3) goes to 20 if the
    // list has grown that far.
    if (index >= rows.Count()) {
        preferred_row_index = index;
        return;
    }
    preferred_row_index = -1;
    if (state != 2) EnsureLoaded(true);
    if (index == current_row_index) return;
    current_row_index = ValidIndex(index) ? index : -1;
    Notify(3);
}

// Notifies only if the index really differs after the range check, so going from -1 to an index
// outside the list stays silent.
void Rowset::SetCurrentIndex(int32_t index) {
    if (index == current_row_index) return;
    TakePreferredIndex(index);
    const int32_t before = current_row_index;
    current_row_index = ValidIndex(index) ? index : -1;
    if (current_row_index != before) Notify(3);
}

void Rowset::TakePreferredIndex(int32_t& index) noexcept {
    // -1 stands for "nothing kept". A kept index is used once and then forgotten.
    if (preferred_row_index == -1) return;
    index = preferred_row_index;
    preferred_row_index = -1;
}

// Differs from SetCurrentIndex in that it leaves a kept preferred index alone.
void Rowset::SetCurrentRowIndex(int32_t index) {
    const int32_t before = current_row_index;
    current_row_index = ValidIndex(index) ? index : -1;
    if (current_row_index != before) Notify(3);
}

void Rowset::TakePreferredIndex() {
    // The first row is the default when no index was kept.
    int32_t index = 0;
    TakePreferredIndex(index);
    SetCurrentRowIndex(index);
}

// Changes only the first entry with the old id. Its request marks stay, as it is still the same
// row, but the id map must be built again.
bool Rowset::ReplaceRowId(double oldId, double newId) {
    for (int32_t i = 0; i < rows.Count(); ++i) {
        if (!SameId(rows[i].row_id, oldId)) continue;
        rows[i].row_id = newId;
        index_map_built_ = false;
        ++id_list_change_no;
        return true;
    }
    return false;
}

// The pointer leads into the list itself, so it must not be used after a call that can change the
// list.
const RowEntry* Rowset::GetCurrentRowItem() const noexcept {
    return ValidIndex(current_row_index) ? &rows[current_row_index] : nullptr;
}

bool Rowset::SavePosition(int32_t index) {
    // An index outside the list is still remembered, with an id that matches nothing.
    // RestoreAfterLoad can then fall back on the index alone once the list is longer.
    if (!ValidIndex(index)) {
        saved_position = {index, std::numeric_limits<double>::quiet_NaN()};
        return false;
    }
    saved_position = {index, rows[index].row_id};
    // The second position follows only for rows whose content was requested, so it remembers the
    // last such row while the first may name one that never loaded.
    if (rows[index].requested) seen_position = saved_position;
    return true;
}

void Rowset::SaveCurrentPosition() {
    const RowEntry* current = GetCurrentRowItem();
    saved_position = {current_row_index, current ? current->row_id : std::numeric_limits<double>::quiet_NaN()};
    if (current && current->requested) seen_position = saved_position;
}

bool Rowset::RestorePosition(const Position& position) {
    // A negative index is taken over but answered with false, so the caller goes on to its next
    // choice.
    if (position.index < 0) {
        current_row_index = position.index;
        return false;
    }
    // The cheap case first: the same id at the same index. Otherwise the id is searched for, so a
    // row saved as index 4, id 17 that now stands at 6 makes 6 current. A NaN id never passes this
    // test.
    if (ValidIndex(position.index) && SameId(rows[position.index].row_id, position.row_id)) {
        current_row_index = position.index;
        return true;
    }
    const int32_t found = IndexOf(position.row_id);
    if (found < 0) return false;
    current_row_index = found;
    return true;
}

// Tries the last position, then the last one with requested content, each by id. If both rows are
// gone, the saved index is used as it is: with index 4 in a list of 10, the row now at 4 becomes
// current. Otherwise it is the first row, or -1 in an empty list.
void Rowset::RestoreAfterLoad() {
    if (RestorePosition(saved_position) || RestorePosition(seen_position)) return;
    if (saved_position.index >= 0 && saved_position.index < rows.Count())
        current_row_index = saved_position.index;
    else
        current_row_index = rows.Empty() ? -1 : 0;
}

// Follows the same choices as RestoreAfterLoad, but waits for the cursor while the list is
// incomplete and sends a notice if the row changed.
void Rowset::RestoreCurrentRow() {
    const int32_t before = current_row_index;
    bool restored = false;
    for (const Position* position : {&saved_position, &seen_position}) {
        // There is no id to wait for or to look up, so this position is passed over.
        if (std::isnan(position->row_id)) continue;
        // The wait names the row, and the position is tried after it, when the list may hold more
        // rows.
        if (state != 2) source->WaitCurrentCursor(position->row_id, 0);
        if (RestorePosition(*position)) {
            restored = true;
            break;
        }
    }
    if (!restored) {
        if (state != 2) source->WaitCurrentCursor(0, 0);
        if (saved_position.index >= 0 && saved_position.index < rows.Count())
            current_row_index = saved_position.index;
        else
            current_row_index = rows.Empty() ? -1 : 0;
    }
    if (current_row_index != before) Notify(3);
}

// 0 means that there is no current row; RefreshFromCursor depends on that.
double Rowset::CurrentRowId() {
    const RowEntry* current = GetCurrentRowItem();
    return current ? current->row_id : 0;
}

bool Rowset::SetCurrentRowById(double rowId) {
    const int32_t index = IndexOf(rowId);
    if (index < 0) return false;
    SetCurrentIndex(index);
    return true;
}

void Rowset::ShowOnlyRow(double rowId) {
    // The list is filled before the state is set, because entering state 2 restores the current
    // row from the list as it is then.
    rows.Resize(0);
    rows.Append(rowId);
    ++id_list_change_no;
    SetState(2);
}

void Rowset::GetRowIds(std::vector<double>& ids) {
    ids.clear();
    ids.reserve(static_cast<size_t>(rows.Count()));
    for (int32_t i = 0; i < rows.Count(); ++i) ids.push_back(rows[i].row_id);
}

void Rowset::InvalidateRows() {
    // The ids stay; only the marks go, so the next access asks for the content again. The removal
    // count tells the host that rows it holds are out of date.
    for (int32_t i = 0; i < rows.Count(); ++i) rows[i].requested = rows[i].pending = false;
    ++removal_count;
}

// ---------------------------------------------------------------------------------------------
// Waiting, state slices

void Rowset::WaitLoaded(uint32_t milliseconds) noexcept {
    // The wait grows by one each round and each round counts as its wait plus one, so the loop
    // ends even though the first wait is 0. With a limit of 10 the waits are 0, 1, 2 and 3, and
    // the count goes 1, 3, 6, 10.
    uint32_t spent = 0;
    uint32_t w = 0;
    while (state == 1 && spent < milliseconds) {
        EnsureLoaded(true);
        if (state != 1) return;
        // The event stays signalled until it is reset; without this the next wait would return at
        // once on the old signal.
        if (loaded_event.WaitFor(w)) loaded_event.Reset();
        spent += w + 1;
        ++w;
    }
}

void Rowset::GetStateSlice(kiv::IDbRowsetState** slice) noexcept {
    if (!slice || source->Disabled()) return;
    *slice = nullptr;
    try {
        auto* made = new DataSource::StateSlice(*source);
        made->AddRef();
        // The new slice is attached only while the source is in state 0 and has no slice attached
        // already.
        if (source->State() == 0 && !source->AttachedSlice()) made->Attach();
        *slice = made;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

bool Rowset::KeepPositions(RowsetPositions& positions) {
    // Positions are worth keeping only from a settled rowset: the source in state 0, the list
    // complete, and a current row chosen unless the list is empty. Otherwise nothing is written.
    if (source->State() != 0 || state != 2 || (!rows.Empty() && current_row_index < 0)) return false;
    positions.saved_index = saved_position.index;
    positions.saved_row_id = saved_position.row_id;
    positions.seen_index = seen_position.index;
    positions.seen_row_id = seen_position.row_id;
    positions.id_list_change_no = id_list_change_no;
    positions.was_empty = current_row_index < 0 && rows.Empty();
    return true;
}

// Puts the kept positions in place first and then lets RestoreCurrentRow choose between them.
void Rowset::RestorePositions(const RowsetPositions& positions) {
    saved_position = {positions.saved_index, positions.saved_row_id};
    seen_position = {positions.seen_index, positions.seen_row_id};
    RestoreCurrentRow();
}

void Rowset::SortCursorLocally(CachedCursor& cursor) {
    RowsCache* cache = source->GetRowsCache();
    if (!cache) return;
    DatamodelSortSources sources(source->GetDatamodel());
    SortRows& sortRows = sources.Of(*source).Rows();
    std::vector<double> ids;
    cursor.GetCursorRows(ids);
    // The sort compares field values, so records the cache lacks are loaded before it starts.
    sortRows.LoadMissingRecords(ids);
    LocalSort::SortCursor(cursor, source->Uid(), sources, sortRows,
                          NullSortOrderOf(*cache, source->Settings().nullSortType), false);
}

// Takes the sort items stored on the cursor and not the source's present ones, so the cursor is
// ordered by its own definition.
void Rowset::SortCursorByGetter(CachedCursor& cursor, kiv::ISortValueGetter* getter) {
    RowsCache* cache = source->GetRowsCache();
    if (!cache) return;
    DatamodelSortSources sources(source->GetDatamodel());
    LocalSort::SortCursorByGetter(sources, source->Uid(), cursor, cursor.getter_sort, getter,
                                  NullSortOrderOf(*cache, source->Settings().nullSortType), false);
}

// Moves the one row at the index to its place and does not sort the whole cursor. With a getter
// the values come from it, otherwise from the fields through the datamodel's sort sources.
void Rowset::PlaceCursorRow(CachedCursor& cursor, int32_t index, kiv::ISortValueGetter* getter) {
    RowsCache* cache = source->GetRowsCache();
    if (!cache) return;
    const NullSortOrder nullOrder = NullSortOrderOf(*cache, source->Settings().nullSortType);
    if (getter) {
        CachedCursor::GetterSort items;
        {
            // The items are copied under the mutex and the lock is left before the getter is used,
            // so it is not held while the host's code runs.
            adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetGetterSort");
            items = cursor.getter_sort;
        }
        LocalSort::PlaceRowByGetter(index, cursor, items, getter, nullOrder);
        return;
    }
    DatamodelSortSources sources(source->GetDatamodel());
    SortSource& own = sources.Of(*source);
    LocalSort::PlaceRow(index, cursor, own, own.Rows(), nullOrder);
}

// ---------------------------------------------------------------------------------------------
// The manual row order

bool Rowset::ReadOrderValue(int32_t index, int32_t column, double& value, bool& isNull) {
    // False only if there is no row to read. A row whose field cannot be read as a number counts
    // as a null value, and the answer is still true.
    kiv::IDbRow* row = nullptr;
    if (!GetRow(index, &row, nullptr) || !row) return false;
    const bool read = row->GetDouble(column, value, isNull);
    row->Release();
    if (!read) isNull = true;
    return true;
}

// Reads an order value for calculation. A null means that the column was never numbered, so the
// whole list is numbered and the value is read again; 0 stands in if it is null even then.
bool Rowset::OrderValue(int32_t index, int32_t column, double& value) {
    bool isNull = false;
    if (!ReadOrderValue(index, column, value, isNull)) return false;
    if (!isNull) return true;
    RenumberSortField(column);
    if (!ReadOrderValue(index, column, value, isNull)) return false;
    if (isNull) value = 0;
    return true;
}

// Gives the rows 10, 20, 30 and so on by position. The gaps of ten leave room for values in
// between, so moving one row usually means writing one value. It stops at the first row that
// cannot be fetched.
void Rowset::RenumberSortField(int32_t column) {
    for (int32_t i = 0; i < rows.Count(); ++i) {
        kiv::IDbRow* row = nullptr;
        if (!GetRow(i, &row, nullptr) || !row) break;
        if (Row* object = RowObjectOf(row)) object->SilentSetDouble(column, 10.0 * (i + 1));
        row->Release();
    }
}

// The value for a row between two neighbours: 10 and 20 give 15. At the end of the list only the
// first neighbour exists and its offset is added; without either the result is 0.
double Rowset::ValueBetween(int32_t first, int32_t column, double aboveOnlyFirst, double belowOnlySecond) {
    double a = 0;
    double b = 0;
    const bool hasA = OrderValue(first, column, a);
    const bool hasB = OrderValue(first + 1, column, b);
    if (hasA && hasB) {
        // There is no whole number between the two, as with 10 and 11. After numbering, rows 3 and
        // 4 hold 40 and 50, and the result is 45.
        if (std::fabs(std::trunc(b) - std::trunc(a)) < 2) {
            RenumberSortField(column);
            OrderValue(first, column, a);
            OrderValue(first + 1, column, b);
        }
        return std::trunc((a + b) * 0.5);
    }
    if (hasA) return a + aboveOnlyFirst;
    if (hasB) return b + belowOnlySecond;
    return 0;
}

// Chooses the place of a new row in a manually ordered list and writes the order value that keeps
// it there. The answer is the index for the insertion, or -1 to append. The caller inserts the
// row, so the indexes used here are those of the list without it.
int32_t Rowset::PlaceNewRow(Row& row, int32_t mode) {
    kiv::TSortFieldInfo field;
    if (!source->GetSortField(0, field)) return -1;
    const int32_t column = row.IndexOfField(field.field_id);
    if (column < 0) return -1;
    const int32_t n = rows.Count();
    const int32_t c = current_row_index;
    const bool asc = field.ascending;
    if (n > 0) {
        // The last row's order value may be needed below, so it is loaded now if the cache can
        // load at all.
        if (RowsCache* cache = source->GetRowsCache(); CacheLoadable(cache))
            cache->LoadRows({rows[n - 1].row_id}, RequesterOf(*source));
    }
    double v = 0;
    int32_t p = -1;
    double neighbour = 0;
    // Mode 1 places the row at the end whatever the sort direction, with a value 10 past that of
    // the current row.
    if (mode == 1) {
        p = n;
        if (OrderValue(c, column, neighbour)) v = asc ? neighbour + 10 : neighbour - 10;
    } else if (asc) {
        // Ascending with a current row that is not the last: the new row goes right behind it.
        // With current row 2 at 30 and the next at 40, it gets index 3 and the value 35. In the
        // other cases it goes to the end, 10 above the last row.
        if (c >= 0 && c < n && c != n - 1) {
            p = c + 1;
            v = ValueBetween(c, column, 5, -5);
        } else {
            p = n;
            if (OrderValue(n - 1, column, neighbour)) v = neighbour + 10;
        }
    } else if (c >= 0 && c < n && n > 1) {
        // Descending, the new row also follows the current one. If that is the last row,
        // ValueBetween finds no second neighbour and takes 10 off the first.
        p = c + 1;
        v = ValueBetween(c, column, -10, 10);
    } else {
        p = 1;
        if (OrderValue(0, column, neighbour)) v = neighbour - 10;
    }
    row.SilentSetDouble(column, v);
    // A place at or behind the end is the same as appending, which the caller knows as -1. This
    // also covers an empty list.
    return p >= n ? -1 : p;
}

// Moves the row at fromIndex to toIndex by giving it an order value that fits there, then moves it
// in the cursor and the list. Usually only the moved row is written.
void Rowset::CustomMoveRow(int32_t toIndex, int32_t fromIndex, kiv::IError** error) {
    // In an incomplete list the neighbours may still change, and numbering would reach only the
    // rows present.
    if (state != 2) {
        SetErrorOut(error, "Не возможно изменить порядок записей вручную пока все данные не загрузятся с сервера.",
                    nullptr, nullptr);
        return;
    }
    const int32_t a = toIndex;
    const int32_t b = fromIndex;
    kiv::IDbRow* rowA = nullptr;
    kiv::IDbRow* rowB = nullptr;
    const bool had = GetRow(a, &rowA, nullptr) && GetRow(b, &rowB, nullptr);
    // Takes over both references before the first check, so each return below releases the rows,
    // even when only one was found.
    kiv::ComPtr<kiv::IDbRow> holdA = kiv::ComPtr<kiv::IDbRow>::Attach(rowA);
    kiv::ComPtr<kiv::IDbRow> holdB = kiv::ComPtr<kiv::IDbRow>::Attach(rowB);
    if (!had || !rowA || !rowB) return;
    const std::string uid = std::to_string(source->OrgUid());
    kiv::TSortFieldInfo field;
    if (!source->GetSortField(0, field)) {
        adt::WriteLogMessage(3, "Rowset::CustomMoveRow: !datasource.GetSortField()(uid: " + uid + ")");
        SetErrorOut(error, "Невозможно изменить порядок записей: не определено поле сортировки.", nullptr, nullptr);
        return;
    }
    if (field.field_id == -1) {
        adt::WriteLogMessage(3, "Rowset::CustomMoveRow: sortField.field_id == PRIMARY_KEY_FIELD_ID(uid: " + uid + ")");
        SetErrorOut(error, "Невозможно изменить порядок записей: поле сортировки не может быть первичным ключём.",
                    nullptr, nullptr);
        return;
    }
    const int32_t column = rowA->IndexOfField(field.field_id);
    if (column < 0) return;
    kiv::IDbRowsetMetadata* metadata = source->Metadata();
    if (!metadata || column >= metadata->GetFieldCount()) {
        adt::WriteLogMessage(3, "Rowset::CustomMoveRow: meta.GetFields().ValidIndex(sortCol)(uid: " + uid +
                                    " sortCol: " + std::to_string(column) + ")");
        return;
    }
    Row* objectA = RowObjectOf(rowA);
    Row* objectB = RowObjectOf(rowB);
    if (!objectA || !objectB) return;
    const bool asc = field.ascending;
    // The step leads past the target on the side the row is moved to: up in an ascending list
    // means smaller, so -10, and in a descending list +10. Moving down reverses both.
    const double step = (a < b) == asc ? -10 : 10;
    double valueA = 0;
    double valueB = 0;
    bool nullA = false;
    bool nullB = false;
    ReadOrderValue(a, column, valueA, nullA);
    ReadOrderValue(b, column, valueB, nullB);
    // Only if both values are null is the whole list numbered. A single null is settled below
    // without touching other rows.
    if (nullA) {
        if (nullB) {
            RenumberSortField(column);
            ReadOrderValue(a, column, valueA, nullA);
            ReadOrderValue(b, column, valueB, nullB);
        }
    }
    // The target has no value but the moved row has one: the target takes that value over, and the
    // moved row goes one step past it.
    if (nullA) {
        objectA->SilentSetDouble(column, valueB);
        objectB->SilentSetDouble(column, valueB + step);
    } else {
        double moved = valueA + step;
        // The row on the far side of the target, which the moved row will stand next to. At either
        // edge of the list there is none, and the value one step past the target is used.
        const int32_t neighbour = a < b ? a - 1 : a + 1;
        const bool edge = a < b ? a == 0 : a == rows.Count() - 1;
        double valueC = 0;
        bool nullC = false;
        // With 10, 20, 30, 40 ascending and row 3 moved to 1, the target holds 20 and its
        // neighbour 10, so the row gets 15 and stands between them.
        if (!nullB && !edge && ReadOrderValue(neighbour, column, valueC, nullC) && !nullC) {
            // Too close for a whole number in between, so the list is numbered anew and both
            // values are read again before the middle is taken.
            if (std::fabs(valueC - valueA) < 2.0) {
                RenumberSortField(column);
                ReadOrderValue(a, column, valueA, nullA);
                ReadOrderValue(neighbour, column, valueC, nullC);
            }
            moved = std::trunc((valueA + valueC) * 0.5);
        }
        objectB->SilentSetDouble(column, moved);
    }
    if (CachedCursor* cursor = source->GetCurrentCachedCursor()) {
        cursor->MoveRow(a, b);
        // Marks the cursor as modified under the transaction's owner, then lets the list follow
        // the cursor's new order.
        cursor->SetModified(source->GetDatamodel().GetTransactionOwnerId(), source->CheckCustomMoveRow());
        SyncWithCursor(*cursor);
    }
    // The moved row stands at the target index now and becomes the current one.
    MoveToIndex(a);
}

// Unlike SetCurrentIndex it loads an incomplete list first, and it notifies whenever the index
// asked for was not the current one.
void Rowset::MoveToIndex(int32_t index) {
    if (state != 2) EnsureLoaded(true);
    if (index == current_row_index) return;
    TakePreferredIndex(index);
    current_row_index = ValidIndex(index) ? index : -1;
    Notify(3);
}

// ---------------------------------------------------------------------------------------------
// Appending and deleting rows

void Rowset::AppendRow(kiv::IDbRow** row, kiv::TRowInfo* info, kiv::IError** error, double id, int32_t mode) noexcept {
    // Appending runs in a fixed order: checks, creation in the cache, a place in the list, the
    // source's own handling, initialisation, then the notice. Outputs are cleared first, so a
    // refusal leaves a nil row and index -1.
    if (row) *row = nullptr;
    if (info) {
        *info = {};
        info->index = -1;
    }
    if (source->Disabled()) return;
    // Refusals share one message, with the reason and the source's numbers in the detail.
    const auto refuse = [&](const std::string& reason) {
        adt::StringBuilder detail;
        detail.Append(reason.c_str()).Append("\r\n");
        AppendUidText(detail);
        SetErrorOut(error, kAppendFailed, nullptr, detail.c_str());
    };
    try {
        Datamodel& datamodel = source->GetDatamodel();
        if (!source->IsVirtualSource() && !datamodel.InTransaction()) return refuse(kNotEditing);
        if (IsReadOnly()) return refuse(kSourceReadOnly);
        if (source->IsVirtualSource()) EnsureLoaded(false);
        // The list and the master's row are used below, so the cursors are brought in before
        // anything is created.
        source->EnsureCurrentCursorLoaded();
        WaitForSourceCursor();
        DataSourceLinkInfo master;
        source->GetMasterInfo(master);
        // A row needs its parent row to be linked to; a master row id of 0 means there is none.
        if (master.rowId == 0) return refuse(std::string(kNoParentRow) + IdText(id));
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return;
        // An id of 0 leaves the choice to the cache. A given id must not exist there yet.
        if (id != 0 && cache->GetRow(id)) return refuse(std::string(kIdExists) + " record ID:" + IdText(id));
        const RowLinkData link{master.tableId, master.rowId, master.link, 0};
        kiv::IError* failure = nullptr;
        RowRef made = cache->AppendRowWithId(datamodel, *source, link, &failure, id);
        if (HandOn(failure, error)) return;
        if (!made) {
            // The cache made no row and gave no reason. Missing rights are the one cause named
            // here: both bits of the mask must be set, so having just one is reported too. With
            // full rights the method ends without an error.
            const int32_t mask = source->GetAccessMask();
            if ((mask & kAppendRights) != kAppendRights) {
                adt::StringBuilder detail;
                detail.Append(kNoAppendRight);
                AppendUidText(detail);
                detail.AppendChar(')');
                SetErrorOut(error, kAppendFailed, nullptr, detail.c_str());
            }
            return;
        }
        made->SetDataSource(source->RowSource());
        RowShell* shell = RowShell::Make(source->RowSource(), made.Get());
        if (!shell) return;
        shell->AddRef();
        // Holds the shell until the end of the method, so InitNewRow can use it even if the caller
        // did not ask for the row. The caller's own reference is counted separately below.
        kiv::ComPtr<kiv::IDbRow> handed = kiv::ComPtr<kiv::IDbRow>::Attach(shell);
        if (row) {
            shell->AddRef();
            *row = shell;
        }
        const double newId = made->Id();
        // Only a source that allows manual sorting has a place other than the end. PlaceNewRow
        // also writes the order value, so it must run before the row is in the list.
        const int32_t place = source->CanCustomSort() ? PlaceNewRow(*made.Get(), mode) : -1;
        index_map_built_ = false;
        if (place < 0)
            rows.Append(newId);
        else
            rows.Insert(place, newId);
        source->OnDataChanged(7, newId, place);
        if (info) {
            info->index = place < 0 ? rows.Count() - 1 : place;
            info->flags = static_cast<uint32_t>(made->ChangeState());
            info->id = newId;
        }
        kiv::IError* initFailure = nullptr;
        const bool initialised = source->InitNewRow(shell, 1, &initFailure);
        if (HandOn(initFailure, error) || !initialised) return;
        CachedCursor* cursor = source->GetCurrentCachedCursor();
        if (cursor) cursor->SetRowPosition(newId);
        ++id_list_change_no;
        Notify(7);
        // Read after the notice, so changes of the cursor made while the host handled it count as
        // known too.
        if (cursor) TakeCursorChangeNo(*cursor);
        // Initialisation and the notice can sort or move rows, so the index noted earlier is
        // checked against the id and looked up again if it no longer fits.
        if (info) {
            if (info->id != newId) info->id = newId;
            if (!ValidIndex(info->index) || !SameId(rows[info->index].row_id, info->id)) {
                const int32_t found = IndexOf(info->id);
                if (found < rows.Count()) info->index = found;
            }
        }
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// Makes the same checks as AppendRow ahead of time and creates nothing. The reason for a refusal
// is not given, only false. An id of 0 asks whether a row could be appended at all.
bool Rowset::CanAppendRowWithID(double id) noexcept {
    if (source->Disabled()) return false;
    try {
        Datamodel& datamodel = source->GetDatamodel();
        if (!source->IsVirtualSource() && !datamodel.InTransaction()) return false;
        if (IsReadOnly()) return false;
        if (source->IsVirtualSource()) EnsureLoaded(true);
        if (datamodel.GetActive() && !source->IsVirtualSource()) {
            CachedCursor* cursor = source->GetCurrentCachedCursor();
            bool cleared = !cursor;
            if (cursor) {
                adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetState");
                cleared = cursor->state == CachedCursor::CLEARED;
            }
            // Without a usable cursor the source is opened and waited for, since the master's row
            // is only known once the data is there.
            if (cleared) {
                source->Open();
                source->WaitCurrentCursor(0, 0);
            }
        }
        WaitForSourceCursor();
        DataSourceLinkInfo master;
        source->GetMasterInfo(master);
        if (master.rowId == 0) return false;
        if (id == 0) return true;
        RowsCache* cache = source->GetRowsCache();
        return cache && !cache->GetRow(id);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
        return false;
    }
}

// The server is asked only for tables whose metadata carries the mark and whose kind is not 2;
// otherwise the callers look at locally edited files alone.
bool Rowset::ServerChecksDeletes() const {
    auto* metadata = dynamic_cast<RowsetMetadata*>(source->Metadata());
    return metadata && metadata->Tag31() && metadata->GetKind() != 2;
}

// The row must be on the allowed list and must not be the blocking one. If the request brings no
// answer the list stays empty, which means no.
bool Rowset::ServerAllows(double id, kiv::IError** error) {
    std::vector<double> allowed;
    double blocking = 0;
    kiv::IError* failure = nullptr;
    CheckRowsDeletable({id}, allowed, blocking, &failure);
    if (HandOn(failure, error)) return false;
    return !SameId(blocking, id) && std::find(allowed.begin(), allowed.end(), id) != allowed.end();
}

// Deletes one row from the cache, the list and the source, in that order, after the checks. A
// read-only source or an index outside the list ends it without an error.
void Rowset::DeleteRow(int32_t index, kiv::IError** error) noexcept {
    try {
        if (IsReadOnly()) return;
        source->WaitRowsetCursor();
        if (!ValidIndex(index)) return;
        const double id = rows[index].row_id;
        // The server check already includes the files being edited, so those are looked at
        // separately only when the server is not asked.
        if (ServerChecksDeletes()) {
            if (!ServerAllows(id, error)) return;
        } else if (TrackingFilesThread::Instance().HasTrackingFiles()) {
            std::vector<double> removable;
            if (!CheckEditedFilesError({id}, removable, error)) return;
        }
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return;
        cache->DeleteRow(id, source->GetDatamodel(), source->OrgUid(), source->DeleteText());
        index_map_built_ = false;
        rows.RemoveAt(index);
        // The last row was current and is gone, so the one before it follows, or -1 when the list
        // is empty. In the other cases the index stays and names the row that moved up.
        if (current_row_index >= rows.Count()) {
            current_row_index = rows.Count() - 1;
            if (!SavePosition(current_row_index) && rows.Empty())
                saved_position = {current_row_index, std::numeric_limits<double>::quiet_NaN()};
        }
        source->OnDataChanged(8, id, index);
        ++id_list_change_no;
        ++removal_count;
        Notify(8);
        // Taken after the notice, so that the next SyncWithCursor does not treat this deletion as
        // a change from elsewhere.
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) TakeCursorChangeNo(*cursor);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

bool Rowset::CanDeleteRow(int32_t index, kiv::IError** error) noexcept {
    // An index outside the list names no row that could be protected, so the answer is true.
    if (!ValidIndex(index)) return true;
    try {
        return ServerAllows(rows[index].row_id, error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

// All or nothing: one refused row is enough and no row is deleted. DeleteRows, in contrast, goes
// on with the rows that are allowed.
void Rowset::DeleteAllRows(kiv::IError** error) noexcept {
    try {
        if (IsReadOnly() || rows.Empty()) return;
        source->WaitRowsetCursor();
        std::vector<double> ids;
        GetRowIds(ids);
        if (ids.empty()) return;
        if (ServerChecksDeletes()) {
            std::vector<double> allowed;
            double blocking = 0;
            kiv::IError* failure = nullptr;
            CheckRowsDeletable(ids, allowed, blocking, &failure);
            // The allowed ids are compared as a whole, order included, so an answer that lists
            // them differently counts as a refusal.
            if (HandOn(failure, error) || blocking != 0 || allowed != ids) return;
        }
        RowsCache* cache = source->GetRowsCache();
        if (!cache) return;
        cache->DeleteRows(source->GetDatamodel(), source->OrgUid(), ids, source->DeleteText());
        index_map_built_ = false;
        rows.Resize(0);
        current_row_index = -1;
        // The source is told of the ids from the last row to the first.
        source->OnRowsDeleted(std::vector<double>(ids.rbegin(), ids.rend()));
        // A source that selects its cursor again on each deletion may have bound a row meanwhile.
        if (rows.Empty()) current_row_index = -1;
        ++id_list_change_no;
        Notify(8);
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) TakeCursorChangeNo(*cursor);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// Deletes the listed rows as far as they may go. Refused rows stay, both here and in the caller's
// list, and the error explains why while the others are still deleted. A list of another class is
// ignored.
void Rowset::DeleteRows(kiv::IRowList* list, kiv::IError** error) noexcept {
    DbRowList* own = DbRowList::Of(list);
    if (!own) return;
    try {
        std::vector<double> ids = own->OrderedIds();
        double blocking = 0;
        bool checked = false;
        if (!source->IsVirtualSource() && ServerChecksDeletes()) {
            std::vector<double> allowed;
            kiv::IError* failure = nullptr;
            CheckRowsDeletable(ids, allowed, blocking, &failure);
            // The result is not needed: the error goes to the caller, and the allowed rows are
            // deleted all the same.
            HandOn(failure, error);
            ids = std::move(allowed);
            checked = true;
        } else if (TrackingFilesThread::Instance().HasTrackingFiles()) {
            std::vector<double> removable;
            // False means some files are in use; the ids are then cut down to the removable ones.
            if (!CheckEditedFilesError(ids, removable, error)) {
                ids = std::move(removable);
                checked = true;
            }
        }
        if (checked && !ids.empty()) {
            // RemoveAll gets a sorted copy, because the deletion below goes by the order of the
            // original ids.
            std::vector<double> sorted = ids;
            std::sort(sorted.begin(), sorted.end());
            own->RemoveAll(sorted);
        }
        RemoveDeletedRows(ids);
        if (CachedCursor* cursor = source->GetCurrentCachedCursor()) TakeCursorChangeNo(*cursor);
        ++id_list_change_no;
        ++removal_count;
        // The row that stood in the way becomes the current one, so the user sees what the message
        // is about.
        if (blocking > 0) current_row_index = IndexOf(blocking);
        if (current_row_index >= rows.Count()) {
            if (!rows.Empty()) {
                current_row_index = current_row_index < 0 ? 0 : rows.Count() - 1;
                Notify(3);
            } else {
                current_row_index = -1;
            }
        }
        Notify(8);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

void Rowset::CheckRowsDeletable(const std::vector<double>& ids, std::vector<double>& allowed, double& blocking,
                                kiv::IError** error) {
    // No server stands behind a virtual source, so every id is allowed. The blocking id is left
    // untouched, which is why callers start it at 0.
    if (source->IsVirtualSource()) {
        allowed = ids;
        return;
    }
    // Reset before anything can fail. If there is no cache, or the request fails, the allowed list
    // stays empty and nothing will be deleted.
    blocking = 0;
    allowed.clear();
    RowsCache* cache = source->GetRowsCache();
    if (!cache) return;
    double tableId = 0;
    int32_t session = -1;
    cache->GetTableId(tableId, session);
    adt::MemoryBuffer body;
    {
        adt::TaggedBufferWriter writer(body);
        // The request body: tag 1 is the table id, tag 2 all row ids as 8-byte doubles in one
        // block, so three rows take 24 bytes, and tag 6 the deletion text if there is one.
        writer.WriteTag(1, &tableId, 8);
        writer.WriteTag(2, ids.data(), static_cast<uint32_t>(ids.size() * 8));
        const adt::String& text = source->DeleteText();
        if (!text.IsEmpty()) writer.WriteTag(6, text.c_str(), text.Length());
        writer.Flush();
    }
    std::unique_ptr<Request, RequestDestroyer> request(new DeletionCheckCommand(*source, tableId, session));
    request->CopyBody(body.Data(), body.Size());
    if (!request->Execute(error, true)) return;
    adt::MemoryBuffer reply;
    request->CopyResult(reply);
    adt::TaggedBufferReader reader(reply);
    std::string message;
    std::string detail;
    // The reply can hold tag 3 with allowed ids, tag 4 with the blocking id, tag 5 with a message
    // and tag 7 with its detail. Tag 0 ends it.
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case 3: {
                adt::MemoryBuffer block;
                reader.ReadMemoryBuffer(tag, block);
                // The block must hold whole ids. One of 12 bytes would be an id and a half, so it
                // is rejected before the copy.
                if (block.Size() % 8 != 0) throw adt::Exception("Invalid tag size(3)");
                // New ids go behind those already read, so a reply may spread them over several
                // blocks.
                const size_t first = allowed.size();
                allowed.resize(first + block.Size() / 8);
                if (block.Size() > 0) std::memcpy(allowed.data() + first, block.Data(), block.Size());
                break;
            }
            case 4: reader.ReadFixed(&blocking, 8); break;
            case 5:
            case 7: {
                adt::String text;
                reader.ReadUtf8String(text);
                (tag == 5 ? message : detail).assign(text.c_str(), text.Length());
                break;
            }
            default: break;  // the next tag skips it
        }
    }
    // Rows the server allows can still have files open here. They are taken off the list, and the
    // message about them is added to the server's own.
    if (TrackingFilesThread::Instance().HasTrackingFiles()) {
        std::vector<double> removable;
        if (!CheckEditedFiles(allowed, removable, message, detail)) allowed = std::move(removable);
    }
    if (!message.empty()) SetErrorOut(error, message.c_str(), nullptr, detail.empty() ? nullptr : detail.c_str());
}

// True means nothing stands in the way, and the caller keeps its ids. Only after false is the
// removable list the one to use.
bool Rowset::CheckEditedFiles(const std::vector<double>& ids, std::vector<double>& removable, std::string& message,
                              std::string& detail) {
    TrackingFilesThread& files = TrackingFilesThread::Instance();
    if (!files.HasTrackingFiles()) return true;
    double tableId = 0;
    GetTableID(tableId);
    double firstBlocked = 0;
    std::string held;
    if (files.DeleteRow(tableId, ids, removable, firstBlocked, held)) return true;
    // Texts are added on a new line and do not replace what is there, because CheckRowsDeletable
    // may already hold the server's message.
    if (!message.empty()) message += '\n';
    message += kFilesInUse;
    if (!detail.empty()) detail += '\n';
    detail += held;
    return false;
}

bool Rowset::CheckEditedFilesError(const std::vector<double>& ids, std::vector<double>& removable,
                                   kiv::IError** error) {
    std::string message;
    std::string detail;
    if (CheckEditedFiles(ids, removable, message, detail)) return true;
    SetErrorOut(error, message.c_str(), nullptr, detail.empty() ? nullptr : detail.c_str());
    return false;
}

void Rowset::RemoveDeletedRows(const std::vector<double>& ids) {
    RowsCache* cache = source->GetRowsCache();
    if (!cache || ids.empty() || rows.Empty()) return;
    // Each id is found through the id map of the list as it was, the entries go in one pass, and
    // the source takes the deletions in their order at once.
    CheckIndexMap();
    std::vector<double> found;
    found.reserve(ids.size());
    // Marked by the position in the old list. Ids that are not found or come twice are skipped, so
    // each row is deleted from the cache once.
    std::vector<bool> gone(static_cast<size_t>(rows.Count()), false);
    for (const double id : ids) {
        const uint32_t at = index_map_.Find(id, IdAt());
        if (at == adt::PositionIndex::kNone || gone[at]) continue;
        gone[at] = true;
        found.push_back(id);
    }
    if (found.empty()) return;
    int32_t kept = 0;
    // Moves the remaining entries forward within the same list. With rows 1 and 3 of four gone,
    // entry 2 goes to index 1 and the list is cut to two. The target never runs ahead of the
    // source, so nothing unread is overwritten, and the request marks move along.
    for (int32_t i = 0; i < rows.Count(); ++i)
        if (!gone[static_cast<size_t>(i)]) rows[kept++] = rows[i];
    index_map_built_ = false;
    rows.Resize(kept);
    ++id_list_change_no;
    for (const double id : found) cache->DeleteRow(id, source->GetDatamodel(), source->OrgUid(), source->DeleteText());
    source->OnRowsDeleted(found);
    // The saved position named a row by its old index, so it is taken again from the shortened
    // list.
    SaveCurrentPosition();
}

// ---------------------------------------------------------------------------------------------
// Binding to the cursor

void Rowset::SetCursorId(int32_t id) {
    // Returning early for the same id keeps the counts right, as a second binding would otherwise
    // be counted twice.
    if (id == cursor_id) return;
    CachedCursorList* list = cursor_owner ? cursor_owner->CursorList() : nullptr;
    // Only a private cursor list counts the rowsets bound to each cursor: the old cursor loses one
    // and the new one gains one, under a single lock. The id 0 stands for no cursor.
    if (list && cursor_owner->PrivateCursorList()) {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursorByID");
        if (CachedCursor* old = cursor_id ? list->FindCursorByID(cursor_id) : nullptr) --old->bound_rowsets;
        if (CachedCursor* next = id ? list->FindCursorByID(id) : nullptr) ++next->bound_rowsets;
    }
    cursor_id = id;
}

void Rowset::SetState(int32_t newState) {
    const int32_t before = state;
    state = newState;
    // Wakes WaitLoaded, which then looks at the state itself.
    loaded_event.Signal();
    // Both states mean that nothing is loaded, so the binding, the numbers copied from the cursor
    // and the rows all go together.
    if (newState == 0 || newState == 1) {
        SetCursorId(0);
        cursor_change_no = 0;
        cursor_content_loaded = 0;
        current_row_index = -1;
        rows.Resize(0);
    } else if (newState == 2) {
        lastUpdateChengeNo = GetCacheChangeNo();
    }
    if (newState != before) ++id_list_change_no;
    // Only the step into state 2 restores the position. Setting 2 again must not move the current
    // row.
    if (newState == 2 && before != 2) RestoreAfterLoad();
}

// The caller must hold the cursor mutex, as the values belong together and other threads change
// them.
void Rowset::CopyCursorFacts(CachedCursor& cursor) {
    cursor_change_no = cursor.change_no;
    cursor_content_loaded = cursor.content_loaded ? 1 : 0;
    cursor_row_count = static_cast<int32_t>(cursor.rows.size());
    kept = cursor.kept;
    lastRequestTime = static_cast<uint32_t>(cursor.load_time);
}

// Binds to the cursor and takes its whole list, discarding the request marks of the old one.
// keepOrder prevents the local sort for rows that came unsorted from the server.
void Rowset::AssignCursor(CachedCursor& cursor, bool keepOrder) {
    const int32_t before = state;
    DataSource* substitute = source->Replacement();
    // A replacement source with an active filter comes before this source's own filter.
    DataSource* filtering = nullptr;
    if (substitute && substitute->LocalFilterActive() && substitute->FilterHost())
        filtering = substitute;
    else if (source->LocalFilterActive() && source->FilterHost())
        filtering = source;
    kiv::ILocalDataFilterHost* toReapply = nullptr;
    std::vector<RowEntry> entries;
    int32_t cursorState = 0;
    {
        // One lock covers the id, the change number, the rows and the state, so they describe the
        // same moment.
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetRecList");
        SetCursorId(cursor.id);
        CopyCursorFacts(cursor);
        if (filtering) {
            const adt::MemoryBuffer& bytes = filtering->LocalFilterBytes();
            const bool sameBytes =
                cursor.filter_bytes.size() == bytes.Size() &&
                (bytes.Size() == 0 || std::memcmp(cursor.filter_bytes.data(), bytes.Data(), bytes.Size()) == 0);
            // The cursor carries another filter than the source wants. It is removed here, and the
            // host is asked to filter again only after the lock is left, since that call runs
            // foreign code.
            if (cursor.filter_host != filtering->FilterHost() || !sameBytes) {
                toReapply = filtering->FilterHost();
                cursor.ClearFilter();
            }
        } else if (cursor.filter_host) {
            cursor.ClearFilter();
        }
        cursor.GetRecList(entries);
        cursorState = cursor.state;
    }
    if (toReapply) toReapply->FilterChanged();
    index_map_built_ = false;
    rows.Resize(static_cast<int32_t>(entries.size()));
    // All marks start out false, so contents are asked for again for the new list.
    for (int32_t i = 0; i < rows.Count(); ++i) rows[i] = RowEntry{entries[static_cast<size_t>(i)].row_id, false, false};
    state = cursorState;
    loaded_event.Signal();
    if (state == 2) {
        lastUpdateChengeNo = GetCacheChangeNo();
        if (!keepOrder && cursor.server_unsorted.load()) source->ApplyLocalSort(3, -1);
    }
    if (state == 2 && before != 2) RestoreAfterLoad();
    ++id_list_change_no;
    // A complete list with rows has a current one: the first is taken if restoring found nothing
    // usable.
    if (state == 2 && !rows.Empty() && !ValidIndex(current_row_index)) current_row_index = 0;
}

// Brings the list up to date with the cursor and answers whether it was taken over again. In
// contrast to AssignCursor it keeps the unchanged beginning with its marks.
bool Rowset::SyncWithCursor(CachedCursor& cursor) {
    int32_t cursorState = 0;
    int32_t cursorId = 0;
    {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetState");
        cursorState = cursor.state;
        cursorId = cursor.id;
    }
    if (cursorState == 0) return false;
    // Another cursor, or a filter on a complete one, needs the full way, because only AssignCursor
    // deals with filters.
    if (cursorId != cursor_id || (source->FilterHost() && cursorState == 2)) {
        AssignCursor(cursor, false);
        return true;
    }
    std::vector<double> ids;
    const int32_t before = state;
    {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetCursorRows");
        kept = cursor.kept;
        // The same number and state mean that nothing is new; only the kept flag has been copied.
        if (cursor_change_no == cursor.change_no && state == cursor.state) return false;
        CopyCursorFacts(cursor);
        state = cursor.state;
        ids = cursor.rows;
    }
    loaded_event.Signal();
    int32_t common = 0;
    // Entries are kept up to the first difference. With 5, 6, 7 here and 5, 6, 8, 9 in the cursor,
    // the first two stay with their marks and the rest are written anew without any.
    const int32_t limit = std::min(rows.Count(), static_cast<int32_t>(ids.size()));
    while (common < limit && SameId(rows[common].row_id, ids[static_cast<size_t>(common)])) ++common;
    index_map_built_ = false;
    rows.Resize(static_cast<int32_t>(ids.size()));
    for (int32_t i = common; i < rows.Count(); ++i) rows[i] = RowEntry{ids[static_cast<size_t>(i)], false, false};
    if (state == 2) lastUpdateChengeNo = GetCacheChangeNo();
    ++id_list_change_no;
    if (state == 2 && cursor.server_unsorted.load()) source->ApplyLocalSort(3, -1);
    if (state == 2 && before != 2) RestoreAfterLoad();
    return true;
}

void Rowset::ClearRows() {
    const int32_t before = state;
    const bool hadRows = !rows.Empty();
    SetCursorId(0);
    cursor_change_no = 0;
    cursor_content_loaded = 0;
    current_row_index = -1;
    rows.Resize(0);
    // The list counts as complete and empty, so nothing tries to load it. SetState(1) would empty
    // it too, but leave it waiting for a load.
    state = 2;
    loaded_event.Signal();
    if (hadRows) ++id_list_change_no;
    if (before != 2) RestoreAfterLoad();
}

// Takes over the rows with their marks, the cursor binding and both remembered positions, so the
// copy stands on the same row. SetCursorId is used for the id to keep the count of bound rowsets
// right.
void Rowset::CopyFrom(const Rowset& other) {
    const int32_t before = state;
    index_map_built_ = false;
    rows = other.rows;
    SetCursorId(other.cursor_id);
    cursor_change_no = other.cursor_change_no;
    cursor_content_loaded = other.cursor_content_loaded;
    state = other.state;
    loaded_event.Signal();
    current_row_index = other.current_row_index;
    saved_position = other.saved_position;
    seen_position = other.seen_position;
    ++id_list_change_no;
    if (state == 2 && before != 2) RestoreAfterLoad();
}

void Rowset::CopyRowsFrom(SourceRowset& other) {
    if (auto* rowset = dynamic_cast<Rowset*>(&other)) CopyFrom(*rowset);
}

void Rowset::StoreToCursor(CachedCursor& cursor) {
    cursor.Clear(1, false);
    for (int32_t i = 0; i < rows.Count(); ++i) cursor.AddRow(rows[i].row_id);
    // Completed only after the last row was added, so the cursor is not marked complete while it
    // holds part of the list.
    cursor.SetComplete();
}

void Rowset::RefreshFromCursor(CachedCursor* cursor, double rowId) {
    if (cursor) {
        // The row is remembered by id, because its index may change when the list follows the
        // cursor. If it is gone afterwards, IndexOf gives -1 and there is no current row.
        const double remembered = CurrentRowId();
        SyncWithCursor(*cursor);
        if (remembered != 0) {
            if (state != 2) EnsureLoaded(true);
            const int32_t index = IndexOf(remembered);
            SetCurrentIndex(index);
        }
    }
    for (int32_t i = 0; i < rows.Count(); ++i) {
        if (!SameId(rows[i].row_id, rowId)) continue;
        // The content of this one row is asked for again at the next access, and the removal count
        // tells the host to drop its copy.
        rows[i].requested = false;
        ++removal_count;
        break;
    }
}

void Rowset::RemoveRowID(double rowId) {
    // Searched from the end, and only the first match found is removed. The current index is not
    // adjusted here and no notice is sent.
    for (int32_t i = rows.Count() - 1; i >= 0; --i) {
        if (!SameId(rows[i].row_id, rowId)) continue;
        rows.RemoveAt(i);
        ++id_list_change_no;
        ++removal_count;
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

void Rowset::Dump(adt::StringBuilder& text, const char* prefix) const {
    // Writes the raw fields, so the state shown here can differ from GetState, which answers 0 for
    // an inactive datamodel.
    if (prefix && *prefix) text.Append(prefix);
    text.Append("Rowset(state:").AppendInt(state);
    text.Append(",rows_count:").AppendInt(rows.Count());
    text.Append(",current_row_index:").AppendInt(current_row_index);
    text.Append(",preferred_row_index:").AppendInt(preferred_row_index);
    text.Append(",id_list_change_no:").AppendInt(id_list_change_no);
    text.Append(",cursor_id:").AppendInt(cursor_id);
    text.Append(",cursor_change_no:").AppendInt(cursor_change_no);
    text.Append(",cursor_content_loaded:").AppendInt(cursor_content_loaded);
    text.Append(",lastUpdateChengeNo:").AppendInt(lastUpdateChengeNo);
    text.Append(",lastRequestTime:").AppendUnsigned(lastRequestTime);
    text.Append(",requestNo:").AppendUnsigned(requestNo);
    text.Append(")\r\n");
}

void Rowset::AppendDebugText(adt::StringBuilder& text, int32_t indent) {
    // A negative indent is treated as none; converted to a size unchecked, it would become a huge
    // number.
    std::string tabs(static_cast<size_t>(std::max(indent, 0)), '\t');
    Dump(text, tabs.c_str());
}

void Rowset::Describe(adt::StringBuilder& text) {
    Datamodel& datamodel = source->GetDatamodel();
    text.Append(datamodel.Description());
    text.Append(" (узел: ").AppendDouble(datamodel.OwnerNodeId());
    text.Append(", источник: ").AppendInt(source->Uid());
    // The original number is added only where it differs: uid 12 made from 5 appears as 12(5).
    if (source->Uid() != source->OrgUid()) text.AppendChar('(').AppendInt(source->OrgUid()).AppendChar(')');
    if (!source->Identificator().IsEmpty()) text.Append(", name: ").Append(source->Identificator());
    double tableId = 0;
    GetTableID(tableId);
    text.Append(", таблица:").AppendDouble(tableId);
    text.Append(", кол-во записей:").AppendInt(rows.Count());
    text.AppendChar(')');
}

void Rowset::AppendUidText(adt::StringBuilder& text) const {
    text.Append("uid: ").AppendInt(source->OrgUid());
    if (source->Uid() != source->OrgUid()) text.Append(" , real uid: ").AppendInt(source->Uid());
}

}  // namespace kivnet
