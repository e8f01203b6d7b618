#include "kivnet/crypto/SignatureReader.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/objects.h>

#include <string>
#include <vector>

#include "../../support/OpenSslTool.h"
#include "CryptoTestSupport.h"
#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

using kiv::ComPtr;

struct ReadSigner {
    std::vector<uint8_t> certificate;
    std::string serial;
    double signingTime = 0;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> signedAttributes, unsignedAttributes;
};

struct ReadSignature {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> content;
    std::vector<std::vector<uint8_t>> certificates;
    std::vector<ReadSigner> signers;
};

std::vector<std::pair<std::string, std::vector<uint8_t>>> Attributes(kiv::ICryptoSignAttributeList* list) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    std::string oid;
    std::vector<uint8_t> value;
    for (uint32_t i = 0; list->GetAttribute(i, oid, value); ++i) out.emplace_back(oid, value);
    EXPECT_EQ(out.size(), static_cast<size_t>(list->GetCount()));
    return out;
}

// Everything the executor hands out for the bytes, read back through the interfaces.
ReadSignature Read(const std::vector<uint8_t>& bytes) {
    kivtest::UseHostManagers();
    ComPtr<kiv::ICryptoExecutor> executor = ComPtr<kiv::ICryptoExecutor>::Attach(NewResult<CryptoExecutor>());
    ReadSignature out;
    kiv::IError* error = nullptr;
    ComPtr<kiv::ICryptoSignatureInfo> info;
    out.ok = executor->GetSignatureInfo(bytes.data(), static_cast<int32_t>(bytes.size()), info.Put(), &error);
    EXPECT_TRUE(info) << "handed out in every case";
    if (error) {
        out.error = error->GetMessage();
        error->Release();
    }
    EXPECT_TRUE(info->GetContent(out.content));
    ComPtr<kiv::ICryptoSignCertificateList> certificates;
    EXPECT_TRUE(info->GetCertificates(certificates.Put()));
    std::vector<uint8_t> der;
    for (uint32_t i = 0; certificates->GetCertificate(i, der); ++i) out.certificates.push_back(der);
    ComPtr<kiv::ICryptoSignerList> signers;
    EXPECT_TRUE(info->GetSigners(signers.Put()));
    for (uint32_t i = 0; i < static_cast<uint32_t>(signers->GetCount()); ++i) {
        ComPtr<kiv::ICryptoSignerInfo> signer;
        EXPECT_TRUE(signers->GetSigner(i, signer.Put()));
        ReadSigner s;
        EXPECT_TRUE(signer->GetCertificate(s.certificate));
        EXPECT_TRUE(signer->GetSerialNumber(s.serial));
        EXPECT_TRUE(signer->GetSigningTime(s.signingTime));
        ComPtr<kiv::ICryptoSignAttributeList> list;
        EXPECT_TRUE(signer->GetSignedAttributes(list.Put()));
        s.signedAttributes = Attributes(list.Get());
        EXPECT_TRUE(signer->GetUnsignedAttributes(list.Put()));
        s.unsignedAttributes = Attributes(list.Get());
        out.signers.push_back(s);
    }
    kiv::ICryptoSignerInfo* none = nullptr;
    EXPECT_FALSE(signers->GetSigner(static_cast<uint32_t>(signers->GetCount()), &none));
    EXPECT_EQ(none, nullptr);
    return out;
}

std::string SerialOf(const kivtest::OpenSslFolder& folder, const std::string& name) {
    EXPECT_TRUE(folder.Run({"x509", "-in", name + ".pem", "-noout", "-serial", "-out", name + ".serial"}));
    const std::vector<uint8_t> bytes = folder.Read(name + ".serial");
    std::string hex(bytes.begin() + 7, bytes.end());
    hex = hex.substr(0, hex.find('\n'));
    std::string text = "0x";
    if (std::stoi(hex.substr(0, 1), nullptr, 16) >= 8) text += "00";
    for (char c : hex) text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class SignatureReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.SelfSigned("one", "/CN=One"));
        ASSERT_TRUE(folder_.SelfSigned("two", "/CN=Two"));
        ASSERT_TRUE(folder_.SelfSigned("extra", "/CN=Extra"));
        folder_.Write("data.txt", "signed content");
    }
    std::vector<uint8_t> Sign(std::vector<std::string> options) {
        std::vector<std::string> args{"cms",      "-sign", "-binary", "-in",    "data.txt",
                                      "-outform", "DER",   "-out",    "sig.der"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_TRUE(folder_.Run(args));
        return folder_.Read("sig.der");
    }

    kivtest::OpenSslFolder folder_;
};

TEST_F(SignatureReaderTest, AttachedDetachedAndTwoSigners) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool attached;
        std::vector<std::string> certificates;  // of the message, in order
        std::vector<std::string> signers;
    };
    const Case cases[] = {
        {"attached", {"-nodetach", "-signer", "one.pem", "-inkey", "one.key"}, true, {"one"}, {"one"}},
        {"detached", {"-signer", "one.pem", "-inkey", "one.key"}, false, {"one"}, {"one"}},
        {"two signers",
         {"-nodetach", "-signer", "one.pem", "-inkey", "one.key", "-signer", "two.pem", "-inkey", "two.key"},
         true,
         {"one", "two"},
         {"one", "two"}},
        {"certfile",
         {"-nodetach", "-signer", "one.pem", "-inkey", "one.key", "-certfile", "extra.pem"},
         true,
         {"one", "extra"},
         {"one"}},
        {"signer not in the message",
         {"-nodetach", "-nocerts", "-signer", "one.pem", "-inkey", "one.key"},
         true,
         {},
         {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadSignature read = Read(Sign(c.options));
        EXPECT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.error, "");
        const std::string content(read.content.begin(), read.content.end());
        EXPECT_EQ(content, c.attached ? "signed content" : "");
        std::vector<std::vector<uint8_t>> expected;
        for (const std::string& name : c.certificates) expected.push_back(folder_.Read(name + ".der"));
        std::sort(expected.begin(), expected.end());
        std::vector<std::vector<uint8_t>> certificates = read.certificates;
        std::sort(certificates.begin(), certificates.end());
        EXPECT_EQ(certificates, expected);
        ASSERT_EQ(read.signers.size(), c.signers.size());
        // Signer infos are a DER set, kept in the order of their encodings, which the random
        // serials decide: each is matched to its signer by serial.
        std::vector<std::string> found;
        for (const ReadSigner& s : read.signers) {
            const auto signer = std::find_if(c.signers.begin(), c.signers.end(),
                                             [&](const std::string& name) { return SerialOf(folder_, name) == s.serial; });
            ASSERT_NE(signer, c.signers.end()) << s.serial;
            found.push_back(*signer);
            const bool inMessage = !c.certificates.empty();
            EXPECT_EQ(s.certificate, inMessage ? folder_.Read(*signer + ".der") : std::vector<uint8_t>());
            EXPECT_NEAR(s.signingTime, static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0, 1.0 / 24);
            std::vector<std::string> oids;
            for (const auto& a : s.signedAttributes) {
                oids.push_back(a.first);
                EXPECT_FALSE(a.second.empty()) << a.first;
            }
            EXPECT_NE(std::find(oids.begin(), oids.end(), "1.2.840.113549.1.9.5"), oids.end());
            EXPECT_NE(std::find(oids.begin(), oids.end(), "1.2.840.113549.1.9.3"), oids.end());
            EXPECT_NE(std::find(oids.begin(), oids.end(), "1.2.840.113549.1.9.4"), oids.end());
            EXPECT_TRUE(s.unsignedAttributes.empty());
        }
        std::vector<std::string> signers = c.signers;
        std::sort(signers.begin(), signers.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, signers) << "every signer once";
    }
}

TEST_F(SignatureReaderTest, CertificateValuesGiveTheSignersCertificate) {
    std::vector<uint8_t> signature = Sign({"-nodetach", "-nocerts", "-signer", "one.pem", "-inkey", "one.key"});
    // The certificate values of a long-term signature: SEQUENCE OF Certificate, as an unsigned
    // attribute.
    const std::vector<uint8_t> one = folder_.Read("one.der");
    const std::vector<uint8_t> two = folder_.Read("two.der");
    std::vector<uint8_t> values{0x30, 0x82, 0, 0};
    values.insert(values.end(), one.begin(), one.end());
    values.insert(values.end(), two.begin(), two.end());
    const size_t length = values.size() - 4;
    values[2] = static_cast<uint8_t>(length >> 8);
    values[3] = static_cast<uint8_t>(length);
    const unsigned char* p = signature.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signature.size()));
    ASSERT_NE(cms, nullptr);
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    ASN1_OBJECT* oid = OBJ_txt2obj("1.2.840.113549.1.9.16.2.23", 1);
    ASSERT_EQ(CMS_unsigned_add1_attr_by_OBJ(si, oid, V_ASN1_SEQUENCE, values.data(), static_cast<int>(values.size())),
              1);
    ASN1_OBJECT_free(oid);
    unsigned char* der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    ASSERT_GT(n, 0);
    const std::vector<uint8_t> withValues(der, der + n);
    OPENSSL_free(der);

    const ReadSignature read = Read(withValues);
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.certificates.empty());
    ASSERT_EQ(read.signers.size(), 1u);
    EXPECT_EQ(read.signers[0].certificate, one);
    ASSERT_EQ(read.signers[0].unsignedAttributes.size(), 1u);
    EXPECT_EQ(read.signers[0].unsignedAttributes[0].first, "1.2.840.113549.1.9.16.2.23");
    EXPECT_EQ(read.signers[0].unsignedAttributes[0].second, values);
}

TEST(SignatureReaderValuesTest, TheFirstCertificateOfASequenceOrNothing) {
    kivtest::OpenSslFolder folder;
    ASSERT_TRUE(folder.SelfSigned("c", "/CN=C"));
    const std::vector<uint8_t> cert = folder.Read("c.der");
    auto sequence = [](const std::vector<uint8_t>& body, bool longForm) {
        std::vector<uint8_t> v{0x30};
        if (longForm || body.size() > 127) {
            v.insert(v.end(), {0x82, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())});
        } else {
            v.push_back(static_cast<uint8_t>(body.size()));
        }
        v.insert(v.end(), body.begin(), body.end());
        return v;
    };
    std::vector<uint8_t> twice = cert;
    twice.insert(twice.end(), cert.begin(), cert.end());
    const std::vector<uint8_t> whole = sequence(cert, true);
    struct Case {
        const char* name;
        std::vector<uint8_t> value;
        bool found;
    };
    const Case cases[] = {
        {"one", whole, true},
        {"two", sequence(twice, true), true},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), false},
        {"only the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 4), false},
        {"empty sequence", {0x30, 0x00}, false},
        {"0-length certificate", {0x30, 0x02, 0x30, 0x00}, false},
        {"not a sequence", {0x31, 0x00}, false},
        {"nothing", {}, false},
        {"length beyond the value", {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x30}, false},
    };
    for (const Case& c : cases) {
        const Bytes first = FirstCertificateOfValues(c.value.data(), c.value.size());
        EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.end()), c.found ? cert : std::vector<uint8_t>()) << c.name;
    }
}

TEST_F(SignatureReaderTest, BytesThatAreNoSignedMessage) {
    const std::vector<uint8_t> signature = Sign({"-nodetach", "-signer", "one.pem", "-inkey", "one.key"});
    // A CMS message of plain data: decodes, but has no signers.
    ASSERT_TRUE(folder_.Run({"cms", "-data_create", "-in", "data.txt", "-outform", "DER", "-out", "plain.der"}));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* errorStart;
    };
    const Case cases[] = {
        {"garbage", {'g', 'a', 'r', 'b', 'a', 'g', 'e'}, "Ошибка декодирования контента CMS:"},
        {"truncated", std::vector<uint8_t>(signature.begin(), signature.begin() + signature.size() / 2),
         "Ошибка декодирования контента CMS:"},
        {"empty block", {}, "Ошибка декодирования контента CMS:"},
        {"plain data", folder_.Read("plain.der"), "Ошибка получения кол-ва подписей в CMS:"},
    };
    for (const Case& c : cases) {
        const ReadSignature read = Read(c.bytes);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error.rfind(c.errorStart, 0), 0u) << c.name << ": " << read.error;
        EXPECT_NE(read.error.find("(код ошибки="), std::string::npos) << c.name << ": " << read.error;
        EXPECT_TRUE(read.signers.empty()) << c.name;
    }
    EXPECT_EQ(Read(folder_.Read("plain.der")).content,
              std::vector<uint8_t>({'s', 'i', 'g', 'n', 'e', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}))
        << "what was read before the failure stays";

    ComPtr<kiv::ICryptoExecutor> executor = ComPtr<kiv::ICryptoExecutor>::Attach(NewResult<CryptoExecutor>());
    ComPtr<kiv::ICryptoSignatureInfo> info;
    kiv::IError* error = nullptr;
    EXPECT_FALSE(executor->GetSignatureInfo(nullptr, -1, info.Put(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error->GetMessage()).rfind("Ошибка декодирования CMS:", 0), 0u) << error->GetMessage();
    error->Release();
    EXPECT_FALSE(executor->GetSignatureInfo(nullptr, -1, info.Put(), nullptr)) << "a null error out-parameter";
    EXPECT_TRUE(info);
}

}  // namespace
}  // namespace kivnet
