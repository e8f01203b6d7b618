// The inspector's editor of a property that refers to a record of a directory table through
// IDesignDirectoryRecord: it shows the record as its directory's shown field formats it, and lets
// the user choose another record among the directory's rows.
#pragma once

#include <string>

#include "modules/agreement/design/ag_directoriesfrm.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace agreement {

// The options of the editor: its value is edited through the button only.
inline constexpr uint32_t kDirectoryRecordOptions = 258;
// The date tolerance handed to the value chooser: half a millisecond, in days.
inline constexpr double kRecordChooserTolerance = 5.787037037037037e-09;

class TDirectoryRecordPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TDirectoryRecordPropertyEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

    kiv::IKivoraKernel* Kernel() const { return kernel.Get(); }
    // "table_metadata" and "format_manager", got on first use; nil when the kernel has none.
    kiv::ITableFactory* TableFactory();
    kiv::IFormatManager* FormatManager();

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    kiv::ComPtr<kiv::ITableFactory> tableFactory;
    kiv::ComPtr<kiv::IFormatManager> formatManager;
};

class TDirectoryRecordPropertyEditor : public kiv::TPropertyEditor {
public:
    TDirectoryRecordPropertyEditor(TDirectoryRecordPropertyEditorFactory* aFactory, const kiv::TPropertyEditorEnv& env);

    void GetOptions(kiv::TPropOptions& options) override { options.flags = kDirectoryRecordOptions; }
    // The record's text, recomputed when it is out of date.
    std::string GetValue() override;
    // Chooses a record among the rows of the path's directory.
    void EditButtonClick() override;
    void ClearValue() override;
    bool IsReadOnly() override { return propertyReadOnly; }
    // Read-only and empty unless the property answers IDesignDirectoryRecord; then its text.
    void UpdateValue() override;

private:
    kiv::ComPtr<IDesignDirectoryRecord> Record() const;
    std::string DisplayText(IDesignDirectoryRecord* record);

    kiv::ComPtr<TDirectoryRecordPropertyEditorFactory> factory;
    QObject* inspectedObject = nullptr;
    std::string propertyName;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    std::string fieldValueAsString;
    bool fieldValueValid = false;
    bool propertyReadOnly = true;
    kiv::ComPtr<kiv::ITableRowLookup> lookuper;
    kiv::ComPtr<kiv::IAvaluableValuesSelector> selector;
};

}  // namespace agreement
