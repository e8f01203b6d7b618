#include "kivnet/diagnostics/RequestObservers.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/diagnostics/DiagnosticFiles.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/Request.h"

namespace kivnet {
namespace {

// The requests whose bodies carry a login's secret: the password change (the old and the new
// password) and the authentication (the user's name and secret).
constexpr uint32_t kSecretCommands[] = {106, 139};
constexpr uint8_t kProfileTextTag = 13;
constexpr uint8_t kInspectorDataTag = 15;

std::string_view View(const adt::MemoryBuffer& buffer) {
    return {reinterpret_cast<const char*>(buffer.Data()), buffer.Size()};
}
std::string_view View(const adt::String& text) { return {text.c_str(), text.Length()}; }

std::string_view Body(const Request& request) {
    if (HoldsSecret(request) || !request.Body()) return {};
    return {reinterpret_cast<const char*>(request.Body()), request.BodySize()};
}

std::string_view Kept(const Request& request) {
    return HoldsSecret(request) ? std::string_view() : View(request.KeptParameters());
}

}  // namespace

bool HoldsSecret(const Request& request) noexcept {
    return request.BodyIsSecret() || std::find(std::begin(kSecretCommands), std::end(kSecretCommands),
                                               request.Command()) != std::end(kSecretCommands);
}

void RequestObservers::RequestCreated(Request& request) noexcept {
    try {
        kiv::TRequestInspecting info;
        request.GetInspectingInfo(info);
        inspector_.RequestCreated(info);
    } catch (...) {
        // Diagnostics never stop a request.
    }
}

void RequestObservers::RequestExecuted(Request& request) noexcept {
    try {
        kiv::TRequestInspecting info;
        request.GetInspectingInfo(info);
        inspector_.RequestExecuted(info, Kept(request), Body(request), {}, View(request.Note()), request.NodeId());
    } catch (...) {
    }
}

void RequestObservers::RequestFinished(Request& request, int32_t finalState, const adt::StringBuilder& line) noexcept {
    try {
        kiv::TRequestInspecting info;
        request.GetInspectingInfo(info);
        // The state is stored after the observers ran.
        info.flags = finalState == Request::kFailed ? 1 : 0;
        adt::StringBuilder message;
        request.AppendErrorText(message);
        inspector_.RequestReady(info, Kept(request), {message.c_str(), message.Length()}, View(request.Note()), {},
                                request.NodeId());
        RequestLogContext context{info.datamodel, info.datasource, info.uid, info.table};
        log_.AddLog(context, info.endReceive - info.startTime, line.c_str());
        if (const uint32_t records = request.RecordCount())
            log_.AddLoadedRecords(context, static_cast<int32_t>(records));
        if (performance_.AcceptStatSync()) {
            FinishedRequestFacts facts;
            facts.info = info;
            facts.sessionId = request.SessionId();
            facts.body = Body(request);
            facts.server = request.GetServerTimes();
            performance_.AddStatSync(facts);
        }
    } catch (...) {
    }
}

void RequestObservers::RequestNotSended(Request& request) noexcept {
    try {
        kiv::TRequestInspecting info;
        request.GetInspectingInfo(info);
        inspector_.RequestNotSended(info);
    } catch (...) {
    }
}

void RequestObservers::RequestRemoved(Request& request) noexcept {
    try {
        kiv::TRequestInspecting info;
        request.GetInspectingInfo(info);
        inspector_.RequestRemoved(info, request.NodeId());
    } catch (...) {
    }
}

void RequestObservers::ServerProgressItem(uint8_t tag, const void* data, uint32_t size) noexcept {
    try {
        const std::string_view bytes(static_cast<const char*>(data), size);
        if (tag == kInspectorDataTag) {
            inspector_.AddServerTrace(bytes);
        } else if (tag == kProfileTextTag) {
            // The server's text, with its control characters escaped so it cannot forge lines.
            adt::StringBuilder text;
            AppendEscapedText(text, bytes);
            text.Append("\r\n");
            adt::StringBuilder name;
            DiagnosticFileName(".ss_profile.log", name);
            AppendToFile(name.c_str(), text.c_str(), text.Length());
        }
    } catch (...) {
    }
}

void RequestObservers::ApplyConnectionOptions(uint32_t options) {
    if (options & kOptionPerformanceLog) performance_.EnableStatistics(true);
    if (options & kOptionRequestTrace) performance_.EnableTrace();
    if (options & kOptionBinaryTrace) performance_.EnableBinaryTrace();
}

RequestObservers& TheRequestObservers() {
    static RequestObservers& observers =
        *new RequestObservers(TheRequestInspector(), TheRequestLog(), ThePerformanceLog());
    return observers;
}

}  // namespace kivnet
