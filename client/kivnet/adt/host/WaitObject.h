// Waits for something that is not a request (a cursor another place is loading, for example)
// shown in the host's wait window the same way as a request: the window is handed an IWaitState
// that answers for a condition. The objects live on the waiting code's stack and count nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/core/AdtString.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {

// Whether the session has a connection and whether its login succeeded. The connection keeps
// them; the wait objects read them. Both are false until a connection sets them: that is the
// truth while there is no session.
bool ConnectionExists() noexcept;
bool LoginSucceeded() noexcept;
void SetConnectionExists(bool exists) noexcept;
void SetLoginSucceeded(bool succeeded) noexcept;

// The IWaitState of a condition; a derived class says when it is met.
class GenericWaitObject : public kiv::IWaitState {
public:
    GenericWaitObject() noexcept = default;
    GenericWaitObject(const GenericWaitObject&) = delete;
    GenericWaitObject& operator=(const GenericWaitObject&) = delete;

    // No interfaces by id: *out = nil, E_NOINTERFACE.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    // Always 1: the object belongs to the code that waits.
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // 2 without a connection, 3 without a login, else 0 when done and 1 while not.
    int32_t GetState() noexcept override;
    // An empty text.
    void GetStateText(char* buffer, int32_t size) noexcept override;
    // "no debug info", through the library's host string manager.
    void GetDescription(std::string& text) noexcept override;
    // Clears bytes through the library's host byte-array manager: a condition has no progress.
    void CopyResult(std::vector<uint8_t>& bytes, int32_t flags) noexcept;
    // The interface's name for the slot: CopyResult.
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t knownDepth) noexcept override {
        CopyResult(bytes, knownDepth);
    }
    int32_t GetCommand() noexcept override;
    // Keeps a copy; without memory the text stays as it was (and that is logged).
    void SetText(const char* text) noexcept override;
    // Returns at once: 0 when done, else the system's timeout answer (258).
    int32_t Wait(int32_t milliseconds) noexcept override;
    virtual bool IsDone() const noexcept = 0;

    // What the host set through SetText (the reason it gave up waiting), empty until then.
    const String& Text() const noexcept { return text_; }

protected:
    ~GenericWaitObject() = default;

private:
    String text_;
};

// Done when a watched value (written by another thread) equals the expected one.
class WaitObject final : public GenericWaitObject {
public:
    WaitObject(const std::atomic<int32_t>& watched, int32_t expected) noexcept
        : watched_(watched), expected_(expected) {}

    bool IsDone() const noexcept override;

private:
    const std::atomic<int32_t>& watched_;
    int32_t expected_;
};

// The session's wait handler: runs the host's wait window for state on the calling thread and
// returns once the window closed (GetState answered 0, or the user gave up and said why through
// SetText).
class WaitHandler {
public:
    virtual void Show(kiv::IWaitState& state, const char* text) = 0;
    // The host's wait cursor on and off; nothing without one.
    virtual void WaitCursorEnter() {}
    virtual void WaitCursorLeave() {}

protected:
    ~WaitHandler() = default;
};

struct ConditionWaitLimits {
    // One sleep between two tests of the condition.
    uint32_t sliceMs = 10;
    // How long the condition is waited for quietly before the wait window is shown.
    uint32_t windowAfterMs = 2000;
};

// Tests the condition, then sleeps in slices (each one a check-point of the calling library
// thread, when there is one, so a stop request ends the wait with ThreadDeath). When the condition
// is still not met windowAfterMs after the start (by GetTickCount), the object goes to the handler
// with the text "загрузка..." and the wait ends when the window closes. Without a handler the wait
// goes on in slices. Answers whether the condition is met.
bool WaitUntilDone(GenericWaitObject& object, WaitHandler* handler, const ConditionWaitLimits& limits = {});

}  // namespace adt
