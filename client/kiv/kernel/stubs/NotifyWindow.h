// Stand-in for the wait and notify window until it is built: the session's wait handler that shows
// nothing and keeps the kernel's server-wait callback. The real one shows the waited request and
// lets the user cancel it.
#pragma once

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

class TNotifyWindow final : public TImplements<TInterfacedObject, INotifyWindow> {
public:
    explicit TNotifyWindow(ComPtr<IConnection> connection) : connection_(std::move(connection)) {}
    void SetServerWaitCallback(TServerWaitEvent callback) { callback_ = callback; }
    TServerWaitEvent ServerWaitCallback() const { return callback_; }

private:
    ComPtr<IConnection> connection_;
    TServerWaitEvent callback_;
};

}  // namespace kiv
