// links: kivnet_core
// Pkcs11Sign of 1 KiB with an RSA 2048 key on a SoftHSM2 token of the run's own, 500 times, beside two
// twins made straight on SoftHSM2's function list: the same hashing and C_Sign calls in one session
// that stays open and logged in, and the floor: every call of the sequence each signing must make
// (the certificate search with its load, initialisation, session per slot and finalisation, then the
// signing with its own load, initialisation, mechanism lists, session and login per slot until the
// key, and finalisation). The search alone is measured too.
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

// The function list of SoftHSM2 loaded straight with dlopen; unloads with the object.
class SoftHsm {
public:
    SoftHsm() : module_(dlopen(kivtest::kSoftHsmModule, RTLD_NOW | RTLD_LOCAL)) {
        auto get = module_ ? reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST**)>(dlsym(module_, "C_GetFunctionList"))
                           : nullptr;
        if (!get || get(&f_) != CKR_OK) f_ = nullptr;
    }
    ~SoftHsm() {
        if (module_) dlclose(module_);
    }
    SoftHsm(const SoftHsm&) = delete;
    SoftHsm& operator=(const SoftHsm&) = delete;
    CK_FUNCTION_LIST* Functions() const { return f_; }

private:
    void* module_;
    CK_FUNCTION_LIST* f_ = nullptr;
};

bool Initialize(CK_FUNCTION_LIST* f) {
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    return f->C_Initialize(&args) == CKR_OK;
}

bool Slots(CK_FUNCTION_LIST* f, std::vector<CK_SLOT_ID>& slots) {
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0) return false;
    slots.assign(count, 0);
    if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return false;
    slots.resize(count);
    return true;
}

// The object search as the operations make it: 8 handles, doubled while full, then the final call.
bool FindAll(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_ATTRIBUTE* search, CK_ULONG count,
             std::vector<CK_OBJECT_HANDLE>& handles) {
    if (f->C_FindObjectsInit(session, search, count) != CKR_OK) return false;
    handles.clear();
    CK_ULONG found = 0;
    bool ok = true;
    for (CK_ULONG capacity = 8;; capacity *= 2) {
        handles.resize(capacity);
        CK_ULONG returned = 0;
        ok = f->C_FindObjects(session, handles.data() + found, capacity - found, &returned) == CKR_OK;
        found += returned;
        if (!ok || found < capacity) break;
    }
    handles.resize(found);
    return f->C_FindObjectsFinal(session) == CKR_OK && ok;
}

// One attribute in its two calls.
bool Attribute(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
               std::vector<uint8_t>& value) {
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (f->C_GetAttributeValue(session, object, &a, 1) != CKR_OK) return false;
    value.assign(a.ulValueLen, 0);
    a.pValue = value.data();
    return f->C_GetAttributeValue(session, object, &a, 1) == CKR_OK;
}

// The certificate search of one signing straight on the library: the object id of the certificate
// with the id, from the first slot that holds it; empty when none does.
std::vector<uint8_t> FloorSearch(const std::vector<uint8_t>& id) {
    SoftHsm hsm;
    CK_FUNCTION_LIST* f = hsm.Functions();
    std::vector<uint8_t> found;
    if (!f || !Initialize(f)) return found;
    std::vector<CK_SLOT_ID> slots;
    if (Slots(f, slots)) {
        CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
        CK_BBOOL onToken = CK_TRUE;
        CK_CERTIFICATE_TYPE x509 = CKC_X_509;
        CK_ATTRIBUTE search[] = {
            {CKA_CLASS, &certificateClass, sizeof certificateClass},
            {CKA_TOKEN, &onToken, sizeof onToken},
            {CKA_CERTIFICATE_TYPE, &x509, sizeof x509},
        };
        for (CK_SLOT_ID slot : slots) {
            CK_SESSION_HANDLE session = 0;
            if (f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK)
                continue;
            std::vector<CK_OBJECT_HANDLE> handles;
            if (FindAll(f, session, search, 3, handles)) {
                for (CK_OBJECT_HANDLE object : handles) {
                    std::vector<uint8_t> objectId;
                    if (Attribute(f, session, object, CKA_ID, objectId) && objectId == id) {
                        found = objectId;
                        break;
                    }
                }
            }
            f->C_CloseSession(session);
            if (!found.empty()) break;
        }
    }
    f->C_Finalize(nullptr);
    return found;
}

// The signing of one call straight on the library, slot by slot until one holds the key: the
// mechanism list, a session, the login and the key search in each; the key type, the digest and the
// signature in the slot of the key. False when no slot signed.
bool FloorSign(const std::vector<uint8_t>& id, std::vector<uint8_t>& signature) {
    SoftHsm hsm;
    CK_FUNCTION_LIST* f = hsm.Functions();
    if (!f || !Initialize(f)) return false;
    bool signedOk = false;
    std::vector<CK_SLOT_ID> slots;
    if (Slots(f, slots)) {
        CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
        CK_BBOOL onToken = CK_TRUE;
        CK_ATTRIBUTE search[] = {
            {CKA_CLASS, &keyClass, sizeof keyClass},
            {CKA_ID, const_cast<uint8_t*>(id.data()), id.size()},
            {CKA_TOKEN, &onToken, sizeof onToken},
        };
        for (CK_SLOT_ID slot : slots) {
            CK_ULONG count = 0;
            if (f->C_GetMechanismList(slot, nullptr, &count) != CKR_OK) continue;
            std::vector<CK_MECHANISM_TYPE> mechanisms(count);
            if (f->C_GetMechanismList(slot, mechanisms.data(), &count) != CKR_OK) continue;
            CK_SESSION_HANDLE session = 0;
            if (f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK)
                continue;
            std::vector<CK_UTF8CHAR> pin(kivtest::kTokenPin, kivtest::kTokenPin + 4);
            const bool loggedIn = f->C_Login(session, CKU_USER, pin.data(), pin.size()) == CKR_OK;
            std::vector<CK_OBJECT_HANDLE> keys;
            const bool keysFound = loggedIn && FindAll(f, session, search, 3, keys) && !keys.empty();
            if (keysFound) {
                CK_KEY_TYPE type = 0;
                CK_ATTRIBUTE a{CKA_KEY_TYPE, nullptr, 0};
                CK_MECHANISM sha1{CKM_SHA_1, nullptr, 0};
                CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
                std::vector<uint8_t> hash;
                CK_ULONG hashLength = 0;
                CK_ULONG length = 0;
                signedOk = f->C_GetAttributeValue(session, keys.front(), &a, 1) == CKR_OK &&
                           (a.pValue = &type, f->C_GetAttributeValue(session, keys.front(), &a, 1) == CKR_OK) &&
                           type == CKK_RSA && f->C_DigestInit(session, &sha1) == CKR_OK &&
                           f->C_Digest(session, const_cast<uint8_t*>(kData.data()), kData.size(), nullptr,
                                       &hashLength) == CKR_OK &&
                           (hash.assign(hashLength, 0),
                            f->C_Digest(session, const_cast<uint8_t*>(kData.data()), kData.size(), hash.data(),
                                        &hashLength) == CKR_OK) &&
                           f->C_SignInit(session, &rsa, keys.front()) == CKR_OK &&
                           f->C_Sign(session, hash.data(), hashLength, nullptr, &length) == CKR_OK &&
                           (signature.assign(length, 0),
                            f->C_Sign(session, hash.data(), hashLength, signature.data(), &length) == CKR_OK) &&
                           length != 0;
            }
            if (loggedIn) f->C_Logout(session);
            f->C_CloseSession(session);
            if (keysFound) break;
        }
    }
    f->C_Finalize(nullptr);
    return signedOk;
}

// The floor of Pkcs11Sign: its sequence of calls without the network library around them.
void BM_FloorSoftHsmSign(benchmark::State& state) {
    if (!SharedTokens().ready) {
        state.SkipWithError("tokens not made");
        return;
    }
    const std::vector<uint8_t> id{1};
    std::vector<uint8_t> signature;
    for (auto _ : state) {
        for (int i = 0; i < kSignatures; ++i) {
            if (FloorSearch(id).empty() || !FloorSign(id, signature)) {
                state.SkipWithError("SoftHSM2 did not sign");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSignatures);
}
BENCHMARK(BM_FloorSoftHsmSign)->Unit(benchmark::kMillisecond);

// The hashing and signing calls alone, in one session that stays open and logged in.
void BM_TwinSoftHsmSign(benchmark::State& state) {
    SoftHsm hsm;
    CK_FUNCTION_LIST* f = hsm.Functions();
    if (!SharedTokens().ready || !f || !Initialize(f)) {
        state.SkipWithError("SoftHSM2 not there");
        return;
    }
    std::vector<CK_SLOT_ID> slots;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_BYTE id = 1;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, &id, 1}};
    std::vector<CK_OBJECT_HANDLE> keys;
    std::vector<CK_UTF8CHAR> pin(kivtest::kTokenPin, kivtest::kTokenPin + 4);
    if (!Slots(f, slots) || slots.size() < 2 ||
        f->C_OpenSession(slots[1], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) {
        f->C_Finalize(nullptr);
        state.SkipWithError("no session on the second token");
        return;
    }
    if (f->C_Login(session, CKU_USER, pin.data(), pin.size()) != CKR_OK || !FindAll(f, session, search, 2, keys) ||
        keys.empty()) {
        f->C_CloseSession(session);
        f->C_Finalize(nullptr);
        state.SkipWithError("no key on the second token");
        return;
    }
    CK_MECHANISM sha1{CKM_SHA_1, nullptr, 0};
    CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
    std::vector<uint8_t> hash(20);
    std::vector<uint8_t> signature(256);
    for (auto _ : state) {
        for (int i = 0; i < kSignatures; ++i) {
            CK_ULONG hashLength = 0;
            CK_ULONG signatureLength = 0;
            if (f->C_DigestInit(session, &sha1) != CKR_OK ||
                f->C_Digest(session, const_cast<uint8_t*>(kData.data()), kData.size(), nullptr, &hashLength) !=
                    CKR_OK ||
                hashLength > hash.size() ||
                f->C_Digest(session, const_cast<uint8_t*>(kData.data()), kData.size(), hash.data(), &hashLength) !=
                    CKR_OK ||
                f->C_SignInit(session, &rsa, keys.front()) != CKR_OK ||
                f->C_Sign(session, hash.data(), hashLength, nullptr, &signatureLength) != CKR_OK ||
                signatureLength > signature.size() ||
                f->C_Sign(session, hash.data(), hashLength, signature.data(), &signatureLength) != CKR_OK) {
                state.SkipWithError("SoftHSM2 did not sign");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSignatures);
    f->C_Logout(session);
    f->C_CloseSession(session);
    f->C_Finalize(nullptr);
}
BENCHMARK(BM_TwinSoftHsmSign)->Unit(benchmark::kMillisecond);

}  // namespace
