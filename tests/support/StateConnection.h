// A stand-in connection that only reports its state: logged in (1) unless told otherwise.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kivtest {

// Derives through TImplements from TInterfacedObject, so code that holds a connection by reference
// can take it like another counted object.
class TStateConnection : public kiv::TImplements<kiv::TInterfacedObject, kiv::IConnection> {
public:
    // Public and without a lock: a test writes it directly, and the next GetConnectionState or
    // GetErrorMessage gives the new value.
    int32_t state = 1;
    void EnumerateAgents(const char*, kiv::IAgentEnumerator*, const char*, kiv::IError**) noexcept override {}
    void Open(const kiv::TConnectionParams&) noexcept override {}
    int32_t GetConnectionState() noexcept override { return state; }
    // Reports the state with an empty text. The size is not looked at, so the buffer must have
    // room for at least the terminator.
    void GetErrorMessage(int32_t& s, char* buffer, int32_t) noexcept override {
        s = state;
        buffer[0] = 0;
    }
    void GetClientVersionInfo(std::vector<uint8_t>& bytes) noexcept override { bytes.clear(); }
    // Out parameters are reset rather than left as they were, so a caller that reuses a variable
    // finds nothing from an earlier call in it.
    void GetServerVersionInfo(kiv::TVersionInfo& info) noexcept override { info = {}; }
    bool GetPasswordRequestFlag() noexcept override { return false; }
    void SetPassword(const char*) noexcept override {}
    int32_t GetLoginValue80() noexcept override { return 0; }
    void GetConnectionInfo(kiv::TConnectionInfo& info) noexcept override { info = {}; }
    void ValidateNeed() noexcept override {}
    void GetClientDataFolder(std::u16string& folder) noexcept override { folder.clear(); }
};

}  // namespace kivtest
