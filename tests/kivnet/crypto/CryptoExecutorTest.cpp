/*
 * Runs the crypto executor end to end on real certificates and keys that the OpenSSL tool makes in
 * a folder owned by the fixture. Tests read those files back as DER bytes, or copy them into the
 * store and container directories below the folder's crypto directory, and then compare what the
 * executor's result objects return. The directories have to exist before files are copied, so the
 * helpers that prepare them call the executor or create them first. Failures come back through an
 * IError out-parameter that the test releases, and sets to null again before a later check for no
 * error.
 */
#include "kivnet/crypto/CryptoExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/OpenSslTool.h"
#include "../adt/LogCapture.h"
#include "CryptoTestSupport.h"
#include "kivnet/crypto/CryptoResults.h"
#include "platform/crypto/CryptoPlatform.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

namespace fs = std::filesystem;
using kiv::ComPtr;

// The order matters, because part 0 of the table below repeats the attributes in this same order.
// Some values hold quotes or a comma on purpose: within the whole name such a value is quoted and
// its inner quotes doubled, while as a single part it is returned plain. The attribute given as
// innle comes back under its OID, 1.2.643.100.4.
constexpr const char* kFullSubject =
    "/CN=Иванов Иван/SN=Иванов/L=Москва/O=ООО \"Ромашка\"/OU=Отдел/emailAddress=ivanov@example.ru/C=RU"
    "/ST=77 Москва/street=ул. Ленина, 1/title=Директор/GN=Иван Иванович/initials=И.И."
    "/DC=example/1.2.643.100.1=1027700132195/1.2.643.100.5=304500116000157/1.2.643.100.3=12345678901"
    "/innle=7700000000/1.2.643.3.131.1.1=007700000000";

// The parts of kFullSubject by index.
const char* const kFullParts[kNamePartCount] = {
    "CN=Иванов Иван, SN=Иванов, L=Москва, O=\"ООО \"\"Ромашка\"\"\", OU=Отдел, E=ivanov@example.ru, C=RU, "
    "S=77 Москва, STREET=\"ул. Ленина, 1\", T=Директор, G=Иван Иванович, I=И.И., DC=example, "
    "OID.1.2.643.100.1=1027700132195, OID.1.2.643.100.5=304500116000157, OID.1.2.643.100.3=12345678901, "
    "OID.1.2.643.100.4=7700000000, OID.1.2.643.3.131.1.1=007700000000",
    "Иванов Иван",
    "Иванов",
    "Москва",
    "ООО \"Ромашка\"",
    "Отдел",
    "ivanov@example.ru",
    "RU",
    "77 Москва",
    "ул. Ленина, 1",
    "Директор",
    "Иван Иванович",
    "И.И.",
    "example",
    "1027700132195",
    "304500116000157",
    "12345678901",
    "7700000000",
    "007700000000",
};

// Turns Unix time into a day count from 1899-12-30, in UTC: 86400 seconds make a day and 25569
// days lie between that date and 1970-01-01. Unix time 43200, noon of the first day, gives
// 25569.5.
double TodayDate() { return static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0; }

// Gives each test its own folder and executor. The executor is built with the fixture, before
// SetUp installs the host managers, so SetUp must come before the first call on it.
class CryptoExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { kivtest::UseHostManagers(); }
    // Ignores whether the call succeeded and returns whatever was handed out; a test that cares
    // passes error. Bytes that hold no certificate still yield an object, so a non-null result
    // does not prove that parsing worked.
    ComPtr<kiv::ICryptoCertificateInfo> Read(const std::vector<uint8_t>& der, kiv::IError** error = nullptr,
                                             int32_t providerType = 24) {
        ComPtr<kiv::ICryptoCertificateInfo> info;
        executor_->GetCertificateInfo(providerType, nullptr, der.data(), static_cast<int32_t>(der.size()), info.Put(),
                                      error);
        return info;
    }
    // Drops the boolean result, but the preset text keeps two outcomes apart: "" means the call
    // cleared the text, "untouched" that it never wrote to it.
    std::string Field(kiv::ICryptoCertificateInfo* info, bool issuer, int32_t index) {
        std::string text = "untouched";
        info->GetNameField(issuer, index, text);
        return text;
    }
    static std::string Message(kiv::IError* error) { return error ? error->GetMessage() : "<none>"; }
    std::string StoreDir(const char* store) { return folder_.CryptoDir() + "/stores/" + store + "/"; }
    // The stores are made on first use.
    void MakeStores() {
        ComPtr<kiv::ICryptoCertificateStoreNames> names;
        executor_->GetCertificateStores(names.Put(), nullptr);
    }

    // Declared before executor_, and so destroyed after it: the folder is still there while the
    // executor goes away.
    kivtest::OpenSslFolder folder_;
    ComPtr<kiv::ICryptoExecutor> executor_ = ComPtr<kiv::ICryptoExecutor>::Attach(NewResult<CryptoExecutor>());
};

// A self-signed certificate has the same subject and issuer, which is why one table serves both.
// Index 0 is the whole name and 1 to 18 are single attributes.
TEST_F(CryptoExecutorTest, AllNinetenNamePartsOfSubjectAndIssuer) {
    ASSERT_TRUE(folder_.SelfSigned("full", kFullSubject));
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("full.der"), &error);
    ASSERT_TRUE(info);
    EXPECT_EQ(error, nullptr) << Message(error);
    for (int32_t i = 0; i < kNamePartCount; ++i) {
        EXPECT_EQ(Field(info.Get(), false, i), kFullParts[i]) << i;
        EXPECT_EQ(Field(info.Get(), true, i), kFullParts[i]) << i;
        std::string text;
        EXPECT_TRUE(info->GetNameField(false, i, text)) << i;
    }
    // 19 is the first index past the end. Unlike an index past the end of a provider list, a bad
    // part index clears the text as well as returning false.
    for (int32_t outside : {-1, 19, 1000}) {
        std::string text = "untouched";
        EXPECT_FALSE(info->GetNameField(false, outside, text));
        EXPECT_EQ(text, "");
    }
}

TEST_F(CryptoExecutorTest, AMissingPartIsEmptyAndNoError) {
    ASSERT_TRUE(folder_.SelfSigned("short", "/CN=Петров/O=Org/1.2.643.100.3=12345678901"));
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("short.der"), &error);
    EXPECT_EQ(error, nullptr) << Message(error);
    std::string text = "untouched";
    // Parts 18 and 6, the last OID and the e-mail address, are not in this subject. An absent
    // attribute looks just like an index out of range, and part 0 lists only what is present.
    EXPECT_FALSE(info->GetNameField(false, 18, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(info->GetNameField(false, 6, text));
    EXPECT_TRUE(info->GetNameField(false, 0, text));
    EXPECT_EQ(text, "CN=Петров, O=Org, OID.1.2.643.100.3=12345678901");
}

TEST_F(CryptoExecutorTest, SerialThumbprintValidityAndEncoding) {
    ASSERT_TRUE(folder_.SelfSigned("c", "/CN=C"));
    ASSERT_TRUE(folder_.Run({"x509", "-in", "c.pem", "-noout", "-fingerprint", "-sha1", "-serial", "-out", "c.txt"}));
    const std::vector<uint8_t> printed = folder_.Read("c.txt");
    const std::string lines(printed.begin(), printed.end());
    // The tool must print the fingerprint before the serial, as the first '=' is taken to be the
    // fingerprint's. Twenty bytes of two hex digits with 19 colons between them make 59
    // characters.
    std::string fingerprint = lines.substr(lines.find('=') + 1, 59);
    std::string serial = lines.substr(lines.find("serial=") + 7);
    serial = serial.substr(0, serial.find('\n'));
    std::vector<uint8_t> expected;
    // Each step of 3 skips two digits and the colon, so i runs from 0 to 57 and yields 20 bytes.
    for (size_t i = 0; i < fingerprint.size(); i += 3)
        expected.push_back(std::stoi(fingerprint.substr(i, 2), nullptr, 16));

    ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("c.der"));
    std::vector<uint8_t> thumbprint;
    ASSERT_TRUE(info->GetThumbprint(thumbprint));
    EXPECT_EQ(thumbprint, expected);
    std::string text;
    ASSERT_TRUE(info->GetSerialNumber(text));
    std::string lower;
    for (char c : serial) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // openssl prints the magnitude: a serial with its top bit set carries a leading 00 in DER.
    EXPECT_TRUE(text == "0x" + lower || text == "0x00" + lower) << text << " " << serial;
    double from = 0, to = 0;
    ASSERT_TRUE(info->GetNotBefore(from));
    ASSERT_TRUE(info->GetNotAfter(to));
    // Dates are in days, so the tolerance of 1.0 / 24 is one hour, leaving room for the time
    // between making the certificate and this check. The 30 days below are the lifetime expected
    // from SelfSigned.
    EXPECT_NEAR(from, TodayDate(), 1.0 / 24);
    EXPECT_NEAR(to - from, 30.0, 1e-6);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(info->GetEncoded(encoded));
    EXPECT_EQ(encoded, folder_.Read("c.der"));
}

TEST_F(CryptoExecutorTest, PublicKeyOidNameAndBits) {
    struct Case {
        const char* algorithm;
        const char* name;
    };
    const Case cases[] = {{"rsa:2048", "RSA_KEYX"}, {"ec:ec.param", "ECDSA"}};
    // Has to run before the loop, because the second case names this file as the source of its
    // curve.
    ASSERT_TRUE(folder_.Run({"ecparam", "-name", "prime256v1", "-out", "ec.param"}));
    for (const Case& c : cases) {
        ASSERT_TRUE(folder_.SelfSigned("k", "/CN=K", c.algorithm));
        ASSERT_TRUE(folder_.Run({"x509", "-in", "k.pem", "-noout", "-pubkey", "-out", "k.pub"}));
        ASSERT_TRUE(folder_.Run({"pkey", "-pubin", "-in", "k.pub", "-outform", "DER", "-out", "k.spki"}));
        const std::vector<uint8_t> spki = folder_.Read("k.spki");
        ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("k.der"));
        std::string name;
        std::vector<uint8_t> bits;
        kiv::IError* error = nullptr;
        ASSERT_TRUE(info->GetPublicKey(name, bits, &error)) << c.algorithm;
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(name, c.name);
        ASSERT_FALSE(bits.empty());
        ASSERT_LT(bits.size(), spki.size());
        // Compares from the back, since the algorithm identifier and the headers come before the
        // key bits. The length check above keeps std::equal from running past the front of spki.
        EXPECT_TRUE(std::equal(bits.rbegin(), bits.rend(), spki.rbegin())) << "the bit string ends the key info";
    }
}

// Needs a provider that not every machine has, so it skips instead of failing. Where it is
// present, the certificate is read with provider type 80, because the key's name comes from that
// provider's algorithm list.
TEST_F(CryptoExecutorTest, GostCertificatesThroughTheGostProvider) {
    if (!kiv::platform::GostAvailable()) GTEST_SKIP() << "the GOST provider is not installed";
    ASSERT_TRUE(
        folder_.Run({"req", "-engine", "gost", "-x509", "-newkey", "gost2012_256", "-pkeyopt", "paramset:A", "-nodes",
                     "-keyout", "g.key", "-out", "g.pem", "-days", "30", "-subj", "/CN=ГОСТ", "-utf8"}));
    ASSERT_TRUE(folder_.Run({"x509", "-in", "g.pem", "-outform", "DER", "-out", "g.der"}));
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("g.der"), &error, 80);
    EXPECT_EQ(error, nullptr) << Message(error);
    EXPECT_EQ(Field(info.Get(), false, 1), "ГОСТ");
    std::string name;
    std::vector<uint8_t> bits;
    ASSERT_TRUE(info->GetPublicKey(name, bits, &error));
    EXPECT_EQ(name, "GR 34.10-2012 256");
    EXPECT_FALSE(bits.empty());

    ComPtr<kiv::ICryptoProviderInfo> providers;
    executor_->GetProviders(providers.Put());
    EXPECT_EQ(providers->GetDefaultIndex(), 1) << "the first of type 80";
    ComPtr<kiv::ICryptoAlgorithmInfo> algorithms;
    ASSERT_TRUE(executor_->GetAlgorithmInfo(80, nullptr, algorithms.Put(), &error));
    const char* algorithm = nullptr;
    int32_t id = 0, length = 0;
    uint8_t classCode = 0;
    std::vector<int32_t> ids;
    // The loop has no count: GetAlgorithm returns false at the first index past the end, and that
    // stops it.
    for (uint32_t i = 0; algorithms->GetAlgorithm(i, algorithm, id, classCode, length); ++i) ids.push_back(id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 0x8021), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 0x2E49), ids.end());
}

// No provider of type 99 can be opened, yet reading the certificate still works; the failure shows
// only when the key's name is wanted. The first call reports it and leaves name and bits alone.
// The second succeeds with the plain OID as the name, so a caller that repeats the call gets a
// usable answer without an error.
TEST_F(CryptoExecutorTest, APublicKeyNameWithoutTheProvidersListIsTheOidOnceTheLoadFailed) {
    ASSERT_TRUE(folder_.SelfSigned("k", "/CN=K"));
    ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("k.der"), nullptr, 99);
    std::string name = "untouched";
    std::vector<uint8_t> bits;
    kiv::IError* error = nullptr;
    EXPECT_FALSE(info->GetPublicKey(name, bits, &error));
    EXPECT_EQ(Message(error), "Ошибка инициализации QuorvelCryptContext");
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(bits.empty());
    error->Release();
    // The next call is expected to report nothing, and the check after it would otherwise see the
    // old, released pointer.
    error = nullptr;
    EXPECT_TRUE(info->GetPublicKey(name, bits, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(name, "1.2.840.113549.1.1.1");
}

// The root is stored as DER and the intermediate as PEM, so both encodings must be found while a
// chain is built. The leaf is put in no store: it comes from the info object itself and ends up
// last.
TEST_F(CryptoExecutorTest, ChainsAreBuiltRootFirst) {
    MakeStores();
    ASSERT_TRUE(folder_.SelfSigned("root", "/CN=Root"));
    ASSERT_TRUE(folder_.Issued("inter", "/CN=Inter", "root", true));
    ASSERT_TRUE(folder_.Issued("leaf", "/CN=Leaf", "inter", false));
    fs::copy_file(folder_.Path("root.der"), StoreDir("ROOT") + "root.der");
    fs::copy_file(folder_.Path("inter.pem"), StoreDir("CA") + "inter.pem");

    for (const char* alone : {"leaf", "inter", "root"}) {
        ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read(std::string(alone) + ".der"));
        ComPtr<kiv::ICryptoCertificateList> chain;
        ASSERT_TRUE(info->GetChain(chain.Put()));
        std::vector<std::string> expected{"root", "inter", "leaf"};
        // Cuts the list after the certificate being asked about, as a chain holds only it and its
        // issuers: 3 entries for leaf, 2 for inter and 1 for root.
        expected.resize(alone == std::string("leaf") ? 3 : alone == std::string("inter") ? 2 : 1);
        ASSERT_EQ(chain->GetCount(), static_cast<int32_t>(expected.size())) << alone;
        for (uint32_t i = 0; i < expected.size(); ++i) {
            ComPtr<kiv::ICryptoCertificateInfo> element;
            ASSERT_TRUE(chain->GetCertificateInfo(i, element.Put(), nullptr));
            std::vector<uint8_t> der;
            element->GetEncoded(der);
            EXPECT_EQ(der, folder_.Read(expected[i] + ".der")) << alone << " " << i;
        }
        // Past the end the call returns false and the pointer stays null, so there is nothing to
        // release.
        kiv::ICryptoCertificateInfo* none = nullptr;
        EXPECT_FALSE(chain->GetCertificateInfo(static_cast<uint32_t>(expected.size()), &none, nullptr));
        EXPECT_EQ(none, nullptr);
    }
    // A self-signed certificate in no store is its own chain.
    ASSERT_TRUE(folder_.SelfSigned("alone", "/CN=Alone"));
    ComPtr<kiv::ICryptoCertificateInfo> info = Read(folder_.Read("alone.der"));
    ComPtr<kiv::ICryptoCertificateList> chain;
    info->GetChain(chain.Put());
    ASSERT_EQ(chain->GetCount(), 1);
}

// The three stores are listed before any certificate has been added. A store that does not exist
// is no error to the caller, who gets an empty list; only the log tells it apart from an empty
// store.
TEST_F(CryptoExecutorTest, StoresAndTheirCertificates) {
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoCertificateStoreNames> names;
    executor_->GetCertificateStores(names.Put(), &error);
    ASSERT_TRUE(names);
    EXPECT_EQ(error, nullptr);
    std::vector<std::string> listed;
    const char* name = nullptr;
    for (uint32_t i = 0; names->GetName(i, name); ++i) listed.push_back(name);
    EXPECT_EQ(listed, (std::vector<std::string>{"CA", "MY", "ROOT"}));

    ASSERT_TRUE(folder_.SelfSigned("b", "/CN=B"));
    ASSERT_TRUE(folder_.SelfSigned("a", "/CN=A"));
    // B goes into 1.cer and A into 2.pem, so finding B at index 0 shows that the list is not
    // sorted by subject. The two files also differ in encoding.
    fs::copy_file(folder_.Path("b.der"), StoreDir("MY") + "1.cer");
    fs::copy_file(folder_.Path("a.pem"), StoreDir("MY") + "2.pem");
    ComPtr<kiv::ICryptoCertificateList> list;
    executor_->GetCertificates(24, nullptr, "MY", list.Put(), &error);
    ASSERT_EQ(list->GetCount(), 2);
    ComPtr<kiv::ICryptoCertificateInfo> first;
    ASSERT_TRUE(list->GetCertificateInfo(0, first.Put(), &error));
    EXPECT_EQ(Field(first.Get(), false, 1), "B");

    kivtest::LogCapture log;
    executor_->GetCertificates(24, nullptr, "NOPE", list.Put(), &error);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(error, nullptr);
    EXPECT_NE(
        log.All().find("Ошибка создания ресурса: Контекст хранилища сертификатов(NOPE, LOCAL_MACHINE), код ошибки = "
                       "2148081668 (0x80092004)"),
        std::string::npos)
        << log.All();
}

TEST_F(CryptoExecutorTest, AlgorithmInfo) {
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoAlgorithmInfo> info;
    EXPECT_TRUE(executor_->GetAlgorithmInfo(24, nullptr, info.Put(), &error));
    EXPECT_EQ(error, nullptr);
    ASSERT_GT(info->GetCount(), 0);
    bool sawSha256 = false;
    const char* name = nullptr;
    int32_t id = 0, bits = 0;
    uint8_t classCode = 0;
    for (uint32_t i = 0; info->GetAlgorithm(i, name, id, classCode, bits); ++i) {
        if (id == 0x800C) {
            sawSha256 = true;
            EXPECT_STREQ(name, "SHA-256");
            EXPECT_EQ(classCode, 1);
            EXPECT_EQ(bits, 256);
        }
    }
    EXPECT_TRUE(sawSha256);

    // The failure still hands out an object with a count of 0, so a caller may loop over it
    // without a null check and must look at the result or the error to notice the failure.
    EXPECT_FALSE(executor_->GetAlgorithmInfo(99, nullptr, info.Put(), &error));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetCount(), 0);
    EXPECT_EQ(Message(error), "Ошибка инициализации QuorvelCryptContext");
    error->Release();
    // The error pointer was released above but not reset, which does no harm here because this
    // call is not given it.
    EXPECT_FALSE(executor_->GetAlgorithmInfo(99, nullptr, info.Put(), nullptr)) << "a null error out-parameter";
    EXPECT_TRUE(info);
}

// Adds key containers to the fixture, laid out as one directory per container below the provider
// type. The name of the key file decides the kind of key, not its content.
class KeyContainerTest : public CryptoExecutorTest {
protected:
    // A container of type 24 with the key of kind file ("exchange.key" or "signature.key") and,
    // when certificate is set, that certificate.
    void MakeContainer(const std::string& name, const char* keyFile, const std::string& certificate) {
        std::vector<std::string> none;
        ComPtr<kiv::ICryptoKeyStoreNames> names;
        executor_->GetKeyStores(24, nullptr, names.Put(), nullptr);
        const std::string dir = folder_.CryptoDir() + "/containers/24/" + name + "/";
        fs::create_directories(dir);
        // Without a certificate the key comes from k.key, so the test must have made "k"
        // beforehand. With one, key and certificate share a base name and therefore belong
        // together.
        fs::copy_file(folder_.Path(certificate.empty() ? "k.key" : certificate + ".key"), dir + keyFile);
        // Sets the mode outright instead of adding to it, because a key file that others may read
        // is refused and the copy may have brought wider rights along.
        fs::permissions(dir + keyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        if (!certificate.empty()) fs::copy_file(folder_.Path(certificate + ".der"), dir + "certificate.der");
    }
};

TEST_F(KeyContainerTest, ContainerNamesAndNoneAtAll) {
    kiv::IError* error = nullptr;
    // Any non-null address will do, as the pointer is only compared and never followed. Starting
    // from null could not tell "left alone" from "set to null".
    auto* sentinel = reinterpret_cast<kiv::ICryptoKeyStoreNames*>(&error);
    kiv::ICryptoKeyStoreNames* names = sentinel;
    executor_->GetKeyStores(24, nullptr, &names, &error);
    EXPECT_EQ(names, sentinel) << "no containers: untouched";
    EXPECT_EQ(error, nullptr);

    ASSERT_TRUE(folder_.SelfSigned("k", "/CN=K"));
    MakeContainer("b", "exchange.key", "k");
    MakeContainer("a", "signature.key", "");
    ComPtr<kiv::ICryptoKeyStoreNames> listed;
    executor_->GetKeyStores(24, nullptr, listed.Put(), &error);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->GetCount(), 2);
    const char* name = nullptr;
    ASSERT_TRUE(listed->GetName(0, name));
    // "b" was made first, so the names do not come in the order of creation.
    EXPECT_STREQ(name, "a");
    EXPECT_FALSE(listed->GetName(2, name));

    // A provider that cannot be opened is an error, unlike a provider without containers, which
    // gives neither names nor an error.
    executor_->GetKeyStores(99, nullptr, listed.Put(), &error);
    EXPECT_FALSE(listed);
    EXPECT_EQ(Message(error), "Ошибка инициализации QuorvelCryptContext");
    error->Release();
}

// The end of use comes from the extension put into the "dated" certificate. The name depends on
// the key file: an RSA key is RSA_SIGN in signature.key and RSA_KEYX in exchange.key.
TEST_F(KeyContainerTest, KeyInfoNamesTheAlgorithmAndTheEndOfTheKeysUse) {
    ASSERT_TRUE(folder_.SelfSigned("dated", "/CN=Dated", "rsa:2048", {kivtest::kKeyUsageUntil2030}));
    ASSERT_TRUE(folder_.SelfSigned("plain", "/CN=Plain"));
    MakeContainer("sig", "signature.key", "dated");
    MakeContainer("kx", "exchange.key", "plain");

    kivtest::LogCapture log;
    std::string name;
    double validTo = -1;
    kiv::IError* error = nullptr;
    executor_->GetKeyInfo(24, nullptr, "sig", name, validTo, &error);
    EXPECT_EQ(error, nullptr) << Message(error);
    EXPECT_EQ(name, "RSA_SIGN");
    // 2030-01-01 is day 21915 of Unix time, and 21915 + 25569 = 47484; noon adds the half.
    EXPECT_DOUBLE_EQ(validTo, 47484.5);  // 2030-01-01 12:00 UTC
    EXPECT_EQ(log.Count(), 0u) << "a signature-only key is found without a line: " << log.All();

    // The answer can be partial: a certificate that gives no end of use yields an error and a date
    // of 0, but the algorithm name is filled in all the same. An error therefore does not mean
    // that name is unset.
    executor_->GetKeyInfo(24, nullptr, "kx", name, validTo, &error);
    EXPECT_EQ(name, "RSA_KEYX");
    EXPECT_EQ(validTo, 0);
    EXPECT_EQ(Message(error),
              "Ошибка определения срока действия закрытого ключа для QuorvelCryptContext(24,,kx), код "
              "ошибки = 2148073482 (0x8009000a)");
    error->Release();
    error = nullptr;

    // Here the container itself cannot be opened, so the call fails before it reaches the name and
    // leaves it alone.
    name = "untouched";
    executor_->GetKeyInfo(24, nullptr, "none", name, validTo, &error);
    EXPECT_EQ(Message(error), "Ошибка инициализации QuorvelCryptContext(24,,none)");
    EXPECT_EQ(name, "untouched");
    error->Release();
}

TEST_F(KeyContainerTest, KeyCertificate) {
    ASSERT_TRUE(folder_.SelfSigned("k", "/CN=Key holder"));
    MakeContainer("with", "exchange.key", "k");
    MakeContainer("without", "signature.key", "");
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoCertificateInfo> info;
    executor_->GetKeyCertificate(24, nullptr, "with", info.Put(), &error);
    ASSERT_TRUE(info);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(Field(info.Get(), false, 1), "Key holder");

    // A container without a certificate gives null and an error. This differs from
    // GetCertificateInfo, which hands out an object even for unusable bytes, so callers of this
    // method need the null check.
    executor_->GetKeyCertificate(24, nullptr, "without", info.Put(), &error);
    EXPECT_FALSE(info);
    EXPECT_EQ(Message(error),
              "Ошибка получения контента сертификата закрытого ключа, код ошибки = 2148081668 (0x80092004)");
    error->Release();
    error = nullptr;

    // A key file others may read is refused like a missing key, with a line saying why.
    const std::string key = folder_.CryptoDir() + "/containers/24/with/exchange.key";
    // The owner can still read the file; only the added right for others makes the difference.
    fs::permissions(key, fs::perms::owner_read | fs::perms::others_read, fs::perm_options::replace);
    kivtest::LogCapture log;
    executor_->GetKeyCertificate(24, nullptr, "with", info.Put(), &error);
    EXPECT_FALSE(info);
    // The caller learns just that the key could not be set up. The file name and the error code
    // appear in the log alone, so the checks below look there.
    EXPECT_EQ(Message(error), "Ошибка инициализации ключа для QuorvelCryptContext(24,,with)");
    EXPECT_NE(log.All().find("exchange.key"), std::string::npos) << log.All();
    EXPECT_NE(log.All().find("Ошибка получения типа ключа для QuorvelCryptContext(24,,with), код ошибки = 2148073494 "
                             "(0x80090016)"),
              std::string::npos)
        << log.All();
    error->Release();
}

// The bytes must be exactly one certificate: half of one fails, and so does a whole one followed
// by a single zero byte. {0x30, 0x00} is well-formed DER, an empty sequence, but has none of a
// certificate's fields.
TEST_F(CryptoExecutorTest, BytesThatHoldNoCertificate) {
    ASSERT_TRUE(folder_.SelfSigned("c", "/CN=C"));
    std::vector<uint8_t> der = folder_.Read("c.der");
    std::vector<uint8_t> truncated(der.begin(), der.begin() + der.size() / 2);
    std::vector<uint8_t> trailing = der;
    trailing.push_back(0);
    const std::vector<std::vector<uint8_t>> cases = {
        {'g', 'a', 'r', 'b', 'a', 'g', 'e'}, truncated, trailing, {}, {0x30, 0x00}};
    for (const std::vector<uint8_t>& bytes : cases) {
        kiv::IError* error = nullptr;
        ComPtr<kiv::ICryptoCertificateInfo> info = Read(bytes, &error);
        ASSERT_TRUE(info) << "handed out in every case";
        EXPECT_EQ(Message(error), "Не инициализирован контекст сертификата");
        // EXPECT_EQ does not stop the test, so error may still be null here if the check above
        // failed.
        if (error) error->Release();
        std::vector<uint8_t> encoded{1};
        EXPECT_FALSE(info->GetEncoded(encoded));
    }
    ComPtr<kiv::ICryptoCertificateInfo> info;
    // The size is a signed 32-bit number, so a negative one can reach the call. It must be handled
    // without reading from the null data pointer, and an object is handed out as in the cases
    // above.
    executor_->GetCertificateInfo(24, nullptr, nullptr, -5, info.Put(), nullptr);
    EXPECT_TRUE(info) << "a negative size and a null error out-parameter";
}

}  // namespace
}  // namespace kivnet
