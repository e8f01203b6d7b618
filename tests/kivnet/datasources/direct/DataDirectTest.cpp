// Direct reads against a scripted server: the bodies of both forms byte for byte, the packed body
// that equals the sent one, the answers handed out as lists, and what a failed request, a wrong
// first element or a foreign filter give the host.
#include "kivnet/datasources/direct/DataDirect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../ScriptedServer.h"
#include "kivnet/datasources/direct/DataFilter2.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

using kivtest::LeDouble;
using kivtest::LeInt;
using kivtest::ScriptedServer;
using kivtest::SentRequest;
using kivtest::TagBytes;

const kiv::TDataPathStep kPath[] = {{101, 7}, {205, 3}, {309, 12}};
const std::string kSteps = TagBytes(1, LeDouble(101)) + TagBytes(2, LeInt(7)) + TagBytes(1, LeDouble(205)) +
                           TagBytes(2, LeInt(3)) + TagBytes(1, LeDouble(309)) + TagBytes(2, LeInt(12));

// A filter of another library: the read must refuse it.
class ForeignFilter final : public kiv::IDataDirectFilter {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void AddCondition(const kiv::TDataPathStep*, int32_t, int32_t) noexcept override {}
    void AddIntCondition(const kiv::TDataPathStep*, int32_t, int32_t, int32_t) noexcept override {}
    void AddFloatCondition(const kiv::TDataPathStep*, int32_t, double, int32_t) noexcept override {}
    void AddIdCondition(const kiv::TDataPathStep*, int32_t, double, int32_t) noexcept override {}
    void AddTextCondition(const kiv::TDataPathStep*, int32_t, const char*, int32_t) noexcept override {}
    void AddIdPairCondition(const kiv::TDataPathStep*, int32_t, double, double, int32_t) noexcept override {}
};

class DataDirectScripted : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        server.Start();
        direct->CreateFilter(&filter);
        filter->AddIntCondition(kPath, 1, 5, 1);
    }
    void TearDown() override {
        server.Stop();
        filter->Release();
        direct->Release();
        RequestTest::TearDown();
    }
    SentRequest Last() {
        const auto sent = server.Sent();
        EXPECT_FALSE(sent.empty());
        return sent.empty() ? SentRequest{} : sent.back();
    }
    std::string FilterBlock() {
        auto* own = static_cast<DataFilter2*>(filter);
        return TagBytes(8, std::string(reinterpret_cast<const char*>(own->Data()), own->Size()));
    }

    ScriptedServer server;
    DataDirect* direct = new DataDirect(0);
    kiv::IDataDirectFilter* filter = nullptr;
};

TEST_F(DataDirectScripted, DistinctBodiesCarryThePathTheOptionAndTheFilter) {
    server.Answer(34, {TagBytes(3, LeInt(1))});
    const double extra = 77;
    const std::vector<uint8_t> block = {1, 2, 3};
    const std::vector<uint8_t> empty;
    struct Case {
        const char* name;
        std::function<void(kiv::IValueList**)> read;
        std::string body;
    };
    const Case cases[] = {
        {"plain", [&](kiv::IValueList** l) { direct->GetDistinctValues(kPath, 3, nullptr, nullptr, l, nullptr); },
         kSteps + TagBytes(9, LeInt(0))},
        {"option 3 with extra and filter",
         [&](kiv::IValueList** l) { direct->GetDistinctValuesOpt3(kPath, 3, filter, &extra, l, nullptr); },
         kSteps + TagBytes(15, LeDouble(77)) + TagBytes(9, LeInt(3)) + FilterBlock()},
        {"with a block",
         [&](kiv::IValueList** l) {
             direct->GetDistinctValuesWithBlock(kPath, 3, block, nullptr, nullptr, l, nullptr);
         },
         kSteps + TagBytes(52, "\x01\x02\x03") + TagBytes(9, LeInt(0))},
        {"with an empty block",
         [&](kiv::IValueList** l) {
             direct->GetDistinctValuesWithBlock(kPath, 3, empty, nullptr, nullptr, l, nullptr);
         },
         kSteps + TagBytes(9, LeInt(0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::IValueList* list = nullptr;
        c.read(&list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetFirstColumnType(), 1);
        list->Release();
        const SentRequest sent = Last();
        EXPECT_EQ(sent.command, 34u);
        EXPECT_EQ(sent.nodeId, 101);
        EXPECT_EQ(sent.sessionId, 0xFFFFFFFFu);
        EXPECT_EQ(sent.body, c.body);
    }
}

TEST_F(DataDirectScripted, FieldBodiesNestEachPathAndSkipFieldsWithoutSteps) {
    server.Answer(34, {TagBytes(12, LeInt(1)) + TagBytes(3, LeInt(4)) + TagBytes(13, "") + TagBytes(5, LeInt(8)) +
                       TagBytes(7, "x") + TagBytes(14, "")});
    const kiv::TDataFieldPath fields[] = {{kPath, 0}, {kPath + 1, 2}, {kPath, 1}};
    kiv::IValueList* list = nullptr;
    kiv::IError* error = nullptr;
    direct->GetFieldValuesOpt3(fields, 3, filter, nullptr, &list, &error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(error, nullptr);
    const SentRequest sent = Last();
    // The target is the first field that has a step.
    EXPECT_EQ(sent.nodeId, 205);
    const std::string second =
        TagBytes(1, LeDouble(205)) + TagBytes(2, LeInt(3)) + TagBytes(1, LeDouble(309)) + TagBytes(2, LeInt(12));
    const std::string third = TagBytes(1, LeDouble(101)) + TagBytes(2, LeInt(7));
    EXPECT_EQ(sent.body, TagBytes(11, "") + TagBytes(202, second) + TagBytes(11, "") + TagBytes(202, third) +
                             TagBytes(9, LeInt(3)) + FilterBlock());
    EXPECT_EQ(list->GetColumnType(0), 1);
    EXPECT_EQ(list->GetColumnType(1), 4);
    ASSERT_TRUE(list->Next());
    EXPECT_EQ(list->GetInt(0), 8);
    char text[4];
    list->GetString(1, text, 4);
    EXPECT_STREQ(text, "x");
    EXPECT_FALSE(list->Next());
    list->Release();

    direct->GetFieldValues(fields, 1, nullptr, nullptr, &list, &error);
    EXPECT_EQ(list, nullptr);
    ASSERT_NE(error, nullptr);
    error->Release();
}

TEST_F(DataDirectScripted, ThePackedBodyIsTheSentOneAndItsAnswerLoadsAsTheDirectRead) {
    const std::string answer =
        TagBytes(3, LeInt(5)) + TagBytes(10, LeDouble(2)) + TagBytes(5, LeInt(4)) + TagBytes(6, LeDouble(2.9));
    server.Answer(34, {answer});
    const double extra = 9;
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        std::string body;
    };
    const Case cases[] = {
        {"no block", {}, kSteps + TagBytes(15, LeDouble(9)) + TagBytes(9, LeInt(3)) + FilterBlock()},
        {"a block",
         {7},
         kSteps + TagBytes(52, "\x07") + TagBytes(15, LeDouble(9)) + TagBytes(9, LeInt(0)) + FilterBlock()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body = {42};
        double table = 0;
        kiv::IError* error = nullptr;
        direct->PackDistinctValuesRequest(kPath, 3, c.block, filter, &extra, body, &table, &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(table, 101);
        EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
    }
    // The direct read sends the packed body of its block.
    kiv::IValueList* direct_list = nullptr;
    direct->GetDistinctValuesWithBlock(kPath, 3, {7}, filter, &extra, &direct_list, nullptr);
    ASSERT_NE(direct_list, nullptr);
    EXPECT_EQ(Last().body, cases[1].body);

    kiv::IValueList* loaded = nullptr;
    kiv::IError* error = nullptr;
    direct->LoadValueList(std::vector<uint8_t>(answer.begin(), answer.end()), &loaded, &error);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(loaded->GetFirstColumnType(), direct_list->GetFirstColumnType());
    for (;;) {
        const bool more = direct_list->Next();
        ASSERT_EQ(loaded->Next(), more);
        if (!more) break;
        double a = 0, b = 0, ta = 0, tb = 0;
        direct_list->GetFirstDouble(a);
        loaded->GetFirstDouble(b);
        EXPECT_EQ(a, b);
        direct_list->GetTotal(ta);
        loaded->GetTotal(tb);
        EXPECT_EQ(ta, tb);
        EXPECT_EQ(ta, 2);
    }
    direct_list->Release();
    loaded->Release();
}

TEST_F(DataDirectScripted, FailuresHandOutNoListAndTheirError) {
    ForeignFilter foreign;
    struct Case {
        const char* name;
        std::function<void()> script;
        kiv::IDataDirectFilter* filter;
        const char* message;
        bool sent;
    };
    const Case cases[] = {
        {"a failed request", [&] { server.Fail(34, "Таблица 101 не найдена"); }, nullptr, "Таблица 101 не найдена",
         true},
        {"another first tag", [&] { server.Answer(34, {TagBytes(5, LeInt(1))}); }, nullptr,
         "Invalid tag [need:3, but:5]", true},
        {"a short first element", [&] { server.Answer(34, {TagBytes(3, "ab")}); }, nullptr,
         "Invalid tag size(3) [need:4, but:2]", true},
        {"a foreign filter", [&] { server.Answer(34, {TagBytes(3, LeInt(1))}); }, &foreign, "Неверный формат фильтра",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Heal(34);
        server.ClearSent();
        c.script();
        kiv::IValueList* list = reinterpret_cast<kiv::IValueList*>(1);
        kiv::IError* error = reinterpret_cast<kiv::IError*>(1);
        direct->GetDistinctValues(kPath, 1, c.filter, nullptr, &list, &error);
        EXPECT_EQ(list, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->GetMessage(), c.message);
        error->Release();
        EXPECT_EQ(server.Sent().empty(), !c.sent);
    }
    std::vector<uint8_t> body = {1};
    kiv::IError* error = nullptr;
    direct->PackDistinctValuesRequest(kPath, 1, {}, &foreign, nullptr, body, nullptr, &error);
    EXPECT_TRUE(body.empty());
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Неверный формат фильтра");
    error->Release();
}

TEST_F(DataDirectScripted, AnEmptyStoredAnswerIsNoListAndNoError) {
    kiv::IValueList* list = reinterpret_cast<kiv::IValueList*>(1);
    kiv::IError* error = reinterpret_cast<kiv::IError*>(1);
    direct->LoadValueList({}, &list, &error);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(error, nullptr);
    const std::string bad = TagBytes(4, "");
    direct->LoadValueList(std::vector<uint8_t>(bad.begin(), bad.end()), &list, &error);
    EXPECT_EQ(list, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Invalid tag [need:3, but:4]");
    error->Release();
}

TEST_F(DataDirectScripted, AReadWithoutAPathIsRefusedBeforeSending) {
    kiv::IValueList* list = nullptr;
    kiv::IError* error = nullptr;
    direct->GetDistinctValues(kPath, 0, nullptr, nullptr, &list, &error);
    EXPECT_EQ(list, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Не задан путь к полю таблицы");
    error->Release();
    EXPECT_TRUE(server.Sent().empty());
}

}  // namespace
}  // namespace kivnet
