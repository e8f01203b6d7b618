/*
 * Shows a reference to a directory record as text in a property inspector and lets the user pick
 * another record. The factory makes the editors and lends them the table and format services it
 * fetches from the kernel. An editor reads the property afresh from the inspected object through
 * Record() and builds the text in DisplayText(). The text is kept until ClearValue() or a
 * completed choice marks it out of date, and the next GetValue() then rebuilds it through
 * UpdateValue().
 */
#include "modules/agreement/design/pe_directory_rec.h"

#include <QMetaProperty>
#include <QMetaType>
#include <QVariant>

#include "rtl/core/params/DisplayPaths.h"
#include "rtl/core/params/RefFieldValues.h"

namespace agreement {

namespace {

// The field type whose descriptor is read here for a directory and a shown field. A field of
// another type gets no text.
constexpr int32_t kDirectoryField = 6;

[[noreturn]] void AssertionFailure() { throw kiv::Exception("Assertion failure (pe_directory_rec)"); }

}  // namespace

kiv::ComPtr<kiv::IPropertyEditor> TDirectoryRecordPropertyEditorFactory::CreatePropertyEditor(
    const kiv::TPropertyEditorEnv& env) {
    return kiv::ComPtr<kiv::IPropertyEditor>(new TDirectoryRecordPropertyEditor(this, env));
}

// The test is on the pointer itself, so a component that was not found is asked for again on the
// next call.
kiv::ITableFactory* TDirectoryRecordPropertyEditorFactory::TableFactory() {
    if (!tableFactory) tableFactory = kiv::GetKernelComponent<kiv::ITableFactory>(kernel.Get(), "table_metadata");
    return tableFactory.Get();
}

kiv::IFormatManager* TDirectoryRecordPropertyEditorFactory::FormatManager() {
    if (!formatManager) formatManager = kiv::GetKernelComponent<kiv::IFormatManager>(kernel.Get(), "format_manager");
    return formatManager.Get();
}

// Of several inspected objects only the first is kept. With none, Record() answers null and the
// editor stays read-only and empty.
TDirectoryRecordPropertyEditor::TDirectoryRecordPropertyEditor(TDirectoryRecordPropertyEditorFactory* aFactory,
                                                               const kiv::TPropertyEditorEnv& env)
    : factory(aFactory),
      inspectedObject(env.objects.empty() ? nullptr : env.objects.front()),
      propertyName(env.prop_name),
      designer(env.designer) {}

// The property holds the interface itself, or an IUnknown that answers it.
kiv::ComPtr<IDesignDirectoryRecord> TDirectoryRecordPropertyEditor::Record() const {
    if (!inspectedObject) return nullptr;
    const QMetaObject* meta = inspectedObject->metaObject();
    const int index = meta->indexOfProperty(propertyName.c_str());
    if (index < 0) return nullptr;
    const QVariant value = meta->property(index).read(inspectedObject);
    // The types are compared exactly: a property declared with a pointer to some other interface
    // gives null, even if its object could answer this one.
    if (value.metaType() == QMetaType::fromType<IDesignDirectoryRecord*>())
        return kiv::ComPtr<IDesignDirectoryRecord>(value.value<IDesignDirectoryRecord*>());
    if (value.metaType() != QMetaType::fromType<kiv::IUnknown*>()) return nullptr;
    kiv::IUnknown* unknown = value.value<kiv::IUnknown*>();
    return unknown ? kiv::ComPtr<kiv::IUnknown>(unknown).As<IDesignDirectoryRecord>() : nullptr;
}

std::string TDirectoryRecordPropertyEditor::GetValue() {
    if (!fieldValueValid) UpdateValue();
    return fieldValueAsString;
}

void TDirectoryRecordPropertyEditor::UpdateValue() {
    // The state for a property without a record is set first, valid flag included, so that an
    // empty result is also remembered and not looked up again by each GetValue().
    propertyReadOnly = true;
    fieldValueAsString.clear();
    fieldValueValid = true;
    if (const kiv::ComPtr<IDesignDirectoryRecord> record = Record()) {
        propertyReadOnly = false;
        fieldValueAsString = DisplayText(record.Get());
    }
}

// The path's first step names the referring field, whose descriptor leads to the directory; the
// row is then found there by the record's id. A step that cannot be resolved gives an empty text.
// Exceptions are turned into an empty text only from the row lookup on; an earlier one reaches the
// caller.
std::string TDirectoryRecordPropertyEditor::DisplayText(IDesignDirectoryRecord* record) {
    const double recordId = record->GetRecordID();
    kiv::TTableFieldPath path;
    record->GetFieldPath(path);
    if (path.empty() || path.front().table_id == 0 || path.front().field_id == 0) return {};
    const kiv::ComPtr<kiv::ITableMetadata> metadata = kiv::TableMetadataOf(factory->TableFactory(), path.front().table_id);
    kiv::TFieldDescriptor field;
    if (!metadata || !metadata->GetFieldByID(path.front().field_id, field) || field.DataType != kDirectoryField)
        return {};
    try {
        if (!lookuper) lookuper = kiv::TableRowLookup(factory->Kernel()->GetKivoraSession().Get(), field.DirectoryID);
        kiv::ComPtr<kiv::IDbRow> row;
        kiv::ComPtr<kiv::IError> error;
        lookuper->GetRow(recordId, row.Put(), error.Put());
        if (error || !row) return {};
        // The shown field: the one the reference names, else the directory's first.
        int32_t shown = field.ReferenceFieldID;
        if (shown == 0) {
            kiv::ComPtr<kiv::IDbRowsetMetadata> rowMetadata;
            lookuper->GetMetadata(rowMetadata.Put());
            if (!rowMetadata || rowMetadata->GetFieldCount() == 0) return {};
            rowMetadata->GetFieldID(0, shown);
        }
        int32_t type = 0;
        const QVariant value = kiv::RowFieldValue(lookuper.Get(), row.Get(), shown, &type);
        if (type == 0) return {};
        const kiv::ComPtr<kiv::ITableMetadata> directory =
            kiv::TableMetadataOf(factory->TableFactory(), field.DirectoryID);
        kiv::TFieldDescriptor shownField;
        // The format is that of the directory's shown field, not of the referring field, and 0 is
        // requested when its descriptor cannot be had. Without a formatter the variant's own
        // string form is shown.
        const int32_t format = directory && directory->GetFieldByID(shown, shownField) ? shownField.Format : 0;
        kiv::ComPtr<kiv::IFormat> formatter;
        if (kiv::IFormatManager* manager = factory->FormatManager()) manager->CreateFormat(format, formatter, 0, type);
        std::string text;
        if (formatter)
            formatter->FormatValue(value, text);
        else
            text = value.toString().toStdString();
        return text;
    } catch (const std::exception&) {
        // A lookup that cannot be made shows no text, as a missing row does.
        return {};
    }
}

// Only the record's id is reset here; the text is dropped even when there is no record and is
// rebuilt by the next GetValue().
void TDirectoryRecordPropertyEditor::ClearValue() {
    if (const kiv::ComPtr<IDesignDirectoryRecord> record = Record()) record->SetRecordID(0);
    fieldValueValid = false;
}

void TDirectoryRecordPropertyEditor::EditButtonClick() {
    const kiv::ComPtr<IDesignDirectoryRecord> record = Record();
    if (!record) return;
    kiv::TTableFieldPath path;
    record->GetFieldPath(path);
    if (path.empty()) return;
    const kiv::ComPtr<kiv::ITableMetadata> metadata = kiv::TableMetadataOf(factory->TableFactory(), path.back().table_id);
    if (!metadata) AssertionFailure();
    // A reference is chosen among its directory's rows, by the field the reference shows.
    kiv::TFieldDescriptor field;
    // For example, a last step whose field has DirectoryID 500 and ReferenceFieldID 7 turns the
    // whole path into the single step {500, 7}. A path ending in a field of another type goes to
    // the chooser unchanged.
    if (metadata->GetFieldByID(path.back().field_id, field) && field.DataType == kDirectoryField)
        path = {{field.DirectoryID, field.ReferenceFieldID}};
    if (!selector) selector = kiv::GetKernelComponent<kiv::IAvaluableValuesSelector>(factory->Kernel(), "avaluable_values");
    if (!selector) throw kiv::Exception("Не найден компонент \"avaluable_values\"");
    kiv::TAvalRes chosen;
    // A refused or empty choice leaves the record, the kept text and the designer's modified mark
    // as they were. Of several chosen rows the first is taken.
    if (!selector->SelectValues(path, {}, 0, kRecordChooserTolerance, chosen) || chosen.empty()) return;
    record->SetRecordID(chosen.front().rec_id);
    fieldValueValid = false;
    if (designer) designer->SetModified();
}

}  // namespace agreement
