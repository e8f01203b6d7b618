/*
 * Builds the messages of the library's exceptions and turns exceptions into text for the log. The
 * derived constructors let the base class capture the stack first and then fill message_, so
 * what() only hands out a finished string. The append functions write an exception, its stack and
 * its nested causes into a StringBuilder. During static initialisation two handlers are set in the
 * failure hooks, so that misuse found there ends in AssertFailed and a refused conversion throws
 * LastError.
 */
#include "kivnet/adt/core/AdtException.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/hooks/FailureHooks.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"

namespace adt {

Exception::Exception() = default;

// stack_ is not named here, yet its default constructor captures the calling thread's frames: the
// stack shows where the exception was made, not where it is thrown.
Exception::Exception(const char* text) : message_(text) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

// ---------------------------------------------------------------------------------------------

LastError::LastError(const char* text) : LastError(static_cast<uint32_t>(errno), text) {}

LastError::LastError(uint32_t code, const char* text) : code_(code) {
    StringBuilder b;
    if (text) b.Append(text).Append(" => ");
    b.AppendChar('[').AppendUnsigned(code).AppendChar(']').Append(SystemMessageText(code));
    message_.AssignBuilder(b);
}

// ---------------------------------------------------------------------------------------------

DetailedException::DetailedException(const char* mainText, const char* extraText)
    : DetailedException(mainText, nullptr, extraText) {}

DetailedException::DetailedException(const char* mainText, const char* middleText, const char* extraText)
    : main_(mainText), middle_(middleText), extra_(extraText) {
    Build();
}

// The message is built once, when the exception is made: what() cannot fail later.
void DetailedException::Build() {
    StringBuilder b;
    b.Append(main_);
    // The test looks at everything built so far, not at the part just added: "a", an empty middle
    // and "b" give "a", two line feeds and "b".
    if (b.Length() != 0) b.AppendChar('\n');
    b.Append(middle_);
    if (b.Length() != 0) b.AppendChar('\n');
    b.Append(extra_);
    message_.AssignBuilder(b);
}

// ---------------------------------------------------------------------------------------------

namespace {

struct CodeName {
    uint32_t code;
    const char* name;
};

constexpr CodeName kCodeNames[] = {
    {0x80000001u, "EXCEPTION_GUARD_PAGE"},
    {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003u, "EXCEPTION_BREAKPOINT"},
    {0x80000004u, "EXCEPTION_SINGLE_STEP"},
    {0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008u, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "Divide by zero (float)"},
    {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092u, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094u, "Divide by zero (int)"},
    {0xC0000095u, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FDu, "Stack overflow"},
};

}  // namespace

void SystemException::FormatText(FixedText& out, uint32_t code, uint64_t firstParameter,
                                 uint64_t secondParameter) noexcept {
    if (code == kExceptionAccessViolation) {
        out.Append("Access Violation(");
        // A kind other than 0 or 1 prints as a question mark and its number, so 8 reads "?8 of
        // address 0x".
        if (firstParameter == 0)
            out.Append("read");
        else if (firstParameter == 1)
            out.Append("write");
        else
            out.AppendChar('?').AppendUnsigned(static_cast<uint32_t>(firstParameter));
        out.Append(" of address 0x").AppendHex(secondParameter, 8, true).AppendChar(')');
    } else {
        const char* name = "System exception";
        // Each code stands in the table once, so the loop needs no break; a code not found keeps
        // the general name.
        for (const CodeName& c : kCodeNames)
            if (c.code == code) name = c.name;
        out.Append(name);
    }
    out.Append(" [error code:  ").AppendUnsigned(code).AppendChar(']');
}

SystemException::SystemException(uint32_t code, uint64_t address, uint64_t firstParameter, uint64_t secondParameter)
    : code_(code), parameters_{firstParameter, secondParameter} {
    stack_.SetExceptionAddress(address);
    // The longest text, a ten-digit unknown kind with a 16-digit address and a ten-digit code,
    // takes 85 characters, so it fits with its zero.
    char buffer[128];
    FixedText text(buffer, sizeof buffer);
    FormatText(text, code_, parameters_[0], parameters_[1]);
    message_.Assign(text.c_str(), static_cast<uint32_t>(text.Length()));
}

// ---------------------------------------------------------------------------------------------

void ThrowBadAlloc() { throw std::bad_alloc(); }

void ThrowOutOfResources() { throw OutOfResourcesException(); }

void AppendExceptionStack(const std::exception& e, StringBuilder& out) {
    if (const auto* ae = dynamic_cast<const Exception*>(&e)) ae->Stack().Print(ae->GetSkipFrames(), out, "\tat ");
}

void AppendExceptionText(const std::exception& e, StringBuilder& out) {
    out.Append(e.what());
    AppendExceptionStack(e, out);
    // throw_with_nested makes an object that is both the thrown type and a nested_exception, so
    // this cast finds the cause. The pointer is null when nothing was being handled at that time,
    // and rethrow_nested would then call std::terminate.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (!nested || !nested->nested_ptr()) return;
    // Rethrowing gives the cause back with its own type. The recursion stays inside the catch,
    // where the reference to the cause is still valid.
    try {
        nested->rethrow_nested();
    } catch (const std::exception& cause) {
        out.Append("\ncaused by ");
        AppendExceptionText(cause, out);
    } catch (...) {
        out.Append("\ncaused by unknown exception");
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// From the "src" folder on, when the path has one; else the whole path.
const char* ShortSourcePath(const char* file) noexcept {
    if (!file) return "";
    // "/work/src/net/a.cpp" gives "src/net/a.cpp": the first match counts, and the result points
    // into the given text.
    if (const char* p = std::strstr(file, "\\src\\")) return p + 1;
    if (const char* p = std::strstr(file, "/src/")) return p + 1;
    return file;
}

[[noreturn]] void ConversionFailure(const char* operation) { throw LastError(operation); }

// Misuse found by the containers and conversions below this family is reported like any failed
// assertion, and conversions the system refuses raise LastError.
const bool g_failureHandlersInstalled = [] {
    // The returned true only gives the lambda something to initialise; what matters is that it
    // runs with this file's globals.
    SetMisuseHandler(&AssertFailed);
    SetConversionFailureHandler(&ConversionFailure);
    return true;
}();

}  // namespace

// Kept out of line so that __builtin_return_address(0) is an address in the asserting function;
// inlined, it would belong to a frame further up.
__attribute__((noinline)) void AssertFailed(const char* expression, const char* file, int line) {
    StringBuilder head;
    head.Append("ASSERT: ")
        .Append(expression)
        .Append(" at ")
        .Append(ShortSourcePath(file))
        .AppendChar(':')
        .AppendInt(line);
    LogWrite(kLogError, std::string_view(head.c_str(), head.Length()));

    // The stack below the handler: from the frame of whoever called it.
    CallStack stack;
    const int caller = stack.FindFrame(reinterpret_cast<uint64_t>(__builtin_return_address(0)));
    StringBuilder where;
    if (const Thread* thread = Thread::Current()) {
        thread->GetDescription(where);
        where.Append("\r\n");
    }
    // FindFrame gives -1 when the address is not among the frames; printing then starts at the
    // top.
    stack.Print(caller > 0 ? caller : 0, where, nullptr);
    LogWrite(kLogError, std::string_view(where.c_str(), where.Length()));

    throw Exception(head.c_str());
}

}  // namespace adt
