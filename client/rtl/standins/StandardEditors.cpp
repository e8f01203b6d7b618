/*
 * Lets the property grid show and edit distinct number and text types as plain text. One editor
 * template serves all of them: TBaseText converts the wrapped value, and Register ties an instance
 * of the template to a type name through a factory. The editor answers from a cached value,
 * FValue, which UpdateValue reads from the first object. An accepted text goes through Write to
 * the inspected objects, after which the cache is read again and the designer is told of the
 * change.
 */
#include "rtl/standins/StandardEditors.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/design/DesignTypes.h"

namespace kiv {

namespace {

// A value of a distinct type T as text and back: whole numbers and numbers in the C locale
// ("." as the decimal separator), texts as they stand. A text that is no value of the base type
// gives false.
template <class Base>
struct TBaseText;
template <>
struct TBaseText<int32_t> {
    static std::string Show(int32_t value) { return std::to_string(value); }
    static bool Read(const std::string& text, int32_t& value) {
        bool ok = false;
        const int32_t read = QString::fromStdString(text).trimmed().toInt(&ok);
        // Assigned only on success: " 42 " gives 42, while "", "12a" and the overflowing
        // "3000000000" give false and leave value as it was.
        if (ok) value = read;
        return ok;
    }
};
template <>
struct TBaseText<double> {
    // 17 significant digits bring any finite double back exactly when read again, at the price of
    // showing 0.1 as 0.10000000000000001.
    static std::string Show(double value) { return QString::number(value, 'g', 17).toStdString(); }
    static bool Read(const std::string& text, double& value) {
        bool ok = false;
        const double read = QString::fromStdString(text).trimmed().toDouble(&ok);
        if (ok) value = read;
        return ok;
    }
};
template <>
struct TBaseText<std::string> {
    static std::string Show(const std::string& value) { return value; }
    static bool Read(const std::string& text, std::string& value) {
        // Neither trimmed nor refused: an empty text is a value too.
        value = text;
        return true;
    }
};

// Edits a property of type T (a distinct type over a number or a text) on every inspected object;
// it shows the first object's value.
template <class T>
class TDistinctTextEditor : public TImplements<TPropertyEditor, IPropertyTextEdit> {
    using Base = decltype(T{}.value);

public:
    explicit TDistinctTextEditor(const TPropertyEditorEnv& env) : FProp(env.prop_name), FDesigner(env.designer) {
        // Held weakly: an object destroyed while the editor lives turns null and is skipped.
        for (QObject* object : env.objects) FObjects.emplace_back(object);
    }

    std::string GetValue() override { return TBaseText<Base>::Show(FValue.value); }
    void ClearValue() override { Write(T{}); }
    // With no live first object, or no such property on it, Property() is invalid and counts as
    // not writable, so the editor is read-only.
    bool IsReadOnly() override { return !Property().isWritable(); }
    void UpdateValue() override {
        QObject* first = FObjects.empty() ? nullptr : FObjects.front().data();
        FValue = first ? first->property(FProp.c_str()).template value<T>() : T{};
    }

    bool CanEditShow() override { return true; }
    std::string GetEditText() override { return GetValue(); }
    std::string GetEditMask() override { return {}; }
    void SetEditText(const std::string& text) override {
        T value;
        if (TBaseText<Base>::Read(text, value.value)) Write(value);  // other text is let be
    }

private:
    QMetaProperty Property() const {
        QObject* first = FObjects.empty() ? nullptr : FObjects.front().data();
        if (!first) return {};
        const QMetaObject& meta = *first->metaObject();
        return meta.property(meta.indexOfProperty(FProp.c_str()));
    }
    void Write(const T& value) {
        for (const QPointer<QObject>& object : FObjects)
            if (object) object->setProperty(FProp.c_str(), QVariant::fromValue(value));
        // Read back rather than copied from value, so a setter that adjusts or refuses the value
        // has its result shown.
        UpdateValue();
        if (FDesigner) FDesigner->SetModified();
    }

    std::vector<QPointer<QObject>> FObjects;
    std::string FProp;
    ComPtr<ICommonDesigner> FDesigner;
    T FValue{};
};

template <class T>
void Register(IPropertyEditorRegistrator& registrator, const char* typeName) {
    ComPtr<IPropertyEditorFactory> factory = PropertyEditorFactory(nullptr, [](IKivoraKernel*, const TPropertyEditorEnv& env) {
        auto editor = ComPtr<IPropertyEditor>(new TDistinctTextEditor<T>(env));
        // The constructor leaves FValue at its default; without this first read the grid would
        // show that instead of the object's value.
        editor->UpdateValue();
        return editor;
    });
    registrator.RegisterPropertyEditor(typeName, factory.Get());
}

}  // namespace

// A type listed here needs a member named value of type int32_t, double or std::string; any other
// base type fails to compile, since TBaseText has no definition for it.
void RegisterStandInEditors(IPropertyEditorRegistrator& registrator) {
    Register<TDesignMetatreeNodeID>(registrator, "TDesignMetatreeNodeID");
    Register<TDesignRecordID>(registrator, "TDesignRecordID");
    Register<TDesignFloat>(registrator, "TDesignFloat");
    Register<TDesignSizeMM>(registrator, "TDesignSizeMM");
    Register<TDesignInteger>(registrator, "TDesignInteger");
    Register<TDesignCardinal>(registrator, "TDesignCardinal");
    Register<TDesignStdImageIndex>(registrator, "TDesignStdImageIndex");
    Register<TDesignHelpAnchorID>(registrator, "TDesignHelpAnchorID");
    Register<TDesignFileName>(registrator, "TDesignFileName");
}

}  // namespace kiv
