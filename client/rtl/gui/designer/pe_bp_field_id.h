// The inspector's editor of a build-up field property: one field of the table that the first
// inspected object names in its "TableID" property, restricted to the data types the object
// allows for the property.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

class TBpFieldIdPropertyEditor : public TImplements<TPropertyEditor, IPropertyPicklist> {
public:
    TBpFieldIdPropertyEditor(IKivoraKernel* kernel, const TPropertyEditorEnv& env);

    double TableId() const { return table_id; }
    const std::vector<TFieldDescriptor>& Fields() const { return fields; }

    // --- IPropertyEditor
    void GetOptions(TPropOptions& options) override;
    std::string GetValue() override;
    void EditButtonClick() override {}
    void ClearValue() override;
    bool IsReadOnly() override { return fields.empty(); }
    // Asks the kernel for the "table_metadata" component each time; a failing lookup passes on.
    void UpdateValue() override;
    // --- IPropertyPicklist
    int32_t GetPickListCount() override { return static_cast<int32_t>(fields.size()); }
    int32_t PickListItemIndex() override { return field_index; }
    void PickListClick(int32_t Index) override;
    void GetPickListRow(int32_t Index, TPickListRow& row) override;

private:
    QObject* Object() const { return env.objects.empty() ? nullptr : env.objects.front(); }
    void ListFields(ITableMetadata& metadata, const std::vector<int32_t>& allowed);

    ComPtr<IKivoraKernel> kernel;
    TPropertyEditorEnv env;
    QObject* images_ = nullptr;
    double table_id = 0;
    int32_t field_index = -1;
    std::vector<TFieldDescriptor> fields;
};

class TBpFieldIDPropertyEditorFactory : public TPropertyEditorFactory {
public:
    explicit TBpFieldIDPropertyEditorFactory(IKivoraKernel* kernel) : kernel_(kernel) {}
    ComPtr<IPropertyEditor> CreatePropertyEditor(const TPropertyEditorEnv& env) override;

private:
    ComPtr<IKivoraKernel> kernel_;
};

}  // namespace kiv
