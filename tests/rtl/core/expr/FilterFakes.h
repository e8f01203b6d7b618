// A host for expressions and filters in tests: data sources with fields (each field a column of
// the same id), rows of column values, and counters of what the executor asked.
#pragma once

#include <QVariant>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rtl/core/expr/DataFilterExecutor.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// Tests fill the public members directly, and the methods answer from them. Reading goes by a
// current row: SetCurrentRecord selects it and GetColumnValue then looks up one column in it. Data
// source 1 is the only one known.
class TFakeValueProvider : public TImplements<TInterfacedObject, IValueProvider> {
public:
    // TImplements is given only IValueProvider, so the id of IExprDataProvider is answered here by
    // hand. The reference added is the caller's to release; other ids go to the base.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IExprDataProvider::IID) {
            *out = static_cast<IExprDataProvider*>(this);
            AddRef();
            return S_OK;
        }
        return TImplements::QueryInterface(iid, out);
    }
    struct Column {
        // Declared because the other constructor suppresses the implicit one, and columns[id]
        // needs a column it can create empty.
        Column() = default;
        Column(std::string caption, int32_t dataType, bool local = true)
            : caption(std::move(caption)), dataType(dataType), local(local) {}
        std::string caption;
        int32_t dataType = 3;
        bool local = true;
        int32_t format = 0;
        ComPtr<IFormat> formatIntf;
    };
    // Data source 1: its fields by id (the field id is the column id).
    std::map<int32_t, Column> columns;
    // Rows of column values; the data type the provider answers is the column's unless
    // answerTypes is false (then 0).
    std::vector<std::map<int32_t, QVariant>> rows;
    bool answerTypes = true;
    // Function names by id; an id missing here makes GetFunctionInfo return false.
    std::map<int32_t, std::string> functions;
    // Index into rows, -1 until SetCurrentRecord is called.
    int32_t current = -1;
    // The number of scans now open, not a total: each BeginDataScan adds one and each EndDataScan
    // takes one off, so 0 after a run means that they were paired.
    int scans = 0;

    bool GetDatasource(int32_t, int32_t id, TUEExprDatasource& ds) noexcept override {
        if (id != 1) return false;
        ds.ID = 1;
        ds.Caption = "Товары";
        return true;
    }
    bool GetFieldsInfo(int32_t, int32_t ds, const std::vector<int32_t>& path, double,
                       TUEExprDatasourceFields& infos) noexcept override {
        if (ds != 1) return false;
        infos.clear();
        for (int32_t id : path) {
            auto it = columns.find(id);
            // One unknown id fails the whole path. The fields found before it stay in infos, so
            // the list counts only when the result is true.
            if (it == columns.end()) return false;
            TUEExprDatasourceField f;
            f.ID = id;
            f.Caption = it->second.caption;
            f.Datatype = it->second.dataType;
            f.localField = it->second.local;
            f.format = it->second.format;
            f.formatIntf = it->second.formatIntf;
            infos.push_back(f);
        }
        return true;
    }
    TParametersList* parameters = nullptr;  // the expression's parameters, none by default
    TParametersList* GetParameters(int32_t) noexcept override { return parameters; }
    void GetDatasources(int32_t, std::vector<TUEExprDatasource>&) noexcept override {}
    bool GetFunctionInfo(int32_t, int32_t id, TUEFunctionInfo& info) noexcept override {
        auto it = functions.find(id);
        if (it == functions.end()) return false;
        info.ID = id;
        info.name = it->second;
        return true;
    }

    void GetColumnValue(int32_t& dataType, QVariant& value, double columnId) noexcept override {
        const int32_t id = static_cast<int32_t>(columnId);
        // The count check comes first because columns[id] would otherwise add an empty column for
        // an unknown id. Such an id gets type 0, as does every column when answerTypes is false.
        dataType = answerTypes && columns.count(id) ? columns[id].dataType : 0;
        // Needs a valid current row: at throws on a bad index, and an exception leaving this
        // noexcept method ends the program.
        const auto& row = rows.at(static_cast<size_t>(current));
        auto it = row.find(id);
        // A column missing from the row reads as an invalid QVariant, which lets a test leave out
        // a value instead of storing an empty one.
        value = it == row.end() ? QVariant() : it->second;
    }
    int32_t GetColumnDataType(double) noexcept override { return 0; }
    bool GetColumnCaption(double, std::string&) noexcept override { return false; }
    void GetDataFilterFields(std::vector<TDataFilterField>&) noexcept override {}
    bool GetDataFilterField(int32_t, TDataFilterField&) noexcept override { return false; }
    ComPtr<IFormat> GetColumnFormat(double) noexcept override { return nullptr; }
    void BeginDataScan() noexcept override { ++scans; }
    void EndDataScan() noexcept override { --scans; }
    void SetCurrentRecord(int32_t rowIndex, double) noexcept override { current = rowIndex; }
    ComPtr<ILocalDataFilterHost> GetLocalDataFilterHost() noexcept override { return nullptr; }
    int32_t GetRecordCount() noexcept override { return static_cast<int32_t>(rows.size()); }
    // Ids run from 1, so row 0 is record 1. Accepted passes the same i + 1 to the executor.
    double GetRecordId(int32_t rowIndex) noexcept override { return rowIndex + 1; }
    bool GetColumnDistinctValues(double, QVariantList&) noexcept override { return false; }
    bool CanEditFilter() noexcept override { return true; }
    void GetFilterCaption(std::string& caption) noexcept override { caption.clear(); }
    int32_t GetFilterDatasourceId() noexcept override { return 1; }
    double GetFilterTableId() noexcept override { return 0; }
    ComPtr<IKivoraKernel> GetFilterKernel() noexcept override { return nullptr; }
    double GetFilterControlId() noexcept override { return 0; }
    double GetFilterOwnerId() noexcept override { return 0; }
    void DataFilterChanged() noexcept override {}

    // The rows that the executor accepts, by index.
    std::vector<int32_t> Accepted(TDataFilterExecutor& executor) {
        std::vector<int32_t> accepted;
        for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i)
            if (executor.AcceptRecord(i, i + 1)) accepted.push_back(i);
        return accepted;
    }
};

// Builds a filter element by element, with condition blocks.
class TFilterBuilder {
public:
    // Keeps only a reference, so the filter has to outlive the builder.
    explicit TFilterBuilder(TDataFilterExpression& filter) : filter_(filter) {}

    TDFEField* Field(int32_t column) {
        auto* f = new TDFEField(nullptr, &filter_);
        // Matches the one data source that TFakeValueProvider knows.
        f->FDatasourceID = 1;
        f->SetFieldID(column);
        f->_subId = column;
        return Add(f);
    }
    TDFEOperation* Op(TUEOperation op, TUEOperationRange range = opRangeDefault) {
        auto* o = new TDFEOperation(nullptr, &filter_);
        o->FOperationKind = op;
        o->mOperationRange = range;
        return Add(o);
    }
    TDFEValue* Value(int32_t type, const std::vector<QVariant>& values) {
        auto* v = new TDFEValue(nullptr, &filter_);
        v->SetDataType(type);
        // Leaves the element with exactly the given values; an empty vector gives a value element
        // with none.
        v->ClearValues();
        for (const QVariant& value : values) v->AddValue(value);
        return Add(v);
    }
    TDFESymbol* Symbol(TUESymbol symbol) {
        auto* s = new TDFESymbol(nullptr, &filter_);
        s->FValue = symbol;
        // Goes straight to the filter's elements and not through Add, so a symbol does not join
        // the block even when one is open.
        filter_.Elements().Add(s);
        return s;
    }
    // The elements added from now on form one condition block.
    TDFEConditionBlock* Block(TUEOperation op, TUEOperationRange range = opRangeDefault) {
        // Replaces any open block without an EndBlock. The block itself is not put among the
        // filter's elements; they refer to it through SetConditionElement.
        block_ = new TDFEConditionBlock(nullptr, &filter_);
        block_->SetBlockOperation(op);
        block_->SetRange(range);
        return block_;
    }
    void EndBlock() { block_ = nullptr; }

    // field op value as one block.
    void Condition(int32_t column, TUEOperation op, int32_t type, const std::vector<QVariant>& values,
                   TUEOperationRange range = opRangeDefault) {
        // The operation is given twice, to the block and to the operation element inside it, while
        // the range goes to the block only.
        Block(op, range);
        Field(column);
        Op(op);
        Value(type, values);
        EndBlock();
    }
    void Between(int32_t column, bool inclusive, int32_t type, const QVariant& lo, const QVariant& hi) {
        // The elements follow the written order, with the field in the middle. Between(2, true,
        // type, 1, 5) adds 1, opMoreEqual, field 2, opLessEqual and 5, all in one
        // opBetweenInclusive block.
        Block(inclusive ? opBetweenInclusive : opBetween);
        Value(type, {lo});
        Op(inclusive ? opMoreEqual : opMore);
        Field(column);
        Op(inclusive ? opLessEqual : opLess);
        Value(type, {hi});
        EndBlock();
    }
    void Connector(TUEOperation op) {
        // The block is closed first, so that the connecting operation stands between blocks and
        // belongs to neither.
        EndBlock();
        Op(op);
    }

private:
    template <class T>
    T* Add(T* element) {
        // With a block open, the link is made both ways: the block lists the element and the
        // element points to its block. In either case the element also joins the filter's flat
        // list, so that list keeps the order of the calls.
        if (block_) {
            block_->AddItem(element);
            element->SetConditionElement(block_);
        }
        filter_.Elements().Add(element);
        return element;
    }

    TDataFilterExpression& filter_;
    // Null while no block is open; elements added then stand alone.
    TDFEConditionBlock* block_ = nullptr;
};

}  // namespace kiv::test
