// The tagged forms of parameter values and descriptors: the full form (names, sources, choice
// forms, values), the values-only form that requests carry, and the single values of both.
// The lists, maps and their readers are members of their classes in param_list.h.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/core/params/param_list.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// Bit 0 of the store options: the values-only form with the value tags of requests.
inline constexpr int kStoreValuesOnly = 1;

// Value tags above every tag the older readers know, so that they pass it over: the text of a
// parameter of data type 12 or 13 in compact form.
inline constexpr TTag kTagWideTextValue = 44;

// A name, caption or text value that the 8-bit code page of stored texts cannot hold.
class EParamStoreError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EParamStoreError"; }
};

// The error names the parameter by caption, else by name, else by id.
void CheckParamStorable(const TParamDescriptor& descriptor, int options);
// The descriptor from a working copy in which only the value source in force survives; raises
// EParamStoreError (before writing anything) for a text that cannot be stored.
void StoreParamDescr(const TParamDescriptor& descriptor, TTaggedWriter& writer, int options, bool forServerTasks);
// No value, a null value or several values: the null item; bytes of types 8 and 9; else the one.
void StoreParamValue(TTaggedWriter& writer, const TSingleValues& values, int32_t dataType, int32_t format, int options);
void StoreParamVal(TTaggedWriter& writer, const TSingleValue& value, int32_t dataType, int32_t format, int options);

}  // namespace kiv
