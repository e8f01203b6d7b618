/*
 * Writes the tagged content that describes a table with its fields, and a complete form with its
 * data model and controls. For the form, WriteSourceForm builds a tree of TComponent values,
 * Number gives each a number, and Write then emits the tree. The controls refer to data sources by
 * the plain numbers that WriteDatamodel gives out, so the two must agree. The meaning of a tag
 * depends on where it stands, as the same number recurs in different places, so the order of the
 * Put calls is part of the format.
 */
#include "modules/buildup/settings/Bp_TablesContent.h"

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {

namespace {

constexpr int32_t kReferenceType = 6;
constexpr int32_t kBooleanType = 7;

void PutAnsiText(kiv::TTaggedWriter& writer, kiv::TBinTag tag, std::string_view text) {
    writer.PutAnsi(tag, kiv::StringToAnsi(text));
}
void PutZeroByte(kiv::TTaggedWriter& writer, kiv::TBinTag tag) {
    const uint8_t zero = 0;
    writer.PutRaw(tag, &zero, 1);
}

// Form component kinds and alignments.
enum : int32_t { kLabel = 1, kEdit = 2, kCheckBox = 4, kPanel = 7, kGrid = 11 };
// kNoAlign stays in memory only: Write emits the alignment just for panels and grids, which are
// made with one of the other values.
enum : int16_t { kNoAlign = -1, kAlignTop = 1, kAlignLeft = 3, kAlignClient = 5 };

struct TBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A component as it is made: numbered once all of it is made, written afterwards.
struct TComponent {
    int32_t kind = 0;
    TBox box;
    int16_t align = kNoAlign;
    // Runs in Write, long after the function that made the component has returned, so whatever it
    // captures must be a copy or outlive the writing.
    std::function<void(kiv::TTaggedWriter&)> properties;
    std::vector<TComponent> children;
    // Stays 0 until Number has run, and 0 is also a valid number, so writing too early would go
    // unnoticed.
    int32_t number = 0;
};

TComponent Make(int32_t kind, TBox box, int16_t align, std::function<void(kiv::TTaggedWriter&)> properties,
                std::vector<TComponent> children = {}) {
    TComponent c;
    c.kind = kind;
    c.box = box;
    c.align = align;
    c.properties = std::move(properties);
    c.children = std::move(children);
    return c;
}

// A container takes its number after its children's, as it is made after them.
void Number(TComponent& c, int32_t& next) {
    // For a detail panel starting at 0, the caption label gets 0, the caption panel 1, the grid 2
    // and the detail panel itself 3.
    for (TComponent& child : c.children) Number(child, next);
    c.number = next++;
}

void Write(kiv::TTaggedWriter& writer, const TComponent& c) {
    // Goes out as one raw block of seven 32-bit values, 28 bytes, so the order and width of the
    // elements are part of the format.
    const int32_t record[7] = {c.kind, c.number, c.box.left, c.box.top, c.box.right, c.box.bottom, 0};
    writer.PutRaw(2, record, sizeof record);
    c.properties(writer);
    // The length 2 is the size of the int16_t align; the two must change together.
    if (c.kind == kPanel || c.kind == kGrid) writer.PutRaw(5, &c.align, 2);
    if (c.kind == kPanel) {
        // Tag 3 is written for a panel without children too. Children of any other kind of
        // component would be numbered but not written.
        writer.PutEmpty(3);
        for (const TComponent& child : c.children) Write(writer, child);
    }
    writer.PutEmpty(16);
}

TComponent Panel(int16_t align, TBox box, std::vector<TComponent> children) {
    return Make(kPanel, box, align, [](kiv::TTaggedWriter& w) { PutZeroByte(w, 47); }, std::move(children));
}

TComponent Label(TBox box, std::string caption) {
    // The caption is moved into the lambda, which then owns the text until Write calls it.
    return Make(kLabel, box, kNoAlign, [caption = std::move(caption)](kiv::TTaggedWriter& w) {
                PutAnsiText(w, 15, caption);
                w.PutEmpty(40);
            });
}

TComponent Edit(TBox box, int32_t source, const kiv::TFieldDescriptor& field) {
    // Copies the id and format out of the descriptor, so the field itself need not outlive this
    // call.
    return Make(kEdit, box, kNoAlign, [source, id = field.ID, format = field.Format](kiv::TTaggedWriter& w) {
                w.PutEmpty(58);
                w.PutEmpty(44);
                w.PutEmpty(50);
                w.PutInt(54, source);
                w.PutInt(55, id);
                // Format 0 is left out here, while a grid column writes its format even when it is
                // 0.
                if (format != 0) w.PutInt(56, format);
            });
}

TComponent CheckBox(TBox box, int32_t source, const kiv::TFieldDescriptor& field) {
    return Make(kCheckBox, box, kNoAlign, [source, id = field.ID, name = field.Name](kiv::TTaggedWriter& w) {
                PutAnsiText(w, 15, name);
                w.PutInt(46, source);
                w.PutInt(47, id);
            });
}

// A reference field shows the directory's field through the directory's data source.
TComponent Grid(int16_t align, TBox box, int32_t source, int32_t directorySource, const TBpFormTable& table) {
    // The table is captured by reference and must live until the grid is written. WriteSourceForm
    // meets this, as its tables belong to the caller and the tree is gone when it returns.
    return Make(kGrid, box, align, [source, directorySource, &table](kiv::TTaggedWriter& w) {
                w.PutEmpty(42);
                w.PutInt(50, source);
                // The column count goes ahead of the columns, so the loop must write one group for
                // every field and skip none.
                w.PutInt(41, static_cast<int32_t>(table.fields.size()));
                for (const kiv::TFieldDescriptor& f : table.fields) {
                    const bool reference = f.DataType == kReferenceType;
                    w.PutEmpty(44);
                    PutAnsiText(w, 46, f.Name);
                    // In a grid with source 3 and directory source 6, a reference field writes 6
                    // with its ReferenceFieldID, and any other field writes 3 with its own ID.
                    w.PutInt(50, reference ? directorySource : source);
                    w.PutInt(51, reference ? f.ReferenceFieldID : f.ID);
                    w.PutInt(58, f.Format);
                    w.PutBool(52, true);
                    w.PutEmpty(45);
                }
            });
}

// The date table's controls in a row: a caption and an edit field for a value, a check box for a
// flag; fields of other types get none.
std::vector<TComponent> DateControls(const TBpFormTable& table, const TBpTextWidth& textWidth) {
    std::vector<TComponent> controls;
    int32_t left = 3;
    const int32_t top = 1;
    int32_t bottom = 10;
    for (const kiv::TFieldDescriptor& f : table.fields) {
        if (f.DataType >= 1 && f.DataType <= 5) {
            // With left at 3 and a name 50 wide, the label spans 3 to 53, the edit field 63 to
            // 153, and the next control starts at 163.
            const int32_t right = left + textWidth(f.Name);
            controls.push_back(Label({left, top + 2, right, bottom}, f.Name));
            controls.push_back(Edit({right + 10, top, right + 100, bottom}, 1, f));
            left = right + 110;
        } else if (f.DataType == kBooleanType) {
            // The extra 20 widens the box beyond its caption: from left 163 a name 50 wide ends at
            // 233, and the next control starts at 243.
            const int32_t right = left + textWidth(f.Name) + 20;
            controls.push_back(CheckBox({left, top + 2, right, top + 20}, 1, f));
            left = right + 10;
            bottom = top + 20;
        }
    }
    return controls;
}

// A detail panel: its caption on top and the grid below.
TComponent DetailPanel(int16_t align, TBox box, const char* caption, int32_t source, int32_t directorySource,
                       const TBpFormTable& table) {
    std::vector<TComponent> children;
    children.push_back(Panel(kAlignTop, {0, 0, 10, 18}, {}));
    // The label must be added while the caption panel is still the last child; after the next
    // push, back() is the grid.
    children.back().children.push_back(Label({3, 1, 10, 0}, caption));
    children.push_back(Grid(kAlignClient, {0, 0, 10, 18}, source, directorySource, table));
    return Panel(align, box, std::move(children));
}

// Numbers the sources 1 to 7: the date table, the three detail tables, then a directory source for
// each detail table. WriteSourceForm relies on this, pairing 2 with 5, 3 with 6 and 4 with 7 in
// its grids, and DateControls uses 1. A renumbering here has to be repeated there.
void WriteDatamodel(kiv::TTaggedWriter& w, const TBpSourceFormTables& t) {
    w.PutKivoraMTDSignature();
    w.PutInt(3, 1);
    w.PutInt(2, -1);
    w.PutInt(1, -1);
    w.PutInt(50, 2);
    w.PutInt(3, 2);
    w.PutInt(2, -1);
    const auto source = [&w](int32_t number, const char* name, double table, int32_t flag) {
        w.PutInt(1, number);
        PutAnsiText(w, 5, name);
        w.PutNodeRef(table);
        w.PutInt(21, flag);
    };
    const auto then = [&w](int32_t three, int32_t two) {
        w.PutInt(3, three);
        w.PutInt(2, two);
    };
    source(1, "Таблица1", t.date.id, 0);
    then(2, 1);
    source(2, "Таблица2", t.source.id, 1);
    then(2, 2);
    source(3, "Таблица3", t.repair.id, 1);
    then(2, 2);
    source(4, "Таблица4", t.stopCause.id, 1);
    then(4, 2);
    // Sources 5 and 6 read the same directory but stay separate, because each is tied through tag
    // 70 to the repair field of a different table.
    source(5, "СправочникРемонтов1", t.repairDirectory, 0);
    w.PutInt(70, t.sourceRepairField);
    then(4, 3);
    source(6, "СправочникРемонтов2", t.repairDirectory, 0);
    w.PutInt(70, t.repairRepairField);
    then(4, 4);
    source(7, "СправочникПричинОстанова", t.stopCauseDirectory, 0);
    w.PutInt(70, t.stopCauseStopCauseField);
}

}  // namespace

TBpDirectoryRef TBpTableDirectories::For(std::string_view identifier) const {
    if (identifier == "Event") return events;
    if (identifier == "Repair") return repair;
    if (identifier == "StopCause") return stopCause;
    // An unknown identifier yields a default reference. WriteFieldMetadata looks at it only for
    // reference fields, so for other types it has no effect.
    return {};
}

// Without decimals whatever the id's size: the server's own ids start at 10^15, beyond FormatID's
// fixed notation.
std::string BpTableName(double tableId) { return "T" + kiv::FormatWholeID(tableId); }

// Positions count from 0, so the first field is F0. WriteTableMetadata passes the index in its
// span, so reordering the fields renames their columns.
std::string BpColumnName(size_t position) { return "F" + std::to_string(position); }

void WriteFieldMetadata(kiv::TTaggedWriter& writer, int32_t fieldId, const TBpDirectoryRef& directory,
                        const kiv::TFieldDescription& description, std::string_view column) {
    writer.PutInt(10, fieldId);
    writer.PutString(19, description.FIdentifier);
    writer.PutString(11, column);
    writer.PutInt(12, description.FType);
    writer.PutString(13, description.FName);
    writer.PutInt(14, description.FSize);
    writer.PutInt(21, description.FFormat);
    if (description.FType == kReferenceType) {
        writer.PutEmpty(16);
        writer.PutNodeRef(directory.table);
        writer.PutInt(17, directory.field);
    }
}

void WriteTableMetadata(kiv::TTaggedWriter& writer, double tableId, double databaseId, int32_t kind,
                        std::span<const kiv::TFieldDescription> fields, std::span<const int32_t> fieldIds,
                        const TBpTableDirectories& directories) {
    // The loop takes both spans at the same index and runs to the length of the first, so a
    // shorter id span would be read past its end.
    KIV_ASSERT(fields.size() == fieldIds.size());
    writer.PutKivoraMTDSignature();
    writer.PutEmpty(20);
    writer.PutNodeRef(databaseId);
    writer.PutInt(27, kind);
    writer.PutAnsi(23, BpTableName(tableId));
    for (size_t i = 0; i < fields.size(); ++i)
        WriteFieldMetadata(writer, fieldIds[i], directories.For(fields[i].FIdentifier), fields[i], BpColumnName(i));
}

void WriteInitialFormContent(kiv::TTaggedWriter& writer, std::string_view name) { PutAnsiText(writer, 4, name); }

void WriteSourceForm(kiv::TTaggedWriter& writer, const TBpSourceFormTables& tables, const TBpTextWidth& textWidth) {
    writer.PutKivoraMTDSignature();
    PutZeroByte(writer, 42);

    // Built in a writer of its own, then placed as one stream behind tag 4; it has to be complete
    // before PutStream. The data model below is nested the same way.
    kiv::TMemoryTaggedWriter properties;
    const int32_t size[2] = {600, 400};
    properties.PutRaw(41, size, sizeof size);
    PutZeroByte(properties, 42);
    properties.PutInt(44, 0);
    properties.PutInt(45, 0);
    properties.PutBool(47, true);
    writer.PutEmpty(4);
    writer.PutStream(properties);

    kiv::TMemoryTaggedWriter datamodel;
    WriteDatamodel(datamodel, tables);
    writer.PutTagDatamodel();
    writer.PutStream(datamodel);

    // The order here decides both the numbers and the order of writing.
    std::vector<TComponent> top;
    top.push_back(Panel(kAlignTop, {0, 0, 10, 25}, DateControls(tables.date, textWidth)));
    top.push_back(Grid(kAlignTop, {0, 60, 10, 240}, 2, 5, tables.source));
    top.push_back(DetailPanel(kAlignLeft, {0, 250, 300, 260}, "Расшифровка по видам ремонта:", 3, 6, tables.repair));
    top.push_back(
        DetailPanel(kAlignClient, {0, 250, 310, 260}, "Расшифровка по причинам останова:", 4, 7, tables.stopCause));
    // One counter runs through the whole form, so no number repeats. If the date panel has no
    // controls it gets 0, the source grid 1, and the two detail panels 5 and 9.
    int32_t next = 0;
    for (TComponent& c : top) Number(c, next);
    writer.PutEmpty(3);
    // A second pass is needed because a panel is written before its children but numbered after
    // them.
    for (const TComponent& c : top) Write(writer, c);
}

}  // namespace buildup
