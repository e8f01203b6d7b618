// A session whose datamodels read tables held in memory, for running the calculator without a
// server: the tables' rows, the element links between rows and the relations that tie a detail
// table's field to a master row. Its datamodels give a table's rows, the elements of a row or the
// rows of a relation, sorted as asked (by the row id by default); its links lookup finds the
// element links of a row into a table.
#pragma once

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "../../support/NullDatamodelOperations.h"
#include "../../support/NullRowsetOperations.h"
#include "../../support/NullRowsetSortingOperations.h"
#include "RowDoubles.h"
#include "SettingsDoubles.h"

namespace buildup {
namespace {

// A detail row that belongs to a master row.
struct ElementLink {
    double masterTable, masterRow, detailTable, detailRow;
};
// The rows of detailTable whose field holds the master row's id.
struct Relation {
    double detailTable;
    int32_t field;
};

struct TablesData {
    std::map<double, TableData> tables;
    std::vector<ElementLink> elements;
    std::map<std::pair<double, int32_t>, Relation> relations;  // by master table and relation id
    int datamodelsAlive = 0;

    // The column of a field in a table; -1 when it has none.
    int32_t ColumnOf(double table, int32_t field) const {
        const std::vector<Column>& columns = tables.at(table).columns;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].id == field) return static_cast<int32_t>(i);
        return -1;
    }
};

using Row = std::pair<double, std::vector<QVariant>>;

// Some rows of one table in the order of its sort fields (the row id without any); equal keys keep
// the table's order.
class TableRows : public kivtest::NullRowsetOperations<kiv::test::CountedDouble<kiv::IDbRowset>> {
public:
    TableRows(const TablesData& d, double t) : data(d), id(t), shown{data.tables.at(t).columns, {}} {}
    const TablesData& data;
    double id;
    TableData shown;
    std::vector<int32_t> sortFields;

    void Show(std::vector<Row> rows) {
        shown.rows = std::move(rows);
        Sort();
    }
    void Sort() {
        std::vector<int32_t> columns;
        for (const int32_t f : sortFields) columns.push_back(data.ColumnOf(id, f));
        std::stable_sort(shown.rows.begin(), shown.rows.end(), [&](const Row& a, const Row& b) {
            if (columns.empty()) return a.first < b.first;
            for (const int32_t c : columns) {
                const double x = c < 0 ? 0 : a.second[static_cast<size_t>(c)].toDouble();
                const double y = c < 0 ? 0 : b.second[static_cast<size_t>(c)].toDouble();
                if (x != y) return x < y;
            }
            return false;
        });
    }

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    void GetTableID(double& table) noexcept override { table = id; }
    int32_t GetRowCount() noexcept override { return static_cast<int32_t>(shown.rows.size()); }
    bool GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override {
        *row = nullptr;
        if (index < 0 || index >= GetRowCount()) return false;
        const Row& r = shown.rows[static_cast<size_t>(index)];
        auto* made = new RowOf(r.first, r.second);
        made->table = &data.tables.at(id);
        *row = made;
        (*row)->AddRef();
        if (info) info->id = r.first;
        return true;
    }
    void GetMetadata(kiv::IDbRowsetMetadata** out) noexcept override {
        *out = new MetadataOf(data.tables.at(id));
        (*out)->AddRef();
    }
};

// The sorting of a table's rows: it sorts them at once and again after each selection.
class RowsSorting : public kivtest::NullRowsetSortingOperations<kiv::test::CountedDouble<kiv::IDbRowsetSorting>> {
public:
    explicit RowsSorting(TableRows& r) : rows(r) { rows.AddRef(); }
    ~RowsSorting() override { rows.Release(); }
    TableRows& rows;

    bool SetSort(const kiv::TSortFieldInfo* items, int32_t count, kiv::IError** error) noexcept override {
        *error = nullptr;
        rows.sortFields.clear();
        for (int32_t i = 0; i < count; ++i) rows.sortFields.push_back(items[i].field_id);
        rows.Sort();
        return true;
    }
    void SetDefaultSort(kiv::IError** error) noexcept override {
        *error = nullptr;
        rows.sortFields.clear();
        rows.Sort();
    }
    int32_t GetSortFieldCount() noexcept override { return static_cast<int32_t>(rows.sortFields.size()); }
};

inline kiv::HRESULT TableRows::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid != kiv::IDbRowsetSorting::IID) return kiv::test::CountedDouble<kiv::IDbRowset>::QueryInterface(iid, out);
    auto* sorting = new RowsSorting(*this);
    sorting->AddRef();
    *out = static_cast<kiv::IDbRowsetSorting*>(sorting);
    return kiv::S_OK;
}

// The rows of the table it is set to that a selection chooses.
class RowsSelector : public kiv::test::CountedDouble<kiv::ITableRowSelector> {
public:
    explicit RowsSelector(const TablesData& d) : data(d) {}
    const TablesData& data;
    kiv::ComPtr<TableRows> rows;

    void SetTable(double table, kiv::IDbRowset** out, kiv::IError** error) noexcept override {
        *error = nullptr;
        *out = nullptr;
        if (!data.tables.count(table)) return test::SetError(error, "Таблица не найдена");
        if (rows && rows->id == table) return;
        rows = kiv::ComPtr<TableRows>(new TableRows(data, table));
        *out = rows.Get();
        (*out)->AddRef();
    }
    void SelectElements(double table, double row, kiv::IError** error) noexcept override {
        *error = nullptr;
        std::vector<Row> chosen;
        for (const Row& r : data.tables.at(rows->id).rows)
            for (const ElementLink& l : data.elements)
                if (l.masterTable == table && l.masterRow == row && l.detailTable == rows->id && l.detailRow == r.first)
                    chosen.push_back(r);
        rows->Show(std::move(chosen));
    }
    void SelectLinkedRows(double table, double row, int32_t link, kiv::IError** error) noexcept override {
        *error = nullptr;
        const auto relation = data.relations.find({table, link});
        if (relation == data.relations.end() || relation->second.detailTable != rows->id)
            return test::SetError(error, "Связь не найдена");
        const int32_t column = data.ColumnOf(rows->id, relation->second.field);
        std::vector<Row> chosen;
        for (const Row& r : data.tables.at(rows->id).rows)
            if (r.second[static_cast<size_t>(column)].toDouble() == row) chosen.push_back(r);
        rows->Show(std::move(chosen));
    }
    void SelectRows(const double*, int32_t) noexcept override {}
    void SelectRowList(kiv::IRowList*) noexcept override {}
};

class TablesDatamodel : public kivtest::NullDatamodelOperations<kiv::test::CountedDouble<kiv::IDatamodel>> {
public:
    explicit TablesDatamodel(TablesData& d) : data(d) { ++data.datamodelsAlive; }
    ~TablesDatamodel() override { --data.datamodelsAlive; }
    TablesData& data;

    void CreateTableDataSource(double table, int32_t, int32_t, int32_t, kiv::IDbRowset** out,
                               kiv::IError** error) noexcept override {
        *out = nullptr;
        *error = nullptr;
        if (!data.tables.count(table)) return test::SetError(error, "Таблица не найдена");
        auto* rows = new TableRows(data, table);
        rows->Show(data.tables.at(table).rows);
        *out = rows;
        (*out)->AddRef();
    }
    void CreateFlexibleDataSource(kiv::ITableRowSelector** out) noexcept override {
        *out = new RowsSelector(data);
        (*out)->AddRef();
    }
};

// The element links of a row into a table, as the answers of a links lookup.
class ElementAnswers : public kiv::test::CountedDouble<kiv::ILinksLookupResult> {
public:
    std::vector<std::pair<double, double>> answers;  // table, row
    size_t next = 0;
    bool Next() noexcept override { return next++ < answers.size(); }
    void GetTableId(double& id) noexcept override { id = next ? answers[next - 1].first : 0; }
    void GetRowId(double& id) noexcept override { id = next ? answers[next - 1].second : 0; }
};

class ElementLinksLookup : public kiv::test::CountedDouble<kiv::ILinksLookup> {
public:
    explicit ElementLinksLookup(const TablesData& d) : data(d) {}
    const TablesData& data;

    void FindLinksOf(double table, double row, double linkTable, kiv::ILinksLookupResult** out,
                     kiv::IError** error) noexcept override {
        *error = nullptr;
        auto* result = new ElementAnswers;
        for (const ElementLink& l : data.elements)
            if (l.masterTable == table && l.masterRow == row && l.detailTable == linkTable)
                result->answers.emplace_back(l.detailTable, l.detailRow);
        *out = result;
        (*out)->AddRef();
    }
    // The rows here are nobody's elements.
    void GetFirstLink(double, double, double& table, double& row, kiv::IError** error) noexcept override {
        *error = nullptr;
        table = row = 0;
    }
    void FindLinks(double, double, kiv::ILinksLookupResult** out, kiv::IError** error) noexcept override {
        *error = nullptr;
        *out = new ElementAnswers;
        (*out)->AddRef();
    }
    bool HasLink(double, double, double, int32_t, kiv::IError** error) noexcept override {
        *error = nullptr;
        return false;
    }
};

// The settings' node storage with datamodels and a links lookup over the tables.
class TablesSession : public test::SessionOverStorage {
public:
    explicit TablesSession(TablesData& d) : data(d) {}
    TablesData& data;

    void CreateDatamodel(double, const char*, double, kiv::IDatamodel** out) noexcept override {
        *out = new TablesDatamodel(data);
        (*out)->AddRef();
    }
    void CreateLinksLookup(kiv::ILinksLookup** out) noexcept override {
        *out = new ElementLinksLookup(data);
        (*out)->AddRef();
    }
};

}  // namespace
}  // namespace buildup
