/*
 * Turns a library index into a loaded PKCS#11 module and wraps the token calls whose result size
 * is known only at run time. A module is loaded first, then asked for its standard function list,
 * then initialised; that order is fixed, because C_Initialize and the destructor's C_Finalize both
 * go through the pointer the list step stored. Slots, objects and attributes are then read through
 * the same list. Sizes a token reports are checked against a fixed bound or the buffer at hand
 * before they are used.
 */
#include "kivnet/crypto/Pkcs11Libraries.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstddef>
#include <new>
#include <optional>
#include <string_view>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePages.h"

namespace kivnet {

// Row order matters: TokenOperation::SignCms takes index 0 for the Rutoken call layout and any
// other index for the JaCarta one, so a row put in front would send calls with the wrong
// arguments.
const Pkcs11TokenLibrary Pkcs11TokenLibraries[kPkcs11LibraryCount] = {
    {"Rutoken", "/usr/lib/librtpkcs11ecp.so", "C_EX_GetFunctionListExtended", "C_EX_FreeBuffer"},
    {"JaCarta", "/usr/lib/libjcPKCS11-2.so", "JC_GetFunctionList", nullptr},
};

const char* const kPkcs11SettingsKey = "Software\\Norvane\\Quorvel\\Kivnet\\Pkcs11";

namespace {

// A registry string value: UTF-16LE up to its first zero.
std::optional<std::string> SettingText(kiv::platform::RegRoot root, const char* name) {
    std::optional<kiv::platform::RegValue> value =
        kiv::platform::RegistryStore::ForRoot(root).GetValue(kPkcs11SettingsKey, name);
    if (!value || value->type != kiv::platform::RegType::String) return std::nullopt;
    std::u16string wide;
    // Bytes are joined low byte first: 2F 00 gives 0x002F, a slash. Testing i + 1 keeps an odd
    // last byte from being read as half a unit, and a value without a terminator simply ends with
    // its data.
    for (size_t i = 0; i + 1 < value->data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
        if (c == 0) break;
        wide += c;
    }
    // An empty text counts as unset, so the lookup moves on to the next source.
    if (wide.empty()) return std::nullopt;
    return kiv::platform::Utf16ToUtf8(wide);
}

using GetFunctionListFn = CK_RV (*)(CK_FUNCTION_LIST**);
using GetExtendedListFn = CK_RV (*)(void**);

}  // namespace

// The index must be a valid row; it is not checked here. A relative path in a setting is returned
// as it stands, and Load then refuses it instead of falling back to the default file.
std::string Pkcs11LibraryFile(int index) {
    const Pkcs11TokenLibrary& row = Pkcs11TokenLibraries[index];
    if (std::optional<std::string> user = SettingText(kiv::platform::RegRoot::CurrentUser, row.family)) return *user;
    if (std::optional<std::string> machine = SettingText(kiv::platform::RegRoot::LocalMachine, row.family))
        return *machine;
    return row.defaultFile;
}

Pkcs11Module::~Pkcs11Module() {
    // C_Finalize is code inside the library, so it has to run before dlclose unmaps it.
    if (initialized_) functions_->C_Finalize(nullptr);
    if (handle_) dlclose(handle_);
}

bool Pkcs11Module::Load(adt::String& text) {
    const std::string file = Pkcs11LibraryFile(index_);
    // The number stays at "not found" for a relative path and for a failed stat; it changes to
    // "bad module" only once the file exists and dlopen is tried.
    int code = kLoadFileNotFound;
    // Only an absolute path is loaded: a bare name would go through the search path.
    if (!file.empty() && file.front() == '/') {
        struct stat info {};
        if (stat(file.c_str(), &info) == 0) {
            code = kLoadBadModule;
            // RTLD_NOW makes unresolved symbols fail here and not in a later token call.
            // RTLD_LOCAL keeps the C_ names, which PKCS#11 libraries have in common, from serving
            // other loaded modules.
            handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    if (handle_) return true;
    adt::StringBuilder log;
    log.Append("Pkcs11Module::Load: ").Append(file.c_str()).Append(": ");
    if (file.empty() || file.front() != '/')
        log.Append("not an absolute path");
    else if (const char* reason = dlerror())
        log.Append(reason);
    else
        log.Append("no such file");
    adt::String logText;
    logText.AssignBuilder(log);
    adt::LogWrite(adt::kLogError, logText.View());

    adt::StringBuilder message;
    message.Append("Ошибка загрузки библиотеки ").Append(file.c_str()).Append(": ").AppendInt(code);
    text.AssignBuilder(message);
    return false;
}

bool Pkcs11Module::GetFunctionList(bool& symbolFound) {
    auto get = reinterpret_cast<GetFunctionListFn>(dlsym(handle_, "C_GetFunctionList"));
    symbolFound = get != nullptr;
    if (!get) return false;
    CK_FUNCTION_LIST* list = nullptr;
    if (get(&list) != CKR_OK || !list) return false;
    functions_ = list;
    return true;
}

bool Pkcs11Module::GetExtendedList(bool& symbolFound) {
    auto get = reinterpret_cast<GetExtendedListFn>(dlsym(handle_, Pkcs11TokenLibraries[index_].extendedListName));
    symbolFound = get != nullptr;
    if (!get) return false;
    void* list = nullptr;
    if (get(&list) != CKR_OK || !list) return false;
    // The list starts with the two-byte version, but pointers align to 8 bytes on a 64-bit
    // platform, so entry 0 lies at offset 8 and entry n at 8 + 8 * n.
    extended_ =
        reinterpret_cast<void* const*>(static_cast<const char*>(list) + offsetof(Pkcs11ExtendedListHead, firstEntry));
    return true;
}

bool Pkcs11Module::Initialize() {
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    // Any result but CKR_OK is a failure, CKR_CRYPTOKI_ALREADY_INITIALIZED included, and then the
    // destructor does not finalise.
    initialized_ = functions_->C_Initialize(&args) == CKR_OK;
    return initialized_;
}

void* Pkcs11Module::ReleaseFunction() const {
    const char* name = Pkcs11TokenLibraries[index_].releaseName;
    return name ? dlsym(handle_, name) : nullptr;
}

bool GetTokenSlots(CK_FUNCTION_LIST* functions, std::vector<CK_SLOT_ID>& slots, adt::String& errorText) {
    CK_ULONG count = 0;
    if (!CheckCryptoResult(functions->C_GetSlotList(CK_TRUE, nullptr, &count) == CKR_OK, errorText,
                           "Ошибка получения количества слотов c подключенными токенами", false))
        return false;
    if (!CheckCryptoResult(count != 0, errorText, "Отсутствуют слоты c подключенными токенами", false)) return false;
    bool allocated = count <= kMaxTokenSlots;
    if (allocated) {
        try {
            slots.assign(count, 0);
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
    }
    if (!CheckCryptoResult(allocated, errorText, "Ошибка выделения памяти для списка слотов c подключенными токенами",
                           false))
        return false;
    const bool read = functions->C_GetSlotList(CK_TRUE, slots.data(), &count) == CKR_OK;
    // The second call reports its own count, which may be lower if a token was pulled out in
    // between. Slots beyond it would be leftover zeros, so they are cut off.
    if (read) slots.resize(count <= slots.size() ? count : slots.size());
    return CheckCryptoResult(read, errorText, "Ошибка получения слотов c подключенными токенами", false);
}

int Pkcs11FindObjects(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, CK_ULONG count,
                      std::vector<CK_OBJECT_HANDLE>& handles) {
    if (functions->C_FindObjectsInit(session, attributes, count) != CKR_OK) return 1;
    handles.clear();
    bool failed = false;
    CK_ULONG found = 0;
    // The buffer doubles while it comes back full. With 20 matches the calls return 8, 8 and 4:
    // capacity goes 8, 16, 32, and 20 < 32 ends the loop. Exactly 8 matches need a second call
    // that returns 0.
    CK_ULONG capacity = 8;
    for (;;) {
        try {
            handles.resize(capacity);
        } catch (const std::bad_alloc&) {
            failed = true;
            break;
        }
        CK_ULONG returned = 0;
        // A returned count above the free space is refused, since adding it would push found past
        // the end of the vector.
        if (functions->C_FindObjects(session, handles.data() + found, capacity - found, &returned) != CKR_OK ||
            returned > capacity - found) {
            failed = true;
            break;
        }
        found += returned;
        if (found < capacity) break;
        capacity *= 2;
    }
    if (!failed) handles.resize(found);
    // The search is closed after a failure too: a session left with an active search would refuse
    // the next C_FindObjectsInit, and signing a CMS runs two searches in one session.
    if (functions->C_FindObjectsFinal(session) != CKR_OK) failed = true;
    if (failed) handles.clear();
    return failed ? 1 : 0;
}

bool ReadAttribute(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                   CK_ATTRIBUTE_TYPE type, std::vector<uint8_t>& value) {
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    if (functions->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK) return false;
    // This also catches CK_UNAVAILABLE_INFORMATION, the all-ones length PKCS#11 uses for a value
    // it cannot give. A zero length passes and yields true with an empty value.
    if (attribute.ulValueLen > kMaxAttributeLength) return false;
    value.assign(attribute.ulValueLen, 0);
    attribute.pValue = value.data();
    if (functions->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK) return false;
    value.resize(attribute.ulValueLen <= value.size() ? attribute.ulValueLen : value.size());
    return true;
}

}  // namespace kivnet
