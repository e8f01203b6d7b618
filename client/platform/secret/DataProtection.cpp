/*
 * Seals small secrets into self-describing blobs and opens them again, with the key taken from the
 * desktop secret store or, failing that, from a private key file. Protect asks whether the store
 * answers, looks its key up or saves a new one there, falls back to FileKey, and hands the result
 * to Seal. Unprotect gathers the keys of both places without making one and lets the
 * authentication tag in Open decide which fits. Store calls run under a StoreCallDeadline; one
 * that runs out sets g_storeSilent, and from then on the process works from the key file alone.
 */
#include "platform/secret/DataProtection.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"

namespace kiv::platform {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'P', 'B'};
constexpr uint8_t kVersion = 1;
// Five bytes, so the nonce starts at offset 5 and the ciphertext at 17. With the tag, empty data
// gives a blob of 5 + 12 + 0 + 16 = 33 bytes, the least that Unprotect accepts.
constexpr size_t kHeaderSize = sizeof kMagic + 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
// How long the session bus may take to show that a secret store answers.
constexpr int kBusAnswerMs = 2000;
// How long one call of the secret store may take: a locked keyring waits for a prompt that may
// never come, and the login must not wait with it.
constexpr int kStoreCallMs = 5000;

// A key, wiped when released.
struct Key {
    std::array<uint8_t, kKeySize> bytes{};
    Key() = default;
    // Declaring the copies and the destructor leaves Key without move operations: a move becomes a
    // copy, and each object wipes its own bytes when it ends.
    Key(const Key&) = default;
    Key& operator=(const Key&) = default;
    ~Key() { WipeBytes(bytes.data(), bytes.size()); }
};

// ---- the secret store ------------------------------------------------------------------------

const SecretSchema* KeySchema() {
    // The schema's name and the "purpose" attribute are what a stored key is found by. Changing
    // either makes the existing key unfindable, and with it the blobs sealed under that key.
    static const SecretSchema schema = {"org.norvane.Quorvel.DataProtection",
                                        SECRET_SCHEMA_NONE,
                                        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}
constexpr const char* kPurpose = "per-user data protection key";

// A session bus is named (never started on demand: that could open a window or hang), and the
// secret store on it answers a ping within the time limit. Asked once per bus address and
// process, so that reading many saved passwords waits at most once.
// Set once a call of the store ran out of time: the store is not asked again in this process.
std::atomic<bool> g_storeSilent{false};

bool SecretStoreAnswers() {
    // Comes before the cached answers, because a bus that once answered the ping stays recorded as
    // answering even after a later store call has timed out.
    if (g_storeSilent.load()) return false;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string busAddress = address ? address : "";
    // Without an address in the environment the usual socket is tried:
    // XDG_RUNTIME_DIR=/run/user/1000 gives unix:path=/run/user/1000/bus. lstat does not follow
    // links, so a link of that name does not count as a socket.
    if (busAddress.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        std::string socket = std::string(runtime) + "/bus";
        struct stat st {};
        if (lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
        busAddress = "unix:path=" + socket;
    }
    static std::mutex mutex;
    static std::map<std::string, bool> answered;
    // Held through the connection and the ping as well, so a second thread asking at the same time
    // waits and then reads the recorded answer instead of pinging again.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = answered.find(busAddress); it != answered.end()) return it->second;
    GError* error = nullptr;
    // A connection of its own rather than GLib's shared one, so closing it below disturbs no other
    // user of the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        // A failure is recorded too: a bus that comes up later at the same address is not noticed
        // by this process.
        return answered[busAddress] = false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kBusAnswerMs, nullptr, &error);
    const bool answers = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return answered[busAddress] = answers;
}

// The store keeps passwords as text, hence the hex form: byte 0x3f becomes "3f". The result is the
// key in readable form, so the caller has to wipe it, as StoreKeySave does.
std::string Hex(const Key& key) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : key.bytes) text += digits[b >> 4], text += digits[b & 15];
    return text;
}

// Takes exactly 64 lower-case digits, the form Hex writes; null, another length or an upper-case
// digit gives no key.
std::optional<Key> FromHex(const char* text) {
    if (!text || std::strlen(text) != kKeySize * 2) return std::nullopt;
    Key key;
    for (size_t i = 0; i < kKeySize; ++i) {
        unsigned value = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = text[i * 2 + j];
            // 16 marks a character that is no digit. For "3f" value goes from 3 to 3 * 16 + 15 =
            // 63.
            unsigned digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 16;
            if (digit > 15) return std::nullopt;
            value = value * 16 + digit;
        }
        key.bytes[i] = static_cast<uint8_t>(value);
    }
    return key;
}

// A cancellable for one call of the store, cancelled when the call outlives kStoreCallMs.
class StoreCallDeadline {
public:
    StoreCallDeadline() : cancellable_(g_cancellable_new()) {
        // Started in the body, when the mutex, the condition and both flags are already
        // constructed; the thread uses them at once.
        watch_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate covers a call that finishes before the thread starts waiting, as well
            // as spurious wake-ups; only a full wait with done_ still false counts as expiry.
            if (!changed_.wait_for(lock, std::chrono::milliseconds(kStoreCallMs), [this] { return done_; })) {
                expired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    StoreCallDeadline(const StoreCallDeadline&) = delete;
    StoreCallDeadline& operator=(const StoreCallDeadline&) = delete;
    // A quick call ends the watch at once rather than after the full limit. The join must come
    // before the unref, since the thread may still be cancelling the cancellable.
    ~StoreCallDeadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        watch_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* Cancellable() const noexcept { return cancellable_; }
    // After the call: whether it ran out of time; then the store is given up for the process and
    // error says so.
    bool Expired(std::string& error) {
        // A call that returns just as the limit passes still counts as expired, so its result is
        // dropped by the callers below.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!expired_) return false;
        g_storeSilent.store(true);
        error = "the desktop secret store did not answer within " + std::to_string(kStoreCallMs / 1000) +
                " s (a locked keyring?); the protection key file is used";
        return true;
    }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watch_;
};

std::optional<Key> StoreKeyLookup(std::string& storeError) {
    StoreCallDeadline deadline;
    GError* error = nullptr;
    gchar* text =
        secret_password_lookup_sync(KeySchema(), deadline.Cancellable(), &error, "purpose", kPurpose, nullptr);
    g_clear_error(&error);
    std::optional<Key> key = FromHex(text);
    // The library's own free also clears the text, which a plain g_free would not do.
    if (text) secret_password_free(text);
    if (deadline.Expired(storeError)) return std::nullopt;
    return key;
}

bool StoreKeySave(const Key& key, std::string& storeError) {
    StoreCallDeadline deadline;
    std::string text = Hex(key);
    GError* error = nullptr;
    const gboolean saved =
        secret_password_store_sync(KeySchema(), SECRET_COLLECTION_DEFAULT, "kiv data protection key", text.c_str(),
                                   deadline.Cancellable(), &error, "purpose", kPurpose, nullptr);
    WipeBytes(text.data(), text.size());
    g_clear_error(&error);
    // Expired is asked first so that storeError and g_storeSilent are set even when the save
    // itself reports failure.
    return !deadline.Expired(storeError) && saved;
}

// ---- the key file ----------------------------------------------------------------------------

enum class FileState { Missing, Refused, Read };

// The key file is refused when it is a link, is not a plain file, belongs to someone else, is open
// to others or does not hold exactly one key.
FileState ReadKeyFile(const std::string& path, Key& key, std::string& error) {
    UniqueFd fd = OpenFile(path.c_str(), O_RDONLY, 0, Links::NoFollow);
    if (!fd) {
        // Only a file that does not exist counts as missing and lets FileKey make a new one. Other
        // failures are refusals, so an existing but unusable file is not taken for an absent one.
        if (errno == ENOENT) return FileState::Missing;
        error = errno == ELOOP ? "the protection key file " + path + " is a link and is not used"
                               : "the protection key file " + path + " cannot be opened: " + std::strerror(errno);
        return FileState::Refused;
    }
    struct stat st {};
    // The checks look at the open descriptor, not the path, so they hold for the very file that is
    // read even if the name is replaced meanwhile.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the protection key file " + path + " is not a plain file and is not used";
        return FileState::Refused;
    }
    if (st.st_uid != geteuid()) {
        error = "the protection key file " + path + " belongs to another user and is not used";
        return FileState::Refused;
    }
    // Any group or other bit refuses the file: 0600 & 077 is 0 and passes, 0640 & 077 is 040 and
    // does not.
    if (st.st_mode & 077) {
        error = "the protection key file " + path + " may be read by other users and is not used";
        return FileState::Refused;
    }
    // One read past the key must find the end of the file: 31 bytes fail the first read, 33 bytes
    // the second.
    uint8_t extra = 0;
    if (ReadFull(fd.Get(), key.bytes.data(), kKeySize) != static_cast<ssize_t>(kKeySize) ||
        ReadFull(fd.Get(), &extra, 1) != 0) {
        error = "the protection key file " + path + " does not hold a key and is not used";
        return FileState::Refused;
    }
    return FileState::Read;
}

bool NewKey(Key& key) { return RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) == 1; }

// Makes the key file; false when another one appeared meanwhile or the file cannot be written.
bool WriteKeyFile(const std::string& path, const Key& key, std::string& error) {
    // O_EXCL keeps an existing key from being overwritten, which would make the blobs sealed under
    // it unreadable.
    UniqueFd fd = OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, Links::NoFollow);
    // Synced before the key is used, so that a blob does not outlast its key in a crash.
    if (!fd || !WriteAll(fd.Get(), key.bytes.data(), kKeySize) || Sync(fd.Get()) != 0) {
        error = "the protection key file " + path + " cannot be made: " + std::strerror(errno);
        // An open descriptor means this call created the file, so only its own unfinished file is
        // removed. The error text is built first, before unlink can change errno.
        if (fd) unlink(path.c_str());
        return false;
    }
    return true;
}

// The key of the key file, made when there is none.
std::optional<Key> FileKey(bool make, std::string& error) {
    const std::string path = ProtectionKeyFile();
    if (path.empty()) {
        error = "the private data folder cannot be made";
        return std::nullopt;
    }
    Key key;
    switch (ReadKeyFile(path, key, error)) {
        case FileState::Read: return key;
        case FileState::Refused: return std::nullopt;
        case FileState::Missing: break;
    }
    // Unprotect asks without making: a new key could not open an existing blob. error stays empty
    // here, which leads Unprotect to its general message.
    if (!make) return std::nullopt;
    if (!NewKey(key)) {
        error = "no random key can be made";
        return std::nullopt;
    }
    // If the write fails and the second read finds no file either, that read leaves error alone
    // and the caller gets the text of the failed write.
    if (WriteKeyFile(path, key, error)) return key;
    // Another process made it first: use that one.
    if (ReadKeyFile(path, key, error) == FileState::Read) return key;
    return std::nullopt;
}

// ---- the cipher ------------------------------------------------------------------------------

bool Seal(const Key& key, std::string_view data, std::vector<uint8_t>& blob) {
    blob.assign(kMagic, kMagic + sizeof kMagic);
    blob.push_back(kVersion);
    // Brought to full size before the pointers are taken, since a later resize could move the
    // buffer. Ten bytes of data make 43: ciphertext at 17 to 26, tag at 27 to 42.
    blob.resize(kHeaderSize + kNonceSize + data.size() + kTagSize);
    uint8_t* nonce = blob.data() + kHeaderSize;
    uint8_t* cipher = nonce + kNonceSize;
    // A new nonce for each blob: GCM loses its protection when one repeats under the same key.
    // Sealing the same data twice therefore gives different blobs.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The order matters: the nonce length is set before the nonce is given, the header goes in
    // with a null output so that it is authenticated but not encrypted, and the tag exists only
    // after the final step.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &length, blob.data(), static_cast<int>(kHeaderSize)) == 1 &&
              EVP_EncryptUpdate(ctx, cipher, &length, reinterpret_cast<const uint8_t*>(data.data()),
                                static_cast<int>(data.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, cipher + length, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), cipher + data.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool Open(const Key& key, const std::vector<uint8_t>& blob, SecretString& data) {
    // Unsigned, so a blob under 33 bytes would wrap to a huge size; Unprotect checks the length
    // before calling. A blob of 43 bytes gives 10.
    const size_t size = blob.size() - kHeaderSize - kNonceSize - kTagSize;
    const uint8_t* nonce = blob.data() + kHeaderSize;
    const uint8_t* cipher = nonce + kNonceSize;
    SecretString::Text plain(size, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The tag is compared in the final step, so what the update wrote to plain counts for nothing
    // until that succeeds. A wrong key, a changed header and damaged ciphertext all fail there
    // alike.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &length, blob.data(), static_cast<int>(kHeaderSize)) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<uint8_t*>(plain.data()), &length, cipher,
                                static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                  const_cast<uint8_t*>(cipher + size)) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<uint8_t*>(plain.data()) + length, &length) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // data changes only on success, which lets Unprotect go on to the next key; plain is wiped
    // either way.
    if (ok) data.Assign(plain);
    WipeBytes(plain.data(), plain.size());
    return ok;
}

}  // namespace

bool IsProtectedBlob(const std::vector<uint8_t>& bytes) {
    // The size test comes first because the comparisons read the first five bytes. A bare header
    // passes, so Unprotect tests the full minimum itself.
    return bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0 &&
           bytes[sizeof kMagic] == kVersion;
}

std::string ProtectionKeyFile() {
    const std::string folder = UserDataFolder();
    return folder.empty() ? std::string() : folder + "/protection.key";
}

bool Protect(std::string_view data, std::vector<uint8_t>& blob, std::string& error) {
    std::optional<Key> key;
    std::string storeError;
    if (SecretStoreAnswers()) {
        key = StoreKeyLookup(storeError);
        // A filled storeError means the lookup ran out of time, and a save would only wait again.
        if (!key && storeError.empty()) {
            Key fresh;
            // The new key is used only once the store has kept it; otherwise the blob would be
            // sealed under a key that is gone when this call returns.
            if (NewKey(fresh) && StoreKeySave(fresh, storeError)) key = fresh;
        }
    }
    if (!key) key = FileKey(true, error);
    if (!key) {
        if (!storeError.empty()) error = storeError + "; " + error;
        return false;
    }
    if (!Seal(*key, data, blob)) {
        blob.clear();
        error = "the data cannot be protected";
        return false;
    }
    return true;
}

bool Unprotect(const std::vector<uint8_t>& blob, SecretString& data, std::string& error) {
    data.Clear();
    if (!IsProtectedBlob(blob) || blob.size() < kHeaderSize + kNonceSize + kTagSize) {
        error = "the value is not a protected blob";
        return false;
    }
    std::string fileError, storeError;
    // Both places are tried because either may hold the key. A blob made while the store was
    // silent is under the file's key: the store's key fails on the tag, then the file's opens it.
    std::optional<Key> keys[2];
    if (SecretStoreAnswers()) keys[0] = StoreKeyLookup(storeError);
    keys[1] = FileKey(false, fileError);
    for (const auto& key : keys)
        if (key && Open(*key, blob, data)) return true;
    // The timeout comes first, since the key that fits may be in the store that did not answer.
    error = !storeError.empty()  ? storeError
            : !fileError.empty() ? fileError
                                 : "the value was protected under a key that is not reachable, or is damaged";
    return false;
}

}  // namespace kiv::platform
