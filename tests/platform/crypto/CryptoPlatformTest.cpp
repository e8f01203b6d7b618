/*
 * Checks the crypto layer over OpenSSL: the providers and algorithms it lists, the error codes it
 * sets, and the certificate stores and key containers it reads from disk. A failed call returns
 * false or null and leaves its code in errno, which the tests cast to uint32_t to compare with the
 * unsigned codes. The store and container tests make an OpenSslFolder first, because the files
 * they plant go under its CryptoDir.
 */
#include "platform/crypto/CryptoPlatform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "../../support/OpenSslTool.h"
#include "platform/crypto/AlgorithmTable.h"
#include "platform/crypto/CertStores.h"
#include "platform/crypto/KeyContainers.h"

namespace kiv::platform {
namespace {

namespace fs = std::filesystem;

// The expected list follows GostAvailable, so the test holds on machines with and without the GOST
// provider. The order counts too: the default type comes first, then 80 and 81.
TEST(CryptoPlatformTest, ProvidersAreTheDefaultAndTheGostTypesWhenTheGostProviderLoads) {
    std::vector<std::pair<int32_t, std::string>> expected{{24, "OpenSSL Default Provider"}};
    if (GostAvailable()) {
        expected.emplace_back(80, "OpenSSL GOST R 34.10-2012 (256)");
        expected.emplace_back(81, "OpenSSL GOST R 34.10-2012 (512)");
    }
    std::vector<std::pair<int32_t, std::string>> listed;
    for (const CryptoProvider& p : CryptoProviders()) listed.emplace_back(p.type, p.name);
    EXPECT_EQ(listed, expected);
}

// A null name takes the provider of that type whatever it is called, while a given name has to
// match as well. The code tells the two failures apart: a known type with a wrong name, or a type
// that does not exist.
TEST(CryptoPlatformTest, FindingAProviderSetsTheCodeOfWhatIsMissing) {
    EXPECT_NE(FindCryptoProvider(24, nullptr), nullptr);
    EXPECT_NE(FindCryptoProvider(24, "OpenSSL Default Provider"), nullptr);
    EXPECT_EQ(FindCryptoProvider(24, "Other"), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptBadProvider);
    EXPECT_EQ(FindCryptoProvider(12345, nullptr), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptBadProviderType);
}

// A message is given out just for the code that was set last. Asking for another code gives null
// instead of a text that belongs to a different error, and clearing drops the message and sets
// errno to 0.
TEST(CryptoPlatformTest, TheMessageBelongsToTheLastCodeOfTheThread) {
    SetCryptoError(kCryptBadAsn1, "nested asn1 error");
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptBadAsn1);
    EXPECT_STREQ(CryptoErrorMessage(kCryptBadAsn1), "nested asn1 error");
    EXPECT_EQ(CryptoErrorMessage(kCryptNotFound), nullptr);
    ClearCryptoError();
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(CryptoErrorMessage(kCryptBadAsn1), nullptr);
}

TEST(CryptoPlatformTest, AlgorithmRecordsEndWithNoMoreItems) {
    AlgorithmRecord record;
    uint32_t length = 0;
    uint32_t index = 0;
    // Records are read by rising index until the call fails, so index ends up as their count. The
    // code checked after the loop tells the normal end of the list from a real error.
    while (ReadAlgorithm(24, index, record, length)) {
        EXPECT_EQ(length, sizeof(AlgorithmRecord));
        EXPECT_LE(record.nameLength, 20u);
        // The length counts the closing zero, so a limit of 20 leaves at most 19 characters for
        // the name itself.
        EXPECT_EQ(record.name[record.nameLength - 1], '\0');
        ++index;
    }
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptNoMoreItems);
    EXPECT_GE(index, 5u);  // at least the SHA family and RSA on any OpenSSL 3
    // A provider type without algorithms looks like a list that has already ended, with the same
    // code.
    EXPECT_FALSE(ReadAlgorithm(7, 0, record, length));
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptNoMoreItems);
    EXPECT_EQ(AlgorithmOfOid("1.2.840.113549.1.1.1"), 0xA400u);
    // Zero stands for no match, both for an unknown identifier and for null.
    EXPECT_EQ(AlgorithmOfOid("1.2.3.4"), 0u);
    EXPECT_EQ(AlgorithmOfOid(nullptr), 0u);
}

// The same certificate is stored as DER and as PEM beside files that must not be taken, and the
// reader has to return DER bytes for both.
TEST(CryptoPlatformTest, StoresAreTheFolderNamesAndUnreadableFilesAreSkipped) {
    kivtest::OpenSslFolder folder;
    std::vector<std::string> names;
    ASSERT_TRUE(ListCertificateStores(names));
    EXPECT_EQ(names, (std::vector<std::string>{"CA", "MY", "ROOT"}));
    struct stat st {};
    ASSERT_EQ(stat((folder.CryptoDir() + "/stores/MY").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(folder.SelfSigned("a", "/CN=A"));
    const std::string my = folder.CryptoDir() + "/stores/MY/";
    fs::copy_file(folder.Path("a.der"), my + "1.der");
    fs::copy_file(folder.Path("a.pem"), my + "2.pem");
    fs::copy_file(folder.Path("a.key"), my + "2.key");
    folder.Write("garbage", "not a certificate");
    fs::copy_file(folder.Path("garbage"), my + "3.cer");
    // A link is not read even though it leads to a valid certificate, so the count below stays at
    // two.
    fs::create_symlink(folder.Path("a.der"), my + "4.der");
    std::vector<DerBytes> certificates;
    std::vector<std::string> skipped;
    ASSERT_TRUE(ReadCertificateStore("MY", certificates, skipped));
    ASSERT_EQ(certificates.size(), 2u);
    EXPECT_EQ(certificates[0], folder.Read("a.der"));
    EXPECT_EQ(certificates[1], folder.Read("a.der"));
    // Just the file with a certificate's extension and bad content is reported. The key file and
    // the link are passed over without a word.
    EXPECT_EQ(skipped, std::vector<std::string>{"3.cer: not a certificate"});

    // A store is found by its plain name, so `MY/../CA` fails although the path would lead to an
    // existing folder. The vector still holds certificates from the read above on the first pass,
    // which shows that a failed read empties it.
    for (const char* bad : {"NOPE", "..", "MY/../CA", ""}) {
        EXPECT_FALSE(ReadCertificateStore(bad, certificates, skipped)) << bad;
        EXPECT_EQ(static_cast<uint32_t>(errno), kCryptNotFound) << bad;
        EXPECT_TRUE(certificates.empty());
    }
}

// Two containers are built by hand: `sig` has a signature key that its owner alone may read,
// `open` has an exchange key that the group may read too.
TEST(CryptoPlatformTest, ContainersHoldOneKeyOfAKindAndRefuseKeysOthersMayRead) {
    kivtest::OpenSslFolder folder;
    std::vector<std::string> names;
    ASSERT_TRUE(ListKeyContainers(24, names));
    EXPECT_TRUE(names.empty());
    ASSERT_TRUE(folder.SelfSigned("k", "/CN=K", "rsa:2048", {kivtest::kKeyUsageUntil2030}));
    const std::string base = folder.CryptoDir() + "/containers/24/";
    fs::create_directories(base + "sig");
    fs::create_directories(base + "open");
    fs::copy_file(folder.Path("k.key"), base + "sig/signature.key");
    // The mode is set outright, since the reader judges the key file by it and the result must not
    // hang on the mode of the copied file.
    fs::permissions(base + "sig/signature.key", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    fs::copy_file(folder.Path("k.der"), base + "sig/certificate.der");
    fs::copy_file(folder.Path("k.key"), base + "open/exchange.key");
    fs::permissions(base + "open/exchange.key", fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    ASSERT_TRUE(ListKeyContainers(24, names));
    EXPECT_EQ(names, (std::vector<std::string>{"open", "sig"}));

    UserKey key;
    std::string refused;
    // The container exists but has no key of this kind. An absent key and a refused one give the
    // same code, so the refused text, empty here, is what tells them apart.
    EXPECT_FALSE(ReadUserKey(24, "sig", KeyKind::Exchange, key, refused));
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptKeysetNotFound);
    EXPECT_TRUE(refused.empty());
    ASSERT_TRUE(ReadUserKey(24, "sig", KeyKind::Signature, key, refused));
    EXPECT_EQ(key.kind, KeyKind::Signature);
    EXPECT_EQ(key.algId, 0x2400u);
    EXPECT_EQ(key.certificate, folder.Read("k.der"));
    time_t end = 0;
    ASSERT_TRUE(PrivateKeyUsageEnd(key.certificate, end));
    EXPECT_EQ(end, 1893499200);  // 2030-01-01 12:00:00 UTC

    // The key is there but is turned down for its group permission, and the text names the file.
    EXPECT_FALSE(ReadUserKey(24, "open", KeyKind::Exchange, key, refused));
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptKeysetNotFound);
    EXPECT_NE(refused.find("exchange.key"), std::string::npos);

    ASSERT_TRUE(folder.SelfSigned("plain", "/CN=P"));
    // A sound certificate without a usage period gives a different code from bytes that cannot be
    // parsed.
    EXPECT_FALSE(PrivateKeyUsageEnd(folder.Read("plain.der"), end));
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptBadType);
    // The header announces three bytes of content but a single one follows, so the parse fails.
    EXPECT_FALSE(PrivateKeyUsageEnd({0x30, 0x03, 0x02}, end));
    EXPECT_EQ(static_cast<uint32_t>(errno), kCryptBadAsn1);
    EXPECT_TRUE(KeyContainerExists(24, "sig"));
    EXPECT_FALSE(KeyContainerExists(24, "none"));
    // This path would lead back to the existing folder of type 24, so the false result shows that
    // a name with path parts is not followed.
    EXPECT_FALSE(KeyContainerExists(24, "../24"));
}

}  // namespace
}  // namespace kiv::platform
