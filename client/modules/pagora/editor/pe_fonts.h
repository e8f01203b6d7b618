// The inspector's pick lists of font names and font sizes for the TDesignFontName and
// TDesignFontSize properties of text styles: the names and sizes the editor's font pickers offer
// (EditorFontNames, EditorFontSizes). A name is found in the list whatever its letter case; a
// size that is not listed is still shown, and the size can be typed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"

namespace pagora {

class TFontNamePropertyEditor : public kiv::TImplements<kiv::TPropertyEditor, kiv::IPropertyPicklist> {
public:
    // The list to pick from: the editor's font names.
    explicit TFontNamePropertyEditor(const kiv::TPropertyEditorEnv& env);

    // IPropertyPicklist, in its order.
    int32_t GetPickListCount() override { return static_cast<int32_t>(f_FontList.size()); }
    int32_t PickListItemIndex() override { return f_ValueIdx; }
    // The property := the listed text; the designer's SetModified.
    void PickListClick(int32_t index) override;
    void GetPickListRow(int32_t index, kiv::TPickListRow& row) override;

    // IPropertyEditor, in its order: the listed name, empty when the property's is not listed;
    // clearing writes the empty text (the style takes its parent's).
    std::string GetValue() override;
    void ClearValue() override;
    bool IsReadOnly() override { return false; }
    // The position of the property's text in the list, letter case aside; -1 when absent.
    void UpdateValue() override;

protected:
    TFontNamePropertyEditor(const kiv::TPropertyEditorEnv& env, const QStringList& list);
    // The property's value as text: the name, or the size's decimal text ("" for size 0).
    std::string PropText() const;
    // The property := the text (the size's number); then UpdateValue and the designer's SetModified.
    void WriteText(const std::string& text);

    std::vector<QPointer<QObject>> f_Objects;
    std::string f_PropName;
    kiv::ComPtr<kiv::ICommonDesigner> f_Designer;
    int32_t f_ValueIdx = -1;
    std::vector<std::string> f_FontList;
};

class TFontSizePropertyEditor : public kiv::TImplements<TFontNamePropertyEditor, kiv::IPropertyTextEdit> {
public:
    // The list to pick from: the 16 sizes.
    explicit TFontSizePropertyEditor(const kiv::TPropertyEditorEnv& env);

    // As SetEditText with the listed size.
    void PickListClick(int32_t index) override;
    // A position gives the listed size, -1 the empty text, a complement the size it carries.
    std::string GetValue() override;
    void ClearValue() override { WriteText({}); }
    // An empty property (or a size below 1) gives -1, a listed size its position, any other size v
    // its bitwise complement (~v, below -1), so that the index still carries the size.
    void UpdateValue() override;

    // IPropertyTextEdit, in its order.
    bool CanEditShow() override { return true; }
    std::string GetEditText() override { return GetValue(); }
    std::string GetEditMask() override { return {}; }
    // A whole number above 0 becomes the property's size; any other text is ignored.
    void SetEditText(const std::string& text) override;
};

class TFontNamePropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;
};

class TFontSizePropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;
};

}  // namespace pagora
