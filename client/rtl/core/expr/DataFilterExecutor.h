// Evaluation of data filters on the client. Most filters run on the server; one that refers to a
// column only the client computes (a field whose info has localField) is decided here row by row:
// the executor builds a tree of evaluators from a private copy of the filter and answers
// AcceptRecord for each row the data layer scans, reading the row's values through the host's
// IValueProvider. It also tells whether one filter is narrower than another (IsSubsetFor), so
// rows already filtered can be reused.
//
// Threads: the tree is complete and immutable once Init returns (everything that depends only on
// the filter is worked out there), so executors on different threads share nothing; the provider
// is bound to the thread that scans, and the reference count is atomic.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/core/expr/data_filter_expr.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TDataFilterExecutor;

// The host's rows and columns, as filters and their editors see them (21 own operations after
// those of IExprDataProvider).
class IValueProvider : public IExprDataProvider {
public:
    static constexpr GUID IID = MakeGuid("{8E54084E-BDCC-4E33-9410-76B14D2C638A}");
    // 1. The current row's value of a column and its data type (0 when unknown).
    virtual void GetColumnValue(int32_t& dataType, QVariant& value, double columnId) noexcept = 0;
    // 2. The data type of a column; 0 when unknown.
    virtual int32_t GetColumnDataType(double columnId) noexcept = 0;
    // 3. The caption of a column; false when there is no such column.
    virtual bool GetColumnCaption(double columnId, std::string& caption) noexcept = 0;
    // 4. The fields a filter may use.
    virtual void GetDataFilterFields(std::vector<TDataFilterField>& fields) noexcept = 0;
    // 5. One of those fields by id; false when there is none.
    virtual bool GetDataFilterField(int32_t id, TDataFilterField& field) noexcept = 0;
    // 6. The display format of a column; nil when it has none.
    virtual ComPtr<IFormat> GetColumnFormat(double columnId) noexcept = 0;
    // 7, 8. A scan over the rows starts and ends.
    virtual void BeginDataScan() noexcept = 0;
    virtual void EndDataScan() noexcept = 0;
    // 9. The row that the next GetColumnValue calls read.
    virtual void SetCurrentRecord(int32_t rowIndex, double rowId) noexcept = 0;
    // 10. The network library's callback for client-side filters.
    virtual ComPtr<ILocalDataFilterHost> GetLocalDataFilterHost() noexcept = 0;
    // 11, 12. The rows there are and the id of one.
    virtual int32_t GetRecordCount() noexcept = 0;
    virtual double GetRecordId(int32_t rowIndex) noexcept = 0;
    // 13. The distinct values of a column; false when the host cannot list them.
    virtual bool GetColumnDistinctValues(double columnId, QVariantList& values) noexcept = 0;
    // 14. Whether the user may change the filter.
    virtual bool CanEditFilter() noexcept = 0;
    // 15. The caption of the filtered data.
    virtual void GetFilterCaption(std::string& caption) noexcept = 0;
    // 16, 17. The data source and the table the filter applies to.
    virtual int32_t GetFilterDatasourceId() noexcept = 0;
    virtual double GetFilterTableId() noexcept = 0;
    // 18, 19, 20. The kernel, the control and the owner under which filters are saved.
    virtual ComPtr<IKivoraKernel> GetFilterKernel() noexcept = 0;
    virtual double GetFilterControlId() noexcept = 0;
    virtual double GetFilterOwnerId() noexcept = 0;
    // 21. The filter in use has changed.
    virtual void DataFilterChanged() noexcept = 0;

protected:
    ~IValueProvider() = default;
};

using TIdle = std::function<void()>;

class TDataFilterEvaluator {
public:
    explicit TDataFilterEvaluator(const TDataFilterExecutor* filter) : filter(filter) {}
    TDataFilterEvaluator(const TDataFilterEvaluator&) = delete;
    TDataFilterEvaluator& operator=(const TDataFilterEvaluator&) = delete;
    virtual ~TDataFilterEvaluator() = default;
    virtual bool Execute() const = 0;
    // Every row that passes this also passes other.
    virtual bool IsSubsetFor(const TDataFilterEvaluator*) const { return false; }

    const TDataFilterExecutor* filter;
};

class TBraceEvaluator : public TDataFilterEvaluator {
public:
    using TDataFilterEvaluator::TDataFilterEvaluator;
    bool Execute() const override { return !evaluator || evaluator->Execute(); }

    TSymbolExprElement* openBrace = nullptr;
    TSymbolExprElement* closeBrace = nullptr;
    std::unique_ptr<TDataFilterEvaluator> evaluator;
};

class TOperatorEvaluator : public TDataFilterEvaluator {
public:
    TOperatorEvaluator(const TDataFilterExecutor* filter, TOperationExprElement* operation);

    TOperationExprElement* operation;  // nil for the conjunction of a range block
    TUEOperation op;                   // the operation's kind, fixed when the tree is built
    TUEOperationRange range;
};

class TUnaryEvaluator : public TOperatorEvaluator {
public:
    using TOperatorEvaluator::TOperatorEvaluator;
    bool Execute() const override;

    std::unique_ptr<TDataFilterEvaluator> evaluator;
};

class TBinaryEvaluator : public TOperatorEvaluator {
public:
    using TOperatorEvaluator::TOperatorEvaluator;
    // The conjunction of the two comparisons of a range block.
    static std::unique_ptr<TBinaryEvaluator> VirtualAnd(const TDataFilterExecutor* filter);
    bool Execute() const override;
    bool IsSubsetFor(const TDataFilterEvaluator* other) const override;

    bool _virtualOperation = false;
    std::unique_ptr<TDataFilterEvaluator> left;
    std::unique_ptr<TDataFilterEvaluator> right;
};

class TCompareEvaluator : public TDataFilterEvaluator {
public:
    struct TValue {
        QVariant value;
        std::string asString;
        bool canNull = false;
        bool possibleNull = false;
        bool canNumber = false;
        bool canDateTime = false;
        bool canBoolean = false;
        double asNumber = 0;
        double asDateTime = 0;
        bool asBoolean = false;
        // Worked out with the tree: the folded text, and the period of a date under a period range.
        std::string asFolded;
        double periodLo = 0;
        double periodHi = 0;
    };

    // The comparison of field with the values of constant.
    TCompareEvaluator(const TDataFilterExecutor* filter, TOperationExprElement* operation, TFieldExprElement* field,
                      TConstantExprElement* constant);
    bool Execute() const override;
    bool IsSubsetFor(const TDataFilterEvaluator* other) const override;

    std::vector<TValue> values;
    ComPtr<IFormat> format;
    int32_t valueId = 0;
    TFieldExprElement* field;
    bool compacted = false;

private:
    bool TestList(TUEOperation op, bool negated, int32_t dataType, const QVariant& fieldValue) const;
    bool TestSingle(const TValue& v, TUEOperation op, bool negated, int32_t dataType, const QVariant& fieldValue,
                    const std::string& fieldText, const std::string& fieldFolded) const;
    bool TestTyped(const TValue& v, TUEOperation op, int32_t dataType, const QVariant& fieldValue,
                   const std::string& fieldText, const std::string& fieldFolded) const;
    void Compact();

    TUEOperation op_;
    TUEOperationRange range_;
    // Equality over many values: the texts (folded when case is ignored) and the numbers.
    bool hashed_ = false;
    std::unordered_set<std::string> textSet_;
    std::unordered_set<double> numberSet_;
};

class TFieldCompareEvaluator : public TDataFilterEvaluator {
public:
    TFieldCompareEvaluator(const TDataFilterExecutor* filter, TOperationExprElement* operation,
                           TFieldExprElement* field, TFieldExprElement* argument);
    bool Execute() const override;

    TFieldExprElement* field;
    int32_t columnId = 0;
    TFieldExprElement* argument;
    int32_t argumentColumnId = 0;

private:
    TUEOperation op_;
    TUEOperationRange range_;
};

class TDataFilterExecutor : public TInterfacedObject {
public:
    TDataFilterExecutor() = default;

    // Raises "В выражении отсутствует закрывающая скобка" for a bracket left open.
    void Init(TDataFilterExpression* expression, ComPtr<IValueProvider> valueProvider);
    bool IsClientSideExecution() const { return _isLocal; }
    bool IsServerSideExecution() const { return !_isLocal; }
    // True when there is no tree; raises for operations and data types a filter cannot compare.
    bool AcceptRecord(int32_t rowIndex, double rowId);
    void BeginDataScan();
    void EndDataScan();
    ComPtr<ILocalDataFilterHost> GetLocalDataFilterHost();
    // The stored form of the filter in use; empty when none.
    std::vector<uint8_t> GetContent() const;
    void SetIdle(TIdle idle) { _idle = std::move(idle); }
    void Idle() const {
        if (_idle) _idle();
    }
    // Every row that this filter accepts is accepted by the stored filter content too.
    bool IsSubsetFor(const std::vector<uint8_t>& content);

    const ComPtr<IValueProvider>& ValueProvider() const { return _valueProvider; }
    const TDataFilterEvaluator* Root() const { return _root.get(); }

protected:
    ~TDataFilterExecutor() override = default;

private:
    bool _isLocal = false;
    std::unique_ptr<TDataFilterExpression> _exprRef;
    TDataFilterExpression* _expression = nullptr;
    std::unique_ptr<TDataFilterEvaluator> _root;
    ComPtr<IValueProvider> _valueProvider;
    TIdle _idle;
};

// Builds the evaluator tree of a filter.
class TDataFilterTree {
public:
    explicit TDataFilterTree(const TDataFilterExecutor* filter) : filter(filter) {}
    // Nil when the filter has no condition.
    std::unique_ptr<TDataFilterEvaluator> Build(TDataFilterExpression* expression);

    const TDataFilterExecutor* filter;
};

// The boolean a text reads as by the word rule: the first of "да", "true", "1", "yes" (true) and
// "нет", "false", "0", "no" (false) that the text, ignoring case, begins or equals.
bool ReadBooleanWord(std::string_view text, bool& value);

}  // namespace kiv
