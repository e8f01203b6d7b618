/*
 * Waits for a condition by sleeping and testing, then by handing the object to a wait handler.
 * WaitUntilDone drives the wait, and IsDone is the one question a derived class answers; GetState
 * and Wait translate that answer into the window's codes. The connection and login flags are
 * shared by the whole process and affect GetState alone, not the waiting loop.
 */
#include "kivnet/adt/host/WaitObject.h"

#include <chrono>
#include <thread>

#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace adt {
namespace {

std::atomic<bool> g_connectionExists{false};
std::atomic<bool> g_loginSucceeded{false};

constexpr int32_t kWaitTimeout = 258;

}  // namespace

bool ConnectionExists() noexcept { return g_connectionExists.load(std::memory_order_acquire); }
bool LoginSucceeded() noexcept { return g_loginSucceeded.load(std::memory_order_acquire); }
// The release store pairs with the acquire load: a thread that reads the new flag also sees what
// the setter wrote before it.
void SetConnectionExists(bool exists) noexcept { g_connectionExists.store(exists, std::memory_order_release); }
void SetLoginSucceeded(bool succeeded) noexcept { g_loginSucceeded.store(succeeded, std::memory_order_release); }

kiv::HRESULT GenericWaitObject::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t GenericWaitObject::AddRef() noexcept { return 1; }

uint32_t GenericWaitObject::Release() noexcept { return 1; }

int32_t GenericWaitObject::GetState() noexcept {
    // The session is tested before the condition, so an object already done still answers 2 while
    // there is no connection.
    if (!ConnectionExists()) return 2;
    if (!LoginSucceeded()) return 3;
    return IsDone() ? 0 : 1;
}

void GenericWaitObject::GetStateText(char* buffer, int32_t size) noexcept {
    if (buffer && size > 0) buffer[0] = '\0';
}

void GenericWaitObject::GetDescription(std::string& text) noexcept {
    if (kiv::IStringManager* strings = StringManager()) strings->FromPChar(text, "no debug info");
}

void GenericWaitObject::CopyResult(std::vector<uint8_t>& bytes, int32_t) noexcept {
    if (kiv::IByteDynArrayManager* arrays = ByteDynArrayManager()) arrays->Clear(bytes);
}

int32_t GenericWaitObject::GetCommand() noexcept { return 0; }

void GenericWaitObject::SetText(const char* text) noexcept {
    try {
        text_ = text;
    } catch (...) {
        LogWrite(kLogError, "GenericWaitObject::SetText: no memory for the text");
    }
}

// The time given is ignored, so a caller that loops on this must pace itself.
int32_t GenericWaitObject::Wait(int32_t) noexcept { return IsDone() ? 0 : kWaitTimeout; }

// Tests equality, not a threshold: a value that passes through the expected one between two tests
// goes unnoticed. The watched variable must outlive this object.
bool WaitObject::IsDone() const noexcept { return watched_.load(std::memory_order_acquire) == expected_; }

bool WaitUntilDone(GenericWaitObject& object, WaitHandler* handler, const ConditionWaitLimits& limits) {
    if (object.IsDone()) return true;
    Thread* thread = Thread::Current();
    const uint64_t start = GetTickCount();
    for (;;) {
        if (thread)
            thread->Sleep(limits.sliceMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(limits.sliceMs));
        if (object.IsDone()) return true;
        // Time is looked at only after a sleep, so the limits of 10 and 2000 ms allow roughly 200
        // slices at most before the window.
        if (GetTickCount() - start >= limits.windowAfterMs && handler) {
            handler->Show(object, "загрузка...");
            // The window may have closed because the user gave up, so the condition is asked once
            // more.
            return object.IsDone();
        }
    }
}

}  // namespace adt
