// One way to fail for the whole client: the exception family with its call stacks and causes,
// the named user frames that call stacks show, and cheap sanity checks of pointers and objects.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/tools/errors/SysLog.h"

class QObject;

namespace kiv {

// ---------------------------------------------------------------------------------------------
// Call stacks

struct TUserStackEntry {
    const void* addr = nullptr;  // return address of the routine that pushed the entry
    std::string text;
};

// Filled by the location provider; the texts are zero-terminated.
struct TLocationInformation {
    const void* address = nullptr;
    int32_t line_no = 0;
    char16_t module_name[512] = {};
    char16_t unit_name[256] = {};
    char16_t proc_name[256] = {};
};

using TLocationInformationProc = bool (*)(const void* addr, TLocationInformation& info);

struct TCallStack {
    static constexpr int kMaxItems = 64;

    const void* items[kMaxItems] = {};  // return addresses, innermost first, 0 after the last
    const void* addr = nullptr;         // where the exception was raised; nil for plain stacks
    std::vector<TUserStackEntry> user;  // the user frames at capture time, newest first

    // Captures the stack of the caller; `exclude` frames next to the caller are left out.
    void Fill(int exclude, const void* exceptionAddress);
    std::string ToString() const;
    // The return address of frame n, frame 0 being GetFrame's own (so 0 gives an address inside
    // its caller); nil when the chain ends first.
    static const void* GetFrame(int n);
};
using PCallStack = TCallStack*;

void SetLocationInformationProc(TLocationInformationProc provider);
// What the installed provider knows of addr; false when none is installed or it knows nothing.
bool FindLocationInformation(const void* addr, TLocationInformation& info);

// ---------------------------------------------------------------------------------------------
// Exceptions

// The base of every exception of the runtime library: a message, the call stack captured when
// the object was made, and an optional cause shown after "caused by ".
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    // With a cause, typically std::current_exception() inside a catch block.
    Exception(std::string message, std::exception_ptr cause);

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

    const std::exception_ptr& InnerException() const noexcept { return inner_; }
    void SetInnerException(std::exception_ptr cause) noexcept { inner_ = std::move(cause); }
    // The captured call stack; nil only when capturing failed.
    const TCallStack* CallStack() const noexcept { return stack_.get(); }
    // The call stack as text; empty when none was captured.
    std::string StackTrace() const;

protected:
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
    std::exception_ptr inner_;
    std::shared_ptr<const TCallStack> stack_;
};

// Throws e with the exception being handled as its cause (nothing when called outside a
// handler):  catch (...) { ThrowWithCause(EInternalBug("reading the header")); }
template <class E>
[[noreturn]] void ThrowWithCause(E e) {
    static_assert(std::is_base_of_v<Exception, E>);
    e.SetInnerException(std::current_exception());
    throw e;
}

// A failed check of the calling code's own assumptions.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EAssertionFailed"; }
};

namespace detail {
[[noreturn]] void AssertionFailed(std::string_view what, const char* file, int line);
}

// Misuse by the calling code: throws EAssertionFailed with "<text> (<source file>, line <N>)".
#define KIV_ASSERT(cond)                                                        \
    do {                                                                        \
        if (!(cond)) ::kiv::detail::AssertionFailed(#cond, __FILE__, __LINE__); \
    } while (0)
#define KIV_ASSERT_MSG(cond, msg)                                               \
    do {                                                                        \
        if (!(cond)) ::kiv::detail::AssertionFailed((msg), __FILE__, __LINE__); \
    } while (0)

// The extra text of a SilentException; an error carrying it is logged but never shown.
inline constexpr std::string_view kSilentMarker = "[$!|@#2]";

class DetailedException : public Exception {
public:
    // The message is text, then "\n" + extraText and "\n" + detailing for those not empty.
    DetailedException(std::string text, std::string extraText = {}, std::string detailing = {});
    const char* ClassName() const noexcept override { return "DetailedException"; }

    const std::string& Text() const noexcept { return mText; }
    const std::string& ExtraText() const noexcept { return mExtraText; }
    const std::string& Detailing() const noexcept { return mDetailing; }

protected:
    void SetParts(std::string text, std::string extraText, std::string detailing);

private:
    std::string mText, mExtraText, mDetailing;
};

class SilentException : public DetailedException {
public:
    SilentException(std::string text, std::string detailing = {});
    const char* ClassName() const noexcept override { return "SilentException"; }
};

class SilentUserCancelException : public SilentException {
public:
    SilentUserCancelException();
    SilentUserCancelException(std::string text, std::string detailing);
    const char* ClassName() const noexcept override { return "SilentUserCancelException"; }
};

class WarningException : public DetailedException {
public:
    using DetailedException::DetailedException;
    const char* ClassName() const noexcept override { return "WarningException"; }
};

// What the script engine tells about an error, read from its error object by the script binding.
struct TScriptErrorInfo {
    std::string fileName;
    int32_t line = 0;
    std::string sourceLine;
    std::string token;
    std::string message;
    std::string extraText;
    std::string detailing;
};

class ScriptException : public DetailedException {
public:
    // Decodes the application errors that scripts throw ("$@app&<hex text>|<type>|<hex details>").
    ScriptException(std::string text, std::string extraText = {}, std::string detailing = {});
    static ScriptException CreateFromError(const TScriptErrorInfo& error);
    static std::string FormatDetailing(const TScriptErrorInfo& error);
    const char* ClassName() const noexcept override { return "ScriptException"; }

    // The message-box icon: 16 error, 32 question, 48 warning, 64 information; 0 when the error
    // is not an application error.
    int32_t EType() const noexcept { return _type; }

private:
    int32_t _type = 0;
};

class ScriptNotFoundException : public ScriptException {
public:
    using ScriptException::ScriptException;
    const char* ClassName() const noexcept override { return "ScriptNotFoundException"; }
};

// A failed system call: the message is "<msg> [<code>]<system text>", trimmed.
class LastError : public Exception {
public:
    explicit LastError(std::string msg);  // takes errno of the calling thread
    LastError(std::string msg, uint32_t code);
    const char* ClassName() const noexcept override { return "LastError"; }
    uint32_t Code() const noexcept { return _code; }

private:
    uint32_t _code;
};

class InterruptedException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "InterruptedException"; }
};

class EInternalBug : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInternalBug"; }
};

class AssertNoRefsException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "AssertNoRefsException"; }
};

// True when handlers that show errors must stay silent about e: a SilentException, or a message
// or extra text that holds the marker.
bool IsSilentException(const std::exception& e) noexcept;

// The text the client log writes for an exception: class, ": ", message, "\r\n", stack trace,
// and for each cause "\r\ncaused by " and its text.
std::string exception2string(const std::exception& e);
std::string exception2string(const std::exception_ptr& e);

// ---------------------------------------------------------------------------------------------
// User frames: code names the operation in progress for the call stacks taken meanwhile.
// Keep the result in a local; the frame is popped when it is released.
//   auto frame = UserStackFrame(this, "Загрузка");

[[nodiscard]] ComPtr<IUnknown> UserStackFrame(const QObject* object, std::string_view text);
[[nodiscard]] ComPtr<IUnknown> UserStackFrame(std::string_view text);
// The texts of the calling thread's user frames, oldest first, each followed by "\r\n".
std::string UserCallStack();
void WriteCallStackToLog(std::string_view title, TLogLevel level);

// ---------------------------------------------------------------------------------------------
// Sanity checks. They raise EInternalBug with the caller's text.

// The class name of a type as logs show it (demangled, with its namespaces).
std::string TypeName(const std::type_info& type);
// "<class name>", then "[<object name>]" for a named QObject.
std::string DescribeObject(const QObject* object);

// An address in the user part of the address space above its first MiB.
bool IsProcessPrivateMemory(const void* p) noexcept;
void CheckBug(bool condition, std::string_view text);
void CheckReadMem(const void* p, std::size_t size, std::string_view text);
void CheckMem(const void* p, std::size_t size, std::string_view text);
// vtable: the first word of a polymorphic object. Raises when it, the type information it
// leads to or that type's name is not readable, or the name is not a plausible type name.
void CheckClass(const void* vtable, std::string_view text);

namespace detail {
void CheckObj(const void* object, std::size_t size, std::string_view text);
}

// The object is not nil, its class is sound and its memory is readable and writable.
template <class T>
void CheckObj(const T* object, std::string_view text) {
    static_assert(std::is_polymorphic_v<T>, "only polymorphic objects carry their class");
    detail::CheckObj(static_cast<const void*>(object), sizeof(T), text);
}

// CheckObj, and the object is a Base.
template <class Base, class T>
void CheckObjType(const T* object, std::string_view text) {
    CheckObj(object, text);
    CheckBug(dynamic_cast<const Base*>(object) == nullptr, text);
}

// "<object description> has <count> referer"; empty for a count of 0.
std::string AssertNoRefsMessage(int refCount, std::string_view objectDescription);
void AssertNoRefs(int refCount, std::string_view objectDescription);

template <class T>
std::string ObjectDescription(const T* object) {
    if constexpr (std::is_convertible_v<const T*, const QObject*>)
        return DescribeObject(static_cast<const QObject*>(object));
    else if constexpr (std::is_polymorphic_v<T>)
        return object ? TypeName(typeid(*object)) : std::string("nil");
    else
        return TypeName(typeid(T));
}

template <class T>
void AssertNoRefs(int refCount, const T* object) {
    if (refCount != 0) AssertNoRefs(refCount, ObjectDescription(object));
}

}  // namespace kiv
