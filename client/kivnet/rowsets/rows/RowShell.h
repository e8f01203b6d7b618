// The IDbRow a data source hands out: a small proxy over a row of a rows cache that points the row
// at its own data source before every operation, so that one shared row answers each source as
// that source sees it (read-only test, change notifications, calculated columns, blob values).
// Shells are pooled and never freed; the count of shells ever made is the session statistics'
// row-shell count. The pool is guarded: rowsets are used on modules' worker threads too.
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/memory/Heap.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivnet {

class RowShell final : public kiv::IDbRow, public IGetRowObject, public adt::HeapObject {
public:
    static constexpr int32_t kWarnAt = 2048;
    static constexpr int32_t kWarnEvery = 256;

    // A shell from the free list, or a new one; its count is left as it was (0 for a new shell):
    // the caller adds the reference it hands out. The row takes the source. Nil for a nil row.
    static RowShell* Make(RowDataSource* source, Row* row);
    // Shells ever made; never lowered.
    static int32_t CreatedCount() noexcept;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // At 0 the shell lets go of its source and row and goes back to the head of the free list.
    uint32_t Release() noexcept override;
    Row* GetRowObject() noexcept override { return row_.Get(); }

    void GetID(double& id) noexcept override;
    int32_t GetState() noexcept override;
    int32_t IndexOfField(int32_t fieldId) noexcept override;
    bool GetInt(int32_t index, int32_t& value, bool& isNull) noexcept override;
    bool SetInt(int32_t index, int32_t value) noexcept override;
    bool GetDouble(int32_t index, double& value, bool& isNull) noexcept override;
    bool SetDouble(int32_t index, double value) noexcept override;
    bool GetString(int32_t index, char* buffer, int32_t size, bool& isNull) noexcept override;
    bool GetText(int32_t index, std::string& text, bool& isNull) noexcept override;
    bool SetString(int32_t index, const char* text) noexcept override;
    bool GetDateTime(int32_t index, double& value, bool& isNull) noexcept override;
    bool SetDateTime(int32_t index, double value) noexcept override;
    bool GetBlob(int32_t index, kiv::IBlobReader** reader, bool& isNull) noexcept override;
    bool SetBlob(int32_t index, const void* data, int32_t length) noexcept override;
    bool SetNull(int32_t index) noexcept override;
    int32_t GetChangeState() noexcept override;
    bool SetValue(int32_t index, kiv::IDbRow* source, int32_t sourceIndex) noexcept override;
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    bool IsNull(int32_t index) noexcept override;
    bool GetVariant(int32_t index, kiv::TVariantFieldValue& value) noexcept override;
    bool SetVariant(int32_t index, const kiv::TVariantFieldValue& value) noexcept override;
    bool Unsupported(int32_t a, int32_t b, int32_t c, int32_t d) noexcept override;
    void GetTableID(double& tableId) noexcept override;
    bool GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept override;
    bool SetUnicode(int32_t index, const char16_t* text) noexcept override;
    bool GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept override;
    int64_t GetValueSize(int32_t index, kiv::IError** error) noexcept override;
    bool GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError** error) noexcept override;
    bool SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept override;
    bool SetWideString(int32_t index, const std::u16string& text) noexcept override;
    void BeginEdit() noexcept override;
    void EndEdit() noexcept override;
    bool SetBlobFile(int32_t index, const std::vector<uint8_t>& checksum, int64_t size) noexcept override;
    int32_t GetColState(int32_t index) noexcept override;
    bool GetUploadedBlobFile(int32_t index, std::vector<uint8_t>& checksum) noexcept override;
    bool GetBlobLimited(int32_t index, int32_t limit, kiv::IBlobReader** reader, bool& isNull) noexcept override;
    bool GetBlobBytes(int32_t index, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;
    bool GetBlobHeader(int32_t index, int32_t limit, std::vector<uint8_t>& bytes,
                       kiv::IError** error) noexcept override;
    bool IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept override;
    bool IsColumnModified(int32_t index) noexcept override;

    RowDataSource* Source() const noexcept { return source_; }
    // The shell and its row belong to the source from now on (a reference is held on it).
    void SetSource(RowDataSource* source) noexcept;

    // The row, and the shell it was handed in when it is one, belong to the source from now on:
    // the shell would point the row back at its own source at its next operation.
    static void MarkRowAsOwn(RowDataSource& source, kiv::IDbRow& row) noexcept;

private:
    RowShell() noexcept = default;
    ~RowShell() = default;
    // The row, pointed at this shell's source when the shell has one: a shell without a source
    // leaves the row as the source that last reached it left it.
    Row& Bound() noexcept;

    RowDataSource* source_ = nullptr;
    RowRef row_;
    std::atomic<uint32_t> count_{0};
    RowShell* nextFree_ = nullptr;
};

}  // namespace kivnet
