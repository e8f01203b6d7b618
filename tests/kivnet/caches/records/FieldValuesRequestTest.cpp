// The field values request against a scripted server: its items and body, how the reply is read
// (values before a field id, texts kept whole, the server's error text, a reply cut short) and
// where failures go.
#include "kivnet/caches/records/FieldValuesRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "RecordsTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::FieldValuesRequest;

// Puts the results in one string in reply order, so a single comparison covers their count, order,
// kind and content. A number is cast to int64_t, so 1234.0 reads "-1=1234;" and a fraction would
// not show.
std::string Values(const std::vector<FieldValuesRequest::Result>& results) {
    std::string out;
    for (const auto& r : results) {
        out += std::to_string(r.fieldId) + "=";
        // The limit is in bytes, and a Cyrillic letter takes two in UTF-8: "текст" is 10 bytes and
        // is shown as it is, while 2,000 bytes of 'x' become "'2000 bytes'".
        out += r.isText ? "'" + (r.text.size() > 20 ? std::to_string(r.text.size()) + " bytes" : r.text) + "'"
                        : std::to_string(int64_t(r.value));
        out += ";";
    }
    return out;
}

// Each test scripts command 96 on its own server. The asynchronous error list is reached through a
// free function and outlives the fixture, so it is emptied on both sides of a test; otherwise text
// left by one test could satisfy or spoil a check in another.
class FieldValuesRequestTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        kivnet::AsyncErrors().Clear();
        server.Start();
    }
    void TearDown() override {
        server.Stop();
        kivnet::AsyncErrors().Clear();
        RequestTest::TearDown();
    }
    static std::string AsyncText() {
        std::string text;
        kivnet::AsyncErrors().GetContent(text);
        return text;
    }
    ScriptedServer server;
};

// AddItem takes the field before the kind, but the body carries the kind (tag 1) before the field
// (tag 2). The first item has an empty text and so ends after tag 2; the second adds tag 3.
TEST_F(FieldValuesRequestTest, TheBodyGivesKindFieldAndOnlyATextThatIsNotEmpty) {
    server.Answer(96, {""});
    FieldValuesRequest request(500, 101, 7, -1);
    request.AddItem(-1, 1, "");
    request.AddItem(3, 5, "SEQ_ORDERS");
    request.Execute(nullptr);
    const auto sent = server.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 96u);
    EXPECT_EQ(sent[0].nodeId, 101);
    // This is -1 seen as an unsigned 32-bit number.
    EXPECT_EQ(sent[0].sessionId, 0xFFFFFFFFu);
    const std::vector<std::pair<uint8_t, std::string>> expected = {{1, LeBytes(int32_t{1})},
                                                                   {2, LeBytes(int32_t{-1})},
                                                                   {1, LeBytes(int32_t{5})},
                                                                   {2, LeBytes(int32_t{3})},
                                                                   {3, "SEQ_ORDERS"}};
    EXPECT_EQ(Elements(sent[0].body), expected);
}

// Five fields go in and two come out: 1 (kind 1) and 4 (kind 2). Fields 2, 3 and 5, of kinds 0, 11
// and 4, must add no item.
TEST_F(FieldValuesRequestTest, AutomaticValueItemsComeFromTheKindsTheServerMakes) {
    // Kinds 0 and 11 are none of the server's; 4 (a user set by the client) is kept apart.
    std::string s;
    for (const auto& [id, kind, text] : std::vector<std::tuple<int32_t, int32_t, std::string>>{
             {1, 1, "последовательность"}, {2, 0, ""}, {3, 11, ""}, {4, 2, ""}, {5, 4, ""}}) {
        s += TagBytes(10, LeBytes(id)) + TagBytes(12, LeBytes(int32_t{1}));
        // Kind 0 is given by leaving tag 58 out, so field 2 also checks what a field without that
        // tag counts as.
        if (kind) s += TagBytes(58, LeBytes(kind));
        if (!text.empty()) s += TagBytes(71, text);
    }
    adt::MemoryBuffer content;
    content.Assign(s.data(), uint32_t(s.size()));
    adt::TaggedBufferReader reader(content);
    auto* metadata = new kivnet::RowsetMetadata;
    metadata->ReadStream(reader);
    FieldValuesRequest request(0, 101, 0, -1);
    request.AddAutoValueItems(*metadata);
    // Drops the test's own reference before the items are looked at, so an item must not depend on
    // it for its text.
    metadata->Release();
    std::vector<std::pair<int32_t, int32_t>> items;
    for (const auto& item : request.Items()) items.emplace_back(item.fieldId, item.kind);
    EXPECT_EQ(items, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {4, 2}}));
    EXPECT_FALSE(request.Items()[0].text.IsEmpty());
    request.ClearItems();
    EXPECT_TRUE(request.Items().empty());
}

// In these replies tag 2 sets the current field id, and a value that follows is filed under it: 50
// a double, 53 a plain text, 52 a compact text. Tag 51 carries the server's error text, and tag 9
// stands for an element the reader passes over.
TEST_F(FieldValuesRequestTest, RepliesAreReadValueByValue) {
    const std::string long2000(2000, 'x');
    struct Case {
        const char* what;
        std::string reply;
        std::string values;
        const char* error;  // the out error's message, when there is one
    } cases[] = {
        {"values and texts after their field ids",
         TagBytes(2, LeBytes(int32_t{-1})) + TagBytes(50, LeBytes(1234.0)) + TagBytes(2, LeBytes(int32_t{1})) +
             TagBytes(53, "42") + TagBytes(2, LeBytes(int32_t{2})) +
             TagBytes(52, kivnet::CompactTextFromUtf8("текст")) + TagBytes(9, "skipped"),
         "-1=1234;1='42';2='текст';", nullptr},
        {"a value before any field id adds nothing", TagBytes(50, LeBytes(7.0)) + TagBytes(53, "x"), "", nullptr},
        {"nor after field id 0",
         TagBytes(2, LeBytes(int32_t{0})) + TagBytes(50, LeBytes(7.0)) + TagBytes(2, LeBytes(int32_t{3})) +
             TagBytes(50, LeBytes(8.0)),
         "3=8;", nullptr},
        {"a text of 2,000 bytes is kept whole", TagBytes(2, LeBytes(int32_t{1})) + TagBytes(53, long2000),
         "1='2000 bytes';", nullptr},
        {"the server's error text ends the reading",
         TagBytes(2, LeBytes(int32_t{1})) + TagBytes(50, LeBytes(5.0)) +
             TagBytes(51, kivnet::CompactTextFromUtf8("Неизвестный вид")) + TagBytes(2, LeBytes(int32_t{2})) +
             TagBytes(50, LeBytes(6.0)),
         "1=5;", "Неизвестный вид"},
    };
    // Each case has a fresh request, so neither items nor results carry over from the case before.
    for (const Case& c : cases) {
        server.Answer(96, {c.reply});
        FieldValuesRequest request(0, 101, 0, -1);
        request.AddItem(1, 1, "");
        // Has to start as null, since the cases without an error check that Execute leaves it so.
        kiv::IError* error = nullptr;
        EXPECT_EQ(Values(request.Execute(&error)), c.values) << c.what;
        if (c.error) {
            // A fatal check, because the next line dereferences the pointer.
            ASSERT_NE(error, nullptr) << c.what;
            EXPECT_STREQ(error->GetMessage(), c.error) << c.what;
        } else {
            EXPECT_EQ(error, nullptr) << c.what;
        }
        if (error) error->Release();
    }
    // The caller took the errors through its out pointer, so none may be reported a second time in
    // the asynchronous list, not even the one from the tag 51 case.
    EXPECT_TRUE(AsyncText().empty());
}

// Covers two kinds of failure, an error text inside a reply and a request that fails as a whole,
// with one request object executed three times.
TEST_F(FieldValuesRequestTest, WithoutAnOutErrorFailuresGoToTheAsynchronousErrorList) {
    server.Answer(96, {TagBytes(2, LeBytes(int32_t{1})) + TagBytes(50, LeBytes(5.0)) +
                       TagBytes(51, kivnet::CompactTextFromUtf8("Нет поля"))});
    FieldValuesRequest request(0, 101, 0, -1);
    request.AddItem(1, 1, "");
    // The value read before the error text is still returned, so a caller without an out error
    // gets a partial result and must look in the list to learn of the failure.
    EXPECT_EQ(Values(request.Execute(nullptr)), "1=5;");
    EXPECT_NE(AsyncText().find("Нет поля"), std::string::npos) << AsyncText();
    // Empties the list so that the next check sees what the failed request adds and nothing older.
    kivnet::AsyncErrors().Clear();

    server.Fail(96, "Недостаточно прав для операции над узлом 101");
    EXPECT_EQ(Values(request.Execute(nullptr)), "");
    EXPECT_NE(AsyncText().find("Недостаточно прав"), std::string::npos) << AsyncText();
    kiv::IError* error = nullptr;
    // The same failure with an out error now reaches the caller, with the server's message
    // unchanged.
    request.Execute(&error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Недостаточно прав для операции над узлом 101");
    error->Release();
}

// A damaged reply is not handled like a server error: even with no out error given, Execute lets
// the reader's exception through to the caller.
TEST_F(FieldValuesRequestTest, AReplyCutShortRaisesTheReadersError) {
    const std::string element = TagBytes(2, LeBytes(int32_t{1})) + TagBytes(50, LeBytes(5.0));
    struct Case {
        std::string reply;
        const char* text;
    } cases[] = {
        {element.substr(0, element.size() - 3), "Tag stream unexpected eof"},
        {TagBytes(2, "abc"), "Invalid tag size("},
    };
    for (const Case& c : cases) {
        server.Answer(96, {c.reply});
        FieldValuesRequest request(0, 101, 0, -1);
        try {
            request.Execute(nullptr);
            // Reached just when Execute returns normally, which would mean the damage went
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const adt::Exception& e) {
            // Looks for a part of the message, as the text goes on after "Invalid tag size(".
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace kivtest
