// Where the request path reports what the observers of requests want to know: the request
// inspector, the request log and the performance statistics attach here. Every hook runs on the
// thread that moves the request, the finishing one with the queue lock held; hooks must not wait.
#pragma once

#include <cstdint>

namespace adt {
class StringBuilder;
}

namespace kivnet {

class Request;

class RequestMonitor {
public:
    // A request was made.
    virtual void RequestCreated(Request&) noexcept {}
    // A request went on the wire (state 3).
    virtual void RequestExecuted(Request&) noexcept {}
    // A request reached its final state (5 or 6); line is its one-line log record. Once per request.
    virtual void RequestFinished(Request&, int32_t, const adt::StringBuilder&) noexcept {}
    // A request's note for the inspector changed (the date of a node content it brought).
    virtual void RequestUpdateNote(Request&, const char*) noexcept {}
    // A request was completed locally, without being sent.
    virtual void RequestNotSended(Request&) noexcept {}
    // A request was destroyed before it finished.
    virtual void RequestRemoved(Request&) noexcept {}
    // Server progress meant for files and the inspector: tag 13 profile text, tag 15 inspector data.
    virtual void ServerProgressItem(uint8_t, const void*, uint32_t) noexcept {}

protected:
    ~RequestMonitor() = default;
};

// Nil: nobody observes. Not owned.
RequestMonitor* CurrentRequestMonitor() noexcept;
void SetRequestMonitor(RequestMonitor* monitor) noexcept;

}  // namespace kivnet
