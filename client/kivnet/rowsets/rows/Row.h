// A row of a table as a rows cache hands it out: the typed values of one record, its row id and
// its change state, read and changed through IDbRow against the table's metadata. It is bound to
// the data source it was last reached through, which decides the read-only test, records its
// changes and computes its calculated columns. Counted: the rows cache's items and pool and every
// reader hold references. A row is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/memory/Heap.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class BlobValueList;
class Row;
class RowDataSource;

// Any IDbRow the library hands out (a row or a shell over one) yields the row behind it.
class IGetRowObject : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{40126A15-E23C-473A-886A-79DF42F76136}");
    // Not counted.
    virtual Row* GetRowObject() noexcept = 0;
};

// Column flags of a row's column states.
enum RowColumnFlag : int32_t {
    kColHasDependants = 0x1,
    kColKey = 0x2,
    kColRelationMaster = 0x4,
    kColReadOnlyCalculated = 0x8,
    kColClientCalculated = 0x10,
    kColAutoUser = 0x20,
    kColCalculated = 0x40,
    kColAutoUserOnInsert = 0x80,
    kColAutoComputerName = 0x100,
    kColAutoClientUserName = 0x200,
    kColAutoLoginText = 0x400,
    kColAutoLoginValue = 0x800,
    kColAutoEffectiveUser = 0x1000,
    kColAutoEffectiveUserOnInsert = 0x2000,
    kColHasSizeDependants = 0x4000,
    kColAutoBlobSize = 0x8000,
};

// A column's write-protection label: none, a null one, or an 8-byte value.
enum class ProtectionLabel { kUnset, kNull, kValue };

struct RowColumnState {
    int32_t fieldId = 0;  // -1 for the primary-key pseudo-field
    int32_t calcKind = 0;
    bool pending = false;  // the value is computed before it is read
    int32_t flags = 0;
};

class Row final : public kiv::IDbRow, public IGetRowObject, public adt::HeapObject {
public:
    // 0x1 modified or referenced, 0x2 appended, 0x4 deleted.
    enum ChangeStateBits : int32_t { kReferenced = 0x1, kAppended = 0x2, kDeleted = 0x4 };
    // Flag bit 0: an unchecked row (no read-only test, no change recording or notification).
    static constexpr int32_t kUnchecked = 0x1;

    // Takes the store over; its id is the row's. One reference for the caller.
    explicit Row(std::unique_ptr<RecordStore> store) noexcept;
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    // The part handed out and the part that yields the row.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() noexcept override;
    Row* GetRowObject() noexcept override { return this; }
    // True while a single reference holds the row (the pool's, when the row is pooled).
    bool OnlyOneHolds() const noexcept { return count_.load(std::memory_order_acquire) == 1; }

    void GetID(double& id) noexcept override { id = Id(); }
    int32_t GetState() noexcept override { return LoadState(); }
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
    int32_t GetChangeState() noexcept override { return changeState_; }
    bool SetValue(int32_t index, kiv::IDbRow* source, int32_t sourceIndex) noexcept override;
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    bool IsNull(int32_t index) noexcept override;
    bool GetVariant(int32_t index, kiv::TVariantFieldValue& value) noexcept override;
    bool SetVariant(int32_t index, const kiv::TVariantFieldValue& value) noexcept override;
    bool Unsupported(int32_t, int32_t, int32_t, int32_t) noexcept override { return false; }
    void GetTableID(double& tableId) noexcept override;
    bool GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept override;
    bool SetUnicode(int32_t index, const char16_t* text) noexcept override;
    bool GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept override;
    int64_t GetValueSize(int32_t index, kiv::IError** error) noexcept override;
    bool GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError** error) noexcept override;
    bool SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept override;
    bool SetWideString(int32_t index, const std::u16string& text) noexcept override;
    void BeginEdit() noexcept override { ++editCount_; }
    void EndEdit() noexcept override { --editCount_; }
    bool SetBlobFile(int32_t index, const std::vector<uint8_t>& checksum, int64_t size) noexcept override;
    int32_t GetColState(int32_t index) noexcept override;
    bool GetUploadedBlobFile(int32_t index, std::vector<uint8_t>& checksum) noexcept override;
    bool GetBlobLimited(int32_t index, int32_t limit, kiv::IBlobReader** reader, bool& isNull) noexcept override;
    bool GetBlobBytes(int32_t index, std::vector<uint8_t>& bytes, kiv::IError** error) noexcept override;
    bool GetBlobHeader(int32_t index, int32_t limit, std::vector<uint8_t>& bytes,
                       kiv::IError** error) noexcept override;
    bool IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept override;
    bool IsColumnModified(int32_t index) noexcept override;
    bool IsColumnReadOnly(int32_t index) noexcept;

    // The operations the library's other units use.
    double Id() const noexcept { return store_->id; }
    // The row-id column of a table keyed by the row id follows.
    void SetId(double id) noexcept;
    int32_t ChangeState() const noexcept { return changeState_; }
    void SetChangeState(int32_t state) noexcept { changeState_ = state; }
    // The record's load state: 2 loaded; anything else not (1 on its way or a calculation failed).
    int32_t LoadState() const noexcept { return store_->state; }
    const RecordStore& Store() const noexcept { return *store_; }
    RecordStore& Store() noexcept { return *store_; }
    // The record back from a row made over it for a while; the row keeps an empty one, so that a
    // reference still held elsewhere reads nothing.
    std::unique_ptr<RecordStore> ReleaseStore() { return std::exchange(store_, std::make_unique<RecordStore>()); }
    RowsetMetadata* Metadata() const noexcept { return metadata_; }
    // The row starts a new life over the record its store now holds, as a row just made over that
    // store would: a new serial, no change state, source, index, flags or edits, and the column
    // states of the metadata (SetMetadata).
    void Renew(RowsetMetadata* metadata);
    // Holds a reference on the metadata and fills the column states from its fields; a kind-0
    // metadata adds the pseudo-field's state and a store column holding the row id.
    void SetMetadata(RowsetMetadata* metadata);
    RowDataSource* Source() const noexcept { return source_; }
    void SetDataSource(RowDataSource* source) noexcept { source_ = source; }
    const std::vector<RowColumnState>& ColumnStates() const noexcept { return columns_; }
    int32_t Serial() const noexcept { return serial_; }
    int32_t RowIndex() const noexcept { return rowIndex_; }
    void SetRowIndex(int32_t index) noexcept { rowIndex_ = index; }
    int32_t Flags() const noexcept { return flags_; }
    void SetFlags(int32_t flags) noexcept { flags_ = flags; }
    bool Touched() const noexcept { return touched_; }
    bool DeletedAppended() const noexcept { return deletedAppended_; }
    void SetDeletedAppended(bool deleted) noexcept { deletedAppended_ = deleted; }
    int32_t EditCount() const noexcept { return editCount_; }
    // The key value last written to a numeric key column, when one was.
    bool NewKey(double& key) const noexcept {
        key = newKey_;
        return newKeySet_;
    }

    // Logs the access to a row whose content is not loaded; the operation goes on.
    void CheckLoaded(const char* operation, int32_t fieldId);
    void ColumnChanged(int32_t index);
    void SetAutoColumns(bool onInsert, int32_t except);
    // No change notification; false for key, relation-master and pseudo columns.
    bool SilentSetDouble(int32_t index, double value);
    // The text without the column's changed mark and without notification.
    bool InternalUnmodifiedSetAnsiString(int32_t index, const char* text);
    void StampModificationTime(RowsetMetadata& metadata, int32_t fieldId);
    // The key value the row has now: that of its first key column, or for a table keyed by the row
    // id the value of the row-id column (the row id until it is given a new one).
    double GetPrimaryKey();
    // The label the row holds for the column (label set for kValue). Nothing gives a row a label:
    // every column answers unset.
    ProtectionLabel GetMultipleWriteProtectionLabel(int32_t index, double& label) const noexcept;
    // The size columns of a blob column take value, silently.
    void SetDependentValues(int32_t index, double value);
    void CalcPendingColumns();
    int64_t CalcMemorySize() const noexcept;
    // The column null and changed; no notification.
    void MarkNullChanged(int32_t index) noexcept;
    // The row behind a library IDbRow; nil for any other row.
    static Row* FromInterface(kiv::IDbRow* row) noexcept;
    // Rounds a numeric store: non-finite stays (the caller stores NULL), scale -1 keeps the value,
    // else half-up at the scale through the value's 15-digit decimal text.
    static double RoundToScale(double value, int32_t scale) noexcept;
    // The library's text of a double: at most 15 significant digits, "Inf", "NaN".
    static void DoubleText(double value, adt::String& out);

private:
    enum class Read { kFail, kNull, kValue };

    ~Row();

    // A kind-0 metadata's store column holding the row id, added behind the fields' columns when
    // the store has only those.
    void AddRowIdColumn();
    int32_t StoreColumns() const noexcept { return store_->ColumnCount(); }
    // The store column holding the row id in a table keyed by the row id; -1 without one.
    int32_t RowIdColumn() const noexcept;
    const FieldDescriptor* Field(int32_t index) const noexcept;
    int32_t MaxLength(int32_t index) const noexcept;
    int32_t Scale(int32_t index) const noexcept;
    int32_t StoreType(int32_t index) const noexcept { return store_->columns[size_t(index)].type; }
    size_t Slot(int32_t index) const noexcept { return size_t(store_->columns[size_t(index)].slot); }
    bool HasValue(int32_t index) const noexcept { return store_->HasValue(index); }
    int32_t FieldIdOf(int32_t index) const noexcept;
    int32_t ColumnFlags(int32_t index) const noexcept;

    Read ReadPrologue(int32_t index, bool& isNull, bool needLoaded = true);
    void ComputePending(int32_t index);
    bool SetterPrologue(int32_t index, const char* operation);
    // Flags 0x40 and 0x01 set, then ColumnChanged.
    void MarkStored(int32_t index);

    bool StoreInt(int32_t index, int32_t value);
    bool StoreDouble(int32_t index, double value);
    bool StoreText(int32_t index, const char* text);
    bool StoreWide(int32_t index, const char16_t* text);
    bool StoreNull(int32_t index);
    bool StoreBlob(int32_t index, const void* data, int32_t length);
    bool KeyAllows(int32_t index, double value);
    // The value rounded into the double slot; false when nothing changed.
    void PutRounded(int32_t index, double value);
    bool CopyByType(int32_t index, kiv::IDbRow& source, int32_t sourceIndex);
    void TextValue(int32_t index, adt::String& out) const;
    int32_t VariantSource(int32_t index) const noexcept;

    // Blob helpers.
    BlobValueList* Blobs() const noexcept;
    BlobRef* BlobOf(int32_t index) noexcept;
    void DropChecksum(int32_t index);
    bool BlobReadPrologue(int32_t index, const char* operation, bool& isNull, bool needLoaded);
    bool HasChecksum(int32_t index) const;
    void AskFileLength(BlobValueList& list, BlobRef& blob, kiv::IError** error);

    std::unique_ptr<RecordStore> store_;
    int32_t changeState_ = 0;
    int32_t serial_;
    int32_t rowIndex_ = -1;
    RowsetMetadata* metadata_ = nullptr;
    RowDataSource* source_ = nullptr;
    std::vector<RowColumnState> columns_;
    double newKey_ = 0;
    bool newKeySet_ = false;
    std::atomic<uint32_t> count_{1};
    bool touched_ = false;
    int32_t flags_ = 0;
    int32_t editCount_ = 0;
    bool deletedAppended_ = false;
    bool inAutoColumns_ = false;
};

// A counted reference on a row.
class RowRef {
public:
    RowRef() noexcept = default;
    // Adopts the caller's reference.
    static RowRef Adopt(Row* row) noexcept {
        RowRef r;
        r.row_ = row;
        return r;
    }
    explicit RowRef(Row* row) noexcept : row_(row) {
        if (row_) row_->AddRef();
    }
    RowRef(const RowRef& other) noexcept : RowRef(other.row_) {}
    RowRef(RowRef&& other) noexcept : row_(other.row_) { other.row_ = nullptr; }
    RowRef& operator=(RowRef other) noexcept {
        std::swap(row_, other.row_);
        return *this;
    }
    ~RowRef() {
        if (row_) row_->Release();
    }
    Row* Get() const noexcept { return row_; }
    Row* operator->() const noexcept { return row_; }
    explicit operator bool() const noexcept { return row_ != nullptr; }

private:
    Row* row_ = nullptr;
};

}  // namespace kivnet
