// links: kivnet_core
// Pkcs11Sign of 1 KiB with an RSA 2048 key on a SoftHSM2 token of the run's own, 500 times, beside
// the same hashing and C_Sign calls made straight on SoftHSM2's function list in one session that
// stays open and logged in (the twin). Each Pkcs11Sign loads, initialises and finalises the token
// library twice (the certificate search, then the signing) and logs in anew; the search alone is
// measured too.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "../../../tests/kivnet/crypto/support/SoftHsmTokens.h"
#include "../../../tests/support/HostManagers.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/crypto/Pkcs11Certificates.h"
#include "kivnet/crypto/Pkcs11Operations.h"

namespace {

constexpr int kSignatures = 500;

// Two tokens as the tests have them: the key and its certificate on the second.
struct Tokens {
    Tokens() {
        static kivtest::HostStrings strings;
        static kivtest::HostArrays arrays;
        adt::SetSessionManagers(&strings, nullptr, &arrays);
        std::vector<std::string> labels = tokens.MakeTokens(2);
        ready = labels.size() == 2 && folder.SelfSigned("rsa", "/CN=rsa") &&
                tokens.PutKeyAndCertificate(labels[1], "rsa", "01");
        kivtest::SoftHsmTokens::UseLibrary(0, kivtest::kSoftHsmModule);
        kivtest::SoftHsmTokens::UseLibrary(1, folder.Path("absent.so"));
    }
    kivtest::OpenSslFolder folder;
    kivtest::SoftHsmTokens tokens{folder};
    bool ready = false;
};

Tokens& SharedTokens() {
    static Tokens tokens;
    return tokens;
}

const std::vector<uint8_t> kData(1024, 0x5A);

void BM_Pkcs11Sign(benchmark::State& state) {
    Tokens& tokens = SharedTokens();
    if (!tokens.ready) {
        state.SkipWithError("tokens not made");
        return;
    }
    std::vector<uint8_t> signature;
    for (auto _ : state) {
        for (int i = 0; i < kSignatures; ++i) {
            adt::String error;
            if (!kivnet::Pkcs11SignData("\x01", kivtest::kTokenPin, kData.data(), kData.size(), signature, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSignatures);
}
BENCHMARK(BM_Pkcs11Sign)->Unit(benchmark::kMillisecond);

// The first half of every Pkcs11Sign alone: the certificate search (one load, initialisation and
// session per token).
void BM_FindTokenCertificate(benchmark::State& state) {
    if (!SharedTokens().ready) {
        state.SkipWithError("tokens not made");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kSignatures; ++i) {
            kivnet::HeapList<kivnet::TokenCertificate> list;
            kivnet::FindTokenCertificates(adt::String("\x01"), false, list);
            benchmark::DoNotOptimize(list.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSignatures);
}
BENCHMARK(BM_FindTokenCertificate)->Unit(benchmark::kMillisecond);

void BM_TwinSoftHsmSign(benchmark::State& state) {
    Tokens& tokens = SharedTokens();
    void* module = dlopen(kivtest::kSoftHsmModule, RTLD_NOW | RTLD_LOCAL);
    auto get = module ? reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST**)>(dlsym(module, "C_GetFunctionList")) : nullptr;
    CK_FUNCTION_LIST* f = nullptr;
    if (!tokens.ready || !get || get(&f) != CKR_OK || f->C_Initialize(nullptr) != CKR_OK) {
        state.SkipWithError("SoftHSM2 not there");
        return;
    }
    CK_SLOT_ID slots[4];
    CK_ULONG count = 4;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_BYTE id = 1;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, &id, 1}};
    CK_OBJECT_HANDLE key = 0;
    CK_ULONG found = 0;
    f->C_GetSlotList(CK_TRUE, slots, &count);
    f->C_OpenSession(slots[1], CKF_SERIAL_SESSION, nullptr, nullptr, &session);
    f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(kivtest::kTokenPin)), 4);
    f->C_FindObjectsInit(session, search, 2);
    f->C_FindObjects(session, &key, 1, &found);
    f->C_FindObjectsFinal(session);
    CK_MECHANISM sha1{CKM_SHA_1, nullptr, 0};
    CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
    std::vector<uint8_t> hash(20);
    std::vector<uint8_t> signature(256);
    for (auto _ : state) {
        for (int i = 0; i < kSignatures; ++i) {
            CK_ULONG hashLength = 0;
            CK_ULONG signatureLength = 0;
            f->C_DigestInit(session, &sha1);
            f->C_Digest(session, const_cast<uint8_t*>(kData.data()), kData.size(), nullptr, &hashLength);
            f->C_Digest(session, const_cast<uint8_t*>(kData.data()), kData.size(), hash.data(), &hashLength);
            f->C_SignInit(session, &rsa, key);
            f->C_Sign(session, hash.data(), hashLength, nullptr, &signatureLength);
            benchmark::DoNotOptimize(f->C_Sign(session, hash.data(), hashLength, signature.data(), &signatureLength));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSignatures);
    f->C_Logout(session);
    f->C_CloseSession(session);
    f->C_Finalize(nullptr);
    dlclose(module);
}
BENCHMARK(BM_TwinSoftHsmSign)->Unit(benchmark::kMillisecond);

}  // namespace
