/*
 * Holds the parameters of a data source and carries them from server descriptors, through host
 * settings and links to other sources, to the tagged items of a request. ReadDescriptors makes the
 * entries; ReadParamMap then finds them by id, resets them and collects links; ResolveLinks turns
 * those links into values or binds, and WriteRequestParams sends the outcome. The host's value
 * setters share BeginSet, a fill step and EndSet, which drops a bind and counts the change. Data
 * types and period kinds are plain numbers that reading, logging and writing have to treat alike.
 */
#include "kivnet/datasources/datamodel/ParamList.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/SyncExecutor.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

constexpr const char* kNotFound = "Параметр не найден";
constexpr const char* kBadIndex = "Неверный индекс параметра";
constexpr const char* kBadValueIndex = "Неверный индекс значения параметра";
// Counted in characters, for narrow and wide texts alike. The last one is overwritten with a
// terminator, so a text read from a row keeps at most 16383 of them.
constexpr int32_t kTextBufferSize = 16384;
constexpr const char* kBadPeriod = "Неверно указано значение параметра типа ДАТА-ВРЕМЯ";

// This and the next two tests sort a data type by the slot of ParamValue that holds its value:
// as_integer, as_double or as_string. Types 8 (bytes) and 13 (UTF-16 text) are in none of them and
// have branches of their own.
bool IsIntegerType(int32_t type) noexcept { return type == 1 || type == 7; }
bool IsFloatingType(int32_t type) noexcept {
    return type == 2 || type == 4 || type == 5 || type == 6 || type == 10 || type == -1;
}
bool IsTextType(int32_t type) noexcept { return type == 3 || type == 12; }

double ReadDouble(adt::TaggedReader& reader) {
    double value;
    reader.ReadFixed(&value, sizeof value);
    return value;
}

void WriteDouble(adt::TaggedWriter& writer, uint8_t tag, double value) { writer.WriteTag(tag, &value, sizeof value); }

// The first and the last day of the period holding the day (time dropped), as day numbers.
void PeriodBounds(double dateTime, int32_t periodKind, int32_t& first, int32_t& last, bool& nextMidnight) {
    static constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    adt::DateTimeParts date;
    adt::DecodeDateTime(dateTime, date);
    date.hour = date.minute = date.second = date.milliseconds = 0;
    adt::DateTimeParts start = date;
    adt::DateTimeParts end = date;
    nextMidnight = false;
    switch (periodKind) {
        // A single day: both bounds stay on it, and the flag makes PeriodEnd move the end on by
        // one. An unlisted kind also gives the day twice, but without the flag.
        case 5: nextMidnight = true; break;
        case 1:
            start.month = 1;
            start.day = 1;
            end.month = 12;
            end.day = 31;
            break;
        case 2:
            start.day = 1;
            // For 10 February 2024 the table gives 28 and the leap year adds 1, so the month runs
            // from the 1st to the 29th.
            end.day = kMonthDays[date.month - 1] + (date.month == 2 && adt::IsLeapYear(date.year) ? 1 : 0);
            break;
        case 3: {
            // Integer division finds the quarter: May gives (5 - 1) / 3 * 3 + 1 = 4, so the period
            // is 1 April to 30 June.
            const int32_t firstMonth = (date.month - 1) / 3 * 3 + 1;
            start.month = firstMonth;
            start.day = 1;
            end.month = firstMonth + 2;
            // The end month is 3, 6, 9 or 12, so February's leap day cannot matter here.
            end.day = kMonthDays[end.month - 1];
            break;
        }
        default: break;
    }
    first = start.GetDayNumber();
    last = end.GetDayNumber();
}

// The end of a day period is the day with its millisecond part at a whole day; the fraction goes
// away from zero for negative day numbers, as the server reads it.
double PeriodEnd(int32_t dayNumber, bool nextMidnight) {
    // The fraction is exactly 1.0 or 0.0: day 45000 with the flag ends at 45001, and day -3 at -4.
    const double fraction = nextMidnight ? 86400000.0 / 86400000.0 : 0.0;
    return dayNumber < 0 ? dayNumber - fraction : dayNumber + fraction;
}

// Writes the log form of one value. The branches follow those of WriteRequestParam, so a period is
// logged with the same two bounds that are sent; bytes and UTF-16 texts appear only as
// placeholders.
void AppendValueText(const ParamEntry& entry, const ParamValue& value, adt::StringBuilder& log) {
    if (value.is_null) {
        log.Append("<NULL>");
        return;
    }
    const int32_t type = entry.data_type;
    if (type == 1) {
        log.AppendInt(value.as_integer);
    } else if (type == 7) {
        log.Append(value.as_integer ? "true" : "false");
    } else if (IsTextType(type)) {
        log.Append(value.as_string);
    } else if (type == 4 && entry.period_kind == 0) {
        adt::AppendDateTimeText(value.as_double, log, '.');
    } else if (type == 4) {
        int32_t first = 0, last = 0;
        bool nextMidnight = false;
        PeriodBounds(value.as_double, entry.period_kind, first, last, nextMidnight);
        log.AppendChar('[');
        adt::AppendDateTimeText(first, log, '.');
        log.AppendChar(',');
        adt::AppendDateTimeText(PeriodEnd(last, nextMidnight), log, '.');
        log.AppendChar(']');
    } else if (type == 8) {
        log.Append("<BINARY>");
    } else if (type == 13) {
        log.Append("<UNICODE>");
    } else {
        log.AppendDoubleText(value.as_double);
    }
}

// Puts the guard back to none when the resolution of one link ends, an exception included.
class ResolvingGuard {
public:
    ResolvingGuard(int32_t& guard, int32_t uid) noexcept : guard_(guard) { guard_ = uid; }
    ~ResolvingGuard() { guard_ = 0; }
    ResolvingGuard(const ResolvingGuard&) = delete;
    ResolvingGuard& operator=(const ResolvingGuard&) = delete;

private:
    // Refers to the list's own field, so the list has to outlive the guard.
    int32_t& guard_;
};

}  // namespace

ParamLink& ParamLinkList::Add() { return items_.emplace_back(); }

// ResolveLinks passes over a marked link, which leaves the parameter with the value it was given
// instead of the linked one.
void ParamLinkList::MarkOverridden(int32_t paramId) noexcept {
    for (ParamLink& link : items_)
        if (link.param_id == paramId) {
            link.overridden = true;
            return;
        }
}

// Derives the period kind that PeriodBounds understands from a display format: 411 gives 3, a
// quarter. A format not listed gives 0, and a date of that kind is sent as one moment instead of
// two bounds.
int32_t PeriodKindOfFormat(int32_t format) noexcept {
    switch (format) {
        case 401:
        case 412: return 5;
        case 402:
        case 452: return 2;
        case 403: return 1;
        case 411: return 3;
        default: return 0;
    }
}

ParamList& ParamList::operator=(const ParamList& other) {
    if (this == &other) return *this;
    items_ = other.items_;
    changes = other.changes;
    resolving_source = other.resolving_source;
    return *this;
}

// A bad index leaves the info untouched, so the caller has to look at the error before using it.
void ParamList::GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) const noexcept {
    if (index < 0 || index >= GetCount()) {
        SetErrorOut(error, kBadIndex, nullptr, nullptr);
        return;
    }
    const ParamEntry& entry = items_[index];
    info.name = entry.name.c_str();
    info.data_type = entry.data_type;
    info.ignored = entry.ignored;
    info.hidden = entry.hidden;
    info.value_count = static_cast<int32_t>(entry.values.Count());
    info.param_id = entry.id;
    info.bind.kind = entry.bind_kind;
    info.bind.arg = entry.bind_arg;
}

void ParamList::GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                              kiv::IError** error) const noexcept {
    // Cleared before the checks, so a failed call leaves no value of an earlier one behind.
    ClearHostValue(value);
    if (index < 0 || index >= GetCount()) {
        SetErrorOut(error, kBadIndex, nullptr, nullptr);
        return;
    }
    const ParamEntry& entry = items_[index];
    value.data_type = entry.data_type;
    // An ignored parameter answers null for whatever value index is asked. One without values does
    // so for index 0 alone, so a caller may read the first value without checking the count; index
    // 1 is then an error.
    if (entry.ignored || (valueIndex == 0 && entry.values.Empty())) {
        value.is_null = true;
        return;
    }
    if (valueIndex < 0 || static_cast<uint32_t>(valueIndex) >= entry.values.Count()) {
        SetErrorOut(error, kBadValueIndex, nullptr, nullptr);
        return;
    }
    FillHostValue(entry.values[valueIndex], value);
}

void ClearHostValue(kiv::TParamValue& value) noexcept {
    value.is_null = false;
    value.data_type = 0;
    value.as_integer = 0;
    value.as_double = 0;
    value.as_string = nullptr;
    value.as_unicode = nullptr;
    if (!value.as_binary.empty()) AssignHostBytes(value.as_binary, nullptr, 0);
}

// Expects a value already emptied by ClearHostValue: the data type is not set here, and empty
// bytes leave as_binary as it was. The two texts are lent, not copied, so their pointers hold only
// until the parameter's value changes or goes away.
void FillHostValue(const ParamValue& from, kiv::TParamValue& value) noexcept {
    value.is_null = from.is_null;
    value.as_integer = from.as_integer;
    value.as_double = from.as_double;
    value.as_string = from.as_string.c_str();
    value.as_unicode = from.as_unicode.c_str();
    if (from.as_binary.Size() > 0) AssignHostBytes(value.as_binary, from.as_binary.Data(), from.as_binary.Size());
}

// An unknown id becomes index -1, so the caller gets the bad-index error and not the not-found
// one.
void ParamList::GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) const noexcept {
    GetParamInfo(IndexOf(id), info, error);
}

void ParamList::GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                                  kiv::IError** error) const noexcept {
    GetParamValue(IndexOf(id), valueIndex, value, error);
}

// Searched from the end, so of duplicate ids the last counts; FindEntry searches from the front
// and takes the first.
int32_t ParamList::IndexOf(int32_t id) const noexcept {
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (items_[i].id == id) return i;
    return -1;
}

// Returns the parameter's id, not its index, and 0 when no name matches. The comparison is
// case-sensitive, and a null name is taken as the empty one, so it can match an unnamed parameter.
int32_t ParamList::FindParam(const char* name) const noexcept {
    const char* wanted = name ? name : "";
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (std::strcmp(items_[i].name.c_str(), wanted) == 0) return items_[i].id;
    return 0;
}

// The pointer leads into the list's storage and is good only until AddParam grows it or the list
// is assigned.
ParamEntry* ParamList::FindEntry(int32_t id) noexcept {
    for (ParamEntry& entry : items_)
        if (entry.id == id) return &entry;
    return nullptr;
}

const ParamEntry* ParamList::FindEntry(int32_t id) const noexcept {
    return const_cast<ParamList*>(this)->FindEntry(id);
}

// The first half of a set: finds the entry, ends its ignored state and returns a fresh value slot.
// Without append the earlier values go first; with it the new one joins them, which is how a
// parameter gets a list of values.
ParamValue* ParamList::BeginSet(int32_t id, bool append, kiv::IError** error) noexcept {
    ParamEntry* entry = FindEntry(id);
    if (!entry) {
        SetErrorOut(error, kNotFound, nullptr, nullptr);
        return nullptr;
    }
    try {
        entry->ignored = false;
        if (!append) entry->values.Clear();
        return &entry->values.Add();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return nullptr;
    }
}

// The second half: a value set by the host replaces a bind, which would otherwise win in
// WriteRequestParam. Both counters move, so a change can be noticed for the whole list or for one
// parameter.
void ParamList::EndSet(ParamEntry& entry) noexcept {
    entry.bind_kind = 0;
    entry.bind_arg = 0;
    ++changes;
    ++entry.changes;
}

bool ParamList::SetNull(int32_t id, kiv::IError** error) noexcept {
    ParamEntry* entry = FindEntry(id);
    if (!entry) {
        SetErrorOut(error, kNotFound, nullptr, nullptr);
        return false;
    }
    // The parameter is marked ignored rather than given a null value: the request carries tag 7
    // for it, and GetParamValue reports null. The next successful value setter ends this state.
    entry->ignored = true;
    entry->values.Clear();
    EndSet(*entry);
    return true;
}

// The frame of the value setters. The methods are noexcept, so an exception from the fill step has
// to end here as an error. The fill step also gets the entry, because SetTypedValue changes its
// period kind along with the value.
template <class Fill>
bool ParamList::SetValue(int32_t id, bool append, kiv::IError** error, Fill&& fill) noexcept {
    ParamValue* value = BeginSet(id, append, error);
    if (!value) return false;
    // BeginSet returned a slot, so the entry exists and the second search cannot come back empty.
    ParamEntry& entry = *FindEntry(id);
    try {
        fill(*value, entry);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
    EndSet(entry);
    return true;
}

bool ParamList::SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept {
    return SetValue(id, append, error, [](ParamValue& value, ParamEntry&) { value.SetEmpty(); });
}

bool ParamList::SetInteger(int32_t id, int32_t v, bool append, kiv::IError** error) noexcept {
    return SetValue(id, append, error, [v](ParamValue& value, ParamEntry&) { value.SetInteger(v); });
}

bool ParamList::SetDouble(int32_t id, double v, bool append, kiv::IError** error) noexcept {
    return SetValue(id, append, error, [v](ParamValue& value, ParamEntry&) { value.SetDouble(v); });
}

bool ParamList::SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept {
    // The host's texts are UTF-8; the value keeps the form its wire item carries.
    return SetValue(id, append, error, [text](ParamValue& value, ParamEntry&) {
        value.SetString(CompactTextFromUtf8(text ? text : "").c_str());
    });
}

bool ParamList::SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept {
    return SetValue(id, append, error, [text](ParamValue& value, ParamEntry&) { value.SetWideString(text); });
}

bool ParamList::SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append, kiv::IError** error) noexcept {
    const uint8_t* data = HostBytes(bytes);
    const uint32_t size = HostLength(bytes);
    return SetValue(id, append, error, [data, size](ParamValue& value, ParamEntry&) { value.SetBinary(data, size); });
}

bool ParamList::SetTypedValue(int32_t id, double v, int32_t periodKind, bool append, kiv::IError** error) noexcept {
    // Kinds 0 to 3 and 5 are accepted, and -1 keeps the kind the parameter has. The check comes
    // before BeginSet, so a refused call leaves the old values in place.
    if (periodKind < -1 || periodKind > 5 || periodKind == 4) {
        SetErrorOut(error, kBadPeriod, nullptr, nullptr);
        return false;
    }
    return SetValue(id, append, error, [v, periodKind](ParamValue& value, ParamEntry& entry) {
        value.SetTypedValue(v);
        if (periodKind != -1) entry.period_kind = periodKind;
    });
}

bool ParamList::SetHidden(int32_t id, kiv::IError** error) noexcept {
    ParamEntry* entry = FindEntry(id);
    if (!entry) {
        SetErrorOut(error, kNotFound, nullptr, nullptr);
        return false;
    }
    entry->hidden = true;
    entry->values.Clear();
    ++changes;
    return true;
}

// Values are dropped here as they are in SetHidden, so a parameter hidden and shown again comes
// back without them. SetShownByName differs: it changes only the flag and moves no counter.
bool ParamList::ClearHidden(int32_t id, kiv::IError** error) noexcept {
    ParamEntry* entry = FindEntry(id);
    if (!entry) {
        SetErrorOut(error, kNotFound, nullptr, nullptr);
        return false;
    }
    entry->hidden = false;
    entry->values.Clear();
    ++changes;
    return true;
}

void ParamList::SetShownByName(const char* name, bool shown) noexcept {
    const char* wanted = name ? name : "";
    for (ParamEntry& entry : items_)
        if (std::strcmp(entry.name.c_str(), wanted) == 0) {
            entry.hidden = !shown;
            return;
        }
}

ParamEntry& ParamList::AddParam() {
    // Grows ahead in steps: an empty list asks for room for 8, a full 8 for 24, a full 24 for 56.
    // Growth moves the entries, so references and pointers taken earlier no longer hold.
    if (items_.size() == items_.capacity()) items_.reserve(std::max(2 * items_.size() + 8, items_.size() + 1));
    return items_.emplace_back();
}

// Takes over the state and values but not the id, type, format or hidden flag, which stay the
// target's own. The target's counter moves; the list's does not.
void ParamList::CopyParamValues(ParamEntry& target, const ParamEntry& source) {
    target.ignored = source.ignored;
    target.bind_kind = source.bind_kind;
    target.bind_arg = source.bind_arg;
    ++target.changes;
    target.values.Assign(source.values);
}

void ParamList::ReadDescriptors(adt::TaggedReader& reader) {
    ParamEntry* entry = nullptr;
    while (const uint8_t tag = reader.NextTag()) {
        // Tag 1 opens a parameter, and the tags up to the next tag 1 describe it. Id and type come
        // together because the type decides how the value tags below are read. Tags before the
        // first parameter are passed over.
        if (tag == 1) {
            int32_t head[2];
            reader.ReadFixed(head, sizeof head);
            entry = &AddParam();
            entry->id = head[0];
            entry->data_type = head[1];
            continue;
        }
        if (!entry) continue;
        switch (tag) {
            case 2: reader.ReadString(entry->caption); break;
            case 3:
                entry->format = reader.ReadInt(3);
                entry->period_kind = PeriodKindOfFormat(entry->format);
                break;
            case 6: entry->hidden = true; break;
            case 7: entry->ignored = true; break;
            case 9:
                // Tag 9 gives bind kind 1 and tag 17 kind 2. ReadParamMap makes the same two from
                // tags 24 and 28, and WriteRequestParam sends them as tags 12 and 13.
                entry->bind_kind = 1;
                entry->bind_arg = reader.ReadInt(9);
                break;
            case 17:
                entry->bind_kind = 2;
                entry->bind_arg = reader.ReadInt(17);
                break;
            case 10: {
                const int32_t v = reader.ReadInt(10);
                // A value whose tag does not suit the type still takes its place, as a null, so
                // the values after it keep their positions. Tags 11 to 13 below do the same.
                ParamValue& value = entry->values.Add();
                if (IsIntegerType(entry->data_type))
                    value.as_integer = v;
                else
                    value.is_null = true;
                break;
            }
            case 11:
            case 13: {
                ParamValue& value = entry->values.Add();
                if (IsFloatingType(entry->data_type))
                    value.as_double = ReadDouble(reader);
                else
                    value.is_null = true;
                break;
            }
            case 12: {
                ParamValue& value = entry->values.Add();
                const int32_t type = entry->data_type;
                if (IsTextType(type)) {
                    reader.ReadString(value.as_string);
                } else if (type == 6 || type == 10 || type == -1) {
                    // Types 6, 10 and -1 may arrive as text and are kept as a double; the other
                    // floating types become null under this tag.
                    adt::String text;
                    reader.ReadString(text);
                    value.as_double = TextToDouble(text.c_str());
                } else {
                    value.is_null = true;
                }
                break;
            }
            case 14: entry->values.Add().is_null = true; break;
            case 16: reader.ReadString(entry->name); break;
            case 42: entry->store_kind = reader.ReadInt(42); break;
            default: break;
        }
    }
}

// Applies a map to parameters that already exist. Kind 0 brings constant values or binds, kind 2 a
// link to another source, and any other kind only resets the parameter. Parameters the map does
// not mention keep what their descriptors gave them.
void ParamList::ReadParamMap(adt::TaggedReader& reader, ParamLinkList& links) {
    int32_t kind = -1;
    ParamEntry* entry = nullptr;
    while (const uint8_t tag = reader.NextTag()) {
        if (tag == 1) {
            const int32_t itemKind = reader.ReadInt(1);
            const int32_t id = reader.ReadInt(2);
            entry = FindEntry(id);
            if (!entry) {
                // With no entry, the tags up to the next tag 1 are passed over, so an unknown id
                // does not spill its values into the parameter before it.
                kind = -1;
                continue;
            }
            entry->ignored = false;
            entry->hidden = false;
            entry->bind_kind = 0;
            entry->bind_arg = 0;
            entry->values.Clear();
            kind = itemKind;
            continue;
        }
        if (!entry) continue;
        // Tested ahead of the kind, because a parameter of whatever kind can be hidden.
        if (tag == 4) {
            entry->hidden = true;
            continue;
        }
        if (kind == 2 && tag == 21) {
            ParamLink& link = links.Add();
            link.param_id = entry->id;
            // The pair has special values for ResolveLinks: source -1 means a parameter of the
            // root source, with the field id as its parameter id, and field -1 means the id of the
            // current row.
            link.source_uid = reader.ReadInt(21);
            link.field_id = reader.ReadInt(22);
            continue;
        }
        if (kind != 0) continue;
        switch (tag) {
            case 10: entry->values.Add().SetInteger(reader.ReadInt(10)); break;
            case 11:
            case 13: entry->values.Add().SetDouble(ReadDouble(reader)); break;
            case 12: {
                adt::String text;
                reader.ReadString(text);
                entry->values.Add().SetString(text.c_str());
                break;
            }
            case 14: entry->values.Add().SetEmpty(); break;
            case 24:
            case 28: {
                const int32_t arg = reader.ReadInt(tag);
                if (arg == 0) break;
                ParamLink& link = links.Add();
                link.param_id = entry->id;
                link.bind_kind = tag == 24 ? 1 : 2;
                link.bind_arg = arg;
                break;
            }
            case 26:
                entry->ignored = true;
                // Takes back a bind link just added for the same parameter; left in, ResolveLinks
                // would end the ignored state again. The id comparison keeps another parameter's
                // link from being removed.
                if (links.Count() > 0 && links[links.Count() - 1].param_id == entry->id) links.RemoveLast();
                break;
            default: break;
        }
    }
}

void ParamList::WriteRequestParams(adt::TaggedWriter& writer, adt::StringBuilder* log) const {
    for (const ParamEntry& entry : items_) WriteRequestParam(entry, writer, log);
    writer.Flush();
}

// The order of the checks is the precedence: ignored, then bound, then without values, then the
// values themselves. A bound parameter sends only its bind, even if it holds values. The hidden
// flag plays no part, so hidden parameters are sent too.
void ParamList::WriteRequestParam(const ParamEntry& entry, adt::TaggedWriter& writer, adt::StringBuilder* log) {
    writer.WriteInt(1, entry.id);
    if (log) {
        log->Append("\nпараметр ").Append(entry.caption).Append("[id: ").AppendInt(entry.id);
        if (!entry.name.IsEmpty()) log->Append(" name: ").Append(entry.name);
        log->Append("] значение:");
    }
    if (entry.ignored) {
        writer.WriteTag(7, nullptr, 0);
        if (log) log->Append(" <IGNORED>");
        return;
    }
    if (entry.bind_kind == 2 || entry.bind_kind == 1) {
        writer.WriteInt(entry.bind_kind == 2 ? 13 : 12, entry.bind_arg);
        return;
    }
    if (entry.values.Empty()) {
        writer.WriteTag(2, nullptr, 0);
        if (log) log->Append(" <NULL>");
        return;
    }
    const int32_t type = entry.data_type;
    for (uint32_t i = 0; i < entry.values.Count(); ++i) {
        const ParamValue& value = entry.values[i];
        if (log) {
            log->AppendChar(i == 0 ? ' ' : ',');
            AppendValueText(entry, value, *log);
        }
        if (value.is_null) {
            writer.WriteTag(2, nullptr, 0);
        } else if (IsIntegerType(type)) {
            writer.WriteInt(3, value.as_integer);
        } else if (IsTextType(type)) {
            writer.WriteTag(6, value.as_string.c_str(), value.as_string.Length());
        } else if (type == 4 && entry.period_kind == 0) {
            WriteDouble(writer, 5, value.as_double);
        } else if (type == 4) {
            int32_t first = 0, last = 0;
            bool nextMidnight = false;
            // For 10 February 2024 and kind 2, tag 8 carries the day number of 1 February and tag
            // 9 that of 29 February. With kind 5, tag 9 carries the number of the following day.
            PeriodBounds(value.as_double, entry.period_kind, first, last, nextMidnight);
            WriteDouble(writer, 8, first);
            WriteDouble(writer, 9, PeriodEnd(last, nextMidnight));
        } else if (type == 8) {
            writer.WriteTag(10, value.as_binary.Data(), value.as_binary.Size());
        } else if (type == 13) {
            // The length counts 16-bit units while the tag wants bytes: three units are sent as 6.
            writer.WriteTag(11, value.as_unicode.c_str(), value.as_unicode.Length() * 2);
        } else if (IsFloatingType(type)) {
            // Type 4 counts as floating too, but the branches above have already taken it; this
            // one has to stay after them.
            WriteDouble(writer, 4, value.as_double);
        }
    }
}

// Works the links through in order and writes straight into the entries, so no change counter
// moves.
void ParamList::ResolveLinks(const ParamLinkList& links, Datamodel& datamodel) {
    for (uint32_t i = 0; i < links.Count(); ++i) {
        const ParamLink& link = links[i];
        if (link.overridden) continue;
        ParamEntry* entry = FindEntry(link.param_id);
        if (!entry) continue;
        entry->bind_kind = 0;
        entry->bind_arg = 0;
        if (link.source_uid == -1) {
            BaseRootDataSource* root = datamodel.Root();
            // When the root source or its parameter is not found, the entry loses its bind but
            // keeps the values it has.
            const ParamEntry* own = root ? root->Params().FindEntry(link.field_id) : nullptr;
            if (own) {
                entry->ignored = own->ignored;
                entry->values.Assign(own->values);
            }
            continue;
        }
        if (link.bind_kind != 0) {
            entry->ignored = false;
            entry->bind_kind = link.bind_kind;
            entry->bind_arg = link.bind_arg;
            continue;
        }
        // The outcome when the source cannot be asked. It is set before the checks, so each early
        // exit below leaves the parameter ignored.
        entry->values.Clear();
        entry->ignored = true;
        // Stops a circle: if asking source 7 leads back to a link of this list to source 7, that
        // inner link stays ignored instead of asking again.
        if (resolving_source == link.source_uid) continue;
        ResolvingGuard guard(resolving_source, link.source_uid);
        DataSource* source = datamodel.FindDataSourceByUid(link.source_uid);
        kiv::IDbRowset* rowset = source ? source->RowsetInterface() : nullptr;
        if (!rowset) continue;
        if (link.field_id == -1) {
            source->WaitCurrentCursor(0, 0);
            kiv::TRowInfo info;
            rowset->GetCurrentRowInfo(info);
            entry->ignored = false;
            ParamValue& value = entry->values.Add();
            if (info.index < 0)
                value.SetEmpty();
            else
                value.SetDouble(info.id);
            continue;
        }
        entry->ignored = false;
        // From here the parameter counts as given: exactly one value, null until a column is read.
        // No current row, no record or no such column therefore sends a null, not an ignored
        // parameter.
        entry->values.Resize(1);
        ParamValue& value = entry->values[0];
        value.is_null = true;
        kiv::TRowInfo info;
        rowset->GetCurrentRowInfo(info);
        if (info.index < 0) continue;
        // Attach takes over the reference TakeCurrentRow returns, so the row is released at the
        // end of this pass.
        const auto row = kiv::ComPtr<kiv::IDbRow>::Attach(TakeCurrentRow(*source, *rowset, info.id));
        if (!row) continue;
        const int32_t column = row->IndexOfField(link.field_id);
        if (column >= 0) ReadRowColumn(*row, column, entry->data_type, value, kTextBufferSize);
    }
}

// Asks for the current row, and if it is not there has its record loaded and asks once more. The
// result can still be null; otherwise the caller owns the reference.
kiv::IDbRow* TakeCurrentRow(DataSource& source, kiv::IDbRowset& rowset, double rowId) {
    kiv::IDbRow* row = nullptr;
    rowset.GetCurrentRow(&row, nullptr);
    if (row) return row;
    if (const auto load = TheDataSourceKinds().loadRowRecords) load(source, {rowId});
    rowset.GetCurrentRow(&row, nullptr);
    return row;
}

// The type picks the getter and the slot. A type without a branch, such as 8, reads nothing and
// gives null. The number of wide units must be at least 1, since the last one is overwritten.
void ReadRowColumn(kiv::IDbRow& row, int32_t column, int32_t type, ParamValue& value, int32_t wideUnits) {
    bool isNull = true;
    bool read = false;
    if (IsIntegerType(type)) {
        read = row.GetInt(column, value.as_integer, isNull);
    } else if (IsFloatingType(type)) {
        read = row.GetDouble(column, value.as_double, isNull);
    } else if (IsTextType(type)) {
        std::vector<char> buffer(kTextBufferSize);
        read = row.GetString(column, buffer.data(), kTextBufferSize, isNull);
        if (read) {
            // Ends the text even if the getter filled the whole buffer, as the assignment below
            // reads up to the terminator.
            buffer.back() = '\0';
            value.as_string = buffer.data();
        }
    } else if (type == 13) {
        std::vector<char16_t> buffer(wideUnits);
        read = row.GetUnicode(column, buffer.data(), wideUnits, isNull);
        if (read) {
            buffer.back() = u'\0';
            value.as_unicode = buffer.data();
        }
    }
    // A failed read counts as null, whatever the getter left in the slot or the flag.
    value.is_null = read ? isNull : true;
}

}  // namespace kivnet
