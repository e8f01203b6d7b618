/*
 * Stores parameter lists and parameter maps as tagged streams and reads them back, also by way of
 * node content and the user's configuration. A list has a full form and a configuration form, both
 * read by Load, and a values-only form with other value tags, read by LoadValues. In each form tag
 * 1 opens an entry and the items after it belong to it, so their order matters. The storing
 * methods of lists and maps check texts against 1251 before they put the first tag, and the
 * loaders gather a whole stream before they change existing entries.
 */
#include "rtl/core/params/ParamStore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "rtl/core/params/metatree_filtr.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/settings/ConfNode.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// The tags of the full form and of the configuration-values form.
enum : TTag {
    // These numbers are the stored format itself: changing one makes streams already written
    // unreadable. IsDescriptorTag has to be kept in step when a tag is added after tgNote.
    tgId = 1,
    tgCaption = 2,
    tgFormat = 3,
    tgOldAssociation = 4,
    tgHidden = 6,
    tgIgnore = 7,
    tgGroupIndex = 8,
    tgFunc = 9,
    tgInt = 10,
    tgDouble = 11,
    tgText = 12,
    tgDate = 13,
    tgNull = 14,
    tgCount = 15,
    tgName = 16,
    tgConstant = 17,
    tgAssocField = 18,
    tgAssocTable = 19,
    tgNoAssigned = 20,
    tgParamId = 21,
    tgNotNull = 22,
    tgOneValue = 23,
    tgFormId = 25,
    tgFormParams = 26,
    tgFormDs = 27,
    tgFormField = 28,
    tgFormControl = 29,
    tgSelField = 30,
    tgSelTable = 31,
    tgDatasource = 32,
    tgDatasourceField = 33,
    tgNodeType = 34,
    tgAllValue = 35,
    tgActualPoint = 36,
    tgReturnValue = 37,
    tgBytes = 38,
    tgUnstorable = 39,
    tgFileDlg = 40,
    tgDisplayExpression = 41,
    tgStoreKind = 42,
    tgNote = 43,
};

// The value tags of one set.
struct TValueTags {
    // Lets StoreParamVal serve both forms. The numbers of the two sets overlap with different
    // meanings, 10 being an integer in set A and bytes in set B, so a reader must know which form
    // it has.
    TTag null, integer, fraction, text, date, bytes;
};
constexpr TValueTags kSetA{tgNull, tgInt, tgDouble, tgText, tgDate, tgBytes};
// In member order, so text 6 stands before date 5. LoadValues has the same numbers as literal
// cases, and both places must change together.
constexpr TValueTags kSetB{2, 3, 4, 6, 5, 10};
constexpr TTag kPeriodFrom = 8, kPeriodTo = 9;

// Such a text has the same bytes in UTF-8 and in 1251, which lets the callers skip the conversion.
// Without the cast, a byte like 0xD0 would be negative where char is signed and would pass the
// test.
bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The 1251 bytes of a text; false when 1251 cannot hold it (the converter puts '?' for a character
// it lacks, so only a result with one is read back to be sure).
bool ToAnsi(const std::string& s, std::string& bytes) {
    if (IsAscii(s)) {
        bytes = s;
        return true;
    }
    bytes = StringToAnsi(s);
    // A '?' may also be the text's own. Read back, a text with a genuine '?' compares equal, while
    // one whose character was replaced does not.
    return bytes.find('?') == std::string::npos || AnsiToString(bytes) == s;
}

bool AnsiHolds(const std::string& s) {
    std::string bytes;
    return IsAscii(s) || ToAnsi(s, bytes);
}

// Makes no check itself: a character that 1251 lacks would go out as '?'. The storing methods
// therefore run AppendChecked or ValueTextsHold first.
void PutAnsiText(TTaggedWriter& writer, TTag tag, const std::string& s) {
    if (IsAscii(s))
        writer.PutAnsi(tag, std::string_view(s));
    else
        writer.PutAnsi(tag, std::string_view(StringToAnsi(s)));
}

std::string GetAnsiText(TTaggedReader& reader) {
    std::string raw = reader.GetAnsi();
    return IsAscii(raw) ? raw : AnsiToString(raw);
}

bool IsPeriodFormat(int32_t format) { return format == 401 || format == 402 || format == 403 || format == 412; }

// For 15 February 2024, format 402 gives 1 to 29 February, 403 gives 1 January to 31 December, and
// the other period formats give 15 to 16 February. The end of a month or a year is thus its last
// day, that of a day is the next day. A time of day in date is lost by decoding to year, month and
// day.
void PutPeriod(TTaggedWriter& writer, double date, int32_t format) {
    using namespace std::chrono;
    const year_month_day ymd = DecodeDate(date);
    double from = 0, to = 0;
    if (format == 402) {
        from = EncodeDate(ymd.year() / ymd.month() / 1);
        to = EncodeDate(year_month_day(ymd.year() / ymd.month() / last));
    } else if (format == 403) {
        from = EncodeDate(ymd.year() / January / 1);
        to = EncodeDate(ymd.year() / December / 31);
    } else {
        from = EncodeDate(ymd);
        to = from + 1;
    }
    writer.PutDouble(kPeriodFrom, from);
    writer.PutDouble(kPeriodTo, to);
}

// A date: the date item, or in the values-only form with a period format the period.
void PutDateValue(TTaggedWriter& writer, const TValueTags& tags, double date, int32_t format, bool setB) {
    // The format matters in the values-only form alone; set A keeps the date as it is.
    if (setB && IsPeriodFormat(format))
        PutPeriod(writer, date, format);
    else
        writer.PutDouble(tags.date, date);
}

// Only the value source in force survives, in the order of ParamValueSource.
struct TSurvivors {
    bool func = false, constant = false, values = false, paramId = false, datasource = false;
};

// At most one flag comes out set. For an ignored parameter none is, so WriteDescr falls back to an
// empty value list and the full form gets a null item.
TSurvivors SurvivorsOf(const TParamDescriptor& d) {
    TSurvivors s;
    switch (ParamValueSource(d)) {
        case TParamValueSource::Ignored: break;
        case TParamValueSource::Datasource: s.datasource = true; break;
        case TParamValueSource::Parameter: s.paramId = true; break;
        case TParamValueSource::Function: s.func = true; break;
        case TParamValueSource::Constant: s.constant = true; break;
        case TParamValueSource::Literal: s.values = true; break;
    }
    return s;
}

// A list of values in set A: several values give the count and each (the first only for a
// one-value parameter); else the one-value-array form.
void PutValuesSetA(TTaggedWriter& writer, const TSingleValues& values, int32_t dataType, int32_t format,
                   bool oneValue) {
    // Three values give tgCount 3 and three items, or just the first item for a one-value
    // parameter. The count is needed because, outside a counted list, Load lets a later value
    // replace the earlier one.
    if (values.size() > 1 && oneValue) {
        StoreParamVal(writer, values[0], dataType, format, 0);
    } else if (values.size() > 1) {
        writer.PutInt(tgCount, static_cast<int32_t>(values.size()));
        for (const TSingleValue& v : values) StoreParamVal(writer, v, dataType, format, 0);
    } else {
        StoreParamValue(writer, values, dataType, format, 0);
    }
}

// Id and type go out as one raw item of eight bytes, id first, just as Load reads them. The
// values-only form writes a plain integer under the same tag instead.
void PutRawId(TTaggedWriter& writer, int32_t id, int32_t dataType) {
    int32_t raw[2] = {id, dataType};
    writer.PutRaw(tgId, raw, sizeof raw);
}

std::string ParamTitle(const TParamDescriptor& d) {
    if (!d.Caption.empty()) return d.Caption;
    if (!d.Name.empty()) return d.Name;
    return std::to_string(d.ID);
}

void RefuseText(const std::string& title) {
    throw EParamStoreError("Параметр \"" + title + "\" содержит символы, которые нельзя сохранить");
}

// Whether the texts among values that are written as 8-bit text can be.
bool ValueTextsHold(const TSingleValues& values, int32_t dataType) {
    // Types 3 and 6 are the ones whose texts StoreParamVal sends through PutAnsiText; 12 and 13 go
    // out through PutString and need no 1251 test.
    if (dataType != 3 && dataType != 6) return true;
    return std::all_of(values.begin(), values.end(),
                       [](const TSingleValue& v) { return v.dataType != svtString || AnsiHolds(v.text); });
}

// The name and the caption in 1251, made when the descriptor is checked.
struct TAnsiTitles {
    // Views into the bytes of a TTitleArena, valid as long as the arena lives and gets no further
    // titles.
    std::string_view name, caption;
};

// Expects a descriptor that AppendChecked has accepted. The id is passed separately because a list
// stored against a source list writes src_param_id in place of the descriptor's own ID.
void WriteDescr(const TParamDescriptor& d, int32_t id, TAnsiTitles titles, TTaggedWriter& writer, int options,
                bool forServerTasks) {
    const TSurvivors keep = SurvivorsOf(d);
    // Static, so that values below can refer to either list without a copy and without dangling.
    static const TSingleValues kNoValues;
    const TSingleValues& values = keep.values ? d.ParamVal : kNoValues;
    if ((options & kStoreValuesOnly) != 0) {
        writer.PutInt(tgId, id);
        // LoadValues takes an id without any value item as an ignored parameter, so an unassigned
        // one with a null value needs the explicit null item to stay apart from it.
        if (d.ParamIgnore)
            writer.PutEmpty(tgIgnore);
        else if (d.NoAssigned && ParamValIsNull(values))
            writer.PutEmpty(kSetB.null);
        else if (d.DataType == 8 || d.DataType == 9)
            StoreParamValue(writer, values, d.DataType, d.Format, options);
        else
            for (const TSingleValue& v : values) StoreParamVal(writer, v, d.DataType, d.Format, options);
        return;
    }
    PutRawId(writer, id, d.DataType);
    writer.PutAnsi(tgName, titles.name);
    writer.PutAnsi(tgCaption, titles.caption);
    if (forServerTasks) writer.PutEmptyIf(tgReturnValue, d.ReturnValue);
    writer.PutIntIf(tgFormat, d.Format, 0);
    // A step without a field ends the written path, such as the closing {directory, 0} that Load
    // adds for tgOldAssociation. Table, node reference and field must go out in this order, since
    // Load gives a field to the last table it read.
    for (const TFieldPathItem& item : d.Association) {
        if (item.field_id == 0) break;
        writer.PutEmpty(tgAssocTable);
        writer.PutNodeRef(item.table_id);
        writer.PutInt(tgAssocField, item.field_id);
    }
    for (const TFieldPathItem& item : d.SelectedField) {
        // The table id is written twice, as a number and as a node reference; Load reads the
        // number first and prefers the reference when one follows.
        writer.PutDouble(tgSelTable, item.table_id);
        writer.PutNodeRef(item.table_id);
        writer.PutInt(tgSelField, item.field_id);
    }
    writer.PutBytesIf(tgDisplayExpression, d.displayExpression);
    if (!d.Association.empty()) writer.PutIntIf(tgActualPoint, d.associationActualPoint, 0);
    writer.PutEmptyIf(tgNoAssigned, d.NoAssigned);
    writer.PutEmptyIf(tgHidden, d.Hidden);
    writer.PutEmptyIf(tgNotNull, d.NotNull);
    writer.PutEmptyIf(tgOneValue, d.OneValue);
    writer.PutEmptyIf(tgIgnore, d.ParamIgnore);
    writer.PutIntIf(tgGroupIndex, d.GroupIndex, 0);
    if (keep.func) writer.PutInt(tgFunc, d.Func);
    if (keep.constant) writer.PutInt(tgConstant, d.Constant);
    if (keep.paramId) writer.PutInt(tgParamId, d.ParamID);
    // Reached for a datasource or ignored parameter too: values is empty then and a null item is
    // written.
    if (!keep.func && !keep.constant && !keep.paramId) PutValuesSetA(writer, values, d.DataType, d.Format, d.OneValue);
    // A NaN fails both comparisons and so, like 0, writes no form; a test with != 0 would let it
    // through.
    if (d.AssocForm.form < 0 || d.AssocForm.form > 0) {
        writer.PutDouble(tgFormId, d.AssocForm.form);
        writer.PutNodeRef(d.AssocForm.form);
        if (!d.AssocForm.params.empty()) {
            // An empty marker item with the stream as the next item. Load steps from the one to
            // the other, so nothing may be put between them.
            writer.PutEmpty(tgFormParams);
            writer.PutStream(d.AssocForm.params);
        }
        writer.PutIntIf(tgFormDs, d.AssocForm.ds, 0);
        writer.PutIntIf(tgFormField, d.AssocForm.field, 0);
        writer.PutIntIf(tgFormControl, d.AssocForm.control, 0);
    }
    if (keep.datasource) {
        writer.PutIntIf(tgDatasource, d.associate_datasource, 0);
        writer.PutIntIf(tgDatasourceField, d.associate_field, 0);
    }
    if (d.DataType == 10 && d.MetedataFilter) {
        std::vector<int32_t> types;
        d.MetedataFilter->GetMetedataFilter(types);
        // One item per type; Load collects them and adds them to the descriptor's filter in one go
        // at its end.
        for (int32_t t : types) writer.PutInt(tgNodeType, t);
    }
    if (d.DataType == 6) writer.PutEmptyIf(tgAllValue, d.AllValue);
    writer.PutEmptyIf(tgUnstorable, d.storeKind == pskUnstorable);
    writer.PutIntIf(tgStoreKind, d.storeKind, 0);
    if (d.DataType == 3 || d.DataType == 13) writer.PutEmptyIf(tgFileDlg, d.fileDlg);
    if (!d.note.empty()) writer.PutString(tgNote, d.note);
}

// ---------------------------------------------------------------------------------------------
// Reading

// Counts the bytes of the items read, so that a stored count of values can be held against the
// bytes that follow it: every value item takes at least two.
class TCountingReader {
public:
    explicit TCountingReader(TTaggedReader& reader) : r(reader) {}
    // Tags must be fetched through here and not from r, or the byte count falls behind. Payloads
    // may be read from r directly, as their size is counted with the tag.
    TBinTag Next() {
        const TBinTag tag = r.NextTag();
        // An item put back was counted when first read and must not be counted again. An item of
        // size 4 adds 6, an empty one 2, and this smallest amount is the divisor in Finish.
        if (backed)
            backed = false;
        else if (tag != 0)
            bytes += 2 + static_cast<uint64_t>(r.CurrentTagSize());
        return tag;
    }
    void Back() {
        r.TagBack();
        backed = true;
    }
    TTaggedReader& r;
    uint64_t bytes = 0;

private:
    bool backed = false;
};

// The value lists under way: a stored count makes that many values, those read first. A count
// larger than the items that could follow is a damaged stream, found when the reading ends.
class TValueLists {
public:
    static constexpr uint64_t kMaxUnbackedValues = 65536;
    explicit TValueLists(TCountingReader& reader) : r(reader) {}
    // The stored count is not checked yet, so at most 64 places are reserved for it. r.bytes
    // already includes the count item, which leaves the items after it to back the count.
    void Start(TSingleValues& values, uint32_t count) {
        values.clear();
        values.reserve(std::min<uint32_t>(count, 64));
        current = {&values, count, r.bytes};
        // Keeps a pointer to values, which must not move before Finish. The loaders hold their
        // entries through unique_ptr, so a growing vector of entries does no harm.
        lists.push_back(current);
    }
    // With a null pointer in current no list matches, so the next entry's values replace again
    // instead of filling positions.
    void Stop() { current = {}; }
    // Outside a list the value replaces the values; inside, it fills the next position.
    void Put(TSingleValues& values, TSingleValue v) {
        if (current.values != &values) {
            values.assign(1, std::move(v));
            return;
        }
        // Values beyond the count are dropped: a count of 2 followed by three values keeps the
        // first two.
        if (values.size() < current.count) values.push_back(std::move(v));
    }
    // Outside a list: no value.
    void PutNothing(TSingleValues& values) {
        if (current.values != &values) values.clear();
    }
    // A count the following bytes cannot back (values of types that write no item) may add only
    // so many null values to the whole load.
    void Finish() {
        // A count of 100000 with 20 bytes and 5 values after it exceeds 20 / 2 = 10, so 99995
        // values are unbacked and the load raises. A count of 1000 with nothing behind it passes
        // and gives 1000 nulls. The limit holds for the sum over all lists.
        uint64_t unbacked = 0;
        for (const TList& l : lists)
            if (l.count > (r.bytes - l.bytesAt) / 2) {
                unbacked += l.count - l.values->size();
                if (unbacked > kMaxUnbackedValues)
                    throw TaggedReaderException("the count of a value list exceeds the items that follow it");
            }
        // Comes after the loop over all lists, so that no memory is taken for counts the load then
        // refuses. Positions without an item become null values.
        for (const TList& l : lists) l.values->resize(l.count);
    }

private:
    struct TList {
        TSingleValues* values = nullptr;
        uint32_t count = 0;
        uint64_t bytesAt = 0;
    };
    TCountingReader& r;
    TList current;
    std::vector<TList> lists;
};

// A value item of set A (and the wide text); false for another tag.
bool ReadValueSetA(TBinTag tag, TCountingReader& in, TValueLists& lists, TSingleValues& values) {
    // Starts as a null value, which is why the tgNull case has nothing to do but go on to Put.
    TSingleValue v;
    switch (tag) {
        case tgInt: v.fromInt(in.r.GetInt()); break;
        case tgDouble: v.fromDouble(in.r.GetDouble()); break;
        case tgText: v.fromString(GetAnsiText(in.r)); break;
        case tgDate: v.fromDate(in.r.GetDouble()); break;
        case tgNull: break;
        case kTagWideTextValue: v.fromString(in.r.GetString()); break;
        case tgCount: {
            const int32_t n = in.r.GetInt();
            // A negative count is read as 0, which starts a list that takes no values. The return
            // skips Put, since a count is not a value itself.
            lists.Start(values, static_cast<uint32_t>(std::max(n, 0)));
            return true;
        }
        default: return false;
    }
    lists.Put(values, std::move(v));
    return true;
}

[[noreturn]] void Malformed(const char* what) { throw TaggedReaderException(std::string("parameter list: ") + what); }

// Tags of the full form that belong to a descriptor.
bool IsDescriptorTag(TBinTag tag) {
    // Load passes over what is refused here, even ahead of the first descriptor, where an accepted
    // tag is malformed. Tags 0 and 1 steer the reading loop, and 5 and 24 are not in the enum.
    switch (tag) {
        case 0:
        case 1:
        case 5:
        case 24: return false;
        default: return tag < 150 && (tag <= tgNote || tag == kTagWideTextValue);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void StoreParamVal(TTaggedWriter& writer, const TSingleValue& value, int32_t dataType, int32_t format, int options) {
    const bool setB = (options & kStoreValuesOnly) != 0;
    const TValueTags& tags = setB ? kSetB : kSetA;
    // Tested before the type, so a null gets its item under any dataType, even one whose other
    // values write nothing.
    if (value.isNull()) {
        writer.PutEmpty(tags.null);
        return;
    }
    switch (dataType) {
        // A value that is not null writes no item here, so fewer items than tgCount says may
        // follow. TValueLists::Finish fills such positions with nulls.
        case 0: return;
        case 1: writer.PutInt(tags.integer, static_cast<int32_t>(value.toInt())); return;
        case 3: PutAnsiText(writer, tags.text, value.toString()); return;
        case 4: PutDateValue(writer, tags, value.toDouble(), format, setB); return;
        case 7: writer.PutInt(tags.integer, value.toInt() != 0 ? 1 : 0); return;
        case 8:
        case 9: writer.PutBytes(tags.bytes, value.bin_val); return;
        // A parameter of this type can hold a value of another kind, so the tag follows the
        // value's own type and not dataType.
        case 6:
            switch (value.dataType) {
                case svtBool: writer.PutInt(tags.integer, value.number != 0 ? 1 : 0); return;
                case svtInt: writer.PutInt(tags.integer, static_cast<int32_t>(value.toInt())); return;
                case svtDouble: writer.PutDouble(tags.fraction, value.number); return;
                case svtDate: PutDateValue(writer, tags, value.number, format, setB); return;
                case svtString: PutAnsiText(writer, tags.text, value.text); return;
                case svtBinary: writer.PutAnsi(tgText, std::string_view()); return;
                case svtNull: return;
            }
            return;
        case 2:
        case 5:
        case 10:
        case -1:
            // Numbers of every kind keep their value as a fraction; texts and bytes have none.
            if (value.dataType == svtDouble || value.dataType == svtInt || value.dataType == svtBool ||
                value.dataType == svtDate)
                writer.PutDouble(tags.fraction, value.toDouble());
            else
                writer.PutEmpty(tags.null);
            return;
        case 12:
        case 13:
            if (value.dataType == svtString) writer.PutString(kTagWideTextValue, value.text);
            return;
        default: return;
    }
}

void StoreParamValue(TTaggedWriter& writer, const TSingleValues& values, int32_t dataType, int32_t format,
                     int options) {
    const TValueTags& tags = (options & kStoreValuesOnly) != 0 ? kSetB : kSetA;
    // No value and several values both end as the null item, so callers that may have several,
    // like PutValuesSetA, must split that case off before.
    if (values.size() != 1 || values[0].isNull())
        writer.PutEmpty(tags.null);
    else if (dataType == 8 || dataType == 9)
        writer.PutBytes(tags.bytes, values[0].bin_val);
    else
        StoreParamVal(writer, values[0], dataType, format, options);
}

namespace {

// The titles of descriptors, converted once and back to back (one block, which leaves the heap
// above it to the writer's growing stream): name and caption of the k-th at ends[2k-1..2k+1].
struct TTitleArena {
    std::string bytes;
    // Two entries per descriptor, the end of its name and the end of its caption, in the order of
    // the AppendChecked calls.
    std::vector<size_t> ends;

    // Appends the titles to write (the name given in place of the descriptor's); raises for a text
    // that cannot be stored.
    void AppendChecked(const TParamDescriptor& d, const std::string& name, int options) {
        std::string ansi;
        for (const std::string* text : {&name, &d.Caption}) {
            if ((options & kStoreValuesOnly) == 0) {
                if (IsAscii(*text)) {
                    bytes += *text;
                } else {
                    if (!ToAnsi(*text, ansi)) RefuseText(ParamTitle(d));
                    bytes += ansi;
                }
            }
            // Pushed in the values-only form too, where no text is added, so that Get(k) finds its
            // entries and gives empty titles.
            ends.push_back(bytes.size());
        }
        if (!ValueTextsHold(d.ParamVal, d.DataType)) RefuseText(ParamTitle(d));
    }
    TAnsiTitles Get(size_t k) const {
        // With the titles "ab", "cde" and then "f", "" the ends are 2, 5, 6, 6. For k = 1 the
        // start is ends[1] = 5, the name is "f" and the caption is empty.
        const size_t start = k == 0 ? 0 : ends[2 * k - 1];
        const std::string_view all(bytes);
        return {all.substr(start, ends[2 * k] - start), all.substr(ends[2 * k], ends[2 * k + 1] - ends[2 * k])};
    }
};

}  // namespace

// Runs the check of the storing methods on a throwaway arena, so a caller learns of a refusal
// without a writer.
void CheckParamStorable(const TParamDescriptor& d, int options) { TTitleArena().AppendChecked(d, d.Name, options); }

void StoreParamDescr(const TParamDescriptor& d, TTaggedWriter& writer, int options, bool forServerTasks) {
    // Must outlive the WriteDescr call, which gets views into it.
    TTitleArena titles;
    titles.AppendChecked(d, d.Name, options);
    WriteDescr(d, d.ID, titles.Get(0), writer, options, forServerTasks);
}

// ---------------------------------------------------------------------------------------------
// Lists

const TFieldDescriptor* TTableRec::FindField(int32_t fieldId) const {
    const auto it = fieldIndex.find(fieldId);
    return it == fieldIndex.end() ? nullptr : &Fields[it->second];
}

void TParametersList::Store(TTaggedWriter& writer, int options, const TParametersList* sourceList) const {
    // With a source list, a descriptor taken from another list is left out, while one without any
    // src_list is still written.
    const auto written = [sourceList](const TParamDescriptor& d) {
        return !sourceList || !d.src_list || d.src_list == sourceList;
    };
    static const std::string kNoName;
    TTitleArena titles;
    titles.ends.reserve(2 * items_.size());
    // All texts are checked before the signature is put, so a refused parameter leaves the writer
    // without a half-written list.
    for (const auto& p : items_)
        if (written(*p)) titles.AppendChecked(*p, sourceList ? kNoName : p->Name, options);
    writer.PutKivoraMTDSignature();
    size_t k = 0;
    for (const auto& p : items_)
        if (written(*p))
            WriteDescr(*p, sourceList ? p->src_param_id : p->ID, titles.Get(k++), writer, options, FIsForServerTasks);
}

void TParametersList::StoreParam(int index, TTaggedWriter& writer, int options) const {
    StoreParamDescr(*GetItem(index), writer, options, FIsForServerTasks);
}

TBytes TParametersList::StoreConfValues(TParamConfValStoreType storeType) const {
    std::vector<const TParamDescriptor*> taking;
    // Collected and checked first, so RefuseText raises before any writing begins.
    for (const auto& p : items_)
        if (StoresConfValue(*p, storeType)) {
            if (!ValueTextsHold(p->ParamVal, p->DataType)) RefuseText(ParamTitle(*p));
            taking.push_back(p.get());
        }
    // Empty bytes and not an empty stream; LoadConfValues returns at once for them and leaves the
    // values alone.
    if (taking.empty()) return {};
    return WithTaggedWriter([&](TTaggedWriter& writer) {
        for (const TParamDescriptor* p : taking) {
            // The raw pair is the one Load expects, which lets LoadConfValues read this form with
            // the ordinary Load.
            PutRawId(writer, p->ID, p->DataType);
            if (p->ParamIgnore)
                writer.PutEmpty(tgIgnore);
            else
                PutValuesSetA(writer, p->ParamVal, p->DataType, 0, p->OneValue);
        }
    });
}

void TParametersList::LoadConfValues(const TBytes& content, TParamConfValStoreType storeType) {
    if (content.empty()) return;
    // Spares the parse when no parameter here would take a value from it.
    if (std::none_of(items_.begin(), items_.end(),
                     [storeType](const auto& p) { return LoadsConfValue(*p, storeType); }))
        return;
    // The content goes into a list of its own first. If it is damaged, Load raises there and the
    // values of this list stay as they were.
    TParametersList loaded(nullptr, kernel_);
    TMemoryTaggedReader reader(content.data(), content.size());
    loaded.Load(reader);
    AssignConfValues(loaded, storeType);
}

void TParametersList::Load(TTaggedReader& reader, IControlledParameters* controlledParameters) {
    TControlledParameters* controlled = controlledParameters ? controlledParameters->GetObject() : nullptr;
    if (controlled && controlled->ControlsNothing()) return;

    // The load works on copies and new descriptors and takes them over only at its end.
    std::unordered_map<TParamDescriptor*, std::unique_ptr<TParamDescriptor>> copies;  // original -> copy
    std::vector<std::unique_ptr<TParamDescriptor>> added;
    // Node types are held back until the takeover, so a stream that raises leaves the filters
    // untouched.
    std::unordered_map<TParamDescriptor*, std::vector<int32_t>> nodeTypes;
    std::vector<TParamDescriptor*> loaded;

    TCountingReader in(reader);
    TValueLists lists(in);
    TParamDescriptor* d = nullptr;
    bool skipping = false;  // controlled mode, a descriptor that is not loaded
    int32_t highestId = 0;
    // Tells the first id apart, so that highestId does not start from 0: the ids -7 and -3 give
    // -3.
    bool anyId = false;

    for (TBinTag tag = in.Next(); tag != 0; tag = in.Next()) {
        if (tag == tgId) {
            int32_t raw[2];
            reader.GetRaw(raw, sizeof raw);
            // The entry before may have left a counted list open, and its remaining places are not
            // for this one's values.
            lists.Stop();
            if (!controlled) {
                auto fresh = std::make_unique<TParamDescriptor>();
                fresh->MetedataFilter = ComPtr<IMetedataFilter>(new TMetedataFilter);
                fresh->ID = raw[0];
                fresh->DataType = raw[1];
                d = fresh.get();
                loaded.push_back(d);
                added.push_back(std::move(fresh));
                highestId = anyId ? std::max(highestId, raw[0]) : raw[0];
                anyId = true;
            } else {
                // In controlled mode no descriptor is created. An id that is not controlled or not
                // in the list has its items skipped up to the next id, and a target keeps its own
                // DataType, since raw[1] is not used.
                TParamDescriptor* target = controlled->IsControlled(raw[0]) ? Find(raw[0]) : nullptr;
                skipping = !target;
                if (target) {
                    // An id that occurs twice goes on in the same copy, so the original is
                    // replaced just once at the end.
                    auto& copy = copies[target];
                    if (!copy) {
                        copy = std::make_unique<TParamDescriptor>(*target);
                        loaded.push_back(copy.get());
                    }
                    d = copy.get();
                    // Association items append to the path, so the copied path has to go first or
                    // the new steps would follow the old ones.
                    d->Association.clear();
                }
            }
            continue;
        }
        if (!IsDescriptorTag(tag)) continue;
        if (skipping) continue;
        if (!d) Malformed("an item before the first descriptor");
        switch (tag) {
            case tgCaption: d->Caption = GetAnsiText(reader); break;
            case tgName: d->Name = GetAnsiText(reader); break;
            case tgFormat: d->Format = reader.GetInt(); break;
            case tgGroupIndex: d->GroupIndex = reader.GetInt(); break;
            case tgFunc:
                // A number outside 0 to 24 is passed over and leaves Func as it was, so no value
                // without an enumerator in that range is cast.
                if (const int32_t f = reader.GetInt(); f >= 0 && f <= 24) d->Func = static_cast<TDateTimeFunction>(f);
                break;
            case tgConstant: d->Constant = reader.GetInt(); break;
            case tgParamId: d->ParamID = reader.GetInt(); break;
            case tgActualPoint: d->associationActualPoint = reader.GetInt(); break;
            case tgDatasource: d->associate_datasource = reader.GetInt(); break;
            case tgDatasourceField: d->associate_field = reader.GetInt(); break;
            // Keeps the low byte alone: a stored 257 is read as 1.
            case tgStoreKind: d->storeKind = static_cast<TParamStoreKind>(reader.GetInt() & 0xFF); break;
            // These items are plain flags: Load reads no payload for them, and their presence
            // alone sets the member.
            case tgHidden: d->Hidden = true; break;
            case tgIgnore: d->ParamIgnore = true; break;
            case tgNoAssigned: d->NoAssigned = true; break;
            case tgNotNull: d->NotNull = true; break;
            case tgOneValue: d->OneValue = true; break;
            case tgAllValue: d->AllValue = true; break;
            case tgReturnValue: d->ReturnValue = true; break;
            case tgFileDlg: d->fileDlg = true; break;
            case tgUnstorable: d->storeKind = pskUnstorable; break;
            case tgAssocTable:
                // The table comes with field 0 until tgAssocField supplies the field for the last
                // step.
                if (in.Next() == TagNodeRef) d->Association.push_back({reader.GetDouble(), 0});
                break;
            case tgAssocField:
                if (d->Association.empty()) Malformed("a field of an association without its table");
                d->Association.back().field_id = reader.GetInt();
                break;
            case tgSelTable:
            case tgFormId: {
                double id = reader.GetDouble();
                // The node reference wins over the number when it follows directly. Another item
                // belongs to the main loop and is put back, through in and not reader, so that it
                // is not counted twice.
                const TBinTag next = in.Next();
                if (next == TagNodeRef)
                    id = reader.GetDouble();
                else if (next != 0)
                    in.Back();
                if (tag == tgSelTable)
                    d->SelectedField.push_back({id, 0});
                else
                    d->AssocForm.form = id;
                break;
            }
            case tgSelField:
                if (!d->SelectedField.empty()) d->SelectedField.back().field_id = reader.GetInt();
                break;
            case tgFormParams:
                // Steps from the empty marker to the item that holds the stream.
                in.Next();
                d->AssocForm.params = reader.GetBytes(TagStream);
                break;
            case tgFormDs: d->AssocForm.ds = reader.GetInt(); break;
            case tgFormField: d->AssocForm.field = reader.GetInt(); break;
            case tgFormControl: d->AssocForm.control = reader.GetInt(); break;
            case tgNodeType: {
                nodeTypes[d].push_back(reader.GetInt());
                break;
            }
            case tgDisplayExpression: d->displayExpression = reader.GetBytes(); break;
            case tgNote: d->note = reader.GetString(); break;
            // One field with its table stands for the whole path. For type 6 the directory follows
            // as a second step: field 5 of table 10 with directory 30 gives {10,5},{30,0}. The
            // lookup may have to fetch the table's description, so it needs the kernel and can
            // raise in the middle of a load.
            case tgOldAssociation: {
                const int32_t fieldId = reader.GetInt();
                in.Next();
                const double tableId = reader.GetDouble(TagNodeRef);
                d->Association = {{tableId, fieldId}};
                if (d->DataType == 6) d->Association.push_back({GetFieldDirectoryID(fieldId, tableId), 0});
                break;
            }
            case tgBytes: {
                TBytes bytes = reader.GetBytes();
                // Empty bytes mean no value, not a binary value of length zero.
                if (bytes.empty()) {
                    lists.PutNothing(d->ParamVal);
                } else {
                    TSingleValue v;
                    v.fromBinary(std::move(bytes));
                    lists.Put(d->ParamVal, std::move(v));
                }
                break;
            }
            default: ReadValueSetA(tag, in, lists, d->ParamVal); break;
        }
    }
    // Must run before the takeover: it can raise, and its pointers lead into the copies, whose
    // contents are moved away below.
    lists.Finish();

    for (TParamDescriptor* p : loaded) {
        // A single selected field in a table other than the association's last gets that last step
        // put in front. An association ending in {10,5} with the selection {30,2} becomes
        // {10,5},{30,2}; a selection in table 10 stays as it is.
        if (p->SelectedField.size() != 1 || p->Association.empty()) continue;
        if (p->Association.back().table_id != p->SelectedField[0].table_id)
            p->SelectedField = {p->Association.back(), p->SelectedField[0]};
    }
    // Taken over: nothing below raises.
    for (auto& [p, types] : nodeTypes) {
        if (!p->MetedataFilter) p->MetedataFilter = ComPtr<IMetedataFilter>(new TMetedataFilter);
        std::vector<int32_t> ids;
        p->MetedataFilter->GetMetedataFilter(ids);
        // The stored types are added to those the filter already has, because SetMetedataFilter is
        // given the complete list.
        ids.insert(ids.end(), types.begin(), types.end());
        p->MetedataFilter->SetMetedataFilter(ids);
    }
    // Assigned into the existing object instead of swapping pointers, so pointers that others hold
    // to the descriptor remain valid.
    for (auto& [original, copy] : copies) *original = std::move(*copy);
    // anyId is set for new descriptors alone, so a controlled load does not touch the id counter.
    if (anyId) RaiseNewID(highestId);
    for (auto& p : added) {
        items_.push_back(std::move(p));
        ReportModified();
    }
}

// Reads the values-only form, whose numbers are those of kSetB. Parameters without an entry in the
// stream keep their values; those with one have them replaced as a whole.
void TParametersList::LoadValues(TTaggedReader& reader) {
    struct TGathered {
        TParamDescriptor* param;
        TSingleValues values;
    };
    std::vector<TGathered> results;
    TGathered* current = nullptr;
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == tgId) {
            TParamDescriptor* p = Find(reader.GetInt());
            // Points into results, which may move when it grows. That is harmless because current
            // is set anew from every emplace_back and no older pointer is used again. An unknown
            // id gives null and its items are skipped.
            current = p ? &results.emplace_back(TGathered{p, {}}) : nullptr;
            continue;
        }
        if (!current) continue;
        TSingleValue v;
        switch (tag) {
            // The break leads to push_back, so a null item adds a null value. The continue in case
            // 7 and in the default adds nothing.
            case 2: break;
            case 3: v.fromInt(reader.GetInt()); break;
            case 4: v.fromDouble(reader.GetDouble()); break;
            case 5: v.fromDate(reader.GetDouble()); break;
            case 6: v.fromString(GetAnsiText(reader)); break;
            case 10: v.fromBinary(reader.GetBytes()); break;
            case kTagWideTextValue: v.fromString(reader.GetString()); break;
            // The ignore item: with the values cleared and none following, the loop below marks
            // the parameter as ignored.
            case 7: current->values.clear(); continue;
            default: continue;
        }
        current->values.push_back(std::move(v));
    }
    // Applied after the stream has been read to its end, so a reader that raises leaves the list
    // unchanged. If an id occurs twice, the later entry wins.
    for (TGathered& g : results) {
        // Has to stay ahead of the next line, which moves the values out and would make this test
        // meaningless.
        g.param->ParamIgnore = g.values.empty();
        g.param->ParamVal = g.values.empty() ? NullToParamVal() : std::move(g.values);
    }
}

namespace {

// The nested stream after the marker item just read.
TBytes NestedStream(TTaggedReader& reader) {
    reader.NextTag();
    return reader.GetBytes(TagStream);
}

// The stored list that node content holds: its input parameters, else those in its last
// datamodel; false when there are none.
bool FindListInContent(TTaggedReader& reader, TBytes& list) {
    TBytes datamodel;
    bool inDatamodel = false;
    // The first pass reads the content itself, the second the datamodel it found. Input parameters
    // at the top level win even if a datamodel stands before them, since the datamodel is opened
    // only after the first pass has reached the end.
    for (int pass = 0; pass < 2; ++pass) {
        TMemoryTaggedReader inner(datamodel.data(), datamodel.size());
        TTaggedReader& r = pass == 0 ? reader : inner;
        TBytes last;
        bool any = false;
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            if (tag == TagInputParameters) {
                list = NestedStream(r);
                return true;
            }
            if (tag == TagDatamodel) {
                last = NestedStream(r);
                any = true;
            }
        }
        // Ends the search when there is no datamodel, or when the one just read has no list; a
        // datamodel nested in a datamodel is not opened.
        if (!any || inDatamodel) return false;
        datamodel = std::move(last);
        inDatamodel = true;
    }
    return false;
}

}  // namespace

TParametersList* TParametersList::CreateFromNodeContent(QObject* owner, TTaggedReader& reader,
                                                        ComPtr<IKivoraKernel> kernel) {
    TBytes bytes;
    if (!FindListInContent(reader, bytes)) return nullptr;
    // Held by unique_ptr while loading, so a damaged stream that raises does not leak the list.
    // The caller gets the raw pointer from release.
    auto list = std::make_unique<TParametersList>(owner, std::move(kernel));
    TMemoryTaggedReader listReader(bytes.data(), bytes.size());
    list->Load(listReader);
    return list.release();
}

bool TParametersList::LoadFromNodeContent(TTaggedReader& reader) {
    TBytes bytes;
    // False leaves the list untouched; a list that is found is added to the parameters already
    // here, as Load does.
    if (!FindListInContent(reader, bytes)) return false;
    TMemoryTaggedReader listReader(bytes.data(), bytes.size());
    Load(listReader);
    return true;
}

void TParametersList::PrefrtchMetadata(INodeInfoCache* nodeInfoCache, TTaggedReader& reader) {
    if (!nodeInfoCache) return;
    // Runs over the same stream form as Load but picks out the association tables alone. It
    // consumes the reader, so a load afterwards needs one placed at the start again.
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != tgAssocTable) continue;
        const TBinTag next = reader.NextTag();
        if (next == TagNodeRef)
            nodeInfoCache->CacheNodeInfo(reader.GetDouble());
        else if (next != 0)
            reader.TagBack();
    }
}

// ---------------------------------------------------------------------------------------------
// Table descriptions

INodesStorage* TParametersList::NodeStorage() {
    KIV_ASSERT(kernel_);
    // The session is asked on first use and the storage is kept for later calls. A list that never
    // needs table contents can thus do without a kernel.
    if (!FNodesStorage) {
        const ComPtr<IKivoraSession> session = kernel_->GetKivoraSession();
        KIV_ASSERT(session);
        session->GetNodesStorage(FNodesStorage.Put());
    }
    KIV_ASSERT(FNodesStorage);
    return FNodesStorage.Get();
}

const TTableRec& TParametersList::LoadTablesInfo(double tableId) {
    // Each table is read once per list. The records are held by pointer, so the returned reference
    // stays good when LoadedTables grows.
    for (const auto& t : LoadedTables)
        if (t->ID == tableId) return *t;
    auto rec = std::make_unique<TTableRec>();
    rec->ID = tableId;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    TBytes content;
    ComPtr<IError> error;
    NodeStorage()->GetContent(tableId, stamp, content, error.Put(), checksum);
    CheckError(error);
    TMemoryTaggedReader reader(content.data(), content.size());
    std::string keyField;
    TFieldDescriptor* field = nullptr;
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 42) {
            keyField = reader.GetString();
            continue;
        }
        if (tag == 10) {
            // May move the fields read so far, which is why field is set again right after it and
            // no other pointer into Fields is kept.
            TFieldDescriptor& f = rec->Fields.emplace_back();
            f.ID = reader.GetInt();
            // Marks the blob type as not given, as opposed to a stored 0, until tag 32 supplies
            // one.
            f.BlobDataType = -1;
            f.scale = -1;
            field = &f;
            continue;
        }
        if (!field) continue;
        switch (tag) {
            case 11:
                field->RawName = reader.GetString();
                if (!keyField.empty() && field->RawName == keyField) field->PrimaryKey = true;
                break;
            case 12: field->DataType = reader.GetInt(); break;
            case 13: field->Name = reader.GetString(); break;
            case 16:
                reader.NextTag();
                field->DirectoryID = reader.GetDouble(TagNodeRef);
                break;
            case 17: field->ReferenceFieldID = reader.GetInt(); break;
            case 19: field->Identifier = reader.GetString(); break;
            case 32: field->BlobDataType = reader.GetInt(); break;
            case 40: field->Kind = reader.GetInt(); break;
            default: break;
        }
    }
    // The server writes the key code after the fields, so the fields read before it are matched now.
    for (size_t i = 0; i < rec->Fields.size(); ++i) {
        TFieldDescriptor& f = rec->Fields[i];
        if (!keyField.empty() && f.RawName == keyField) f.PrimaryKey = true;
        // The first field with an id wins, since try_emplace does not replace. Positions are
        // stored instead of pointers, so the index does not depend on where the fields lie in
        // memory.
        rec->fieldIndex.try_emplace(f.ID, i);
    }
    // The record joins the cache after a complete read, so a failed one leaves nothing behind and
    // the next call tries again.
    LoadedTables.push_back(std::move(rec));
    return *LoadedTables.back();
}

double TParametersList::GetFieldDirectoryID(int32_t fieldId, double tableId) {
    const TFieldDescriptor* f = LoadTablesInfo(tableId).FindField(fieldId);
    // 0 stands for an unknown field as well as for one without a directory.
    return f ? f->DirectoryID : 0;
}

// ---------------------------------------------------------------------------------------------
// Who uses a parameter

namespace {

template <class T>
ComPtr<T> RequiredComponent(IKivoraKernel* kernel, const char* name) {
    ComPtr<T> component = GetKernelComponent<T>(kernel, name);
    if (!component) throw Exception(std::string("Компонент ") + name + " не найден");
    return component;
}

// The form's datamodel, loaded from the stream after the first datamodel marker of its content;
// false when the content cannot be read (the session refuses it, or it is malformed).
bool LoadFormDatamodel(INodesStorage* storage, double formId, IDesignDatamodel* datamodel) {
    int64_t stamp = 0;
    uint32_t checksum = 0;
    TBytes content;
    ComPtr<IError> error;
    storage->GetContent(formId, stamp, content, error.Put(), checksum);
    // A refusal by the session is an answer here, not an exception, so that FindParamUsers can go
    // on with the other forms.
    if (error) return false;
    try {
        TMemoryTaggedReader reader(content.data(), content.size());
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag != TagDatamodel) continue;
            const TBytes nested = NestedStream(reader);
            TMemoryTaggedReader inner(nested.data(), nested.size());
            datamodel->Load(inner);
            // Later datamodels are not looked at. Content without a marker also returns true and
            // leaves the datamodel as it was created.
            break;
        }
    } catch (const TaggedReaderException&) {
        // Only errors of the tagged format are turned into false; another exception from Load
        // passes through to the caller.
        return false;
    }
    return true;
}

}  // namespace

void TParametersList::FindParamUsers(IDesignDatamodel* sourceDatamodel, int32_t paramId,
                                     std::vector<TParamUser>& users) {
    // Fetched when the first parameter with a form and stored form parameters turns up, so a list
    // without one does not need these components at all.
    ComPtr<IDatamodelFactory> datamodels;
    ComPtr<IParametersFactory> maps;
    for (int i = 0; i < Count(); ++i) {
        const TParamDescriptor& d = *GetItem(i);
        // The parameter itself is not counted among its users. Without a form or without stored
        // form parameters there is no map to ask.
        if (d.ID == paramId || d.AssocForm.form == 0 || d.AssocForm.params.empty()) continue;
        if (!datamodels) {
            datamodels = RequiredComponent<IDatamodelFactory>(kernel_.Get(), "datamodel");
            maps = RequiredComponent<IParametersFactory>(kernel_.Get(), "parameter_manager");
        }
        ComPtr<IDesignDatamodel> formDatamodel;
        datamodels->CreateDesignDatamodel(formDatamodel);
        // A form that cannot be read is skipped and the search goes on. Results are added to
        // users, which is not cleared here.
        if (!LoadFormDatamodel(NodeStorage(), d.AssocForm.form, formDatamodel.Get())) continue;
        ComPtr<IParametersMapReader> map;
        maps->CreateParametersMap(map);
        map->SetDatamodels(sourceDatamodel, formDatamodel.Get(), 0);
        TMemoryTaggedReader params(d.AssocForm.params.data(), d.AssocForm.params.size());
        map->Load(params);
        if (map->UsesParam(paramId))
            users.push_back(
                {.id = d.ID, .image_index = 2111, .user = d.Caption, .descr = "Параметр", .kind = pukParameter});
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration

namespace {

// The user's configuration with the folder of the values; nil without both kernels.
ComPtr<IConfiguration> ValuesConfiguration(IKivoraKernel* listKernel) {
    if (!QuorvelKernel || !listKernel) return nullptr;
    ComPtr<IConfiguration> conf = listKernel->CreateConfiguration();
    if (conf) conf->Load(25);
    return conf;
}

}  // namespace

void TParametersList::StoreParamsValuesToConf(const std::string& confName, int32_t controlId, double ownerId) {
    const ComPtr<IConfiguration> conf = ValuesConfiguration(kernel_.Get());
    if (!conf) return;
    // Made before the folder is touched, so a text that cannot be stored raises with the
    // configuration unchanged. If no parameter takes part, the content is empty and is passed on
    // all the same.
    const TBytes content = StoreConfValues(pcvstStrong);
    conf->GetConfFolder(confName, ownerId).SetConfItemContent(controlId, content);
    conf->Store();
}

void TParametersList::LoadParamValuesFromConf(const std::string& confName, int32_t controlId, double ownerId) {
    const ComPtr<IConfiguration> conf = ValuesConfiguration(kernel_.Get());
    if (!conf) return;
    // The same store type as in StoreParamsValuesToConf, so both sides choose parameters by one
    // rule. Empty content changes nothing.
    LoadConfValues(conf->GetConfFolder(confName, ownerId).GetConfItemContent(controlId), pcvstStrong);
}

// ---------------------------------------------------------------------------------------------
// Maps

void TParametersMap::Store(TTaggedWriter& writer) const {
    // Checked over all items before the first tag is put, so a refusal does not leave half a map
    // in the writer. Other kinds write no values and need no check.
    for (const auto& item : items_)
        if (item->map_kind == mvkUpdatedValue && !ValueTextsHold(item->map_on_value.paramVal, item->data_type))
            RefuseText(std::to_string(item->param_id));
    for (const auto& item : items_) {
        // Kind, parameter id and type must stay the first three items in this order, because Load
        // reads them in one go when it meets tag 1.
        writer.PutInt(1, item->map_kind);
        writer.PutInt(2, item->param_id);
        writer.PutInt(3, item->data_type);
        writer.PutEmptyIf(4, item->hidden);
        writer.PutEmptyIf(6, item->one_value);
        writer.PutEmptyIf(5, item->not_null);
        // What goes out is the source that map_kind names; data held for another kind is not
        // stored.
        switch (item->map_kind) {
            case mvkOwnParameters: writer.PutInt(23, item->map_on_param.sou_param_id); break;
            case mvkSouField:
                writer.PutInt(21, item->map_on_field.sou_uid);
                writer.PutInt(22, item->map_on_field.sou_field_id);
                break;
            case mvkSouControl: writer.PutInt(27, item->map_on_control.sou_control_id); break;
            case mvkUpdatedValue: {
                const auto& v = item->map_on_value;
                writer.PutInt(28, v.constant);
                writer.PutInt(24, v.datetime_func);
                writer.PutEmptyIf(26, v.ignored);
                // The value tags of set A (10 to 15, and 38) do not meet the map's own numbers 1
                // to 6 and 21 to 28, so both can stand in one stream.
                PutValuesSetA(writer, v.paramVal, item->data_type, 0, false);
                break;
            }
        }
    }
}

void TParametersMap::Load(TTaggedReader& reader) {
    std::vector<std::unique_ptr<TParametersMapItem>> added;
    TCountingReader in(reader);
    TValueLists lists(in);
    TParametersMapItem* item = nullptr;
    for (TBinTag tag = in.Next(); tag != 0; tag = in.Next()) {
        if (tag == 1) {
            const int32_t kind = reader.GetInt();
            // The next two items are taken as id and type without a look at their tags in the
            // loop, so they have to follow the kind directly.
            in.Next();
            const int32_t paramId = reader.GetInt(2);
            in.Next();
            const int32_t dataType = reader.GetInt(3);
            auto fresh = std::make_unique<TParametersMapItem>();
            fresh->map_kind = static_cast<TParamMapValueKind>(kind & 0xFF);
            fresh->param_id = paramId;
            fresh->data_type = dataType;
            item = fresh.get();
            added.push_back(std::move(fresh));
            // Closes a value list the item before may have left open, as in the load of a
            // parameter list.
            lists.Stop();
            continue;
        }
        if (!item) continue;
        switch (tag) {
            // Both tags are read as hidden, though Store writes just 4.
            case 4:
            case 25: item->hidden = true; break;
            case 5: item->not_null = true; break;
            case 6: item->one_value = true; break;
            case 21: item->MapOnSouField().sou_uid = reader.GetInt(); break;
            case 22: item->MapOnSouField().sou_field_id = reader.GetInt(); break;
            case 23: item->MapOnParameters().sou_param_id = reader.GetInt(); break;
            case 27: item->MapOnSouControl().sou_control_id = reader.GetInt(); break;
            case 28: item->MapOnUpdatedValue().constant = reader.GetInt(); break;
            case 24:
                item->MapOnUpdatedValue().datetime_func = static_cast<TDateTimeFunction>(reader.GetInt() & 0xFF);
                break;
            case 26: item->MapOnUpdatedValue().ignored = true; break;
            default:
                // A value item, or a count, turns the item into an updated value whatever kind tag
                // 1 gave.
                if (tag != tgBytes && ReadValueSetA(tag, in, lists, item->map_on_value.paramVal))
                    item->map_kind = mvkUpdatedValue;
                break;
        }
    }
    // Raises for damaged counts and fills missing positions while the items are still in added, so
    // a failed load adds nothing to the map.
    lists.Finish();
    for (auto& p : added) items_.push_back(std::move(p));
}

TBytes TParametersMap::GetContent() const {
    return WithTaggedWriter([this](TTaggedWriter& writer) { Store(writer); });
}

void TParametersMap::SetContent(const TBytes& bytes) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    // Loaded into a separate map first, so content that raises leaves the present items in place.
    // Unlike Load, which appends, this replaces them all.
    TParametersMap loaded(nullptr, nullptr);
    loaded.Load(reader);
    items_ = std::move(loaded.items_);
}

}  // namespace kiv
