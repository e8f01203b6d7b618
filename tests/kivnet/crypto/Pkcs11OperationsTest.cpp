#include "kivnet/crypto/Pkcs11Operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../adt/LogCapture.h"
#include "support/TokenSuite.h"

namespace kivnet {
namespace {

using kivtest::kEcId;
using kivtest::kRsaId;
using kivtest::kTokenPin;

class Pkcs11OperationsTest : public kivtest::TokenSuite {
protected:
    std::string Sign(const char* id, const char* pin, std::vector<uint8_t>& signature, bool* result = nullptr) {
        return ErrorOf([&](kiv::IError** error) {
            const bool done = executor_->Pkcs11Sign(id, pin, data_.data(), Size(data_), signature, error);
            if (result) *result = done;
        });
    }
    std::string Verify(const char* id, const std::vector<uint8_t>& data, const std::vector<uint8_t>& signature,
                       bool* result) {
        return ErrorOf([&](kiv::IError** error) {
            *result = executor_->Pkcs11Verify(id, data.data(), Size(data), signature.data(), Size(signature), error);
        });
    }
    std::string SignCms(bool detached, std::vector<uint8_t>& cms, bool* result) {
        return ErrorOf([&](kiv::IError** error) {
            *result = executor_->Pkcs11SignEx(kRsaId, kTokenPin, detached, data_.data(), Size(data_), cms, error);
        });
    }
};

TEST_F(Pkcs11OperationsTest, SignsOnTheTokenThatHoldsTheKeyAndTheSignatureIsTheBareSha1Hash) {
    std::vector<uint8_t> signature;
    bool result = false;
    EXPECT_EQ(Sign(kRsaId, kTokenPin, signature, &result), "<none>");
    EXPECT_TRUE(result) << "the second slot signed after the first had no private key";
    ASSERT_EQ(signature.size(), 256u);
    folder_.Write("signature.bin", std::string(signature.begin(), signature.end()));
    ASSERT_TRUE(folder_.Run({"dgst", "-sha1", "-binary", "-out", "hash.bin", "data.bin"}));
    EXPECT_TRUE(folder_.Run(
        {"pkeyutl", "-verify", "-certin", "-inkey", "rsa.pem", "-in", "hash.bin", "-sigfile", "signature.bin"}));
}

TEST_F(Pkcs11OperationsTest, VerifiesItsSignatureAndRefusesAChangedByte) {
    std::vector<uint8_t> signature;
    ASSERT_EQ(Sign(kRsaId, kTokenPin, signature), "<none>");
    bool result = false;
    EXPECT_EQ(Verify(kRsaId, data_, signature, &result), "<none>");
    EXPECT_TRUE(result);

    std::vector<uint8_t> changedSignature = signature;
    changedSignature[100] ^= 0x01;
    std::vector<uint8_t> changedData = data_;
    changedData[5] ^= 0x80;
    const struct {
        const std::vector<uint8_t>& data;
        const std::vector<uint8_t>& signature;
    } cases[] = {{data_, changedSignature}, {changedData, signature}};
    for (const auto& c : cases) {
        result = true;
        EXPECT_EQ(Verify(kRsaId, c.data, c.signature, &result), "Ошибка проверки подписи");
        EXPECT_FALSE(result);
    }
}

TEST_F(Pkcs11OperationsTest, FailuresBeforeAndAtTheKeys) {
    std::vector<uint8_t> signature;
    bool result = true;
    // Every slot refuses the PIN; on SoftHSM2 the slot of its free token, which comes last, cannot
    // even open a session, and the last slot's text stands.
    EXPECT_EQ(Sign(kRsaId, "9999", signature, &result), "Ошибка открытия сессии в слоте");
    EXPECT_FALSE(result);
    UseShim(0, 0);
    ShimSetting("KIV_SHIM_INITIALIZED", "1");
    kivtest::LogCapture log;
    const std::string text = Sign(kRsaId, "9999", signature, &result);
    EXPECT_EQ(text, "Ошибка аутентификации Пользователя");
    EXPECT_EQ(log.All().find("9999"), std::string::npos);
    const std::vector<std::string> calls = ShimCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "login 1 4"), 2);
    kivtest::SoftHsmTokens::UseLibrary(0, kivtest::kSoftHsmModule);
    // The EC key is on the first slot: the walk ends there and the second slot's "no key" text
    // does not follow.
    EXPECT_EQ(Sign(kEcId, kTokenPin, signature), "Неподдерживаемый тип закрытого ключа");
    // An empty or missing id takes the first certificate found: the EC one.
    EXPECT_EQ(Sign("", kTokenPin, signature), "Неподдерживаемый тип закрытого ключа");
    EXPECT_EQ(Sign(nullptr, kTokenPin, signature), "Неподдерживаемый тип закрытого ключа");
    EXPECT_EQ(Sign("\x07", kTokenPin, signature),
              "Нет подкюченных токенов с заданным сертификатом, подпись невозможна");
    EXPECT_EQ(Verify("\x07", data_, signature, &result),
              "Нет подключенных токенов с заданным сертификатом, проверка невозможна");
    EXPECT_EQ(Verify(kEcId, data_, signature, &result), "Неподдерживаемый тип открытого ключа");
    std::vector<uint8_t> cms;
    EXPECT_EQ(ErrorOf([&](kiv::IError** error) {
                  executor_->Pkcs11SignEx("\x07", kTokenPin, false, data_.data(), Size(data_), cms, error);
              }),
              "Нет подкюченных токенов с заданным сертификатом, подпись невозможна");
    EXPECT_TRUE(signature.empty());
}

TEST_F(Pkcs11OperationsTest, EverySlotLogsInWithThePinLengthAndVerifyingNeverLogsIn) {
    UseShim(0, 0);
    std::vector<uint8_t> signature;
    ASSERT_EQ(Sign(kRsaId, kTokenPin, signature), "<none>");
    std::vector<std::string> calls = ShimCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "login 1 4"), 2) << "both slots, as the user";
    EXPECT_TRUE(Has(calls, "digest 220"));
    EXPECT_TRUE(Has(calls, "sign 1"));
    bool result = false;
    EXPECT_EQ(Verify(kRsaId, data_, signature, &result), "<none>");
    calls = ShimCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("login", 0) == 0; }),
              0);
}

TEST_F(Pkcs11OperationsTest, CmsSignaturesOfBothLibraryRows) {
    const struct {
        int row;
        bool detached;
        const char* call;
        bool released;
    } cases[] = {
        {0, true, "8 size=1024 certificate=1 key=3 rest=0,0 flags=3", true},
        {0, false, "8 size=1024 certificate=1 key=3 rest=0,0 flags=2", true},
        {1, true, "44 size=1024 certificate=1 rest=0,0,0 flags=3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        if (c.row == 1) kivtest::SoftHsmTokens::UseLibrary(0, folder_.Path("absent-rutoken.so"));
        UseShim(c.row, c.row);
        std::vector<uint8_t> cms;
        bool result = false;
        EXPECT_EQ(SignCms(c.detached, cms, &result), "<none>");
        EXPECT_TRUE(result);
        const std::vector<std::string> calls = ShimCalls();
        EXPECT_TRUE(Has(calls, c.call));
        EXPECT_EQ(Has(calls, "free"), c.released);
        folder_.Write("signed.cms", std::string(cms.begin(), cms.end()));
        std::vector<std::string> verify{"cms",        "-verify",   "-inform", "DER",  "-in",
                                        "signed.cms", "-noverify", "-binary", "-out", "content.out"};
        if (c.detached) verify.insert(verify.end(), {"-content", "data.bin"});
        EXPECT_TRUE(folder_.Run(verify));
        EXPECT_EQ(folder_.Read("content.out"), data_);
    }
}

TEST_F(Pkcs11OperationsTest, CmsSigningFailures) {
    UseShim(0, 0);
    std::vector<uint8_t> cms;
    bool result = true;
    ShimSetting("KIV_SHIM_FAIL", "8");
    EXPECT_EQ(SignCms(true, cms, &result), "Ошибка подписи данных");
    EXPECT_FALSE(result);
    EXPECT_TRUE(cms.empty());
    UseShim(0, 0);
    ShimSetting("KIV_SHIM_EMPTY", "1");
    result = true;
    EXPECT_EQ(SignCms(true, cms, &result), "Ошибка формирования подписи данных") << "success with nothing is none";
    EXPECT_FALSE(result);
    EXPECT_TRUE(cms.empty());
    // A library that hands out no extended list.
    UseShim(0, 1);
    EXPECT_EQ(SignCms(true, cms, &result), "Ошибка получитения структуры с указателями на расширенные функции PKCS#11");
    kivtest::SoftHsmTokens::UseLibrary(0, kivtest::kSoftHsmModule);
    EXPECT_EQ(SignCms(true, cms, &result),
              "Ошибка получения адреса расширенной функции C_EX_GetFunctionListExtended библиотеки PKCS#11");
}

TEST_F(Pkcs11OperationsTest, KeyTypesPickTheirMechanisms) {
    const struct {
        const char* keyType;
        const char* digest;
        const char* sign;
    } cases[] = {
        {"30", "digest d4321012", "sign 1201"},
        {"d4321003", "digest d4321013", "sign d4321006"},
        {"0", "digest 220", "sign 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyType);
        UseShim(0, 0);
        ShimSetting("KIV_SHIM_KEY_TYPE", c.keyType);
        std::vector<uint8_t> signature;
        const std::string text = Sign(kRsaId, kTokenPin, signature);
        const std::vector<std::string> calls = ShimCalls();
        EXPECT_TRUE(Has(calls, c.digest));
        EXPECT_TRUE(Has(calls, c.sign));
        // The shim refuses the GOST signing mechanisms.
        EXPECT_EQ(text, std::string(c.keyType) == "0" ? "<none>" : "Ошибка инициализации операции подписи данных");
    }
}

TEST_F(Pkcs11OperationsTest, MechanismsTheTokenLacks) {
    const struct {
        const char* dropped;
        const char* text;
    } cases[] = {
        {"220", "Механизм хэширования не поддерживается токеном"},
        {"1", "Механизм подписи не поддерживается токеном"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        UseShim(0, 0);
        ShimSetting("KIV_SHIM_DROP", c.dropped);
        std::vector<uint8_t> out;
        bool result = true;
        EXPECT_EQ(Sign(kRsaId, kTokenPin, out, &result), c.text);
        EXPECT_FALSE(result);
        EXPECT_EQ(SignCms(true, out, &result), c.text) << "also where the library hashes itself";
        EXPECT_FALSE(result);
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace kivnet
