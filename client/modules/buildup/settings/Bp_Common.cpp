/*
 * Holds the working parts behind the records of a calculation: filling and owning rows, naming
 * periods, turning durations into text and back, and describing the input parameters as tagged
 * data. Rounding a duration and showing it as text share one split into hours and minutes. Both
 * parameter descriptions draw on a single table of heads and depend on its order and ids. The
 * editors' common helpers for missing components, messages and the icon are here too.
 */
#include "modules/buildup/settings/Bp_Common.h"

#include <QIcon>
#include <QString>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "rtl/core/CommonExceptions.h"
#include "rtl/core/params/ValueTexts.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

// The resources of a static library are registered by name, once.
static void RegisterBuildUpResources() { Q_INIT_RESOURCE(buildup); }

namespace buildup {

namespace {

constexpr const char* kEscHint = " Воспользуйтесь клавишей Esc для отмены изменений.";

// Cuts control characters as well as blanks. The cast to unsigned keeps the bytes of UTF-8
// letters, which are negative where char is signed, from being taken for such characters.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// from_chars does not accept a leading plus, so it is removed first. The whole text must be
// consumed: "+5" reads as 5, while "5x", an empty text and a number beyond 32 bits are refused.
bool ReadWhole(std::string_view s, int32_t& value) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// A decimal number with '.' or ',' as its point, whatever the process locale.
bool ReadDecimal(std::string_view s, double& value) {
    std::string text(s);
    std::replace(text.begin(), text.end(), ',', '.');
    std::string_view t = text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // The fixed format leaves an exponent unread, so "1e3" fails the test for the end. The
    // finiteness test is needed because from_chars also reads "inf" and "nan".
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty() && std::isfinite(value);
}

// Whole hours and minutes of a duration, 30 seconds rounding up.
struct THoursMinutes {
    int64_t hours;
    int64_t minutes;
};
// Rounding to whole milliseconds first removes the noise of the binary fraction. A minute rounded
// up to 60 carries into the hours: 0.99999 is 86399136 ms, that is 23 h, 59 min and 59136 ms,
// which becomes 24 h and 0 min.
THoursMinutes SplitRounded(double x) {
    const double days = std::trunc(x);
    const auto ms = static_cast<int64_t>(std::llround((x - days) * 86400000.0));
    const int64_t h = ms / 3600000, m = ms / 60000 % 60, secMs = ms % 60000;
    const int64_t rounded = m + (secMs >= 30000 ? 1 : 0);
    return {static_cast<int64_t>(days) * 24 + h + rounded / 60, rounded % 60};
}

int Year(double date) { return static_cast<int>(kiv::DecodeDate(date).year()); }

}  // namespace

void TNamePeriod::Assign(std::string_view text) {
    const std::string ansi = kiv::StringToAnsi(text);
    size_ = static_cast<uint8_t>(std::min(ansi.size(), kCapacity));
    // The defaulted comparison covers the whole array, so bytes left over from a longer name would
    // make equal names differ.
    bytes_.fill('\0');
    std::copy_n(ansi.begin(), size_, bytes_.begin());
}

std::string TNamePeriod::Text() const { return kiv::AnsiToString(Bytes()); }

std::string TFieldsData::FieldByID(int32_t id) {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i).ID == id) return Get(i).Value;
    return {};
}

void TDetailsData::Add(std::string_view, double time, int32_t stopCount, double dirRowId) {
    // The base class is named because the four-argument Add hides its version. The braces follow
    // the field order of the row, with the directory row id first.
    TRecordList::Add() = {dirRowId, time, stopCount};
}

TBpRow& TBldupData::Add(std::unique_ptr<TFieldsData> varData, const TBpDataRec& dataRec,
                        std::unique_ptr<TReapirDetailsData> repDetails, std::unique_ptr<TDetailsData> stopDetails,
                        std::unique_ptr<TNIDetailsData> niDetails, std::unique_ptr<TNIRepairDetailData> niRepairDetails,
                        std::unique_ptr<TNIDetailsData> reservDetails) {
    return rows_.emplace_back(TBpRow{dataRec, std::move(varData), std::move(repDetails), std::move(stopDetails),
                                     std::move(niDetails), std::move(niRepairDetails), std::move(reservDetails)});
}

TBpRow& TBldupData::Get(int32_t index) {
    KIV_ASSERT(index >= 0 && index < Count());
    return rows_[static_cast<size_t>(index)];
}

void TBldupData::Delete(int32_t index) {
    KIV_ASSERT(index >= 0 && index < Count());
    // Erasing from the middle of a deque invalidates references to all its rows, unlike appending,
    // and later rows move down by one index.
    rows_.erase(rows_.begin() + index);
}

void TBldupItem::Init(double anId, double aStartDate, double aBldup, double aRepairTime, double aReservTime,
                      double anOutOfResTime, double aFaultTime, int32_t aStartCount, int32_t aRepairStopCount,
                      int32_t aReservStopCount, int32_t anOutOfResStopCount, int32_t aWholeStopCount,
                      int32_t aFaultCount, double aRepKindRecID) {
    ID = anId;
    StartDate = aStartDate;
    Bldup = aBldup;
    RepairTime = aRepairTime;
    ReservTime = aReservTime;
    OutOfResTime = anOutOfResTime;
    FaultTime = aFaultTime;
    StartCount = aStartCount;
    RepairStopCount = aRepairStopCount;
    ReservStopCount = aReservStopCount;
    OutOfResStopCount = anOutOfResStopCount;
    WholeStopCount = aWholeStopCount;
    FaultCount = aFaultCount;
    RepKindRecID = aRepKindRecID;
}

TBuildupStartItem::TBuildupStartItem(double startDate, QObject* owner)
    : QObject(owner), bi(std::make_unique<TBldupItem>()), title(" - нет данных") {
    bi->StartDate = startDate;
}

void TEventItem::Init(double anId, double aDate, double aTime, double aStartTime, double anEndTime, int32_t anEvent,
                      double aRepKind, double aStopCause, std::unique_ptr<TFieldsData> addFields, double anEventRowID,
                      double aDuration) {
    ID = anId;
    Date = aDate;
    Time = aTime;
    StartTime = aStartTime;
    EndTime = anEndTime;
    Event = anEvent;
    RepKind = aRepKind;
    StopCause = aStopCause;
    // Takes the fields over and frees those the item held before.
    fdAddFields = std::move(addFields);
    EventRowID = anEventRowID;
    Duration = aDuration;
    nonInterrupted = false;
}

// The sum is split anew so that the date follows when the shift crosses midnight: date 45000 and
// time 0.25 shifted by 0.5 make 44999.75, stored as 44999 and 0.75. The working window is not
// moved.
void TEventItem::ShiftTime(double shiftTime) {
    const double moment = Date + Time - shiftTime;
    Date = std::trunc(moment);
    Time = moment - Date;
}

// Sets the key, the row id and the priority; accumulated times, counts and detail rows stay as
// they are.
void TTimeNCountList::Init(double dirRecId, std::string identifier) {
    Identifier = std::move(identifier);
    DirRecID = dirRecId;
    priority = kNoPriority;
}

double FirstDayOfYear() {
    using namespace std::chrono;
    return kiv::EncodeDate(year{Year(kiv::LocalToday())} / January / 1);
}

char DateSeparatorChar() { return kiv::GlobalFormatSettings().DateSeparator; }
char TimeSeparatorChar() { return kiv::GlobalFormatSettings().TimeSeparator; }

std::string PeriodName(TDataKind kind, double date) {
    const kiv::TFormatSettings& settings = kiv::GlobalFormatSettings();
    const std::string dateText = kiv::FormatDateTime(settings.ShortDateFormat, date, settings);
    // Drops everything up to the first separator, which leaves month and year when the short
    // format begins with the day: "15.03.2024" gives "03.2024". A text without the separator is
    // used whole.
    const auto monthText = [&] {
        const size_t sep = dateText.find(settings.DateSeparator);
        return sep == std::string::npos ? dateText : dateText.substr(sep + 1);
    };
    const auto ymd = kiv::DecodeDate(date);
    const unsigned day = static_cast<unsigned>(ymd.day()), month = static_cast<unsigned>(ymd.month());
    switch (kind) {
        // The third decade runs from day 21 to the end of the month, so its length varies from 8
        // to 11 days.
        case dkDecades: return monthText() + " : декада " + std::to_string(day <= 10 ? 1 : day <= 20 ? 2 : 3);
        case dkMonths: return monthText();
        // Whole division groups the months by three: month 5 gives (5 - 1) / 3 + 1 = 2.
        case dkQuarters: return std::to_string(Year(date)) + " : квартал " + std::to_string((month - 1) / 3 + 1);
        case dkYears: return std::to_string(Year(date)) + " год";
        case dkWhole: return "Итого за период";
        case dkOperationStart: return "С начала эксплуатации";
        case dkLastRepairs: return "От последнего ремонта";
        case dkAll:
        case dkDays: break;
    }
    return dateText;
}

// Rebuilt from whole hours and minutes, so the seconds are gone from the result: 0.0004 is 34560
// ms and becomes 1 / 1440.
double RoundToMinute(double x) {
    const THoursMinutes hm = SplitRounded(x);
    return static_cast<double>(hm.hours) / 24 + static_cast<double>(hm.minutes) / 1440;
}

std::string DurationToText(double x) {
    // A negative duration shows its amount after a minus sign.
    const bool negative = x < 0;
    // The sign is taken off before the split, which rounds up positive remainders only; -0.0625 is
    // split as 1 h 30 min and reads "-1:30".
    const THoursMinutes hm = SplitRounded(std::fabs(x));
    // Written by hand: the walk of a calculation makes a text for nearly every event.
    char text[48];
    // Digits come out lowest first, so the buffer is filled from its end. The hours take at most
    // 19 digits, which with colon, minutes and sign makes 23 characters.
    char* end = text + sizeof text;
    char* p = end;
    *--p = static_cast<char>('0' + hm.minutes % 10);
    *--p = static_cast<char>('0' + hm.minutes / 10);
    *--p = ':';
    int64_t hours = hm.hours;
    // Runs at least once, so a duration under an hour still gets its zero, as in "0:05".
    do {
        *--p = static_cast<char>('0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    // An amount that rounds to nothing gets no minus: ten seconds below zero read "0:00".
    if (negative && (hm.hours || hm.minutes)) *--p = '-';
    return std::string(p, end);
}

double TextToDuration(std::string_view text, bool withHint) {
    const std::string_view t = Trim(text);
    if (t.empty() || (t.size() == 1 && t.front() == TimeSeparatorChar())) return 0;
    const auto fail = [&]() -> double {
        throw EBpTimeConvertError("Неверный формат времени : \"" + std::string(t) + "\". " +
                                  (withHint ? kEscHint : ""));
    };
    double hours = 0;
    int32_t minutes = 0;
    const size_t colon = t.find(':');
    // Without a colon the text is decimal hours: "1,5" is 1.5 * 3600000 = 5400000 ms, or 0.0625 of
    // a day.
    if (colon != std::string_view::npos) {
        int32_t whole = 0;
        if (ReadWhole(Trim(t.substr(0, colon)), whole)) hours = whole;
        // Minutes that are not a whole number are refused, as any other unreadable part.
        if (colon + 1 < t.size() && !ReadWhole(Trim(t.substr(colon + 1)), minutes)) return fail();
    } else if (!ReadDecimal(t, hours)) {
        return fail();
    }
    // Minutes are not carried into hours, so "1:75" is refused rather than read as 2:15.
    if (minutes >= 60) return fail();
    return EncodeDuration(hours, minutes, 0, 0);
}

// The parts may exceed their usual ranges, as they are simply summed in milliseconds: 0 hours and
// 90 minutes give 5400000 / 86400000 = 0.0625.
double EncodeDuration(double hours, double minutes, double seconds, double milliseconds) {
    return (hours * 3600000.0 + minutes * 60000.0 + seconds * 1000.0 + milliseconds) / 86400000.0;
}

double TextToTimeOfDay(std::string_view text) {
    double value = 0;
    // The range keeps out texts whose value carries whole days; the full day, being 1.0, needs its
    // own branch below.
    if (kiv::TextToDateTime(text, value) && value >= 0 && value < 1) return value;
    if (text == "24:00") return 1.0;
    if (Trim(text).empty()) return 0;
    throw kiv::EConvertError("Неверный формат времени :" + std::string(text) + ". " + kEscHint);
}

int BpMessageBox(std::string_view text, unsigned flags) { return BpMessageBox({}, text, flags); }

int BpMessageBox(std::string_view caption, std::string_view text, unsigned flags) {
    return kiv::AppUi::AdvMessageBox(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), flags);
}

// The order is part of the contract: BuildupInputParameters matches values to heads by position,
// three dates and then flags, while BuildupNodeInputParameters picks its defaults by id. A head
// moved or inserted here requires changes in both.
const std::array<TBpInputParameterHead, 15> kBpInputParameterHeads = {{
    {81, 4, "StartDate", "Начало периода"},
    {82, 4, "EndDate", "Конец периода"},
    {96, 4, "DateDate", "На дату"},
    {83, 7, "ByYear", "Итого по годам"},
    {84, 7, "ByQuarters", "Итого по кварталам"},
    {85, 7, "ByMonths", "Итого по месяцам"},
    {86, 7, "ByDecades", "Итого по декадам"},
    {87, 7, "ByDays", "Итого по суткам"},
    {88, 7, "ByLastRepairs", "Итого от последних ремонтов"},
    {89, 7, "ByOperationStart", "Итого от начала эксплуатации"},
    {97, 7, "DontShowWhole", "Не показывать итого за период"},
    {98, 7, "DayBeginning", "Другое начало суток"},
    {99, 7, "IsTimeEndDate", "Учитывать время конца периода"},
    {100, 7, "IsIncludeTimeEndDate", "Включительно время конца периода"},
    {101, 7, "IsDaylightSavingTime", "Учитывать зимнее/летнее время"},
}};

namespace {

// Item 1 the id and type as 8 raw bytes, 16 the name, 2 the caption.
void PutParameterHead(kiv::TTaggedWriter& w, const TBpInputParameterHead& p) {
    // Goes out as it lies in memory, id first, in the machine's byte order.
    const int32_t head[2] = {p.id, p.type};
    w.PutRaw(1, head, sizeof head);
    w.PutAnsi(16, kiv::StringToAnsi(p.name));
    w.PutAnsi(2, kiv::StringToAnsi(p.caption));
}

}  // namespace

std::vector<uint8_t> BuildupInputParameters(const TBldupPropertyRec& params) {
    // The end date stands twice because the third head, the single date, is filled from it as
    // well.
    const double dates[] = {params.StartDate, params.EndDate, params.EndDate};
    const bool flags[] = {params.bYears, params.bQuarters,    params.bMonths,         params.bDecades,
                          params.bDays,  params.bLastRepairs, params.bOperationStart, params.DontShowWhole};
    return kiv::WithTaggedWriter([&](kiv::TTaggedWriter& w) {
        // Heads 3 to 10 take flags 0 to 7, so head 7, ByDays, reads flags[4], which is bDays.
        // Raising the bound needs further entries in that array first.
        for (size_t i = 0; i < 11; ++i) {
            const TBpInputParameterHead& p = kBpInputParameterHeads[i];
            PutParameterHead(w, p);
            if (p.type == 4) {
                w.PutInt(3, 401);
                w.PutDouble(13, dates[i]);
            } else {
                w.PutInt(10, flags[i - 3] ? 1 : 0);
            }
        }
    });
}

std::vector<uint8_t> BuildupNodeInputParameters(size_t count) {
    return kiv::WithTaggedWriter([count](kiv::TTaggedWriter& w) {
        // A count above the size of the table is cut to it, and 0 describes no parameters.
        for (size_t i = 0; i < count && i < kBpInputParameterHeads.size(); ++i) {
            const TBpInputParameterHead& p = kBpInputParameterHeads[i];
            PutParameterHead(w, p);
            switch (p.id) {
                case 81:
                case 82:
                    w.PutInt(3, 401);
                    w.PutInt(9, p.id == 81 ? 4 : 1);
                    break;
                case 96:
                    w.PutInt(3, 401);
                    w.PutEmpty(14);
                    break;
                // ByYear and IsDaylightSavingTime are written as set, the other flags as not set.
                default: w.PutInt(10, p.id == 83 || p.id == 101 ? 1 : 0); break;
            }
        }
    });
}

std::string ComponentUnavailableText(const std::string& name) {
    return "Компонент \"" + name + "\" недоступен в этой сборке";
}

void TellUnavailableOnce(bool& told, const std::string& name) {
    if (told) return;
    // Set before raising, since the exception leaves the function at once; otherwise each press
    // would raise again.
    told = true;
    throw kiv::Exception(ComponentUnavailableText(name));
}

std::string NoTableMetadataText(double tableId) {
    // The id is a floating-point number, and converting it directly would print decimals, as in
    // "123.000000".
    return "Отсутствуют метаданные таблицы " + std::to_string(static_cast<int64_t>(tableId));
}

const QIcon& BuildUpIcon() {
    // Built on the first call and kept for later ones. Registration has to precede addFile, whose
    // ":/" paths are looked up among the registered resources; its function stands outside the
    // namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const QIcon icon = [] {
        RegisterBuildUpResources();
        QIcon made;
        made.addFile(QStringLiteral(":/buildup/BUILDUP16.png"), QSize(16, 16));
        made.addFile(QStringLiteral(":/buildup/BUILDUP32.png"), QSize(32, 32));
        return made;
    }();
    return icon;
}

}  // namespace buildup
