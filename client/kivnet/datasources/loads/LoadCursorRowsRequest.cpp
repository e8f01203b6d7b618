/*
 * Decodes the reply of a cursor load into one main cursor and, when prefetching, its neighbours.
 * Building the request clears the cursors, and sending it first copies the main sort to the
 * prefetch ones. Each chunk then passes the memory test and is read tag by tag, records going to
 * the rows cache and ids to the current cursor. The end completes and releases the cursors. A
 * release or detach may come earlier from another thread, so the cursors are walked under their
 * mutex, and the rows cache and data source are atomics that can turn null between two elements.
 */
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/loads/HostAllocatedTotal.h"
#include "kivnet/diagnostics/EventLog.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/AsyncErrorList.h"

namespace kivnet {
namespace {

constexpr const char* kNoMemory = "Не хватает памяти для загрузки данных источника";

void Operation(int32_t code) noexcept { adt::Thread::SetCallerOperation(code); }

// The column types whose prefetch key is read as a double; 1 and 7 are read as integers, and any
// other type fails the load.
bool IsFloatingKey(int32_t type) noexcept {
    return type == 2 || type == 4 || type == 5 || type == 6 || type == 10 || type == -1;
}

}  // namespace

LoadCursorRowsRequest::LoadCursorRowsRequest(const Header& header) : CursorRowsRequest(header) {
    if (CachedCursor* cursor = MainCursor()) ResetCursor(*cursor, this);
    if (datamodel) datamodel->RegisterRequest(this);
}

LoadCursorRowsRequest::~LoadCursorRowsRequest() {
    Operation(210);
    // Covers a request that goes away with cursors still held, such as a SqlRepresentationRequest,
    // whose end does not release them. It must precede the reset of the prefetch set, whose locks
    // it walks.
    ReleaseCursors(nullptr);
    Operation(211);
    if (datamodel) datamodel->UnregisterRequest(this);
    if (RefCount() > 0) {
        adt::StringBuilder text;
        text.Append("LoadCursorRowsRequest refs:").AppendInt(RefCount()).Append(" sync:");
        text.AppendInt(synchronous ? 1 : 0);
        adt::LogWrite(adt::kLogError, text.c_str());
    }
    Operation(212);
    missing_keys.Clear();
    prefetch.reset();
    cursor_lock.Detach();
    Operation(213);
}

// Visits the main cursor first, then the prefetch ones, holding the mutex for the whole walk.
// Entries whose cursor is gone are passed over, and so is the main cursor when the set holds it
// too, so it is not visited twice.
template <class F>
void LoadCursorRowsRequest::ForEachCursor(F&& visit) {
    adt::MutexLock lock(CachedCursorMutex(), "LoadCursorRowsRequest::ForEachCursor");
    CachedCursor* main = cursor_lock.Cursor();
    if (main) visit(*main);
    if (!prefetch) return;
    prefetch->ForEach([&](PrefetchCursorSet::Entry& entry) {
        CachedCursor* cursor = entry.lock.Cursor();
        if (cursor && cursor != main) visit(*cursor);
    });
}

void LoadCursorRowsRequest::SetPrefetch(std::unique_ptr<PrefetchCursorSet> set) {
    prefetch = std::move(set);
    if (!prefetch) return;
    adt::StringBuilder note;
    note.Append(Note()).Append("prefetch(").AppendInt(static_cast<int32_t>(prefetch->Count())).Append(")");
    SetNote(note.c_str());
    prefetch->ForEach([this](PrefetchCursorSet::Entry& entry) {
        if (CachedCursor* cursor = entry.lock.Cursor()) ResetCursor(*cursor, this);
    });
}

// The body carries one sort for the whole load, so the prefetch cursors take over the main
// cursor's. This waits until sending because the sort may be set after the prefetch set is handed
// over.
void LoadCursorRowsRequest::BeforeSend() {
    CachedCursor* main = MainCursor();
    if (!main || !prefetch) return;
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::CopySort");
    prefetch->ForEach([main](PrefetchCursorSet::Entry& entry) {
        CachedCursor* cursor = entry.lock.Cursor();
        if (!cursor || cursor == main) return;
        cursor->sort_fields.Assign(main->sort_fields);
        cursor->getter_sort = main->getter_sort;
        cursor->sorted_filter = main->sorted_filter;
    });
}

void LoadCursorRowsRequest::ReportPrefetchProblem(const char* text, bool fail) {
    adt::StringBuilder line;
    line.Append(text).Append(" (");
    AppendDebugInfo(line);
    line.Append(")");
    adt::LogWrite(adt::kLogWarn, line.c_str());
    if (!fail) return;
    AsyncErrors().Add(line.c_str());
    SetError(line.c_str(), nullptr, nullptr);
}

bool LoadCursorRowsRequest::FailedMemoryTest() {
    const int64_t received = ReceivedBytes();
    // The received count is tested alone first, so loads up to the limit never ask the host for
    // its total. Both limits are exclusive: 262144001 bytes received with 1258291200 allocated
    // still passes, one more allocated byte fails.
    if (received <= kReceivedLimit) return false;
    const uint32_t allocated = HostAllocatedTotal();
    if (!OverLimit(received, allocated)) return false;
    AsyncErrors().Add(kNoMemory);
    adt::StringBuilder source;
    // Loaded once into a local, as a release may null it meanwhile; the errors then go out without
    // the source line.
    if (DataSource* ds = data_source.load(std::memory_order_acquire)) {
        adt::String name;
        ds->GetCaption(name);
        source.Append("источник ").Append(name).Append(" [uid: ").AppendInt(ds->Uid());
        if (ds->OrgUid() != 0 && ds->OrgUid() != ds->Uid()) source.Append("(").AppendInt(ds->OrgUid()).Append(")");
        source.Append(", owner: ").AppendDoubleText(ds->GetDatamodel().OwnerNodeId()).Append("]");
        AsyncErrors().Add(source.c_str());
    }
    adt::StringBuilder detail;
    detail.Append("загружено ").AppendInt64(received).Append(" байт, ").AppendUnsigned(RecordCount());
    detail.Append(" записей, всего выделено памяти ").AppendUnsigned(allocated).Append(" байт");
    AsyncErrors().Add(detail.c_str());
    // Joined only now: the error list already has the source as its own entry, while the log line
    // and the failure need both in one text.
    if (source.Length() > 0) detail.Append("\r\n").Append(source.c_str());
    adt::StringBuilder line;
    line.Append(kNoMemory).Append(" ").Append(detail.c_str());
    adt::LogWrite(adt::kLogError, line.c_str());
    FailWith("Запрос прерван: ", kNoMemory, nullptr, detail.c_str());
    return true;
}

void LoadCursorRowsRequest::ProcessChunck(const void* data, uint32_t size) {
    if (Cancelled()) return;
    if (FailedMemoryTest()) return;
    // Counted after the test, so the chunk that crosses the limit is still read and the next one
    // fails. With 262000000 received, a chunk of 1000000 passes and brings the count to 263000000,
    // which the next test finds too high.
    AddReceivedBytes(size);
    CachedCursor* main = MainCursor();
    if (!main || size == 0) return;
    StampLoadTime(*main);
    ChunkBytes bytes(data, size);
    adt::TaggedBufferReader reader(bytes);
    ReadChunk(reader);
}

void LoadCursorRowsRequest::AddToCursor(CachedCursor* cursor, double rowId) {
    if (!cursor || IsDeleted(rowId)) return;
    cursor->BeginLoading();
    cursor->AddRow(rowId);
}

void LoadCursorRowsRequest::ReadChunk(adt::TaggedReader& reader) {
    // Each chunk starts at the main cursor. In a prefetch load every stored record moves this to
    // the cursor its key names, and bare ids (tag 1) that follow go there too, or are dropped
    // while it is null.
    CachedCursor* current = MainCursor();
    for (uint8_t tag = reader.NextTag(); reader.Ready() && !Cancelled(); tag = reader.NextTag()) {
        switch (tag) {
            case 1: AddToCursor(current, ReadId(reader)); break;
            case 8: SkipNumber(reader); break;
            case 11: ReadRecordBlock(reader); break;
            case 21: {
                const double id = ReadGroupId(reader);
                // Without a rows cache the id still goes to the current cursor, but its record is
                // not kept. A deleted row also takes this path and is dropped by AddToCursor.
                if (!rows_cache.load(std::memory_order_acquire) || IsDeleted(id)) {
                    reader.NextTag();  // the record, skipped by the next tag
                    AddToCursor(current, id);
                    break;
                }
                // Must come before the choice of cursor, which reads the key from the converted
                // bytes this leaves in record_.
                StoreRecord(reader, id);
                if (prefetch && !ChoosePrefetchCursor(id, current)) return;
                if (!current) break;
                AddKeyedRow(*current, id);
                if (Cancelled()) return;
                break;
            }
            case 27: ReadLayout(reader); break;
            case 38: {
                CursorRecordReceiver* receiver = rows_cache.load(std::memory_order_acquire);
                DataSource* source = data_source.load(std::memory_order_acquire);
                if (!current || !source || !receiver) break;
                // Records after this element, in this chunk and later ones, go to the virtual
                // receiver.
                rows_cache.store(receiver->VirtualReceiverOf(*source), std::memory_order_release);
                ForEachCursor([](CachedCursor& cursor) { cursor.SetVirtualRecords(true); });
                break;
            }
            case 39: ReadForce(reader); break;
            case 44: {
                uint8_t unsorted = 0;
                reader.ReadFixed(&unsorted, 1);
                ForEachCursor([unsorted](CachedCursor& cursor) { cursor.SetServerUnsorted(unsorted != 0); });
                break;
            }
            default: break;  // the next tag skips it
        }
    }
}

// The key is the row id when the key column is -1, else that column's value in the record just
// stored: an integer 42 there looks up the cursor of key 42.0. True with a null cursor means the
// row belongs to no cursor and reading goes on; false means the request has been failed and the
// chunk must end.
bool LoadCursorRowsRequest::ChoosePrefetchCursor(double rowId, CachedCursor*& current) {
    double key = rowId;
    if (prefetch->KeyColumn() != -1) {
        RowsetMetadata* metadata = ReceiverLayout();
        bool found = false;
        if (metadata) {
            RecordReader column(record_.Data(), record_.Size(), *metadata);
            while (column.Next()) {
                if (column.Index() != prefetch->KeyColumn()) continue;
                found = true;
                if (column.IsNull()) {
                    // Logged for the first null key of the request only; later ones are dropped
                    // silently.
                    if (!null_key_reported.exchange(true)) ReportPrefetchProblem("prefetch: null-key received", false);
                    current = nullptr;
                    return true;
                }
                if (column.Type() == 1 || column.Type() == 7) {
                    key = column.IntValue();
                } else if (IsFloatingKey(column.Type())) {
                    key = column.DoubleValue();
                } else {
                    adt::StringBuilder text;
                    text.Append("prefetch: unsupported key type: ").AppendInt(column.Type());
                    ReportPrefetchProblem(text.c_str(), true);
                    return false;
                }
                break;
            }
        }
        // Also reached when the receiver has no layout, since the record cannot be walked then.
        if (!found) {
            ReportPrefetchProblem("prefetch: key-field not found", true);
            return false;
        }
    }
    PrefetchCursorSet::Entry* entry = prefetch->Find(key);
    if (!entry) {
        // The set remembers the keys already reported, so many rows of one unknown key give a
        // single warning.
        if (missing_keys.Add(key)) ReportPrefetchProblem("prefetch: cursor not found", false);
        current = nullptr;
        return true;
    }
    current = HeldCursor(entry->lock);
    // Unlike an unknown key, a known one whose cursor has been let go fails the whole load.
    if (!current) {
        ReportPrefetchProblem("prefetch: cursor freed", true);
        return false;
    }
    return true;
}

void LoadCursorRowsRequest::EndOfResult(bool error) {
    if (ended_.exchange(true)) return;
    Operation(202);
    Request::EndOfResult(error);
    ConnectionEvents().Add(Message().c_str());
    // The count is of the whole request, so with prefetch every cursor is given the same total,
    // not its own share.
    const int32_t loaded = LoadedRecords();
    ForEachCursor([&](CachedCursor& cursor) {
        StampLoadTime(cursor);
        // Rows that arrived before the failure are cleared, and the error is in the cursor before
        // it is marked complete.
        if (error) FailCursor(cursor, true);
        Operation(205);
        cursor.SetContentLoaded(loaded);
        Operation(206);
        cursor.SetComplete();
    });
    Operation(208);
    // Last, because it detaches the locks that the walk above goes through.
    ReleaseCursors(nullptr);
    Operation(209);
}

void LoadCursorRowsRequest::LogRequest(int32_t finalState) {
    Request::LogRequest(finalState);
    kiv::TRequestInspecting info;
    GetInspectingInfo(info);
    TheRequestLog().AddLoadedRecords({info.datamodel, info.datasource, info.uid, info.table}, LoadedRecords());
}

// A null list releases every held cursor, otherwise only those the list owns. The rows cache and
// data source are forgotten in both cases, so ids for cursors still held keep arriving without
// their records being stored.
void LoadCursorRowsRequest::ReleaseCursors(CachedCursorList* list) {
    adt::MutexLock lock(CachedCursorMutex(), "LoadCursorRowsRequest::ReleaseCursors");
    auto release = [&](CachedCursorLock& holder) {
        CachedCursor* cursor = holder.Cursor();
        if (!cursor || (list && cursor->owner_list != list)) return;
        cursor->no_auto_add = restricted_;
        LeaveCursor(*cursor);
        // A cursor let go in the middle of a load is completed here, as the end of the request
        // will no longer reach it.
        cursor->SetComplete();
        holder.Detach();
    };
    release(cursor_lock);
    if (prefetch) prefetch->ForEach([&](PrefetchCursorSet::Entry& entry) { release(entry.lock); });
    rows_cache.store(nullptr, std::memory_order_release);
    data_source.store(nullptr, std::memory_order_release);
}

// Gives up being the cursor's user but keeps its lock attached. False when the cursor is not held,
// or when another of the same list comes later in the walk (main first, then prefetch): with A, B
// and C of one list, detaching A or B gives false and C gives true.
bool LoadCursorRowsRequest::DetachCursor(CachedCursor* cursor) {
    adt::MutexLock lock(CachedCursorMutex(), "LoadCursorRowsRequest::DetachCursor");
    bool found = false;
    bool laterOfSameList = false;
    auto walk = [&](CachedCursor* c) {
        if (!c) return;
        if (c == cursor) {
            // Another request may have become the user since, and it must stay so.
            if (c->cursor_user == this) c->cursor_user = nullptr;
            found = true;
        } else if (found && cursor && c->owner_list == cursor->owner_list) {
            laterOfSameList = true;
        }
    };
    walk(MainCursor());
    if (prefetch) prefetch->ForEach([&](PrefetchCursorSet::Entry& entry) { walk(entry.lock.Cursor()); });
    if (!found) return false;
    rows_cache.store(nullptr, std::memory_order_release);
    data_source.store(nullptr, std::memory_order_release);
    return !laterOfSameList;
}

// Call before Send, which ends the body. For the last parameter 0 is a value and a negative number
// means none: (0, 5, 0) writes tags 54 and 55, (0, 5, -1) only 54.
void SqlRepresentationRequest::SetParams(int32_t optionWord, double targetId, int32_t optionNumber) {
    if (optionWord != 0) body.WriteInt(52, optionWord);
    if (targetId != 0) body.WriteTag(54, &targetId, 8);
    if (optionNumber >= 0) body.WriteInt(55, optionNumber);
}

}  // namespace kivnet
