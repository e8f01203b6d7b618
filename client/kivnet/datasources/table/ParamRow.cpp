/*
 * Shows the parameter list of a root data source as a single row whose columns are the parameters.
 * Reads turn a column index into its entry and first value through Column and ValueOf, then
 * convert by the entry's data type, with NumberText and ValueText shared by the text getters.
 * Writes turn the index into the parameter's id and go through the owner or its setters, so the
 * row keeps no values of its own and later reads see the list as it then is. SetValue joins both
 * sides by reading another row and writing here.
 */
#include "kivnet/datasources/table/ParamRow.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <string_view>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/core/WideString.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/datasources/table/RootDataSource.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// Buffer sizes for SetValue with the terminator included, so at most 5119 bytes or 10239 wide
// units of a text pass from another kind of row.
constexpr size_t kCopyTextBytes = 5120;
constexpr size_t kCopyTextUnits = 10240;
// The longest wide text of a floating value.
constexpr size_t kWideNumberUnits = 25;

// Integer types keep their number in as_integer, floating ones in as_double, and the getters
// choose the member by these groups. Types 8 and 13 are in none of the three groups and are tested
// by number where they matter.
bool IsIntegerType(int32_t type) noexcept { return type == 1 || type == 7; }
bool IsFloatingType(int32_t type) noexcept {
    return type == 2 || type == 4 || type == 5 || type == 6 || type == 10 || type == -1;
}
bool IsTextType(int32_t type) noexcept { return type == 3 || type == 12; }
// The types the number getters answer.
bool HasNumber(int32_t type) noexcept {
    return IsIntegerType(type) || IsFloatingType(type) || IsTextType(type) || type == 13;
}

// printf's "%.<digits>g", with "." whatever the process locale is.
std::string GeneralText(double value, int digits) {
    // At 20 digits, the most asked for here, sign, point, digits and exponent stay below 30
    // characters, so to_chars has room enough.
    char text[64];
    const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return std::string(text, done.ptr);
}

// The form of the C library's _gcvt with 20 digits: the general form, a whole number keeping its
// decimal point, a three-digit exponent.
std::string GcvtText(double value) {
    std::string text = GeneralText(value, 20);
    const size_t e = text.find('e');
    if (e == std::string::npos) {
        // 5 becomes "5." while 0.5 stays as it is. The search for n and i finds "inf" and "nan",
        // which get no point.
        if (text.find('.') == std::string::npos && text.find_first_of("ni") == std::string::npos) text += '.';
        return text;
    }
    // Index of the first exponent digit, after the e and its sign. 1e22 gives "1e+22", where two
    // digits follow, so one zero is inserted: "1e+022". An exponent such as e+300 is left alone.
    const size_t digits = e + 2;
    while (text.size() - digits < 3) text.insert(digits, 1, '0');
    return text;
}

// At most size - 1 bytes and the terminator; a compact text (its UTF-8 form) is cut before a
// sequence that does not fit whole.
void CopyCut(std::string_view text, char* buffer, int32_t size) noexcept {
    // Needs a size of at least 1, which GetString checks: at 0 the subtraction would wrap to a
    // huge length.
    size_t n = std::min(text.size(), size_t(size - 1));
    const bool utf8 = text.size() >= 2 && uint8_t(text[0]) == 0x07 && uint8_t(text[1]) == 0x0B;
    // Only a text that is really cut is looked at, which also keeps text[n] in range. The bytes 07
    // 0B D0 96 with size 4 give n = 3; byte 96 continues a sequence, so n drops to 2 and D0 is not
    // left alone. The two leading bytes are never cut into.
    if (utf8 && n < text.size())
        while (n > 2 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

std::u16string Widened(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

ParamRow::ParamRow(RootDataSource& owner, ParamMetadata& metadata) noexcept
    : owner_(owner), params_(owner.Params()), setters_(owner), metadata_(metadata) {
    metadata_.AddRef();
}

ParamRow::~ParamRow() { metadata_.Release(); }

kiv::HRESULT ParamRow::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

// Every reference added to the row is also one on the owner, so a host that holds only the row
// keeps the data source, and with it the parameter list, alive.
uint32_t ParamRow::AddRef() noexcept {
    const auto count = uint32_t(++count_);
    owner_.AddRef();
    return count;
}

// The release that brings the count to 0 deletes the row and leaves the owner's count alone; every
// other one gives back the owner reference that AddRef took. The result comes from a local, since
// the row itself may be gone after the owner's release.
uint32_t ParamRow::Release() noexcept {
    const int32_t left = --count_;
    if (left == 0) {
        delete this;
        return 0;
    }
    // Last: the owner's release may end the datamodel and, with it, the rowset's reference.
    owner_.Release();
    return uint32_t(left);
}

const ParamEntry* ParamRow::Column(int32_t index) const noexcept {
    return index >= 0 && index < params_.GetCount() ? &params_[uint32_t(index)] : nullptr;
}

// Nil stands for a missing column, a parameter without values and a null first value alike.
// Callers that must tell a missing column from a null ask Column first. Of several values only the
// first is seen.
const ParamValue* ParamRow::ValueOf(int32_t index) const noexcept {
    const ParamEntry* entry = Column(index);
    if (!entry || entry->values.Empty() || entry->values[0].is_null) return nullptr;
    return &entry->values[0];
}

// Used before skipping a write: when a parameter holds several values, an equal first one does not
// make the whole parameter equal.
const ParamValue* ParamRow::SoleValue(int32_t index) const noexcept {
    const ParamEntry* entry = Column(index);
    return entry && entry->values.Count() == 1 ? ValueOf(index) : nullptr;
}

int32_t ParamRow::IdOf(int32_t index) const noexcept {
    const ParamEntry* entry = Column(index);
    return entry ? entry->id : 0;
}

bool ParamRow::Succeeded(bool done, kiv::IError* error) noexcept {
    if (!error) return done;
    error->Release();
    return false;
}

// The list's change count serves as the id, so it is no lasting key for the row.
void ParamRow::GetID(double& id) noexcept { id = double(params_.changes); }

int32_t ParamRow::IndexOfField(int32_t fieldId) noexcept { return params_.IndexOf(fieldId); }

// The value keeps every number form its setter made: texts read by the C rules, with "." whatever
// the locale says, floating values truncated toward zero.
bool ParamRow::GetInt(int32_t index, int32_t& value, bool& isNull) noexcept {
    const ParamEntry* entry = Column(index);
    if (!entry) return false;
    const ParamValue* v = ValueOf(index);
    isNull = !v;
    // A null, or a type without a number such as 8, also returns true and leaves value as the
    // caller set it; false means only that the column does not exist.
    if (v && HasNumber(entry->data_type)) value = v->as_integer;
    return true;
}

bool ParamRow::GetDouble(int32_t index, double& value, bool& isNull) noexcept {
    const ParamEntry* entry = Column(index);
    if (!entry) return false;
    const ParamValue* v = ValueOf(index);
    isNull = !v;
    if (!v || !HasNumber(entry->data_type)) return true;
    // Texts and type 13 are answered from as_double, as the floating types are.
    value = IsIntegerType(entry->data_type) ? double(v->as_integer) : v->as_double;
    return true;
}

bool ParamRow::GetDateTime(int32_t index, double& value, bool& isNull) noexcept {
    return GetDouble(index, value, isNull);
}

// False means that nothing was written, which covers an equal value as well as a failure. A
// parameter holding just 5 refuses a second 5, while one holding 5 and 5 has no sole value and is
// written. The getter passed as read must answer the same type T as the value.
template <class T, class Read, class Write>
bool ParamRow::SetUnlessEqual(int32_t index, T value, Read read, Write write) noexcept {
    if (!Column(index)) return false;
    T present{};
    bool isNull = true;
    if (SoleValue(index) && (this->*read)(index, present, isNull) && !isNull && present == value) return false;
    kiv::IError* error = nullptr;
    return Succeeded(write(IdOf(index), &error), error);
}

bool ParamRow::SetInt(int32_t index, int32_t value) noexcept {
    return SetUnlessEqual(index, value, &ParamRow::GetInt, [&](int32_t id, kiv::IError** error) {
        return setters_.SetInteger(id, value, false, error);
    });
}

bool ParamRow::SetDouble(int32_t index, double value) noexcept {
    return SetUnlessEqual(index, value, &ParamRow::GetDouble,
                          [&](int32_t id, kiv::IError** error) { return setters_.SetDouble(id, value, false, error); });
}

bool ParamRow::SetDateTime(int32_t index, double value) noexcept {
    return SetUnlessEqual(index, value, &ParamRow::GetDateTime, [&](int32_t id, kiv::IError** error) {
        return setters_.SetTypedValue(id, value, -1, false, error);
    });
}

bool ParamRow::SetNull(int32_t index) noexcept {
    const ParamEntry* entry = Column(index);
    if (!entry) return false;
    // An ignored parameter without values does not count as empty already and is still written;
    // one that holds a single null is left alone.
    const bool noValues = !entry->ignored && entry->values.Empty();
    const bool oneNull = entry->values.Count() == 1 && entry->values[0].is_null;
    if (noValues || oneNull) return false;
    kiv::IError* error = nullptr;
    return Succeeded(setters_.SetEmptyValue(entry->id, false, &error), error);
}

bool ParamRow::SetString(int32_t index, const char* text) noexcept {
    if (!Column(index)) return false;
    kiv::IError* error = nullptr;
    // A row's texts are the wire's (1251 or compact text), the parameter list's setter takes UTF-8.
    std::string utf8;
    // The conversion can throw, and an exception leaving a noexcept method would end the process.
    try {
        utf8 = Utf8FromCompactText(text ? text : "");
    } catch (const std::exception&) {
        return false;
    }
    return Succeeded(setters_.SetString(IdOf(index), utf8.c_str(), false, &error), error);
}

bool ParamRow::SetUnicode(int32_t index, const char16_t* text) noexcept {
    if (!Column(index)) return false;
    kiv::IError* error = nullptr;
    return Succeeded(setters_.SetWideString(IdOf(index), text ? text : u"", false, &error), error);
}

bool ParamRow::SetWideString(int32_t index, const std::u16string& text) noexcept {
    return SetUnicode(index, text.c_str());
}

bool ParamRow::SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept {
    if (!Column(index)) return false;
    kiv::IError* error = nullptr;
    return Succeeded(setters_.SetBinary(IdOf(index), bytes, false, &error), error);
}

bool ParamRow::SetBlob(int32_t index, const void* data, int32_t length) noexcept {
    // A negative length must be refused before the cast below, which would turn -1 into
    // 4294967295.
    if (!Column(index) || length < 0) return false;
    kiv::IError* error = nullptr;
    return Succeeded(owner_.SetBytes(IdOf(index), data, uint32_t(length), &error), error);
}

// False sends the caller on to the text and binary types; text is then untouched.
bool ParamRow::NumberText(const ParamValue& value, int32_t type, std::string& text) const {
    if (IsIntegerType(type)) {
        text = std::to_string(value.as_integer);
        return true;
    }
    if (IsFloatingType(type)) {
        text = GcvtText(value.as_double);
        return true;
    }
    return false;
}

// The view points either into held or straight into the parameter's value, so held must outlive it
// and the bytes must be copied out before the parameter changes. A null returns true with an empty
// view.
bool ParamRow::ValueText(int32_t index, bool binary, bool& isNull, std::string& held,
                         std::string_view& text) const noexcept {
    text = {};
    const ParamEntry* entry = Column(index);
    if (!entry) return false;
    const ParamValue* v = ValueOf(index);
    isNull = !v;
    if (!v) return true;
    try {
        const int32_t type = entry->data_type;
        if (NumberText(*v, type, held)) {
            text = held;
        } else if (IsTextType(type)) {
            // No copy is made: the view refers to the stored string itself.
            text = v->as_string.View();
        } else if (binary && type == 8) {
            text = {reinterpret_cast<const char*>(v->as_binary.Data()), v->as_binary.Size()};
        } else if (type == 13) {
            adt::String narrow;
            v->as_unicode.ToAnsi(narrow);
            // narrow ends with this block, so its bytes move to held before the view is taken.
            held.assign(narrow.View());
            text = held;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ParamRow::GetString(int32_t index, char* buffer, int32_t size, bool& isNull) noexcept {
    if (!buffer || size <= 0) return false;
    // Terminated at once, so that a failed read leaves an empty text in the caller's buffer.
    buffer[0] = 0;
    std::string held;
    std::string_view text;
    if (!ValueText(index, false, isNull, held, text)) return false;
    CopyCut(text, buffer, size);
    return true;
}

bool ParamRow::GetText(int32_t index, std::string& text, bool& isNull) noexcept {
    AssignHostText(text, {});
    std::string held;
    std::string_view value;
    if (!ValueText(index, true, isNull, held, value)) return false;
    AssignHostText(text, value);
    return true;
}

bool ParamRow::GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept {
    AssignHostWideText(text, {});
    const ParamEntry* entry = Column(index);
    if (!entry) return false;
    const ParamValue* v = ValueOf(index);
    isNull = !v;
    if (!v) return true;
    try {
        // Wide numbers are shorter than the narrow ones: 1234567.0 gives "1.23457e+06" here, with
        // six digits, but "1234567." from GetString.
        const int32_t type = entry->data_type;
        if (IsIntegerType(type))
            AssignHostWideText(text, Widened(std::to_string(v->as_integer)));
        else if (IsFloatingType(type))
            AssignHostWideText(text, Widened(GeneralText(v->as_double, 6)).substr(0, kWideNumberUnits));
        else if (IsTextType(type)) {
            adt::WideString wide;
            adt::CompactTextToWide(v->as_string, wide);
            AssignHostWideText(text, wide.View());
        } else if (type == 13)
            AssignHostWideText(text, v->as_unicode.View());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ParamRow::GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    std::u16string text;
    if (!GetWideString(index, text, isNull)) return false;
    // size counts wide units, not bytes: a size of 4 takes three units and the terminator.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return true;
}

int64_t ParamRow::GetValueSize(int32_t index, kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    const ParamEntry* entry = Column(index);
    const ParamValue* v = ValueOf(index);
    if (!entry || !v) return 0;
    const int32_t type = entry->data_type;
    if (IsIntegerType(type)) return 4;
    if (IsFloatingType(type)) return 8;
    if (IsTextType(type)) return v->as_string.Length();
    if (type == 8) return v->as_binary.Size();
    // Sizes are in bytes, so three wide units give 6. Widening before the multiplication keeps a
    // long text from overflowing 32 bits.
    if (type == 13) return 2 * int64_t(v->as_unicode.Length());
    return 0;
}

// The result is true in every case. Only type 8 yields bytes; a text column gives an empty array
// with isNull false, a missing column an empty one with isNull true.
bool ParamRow::GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError**) noexcept {
    const ParamEntry* entry = Column(index);
    const ParamValue* v = ValueOf(index);
    if (isNull) *isNull = !v;
    if (entry && v && entry->data_type == 8)
        AssignHostBytes(bytes, v->as_binary.Data(), v->as_binary.Size());
    else
        AssignHostBytes(bytes, nullptr, 0);
    return true;
}

bool ParamRow::GetBlob(int32_t index, kiv::IBlobReader** reader, bool& isNull) noexcept {
    if (reader) *reader = nullptr;
    // Stays true until a reader exists. Unlike the number and text getters, this one returns false
    // for a null.
    isNull = true;
    const ParamEntry* entry = Column(index);
    const ParamValue* v = ValueOf(index);
    if (!reader || !entry || !v || entry->data_type != 8) return false;
    // A copy of its own: the parameter may change while the host still reads.
    *reader = ModifiedBlobValue::Copy(v->as_binary.Data(), v->as_binary.Size());
    isNull = false;
    return true;
}

// The limit is not applied; the reader covers the whole value.
bool ParamRow::GetBlobLimited(int32_t index, int32_t, kiv::IBlobReader** reader, bool& isNull) noexcept {
    return GetBlob(index, reader, isNull);
}

bool ParamRow::GetBlobHeader(int32_t, int32_t, std::vector<uint8_t>& bytes, kiv::IError**) noexcept {
    AssignHostBytes(bytes, nullptr, 0);
    return false;
}

// A column that does not exist counts as null too, and so does such an index in IsPartiallyFilled.
bool ParamRow::IsNull(int32_t index) noexcept { return ValueOf(index) == nullptr; }

bool ParamRow::IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept {
    // One null among the listed columns is enough for true, and all of them null is true as well.
    // No array or a count of 0 gives false.
    if (!indexes) return false;
    for (int32_t i = 0; i < count; ++i)
        if (IsNull(indexes[i])) return true;
    return false;
}

void ParamRow::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    if (!metadata) return;
    // The reference is taken for the caller, who has to release it.
    metadata_.AddRef();
    *metadata = &metadata_;
}

bool ParamRow::SetValue(int32_t index, kiv::IDbRow* source, int32_t sourceIndex) noexcept {
    const ParamEntry* entry = Column(index);
    if (!entry || !source) return false;
    // Another parameter row hands over its entry as it stands, without the conversions and buffer
    // limits used below for other kinds of row.
    if (auto* other = dynamic_cast<ParamRow*>(source)) {
        const ParamEntry* from = other->Column(sourceIndex);
        if (!from) return false;
        try {
            return owner_.CopyParam(index, *from);
        } catch (const std::exception&) {
            return false;
        }
    }
    // Goes through SetNull, so copying a null onto a column that is already null answers false.
    if (source->IsNull(sourceIndex)) return SetNull(index);
    bool isNull = false;
    // From here on the type of this column, not of the source's, decides which getter is used. The
    // write runs only if the read succeeded.
    const int32_t type = entry->data_type;
    if (IsIntegerType(type)) {
        int32_t value = 0;
        return source->GetInt(sourceIndex, value, isNull) && SetInt(index, value);
    }
    // Written out instead of calling IsFloatingType, which also holds type 4; that type has its
    // own branch with the date getter and setter.
    if (type == 2 || type == 5 || type == 6 || type == 10 || type == -1) {
        double value = 0;
        return source->GetDouble(sourceIndex, value, isNull) && SetDouble(index, value);
    }
    if (type == 4) {
        double value = 0;
        return source->GetDateTime(sourceIndex, value, isNull) && SetDateTime(index, value);
    }
    if (IsTextType(type)) {
        // The vector starts out zeroed, so the text is terminated even if the source writes
        // nothing.
        std::vector<char> text(kCopyTextBytes);
        return source->GetString(sourceIndex, text.data(), int32_t(text.size()), isNull) &&
               SetString(index, text.data());
    }
    if (type == 13) {
        std::vector<char16_t> text(kCopyTextUnits);
        // The size passed is in units, as GetUnicode counts them, not in bytes.
        return source->GetUnicode(sourceIndex, text.data(), int32_t(text.size()), isNull) &&
               SetUnicode(index, text.data());
    }
    return false;
}

}  // namespace kivnet
