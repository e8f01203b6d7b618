// Numbers become decimals through the host: the library's start-up installs the hook that asks the
// host's string manager (here one that formats as the program's does), and the text it gives is
// read back as a decimal number.
#include "kivnet/adt/core/DecimalText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "../../../support/HostManagers.h"
#include "../../CountingMemoryManager.h"
#include "kivnet/Startup.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/text/StringConversions.h"

namespace {

// Formats as the program's string manager does, or writes a given text; counts the texts it
// cleared, so that the temporary host text is seen to be given back.
class HostStrings final : public kivtest::Uncounted<kiv::IStringManager> {
public:
    const char* ToPChar(const std::string& s) noexcept override { return s.c_str(); }
    void FromPChar(std::string& s, const char* text) noexcept override { s = text ? text : ""; }
    void FromPCharLen(std::string& s, const char* text, int32_t length) noexcept override { s.assign(text, length); }
    void Assign(std::string& dst, const std::string& src) noexcept override { dst = src; }
    void Clear(std::string& s) noexcept override {
        s.clear();
        ++cleared;
    }
    char* SetLength(std::string& s, int32_t length) noexcept override {
        s.resize(length);
        return s.data();
    }
    int32_t GetLength(const std::string& s) noexcept override { return static_cast<int32_t>(s.size()); }
    void FloatToString(std::string& s, double value) noexcept override {
        s = useGiven ? given : kiv::FloatToDecimalString(value);
    }
    bool useGiven = false;
    std::string given;
    int cleared = 0;
};

HostStrings g_strings;
kivtest::NullHostInfo g_hostInfo;

class DecimalTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static kivtest::CountingMemoryManager* host = new kivtest::CountingMemoryManager;
        kivnet::Initialize(host, "client.log", 0, &g_hostInfo);
        kiv::TSessionParams params;
        params.string_manager = kiv::ComPtr<kiv::IStringManager>(&g_strings);
        kiv::IKivoraSession* session = nullptr;
        kivnet::CreateKivoraSession(&session, &params);  // no session factory: only the managers are kept
    }
    void TearDown() override {
        g_strings.useGiven = false;
        std::setlocale(LC_ALL, "C");
    }
};

struct Expected {
    double value;
    const char* coefficient;
    int32_t exponent;
    uint8_t bits;
};

const Expected kNumbers[] = {
    {0, "0", 0, 0},
    {-0.0, "0", 0, 0},
    {123.45, "12345", -2, 0},
    {-2, "2", 0, adt::DecimalNumber::kNegative},
    {0.05, "5", -2, 0},
    {-0.1, "1", -1, adt::DecimalNumber::kNegative},  // the host's 15 digits, not the binary expansion
    {1.0 / 3, "333333333333333", -15, 0},
    {1e-300, "1", -300, 0},
    {std::numeric_limits<double>::denorm_min(), "494065645841247", -338, 0},
    {1e15, "1", 15, 0},  // above 10^12 the host writes 17 digits
    {123456789012345.678, "12345678901234567", -2, 0},  // the double is ...345.671875
    {-std::numeric_limits<double>::max(), "17976931348623157", 292, adt::DecimalNumber::kNegative},
};

void ExpectTable() {
    for (const Expected& e : kNumbers) {
        SCOPED_TRACE(e.value);
        adt::DecimalNumber number;
        adt::DecimalText::FromDouble(number, e.value);
        EXPECT_STREQ(number.coefficient.c_str(), e.coefficient);
        EXPECT_EQ(number.digits, static_cast<int32_t>(std::string(e.coefficient).size()));
        EXPECT_EQ(number.exponent, e.exponent);
        EXPECT_EQ(number.bits, e.bits);
    }
}

TEST_F(DecimalTextTest, NumbersReadAsTheHostWritesThem) {
    const int clearedBefore = g_strings.cleared;
    ExpectTable();
    EXPECT_EQ(g_strings.cleared - clearedBefore, static_cast<int>(std::size(kNumbers)))
        << "each temporary host text is cleared";
}

TEST_F(DecimalTextTest, TheProcessLocalesCommaChangesNothing) {
    if (!std::setlocale(LC_ALL, "ru_RU.utf8")) GTEST_SKIP() << "no ru_RU.utf8 locale on this machine";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ExpectTable();
}

TEST_F(DecimalTextTest, NotFiniteValuesCarryTheSpecialBitsWithoutAskingTheHost) {
    g_strings.useGiven = true;
    g_strings.given = "not a number text";  // would be misuse if the host were asked
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::signaling_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        adt::DecimalNumber number;
        number.bits = 0;
        adt::DecimalText::FromDouble(number, value);
        EXPECT_EQ(number.bits, 0x70);
        EXPECT_EQ(number.bits, adt::DecimalNumber::kSpecial);
        EXPECT_STREQ(number.coefficient.c_str(), "0");
    }
}

TEST_F(DecimalTextTest, HostTextsAreReadStrictly) {
    struct Row {
        const char* text;
        const char* coefficient;  // nullptr: the text is no number of the context
        int32_t exponent;
        uint8_t bits;
    };
    const Row rows[] = {
        {"-0.5E+3", "5", 2, adt::DecimalNumber::kNegative},
        {"007", "7", 0, 0},
        {"1.250", "1250", -3, 0},
        {"2e-5", "2", -5, 0},
        {"1,5", nullptr, 0, 0},  // a host whose separator is a comma is refused, not misread as 1
        {"1.5E", nullptr, 0, 0},
        {"", nullptr, 0, 0},
        {"Inf", nullptr, 0, 0},
        {"1234567890123456789012345678901234", "1234567890123456789012345678901234", 0, 0},
        {"12345678901234567890123456789012345", nullptr, 0, 0},  // over the context's 34 digits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        g_strings.useGiven = true;
        g_strings.given = row.text;
        adt::DecimalNumber number;
        if (!row.coefficient) {
            EXPECT_THROW(adt::DecimalText::FromDouble(number, 1), std::exception);
            EXPECT_STREQ(number.coefficient.c_str(), "0") << "a refused text leaves the number as it was";
            continue;
        }
        adt::DecimalText::FromDouble(number, 1);
        EXPECT_STREQ(number.coefficient.c_str(), row.coefficient);
        EXPECT_EQ(number.exponent, row.exponent);
        EXPECT_EQ(number.bits, row.bits);
    }
}

}  // namespace
