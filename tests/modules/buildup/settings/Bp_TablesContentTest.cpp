/*
 * Checks, byte for byte, what the content writers put out for the build-up tables and for the
 * source data form. Small helpers build the expected stream from tagged items: text, integers,
 * table fields, then the form's records, labels, panels and grids. The table tests run
 * WriteTableMetadata through Metadata and compare its bytes with a head followed by one block per
 * field. The form test does the same with WriteSourceForm, whose data sources and controls refer
 * to one another by number, so the order of the pieces matters as much as their values. The
 * helpers share no state, and a change in tag order, numbering or text encoding shows up as a
 * mismatch.
 */
#include "modules/buildup/settings/Bp_TablesContent.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../StoredBytes.h"
#include "rtl/tools/text/StringConversions.h"

// The expected bytes are written out here item by item from the content layouts (the fields of
// each table as its description lists them), never taken from the writer.
namespace buildup {
namespace {

using test::Bytes;
using test::Cat;
using test::I32;
using test::Item;
using test::NodeRef;

// The literals here are UTF-8, so the text is converted first and the item holds the converted
// bytes. Comparing with the raw literal would fail for Cyrillic captions.
Bytes Ansi(uint8_t tag, const std::string& text) {
    const std::string a = kiv::StringToAnsi(text);
    return Item(tag, Bytes(a.begin(), a.end()));
}
Bytes Int(uint8_t tag, int32_t v) { return Item(tag, I32(v)); }
Bytes Byte(uint8_t tag, uint8_t v) { return Item(tag, Bytes{v}); }

// The node of a directory table and the id of the field in it that a reference shows; {0, 0}
// stands for no directory.
struct Dir {
    double table;
    int32_t field;
};

// One expected field: the row of its table plus the id and position given to it.
struct FieldRow {
    // The name goes out under tag 13 and the identifier under tag 19. The identifier may be empty,
    // and its item is then still written.
    const char* name;
    const char* identifier;
    int32_t type, size, format;
};

// The order of the items is part of the expectation: id, identifier, column name, type, name,
// size, format. The column name comes from the position and not from the id, so id 33 at position
// 2 gives "F2".
Bytes FieldItems(int32_t id, size_t position, const FieldRow& f, std::optional<Dir> dir = std::nullopt) {
    Bytes b = Cat({Int(10, id), Ansi(19, f.identifier), Ansi(11, "F" + std::to_string(position)), Int(12, f.type),
                   Ansi(13, f.name), Int(14, f.size), Int(21, f.format)});
    // Type 6 is the reference type, and it alone has the extra tail. Without a directory the tail
    // is still there, with zeros in it, so a reader can count on finding it after each reference
    // field.
    if (f.type == 6) {
        const Dir d = dir.value_or(Dir{0, 0});
        b = Cat({b, Item(16), NodeRef(d.table), Int(17, d.field)});
    }
    return b;
}

// The node reference follows an item 20 that has no payload of its own. The name passed in is the
// finished one, such as "T5000", so the test also pins how the writer derives it from the table's
// node.
Bytes Head(const char* name, double database, int32_t kind) {
    return Cat({Item(150), Item(20), NodeRef(database), Int(27, kind), Ansi(23, name)});
}

// N is deduced from the description array, so one helper serves tables of six, thirteen and
// twenty-seven fields. The ids are matched to the fields by position and need one entry per field.
template <size_t N>
Bytes Metadata(double table, double database, int32_t kind, const std::array<kiv::TFieldDescription, N>& fields,
               const std::vector<int32_t>& ids, const TBpTableDirectories& dirs) {
    return test::Written(
        [&](kiv::TTaggedWriter& w) { WriteTableMetadata(w, table, database, kind, fields, ids, dirs); });
}

// IdsFrom(31, 6) gives 31, 32, 33, 34, 35, 36.
std::vector<int32_t> IdsFrom(int32_t first, size_t count) {
    std::vector<int32_t> ids(count);
    for (size_t i = 0; i < count; ++i) ids[i] = first + static_cast<int32_t>(i);
    return ids;
}

// A table of database 400 whose fields take ids from firstId on and whose one reference field, at
// that position, points at the repair directory 710 (its field 2).
Bytes RepairReferencingTable(const char* name, int32_t kind, std::span<const FieldRow> rows, int32_t firstId,
                             size_t referenceAt) {
    // Each pass appends one field to what is there already, so the rows keep their order. A type 6
    // row at another position than referenceAt would get the {0, 0} tail.
    Bytes golden = Head(name, 400, kind);
    for (size_t i = 0; i < rows.size(); ++i)
        golden = Cat({golden, FieldItems(firstId + static_cast<int32_t>(i), i, rows[i],
                                         i == referenceAt ? std::optional<Dir>(Dir{710, 2}) : std::nullopt)});
    return golden;
}

// Rows 2, 3 and 4 are references with three different directories, which makes this the table
// where a mix-up between directories would show.
const FieldRow kEventRows[] = {
    {"Дата", "EventDate", 4, 0, 401},
    {"Время", "EventTime", 4, 0, 404},
    {"Событие", "Event", 6, 0, 0},
    {"Вид ремонта", "Repair", 6, 0, 0},
    {"Причина останова", "StopCause", 6, 0, 0},
    {"Продолжительность события", "EventDuration", 5, 0, 0},
};

// The directories differ in both node and field (700/1, 710/2, 720/3), so a swapped pair or a
// field taken from the wrong directory changes the bytes.
TEST(Bp_TablesContent, EventsTableNamesItsNodeAndColumnsAndPointsEachReferenceAtItsDirectory) {
    const TBpTableDirectories chosen{{700, 1}, {710, 2}, {720, 3}};
    const std::vector<int32_t> ids = IdsFrom(31, 6);
    const Bytes golden = Cat({Head("T12345", 400, 0), FieldItems(31, 0, kEventRows[0]), FieldItems(32, 1, kEventRows[1]),
                              FieldItems(33, 2, kEventRows[2], Dir{700, 1}), FieldItems(34, 3, kEventRows[3], Dir{710, 2}),
                              FieldItems(35, 4, kEventRows[4], Dir{720, 3}), FieldItems(36, 5, kEventRows[5])});
    EXPECT_EQ(Metadata(12345, 400, 0, kiv::InOutFieldsDesc, ids, chosen), golden);
    // Without chosen directories every reference is written with directory 0 and field 0.
    const Bytes none = Cat({Head("T12345", 400, 0), FieldItems(31, 0, kEventRows[0]), FieldItems(32, 1, kEventRows[1]),
                            FieldItems(33, 2, kEventRows[2]), FieldItems(34, 3, kEventRows[3]),
                            FieldItems(35, 4, kEventRows[4]), FieldItems(36, 5, kEventRows[5])});
    EXPECT_EQ(Metadata(12345, 400, 0, kiv::InOutFieldsDesc, ids, {}), none);
    // Guards the two comparisons above: if the helper dropped the directory, both expected streams
    // would be equal and prove nothing about references.
    EXPECT_NE(none, golden);
}

// All three directories are passed in, yet only the first field is a reference, so 700 and 720
// must leave no trace in the stream. The ids run from 801 to 813.
TEST(Bp_TablesContent, SourceTableListsItsThirteenFieldsWithTheRepairDirectoryOnly) {
    const FieldRow rows[] = {
        {"От ремонта", "Repair", 6, 0, 0},
        {"От даты", "StartDate", 4, 0, 401},
        {"Время в работе", "Bldup", 5, 0, 504},
        {"Время в ремонте", "RepairTime", 5, 0, 504},
        {"Время в остановах(не ремонтах)", "ReservTime", 5, 0, 504},
        {"Время вне резерва", "OutOfReservTime", 5, 0, 504},
        {"Число пусков", "StartCount", 1, 0, 0},
        {"Число отключений на ремонт", "RepairStopCount", 1, 0, 0},
        {"Число отключений(не на ремонт)", "ReservStopCount", 1, 0, 0},
        {"Число отключений вне резерва", "OutOfReservStopCount", 1, 0, 0},
        {"Общее число отключений", "WholeStopCount", 1, 0, 0},
        {"Время в аварийных остановах", "FaultTime", 5, 0, 504},
        {"Число аварийных остановов", "FaultCount", 1, 0, 0},
    };
    EXPECT_EQ(Metadata(5000, 400, 0, kiv::SrcDataFieldsDesc, IdsFrom(801, 13), {{700, 1}, {710, 2}, {720, 3}}),
              RepairReferencingTable("T5000", 0, rows, 801, 0));
}

// Apart from "Repair" the identifiers are empty, so this table also shows that an empty identifier
// is written and not replaced. The reference stands at position 14 and therefore has id 1101 + 14
// = 1115 and column name "F14".
TEST(Bp_TablesContent, CalculatedTableIsOfKindTwoWithItsTwentySevenFields) {
    const FieldRow rows[] = {
        {"Наименование периода", "", 3, 100, 0},
        {"Период", "", 4, 8, 0},
        {"Время включения", "", 4, 0, 404},
        {"Время отключения", "", 4, 0, 404},
        {"Число часов в работе общее", "", 5, 0, 0},
        {"Число часов в простое общее", "", 5, 0, 0},
        {"Число часов в ремонте общее", "", 5, 0, 0},
        {"Число часов в остановах(не ремонтах) общее", "", 5, 0, 0},
        {"Число включений общее", "", 1, 0, 0},
        {"Число отключений общее", "", 1, 0, 0},
        {"Число отключений на ремонт общее", "", 1, 0, 0},
        {"Число отключений в останов(не ремонт) общее", "", 1, 0, 0},
        {"Число часов вне резерва общее", "", 5, 0, 0},
        {"Число отключений вне резерва общее", "", 1, 0, 0},
        {"Вид ремонта", "Repair", 6, 0, 0},
        {"Дата окончания ремонта", "", 4, 8, 0},
        {"Число аварийных остановов общее", "", 1, 0, 0},
        {"Число часов в аварийных остановах общее", "", 5, 0, 0},
        {"Число ремонтов общее", "", 1, 0, 0},
        {"Число включений из ремонта общее", "", 1, 0, 0},
        {"Число включений из останова(не ремонта) общее", "", 1, 0, 0},
        {"Число часов непрерывающих событий общее", "", 5, 0, 0},
        {"Число непрерывающих событий общее", "", 1, 0, 0},
        {"Календарное время", "", 5, 0, 0},
        {"Время в демонтаже", "", 5, 0, 0},
        {"Время простоев во вне ремонта общее", "", 5, 0, 0},
        {"Число простоев во вне ремонта общее", "", 1, 0, 0},
    };
    // Ties the row list to the 27 ids asked for below at compile time, so a lost or doubled row is
    // reported as such and not as a long byte mismatch.
    static_assert(std::size(rows) == 27);
    EXPECT_EQ(Metadata(7011, 400, 2, kiv::BuildupDataFields, IdsFrom(1101, 27), {{700, 1}, {710, 2}, {720, 3}}),
              RepairReferencingTable("T7011", 2, rows, 1101, 14));
}

// The lookup is exact: "repair" in lower case finds nothing, just like an empty or unknown
// identifier, and the answer is then {0, 0} and no error.
TEST(Bp_TablesContent, DirectoriesAreChosenByIdentifierAndNamesFollowTheIdAndPosition) {
    const TBpTableDirectories dirs{{700, 1}, {710, 2}, {720, 3}};
    struct Case {
        const char* identifier;
        double table;
        int32_t field;
    };
    for (const Case& c : {Case{"Event", 700, 1}, Case{"Repair", 710, 2}, Case{"StopCause", 720, 3},
                          Case{"repair", 0, 0}, Case{"", 0, 0}, Case{"Name", 0, 0}}) {
        const TBpDirectoryRef d = dirs.For(c.identifier);
        EXPECT_EQ(d.table, c.table) << c.identifier;
        EXPECT_EQ(d.field, c.field) << c.identifier;
    }
    EXPECT_EQ(BpTableName(12345), "T12345");
    // Node ids are doubles, and the name needs every digit. A shortened form such as 1e+15 would
    // be no usable name, and rounding would give 1e15 and 1e15 + 14 the same one.
    EXPECT_EQ(BpTableName(1e15), "T1000000000000000");
    EXPECT_EQ(BpTableName(1e15 + 14), "T1000000000000014");
    EXPECT_EQ(BpTableName(1e17), "T100000000000000000");
    EXPECT_EQ(BpColumnName(0), "F0");
    EXPECT_EQ(BpColumnName(26), "F26");
}

// The form's pieces, written out.
Bytes Record(int32_t kind, int32_t number, int32_t l, int32_t t, int32_t r, int32_t b) {
    // Kind, number and the four edges go into one item, closed by a zero. The number is what the
    // numbering check of the form test rests on.
    return Item(2, Cat({I32(kind), I32(number), I32(l), I32(t), I32(r), I32(b), I32(0)}));
}
// The value is laid out low byte first with a zero high byte, which holds for the small values
// used here (0 to 255).
Bytes Align(int16_t a) { return Item(5, Bytes{static_cast<uint8_t>(a), 0}); }
Bytes End() { return Item(16); }
// Leaves the panel open: item 3 starts its children, and the caller has to add them and then
// End(). LabelOf and GridOf, by contrast, close themselves.
Bytes PanelOpen(int32_t number, int32_t l, int32_t t, int32_t r, int32_t b, int16_t align) {
    return Cat({Record(7, number, l, t, r, b), Byte(47, 0), Align(align), Item(3)});
}
Bytes LabelOf(int32_t number, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption) {
    return Cat({Record(1, number, l, t, r, b), Ansi(15, caption), Item(40), End()});
}
// The source is a number from the form's data model, not a table node. A reference column names
// the directory's source and field, other columns the grid's own.
struct GridColumn {
    const char* name;
    int32_t source, field, format;
};
// The column count precedes the columns and is taken from the list, so the two can't disagree. The
// alignment comes after the columns, while a panel has it before its children.
Bytes GridOf(int32_t number, int32_t l, int32_t t, int32_t r, int32_t b, int16_t align, int32_t source,
             const std::vector<GridColumn>& columns) {
    Bytes g = Cat({Record(11, number, l, t, r, b), Item(42), Int(50, source),
                   Int(41, static_cast<int32_t>(columns.size()))});
    for (const GridColumn& c : columns)
        g = Cat({g, Item(44), Ansi(46, c.name), Int(50, c.source), Int(51, c.field), Int(58, c.format),
                 Byte(52, 1), Item(45)});
    return Cat({g, Align(align), End()});
}

// referenceField is set for type 6 fields: it is the directory's field to show in place of the
// stored reference.
kiv::TFieldDescriptor Field(int32_t id, const char* name, const char* identifier, int32_t type, int32_t format,
                            int32_t referenceField = 0) {
    kiv::TFieldDescriptor f;
    f.ID = id;
    f.Name = name;
    f.Identifier = identifier;
    f.DataType = type;
    f.Format = format;
    f.ReferenceFieldID = referenceField;
    return f;
}

// Six pixels a character.
int32_t SixPerCharacter(std::string_view text) {
    // Counts characters and not bytes. "Дата исходной наработки" has 23 characters but 44 bytes in
    // UTF-8; measured in bytes the caption would be 264 pixels wide instead of 138.
    return 6 * static_cast<int32_t>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size());
}

// The expected stream is put together in the order of writing: properties, data model, then the
// controls from top to bottom.
TEST(Bp_TablesContent, SourceFormHoldsItsDatamodelAndComponentsNumberedFromZeroWithoutGaps) {
    TBpSourceFormTables t;
    t.date = {1001,
              {Field(701, "Дата исходной наработки", "IntrDate", 4, 401),
               Field(702, "Наследовать исходные данные от оборудования", "Inheritance", 7, 0),
               Field(703, "Заметка", "Note", 8, 0)}};  // a type that gets no control
    // The ids skip 802 on purpose of the check: the grid column must carry the field's own id 803,
    // not one counted from the position.
    t.source = {1002, {Field(801, "От ремонта", "Repair", 6, 0, 201), Field(803, "Время в работе", "Bldup", 5, 504)}};
    t.repair = {1003, {Field(901, "Вид ремонта", "Repair", 6, 0, 201), Field(903, "Число остановов", "StopCount", 1, 0)}};
    t.stopCause = {1004, {Field(1001, "Причина останова", "StopCause", 6, 0, 301)}};
    t.repairDirectory = 17002;
    t.stopCauseDirectory = 17003;
    // These three fields join each table to its directory and come back as the items 70 of the
    // sources 5, 6 and 7.
    t.sourceRepairField = 801;
    t.repairRepairField = 901;
    t.stopCauseStopCauseField = 1001;

    // A tag has its meaning only in its place: 41 holds a pair of numbers in these properties but
    // the column count in a grid, and 42 likewise occurs in both.
    const Bytes properties = Cat({Item(41, Cat({I32(600), I32(400)})), Byte(42, 0), Int(44, 0), Int(45, 0), Byte(47, 1)});
    const auto source = [](int32_t n, const char* name, double table, int32_t flag) {
        return Cat({Int(1, n), Ansi(5, name), NodeRef(table), Int(21, flag)});
    };
    // Item 2 holds the number of the source that the next one depends on, or -1 for none: 2 hangs
    // on 1, then 3 and 4 on 2. The directories 5, 6 and 7 hang on 2, 3 and 4 and add the joining
    // field. Both repair grids use node 17002, but through two separate sources, since each is
    // joined to another table.
    const Bytes datamodel = Cat({Item(150), Int(3, 1), Int(2, -1), Int(1, -1), Int(50, 2), Int(3, 2), Int(2, -1),
                                 source(1, "Таблица1", 1001, 0), Int(3, 2), Int(2, 1),
                                 source(2, "Таблица2", 1002, 1), Int(3, 2), Int(2, 2),
                                 source(3, "Таблица3", 1003, 1), Int(3, 2), Int(2, 2),
                                 source(4, "Таблица4", 1004, 1), Int(3, 4), Int(2, 2),
                                 source(5, "СправочникРемонтов1", 17002, 0), Int(70, 801), Int(3, 4), Int(2, 3),
                                 source(6, "СправочникРемонтов2", 17002, 0), Int(70, 901), Int(3, 4), Int(2, 4),
                                 source(7, "СправочникПричинОстанова", 17003, 0), Int(70, 1001)});
    // The date row: the caption (23 characters: 138 pixels) from left 3, its edit field 10 to 100
    // beyond it, then the check box (43 characters + 20) 110 beyond the caption, down to top + 20.
    const Bytes datePanel = Cat({
        PanelOpen(3, 0, 0, 10, 25, 1),
        LabelOf(0, 3, 3, 141, 10, "Дата исходной наработки"),
        Record(2, 1, 151, 1, 241, 10), Item(58), Item(44), Item(50), Int(54, 1), Int(55, 701), Int(56, 401), End(),
        Record(4, 2, 251, 3, 529, 21), Ansi(15, "Наследовать исходные данные от оборудования"), Int(46, 1),
        Int(47, 702), End(),
        End(),
    });
    // The first field is a reference, so its column reads field 201 of source 5, the directory.
    // The second reads its own field 803 from source 2.
    const Bytes sourceGrid = GridOf(4, 0, 60, 10, 240, 1, 2, {{"От ремонта", 5, 201, 0}, {"Время в работе", 2, 803, 504}});
    // Children are numbered before the panel that holds them, though the panel's record is written
    // first: label 5, inner panel 6, grid 7, outer panel 8. The writer must therefore know the
    // children's numbers before it writes the outer record.
    const Bytes repairPanel = Cat({
        PanelOpen(8, 0, 250, 300, 260, 3),
        PanelOpen(6, 0, 0, 10, 18, 1), LabelOf(5, 3, 1, 10, 0, "Расшифровка по видам ремонта:"), End(),
        GridOf(7, 0, 0, 10, 18, 5, 3, {{"Вид ремонта", 6, 201, 0}, {"Число остановов", 3, 903, 0}}),
        End(),
    });
    // Continues the numbering at 9, so the form uses 0 to 12 without a gap. The skipped field
    // "Note" takes no number either.
    const Bytes stopPanel = Cat({
        PanelOpen(12, 0, 250, 310, 260, 5),
        PanelOpen(10, 0, 0, 10, 18, 1), LabelOf(9, 3, 1, 10, 0, "Расшифровка по причинам останова:"), End(),
        GridOf(11, 0, 0, 10, 18, 5, 4, {{"Причина останова", 7, 301, 0}}),
        End(),
    });
    // Properties and data model are streams of their own, embedded as nested blocks; the controls
    // follow item 3 directly.
    const Bytes golden = Cat({Item(150), Byte(42, 0), Item(4), test::Nested(properties), Item(152),
                              test::Nested(datamodel), Item(3), datePanel, sourceGrid, repairPanel, stopPanel});
    EXPECT_EQ(test::Written([&](kiv::TTaggedWriter& w) { WriteSourceForm(w, t, SixPerCharacter); }), golden);

    // The initial content of a form is its name alone, with no opening item 150 before it.
    EXPECT_EQ(test::Written([](kiv::TTaggedWriter& w) { WriteInitialFormContent(w, kBpSourceFormName); }),
              Ansi(4, "Исходные данные по наработке (форма)"));
}

}  // namespace
}  // namespace buildup
