/*
 * Lets the inspector choose which link an ordinal property names, out of two general links and the
 * links read from table metadata. UpdateValue does the main work: it reads the property, has
 * Tables name the pair of tables, rebuilds link_list and finds the current entry. GetValue,
 * GetOptions and the pick list calls then only index that list, so they show what the last
 * UpdateValue found. A choice goes back to the object through PickListClick.
 */
#include "modules/buildup/design/bp_pe_link.h"

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// The image of a table link in the kernel's shared list.
constexpr int32_t kLinkImage = 2131;
// The choices before the table links.
constexpr int32_t kGeneralChoices = 2;

}  // namespace

TLinkPropertyEditor::TLinkPropertyEditor(kiv::IKivoraKernel* aKernel, const kiv::TPropertyEditorEnv& env)
    : inspected_object(env.objects.empty() ? nullptr : env.objects.front()),
      property_name(env.prop_name),
      designer(env.designer),
      kernel(aKernel) {
    // An empty selection gives a null pointer and stops here; of several selected objects only the
    // first is read and written.
    KIV_ASSERT_MSG(inspected_object, "bp_pe_link: no inspected object");
}

// The two kinds of object look in opposite directions. For a search method the metadata table is
// its own FTable and the other is the table whose method list holds it; for an off-on method the
// owning table gives the metadata and InOutTableID is the other. Owners are found by comparing
// pointers, and whatever is not found stays 0.
void TLinkPropertyEditor::Tables(double& metadataTable, double& otherTable) const {
    metadataTable = otherTable = 0;
    if (auto* method = qobject_cast<TBpSearchMethod*>(inspected_object)) {
        metadataTable = method->FTable;
        const TBpSearchMethodList* own = method->SearchMethodList();
        const TBpTableInfoList* tables = own ? own->TableInfoList : nullptr;
        for (int32_t i = 0; tables && i < tables->Count(); ++i)
            if (tables->GetItem(i)->SearchMethodList() == own) {
                otherTable = tables->GetItem(i)->FNodeID;
                break;
            }
    } else if (auto* offOn = qobject_cast<TBpSearchMethodOffOn*>(inspected_object)) {
        const TBpTableInfoList* tables = offOn->TableInfoList();
        if (!tables) return;
        otherTable = tables->InOutTableID;
        for (int32_t i = 0; i < tables->Count(); ++i)
            if (tables->GetItem(i)->SearchMethodOffOn() == offOn) {
                metadataTable = tables->GetItem(i)->FNodeID;
                break;
            }
    }
}

void TLinkPropertyEditor::AppendTableLinks(double metadataTable, double otherTable) {
    const kiv::ComPtr<kiv::ITableFactory> factory =
        kiv::GetKernelComponent<kiv::ITableFactory>(kernel.Get(), "table_metadata");
    if (!factory) {
        // Told once: the general choices still serve.
        return TellUnavailableOnce(unavailableTold, "table_metadata");
    }
    kiv::ComPtr<kiv::ITableMetadata> metadata;
    factory->GetTableMetadata(metadata.Put(), metadataTable);
    if (!metadata)
        throw kiv::Exception(NoTableMetadataText(metadataTable));
    kiv::TLinkDescriptorDynArray links;
    metadata->GetLinksTo(links, otherTable);
    for (const kiv::TLinkDescriptor& d : links) link_list.push_back({d.id, d.name});
}

void TLinkPropertyEditor::UpdateValue() {
    // An id that matches no entry leaves the index at 0, so the first general link is shown while
    // the property keeps its value.
    link_index = 0;
    link = static_cast<int32_t>(kiv::GetOrdProp(inspected_object, property_name));
    double metadataTable = 0;
    double otherTable = 0;
    Tables(metadataTable, otherTable);
    // The list is replaced before the table links are asked for: if that call throws, link_index 0
    // still points into a valid list.
    link_list = {{0, kiv::datamodel_intf::SystemLinkName[0]}, {1, kiv::datamodel_intf::SystemLinkName[1]}};
    if (metadataTable > 0) AppendTableLinks(metadataTable, otherTable);
    for (size_t i = 0; i < link_list.size(); ++i)
        if (link_list[i].id == link) {
            link_index = static_cast<int32_t>(i);
            break;
        }
}

std::string TLinkPropertyEditor::GetValue() {
    return link_index >= 0 && link_index < GetPickListCount() ? link_list[static_cast<size_t>(link_index)].caption
                                                              : std::string();
}

void TLinkPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    // Entries 0 and 1 are the general links, so the first table link sits at index 2 and is the
    // first to get the image.
    if (link_index >= kGeneralChoices) options.image_index = kLinkImage;
}

int32_t TLinkPropertyEditor::PickListItemIndex() {
    // Asking for the current row also rereads the property and the links, so the rows fetched
    // afterwards match the present tables.
    UpdateValue();
    return link_index;
}

void TLinkPropertyEditor::GetPickListRow(int32_t index, kiv::TPickListRow& row) {
    if (index < 0 || index >= GetPickListCount()) return;
    row.text = link_list[static_cast<size_t>(index)].caption;
    if (index >= kGeneralChoices) row.image_index = kLinkImage;
}

void TLinkPropertyEditor::PickListClick(int32_t index) {
    if (index < 0 || index >= GetPickListCount()) return;
    link_index = index;
    link = link_list[static_cast<size_t>(index)].id;
    kiv::SetOrdProp(inspected_object, property_name, link);
    if (designer) designer->SetModified();
}

kiv::ComPtr<kiv::IPropertyEditor> TLinkPropertyEditorFactory::CreatePropertyEditor(const kiv::TPropertyEditorEnv& env) {
    return kiv::ComPtr<kiv::IPropertyEditor>(new TLinkPropertyEditor(kernel.Get(), env));
}

}  // namespace buildup
