// The inspector's editor of a property that holds one field of a table: the table is named by a
// sibling property of the inspected objects, and the field is picked from a drop-down list of the
// table's fields, as the designer's field filler or the table's metadata lists them.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

class TTblFieldIDPropertyEditor : public TImplements<TPropertyEditor, IPropertyPicklist> {
public:
    // Asks the kernel for the "table_metadata" component; a failing lookup passes on.
    TTblFieldIDPropertyEditor(IKivoraKernel* kernel, const TPropertyEditorEnv& env);

    void SetPropertyName(const std::string& name) { property_name = name; }
    double TableId() const { return nodeID; }
    int32_t FieldId() const { return fieldID; }
    const TShotFieldArray& Fields() const { return fields; }

    // --- IPropertyEditor
    void GetOptions(TPropOptions& options) override;
    std::string GetValue() override { return field_name; }
    void EditButtonClick() override {}
    void ClearValue() override;
    bool IsReadOnly() override { return false; }
    void UpdateValue() override;
    // --- IPropertyPicklist
    int32_t GetPickListCount() override { return static_cast<int32_t>(fields.size()); }
    int32_t PickListItemIndex() override;
    void PickListClick(int32_t Index) override;
    void GetPickListRow(int32_t Index, TPickListRow& row) override;

private:
    // The sibling property that names the table of the edited one.
    std::string TableProperty() const;
    void ListFields(ITableFieldFiller* filler);
    void ListMetadataFields();
    // Writes the field on every object, with its name and an empty path where they are published.
    void WriteField(int32_t id, const std::string& name);

    ComPtr<IKivoraKernel> kernel_;
    QObject* images_ = nullptr;
    std::vector<QObject*> inspected_objects;
    std::string property_name;
    ComPtr<ICommonDesigner> designer;
    ComPtr<ITableFactory> factory;
    double nodeID = 0;
    int32_t fieldID = 0;
    std::string field_name;
    TShotFieldArray fields;
    bool listed_ = false;
};

class TFieldIDPropertyEditorFactory : public TPropertyEditorFactory {
public:
    explicit TFieldIDPropertyEditorFactory(IKivoraKernel* kernel) : kernel_(kernel) {}
    ComPtr<IPropertyEditor> CreatePropertyEditor(const TPropertyEditorEnv& env) override;

private:
    ComPtr<IKivoraKernel> kernel_;
};

// The property becomes a new empty value of its type: a new object of its class for an object
// property whose class can be made, else the type's default value.
void SetEmptyPropValue(QObject* object, const std::string& propName);

// The kernel's small image list, nil without a kernel.
QObject* KernelSmallImages(IKivoraKernel* kernel);

}  // namespace kiv
