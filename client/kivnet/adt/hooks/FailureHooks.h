// How the base library's containers and converters fail: misuse by the calling code (an index out
// of range, a static object used before start-up) and a text conversion that the system refuses.
// The library's exception family installs its assertion handler and its error here; until then
// both throw standard exceptions.
#pragma once

namespace adt {

// Must not return.
using MisuseHandler = void (*)(const char* expression, const char* file, int line);
using ConversionFailureHandler = void (*)(const char* operation);

MisuseHandler SetMisuseHandler(MisuseHandler handler) noexcept;
ConversionFailureHandler SetConversionFailureHandler(ConversionFailureHandler handler) noexcept;

[[noreturn]] void Misuse(const char* expression, const char* file, int line);
[[noreturn]] void ConversionFailed(const char* operation);

}  // namespace adt

#define ADT_CHECK(cond) ((cond) ? void(0) : ::adt::Misuse(#cond, __FILE__, __LINE__))
