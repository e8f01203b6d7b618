/*
 * Holds a set of field IDs as a counted object and lets the inspector show and change such a set
 * for one table. UpdateValue reads the table's fields from the metadata and marks those that the
 * stored set or the AllFields flag includes; GetValue turns the two lists into a short text.
 * EditButtonClick sends the marked fields through the table factory's selector, and on
 * confirmation SetFieldValue writes the result to every inspected object. The editor works on its
 * own copy of the selection, so a cancelled selector changes nothing.
 */
#include "rtl/gui/designer/pe_tbl_fields.h"

#include <unordered_set>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/fields/fieldsel_frame.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

// --- TTabelFields

HRESULT TTabelFields::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == IUnknown::IID || iid == ITabelFieldsProperty::IID) {
        *out = static_cast<ITabelFieldsProperty*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TTabelFields::Release() noexcept {
    // A release with no reference left is the caller's fault; the count stays at 0.
    if (!CheckRelease(ref_count)) return 0;
    return static_cast<uint32_t>(--ref_count);
}

// An index outside the list yields 0 rather than reading past the vector.
int32_t TTabelFields::GetFieldByIndex(int32_t index) {
    return index >= 0 && index < GetFieldCount() ? fields[static_cast<size_t>(index)] : 0;
}

// The last digit picks the form, except that 11 to 14 always take the third one. So 22 ends in 2
// and gives "22 поля", while 112 has the last two digits 12 and gives "112 полей"; 0 also keeps
// the default form.
std::string FieldCountText(int32_t count) {
    const int32_t lastTwo = count % 100;
    const int32_t last = count % 10;
    const char* word = " полей";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = " поле";
        else if (last >= 2 && last <= 4)
            word = " поля";
    }
    return std::to_string(count) + word;
}

// --- TTableFieldsPropertyEditor

TTableFieldsPropertyEditor::TTableFieldsPropertyEditor(IKivoraKernel* kernel, const TPropertyEditorEnv& env)
    : inspected_objects(env.objects),
      property_name(env.prop_name),
      designer(env.designer),
      factory(GetKernelComponent<ITableFactory>(kernel, "table_metadata")) {}

// Values are compared as interface pointers, not by contents, so two objects with separate but
// equal lists have no common value. An unset property counts as null.
ComPtr<ITabelFieldsProperty> TTableFieldsPropertyEditor::CommonValue() const {
    ComPtr<ITabelFieldsProperty> common;
    for (size_t i = 0; i < inspected_objects.size(); ++i) {
        IUnknown* unknown = GetInterfaceProp(inspected_objects[i], property_name);
        ComPtr<ITabelFieldsProperty> value =
            unknown ? ComPtr<IUnknown>(unknown).As<ITabelFieldsProperty>() : ComPtr<ITabelFieldsProperty>();
        if (i == 0)
            common = value;
        else if (value.Get() != common.Get())
            return nullptr;
    }
    return common;
}

void TTableFieldsPropertyEditor::UpdateValue() {
    bool allFields = false;
    // One object with AllFields set is enough to mark every field as selected.
    for (QObject* object : inspected_objects)
        if (IsPublishedProp(object, "AllFields") && GetOrdProp(object, "AllFields") != 0) allFields = true;
    std::unordered_set<int32_t> stored;
    if (const ComPtr<ITabelFieldsProperty> value = CommonValue())
        for (int32_t id : value->ToArray()) stored.insert(id);
    if (inspected_objects.empty()) return;
    const double root = GetFloatProp(inspected_objects.front(), "Root");
    // Only the first object's Root decides the table. Once it has been listed, a call with the
    // same Root keeps both lists; listed_ lets the first call through even when Root is 0.
    if (listed_ && root == nodeID) return;
    listed_ = true;
    nodeID = root;
    fields.clear();
    fields_selected.clear();
    ComPtr<ITableMetadata> metadata;
    if (factory) factory->GetTableMetadata(metadata.Put(), nodeID);
    if (!metadata) return;
    const int32_t n = metadata->GetFieldCount();
    for (int32_t i = 0; i < n; ++i) {
        TFieldDescriptor d;
        metadata->GetFieldByIndex(i, d);
        TShotField f;
        f.FieldID = d.ID;
        f.FieldType = d.DataType;
        f.FieldName = d.Name;
        f.Format = d.Format;
        f.FieldRefID = d.DirectoryID;
        f.FieldRefFldID = d.ReferenceFieldID;
        f.FieldKind = d.Kind;
        // The selection follows the table's field order, holds each listed field once, and drops
        // stored IDs that the table does not have.
        if (allFields || stored.count(d.ID)) fields_selected.push_back(d.ID);
        fields.push_back(std::move(f));
    }
}

std::string TTableFieldsPropertyEditor::GetValue() {
    // UpdateValue takes selected IDs from the listed fields, so equal sizes mean that all are
    // chosen. A table without fields, 0 against 0, also reads as all fields.
    if (fields_selected.size() == fields.size()) return "все поля";
    return FieldCountText(static_cast<int32_t>(fields_selected.size()));
}

void TTableFieldsPropertyEditor::EditButtonClick() {
    if (!factory) return;
    ComPtr<ITableFieldSelectorCh> selector;
    factory->CreateFieldSelector(selector.Put());
    if (!selector) return;
    // Locator mode requires at least one inspected object and that every one implements
    // IDesignDataLocator; a single other object switches it off. In this mode blob types are
    // filtered out and the designer is not passed to the selector.
    bool locators = !inspected_objects.empty();
    for (QObject* object : inspected_objects)
        if (!QueryObject<IDesignDataLocator>(object)) locators = false;
    std::vector<int32_t> filter;
    for (int32_t t : AllFieldTypes())
        if (!locators || (t != kBlobFieldType && t != kBlobFileFieldType)) filter.push_back(t);
    selector->SetDataTypeFilter(filter, locators ? fsoNoReferenceExpand | fsoNoBlobs : fsoNoReferenceExpand);
    TTableGroupFieldPath selection;
    for (int32_t id : fields_selected) {
        TFieldFullParam p;
        p.field_ID = id;
        // Each selected field becomes a path of a single step, from the root table straight to the
        // field.
        p.field_path = {{nodeID, id}};
        selection.push_back(std::move(p));
    }
    selector->CreateNodes(locators ? nullptr : designer.Get(), nodeID);
    // A false result leaves before fields_selected is touched, so the editor and the objects keep
    // the old set.
    if (!selector->DoGroupSelection(!locators, selection)) return;
    fields_selected.clear();
    for (const TFieldFullParam& p : selection) fields_selected.push_back(p.field_ID);
    SetFieldValue();
    if (designer) designer->SetModified();
}

void TTableFieldsPropertyEditor::SetFieldValue() {
    // With 12 of 12 fields chosen AllFields becomes 1, with 11 of 12 it becomes 0. The IDs are
    // written out in both cases.
    const bool all = fields_selected.size() == fields.size();
    for (QObject* object : inspected_objects) {
        if (IsPublishedProp(object, "AllFields")) SetOrdProp(object, "AllFields", all ? 1 : 0);
        IUnknown* unknown = GetInterfaceProp(object, property_name);
        const ComPtr<ITabelFieldsProperty> value =
            unknown ? ComPtr<IUnknown>(unknown).As<ITabelFieldsProperty>() : ComPtr<ITabelFieldsProperty>();
        if (!value) continue;
        // Add appends without looking for duplicates, so the old IDs must go first. This also
        // keeps the result right when several objects share one list, which is then refilled on
        // each pass.
        value->Clear();
        for (int32_t id : fields_selected) value->Add(id);
    }
}

ComPtr<IPropertyEditor> TTableFieldsPropertyEditorFactory::CreatePropertyEditor(const TPropertyEditorEnv& env) {
    ComPtr<TTableFieldsPropertyEditor> editor(new TTableFieldsPropertyEditor(kernel_.Get(), env));
    editor->SetPropertyName(env.prop_name);
    // Fills the lists before the editor is handed out; without it GetValue would compare two empty
    // lists.
    editor->UpdateValue();
    return ComPtr<IPropertyEditor>(editor);
}

}  // namespace kiv
