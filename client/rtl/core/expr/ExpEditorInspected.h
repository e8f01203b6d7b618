// The editor items as the object inspector sees them. The items are no Qt objects (the editor's
// surface holds thousands of them), so the item the inspector shows gets a Qt object of its kind
// whose Q_PROPERTYs are the item's published properties; it reads and writes the item and answers
// IInspectable for it. The four marker types give their properties the types for which the
// expression window registers its property editors; their values are always empty.
#pragma once

#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>

#include "rtl/core/expr/ExpEditorTypes.h"
#include "rtl/intf/script/UniExprTypes.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// The structs carry no data; a property's type alone decides which editor it gets. Their names are
// repeated as strings in kItemEditors of ExpEditorForm.cpp and have to agree with them.
struct TArgumentValue {};
struct TFunctionID {};
struct TConstantValue {};
struct TOperationKind {};

// Holds the item without owning it, so it must be dropped before the item is freed; the expression
// window does that when the editor reports itemDeleted. The properties declared here are inherited
// by every kind below. ID has no WRITE part and can only be read.
class TInspectedItem : public TImplements<TComponentWithInterface, IInspectable> {
    Q_OBJECT
    Q_PROPERTY(int ID READ GetID)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString KivTag READ GetTag WRITE SetTag)

public:
    // The item must not be null, since the accessors dereference it untested; MakeInspectedItem
    // returns early for null.
    explicit TInspectedItem(TProxyRVLabelItemInfo* item) : FItem(item) {}
    TProxyRVLabelItemInfo* Item() const { return FItem; }

    // The four IInspectable answers come straight from the item, so names, translations and
    // options are defined there and not in the Qt classes.
    std::string GetObjectName() override { return FItem->GetObjectName(); }
    void GetTranslations(TTranslationArray& translations) override { FItem->GetTranslations(translations); }
    void GetPropOptions(const std::string& propName, TPropOptions& options) override {
        FItem->GetPropOptions(propName, options);
    }
    QObject* GetPropObject(const std::string& propName) override { return FItem->GetPropObject(propName); }

    int GetID() const { return FItem->GetID(); }
    // The item keeps its texts as std::string and Qt needs QString; both conversions use UTF-8, so
    // Cyrillic text survives the way there and back.
    QString GetName() const { return QString::fromStdString(FItem->GetName()); }
    void SetName(const QString& value) { FItem->SetName(value.toStdString()); }
    QString GetTag() const { return QString::fromStdString(FItem->GetTag()); }
    void SetTag(const QString& value) { FItem->SetTag(value.toStdString()); }
    // Not a property of this class: TInspectedSymbol and TInspectedGroup publish it with their own
    // Q_PROPERTY lines, and the other kinds do not show it.
    QString GetDescription() const { return QString::fromStdString(FItem->GetDescription()); }
    void SetDescription(const QString& value) { FItem->SetDescription(value.toStdString()); }

protected:
    // Nothing is checked at run time. A class derived from this one may be created only for an
    // item of the type its accessors name; TInspectedConstant around a TArgumentItem, for example,
    // would be undefined behaviour.
    template <class I>
    I* As() const {
        return static_cast<I*>(FItem);
    }

private:
    // Fixed for the object's life: another selection gets a new object instead of a changed
    // pointer.
    TProxyRVLabelItemInfo* const FItem;
};

// The Qt object that shows the item in the inspector; nil for nil.
std::unique_ptr<TInspectedItem> MakeInspectedItem(TProxyRVLabelItemInfo* item);

class TInspectedFunction : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(kiv::TFunctionID FunctionKind READ GetFunctionKind)
    Q_PROPERTY(QObject* Args READ GetArgs)
public:
    using TInspectedItem::TInspectedItem;
    // The empty value only carries the type. The editor registered for it gets the item itself
    // through MakeItemEditor.
    TFunctionID GetFunctionKind() const { return {}; }
    QObject* GetArgs() const;
};

// The range and the flag are read and written directly through the item, while Operation is a
// marker without a setter, left to its property editor.
class TInspectedOperation : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(kiv::TOperationKind Operation READ GetOperation)
    Q_PROPERTY(Range OperationRange READ GetOperationRange WRITE SetOperationRange)
    Q_PROPERTY(bool RangeAny READ GetRangeAny WRITE SetRangeAny)
public:
    // The ranges under the names the item translates.
    enum Range {
        // Each value is taken from the constant of the same name in kiv, so the casts in the
        // getter and the setter keep the number unchanged. A range added there needs a line here
        // to be known by name.
        opRangeDefault = kiv::opRangeDefault,
        opDateRangeDMY = kiv::opDateRangeDMY,
        opDateRangeMY = kiv::opDateRangeMY,
        opDateRangeQY = kiv::opDateRangeQY,
        opDateRangeY = kiv::opDateRangeY,
        opStringCaseInsensitive = kiv::opStringCaseInsensitive,
        opBoolRange2 = kiv::opBoolRange2,
        opBoolRange3 = kiv::opBoolRange3
    };
    // Makes the names known to Qt's meta-object system, through which a property can be shown and
    // set by name and not just by number.
    Q_ENUM(Range)

    using TInspectedItem::TInspectedItem;
    TOperationKind GetOperation() const { return {}; }
    Range GetOperationRange() const { return static_cast<Range>(As<TOperationItem>()->GetOperationRange()); }
    void SetOperationRange(Range value) {
        As<TOperationItem>()->SetOperationRange(static_cast<TUEOperationRange>(value));
    }
    bool GetRangeAny() const { return As<TOperationItem>()->GetRangeAny(); }
    void SetRangeAny(bool value) { As<TOperationItem>()->SetRangeAny(value); }
};

class TInspectedSymbol : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(SymbolKind Symbol READ GetSymbol WRITE SetSymbol)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
public:
    // Mirrors the kiv constants value for value, as Range does above, so that GetSymbol and
    // SetSymbol can cast directly.
    enum SymbolKind { symLBrace = kiv::symLBrace, symRBrace = kiv::symRBrace, symComma = kiv::symComma };
    Q_ENUM(SymbolKind)

    using TInspectedItem::TInspectedItem;
    SymbolKind GetSymbol() const { return static_cast<SymbolKind>(As<TSymbolItem>()->GetSymbol()); }
    void SetSymbol(SymbolKind value) { As<TSymbolItem>()->SetSymbol(static_cast<TUESymbol>(value)); }
};

class TInspectedGroup : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
public:
    using TInspectedItem::TInspectedItem;
};

class TInspectedInsert : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(QString Value READ GetValue WRITE SetValue)
public:
    using TInspectedItem::TInspectedItem;
    QString GetValue() const { return QString::fromStdString(As<TInsertItem>()->GetValue()); }
    void SetValue(const QString& value) { As<TInsertItem>()->SetValue(value.toStdString()); }
};

// FieldValue, ParamValue and ConstValue share one getter and one marker type, hence one property
// editor; only the property name tells them apart. PropID uses the same type, and so the same
// editor, as FunctionKind of a function.
class TInspectedArgument : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(kiv::TArgumentValue FieldValue READ GetValue)
    Q_PROPERTY(kiv::TArgumentValue ParamValue READ GetValue)
    Q_PROPERTY(kiv::TArgumentValue ConstValue READ GetValue)
    Q_PROPERTY(kiv::TFunctionID PropID READ GetPropID)
public:
    using TInspectedItem::TInspectedItem;
    TArgumentValue GetValue() const { return {}; }
    TFunctionID GetPropID() const { return {}; }
};

// Value is the marker here and has its own editor, while the other properties pass plain numbers
// and flags to the item. BooleanValue is a real bool beside it, with its own getter and setter on
// the item.
class TInspectedConstant : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(int DataType READ GetDataType WRITE SetDataType)
    Q_PROPERTY(bool IsNull READ GetIsNull WRITE SetIsNull)
    Q_PROPERTY(kiv::TConstantValue Value READ GetValue)
    Q_PROPERTY(uint Color READ GetColor WRITE SetColor)
    Q_PROPERTY(uint FontStyle READ GetFontStyle WRITE SetFontStyle)
    Q_PROPERTY(bool BooleanValue READ GetBooleanValue WRITE SetBooleanValue)
public:
    using TInspectedItem::TInspectedItem;
    int GetDataType() const { return As<TConstantItem>()->GetDatatype(); }
    void SetDataType(int value) { As<TConstantItem>()->SetDatatype(value); }
    bool GetIsNull() const { return As<TConstantItem>()->GetIsNull(); }
    void SetIsNull(bool value) { As<TConstantItem>()->SetIsNull(value); }
    TConstantValue GetValue() const { return {}; }
    // The number is passed on as the item gives it, with no conversion in either direction.
    uint GetColor() const { return As<TConstantItem>()->GetWebColor(); }
    void SetColor(uint value) { As<TConstantItem>()->SetWebColor(value); }
    uint GetFontStyle() const { return As<TConstantItem>()->GetFontStyle(); }
    void SetFontStyle(uint value) { As<TConstantItem>()->SetFontStyle(value); }
    bool GetBooleanValue() const { return As<TConstantItem>()->GetConstantBooleanValue(); }
    void SetBooleanValue(bool value) { As<TConstantItem>()->SetConstantBooleanValue(value); }
};

}  // namespace kiv
