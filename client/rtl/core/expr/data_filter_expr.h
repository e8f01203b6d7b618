// Data filters: the conditions a user builds over the columns of a grid or data source. A filter
// is an expression restricted to fields, constants, comparisons, and/or/not and brackets, in which
// every comparison forms a condition block: the field, the comparison and its argument, or for the
// range forms two comparisons and two arguments around the field. Blocks group elements of the
// ordered list without being part of it.
//
// The stored form opens with the marker 5; per block its id (2), operation (3) and range (6, when
// not 0), then the block's elements as kind (1) and stream (202), a 4 between blocks. Stored
// filters come from the server, the clipboard and configuration: damaged ones raise the reader's
// error and keep what was read before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/core/expr/UniExpr.h"

namespace kiv {

class TDFEConditionBlock;

// An element that belongs to a condition block. Reference counting is inert: the expression owns
// its elements.
class ICondtionItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{24E15FE1-DAEF-40AC-91A8-25D42BF1BF1A}");
    virtual TDFEConditionBlock* GetConditionElement() noexcept = 0;
    virtual void SetConditionElement(TDFEConditionBlock* block) noexcept = 0;

protected:
    ~ICondtionItem() = default;
};

// The ICondtionItem part of the filter's elements.
class TConditionItemBase : public ICondtionItem {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    TDFEConditionBlock* GetConditionElement() noexcept override { return _condtion; }
    void SetConditionElement(TDFEConditionBlock* block) noexcept override { _condtion = block; }

protected:
    ~TConditionItemBase() = default;
    TDFEConditionBlock* _condtion = nullptr;  // not owned
};

class TDFEField : public TFieldExprElement, public TConditionItemBase {
public:
    using TFieldExprElement::TFieldExprElement;
    bool GetInterface(const GUID& iid, void** out) override;
};

class TDFEValue : public TConstantExprElement, public TConditionItemBase {
public:
    using TConstantExprElement::TConstantExprElement;
    bool GetInterface(const GUID& iid, void** out) override;
    std::string TextPresentation() override { return ToText(_format.Get()); }

    ComPtr<IFormat> _format;  // the field's format, for the text
};

class TDFEOperation : public TOperationExprElement, public TConditionItemBase {
public:
    using TOperationExprElement::TOperationExprElement;
    bool GetInterface(const GUID& iid, void** out) override;
    // Mirrored when reverseOperation: < and >, <= and >= change places.
    TUEOperation GetOperationKind() const override;

    bool reverseOperation = false;
};

class TDFESymbol : public TSymbolExprElement {
public:
    using TSymbolExprElement::TSymbolExprElement;
};

struct TDFFieldDesc {
    int32_t datasourceID = 0;
    std::vector<int32_t> fieldPath;
    double columnID = 0;
    int32_t dataType = 0;
    int32_t formatId = 0;
};

class TDFEConditionBlock : public TBaseExprElement {
public:
    using TBaseExprElement::TBaseExprElement;
    // The filter writes its blocks itself: these are never called.
    void Store(TTaggedWriter& writer) override;
    void Load(TTaggedReader& reader, bool isPaste) override;
    void LoadTag(TBinTag tag, TTaggedReader& reader) override;
    TUniPriority GetPriority() override { return upCompare; }
    std::string TextPresentation() override;
    TExprElementKind Kind() const override { return eekVirtualCondition; }

    // The range forms (between, inclusive between) hold five items around the field.
    bool IsRangeForm() const { return _op == opBetween || _op == opBetweenInclusive; }
    TBaseExprElement* GetFieldElement() const { return GetItem(IsRangeForm() ? 2 : 0); }
    TBaseExprElement* GetArgument() const { return GetItem(IsRangeForm() ? 0 : 2); }
    TBaseExprElement* GetSecondArgument() const { return IsRangeForm() ? GetItem(4) : nullptr; }
    void SetArgument(TBaseExprElement* element);
    void SetSecondArgument(TBaseExprElement* element);
    // Nil outside the items.
    TBaseExprElement* GetItem(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(_items.size()); }
    void AddItem(TBaseExprElement* element) { _items.push_back(element); }
    // False when the block has no field or the field no info.
    bool GetField(TDFFieldDesc& desc) const;
    // The range that applies: the block's for text fields, the date format's for date fields, else 0.
    TUEOperationRange BlockRange() const;

    TUEOperation BlockOperation() const { return _op; }
    void SetBlockOperation(TUEOperation op) { _op = op; }
    TUEOperationRange Range() const { return _range; }
    void SetRange(TUEOperationRange range) { _range = range; }

private:
    void SetItem(int32_t index, TBaseExprElement* element);

    std::vector<TBaseExprElement*> _items;  // not owned
    TUEOperation _op = opPlus;
    TUEOperationRange _range = opRangeDefault;
};

class TDataFilterExpression : public TUniversalExpression {
    Q_OBJECT
public:
    using TUniversalExpression::TUniversalExpression;
    void Load(TTaggedReader& reader) override;
    void Store(TTaggedWriter& writer) const override;
    // Some field of the filter is computed on the client.
    bool IsLocalFiltering();
};

// The stored form of the elements in their order: nothing for none; with computedRange a block
// writes the range that applies (BlockRange) instead of its own.
void StoreDataFilterElements(const std::vector<TBaseExprElement*>& elements, TTaggedWriter& writer, bool computedRange);
// The condition block of an element; nil for elements outside blocks.
TDFEConditionBlock* ConditionBlockOf(TBaseExprElement* element);
// The element of a filter's stream: kinds 1, 2, 6, 7; any other raises.
TBaseExprElement* CreateDataFilterElement(int32_t kind, ComPtr<IKivoraKernel> kernel, TUniversalExpression* expression);

// The type by which filters compare: numbers 2, dates 4, booleans 7, nodes 10, all else text 3.
int32_t NormalizeDataType(int32_t dataType);
// The date period that a date format shows.
TUEOperationRange FormatIdToOperationRange(int32_t formatId);
// Each and/or and the element after it start a line; every other element continues one. True
// when a flag changed.
bool NormalizeDataFilterPresentation(TUniversalExpression* expression);
// The clipboard format of filter fragments, registered on first use.
uint32_t DataFilterFragmentClipboardFormat();

// A filter a user keeps for a grid on the server.
struct TDataFilterRecord {
    double filterId = 0;  // 0 until stored
    double userId = 0;
    double ownerId = 0;
    double controlId = 0;
    std::string name;
    std::vector<uint8_t> content;
    double sort = 0;
};

// Its operations send one request (534) through the kernel's session and raise the server's error.
class TDataFilterItem {
public:
    // Stores the filter; the reply's id becomes filterId, so that storing the item again
    // updates the filter instead of adding a copy.
    void Store(IKivoraKernel* kernel);
    // Only a stored filter (filterId not 0) is deleted.
    void Delete(IKivoraKernel* kernel);
    // Only a name that differs is sent; name takes it after success.
    void Rename(IKivoraKernel* kernel, const std::string& newName);

    TDataFilterRecord info;
    bool sorting = false;
};

// Owns its items.
class TDataFilterItemList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Add(std::unique_ptr<TDataFilterItem> item) { items_.push_back(std::move(item)); }
    // An item of exactly that name (case counts).
    bool Contain(const std::string& name) const { return Find(name) != nullptr; }
    TDataFilterItem* Find(const std::string& name) const;
    TDataFilterItem* GetFilter(int32_t index) const;

private:
    std::vector<std::unique_ptr<TDataFilterItem>> items_;
};

// What hosts of filters implement; their operations are the hosts' own.
KIV_INTERFACE(IFiltrableDatasource, IUnknown, "{18312037-3018-404F-8030-39972DE2C8E8}");      // 6
KIV_INTERFACE(IFilterHierarchyProvider, IUnknown, "{E3384B9D-DC62-45DD-80FD-B52C5F20E2CD}");  // 4
KIV_INTERFACE_NO_IID(IDataFilter, IUnknown);                                                  // 6
KIV_INTERFACE(IDataFilterFactory, IUnknown, "{0498F313-A3EF-4A4B-B2CC-7184189D6723}");        // 1
KIV_INTERFACE(IFastFilterable, IUnknown, "{A52FD322-BC83-4988-A7C1-1F0FC55F2BFA}");           // 2

struct TFilterHierarchyInfo {
    int32_t id = 0;
    std::string caption;
    int32_t imageIndex = 0;
    bool checked = false;
    bool current = false;
    int32_t levelLimit = 0;
    std::vector<TFilterHierarchyInfo> children;
};

struct TDataFilterField {
    int32_t id = 0;
    int32_t parentId = 0;
    double selectTableId = 0;
    std::vector<int32_t> selectPath;
    std::vector<int32_t> path;
    TUEExprDatasourceField info;
    bool visible = false;
};

}  // namespace kiv
