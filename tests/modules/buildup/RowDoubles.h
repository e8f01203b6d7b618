// Stand-ins of table rows and their metadata for the build-up suites: a table is its columns and
// its rows, each row its id and one variant per column (an invalid variant for null).
#pragma once

#include <QString>
#include <QVariant>
#include <string>
#include <utility>
#include <vector>

#include "../../rtl/tools/CountedDouble.h"
#include "../../support/NullRowOperations.h"
#include "../../support/NullRowsetMetadataOperations.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {
namespace {

using kiv::test::CountedDouble;

// Values are matched to columns by position, not by field id: a caller turns a field id into an
// index through MetadataOf, then reads that index from RowOf. Both classes answer from memory, and
// the metadata refers to the caller's TableData without copying it, so the table must outlive
// every metadata object made over it.
struct Column {
    int32_t id;
    std::string code, name;
    int32_t type;
};
// One table: its columns and rows {row id, values (an invalid variant for null)}.
struct TableData {
    std::vector<Column> columns;
    std::vector<std::pair<double, std::vector<QVariant>>> rows;
};

class MetadataOf : public kivtest::NullRowsetMetadataOperations<CountedDouble<kiv::IDbRowsetMetadata>> {
public:
    explicit MetadataOf(const TableData& t) : table(t) {}
    const TableData& table;
    // The index must lie in 0..GetFieldCount()-1: at() throws on any other, a negative one
    // included, and the noexcept callers turn that into termination.
    const Column& At(int32_t i) const { return table.columns.at(static_cast<size_t>(i)); }
    int32_t GetFieldCount() noexcept override { return static_cast<int32_t>(table.columns.size()); }
    void GetFieldID(int32_t i, int32_t& id) noexcept override { id = At(i).id; }
    int32_t GetFieldType(int32_t i) noexcept override { return At(i).type; }
    void GetFieldCode(int32_t i, std::string& code) noexcept override { code = kiv::StringToAnsi(At(i).code); }
    void GetFieldName(int32_t i, std::string& name) noexcept override { name = kiv::StringToAnsi(At(i).name); }
    // The scan doesn't stop at a match, so the last of duplicate ids wins: with ids 7, 9, 7,
    // asking for 7 gives 2. An unknown id gives -1.
    void IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept override {
        index = -1;
        for (size_t i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].id == fieldId) index = static_cast<int32_t>(i);
    }
};

class RowOf : public kivtest::NullRowOperations<CountedDouble<kiv::IDbRow>> {
public:
    RowOf(double rowId, std::vector<QVariant> v) : id(rowId), values(std::move(v)) {}
    double id;
    std::vector<QVariant> values;
    // With values {5, invalid}, index 0 gives 5, index 1 gives T() with isNull set, and both
    // return true; index 2 returns false and leaves value and isNull untouched.
    template <class T>
    bool Read(int32_t index, T& value, bool& isNull) {
        if (index < 0 || index >= static_cast<int32_t>(values.size())) return false;
        const QVariant& v = values[static_cast<size_t>(index)];
        isNull = !v.isValid();
        value = isNull ? T() : v.value<T>();
        return true;
    }
    // The columns the row answers its metadata with; none when not given.
    const TableData* table = nullptr;
    void GetID(double& out) noexcept override { out = id; }
    void GetMetadata(kiv::IDbRowsetMetadata** out) noexcept override;
    bool GetInt(int32_t i, int32_t& value, bool& isNull) noexcept override { return Read(i, value, isNull); }
    bool GetDouble(int32_t i, double& value, bool& isNull) noexcept override { return Read(i, value, isNull); }
    // Read fills a QString first, as the variants hold Qt text; its UTF-8 form is then converted
    // to ANSI. The value is overwritten even when Read fails, but isNull is not.
    bool GetText(int32_t i, std::string& value, bool& isNull) noexcept override {
        QString text;
        const bool ok = Read(i, text, isNull);
        value = kiv::StringToAnsi(text.toStdString());
        return ok;
    }
    bool GetWideString(int32_t i, std::u16string& value, bool& isNull) noexcept override {
        QString text;
        const bool ok = Read(i, text, isNull);
        value = text.toStdU16String();
        return ok;
    }
};

inline void RowOf::GetMetadata(kiv::IDbRowsetMetadata** out) noexcept {
    *out = nullptr;
    // Without a table the caller gets null; otherwise each call makes a new object whose added
    // reference the caller must release.
    if (!table) return;
    *out = new MetadataOf(*table);
    (*out)->AddRef();
}

}  // namespace
}  // namespace buildup
