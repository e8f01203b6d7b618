// The items of the visual expression editor: one small, separately drawn piece per expression
// element (functions, operations, brackets and commas, collapsed groups, decorations, inline
// inserts, arguments and constants), each holding the element it shows. The items exist only in
// the editor's memory; they travel through the expression stream.
//
// Every item answers IExpEditorItem (the editor writes and reads it through it), IInspectable and
// IDescribable (the object inspector). Their reference counts never free them: the editor's
// surface owns them.
#pragma once

#include <QColor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/core/expr/ExpEditorIntf.h"
#include "rtl/gui/text/ItemSurface.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"

class QAction;

namespace kiv {

namespace platform {
class TImageList;
}
class TExpressionEditorControl;
class TUniFunctionArgs;

// The pen of the items' rounded frames: the lighter highlight colour of the core constants.
extern const TColor& BORDER_COLOR;
// The background of items and tree nodes that refer to what is selected on the other side
// ($00BBGGRR: the khaki #F0E68C).
inline constexpr TColor GL_SELECTION = 0x8CE6F0;
// The background of the current item (light green).
inline constexpr TColor CL_CURRENT_ITEM = 0x80FF80;
inline constexpr TColor CL_ITEM_ERROR = 0x0000FF;    // red
inline constexpr TColor CL_ITEM_INVALID = 0x000080;  // maroon
// The one place where the items' TColor values become colours.
QColor ItemColor(TColor color);

// Inspector option values the items answer: hidden, and hidden with the flag 128.
inline constexpr uint32_t kPropHidden = 1;
inline constexpr uint32_t kPropHiddenId = 129;
inline constexpr uint32_t kPropShown = 0;

class TProxyRVLabelItemInfo : public TSurfaceItem, public IDescribable, public IInspectable, public IExpEditorItem {
public:
    explicit TProxyRVLabelItemInfo(TExpressionEditorControl* owner);
    ~TProxyRVLabelItemInfo() override = default;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++FRefCount); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--FRefCount); }

    // The surface's drawing and measuring.
    void Paint(QPainter& painter, const QRect& rect, uint32_t state) override { DoPaint(painter, rect, state); }
    QSize Measure() override { return DoUpdateMe(); }
    QString Hint() override { return QString::fromStdString(GetHint()); }

    virtual void DoPaint(QPainter& canvas, const QRect& R, uint32_t state);
    virtual QSize DoUpdateMe();

    virtual std::string GetName();
    virtual void SetName(const std::string& value);
    virtual std::string GetTag();
    virtual void SetTag(const std::string& value);
    virtual void Refresh() {}
    std::string GetObjectName() override { return {}; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    std::string GetDescription() override { return GetObjectName(); }
    void SetDescription(const std::string&) override {}
    virtual TUniPriority GetPriority() { return upNone; }
    TExprElementKind GetType() override;
    void Store(TTaggedWriter& writer) override;
    void Load(TTaggedReader& reader, bool isPaste) override;
    void SetElement(TBaseExprElement* element) override;
    int32_t GetID() override;
    void CustomizePopupMenu(QMenu*) override {}
    std::string GetHint() override { return _errorText; }

    // The syntax checker's error (empty: none).
    void SetError(const std::string& text) { _errorText = text; }
    const std::string& ErrorText() const { return _errorText; }
    // Tells the owning editor of a change.
    void Modified();

    TBaseExprElement* Element() const { return FElement; }
    TExpressionEditorControl* Owner() const { return FOwner; }
    const platform::TImageList* Images() const { return FImages; }
    int ImageWidth() const;

    // The text shown.
    std::string text;
    bool selected = false;
    bool current = false;
    TColor selColor;

protected:
    // The element as its class, or the unknown-kind error when it is of another one.
    template <class E>
    E* ElementAs() const;
    void CheckElement(TBaseExprElement* element, TExprElementKind kind) const;
    void SetStyle(int styleNo) { StyleNo = styleNo; }

    // The steps every kind shares.
    QColor Background(uint32_t state, bool whitePreset) const;
    void FillBackground(QPainter& canvas, const QRect& R, const QColor& brush) const;
    void ApplyFont(QPainter& canvas) const;
    void DrawItemText(QPainter& canvas, const QRect& T) const;
    int TextWidth() const;
    void DrawIcon(QPainter& canvas, int index, int x, int y) const;
    void DrawErrorUnderline(QPainter& canvas, const QRect& R) const;
    void DrawHiddenUnderline(QPainter& canvas, const QRect& T) const;
    void DrawFrame(QPainter& canvas, const QRect& R) const;
    // Steps 1 to 8 of the shared drawing with an inset of insetX left and right.
    void PaintAsLabel(QPainter& canvas, const QRect& R, uint32_t state, int insetX, bool whitePreset);

    int FRefCount = 0;
    TExpressionEditorControl* FOwner;
    TBaseExprElement* FElement = nullptr;
    const platform::TImageList* FImages = nullptr;
    std::string _errorText;
};

class TFunctionItem : public TProxyRVLabelItemInfo {
public:
    explicit TFunctionItem(TExpressionEditorControl* owner);
    ~TFunctionItem() override;

    void DoPaint(QPainter& canvas, const QRect& R, uint32_t state) override;
    QSize DoUpdateMe() override;
    void Refresh() override;
    std::string GetObjectName() override { return "Функция"; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    // "Args": the function's argument object, whose own properties the inspector shows.
    QObject* GetPropObject(const std::string& propName) override;
    TUniPriority GetPriority() override { return upFunction; }
    void Store(TTaggedWriter& writer) override;
    void Load(TTaggedReader& reader, bool isPaste) override;
    void SetElement(TBaseExprElement* element) override;

    int32_t GetFunctionID() const;
    void SetFunctionID(int32_t id);
    void UpdateFunctionArgs();
    TUniFunctionArgs* Args() const { return _args.get(); }

private:
    std::unique_ptr<TUniFunctionArgs> _args;
};

class TOperationItem : public TProxyRVLabelItemInfo, public IEnumPropertyReflection {
public:
    explicit TOperationItem(TExpressionEditorControl* owner);

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TProxyRVLabelItemInfo::AddRef(); }
    uint32_t Release() noexcept override { return TProxyRVLabelItemInfo::Release(); }

    void DoPaint(QPainter& canvas, const QRect& R, uint32_t state) override;
    QSize DoUpdateMe() override;
    void Refresh() override;
    std::string GetObjectName() override { return "Операция"; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    TUniPriority GetPriority() override;
    void CustomizePopupMenu(QMenu* menu) override;
    bool IsVisibleEnumItem(const std::string& propName, int32_t value) override;

    TUEOperation GetOperation() const;
    void SetOperation(TUEOperation operation);
    TUEOperationRange GetOperationRange() const;
    void SetOperationRange(TUEOperationRange range);
    bool GetRangeAny() const;
    void SetRangeAny(bool value);
    bool IsStandard() const { return GetOperation() < 5; }
    void ChangeOperationButtonClick(QAction* sender);

private:
    TOperationExprElement* Op() const;
};

class TSymbolItem : public TProxyRVLabelItemInfo {
public:
    explicit TSymbolItem(TExpressionEditorControl* owner);

    void Refresh() override;
    std::string GetObjectName() override { return "Символ"; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    std::string GetDescription() override;
    void SetDescription(const std::string& value) override;
    TUniPriority GetPriority() override;

    TUESymbol GetSymbol() const;
    void SetSymbol(TUESymbol symbol);
};

class TGroupItem : public TProxyRVLabelItemInfo {
public:
    explicit TGroupItem(TExpressionEditorControl* owner);

    void DoPaint(QPainter& canvas, const QRect& R, uint32_t state) override;
    QSize DoUpdateMe() override;
    std::string GetName() override;
    void SetName(const std::string& value) override;
    std::string GetTag() override;
    void SetTag(const std::string& value) override;
    void Refresh() override;
    std::string GetObjectName() override { return "Группа элементов"; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    std::string GetDescription() override;
    void SetDescription(const std::string& value) override;
    // Appends the element to the group's list.
    void SetElement(TBaseExprElement* element) override;
    std::string GetHint() override;

    void SetElements(std::unique_ptr<TExprElementsList> elements);
    TExprElementsList& GetElements() { return *FElements; }
    TSymbolExprElement* CheckFirstElement() const;

    static constexpr int kGroupIcon = 3205;

private:
    std::unique_ptr<TExprElementsList> FElements;
};

class TDecorationItem : public TProxyRVLabelItemInfo {
public:
    explicit TDecorationItem(TExpressionEditorControl* owner);

    void Refresh() override;
    std::string GetObjectName() override { return "Оформление"; }
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    std::string GetValue() const;
    void SetValue(const std::string& value);
};

class TInsertItem : public TProxyRVLabelItemInfo {
public:
    explicit TInsertItem(TExpressionEditorControl* owner);

    void DoPaint(QPainter& canvas, const QRect& R, uint32_t state) override;
    QSize DoUpdateMe() override;
    void Refresh() override;
    std::string GetObjectName() override { return "Вставка"; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    TUniPriority GetPriority() override { return upInline; }
    std::string GetValue() const;
    void SetValue(const std::string& value);

private:
    int InsertIcon() const;
};

class TArgumentItem;

// The argument dialog as an argument item drives it: set up for the item, shown modally, and on
// OK applying the chosen argument to the item.
class TArgTuneDialog {
public:
    virtual ~TArgTuneDialog() = default;
    virtual void Init(TArgumentItem* item, TExpressionEditorControl* editor) = 0;
    virtual void ShowSelectedPath(const std::vector<int32_t>& path) = 0;
    // True for OK.
    virtual bool Execute() = 0;
    virtual void ApplyChanges(TArgumentItem* item) = 0;
    virtual std::vector<int32_t> GetSelectedPath() = 0;
};
using TArgTuneDialogFactory = std::function<std::unique_ptr<TArgTuneDialog>(TExpressionEditorControl*)>;

class TArgumentItem : public TProxyRVLabelItemInfo {
public:
    explicit TArgumentItem(TExpressionEditorControl* owner);

    void DoPaint(QPainter& canvas, const QRect& R, uint32_t state) override;
    QSize DoUpdateMe() override;
    void Refresh() override;
    std::string GetObjectName() override { return "Аргумент"; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    TUniPriority GetPriority() override { return upOperand; }
    TExprElementKind GetType() override;
    int32_t GetID() override;
    void CustomizePopupMenu(QMenu* menu) override;
    std::string GetHint() override;
    void SetElement(TBaseExprElement* element) override;

    void Clear();
    bool IsEmpty() const { return FElement == nullptr; }
    int32_t GetDatasource() const;
    std::vector<int32_t> GetField() const;
    int32_t GetGlobalConst() const;
    int32_t GetParameter() const;
    int32_t GetDatasourcePropID() const;
    void SetDatasourceField(int32_t datasourceId, const std::vector<int32_t>& path, double subId);
    void SetDatasourceProp(int32_t datasourceId, int32_t propId);
    void SetGlobalConst(int32_t id);
    void SetParameter(int32_t id);
    void SetDatasourcePropID(int32_t id);
    int32_t GetArgumentDataType() const;
    // The argument dialog; false when the editor has none to offer.
    bool DoTune();

    bool Valid() const { return _valid; }
    int32_t DataType() const { return _dataType; }
    int32_t FormatId() const { return _formatId; }
    const ComPtr<IFormat>& Format() const { return _format; }
    int32_t ImageIndex() const { return FImageIndex; }

    static constexpr int kGlobalConstIcon = 23;
    static constexpr int kParamIcon = 2115;

private:
    // The held element when it is of class E; else a new one of it, replacing the held one.
    template <class E, TExprElementKind Kind>
    E* Need();

    ComPtr<IKivoraKernel> FKernel;
    int32_t FImageIndex = 0;
    std::string _hint;
    int32_t _dataType = 3;
    int32_t _formatId = 0;
    ComPtr<IFormat> _format;
    bool _valid = false;
};

// The look and format of a constant, shared by the two constant items.
class TConstantLook {
public:
    // The element's type taken from the link argument, the style, the format and the text.
    void Refresh(TExpressionEditorControl* owner, TConstantExprElement* element, int& styleNo, std::string& text);
    // Keeps the operation; with a link argument, an operation in the default range takes the
    // date range of the argument's format.
    void LinkOperation(TOperationItem* operation);

    TArgumentItem* _linkArgumentItem = nullptr;
    TOperationItem* _linkOperation = nullptr;
    ComPtr<IFormat> _format;
};

class TConstantItem;

// An in-place editor of a constant's value as the constant item drives it; it owns its widget.
class TConstantValueEditor {
public:
    virtual ~TConstantValueEditor() = default;
    virtual QWidget* Widget() = 0;
    // Set up for the item, its display format and its element.
    virtual void Init(TConstantItem* item, IFormat* format, TConstantExprElement* element) = 0;
    // Writes the edited value into the element; true when it changed.
    virtual bool SetValue() = 0;
    // Opens the editor's list of several values.
    virtual void DoInputMultiValue() = 0;
};
enum class TConstantEditorKind { Value, ReadOnlyValue, Boolean };
using TConstantEditorFactory = std::function<std::unique_ptr<TConstantValueEditor>(TConstantEditorKind)>;

// The questions a surface asks an item that may host a control.
enum TItemBoolProperty { rvbpImmediateControlOwner, rvbpAllowsFocus, rvbpXORFocus, rvbpOther };

class TConstantItem : public TProxyRVLabelItemInfo, public ISupportedDataTypes {
public:
    explicit TConstantItem(TExpressionEditorControl* owner);
    ~TConstantItem() override;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TProxyRVLabelItemInfo::AddRef(); }
    uint32_t Release() noexcept override { return TProxyRVLabelItemInfo::Release(); }

    void DoPaint(QPainter& canvas, const QRect& R, uint32_t state) override;
    QSize DoUpdateMe() override;
    void Refresh() override;
    std::string GetObjectName() override;
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    TUniPriority GetPriority() override { return upOperand; }
    void GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) override;

    int32_t GetDatatype() const;
    void SetDatatype(int32_t type);
    bool GetIsNull() const;
    void SetIsNull(bool value);
    bool GetConstantBooleanValue() const;
    void SetConstantBooleanValue(bool value);
    TColor GetWebColor() const;
    void SetWebColor(TColor color);
    uint32_t GetFontStyle() const;
    void SetFontStyle(uint32_t styles);
    void SetModified();
    void SetLinkArgumentItem(TArgumentItem* argument);
    void SetLinkOpearion(TOperationItem* operation);
    TArgumentItem* LinkArgumentItem() const { return _look._linkArgumentItem; }
    TOperationItem* LinkOperation() const { return _look._linkOperation; }
    const ComPtr<IFormat>& Format() const { return _look._format; }

    static constexpr int kNullIcon = 1072, kFalseIcon = 1070, kTrueIcon = 1071;

    // In-place editing, off unless the program switches it on.
    void SetCanFocusing(bool value) { _canFocusing = value; }
    bool GetBoolValue(TItemBoolProperty property) const;
    bool GetBoolValueEx(TItemBoolProperty property) const;
    // The surface gives the item the focus: an editor of the value opens over it.
    void Focusing();
    // Places the open editor at x + border, y + border and shows it.
    void AdjustInserted(int x, int y);
    // The item goes into a surface (nil: out of any); safe takes an open editor off its parent.
    void Inserting(ItemSurface* surface, bool safe) override;
    bool OwnsControl(const QWidget* control) const;
    // Commits and closes an open editor; the editor goes also when the commit fails.
    void ClearFocus();
    QWidget* EditorWidget() const;
    // The list of several values of an open, visible value editor.
    void DoInputMultiValues();

private:
    TConstantExprElement* Const() const;

    std::unique_ptr<TConstantValueEditor> _edit;
    std::unique_ptr<TConstantValueEditor> _boolEdit;
    ItemSurface* _rvData = nullptr;
    TConstantLook _look;
    bool _canFocusing = false;
    bool _focusing = false;
    bool _clearingFocus = false;
};

// A plainer constant on a text item of the surface: text style 10 (13 for null and booleans).
class TPlainConstantItem : public TSurfaceTextItem, public IExpEditorItem {
public:
    explicit TPlainConstantItem(TExpressionEditorControl* owner);

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++_refCount); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--_refCount); }

    virtual void Refresh();
    TExprElementKind GetType() override { return eekConst; }
    void SetElement(TBaseExprElement* element) override;
    int32_t GetID() override;
    void CustomizePopupMenu(QMenu*) override {}
    std::string GetHint() override { return {}; }
    void Store(TTaggedWriter& writer) override;
    void Load(TTaggedReader& reader, bool isPaste) override;

    int32_t GetDatatype() const;
    void SetDatatype(int32_t type);
    bool GetIsNull() const;
    void SetIsNull(bool value);
    void SetLinkArgumentItem(TArgumentItem* argument);
    void SetLinkOpearion(TOperationItem* operation);
    TConstantExprElement* Element() const { return _element; }

    TColor selColor;

private:
    int _refCount = 0;
    const platform::TImageList* _images = nullptr;
    TExpressionEditorControl* _owner;
    TConstantExprElement* _element = nullptr;
    TConstantLook _look;
};

}  // namespace kiv
