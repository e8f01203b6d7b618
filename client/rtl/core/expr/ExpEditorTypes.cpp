/*
 * Implements the items an expression editor shows on its surface, from functions and operations to
 * arguments and constants. An item usually wraps one expression element: Refresh derives the text
 * and style from it, DoUpdateMe measures the result and DoPaint draws it, so the insets and icons
 * of the last two have to agree. Property setters typically write into the element, mark the
 * editor modified and refresh. A constant also takes its type and format from a linked argument
 * and operation, and opens an input widget in Focusing whose value ClearFocus commits.
 */
#include "rtl/core/expr/ExpEditorTypes.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/core/expr/UniFunctionArgs.h"
#include "rtl/core/params/param_list.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// Bound, not copied: the core constants are made from the system colours at their own start,
// which may come after this unit's.
const TColor& BORDER_COLOR = CL_HIGHLIGH_F;

QColor ItemColor(TColor color) { return ColorOfTColor(color); }

namespace {

// Twice the inset of 3 that PaintAsLabel leaves at the top and bottom, and that plain labels leave
// at the sides.
constexpr int kMeasureMargin = 6;

void SetShown(TPropOptions& options, bool shown) { options.flags = shown ? kPropShown : kPropHidden; }

double NowAsDateTime() {
    // Days since 1899-12-30, as the elements keep date-times.
    const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
    // 86400000 is the number of milliseconds in a day, so the time of day becomes the fraction: 36
    // hours after the origin are 129600000 ms, which gives 1.5.
    return static_cast<double>(origin.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

void AddPairs(TTranslationArray& translations, std::initializer_list<TTranslationItem> pairs) {
    translations.insert(translations.end(), pairs);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The base

TProxyRVLabelItemInfo::TProxyRVLabelItemInfo(TExpressionEditorControl* owner) : selColor(CL_HIGHLIGH), FOwner(owner) {
    // The owner is used without further checks by nearly every method below, so an item cannot
    // exist without one.
    KIV_ASSERT(owner != nullptr);
    SetSurface(owner);
    FImages = owner->Images16();
}

// Each interface is cast to its own base before it goes into the void pointer, since the bases lie
// at different addresses within the object. IUnknown is answered through IExpEditorItem, because
// COM expects the same pointer for it on every request.
HRESULT TProxyRVLabelItemInfo::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IExpEditorItem::IID)
        *out = static_cast<IExpEditorItem*>(this);
    else if (iid == IInspectable::IID)
        *out = static_cast<IInspectable*>(this);
    else if (iid == IDescribable::IID)
        *out = static_cast<IDescribable*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

int TProxyRVLabelItemInfo::ImageWidth() const { return FImages ? FImages->Width() : 0; }

// A null element passes, since an item may be detached from its element. A wrong kind has to be
// stopped here, before ElementAs casts without looking.
void TProxyRVLabelItemInfo::CheckElement(TBaseExprElement* element, TExprElementKind kind) const {
    // Elements come from stored expressions too: one of another class is the stream's fault.
    if (element && element->Kind() != kind) RaiseUnknownElementKind(element->Kind());
}

// The cast does not check the class: the caller must know that FElement is an E. Only a missing
// element is caught, by the assertion.
template <class E>
E* TProxyRVLabelItemInfo::ElementAs() const {
    KIV_ASSERT(FElement != nullptr);
    return static_cast<E*>(FElement);
}

std::string TProxyRVLabelItemInfo::GetName() { return FElement ? FElement->Name() : std::string(); }

// An equal value returns early, so that the inspector writing back what it has read does not mark
// the expression modified.
void TProxyRVLabelItemInfo::SetName(const std::string& value) {
    if (!FElement || FElement->Name() == value) return;
    FElement->SetName(value);
    Modified();
}

std::string TProxyRVLabelItemInfo::GetTag() { return FElement ? FElement->Tag() : std::string(); }

void TProxyRVLabelItemInfo::SetTag(const std::string& value) {
    if (!FElement || FElement->Tag() == value) return;
    FElement->SetTag(value);
    Modified();
}

void TProxyRVLabelItemInfo::GetTranslations(TTranslationArray& translations) {
    AddPairs(translations, {{"Name", "Имя"}, {"KivTag", "Тэг"}, {"Description", "Описание"}});
}

void TProxyRVLabelItemInfo::GetPropOptions(const std::string&, TPropOptions&) {}

TExprElementKind TProxyRVLabelItemInfo::GetType() { return FElement ? FElement->Kind() : eekNone; }

int32_t TProxyRVLabelItemInfo::GetID() { return FElement ? FElement->GetID() : 0; }

void TProxyRVLabelItemInfo::Store(TTaggedWriter& writer) {
    if (!FElement) return;
    // The line flag is kept in the item while editing and reaches the element only here. Storing
    // the element without this step would write the flag it had when it was read.
    FElement->SetSameIsPrev(SameAsPrev);
    FElement->Store(writer);
}

void TProxyRVLabelItemInfo::Load(TTaggedReader& reader, bool isPaste) {
    if (!FElement) return;
    FElement->Load(reader, isPaste);
    SameAsPrev = FElement->SameIsPrev();
    BR = FElement->SameIsPrev();
}

// Null detaches the item and leaves its line flags as they were. Refresh runs in both cases and is
// virtual, so the derived class decides what the text becomes.
void TProxyRVLabelItemInfo::SetElement(TBaseExprElement* element) {
    FElement = element;
    if (element) {
        SameAsPrev = element->SameIsPrev();
        BR = !element->SameIsPrev();
    }
    Refresh();
}

void TProxyRVLabelItemInfo::Modified() { FOwner->SetModified(true); }

// The first match wins: the surface's selection, then the item's own selected mark, then the
// current mark, and only then the resting colour. The preset replaces the style's background with
// white for items drawn as boxes, and lets them use their own selColor for the surface's
// selection.
QColor TProxyRVLabelItemInfo::Background(uint32_t state, bool whitePreset) const {
    if (state & idsSelected) return ItemColor(whitePreset ? selColor : CL_HIGHLIGH);
    if (selected) return ItemColor(selColor);
    if (current) return ItemColor(CL_CURRENT_ITEM);
    if (whitePreset) return ItemColor(clWhite);
    return FOwner->Style(StyleNo).background;
}

void TProxyRVLabelItemInfo::FillBackground(QPainter& canvas, const QRect& R, const QColor& brush) const {
    // An invalid colour means that the style has no background, and whatever is already painted
    // stays visible.
    if (brush.isValid()) canvas.fillRect(R, brush);
}

void TProxyRVLabelItemInfo::ApplyFont(QPainter& canvas) const {
    const TSurfaceTextStyle& style = FOwner->Style(StyleNo);
    QFont font = style.Font();
    // A hidden item gets a dotted line from DrawHiddenUnderline instead, and the font's own
    // underline would run along with it.
    if (Hidden) font.setUnderline(false);
    canvas.setFont(font);
    canvas.setPen(style.color);
}

int TProxyRVLabelItemInfo::TextWidth() const {
    return QFontMetrics(FOwner->Style(StyleNo).Font()).horizontalAdvance(QString::fromStdString(text));
}

void TProxyRVLabelItemInfo::DrawItemText(QPainter& canvas, const QRect& T) const {
    if (text.empty()) return;
    const QString shown = QString::fromStdString(text);
    // The text may run past the rectangle, so a width measured slightly too small does not cut off
    // the last letter.
    canvas.drawText(T, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, shown);
    const TSurfaceTextStyle& style = FOwner->Style(StyleNo);
    if (style.underline && style.dashedUnderline && !Hidden) {
        const QFontMetrics metrics(style.Font());
        // The dashed line lies 2 pixels below the baseline: with the top at 3 and an ascent of 12
        // it is drawn at 17. Its length follows the text rather than the rectangle.
        const int y = T.top() + metrics.ascent() + 2;
        // The pen is put back afterwards, since ApplyFont sets it once for the whole painting of
        // the item.
        canvas.save();
        canvas.setPen(QPen(style.underlineColor.isValid() ? style.underlineColor : style.color, 1, Qt::DashLine));
        canvas.drawLine(T.left(), y, T.left() + metrics.horizontalAdvance(shown), y);
        canvas.restore();
    }
}

// A missing image list draws nothing, and ImageWidth gives 0 for it, so the text then starts where
// the icon would have been.
void TProxyRVLabelItemInfo::DrawIcon(QPainter& canvas, int index, int x, int y) const {
    if (FImages) FImages->Draw(canvas, x, y, index);
}

void TProxyRVLabelItemInfo::DrawErrorUnderline(QPainter& canvas, const QRect& R) const {
    if (_errorText.empty()) return;
    canvas.save();
    canvas.setPen(QPen(ItemColor(CL_ITEM_ERROR), 1, Qt::DotLine));
    // Drawn along the bottom of the whole item, 3 pixels short of each side, while the line of a
    // hidden item lies at the bottom of the text area. The two stay apart: for an item 20 pixels
    // high they are at 19 and 16.
    canvas.drawLine(R.left() + 3, R.bottom(), R.right() - 3, R.bottom());
    canvas.restore();
}

void TProxyRVLabelItemInfo::DrawHiddenUnderline(QPainter& canvas, const QRect& T) const {
    if (!Hidden) return;
    canvas.save();
    canvas.setPen(QPen(FOwner->Style(StyleNo).color, 1, Qt::DotLine));
    canvas.drawLine(T.left(), T.bottom(), T.right(), T.bottom());
    canvas.restore();
}

void TProxyRVLabelItemInfo::DrawFrame(QPainter& canvas, const QRect& R) const {
    canvas.save();
    canvas.setPen(ItemColor(BORDER_COLOR));
    canvas.setBrush(Qt::NoBrush);
    // The inset of 3 at the sides and 1 at the top and bottom keeps neighbouring frames from
    // touching. DrawFrame is called last, so that no background covers it.
    canvas.drawRoundedRect(QRectF(R.adjusted(3, 1, -3, -1)), 1.5, 1.5);
    canvas.restore();
}

// The background goes before the text, which it would otherwise cover. The same insetX is taken
// from both sides, so a caller with a larger inset also has to measure wider in its DoUpdateMe.
void TProxyRVLabelItemInfo::PaintAsLabel(QPainter& canvas, const QRect& R, uint32_t state, int insetX,
                                         bool whitePreset) {
    const QRect T = R.adjusted(insetX, 3, -insetX, -3);
    ApplyFont(canvas);
    FillBackground(canvas, R, Background(state, whitePreset));
    DrawItemText(canvas, T);
    DrawErrorUnderline(canvas, R);
    DrawHiddenUnderline(canvas, T);
}

void TProxyRVLabelItemInfo::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    PaintAsLabel(canvas, R, state, 3, false);
}

QSize TProxyRVLabelItemInfo::DoUpdateMe() {
    const QFontMetrics metrics(FOwner->Style(StyleNo).Font());
    // MinWidth keeps an item with no text wide enough to see and click. With a text of 40 pixels
    // and a MinWidth of 10 the result is 40 + 6 = 46; with an empty text it is 10 + 6 = 16.
    const int width = std::max(metrics.horizontalAdvance(QString::fromStdString(text)), MinWidth);
    return {width + kMeasureMargin, metrics.height() + kMeasureMargin};
}

// ---------------------------------------------------------------------------------------------
// Function

TFunctionItem::TFunctionItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    // The item starts with an element of its own, so that the getters, which assert one, work
    // before SetElement binds it to an element of a stored expression.
    FElement = new TFunctionExprElement(owner->Kernel(), owner->Expression());
    Refresh();
    SetStyle(tsBlack);
}

TFunctionItem::~TFunctionItem() = default;

void TFunctionItem::Refresh() { text = FElement ? FElement->TextPresentation() : std::string(); }

int32_t TFunctionItem::GetFunctionID() const { return ElementAs<TFunctionExprElement>()->FFuncID; }

// The id is written before UpdateFunctionArgs, which looks the function up by the element's id,
// and Refresh comes last because the text is taken from the changed element.
void TFunctionItem::SetFunctionID(int32_t id) {
    auto* element = ElementAs<TFunctionExprElement>();
    if (element->FFuncID == id) return;
    element->FFuncID = id;
    UpdateFunctionArgs();
    Modified();
    Refresh();
}

// Rebuilds the settings object from the function's description and the bytes kept in the element.
// _args stays null when the function is unknown or has no settings; when no bytes are stored, the
// fresh object keeps its defaults.
void TFunctionItem::UpdateFunctionArgs() {
    _args.reset();
    auto* element = ElementAs<TFunctionExprElement>();
    TUEFunctionInfo info;
    if (!FOwner->GetFunctionInfo(element->FFuncID, info) || !info.args) return;
    // The description supplies a factory, and the object it makes belongs to this item from here
    // on.
    _args.reset(info.args());
    if (element->_args.empty()) return;
    TMemoryTaggedReader reader(element->_args.data(), element->_args.size());
    _args->Load(reader);
}

void TFunctionItem::SetElement(TBaseExprElement* element) {
    CheckElement(element, eekFunc);
    TProxyRVLabelItemInfo::SetElement(element);
    // Has to follow the base call, because the settings are made from the element that has just
    // been bound.
    UpdateFunctionArgs();
}

void TFunctionItem::Load(TTaggedReader& reader, bool isPaste) {
    TProxyRVLabelItemInfo::Load(reader, isPaste);
    // The id and the settings' bytes have only now arrived in the element, so the object made for
    // the earlier function is replaced.
    UpdateFunctionArgs();
}

void TFunctionItem::Store(TTaggedWriter& writer) {
    auto* element = ElementAs<TFunctionExprElement>();
    TUEFunctionInfo info;
    // The settings of a function this editor does not know stay as they were read: nothing here
    // could write them again.
    if (FOwner->GetFunctionInfo(element->FFuncID, info)) {
        // Emptied even when there is no settings object, so a known function without settings does
        // not carry along the bytes of an earlier one.
        element->_args.clear();
        if (_args) {
            TMemoryTaggedWriter stream;
            _args->Store(stream);
            element->_args = stream.ToByteArray();
        }
    }
    // The base writes the element, so the settings must already be in its byte array by now.
    TProxyRVLabelItemInfo::Store(writer);
}

void TFunctionItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations, {{"FunctionKind", "Тип функции"},
                            {"fnRoundTo", "roundTo"},
                            {"fnMax", "max"},
                            {"fnMin", "min"},
                            {"fnTrim", "trim"},
                            {"Args", "Параметры"}});
}

QObject* TFunctionItem::GetPropObject(const std::string& propName) {
    // The object stays owned by the item. The pointer holds only until the next
    // UpdateFunctionArgs, which destroys the object, for instance when the function id changes.
    return propName == "Args" ? _args.get() : nullptr;
}

void TFunctionItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "ID")
        options.flags = kPropHiddenId;
    else if (propName == "Args")
        SetShown(options, _args != nullptr);
    else if (propName == "FunctionKind")
        SetShown(options, true);
    else
        SetShown(options, !FOwner->IsSimpleProprties() && (propName == "Name" || propName == "KivTag"));
}

void TFunctionItem::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    PaintAsLabel(canvas, R, state, 6, true);
}

QSize TFunctionItem::DoUpdateMe() {
    QSize size = TProxyRVLabelItemInfo::DoUpdateMe();
    // Makes room for the side inset of 6 used in DoPaint, where the base measure counts on 3.
    size.rwidth() += 5;
    return size;
}

// ---------------------------------------------------------------------------------------------
// Operation

TOperationItem::TOperationItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    FElement = new TOperationExprElement(owner->Kernel(), owner->Expression());
    // The style is set before Refresh, because Refresh may replace it with the blue one for the
    // logical operations.
    SetStyle(tsBlackBold);
    Refresh();
}

HRESULT TOperationItem::QueryInterface(const GUID& iid, void** out) noexcept {
    // A null out pointer is passed on to the base, which answers it with E_POINTER. Everything but
    // the enumeration interface is left to the base too, so the IUnknown pointer stays the same.
    if (out && iid == IEnumPropertyReflection::IID) {
        *out = static_cast<IEnumPropertyReflection*>(this);
        AddRef();
        return S_OK;
    }
    return TProxyRVLabelItemInfo::QueryInterface(iid, out);
}

TOperationExprElement* TOperationItem::Op() const { return ElementAs<TOperationExprElement>(); }

void TOperationItem::Refresh() {
    // Must come before GetOperation, which asserts an element.
    if (!FElement) return;
    text = FElement->TextPresentation();
    if (InOperations(logicUniOperations, GetOperation())) SetStyle(tsBlueBold);
}

TUEOperation TOperationItem::GetOperation() const { return Op()->GetOperationKind(); }

void TOperationItem::SetOperation(TUEOperation operation) {
    if (GetOperation() == operation) return;
    Op()->FOperationKind = operation;
    Modified();
    Refresh();
}

TUEOperationRange TOperationItem::GetOperationRange() const { return Op()->mOperationRange; }

// The range changes the icons and the width of the item, and a linked constant takes its format
// from it when it is next refreshed.
void TOperationItem::SetOperationRange(TUEOperationRange range) {
    if (Op()->mOperationRange == range) return;
    Op()->mOperationRange = range;
    Modified();
    Refresh();
}

bool TOperationItem::GetRangeAny() const { return Op()->mRangeAny; }

void TOperationItem::SetRangeAny(bool value) {
    if (Op()->mRangeAny == value) return;
    Op()->mRangeAny = value;
    Modified();
    Refresh();
}

// Gives the binding strength by which the operation is grouped with its neighbours. The two forms
// of between have none, and neither has an unlisted operation above 17; the remaining ones up to
// 17 count as comparisons.
TUniPriority TOperationItem::GetPriority() {
    switch (GetOperation()) {
        case opPlus:
        case opMinus: return upAdd;
        case opMulti:
        case opDiv:
        case opMod: return upMul;
        case opAnd: return upAnd;
        case opOr: return upOr;
        case opNo: return upNot;
        case opBetween:
        case opBetweenInclusive: return upNone;
        default: return GetOperation() > 17 ? upNone : upCompare;
    }
}

bool TOperationItem::IsVisibleEnumItem(const std::string& propName, int32_t value) {
    if (propName != "Operation") return true;
    // The bound is tested before the set is asked, so a value such as 40 is turned away without a
    // lookup. Values of the private set are the ones offered.
    return value <= 31 && InOperations(privateOperations, value);
}

void TOperationItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations, {{"Operation", "Тип операции"},
                            {"OperationRange", "Модификатор"},
                            {"opRangeDefault", "По умолчанию"},
                            {"opDateRangeDMY", "ДД.ММ.ГГГГ"},
                            {"opDateRangeMY", "ММ.ГГГГ"},
                            {"opDateRangeQY", "Квартал Год"},
                            {"opDateRangeY", "ГГГГ"},
                            {"opStringCaseInsensitive", "Без учета регистра"},
                            {"opBoolRange2", "Двухзначная логика"},
                            {"opBoolRange3", "Трехзначная логика"},
                            {"RangeAny", "Любое из"}});
}

void TOperationItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "ID")
        options.flags = kPropHiddenId;
    else if (propName == "Name" || propName == "KivTag")
        SetShown(options, !FOwner->IsSimpleProprties());
    else if (propName == "OperationRange" || propName == "RangeAny")
        SetShown(options, Op()->IsRangable());
    else
        SetShown(options, true);
}

void TOperationItem::CustomizePopupMenu(QMenu* menu) {
    const int first = GetOperation() < 5 ? 0 : 4;
    const int last = GetOperation() < 5 ? 4 : 19;
    QMenu* sub = FOwner->createSubMenu(menu, "Изменить на ...");
    for (int row = first; row <= last; ++row) {
        const TUEOperationInfo& info = OperationsInfo[row];
        // The handler keeps a pointer to this item, so the item has to outlive the menu entry. The
        // operation handed over last is what ChangeOperationButtonClick reads back from the
        // action's data.
        sub->addAction(FOwner->createItem(
            sub, info.translation, info.image, [this](QAction* sender) { ChangeOperationButtonClick(sender); },
            info.operation));
    }
    menu->addMenu(sub);
    menu->addSeparator();
}

void TOperationItem::ChangeOperationButtonClick(QAction* sender) {
    // Read before the change, because a new operation may alter the item. The caret is set from
    // this value on both ways out, and an exception is passed on afterwards.
    const int p = FOwner->LinearCaret();
    try {
        SetOperation(static_cast<TUEOperation>(sender->data().toInt()));
        FOwner->viewport()->update();
    } catch (...) {
        FOwner->SetLinearCaret(p - 1);
        throw;
    }
    FOwner->SetLinearCaret(p - 1);
}

void TOperationItem::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    const TUEOperation op = GetOperation();
    // Extended operations have a plain text label and no icon, so the base painting is enough.
    if (InOperations(extendedOperations, op)) {
        TProxyRVLabelItemInfo::DoPaint(canvas, R, state);
        return;
    }
    const QRect T = R.adjusted(3, 3, -3, -3);
    ApplyFont(canvas);
    FillBackground(canvas, R, Background(state, false));
    // x moves along as parts are drawn. With icons 16 wide and the text area starting at 3, the
    // operation is at 3, the range icon at 19 and the "any of" icon at 35; without a range icon
    // the last one moves up to 19.
    int x = T.left();
    if (InOperations(logicUniOperations, op)) {
        DrawItemText(canvas, T);
        x += TextWidth();
    } else {
        DrawIcon(canvas, GetOperationImageIndex(op), T.left(), T.top());
        x += ImageWidth();
    }
    if (Op()->IsRangable()) {
        // The clamp keeps a range value from a stored expression within the table's rows 0 to 7: a
        // value of 9 reads row 7. An entry of 0 means that the range has no icon.
        const int rangeIcon = OPERATION_RANGE_INFO[std::clamp<int>(GetOperationRange(), 0, 7)];
        if (rangeIcon > 0) {
            DrawIcon(canvas, rangeIcon, x, T.top());
            x += ImageWidth();
        }
        if (GetRangeAny()) DrawIcon(canvas, 90023, x, T.top());
    }
    DrawErrorUnderline(canvas, R);
    DrawHiddenUnderline(canvas, T);
}

QSize TOperationItem::DoUpdateMe() {
    QSize size = TProxyRVLabelItemInfo::DoUpdateMe();
    // Adds an icon's width under the same conditions as DoPaint draws one, so a change to either
    // method has to be made in both.
    if (Op()->IsRangable()) {
        if (OPERATION_RANGE_INFO[std::clamp<int>(GetOperationRange(), 0, 7)] > 0) size.rwidth() += ImageWidth();
        if (GetRangeAny()) size.rwidth() += ImageWidth();
    }
    return size;
}

// ---------------------------------------------------------------------------------------------
// Symbol

TSymbolItem::TSymbolItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    FElement = new TSymbolExprElement(owner->Kernel(), owner->Expression());
    Refresh();
    SetStyle(tsBlackBold);
}

void TSymbolItem::Refresh() {
    // The clamp limits the lookup to rows 0 to 2, whatever value the element holds.
    if (FElement) text = SymbolsInfo[std::clamp<int>(GetSymbol(), 0, 2)];
}

TUESymbol TSymbolItem::GetSymbol() const { return ElementAs<TSymbolExprElement>()->FValue; }

void TSymbolItem::SetSymbol(TUESymbol symbol) {
    auto* element = ElementAs<TSymbolExprElement>();
    if (element->FValue == symbol) return;
    element->FValue = symbol;
    Modified();
    Refresh();
}

std::string TSymbolItem::GetDescription() { return ElementAs<TSymbolExprElement>()->FCaption; }

void TSymbolItem::SetDescription(const std::string& value) { ElementAs<TSymbolExprElement>()->FCaption = value; }

// The opening and closing brackets have priorities of their own, so code that groups by priority
// can tell where a bracket begins and ends. A value outside the three cases falls through to
// upNone.
TUniPriority TSymbolItem::GetPriority() {
    if (!FElement) return upNone;
    switch (GetSymbol()) {
        case symLBrace: return upBrace;
        case symRBrace: return upCloseBrace;
        case symComma: return upComma;
    }
    return upNone;
}

void TSymbolItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations, {{"Symbol", "Символ"},
                            {"symLBrace", "("},
                            {"symRBrace", ")"},
                            {"symComma", ","},
                            {"symSpace", " "},
                            {"symTab", "tab"}});
}

void TSymbolItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "ID")
        options.flags = kPropHiddenId;
    else if (propName == "Symbol")
        SetShown(options, true);
    else
        SetShown(options, !FOwner->IsSimpleProprties() &&
                              (propName == "Name" || propName == "KivTag" || propName == "Description"));
}

// ---------------------------------------------------------------------------------------------
// Group

TGroupItem::TGroupItem(TExpressionEditorControl* owner)
    : TProxyRVLabelItemInfo(owner), FElements(std::make_unique<TExprElementsList>()) {
    // No Refresh here, unlike in the other constructors: it asserts an opening bracket at the
    // front, and the list is still empty.
    SetStyle(tsGreyItalic);
}

// Guards the rule that a group is never empty and begins with its opening bracket. That bracket's
// element holds the name, tag and caption of the whole group, so they are stored along with the
// expression and need no element of the group's own.
TSymbolExprElement* TGroupItem::CheckFirstElement() const {
    KIV_ASSERT(!FElements->IsEmpty());
    TBaseExprElement* first = FElements->GetElement(0);
    KIV_ASSERT(first->Kind() == eekSymbol && static_cast<TSymbolExprElement*>(first)->FValue == symLBrace);
    return static_cast<TSymbolExprElement*>(first);
}

std::string TGroupItem::GetName() { return CheckFirstElement()->Name(); }
void TGroupItem::SetName(const std::string& value) { CheckFirstElement()->SetName(value); }
std::string TGroupItem::GetTag() { return CheckFirstElement()->Tag(); }
void TGroupItem::SetTag(const std::string& value) { CheckFirstElement()->SetTag(value); }
std::string TGroupItem::GetDescription() { return CheckFirstElement()->FCaption; }
void TGroupItem::SetDescription(const std::string& value) { CheckFirstElement()->FCaption = value; }

void TGroupItem::Refresh() {
    CheckFirstElement();
    // The caption of the bracket is the group's visible text; the elements inside show up only in
    // the hint.
    text = GetDescription();
}

void TGroupItem::SetElement(TBaseExprElement* element) {
    // A group collects elements where other items replace theirs: each call appends one, and null
    // is ignored. The text is not refreshed, so the opening bracket has to be added before Refresh
    // is called.
    if (element) FElements->Add(element);
}

// Takes over the list. It must already begin with an opening bracket, since the Refresh at the end
// asserts that.
void TGroupItem::SetElements(std::unique_ptr<TExprElementsList> elements) {
    KIV_ASSERT(elements != nullptr);
    FElements = std::move(elements);
    Refresh();
}

// Puts each element in square brackets with a blank between them: the elements (, a and ) give
// "[(] [a] [)]". An empty list gives an empty hint.
std::string TGroupItem::GetHint() {
    std::string hint;
    for (TBaseExprElement* element : FElements->Items()) {
        if (!hint.empty()) hint += ' ';
        hint += '[' + element->TextPresentation() + ']';
    }
    return hint;
}

void TGroupItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations, {{"Name", "Имя"}, {"Tag", "Тэг"}, {"Description", "Описание"}});
}

void TGroupItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    SetShown(options,
             !FOwner->IsSimpleProprties() && (propName == "Name" || propName == "KivTag" || propName == "Description"));
}

void TGroupItem::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    QRect T = R.adjusted(6, 3, -6, -3);
    ApplyFont(canvas);
    FillBackground(canvas, R, Background(state, true));
    DrawIcon(canvas, kGroupIcon, T.left(), T.top());
    // The text starts 2 pixels after the icon. With an icon 16 wide and an item beginning at 0
    // that is 6 + 16 + 2 = 24.
    T.setLeft(T.left() + ImageWidth() + 2);
    DrawItemText(canvas, T);
    DrawHiddenUnderline(canvas, T);
    DrawFrame(canvas, R);
}

QSize TGroupItem::DoUpdateMe() {
    QSize size = TProxyRVLabelItemInfo::DoUpdateMe();
    // The last 6 completes the side insets: a text of 40 with an icon of 16 gives 40 + 6 + 16 + 2
    // + 6 = 70, of which the text takes 24 to 64 and leaves 6 at the right.
    size.rwidth() += ImageWidth() + 2 + 6;
    return size;
}

// ---------------------------------------------------------------------------------------------
// Decoration and insert

TDecorationItem::TDecorationItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    FElement = new TDecorationExprElement(owner->Kernel(), owner->Expression());
    Refresh();
    SetStyle(tsBlack);
}

void TDecorationItem::Refresh() {
    if (FElement) text = GetValue();
}

std::string TDecorationItem::GetValue() const { return ElementAs<TDecorationExprElement>()->FText; }

// There is no comparison with the old text, so setting the same text again still marks the
// expression modified.
void TDecorationItem::SetValue(const std::string& value) {
    ElementAs<TDecorationExprElement>()->FText = value;
    Modified();
    Refresh();
}

// A decoration offers the inspector nothing to edit, not even a name or tag.
void TDecorationItem::GetPropOptions(const std::string&, TPropOptions& options) { SetShown(options, false); }

TInsertItem::TInsertItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    FElement = new TInsertExprElement(owner->Kernel(), owner->Expression());
    SetStyle(tsBlackBold);
    Refresh();
}

void TInsertItem::Refresh() {
    if (FElement) text = GetValue();
}

std::string TInsertItem::GetValue() const { return ElementAs<TInsertExprElement>()->FValue; }

void TInsertItem::SetValue(const std::string& value) {
    ElementAs<TInsertExprElement>()->FValue = value;
    Modified();
    Refresh();
}

void TInsertItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations, {{"Value", "Значение"}});
}

void TInsertItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "ID")
        options.flags = kPropHiddenId;
    else if (propName == "Value")
        SetShown(options, true);
    else
        SetShown(options, !FOwner->IsSimpleProprties() && (propName == "Name" || propName == "KivTag"));
}

// Read from the editor's settings on each call, so painting and measuring see the same icon as
// long as the settings do not change between them. A value of 0 or less means no icon.
int TInsertItem::InsertIcon() const { return FOwner->Settings().TextInsertIcon; }

void TInsertItem::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    QRect T = R.adjusted(6, 3, -6, -3);
    ApplyFont(canvas);
    FillBackground(canvas, R, Background(state, true));
    // Without an icon the text moves to the left edge of the area, and DoUpdateMe leaves out the
    // icon's width under the same condition.
    if (InsertIcon() > 0) {
        DrawIcon(canvas, InsertIcon(), T.left(), T.top());
        T.setLeft(T.left() + ImageWidth() + 2);
    }
    DrawItemText(canvas, T);
    DrawErrorUnderline(canvas, R);
    DrawHiddenUnderline(canvas, T);
    DrawFrame(canvas, R);
}

QSize TInsertItem::DoUpdateMe() {
    QSize size = TProxyRVLabelItemInfo::DoUpdateMe();
    if (InsertIcon() > 0) size.rwidth() += ImageWidth() + 2;
    size.rwidth() += 6;
    return size;
}

// ---------------------------------------------------------------------------------------------
// Argument

TArgumentItem::TArgumentItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    FKernel = owner->Kernel();
    SetStyle(tsBlack);
    // An argument starts without an element, unlike a function or constant, since its kind is
    // unknown until something is chosen. Clear ends in Refresh, which finds nothing valid and
    // replaces the black style set above with red.
    Clear();
}

void TArgumentItem::Clear() {
    FImageIndex = 0;
    // The text and the icon are emptied by hand, because Refresh does not touch either of them
    // when there is no element.
    text.clear();
    FElement = nullptr;
    Refresh();
}

void TArgumentItem::SetElement(TBaseExprElement* element) {
    // An argument can stand for a field, a global constant, a parameter or a data-source property.
    // Null is let through and leaves the argument empty.
    if (element && element->Kind() != eekField && element->Kind() != eekGlobalConst && element->Kind() != eekParam &&
        element->Kind() != eekDatasourceProp)
        RaiseUnknownElementKind(element->Kind());
    TProxyRVLabelItemInfo::SetElement(element);
}

TExprElementKind TArgumentItem::GetType() { return FElement ? FElement->Kind() : eekNone; }

int32_t TArgumentItem::GetID() { return FElement ? FElement->GetID() : 0; }

// This getter and the ones after it answer 0 or an empty path when the element is of another kind,
// so callers may ask for any of them without checking the kind first.
int32_t TArgumentItem::GetDatasource() const {
    return FElement && FElement->Kind() == eekField ? static_cast<TFieldExprElement*>(FElement)->FDatasourceID : 0;
}

std::vector<int32_t> TArgumentItem::GetField() const {
    if (!FElement || FElement->Kind() != eekField) return {};
    return static_cast<TFieldExprElement*>(FElement)->FFieldPath;
}

int32_t TArgumentItem::GetGlobalConst() const {
    return FElement && FElement->Kind() == eekGlobalConst
               ? static_cast<TGlobalConstantExprElement*>(FElement)->FGlobalConstID
               : 0;
}

int32_t TArgumentItem::GetParameter() const {
    return FElement && FElement->Kind() == eekParam ? static_cast<TParamExprElement*>(FElement)->FParamID : 0;
}

int32_t TArgumentItem::GetDatasourcePropID() const {
    return FElement && FElement->Kind() == eekDatasourceProp
               ? static_cast<TDatasourcePropertyExprElement*>(FElement)->_propId
               : 0;
}

// Returns an element of the wanted kind and makes a new one only when the kind differs. Going from
// one field to another therefore keeps the element with its name and tag, while going from a field
// to a parameter starts with a fresh one.
template <class E, TExprElementKind Kind>
E* TArgumentItem::Need() {
    KIV_ASSERT(FOwner != nullptr);
    if (!FElement || FElement->Kind() != Kind) FElement = new E(FKernel, FOwner->Expression());
    return static_cast<E*>(FElement);
}

void TArgumentItem::SetDatasourceField(int32_t datasourceId, const std::vector<int32_t>& path, double subId) {
    auto* element = Need<TFieldExprElement, eekField>();
    element->FDatasourceID = datasourceId;
    element->FFieldPath = path;
    element->_subId = subId;
    Modified();
    Refresh();
}

void TArgumentItem::SetDatasourceProp(int32_t datasourceId, int32_t propId) {
    auto* element = Need<TDatasourcePropertyExprElement, eekDatasourceProp>();
    element->_datasourceId = datasourceId;
    element->_propId = propId;
    Modified();
    Refresh();
}

void TArgumentItem::SetGlobalConst(int32_t id) {
    Need<TGlobalConstantExprElement, eekGlobalConst>()->FGlobalConstID = id;
    Modified();
    Refresh();
}

void TArgumentItem::SetParameter(int32_t id) {
    Need<TParamExprElement, eekParam>()->FParamID = id;
    Modified();
    Refresh();
}

// Changes the property but not the data source, so a data-source property must already be bound.
// To choose both, SetDatasourceProp is used, which can also replace an element of another kind.
void TArgumentItem::SetDatasourcePropID(int32_t id) {
    KIV_ASSERT(FElement && FElement->Kind() == eekDatasourceProp);
    static_cast<TDatasourcePropertyExprElement*>(FElement)->_propId = id;
    Modified();
    Refresh();
}

// Reduces the argument's type to one that a constant compared with it can have: 1, 5, 6 and -1
// become 2, and 12 and 13 become 3. Other types stay as they are, so 4 remains 4.
int32_t TArgumentItem::GetArgumentDataType() const {
    switch (_dataType) {
        case 1:
        case 5:
        case 6:
        case -1: return 2;
        case 12:
        case 13: return 3;
        default: return _dataType;
    }
}

// An error takes precedence; _hint is filled by Refresh only when a long path had to be shortened.
std::string TArgumentItem::GetHint() { return _errorText.empty() ? _hint : _errorText; }

void TArgumentItem::Refresh() {
    // Starts from "not valid, type 3, no format", so a branch that cannot resolve its element only
    // has to set a text. Without this reset an argument whose field has gone would keep the type
    // of the earlier one.
    _valid = false;
    _dataType = 3;
    _formatId = 0;
    _hint.clear();
    const TExprElementKind kind = FElement ? FElement->Kind() : eekNone;
    if (kind == eekField) {
        TUEExprDatasourceField info;
        if (static_cast<TFieldExprElement*>(FElement)->GetFieldInfo(info)) {
            const QString path = QString::fromStdString(info.path);
            if (path.isEmpty()) {
                text = info.Caption;
            } else {
                // Counted in QString characters, not in UTF-8 bytes, so Cyrillic names are
                // measured by letters and never cut inside one. A path of 30 characters is shown
                // as its first 7, " ... " and its last 7, which makes 19, and the full path goes
                // into the hint.
                if (path.size() <= 16) {
                    text = info.Caption + info.path;
                } else {
                    text = info.Caption + (path.left(7) + " ... " + path.right(7)).toStdString();
                    _hint = info.Caption + info.path;
                }
            }
            FImageIndex = getFieldTypeToImage(info.Datatype);
            _dataType = info.Datatype;
            _formatId = info.format;
            _format = info.formatIntf;
            _valid = true;
        } else {
            text =
                "???"
                "/???";
        }
    } else if (kind == eekGlobalConst) {
        FImageIndex = kGlobalConstIcon;
        TConstDescriptor descriptor;
        if (FKernel)
            if (ComPtr<IGlobalConsts> consts = FKernel->GetGlobalConsts())
                consts->GetDescriptorByID(GetGlobalConst(), descriptor);
        text = descriptor.title;
        _dataType = descriptor.data_type;
        _valid = true;
    } else if (kind == eekParam) {
        KIV_ASSERT(FOwner != nullptr);
        FImageIndex = kParamIcon;
        TParametersList* list = FOwner->GetParametersList();
        // No parameter list and a parameter missing from the list both give -1, and the argument
        // is then shown as unresolved.
        const int index = list ? list->IndexOf(GetParameter()) : -1;
        if (index < 0) {
            text = "???";
        } else {
            PParamDescriptor param = list->GetItem(index);
            text = param->Caption;
            _dataType = param->DataType;
            _formatId = param->Format;
            _valid = true;
        }
    } else if (kind == eekDatasourceProp) {
        // The painting and measuring code draws an icon only for an index above 0, so -1 stands
        // for none.
        FImageIndex = -1;
        text = FElement->TextPresentation();
        _dataType = 2;
        _valid = true;
    }
    // Red marks an argument that could not be resolved or is still empty; among the valid ones
    // italics set parameters apart.
    SetStyle(_valid ? (kind == eekParam ? tsBlackItalic : tsBlack) : tsRed);
}

void TArgumentItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations,
             {{"ConstValue", "Константа"}, {"ParamValue", "Параметр"}, {"PropID", "Свойство"}, {"FieldValue", "Поле"}});
}

void TArgumentItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    // Everything is hidden at first, and the condition below then shows the single value row that
    // fits the element's kind. Name and tag are added when the editor is not limited to simple
    // properties.
    options.flags = propName == "ID" ? kPropHiddenId : kPropHidden;
    const TExprElementKind kind = FElement ? FElement->Kind() : eekNone;
    if ((propName == "ConstValue" && kind == eekGlobalConst) || (propName == "ParamValue" && kind == eekParam) ||
        (propName == "FieldValue" && kind == eekField) || (propName == "PropID" && kind == eekDatasourceProp) ||
        ((propName == "Name" || propName == "KivTag") && !FOwner->IsSimpleProprties()))
        options.flags = kPropShown;
}

void TArgumentItem::CustomizePopupMenu(QMenu* menu) {
    // Without a dialog to open the entry would do nothing: it is left out.
    if (!FOwner->ArgTuneDialogFactory()) return;
    menu->addAction(FOwner->createItem(menu, "Изменить...", 0, [this](QAction*) { DoTune(); }));
}

// Lets the user choose the argument in a dialog made by the editor's factory. True means that the
// dialog was run, not that it was accepted: a cancelled dialog changes nothing but still returns
// true. False means there was no dialog to open.
bool TArgumentItem::DoTune() {
    KIV_ASSERT(FOwner != nullptr);
    if (!FOwner->ArgTuneDialogFactory()) return false;
    std::unique_ptr<TArgTuneDialog> dialog = FOwner->ArgTuneDialogFactory()(FOwner);
    if (!dialog) return false;
    TUniversalExpression* expression = FOwner->Expression();
    try {
        dialog->Init(this, FOwner);
        // Only an empty argument is led to the place of the last choice; one that is set already
        // has its own.
        if (IsEmpty() && expression) dialog->ShowSelectedPath(expression->GetLastSelectedArgument());
        if (dialog->Execute()) {
            dialog->ApplyChanges(this);
            // Remembered only after an accepted dialog, so that cancelling does not move the
            // starting point for the next empty argument.
            if (expression) expression->SetLastSelectedArgument(dialog->GetSelectedPath());
        }
    } catch (...) {
        // The dialog is destroyed before the editor is laid out again, here as on the normal way
        // out. The layout also has to follow a failure, since ApplyChanges may have altered the
        // item before it threw.
        dialog.reset();
        FOwner->Reformat();
        throw;
    }
    dialog.reset();
    FOwner->Reformat();
    return true;
}

void TArgumentItem::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    KIV_ASSERT(FOwner != nullptr);
    QRect T = R.adjusted(6, 3, -6, -3);
    ApplyFont(canvas);
    const bool drawnSelected = (state & idsSelected) || selected;
    // The order differs from the base: an invalid argument keeps its warning colour even when it
    // is the current item, and only a selection covers it.
    QColor brush = ItemColor(clWhite);
    if (drawnSelected)
        brush = ItemColor(selColor);
    else if (!_valid)
        brush = ItemColor(CL_ITEM_INVALID);
    else if (current)
        brush = ItemColor(CL_CURRENT_ITEM);
    // The highlight replaces the invalid and current colours but not a selection. Without a
    // highlighter the brush stays as chosen above.
    if (IExprHighlighter* highlighter = FOwner->Highlighter(); highlighter && !drawnSelected) {
        bool lit = false;
        switch (GetType()) {
            case eekField: lit = highlighter->IsFieldHighlightеd(GetDatasource(), GetField()); break;
            case eekGlobalConst: lit = highlighter->IsGlobalConstHighlightеd(GetGlobalConst()); break;
            case eekParam: lit = highlighter->IsParamHighlightеd(GetParameter()); break;
            // Data-source properties and empty arguments are never highlighted, as the highlighter
            // has no question for them.
            default: break;
        }
        if (lit) brush = ItemColor(GL_SELECTION);
    }
    FillBackground(canvas, R, brush);
    if (FImageIndex > 0) {
        DrawIcon(canvas, FImageIndex, T.left(), T.top());
        T.setLeft(T.left() + ImageWidth());
    }
    DrawItemText(canvas, T);
    DrawErrorUnderline(canvas, R);
    DrawHiddenUnderline(canvas, T);
    DrawFrame(canvas, R);
}

QSize TArgumentItem::DoUpdateMe() {
    QSize size = TProxyRVLabelItemInfo::DoUpdateMe();
    size.rwidth() += 5;
    // The same test as in DoPaint, so that an argument without an icon is not left with a gap.
    if (FImageIndex > 0) size.rwidth() += ImageWidth();
    return size;
}

// ---------------------------------------------------------------------------------------------
// Constants

void TConstantLook::Refresh(TExpressionEditorControl* owner, TConstantExprElement* element, int& styleNo,
                            std::string& text) {
    // A linked argument dictates the type on every refresh, so a constant follows when its
    // argument is changed to a field of another type.
    if (_linkArgumentItem) element->SetDataType(_linkArgumentItem->GetArgumentDataType());
    const int32_t type = element->DataType();
    styleNo = type == 2 || type == 10 ? tsRedValue : type == 3 ? tsBlue : tsBlack;
    _format = nullptr;
    IFormatManager* manager = owner->GetFormatManager();
    // The format is chosen in three steps: a date range of the linked operation comes first, then
    // the format of the linked argument, then a default for the type. With a range of month and
    // year the format is 402, even if the argument has a format of its own.
    int32_t rangeFormat = 0;
    if (_linkOperation) {
        switch (_linkOperation->GetOperationRange()) {
            case opDateRangeDMY: rangeFormat = 401; break;
            case opDateRangeMY: rangeFormat = 402; break;
            case opDateRangeQY: rangeFormat = 411; break;
            case opDateRangeY: rangeFormat = 403; break;
            default: break;
        }
    }
    if (rangeFormat) {
        if (manager) manager->CreateFormat(rangeFormat, _format, 0, type);
    } else if (_linkArgumentItem) {
        _format = _linkArgumentItem->Format();
    } else if (manager) {
        manager->CreateFormat(type == 4 ? 410 : 0, _format, 0, type);
    }
    // A null value ignores the format, and its bold blue style replaces the one chosen by type.
    // Type 7 also gets this text, though TConstantItem paints an icon for it instead.
    if (element->GetIsNull() || type == 7) {
        text = "null";
        styleNo = tsBlueBold;
    } else {
        text = element->ToText(_format.Get());
    }
}

// Carries the date format of the linked argument over to the operation, so an argument with format
// 402 gives a new comparison the month and year range. Nothing is passed on without a linked
// argument, so SetLinkArgumentItem has to come first. Null only removes the link.
void TConstantLook::LinkOperation(TOperationItem* operation) {
    _linkOperation = operation;
    if (!operation || !_linkArgumentItem) return;
    // A format id of 0 may mean that the argument has not been resolved yet, so it is refreshed
    // once before its format is used.
    if (_linkArgumentItem->FormatId() == 0) _linkArgumentItem->Refresh();
    // A range already chosen is kept; only the default is replaced.
    if (operation->GetOperationRange() != opRangeDefault) return;
    switch (_linkArgumentItem->FormatId()) {
        case 401:
        case 412: operation->SetOperationRange(opDateRangeDMY); break;
        case 402:
        case 452: operation->SetOperationRange(opDateRangeMY); break;
        case 403: operation->SetOperationRange(opDateRangeY); break;
        case 411: operation->SetOperationRange(opDateRangeQY); break;
        default: break;
    }
}

TConstantItem::TConstantItem(TExpressionEditorControl* owner) : TProxyRVLabelItemInfo(owner) {
    auto* element = new TConstantExprElement(owner->Kernel(), owner->Expression());
    // A new constant starts with the present moment as its value. The element is completed through
    // a local pointer of its own class before it goes into FElement.
    element->SetDateTimeValue(NowAsDateTime());
    FElement = element;
    MinWidth = 10;
    Refresh();
}

TConstantItem::~TConstantItem() {
    // ClearFocus commits an open editor and may throw, and an exception leaving a destructor would
    // end the program.
    try {
        ClearFocus();
    } catch (...) {
        // The editor is gone either way; a destructor reports nothing.
    }
}

bool TConstantItem::GetBoolValue(TItemBoolProperty property) const {
    // Reports the item as owner of a live control only while one of its two editors is open.
    return property == rvbpImmediateControlOwner && (_edit || _boolEdit);
}

bool TConstantItem::GetBoolValueEx(TItemBoolProperty property) const {
    if (property == rvbpAllowsFocus) return _canFocusing;
    return false;
}

// At most one of the editors is normally open, because Focusing clears both before it makes a new
// one.
QWidget* TConstantItem::EditorWidget() const {
    if (_edit) return _edit->Widget();
    return _boolEdit ? _boolEdit->Widget() : nullptr;
}

void TConstantItem::DoInputMultiValues() {
    if (_edit && _edit->Widget()->isVisible()) _edit->DoInputMultiValue();
}

// Opens the input widget over the item. It needs a surface, set by Inserting, and a factory from
// the editor; without either, any earlier editor is still committed and closed, but no new one
// appears.
void TConstantItem::Focusing() {
    if (_focusing || !_canFocusing) return;
    _focusing = true;
    // Resets the flag on every way out, including the early returns and exceptions. Otherwise one
    // failure would keep the constant from ever being edited again.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{_focusing};
    ClearFocus();
    const TConstantEditorFactory& factory = FOwner->ConstantEditorFactory();
    if (!_rvData || !factory) return;
    const int32_t type = GetDatatype();
    const TConstantEditorKind kind = type == 7    ? TConstantEditorKind::Boolean
                                     : type == 10 ? TConstantEditorKind::ReadOnlyValue
                                                  : TConstantEditorKind::Value;
    // The rest of the method works on this reference, so the new editor ends up in the member that
    // matches its kind and EditorWidget can find it.
    std::unique_ptr<TConstantValueEditor>& slot = kind == TConstantEditorKind::Boolean ? _boolEdit : _edit;
    slot = factory(kind);
    if (!slot) return;
    QWidget* widget = slot->Widget();
    widget->hide();
    // The widget becomes a child of the viewport, so the item's view rectangle can be used for its
    // position without conversion.
    widget->setParent(_rvData->viewport());
    const int index = _rvData->IndexOf(this);
    const QRect piece = _rvData->ItemViewRect(index);
    widget->resize(piece.size());
    const TSurfaceTextStyle& style = FOwner->Style(StyleNo);
    widget->setFont(style.Font());
    if (style.background.isValid()) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, style.background);
        widget->setPalette(palette);
    }
    AdjustInserted(piece.left(), piece.top());
    if (QMenu* popup = FOwner->PopupMenu()) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        // The popup is the connection's context object, so Qt drops the connection when either the
        // menu or the widget is destroyed and the captured pointers are not used after that. The
        // position arrives in widget coordinates and is mapped to the screen.
        QObject::connect(widget, &QWidget::customContextMenuRequested, popup,
                         [popup, widget](const QPoint& at) { popup->popup(widget->mapToGlobal(at)); });
    }
    // Filled in only after the widget has its parent, size and font. A boolean editor gets no
    // format, while the others use the one found by the last Refresh.
    slot->Init(this, kind == TConstantEditorKind::Boolean ? nullptr : _look._format.Get(), Const());
    widget->show();
    widget->setFocus();
}

void TConstantItem::AdjustInserted(int x, int y) {
    QWidget* widget = EditorWidget();
    if (!widget) return;
    // The editor control's styles draw no border of their own around an item.
    constexpr int border = 0;
    widget->move(x + border, y + border);
    widget->setVisible(true);
}

// Told when the item is put on a surface or, with null, taken off it. An open editor's widget
// follows: it is detached and hidden, because a child left on the viewport would be destroyed
// together with it.
void TConstantItem::Inserting(ItemSurface* surface, bool safe) {
    _rvData = surface;
    QWidget* widget = EditorWidget();
    if (!widget) return;
    if (safe || !surface) {
        widget->hide();
        widget->setParent(nullptr);
    } else {
        widget->setParent(surface->viewport());
    }
}

// Tells whether a control is one of this item's own editors; an item that cannot take the focus
// owns none.
bool TConstantItem::OwnsControl(const QWidget* control) const {
    if (!_canFocusing || !control) return false;
    return (_edit && _edit->Widget() == control) || (_boolEdit && _boolEdit->Widget() == control);
}

// Closes both editors and stores their values. The flag stops a second entry, which hiding the
// widget could cause by moving the focus while the first call is still at work.
void TConstantItem::ClearFocus() {
    if (_clearingFocus) return;
    _clearingFocus = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{_clearingFocus};
    bool changed = false;
    for (std::unique_ptr<TConstantValueEditor>* slot : {&_edit, &_boolEdit}) {
        if (!*slot) continue;
        // Moved out of the member before anything else, so that code called from here no longer
        // finds an open editor in the item. The local pointer frees it at the end of the pass.
        std::unique_ptr<TConstantValueEditor> editor = std::move(*slot);
        editor->Widget()->hide();
        // SetValue stands on the left so that it runs for each editor; the other way round, a
        // change in the first would skip the commit of the second.
        changed = editor->SetValue() || changed;  // a failed commit frees the editor as it unwinds
    }
    if (!changed) return;
    // One update for both editors, and none when nothing was changed: the element is marked, then
    // the text is derived, and the layout follows because the width may differ.
    Modified();
    Refresh();
    FOwner->Reformat();
}

HRESULT TConstantItem::QueryInterface(const GUID& iid, void** out) noexcept {
    if (out && iid == ISupportedDataTypes::IID) {
        *out = static_cast<ISupportedDataTypes*>(this);
        AddRef();
        return S_OK;
    }
    return TProxyRVLabelItemInfo::QueryInterface(iid, out);
}

TConstantExprElement* TConstantItem::Const() const { return ElementAs<TConstantExprElement>(); }

void TConstantItem::Refresh() {
    // Writes the style and text directly into the item's fields; the format chosen on the way
    // stays in _look for the next input editor.
    if (FElement) _look.Refresh(FOwner, Const(), StyleNo, text);
}

int32_t TConstantItem::GetDatatype() const { return Const()->DataType(); }

void TConstantItem::SetDatatype(int32_t type) {
    if (GetDatatype() == type) return;
    Const()->SetDataType(type);
    // A colour constant begins as "no colour" instead of showing whatever number the earlier type
    // left behind.
    if (type == kExprColorType) Const()->SetNumberValue(clNone);
    Modified();
    Refresh();
}

bool TConstantItem::GetIsNull() const { return Const()->GetIsNull(); }

void TConstantItem::SetIsNull(bool value) {
    Const()->SetIsNull(value);
    Refresh();
}

bool TConstantItem::GetConstantBooleanValue() const { return Const()->GetBooleanValue(); }

void TConstantItem::SetConstantBooleanValue(bool value) {
    Const()->SetBooleanValue(value);
    Refresh();
}

TColor TConstantItem::GetWebColor() const {
    // Goes through a 64-bit integer, since converting a double straight to a narrower type is
    // undefined when the value does not fit.
    return static_cast<TColor>(static_cast<int64_t>(Const()->GetNumberValue()));
}

void TConstantItem::SetWebColor(TColor color) { Const()->SetNumberValue(color); }

uint32_t TConstantItem::GetFontStyle() const {
    // Only the lowest four bits are kept, one for each of bold, italic, underline and strikeout:
    // 21 gives 5. The step through int64_t makes a negative number convert predictably, so -1
    // gives 15.
    return static_cast<uint32_t>(static_cast<int64_t>(Const()->GetNumberValue())) & 0xF;
}

void TConstantItem::SetFontStyle(uint32_t styles) { Const()->SetNumberValue(styles & 0xF); }

void TConstantItem::SetModified() {
    Modified();
    Refresh();
}

void TConstantItem::SetLinkArgumentItem(TArgumentItem* argument) {
    // The link is kept only in the simple mode, where the constant then follows its argument on
    // each refresh. Otherwise the argument's type is taken over once, below, and the user may
    // change it afterwards.
    _look._linkArgumentItem = FOwner->IsSimpleProprties() ? argument : nullptr;
    if (argument) SetDatatype(argument->GetArgumentDataType());
    // SetDatatype returns early when the type is unchanged, but the format may still differ
    // through the new link, so a refresh is needed here.
    Refresh();
}

void TConstantItem::SetLinkOpearion(TOperationItem* operation) {
    _look.LinkOperation(operation);
    // LinkOperation may have changed the operation's range, which decides the format of the text.
    Refresh();
}

std::string TConstantItem::GetObjectName() {
    // The type is asked for only when there is an element, because GetDatatype asserts one.
    const int32_t type = FElement ? GetDatatype() : 0;
    return type == kExprColorType ? "Цвет" : type == kExprFontStyleType ? "Начертание шрифта" : "Константа";
}

void TConstantItem::GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) {
    // For other properties the list is left exactly as the caller passed it.
    if (propName == "DataType") types.assign(std::begin(CONSTANT_DATATYPES), std::end(CONSTANT_DATATYPES));
}

void TConstantItem::GetTranslations(TTranslationArray& translations) {
    TProxyRVLabelItemInfo::GetTranslations(translations);
    AddPairs(translations, {{"Value", "Значение"},
                            {"BooleanValue", "Значение"},
                            {"IsNull", "Null-значение"},
                            {"Color", "Цвет"},
                            {"FontStyle", "Начертание"},
                            {"fsBold", "Жирный"},
                            {"fsItalic", "Наклонный"},
                            {"fsUnderline", "Подчеркнутый"},
                            {"fsStrikeOut", "Зачеркнутый"}});
}

// The order of the tests matters, as the first match decides and the last branch shows what has
// not been ruled out. For a boolean that is not null, "BooleanValue" reaches the end and is shown
// while "Value" is hidden; once it is null both are hidden and "IsNull" remains to undo it.
void TConstantItem::GetPropOptions(const std::string& propName, TPropOptions& options) {
    const int32_t type = GetDatatype();
    const bool isNull = GetIsNull();
    const bool simple = FOwner->IsSimpleProprties();
    if (propName == "ID")
        options.flags = kPropHiddenId;
    else if (propName == "BooleanValue" && !(type == 7 && !isNull))
        options.flags = kPropHidden;
    else if (propName == "Value" && (type == 7 || type >= kExprColorType || isNull))
        options.flags = kPropHidden;
    else if ((propName == "Name" || propName == "KivTag") && simple)
        options.flags = kPropHidden;
    else if (propName == "DataType" && simple)
        options.flags = 8;
    else if (propName == "Color")
        SetShown(options, type == kExprColorType);
    else if (propName == "FontStyle")
        SetShown(options, type == kExprFontStyleType);
    else if ((propName == "DataType" || propName == "IsNull") && type >= kExprColorType)
        options.flags = kPropHidden;
    else
        SetShown(options, propName == "Name" || propName == "KivTag" || propName == "DataType" ||
                              propName == "BooleanValue" || propName == "Value" || propName == "IsNull");
}

void TConstantItem::DoPaint(QPainter& canvas, const QRect& R, uint32_t state) {
    QRect T = R.adjusted(6, 3, -6, -3);
    ApplyFont(canvas);
    QColor brush = ItemColor(clWhite);
    if ((state & idsSelected) || selected)
        brush = ItemColor(selColor);
    else if (current)
        brush = ItemColor(CL_CURRENT_ITEM);
    FillBackground(canvas, R, brush);
    const int32_t type = GetDatatype();
    // A boolean is shown by an icon alone, with null as a third state, and its text is never
    // drawn.
    if (type == 7) {
        DrawIcon(canvas,
                 GetIsNull()                 ? kNullIcon
                 : GetConstantBooleanValue() ? kTrueIcon
                                             : kFalseIcon,
                 T.left(), T.top());
    } else if (type == kExprColorType) {
        const QRect swatch(T.left(), T.top(), ImageWidth(), T.height());
        canvas.fillRect(swatch, ItemColor(GetWebColor()));
        // QRect::right is the last pixel inside the rectangle, so adding 2 leaves one pixel free:
        // a swatch from 6 with a width of 16 ends at 21, and the text starts at 23.
        T.setLeft(swatch.right() + 2);
        DrawItemText(canvas, T);
    } else {
        // A constant linked to an argument leaves out the type icon, since its type is that of the
        // argument beside it.
        if (!_look._linkArgumentItem) {
            DrawIcon(canvas, getFieldTypeToImage(type), T.left() + 2, T.top());
            T.setLeft(T.left() + ImageWidth() + 4);
        }
        DrawItemText(canvas, T);
    }
    DrawErrorUnderline(canvas, R);
    DrawHiddenUnderline(canvas, T);
    DrawFrame(canvas, R);
}

QSize TConstantItem::DoUpdateMe() {
    QSize size = TProxyRVLabelItemInfo::DoUpdateMe();
    const int32_t type = GetDatatype();
    if (type == 7) {
        // Replaces the text's width, because only the icon is drawn. With icons 16 wide and the 10
        // added at the end, a boolean measures 27.
        size.setWidth(ImageWidth() + 1);
    } else if (type == kExprColorType) {
        size.rwidth() += ImageWidth() + 1;
    } else {
        if (GetIsNull())
            size.setWidth(2 * ImageWidth() + 6);
        else if (type == 4)
            size.rwidth() += 10;
        if (!_look._linkArgumentItem) size.rwidth() += ImageWidth();
        // The lower limit keeps short values wide enough to edit, as the input widget takes the
        // size of the item. An unlinked null with icons of 16 has 2 * 16 + 6 + 16 = 54, is raised
        // to 60 and ends at 70.
        size.setWidth(std::max(size.width(), 60));
    }
    size.rwidth() += 10;
    return size;
}

// ---- the plain constant

TPlainConstantItem::TPlainConstantItem(TExpressionEditorControl* owner) : selColor(CL_HIGHLIGH), _owner(owner) {
    KIV_ASSERT(owner != nullptr);
    SetSurface(owner);
    _images = owner->Images16();
    // The element is made before Refresh, which reads it without a check. From here on _element is
    // meant never to be null, and SetElement refuses null to keep it so.
    _element = new TConstantExprElement(owner->Kernel(), owner->Expression());
    _element->SetDateTimeValue(NowAsDateTime());
    Refresh();
    SameAsPrev = true;
}

// Offers the item contract only. The inspector's interfaces are refused with E_NOINTERFACE, so a
// plain constant cannot be examined there as a TConstantItem can.
HRESULT TPlainConstantItem::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IExpEditorItem::IID) {
        *out = static_cast<IExpEditorItem*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

void TPlainConstantItem::Refresh() {
    std::string shown;
    _look.Refresh(_owner, _element, StyleNo, shown);
    // The look colours values by type, but a plain constant uses just two styles: bold blue for
    // null and ordinary blue for any other value.
    StyleNo = StyleNo == tsBlueBold ? tsBlueBold : tsBlue;
    text = QString::fromStdString(shown);
}

void TPlainConstantItem::SetElement(TBaseExprElement* element) {
    // Null is an error here, while other items accept it, because the methods below use the
    // element without testing it. It is reported as kind eekNone.
    if (!element || element->Kind() != eekConst) RaiseUnknownElementKind(element ? element->Kind() : eekNone);
    _element = static_cast<TConstantExprElement*>(element);
    SameAsPrev = element->SameIsPrev();
    BR = !element->SameIsPrev();
    Refresh();
}

int32_t TPlainConstantItem::GetID() { return _element->GetID(); }

void TPlainConstantItem::Store(TTaggedWriter& writer) {
    // The item's line flag is handed over just before writing, as the element still has the one
    // from its last load.
    _element->SetSameIsPrev(SameAsPrev);
    _element->Store(writer);
}

void TPlainConstantItem::Load(TTaggedReader& reader, bool isPaste) {
    _element->Load(reader, isPaste);
    SameAsPrev = _element->SameIsPrev();
    BR = _element->SameIsPrev();
}

int32_t TPlainConstantItem::GetDatatype() const { return _element->DataType(); }

void TPlainConstantItem::SetDatatype(int32_t type) {
    if (GetDatatype() == type) return;
    _element->SetDataType(type);
    // Set after the type, so that the number is stored in a constant that is already a colour.
    if (type == kExprColorType) _element->SetNumberValue(clNone);
    _owner->SetModified(true);
    Refresh();
}

bool TPlainConstantItem::GetIsNull() const { return _element->GetIsNull(); }

void TPlainConstantItem::SetIsNull(bool value) {
    _element->SetIsNull(value);
    Refresh();
}

void TPlainConstantItem::SetLinkArgumentItem(TArgumentItem* argument) {
    // As in TConstantItem, the link lasts only in the simple mode; otherwise just the argument's
    // type is taken over, once.
    _look._linkArgumentItem = _owner->IsSimpleProprties() ? argument : nullptr;
    if (argument) SetDatatype(argument->GetArgumentDataType());
    Refresh();
}

void TPlainConstantItem::SetLinkOpearion(TOperationItem* operation) {
    // May set the operation's own date range from the linked argument's format, so the text is
    // derived again afterwards.
    _look.LinkOperation(operation);
    Refresh();
}

}  // namespace kiv
