// Arbitrary bytes as a table's metadata content, read into a table metadata: no crash, no
// sanitizer report, no error but the tag stream's own; and a metadata read whole answers as one:
// its column layout is its fields', every field's id finds a field with that id, the fields a
// blob's size depends on exist, and a field keeps its stamp only if it may carry one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/HostManagers.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/metadata/Relation.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

// Aborts instead of throwing, so the catch in the entry point cannot swallow a broken rule.
void Check(bool holds) {
    if (!holds) std::abort();
}

// Every slot asked about one index; the answers go nowhere, the sanitizers watch the reads.
void AskEverySlot(kivnet::RowsetMetadata& m, int32_t index) {
    // Starts at 0 so that FieldIdText at the end has a defined argument even if the index is
    // refused and no id is written.
    int32_t id = 0;
    m.GetFieldID(index, id);
    std::string text;
    m.GetFieldCode(index, text);
    m.GetFieldName(index, text);
    m.GetFieldCaption(index, text);
    std::vector<uint8_t> bytes;
    m.GetFieldExtraData(index, bytes);
    m.GetFieldData(index, bytes);
    std::u16string wide;
    m.GetFieldExtraText(index, wide);
    double number = 0;
    m.GetReferenceTableID(index, number);
    m.GetFieldExtraNumber(index, number);
    kiv::TReferenceInfo reference;
    m.GetReferenceInfo(index, reference);
    kiv::TConstraints constraints;
    m.GetConstraints(index, constraints);
    const int32_t answers[] = {m.GetFieldType(index),
                               m.GetFieldSize(index),
                               m.GetFieldMaxLength(index),
                               m.GetFieldFlags(index),
                               m.GetFieldCalcKind(index),
                               m.GetFieldFormatID(index),
                               m.GetStampKind(index),
                               m.GetStampFieldID(index),
                               m.GetAutoValueKind(index),
                               m.GetFieldScale(index),
                               m.GetFieldOption(index),
                               m.HasFieldExtraValue(index),
                               m.GetVariantFieldByKey(index, 1),
                               m.FindVariantValueField(index, 6, 1),
                               m.FindVariantValueField(index, 3, 0),
                               m.NeedsLocalSort(index) ? 1 : 0};
    (void)answers;
    (void)m.FieldIdText(id);
}

// Runs only after ReadStream has returned without throwing, so the rules below bind a metadata
// read to its end and not one left half-read.
void CheckWhole(kivnet::RowsetMetadata& m) {
    const std::vector<kivnet::FieldDescriptor>& fields = m.Fields();
    const int32_t count = m.GetFieldCount();
    Check(count == static_cast<int32_t>(fields.size()));
    const std::vector<kivnet::ColumnLayoutEntry>& layout = m.GetColumnLayout();
    Check(layout.size() == fields.size());
    bool anyClientCalculated = false;
    for (int32_t i = 0; i < count; ++i) {
        const kivnet::FieldDescriptor& f = fields[static_cast<size_t>(i)];
        Check(layout[static_cast<size_t>(i)] == (kivnet::ColumnLayoutEntry{f.id, f.type}));
        if (f.id != -1) {
            // No valid position is negative, so a lookup that leaves this untouched fails the
            // range check below.
            int32_t at = -3;
            m.IndexOfFieldID(f.id, at);
            // Ids may repeat, and then the lookup has to give the last holder. With ids 5, 7, 5
            // the answer 2 passes for both i = 0 and i = 2, while the answer 0 would fail at i =
            // 2.
            Check(at >= i && at < count && fields[static_cast<size_t>(at)].id == f.id);
        }
        // These are positions in the field list, not ids, and a field must not depend on itself.
        for (const int32_t dependent : f.dependent_fields) Check(dependent >= 0 && dependent < count && dependent != i);
        if (f.stamp_kind != 0)
            Check((f.type == 1 || f.type == 2 || f.type == 4 || f.type == 5) && f.calc_kind == 0 &&
                  !f.client_calculated);
        anyClientCalculated |= f.client_calculated;
    }
    // Checked in one direction only: a metadata that reports client calculations must have a field
    // with the flag, but a flagged field without the report is let through.
    Check(!m.HasClientCalculations() || anyClientCalculated);
    for (const kivnet::Relation* relation : m.Relations()) Check(relation != nullptr);
    // Goes past both ends on purpose. With 3 fields the indexes are -1 to 4, of which -1, 3 and 4
    // name no field; with none, all of -1, 0 and 1 are out of range.
    for (int32_t index = -1; index <= count + 1; ++index) AskEverySlot(m, index);
    std::string text;
    m.GetTableName(text);
    m.GetTableTitle(text);
    std::vector<uint8_t> bytes;
    m.GetTableExtraData(bytes);
    (void)m.TableIdText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set up once per process, on the first input. The managers are static because the session is
    // given their addresses, which must stay valid after this lambda returns.
    static const bool started = [] {
        adt::StartStaticObjects();
        static kivtest::HostStrings strings;
        static kivtest::HostWideStrings wide;
        static kivtest::HostArrays arrays;
        adt::SetSessionManagers(&strings, &wide, &arrays);
        return true;
    }();
    (void)started;
    // Inputs above 1,048,576 bytes are skipped, which also keeps the cast to uint32_t below
    // lossless.
    if (size > 1 << 20) return 0;
    adt::MemoryBuffer content;
    content.Assign(data, static_cast<uint32_t>(size));
    auto* metadata = new kivnet::TableMetadata;
    try {
        adt::TaggedBufferReader reader(content);
        metadata->ReadStream(reader);
        CheckWhole(*metadata);
    } catch (const adt::Exception&) {
    }
    // Reached after a full read and after a refused one alike, so neither path leaks the metadata.
    metadata->Release();
    return 0;
}
