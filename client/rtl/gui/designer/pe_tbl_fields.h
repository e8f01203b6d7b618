// The inspector's editor of a property that holds a set of fields of one table (the "Root" table
// of the inspected objects): it shows how many fields are chosen and chooses them in the field
// multi-selector of the table factory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

// The value of a field-set property. Counted, but owned by its holder: it is not freed when the
// count drops to 0, and a release below 0 is an assertion failure.
class TTabelFields : public ITabelFieldsProperty {
public:
    TTabelFields() = default;
    TTabelFields(const TTabelFields&) = delete;
    TTabelFields& operator=(const TTabelFields&) = delete;
    virtual ~TTabelFields() = default;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++ref_count); }
    uint32_t Release() noexcept override;
    int32_t RefCount() const { return ref_count; }

    void Clear() override { fields.clear(); }
    void Add(int32_t field_id) override { fields.push_back(field_id); }
    int32_t GetFieldCount() override { return static_cast<int32_t>(fields.size()); }
    int32_t GetFieldByIndex(int32_t index) override;
    std::vector<int32_t> ToArray() override { return fields; }

private:
    int32_t ref_count = 0;
    std::vector<int32_t> fields;
};

// "все поля" aside, the count with the Russian plural of "поле": "1 поле", "2 поля", "5 полей",
// "11 полей", "21 поле".
std::string FieldCountText(int32_t count);

class TTableFieldsPropertyEditor : public TPropertyEditor {
public:
    // Asks the kernel for the "table_metadata" component; a failing lookup passes on.
    TTableFieldsPropertyEditor(IKivoraKernel* kernel, const TPropertyEditorEnv& env);

    void SetPropertyName(const std::string& name) { property_name = name; }
    const std::vector<int32_t>& SelectedFields() const { return fields_selected; }
    const TShotFieldArray& Fields() const { return fields; }

    void GetOptions(TPropOptions& options) override { options.flags = 256; }
    std::string GetValue() override;
    void EditButtonClick() override;
    void ClearValue() override {}
    bool IsReadOnly() override { return false; }
    void UpdateValue() override;

private:
    // The objects' common value, nil when they hold different ones.
    ComPtr<ITabelFieldsProperty> CommonValue() const;
    void SetFieldValue();

    std::vector<QObject*> inspected_objects;
    std::string property_name;
    ComPtr<ICommonDesigner> designer;
    ComPtr<ITableFactory> factory;
    double nodeID = 0;
    bool listed_ = false;
    std::vector<int32_t> fields_selected;
    TShotFieldArray fields;
};

class TTableFieldsPropertyEditorFactory : public TPropertyEditorFactory {
public:
    explicit TTableFieldsPropertyEditorFactory(IKivoraKernel* kernel) : kernel_(kernel) {}
    ComPtr<IPropertyEditor> CreatePropertyEditor(const TPropertyEditorEnv& env) override;

private:
    ComPtr<IKivoraKernel> kernel_;
};

}  // namespace kiv
