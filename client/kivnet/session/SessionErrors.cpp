/*
 * Forwards the session's error and server log interfaces to the shared record lists, with no state
 * of its own.
 */
#include "kivnet/session/SessionErrors.h"

#include <exception>

#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/Error.h"

namespace kivnet {

int32_t SessionErrors::GetErrorCount() noexcept { return AsyncErrors().Count(); }

void SessionErrors::GetErrors(char* buffer, int32_t size) noexcept { AsyncErrors().GetErrors(buffer, size); }

// The text may have to grow and so throw, which would end the process at noexcept; the catch turns
// the exception into a report instead.
void SessionErrors::GetErrorsContent(std::string& text) noexcept {
    try {
        AsyncErrors().GetContent(text);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void SessionErrors::TakeServerLog(std::string& text) noexcept {
    try {
        ServerLogRecords().TakeContent(text);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void SessionErrors::ClearErrors() noexcept { AsyncErrors().Clear(); }

void SessionErrors::SetAcceptAllErrors(bool on) noexcept { AsyncErrors().SetAcceptAllErrors(on); }

int32_t SessionErrors::GetServerLogCount() noexcept { return ServerLogRecords().Count(); }

void SessionErrors::GetFirstNodeId(double* id) noexcept {
    // A null pointer makes the call do nothing.
    if (id) *id = ServerLogRecords().FirstNodeId();
}

}  // namespace kivnet
