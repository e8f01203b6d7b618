/*
 * Builds reference-counted error objects from texts or caught exceptions and stores them in the
 * caller's out-parameter. The exception routines also write to the library log, whether or not
 * there is an out-parameter. Each of them has a fallback for running out of memory while it
 * reports, because they are called from catch blocks and must not throw themselves.
 */
#include "kivnet/requests/Error.h"

#include <new>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/AsyncErrorList.h"

namespace kivnet {

Error::Error(const char* message, const char* extraText, const char* detailing)
    : message_(message), extraText_(extraText), detailing_(detailing) {}

Error::Error(const std::exception& e) {
    // Only this exception type carries separate texts and a stack. The branch returns early so
    // that the general form below doesn't overwrite them.
    if (const auto* detailed = dynamic_cast<const adt::DetailedException*>(&e)) {
        message_ = detailed->MainText();
        extraText_ = detailed->MiddleText();
        adt::StringBuilder text;
        text.Append(detailed->ExtraText()).Append("\tat ");
        detailed->Stack().Print(0, text, "");
        detailing_.AssignBuilder(text);
        return;
    }
    message_ = e.what();
    adt::StringBuilder text;
    adt::AppendExceptionText(e, text);
    detailing_.AssignBuilder(text);
}

kiv::HRESULT Error::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t Error::AddRef() noexcept { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }

// The count starts at 1 for the creator, so an Error with no further AddRef is freed by one
// Release.
uint32_t Error::Release() noexcept {
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

const char* Error::GetText() noexcept {
    // A non-empty fullText_ means an earlier call has joined the texts. Later calls return the
    // same buffer, so pointers already handed out stay good while the object lives.
    if (!fullText_.IsEmpty()) return fullText_.c_str();
    if (extraText_.IsEmpty() && detailing_.IsEmpty()) return message_.c_str();
    // Joining needs memory and the method is noexcept: on failure the caller gets the message
    // alone, and the next call tries again.
    try {
        adt::StringBuilder text;
        text.Append(message_);
        if (!extraText_.IsEmpty()) text.AppendChar('\n').Append(extraText_);
        if (!detailing_.IsEmpty()) text.AppendChar('\n').Append(detailing_);
        fullText_.AssignBuilder(text);
    } catch (...) {
        return message_.c_str();
    }
    return fullText_.c_str();
}

void SetErrorOut(kiv::IError** out, const char* message, const char* extraText, const char* detailing) {
    if (out) *out = new Error(message, extraText, detailing);
}

// Lets a caller test and report in one step, as in "if (SetErrorIf(...)) return false". When
// condition is false, out is left untouched.
bool SetErrorIf(bool condition, kiv::IError** out, const char* message, const char* extraText) {
    if (condition) SetErrorOut(out, message, extraText, nullptr);
    return condition;
}

namespace {

void LogException(const std::exception& e) noexcept {
    try {
        adt::StringBuilder text;
        adt::AppendExceptionText(e, text);
        adt::LogWrite(adt::kLogError, std::string_view(text.c_str(), text.Length()));
    } catch (...) {
        // The full text could not be built, so the exception's own what(), which needs no
        // building, is logged instead.
        adt::LogWrite(adt::kLogError, e.what());
    }
}

}  // namespace

void SetErrorFromException(kiv::IError** out, const std::exception& e) noexcept {
    if (out) {
        try {
            *out = new Error(e);
        } catch (...) {
            // Making the Error failed, so a smaller one without detailing is tried, and nil is
            // stored if that fails as well. The original exception is still logged below.
            SetOutOfMemoryError(out);
        }
    }
    LogException(e);
}

void SetOutOfMemoryError(kiv::IError** out) noexcept {
    if (out) {
        try {
            *out = new Error("Недостаточно памяти", nullptr, nullptr);
        } catch (...) {
            *out = nullptr;
        }
    }
    adt::LogWrite(adt::kLogError, "\n");
}

void ReportAsyncException(const std::exception& e) noexcept {
    // A failure to store the entry is swallowed so that the log line after it is still written.
    try {
        AsyncErrors().Add(e.what());
    } catch (...) {
    }
    LogException(e);
}

void SetBatchNotSupportedError(kiv::IError** out) {
    SetErrorOut(out, "Пакетная обработка запросов пока не реализована.", nullptr, nullptr);
}

}  // namespace kivnet
