// Kernel messages: short texts on numbered channels that one part of the client sends to the
// receivers registered for that channel, queued locally and delivered on the next poll tick, or
// pushed by the server for every client. A sender never receives its own message; a message from
// the server (no sender) reaches every receiver of its channel. GUI thread only, no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The message component of the run-time forms.
class IMessageExchangeReceiver : public IUnknown {
public:
    virtual void ReceiveMessage(const std::string& text, bool local, double id) = 0;

protected:
    ~IMessageExchangeReceiver() = default;
};

struct TExchangeReceiver {
    const void* registrator = nullptr;
    ComPtr<IMessageExchangeReceiver> receiver;  // nil: a free entry
    double channel = 0;
};

struct TExchangeMessagePacket {
    double chanel = 0;
    const void* sender = nullptr;
    double id = 0;
    std::string text;
};

class TKernelMessages {
public:
    void SendLocalMessage(const void* sender, const std::string& text, double channel, double id);
    // The first free entry, else the array grows to twice its length plus 4.
    void RegisterReceiver(const void* registrator, IMessageExchangeReceiver* receiver, double channel);
    // Every receiver of that registrator goes; with the last one the array is emptied.
    void UnregisterReceiver(const void* registrator);

    // Delivers the queued local messages in order; those queued meanwhile wait for the next call.
    void DrainLocalMessages();
    // A pushed message's byte array: tag 11 items are kernel messages (the first item tells the
    // kind), tag 13 items notifications, handed to notify. Anything else is dropped.
    void DispatchPushedMessage(const std::vector<uint8_t>& bytes, bool debuggerMode,
                               const std::function<void(const std::vector<uint8_t>&)>& notify);

    size_t ReceiverSlots() const { return receivers_.size(); }
    size_t QueuedMessages() const { return static_cast<size_t>(localCount_); }

private:
    void DispatchServerExchangeMessage(const std::vector<uint8_t>& content);
    void DeliverToReceivers(const TExchangeMessagePacket& packet, bool local);

    std::vector<TExchangeReceiver> receivers_;
    std::vector<TExchangeMessagePacket> localMessages_;
    int32_t localCount_ = 0;
};

}  // namespace kiv
