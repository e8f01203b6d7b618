/*
 * Shows a list of field values as one line of text and replaces the list with what the user picks.
 * UpdateValue reads the list, the data source and the field id from the inspected object anew, and
 * RebuildText derives the text from them. The button and the clearing both write through the
 * property first and refresh afterwards, so the text follows what the object then holds. The
 * field's data type decides whether values are handled as row ids or as plain values.
 */
#include "modules/buildup/design/pe_bp_values.h"

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace buildup {

namespace {

// Data types whose values are row ids: a directory's rows and a link's referenced rows.
constexpr int32_t kDirectoryType = -1;
constexpr int32_t kLinkType = 6;
// What an empty element shows.
constexpr const char* kEmptyElement = "<...>";

// The number 0 is not empty, nor is a string of blanks: null, invalid and zero-length string
// values are.
bool IsEmpty(const QVariant& value) {
    return value.isNull() || !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// Keeps one number per value in the same order, so texts fetched for the numbers match the values
// by index. A value that does not convert becomes 0 rather than being dropped.
std::vector<double> Numbers(const QVariantList& values) {
    std::vector<double> numbers;
    numbers.reserve(values.size());
    for (const QVariant& value : values) numbers.push_back(value.toDouble());
    return numbers;
}

}  // namespace

TBpValuesPropertyEditor::TBpValuesPropertyEditor(kiv::IAvaluableValuesSelector* aSelector,
                                                 kiv::IFormatManager* aFormatManager,
                                                 const kiv::TPropertyEditorEnv& env)
    : inspected(env.objects.empty() ? nullptr : env.objects.front()),
      prop_name(env.prop_name),
      designer(env.designer),
      selector(aSelector),
      format_manager(aFormatManager) {
    // Later calls pass the object on without testing it, so an empty selection is asserted against
    // here.
    KIV_ASSERT_MSG(inspected, "pe_bp_values: no inspected object");
}

void TBpValuesPropertyEditor::UpdateValue() {
    const auto* list = qobject_cast<TBpValues*>(kiv::GetObjectProp(inspected, prop_name));
    has_values = list != nullptr;
    values = list ? list->values : QVariantList{};
    // Reset before the properties are read, so that an object without a data source does not keep
    // the source and field of an earlier read.
    datasource = {};
    field_id = 0;
    if (kiv::IsPublishedProp(inspected, "DataSource")) {
        if (kiv::IUnknown* unknown = kiv::GetInterfaceProp(inspected, "DataSource"))
            datasource = kiv::ComPtr<kiv::IUnknown>(unknown).As<kiv::IDesignDatasource>();
        field_id = static_cast<int32_t>(kiv::GetOrdProp(inspected, "DataField"));
    }
    RebuildText();
}

kiv::ComPtr<kiv::IFormat> TBpValuesPropertyEditor::FieldFormat(const kiv::TDesignDataSourceFieldInfo& info) const {
    kiv::ComPtr<kiv::IFormat> format;
    if (format_manager) format_manager->CreateFormat(info.format, format, 0, info.data_type);
    return format;
}

void TBpValuesPropertyEditor::RebuildText() {
    refs.clear();
    kiv::TDesignDataSourceFieldInfo info;
    // Without values, a source, a chosen field (0 counts as none) or its description the text
    // stays empty.
    if (values.isEmpty() || !datasource || field_id == 0 || !datasource->GetFieldInfo(field_id, info)) return;
    std::vector<std::string> texts(values.size());
    if (info.data_type == kDirectoryType || info.data_type == kLinkType) {
        // Row ids show the texts of their rows as the selector words them: a number format
        // would read a row's text as a number.
        if (selector && info.data_type == kDirectoryType)
            selector->GetDirectoryTexts({{info.table_id, info.id}}, Numbers(values), texts);
        else if (selector)
            selector->GetReferenceTexts(info.ref_table_id, info.ref_field_id, Numbers(values), texts);
        // The loop below indexes the texts by value, so there must be one for each even when the
        // selector is absent or returned fewer; the added ones are empty.
        texts.resize(values.size());
    } else {
        const kiv::ComPtr<kiv::IFormat> format = FieldFormat(info);
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (IsEmpty(values[i])) continue;
            if (format)
                format->FormatValue(values[i], texts[i]);
            else
                texts[i] = values[i].toString().toStdString();
        }
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The value is tested as well as its text, because an empty row id went to the selector as
        // 0 and could have come back with a text. Plain values 5, null and 7 without a format read
        // "5; <...>; 7".
        const bool empty = IsEmpty(values[i]) || texts[i].empty();
        refs += (i ? "; " : "") + (empty ? std::string(kEmptyElement) : texts[i]);
    }
}

void TBpValuesPropertyEditor::GetOptions(kiv::TPropOptions& options) { options.flags = kPropEditButton; }

// Refreshes first, so the answer reflects the object's present list and not the last read; the
// shown text is rebuilt along the way.
bool TBpValuesPropertyEditor::IsReadOnly() {
    UpdateValue();
    return !has_values || !selector || !format_manager;
}

void TBpValuesPropertyEditor::Write(TBpValues* list) {
    kiv::SetObjectProp(inspected, prop_name, list);
    if (designer) designer->SetModified();
}

void TBpValuesPropertyEditor::EditButtonClick() {
    if (!selector || !format_manager) {
        // With both components missing, the selector is the one named.
        return TellUnavailableOnce(unavailableTold, selector ? "format_manager" : "avaluable_values");
    }
    UpdateValue();
    kiv::TDesignDataSourceFieldInfo info;
    if (!has_values || !datasource || field_id == 0 || !datasource->GetFieldInfo(field_id, info)) return;
    const bool rowIds = info.data_type == kDirectoryType || info.data_type == kLinkType;
    kiv::TAvalRes result;
    // The present values go in through the same list that the answer comes out of. For row ids
    // rec_id is filled too, since that is the member read back below.
    for (const QVariant& value : values) {
        kiv::TAvalResItem item;
        item.value = item.rawValue = value;
        if (rowIds) item.rec_id = value.toDouble();
        result.push_back(item);
    }
    // 2: several values may be ticked; the selector is told 1 as well for every field but a directory.
    const int32_t mode = info.data_type == kDirectoryType ? 2 : 2 + 1;
    if (!selector->SelectValues({{info.table_id, field_id}}, {}, mode, 0, result)) return;
    // The holder is made at the first accepted selection and reused later, hence the clearing
    // before it is filled. A refused selection has already returned, leaving the property and the
    // designer as they were.
    if (!written) written = std::make_unique<TBpValues>();
    written->values.clear();
    for (const kiv::TAvalResItem& item : result) written->values.push_back(rowIds ? QVariant(item.rec_id) : item.value);
    Write(written.get());
    UpdateValue();
}

void TBpValuesPropertyEditor::ClearValue() {
    // Clearing writes a null list, not an empty one.
    Write(nullptr);
    UpdateValue();
}

TBpValuesPropertyEditorFactory::TBpValuesPropertyEditorFactory(kiv::IKivoraKernel* aKernel)
    : selector(kiv::GetKernelComponent<kiv::IAvaluableValuesSelector>(aKernel, "avaluable_values")),
      format_manager(kiv::GetKernelComponent<kiv::IFormatManager>(aKernel, "format_manager")) {}

kiv::ComPtr<kiv::IPropertyEditor> TBpValuesPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    kiv::ComPtr<kiv::IPropertyEditor> editor(new TBpValuesPropertyEditor(selector.Get(), format_manager.Get(), env));
    // The constructor does not read the property, so without this call a new editor would show an
    // empty text.
    editor->UpdateValue();
    return editor;
}

}  // namespace buildup
