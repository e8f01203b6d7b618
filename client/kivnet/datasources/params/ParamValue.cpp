/*
 * Converts a value, when it is set, into the other forms. Numbers are first printed as text and
 * that text is decoded to UTF-16, while texts are parsed into numbers and recoded.
 */
#include "kivnet/datasources/params/ParamValue.h"

#include <cmath>

#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/rowsets/records/RecordStore.h"

namespace kivnet {

namespace {

constexpr int kCp1251 = 1251;

void WideFrom1251(const adt::String& text, adt::WideString& wide) {
    if (text.IsEmpty())
        wide = adt::WideString();
    else
        adt::DecodeToWide(kCp1251, text.View(), wide);
}

}  // namespace

// The bounds are exclusive and allow for the dropped fraction: 2147483647.9 gives 2147483647 and
// -2147483648.9 gives -2147483648. Beyond them, and for NaN, the cast would be undefined, so the
// result is 0.
int32_t TruncateDouble(double value) noexcept {
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return static_cast<int32_t>(value);
}

// The copy constructor goes through here too, so a new member has to be added to this list or
// copies lose it.
ParamValue& ParamValue::operator=(const ParamValue& other) {
    if (this == &other) return *this;
    is_null = other.is_null;
    as_double = other.as_double;
    as_integer = other.as_integer;
    as_string = other.as_string;
    as_unicode = other.as_unicode;
    as_binary = other.as_binary;
    return *this;
}

void ParamValue::SetInteger(int32_t value) {
    adt::StringBuilder text;
    text.AppendInt(value);
    is_null = false;
    as_integer = value;
    as_double = value;
    as_string.AssignBuilder(text);
    WideFrom1251(as_string, as_unicode);
}

void ParamValue::SetDouble(double value) {
    adt::StringBuilder text;
    text.AppendDoubleText(value);
    is_null = false;
    // Out of range the forms differ: 3000000000.0 keeps its floating value and text, but the
    // integer is 0.
    as_integer = TruncateDouble(value);
    as_double = value;
    as_string.AssignBuilder(text);
    WideFrom1251(as_string, as_unicode);
}

void ParamValue::SetString(const char* text) {
    is_null = false;
    as_integer = TextToInt(text);
    as_double = TextToDouble(text);
    as_string = text;
    if (as_string.IsEmpty())
        as_unicode = adt::WideString();
    else
        adt::CompactTextToWide(as_string, as_unicode);
}

void ParamValue::SetWideString(const char16_t* text) {
    is_null = false;
    as_integer = WideToInt(text);
    as_double = WideToDouble(text);
    as_unicode = text;
    if (as_unicode.IsEmpty())
        as_string = adt::String();
    else
        adt::EncodeWide(kCp1251, as_unicode.View(), as_string);
}

void ParamValue::SetBinary(const void* data, uint32_t size) {
    is_null = false;
    as_integer = 0;
    as_double = 0;
    as_string = adt::String();
    as_unicode = adt::WideString();
    // A null pointer stores no bytes, whatever the size says.
    as_binary.Assign(data, data ? size : 0);
}

void ParamValue::SetEmpty() {
    is_null = true;
    as_integer = 0;
    as_double = 0;
    as_string = adt::String();
    as_unicode = adt::WideString();
}

void ParamValue::SetTypedValue(double value) {
    SetDouble(value);
    // Cleared only after SetDouble, which makes the wide text out of this one.
    as_string = adt::String();
}

ParamValue& ParamValueList::Add() { return items_.emplace_back(); }

void ParamValueList::Resize(uint32_t n) { items_.resize(n); }

void ParamValueList::Assign(const ParamValueList& other) {
    if (this != &other) items_ = other.items_;
}

}  // namespace kivnet
