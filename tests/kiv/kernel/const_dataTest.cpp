/*
 * Drives the global constants set through a session double: definitions are fed in as tagged bytes
 * in the node content, values as the prepared reply to request 14. Both are consumed when
 * something first loads the set, not by Init, so a test may replace them in its body as long as it
 * does so before its first loading call. The tests then read back descriptors, values, properties
 * for scripts and the block that WriteConstants or GetResolvedConstantContent produces. Time for
 * the groups cache comes from the fixture's tick, so no test has to wait. The last test writes
 * blocks from several threads while the constants change.
 */
#include "kiv/kernel/const_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ConstArguments.h"
#include "ConstSessionDoubles.h"
#include "kiv/startup/cvar.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv::test {
namespace {

// Builds the 8-byte payload of item 10, the id first and then the type, in the machine's own byte
// order. The returned vector copies the bytes, so it outlives the local array.
std::vector<uint8_t> Head(int32_t id, int32_t type) {
    const int32_t h[2] = {id, type};
    const auto* p = reinterpret_cast<const uint8_t*>(h);
    return {p, p + 8};
}

// Node 3 as the administrator defines it: an integer, a text, a date and a replica bound.
TItems Definitions() {
    // Item 10 opens a definition and the items after it belong to it until the next 10, so their
    // order matters.
    TItems t;
    t.Raw(10, Head(1, 1))
        .Ansi(11, "maxRows")
        .Ansi(12, ToCompactString("Максимум строк"))
        .Ansi(30, ToCompactString("строк"));
    // Item 151 occurs twice and its place decides its meaning: after 23 it gives table_id 301,
    // after 24 it gives sel_value_ref 55. Of 0x100 in item 35 the low byte is 0, which is read as
    // alUser.
    t.Int(23, 7).Dbl(151, 301).Int(25, 4).Raw(24, {}).Dbl(151, 55).Int(35, 0x100);
    t.Raw(10, Head(3, 3)).Ansi(11, "companyName").Ansi(12, ToCompactString("Название")).Raw(32, {}).Raw(202, {1, 2, 3});
    // Here the table comes from item 29 instead of the pair 23 and 151. Item 99 must not disturb
    // the definition around it.
    t.Raw(10, Head(4, 4)).Ansi(11, "periodStart").Dbl(29, 12).Int(99, 5);
    // Reuses the id of a system constant and has no name, so tests can tell the system title from
    // the loaded one and see that unnamed constants are left out of completion.
    t.Raw(10, Head(-8, 4)).Ansi(12, ToCompactString("Начало выбора"));
    return t;
}

// Item 19 selects a constant by id, and the first value item after it becomes its value.
TItems Values() {
    TItems t;
    t.Int(19, 1).Int(13, 500).Dbl(14, 7);  // the second value item is not taken
    t.Int(19, 3).Empty(26).Ansi(15, StringToAnsi("ООО"));
    t.Int(19, -8).Dbl(16, 46023);
    t.Int(19, 77).Int(13, 1);  // not defined: skipped
    return t;                  // 4 has no value: null
}

class GlobalConsts : public ::testing::Test {
protected:
    void SetUp() override {
        // The content and the reply have to be in place before anything loads; Init itself sends
        // no request.
        session->nodes->content = Definitions().Bytes();
        session->exec->replies[14].bytes = Values().Bytes();
        // These names live outside the fixture and keep their values between tests, so they are
        // set again for each one.
        database.name.strVal = "demo";
        server.name.strVal = "127.0.0.1:5001";
        consts->Init(ComPtr<IKivoraSession>(session.Get()), 0);
        // The lambda reads the member on every call, so a test moves the clock just by changing
        // tick.
        consts->SetTickSource([this] { return tick; });
    }
    void TearDown() override { consts->Done(); }

    std::string Resolved() { return Describe(consts->GetResolvedConstantContent()); }
    // Writes from whatever state the set is in at the moment, without loading it first. Tests that
    // expect constants from the server in the block must load them before.
    std::string Written() {
        ComPtr<TMemoryOutput> out(new TMemoryOutput);
        consts->WriteConstants(out.Get());
        return Describe(out->ToByteArray());
    }

    // Members are destroyed in reverse order, so the constants go before the session they were
    // given.
    ComPtr<TConstSession> session{new TConstSession};
    ComPtr<TGlobalConsts> consts{new TGlobalConsts};
    uint32_t tick = 1000;
};

TEST_F(GlobalConsts, CountIsSevenWithNothingLoaded) {
    // An empty node and an empty reply are a valid load, not an error: the seven system constants
    // remain.
    session->nodes->content.clear();
    session->exec->replies[14].bytes.clear();
    EXPECT_EQ(consts->GetCount(), 7);
    TConstDescriptor d;
    consts->GetDescriptorByIndex(4, d);
    EXPECT_EQ(d.id, -6);
    EXPECT_EQ(d.data_type, 4);
    EXPECT_EQ(d.title, "Текущее время");
    consts->GetDescriptorByIndex(6, d);
    EXPECT_EQ(d.title, "Завершение выбора информации реплики");
}

TEST_F(GlobalConsts, TheDefinitionsComeFromNodeThree) {
    // Four definitions plus the seven system constants.
    EXPECT_EQ(consts->GetCount(), 11);
    TConstDescriptor d;
    consts->GetDescriptorByID(1, d);
    EXPECT_EQ(d.name, "maxRows");
    EXPECT_EQ(d.title, "Максимум строк");
    EXPECT_EQ(d.comment, "строк");
    EXPECT_EQ(d.field_id, 7);
    EXPECT_EQ(d.table_id, 301);
    EXPECT_EQ(d.sel_value_field, 4);
    EXPECT_EQ(d.sel_value_ref, 55);
    EXPECT_EQ(d.access, alUser);  // the low byte of 35
    consts->GetDescriptorByID(3, d);
    EXPECT_EQ(d.associateForm, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(d.access, alAdmin);  // without 35
    // System constants take indexes 0 to 6 and the definitions follow in their stored order: 7 is
    // id 1, 8 is id 3 and 9 is id 4.
    consts->GetDescriptorByIndex(9, d);
    EXPECT_EQ(d.name, "periodStart");
    EXPECT_EQ(d.table_id, 12);
    // A system id gives only its id, type and title, even when a constant of it is loaded.
    consts->GetDescriptorByID(-8, d);
    EXPECT_EQ(d.title, "Начало выбора информации реплики");
    EXPECT_EQ(d.data_type, 4);
    // The descriptor still holds the data of -8 here, so id 0 and an empty title show that an
    // unknown id resets it instead of leaving it alone.
    consts->GetDescriptorByID(12345, d);
    EXPECT_EQ(d.id, 0);
    EXPECT_TRUE(d.title.empty());
}

TEST_F(GlobalConsts, RequestFourteenNamesTheOwnerAndTheLoginUser) {
    consts->GetCount();
    ASSERT_EQ(session->exec->sent.size(), 1u);
    // The second argument of Init becomes the node of request 14. With 0 the login user, 40,
    // travels as owner in the context; with 101 the node names the owner and no context is set.
    EXPECT_EQ(session->exec->sent[0].code, 14u);
    EXPECT_EQ(session->exec->sent[0].nodeId, 0);
    EXPECT_TRUE(session->exec->sent[0].body.empty());
    EXPECT_EQ(session->exec->contexts[0].owner, 40);

    ComPtr<TConstSession> other(new TConstSession);
    other->nodes->content = Definitions().Bytes();
    ComPtr<TGlobalConsts> owned(new TGlobalConsts);
    owned->Init(ComPtr<IKivoraSession>(other.Get()), 101);
    owned->GetCount();
    EXPECT_EQ(other->exec->sent[0].nodeId, 101);
    EXPECT_FALSE(other->exec->contextSet);
    owned->Done();
}

TEST_F(GlobalConsts, TheReplyGivesOneValuePerConstant) {
    int32_t i = 0;
    TConstState s;
    consts->GetInt(1, i, s);
    EXPECT_EQ(i, 500);  // the double after it did not count
    EXPECT_FALSE(s.isNull);
    EXPECT_FALSE(s.isIgnore);
    std::string text;
    // GetString hands out the text in ANSI bytes, while AsString and v_str give UTF-8.
    consts->GetString(3, text, s);
    EXPECT_EQ(text, StringToAnsi("ООО"));  // 26 did not use the value up
    EXPECT_TRUE(s.isIgnore);
    double d = 0;
    // Values differ from descriptors here: -8 is described by the system constant, but its value
    // is the one loaded from the reply.
    consts->GetDateTime(-8, d, s);
    EXPECT_EQ(d, 46023);
    // Defined but not answered: null in every read.
    consts->GetDouble(4, d, s);
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(s.isNull);
    EXPECT_FALSE(s.isIgnore);
    consts->GetString(4, text, s);
    EXPECT_EQ(text, "");
    TConstValueContainer v;
    consts->GetValue(4, v);
    EXPECT_TRUE(v.value.isNull());
    // An id that names no constant: zero in the null and ignored state.
    consts->GetInt(999, i, s);
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(s.isNull && s.isIgnore);
}

TEST_F(GlobalConsts, ValueKindsOfTheReply) {
    TItems defs;
    // Ids 1 to 3 get type 2, id 4 gets type 13 and id 5 gets type 4, so each kind of value item
    // below meets a constant of a fitting type.
    for (int32_t id = 1; id <= 5; ++id) defs.Raw(10, Head(id, id == 4 ? 13 : (id == 5 ? 4 : 2)));
    session->nodes->content = defs.Bytes();
    const std::u16string wide = u"Привет ✓";
    TItems values;
    // Items 22 and 28 both carry a double. Item 17 means null and counts as the value of constant
    // 3, so the 4 after it is dropped.
    values.Int(19, 1).Dbl(22, 1.5).Int(19, 2).Dbl(28, 2.5).Int(19, 3).Empty(17).Int(13, 4);
    // Item 34 carries UTF-16 bytes: 8 units make 16 bytes. The check mark does not exist in code
    // page 1251, so it shows that the text did not pass through ANSI.
    values.Int(19, 4).Raw(34, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(wide.data()),
                                                   reinterpret_cast<const uint8_t*>(wide.data()) + wide.size() * 2));
    values.Int(19, 5).Int(27, 1);
    session->exec->replies[14].bytes = values.Bytes();
    double d = 0;
    TConstState s;
    consts->GetDouble(1, d, s);
    EXPECT_EQ(d, 1.5);
    consts->GetDouble(2, d, s);
    EXPECT_EQ(d, 2.5);
    consts->GetDouble(3, d, s);
    EXPECT_TRUE(s.isNull);                                     // 17 took the place of the value
    EXPECT_EQ(consts->ConstByID(4)->value.v_str, "Привет ✓");  // loaded by the reads above
    consts->GetDouble(5, d, s);
    // Item 27 names a function instead of a value. Its 1 reads as sfDate, and the flag tells the
    // reader that the number was computed.
    EXPECT_TRUE(s.isFunction);
    EXPECT_EQ(d, GetFuncValue(sfDate));
}

TEST_F(GlobalConsts, MalformedDefinitionsFail) {
    TItems early;
    // A name before the first item 10 has no definition to belong to.
    early.Ansi(11, "x").Raw(10, Head(1, 1));
    session->nodes->content = early.Bytes();
    EXPECT_THROW(consts->GetCount(), EAssertionFailed);
    TItems missing;
    // Item 23 must be followed by 151; finding 25 there is a reader error. A failed parse must not
    // leave the set marked as loaded.
    missing.Raw(10, Head(1, 1)).Int(23, 1).Int(25, 1);
    session->nodes->content = missing.Bytes();
    EXPECT_THROW(consts->GetCount(), TaggedReaderException);
    EXPECT_FALSE(consts->IsLoaded());
}

TEST_F(GlobalConsts, AFailedLoadIsTriedAgainAndItsErrorReachesTheReader) {
    session->exec->replies[14].error = "Сервер недоступен";
    int32_t i = 0;
    TConstState s;
    try {
        consts->GetInt(1, i, s);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Сервер недоступен"), std::string::npos);
    }
    session->exec->replies[14].error.clear();
    consts->GetInt(1, i, s);
    EXPECT_EQ(i, 500);
    // One request that failed and one that succeeded: an error is not cached.
    EXPECT_EQ(session->exec->Count(14), 2);
    // Loaded: no further request until the cache is refreshed.
    consts->GetInt(1, i, s);
    EXPECT_EQ(session->exec->Count(14), 2);
    consts->RefreshCache();
    session->nodes->error = "нет узла";
    EXPECT_ANY_THROW(consts->GetCount());
    // The block written meanwhile holds the set loaded before.
    consts->ConstByID(1)->SetAsNumber(9);
    EXPECT_NE(Written().find("19:01000000 31:01000000 13:09000000"), std::string::npos);
}

TEST_F(GlobalConsts, TheResolvedBlockHoldsWhatTheServerCannotKnow) {
    // Changed after Init and still expected in the block, so the names are not fixed at Init.
    database.name.strVal = "db";
    server.name.strVal = "srv";
    consts->LoadConstants();
    // The reply gave a shorter text, so this constant now differs from what the server sent and
    // has to be written.
    consts->ConstByID(3)->SetAsString("ООО Ромашка");
    const std::string block = Resolved();
    // Database and server names, the time, the replica bound (id ≤ 0), the changed text; not the
    // user, not the groups, not the unchanged constants 1 and 4.
    EXPECT_EQ(block.substr(0, block.find(" 19:faffffff")),
              "19:fcffffff 31:03000000 15:6462 19:fbffffff 31:03000000 15:737276");
    EXPECT_NE(block.find("19:faffffff 31:04000000 16:"), std::string::npos);
    // 46023 as a double is 0x40E678E000000000, stored here with the lowest byte first.
    EXPECT_NE(block.find("19:f8ffffff 31:04000000 14:00000000e078e640"), std::string::npos);
    // Describe prints the helper item as "1:" and its hex, so substr(2) leaves just the hex of the
    // ANSI text.
    EXPECT_NE(block.find("19:03000000 31:03000000 15:" +
                         Describe(TItems().Ansi(1, StringToAnsi("ООО Ромашка")).Bytes()).substr(2)),
              std::string::npos);
    EXPECT_EQ(block.find("19:feffffff"), std::string::npos);
    EXPECT_EQ(block.find("19:fdffffff"), std::string::npos);
    EXPECT_EQ(block.find("19:01000000"), std::string::npos);
    EXPECT_EQ(block.find("19:04000000"), std::string::npos);
}

TEST_F(GlobalConsts, ListsNullAndIgnoredValuesInTheBlock) {
    consts->LoadConstants();
    ComPtr<TConst> rows = consts->ConstByID(1);
    // Both numbers follow the type directly, one item 13 for each, so the loaded 500 does not stay
    // ahead of them.
    rows->AddValue({IntArg(1), IntArg(2)});
    EXPECT_NE(Resolved().find("19:01000000 31:01000000 13:01000000 13:02000000"), std::string::npos);
    rows->Clear();
    // Null is written as an empty item 17 and ignored as an empty item 26. The space at the end of
    // the pattern proves that the payload is empty.
    EXPECT_NE(Resolved().find("19:01000000 31:01000000 17: "), std::string::npos);
    rows->SetIgnore();
    EXPECT_NE(Resolved().find("19:01000000 31:01000000 26: "), std::string::npos);
    // Back at the server's value, the constant counts as unchanged and drops out of the block.
    rows->Restore();
    EXPECT_EQ(Resolved().find("19:01000000"), std::string::npos);
}

TEST_F(GlobalConsts, WriteConstantsNeverLoadsOrAsks) {
    const std::string block = Written();
    EXPECT_TRUE(session->exec->sent.empty());
    EXPECT_EQ(session->nodes->reads, 0);
    EXPECT_NE(block.find("19:faffffff"), std::string::npos);  // the time is always there
    EXPECT_EQ(block.find("19:01000000"), std::string::npos);
}

TEST_F(GlobalConsts, TheBuiltInConstants) {
    session->userName = "\xc8\xe2\xe0\xed";  // "Иван" in 1251
    ComPtr<TConst> user = consts->CurrentUser();
    EXPECT_EQ(user->value.v_float(), 40);
    EXPECT_TRUE(user->isReadonly && user->isVirtual);
    EXPECT_EQ(consts->CurrentUserName()->AsString(), "Иван");
    EXPECT_EQ(consts->CurrentUserName()->desc.title, "Имя текущего пользователя");
    EXPECT_EQ(consts->CurrentDataBaseName()->AsString(), "demo");
    EXPECT_FALSE(consts->CurrentServerName()->isReadonly);
    // A read-only constant refuses assignment with an exception instead of ignoring it.
    EXPECT_THROW(user->SetAsNumber(1), Exception);
    ComPtr<TConst> first = consts->CurrentTime();
    ComPtr<TConst> second = consts->CurrentTime();
    // Each call creates a new object, so a holder of an earlier one does not see its time move.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(second->desc.name, "CurrentTime");
    // Dates count in days, so 1/86400 allows a difference of one second.
    EXPECT_NEAR(second->AsDateValue(), LocalNowDateTime(), 1.0 / 86400);
}

TEST_F(GlobalConsts, TheGroupsAreAskedAtMostEveryTenSeconds) {
    std::vector<uint8_t> ids(16);
    const double g[2] = {20, 21};
    // Item 34 of this reply is a packed array of doubles, 8 bytes per group id, so 16 bytes give
    // two groups.
    std::memcpy(ids.data(), g, 16);
    session->exec->replies[103].bytes = TItems().Dbl(1, 40).Raw(34, ids).Bytes();
    ComPtr<TCurrentUserGroupConst> groups = consts->CurrentUserGroups();
    ASSERT_EQ(groups->multiValues.size(), 2u);
    EXPECT_EQ(groups->multiValues[1].v_float(), 21);
    EXPECT_EQ(groups->multiValues[0].data_type, 10);
    ASSERT_EQ(session->exec->sent.size(), 1u);
    EXPECT_EQ(session->exec->sent[0].code, 103u);
    EXPECT_EQ(session->exec->sent[0].nodeId, 40);
    EXPECT_EQ(Describe(session->exec->sent[0].body), "1:02000000");
    // 9999 ms after the first request the list still counts as fresh; one more millisecond makes
    // 10000 and a new request goes out.
    tick += 9999;
    consts->CurrentUserGroups();
    EXPECT_EQ(session->exec->Count(103), 1);
    tick += 1;
    // An answer without ids keeps the list.
    session->exec->replies[103].bytes = TItems().Dbl(1, 40).Bytes();
    consts->CurrentUserGroups();
    EXPECT_EQ(session->exec->Count(103), 2);
    EXPECT_EQ(groups->multiValues.size(), 2u);
}

TEST_F(GlobalConsts, TheGroupsCacheHoldsAcrossTheTickCountsWrap) {
    tick = 0xFFFFFF00u;
    consts->CurrentUserGroups();
    // The age is a 32-bit unsigned difference: 0x100 minus 0xFFFFFF00 wraps to 0x200, which is
    // under the limit.
    tick = 0x100;  // 512 ms later
    consts->CurrentUserGroups();
    EXPECT_EQ(session->exec->Count(103), 1);
}

TEST_F(GlobalConsts, AnErrorOfTheRolesRequestSwitchesToTheOlderOneForGood) {
    session->exec->replies[103].error = "Неизвестная команда 103";
    std::vector<uint8_t> ids(8);
    const double g = 20;
    std::memcpy(ids.data(), &g, 8);
    session->exec->replies[1].bytes = TItems().Raw(34, ids).Bytes();
    ComPtr<TCurrentUserGroupConst> groups = consts->CurrentUserGroups();
    // The flag stays set on the object, so after the next 20 seconds request 1 goes out again and
    // 103 is not repeated.
    EXPECT_TRUE(groups->oldRequest);
    ASSERT_EQ(groups->multiValues.size(), 1u);
    tick += 20000;
    consts->CurrentUserGroups();
    EXPECT_EQ(session->exec->Count(103), 1);
    EXPECT_EQ(session->exec->Count(1), 2);
    EXPECT_TRUE(session->exec->sent.back().body.empty());
    // The older request's error is raised.
    session->exec->replies[1].error = "Узел 40 не найден";
    tick += 20000;
    // With the older request already in use there is nothing left to fall back to, so the error
    // must reach the caller.
    EXPECT_ANY_THROW(consts->CurrentUserGroups());
}

TEST_F(GlobalConsts, NamesAndTitlesForScripts) {
    TItems defs;
    // Indexes 0 to 3 set up the clashes: "b" is the title of 0 and the name of 1, "x" is the title
    // of 1 and 2, "a" is the name of 0 and 3.
    defs.Raw(10, Head(1, 1)).Ansi(11, "a").Ansi(12, "b");
    defs.Raw(10, Head(2, 1)).Ansi(11, "b").Ansi(12, "x");
    defs.Raw(10, Head(3, 1)).Ansi(12, "x");
    defs.Raw(10, Head(4, 1)).Ansi(11, "a");
    session->nodes->content = defs.Bytes();
    const auto resolve = [&](const char16_t* name) {
        TResovleInfo info;
        // A value that no lookup returns, so an untouched result can be told from a found one.
        info.prop_index = -7;
        consts->ResolveProp(name, info);
        return info;
    };
    EXPECT_EQ(resolve(u"b").prop_index, 1);  // the name wins over the other's title
    EXPECT_EQ(resolve(u"a").prop_index, 0);  // the first name
    EXPECT_EQ(resolve(u"x").prop_index, 2);  // the last title
    EXPECT_EQ(resolve(u"x").kind, rkProperty);
    EXPECT_EQ(resolve(u"none").kind, rkNone);
    EXPECT_EQ(resolve(u"none").prop_index, -7);  // nothing changed
    TJavaScriptVar v;
    // Property indexes count the loaded constants alone, without the seven system ones, so 1 is
    // the constant with id 2.
    consts->GetPropValue(1, v);
    EXPECT_EQ(v.var_type, jvkObject);
    EXPECT_EQ(v.object_value.As<IPropertyResolver>().Get(),
              static_cast<IPropertyResolver*>(consts->ConstByID(2).Get()));
    TJavaScriptVar none;
    // Index 4 is one past the last constant and gives an empty variable, not an exception.
    consts->GetPropValue(4, none);
    EXPECT_EQ(none.var_type, jvkEmpty);
    try {
        consts->SetConstant(0, v);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Невозможно присвоить значение константе");
    }
    std::string name;
    consts->GetName(name);
    EXPECT_EQ(name, "GlobalConsts");
    EXPECT_FALSE(consts->GetRootObject());
}

// Completion learns the named constants as properties of type "Const".
class TFieldNames : public TImplements<TInterfacedObject, IReflectionConsumer> {
public:
    std::vector<std::string> fields;
    // Only this overload records anything. A call to another one fails the test, so a constant
    // reported in a different form is noticed.
    void AddProperty(const std::string& name, const std::string& type) override { fields.push_back(name + ":" + type); }
    void AddProperty(const std::string&, IReflectionProvider*) override { ADD_FAILURE(); }
    void AddProperty(const std::string&, QObject*) override { ADD_FAILURE(); }
    void AddMethod(const std::string&, const std::string&, const std::string&) override { ADD_FAILURE(); }
    void AddMethod(const std::string&, const std::string&, IReflectionProvider*) override { ADD_FAILURE(); }
    void AddBulkFields(const TFieldInfo*, int32_t) override { ADD_FAILURE(); }
    TScriptType GetScriptType() override { return {}; }
};

TEST_F(GlobalConsts, CompletionListsTheNamedConstants) {
    ComPtr<TFieldNames> names(new TFieldNames);
    consts->GetFields(names.Get());
    // The definition of -8 has no name and is left out, and so are the system constants.
    EXPECT_EQ(names->fields, (std::vector<std::string>{"maxRows:Const", "companyName:Const", "periodStart:Const"}));
}

// Many threads write blocks while the GUI thread changes, refreshes and reloads the constants.
TEST_F(GlobalConsts, BlocksWrittenWhileScriptsChangeTheConstantsAllParse) {
    // Loads before the threads start, so the writers meet a filled set from their first block.
    consts->GetCount();
    const char* env = std::getenv("KIV_CONST_LOAD_SECONDS");
    // The variable is in seconds, so 5 gives 5000 ms; without it the run lasts one second.
    const auto length = std::chrono::milliseconds(env ? std::atoi(env) * 1000 : 1000);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, blocks{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        // The lambdas hold references to the locals of this test, so the threads must be joined
        // before it returns.
        writers.emplace_back([&] {
            while (!stop) {
                ComPtr<TMemoryOutput> out(new TMemoryOutput);
                consts->WriteConstants(out.Get());
                const std::vector<uint8_t> bytes = out->ToByteArray();
                // An empty block is bad too, because the current time is written in any state of
                // the set.
                if (!TTaggedReader::VerifyTags(bytes) || bytes.empty()) ++bad;
                ++blocks;
            }
        });
    }
    const auto end = std::chrono::steady_clock::now() + length;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        ComPtr<TConst> rows = consts->ConstByID(1);
        rows->SetAsNumber(round);
        rows->AddValue({IntArg(round), IntArg(round + 1)});
        consts->ConstByID(3)->SetAsString("текст " + std::to_string(round));
        consts->CurrentDataBaseName()->SetAsString("база " + std::to_string(round));
        consts->CurrentTime();
        // Every tenth round reloads while the writers run. The ComPtr in rows keeps its object
        // alive, so the Restore below is valid even if the reload put another object in its place.
        if (round % 10 == 0) {
            consts->RefreshCache();
            consts->GetCount();
        }
        rows->Restore();
    }
    stop = true;
    // The counters are read after the joins, when no writer can add to them any more.
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(blocks.load(), 8);
}

}  // namespace
}  // namespace kiv::test
