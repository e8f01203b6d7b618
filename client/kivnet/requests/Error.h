// The error object that every interface operation of the library stores in its error
// out-parameter on failure, and the routines that fill such an out-parameter. The conventions:
// the out-parameter may be nil (then only the result tells the failure); callers pass it set to
// nil; an operation stores a new object (count 1, owned by the caller) only when it fails,
// overwriting whatever the variable held without releasing it; exceptions are caught at the
// operation and turned into an error object by SetErrorFromException.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {

// Three texts kept byte for byte as given: UTF-8, the library's own texts and the server's alike
// (those are converted from compact text where they are read). Offers no interface by id; freed
// at its last Release.
class Error final : public kiv::IError, public adt::HeapObject {
public:
    // Null texts are stored as empty texts.
    Error(const char* message, const char* extraText, const char* detailing);
    // From a caught exception: an adt::DetailedException gives its three texts, the third followed
    // by "\tat " and its call stack; any other exception gives its what() as the message and its
    // full text (adt::AppendExceptionText) as the detailing.
    explicit Error(const std::exception& e);
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // The message alone when the other two texts are empty; else the message, then "\n" and each
    // non-empty one of extra text and detailing. Built at the first call and kept.
    const char* GetText() noexcept override;
    const char* GetMessage() noexcept override { return message_.c_str(); }
    const char* GetExtraText() noexcept override { return extraText_.c_str(); }
    const char* GetDetailing() noexcept override { return detailing_.c_str(); }

private:
    ~Error() = default;

    adt::String message_;
    adt::String extraText_;
    adt::String detailing_;
    adt::String fullText_;
    std::atomic<int32_t> count_{1};
};

// Stores a new Error of the three texts when out is not nil.
void SetErrorOut(kiv::IError** out, const char* message, const char* extraText, const char* detailing);
// When condition holds, stores a new Error (message, extra text, empty detailing); answers condition.
bool SetErrorIf(bool condition, kiv::IError** out, const char* message, const char* extraText);
// Stores an Error made from the exception when out is not nil; always writes the exception's full
// text to the library log at the error level. Never throws.
void SetErrorFromException(kiv::IError** out, const std::exception& e) noexcept;
// Stores an Error "Недостаточно памяти" when out is not nil; logs an empty error line. Never throws.
void SetOutOfMemoryError(kiv::IError** out) noexcept;
// An exception nobody waits for: its what() goes to the asynchronous error list and its full text
// to the library log at the error level. Never throws.
void ReportAsyncException(const std::exception& e) noexcept;
// Runs f; an exception it raises is reported as above.
template <class F>
void RunReported(F f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}
// Runs f and answers its result; an exception it raises goes to the error out-parameter (and the
// log) and the answer is false.
template <class F>
bool RunToError(kiv::IError** error, F f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    } catch (...) {
        SetErrorOut(error, "Unknown exception", nullptr, nullptr);
    }
    return false;
}
// The datamodel's answer to a batch of commits: "Пакетная обработка запросов пока не реализована."
void SetBatchNotSupportedError(kiv::IError** out);

}  // namespace kivnet
