// The inspector's editor of a search method's data link: a pick list of the two general links and
// the links of the metadata table to the other table of the method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"

namespace buildup {

struct TLinkRec {
    int32_t id = 0;
    std::string caption;
};

class TLinkPropertyEditor : public kiv::TImplements<kiv::TPropertyEditor, kiv::IPropertyPicklist> {
public:
    TLinkPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env);

    const std::vector<TLinkRec>& LinkList() const { return link_list; }

    void GetOptions(kiv::TPropOptions& options) override;
    std::string GetValue() override;
    void ClearValue() override { PickListClick(0); }
    // Rebuilds the choices; a metadata table without metadata raises, the general choices kept.
    void UpdateValue() override;

    int32_t GetPickListCount() override { return static_cast<int32_t>(link_list.size()); }
    int32_t PickListItemIndex() override;
    void PickListClick(int32_t index) override;
    void GetPickListRow(int32_t index, kiv::TPickListRow& row) override;

private:
    // The table whose metadata holds the links and the table they lead to.
    void Tables(double& metadataTable, double& otherTable) const;
    // The metadata table's links to the other table; no metadata raises.
    void AppendTableLinks(double metadataTable, double otherTable);

    QObject* inspected_object;
    std::string property_name;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
    int32_t link = 0;
    int32_t link_index = 0;
    std::vector<TLinkRec> link_list;
    bool unavailableTold = false;
};

class TLinkPropertyEditorFactory : public kiv::TPropertyEditorFactory {
public:
    explicit TLinkPropertyEditorFactory(kiv::IKivoraKernel* aKernel) : kernel(aKernel) {}
    // The editor reads the links at its first update (the inspector's or the pick list's), which
    // may raise: making it never does.
    kiv::ComPtr<kiv::IPropertyEditor> CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel;
};

}  // namespace buildup
