// The state of a waited request as the host's wait window sees it, for the time the window runs.
// It lives on the waiting thread's stack and is the request's waiter meanwhile; its count only
// counts.
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/AdtString.h"
#include "rtl/intf/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class Request;

class RequestWaitState final : public kiv::IWaitState {
public:
    // Becomes the request's waiter.
    explicit RequestWaitState(Request& request) noexcept;
    RequestWaitState(const RequestWaitState&) = delete;
    RequestWaitState& operator=(const RequestWaitState&) = delete;
    // Clears the request's waiter.
    ~RequestWaitState();

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // 2 without an established connection, 3 while it is dropped, else 1 while the request is on
    // its way (states 1 to 4) and 0 when it is not.
    int32_t GetState() noexcept override;
    // The state's text, cut to size and zero-terminated.
    void GetStateText(char* buffer, int32_t size) noexcept override;
    // AppendDescription, through the host's string manager.
    void GetDescription(std::string& text) noexcept override;
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept override;
    int32_t GetCommand() noexcept override;
    // The host's reason for a cancel.
    void SetText(const char* text) noexcept override;
    // 0 when the request's event is set within the time (it is reset then), else 258.
    int32_t Wait(int32_t milliseconds) noexcept override;

    // The request's line, then " loc:" its queue, " snd cnt:", " rcv cnt:", " conn op:", " rrq:".
    void AppendDescription(adt::StringBuilder& text);
    const adt::String& Text() const noexcept { return text_; }

    // The text of a request state (0 to 6), or "" for another value.
    static const char* StateText(int32_t state) noexcept;

private:
    Request& request_;
    adt::String text_;
    std::atomic<int32_t> count_{0};
};

}  // namespace kivnet
