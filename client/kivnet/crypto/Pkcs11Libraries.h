// The token libraries the network library knows, and what every token procedure does with one: load
// it by the absolute path of its setting, obtain its standard and extended function lists and
// initialise it. A library stays loaded for one operation only.
#pragma once

#include <string>
#include <vector>

#include <p11-kit/pkcs11.h>

#include "kivnet/adt/core/AdtString.h"

namespace kivnet {

// The GOST extension of the token makers (vendor base 0xD4321000).
constexpr CK_ULONG kGostVendorBase = 0xD4321000;
constexpr CK_KEY_TYPE CKK_GOSTR3410_512 = kGostVendorBase | 0x003;
constexpr CK_MECHANISM_TYPE CKM_GOSTR3410_512 = kGostVendorBase | 0x006;
constexpr CK_MECHANISM_TYPE CKM_GOSTR3411_12_256 = kGostVendorBase | 0x012;
constexpr CK_MECHANISM_TYPE CKM_GOSTR3411_12_512 = kGostVendorBase | 0x013;
static_assert(CKK_GOSTR3410_512 == 0xD4321003 && CKM_GOSTR3411_12_512 == 0xD4321013);

// The "last error" numbers of a failed load: the file is absent, or it is no loadable module.
constexpr int kLoadFileNotFound = 126;
constexpr int kLoadBadModule = 193;

struct Pkcs11TokenLibrary {
    const char* family;            // also the name of the setting that holds the library's path
    const char* defaultFile;       // the maker's Linux library in the system library folder
    const char* extendedListName;  // the function that hands out the extended function list
    const char* releaseName;       // the function that frees what the extended entries hand out; may be null
};

constexpr int kPkcs11LibraryCount = 2;
extern const Pkcs11TokenLibrary Pkcs11TokenLibraries[kPkcs11LibraryCount];

// The registry key whose string values named after the families hold the libraries' paths (the
// user's value first, then the machine's); the default file when neither is set.
extern const char* const kPkcs11SettingsKey;
std::string Pkcs11LibraryFile(int index);

// The extended function list is laid out as the platform lays out a function list: the version,
// then the function pointers at their natural alignment; entry n is the n-th pointer.
struct Pkcs11ExtendedListHead {
    CK_VERSION version;
    void* firstEntry;
};

// Entries of the extended lists.
enum Pkcs11ExtendedEntry : int {
    kRutokenCmsSign = 8,
    kRutokenVerifyInit = 27,
    kRutokenVerifyAttached = 28,
    kRutokenVerifyUpdate = 29,
    kRutokenVerifyFinal = 30,
    kJaCartaCmsSign = 44,
    kJaCartaVerify = 47,
};

// The buffer descriptor and the trusted-certificate store of the Rutoken verification start.
struct Pkcs11Buffer {
    CK_BYTE_PTR data;
    CK_ULONG size;
};
struct Pkcs11TrustedStore {
    Pkcs11Buffer* certificates;
    CK_ULONG certificateCount;
    Pkcs11Buffer* moreCertificates;
    CK_ULONG moreCertificateCount;
    Pkcs11Buffer* revocationLists;
    CK_ULONG revocationListCount;
};

// Bounds on what a token reports before anything is allocated for it.
constexpr CK_ULONG kMaxTokenSlots = 1024;
constexpr CK_ULONG kMaxTokenMechanisms = 4096;
constexpr CK_ULONG kMaxAttributeLength = 1 << 20;
constexpr CK_ULONG kMaxDigestLength = 1024;
constexpr CK_ULONG kMaxSignatureLength = 1 << 16;

// One loaded token library for the length of an operation: unloads itself (after C_Finalize when it
// was initialised).
class Pkcs11Module {
public:
    explicit Pkcs11Module(int index) : index_(index) {}
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    // dlopen of the row's file; false with "Ошибка загрузки библиотеки <file>: <number>" in text.
    bool Load(adt::String& text);
    // C_GetFunctionList: symbolFound tells which of the two steps failed.
    bool GetFunctionList(bool& symbolFound);
    bool GetExtendedList(bool& symbolFound);
    // C_Initialize with OS locking only; C_Finalize then runs when the module goes.
    bool Initialize();

    int Index() const { return index_; }
    CK_FUNCTION_LIST* Functions() const { return functions_; }
    void* ExtendedEntry(int entry) const { return extended_[entry]; }
    // The library's release function for buffers handed out by its extended entries, or null.
    void* ReleaseFunction() const;

private:
    int index_;
    void* handle_ = nullptr;
    CK_FUNCTION_LIST* functions_ = nullptr;
    void* const* extended_ = nullptr;
    bool initialized_ = false;
};

// Closes a session when the slot's work is done.
struct Pkcs11SessionCloser {
    CK_FUNCTION_LIST* functions;
    CK_SESSION_HANDLE session;
    ~Pkcs11SessionCloser() { functions->C_CloseSession(session); }
};

// The token slots of an initialised library ("c" of the texts is Latin, as the users know them).
bool GetTokenSlots(CK_FUNCTION_LIST* functions, std::vector<CK_SLOT_ID>& slots, adt::String& errorText);

// The object search: 0 with every matching handle (none: empty), 1 on failure (handles empty, or
// untouched when the search could not start). C_FindObjectsFinal runs once whenever it started.
int Pkcs11FindObjects(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, CK_ULONG count,
                      std::vector<CK_OBJECT_HANDLE>& handles);

// An attribute's value read in the two calls (length, then value); false when either fails or the
// length is beyond kMaxAttributeLength.
bool ReadAttribute(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                   CK_ATTRIBUTE_TYPE type, std::vector<uint8_t>& value);

}  // namespace kivnet
