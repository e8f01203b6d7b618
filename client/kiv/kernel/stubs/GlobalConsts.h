// Stand-in for the global constants until they are built: no constants. The real object reads the
// constants of a node through the session's node storage and resolves them for the network
// library (the constants resolver the kernel hands to the session).
#pragma once

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

class TGlobalConsts final : public TImplements<TInterfacedObject, IGlobalConsts> {
public:
    // Keeps the kernel (without a reference) and the constants' node.
    void Init(IKivoraKernel* kernel, double id) {
        kernel_ = kernel;
        id_ = id;
    }
    void Done() { kernel_ = nullptr; }
    double Id() const { return id_; }

    int32_t GetCount() override { return 0; }
    bool GetDescriptorByIndex(int32_t, TConstDescriptor&) override { return false; }
    bool GetDescriptorByID(int32_t, TConstDescriptor&) override { return false; }
    void GetInt(int32_t, int32_t& value, TConstState& state) override { value = 0, state = Missing(); }
    void GetDouble(int32_t, double& value, TConstState& state) override { value = 0, state = Missing(); }
    void GetString(int32_t, std::string& value, TConstState& state) override { value.clear(), state = Missing(); }
    void GetDateTime(int32_t, double& value, TConstState& state) override { value = 0, state = Missing(); }
    void GetValue(int32_t, TConstValueContainer& value) override { value = {QVariant::fromValue(nullptr), Missing()}; }
    void RefreshCache() override {}

private:
    // A constant that does not exist has no value.
    static TConstState Missing() { return {.isNull = true}; }

    IKivoraKernel* kernel_ = nullptr;
    double id_ = 0;
};

}  // namespace kiv
