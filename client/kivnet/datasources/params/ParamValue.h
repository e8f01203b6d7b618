// One value of a parameter, kept in every form at once (number, floating, 1251 text, UTF-16 text
// and, apart, bytes) so that any getter answers whatever setter filled it; and the growable list
// of the values of one parameter.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/WideString.h"

namespace kivnet {

class ParamValue {
public:
    ParamValue() = default;
    ParamValue(const ParamValue& other) { *this = other; }
    // Texts share their buffers; bytes are copied.
    ParamValue& operator=(const ParamValue& other);

    // The setters below fill every number and text part; only SetBinary touches the bytes.
    void SetInteger(int32_t value);
    // The text carries at most 15 significant digits; the integer is truncated toward zero.
    void SetDouble(double value);
    // Numbers by the C rules (leading blanks, sign, digits up to the first other character; "." is
    // the decimal point whatever the locale says). The text is the wire's (1251 or compact text);
    // the wide text is decoded from it.
    void SetString(const char* text);
    void SetWideString(const char16_t* text);
    void SetBinary(const void* data, uint32_t size);
    void SetEmpty();
    // A date-time: the numbers and the wide text as SetDouble makes them, no 1251 text.
    void SetTypedValue(double value);

    bool is_null = false;
    double as_double = 0;
    int32_t as_integer = 0;
    adt::String as_string;
    adt::WideString as_unicode;
    adt::MemoryBuffer as_binary;
};

class ParamValueList {
public:
    uint32_t Count() const noexcept { return static_cast<uint32_t>(items_.size()); }
    bool Empty() const noexcept { return items_.empty(); }
    ParamValue& operator[](uint32_t i) { return items_[i]; }
    const ParamValue& operator[](uint32_t i) const { return items_[i]; }
    // A new value: every part empty, not null.
    ParamValue& Add();
    // Appends empty values or destroys the surplus.
    void Resize(uint32_t n);
    void Clear() noexcept { items_.clear(); }
    // Deep copies of the other's values.
    void Assign(const ParamValueList& other);

private:
    std::vector<ParamValue> items_;
};

// The integer part of a floating value as a C cast gives it (0 where an integer cannot hold it).
int32_t TruncateDouble(double value) noexcept;

}  // namespace kivnet
