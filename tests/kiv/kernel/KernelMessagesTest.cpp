// The kernel messages: who receives a local and a server message, the receiver array's growth
// and emptying, and which items of a pushed message are delivered.
#include "kiv/kernel/KernelMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/CodePages.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// The default comparison covers every member, so comparing whole logs checks the receiver, text,
// origin and id of each delivery as well as their order.
struct TReceived {
    std::string who, text;
    bool local;
    double id;
    bool operator==(const TReceived&) const = default;
};

class TReceiver final : public TImplements<TInterfacedObject, IMessageExchangeReceiver> {
public:
    // The log is held by reference and shared by the receivers of a test, which is how the order
    // between them becomes visible.
    TReceiver(std::string name, std::vector<TReceived>& log) : name_(std::move(name)), log_(log) {}
    void ReceiveMessage(const std::string& text, bool local, double id) override {
        log_.push_back({name_, text, local, id});
        // Called after the entry is added, so a callback that looks at the log finds its own
        // delivery there.
        if (onReceive) onReceive();
    }
    std::function<void()> onReceive;

private:
    std::string name_;
    std::vector<TReceived>& log_;
};

// The content of one kernel message: the channel under tag 1, the id under tag 4 and the text, as
// UTF-16, under tag 3. To be delivered it still has to be wrapped as an item with tag 11.
std::vector<uint8_t> KernelMessage(double channel, double id, const std::string& text) {
    TMemoryTaggedWriter w;
    w.PutDouble(1, channel);
    w.PutDouble(4, id);
    w.PutUnicode(3, platform::Utf8ToUtf16(text));
    return w.ToByteArray();
}

class KernelMessages : public ::testing::Test {
protected:
    ComPtr<TReceiver> Receiver(const std::string& name) { return ComPtr<TReceiver>(new TReceiver(name, log)); }
    TKernelMessages messages;
    std::vector<TReceived> log;
    // Their addresses alone identify who registered or sent; the values are never used.
    int a = 0, b = 0;  // two registrators
};

TEST_F(KernelMessages, ASenderNeverReceivesItsOwnLocalMessageAndChannelsCompareExactly) {
    ComPtr<TReceiver> ra = Receiver("a"), rb = Receiver("b"), near = Receiver("near");
    messages.RegisterReceiver(&a, ra.Get(), 7);
    messages.RegisterReceiver(&b, rb.Get(), 7);
    // The same registrator on a channel one millionth away. It receives nothing below, so channels
    // are not compared with a tolerance.
    messages.RegisterReceiver(&b, near.Get(), 7.000001);
    messages.SendLocalMessage(&a, "из a", 7, 1);
    EXPECT_TRUE(log.empty()) << "queued until the next tick";
    messages.DrainLocalMessages();
    EXPECT_EQ(log, (std::vector<TReceived>{{"b", "из a", true, 1}}));

    log.clear();
    // Sent without the wrapping item, so its first tag is 1 and not 11 and nothing is delivered.
    // The same content wrapped, below, arrives once at each receiver.
    messages.DispatchPushedMessage(KernelMessage(7, 5, "с сервера"), false, {});
    TMemoryTaggedWriter pushed;
    pushed.PutBytes(11, KernelMessage(7, 5, "с сервера"));
    messages.DispatchPushedMessage(pushed.ToByteArray(), false, {});
    EXPECT_EQ(log, (std::vector<TReceived>{{"a", "с сервера", false, 5}, {"b", "с сервера", false, 5}}))
        << "a server message (no sender) reaches every receiver of its channel; bare content is no message";
}

TEST_F(KernelMessages, MessagesQueuedWhileDeliveringWaitForTheNextTick) {
    ComPtr<TReceiver> rb = Receiver("b");
    rb->onReceive = [&] {
        // True just for the first delivery, so one message is queued in the middle of the drain.
        // It has to wait, or the first drain would log ten entries instead of nine.
        if (log.size() == 1) messages.SendLocalMessage(&a, "второе", 3, 2);
    };
    messages.RegisterReceiver(&b, rb.Get(), 3);
    for (int i = 0; i < 9; ++i) messages.SendLocalMessage(&a, "первое", 3, 1);
    messages.DrainLocalMessages();
    EXPECT_EQ(log.size(), 9u) << "the queue grows past its first four entries";
    EXPECT_EQ(messages.QueuedMessages(), 1u);
    messages.DrainLocalMessages();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log.back().text, "второе");
}

TEST_F(KernelMessages, TheLastUnregistrationEmptiesTheArrayAndTheNextRegistrationGrowsItToFour) {
    ComPtr<TReceiver> r = Receiver("r");
    // The first registration makes four slots and the fifth no longer fits, so the array grows to
    // 2 * 4 + 4 = 12.
    for (int i = 0; i < 5; ++i) messages.RegisterReceiver(&a, r.Get(), i);
    EXPECT_EQ(messages.ReceiverSlots(), 12u) << "4, then twice 4 plus 4";
    messages.RegisterReceiver(&b, r.Get(), 1);
    // Removes all five registrations of a in one call. The slots stay, because the array is
    // emptied only when no registration is left.
    messages.UnregisterReceiver(&a);
    EXPECT_EQ(messages.ReceiverSlots(), 12u) << "b still holds one";
    // A sender needs no registration: a has none any more, and its message still reaches b on
    // channel 1.
    messages.SendLocalMessage(&a, "x", 1, 0);
    messages.DrainLocalMessages();
    EXPECT_EQ(log.size(), 1u);
    messages.UnregisterReceiver(&b);
    EXPECT_EQ(messages.ReceiverSlots(), 0u);
    messages.RegisterReceiver(&b, r.Get(), 1);
    EXPECT_EQ(messages.ReceiverSlots(), 4u);
}

TEST_F(KernelMessages, TheFirstItemOfAPushedMessageTellsItsKind) {
    ComPtr<TReceiver> r = Receiver("r");
    messages.RegisterReceiver(&a, r.Get(), 2);
    TMemoryTaggedWriter note;
    note.PutInt(1, 42);
    std::vector<std::vector<uint8_t>> shown;
    auto notify = [&](const std::vector<uint8_t>& content) { shown.push_back(content); };

    TMemoryTaggedWriter kernelFirst;
    kernelFirst.PutBytes(11, KernelMessage(2, 1, "один"));
    // Comes after a kernel message, so it is skipped: the first item has already settled what the
    // whole push is.
    kernelFirst.PutBytes(13, note.ToByteArray());
    TMemoryTaggedWriter id32;  // an id as a 32-bit integer
    id32.PutDouble(1, 2);
    // The id stands under tag 2 here instead of tag 4, and there is no text. The receiver gets id
    // 9 with an empty text.
    id32.PutInt(2, 9);
    kernelFirst.PutBytes(11, id32.ToByteArray());
    messages.DispatchPushedMessage(kernelFirst.ToByteArray(), false, notify);
    EXPECT_EQ(log, (std::vector<TReceived>{{"r", "один", false, 1}, {"r", "", false, 9}}));
    EXPECT_TRUE(shown.empty()) << "a kernel-message array shows no notification";

    log.clear();
    TMemoryTaggedWriter notesFirst;
    notesFirst.PutBytes(13, note.ToByteArray());
    // A valid kernel message between two notifications. It is passed over, and the notification
    // after it is still shown.
    notesFirst.PutBytes(11, KernelMessage(2, 1, "один"));
    notesFirst.PutBytes(13, note.ToByteArray());
    messages.DispatchPushedMessage(notesFirst.ToByteArray(), false, notify);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(shown, (std::vector<std::vector<uint8_t>>(2, note.ToByteArray())));

    shown.clear();
    messages.DispatchPushedMessage(notesFirst.ToByteArray(), true, notify);
    EXPECT_TRUE(shown.empty()) << "the debugger's client shows no notifications";
    messages.DispatchPushedMessage(kernelFirst.ToByteArray(), true, notify);
    EXPECT_EQ(log.size(), 2u) << "but gets the kernel messages";

    log.clear();
    TMemoryTaggedWriter other;
    // An item with a tag other than 11 or 13 in first place makes the whole push undeliverable,
    // even with a valid kernel message behind it.
    other.PutInt(5, 1);
    other.PutBytes(11, KernelMessage(2, 1, "один"));
    messages.DispatchPushedMessage(other.ToByteArray(), false, notify);
    EXPECT_TRUE(log.empty() && shown.empty()) << "neither kind first: dropped";
}

}  // namespace
}  // namespace kiv
