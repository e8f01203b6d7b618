// Doubles of the waits for the server: a virtual clock, a wait state that plays a script of states
// on that clock, and a task listener that stands for the wait window and records what it was told.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HostManagers.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kivtest {

struct VirtualClock {
    uint32_t now = 5000;
    uint32_t Tick() const { return now; }
    void Sleep(uint32_t ms) { now += ms; }
};

// GetState answers the script's states one call after another, the last one for ever; Wait moves
// the clock on.
class ScriptedWaitState : public Uncounted<kiv::IWaitState> {
public:
    ScriptedWaitState(VirtualClock& clock, std::vector<int32_t> states) : clock_(clock), states_(std::move(states)) {}

    int32_t GetState() noexcept override {
        const size_t i = polls < states_.size() ? polls : states_.size() - 1;
        ++polls;
        if (onPoll) onPoll(polls);
        return states_.empty() ? 0 : states_[i];
    }
    void GetStateText(char* buffer, int32_t size) noexcept override {
        std::strncpy(buffer, stateText.c_str(), static_cast<size_t>(size));
        buffer[size - 1] = '\0';
    }
    void GetDescription(std::string& text) noexcept override { text = description; }
    void GetServerRequestState(std::vector<uint8_t>& bytes, int32_t depth) noexcept override {
        progressDepth = depth;
        bytes = progress;
    }
    int32_t GetCommand() noexcept override { return command; }
    void SetText(const char* text) noexcept override {
        reason = text;
        ++reasons;
    }
    int32_t Wait(int32_t ms) noexcept override {
        clock_.Sleep(static_cast<uint32_t>(ms));
        ++waits;
        return 258;
    }

    std::string stateText = "ожидание результата";
    std::string description = "no=7 request=content";
    std::vector<uint8_t> progress;
    int32_t command = 10;
    std::function<void(size_t poll)> onPoll;

    size_t polls = 0;
    int waits = 0;
    int reasons = 0;
    int32_t progressDepth = -1;
    std::string reason;

private:
    VirtualClock& clock_;
    std::vector<int32_t> states_;
};

// The wait window: one descriptor per activated task, in order; onIdle runs on every Idle of a
// task, with the task, so a test acts as the user would (cancels, writes a text, waits again).
class RecordingTaskListener : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITaskListener> {
public:
    class Descriptor : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITaskDescriptor> {
    public:
        Descriptor(RecordingTaskListener& owner, kiv::ITask* task) : task(task), owner_(owner) {}
        void AppendLog(const std::vector<std::string>&) noexcept override {}
        void CollapseLog() noexcept override {}
        bool ShowWaitWindow() noexcept override { return true; }
        void Idle() noexcept override {
            ++idles;
            if (owner_.onIdle) owner_.onIdle(task);
        }
        void Invalidate() noexcept override {}
        void Sync() noexcept override {}
        void ReportError(kiv::IError* error) noexcept override { reportedError = error ? error->GetMessage() : ""; }
        void ReportCancel() noexcept override {}

        kiv::ITask* task;
        int idles = 0;
        std::string reportedError;

    private:
        RecordingTaskListener& owner_;
    };

    kiv::HRESULT CreateTaskDescriptor(kiv::TTaskType type, kiv::ITask* task, int32_t delay,
                                      kiv::ITaskDescriptor** descriptor) noexcept override {
        auto made = kiv::ComPtr<Descriptor>(new Descriptor(*this, task));
        descriptors.push_back(made);
        types.push_back(type);
        delays.push_back(delay);
        *descriptor = made.Detach();
        return kiv::S_OK;
    }
    kiv::HRESULT GetCurrentTask(kiv::ITaskDescriptor** descriptor) noexcept override {
        *descriptor = nullptr;
        return kiv::S_FALSE;
    }

    std::function<void(kiv::ITask*)> onIdle;
    std::vector<kiv::ComPtr<Descriptor>> descriptors;
    std::vector<kiv::TTaskType> types;
    std::vector<int32_t> delays;
};

}  // namespace kivtest
