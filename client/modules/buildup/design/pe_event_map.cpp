/*
 * Edits the events of a state in the item's own vector, so a change needs no write through the
 * property. UpdateValue finds the item and the path of the event field, on which the text and the
 * selection both depend. The texts fetched from the selector are cached in the item, and a
 * difference between their number and that of the events marks them as stale.
 */
#include "modules/buildup/design/pe_event_map.h"

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

constexpr const char* kUnit = "pe_event_map";
constexpr const char* kNotSetUp = "<не настроено>";

}  // namespace

TEventMapPropertyEditor::TEventMapPropertyEditor(kiv::IKivoraKernel* aKernel, kiv::IAvaluableValuesSelector* selector,
                                                 const kiv::TPropertyEditorEnv& e)
    : str_val(kNotSetUp), kernel(aKernel), values(selector), env(e) {}

void TEventMapPropertyEditor::UpdateValue() {
    QObject* object = env.objects.empty() ? nullptr : env.objects.front();
    KIV_ASSERT_MSG(object, std::string(kUnit) + ": no inspected object");
    const kiv::TPropInfo info = kiv::GetPropInfo(object, env.prop_name, {kiv::tkClass});
    prop = info.IsNil() ? nullptr : qobject_cast<TDesingEventMapItem*>(kiv::GetObjectProp(object, info));
    KIV_ASSERT_MSG(prop && prop->map, std::string(kUnit) + ": the inspected object has no \"" + env.prop_name + "\"");
    // Must come before the rebuild, which takes the front of the path without testing for an empty
    // one.
    field_path = EventFieldPath(object, kUnit);
    RebuildText(true);
}

void TEventMapPropertyEditor::RebuildText(bool force) {
    const std::vector<double>& events = Events();
    // Compares counts, not ids: three events replaced by three others would keep the old text.
    // Whoever changes the events here therefore passes force.
    if (!force && prop->cache.size() == events.size()) return;
    str_val = kNotSetUp;
    prop->cache.clear();
    if (events.empty() || !values) return;
    std::vector<std::string> texts;
    values->GetReferenceTexts(field_path.front().table_id, field_path.front().field_id, events, texts);
    // The cache stays empty in this case, so the next GetValue asks the selector again.
    if (texts.empty()) return;
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) joined += (i ? ", " : "") + texts[i];
    prop->cache = texts;
    str_val = joined;
}

void TEventMapPropertyEditor::GetOptions(kiv::TPropOptions& options) {
    options.flags = kPropEditButton;
    if (prop && Events().empty()) options.flags |= kPropHighlighted;
}

std::string TEventMapPropertyEditor::GetValue() {
    if (prop) RebuildText(false);
    return str_val;
}

void TEventMapPropertyEditor::EditButtonClick() {
    if (!values) {
        return TellUnavailableOnce(unavailableTold, "avaluable_values");
    }
    if (!prop) UpdateValue();
    // Starts empty, so the present events are not handed to the selector; an accepted answer
    // replaces them all.
    kiv::TAvalRes picked;
    if (!values->SelectValues(field_path, {}, 2, 0, picked)) return;
    std::vector<double>& events = Events();
    events.clear();
    for (const kiv::TAvalResItem& item : picked) events.push_back(item.rec_id);
    RebuildText(true);
    if (env.designer) env.designer->SetModified();
}

void TEventMapPropertyEditor::ClearValue() {
    if (!prop) UpdateValue();
    // With nothing mapped the designer is not marked as modified.
    if (Events().empty()) return;
    Events().clear();
    RebuildText(true);
    if (env.designer) env.designer->SetModified();
}

}  // namespace buildup
