#include "kivnet/requests/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../adt/LogCapture.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/requests/AsyncErrorList.h"

namespace {

using kivnet::Error;

class ErrorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
    kivtest::LogCapture log;
};

TEST_F(ErrorTest, FullTextJoinsTheTextsThatAreSet) {
    struct Case {
        const char* message;
        const char* extra;
        const char* detailing;
        const char* full;
    };
    const Case cases[] = {
        {"msg", nullptr, nullptr, "msg"},
        {"msg", "", "stack", "msg\nstack"},
        {"msg", "Session::RevokeRoles", "stack", "msg\nSession::RevokeRoles\nstack"},
        {"msg", "extra", nullptr, "msg\nextra"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        auto* error = new Error(c.message, c.extra, c.detailing);
        const char* first = error->GetText();
        EXPECT_STREQ(first, c.full);
        EXPECT_EQ(error->GetText(), first) << "kept after the first call";
        EXPECT_STREQ(error->GetExtraText(), c.extra ? c.extra : "");
        EXPECT_EQ(error->Release(), 0u);
    }
}

TEST_F(ErrorTest, CountsAndOffersNoInterface) {
    kiv::IError* error = new Error("a", "b", "c");
    EXPECT_EQ(error->AddRef(), 2u);
    void* out = &out;
    EXPECT_EQ(error->QueryInterface(kiv::IError::IID, &out), kiv::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(error->Release(), 1u);
    EXPECT_EQ(error->Release(), 0u);
}

TEST_F(ErrorTest, OutParameterRoutines) {
    kiv::IError* error = nullptr;
    kivnet::SetErrorOut(nullptr, "nobody", nullptr, nullptr);
    kivnet::SetErrorOut(&error, "m", "e", "d");
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetDetailing(), "d");
    error->Release();

    error = nullptr;
    EXPECT_FALSE(kivnet::SetErrorIf(false, &error, "m", "e"));
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(kivnet::SetErrorIf(true, &error, "m", "e"));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetExtraText(), "e");
    EXPECT_STREQ(error->GetDetailing(), "");
    error->Release();

    error = nullptr;
    kivnet::SetOutOfMemoryError(&error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetText(), "Недостаточно памяти");
    error->Release();
    bool emptyErrorLine = false;
    for (const kivtest::LoggedLine& l : log.Lines()) emptyErrorLine |= l.level == adt::kLogError && l.text == "\n";
    EXPECT_TRUE(emptyErrorLine);

    kivnet::SetBatchNotSupportedError(&error);
    EXPECT_STREQ(error->GetMessage(), "Пакетная обработка запросов пока не реализована.");
    error->Release();
}

TEST_F(ErrorTest, ExceptionsBecomeErrorsAndAreLoggedEvenWithoutOutParameter) {
    kiv::IError* error = nullptr;
    kivnet::SetErrorFromException(&error, adt::DetailedException("главное", "Session::Open", "подробно"));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "главное");
    EXPECT_STREQ(error->GetExtraText(), "Session::Open");
    EXPECT_EQ(std::string(error->GetDetailing()).rfind("подробно\tat ", 0), 0u) << error->GetDetailing();
    error->Release();

    error = nullptr;
    kivnet::SetErrorFromException(&error, std::runtime_error("plain"));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "plain");
    EXPECT_STREQ(error->GetExtraText(), "");
    EXPECT_NE(std::string(error->GetDetailing()).find("plain"), std::string::npos);
    error->Release();

    const size_t before = log.Count();
    kivnet::SetErrorFromException(nullptr, std::runtime_error("only logged"));
    ASSERT_EQ(log.Count(), before + 1);
    EXPECT_NE(log.Lines().back().text.find("only logged"), std::string::npos);
    EXPECT_EQ(log.Lines().back().level, adt::kLogError);
}

TEST_F(ErrorTest, AnAsyncExceptionGoesToTheErrorListAndTheLog) {
    const int32_t before = kivnet::AsyncErrors().Count();
    kivnet::ReportAsyncException(std::runtime_error("фоновая ошибка"));
    EXPECT_EQ(kivnet::AsyncErrors().Count(), before + 1);
    char text[4096];
    kivnet::AsyncErrors().GetErrors(text, sizeof text);
    EXPECT_NE(std::string(text).find("фоновая ошибка\r\n"), std::string::npos);
    EXPECT_NE(log.All().find("фоновая ошибка"), std::string::npos);
}

}  // namespace
