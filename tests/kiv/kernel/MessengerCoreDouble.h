// A messenger core for the kernel's tests: it takes the pushed messages that begin with the item
// a test chooses, keeps them, and says when it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// ReceiveMessage is the one method with behaviour here; the others do nothing or return false or
// null, so a test that uses this core sees the effect of pushed messages alone.
class TMessengerCoreDouble final : public TImplements<TInterfacedObject, IMessengerCore> {
public:
    // The flag is borrowed: the destructor writes through it, so the bool must outlive this
    // object. It may be null when a test doesn't watch the lifetime.
    explicit TMessengerCoreDouble(bool* alive = nullptr, TBinTag takes = 7) : alive_(alive), takes_(takes) {
        if (alive_) *alive_ = true;
    }
    ~TMessengerCoreDouble() override {
        if (alive_) *alive_ = false;
    }
    // Each message lands in offered, in order of arrival, and in taken only if accepted, so a test
    // can tell a refused message from one that never came.
    std::vector<std::vector<uint8_t>> offered, taken;

    void GetClients(TMessengerClientList&) override {}
    void RefreshClients() override {}
    void FindClient(int32_t, double, TMessengerClientInfoExt&) override {}
    void FindClientEx(double, TMessengerClientInfoExt&) override {}
    void GetMessages(const std::vector<double>&, double, TMessengerMessageList&) override {}
    void GetMessagesEx(const std::vector<double>&, TMessengerMessageList&) override {}
    bool SendMessage(const std::string&, const std::vector<int32_t>&, const std::vector<double>&) override {
        return false;
    }
    // Records before it decides; with takes 7, data that fails the tag check grows offered, leaves
    // taken alone and returns false.
    bool ReceiveMessage(const std::vector<uint8_t>& data) override {
        offered.push_back(data);
        if (!TTaggedReader::ContainsTag(takes_, data)) return false;
        taken.push_back(data);
        return true;
    }
    ComPtr<IMessengerUI> GetUI() override { return nullptr; }
    void ClearHistory() override {}
    ComPtr<IConfiguration> GetConfiguration() override { return nullptr; }

private:
    bool* alive_;
    TBinTag takes_;
};

}  // namespace kiv::test
