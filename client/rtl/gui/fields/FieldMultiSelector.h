// The dialog "Выбор полей": the field multi-selector handed out as ITableFieldSelectorCh. It counts
// the references to its interface and frees itself when the last one goes.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/gui/fields/fieldmultisel_frame.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TFormFieldSelectorCh : public QDialog, public TImplements<TInterfacedObject, ITableFieldSelectorCh> {
    Q_OBJECT

public:
    // The modal loop of the dialog; replaceable so that the dialog can be driven without a user.
    using TShowModal = std::function<int(TFormFieldSelectorCh& dialog)>;

    TFormFieldSelectorCh();

    TFrameFieldSelectCh* FrameFieldSelectCh;
    TShowModal ShowModal;

    void Init(IKivoraKernel* kernel);
    const std::vector<int32_t>& FieldTypeFilter() const { return fFieldTypeFilter; }
    int32_t SelectOptions() const { return f_select_options; }

    // --- ITableFieldSelector
    void CreateNodes(ICommonDesigner* designer, double table_id) override;
    void SetDataTypeFilter(const std::vector<int32_t>& filter, int32_t select_options) override;
    bool DoSelection(TTableFieldPath& path) override;
    // --- ITableFieldSelectorCh
    void CreateNodesFromStream(const std::string& table_name, const std::vector<uint8_t>& content,
                               double table_id) override;
    bool DoGroupSelection(bool show_all_select, TTableGroupFieldPath& fields) override;

protected:
    ~TFormFieldSelectorCh() override;

private:
    TFieldChGridNode* CreateRootNode(ICommonDesigner* designer, double table_id);
    void ShowRoot(TFieldChGridNode* root, double table_id);
    // Reads the fields of the stream's first field list into the root; a malformed stream keeps
    // the fields read before the fault.
    void ReadStreamFields(TFieldChGridNode& root, const std::vector<uint8_t>& content, double table_id);
    int Run();

    ComPtr<IKivoraKernel> fkernel;
    const platform::TImageList* fImages = nullptr;
    const platform::TImageList* fChImages = nullptr;
    double fRootTableID = 0;
    std::vector<int32_t> fFieldTypeFilter;
    int32_t f_select_options = 0;
};

}  // namespace kiv
