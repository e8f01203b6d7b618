// Expressions as the designers build them: a flat, ordered list of typed elements (fields,
// constants, global constants, parameters, functions, operations, brackets and commas, data-source
// properties, decorations and inline text), never text. Everything an element needs to name
// itself (captions of data sources, fields, parameters, functions) comes from the host through
// IExprDataProvider; the expression holds only ids.
//
// Ownership: every element registers in its expression's holder when it is made and lives until
// the expression goes (or FreeElement frees it); the ordered list only points at elements, so
// editors and undo may keep elements that have left the list.
//
// The stored form is a tagged stream: per element its kind (tag 1) and its own stream (202).
// Stored expressions are outside input: a damaged one raises the reader's error and keeps the
// elements read before it.
#pragma once

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/intf/script/UniExprTypes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

class ITableFactory;
class TParametersList;
class TUniversalExpression;
class TBaseExprElement;

enum TExprElementKind : int32_t {
    eekNone,
    eekField,
    eekConst,
    eekGlobalConst,
    eekParam,
    eekFunc,
    eekOperation,
    eekSymbol,
    eelDecor,
    eelInsert,
    eekDatasourceProp,
    eekVirtualCondition
};
enum TExprKind : int32_t { ekEmpty, ekSimple, ekComplex };

// Data types that exist only inside expressions.
constexpr int32_t kExprColorType = 1001;
constexpr int32_t kExprFontStyleType = 1002;
// The data types a constant of the editors may take.
inline constexpr int32_t CONSTANT_DATATYPES[] = {2, 3, 4, 7};

// What an expression asks of its host; every call passes the expression's design kind first.
class IExprDataProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F250D7A6-F043-44F2-B9A1-F6996799DE92}");
    virtual bool GetDatasource(int32_t designKind, int32_t datasourceId, TUEExprDatasource& datasource) noexcept = 0;
    // One record per step of the path; the last describes the field itself.
    virtual bool GetFieldsInfo(int32_t designKind, int32_t datasourceId, const std::vector<int32_t>& fieldPath,
                               double subId, TUEExprDatasourceFields& infos) noexcept = 0;
    // The designer's parameters; nil when it has none.
    virtual TParametersList* GetParameters(int32_t designKind) noexcept = 0;
    virtual void GetDatasources(int32_t designKind, std::vector<TUEExprDatasource>& datasources) noexcept = 0;
    // Functions and data-source properties.
    virtual bool GetFunctionInfo(int32_t designKind, int32_t id, TUEFunctionInfo& info) noexcept = 0;

protected:
    ~IExprDataProvider() = default;
};

// The caption of a parameter of the list; false when the list has none of that id.
bool FindParameterCaption(TParametersList* list, int32_t paramId, std::string& caption);

// The elements ever made for one expression; frees them all when it goes.
class TExprElementsHolder {
public:
    TExprElementsHolder() = default;
    TExprElementsHolder(const TExprElementsHolder&) = delete;
    TExprElementsHolder& operator=(const TExprElementsHolder&) = delete;
    ~TExprElementsHolder();

    void Add(TBaseExprElement* element) { elements_.insert(element); }
    void Remove(TBaseExprElement* element) { elements_.erase(element); }
    bool Contains(const TBaseExprElement* element) const {
        return elements_.count(const_cast<TBaseExprElement*>(element)) != 0;
    }
    size_t Count() const { return elements_.size(); }
    bool Destroying() const { return _desroying; }
    const std::unordered_set<TBaseExprElement*>& Items() const { return elements_; }

private:
    std::unordered_set<TBaseExprElement*> elements_;
    bool _desroying = false;
};

// The ordered elements of an expression; owns none of them.
class TExprElementsList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TBaseExprElement* GetElement(int32_t index) const;
    void SetElement(int32_t index, TBaseExprElement* element);
    void Add(TBaseExprElement* element) { items_.push_back(element); }
    void Insert(int32_t index, TBaseExprElement* element);
    void Delete(int32_t index);
    void Clear() { items_.clear(); }
    // The index of the first element of that id; -1 when none.
    int32_t IndexOfElement(int32_t id) const;
    const std::vector<TBaseExprElement*>& Items() const { return items_; }

    // Per element its kind (tag 1) and its stream (tag 202).
    void Store(TTaggedWriter& writer) const;
    // The whole stream as the body of one item (202 or tag); nothing at all when it is empty.
    void StoreAs(TTaggedWriter& writer) const { StoreAs(TagStream, writer); }
    void StoreAs(TBinTag tag, TTaggedWriter& writer) const;

private:
    std::vector<TBaseExprElement*> items_;
};

using TLastSelectedArgumentGetter = std::function<std::vector<int32_t>()>;
using TLastSelectedArgumentSetter = std::function<void(const std::vector<int32_t>&)>;

class TUniversalExpression : public QObject {
    Q_OBJECT
    Q_PROPERTY(int DesignKind READ DesignKind WRITE SetDesignKind)

public:
    TUniversalExpression(QObject* owner, ComPtr<IKivoraKernel> kernel);
    ~TUniversalExpression() override;

    virtual void Reparse() {}
    virtual void Load(TTaggedReader& reader);
    virtual void Store(TTaggedWriter& writer) const;

    void StoreAs(TTaggedWriter& writer) const { StoreAs(TagStream, writer); }
    void StoreAs(TBinTag tag, TTaggedWriter& writer) const;
    void LoadFromBinary(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> ToBinary() const;
    // Through the stored form: the elements are made anew.
    void Assign(const TUniversalExpression* source);
    void Clear();

    // The counter's next id; once the counter is at its end, the smallest id no element holds.
    int32_t NewID();
    void UpdateID(int32_t id) {
        if (id > FId) FId = id;
    }
    int32_t LastID() const { return FId; }

    void AddElement(TBaseExprElement* element);
    void DeleteElement(TBaseExprElement* element);
    void FreeElement(TBaseExprElement* element);
    // The elements made for this expression and still alive.
    size_t HeldElementCount() const { return _holder ? _holder->Count() : 0; }

    // The provider set, else the owner's (an owner that is also an IUnknown asked for it), else nil.
    ComPtr<IExprDataProvider> GetDataProvider() const;
    void SetDataProvider(ComPtr<IExprDataProvider> provider) { mDataprovider = std::move(provider); }

    std::vector<int32_t> GetLastSelectedArgument() const;
    void SetLastSelectedArgument(const std::vector<int32_t>& path);
    void SetOnGetLastSelectedArgument(TLastSelectedArgumentGetter e) { mOnGetLastSelectedArgument = std::move(e); }
    void SetOnSetLastSelectedArgument(TLastSelectedArgumentSetter e) { mOnSetLastSelectedArgument = std::move(e); }

    int DesignKind() const { return mDesignKind; }
    void SetDesignKind(int kind) { mDesignKind = kind; }
    const ComPtr<IKivoraKernel>& Kernel() const { return FKernel; }

    TExprElementsList& Elements() { return FElements; }
    const TExprElementsList& Elements() const { return FElements; }

    void ReparseIfNeed();
    bool HasError();
    // The texts of the elements joined by one blank.
    std::string TextPresentation();
    TExprKind Kind() const;
    // Among the functions with ids in [functionId1, functionId2]: 0 when none, the id of the only
    // one, -1 as soon as there is a second.
    int32_t ContainsFunctionRange(int32_t functionId1, int32_t functionId2) const;
    // Some field of the expression's parameters (data source -1) starts with that parameter.
    bool IsParamUsed(int32_t paramId) const;

    int32_t ChangeNo() const { return FChangeNo; }
    void Changed() { ++FChangeNo; }

protected:
    // The id rule of one load: a stored id already used in it gives the element a new one.
    void FixLoadedID(TBaseExprElement* element, std::unordered_set<int32_t>& used);
    // After a load: the counter raised past the list's ids, the change counted.
    void FinishLoad();

    bool mHasError = false;

private:
    friend class TBaseExprElement;

    int32_t FId = 0;
    ComPtr<IKivoraKernel> FKernel;
    int32_t FChangeNo = 0;
    int32_t FInfoChangeNo = 0;
    TExprElementsList FElements;
    std::vector<int32_t> FLastSelectedArgument;
    ComPtr<IExprDataProvider> mDataprovider;
    int32_t mDesignKind = 0;
    TLastSelectedArgumentGetter mOnGetLastSelectedArgument;
    TLastSelectedArgumentSetter mOnSetLastSelectedArgument;
    std::unique_ptr<TExprElementsHolder> _holder;
};

class TBaseExprElement {
public:
    TBaseExprElement(ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression);
    TBaseExprElement(const TBaseExprElement&) = delete;
    TBaseExprElement& operator=(const TBaseExprElement&) = delete;
    virtual ~TBaseExprElement();

    virtual void BeforeLoad() {}
    virtual void Store(TTaggedWriter& writer);
    virtual void Load(TTaggedReader& reader, bool isPaste);
    virtual TUniPriority GetPriority() = 0;
    virtual std::string TextPresentation() = 0;
    virtual void LoadTag(TBinTag tag, TTaggedReader& reader) = 0;
    virtual TExprElementKind Kind() const = 0;
    // The interface iid of the element into *out (no reference counted); false when it has none.
    virtual bool GetInterface(const GUID& iid, void** out);

    // Made on first use from the expression's counter; 0 without an expression.
    int32_t GetID();
    // The id as it stands, 0 when none was given yet.
    int32_t StoredID() const { return FId; }
    void InterenalSetID(int32_t id) { FId = id; }

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    const std::string& Tag() const { return FTag; }
    void SetTag(std::string tag) { FTag = std::move(tag); }
    bool SameIsPrev() const { return FSameIsPrev; }
    void SetSameIsPrev(bool value) { FSameIsPrev = value; }
    TUniversalExpression* Expression() const { return FExpression; }
    const ComPtr<IKivoraKernel>& Kernel() const { return FKernel; }

protected:
    // The provider of the expression (asserting that there is one).
    ComPtr<IExprDataProvider> Provider() const;

private:
    friend class TExprElementsHolder;

    int32_t FId = 0;
    std::string FName;
    std::string FTag;
    ComPtr<IKivoraKernel> FKernel;
    TUniversalExpression* FExpression;
    bool FSameIsPrev = false;
};

class TFieldExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upOperand; }
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekField; }

    bool GetFieldInfo(TUEExprDatasourceField& info);
    bool IsValidField();
    void SetFieldID(int32_t id) {
        FFieldPath = {id};
        _subId = 0;
    }

    int32_t FDatasourceID = 0;
    std::vector<int32_t> FFieldPath;
    double _subId = 0;
};

struct TConstantExprElementValue {
    bool isNull = false;
    double number = 0;
    double dateTime = 0;
    std::string text;
};

class TConstantExprElement : public TBaseExprElement {
public:
    TConstantExprElement(ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression);
    void BeforeLoad() override { _values.clear(); }
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upOperand; }
    std::string TextPresentation() override { return ToText(nullptr); }
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekConst; }

    int32_t DataType() const { return _datatype; }
    void SetDataType(int32_t type) { _datatype = type; }
    const std::vector<TConstantExprElementValue>& Values() const { return _values; }

    int32_t GetValueCount() const { return _values.empty() ? 1 : static_cast<int32_t>(_values.size()); }
    bool GetIsNull() const { return _values.empty() || _values[0].isNull; }
    void SetIsNull(bool value);
    double GetNumberValue() const { return _values.empty() ? 0 : _values[0].number; }
    double GetDateTimeValue() const { return _values.empty() ? 0 : _values[0].dateTime; }
    bool GetBooleanValue() const { return !_values.empty() && _values[0].number != 0; }
    std::string GetTextValue() const { return _values.empty() ? std::string() : _values[0].text; }
    void SetNumberValue(double value);
    void SetDateTimeValue(double value);
    void SetBooleanValue(bool value);
    void SetTextValue(std::string value);
    QVariant GetVariantValue() const { return GetValueByIndex(0); }
    QVariant GetValueByIndex(int32_t index) const;
    void SetValueByIndex(int32_t index, const QVariant& value);
    void AddValue(const QVariant& value);
    void ClearValues() { _values.clear(); }
    QVariant GetAllValues() const;
    void SetAllValues(const QVariant& values);
    double ToNumber() const;
    double ToDatetime() const;
    bool ToBoolean() const;
    std::string GetAsText(IFormat* format) const { return ValueText(0, format); }
    std::string ToText(IFormat* format) const;

protected:
    // The value made of a variant by the element's data type.
    TConstantExprElementValue VariantToRaw(const QVariant& value) const;
    std::string ValueText(size_t index, IFormat* format) const;

private:
    void CheckIndex(int32_t index) const;

    int32_t _datatype = 3;
    std::vector<TConstantExprElementValue> _values;
};

class TGlobalConstantExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upOperand; }
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekGlobalConst; }

    int32_t FGlobalConstID = 0;
};

class TParamExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upOperand; }
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekParam; }

    int32_t FParamID = 0;
};

class TFunctionExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upFunction; }
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekFunc; }

    int32_t FFuncID = 0;
    std::vector<uint8_t> _args;
};

class TOperationExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override;
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekOperation; }
    virtual TUEOperation GetOperationKind() const { return FOperationKind; }
    bool IsRangable() const;

    TUEOperation FOperationKind = opPlus;
    TUEOperationRange mOperationRange = opRangeDefault;
    bool mRangeAny = false;
};

class TSymbolExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upNone; }
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekSymbol; }

    TUESymbol FValue = symLBrace;
    std::string FCaption;
    bool FIsCollapsed = false;
};

class TDecorationExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upNone; }
    std::string TextPresentation() override { return FText; }
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eelDecor; }

    std::string FText;
};

class TInsertExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upNone; }
    std::string TextPresentation() override { return FValue; }
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eelInsert; }

    std::string FValue;
};

class TDatasourcePropertyExprElement : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    void Store(TTaggedWriter& writer) override;
    TUniPriority GetPriority() override { return upOperand; }
    std::string TextPresentation() override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TExprElementKind Kind() const override { return eekDatasourceProp; }

    int32_t _datasourceId = 0;
    int32_t _propId = 0;
};

// A new element of kind 1..10 registered in the expression (not listed); any other kind raises
// "Неизвестный тип элемента выражения [%d]".
TBaseExprElement* CreateElement(int32_t kind, ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression);
// The exception of an element kind that the reader cannot make.
[[noreturn]] void RaiseUnknownElementKind(int32_t kind);

// The field records of a path over table metadata: each step through the directory of a reference
// field (type 6); false when a step cannot be resolved. An empty path gives true and no records.
bool GetFieldsInfoByFieldPath(ITableFactory* factory, double tableId, const std::vector<int32_t>& fieldPath,
                              TUEExprDatasourceFields& infos);

}  // namespace kiv
