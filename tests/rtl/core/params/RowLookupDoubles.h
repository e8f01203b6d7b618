// A session whose row lookups read tables a test fills: each table's fields with their types and
// its rows with their values by field (a QVariant: an invalid one is NULL). A lookup of a table the
// session lacks is nil; a failing session's fetches end in an error.
#pragma once

#include <QVariant>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/NullRowOperations.h"
#include "../../../support/NullRowsetMetadataOperations.h"
#include "../../../support/NullSessionOperations.h"
#include "../../SessionDouble.h"
#include "../../tools/CountedDouble.h"

namespace kiv::test {

// The position in fields is the column index that the metadata and row doubles take. A field that
// a row's map does not hold reads as NULL, just like an invalid QVariant.
struct TTableRows {
    std::vector<std::pair<int32_t, int32_t>> fields;  // {field id, type} in column order
    std::map<double, std::map<int32_t, QVariant>> rows;
};

// Keeps a reference to the table, which must outlive it. An index outside the columns makes at()
// throw inside a noexcept method and so ends the test program.
class RowsMetadataDouble : public kivtest::NullRowsetMetadataOperations<CountedDouble<IDbRowsetMetadata>> {
public:
    explicit RowsMetadataDouble(const TTableRows& table) : table_(table) {}
    int32_t GetFieldCount() noexcept override { return static_cast<int32_t>(table_.fields.size()); }
    void GetFieldID(int32_t index, int32_t& id) noexcept override { id = table_.fields.at(index).first; }
    int32_t GetFieldType(int32_t index) noexcept override { return table_.fields.at(index).second; }
    // Gives -1 for a field the table lacks. The loop runs to the end, so of two columns with the
    // same id the later one is found.
    void IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept override {
        index = -1;
        for (size_t i = 0; i < table_.fields.size(); ++i)
            if (table_.fields[i].first == fieldId) index = static_cast<int32_t>(i);
    }

private:
    const TTableRows& table_;
};

// One row, read from the table at each call, so a change to the table shows in rows already handed
// out. The row id must exist as long as the row is used, since Value looks it up with at().
class ValueRowDouble : public kivtest::NullRowOperations<CountedDouble<IDbRow>> {
public:
    ValueRowDouble(const TTableRows& table, double id) : table_(table), id_(id) {}
    void GetID(double& id) noexcept override { id = id_; }
    int32_t GetState() noexcept override { return 2; }
    int32_t IndexOfField(int32_t fieldId) noexcept override {
        int32_t index = -1;
        RowsMetadataDouble(table_).IndexOfFieldID(fieldId, index);
        return index;
    }
    bool IsNull(int32_t index) noexcept override { return !Value(index).isValid(); }
    // Like the other getters, returns true for a NULL too: isNull tells it apart, and the value is
    // then QVariant's default, here 0.
    bool GetInt(int32_t index, int32_t& value, bool& isNull) noexcept override {
        isNull = IsNull(index);
        value = Value(index).toInt();
        return true;
    }
    bool GetDouble(int32_t index, double& value, bool& isNull) noexcept override {
        isNull = IsNull(index);
        value = Value(index).toDouble();
        return true;
    }
    // QVariant turns numbers into text, so an integer field holding 7 can also be read as "7".
    bool GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept override {
        isNull = IsNull(index);
        text = Value(index).toString().toStdU16String();
        return true;
    }

private:
    // Goes from the column index to the field id and from there to the row's value; a field
    // without a value gives an invalid QVariant.
    QVariant Value(int32_t index) const {
        const auto& values = table_.rows.at(id_);
        const auto it = values.find(table_.fields.at(index).first);
        return it == values.end() ? QVariant() : it->second;
    }
    const TTableRows& table_;
    double id_;
};

class LookupDouble : public CountedDouble<ITableRowLookup> {
public:
    // The fail flag is copied, so changing it on the session affects only lookups made later. The
    // list of fetched ids is shared with the session, which must outlive the lookup.
    LookupDouble(const TTableRows& table, bool fail, std::vector<double>& fetched)
        : table_(table), fail_(fail), fetched_(fetched) {}
    // The reference added here passes to the caller, who has to release it; rows and errors are
    // handed out the same way.
    void GetMetadata(IDbRowsetMetadata** metadata) noexcept override {
        *metadata = new RowsMetadataDouble(table_);
        (*metadata)->AddRef();
    }
    void GetRow(double rowId, IDbRow** row, IError** error) noexcept override { Find(rowId, row, error, true); }
    void TryGetRow(double rowId, IDbRow** row, IError** error) noexcept override { Find(rowId, row, error, false); }
    void Close() noexcept override {}

private:
    // The id is noted before the outcome is known, so failed and missing fetches count too. A
    // missing row is an error for GetRow, but for TryGetRow it leaves both the row and the error
    // null.
    void Find(double rowId, IDbRow** row, IError** error, bool strict) {
        fetched_.push_back(rowId);
        *row = nullptr;
        *error = nullptr;
        if (fail_ || (strict && !table_.rows.contains(rowId))) {
            *error = new ErrorDouble;
            (*error)->AddRef();
        } else if (table_.rows.contains(rowId)) {
            *row = new ValueRowDouble(table_, rowId);
            (*row)->AddRef();
        }
    }
    const TTableRows& table_;
    bool fail_;
    std::vector<double>& fetched_;
};

class LookupSessionDouble : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    std::map<double, TTableRows> tables;
    bool fail = false;
    std::vector<double> fetched;  // the row ids asked, in order
    int made = 0;                 // lookups handed out

    // An unknown table leaves the result null and is not counted in made. The lookup refers to the
    // map's entry, which stays in place when tables are added but must not be erased while the
    // lookup is in use.
    void CreateTableRowLookup(double tableId, double, ITableRowLookup** out) noexcept override {
        *out = nullptr;
        const auto it = tables.find(tableId);
        if (it == tables.end()) return;
        ++made;
        *out = new LookupDouble(it->second, fail, fetched);
        (*out)->AddRef();
    }
};

}  // namespace kiv::test
