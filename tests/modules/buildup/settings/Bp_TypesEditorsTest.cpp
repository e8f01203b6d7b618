// The runtime's field editor on the module's objects: it finds the table through TableID and
// writes the field the user picks into a TBpFieldID property.
#include <gtest/gtest.h>

#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TableMetadataDouble.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/gui/designer/pe_bp_field_id.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {
namespace {

// The texts offered by the pick list, in its order, and the value the property holds afterwards.
struct Picked {
    std::vector<std::string> rows;
    int32_t written;
};

// Runs the editor as a user would who picks the second row. The metadata is served for the given
// table alone, so the list fills only if the editor reads the same id from the object.
Picked PickSecond(QObject* object, const char* prop, double table) {
    auto kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<kiv::test::FactoryDouble> factory(new kiv::test::FactoryDouble);
    auto* metadata = new kiv::test::MetadataDouble;
    metadata->id = table;
    // The last argument is the data type: 4 for the two dates and 6 for the element. The
    // write-off's list is narrowed by it.
    metadata->Add(1, "Дата монтажа", 4);
    metadata->Add(2, "Дата демонтажа", 4);
    metadata->Add(3, "Элемент", 6);
    factory->tables[table] = metadata;
    kernel->components["table_metadata"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()));
    kiv::TPropertyEditorEnv env;
    env.objects = {object};
    env.prop_name = prop;
    kiv::ComPtr<kiv::IPropertyEditor> editor =
        kiv::TBpFieldIDPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    editor->UpdateValue();
    auto* list = static_cast<kiv::TBpFieldIdPropertyEditor*>(editor.Get());
    Picked picked;
    for (int32_t i = 0; i < list->GetPickListCount(); ++i) {
        kiv::TPickListRow row;
        list->GetPickListRow(i, row);
        picked.rows.push_back(row.text);
    }
    // With fewer than two rows nothing is clicked, and the value read below is the one the
    // property had before.
    if (list->GetPickListCount() > 1) list->PickListClick(1);
    // Read back by the property's name, while the tests also check the member behind it.
    picked.written = static_cast<int32_t>(kiv::GetOrdProp(object, prop));
    return picked;
}

TEST(Bp_TypesEditors, TheFieldEditorPicksFieldsOfTheObjectsTable) {
    TMovement movement;
    movement.SetTableID({40});
    const Picked mounting = PickSecond(&movement, "Demounting", 40);
    EXPECT_EQ(mounting.rows, (std::vector<std::string>{"Дата монтажа", "Дата демонтажа", "Элемент"}));
    EXPECT_EQ(movement.m_demounting, 2);
    EXPECT_EQ(mounting.written, 2);

    // A write-off allows date fields only.
    TWriteOff writeOff;
    // The table is set before the editor runs, as the editor takes it from the object. Row 1 is
    // field 2 in this shorter list too.
    writeOff.SetTableID({60});
    const Picked field = PickSecond(&writeOff, "FieldID", 60);
    EXPECT_EQ(field.rows, (std::vector<std::string>{"Дата монтажа", "Дата демонтажа"}));
    EXPECT_EQ(writeOff.mField, 2);
}

}  // namespace
}  // namespace buildup
