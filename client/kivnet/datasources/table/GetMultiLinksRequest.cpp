/*
 * Builds one request body that names every master row and feeds the chunked reply into the
 * entries' cursors and the record receiver. The constructor appends to masters_ and locks_
 * together, so index i names the same entry in both. ProcessChunck passes each tagged element to
 * ReadElement, a state machine in which expected_ holds the tag that must come next and 0 means
 * that no row is open. EndOfResult completes the cursors and reports a reply that stopped while a
 * row was still open.
 */
#include "kivnet/datasources/table/GetMultiLinksRequest.h"

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/loads/CursorRowsRequest.h"
#include "kivnet/wire/MultiLinksItems.h"

namespace kivnet {
namespace {

using namespace kivnet::multilinks;

constexpr int32_t kStepMarker = 201;

// A reply element that breaks the order the request depends on.
[[noreturn]] void Malformed(const char* what, uint8_t tag) {
    adt::StringBuilder text;
    text.Append("GetMultiLinksRequest: ").Append(what).Append(" [tag:").AppendInt(tag).Append("]");
    throw adt::TaggedReaderException(text.c_str());
}

}  // namespace

double GetMultiLinksRequest::DetailTableId(RowsCache& cache) {
    if (cache.IsVirtualCache() || !cache.Storage()) return cache.TableId();
    return cache.Storage()->TableId();
}

GetMultiLinksRequest::GetMultiLinksRequest(int32_t filterId, CursorRecordReceiver& receiver, double detailTableId,
                                           const std::vector<Entry>& entries, double masterTableId)
    : receiver_(&receiver) {
    const double tableId = detailTableId;
    SetCommand(kCommand);
    SetNodeId(tableId);
    SetSessionId(static_cast<uint32_t>(-1));
    adt::TaggedBufferWriter body(body_);
    // Link kind 3 is written as 0, every other kind as 1.
    body.WriteInt(kKindTag, filterId == 3 ? 0 : 1);
    body.WriteTag(kDetailTableTag, &tableId, 8);
    body.WriteTag(kMasterTableTag, &masterTableId, 8);
    masters_.reserve(entries.size());
    locks_.reserve(entries.size());
    for (const Entry& entry : entries) {
        // An entry without a cursor still gets its tag and its lock; leaving it out would shift
        // the indexes of masters_ and locks_ against each other.
        if (entry.cursor) {
            // Held for the clearing alone; the mutex is free again when the cursor lock is made
            // below.
            adt::MutexLock lock(CachedCursorMutex(), "GetMultiLinksRequest::ClearCursor");
            entry.cursor->Clear(CachedCursor::LOADING, true);
        }
        body.WriteTag(kMasterRowTag, &entry.masterRowId, 8);
        masters_.push_back(entry.masterRowId);
        locks_.push_back(std::make_unique<CachedCursorLock>(entry.cursor));
    }
    body.Flush();
    SetBody(body_.Data(), body_.Size());
}

GetMultiLinksRequest::~GetMultiLinksRequest() = default;

CachedCursor* GetMultiLinksRequest::EntryCursor(size_t i) const { return CursorRowsRequest::HeldCursor(*locks_[i]); }

// The search includes from itself. With masters 7, 9, 7 and masterRowId_ 7 it gives 0 from 0, 2
// from 1, and from 3 the size, 3, for none.
size_t GetMultiLinksRequest::NextMatch(size_t from) const {
    for (size_t i = from; i < masters_.size(); ++i)
        if (masters_[i] == masterRowId_) return i;
    return masters_.size();
}

void GetMultiLinksRequest::ProcessChunck(const void* data, uint32_t size) {
    if (Cancelled() || size == 0) return;
    AddReceivedBytes(size);
    ChunkBytes bytes(data, size);
    // The reader lives for one chunk, but expected_, entry_ and the ids are members, so a row id
    // may end one chunk and its record start the next.
    adt::TaggedBufferReader reader(bytes);
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) ReadElement(tag, reader);
}

void GetMultiLinksRequest::ReadElement(uint8_t tag, adt::TaggedReader& reader) {
    if (expected_ == kDetailRowTag) {
        if (tag != kDetailRowTag) Malformed("a detail row id must follow its master row", tag);
        reader.ReadExpected(kDetailRowTag, &detailRowId_, 8);
        if (CachedCursor* cursor = EntryCursor(entry_)) cursor->AddRow(detailRowId_);
        expected_ = kRecordTag;
        return;
    }
    if (expected_ == kRecordTag) {
        if (tag != kRecordTag) Malformed("a detail record must follow its row id", tag);
        reader.ReadMemoryBuffer(kRecordTag, record_);
        // Until a column list has come, records are stored as received; afterwards they are
        // converted first, because AddRecord takes the bytes of record_.
        if (layout_) {
            if (RowsetMetadata* metadata = receiver_->RecordLayout())
                ConvertPackedRecord(record_, *layout_, *metadata, 0, detailRowId_);
        }
        receiver_->AddRecord(detailRowId_, record_.Data(), record_.Size());
        ++stored_;
        SetRecordCount(RecordCount() + 1);
        // A master listed twice expects one row and record for each of its entries. With masters
        // 7, 9, 7 the first record leads to entry 2, the second to 3, and expected_ falls to 0.
        entry_ = NextMatch(entry_ + 1);
        expected_ = entry_ < masters_.size() ? kDetailRowTag : 0;
        return;
    }
    if (tag == kMasterRowTag) {
        reader.ReadExpected(kMasterRowTag, &masterRowId_, 8);
        // A master that was not asked for matches no entry, so expected_ is 0 and its row ids and
        // records are skipped.
        entry_ = NextMatch(0);
        expected_ = entry_ < masters_.size() ? kDetailRowTag : 0;
        return;
    }
    if (tag == kColumnsTag) {
        // A list of 24 bytes is three columns; one of 20 is refused before it is read.
        if (reader.Size() % 8 != 0) Malformed("the column list is no whole number of columns", tag);
        adt::MemoryBuffer list;
        reader.ReadMemoryBuffer(kColumnsTag, list);
        columns_ = ReadColumnLayout(list);
        layout_ = std::make_unique<ReceivedLayout>(columns_);
    }
    // Any other element is skipped by the next tag.
}

void GetMultiLinksRequest::EndOfResult(bool error) {
    if (ended_.exchange(true)) return;
    Request::EndOfResult(error);
    adt::Thread::SetCallerOperation(kStepMarker);
    // Done after an error too, so that no cursor is left in the loading state the constructor gave
    // it.
    for (size_t i = 0; i < locks_.size(); ++i) {
        if (CachedCursor* cursor = EntryCursor(i)) cursor->SetComplete();
    }
    // A reply that stopped inside a master's row and record is not whole.
    if (!error && expected_ != 0)
        SetError("GetMultiLinksRequest: the reply ends inside a detail row", nullptr, nullptr);
}

}  // namespace kivnet
