#include "kivnet/crypto/Pkcs11Certificates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/TestPaths.h"
#include "../adt/LogCapture.h"
#include "support/TokenSuite.h"

namespace kivnet {
namespace {

using kivtest::kRsaId;

class Pkcs11CertificatesTest : public kivtest::TokenSuite {
protected:
    void SetUp() override {
        kivtest::TokenSuite::SetUp();
        ASSERT_TRUE(folder_.Run({"cms", "-sign", "-binary", "-outform", "DER", "-in", "data.bin", "-signer", "rsa.pem",
                                 "-inkey", "rsa.key", "-out", "detached.cms"}));
        ASSERT_TRUE(folder_.Run({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", "data.bin",
                                 "-signer", "rsa.pem", "-inkey", "rsa.key", "-out", "attached.cms"}));
        detached_ = folder_.Read("detached.cms");
        attached_ = folder_.Read("attached.cms");
        trusted_ = folder_.Read("rsa.der");
    }
    std::string Check(bool detached, const std::vector<uint8_t>& content, bool* result) {
        const std::vector<uint8_t>& cms = detached ? detached_ : attached_;
        return ErrorOf([&](kiv::IError** error) {
            *result = executor_->Pkcs11Check(detached, content.data(), Size(content), cms.data(), Size(cms),
                                             trusted_.data(), Size(trusted_), error);
        });
    }
    std::string StoreLine() const { return " store=1:" + std::to_string(trusted_.size()) + ",null,0,null,0 rest=0,0"; }

    std::vector<uint8_t> detached_, attached_, trusted_;
};

TEST_F(Pkcs11CertificatesTest, ListsEveryTokenCertificateWithItsIdAndValue) {
    kiv::ComPtr<kiv::ICryptoCertificatesPkcs11Info> info;
    ASSERT_TRUE(executor_->GetPkcs11Info(info.Put(), nullptr));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->GetCount(), 2);
    const struct {
        const char* id;
        const char* file;
    } expected[] = {{"\x02", "ec.der"}, {"\x01", "rsa.der"}};
    for (uint32_t i = 0; i < 2; ++i) {
        std::string id;
        std::vector<uint8_t> value;
        ASSERT_TRUE(info->GetCertificate(i, id, value));
        EXPECT_EQ(id, expected[i].id) << i;
        EXPECT_EQ(value, folder_.Read(expected[i].file)) << i;
    }
}

TEST_F(Pkcs11CertificatesTest, NoLibraryThere) {
    folder_.Write("not-a-module.so", "text");
    const struct {
        std::string row0;
        std::string row1;
        std::string text;
        std::string logged;  // the reason in the log line
    } cases[] = {
        {folder_.Path("absent-rutoken.so"), folder_.Path("absent-jacarta.so"),
         "Ошибка загрузки библиотеки " + folder_.Path("absent-jacarta.so") + ": 126", ": no such file"},
        {folder_.Path("absent-rutoken.so"), folder_.Path("not-a-module.so"),
         "Ошибка загрузки библиотеки " + folder_.Path("not-a-module.so") + ": 193", "not-a-module.so: file too short"},
        // Never through the search path.
        {"libsofthsm2.so", "libsofthsm2.so", "Ошибка загрузки библиотеки libsofthsm2.so: 126",
         "libsofthsm2.so: not an absolute path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kivtest::LogCapture log;
        kivtest::SoftHsmTokens::UseLibrary(0, c.row0);
        kivtest::SoftHsmTokens::UseLibrary(1, c.row1);
        kiv::ComPtr<kiv::ICryptoCertificatesPkcs11Info> info;
        EXPECT_TRUE(executor_->GetPkcs11Info(info.Put(), nullptr));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetCount(), 0);
        bool result = true;
        EXPECT_EQ(Check(true, data_, &result), c.text);
        EXPECT_FALSE(result);
        EXPECT_NE(log.All().find(c.logged), std::string::npos) << log.All();
    }
}

TEST_F(Pkcs11CertificatesTest, CertificatesWhoseAttributesCannotBeReadAreLeftOut) {
    UseShim(0, 0);
    kivtest::SoftHsmTokens::UseLibrary(1, (kivtest::BuildDir() + "/tests/libpkcs11shim.so"));
    ShimSetting("KIV_SHIM_NO_ID", "1");
    HeapList<TokenCertificate> list;
    FindTokenCertificates(adt::String(), true, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(Pkcs11CertificatesTest, AKeyedSearchStopsAtTheFirstMatch) {
    ASSERT_TRUE(tokens_.Write(labels_[0], "rsa.der", "cert", "01"));
    UseShim(1, 1);
    HeapList<TokenCertificate> list;
    FindTokenCertificates(adt::String(kRsaId), true, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].libraryIndex, 0);
    EXPECT_EQ(std::string(list[0].id.View()), kRsaId);
    EXPECT_TRUE(ShimCalls().empty()) << "the second library is never loaded";
    // Without a key, every library and every token.
    list.clear();
    FindTokenCertificates(adt::String(), false, list);
    EXPECT_EQ(list.size(), 6u);
    EXPECT_TRUE(list.back().value.empty());
    EXPECT_EQ(list.back().libraryIndex, 1);
}

TEST_F(Pkcs11CertificatesTest, RutokenEntriesVerifyDetachedAndAttached) {
    UseShim(0, 0);
    bool result = false;
    EXPECT_EQ(Check(true, data_, &result), "<none>");
    EXPECT_TRUE(result);
    EXPECT_EQ(ShimCalls(), (std::vector<std::string>{"load", "extended 0",
                                                     "27 cms=" + std::to_string(detached_.size()) + StoreLine(),
                                                     "29 size=1024", "30 out=set"}));
    EXPECT_EQ(Check(false, {}, &result), "<none>");
    EXPECT_TRUE(result);
    EXPECT_EQ(ShimCalls(),
              (std::vector<std::string>{"load", "extended 0",
                                        "27 cms=" + std::to_string(attached_.size()) + StoreLine(), "28 out=set"}));
}

TEST_F(Pkcs11CertificatesTest, JaCartaEntryVerifiesInOneCall) {
    UseShim(0, 1);
    kivtest::SoftHsmTokens::UseLibrary(1, (kivtest::BuildDir() + "/tests/libpkcs11shim.so"));
    bool result = false;
    EXPECT_EQ(Check(true, data_, &result), "<none>");
    EXPECT_TRUE(result);
    std::vector<std::string> calls = ShimCalls();
    EXPECT_TRUE(Has(calls, "47 cms=" + std::to_string(detached_.size()) +
                               " content=1024 trusted=" + std::to_string(trusted_.size()) + " last=0"));
    EXPECT_EQ(Check(false, data_, &result), "<none>");
    calls = ShimCalls();
    EXPECT_TRUE(Has(calls, "47 cms=" + std::to_string(attached_.size()) +
                               " content=null trusted=" + std::to_string(trusted_.size()) + " last=0"));
}

TEST_F(Pkcs11CertificatesTest, FailedVerificationSteps) {
    UseShim(0, 0);
    // The last slot's text stands; SoftHSM2's free token would answer with its own.
    ShimSetting("KIV_SHIM_INITIALIZED", "1");
    std::vector<uint8_t> changed = data_;
    changed[0] ^= 1;
    const struct {
        const char* failing;
        bool detached;
        bool changedContent;
        const char* text;
    } cases[] = {
        {"27", true, false, "Ошибка инициализации операции проверки подписи"},
        {"29", true, false, "Ошибка загрузки данных"},
        {"30", true, false, "Ошибка проверки подписи"},
        {"28", false, false, "Ошибка проверки подписи"},
        {"", true, true, "Ошибка проверки подписи"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        ShimSetting("KIV_SHIM_FAIL", c.failing);
        adt::String text;
        const std::vector<uint8_t>& content = c.changedContent ? changed : data_;
        const std::vector<uint8_t>& cms = c.detached ? detached_ : attached_;
        EXPECT_FALSE(Pkcs11VerifyCms(0, c.detached, content.data(), content.size(), cms.data(), cms.size(),
                                     trusted_.data(), trusted_.size(), text));
        EXPECT_EQ(std::string(text.View()), c.text);
    }
    // Straight on SoftHSM2 the slot of its free token comes last.
    kivtest::SoftHsmTokens::UseLibrary(0, folder_.Path("absent-rutoken.so"));
    kivtest::SoftHsmTokens::UseLibrary(1, (kivtest::BuildDir() + "/tests/libpkcs11shim.so"));
    ShimSetting("KIV_SHIM_INITIALIZED", "0");
    ShimSetting("KIV_SHIM_ROW", "1");
    ShimSetting("KIV_SHIM_FAIL", "47");
    adt::String text;
    EXPECT_FALSE(Pkcs11VerifyCms(1, false, nullptr, 0, attached_.data(), attached_.size(), trusted_.data(),
                                 trusted_.size(), text));
    EXPECT_EQ(std::string(text.View()), "Ошибка открытия сессии в слоте");
}

}  // namespace
}  // namespace kivnet
