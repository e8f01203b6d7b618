// The stored settings of kva's build-up demo node "Наработка оборудования" written out by hand,
// item by item: the run over tables in memory loads them, and the settings' suite against kva
// holds kva's content to them.
#pragma once

#include <tuple>
#include <utility>

#include "NodeContent.h"

namespace buildup::test {

inline constexpr double kDemoInOut = 17006, kDemoDates = 17007, kDemoSources = 17008, kDemoRepairSources = 17009,
                        kDemoStopSources = 17010, kDemoResults = 17011, kDemoRepairResults = 17012,
                        kDemoStopResults = 17013, kDemoEquipment = 17004;

// Its tables, the event fields and the events linked by name, the form "Основная", the input
// parameters, the equipment's insertion date, factor, ban and last repair fields, and no extra
// parameters.
inline Bytes DemoPlainContent() {
    Bytes content;
    for (const auto& [tag, table] :
         {std::pair{16, kDemoInOut}, std::pair{112, kDemoDates}, std::pair{113, kDemoSources},
          std::pair{114, kDemoRepairSources}, std::pair{115, kDemoStopSources}})
        content = Cat({content, Item(static_cast<uint8_t>(tag), I32(0)), NodeRef(table)});
    for (const auto& [tag, table, first, count] :
         {std::tuple{116, kDemoResults, 1101, 27}, std::tuple{117, kDemoRepairResults, 1201, 5},
          std::tuple{118, kDemoStopResults, 1301, 3}}) {
        Bytes map;
        for (int32_t i = 0; i < count; ++i) map = Cat({map, Item(20, Words(first + i, i))});
        content = Cat({content, Item(static_cast<uint8_t>(tag)), NodeRef(table), Nested(map)});
    }
    for (const uint8_t tag : {124, 122, 123}) content = Cat({content, Item(tag), NodeRef(0), Nested({})});
    content = Cat({content, Item(125), NodeRef(0), Item(142, I32(8))});
    for (const int32_t field : {601, 602, 603, 604, 605, 606}) content = Cat({content, Item(32, I32(field))});
    const char* const names[8] = {"Включение",         "В ремонт", "В резерв", "Вне резерва",
                                  "Аварийный останов", "Осмотр",   "Демонтаж", "Простой вне ремонта"};
    for (int32_t state = 1; state <= 8; ++state)
        content = Cat({content, Item(48, I32(state)), Item(48, Ansi(names[state - 1]))});
    content =
        Cat({content, Item(64, I32(1)), Item(64, Ansi("Основная")), Column(-22, 150, "Наименование периода", 3, 1),
             Column(-15, 80, "Период", 4, 1), Column(-14, 80, "Время включения", 3, 2),
             Column(-13, 80, "Время отключения", 3, 2), Column(-12, 90, "Число часов в работе общее", 5, 1),
             Column(-10, 90, "Число часов в ремонте общее", 5, 1),
             Column(-9, 90, "Число часов останове(не ремонте) общее", 5, 1),
             Column(-8, 70, "Число включений общее", 1, 1), Column(-7, 70, "Число отключений общее", 1, 1),
             Column(-23, 90, "Число часов в аварийных остановах общее", 5, 1)});
    const auto paths = [](int32_t field) { return Nested(Cat({Item(1), Nested(Step(kDemoEquipment, field))})); };
    return Cat(
        {content, Item(153), Nested(NodeInputParameters()), Item(119), paths(402), Item(120), paths(403), Item(141),
         paths(404), Item(121),
         Nested(Cat({Item(1), Item(2), Nested(Step(kDemoEquipment, 407)), Item(3), Nested(Step(kDemoEquipment, 408))})),
         Item(144), Nested(Item(14, F64(0)))});
}

}  // namespace buildup::test
