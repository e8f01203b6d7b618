// A kernel whose task listener is the recording stand-in of the wait window.
#pragma once

#include "../../rtl/KernelDouble.h"
#include "../../support/WaitDoubles.h"

namespace kiv::test {

class ListeningKernel : public TKernelDouble {
public:
    void TaskListener(ITaskListener** out) override {
        *out = listener ? ComPtr<ITaskListener>(static_cast<ITaskListener*>(listener.Get())).Detach() : nullptr;
    }
    ComPtr<kivtest::RecordingTaskListener> listener{new kivtest::RecordingTaskListener};
};

}  // namespace kiv::test
