/*
 * Constant tables describe the columns of operating-time reports and forms: a caption, a numeric
 * type and, where given, an identifier, a size and a format. Two small helpers build nearly all
 * the rows. One table is addressed by negative ids through a lookup function, and the id lists
 * further down pick subsets of it. The other tables are addressed by position or by the
 * identifiers in their rows, so the order of rows matters as much as their content.
 */
#include "rtl/intf/tags/Bp_consts.h"

namespace kiv {

namespace {

// A caption, a type and a size; no identifier, no format.
TFieldDescription F(const char* name, int32_t type, int32_t size = 0) { return {type, name, {}, size, 0}; }
// A described field with its identifier and format.
TFieldDescription D(const char* name, int32_t type, const char* ident, int32_t format = 0) {
    // The size is fixed at 0 here, just as F fixes the format at 0. A row that needs a format but
    // no identifier fits neither helper and is written as a braced TFieldDescription.
    return {type, name, ident, 0, format};
}

}  // namespace

// A row's id is its index minus the count. With the 43 rows here, the first is -43 and the last is
// -1. A new row therefore belongs at the top, with the count raised by one: it becomes -44 and the
// existing ids keep their meaning. Appended at the end, it would take -1 and shift every older row
// down by one, silently changing what the id lists below select.
const std::array<TFieldDescription, kBldupConstFieldCount> ABldupConstFields = {
    F("Время простоев во вне ремонта общее", 5),
    F("Число простоев во вне ремонта общее", 1),
    F("Время в демонтаже", 5),
    F("Календарное время", 5),
    F("Число ремонтов общее", 1),
    F("Число ремонов по видам", 1),
    F("Число включений из ремонта общее", 1),
    F("Число включений из ремонта по видам", 1),
    F("Число включений из останова(не ремонта) общее", 1),
    F("Число часов непрерывающих событий общее", 5),
    F("Число часов непрерывающих событий по видам", 5),
    F("Число часов непрерывающих ремонт событий", 5),
    F("Число часов непрерывающих ремонт событий по видам ремонта", 5),
    F("Число часов непрерывающих останов(не ремонт) событий", 5),
    F("Число непрерывающих событий общее", 1),
    F("Число непрерывающих событий по видам", 1),
    F("Число непрерывающих ремонт событий", 1),
    F("Число непрерывающих ремонт событий по видам ремонта", 1),
    F("Число непрерывающих останов(не ремонт) событий", 1),
    F("Число аварийных остановов общее", 1),
    F("Число часов в аварийных остановах общее", 5),
    F("Наименование периода", 3, 100),
    F("Число часов вне резерва общее", 5),
    F("Число отключений вне резерва общее", 1),
    F("Причина", 3, 100),
    F("Вид ремонта", 6),
    F("Детализация по причинам отключений", 3),
    F("Детализация по видам ремонтов", 3),
    F("Период", 4, 8),
    F("Время включения", 3, 20),
    F("Время отключения", 3, 20),
    F("Число часов в работе общее", 5),
    F("Число часов в простое общее", 5),
    F("Число часов в ремонте общее", 5),
    F("Число часов останове(не ремонте) общее", 5),
    F("Число включений общее", 1),
    F("Число отключений общее", 1),
    F("Число отключений на ремонт общее", 1),
    F("Число отключений в останов(не ремонт) общее", 1),
    F("Число часов в ремонте по видам", 5),
    F("Число отключений на ремонт по видам", 1),
    F("Число часов в простое по причинам", 5),
    F("Число отключений в простой по причинам", 1),
};

// Turns a negative id into a pointer to its row. The row lives in the static table, so the caller
// must neither free nor change it.
PFieldDescription BldupConstField(int32_t id) {
    // Zero, positive ids and ids below the table's range give nullptr, so callers have to test the
    // result.
    if (id < -kBldupConstFieldCount || id > -1) return nullptr;
    // The check above keeps the sum between 0 and count - 1, so the cast to an unsigned index
    // cannot wrap. With 43 rows, -4 gives index 39, the repair hours by kind.
    return &ABldupConstFields[static_cast<size_t>(id + kBldupConstFieldCount)];
}

// The order is deliberate, not numeric: -23 (emergency stop hours) follows the other hour totals,
// and -24 (emergency stop count) follows the stop counts. Nine ids are left out: -41, -40 and -22
// to -16.
const std::array<int32_t, 34> BuidlupFormFieldList = {-15, -14, -13, -12, -11, -10, -9,  -23, -8,  -7,  -6,  -5,
                                                      -24, -4,  -3,  -2,  -1,  -39, -38, -37, -36, -35, -34, -31,
                                                      -29, -26, -33, -32, -30, -28, -27, -25, -43, -42};
// These resolve to indexes 39, 40, 5 and 7: hours, stops, repairs and starts after repair, each by
// repair kind.
const std::array<int32_t, 4> cfiRepairDetail = {-4, -3, -38, -36};
// Indexes 12 and 17, the hours and the number of events that do not interrupt a repair, by repair
// kind.
const std::array<int32_t, 2> cfiNIRepairDetail = {-31, -26};
// Three hour fields come first, then the three matching counts in the same order.
const std::array<int32_t, 6> cfiNIDetail = {-33, -32, -30, -28, -27, -25};

// Date and time share type 4 and differ only in their format.
const std::array<TFieldDescription, 6> InOutFieldsDesc = {
    D("Дата", 4, "EventDate", kBpFormatDate),
    D("Время", 4, "EventTime", kBpFormatTime),
    D("Событие", 6, "Event"),
    D("Вид ремонта", 6, "Repair"),
    D("Причина останова", 6, "StopCause"),
    D("Продолжительность события", 5, "EventDuration"),
};

const std::array<TFieldDescription, 2> DateDataFieldsDesc = {
    D("Дата исходной наработки", 4, "IntrDate", kBpFormatDate),
    D("Наследовать исходные данные от оборудования", 7, "Inheritance"),
};

// The array size is written out, so a new row needs a larger number. Lowering the number of rows
// without lowering the size still compiles and leaves blank descriptions at the end.
const std::array<TFieldDescription, 13> SrcDataFieldsDesc = {
    D("От ремонта", 6, "Repair"),
    D("От даты", 4, "StartDate", kBpFormatDate),
    D("Время в работе", 5, "Bldup", kBpFormatDuration),
    D("Время в ремонте", 5, "RepairTime", kBpFormatDuration),
    D("Время в остановах(не ремонтах)", 5, "ReservTime", kBpFormatDuration),
    D("Время вне резерва", 5, "OutOfReservTime", kBpFormatDuration),
    D("Число пусков", 1, "StartCount"),
    D("Число отключений на ремонт", 1, "RepairStopCount"),
    D("Число отключений(не на ремонт)", 1, "ReservStopCount"),
    D("Число отключений вне резерва", 1, "OutOfReservStopCount"),
    D("Общее число отключений", 1, "WholeStopCount"),
    D("Время в аварийных остановах", 5, "FaultTime", kBpFormatDuration),
    D("Число аварийных остановов", 1, "FaultCount"),
};

const std::array<TFieldDescription, 3> RepairDataFieldsDesc = {
    D("Вид ремонта", 6, "Repair"),
    D("Время в ремонте", 5, "RepairTime", kBpFormatDuration),
    D("Число остановов", 1, "StopCount"),
};

// Identifiers are unique only within a table: StopCount also occurs in RepairDataFieldsDesc, so a
// lookup by identifier must know its table.
const std::array<TFieldDescription, 3> StopCauseDataFieldsDesc = {
    D("Причина останова", 6, "StopCause"),
    D("Время в простое", 5, "StopTime", kBpFormatDuration),
    D("Число остановов", 1, "StopCount"),
};

// The switch-on and switch-off times are type 4 with a time format here, but type 3 with size 20
// in ABldupConstFields, so the two descriptions are not interchangeable despite equal captions.
const std::array<TFieldDescription, 27> BuildupDataFields = {
    F("Наименование периода", 3, 100),
    F("Период", 4, 8),
    TFieldDescription{4, "Время включения", {}, 0, kBpFormatTime},
    TFieldDescription{4, "Время отключения", {}, 0, kBpFormatTime},
    F("Число часов в работе общее", 5),
    F("Число часов в простое общее", 5),
    F("Число часов в ремонте общее", 5),
    F("Число часов в остановах(не ремонтах) общее", 5),
    F("Число включений общее", 1),
    F("Число отключений общее", 1),
    F("Число отключений на ремонт общее", 1),
    F("Число отключений в останов(не ремонт) общее", 1),
    F("Число часов вне резерва общее", 5),
    F("Число отключений вне резерва общее", 1),
    D("Вид ремонта", 6, "Repair"),
    F("Дата окончания ремонта", 4, 8),
    F("Число аварийных остановов общее", 1),
    F("Число часов в аварийных остановах общее", 5),
    F("Число ремонтов общее", 1),
    F("Число включений из ремонта общее", 1),
    F("Число включений из останова(не ремонта) общее", 1),
    F("Число часов непрерывающих событий общее", 5),
    F("Число непрерывающих событий общее", 1),
    F("Календарное время", 5),
    F("Время в демонтаже", 5),
    F("Время простоев во вне ремонта общее", 5),
    F("Число простоев во вне ремонта общее", 1),
};

// The value columns follow the order of cfiRepairDetail, but the Repair key sits between the
// second and third, so positions from there on are one higher than in that list.
const std::array<TFieldDescription, 5> RepairDetaileFields = {
    F("Число часов", 5),
    F("Число отключений", 1),
    D("Вид ремонта", 6, "Repair"),
    F("Число ремонтов по видам", 1),
    F("Число включений из ремонта по видам", 1),
};

const std::array<TFieldDescription, 3> StopDetaileFields = {
    F("Число часов", 5),
    F("Число отключений", 1),
    D("Причина", 6, "StopCause"),
};

// The first six rows match cfiNIDetail position by position; the Event key comes last.
const std::array<TFieldDescription, 7> NotInterruptedDetailFields = {
    F("Число часов непрерывающих событий по видам", 5),
    F("Число часов непрерывающих ремонт событий", 5),
    F("Число часов непрерывающих останов(не ремонт) событий", 5),
    F("Число непрерывающих событий по видам", 1),
    F("Число непрерывающих ремонт событий", 1),
    F("Число непрерывающих останов(не ремонт) событий", 1),
    D("Событие", 6, "Event"),
};

// Two keys, Event and Repair, follow the values, which stand in the order of cfiNIRepairDetail.
const std::array<TFieldDescription, 4> NotInterruptedRepairDetailFields = {
    F("Число часов непрерывающих ремонт событий по видам ремонта", 5),
    F("Число непрерывающих ремонт событий по видам ремонта", 1),
    D("Событие", 6, "Event"),
    D("Вид ремонта", 6, "Repair"),
};

const std::array<TFieldDescription, 3> ReservDetaileFields = {
    F("Число часов", 5),
    F("Число отключений", 1),
    D("Событие", 6, "Event"),
};

}  // namespace kiv
