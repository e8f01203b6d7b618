// Sources whose rowset shows one current row with fields the test sets, for the resolution of
// parameter links through a datamodel.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "../../support/NullRowOperations.h"
#include "DatasourceTestKinds.h"

namespace kivtest {

// One value per field id, which is also its column; a field without a value has no column.
struct FieldValue {
    bool ok = true;  // the getter succeeds
    // Independent of ok: a getter can succeed and report null, and it writes the stored value in
    // either case.
    bool isNull = false;
    // Each getter reads its own member without converting, so a field set through i alone gives 0
    // from GetDouble.
    int32_t i = 0;
    double d = 0;
    std::string s;
    std::u16string u;
};

// Really counted, unlike the rowless doubles: it lives on the heap and deletes itself with the
// last Release.
class FieldRow final : public kivtest::NullRowOperations<kiv::IDbRow> {
public:
    // The row holds its own copy of the fields, so changing the rowset's map later does not alter
    // a row already handed out.
    explicit FieldRow(std::map<int32_t, FieldValue> fields) : fields_(std::move(fields)) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++count_; }
    uint32_t Release() noexcept override {
        // The count is kept in a local because the members are gone after the delete.
        const uint32_t left = --count_;
        if (left == 0) delete this;
        return left;
    }
    int32_t GetState() noexcept override { return 2; }
    void GetID(double& id) noexcept override { id = 0; }
    int32_t IndexOfField(int32_t fieldId) noexcept override { return fields_.count(fieldId) ? fieldId : -1; }
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t) noexcept override { return 0; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    bool GetInt(int32_t column, int32_t& value, bool& isNull) noexcept override {
        auto it = fields_.find(column);
        // For a missing column the getters return false and leave value and isNull as the caller
        // had them.
        if (it == fields_.end()) return false;
        const FieldValue& f = it->second;
        value = f.i;
        isNull = f.isNull;
        // With ok unset the call fails, yet value and isNull have already been written.
        return f.ok;
    }
    bool GetDouble(int32_t column, double& value, bool& isNull) noexcept override {
        auto it = fields_.find(column);
        if (it == fields_.end()) return false;
        const FieldValue& f = it->second;
        value = f.d;
        isNull = f.isNull;
        return f.ok;
    }
    bool GetString(int32_t column, char* buffer, int32_t size, bool& isNull) noexcept override {
        auto it = fields_.find(column);
        if (it == fields_.end()) return false;
        const FieldValue& f = it->second;
        sizes.push_back(size);
        std::strncpy(buffer, f.s.c_str(), size);
        isNull = f.isNull;
        return f.ok;
    }
    bool GetUnicode(int32_t column, char16_t* buffer, int32_t size, bool& isNull) noexcept override {
        auto it = fields_.find(column);
        if (it == fields_.end()) return false;
        const FieldValue& f = it->second;
        sizes.push_back(size);
        // The size counts char16_t units and includes the terminator, so it must be at least 1.
        // With size 4, "abcdef" is cut to "abc" and the zero takes the fourth place.
        std::u16string text = f.u.substr(0, size - 1);
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        isNull = f.isNull;
        return f.ok;
    }

    // The buffer sizes asked for by GetString and GetUnicode, in call order. They are static
    // because each row is made afresh and may be gone when the test looks. The list is shared by
    // all rows, so a test has to clear it before it counts.
    static inline std::vector<int32_t> sizes;

private:
    ~FieldRow() = default;
    std::map<int32_t, FieldValue> fields_;
    // Starts at 1, the reference that belongs to the caller who receives the row.
    std::atomic<uint32_t> count_{1};
};

// The current row is index 0 with the id when hasRow is set; the row object comes only while
// rowLoaded is set.
class RowRowset final : public FakeRowset {
public:
    using FakeRowset::FakeRowset;
    bool GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo*) noexcept override {
        ++rowAsks;
        // The hook runs before hasRow, rowLoaded and fields are read, so what it changes already
        // applies to this same call.
        if (onGetRow) onGetRow();
        *row = hasRow && rowLoaded ? new FieldRow(fields) : nullptr;
        return *row != nullptr;
    }
    // Does not look at rowLoaded: with hasRow set and rowLoaded unset it still reports index 0 and
    // id 55, while GetCurrentRow gives no row. Without a row it reports index -1 and id 0.
    void GetCurrentRowInfo(kiv::TRowInfo& info) noexcept override {
        info = {};
        info.index = hasRow ? 0 : -1;
        info.id = hasRow ? rowId : 0;
    }

    bool hasRow = true;
    bool rowLoaded = true;
    double rowId = 55;
    int rowAsks = 0;
    std::map<int32_t, FieldValue> fields;
    std::function<void()> onGetRow;
};

class RowSource final : public TestSource {
public:
    explicit RowSource(kivnet::Datamodel& datamodel) : TestSource(datamodel, 1) {
        auto rowset = std::make_unique<RowRowset>(datamodel);
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The
        // source owns the rowset from then on.
        rows = rowset.get();
        SetRowset(std::move(rowset));
    }
    void UseMetadata(kiv::IDbRowsetMetadata* metadata) { SetRowsetMetadata(metadata); }
    void WaitCurrentCursor(double, uint32_t) override {
        // Counted before the throw, so a failed wait is counted too. Nothing is really waited for,
        // whatever the arguments.
        ++waits;
        if (throwOnWait) throw std::runtime_error("wait failed");
    }

    RowRowset* rows = nullptr;
    int waits = 0;
    bool throwOnWait = false;
};

}  // namespace kivtest
