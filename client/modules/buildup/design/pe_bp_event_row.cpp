/*
 * Lets the inspector show and change one events-directory row id held by a property of the
 * inspected object. UpdateValue finds that property and the events field's path, and must run
 * before GetOptions or GetValue can reflect the object; the text is then rebuilt from the row id
 * through the value selector. Picking and clearing both write the id first and then go through
 * Modified, which refreshes the text and marks the designer modified.
 */
#include "modules/buildup/design/pe_bp_event_row.h"

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

constexpr const char* kUnit = "pe_bp_event_row";
constexpr const char* kNotSetUp = "<не настроено>";
// The calculated field whose table field holds the event.
constexpr int32_t kEventFieldLink = 2;

}  // namespace

// The result has exactly one step even when the link list is too short: with 2 links or fewer it
// is {0, 0}. RebuildText relies on this when it takes the path's front without a check.
kiv::TTableFieldPath EventFieldPath(QObject* object, const char* unit) {
    const kiv::TPropInfo info = kiv::GetPropInfo(object, "BpParams", {kiv::tkClass});
    auto* params = info.IsNil() ? nullptr : qobject_cast<TBpParameters*>(kiv::GetObjectProp(object, info));
    KIV_ASSERT_MSG(params, std::string(unit) + ": the inspected object has no \"BpParams\"");
    double table = 0;
    int32_t field = 0;
    if (params->FieldLinksList.Count() > kEventFieldLink)
        params->GetTableFieldID(params->FInOutTableID, params->FieldLinksList.GetItem(kEventFieldLink).IDFieldTable,
                                table, field);
    return {{table, field}};
}

TEventRowIDPropertyEditor::TEventRowIDPropertyEditor(kiv::IKivoraKernel* aKernel,
                                                     kiv::IAvaluableValuesSelector* selector,
                                                     const kiv::TPropertyEditorEnv& e)
    : kernel(aKernel), values(selector), env(e) {}

void TEventRowIDPropertyEditor::UpdateValue() {
    QObject* object = env.objects.empty() ? nullptr : env.objects.front();
    KIV_ASSERT_MSG(object, std::string(kUnit) + ": no inspected object");
    const kiv::TPropInfo info = kiv::GetPropInfo(object, env.prop_name, {kiv::tkClass});
    prop = info.IsNil() ? nullptr : qobject_cast<TDesignEventRowID*>(kiv::GetObjectProp(object, info));
    KIV_ASSERT_MSG(prop, std::string(kUnit) + ": the inspected object has no \"" + env.prop_name + "\"");
    field_path = EventFieldPath(object, kUnit);
    RebuildText(true);
}

void TEventRowIDPropertyEditor::RebuildText(bool force) {
    const double row = prop->RowID();
    if (!force && row == cached_row_id) return;
    str_val = kNotSetUp;
    cached_row_id = row;
    // The placeholder stays for row 0, without a selector, and also for a non-zero row whose text
    // comes back missing or empty.
    if (row != 0 && values) {
        std::vector<std::string> texts;
        values->GetReferenceTexts(field_path.front().table_id, field_path.front().field_id, {row}, texts);
        if (!texts.empty() && !texts.front().empty()) str_val = texts.front();
    }
    // The property object gets the same text the inspector shows, placeholder included.
    prop->cache = str_val;
}

void TEventRowIDPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    options.flags = kPropEditButton;
    if (prop && prop->RowID() == 0) options.flags |= kPropHighlighted;
}

void TEventRowIDPropertyEditor::Modified() {
    RebuildText(true);
    if (env.designer) env.designer->SetModified();
}

void TEventRowIDPropertyEditor::EditButtonClick() {
    if (!values) {
        return TellUnavailableOnce(unavailableTold, "avaluable_values");
    }
    if (!prop) UpdateValue();
    kiv::TAvalRes picked;
    if (!values->SelectValues(field_path, {}, 0, 0, picked)) return;
    // Confirming with nothing picked empties the property, while a cancelled selection has already
    // returned and changes nothing.
    if (picked.empty()) return ClearValue();
    prop->SetRowID(picked.front().rec_id);
    Modified();
}

void TEventRowIDPropertyEditor::ClearValue() {
    if (!prop) UpdateValue();
    // An already empty property returns here, so clearing it again does not mark the designer
    // modified.
    if (prop->RowID() == 0) return;
    prop->SetRowID(0);
    Modified();
}

}  // namespace buildup
