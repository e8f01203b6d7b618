/*
 * Parses the reply chunk by chunk into collected_ids while the cursor keeps its rows, then
 * exchanges the rows in one step at the end. ProcessChunck hands each chunk to ReadChunk, and
 * EndOfResult records whether the reply was whole and calls ReleaseCursors, which does the
 * exchange. DetachCursor can take the target away between two elements, so target is tested under
 * the cursors' mutex and a null one ends the parsing.
 */
#include "kivnet/datasources/loads/SmartLoadCursorRowsRequest.h"

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/diagnostics/EventLog.h"

namespace kivnet {

SmartLoadCursorRowsRequest::SmartLoadCursorRowsRequest(const Header& header)
    : CursorRowsRequest(header), target(header.cursor) {
    if (target) {
        adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::SetCursorUser");
        target->SetCursorUser(this);
        target->BeginLoading();
    }
    if (datamodel) datamodel->RegisterRequest(this);
}

SmartLoadCursorRowsRequest::~SmartLoadCursorRowsRequest() {
    adt::Thread::SetCallerOperation(210);
    {
        // A request destroyed before EndOfResult still has its target here. reply_complete_ is
        // then false, so ReleaseCursors completes the cursor without replacing its rows. It takes
        // the same mutex again while this lock is held, so the mutex has to be recursive.
        adt::MutexLock lock(CachedCursorMutex(), "SmartLoadCursorRowsRequest::~SmartLoadCursorRowsRequest");
        if (target) LeaveCursor(*target);
        ReleaseCursors(nullptr);
    }
    adt::Thread::SetCallerOperation(211);
    if (datamodel) datamodel->UnregisterRequest(this);
    if (RefCount() > 0) {
        adt::StringBuilder text;
        text.Append("SmartLoadCursorRowsRequest refs:").AppendInt(RefCount()).Append(" sync:");
        text.AppendInt(synchronous ? 1 : 0);
        adt::LogWrite(adt::kLogError, text.c_str());
    }
    adt::Thread::SetCallerOperation(212);
    collected_ids.clear();
    cursor_lock.Detach();
    adt::Thread::SetCallerOperation(213);
}

void SmartLoadCursorRowsRequest::ProcessChunck(const void* data, uint32_t size) {
    AddReceivedBytes(size);
    if (!MainCursor() || size == 0) return;
    {
        adt::MutexLock lock(CachedCursorMutex(), "SmartLoadCursorRowsRequest::ProcessChunck");
        // The lock ends before the parsing starts, so this test only spares the work; ReadChunk
        // repeats it before each element.
        if (!target) return;
    }
    ChunkBytes bytes(data, size);
    adt::TaggedBufferReader reader(bytes);
    ReadChunk(reader);
}

// The mark is sticky: once seen it stays set, even if the cursor's own flag is cleared before the
// reply ends.
bool SmartLoadCursorRowsRequest::NoteModified() {
    adt::MutexLock lock(CachedCursorMutex(), "SmartLoadCursorRowsRequest::ProcessChunck");
    if (!target) return false;
    if (!modified_seen.load(std::memory_order_relaxed) && target->modified)
        modified_seen.store(true, std::memory_order_relaxed);
    return true;
}

void SmartLoadCursorRowsRequest::ReadChunk(adt::TaggedReader& reader) {
    for (uint8_t tag = reader.NextTag(); reader.Ready() && NoteModified(); tag = reader.NextTag()) {
        switch (tag) {
            case 1: {
                const double id = ReadId(reader);
                if (!IsDeleted(id)) collected_ids.push_back(id);
                break;
            }
            case 8: SkipNumber(reader); break;
            case 11: ReadRecordBlock(reader); break;
            case 21: {
                const double id = ReadGroupId(reader);
                // Without a rows cache the record has nowhere to go, but its id is still collected
                // unless the row is deleted, so the new row list does not lose the row.
                if (!rows_cache.load(std::memory_order_acquire) || IsDeleted(id)) {
                    reader.NextTag();  // the record, skipped by the next tag
                    if (!IsDeleted(id)) collected_ids.push_back(id);
                    break;
                }
                StoreRecord(reader, id);
                collected_ids.push_back(id);
                if (related_rows && key_source) {
                    if (CachedCursor* main = MainCursor()) AddKeyedRow(*main, id);
                }
                break;
            }
            case 27: ReadLayout(reader); break;
            case 39: ReadForce(reader); break;
            case 44: {
                uint8_t unsorted = 0;
                reader.ReadFixed(&unsorted, 1);
                // The target is tested again because it may have been detached since NoteModified
                // looked at it.
                adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::SetServerUnsorted");
                if (target) target->SetServerUnsorted(unsorted != 0);
                break;
            }
            default: break;  // the next tag skips it
        }
    }
}

void SmartLoadCursorRowsRequest::EndOfResult(bool error) {
    // The exchange lets only the first call through, so a repeated end does not complete the
    // cursor twice.
    if (ended_.exchange(true)) return;
    adt::Thread::SetCallerOperation(202);
    Request::EndOfResult(error);
    {
        adt::MutexLock lock(CachedCursorMutex(), "SmartLoadCursorRowsRequest::EndOfResult");
        CachedCursor* main = MainCursor();
        if (target && main) {
            if (error) {
                FailCursor(*main, false);
                ConnectionEvents().Add(Message().c_str());
            }
            // Has to be set before ReleaseCursors below, which replaces the rows only when it is
            // true.
            reply_complete_ = !error;
            adt::Thread::SetCallerOperation(205);
            if (!modified_seen.load(std::memory_order_relaxed)) main->SetContentLoaded(LoadedRecords());
            adt::Thread::SetCallerOperation(206);
            KeepShownRows(*main);
            main->SetComplete();
            adt::Thread::SetCallerOperation(207);
            LeaveCursor(*main);
        }
        adt::Thread::SetCallerOperation(208);
        ReleaseCursors(nullptr);
    }
    adt::Thread::SetCallerOperation(209);
}

void SmartLoadCursorRowsRequest::ReleaseCursors(CachedCursorList*) {
    adt::MutexLock lock(CachedCursorMutex(), "SmartLoadCursorRowsRequest::ReleaseCursors");
    if (target) {
        // The live flag is read besides the sticky mark, to catch a change made after the last
        // element was parsed.
        const bool modified = modified_seen.load(std::memory_order_relaxed) || target->modified;
        // The user is cleared only while it is still this request; another one may have taken the
        // cursor over.
        if (target->cursor_user == this) target->cursor_user = nullptr;
        if (!modified && reply_complete_) {
            target->Clear(CachedCursor::LOADING, true);
            for (const double id : collected_ids) target->AddRow(id);
        }
        KeepShownRows(*target);
        target->SetComplete();
        target = nullptr;
    }
    rows_cache.store(nullptr, std::memory_order_release);
}

void SmartLoadCursorRowsRequest::KeepShownRows(CachedCursor& cursor) {
    // A private cursor completes by showing what loaded meanwhile; this reload loaded into the
    // request, so what it showed stays.
    if (cursor.mode != 1 || cursor.state != CachedCursor::LOADING) return;
    // Only an empty pending list is filled, so rows already waiting there are not overwritten.
    if (cursor.pending_rows.empty()) cursor.pending_rows = cursor.rows;
    for (CachedCursor::CursorPart* part : cursor.parts)
        if (part->pending_rows.empty()) part->pending_rows = part->rows;
}

bool SmartLoadCursorRowsRequest::DetachCursor(CachedCursor* cursor) {
    adt::MutexLock lock(CachedCursorMutex(), "SmartLoadCursorRowsRequest::DetachCursor");
    // Without the null test a null cursor would match a target already let go, and the call would
    // answer true.
    if (!cursor || cursor != target) return false;
    if (target->cursor_user == this) target->cursor_user = nullptr;
    target = nullptr;
    rows_cache.store(nullptr, std::memory_order_release);
    return true;
}

}  // namespace kivnet
