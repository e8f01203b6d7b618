// The stored content of build-up nodes written out by hand from the content's layout, item by
// item, with the events table they name: the empty content, a full one (every item, two forms,
// three equipment tables with search methods and on/off values of every kind, movement,
// write-offs, span, detailing) and a small one of another node.
#pragma once

#include <iterator>
#include <string>

#include "SettingsDoubles.h"
#include "StoredBytes.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup::test {

// Node ids shared by the builders below. AddEventsTable registers table 500 and stores a content
// that points at 400, and FullContent refers to the same 500, so a content and its world agree
// only while both use these constants.
constexpr double kFullNode = 900, kSmallNode = 901, kEvents = 500, kDatabase = 400;
constexpr double kEventsDir = 700, kRepairDir = 710, kStopDir = 720;

// Gives just the converted characters, with no terminator and no length of its own; the input ends
// at its first zero character.
inline Bytes Ansi(const char* text) {
    const std::string a = kiv::StringToAnsi(text);
    return Bytes(a.begin(), a.end());
}
// Packs both numbers into the payload of a single item, first a, then b: Words(7002, 11) is one
// value of two integers, not two items.
inline Bytes Words(int32_t a, int32_t b) { return Cat({I32(a), I32(b)}); }
// A path of one step {table, field}.
inline Bytes Step(double table, int32_t field) { return Cat({Item(1), NodeRef(table), Item(2, I32(field))}); }

// The events table: the six calculation fields under their captions (the three directories
// referenced by their field 1), and its content naming its database.
inline void AddEventsTable(SettingsWorld& world) {
    // The field numbers 601 to 606 added here are the ones FullContent stores under item 32, so a
    // number changed in one place must be changed in the other.
    kiv::test::MetadataDouble& t = world.Table(kEvents, "События");
    t.Add(601, "Дата", 4).Identifier = "EVENT_DATE";
    t.Add(602, "Время", 4).Identifier = "EVENT_TIME";
    // The loop runs over a braced list, so the three tuples must deduce to the same type: an
    // integer, a text pointer and a double. A directory given as an integer literal would not
    // compile.
    for (const auto& [id, name, dir] :
         {std::tuple{603, "Событие", kEventsDir}, std::tuple{604, "Вид ремонта", kRepairDir},
          std::tuple{605, "Причина останова", kStopDir}}) {
        kiv::TFieldDescriptor& f = t.Add(id, name, 6);
        f.DirectoryID = dir;
        f.ReferenceFieldID = 1;
    }
    t.Add(606, "Продолжительность события", 5);
    // Replaces whatever content the storage held for node 500. Item 20 has no payload; the
    // reference to node 400 follows it directly.
    world.storage->contents[kEvents] = Cat({Item(1, I32(5)), Item(20), NodeRef(kDatabase)});
}

// The input parameters as the layout tables them: the first count of the fifteen.
inline Bytes InputParameters(size_t count) {
    // The field further holds items that are already encoded and go in unchanged after the
    // caption, because they differ by type: rows of type 4 carry item 3 and then 9 or 14, rows of
    // type 7 a single item 10.
    struct Row {
        int32_t id, type;
        const char* name;
        const char* caption;
        Bytes further;
    };
    // Row order matters, since callers take a prefix, and it is not the order of ids: a count of 3
    // gives 81, 82 and 96, and 83 comes fourth.
    const Row rows[] = {
        {81, 4, "StartDate", "Начало периода", Cat({Item(3, I32(401)), Item(9, I32(4))})},
        {82, 4, "EndDate", "Конец периода", Cat({Item(3, I32(401)), Item(9, I32(1))})},
        {96, 4, "DateDate", "На дату", Cat({Item(3, I32(401)), Item(14)})},
        {83, 7, "ByYear", "Итого по годам", Item(10, I32(1))},
        {84, 7, "ByQuarters", "Итого по кварталам", Item(10, I32(0))},
        {85, 7, "ByMonths", "Итого по месяцам", Item(10, I32(0))},
        {86, 7, "ByDecades", "Итого по декадам", Item(10, I32(0))},
        {87, 7, "ByDays", "Итого по суткам", Item(10, I32(0))},
        {88, 7, "ByLastRepairs", "Итого от последних ремонтов", Item(10, I32(0))},
        {89, 7, "ByOperationStart", "Итого от начала эксплуатации", Item(10, I32(0))},
        {97, 7, "DontShowWhole", "Не показывать итого за период", Item(10, I32(0))},
        {98, 7, "DayBeginning", "Другое начало суток", Item(10, I32(0))},
        {99, 7, "IsTimeEndDate", "Учитывать время конца периода", Item(10, I32(0))},
        {100, 7, "IsIncludeTimeEndDate", "Включительно время конца периода", Item(10, I32(0))},
        {101, 7, "IsDaylightSavingTime", "Учитывать зимнее/летнее время", Item(10, I32(1))},
    };
    Bytes all;
    // A count above the table's size stops at the last row, and 0 gives empty bytes. The name,
    // item 16, is written before the caption, item 2.
    for (size_t i = 0; i < count && i < std::size(rows); ++i) {
        const Row& r = rows[i];
        all = Cat({all, Item(1, Words(r.id, r.type)), Item(16, Ansi(r.name)), Item(2, Ansi(r.caption)), r.further});
    }
    return all;
}
// The count is fixed, so a row appended to the table stays out of FullContent and Defaults until
// this number is raised.
inline Bytes NodeInputParameters() { return InputParameters(15); }

// Indexed by state number less one: state 5 takes the entry at index 4, "Авария".
inline const char* const kEventNames[8] = {"Пуск",   "Ремонт", "Резерв",   "Из резерва",
                                           "Авария", "Осмотр", "Демонтаж", "Простой"};

// All five values share tag 80, so only their position tells them apart; swapping two would still
// give well-formed items with a different meaning.
inline Bytes Column(int32_t fid, int32_t width, const char* name, int32_t type, int32_t kind) {
    return Cat(
        {Item(80, I32(fid)), Item(80, I32(width)), Item(80, Ansi(name)), Item(80, I32(type)), Item(80, I32(kind))});
}

// Nested under two search methods, those of 801 and 821, while the method with field 33 gets an
// empty block instead.
inline const Bytes kSearchParams = Cat({Item(1, I32(4)), Item(2, F64(8.5))});

// Item 1 with a double starts an equipment table, and what follows belongs to it until the next
// one: 800 has two search methods, 810 none, 820 one. Tags count per nesting level, so item 1
// holds an integer inside item 15 and no payload inside item 16. Items are not in tag order; 21
// precedes 2, and 11 precedes 10.
inline Bytes FullExtraParameters() {
    return Cat({
        Item(14, F64(0.25)),
        Item(15),
        Nested(Cat({Item(1, I32(1)), Item(2, F64(31)), Item(1, I32(2)), Item(2, F64(32)), Item(2, F64(33))})),
        Item(1, F64(800)),
        Item(21, I32(9)),
        Item(2),
        Nested(Cat({Item(3, F64(801)), Item(4, I32(2)), Item(6), Nested(kSearchParams)})),
        Item(2),
        Nested(Cat({Item(5, F64(33)), Item(6), Nested({})})),
        Item(7, I32(4)),
        Item(8, I32(15)),
        Item(13),
        Item(9, I32(7)),
        Item(11, F64(45000.5)),
        Item(10, F64(2.5)),
        Item(12, Ansi("Вкл")),
        Item(1, F64(810)),
        Item(1, F64(820)),
        Item(2),
        Nested(Cat({Item(3, F64(821)), Item(6), Nested(kSearchParams)})),
        Item(16),
        Nested(Cat({Item(1), Nested(Cat({Item(2), NodeRef(830), Item(3, I32(5))}))})),
        Item(17),
        Nested(Step(520, 3)),
        Item(18),
        Nested(Step(520, 4)),
        Item(19),
        Nested(Cat(
            {Item(1), NodeRef(840), Item(2, I32(3)), Item(3), Nested(Step(841, 1)), Item(4), Nested(Step(841, 2))})),
        Item(20),
        Nested(Cat({Item(1), NodeRef(850), Item(2, I32(1)), Item(3, I32(2)), Item(4, I32(3))})),
    });
}

// Items 2 to 5 hold 1403, 1404, 1401 and 1402, so the values do not rise with the tags. The block
// in item 7 starts its own numbering from 1.
inline Bytes FullMovement() {
    return Cat({Item(1), NodeRef(860), Item(2, I32(1403)), Item(3, I32(1404)), Item(4, I32(1401)), Item(5, I32(1402)),
                Item(6), NodeRef(861), Item(7),
                Nested(Cat({Item(1), NodeRef(862), Item(2, I32(1501)), Item(3, I32(1502)), Item(4, I32(1503))}))});
}

// Every item of the layout, in its order.
inline Bytes FullContent() {
    // The links carry no key, so the position among the six items 32 tells which calculation field
    // is meant.
    Bytes links;
    for (const int32_t field : {601, 602, 603, 604, 605, 606}) links = Cat({links, Item(32, I32(field))});
    // Each state takes two items 48, the number and then its name.
    Bytes events;
    for (int32_t state = 1; state <= 8; ++state)
        events = Cat({events, Item(48, I32(state)), Item(48, Ansi(kEventNames[state - 1]))});
    // The sequence is not sorted by tag: 124 stands before 122, and 140 comes last, after 144. A
    // form runs from its pair of items 64 to the next pair, so form 1 owns two columns and form 2
    // one. Item 138 carries its step both as payload and in the block after it, whereas 127 has
    // the block alone.
    return Cat({
        Item(16, I32(0)),
        NodeRef(kEvents),
        Item(112, I32(0)),
        NodeRef(501),
        Item(113, I32(0)),
        NodeRef(502),
        Item(114, I32(0)),
        NodeRef(503),
        Item(115, I32(0)),
        NodeRef(504),
        Item(116),
        NodeRef(510),
        Nested(Cat({Item(20, Words(7001, 0)), Item(20, Words(7002, 11))})),
        Item(117),
        NodeRef(511),
        Nested(Item(20, Words(7101, 1))),
        Item(118),
        NodeRef(512),
        Nested(Item(20, Words(7201, 2))),
        Item(124),
        NodeRef(513),
        Nested(Item(20, Words(7301, 0))),
        Item(122),
        NodeRef(514),
        Nested(Item(20, Words(7401, 6))),
        Item(123),
        NodeRef(515),
        Nested(Item(20, Words(7501, 3))),
        Item(125),
        NodeRef(520),
        Item(126, I32(3)),
        Item(127),
        Nested(Step(520, 1)),
        Item(138, Step(520, 2)),
        Nested(Step(520, 2)),
        Item(142, I32(2)),
        links,
        events,
        Item(64, I32(1)),
        Item(64, Ansi("Основная")),
        Column(-22, 150, "Наименование периода", 3, 1),
        Column(-12, 90, "Число часов в работе общее", 5, 1),
        Item(64, I32(2)),
        Item(64, Ansi("Ремонты")),
        Column(-10, 90, "Число часов в ремонте общее", 5, 2),
        Item(153),
        Nested(NodeInputParameters()),
        Item(119),
        Nested(Cat({Item(1), Nested(Step(800, 10))})),
        Item(120),
        Nested(Cat({Item(1), Nested(Step(800, 11)), Item(1), Nested(Cat({Step(800, 12), Step(801, 13)}))})),
        Item(141),
        Nested(Cat({Item(1), Nested(Step(800, 14))})),
        Item(121),
        Nested(Cat({Item(1), Item(2), Nested(Step(800, 15)), Item(3), Nested(Step(800, 16))})),
        Item(144),
        Nested(FullExtraParameters()),
        Item(140),
        Nested(FullMovement()),
    });
}

// A form of one column as the content stores it.
inline Bytes StoredForm(int32_t id, const std::string& name) {
    // Number and name share tag 64, number first, and the column must follow them. The result can
    // be passed to Defaults as its forms.
    return Cat({Item(64, I32(id)), Item(64, Ansi(name.c_str())), Column(-12, 90, "Число часов в работе общее", 5, 1)});
}

// A content of defaults with the forms and the extra parameters given.
inline Bytes Defaults(const Bytes& forms, const Bytes& extra) {
    // Forms are spliced in as they are, while extra gets wrapped here, so callers pass it without
    // Nested. Both callers below begin extra with item 14.
    Bytes content;
    for (const uint8_t tag : {16, 112, 113, 114, 115}) content = Cat({content, Item(tag, I32(0)), NodeRef(0)});
    for (const uint8_t tag : {116, 117, 118, 124, 122, 123})
        content = Cat({content, Item(tag), NodeRef(0), Nested({})});
    // Items 126, 127 and 138, which FullContent writes after 125, are left out, and 142 holds 8
    // instead of 2.
    content = Cat({content, Item(125), NodeRef(0), Item(142, I32(8))});
    // Unset links are still written as six zeros, which keeps the positions; likewise an unnamed
    // state keeps its second item 48, without payload.
    for (int i = 0; i < 6; ++i) content = Cat({content, Item(32, I32(0))});
    for (int32_t state = 1; state <= 8; ++state) content = Cat({content, Item(48, I32(state)), Item(48)});
    // Keeps FullContent's order from the forms on, but without items 141 and 140.
    return Cat({content, forms, Item(153), Nested(NodeInputParameters()), Item(119), Nested({}), Item(120), Nested({}),
                Item(121), Nested({}), Item(144), Nested(extra)});
}

// What a model of defaults stores.
inline Bytes DefaultContent() { return Defaults({}, Item(14, F64(0))); }

// Another node: no events table, one form, one equipment table, nothing else set.
inline Bytes SmallContent() {
    // Form number 7 and table 990 differ from the full node's forms 1 and 2 and tables 800, 810
    // and 820, so values carried over from one node to the other can be told apart.
    return Defaults(Cat({Item(64, I32(7)), Item(64, Ansi("Краткая")), Column(-15, 80, "Период", 4, 1)}),
                    Cat({Item(14, F64(0)), Item(1, F64(990))}));
}

}  // namespace buildup::test
