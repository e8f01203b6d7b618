/*
 * Signs data with CryptoExecutor, verifies the result with it, and checks both against OpenSSL,
 * used as a library and as a command-line tool. The fixture generates certificates in its own
 * folder, copies them into the MY, CA and ROOT stores, and names the signing module through the
 * KIV_CADES_MODULE environment variable. A typical test installs a signer, passes its thumbprint
 * to Sign, then gives the bytes to Verify and compares the error text, which both helpers take
 * from the returned error object. The variable belongs to the whole process, so tests that share a
 * process must run one after another. The table tests need neither stores nor module.
 */
#include "kivnet/crypto/CadesOperations.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/OpenSslTool.h"
#include "../../support/TestPaths.h"
#include "CryptoTestSupport.h"
#include "TimestampServer.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/CryptoResults.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

namespace fs = std::filesystem;
using kiv::ComPtr;
using Bytes = std::vector<uint8_t>;

// Has to be an absolute path: a bare library name is refused, as the missing-module test shows.
const std::string kModule = kivtest::ProgramDir() + "/libkivcades.so";
// A module that loads but lacks some exports, so that the failure comes at the function lookup and
// not at the load.
const std::string kPartialModule = kivtest::BuildDir() + "/tests/libkivcades_partial.so";
// Cyrillic text, so its size in bytes is larger than its number of characters; every length passed
// to the executor is the byte count.
const std::string kData = "Данные для подписи: договор № 17";

// The separator goes before each byte but the first, so none trails: {0x0A, 0xFF} with ":" and
// upper gives "0A:FF".
std::string Hex(const Bytes& bytes, const char* separator, bool upper) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", bytes[i]);
        if (i) out += separator;
        out += pair;
    }
    return out;
}

// A thumbprint is this digest taken over the whole DER certificate, not over its key.
Bytes Sha1(const Bytes& der) {
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(der.data(), der.size(), digest.data());
    return digest;
}

// Three bytes become four characters, rounded up: 4 bytes give 4 * ((4 + 2) / 3) = 8.
// EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator, and it
// puts no line breaks in the text.
std::string Base64(const Bytes& der) {
    std::string text(4 * ((der.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der.data(), static_cast<int>(der.size()));
    return text;
}

// Current time as a count of days in UTC with the time of day as the fraction: Unix time 0 gives
// 25569.0, and noon on the next day gives 25570.5. Times reported by the executor are compared in
// this unit.
double NowDate() { return static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0; }

// Owns one parsed CMS message and frees it at the end of the scope. The pointer is null when the
// bytes do not parse, and the other methods need it non-null. Do not copy an instance, since each
// copy would free the same message.
struct Cms {
    CMS_ContentInfo* cms = nullptr;
    explicit Cms(const Bytes& der) {
        // d2i moves the pointer it is given past the bytes it has read, so it gets a local one.
        const unsigned char* p = der.data();
        cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
    }
    ~Cms() { CMS_ContentInfo_free(cms); }
    // The first signer, borrowed from the message: it must not be freed and is valid as long as
    // this object lives.
    CMS_SignerInfo* Signer() const { return sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0); }
    int Certificates() const {
        // The get1 call returns a new stack with its own references, or null when the message has
        // no certificates. The count is therefore taken first, then the stack and its references
        // are released; freeing a null stack does nothing.
        STACK_OF(X509)* certs = CMS_get1_certs(cms);
        const int n = certs ? sk_X509_num(certs) : 0;
        sk_X509_pop_free(certs, X509_free);
        return n;
    }
    // The search starts from the beginning with -1 and returns an index, so 0 is a hit and a
    // negative value means the attribute is absent.
    bool SignedHas(int nid) const { return CMS_signed_get_attr_by_NID(Signer(), nid, -1) >= 0; }
    bool UnsignedHas(int nid) const { return CMS_unsigned_get_attr_by_NID(Signer(), nid, -1) >= 0; }
};

// GoogleTest builds a new fixture object for each test, so certificates installed by one test come
// from that object's own folder and executor.
class CadesOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivtest::UseHostManagers();
        // Replaces any value inherited from the environment. The missing-module test changes the
        // variable between calls and expects the next call to follow it.
        setenv("KIV_CADES_MODULE", kModule.c_str(), 1);
        ComPtr<kiv::ICryptoCertificateStoreNames> names;
        // Install copies files and does not create folders, so the stores have to exist before a
        // test installs anything.
        executor_->GetCertificateStores(names.Put(), nullptr);  // makes MY, CA and ROOT
    }
    // Keeps a path set by one test, such as the nonexistent one, from reaching the tests that run
    // after it in the same process.
    void TearDown() override { unsetenv("KIV_CADES_MODULE"); }

    std::string StoreDir(const char* store) { return folder_.CryptoDir() + "/stores/" + store + "/"; }
    // The certificate (and its key, private) into a store.
    void Install(const std::string& name, const char* store, bool withKey) {
        // Without the overwrite option copy_file throws when the target exists, so a name could be
        // installed in a store just once.
        fs::copy_file(folder_.Path(name + ".der"), StoreDir(store) + name + ".der",
                      fs::copy_options::overwrite_existing);
        if (withKey) {
            fs::copy_file(folder_.Path(name + ".key"), StoreDir(store) + name + ".key",
                          fs::copy_options::overwrite_existing);
            // Set after the copy, because copy_file gives the new file the permissions of its
            // source.
            chmod((StoreDir(store) + name + ".key").c_str(), 0600);
        }
    }
    // A self-signed signer in MY (with its key) and ROOT; its thumbprint.
    std::string Signer(const std::string& name, const std::string& keyAlgorithm = "rsa:2048") {
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that returns one. The certificate is its own issuer, so the copy
        // in ROOT is what lets its chain be built.
        EXPECT_TRUE(folder_.SelfSigned(name, "/CN=" + name, keyAlgorithm));
        Install(name, "MY", true);
        Install(name, "ROOT", false);
        return Hex(Sha1(folder_.Read(name + ".der")), "", true);
    }
    // A time-stamp service whose certificate the ROOT store trusts.
    std::unique_ptr<kivtest::TimestampServer> StartTsa() {
        // Time-stamp verification requires the service's certificate to carry this usage, and to
        // carry it as critical.
        EXPECT_TRUE(folder_.SelfSigned("tsa", "/CN=TSA", "rsa:2048", {"extendedKeyUsage=critical,timeStamping"}));
        // The key stays out of the stores: the server reads it straight from the test folder.
        Install("tsa", "ROOT", false);
        auto server = std::make_unique<kivtest::TimestampServer>(folder_.Path("tsa.pem"), folder_.Path("tsa.key"));
        EXPECT_TRUE(server->Ready());
        return server;
    }

    bool Sign(int32_t type, bool detached, const std::string& thumbprint, Bytes& signature, std::string& message,
              const kiv::TCryptoUrlAuth& service = {}, const kiv::TCryptoUrlAuth& proxy = {},
              const std::string& data = kData) {
        kiv::IError* error = nullptr;
        const bool ok = executor_->CadesSign(type, detached, thumbprint.c_str(), &service, &proxy, data.data(),
                                             static_cast<int32_t>(data.size()), signature, &error);
        message = error ? error->GetMessage() : "<none>";
        // The error comes back through a raw pointer with a reference that belongs to the caller,
        // so it is released once its text has been copied.
        if (error) error->Release();
        return ok;
    }
    // The content is passed for attached signatures too, where the message carries its own copy. A
    // test may reuse an info that still holds an earlier result: after a failed check it is
    // expected to be empty.
    bool Verify(int32_t type, bool detached, const Bytes& signature, ComPtr<kiv::ICryptoVerifyCadesInfo>& info,
                std::string& message, const std::string& content = kData) {
        kiv::IError* error = nullptr;
        const bool ok =
            executor_->CadesVerify(type, detached, content.data(), static_cast<int32_t>(content.size()),
                                   signature.data(), static_cast<int32_t>(signature.size()), info.Put(), &error);
        message = error ? error->GetMessage() : "<none>";
        if (error) error->Release();
        return ok;
    }

    // Declared before the executor and so destroyed after it: the executor is released while the
    // folder object still exists.
    kivtest::OpenSslFolder folder_;
    ComPtr<kiv::ICryptoExecutor> executor_ = ComPtr<kiv::ICryptoExecutor>::Attach(NewResult<CryptoExecutor>());
};

TEST(CadesTablesTest, TypeCodesHashesAndStatusTexts) {
    // Types 0, 1 and 2 have their own codes; values outside that range, here -1 and 100, get the
    // same code as type 2.
    const std::pair<int32_t, uint32_t> codes[] = {{0, 1}, {1, 5}, {2, 0x5D}, {-1, 0x5D}, {100, 0x5D}};
    for (const auto& [type, code] : codes) EXPECT_EQ(CadesTypeCode(type), code) << type;
    // A key algorithm without an entry gives null, not an empty string. EXPECT_STREQ treats two
    // null pointers as equal and a null and "" as different.
    const std::pair<const char*, const char*> hashes[] = {{"1.2.643.2.2.19", "1.2.643.2.2.9"},
                                                          {"1.2.643.7.1.1.1.1", "1.2.643.7.1.1.2.2"},
                                                          {"1.2.643.7.1.1.1.2", "1.2.643.7.1.1.2.3"},
                                                          {"1.2.840.113549.1.1.1", nullptr},
                                                          {"", nullptr}};
    for (const auto& [key, hash] : hashes) EXPECT_STREQ(CadesHashOid(key), hash) << key;
    // Status 0 has an empty text, and 10 to 12 give a constant's name instead of a sentence. 14
    // and the largest 32-bit value share the general text, which stands for codes without a text
    // of their own.
    const std::pair<uint32_t, const char*> texts[] = {
        {0, ""},
        {1, "Отсутствуют или имеют неправильный формат атрибуты со ссылками и значениями доказательств подлинности"},
        {2, "Сертификат, на ключе которого было подписано сообщение, не найден"},
        {3, "В сообщении не найден действительный штамп времени на подпись"},
        {4,
         "Значения ссылок на доказательства подлинности и сами доказательства, вложенные в сообщение, не "
         "соответствуют друг другу"},
        {5, "Не удалось построить цепочку для сертификата, на ключе которого подписано сообщение"},
        {6, "Ошибка проверки конечного сертификата на отзыв"},
        {7, "Ошибка проверки сертификата цепочки на отзыв"},
        {8, "Сообщение содержит неверную подпись"},
        {9, "В сообщении не найден действительный штамп времени на доказательства подлинности подписи"},
        {10, "CADES_VERIFY_BAD_POLICY"},
        {11, "CADES_VERIFY_UNSUPPORTED_ATTRIBUTE"},
        {12, "CADES_VERIFY_FAILED_POLICY"},
        {13,
         "Значение подписанного атрибута content-type не совпадает со значением, указанным в поле "
         "encapContentInfo.eContentType"},
        {14, "Ошибка проверки подписи"},
        {0xFFFFFFFFu, "Ошибка проверки подписи"},
    };
    for (const auto& [status, text] : texts) EXPECT_EQ(CadesVerifyStatusText(status).View(), text) << status;
}

TEST(CadesTablesTest, ThumbprintDigitsInPairs) {
    // Characters that are not hex digits are skipped first and the remaining digits are then
    // paired, so "g1h2" gives 0x12. A last digit without a partner is dropped: "0aF" gives just
    // 0x0A.
    const std::pair<const char*, Bytes> cases[] = {
        {"0aFf", {0x0A, 0xFF}},
        {"0a ff", {0x0A, 0xFF}},
        {"0A:FF", {0x0A, 0xFF}},
        {"0-a-f-f", {0x0A, 0xFF}},
        {"0aF", {0x0A}},
        {"g1h2", {0x12}},
        {"", {}},
        {"zz", {}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(ThumbprintBytes(text), bytes) << text;
    EXPECT_TRUE(ThumbprintBytes(nullptr).empty());
}

TEST_F(CadesOperationsTest, ThumbprintFormsFindTheSameCertificate) {
    Signer("first");
    Signer("second");
    const Bytes der = folder_.Read("second.der");
    const Bytes digest = Sha1(der);
    // The wanted certificate is the second one, so returning the first entry regardless of its
    // hash would fail.
    std::vector<Bytes> store{folder_.Read("first.der"), der};
    // The last form has 41 digits; the odd one is dropped and the 20 bytes of the digest remain.
    for (const std::string& form : {Hex(digest, "", true), Hex(digest, "", false), Hex(digest, " ", true),
                                    Hex(digest, ":", false), Hex(digest, ":", true) + "A"}) {
        const Bytes* found = FindCertificateBySha1Hex(store, form.c_str());
        ASSERT_NE(found, nullptr) << form;
        EXPECT_EQ(*found, der) << form;
    }
    EXPECT_EQ(FindCertificateBySha1Hex(store, ""), nullptr);
    // Cutting off the first two digits leaves 19 bytes. Part of a thumbprint must not match, and
    // neither must an empty one.
    EXPECT_EQ(FindCertificateBySha1Hex(store, Hex(digest, "", true).substr(2).c_str()), nullptr);
}

TEST_F(CadesOperationsTest, BesAttachedAndDetachedVerifyWithOpenssl) {
    // The "ec:ec.param" algorithm below reads this file, so it has to be written before the loop
    // creates its signers.
    ASSERT_TRUE(folder_.Run({"ecparam", "-name", "prime256v1", "-out", "ec.param"}));
    const std::pair<const char*, const char*> keys[] = {{"rsa", "rsa:2048"}, {"ec", "ec:ec.param"}};
    for (const auto& [name, algorithm] : keys) {
        const std::string thumbprint = Signer(name, algorithm);
        for (bool detached : {false, true}) {
            SCOPED_TRACE(std::string(name) + (detached ? " detached" : " attached"));
            Bytes signature;
            std::string message;
            ASSERT_TRUE(Sign(0, detached, thumbprint, signature, message)) << message;
            Cms cms(signature);
            ASSERT_NE(cms.cms, nullptr);
            EXPECT_EQ(CMS_is_detached(cms.cms), detached ? 1 : 0);
            EXPECT_EQ(cms.Certificates(), 1);  // the signing certificate, once
            // The signing-certificate attribute is what CAdES-BES adds to an ordinary CMS
            // signature: it binds the signer's certificate into the signed data.
            for (int nid : {NID_pkcs9_contentType, NID_pkcs9_messageDigest, NID_pkcs9_signingTime,
                            NID_id_smime_aa_signingCertificateV2})
                EXPECT_TRUE(cms.SignedHas(nid)) << nid;
            EXPECT_FALSE(cms.UnsignedHas(NID_id_smime_aa_timeStampToken));

            folder_.Write("data.bin", kData);
            folder_.Write("signature.p7s", std::string(signature.begin(), signature.end()));
            // The self-signed certificate serves as the CA file, so no store is involved in this
            // check. The -binary option keeps OpenSSL from converting line ends, which would
            // change the digest.
            std::vector<std::string> args{"cms",     "-verify", "-inform",
                                          "DER",     "-in",     "signature.p7s",
                                          "-binary", "-CAfile", std::string(name) + ".pem",
                                          "-out",    "out.bin"};
            // A detached message has no content inside, so OpenSSL must be given it. In both cases
            // it writes the verified content to out.bin, which is why one comparison covers them.
            if (detached) args.insert(args.end(), {"-content", "data.bin"});
            ASSERT_TRUE(folder_.Run(args));
            const Bytes out = folder_.Read("out.bin");
            EXPECT_EQ(std::string(out.begin(), out.end()), kData);

            ComPtr<kiv::ICryptoVerifyCadesInfo> info;
            ASSERT_TRUE(Verify(0, detached, signature, info, message)) << message;
            std::string certificate;
            EXPECT_TRUE(info->GetSignerCertificate(certificate));
            EXPECT_EQ(certificate, Base64(folder_.Read(std::string(name) + ".der")));
            double signingTime = 0;
            EXPECT_TRUE(info->GetSigningTime(signingTime));
            // The tolerance is 120 seconds expressed in days, about 0.0014.
            EXPECT_NEAR(signingTime, NowDate(), 120.0 / 86400);
            double stamped = -1;
            EXPECT_FALSE(info->GetTimeStampTime(stamped));
        }
    }
}

TEST_F(CadesOperationsTest, GostSignatureWithTheGostHashWhenTheEngineLoads) {
    // Creating the key doubles as the probe for the engine: if the command fails, the test is
    // skipped rather than failed.
    if (!folder_.Run(
            {"genpkey", "-engine", "gost", "-algorithm", "gost2012_256", "-pkeyopt", "paramset:A", "-out", "gost.key"}))
        GTEST_SKIP() << "the GOST engine is not installed";
    ASSERT_TRUE(folder_.Run({"req", "-engine", "gost", "-x509", "-key", "gost.key", "-subj", "/CN=ГОСТ", "-utf8",
                             "-days", "3", "-out", "gost.pem"}));
    ASSERT_TRUE(folder_.Run({"x509", "-in", "gost.pem", "-outform", "DER", "-out", "gost.der"}));
    Install("gost", "MY", true);
    Install("gost", "ROOT", false);
    Bytes signature;
    std::string message;
    ASSERT_TRUE(Sign(0, false, Hex(Sha1(folder_.Read("gost.der")), "", true), signature, message)) << message;
    Cms cms(signature);
    X509_ALGOR* digest = nullptr;
    // Asks for the digest algorithm alone. The result is borrowed from the message, so cms must
    // stay alive while it is used.
    CMS_SignerInfo_get0_algs(cms.Signer(), nullptr, nullptr, &digest, nullptr);
    ASSERT_NE(digest, nullptr);
    char oid[64];
    // The final 1 asks for the dotted number even when OpenSSL has a name for the algorithm. The
    // expected value is the hash that the table test pairs with key algorithm 1.2.643.7.1.1.1.1.
    OBJ_obj2txt(oid, sizeof oid, digest->algorithm, 1);
    EXPECT_STREQ(oid, "1.2.643.7.1.1.2.2");
    folder_.Write("signature.p7s", std::string(signature.begin(), signature.end()));
    EXPECT_TRUE(folder_.Run({"cms", "-engine", "gost", "-verify", "-inform", "DER", "-in", "signature.p7s", "-binary",
                             "-CAfile", "gost.pem", "-out", "out.bin"}));
    ComPtr<kiv::ICryptoVerifyCadesInfo> info;
    EXPECT_TRUE(Verify(0, false, signature, info, message)) << message;
}

TEST_F(CadesOperationsTest, NoCertificateGivesItsTextAndLeavesTheSignature) {
    // Puts a certificate into MY, so the lookup fails for want of a match and not because the
    // store is empty. The second case has the length of a real thumbprint, 40 digits.
    Signer("rsa");
    const std::pair<std::string, const char*> cases[] = {
        {"", "Заданный сертификат не найден в хранилище личных сертификатов"},
        {std::string(40, 'A'), "Заданный сертификат не найден в хранилище личных сертификатов"},
    };
    for (const auto& [thumbprint, text] : cases) {
        // Recognisable bytes that a failed call must leave as they are.
        Bytes signature{1, 2, 3};
        std::string message;
        EXPECT_FALSE(Sign(0, false, thumbprint, signature, message));
        EXPECT_EQ(message, text) << thumbprint;
        EXPECT_EQ(signature, (Bytes{1, 2, 3}));
    }
}

TEST_F(CadesOperationsTest, NullRecordsAreNotGivenAndNullErrorIsFine) {
    const std::string thumbprint = Signer("rsa");
    Bytes signature;
    // Called directly because the Sign helper always passes records and an error slot. Type 1
    // needs a time-stamp service, so null records make it fail, and the null error slot must be
    // accepted on that failing path.
    EXPECT_TRUE(executor_->CadesSign(1, false, thumbprint.c_str(), nullptr, nullptr, kData.data(),
                                     static_cast<int32_t>(kData.size()), signature, nullptr) == false);
    EXPECT_TRUE(signature.empty());  // a type that needs a service fails without one
    // The same null arguments are enough for type 0, which needs no service.
    EXPECT_TRUE(executor_->CadesSign(0, false, thumbprint.c_str(), nullptr, nullptr, kData.data(),
                                     static_cast<int32_t>(kData.size()), signature, nullptr));
    EXPECT_FALSE(signature.empty());
}

TEST_F(CadesOperationsTest, TypeZeroContactsNoService) {
    const std::string thumbprint = Signer("rsa");
    auto tsa = StartTsa();
    // Both the service and the proxy lead to the test server, so a request by either way would
    // leave an entry in Heads.
    const kiv::TCryptoUrlAuth service{tsa->Url(), 1, "user", "secret"};
    const kiv::TCryptoUrlAuth proxy{tsa->Url(), 1, "user", "secret"};
    Bytes signature;
    std::string message;
    ASSERT_TRUE(Sign(0, false, thumbprint, signature, message, service, proxy)) << message;
    EXPECT_TRUE(tsa->Heads().empty());
    EXPECT_FALSE(Cms(signature).UnsignedHas(NID_id_smime_aa_timeStampToken));
}

TEST_F(CadesOperationsTest, CadesTCarriesTheTokenAndVerifies) {
    const std::string thumbprint = Signer("rsa");
    auto tsa = StartTsa();
    const time_t before = std::time(nullptr);
    for (bool detached : {false, true}) {
        Bytes signature;
        std::string message;
        // The user name is empty but a password is given: the name alone decides whether
        // credentials are sent, as the header check at the end confirms.
        ASSERT_TRUE(Sign(1, detached, thumbprint, signature, message, {tsa->Url(), 0, "", "unused"})) << message;
        EXPECT_TRUE(Cms(signature).UnsignedHas(NID_id_smime_aa_timeStampToken));
        ComPtr<kiv::ICryptoVerifyCadesInfo> info;
        ASSERT_TRUE(Verify(1, detached, signature, info, message)) << message;
        double stamped = 0;
        EXPECT_TRUE(info->GetTimeStampTime(stamped));
        EXPECT_NEAR(stamped, static_cast<double>(before) / 86400.0 + 25569.0, 120.0 / 86400);
        // A BES signature checked as CAdES-T has no time-stamp.
        Bytes bes;
        ASSERT_TRUE(Sign(0, detached, thumbprint, bes, message)) << message;
        EXPECT_FALSE(Verify(1, detached, bes, info, message));
        EXPECT_EQ(message, "В сообщении не найден действительный штамп времени на подпись");
        // The info held the result of the successful check just above, so this also shows that a
        // failed check clears it.
        EXPECT_FALSE(info);
    }
    // An address with an empty user name sends no authentication.
    const std::vector<std::string> heads = tsa->Heads();
    // One request for each of the two type 1 signatures; the BES signatures and all the
    // verifications made none.
    ASSERT_EQ(heads.size(), 2u);
    for (const std::string& head : heads) {
        // Searching backwards from position 0 can match just at the start, so this tests a prefix.
        // Without a proxy the request line has the path alone.
        EXPECT_EQ(head.rfind("POST /tsa HTTP/1.1", 0), 0u) << head;
        EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
        EXPECT_NE(head.find("Content-Type: application/timestamp-query"), std::string::npos) << head;
    }
}

TEST_F(CadesOperationsTest, ServiceAndProxyCredentialsGoAsBasic) {
    const std::string thumbprint = Signer("rsa");
    auto tsa = StartTsa();
    // The proxy is the test service itself: it answers the absolute address it is asked for.
    const kiv::TCryptoUrlAuth service{"http://tsa.example.invalid/stamp", 1, "служба", "пароль:1"};
    const kiv::TCryptoUrlAuth proxy{tsa->Url(), 1, "прокси", "секрет"};
    Bytes signature;
    std::string message;
    ASSERT_TRUE(Sign(1, false, thumbprint, signature, message, service, proxy)) << message;
    const std::vector<std::string> heads = tsa->Heads();
    ASSERT_EQ(heads.size(), 1u);
    // Name and password are joined by a colon and encoded as UTF-8 bytes. The password's own colon
    // needs no escape, because the first colon ends the name.
    const auto basic = [](const std::string& credentials) {
        return "Basic " + Base64(Bytes(credentials.begin(), credentials.end()));
    };
    EXPECT_EQ(heads[0].rfind("POST http://tsa.example.invalid/stamp HTTP/1.1", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("Proxy-Authorization: " + basic("прокси:секрет")), std::string::npos) << heads[0];
    // The leading line break ties the match to a header of its own, since Proxy-Authorization ends
    // in the same word.
    EXPECT_NE(heads[0].find("\r\nAuthorization: " + basic("служба:пароль:1")), std::string::npos) << heads[0];
}

TEST_F(CadesOperationsTest, XLongCarriesValuesOrFailsWithoutRevocationList) {
    // The signer is issued by a separate CA, so its revocation status depends on a list from that
    // CA. The test first signs without the list and expects failure, then adds it.
    ASSERT_TRUE(folder_.SelfSigned("ca", "/CN=Root CA"));
    ASSERT_TRUE(folder_.Issued("signer", "/CN=Signer", "ca", false));
    Install("ca", "ROOT", false);
    Install("signer", "MY", true);
    const std::string thumbprint = Hex(Sha1(folder_.Read("signer.der")), "", true);
    auto tsa = StartTsa();
    const kiv::TCryptoUrlAuth service{tsa->Url(), 0, "", ""};

    Bytes signature{9};
    std::string message;
    EXPECT_FALSE(Sign(2, false, thumbprint, signature, message, service));
    // Just the fixed start of the text is compared, which leaves the error code open.
    EXPECT_EQ(message.rfind("Ошибка подписи данных, код ошибки = ", 0), 0u) << message;
    EXPECT_EQ(signature, Bytes{9});

    // The least configuration with which "openssl ca" can issue a list. The empty index means that
    // nothing is revoked, and 30 days keep the list current during the test.
    folder_.Write("ca.cnf",
                  "[ca]\ndefault_ca = c\n[c]\ndatabase = index.txt\ndefault_md = sha256\n"
                  "default_crl_days = 30\n");
    folder_.Write("index.txt", "");
    ASSERT_TRUE(folder_.Run(
        {"ca", "-config", "ca.cnf", "-gencrl", "-keyfile", "ca.key", "-cert", "ca.pem", "-out", "ca.crl.pem"}));
    // This file is the one difference between the failed call above and the successful one below.
    fs::copy_file(folder_.Path("ca.crl.pem"), StoreDir("CA") + "ca.crl");
    ASSERT_TRUE(Sign(2, false, thumbprint, signature, message, service)) << message;
    Cms cms(signature);
    // The full set of a long-term signature: a stamp on the signature, references to certificates
    // and revocation data, the values themselves, and a second stamp that covers the references.
    for (int nid :
         {NID_id_smime_aa_timeStampToken, NID_id_smime_aa_ets_CertificateRefs, NID_id_smime_aa_ets_RevocationRefs,
          NID_id_smime_aa_ets_certValues, NID_id_smime_aa_ets_revocationValues, NID_id_smime_aa_ets_escTimeStamp})
        EXPECT_TRUE(cms.UnsignedHas(nid)) << nid;

    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoSignatureInfo> read;
    ASSERT_TRUE(
        executor_->GetSignatureInfo(signature.data(), static_cast<int32_t>(signature.size()), read.Put(), &error));
    ComPtr<kiv::ICryptoSignerList> signers;
    ASSERT_TRUE(read->GetSigners(signers.Put()));
    ComPtr<kiv::ICryptoSignerInfo> signer;
    ASSERT_TRUE(signers->GetSigner(0, signer.Put()));
    Bytes certificate;
    EXPECT_TRUE(signer->GetCertificate(certificate));
    // This interface returns the certificate as raw DER, while the verification info gives it as
    // Base64.
    EXPECT_EQ(certificate, folder_.Read("signer.der"));

    ComPtr<kiv::ICryptoVerifyCadesInfo> info;
    EXPECT_TRUE(Verify(2, false, signature, info, message)) << message;
    double stamped = 0;
    EXPECT_TRUE(info->GetTimeStampTime(stamped));

    // Certificate values that are not those the references name.
    {
        const Bytes other = folder_.Read("tsa.der");
        // A hand-made DER sequence around one certificate: 0x30 is the sequence tag and 0x82
        // announces two length bytes, high byte first. A certificate of 800 bytes (0x0320) gives
        // 0x03, 0x20.
        Bytes values{0x30, 0x82, static_cast<uint8_t>(other.size() >> 8), static_cast<uint8_t>(other.size())};
        values.insert(values.end(), other.begin(), other.end());
        CMS_SignerInfo* si = cms.Signer();
        // Unsigned attributes are not covered by the signer's signature, so swapping one leaves
        // that signature valid, and the mismatch with the references is what must be reported.
        // Deleting detaches the attribute and hands it to the caller, who frees it.
        X509_ATTRIBUTE_free(
            CMS_unsigned_delete_attr(si, CMS_unsigned_get_attr_by_NID(si, NID_id_smime_aa_ets_certValues, -1)));
        ASSERT_TRUE(CMS_unsigned_add1_attr_by_NID(si, NID_id_smime_aa_ets_certValues, V_ASN1_SEQUENCE, values.data(),
                                                  static_cast<int>(values.size())));
        unsigned char* der = nullptr;
        // With a null output pointer OpenSSL allocates the buffer itself, so it is copied and then
        // given back with OPENSSL_free.
        const int n = i2d_CMS_ContentInfo(cms.cms, &der);
        const Bytes tampered(der, der + n);
        OPENSSL_free(der);
        EXPECT_FALSE(Verify(2, false, tampered, info, message));
        EXPECT_EQ(message, CadesVerifyStatusText(4).View());
    }
    // A CAdES-T signature checked as X Long lacks the references and values.
    Bytes t;
    ASSERT_TRUE(Sign(1, false, thumbprint, t, message, service)) << message;
    EXPECT_FALSE(Verify(2, false, t, info, message));
    EXPECT_EQ(message, CadesVerifyStatusText(1).View());
}

TEST_F(CadesOperationsTest, VerifiesOpensslSignaturesAndReportsStatuses) {
    Signer("rsa");
    folder_.Write("data.bin", kData);
    // With -nodetach the content is embedded; the second command omits the option and gives a
    // detached signature. Neither passes -cades, so type 0 verification must accept a message
    // without the signing-certificate attribute.
    ASSERT_TRUE(folder_.Run({"cms", "-sign", "-binary", "-nodetach", "-in", "data.bin", "-signer", "rsa.pem", "-inkey",
                             "rsa.key", "-outform", "DER", "-out", "attached.p7s"}));
    ASSERT_TRUE(folder_.Run({"cms", "-sign", "-binary", "-in", "data.bin", "-signer", "rsa.pem", "-inkey", "rsa.key",
                             "-outform", "DER", "-out", "detached.p7s"}));
    ComPtr<kiv::ICryptoVerifyCadesInfo> info;
    std::string message;
    ASSERT_TRUE(Verify(0, false, folder_.Read("attached.p7s"), info, message)) << message;
    std::string certificate;
    EXPECT_TRUE(info->GetSignerCertificate(certificate));
    EXPECT_EQ(certificate, Base64(folder_.Read("rsa.der")));
    double signingTime = 0;
    EXPECT_TRUE(info->GetSigningTime(signingTime));
    EXPECT_NEAR(signingTime, NowDate(), 120.0 / 86400);

    // The signature is intact but the content differs from what was signed, so the digest does not
    // match.
    EXPECT_FALSE(Verify(0, true, folder_.Read("detached.p7s"), info, message, "другое содержание"));
    EXPECT_EQ(message, "Сообщение содержит неверную подпись");
    EXPECT_FALSE(info);

    // A signer neither in the message nor in the stores.
    ASSERT_TRUE(folder_.SelfSigned("stranger", "/CN=Stranger"));
    // The stranger is never installed in a store, and -nocerts leaves its certificate out of the
    // message, so there is nowhere to find it.
    ASSERT_TRUE(folder_.Run({"cms", "-sign", "-binary", "-nodetach", "-nocerts", "-in", "data.bin", "-signer",
                             "stranger.pem", "-inkey", "stranger.key", "-outform", "DER", "-out", "stranger.p7s"}));
    EXPECT_FALSE(Verify(0, false, folder_.Read("stranger.p7s"), info, message));
    EXPECT_EQ(message, "Сертификат, на ключе которого было подписано сообщение, не найден");
    // The same signer with its certificate in the message, but no chain to ROOT.
    ASSERT_TRUE(folder_.Run({"cms", "-sign", "-binary", "-nodetach", "-in", "data.bin", "-signer", "stranger.pem",
                             "-inkey", "stranger.key", "-outform", "DER", "-out", "stranger2.p7s"}));
    EXPECT_FALSE(Verify(0, false, folder_.Read("stranger2.p7s"), info, message));
    EXPECT_EQ(message, "Не удалось построить цепочку для сертификата, на ключе которого подписано сообщение");
    EXPECT_FALSE(info);
}

TEST_F(CadesOperationsTest, ContentTypeMismatchGivesItsStatus) {
    Signer("rsa");
    FILE* f = std::fopen(folder_.Path("rsa.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen(folder_.Path("rsa.key").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    BIO* in = BIO_new_mem_buf(kData.data(), static_cast<int>(kData.size()));
    // Without the partial flag CMS_sign finishes the signature at once, and without the detached
    // flag it embeds the content. The signed attributes are thus fixed before the type is changed
    // below.
    CMS_ContentInfo* cms = CMS_sign(cert, key, nullptr, in, CMS_BINARY);
    ASSERT_NE(cms, nullptr);
    // The encapsulated type changed after signing: the signed content-type attribute still says data.
    ASSERT_TRUE(CMS_set1_eContentType(cms, OBJ_nid2obj(NID_id_smime_ct_TSTInfo)));
    unsigned char* der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    const Bytes signature(der, der + n);
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    EVP_PKEY_free(key);
    X509_free(cert);
    ComPtr<kiv::ICryptoVerifyCadesInfo> info;
    std::string message;
    EXPECT_FALSE(Verify(0, false, signature, info, message));
    EXPECT_EQ(message, CadesVerifyStatusText(13).View());
}

TEST_F(CadesOperationsTest, DamagedSignaturesGiveAStatusText) {
    const std::string thumbprint = Signer("rsa");
    Bytes good;
    std::string message;
    ASSERT_TRUE(Sign(0, false, thumbprint, good, message)) << message;
    Bytes flipped = good;
    // Changes one bit of the tenth byte from the end, so the length stays as it was.
    flipped[flipped.size() - 10] ^= 0x40;
    // In order: a message cut in half, the changed bit, a header that announces 65535 bytes with
    // none following, bytes that are not a message, and no bytes at all. Parse failures and a
    // wrong signature must give the same text.
    const std::vector<Bytes> cases{Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), flipped,
                                   Bytes{0x30, 0x82, 0xFF, 0xFF}, Bytes(64, 0xAB), Bytes{}};
    for (const Bytes& signature : cases) {
        ComPtr<kiv::ICryptoVerifyCadesInfo> info;
        EXPECT_FALSE(Verify(0, false, signature, info, message));
        EXPECT_EQ(message, "Сообщение содержит неверную подпись") << signature.size();
        EXPECT_FALSE(info);
    }
}

TEST_F(CadesOperationsTest, MissingModuleOrExportGivesTheStepText) {
    const std::string thumbprint = Signer("rsa");
    setenv("KIV_CADES_MODULE", "/nonexistent/libkivcades.so", 1);
    // The part after the path is the system loader's own wording, so the expected text depends on
    // the C library.
    const std::string load =
        "Ошибка загрузки библиотеки libkivcades.so, возможно не установлено КриптоПро ЭЦП Runtime: "
        "/nonexistent/libkivcades.so: cannot open shared object file: No such file or directory";
    Bytes signature;
    std::string message;
    EXPECT_FALSE(Sign(0, false, thumbprint, signature, message));
    EXPECT_EQ(message, load);
    ComPtr<kiv::ICryptoVerifyCadesInfo> info;
    // One byte is no signature, yet the load error is expected: the module is loaded before the
    // signature is judged.
    EXPECT_FALSE(Verify(0, false, Bytes{1}, info, message));
    EXPECT_EQ(message, load);
    EXPECT_FALSE(info);
    setenv("KIV_CADES_MODULE", "libkivcades.so", 1);  // a bare name is never looked for
    EXPECT_FALSE(Sign(0, false, thumbprint, signature, message));
    EXPECT_NE(message.find("libkivcades.so: not an absolute path"), std::string::npos) << message;

    setenv("KIV_CADES_MODULE", kPartialModule.c_str(), 1);
    EXPECT_FALSE(Sign(0, false, thumbprint, signature, message));
    EXPECT_EQ(message, "Ошибка получения адреса функции CadesFreeBlob библиотеки CADES");
    EXPECT_FALSE(Verify(0, false, Bytes{1}, info, message));
    EXPECT_EQ(message, "Ошибка получения адреса функции CadesFreeBlob библиотеки CADES");
    // The detached check reports its own missing function, although CadesFreeBlob is absent from
    // this module as well.
    EXPECT_FALSE(Verify(0, true, Bytes{1}, info, message));
    EXPECT_EQ(message, "Ошибка получения адреса функции CadesVerifyDetachedMessage библиотеки CADES");
    // The same buffer went through every failed Sign call above, and none of them wrote to it.
    EXPECT_TRUE(signature.empty());
}

}  // namespace
}  // namespace kivnet
