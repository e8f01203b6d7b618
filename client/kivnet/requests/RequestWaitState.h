// The state of a waited request as the host's wait window sees it, for the time the window runs.
// It lives on the waiting thread's stack and is the request's waiter meanwhile; the host's
// references count nothing.
#pragma once

#include <cstdint>

#include "kivnet/adt/host/WaitObject.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class Request;

class RequestWaitState final : public adt::GenericWaitObject {
public:
    // Becomes the request's waiter.
    explicit RequestWaitState(Request& request) noexcept;
    RequestWaitState(const RequestWaitState&) = delete;
    RequestWaitState& operator=(const RequestWaitState&) = delete;
    // Clears the request's waiter.
    ~RequestWaitState();

    // 2 without an established connection, 3 while it is dropped, else 1 while the request is on
    // its way (states 1 to 4) and 0 when it is not; taken under the receive lock.
    int32_t GetState() noexcept override;
    // The state's text, cut to size and zero-terminated.
    void GetStateText(char* buffer, int32_t size) noexcept override;
    // AppendDescription, through the host's string manager.
    void GetDescription(std::string& text) noexcept override;
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept override;
    int32_t GetCommand() noexcept override;
    // 0 when the request's event is set within the time (it is reset then), else 258.
    int32_t Wait(int32_t milliseconds) noexcept override;
    // The request is no longer on its way.
    bool IsDone() const noexcept override;

    // The request's line, then " loc:" its queue, " snd cnt:", " rcv cnt:", " conn op:", " rrq:".
    void AppendDescription(adt::StringBuilder& text);

    // The text of a request state (0 to 6), or "" for another value.
    static const char* StateText(int32_t state) noexcept;

private:
    Request& request_;
};

}  // namespace kivnet
