/*
 * Lets the inspector edit a property that stores a field ID, offering the fields of the table that
 * a sibling property names. UpdateValue condenses the inspected objects into one table ID and one
 * field ID and then builds the list from one of two sources, the designer or the metadata
 * component. The pick-list methods and GetValue only read that cached result, so the factory runs
 * UpdateValue before it hands the editor out. Picking or clearing updates the cache and writes the
 * same field to every inspected object. A field ID of 0 stands for no field throughout.
 */
#include "rtl/gui/designer/pe_tbl_field_id.h"

#include <QMetaType>
#include <algorithm>

#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/fields/fieldsel_frame.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

namespace {

// The field types the metadata offers for a single field.
bool OfferedFromMetadata(int32_t type) { return (type >= 1 && type <= 5) || type == 7 || type == 10; }

}  // namespace

QObject* KernelSmallImages(IKivoraKernel* kernel) {
    QObject* list = nullptr;
    if (kernel) kernel->GetImageList(list, size16x16);
    return list;
}

void SetEmptyPropValue(QObject* object, const std::string& propName) {
    const TPropInfo info = FindPropInfo(object, propName);
    const QMetaType type = info.Prop.metaType();
    if (info.Kind == tkClass) {
        const QMetaObject* cls = type.metaObject();
        // newInstance can only call a constructor marked Q_INVOKABLE, here one that takes the
        // owning object as a QObject*. Without a meta-object or such a constructor fresh stays
        // null, and null is what the property receives.
        QObject* fresh = cls ? cls->newInstance(Q_ARG(QObject*, object)) : nullptr;
        SetObjectProp(object, info, fresh);
        return;
    }
    // A QVariant built from a meta type alone holds that type's default-constructed value, so a
    // QString property becomes an empty string.
    SetPropValue(object, propName, QVariant(type));
}

TTblFieldIDPropertyEditor::TTblFieldIDPropertyEditor(IKivoraKernel* kernel, const TPropertyEditorEnv& env)
    : kernel_(kernel),
      images_(KernelSmallImages(kernel)),
      inspected_objects(env.objects),
      property_name(env.prop_name),
      designer(env.designer),
      factory(GetKernelComponent<ITableFactory>(kernel, "table_metadata")) {}

std::string TTblFieldIDPropertyEditor::TableProperty() const {
    return property_name == "LookField" ? "LookTableID" : "Table";
}

void TTblFieldIDPropertyEditor::UpdateValue() {
    double table = 0;
    int32_t field = 0;
    const std::string tableProp = TableProperty();
    for (size_t i = 0; i < inspected_objects.size(); ++i) {
        const double t = GetFloatProp(inspected_objects[i], tableProp);
        const auto f = static_cast<int32_t>(GetOrdProp(inspected_objects[i], property_name));
        if (i == 0) {
            table = t;
            field = f;
            continue;
        }
        // Objects that disagree collapse to 0, and 0 then sticks: fields 5, 7, 7 give 5, then 0,
        // then 0 again because 7 differs from 0. The result is nonzero only when all objects
        // agree.
        if (t != table) table = 0;
        if (f != field) field = 0;
    }
    // Repeated calls with unchanged IDs keep the list. The listed_ flag lets the first call
    // through even when both IDs are 0 and so equal the initial members.
    if (listed_ && table == nodeID && field == fieldID) return;
    listed_ = true;
    nodeID = table;
    fieldID = field;
    field_name.clear();
    fields.clear();
    // The designer's filler is preferred; the metadata is used only when there is no designer or
    // it does not implement ITableFieldFiller. With neither source the list stays empty.
    if (const ComPtr<ITableFieldFiller> filler = designer ? designer.As<ITableFieldFiller>() : nullptr)
        ListFields(filler.Get());
    else if (factory)
        ListMetadataFields();
}

// The kind of property decides which field types are requested, judged by the first inspected
// object only. When no case applies, the filler gets an empty filter.
void TTblFieldIDPropertyEditor::ListFields(ITableFieldFiller* filler) {
    std::vector<int32_t> filter;
    QObject* first = inspected_objects.empty() ? nullptr : inspected_objects.front();
    if (property_name == "LookField") {
        filter = {kReferenceFieldType};
    } else if (first && IsPublishedProp(first, "DataType")) {
        for (int32_t t : AllFieldTypes())
            if (t != kReferenceFieldType && t != kBlobFieldType && t != kBlobFileFieldType) filter.push_back(t);
    } else if (first && IsPublishedProp(first, "OwnerDataType")) {
        // Only fields of the type currently stored in the first object's OwnerDataType are
        // requested.
        filter = {static_cast<int32_t>(GetOrdProp(first, "OwnerDataType"))};
    }
    filler->FillFields(filter, fields, nodeID);
    const auto it =
        std::find_if(fields.begin(), fields.end(), [this](const TShotField& f) { return f.FieldID == fieldID; });
    // The second test covers a listed row whose own ID is 0: it would match an unset fieldID, yet
    // must not count as chosen. Only the editor's copy is reset here; the objects keep their
    // stored value.
    if (it == fields.end() || (fieldID == 0 && !fields.empty())) {
        fieldID = 0;
        field_name.clear();
    } else {
        field_name = it->FieldName;
    }
}

// Needs a non-null factory, which UpdateValue checks. Field types outside the offered set get no
// row, so a stored ID of such a field leaves field_name empty and PickListItemIndex at -1.
void TTblFieldIDPropertyEditor::ListMetadataFields() {
    ComPtr<ITableMetadata> metadata;
    factory->GetTableMetadata(metadata.Put(), nodeID);
    if (!metadata) return;
    const int32_t n = metadata->GetFieldCount();
    for (int32_t i = 0; i < n; ++i) {
        TFieldDescriptor d;
        metadata->GetFieldByIndex(i, d);
        if (!OfferedFromMetadata(d.DataType)) continue;
        TShotField f;
        f.FieldID = d.ID;
        f.FieldName = d.Name;
        f.FieldType = d.DataType;
        f.FieldRefID = d.DirectoryID;
        f.Format = d.Format;
        f.FieldRefFldID = d.ReferenceFieldID;
        // The name is copied before f is moved into the list, since the move may leave its strings
        // empty.
        if (f.FieldID == fieldID) field_name = f.FieldName;
        fields.push_back(std::move(f));
    }
}

void TTblFieldIDPropertyEditor::GetOptions(TPropOptions& options) {
    const int32_t index = PickListItemIndex();
    // With no listed field chosen the options stay as the caller passed them, without an icon.
    if (index < 0) return;
    options.images = images_;
    options.image_index = getFieldTypeToImage(fields[static_cast<size_t>(index)].FieldType);
}

int32_t TTblFieldIDPropertyEditor::PickListItemIndex() {
    // Returns before the search so that a row with ID 0 is not reported as the current one.
    if (fieldID == 0) return -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].FieldID == fieldID) return static_cast<int32_t>(i);
    return -1;
}

void TTblFieldIDPropertyEditor::GetPickListRow(int32_t Index, TPickListRow& row) {
    if (Index < 0 || Index >= GetPickListCount()) return;
    const TShotField& f = fields[static_cast<size_t>(Index)];
    row.images = images_;
    row.image_index = getFieldTypeToImage(f.FieldType);
    row.text = f.FieldName;
    row.ident = "0";
}

void TTblFieldIDPropertyEditor::WriteField(int32_t id, const std::string& name) {
    for (QObject* object : inspected_objects) {
        SetOrdProp(object, property_name, id);
        if (IsPublishedProp(object, "LookFieldName")) SetStrProp(object, "LookFieldName", name);
        // The path is emptied on each write, so that no path set for the previous field stays
        // beside the new ID.
        if (IsPublishedProp(object, "FieldPath")) SetEmptyPropValue(object, "FieldPath");
    }
}

void TTblFieldIDPropertyEditor::PickListClick(int32_t Index) {
    if (Index < 0 || Index >= GetPickListCount()) return;
    const TShotField& f = fields[static_cast<size_t>(Index)];
    // The cached ID and name are updated as well, so GetValue shows the new field without another
    // UpdateValue.
    fieldID = f.FieldID;
    field_name = f.FieldName;
    WriteField(fieldID, field_name);
    if (designer) designer->SetModified();
}

void TTblFieldIDPropertyEditor::ClearValue() {
    // Resetting the table ID too makes the next UpdateValue see a difference from a nonzero table
    // and refill the list emptied here.
    nodeID = 0;
    fieldID = 0;
    field_name.clear();
    fields.clear();
    WriteField(0, {});
}

ComPtr<IPropertyEditor> TFieldIDPropertyEditorFactory::CreatePropertyEditor(const TPropertyEditorEnv& env) {
    ComPtr<TTblFieldIDPropertyEditor> editor(new TTblFieldIDPropertyEditor(kernel_.Get(), env));
    // The name has to be set before UpdateValue, which reads the property and picks the table's
    // sibling property by it.
    editor->SetPropertyName(env.prop_name);
    editor->UpdateValue();
    return ComPtr<IPropertyEditor>(editor);
}

}  // namespace kiv
