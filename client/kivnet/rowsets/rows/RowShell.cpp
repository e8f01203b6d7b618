/*
 * Forwards the IDbRow calls to a shared row after pointing that row at the shell's own data
 * source. Make takes a shell from a locked free list or creates one, then binds the row and the
 * source; the last Release drops both and puts the shell back on the list. Between those two
 * points the shell holds a reference on its source, and Bound renews the row's source pointer at
 * each forwarded call, because another shell over the same row may have changed it.
 */
#include "kivnet/rowsets/rows/RowShell.h"

#include <mutex>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/rowsets/rows/RowDataSource.h"

namespace kivnet {
namespace {

// The free list runs through the shells' own nextFree_, so returning a shell allocates nothing.
// The lock guards the head and those links.
struct Pool {
    std::mutex lock;
    RowShell* free = nullptr;
};

Pool& ShellPool() noexcept {
    // Shells are never freed: the pool outlives every holder.
    static Pool* pool = new Pool;
    return *pool;
}

// Relaxed order is enough: the number is only a count, and no other data is published through it.
std::atomic<int32_t> g_created{0};

}  // namespace

int32_t RowShell::CreatedCount() noexcept { return g_created.load(std::memory_order_relaxed); }

RowShell* RowShell::Make(RowDataSource* source, Row* row) {
    if (!row) return nullptr;
    RowShell* shell = nullptr;
    {
        Pool& pool = ShellPool();
        // The lock covers just the unlinking. Creating a shell, logging and calling the source
        // happen after it is released.
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.free) {
            shell = pool.free;
            pool.free = shell->nextFree_;
            shell->nextFree_ = nullptr;
        }
    }
    if (!shell) {
        shell = new RowShell;
        const int32_t made = g_created.fetch_add(1, std::memory_order_relaxed) + 1;
        // Warns at 2048 shells and then at each further multiple of 256: 2304, 2560 and so on.
        // Since fetch_add gives each creator its own number, a threshold is reported by one thread
        // only. Reused shells do not count.
        if (made == kWarnAt || (made > kWarnAt && made % kWarnEvery == 0))
            adt::WriteLogMessage(adt::kLogWarn, "Too many RowShell-s >=2048");
    }
    if (shell->row_.Get() != row) shell->row_ = RowRef(row);
    // Comes after the row is set, because SetSource also points the row held at that moment at the
    // source.
    shell->SetSource(source);
    return shell;
}

void RowShell::MarkRowAsOwn(RowDataSource& source, kiv::IDbRow& row) noexcept {
    if (auto* shell = dynamic_cast<RowShell*>(&row)) {
        shell->SetSource(&source);
        return;
    }
    // A bare row has no shell to correct, so only its own pointer is changed. An object that is
    // neither a shell nor a row known to FromInterface is left as it is.
    if (Row* object = Row::FromInterface(&row)) object->SetDataSource(&source);
}

void RowShell::SetSource(RowDataSource* source) noexcept {
    // The new source is referenced before the old one is released: when both are the same object
    // and this shell holds its last reference, the other order would destroy it before it is
    // stored again.
    if (source) source->AddRef();
    if (source_) source_->Release();
    source_ = source;
    // A nil source is passed on as well, so the row then loses the one it had.
    if (row_) row_->SetDataSource(source);
}

uint32_t RowShell::Release() noexcept {
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    // The row and the source are let go before the pool is locked. Releasing a source may run its
    // cleanup, and if that released another shell, the same non-recursive mutex would be locked
    // twice by one thread.
    row_ = RowRef();
    if (source_) source_->Release();
    source_ = nullptr;
    Pool& pool = ShellPool();
    std::lock_guard<std::mutex> guard(pool.lock);
    nextFree_ = pool.free;
    // Once the shell is the head and the lock is freed, another thread may take it, so no member
    // is touched after this. Its count stays 0, which is what Make hands to the next caller.
    pool.free = this;
    return 0;
}

kiv::HRESULT RowShell::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == IGetRowObject::IID) {
        *out = static_cast<IGetRowObject*>(this);
        AddRef();
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

// Needs a row, so it may be called only between Make and the last Release. With shells A and B
// over one row, a call through B leaves the row at B's source, and A's next call turns it back
// here.
Row& RowShell::Bound() noexcept {
    if (source_) row_->SetDataSource(source_);
    return *row_.Get();
}

// The forwarders below go through Bound, plain reads included. Using row_ directly would answer as
// the source of whichever shell used the row last. Index checks and results are the row's; the
// shell adds none.
void RowShell::GetID(double& id) noexcept { Bound().GetID(id); }
int32_t RowShell::GetState() noexcept { return Bound().GetState(); }
int32_t RowShell::IndexOfField(int32_t fieldId) noexcept { return Bound().IndexOfField(fieldId); }
bool RowShell::GetInt(int32_t index, int32_t& value, bool& isNull) noexcept {
    return Bound().GetInt(index, value, isNull);
}
bool RowShell::SetInt(int32_t index, int32_t value) noexcept { return Bound().SetInt(index, value); }
bool RowShell::GetDouble(int32_t index, double& value, bool& isNull) noexcept {
    return Bound().GetDouble(index, value, isNull);
}
bool RowShell::SetDouble(int32_t index, double value) noexcept { return Bound().SetDouble(index, value); }
bool RowShell::GetString(int32_t index, char* buffer, int32_t size, bool& isNull) noexcept {
    return Bound().GetString(index, buffer, size, isNull);
}
bool RowShell::GetText(int32_t index, std::string& text, bool& isNull) noexcept {
    return Bound().GetText(index, text, isNull);
}
bool RowShell::SetString(int32_t index, const char* text) noexcept { return Bound().SetString(index, text); }
bool RowShell::GetDateTime(int32_t index, double& value, bool& isNull) noexcept {
    return Bound().GetDateTime(index, value, isNull);
}
// The row's setter catches and logs what its store raises: nothing crosses to the host.
bool RowShell::SetDateTime(int32_t index, double value) noexcept { return Bound().SetDateTime(index, value); }
bool RowShell::GetBlob(int32_t index, kiv::IBlobReader** reader, bool& isNull) noexcept {
    return Bound().GetBlob(index, reader, isNull);
}
bool RowShell::SetBlob(int32_t index, const void* data, int32_t length) noexcept {
    return Bound().SetBlob(index, data, length);
}
bool RowShell::SetNull(int32_t index) noexcept { return Bound().SetNull(index); }
int32_t RowShell::GetChangeState() noexcept { return Bound().GetChangeState(); }
// The source here is another row, not a data source. It is handed on untouched; Bound points only
// this shell's row.
bool RowShell::SetValue(int32_t index, kiv::IDbRow* source, int32_t sourceIndex) noexcept {
    return Bound().SetValue(index, source, sourceIndex);
}
void RowShell::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept { Bound().GetMetadata(metadata); }
bool RowShell::IsNull(int32_t index) noexcept { return Bound().IsNull(index); }
bool RowShell::GetVariant(int32_t index, kiv::TVariantFieldValue& value) noexcept {
    return Bound().GetVariant(index, value);
}
bool RowShell::SetVariant(int32_t index, const kiv::TVariantFieldValue& value) noexcept {
    return Bound().SetVariant(index, value);
}
bool RowShell::Unsupported(int32_t a, int32_t b, int32_t c, int32_t d) noexcept {
    return Bound().Unsupported(a, b, c, d);
}
void RowShell::GetTableID(double& tableId) noexcept { Bound().GetTableID(tableId); }
bool RowShell::GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept {
    return Bound().GetUnicode(index, buffer, size, isNull);
}
bool RowShell::SetUnicode(int32_t index, const char16_t* text) noexcept { return Bound().SetUnicode(index, text); }
bool RowShell::GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept {
    return Bound().GetWideString(index, text, isNull);
}
int64_t RowShell::GetValueSize(int32_t index, kiv::IError** error) noexcept {
    return Bound().GetValueSize(index, error);
}
bool RowShell::GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError** error) noexcept {
    return Bound().GetTextBytes(index, bytes, isNull, error);
}
bool RowShell::SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept {
    return Bound().SetBlobBytes(index, bytes);
}
bool RowShell::SetWideString(int32_t index, const std::u16string& text) noexcept {
    return Bound().SetWideString(index, text);
}
void RowShell::BeginEdit() noexcept { Bound().BeginEdit(); }
// Another shell may have used the row since BeginEdit, so the row is pointed back here before the
// edit ends.
void RowShell::EndEdit() noexcept { Bound().EndEdit(); }
bool RowShell::SetBlobFile(int32_t index, const std::vector<uint8_t>& checksum, int64_t size) noexcept {
    return Bound().SetBlobFile(index, checksum, size);
}
int32_t RowShell::GetColState(int32_t index) noexcept { return Bound().GetColState(index); }
bool RowShell::GetUploadedBlobFile(int32_t index, std::vector<uint8_t>& checksum) noexcept {
    return Bound().GetUploadedBlobFile(index, checksum);
}
bool RowShell::GetBlobLimited(int32_t index, int32_t limit, kiv::IBlobReader** reader, bool& isNull) noexcept {
    return Bound().GetBlobLimited(index, limit, reader, isNull);
}
bool RowShell::GetBlobBytes(int32_t index, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    return Bound().GetBlobBytes(index, bytes, error);
}
bool RowShell::GetBlobHeader(int32_t index, int32_t limit, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept {
    return Bound().GetBlobHeader(index, limit, bytes, error);
}
bool RowShell::IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept {
    return Bound().IsPartiallyFilled(indexes, count);
}
bool RowShell::IsColumnModified(int32_t index) noexcept { return Bound().IsColumnModified(index); }

}  // namespace kivnet
