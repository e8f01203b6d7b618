/*
 * Routes two kinds of failure through replaceable handlers held in atomics. Misuse and
 * ConversionFailed call the installed handler and then throw themselves, so neither comes back to
 * its caller.
 */
#include "kivnet/adt/hooks/FailureHooks.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace adt {
namespace {

[[noreturn]] void ThrowLogicError(const char* expression, const char* file, int line) {
    throw std::logic_error(std::string("ASSERT: ") + expression + " at " + file + ":" + std::to_string(line));
}

[[noreturn]] void ThrowRuntimeError(const char* operation) {
    throw std::runtime_error(std::string(operation) + " failed");
}

// Constant initialisation sets both handlers before any dynamic initialiser runs, so a failing
// check in a static constructor finds one to call.
constinit std::atomic<MisuseHandler> misuse{&ThrowLogicError};
constinit std::atomic<ConversionFailureHandler> conversion{&ThrowRuntimeError};

}  // namespace

MisuseHandler SetMisuseHandler(MisuseHandler handler) noexcept {
    // Returns the handler in force until now, which a caller can pass back later to restore it.
    return misuse.exchange(handler ? handler : &ThrowLogicError);
}

ConversionFailureHandler SetConversionFailureHandler(ConversionFailureHandler handler) noexcept {
    return conversion.exchange(handler ? handler : &ThrowRuntimeError);
}

void Misuse(const char* expression, const char* file, int line) {
    misuse.load()(expression, file, line);
    ThrowLogicError(expression, file, line);  // a handler that returns is not obeyed
}

void ConversionFailed(const char* operation) {
    conversion.load()(operation);
    ThrowRuntimeError(operation);
}

}  // namespace adt
