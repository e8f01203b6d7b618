/*
 * Pins down the small translations beneath the crypto calls: provider lists, algorithm ids, OIDs,
 * serial numbers, error texts and context labels. Where inputs vary, a table holds each input with
 * the exact text or number expected, and a loop feeds it to the function. Failures that are
 * reported through the log are caught by a LogCapture made before the call, so the count, level
 * and wording of the lines are checked too. The error texts depend on the platform's last crypto
 * error, which the test clears and sets for each case.
 */
#include "kivnet/crypto/CryptContexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../adt/LogCapture.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/CryptoResults.h"
#include "platform/crypto/CryptoPlatform.h"

namespace kivnet {
namespace {

// The first entry of type 80 wins even when another 80 follows, so the first list gives 1. Without
// one the last entry is taken: in the second list type 75 at index 1 is passed over and 2 comes
// out. An empty list has no valid index and gives -1.
TEST(CryptContextsTest, DefaultProviderIsTheFirstGostElseTheLast) {
    struct Case {
        std::vector<kiv::platform::CryptoProvider> providers;
        int32_t defaultIndex;
    };
    const Case cases[] = {
        {{{24, "a"}, {80, "gost"}, {81, "gost512"}, {80, "second gost"}}, 1},
        {{{24, "a"}, {75, "b"}, {81, "c"}}, 2},
        {{}, -1},
    };
    for (const Case& c : cases) {
        CryptoProviderInfo* info = NewResult<CryptoProviderInfo>();
        info->Fill(c.providers);
        EXPECT_EQ(info->GetDefaultIndex(), c.defaultIndex);
        ASSERT_EQ(info->GetCount(), static_cast<int32_t>(c.providers.size()));
        for (uint32_t i = 0; i < c.providers.size(); ++i) {
            const char* name = nullptr;
            int32_t type = 0;
            ASSERT_TRUE(info->GetProvider(i, name, type));
            EXPECT_STREQ(name, c.providers[i].name.c_str());
            EXPECT_EQ(type, c.providers[i].type);
        }
        // An index equal to the count is already past the end: the call returns false and must
        // leave both outputs alone, which the preset "x" and 7 make visible.
        const char* untouched = "x";
        int32_t type = 7;
        EXPECT_FALSE(info->GetProvider(static_cast<uint32_t>(c.providers.size()), untouched, type));
        EXPECT_STREQ(untouched, "x");
        EXPECT_EQ(type, 7);
        info->Release();
    }
}

// The code follows the top three bits of the id: 0x8004 >> 13 is 4 and gives 1, 0xA400 gives 5 and
// so 2, 0x2400 gives 1 and so 3, 0x6610 gives 3 and so 4; other values yield 0. Being ephemeral
// cannot be read from a range of ids, as 0xAA46 is not while its neighbour 0xAA47 is.
TEST(CryptContextsTest, ClassCodesAndEphemeralIds) {
    struct Case {
        uint32_t algId;
        uint8_t classCode;
        bool ephemeral;
    };
    const Case cases[] = {
        {0x8004, 1, false}, {0x8021, 1, false}, {0xA400, 2, false}, {0xAA25, 2, true},  {0xAA43, 2, true},
        {0xAA47, 2, true},  {0xAA46, 2, false}, {0x2400, 3, false}, {0x2E49, 3, false}, {0x6610, 4, false},
        {0x4C04, 0, false}, {0x0000, 0, false}, {0xE000, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlgorithmClassCode(c.algId), c.classCode) << std::hex << c.algId;
        EXPECT_EQ(IsEphemeralAlgorithm(c.algId), c.ephemeral) << std::hex << c.algId;
    }
}

// An id without a name of its own is written in decimal, not hex: 0x2E24 becomes "11812".
TEST(CryptContextsTest, KeyAlgorithmNames) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0xAA24, "DH 34.10-2001"},
        {0x2E23, "GOST R 34.10-2001"},
        {0xAA46, "DH 34.10-2012 256"},
        {0x2E49, "GR 34.10-2012 256"},
        {0xAA42, "DH 34.10-2012 512"},
        {0x2E3D, "GR 34.10-2012 512"},
        {0x2E24, "11812"},
        {0, "0"},
    };
    for (const auto& [algId, name] : cases) EXPECT_STREQ(KeyAlgorithmName(algId).c_str(), name) << std::hex << algId;
}

// The two unknown OIDs are a known one with a digit added and a known one cut short, so a match
// must cover the whole string and not just a prefix.
TEST(CryptContextsTest, OidToAlgIdTakesTheLayersTableThenTheGostHashes) {
    struct Case {
        const char* oid;
        bool known;
        uint32_t algId;
    };
    const Case cases[] = {
        {"1.2.643.7.1.1.2.2", true, 0x8021},    {"1.2.643.7.1.1.2.3", true, 0x8022}, {"1.2.643.2.2.9", true, 0x801E},
        {"1.2.840.113549.1.1.1", true, 0xA400}, {"1.3.14.3.2.26", true, 0x8004},     {"1.2.643.7.1.1.2.22", false, 0},
        {"1.2.643.7.1.1.2", false, 0},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the line of one failing OID out of the count for the
        // next.
        kivtest::LogCapture log;
        uint32_t algId = 0;
        EXPECT_EQ(OidToAlgId("P", c.oid, algId), c.known) << c.oid;
        if (c.known) {
            EXPECT_EQ(algId, c.algId) << c.oid;
            EXPECT_EQ(log.Count(), 0u) << c.oid;
        } else {
            ASSERT_EQ(log.Count(), 1u) << c.oid;
            EXPECT_EQ(log.Lines()[0].level, 3);
            EXPECT_EQ(log.Lines()[0].text,
                      std::string("Ошибка определения id алгоритма по OID: ") + c.oid + " для провайдера P");
        }
    }
}

// The bytes come in print order here, and a leading 00 is kept because DER needs it to keep a
// number such as 0xC8 positive. No bytes at all leave the bare prefix.
TEST(CryptContextsTest, SerialNumbersAreMostSignificantFirstWithTheirLeadingZero) {
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {{0x02, 0x01}, "0x0201"},
        {{0x00, 0xC8}, "0x00c8"},
        {{0x7F}, "0x7f"},
        {{}, "0x"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_STREQ(SerialNumberText(bytes.data(), bytes.size()).c_str(), text);
    // The byte formatter itself reads numbers stored least significant first.
    const uint8_t stored[] = {0x01, 0x02};
    adt::String out;
    adt::FormatHexBytes(out, stored, sizeof stored);
    EXPECT_STREQ(out.c_str(), "0x0201");
}

// The two helpers treat code 0 differently: AppendLastErrorCode drops the code part, while
// CheckCryptoResult with its last argument true prints it even as zero. Codes are shown unsigned,
// so 0x80092004 reads 2148081668, and the hex is padded to eight digits.
TEST(CryptContextsTest, FailureTextsAppendTheCodeOnlyWhenThereIsOne) {
    struct Case {
        uint32_t code;
        const char* message;
        const char* withCode;
        const char* withSystemText;
    };
    const Case cases[] = {
        {0, "", "Ошибка", "Ошибка (код ошибки=0, hex=0x00000000)"},
        {0x80092004u, "", "Ошибка, код ошибки = 2148081668 (0x80092004)",
         "Ошибка (код ошибки=2148081668, hex=0x80092004)"},
        {0x8009310Bu, "wrong tag", "Ошибка, код ошибки = 2148086027 (0x8009310b)",
         "Ошибка wrong tag (код ошибки=2148086027, hex=0x8009310b)"},
        {259, "", "Ошибка, код ошибки = 259 (0x00000103)", "Ошибка (код ошибки=259, hex=0x00000103)"},
    };
    for (const Case& c : cases) {
        // The last error outlives a case, so it is cleared first. Both helpers then read the same
        // code, which means that the first reading must not reset it.
        kiv::platform::ClearCryptoError();
        if (c.code) kiv::platform::SetCryptoError(c.code, c.message);
        adt::String withCode;
        adt::AppendLastErrorCode(withCode, "Ошибка");
        EXPECT_STREQ(withCode.c_str(), c.withCode);
        adt::String checked;
        EXPECT_FALSE(CheckCryptoResult(false, checked, "Ошибка", true));
        EXPECT_STREQ(checked.c_str(), c.withSystemText);
        // The string still holds the previous text, so this also shows that a failure replaces the
        // text instead of adding to it. Success leaves it as it was.
        EXPECT_FALSE(CheckCryptoResult(false, checked, "Ошибка", false));
        EXPECT_STREQ(checked.c_str(), "Ошибка");
        adt::String kept = "kept";
        EXPECT_TRUE(CheckCryptoResult(true, kept, "Ошибка", true));
        EXPECT_STREQ(kept.c_str(), "kept");
    }
}

// A context that cannot be acquired throws nothing: IsAcquired turns false and one line is logged,
// while the label still works. Null names show as empty fields, giving "(24,,)", and do not
// prevent acquiring.
TEST(CryptContextsTest, LabelsOfContextsAndStores) {
    kivtest::LogCapture log;
    QuorvelCryptContext named(75, "Prov", "box", true);
    EXPECT_FALSE(named.IsAcquired());
    EXPECT_STREQ(named.Describe().c_str(), "QuorvelCryptContext(75,Prov,box)");
    QuorvelCryptContext unnamed(24, nullptr, nullptr, true);
    EXPECT_TRUE(unnamed.IsAcquired());
    EXPECT_STREQ(unnamed.Describe().c_str(), "QuorvelCryptContext(24,,)");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].level, 3);
    EXPECT_EQ(log.Lines()[0].text,
              "Ошибка инициализации QuorvelCryptContext(75,Prov,box), код ошибки = 2148073492 (0x80090014)");
}

}  // namespace
}  // namespace kivnet
