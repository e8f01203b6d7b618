/*
 * Puts a font name or size property of the selected objects into an inspector pick list and writes
 * a picked or typed value back. The text shown comes from the first object, while a write goes to
 * every object still alive. f_ValueIdx links the two directions: UpdateValue derives it from the
 * property and GetValue turns it back into text, so UpdateValue has to run after construction and
 * after each write. The size editor reuses the name editor's reading and writing, but lets the
 * index also carry a size that the list lacks.
 */
#include "modules/pagora/editor/pe_fonts.h"

#include <QMetaProperty>
#include <QVariant>
#include <algorithm>

#include "modules/pagora/editor/document_core_act.h"
#include "rtl/intf/design/DesignTypes.h"

namespace pagora {

namespace {

std::vector<std::string> ToStd(const QStringList& list) {
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(list.size()));
    for (const QString& text : list) result.push_back(text.toStdString());
    return result;
}

// A whole number in text, blanks around it allowed.
bool WholeNumber(const std::string& text, int32_t& value) {
    bool ok = false;
    // toInt yields 0 when the text is no whole number, so value is overwritten either way: " 12 "
    // gives 12 and true, "abc" gives 0 and false.
    value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok;
}

}  // namespace

TFontNamePropertyEditor::TFontNamePropertyEditor(const kiv::TPropertyEditorEnv& env)
    : TFontNamePropertyEditor(env, EditorFontNames()) {}

TFontNamePropertyEditor::TFontNamePropertyEditor(const kiv::TPropertyEditorEnv& env, const QStringList& list)
    : f_PropName(env.prop_name), f_Designer(env.designer), f_FontList(ToStd(list)) {
    // Held through QPointer, so an object destroyed while the editor is open reads as null instead
    // of dangling.
    for (QObject* object : env.objects) f_Objects.emplace_back(object);
}

std::string TFontNamePropertyEditor::PropText() const {
    const QObject* first = f_Objects.empty() ? nullptr : f_Objects.front().data();
    if (!first) return {};
    const QVariant value = first->property(f_PropName.c_str());
    if (value.metaType() == QMetaType::fromType<kiv::TDesignFontName>())
        return value.value<kiv::TDesignFontName>().value;
    if (value.metaType() == QMetaType::fromType<kiv::TDesignFontSize>()) {
        const int32_t size = value.value<kiv::TDesignFontSize>().value;
        return size == 0 ? std::string() : std::to_string(size);
    }
    return value.toString().toStdString();
}

void TFontNamePropertyEditor::WriteText(const std::string& text) {
    for (const QPointer<QObject>& object : f_Objects) {
        if (!object) continue;
        const QMetaObject& meta = *object->metaObject();
        // Looked up on each object anew, since the selection may mix classes; the variant is then
        // built in that very type.
        const QMetaType type = meta.property(meta.indexOfProperty(f_PropName.c_str())).metaType();
        QVariant value;
        if (type == QMetaType::fromType<kiv::TDesignFontSize>()) {
            int32_t size = 0;
            WholeNumber(text, size);  // the empty text unsets: 0
            value = QVariant::fromValue(kiv::TDesignFontSize{size});
        } else if (type == QMetaType::fromType<kiv::TDesignFontName>()) {
            value = QVariant::fromValue(kiv::TDesignFontName{text});
        } else {
            value = QString::fromStdString(text);
        }
        object->setProperty(f_PropName.c_str(), value);
    }
    // The index is taken from the property as it now reads, not from the text just written, so a
    // value the setter adjusted shows as it really is. The call is virtual: for a size it runs the
    // override that makes complements.
    UpdateValue();
    if (f_Designer) f_Designer->SetModified();
}

void TFontNamePropertyEditor::UpdateValue() {
    const QString text = QString::fromStdString(PropText());
    // The first match wins; an unlisted name leaves -1, which GetValue turns into the empty text.
    f_ValueIdx = -1;
    for (size_t i = 0; i < f_FontList.size(); ++i)
        if (QString::fromStdString(f_FontList[i]).compare(text, Qt::CaseInsensitive) == 0) {
            f_ValueIdx = static_cast<int32_t>(i);
            break;
        }
}

void TFontNamePropertyEditor::GetPickListRow(int32_t index, kiv::TPickListRow& row) {
    if (index >= 0 && index < GetPickListCount()) row.text = f_FontList[static_cast<size_t>(index)];
}

void TFontNamePropertyEditor::PickListClick(int32_t index) {
    if (index >= 0 && index < GetPickListCount()) WriteText(f_FontList[static_cast<size_t>(index)]);
}

std::string TFontNamePropertyEditor::GetValue() {
    return f_ValueIdx >= 0 && f_ValueIdx < GetPickListCount() ? f_FontList[static_cast<size_t>(f_ValueIdx)]
                                                             : std::string();
}

void TFontNamePropertyEditor::ClearValue() { WriteText({}); }

// ---- Sizes

TFontSizePropertyEditor::TFontSizePropertyEditor(const kiv::TPropertyEditorEnv& env)
    : TImplements(env, EditorFontSizes()) {}

void TFontSizePropertyEditor::UpdateValue() {
    const std::string text = PropText();
    int32_t size = 0;
    // A size below 1 is no size: its complement would read as a position of the list.
    if (text.empty() || !WholeNumber(text, size) || size < 1) {
        f_ValueIdx = -1;
        return;
    }
    const auto listed = std::find(f_FontList.begin(), f_FontList.end(), std::to_string(size));
    // If 13 is not in the list, the index becomes ~13 = -14, and GetValue gets 13 back as ~(-14).
    // Sizes from 1 up give -2 or lower, so a complement never collides with -1, the mark for no
    // size.
    f_ValueIdx = listed != f_FontList.end() ? static_cast<int32_t>(listed - f_FontList.begin()) : ~size;
}

std::string TFontSizePropertyEditor::GetValue() {
    if (f_ValueIdx >= 0) return f_ValueIdx < GetPickListCount() ? f_FontList[static_cast<size_t>(f_ValueIdx)] : "";
    if (f_ValueIdx == -1) return {};
    return std::to_string(~f_ValueIdx);
}

void TFontSizePropertyEditor::SetEditText(const std::string& text) {
    int32_t size = 0;
    // The text is rebuilt from the parsed number, so " 012 " is written as 12. Zero is turned away
    // here; ClearValue is the way to unset the size.
    if (WholeNumber(text, size) && size > 0) WriteText(std::to_string(size));
}

void TFontSizePropertyEditor::PickListClick(int32_t index) {
    if (index >= 0 && index < GetPickListCount()) SetEditText(f_FontList[static_cast<size_t>(index)]);
}

kiv::ComPtr<kiv::IPropertyEditor> TFontNamePropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TFontNamePropertyEditor(env));
    // Called here because a virtual call inside the base constructor would not reach a derived
    // override. Until it runs the index is -1 and the editor shows no value.
    editor->UpdateValue();
    return editor;
}

kiv::ComPtr<kiv::IPropertyEditor> TFontSizePropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TFontSizePropertyEditor(env));
    editor->UpdateValue();
    return editor;
}

}  // namespace pagora
