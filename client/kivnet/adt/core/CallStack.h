// Call stacks: the record every library exception carries (captured when it is made, printed
// when it is logged), and the dump of a whole thread's stack as lines of text. Frames come from
// the unwinder (backtrace) and are named through the dynamic linker (dladdr): a symbol where the
// module exports one, and always the module with the offset inside it, so that a stack can be
// resolved afterwards against the module's debug information. No debug information is read here.
//
// Another thread's stack is taken by that thread itself: it is sent a signal whose handler records
// its frames, and the asking thread waits a limited time for them (Limits().stackCaptureMs).
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/memory/Heap.h"

namespace adt {

class StringBuilder;
class FixedText;

class CallStack {
public:
    using Frames = std::vector<uint64_t, HeapAllocator<uint64_t>>;

    // The calling thread's stack, captured now (Capture(0)).
    CallStack();
    // An empty record; nothing is captured.
    struct Empty {};
    explicit CallStack(Empty) noexcept {}

    // Fills the frames of the thread with this kernel thread id (0: the calling thread); on failure
    // the frames stay empty and the error text says why. Never throws for a failed walk.
    void Capture(uint32_t threadId);

    // Appends the stack: when there are no frames, "CallStackError: " and the error text (nothing
    // for an empty error text); otherwise the exception line when an exception address is set,
    // then one line per frame after the first `skip`, each starting with a line feed and prefix:
    // "[ADDRESS] " (at least 8 upper-case hexadecimal digits), the symbol or "?", " ()" (no
    // source positions without debug information) and " module: " with the module file name,
    // "+0x" and the offset. The exception line is "\n exception in: " and the same, with
    // " module:" before the module.
    void Print(int skip, StringBuilder& out, const char* prefix) const;

    // The index of the frame whose return address this is, or -1.
    int FindFrame(uint64_t returnAddress) const noexcept;

    uint64_t ExceptionAddress() const noexcept { return exceptionAddress_; }
    void SetExceptionAddress(uint64_t address) noexcept { exceptionAddress_ = address; }
    const String& ErrorText() const noexcept { return errorText_; }
    const Frames& GetFrames() const noexcept { return frames_; }

private:
    uint64_t exceptionAddress_ = 0;
    String errorText_;
    Frames frames_;
};

// The largest number of frames any capture keeps.
constexpr int kMaxStackFrames = 128;

// The frames of a thread, innermost first, into frames[0..capacity). threadId 0 or the caller's
// own id: the caller's stack, starting at the caller of this function. Another thread is asked by
// signal and given Limits().stackCaptureMs to answer. Answers the number of frames, or -1 with an
// errno value in *error (ESRCH: no such thread, ETIMEDOUT: it did not answer, EBUSY: another
// request still occupies the one answer slot). Safe to call from a signal handler.
int CaptureThreadFrames(uint32_t threadId, uint64_t* frames, int capacity, int* error) noexcept;

// The signal another thread is asked with: a thread that keeps it blocked cannot answer.
int StackCaptureSignal() noexcept;

// What a signal handler's context (its ucontext_t argument) says about the interrupted code.
struct SignalRegisters {
    uint64_t pc = 0;     // the interrupted instruction
    uint64_t sp = 0;     // the stack pointer there
    bool write = false;  // a memory fault was a write (where the processor tells)
};
SignalRegisters ReadSignalRegisters(const void* signalContext) noexcept;

// Inside a signal handler: the interrupted code's frames, starting at the instruction where
// `signalContext` (the handler's ucontext_t argument) stopped it.
int CaptureSignalFrames(const void* signalContext, uint64_t* frames, int capacity) noexcept;

// Dump lines, one per frame: "Stack [", the address in upper-case hexadecimal, "] ", the symbol
// (demangled when asked; the crash path does not, demangling allocates), and " module: " with the
// module file name, "+0x" and the offset when the module is known; then CR LF. A count below 0
// stands for a stack that could not be taken: "Cannot get thread context: ", the system's text
// for error, " (", the code, ")" and CR LF.
void AppendStackLines(FixedText& out, const uint64_t* frames, int count, int error, bool demangle) noexcept;

// Appends one dump line per frame of a thread's stack: of the interrupted code when a signal
// context is given (the calling thread inside a signal handler), else of the thread with this id
// (0: the calling thread), as AppendStackLines gives them.
void DumpThreadStack(StringBuilder& out, const void* signalContext, uint32_t threadId);

}  // namespace adt
