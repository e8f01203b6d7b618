// A token library for the tests: forwards every standard function to another PKCS#11 module
// (SoftHSM2's) and answers the extended entries of the token makers' lists itself, from OpenSSL.
// It is loaded and unloaded with every operation, so what it sees goes to a file, one line a call.
//
// Environment:
//   KIV_SHIM_TARGET        the module the standard functions go to
//   KIV_SHIM_ROW           0: C_EX_GetFunctionListExtended answers, 1: JC_GetFunctionList answers
//   KIV_SHIM_LOG           the file the calls are appended to
//   KIV_SHIM_KEY, _CERT    PEM files of the key and certificate the CMS signatures are made with
//   KIV_SHIM_FAIL          an extended entry number that fails
//   KIV_SHIM_NO_ID         1: an object's CKA_ID cannot be read
//   KIV_SHIM_EMPTY         1: the CMS signing entries succeed with nothing
//   KIV_SHIM_KEY_TYPE      a key type (hex) every key reports; the GOST mechanisms join the list
//   KIV_SHIM_DROP          a mechanism (hex) left out of the mechanism list
//   KIV_SHIM_INITIALIZED   1: only the slots of initialised tokens are listed (SoftHSM2 adds a
//                          slot with a free token after them)
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <p11-kit/pkcs11.h>

namespace {

// Loads the real module on the first C_GetFunctionList and hands out a copy of its table with six
// entries replaced; these log, filter or alter a call and otherwise pass it on through g_forward.
// The extended entries sit in a second table at fixed indexes and sign or verify CMS with OpenSSL.
// C_GetFunctionList has to succeed before a signing entry is called, since the log asks g_forward
// for object classes. A Rutoken verification spans several calls and keeps its state in g_cms and
// g_content. Settings are read from the environment at each use, so a change takes effect without
// reloading.
void* g_target = nullptr;
CK_FUNCTION_LIST* g_forward = nullptr;
CK_FUNCTION_LIST g_list;
std::vector<uint8_t> g_cms;
std::vector<uint8_t> g_content;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The value may carry a 0x prefix or not; an unset variable gives 0, so callers for whom 0 is a
// real value test for emptiness first.
unsigned long EnvHex(const char* name) { return std::strtoul(Env(name).c_str(), nullptr, 16); }

void Log(const std::string& line) {
    const std::string file = Env("KIV_SHIM_LOG");
    if (file.empty()) return;
    // Opened and closed for each line, so every line is on file before the call goes on and a
    // reader may delete the file between calls.
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Holds one entry number at a time, the same number that indexes the extended table and starts the
// log line.
bool Fails(int entry) { return !Env("KIV_SHIM_FAIL").empty() && std::atoi(Env("KIV_SHIM_FAIL").c_str()) == entry; }

std::string Hex(unsigned long v) {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", v);
    return text;
}

// The class of an object as the forwarded module knows it, "?" when it cannot tell.
std::string ClassOf(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
    // Asks the forwarded module directly, so the attribute settings of the shim do not colour the
    // log. A certificate reads as 1 and a private key as 3.
    CK_OBJECT_CLASS c = 0;
    CK_ATTRIBUTE a{CKA_CLASS, &c, sizeof c};
    return g_forward->C_GetAttributeValue(session, object, &a, 1) == CKR_OK ? std::to_string(c) : "?";
}

// ---- the standard functions we look at

CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID* list, CK_ULONG* count) {
    if (Env("KIV_SHIM_INITIALIZED") != "1") return g_forward->C_GetSlotList(present, list, count);
    CK_ULONG n = 0;
    // The first call asks for the number of slots, the second fills the array; the loop below
    // trusts the n of the second call.
    CK_RV rv = g_forward->C_GetSlotList(present, nullptr, &n);
    if (rv != CKR_OK) return rv;
    std::vector<CK_SLOT_ID> all(n);
    rv = g_forward->C_GetSlotList(present, all.data(), &n);
    if (rv != CKR_OK) return rv;
    std::vector<CK_SLOT_ID> initialized;
    for (CK_ULONG i = 0; i < n; ++i) {
        CK_TOKEN_INFO info{};
        if (g_forward->C_GetTokenInfo(all[i], &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED))
            initialized.push_back(all[i]);
    }
    // A null list is a size query. Filtering comes before this point, so the count reported is
    // that of the filtered slots: with two initialised tokens and one free one it is 2, not 3.
    if (list) {
        if (*count < initialized.size()) return CKR_BUFFER_TOO_SMALL;
        std::copy(initialized.begin(), initialized.end(), list);
    }
    *count = initialized.size();
    return CKR_OK;
}

CK_RV GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE* list, CK_ULONG* count) {
    CK_ULONG n = 0;
    CK_RV rv = g_forward->C_GetMechanismList(slot, nullptr, &n);
    if (rv != CKR_OK) return rv;
    std::vector<CK_MECHANISM_TYPE> all(n);
    rv = g_forward->C_GetMechanismList(slot, all.data(), &n);
    if (rv != CKR_OK) return rv;
    // The second call may report fewer mechanisms than the first, and the leftover zeros would
    // read as a real mechanism.
    all.resize(n);
    if (!Env("KIV_SHIM_KEY_TYPE").empty()) all.insert(all.end(), {CKM_GOSTR3410, 0xD4321012, 0xD4321006, 0xD4321013});
    // Runs after the GOST mechanisms are added, so one of those can be dropped too. The emptiness
    // test is needed because an unset variable parses as 0, which is the RSA key pair generation
    // mechanism.
    if (!Env("KIV_SHIM_DROP").empty()) std::erase(all, EnvHex("KIV_SHIM_DROP"));
    if (list) {
        if (*count < all.size()) return CKR_BUFFER_TOO_SMALL;
        std::copy(all.begin(), all.end(), list);
    }
    *count = all.size();
    return CKR_OK;
}

CK_RV GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attributes, CK_ULONG n) {
    // Only a request for this single attribute is answered here; a key type asked for together
    // with others comes from the real module.
    if (n == 1 && attributes[0].type == CKA_KEY_TYPE && !Env("KIV_SHIM_KEY_TYPE").empty()) {
        attributes[0].ulValueLen = sizeof(CK_KEY_TYPE);
        // A null pValue asks for the length alone, which is already set above.
        if (attributes[0].pValue) *static_cast<CK_KEY_TYPE*>(attributes[0].pValue) = EnvHex("KIV_SHIM_KEY_TYPE");
        return CKR_OK;
    }
    if (n == 1 && attributes[0].type == CKA_ID && Env("KIV_SHIM_NO_ID") == "1") return CKR_ATTRIBUTE_SENSITIVE;
    return g_forward->C_GetAttributeValue(session, object, attributes, n);
}

// A GOST hashing mechanism is recorded and hashed with SHA-256; a GOST signing mechanism is
// recorded and refused.
CK_RV DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism) {
    Log("digest " + Hex(mechanism->mechanism));
    // Works on a copy, so the caller's structure keeps the mechanism it asked for; the log line
    // above also records that one and not the substitute.
    CK_MECHANISM m = *mechanism;
    // The mask ignores the low 12 bits: 0xD4321012 becomes 0xD4321000 and is replaced, while
    // CKM_SHA256 itself (0x250) passes unchanged.
    if ((m.mechanism & 0xFFFFF000UL) == 0xD4321000UL) m.mechanism = CKM_SHA256;
    return g_forward->C_DigestInit(session, &m);
}

CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
    Log("sign " + Hex(mechanism->mechanism));
    // Refuses everything but plain RSA PKCS#1 signing, so ECDSA and the hash-and-sign RSA
    // mechanisms fail here as well as GOST.
    if (mechanism->mechanism != CKM_RSA_PKCS) return CKR_MECHANISM_INVALID;
    return g_forward->C_SignInit(session, mechanism, key);
}

CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR* pin, CK_ULONG length) {
    // Records the user type and the length of the PIN, never the PIN: a user login with "1234"
    // gives "login 1 4".
    Log("login " + std::to_string(user) + " " + std::to_string(length));
    return g_forward->C_Login(session, user, pin, length);
}

// ---- the extended entries

std::vector<uint8_t> Der(CMS_ContentInfo* cms) {
    std::vector<uint8_t> out;
    // With a null output, i2d only measures; an encoding failure leaves the result empty.
    const int n = i2d_CMS_ContentInfo(cms, nullptr);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    // i2d moves the pointer it is given past the written bytes, hence a separate variable.
    unsigned char* p = out.data();
    i2d_CMS_ContentInfo(cms, &p);
    return out;
}

// The CMS of the data; in a buffer of malloc's the caller frees with C_EX_FreeBuffer, or, when
// kept, in one the module keeps until the next call.
std::vector<uint8_t> g_kept;

// Signs with the key and certificate of the PEM files, whatever handles the caller passed. A file
// that cannot be opened or parsed leaves a null, CMS_sign is skipped and the result is
// CKR_FUNCTION_FAILED with the outputs untouched. Bit 0 of flags makes the signature detached; the
// other bits are ignored. CMS_BINARY keeps OpenSSL from converting line endings, which would
// change the signed bytes.
CK_RV MakeCms(CK_BYTE* data, CK_ULONG size, CK_ULONG flags, bool kept, CK_BYTE** out, CK_ULONG* outSize) {
    BIO* keyIn = BIO_new_file(Env("KIV_SHIM_KEY").c_str(), "r");
    BIO* certIn = BIO_new_file(Env("KIV_SHIM_CERT").c_str(), "r");
    EVP_PKEY* key = keyIn ? PEM_read_bio_PrivateKey(keyIn, nullptr, nullptr, nullptr) : nullptr;
    X509* cert = certIn ? PEM_read_bio_X509(certIn, nullptr, nullptr, nullptr) : nullptr;
    BIO* content = BIO_new_mem_buf(data, static_cast<int>(size));
    CMS_ContentInfo* cms =
        key && cert ? CMS_sign(cert, key, nullptr, content, CMS_BINARY | ((flags & 1) ? CMS_DETACHED : 0)) : nullptr;
    CK_RV rv = CKR_FUNCTION_FAILED;
    if (cms) {
        std::vector<uint8_t> der = Der(cms);
        if (kept) {
            // Replacing the vector invalidates the pointer given out by the previous kept call.
            g_kept = der;
            *out = g_kept.data();
        } else {
            *out = static_cast<CK_BYTE*>(std::malloc(der.size()));
            std::memcpy(*out, der.data(), der.size());
        }
        *outSize = der.size();
        rv = CKR_OK;
    }
    // Reached on success and failure alike; the OpenSSL free functions accept null.
    CMS_ContentInfo_free(cms);
    BIO_free(content);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certIn);
    BIO_free(keyIn);
    return rv;
}

CK_RV RutokenCmsSign(CK_SESSION_HANDLE session, CK_BYTE* data, CK_ULONG size, CK_OBJECT_HANDLE certificate,
                     CK_BYTE** out, CK_ULONG* outSize, CK_OBJECT_HANDLE key, CK_ULONG a, CK_ULONG b, CK_ULONG flags) {
    Log("8 size=" + std::to_string(size) + " certificate=" + ClassOf(session, certificate) +
        " key=" + ClassOf(session, key) + " rest=" + std::to_string(a) + "," + std::to_string(b) +
        " flags=" + std::to_string(flags));
    if (Fails(8)) return CKR_FUNCTION_FAILED;
    // Reports success but leaves out and outSize as the caller set them.
    if (Env("KIV_SHIM_EMPTY") == "1") return CKR_OK;
    return MakeCms(data, size, flags, false, out, outSize);
}

CK_RV JaCartaCmsSign(CK_SESSION_HANDLE session, CK_BYTE* data, CK_ULONG size, CK_OBJECT_HANDLE certificate,
                     CK_BYTE** out, CK_ULONG* outSize, CK_ULONG a, CK_ULONG b, CK_ULONG c, CK_ULONG flags) {
    Log("44 size=" + std::to_string(size) + " certificate=" + ClassOf(session, certificate) + " rest=" +
        std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + " flags=" + std::to_string(flags));
    if (Fails(44)) return CKR_FUNCTION_FAILED;
    // The result lives in g_kept, so the caller must copy it before the next call and must not
    // pass it to C_EX_FreeBuffer.
    return MakeCms(data, size, flags, true, out, outSize);
}

// True when the CMS verifies over the content (null: attached), signers' certificates not checked.
bool Verifies(const std::vector<uint8_t>& der, const std::vector<uint8_t>* content) {
    // d2i advances this pointer, so it must not be the vector's own.
    const unsigned char* p = der.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
    BIO* data = content ? BIO_new_mem_buf(content->data(), static_cast<int>(content->size())) : nullptr;
    // No extra certificates are supplied, so the signer's must be inside the CMS, where CMS_sign
    // puts it. The signature and the content digest are still checked.
    const bool ok =
        cms && CMS_verify(cms, nullptr, nullptr, data, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    BIO_free(data);
    CMS_ContentInfo_free(cms);
    return ok;
}

struct Buffer {
    CK_BYTE* data;
    CK_ULONG size;
};
// The caller passes this structure by address, so the order and types of its fields are a binary
// layout to keep. It is read only for the log and has no effect on the outcome of a verification.
struct TrustedStore {
    Buffer* certificates;
    CK_ULONG certificateCount;
    Buffer* more;
    CK_ULONG moreCount;
    Buffer* revocationLists;
    CK_ULONG revocationListCount;
};

CK_RV RutokenVerifyInit(CK_SESSION_HANDLE, CK_BYTE* cms, CK_ULONG size, TrustedStore* store, CK_ULONG a, CK_ULONG b) {
    std::string line = "27 cms=" + std::to_string(size) + " store=";
    if (store) {
        // Gives the number of certificates, the size of the first, then pointer and count of the
        // other two lists. One certificate of 800 bytes and nothing else reads
        // "1:800,null,0,null,0".
        line += std::to_string(store->certificateCount) + ":" +
                std::to_string(store->certificates ? store->certificates->size : 0) + "," +
                (store->more ? "set" : "null") + "," + std::to_string(store->moreCount) + "," +
                (store->revocationLists ? "set" : "null") + "," + std::to_string(store->revocationListCount);
    } else {
        line += "null";
    }
    Log(line + " rest=" + std::to_string(a) + "," + std::to_string(b));
    if (Fails(27)) return CKR_FUNCTION_FAILED;
    // Copied, because the later calls of the sequence use it after this one has returned. Clearing
    // the content next keeps data of an earlier verification out of the new one.
    g_cms.assign(cms, cms + size);
    g_content.clear();
    return CKR_OK;
}

CK_RV RutokenVerifyUpdate(CK_SESSION_HANDLE, CK_BYTE* data, CK_ULONG size) {
    Log("29 size=" + std::to_string(size));
    if (Fails(29)) return CKR_FUNCTION_FAILED;
    // Chunks add up in call order: pieces of 1000 and 24 bytes are verified as one content of
    // 1024.
    g_content.insert(g_content.end(), data, data + size);
    return CKR_OK;
}

CK_RV RutokenVerifyFinal(CK_SESSION_HANDLE, CK_BYTE** signers, CK_ULONG* count) {
    Log(std::string("30 out=") + (signers && count ? "set" : "null"));
    if (Fails(30)) return CKR_FUNCTION_FAILED;
    // Checks a detached signature over everything the updates gathered.
    return Verifies(g_cms, &g_content) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

CK_RV RutokenVerify(CK_SESSION_HANDLE, CK_BYTE** content, CK_ULONG* size, CK_BYTE** signers, CK_ULONG* count) {
    Log(std::string("28 out=") + (content && size && signers && count ? "set" : "null"));
    if (Fails(28)) return CKR_FUNCTION_FAILED;
    // Checks an attached signature: the content comes from within the CMS, so no update calls are
    // needed after the init.
    return Verifies(g_cms, nullptr) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

CK_RV JaCartaVerify(CK_SESSION_HANDLE, CK_BYTE* cms, CK_ULONG cmsSize, CK_BYTE* content, CK_ULONG contentSize, CK_BYTE*,
                    CK_ULONG trustedSize, CK_ULONG last) {
    Log("47 cms=" + std::to_string(cmsSize) + " content=" + (content ? std::to_string(contentSize) : "null") +
        " trusted=" + std::to_string(trustedSize) + " last=" + std::to_string(last));
    if (Fails(47)) return CKR_FUNCTION_FAILED;
    std::vector<uint8_t> der(cms, cms + cmsSize);
    // With a null content the range is empty whatever contentSize says, so nothing is read through
    // the null.
    std::vector<uint8_t> data(content, content + (content ? contentSize : 0));
    return Verifies(der, content ? &data : nullptr) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

// A version followed by function pointers found by index, so the position of an entry is its
// identity. With 48 slots, 47 is the last valid index.
struct ExtendedList {
    CK_VERSION version;
    void* entries[48];
};
ExtendedList g_extended;

CK_RV GetExtended(int row, void** list) {
    Log("extended " + std::to_string(row));
    // Compared as text, so an unset variable matches neither row and both getters answer that they
    // are not supported.
    if (Env("KIV_SHIM_ROW") != std::to_string(row)) return CKR_FUNCTION_NOT_SUPPORTED;
    // Entries not assigned below stay null. Both rows receive the same table, which is static and
    // valid only while this module is loaded.
    g_extended = {};
    g_extended.version = {1, 0};
    g_extended.entries[8] = reinterpret_cast<void*>(&RutokenCmsSign);
    g_extended.entries[27] = reinterpret_cast<void*>(&RutokenVerifyInit);
    g_extended.entries[28] = reinterpret_cast<void*>(&RutokenVerify);
    g_extended.entries[29] = reinterpret_cast<void*>(&RutokenVerifyUpdate);
    g_extended.entries[30] = reinterpret_cast<void*>(&RutokenVerifyFinal);
    g_extended.entries[44] = reinterpret_cast<void*>(&JaCartaCmsSign);
    g_extended.entries[47] = reinterpret_cast<void*>(&JaCartaVerify);
    *list = &g_extended;
    return CKR_OK;
}

// Runs when this module is unloaded and releases the real module with it, so the next load starts
// afresh.
__attribute__((destructor)) void CloseTarget() {
    if (g_target) dlclose(g_target);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
    Log("load");
    // The target is opened only once per load; later calls log "load" again and return the same
    // table.
    if (!g_forward) {
        g_target = dlopen(Env("KIV_SHIM_TARGET").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto get =
            g_target ? reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST**)>(dlsym(g_target, "C_GetFunctionList")) : nullptr;
        if (!get || get(&g_forward) != CKR_OK) return CKR_GENERAL_ERROR;
        // Patching a copy leaves the real module's own table intact, so calls through g_forward
        // reach the real functions and do not loop back here.
        g_list = *g_forward;
        g_list.C_GetSlotList = &GetSlotList;
        g_list.C_GetMechanismList = &GetMechanismList;
        g_list.C_GetAttributeValue = &GetAttributeValue;
        g_list.C_DigestInit = &DigestInit;
        g_list.C_SignInit = &SignInit;
        g_list.C_Login = &Login;
    }
    *list = &g_list;
    return CKR_OK;
}

__attribute__((visibility("default"))) CK_RV C_EX_GetFunctionListExtended(void** list) { return GetExtended(0, list); }

__attribute__((visibility("default"))) CK_RV JC_GetFunctionList(void** list) { return GetExtended(1, list); }

// Takes only the malloc buffers that entry 8 returns; the logged "free" lets a test see that the
// caller gave one back.
__attribute__((visibility("default"))) CK_RV C_EX_FreeBuffer(CK_BYTE* buffer) {
    Log("free");
    std::free(buffer);
    return CKR_OK;
}
}
