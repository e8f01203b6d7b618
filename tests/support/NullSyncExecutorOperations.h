// The operations of a stand-in synchronous executor that a test does not script: each answers
// false or does nothing. Base supplies the interface's counting; the stand-in writes Execute and
// ExecuteBytes itself.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullSyncExecutorOperations : public Base {
public:
    bool ExecuteBytesEx(const kiv::TRequestHeader&, const std::vector<uint8_t>&, const std::vector<uint8_t>&,
                        std::vector<uint8_t>&, kiv::IError**) noexcept override {
        return false;
    }
    void ExecuteBytesWithInfo(const kiv::TRequestHeader&, const std::vector<uint8_t>&, std::vector<uint8_t>&,
                              std::vector<uint8_t>&, kiv::IError**) noexcept override {}
    void ExecuteWithInfo(const kiv::TRequestHeader&, const std::vector<uint8_t>&, kiv::IUnknown**,
                         std::vector<uint8_t>&, kiv::IError**) noexcept override {}
    void SetChunkReceiver(kiv::IChunkReceiver*) noexcept override {}
    void SetChunkContainer(kiv::IChunkContainer*) noexcept override {}
    void SetContext(const kiv::TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}
};

}  // namespace kivtest
