/*
 * Checks the shared helpers of the build-up calculation: conversion between durations and text,
 * period names, the result and accumulator lists, timeline items and the byte form of the run's
 * parameters. Durations are doubles in days, so expected hours are divided by 24 before comparing.
 * The list tests fix what is copied, what is handed over and which entry wins when a key repeats.
 * The last test puts the expected bytes together from small helpers and compares the whole result
 * at once.
 */
#include "modules/buildup/settings/Bp_Common.h"

#include <gtest/gtest.h>

#include <chrono>

#include "../StoredBytes.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {
namespace {

using namespace std::chrono;
using test::Bytes;
using test::Cat;
using test::F64;
using test::I32;
using test::Item;

constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 1.0 / 1440;
constexpr double kHour = 1.0 / 24;

// Takes day, month, year in the order of the written date, while the chrono expression is built
// from the year down.
double At(int d, unsigned m, int y) { return kiv::EncodeDate(year{y} / m / d); }

TEST(Bp_Common, DurationsShowAsHoursAndMinutesWithOneRounding) {
    struct Case {
        double days;
        const char* text;
    };
    // Seconds round to the nearest minute with the half going up: 29.5 s gives 0:00 and 30 s gives
    // 0:01. The carry reaches the hours, so 59 min 30 s is 1:00. Hours do not wrap at a day: 2
    // days and 3 hours are 2 * 24 + 3 = 51:00.
    const Case cases[] = {
        {0, "0:00"},
        {59 * kMinute + 30 * kSecond, "1:00"},
        {29.5 * kSecond, "0:00"},
        {29 * kSecond, "0:00"},
        {30 * kSecond, "0:01"},
        {2 + 3 * kHour, "51:00"},
        {1.5, "36:00"},
        {50 * kMinute, "0:50"},
        {23 * kHour + 59 * kMinute + 45 * kSecond, "24:00"},
        {1000 + 5 * kMinute, "24000:05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DurationToText(c.days), c.text) << c.days;
        // The rounding is the one of RoundToMinute: the text of the rounded value is the same.
        EXPECT_EQ(DurationToText(RoundToMinute(c.days)), c.text) << c.days;
    }
    EXPECT_NEAR(RoundToMinute(10 * kMinute + 31 * kSecond), 11 * kMinute, 1e-12);
    EXPECT_NEAR(RoundToMinute(2 + 10 * kMinute + 29 * kSecond), 2 + 10 * kMinute, 1e-12);
}

struct ParseCase {
    const char* text;
    double hours;  // < 0: an error
};

TEST(Bp_Common, DurationTextsReadBackAsHours) {
    // Without a colon the text is a number of hours, with a comma or a point as separator. With a
    // colon the minutes must be a whole number below 60, but the part before it may be empty or
    // unreadable and then counts 0. So "abc:30" is half an hour while "abc" alone is an error.
    const ParseCase cases[] = {
        {"1,5", 1.5}, {"1.5", 1.5},  {"10:", 10},   {":30", 0.5},    {"  2:05 ", 2 + 5 / 60.0}, {"36:00", 36},
        {"", 0},      {"   ", 0},    {":", 0},      {"abc:30", 0.5},  // hours that are not a whole number count 0
        {"5:60", -1}, {"5:6.5", -1},                                  // minutes must be whole
        {"5:x", -1},  {"abc", -1},   {"1,5,5", -1}, {"inf", -1},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.hours < 0) {
            EXPECT_THROW(TextToDuration(c.text, false), EBpTimeConvertError);
        } else {
            // The parser returns days: "1,5" is 1.5 hours, so 1.5 / 24 = 0.0625 is expected.
            EXPECT_NEAR(TextToDuration(c.text, false), c.hours / 24, 1e-12);
        }
    }
}

// Returns an empty string when nothing is thrown, so a text wrongly accepted shows up as a failed
// comparison with the expected message.
std::string DurationError(const char* text, bool withHint) {
    try {
        TextToDuration(text, withHint);
    } catch (const EBpTimeConvertError& e) {
        return e.Message();
    }
    return "";
}

TEST(Bp_Common, DurationErrorsQuoteTheTextAndHintOnlyWhenAsked) {
    // The text is quoted without its outer spaces. The message ends in a space even without the
    // hint, so callers comparing it must keep that space.
    EXPECT_EQ(DurationError(" 5:60 ", false), "Неверный формат времени : \"5:60\". ");
    EXPECT_EQ(DurationError("5:60", true),
              "Неверный формат времени : \"5:60\".  Воспользуйтесь клавишей Esc для отмены изменений.");
}

TEST(Bp_Common, TimesOfDayAcceptAWholeDay) {
    // 24:00 is the upper end and gives exactly 1.0, not 0 of the next day; an empty text counts as
    // midnight.
    EXPECT_DOUBLE_EQ(TextToTimeOfDay("24:00"), 1.0);
    EXPECT_DOUBLE_EQ(TextToTimeOfDay(""), 0);
    EXPECT_NEAR(TextToTimeOfDay("8:30"), 8.5 / 24, 1e-12);
    try {
        TextToTimeOfDay("25:61");
        ADD_FAILURE() << "no error";
    } catch (const kiv::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Неверный формат времени :25:61.  Воспользуйтесь клавишей Esc для отмены изменений.");
    }
    EXPECT_THROW(TextToTimeOfDay("01.02.2021"), kiv::EConvertError);  // a date is no time of day
}

TEST(Bp_Common, PeriodNamesByKind) {
    struct Case {
        TDataKind kind;
        double date;
        const char* name;
    };
    // The dates sit on the edges: day 10 ends the first decade, 11 and 20 bound the second, and 21
    // to 31 all fall in the third. Quarters change between 31 March and 1 April and between 30
    // September and 1 October. The last three kinds give a fixed text without the date.
    const Case cases[] = {
        {dkAll, At(5, 3, 2021), "05.03.2021"},
        {dkDays, At(5, 3, 2021), "05.03.2021"},
        {dkDecades, At(10, 2, 2021), "02.2021 : декада 1"},
        {dkDecades, At(11, 2, 2021), "02.2021 : декада 2"},
        {dkDecades, At(20, 2, 2021), "02.2021 : декада 2"},
        {dkDecades, At(21, 2, 2021), "02.2021 : декада 3"},
        {dkDecades, At(31, 12, 2021), "12.2021 : декада 3"},
        {dkMonths, At(1, 11, 2020), "11.2020"},
        {dkQuarters, At(31, 3, 2021), "2021 : квартал 1"},
        {dkQuarters, At(1, 4, 2021), "2021 : квартал 2"},
        {dkQuarters, At(30, 9, 2021), "2021 : квартал 3"},
        {dkQuarters, At(1, 10, 2021), "2021 : квартал 4"},
        {dkYears, At(1, 1, 2019), "2019 год"},
        {dkWhole, At(1, 1, 2019), "Итого за период"},
        {dkOperationStart, At(1, 1, 2019), "С начала эксплуатации"},
        {dkLastRepairs, At(1, 1, 2019), "От последнего ремонта"},
    };
    for (const Case& c : cases) EXPECT_EQ(PeriodName(c.kind, c.date), c.name) << int(c.kind);
    EXPECT_EQ(DateSeparatorChar(), '.');
    EXPECT_EQ(TimeSeparatorChar(), ':');
    const auto today = kiv::DecodeDate(kiv::LocalToday());
    EXPECT_DOUBLE_EQ(FirstDayOfYear(), kiv::EncodeDate(today.year() / January / 1));
}

TEST(Bp_Common, EncodedDurationsAreDays) {
    EXPECT_DOUBLE_EQ(EncodeDuration(24, 0, 0, 0), 1.0);
    // Hours may be fractional: 1.5 h and 30 min make 2 h.
    EXPECT_DOUBLE_EQ(EncodeDuration(1.5, 30, 0, 0), 2.0 / 24);
    // The last argument is in milliseconds and may exceed a second: 32 s + 400 s = 432 s, and 432
    // / 86400 = 0.005.
    EXPECT_DOUBLE_EQ(EncodeDuration(0, 0, 32, 400000), 0.005);
}

// The period name is kept as Windows-1251 bytes, at most 101 of them.
TEST(Bp_Common, PeriodNamesKeep101AnsiBytes) {
    TBpDataRec rec;
    rec.NamePeriod.Assign("02.2021 : декада 3");
    EXPECT_EQ(rec.NamePeriod.Text(), "02.2021 : декада 3");
    EXPECT_EQ(rec.NamePeriod.Bytes(), kiv::StringToAnsi("02.2021 : декада 3"));
    // A character that Windows-1251 lacks becomes a question mark here and raises no error, unlike
    // in SetFormName, which refuses it.
    rec.NamePeriod.Assign("Итого ✓");
    EXPECT_EQ(rec.NamePeriod.Text(), "Итого ?");
    // 150 one-byte letters are cut to the 101 that fit, without an error.
    rec.NamePeriod.Assign(std::string(150, 'a'));
    EXPECT_EQ(rec.NamePeriod.Bytes().size(), 101u);
    const TBpDataRec copy = rec;
    EXPECT_EQ(copy.NamePeriod, rec.NamePeriod);
}

TEST(Bp_Common, ResultListsAddAndFind) {
    TFieldsData values;
    values.Add("12:30", -12);
    values.Add("other", -12);
    values.Add("3", -8);
    // Both entries with id -12 are kept, and the lookup returns the first. A missing id gives an
    // empty string, which cannot be told from a stored empty value.
    EXPECT_EQ(values.FieldByID(-12), "12:30");
    EXPECT_EQ(values.FieldByID(-1), "");
    EXPECT_EQ(values.Get(2).ID, -8);

    TDetailsData stops;
    stops.Add("Причина", 0.5, 3, 77);
    EXPECT_EQ(stops.Get(0).IDDirRow, 77);
    EXPECT_EQ(stops.Get(0).Time, 0.5);
    EXPECT_EQ(stops.Get(0).StopCount, 3);

    TReapirDetailsData repairs;
    // Add returns a reference to the stored row, so Quantity is filled in after adding. The second
    // Add must not disturb the first row's value.
    TRepairDetailsRow& row = repairs.Add();
    EXPECT_EQ(row.IDDirRow, 0);
    EXPECT_EQ(row.Quantity, 0);
    row.Quantity = 2;
    repairs.Add();
    EXPECT_EQ(repairs.Get(0).Quantity, 2);
    // Two rows exist, so index 2 is just past the end and must raise the assertion instead of
    // returning a row.
    EXPECT_THROW(repairs.Get(2), kiv::EAssertionFailed);

    TBldupData data;
    TBpDataRec rec;
    rec.BldupTime = 1.25;
    auto var = std::make_unique<TFieldsData>();
    // Taken before the move, this pointer shows below that the row holds the very same list and
    // not a copy. It must not be used after Delete.
    TFieldsData* held = var.get();
    TBpRow& added = data.Add(std::move(var), rec, std::make_unique<TReapirDetailsData>(),
                             std::make_unique<TDetailsData>(), std::make_unique<TNIDetailsData>(),
                             std::make_unique<TNIRepairDetailData>(), std::make_unique<TNIDetailsData>());
    rec.BldupTime = 9;  // the row holds a copy
    EXPECT_EQ(added.DataRec.BldupTime, 1.25);
    EXPECT_EQ(added.VarData.get(), held);
    data.Delete(0);  // frees the lists (the leak checker watches)
    EXPECT_EQ(data.Count(), 0);
}

TEST(Bp_Common, AccumulatorListsFindByRowAndExactName) {
    TDetailsItemList kinds;
    // The two names differ only in the case of the first letter. The search is exact, so each
    // finds its own index and the all-capitals form finds none.
    kinds.Add().Init(10, "Капитальный");
    kinds.Add().Init(11, "капитальный");
    EXPECT_EQ(kinds.IndexOfIndentifier("капитальный"), 1);
    EXPECT_EQ(kinds.IndexOfIndentifier("Капитальный"), 0);
    EXPECT_EQ(kinds.IndexOfIndentifier("КАПИТАЛЬНЫЙ"), -1);
    ASSERT_NE(kinds.FindByID(11), nullptr);
    EXPECT_EQ(kinds.FindByID(11)->Identifier, "капитальный");
    EXPECT_EQ(kinds.FindByID(12), nullptr);
    // A new entry starts with the lowest 32-bit integer as its priority, held in a double.
    EXPECT_EQ(kinds.GetDetailsItem(0).priority, -2147483648.0);
    EXPECT_EQ(kinds.GetDetailsItem(0).SubDirRecID, 0);
    TTimeNCountItem item;
    item.FieldID = -4;
    item.StopTime[dkYears] = 2;
    kinds.GetDetailsItem(0).AddDetails(item);
    // item is reused after AddDetails, and the stored detail must keep the 2 it was added with.
    item.StopTime[dkYears] = 5;
    EXPECT_EQ(kinds.GetDetailsItem(0).Get(0).StopTime[dkYears], 2);

    TNotInterruptedDetailList events;
    events.Add("Осмотр", 5);
    // Row 5 is already listed, so this name is dropped and the first one stays; the count ends at
    // 2 with rows 5 and 6.
    events.Add("Другое имя", 5);
    events.Add("Замер", 6);
    ASSERT_EQ(events.Count(), 2);
    EXPECT_EQ(events.Find(5)->EventName, "Осмотр");
    EXPECT_TRUE(events.Exists(6));
    EXPECT_FALSE(events.Exists(7));
    EXPECT_EQ(events.Find(7), nullptr);
    EXPECT_EQ(events.GetDetail(1).EventDirRow, 6);

    TNotInterruptedRepairDetailList pairs;
    // Here the key is the pair of event row and repair row: a second (5, 1) is dropped, while (5,
    // 2) is a new entry although the event is the same.
    pairs.Add("Осмотр", "Текущий", 5, 1);
    pairs.Add("Осмотр2", "Текущий2", 5, 1);
    pairs.Add("Осмотр", "Средний", 5, 2);
    ASSERT_EQ(pairs.Count(), 2);
    EXPECT_EQ(pairs.Find(5, 1)->RepairName, "Текущий");
    EXPECT_FALSE(pairs.Exists(6, 1));
    EXPECT_EQ(pairs.GetDetail(1).RepairDirRow, 2);
}

TEST(Bp_Common, TimelineAndSourceItems) {
    TEventItem e;
    // Set beforehand to prove that Init resets the flag, so a reused item does not carry it over.
    e.nonInterrupted = true;
    auto fields = std::make_unique<TFieldsData>();
    fields->Add("x", -1);
    e.Init(7, At(2, 3, 2021), 1 * kHour, 0, 1, 2, 11, 12, std::move(fields), 13, 0.25);
    EXPECT_FALSE(e.nonInterrupted);
    EXPECT_EQ(e.Event, 2);
    EXPECT_EQ(e.fdAddFields->FieldByID(-1), "x");
    // The shift is subtracted: 1 h - 3 h = -2 h, which becomes 22 h with the date one day earlier.
    e.ShiftTime(3 * kHour);  // back across midnight
    EXPECT_DOUBLE_EQ(e.Date, At(1, 3, 2021));
    EXPECT_NEAR(e.Time, 22 * kHour, 1e-9);

    TBldupItem bi;
    bi.OutOfRepairTime = 4;
    bi.OutOfRepairCount = 5;
    // All 14 arguments differ, so 13 in FaultCount and 14 in RepKindRecID show which positions
    // they came from.
    bi.Init(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    EXPECT_EQ(bi.FaultCount, 13);
    EXPECT_EQ(bi.RepKindRecID, 14);
    EXPECT_EQ(bi.OutOfRepairTime, 4);  // Init leaves these
    EXPECT_EQ(bi.OutOfRepairCount, 5);

    TBuildupStartItem start(At(1, 1, 2020));
    EXPECT_EQ(start.title, " - нет данных");
    EXPECT_EQ(start.bi->StartDate, At(1, 1, 2020));
    EXPECT_EQ(start.bi->Bldup, 0);

    EXPECT_THROW(throw BuildupException("нет данных"), BuildupError);
}

// Builds the common part of a parameter: number and type in one item, then the name, then the
// caption. The name's bytes are copied as they are, while the caption is converted to
// Windows-1251. The lambda keeps the converted string in a variable so that begin and end belong
// to the same object.
Bytes Param(int32_t number, int32_t type, const char* name, const char* caption) {
    return Cat({Item(1, Cat({I32(number), I32(type)})), Item(16, Bytes(name, name + std::strlen(name))), Item(2, [&] {
                    const std::string a = kiv::StringToAnsi(caption);
                    return Bytes(a.begin(), a.end());
                }())});
}
Bytes DateParam(int32_t number, const char* name, const char* caption, double value) {
    return Cat({Param(number, 4, name, caption), Item(3, I32(401)), Item(13, F64(value))});
}
// The flag travels as a 32-bit 1 or 0, and a false flag is written too, not left out.
Bytes FlagParam(int32_t number, const char* name, const char* caption, bool value) {
    return Cat({Param(number, 7, name, caption), Item(10, I32(value ? 1 : 0))});
}

TEST(Bp_Common, InputParametersDescribeTheRun) {
    TBldupPropertyRec params;
    params.StartDate = At(1, 1, 2021);
    params.EndDate = At(31, 3, 2021);
    params.bQuarters = true;
    params.bDays = true;
    params.DontShowWhole = true;
    // The order is part of the expectation: 96 stands between 82 and 83 and takes the end date as
    // its value. The flags not set above rely on being false by default.
    const Bytes golden = Cat({
        DateParam(81, "StartDate", "Начало периода", params.StartDate),
        DateParam(82, "EndDate", "Конец периода", params.EndDate),
        DateParam(96, "DateDate", "На дату", params.EndDate),
        FlagParam(83, "ByYear", "Итого по годам", false),
        FlagParam(84, "ByQuarters", "Итого по кварталам", true),
        FlagParam(85, "ByMonths", "Итого по месяцам", false),
        FlagParam(86, "ByDecades", "Итого по декадам", false),
        FlagParam(87, "ByDays", "Итого по суткам", true),
        FlagParam(88, "ByLastRepairs", "Итого от последних ремонтов", false),
        FlagParam(89, "ByOperationStart", "Итого от начала эксплуатации", false),
        FlagParam(97, "DontShowWhole", "Не показывать итого за период", true),
    });
    EXPECT_EQ(BuildupInputParameters(params), golden);
}

}  // namespace
}  // namespace buildup
