#include "kivnet/auth/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(PasswordHash, Md5GivesTheRfc1321Suite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [input, digest] : suite) EXPECT_EQ(Hex(Md5Of({input})), digest) << input;
    // Pieces hash as their concatenation.
    EXPECT_EQ(Hex(Md5Of({"mess", "age dig", "est"})), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(PasswordHash, Sha256GivesTheFips180Vectors) {
    EXPECT_EQ(Hex(Sha256Of({"abc"})), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(Sha256Of({""})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(Sha256Of({"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"})),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Hex(Sha256Of({std::string(1000000, 'a')})),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PasswordHash, KeysAndResponsesHashExactlyTheirPieces) {
    const std::string salt8("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const std::string salt16("0123456789ABCDEF");
    // One-letter name and password: exactly 13 bytes.
    EXPECT_EQ(MakePasswordHashMD5("u", salt8, "p"), Md5Of({std::string("u:") + salt8 + ":p"}));
    EXPECT_EQ(MakePasswordHashSHA256("u", salt16, "p"), Sha256Of({"u:" + salt16 + ":p"}));
    // An empty password still makes a key ending in the second ':'.
    EXPECT_EQ(MakePasswordHashSHA256("admin", salt16, ""), Sha256Of({"admin:" + salt16 + ":"}));
    // Names that differ only in case are different users.
    EXPECT_NE(MakePasswordHashSHA256("Admin", salt16, "x"), MakePasswordHashSHA256("admin", salt16, "x"));
    // 1251 bytes go in unchanged.
    EXPECT_EQ(MakePasswordHashMD5("\xC0", salt8, "\xFF"), Md5Of({std::string("\xC0:") + salt8 + ":\xFF"}));

    const Md5Digest key5 = MakePasswordHashMD5("u", salt8, "p");
    const std::string k5(key5.begin(), key5.end());
    EXPECT_EQ(MakeLoginResponseMD5(key5, salt8), Md5Of({k5 + ":" + salt8}));
    const Sha256Digest key = MakePasswordHashSHA256("u", salt16, "p");
    const std::string k(key.begin(), key.end());
    EXPECT_EQ(MakeLoginResponseSHA256(key, "fedcba9876543210"), Sha256Of({k + ":fedcba9876543210"}));

    EXPECT_THROW(MakePasswordHashSHA256("u", salt8, "p"), std::invalid_argument);
    EXPECT_THROW(MakeLoginResponseMD5(key5, salt16), std::invalid_argument);
}

std::string Stream(std::initializer_list<std::pair<uint8_t, std::string>> items) {
    adt::MemoryTaggedWriter w;
    for (const auto& [t, data] : items) w.WriteTag(t, data.data(), static_cast<uint32_t>(data.size()));
    return std::string(reinterpret_cast<const char*>(w.Data()), w.Size());
}

TEST(PasswordHash, TheChallengeSizeChoosesTheGeneration) {
    struct Case {
        const char* name;
        std::string stream;
        size_t responseSize;  // 0: the reader's error
        const char* error;
    };
    const std::string s8(8, 's'), s12(12, 's'), s16(16, 's');
    const std::vector<Case> cases = {
        {"sha-256", Stream({{22, s16}, {24, s16}}), 32, ""},
        {"md5", Stream({{22, s8}, {24, s8}}), 16, ""},
        {"16-byte salt with an 8-byte challenge", Stream({{22, s16}, {24, s8}}), 0,
         "Invalid tag size(24) [need:16, but:8]"},
        {"12-byte salt", Stream({{22, s12}, {24, s12}}), 0, "Invalid tag size(22) [need:8, but:12]"},
        {"no challenge", Stream({{22, s16}, {9, ""}}), 0, "Invalid tag [need:24, but:9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adt::MemoryBuffer buffer;
        buffer.Assign(c.stream.data(), static_cast<uint32_t>(c.stream.size()));
        adt::TaggedBufferReader reader(buffer);
        if (c.responseSize == 0) {
            try {
                ReadPasswordChallenge(reader);
                ADD_FAILURE() << "no error";
            } catch (const adt::TaggedReaderException& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        const PasswordChallenge challenge = ReadPasswordChallenge(reader);
        const std::string response = MakeLoginResponse("user", challenge, "secret");
        EXPECT_EQ(response.size(), c.responseSize);
        if (c.responseSize == 32) {
            const std::string expected = [&] {
                const auto r = MakeLoginResponseSHA256(MakePasswordHashSHA256("user", challenge.salt, "secret"),
                                                       challenge.challenge);
                return std::string(r.begin(), r.end());
            }();
            EXPECT_EQ(response, expected);
        }
    }
}

}  // namespace
}  // namespace kivnet
