// The editor of a data filter as one line of items: every condition, connector and bracket is an
// item coloured by its kind, bound to the filter element behind it. The host inserts conditions,
// connectors and brackets through the commands; the editor writes the items back as a filter,
// marks comparisons it cannot accept and keeps an undo list of whole states of its own.
#pragma once

#include <QMenu>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/core/expr/ExpEditorIntf.h"
#include "rtl/core/expr/data_filter_expr.h"
#include "rtl/gui/text/ItemSurface.h"

namespace kiv {

class TDataFilterEditor;
class IValueProvider;

// The operations that make a comparison of a condition block (not a connector).
bool IsCompareDilterOperation(TUEOperation op);

class TDataFilterRVItem : public TSurfaceTextItem, public IExpEditorItem {
public:
    explicit TDataFilterRVItem(TDataFilterEditor* editor);

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return ++_refCount; }
    uint32_t Release() noexcept override { return --_refCount; }
    int32_t GetID() override;
    TExprElementKind GetType() override;
    void Store(TTaggedWriter& writer) override;
    void Load(TTaggedReader& reader, bool isPaste) override;
    void SetElement(TBaseExprElement* element) override;
    void CustomizePopupMenu(QMenu*) override {}
    std::string GetHint() override { return {}; }

    virtual void Refresh();
    virtual int GetPriority() { return 0; }
    virtual bool IsBrace() { return false; }
    virtual bool IsOpenBrace() { return false; }
    virtual bool IsCloseBrace() { return false; }
    virtual bool IsOperator() { return false; }
    virtual bool IsCondtionBlock() { return false; }
    virtual TDFEConditionBlock* GetConditionBlock() { return nullptr; }

    TBaseExprElement* Element() const { return _element; }
    bool IsError() const { return _isError; }
    void SetIsError(bool value) { _isError = value; }
    void SetModified();

protected:
    // The text and style of an item in order; "Ошибка" while in error.
    void Show(int styleNo);

    uint32_t _refCount = 0;
    TDataFilterEditor* _editor;
    TBaseExprElement* _element = nullptr;
    bool _isError = false;
};

class TDFRVSymbol : public TDataFilterRVItem {
public:
    using TDataFilterRVItem::TDataFilterRVItem;
    void Refresh() override;
    bool IsBrace() override { return IsOpenBrace() || IsCloseBrace(); }
    bool IsOpenBrace() override { return Symbol() == symLBrace; }
    bool IsCloseBrace() override { return Symbol() == symRBrace; }
    TUESymbol Symbol() const;
};

class TDFRVOperator : public TDataFilterRVItem {
public:
    using TDataFilterRVItem::TDataFilterRVItem;
    void Refresh() override { Show(12); }
    int GetPriority() override;
    bool IsOperator() override { return true; }
};

class TDFRVConditionItem : public TDataFilterRVItem {
public:
    TDFRVConditionItem(TDataFilterEditor* editor, TDFEConditionBlock* condition)
        : TDataFilterRVItem(editor), _condition(condition) {}
    int GetPriority() override { return 4; }
    bool IsCondtionBlock() override { return true; }
    TDFEConditionBlock* GetConditionBlock() override { return _condition; }
    void SetConditionBlock(TDFEConditionBlock* block) { _condition = block; }

protected:
    TDFEConditionBlock* _condition;
};

class TDFRVField : public TDFRVConditionItem {
public:
    using TDFRVConditionItem::TDFRVConditionItem;
    void Refresh() override;
    // Gives the field its data source, path and column (a field and a block first when none).
    void SetDatasourceField(int32_t dsId, const std::vector<int32_t>& path, double subId);
};

class TDFRVValue : public TDFRVConditionItem {
public:
    using TDFRVConditionItem::TDFRVConditionItem;
    void Refresh() override { Show(14); }
};

class TDFRVCompare : public TDFRVConditionItem {
public:
    using TDFRVConditionItem::TDFRVConditionItem;
    void Refresh() override;
    // An order comparison against null values only.
    bool InError() const;
};

class TDFRVBeginBlock : public TDFRVConditionItem {
public:
    using TDFRVConditionItem::TDFRVConditionItem;
    void Refresh() override;
};

class TDFRVEndBlock : public TDFRVConditionItem {
public:
    using TDFRVConditionItem::TDFRVConditionItem;
    void Refresh() override;
};

struct TDFUndoItem {
    int position = 0;
    int offset = 0;
    std::vector<uint8_t> content;
};

class TDataFilterEditor : public ItemSurface {
    Q_OBJECT

public:
    static constexpr int DEFAULT_FONT_SIZE = 8;
    using TItems = std::vector<std::unique_ptr<TSurfaceItem>>;

    explicit TDataFilterEditor(QWidget* owner = nullptr);
    ~TDataFilterEditor() override;

    void Init(ComPtr<IKivoraKernel> kernel);
    void SetValueProvider(ComPtr<IValueProvider> provider);
    void Load(TTaggedReader& reader);
    void LoadBinary(const std::vector<uint8_t>& bytes);
    void Store(TTaggedWriter& writer);
    std::vector<uint8_t> StoreBinary();
    void StoreExpression(TDataFilterExpression* expr);
    void LoadExpression(TDataFilterExpression* expr);
    void StoreItems(int startNo, int finishNo, TTaggedWriter& writer);
    void SetModified(bool value);
    bool Modified() const { return _modified; }
    void BeginEdit() override;
    void EndEdit() override;
    void CheckForError();
    void Activate() { setFocus(Qt::OtherFocusReason); }

    // ---- commands
    void InsertOperator(TUEOperation operation);
    void InsertOpenBraceAt(int position);
    void InsertCloseBraceAt(int position);
    void InsertRV(int position, std::unique_ptr<TSurfaceItem> item);
    void InsertCondition(TItems items) { InsertConditionAt(CurItemNo(), std::move(items)); }
    void InsertConditionAt(int position, TItems items);
    TItems CreateConditionValue(const TDFFieldDesc& desc, TUEOperation op, const QVariant& v);
    TItems CreateBeteenValue(const TDFFieldDesc& desc, TUEOperation op, const QVariant& first, const QVariant& second);
    TItems CreateConditionField(const TDFFieldDesc& desc, TUEOperation op, const TDFFieldDesc& d);
    TItems CreateBeteenField(const TDFFieldDesc& desc, TUEOperation op, const TDFFieldDesc& d1, const TDFFieldDesc& d2);
    std::unique_ptr<TDFRVValue> CreateValueArgument(const TDFFieldDesc& desc, TDFEConditionBlock* block,
                                                    const QVariant& v);
    std::unique_ptr<TDFRVField> CreateFieldArgument(const TDFFieldDesc& desc, TDFEConditionBlock* block);
    void SetConditionInsertionPosition(bool& needBeforeOperator, bool& needAfterOperator);
    bool DetermineCurrentCoditionBlock(int& startItem, int& endItem, TDFEConditionBlock*& block);
    bool SelectColumnByID(double columnId);

    // ---- the editor's own undo
    void SetUndoPoint();
    void Undo();
    bool CanUndo() const { return !_undoList.empty(); }

    TDataFilterExpression* EditedExpression() const { return _editedExpression; }
    TDataFilterExpression* LoadedExpression() const { return _loadedExpression; }
    IExprEditorHost* Host() const { return _host; }
    void SetHost(IExprEditorHost* host) { _host = host; }
    // The filter item at the index; nil for the placeholder and outside the document.
    TDataFilterRVItem* FilterItem(int index) const;

    std::function<void(TDataFilterEditor*)> OnSelectItem;
    std::function<void(TDataFilterEditor*)> onTab;

private:
    void DoCaretMove();
    void OnKeyDown(QKeyEvent* event, bool& handled);
    template <class E>
    E* NewElement();
    std::unique_ptr<TDFRVField> NewField(const TDFFieldDesc* desc, TDFEConditionBlock* block);
    std::unique_ptr<TDFRVCompare> NewCompare(TUEOperation op, TDFEConditionBlock* block);
    TDFEConditionBlock* NewBlock(TUEOperation op);
    template <class I>
    std::unique_ptr<I> Bound(TBaseExprElement* element, TDFEConditionBlock* block);

    ComPtr<IKivoraKernel> _kernel;
    bool _modified = false;
    bool _prevReadonly = false;
    int _editCount = 0;
    TDataFilterExpression* _loadedExpression = nullptr;
    TDataFilterExpression* _editedExpression = nullptr;
    std::vector<TDFUndoItem> _undoList;
    IExprEditorHost* _host = nullptr;
};

// The copyable bounds of the editor's selection: the smallest complete unit (conditions and
// brackets with the connectors between them) on one bracket level that covers it, as surface
// places (before the first item, after the last). False for an empty editor, a selection of no
// filter item, or one inside a single condition or bracket. A bracket without its closing one
// raises "В выражении отсутствует закрывающая скобка".
bool GetDataFilterSelectionBounds(TDataFilterEditor* editor, int& startItem, int& startOffset, int& endOffset,
                                  int& endItem);
bool CanCopyDataFilterToClipboard(TDataFilterEditor* editor);
// The fragment under the filter fragment format, in place of what the clipboard held; false, with
// the clipboard left alone, when the selection cannot be copied.
bool CopyDataFilterToClipboard(TDataFilterEditor* editor);

}  // namespace kiv
