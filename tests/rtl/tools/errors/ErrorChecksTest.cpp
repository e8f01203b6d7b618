#include "rtl/tools/errors/ErrorChecks.h"

#include <gtest/gtest.h>

#include "../TempLog.h"

namespace kiv {
namespace {

using test::TempLog;

class FakeError final : public IError {
public:
    FakeError(const char* text, const char* message, const char* extra, const char* details)
        : text_(text), message_(message), extra_(extra), details_(details) {}

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID || iid == IError::IID) {
            *out = static_cast<IError*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return count_.Increment(); }
    uint32_t Release() noexcept override { return count_.Decrement(); }  // lives on the stack

    const char* GetText() noexcept override { return text_; }
    const char* GetMessage() noexcept override { return message_; }
    const char* GetExtraText() noexcept override { return extra_; }
    const char* GetDetailing() noexcept override { return details_; }

private:
    const char *text_, *message_, *extra_, *details_;
    RefCount count_;
};

TEST(ErrorChecks, NilIsNoError) {
    TempLog log;
    EXPECT_FALSE(CheckError(static_cast<IError*>(nullptr), "must not be logged"));
    EXPECT_FALSE(IsError(ComPtr<IError>()));
    EXPECT_FALSE(TempLog::Exists(log.LogFolder() + "Kiv.log"));
}

TEST(ErrorChecks, CheckErrorRaisesWhatTheErrorTells) {
    TempLog log;
    FakeError error("full text", "Нет доступа", "extra", "details");
    struct Case {
        const char* logText;
        const char* extra;
        const char* expectedDetails;
    } cases[] = {
        {"", "", "details"},
        {"opening the node", "node 12", "details\nnode 12"},
    };
    for (const auto& c : cases) {
        try {
            CheckError(ComPtr<IError>(&error), c.logText, c.extra);
            ADD_FAILURE() << "no exception";
        } catch (const EInterfaceError& e) {
            EXPECT_STREQ(e.ClassName(), "EInterfaceError");
            EXPECT_EQ(e.Text(), "Нет доступа");
            EXPECT_EQ(e.ExtraText(), "extra");
            EXPECT_EQ(e.Detailing(), c.expectedDetails);
            EXPECT_FALSE(IsSilentException(e));
        }
    }
    const std::string main = TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_NE(main.find("INFO  opening the node\r\n"), std::string::npos) << main;
    EXPECT_EQ(main.find("full text"), std::string::npos);
    EXPECT_EQ(std::count(main.begin(), main.end(), '\n'), 1);  // an empty log text writes nothing
}

TEST(ErrorChecks, SilenceSurvivesTheCrossing) {
    TempLog log;
    FakeError silent("t", "cancelled", "[$!|@#2]", nullptr);  // a nil text reads as empty
    try {
        CheckError(&silent);
        FAIL();
    } catch (const EInterfaceError& e) {
        EXPECT_TRUE(IsSilentException(e));
        EXPECT_EQ(e.Detailing(), "");
    }
}

TEST(ErrorChecks, IsErrorLogsTheFullText) {
    TempLog log;
    FakeError error("Ошибка сервера: 42", "m", "", "");
    EXPECT_TRUE(IsError(&error));
    EXPECT_NE(TempLog::Read(log.LogFolder() + "Kiv.log").find("INFO  Ошибка сервера: 42\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kiv
