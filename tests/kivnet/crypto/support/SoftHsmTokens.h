// SoftHSM2 tokens of the test's own: a configuration and a token folder inside the test's temporary
// folder (SOFTHSM2_CONF points there while the object lives), tokens made with softhsm2-util and
// filled with pkcs11-tool, and the token libraries' settings in a user registry of the folder.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <p11-kit/pkcs11.h>

#include "../../../support/OpenSslTool.h"
#include "../../../support/ScopedEnv.h"
#include "kivnet/crypto/Pkcs11Libraries.h"
#include "platform/registry/Registry.h"

namespace kivtest {

inline const char* const kSoftHsmModule = "/usr/lib/softhsm/libsofthsm2.so";
inline const char* const kTokenPin = "1234";

class SoftHsmTokens {
public:
    explicit SoftHsmTokens(const OpenSslFolder& folder)
        : folder_(folder),
          conf_("SOFTHSM2_CONF", folder.Path("softhsm2.conf")),
          config_("XDG_CONFIG_HOME", folder.Path("config")) {
        std::filesystem::create_directories(folder.Path("tokens"));
        folder.Write("softhsm2.conf", "directories.tokendir = " + folder.Path("tokens") +
                                          "\nobjectstore.backend = file\nlog.level = ERROR\n");
    }

    // Makes the tokens and answers their labels in the module's slot order (the slot of the free
    // token that SoftHSM2 adds comes last).
    std::vector<std::string> MakeTokens(int count) const {
        for (int i = 0; i < count; ++i) {
            if (!folder_.RunProgram("softhsm2-util", {"--init-token", "--free", "--label", "token" + std::to_string(i),
                                                      "--pin", kTokenPin, "--so-pin", "5678"}))
                return {};
        }
        return LabelsInSlotOrder();
    }

    // Writes a DER file of the folder onto the token as an object of the type (privkey, pubkey,
    // cert) with the id in hexadecimal.
    bool Write(const std::string& token, const std::string& file, const std::string& type,
               const std::string& idHex) const {
        return folder_.RunProgram("pkcs11-tool",
                                  {"--module", kSoftHsmModule, "--token-label", token, "--login", "--pin", kTokenPin,
                                   "--write-object", folder_.Path(file), "--type", type, "--id", idHex});
    }
    // A key pair and certificate made by openssl ("<name>.key", "<name>.pem", "<name>.der") put on
    // the token with one id.
    bool PutKeyAndCertificate(const std::string& token, const std::string& name, const std::string& idHex) const {
        return folder_.Run({"pkey", "-in", name + ".key", "-outform", "DER", "-out", name + ".key.der"}) &&
               folder_.Run({"pkey", "-in", name + ".key", "-pubout", "-outform", "DER", "-out", name + ".pub.der"}) &&
               Write(token, name + ".key.der", "privkey", idHex) && Write(token, name + ".pub.der", "pubkey", idHex) &&
               Write(token, name + ".der", "cert", idHex);
    }

    // The path of the library of a row of the token-library table, as its setting.
    static void UseLibrary(int row, const std::string& path) {
        std::u16string wide(path.begin(), path.end());
        kiv::platform::RegValue value{kiv::platform::RegType::String, {}};
        for (char16_t c : wide) {
            value.data.push_back(static_cast<uint8_t>(c & 0xFF));
            value.data.push_back(static_cast<uint8_t>(c >> 8));
        }
        value.data.insert(value.data.end(), {0, 0});
        kiv::platform::RegistryStore::ForRoot(kiv::platform::RegRoot::CurrentUser)
            .SetValue(kivnet::kPkcs11SettingsKey, kivnet::Pkcs11TokenLibraries[row].family, value);
    }

private:
    std::vector<std::string> LabelsInSlotOrder() const {
        std::vector<std::string> labels;
        void* module = dlopen(kSoftHsmModule, RTLD_NOW | RTLD_LOCAL);
        auto get =
            module ? reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST**)>(dlsym(module, "C_GetFunctionList")) : nullptr;
        CK_FUNCTION_LIST* f = nullptr;
        if (get && get(&f) == CKR_OK && f->C_Initialize(nullptr) == CKR_OK) {
            CK_SLOT_ID slots[16];
            CK_ULONG count = 16;
            if (f->C_GetSlotList(CK_TRUE, slots, &count) == CKR_OK) {
                for (CK_ULONG i = 0; i < count; ++i) {
                    CK_TOKEN_INFO info{};
                    if (f->C_GetTokenInfo(slots[i], &info) != CKR_OK) continue;
                    std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
                    label.erase(label.find_last_not_of(' ') + 1);
                    // SoftHSM2 keeps a slot with a free token after the others.
                    if (info.flags & CKF_TOKEN_INITIALIZED) labels.push_back(label);
                }
            }
            f->C_Finalize(nullptr);
        }
        if (module) dlclose(module);
        return labels;
    }

    const OpenSslFolder& folder_;
    ScopedEnv conf_;
    ScopedEnv config_;
};

}  // namespace kivtest
