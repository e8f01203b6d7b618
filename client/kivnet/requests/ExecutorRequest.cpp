/*
 * Prepares requests on behalf of executors: ExecutorTags holds the context, note and route they
 * share, and FillRequest copies header, parameters and context into one request. It has to run
 * before the request is posted, since the sending thread may read the request from then on.
 */
#include "kivnet/requests/ExecutorRequest.h"

#include "kivnet/Startup.h"

namespace kivnet {

bool KeepsParametersForInspector(uint32_t command) noexcept {
    switch (command) {
        case 28:
        case 31:
        case 88:
        case 501:
        case 506: return true;
        default: return false;
    }
}

void ExecutorTags::SetContext(const kiv::TExecutorContext* replacement) noexcept {
    // With nil the context from the constructor stays, including its owner.
    if (replacement) context = *replacement;
}

void ExecutorTags::SetNote(const std::string& text) noexcept {
    // Without a string manager, or when it throws, the note becomes empty rather than keeping the
    // former text.
    kiv::IStringManager* strings = StringManager();
    try {
        note = strings ? strings->ToPChar(text) : "";
    } catch (...) {
        // An empty text takes no memory.
        note = "";
    }
}

void FillRequest(Request& request, const kiv::TRequestHeader& header, const void* params, uint32_t size,
                 const kiv::TExecutorContext& context, const char* note) {
    request.SetCommand(header.RequestID);
    request.SetNodeId(header.NodeID);
    request.SetSessionId(static_cast<uint32_t>(header.SessionID));
    request.CopyBody(params, size);
    if (KeepsParametersForInspector(header.RequestID)) request.KeepParameters(params, size);
    request.SetContext(context);
    if (note) request.SetNote(note);
}

}  // namespace kivnet
