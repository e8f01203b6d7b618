// The exceptions of the network library: one small family rooted in std::exception. Every library
// exception carries its message and the call stack of the thread that made it. A failed assertion
// logs an "ASSERT: " line and throws; it never ends the process. Faults (access violations and
// the like) do not become exceptions on Linux: the crash handler (CrashHandler.h) writes the dump
// and ends the process; SystemException gives their names.
//
// A cause travels the standard way: std::throw_with_nested(adt::Exception(...)) inside a catch;
// AppendExceptionText prints it after "caused by ".
#pragma once

#include <cstdint>
#include <exception>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CallStack.h"

namespace adt {

class StringBuilder;

class Exception : public std::exception {
public:
    // Empty message; captures the calling thread's call stack.
    Exception();
    // A copy of text (null gives an empty message); captures the call stack.
    explicit Exception(const char* text);
    // Copies share the message and copy the frames.
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const char* what() const noexcept override;
    // Frames at the top of the stack that printing leaves out.
    virtual int GetSkipFrames() const noexcept { return 0; }

    const String& Message() const noexcept { return message_; }
    const CallStack& Stack() const noexcept { return stack_; }

protected:
    String message_;
    CallStack stack_;
};

// A failed system call: "text => [code]" and the system's text for the code. The code is the
// errno value; a LastError made from text alone reads errno once, before anything else can
// change it.
class LastError : public Exception {
public:
    explicit LastError(const char* text);
    LastError(uint32_t code, const char* text);

    uint32_t Code() const noexcept { return code_; }

private:
    uint32_t code_;
};

// Failures of input and output: streams, files, tag streams and sockets.
class IOException : public Exception {
public:
    using Exception::Exception;
};

// Carries the WinSock error code of the failure (0 when the failure has none).
class SocketException : public IOException {
public:
    SocketException(const char* message, uint32_t code) : IOException(message), code_(code) {}
    uint32_t Code() const noexcept { return code_; }

private:
    uint32_t code_;
};

class HostNotFoundSocketException : public SocketException {
public:
    HostNotFoundSocketException() : SocketException("Host not found", 0) {}
};

// A message made of a main, a middle and an extra text: the non-empty parts joined by line feeds
// (the main text, a line feed when anything came before, the middle, a line feed when anything
// came before, the extra).
class DetailedException : public Exception {
public:
    DetailedException(const char* mainText, const char* extraText);
    DetailedException(const char* mainText, const char* middleText, const char* extraText);

    const String& MainText() const noexcept { return main_; }
    const String& MiddleText() const noexcept { return middle_; }
    const String& ExtraText() const noexcept { return extra_; }

private:
    void Build();

    String main_;
    String middle_;
    String extra_;
};

// Structured-exception codes as the library names them.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005u;
constexpr uint32_t kExceptionInPageError = 0xC0000006u;
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002u;
constexpr uint32_t kExceptionBreakpoint = 0x80000003u;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001Du;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008Eu;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008Fu;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090u;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091u;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093u;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094u;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095u;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096u;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FDu;

// A fault by its code: for an access violation the first parameter is the kind (0 read, 1 write)
// and the second the address. The text is the code's name and " [error code:  <code>]", e.g.
// "Access Violation(write of address 0x00000010) [error code:  3221225477]".
class SystemException : public Exception {
public:
    SystemException(uint32_t code, uint64_t address, uint64_t firstParameter = 0, uint64_t secondParameter = 0);

    uint32_t Code() const noexcept { return code_; }

    // The message without allocating (the crash handler uses it).
    static void FormatText(FixedText& out, uint32_t code, uint64_t firstParameter, uint64_t secondParameter) noexcept;

private:
    uint32_t code_;
    uint64_t parameters_[2];
};

class OutOfResourcesException : public std::exception {
public:
    const char* what() const noexcept override { return "Out of system resources"; }
};

// Thrown by Thread::CheckTerminate when the thread was asked to stop; only the thread body
// catches it. Deliberately not a std::exception, so that handlers of errors let it through.
class ThreadDeath {};

[[noreturn]] void ThrowBadAlloc();
[[noreturn]] void ThrowOutOfResources();

// what() of any standard exception; for an adt::Exception also its call stack (skipping
// GetSkipFrames frames, each line prefixed with a tab and "at "); for a nested cause, a line feed,
// "caused by " and the cause the same way.
void AppendExceptionText(const std::exception& e, StringBuilder& out);
// Only the call stack of an adt::Exception; other exceptions add nothing.
void AppendExceptionStack(const std::exception& e, StringBuilder& out);

// The assertion handler: logs "ASSERT: <expression> at <file>:<line>" at the error level, then
// the calling library thread's description and the call stack below the handler, and throws
// adt::Exception with the first text as its message. The file is shortened to start at its
// "src" folder (after "\src\" or "/src/") when it has one.
[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);

}  // namespace adt

// The library's assertion; misuse of a base class by its caller is a programming error that is
// logged and thrown, in every build.
#define ADT_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::adt::AssertFailed(#cond, __FILE__, __LINE__))
