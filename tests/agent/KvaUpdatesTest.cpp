// kva's client update and folder renewal through the wire: the client-version block of the login
// with its Ed25519 signature (a key made for the run), request 69 answered with the archive in
// parts or with the mirror redirect, request 110 by version and name, each with and without its
// folder configured, and their faults.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "KvaProcess.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

namespace fs = std::filesystem;
using Kind = Outcome::Kind;

// Binary mode on writing and reading keeps the bytes as they are, which the size, signature and
// equality checks rely on.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Deleter for unique_ptr, so that a key is freed also when an ASSERT leaves the function early.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// Bytes that no compression shrinks, so that the archive really goes in several parts.
std::string Noise(size_t size) {
    // The fixed seed makes the same bytes in every run, so the archive's size and its number of
    // parts stay constant.
    std::mt19937 random(60);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

class KvaUpdatesTest : public ::testing::Test {
protected:
    // Runs once for the suite: lays out the folders, makes the key and starts the one kva that
    // most tests share. A test that changes these files has to put them back.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "kva-updates-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern names the real folder only after this
        // call.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = new fs::path(pattern);
        const fs::path updates = *folder_ / "updates", renewals = *folder_ / "renewals", outside = *folder_ / "outside";
        // create_directory makes a single level, so renewals has to stand before
        // renewals/dictionaries in the list.
        for (const fs::path& p : {updates, renewals, renewals / "dictionaries", outside}) fs::create_directory(p);
        archive_ = new std::string("PK\x03\x04" + Noise(2500000));
        WriteFile(updates / "kiv-5.2.1300.zip", *archive_);
        // The backslashes are doubled for C++ only: the first mirror reads \\files\kiv in the
        // file. The mirror key is repeated, one line per mirror, and bad holds several versions
        // separated by commas.
        WriteFile(updates / "offer.ini",
                  "[offer]\n"
                  "; the next client\n"
                  "version = 5.2.1300\n"
                  "archive = kiv-5.2.1300.zip\n"
                  "description = Исправлена печать\n"
                  "bad = 5.2.1205, 5.1.7\n"
                  "mirror = \\\\files\\kiv\n"
                  "mirror = /srv/зеркало\n"
                  "mirror-path = 5.2\\kiv.zip\n");
        // The leading v and the line end are there on purpose: the renewal cases expect this to be
        // read as 3.1.15.
        WriteFile(renewals / "dictionaries" / "version.no", "v3.1.15\n");
        WriteFile(renewals / "dictionaries.zip", "PK dictionaries");
        // Version 99 is newer than anything a client sends, so if kva followed the links below, a
        // request for "linked" would get "PK outside" instead of an empty reply.
        WriteFile(outside / "version.no", "99");
        WriteFile(*folder_ / "outside.zip", "PK outside");
        fs::create_directory_symlink(outside, renewals / "linked");
        fs::create_symlink(*folder_ / "outside.zip", renewals / "linked.zip");
        // The signing key of this run only.
        std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        ASSERT_TRUE(key);
        FILE* pem = std::fopen((*folder_ / "signing.pem").c_str(), "w");
        ASSERT_TRUE(pem);
        // No cipher and no passphrase: the key goes to the file unencrypted, so kva can load it
        // without asking.
        ASSERT_EQ(PEM_write_PrivateKey(pem, key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
        // Closing flushes the buffered PEM to disk, which has to happen before kva starts and
        // reads it.
        std::fclose(pem);
        size_t length = 32;
        publicKey_ = new std::string(32, '\0');
        // length goes in as the room in the buffer and comes back as the bytes written; a raw
        // Ed25519 public key is exactly 32 bytes. The tests keep just this public half for
        // Verifies.
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey_->data()), &length);
        KvaProcess::Settings s;
        s.arguments = {"--client-updates",     updates.string(),
                       "--update-signing-key", (*folder_ / "signing.pem").string(),
                       "--renewals",           renewals.string()};
        // Started last, as the archive is signed at start and the files must already be in place.
        kva_ = new KvaProcess(s);
    }
    // kva is stopped before its folders are removed. remove_all deletes the symlinks themselves
    // and does not go through them.
    static void TearDownTestSuite() {
        EXPECT_EQ(kva_->Stop(), 0);
        delete kva_;
        fs::remove_all(*folder_);
        delete folder_;
        delete archive_;
        delete publicKey_;
    }

    // Checks a raw signature against the public key kept by SetUpTestSuite. Ed25519 takes the
    // whole message in one call and has its hash built in, hence the null digest and no update
    // step. Failure may be 0 or negative, so only 1 counts as verified.
    static bool Verifies(const std::string& signature, const std::string& data) {
        std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey_->data()), 32));
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        const bool ok =
            EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        EVP_MD_CTX_free(context);
        return ok;
    }

    // gtest makes a new fixture object for each test, so what the suite shares has to be static.
    static inline KvaProcess* kva_ = nullptr;
    static inline fs::path* folder_ = nullptr;
    static inline std::string* archive_ = nullptr;
    static inline std::string* publicKey_ = nullptr;
};

TEST_F(KvaUpdatesTest, LoginBlockOffersTheSignedArchive) {
    TreeClient user(*kva_, "user");
    const auto items = ItemsOf(user.Login().clientVersion);
    std::vector<uint8_t> tags;
    for (const auto& [t, d] : items) tags.push_back(t);
    // The order is part of the check: 1 to 3 the version, 4 the archive's size, 7 the bad
    // versions, an 8 per mirror, 9 the description, 10 the signature. The mirror path is not
    // offered here; it comes with the redirect as item 5.
    EXPECT_EQ(tags, (std::vector<uint8_t>{1, 2, 3, 4, 7, 8, 8, 9, 10}));
    // An ASSERT, because the lines below index up to items[8].
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(As<int32_t>(items[0].second), 5);
    EXPECT_EQ(As<int32_t>(items[1].second), 2);
    EXPECT_EQ(As<int32_t>(items[2].second), 1300);
    // 2500004 bytes: the four of the "PK" prefix and the noise. In the nested hex checked next,
    // each number is a tag, a length and a little-endian int32: 0304b5040000 is tag 3, four bytes,
    // 0x04b5 = 1205.
    EXPECT_EQ(As<int32_t>(items[3].second), static_cast<int32_t>(archive_->size()));
    // The bad versions: 1, 2, 3 per version.
    EXPECT_EQ(Hex(items[4].second), "0104050000000204020000000304b5040000010405000000020401000000030407000000");
    EXPECT_EQ(items[5].second, "\\\\files\\kiv");
    EXPECT_EQ(items[6].second, Ansi("/srv/зеркало"));
    EXPECT_EQ(kivnet::Utf8FromCompactText(items[7].second), "Исправлена печать");
    ASSERT_EQ(items[8].second.size(), 64u);
    EXPECT_TRUE(Verifies(items[8].second, *archive_));
    // One byte more must break the signature, which shows that Verifies does not simply accept
    // everything.
    EXPECT_FALSE(Verifies(items[8].second, *archive_ + "x"));
    // kva also leaves the signature beside the archive, as the same 64 raw bytes that the login
    // carries.
    EXPECT_EQ(ReadFile(*folder_ / "updates" / "archive.sig"), items[8].second);
}

TEST_F(KvaUpdatesTest, UpdateRequestAnswersTheArchiveOrTheMirrors) {
    for (const char* who : {"user", "admin"}) {
        TreeClient client(*kva_, who);
        const std::string& block = client.Login().clientVersion;
        // The client's rewrite keeps 1-5, 8 and 9; kva reads nothing of it but the empty 8.
        // The client's header is (69, 0, -1).
        const Outcome direct = client.Call(69, 0, block, {}, 0xFFFFFFFF);
        ASSERT_EQ(direct.kind, Kind::Data) << who << ": " << direct.error;
        // EXPECT_TRUE over == keeps a failure from printing megabytes of noise.
        EXPECT_TRUE(direct.data == *archive_) << who;
        // The count follows from the archive's size, so a change to the 2500000 in the setup may
        // change it too.
        EXPECT_EQ(direct.parts, 3) << who;
        // The block already holds two filled items 8 and still got the archive above; it is the
        // empty one added here that asks for the mirrors.
        const Outcome redirect = client.Call(69, 0, block + Body({{8, ""}}), {}, 0xFFFFFFFF);
        ASSERT_EQ(redirect.kind, Kind::Data) << who << ": " << redirect.error;
        // The stream header, 5 the mirror path, 8 per mirror, then 10 the signature.
        const std::string signature = ItemsOf(block).back().second;
        // After the eight header bytes each item is tag, length, data: 050b is the path
        // 5.2\kiv.zip in 11 bytes, 080c the second mirror in 12, one byte per Cyrillic letter, and
        // 0a40 the 64 bytes of the signature.
        EXPECT_EQ(Hex(redirect.data),
                  "c90674696f000100050b352e325c6b69762e7a6970080b5c5c66696c65735c6b6976080c2f7372762f"
                  "e7e5f0eae0ebee0a40" +
                      Hex(signature));
    }
}

TEST_F(KvaUpdatesTest, MissingArchiveIsAnError) {
    TreeClient user(*kva_, "user");
    const fs::path archive = *folder_ / "updates" / "kiv-5.2.1300.zip", away = *folder_ / "away.zip";
    fs::rename(archive, away);
    const Outcome missing = user.Call(69, 0, user.Login().clientVersion);
    // Put back before the checks, so that a failure cannot leave the other tests without their
    // archive.
    fs::rename(away, archive);
    EXPECT_EQ(missing.kind, Kind::Refused);
    EXPECT_EQ(missing.error, "Обновление клиента: файл kiv-5.2.1300.zip не найден");
    // Another archive than the one signed at start is not handed out either.
    WriteFile(away, *archive_ + "changed");
    // The signed archive waits in kept.zip while a file seven bytes longer takes its name; the
    // rename after the request replaces that file again.
    fs::rename(archive, *folder_ / "kept.zip");
    fs::rename(away, archive);
    const Outcome changed = user.Call(69, 0, user.Login().clientVersion);
    fs::rename(*folder_ / "kept.zip", archive);
    EXPECT_EQ(changed.error, "Обновление клиента: архив изменился после запуска сервера");
    EXPECT_TRUE(kva_->Alive());
    // With the original back, the same process serves it again without a restart.
    EXPECT_EQ(user.Call(69, 0, user.Login().clientVersion).kind, Kind::Data);
}

// Item 1 is the name, then one item 2 per version number in order: {3, 1, 14} gives three of them,
// and an empty list gives none, which the cases treat as older than any version.
std::string RenewalBody(const std::string& name, std::initializer_list<int32_t> version) {
    std::string body = Body({{1, name}});
    for (int32_t v : version) body += Body({{2, RawOf(v)}});
    return body;
}

TEST_F(KvaUpdatesTest, FolderRenewalByVersionAndName) {
    struct Case {
        const char* what;
        std::string body;
        Kind kind;
        // The expected reply, or the error text where kind is Refused.
        std::string data;
    } cases[] = {
        {"older", RenewalBody("dictionaries", {3, 1, 14}), Kind::Data, "PK dictionaries"},
        {"older minor", RenewalBody("dictionaries", {3, 0, 99}), Kind::Data, "PK dictionaries"},
        {"shorter", RenewalBody("dictionaries", {3, 1}), Kind::Data, "PK dictionaries"},
        {"no version", RenewalBody("dictionaries", {}), Kind::Data, "PK dictionaries"},
        {"same", RenewalBody("dictionaries", {3, 1, 15}), Kind::Empty, ""},
        {"same with a zero", RenewalBody("dictionaries", {3, 1, 15, 0}), Kind::Empty, ""},
        {"newer", RenewalBody("dictionaries", {3, 1, 15, 1}), Kind::Empty, ""},
        {"newer major", RenewalBody("dictionaries", {4}), Kind::Empty, ""},
        {"unknown folder", RenewalBody("spelling", {}), Kind::Empty, ""},
        {"a link out of the folder", RenewalBody("linked", {}), Kind::Empty, ""},
        {"parent", RenewalBody("../x", {}), Kind::Refused, "Недопустимое имя папки для обновления"},
        {"dots", RenewalBody("..", {}), Kind::Refused, "Недопустимое имя папки для обновления"},
        {"slash", RenewalBody("dictionaries/x", {}), Kind::Refused, "Недопустимое имя папки для обновления"},
        {"backslash", RenewalBody("a\\b", {}), Kind::Refused, "Недопустимое имя папки для обновления"},
        {"empty name", RenewalBody("", {}), Kind::Refused, "Недопустимое имя папки для обновления"},
        {"no name", Body({{2, RawOf(int32_t{1})}}), Kind::Refused, "Неверный формат параметров запроса"},
        {"wide number", Body({{1, "dictionaries"}, {2, RawOf(int64_t{1})}}), Kind::Refused,
         "Неверный формат параметров запроса"},
    };
    // Renewal does not depend on rights: both users must get the same answers.
    for (const char* who : {"user", "admin"}) {
        TreeClient client(*kva_, who);
        for (const Case& c : cases) {
            const Outcome o = client.Call(110, 0, c.body);
            EXPECT_EQ(o.kind, c.kind) << who << ", " << c.what << ": " << o.error;
            EXPECT_EQ(c.kind == Kind::Refused ? o.error : o.data, c.data) << who << ", " << c.what;
        }
    }
}

TEST_F(KvaUpdatesTest, NothingOfferedWithoutTheFolders) {
    // A second kva with default settings, so without the three folder and key arguments; the
    // suite's own keeps running beside it.
    KvaProcess plain;
    TreeClient user(plain, "user");
    EXPECT_TRUE(user.Login().clientVersion.empty());
    // Tag 62 has to be missing from the login altogether, not merely empty.
    EXPECT_EQ(std::count(user.Login().tags.begin(), user.Login().tags.end(), 62), 0);
    // Without an offer request 69 is refused, even when it asks for mirrors, while 110 below just
    // answers empty, as it does for an unknown folder.
    const Outcome update = user.Call(69, 0, Body({{8, ""}}));
    EXPECT_EQ(update.kind, Kind::Refused);
    EXPECT_EQ(update.error, "На сервере нет обновления клиента");
    EXPECT_EQ(user.Call(110, 0, RenewalBody("dictionaries", {})).kind, Kind::Empty);
    EXPECT_EQ(plain.Stop(), 0);
}

}  // namespace
}  // namespace kva::test
