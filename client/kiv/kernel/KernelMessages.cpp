/*
 * Delivers texts to the receivers registered for a channel, from two sources. Local messages wait
 * in a queue until DrainLocalMessages; pushed byte arrays are decoded at once by
 * DispatchPushedMessage, which passes notifications to its callback instead. Both kinds of message
 * end in DeliverToReceivers, which skips the sender's own entries. Receivers may call back into
 * the object during delivery, and the loops are built to bear that.
 */
#include "kiv/kernel/KernelMessages.h"

#include "platform/text/CodePages.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr TBinTag kKernelMessage = 11;
constexpr TBinTag kNotification = 13;

}  // namespace

void TKernelMessages::SendLocalMessage(const void* sender, const std::string& text, double channel, double id) {
    // localCount_ is the queue's length, while the vector keeps spare slots for reuse: it grows
    // from 0 to 4, 12 and 28.
    if (localMessages_.size() <= static_cast<size_t>(localCount_)) localMessages_.resize(localCount_ * 2 + 4);
    localMessages_[static_cast<size_t>(localCount_++)] = {channel, sender, id, text};
}

void TKernelMessages::RegisterReceiver(const void* registrator, IMessageExchangeReceiver* receiver, double channel) {
    size_t slot = 0;
    while (slot < receivers_.size() && receivers_[slot].receiver) ++slot;
    if (slot == receivers_.size()) receivers_.resize(receivers_.size() * 2 + 4);
    // A registrator may hold several entries, one for each call; nothing here looks for
    // duplicates.
    receivers_[slot] = {registrator, ComPtr<IMessageExchangeReceiver>(receiver), channel};
}

void TKernelMessages::UnregisterReceiver(const void* registrator) {
    bool anyLeft = false;
    for (TExchangeReceiver& entry : receivers_) {
        if (entry.registrator == registrator) {
            // The entry is only marked free, so the others keep their index while a delivery is
            // walking through the array.
            entry.receiver.Reset();
            entry.registrator = nullptr;
        }
        anyLeft = anyLeft || entry.receiver;
    }
    if (!anyLeft) receivers_.clear();
}

void TKernelMessages::DrainLocalMessages() {
    // Copied and the count reset before the first call, because a receiver may send a new message,
    // which then goes into slot 0 of the queue without touching these packets.
    std::vector<TExchangeMessagePacket> packets(localMessages_.begin(), localMessages_.begin() + localCount_);
    localCount_ = 0;
    for (const TExchangeMessagePacket& packet : packets) DeliverToReceivers(packet, true);
}

void TKernelMessages::DeliverToReceivers(const TExchangeMessagePacket& packet, bool local) {
    // A receiver may register or unregister others while it is called: the array is read as it
    // is at each step, and the receiver is held for its call.
    for (size_t i = 0; i < receivers_.size(); ++i) {
        // This reference may dangle once the receiver has been called, as the array can grow or be
        // emptied; it is not used after that.
        const TExchangeReceiver& entry = receivers_[i];
        if (entry.channel != packet.chanel || entry.registrator == packet.sender || !entry.receiver) continue;
        const ComPtr<IMessageExchangeReceiver> receiver = entry.receiver;
        receiver->ReceiveMessage(packet.text, local, packet.id);
    }
}

void TKernelMessages::DispatchServerExchangeMessage(const std::vector<uint8_t>& content) {
    if (receivers_.empty()) return;
    // The sender stays nil, so no registrator with an address is skipped as the sender.
    TExchangeMessagePacket packet;
    TMemoryTaggedReader reader(content);
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 1: packet.chanel = reader.GetDouble(); break;
            // Tags 2 and 4 both fill id, as an integer or as a double; if both occur, the later
            // one wins.
            case 2: packet.id = reader.GetInt(); break;
            case 4: packet.id = reader.GetDouble(); break;
            case 3: {
                std::u16string text;
                reader.GetUnicode(text);
                packet.text = platform::Utf16ToUtf8(text);
                break;
            }
            default: reader.Skip();
        }
    }
    DeliverToReceivers(packet, false);
}

void TKernelMessages::DispatchPushedMessage(const std::vector<uint8_t>& bytes, bool debuggerMode,
                                            const std::function<void(const std::vector<uint8_t>&)>& notify) {
    // Tag 11 is tested first and wins if both tests hold. Only items of the chosen kind are
    // handled below.
    const TBinTag kind = TTaggedReader::ContainsTag(kKernelMessage, bytes)  ? kKernelMessage
                         : TTaggedReader::ContainsTag(kNotification, bytes) ? kNotification
                                                                            : 0;
    if (kind == 0) return;
    TMemoryTaggedReader reader(bytes);
    while (TBinTag tag = reader.NextTag()) {
        if (tag != kind) {
            reader.Skip();
            continue;
        }
        std::vector<uint8_t> content = reader.GetBytes();
        if (kind == kKernelMessage) {
            DispatchServerExchangeMessage(content);
        } else {
            // The debugger's client shows no notifications.
            if (debuggerMode) return;
            notify(content);
        }
    }
}

}  // namespace kiv
