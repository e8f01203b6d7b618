// The certificate login: PuTTY key files made by ssh-keygen and puttygen sign the challenge in the
// SSH signature form of their algorithm, and the client logs in to kva with them; files that
// cannot sign, or must not be used, end the login with the user's texts.
#include "kivnet/auth/CertificateLogin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../../agent/KvaProcess.h"
#include "../ConnectionTestSupport.h"
#include "SshKeyFiles.h"
#include "agent/LoginMethods.h"
#include "kivnet/auth/PrivateKeySigner.h"

namespace {

// The client keys folder lies under XDG_CONFIG_HOME, which must be set before the library first
// looks at it; the folder itself is made (and removed) by the test environment only, so that
// listing the tests leaves nothing behind.
const std::string kConfigHome = [] {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("kiv-keys-" + std::to_string(getpid()))).string();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return folder;
}();

constexpr char kRefusal[] = "Неверное имя пользователя или неправильный пароль";

// The pairs every test signs with, made once: one per algorithm, and a second Ed25519 pair.
class KeyFolder : public ::testing::Environment {
public:
    static const std::string& Path() { return path_; }
    void SetUp() override {
        path_ = kConfigHome + "/made";
        std::filesystem::create_directories(path_);
        std::filesystem::permissions(kConfigHome, std::filesystem::perms::owner_all);
        kivtest::MakeKeyPair(path_, "rsa", "rsa", "2048");
        kivtest::MakeKeyPair(path_, "ecdsa256", "ecdsa", "256");
        kivtest::MakeKeyPair(path_, "ecdsa521", "ecdsa", "521");
        kivtest::MakeKeyPair(path_, "ed25519", "ed25519");
        kivtest::MakeKeyPair(path_, "other", "ed25519");
        kivtest::MakePuttyKeyPair(path_, "ed448", "ed448");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(kConfigHome, ignored);
    }

private:
    static inline std::string path_;
};
::testing::Environment* const kKeys = ::testing::AddGlobalTestEnvironment(new KeyFolder);

std::string Ppk(const std::string& name, int version, const std::string& passphrase = {}) {
    const std::string file = kivtest::MakePpk(KeyFolder::Path(), name, version, passphrase);
    // The pass phrase given to the tool is kept as a secret is: for its owner alone.
    if (!passphrase.empty()) {
        EXPECT_EQ(std::filesystem::status(KeyFolder::Path() + "/passphrase").permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    return kivtest::ReadWhole(file);
}

struct Signed {
    bool ok = false;
    int32_t size = 0;
    std::string bytes;  // the signature, or the error text
};

Signed Sign(const std::string& file, const std::string& data, int32_t bufferSize = kivnet::kLoginSignatureSize) {
    std::string buffer(static_cast<size_t>(bufferSize), '\x55');
    Signed out;
    out.ok = kivnet::SignWithPrivateKey(file.c_str(), reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<uint32_t>(data.size()), reinterpret_cast<uint8_t*>(buffer.data()),
                                        bufferSize, out.size);
    out.bytes = out.ok ? buffer.substr(0, static_cast<size_t>(out.size)) : std::string(buffer.c_str());
    return out;
}

TEST(SignWithPrivateKeyTest, EveryKindAndFileVersionSignsWhatItsPublicKeyVerifies) {
    struct Case {
        const char* key;
        int version;
        const char* algorithm;
        int32_t size;  // of the signature blob; 0 where it varies
    };
    const Case cases[] = {
        {"rsa", 2, "ssh-rsa", 4 + 7 + 4 + 256},     {"rsa", 3, "ssh-rsa", 4 + 7 + 4 + 256},
        {"ecdsa256", 2, "ecdsa-sha2-nistp256", 0},  {"ecdsa256", 3, "ecdsa-sha2-nistp256", 0},
        {"ecdsa521", 3, "ecdsa-sha2-nistp521", 0},  {"ed25519", 2, "ssh-ed25519", 83},
        {"ed25519", 3, "ssh-ed25519", 83},          {"ed448", 2, "ssh-ed448", 4 + 9 + 4 + 114},
        {"ed448", 3, "ssh-ed448", 4 + 9 + 4 + 114},
    };
    const std::string challenge = "\x01\x02\x03\x04\xF0\xF1\x00\x7F";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " v" + std::to_string(c.version));
        const Signed s = Sign(Ppk(c.key, c.version), std::string(challenge.data(), 8));
        ASSERT_TRUE(s.ok) << s.bytes;
        EXPECT_EQ(s.size, static_cast<int32_t>(s.bytes.size()));
        if (c.size) {
            EXPECT_EQ(s.size, c.size);
        }
        EXPECT_EQ(s.bytes.substr(4, std::strlen(c.algorithm)), c.algorithm);
        const std::string blob = kivtest::PublicBlob(KeyFolder::Path(), c.key);
        EXPECT_TRUE(kva::VerifySshSignature(blob, std::string(challenge.data(), 8), s.bytes));
        EXPECT_FALSE(kva::VerifySshSignature(blob, "other 8!", s.bytes));
        EXPECT_FALSE(kva::VerifySshSignature(kivtest::PublicBlob(KeyFolder::Path(), "other"),
                                             std::string(challenge.data(), 8), s.bytes));
    }
}

TEST(SignWithPrivateKeyTest, FilesThatCannotSignSayWhy) {
    std::string damaged = Ppk("ed25519", 3);
    const size_t privateLine = damaged.find("Private-Lines: 1\n") + 17;
    damaged[privateLine + 10] = damaged[privateLine + 10] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string file;
        int32_t buffer;
        std::string text;
    };
    const Case cases[] = {
        {"encrypted v3", Ppk("ed25519", 3, "pass phrase"), 1032, "The private key is encrypted"},
        {"encrypted v2", Ppk("rsa", 2, "pass phrase"), 1032, "The private key is encrypted"},
        {"damaged", damaged, 1032, "Invalid private key: the MAC of the key file does not match"},
        {"no key file", "-----BEGIN OPENSSH PRIVATE KEY-----\n", 1032,
         "Invalid private key: not a PuTTY key file of version 2 or 3"},
        {"small buffer", Ppk("ed25519", 3), 82, "Buffer size 82 is too small,  required buffer size is 83"},
        {"text cut to the buffer", Ppk("ed25519", 3), 11, "Buffer siz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signed s = Sign(c.file, "12345678", c.buffer);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.size, -1);
        EXPECT_EQ(s.bytes, c.text);
    }
}

// The login against kva, whose user "user" holds the stored public keys.
class CertificateLoginTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(kivnet::ClientKeysFolder()); }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(kivnet::ClientKeysFolder(), ignored)) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }

    // kva takes the public key of a made pair under a key name.
    void StoreKey(const std::string& keyName, const std::string& pair) {
        ASSERT_EQ(
            kva::test::RunWithInput({kva::test::KvaPath(), "--add-key", "user", "--key-name", keyName, "--key-file",
                                     KeyFolder::Path() + "/" + pair + ".pub", "--db", kva_.Database()},
                                    ""),
            0);
    }
    // A key file in the client keys folder.
    static void PutKeyFile(const std::string& fileName, const std::string& text, mode_t mode = 0600) {
        const std::string path = kivnet::ClientKeysFolder() + "/" + fileName;
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    }
    // One connect call as "user/<keyName>"; nil for a failed one.
    bool Login(const std::string& keyName) {
        connection_ = std::make_unique<kivnet::ServerConnection>(0, 1372, kivtest::FastTimings());
        kivtest::OpenParams p;
        p.server = kivtest::Loopback(kva_.Port());
        p.user = "user/" + keyName;
        p.password = "";
        connection_->SetConnectionParams(p.Get());
        return connection_->ConnectToServer();
    }

    kva::test::KvaProcess kva_;
    std::unique_ptr<kivnet::ServerConnection> connection_;
};

TEST_F(CertificateLoginTest, KeysOfEveryKindLogTheUserIn) {
    kivtest::CapturedLog log;
    for (const char* pair : {"rsa", "ecdsa256", "ed25519"}) {
        SCOPED_TRACE(pair);
        const std::string keyName = std::string("k-") + pair;
        StoreKey(keyName, pair);
        const std::string file = Ppk(pair, 3);
        PutKeyFile(keyName + ".ppk", file);
        ASSERT_TRUE(Login(keyName)) << connection_->ErrorText();
        EXPECT_EQ(connection_->LoginName(), "user");
        // Nothing of the private key reaches either log.
        const std::string privateLine = file.substr(file.find("Private-Lines: ") + 17, 24);
        EXPECT_FALSE(log.Contains(privateLine));
        EXPECT_EQ(kva_.Log().find(privateLine), std::string::npos);
    }
}

TEST_F(CertificateLoginTest, TheServersOwnKeyFileComesBeforeTheGeneralOne) {
    StoreKey("k-host", "ed25519");
    PutKeyFile("k-host.ppk", Ppk("other", 3));
    PutKeyFile("k-host@127.0.0.1.ppk", Ppk("ed25519", 3));
    EXPECT_TRUE(Login("k-host")) << connection_->ErrorText();
    EXPECT_EQ(kivnet::LoginKeyFilePath(kivnet::ClientKeysFolder(), "k-host", "127.0.0.1"),
              kivnet::ClientKeysFolder() + "/k-host@127.0.0.1.ppk");
    EXPECT_EQ(kivnet::LoginKeyFilePath(kivnet::ClientKeysFolder(), "k-host", "elsewhere"),
              kivnet::ClientKeysFolder() + "/k-host.ppk");
}

TEST_F(CertificateLoginTest, KeysThatCannotLogInEndTheLoginWithTheRefusal) {
    struct Case {
        const char* keyName;
        const char* fileName;  // nil: no file
        std::string file;
        mode_t mode;
        std::string clientLog;  // "" for none
        std::string kvaLog;     // written before kva answers: "" for none
    };
    const std::string keys = kivnet::ClientKeysFolder();
    const Case cases[] = {
        {"k-wrong", "k-wrong.ppk", Ppk("other", 3), 0600, "", "signature does not match"},
        {"k-enc", "k-enc.ppk", Ppk("ed25519", 3, "secret phrase"), 0600,
         "createEddsaSign: The private key is encrypted", ""},
        {"k-open", "k-open.ppk", Ppk("ed25519", 3), 0644,
         "Сертификат доступен другим пользователям (нужны права 0600): " + keys + "/k-open.ppk", ""},
        {"k-none", nullptr, "", 0600, "Отсутствует сертификат: " + keys + "/k-none.ppk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyName);
        kivtest::CapturedLog log;
        StoreKey(c.keyName, "ed25519");
        if (c.fileName) PutKeyFile(c.fileName, c.file, c.mode);
        EXPECT_FALSE(Login(c.keyName));
        EXPECT_EQ(connection_->ErrorCode(), kivnet::kErrorLoginFailed);
        EXPECT_EQ(connection_->ErrorText(), kRefusal);
        if (!c.clientLog.empty()) {
            EXPECT_EQ(log.Find(adt::kLogError, c.clientLog).size(), 1u);
        }
        EXPECT_NE(kva_.Log().find(c.kvaLog), std::string::npos) << kva_.Log();
    }
}

}  // namespace
