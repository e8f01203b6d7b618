// The commands on one inspected request: who may use them, when each is offered, the request the
// SQL console sends and the text it takes from the reply, byte for byte, and the numbers the
// server-module inspector opens with.
#include "rtl/inspect/rq_commands.h"

#include <gtest/gtest.h>

#include <tuple>

#include "../core/params/ParamsDoubles.h"
#include "InspectorDoubles.h"
#include "rtl/core/params/param_list.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// The flag and the body are set apart from each other, so a request can claim parameters and carry
// no bytes, which is enough where only the states are tested. The request number is 3 unless a
// test overwrites it.
TInspecting Request(int32_t code, bool params, Bytes body = {}) {
    TInspecting r;
    r.data.id = code;
    r.data.requestNo = 3;
    if (params) r.data.flags |= rqflag::kParams;
    r.params = std::move(body);
    return r;
}

using AdminKernel = test::RoleKernel<>;

TEST(RequestCommands, FullAccessIsTheAdministratorsRole) {
    ComPtr<AdminKernel> kernel(new AdminKernel);
    EXPECT_FALSE(IsFullAccess(kernel.Get()));
    kernel->admin = true;
    EXPECT_TRUE(IsFullAccess(kernel.Get()));
    // The call without an argument looks at the process's kernel. It is emptied first, so the
    // result does not hang on what an earlier test left there.
    QuorvelKernel = nullptr;
    EXPECT_FALSE(IsFullAccess()) << "no kernel";
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    EXPECT_TRUE(IsFullAccess()) << "the process's kernel";
    // The pointer is shared by the whole process, so it is emptied again for the tests that
    // follow. The checks above are EXPECTs, which go on after a failure, so this line is still
    // reached.
    QuorvelKernel = nullptr;
}

TEST(RequestCommands, StatesFollowCodeParametersVersionAndAccess) {
    // The two versions differ by one in the lowest part and stand on either side of the limit for
    // the console of 28.
    constexpr uint32_t v520 = 0x05020000, v521 = 0x05020001;
    const struct {
        const char* what;
        int32_t code;  // 0: no request
        bool params, kernel;
        uint32_t version;
        bool full, serverData;
        // Kernel and version matter to the console of 28 alone: 506 has one even at version 0.
        // Losing full access leaves only the parameters, and a source without server data loses
        // only the server requests.
        TRequestCommandStates expected;  // params, sqlConsole, run, serverRequests
    } cases[] = {
        {"no request", 0, false, true, v521, true, true, {false, false, false, false}},
        {"28 on 5.2.0", 28, true, true, v520, true, true, {true, false, true, true}},
        {"28 on 5.2.1", 28, true, true, v521, true, true, {true, true, true, true}},
        {"28 without a kernel", 28, true, false, v521, true, true, {true, false, true, true}},
        {"31 without parameters", 31, false, true, v521, true, true, {false, false, false, true}},
        {"31 with parameters", 31, true, true, v521, true, true, {true, true, true, true}},
        {"506 with parameters", 506, true, true, 0, true, true, {true, true, true, true}},
        {"504 runs without a console", 504, true, true, v521, true, true, {true, false, true, true}},
        {"another code", 1, true, true, v521, true, true, {true, false, false, true}},
        {"full access off", 31, true, true, v521, false, true, {true, false, false, false}},
        {"28 with full access off", 28, true, true, v521, false, true, {true, false, false, false}},
        {"a file without server data", 31, true, true, v521, true, false, {true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TInspecting r = Request(c.code, c.params);
        // A null pointer stands for no request selected; r itself is built either way.
        const TRequestCommandStates s =
            RequestCommandStates(c.code ? &r : nullptr, c.kernel, c.version, c.full, c.serverData);
        EXPECT_EQ(s.params, c.expected.params);
        EXPECT_EQ(s.sqlConsole, c.expected.sqlConsole);
        EXPECT_EQ(s.run, c.expected.run);
        EXPECT_EQ(s.serverRequests, c.expected.serverRequests);
    }
}

// Runs the callback over a fresh writer and returns its bytes, so a test can spell a stream as a
// list of items in order.
Bytes Items(const std::function<void(TMemoryTaggedWriter&)>& write) {
    TMemoryTaggedWriter w;
    write(w);
    return w.ToByteArray();
}

TEST(RequestCommands, TheConsolesRequestsByteForByte) {
    // Items of two kinds, text and number, so that the copy of the body is checked for both.
    const Bytes procedure = Items([](TMemoryTaggedWriter& w) {
        w.PutAnsi(1, "calc_rest");
        w.PutAnsi(5, "p1");
        w.PutInt(11, 42);
    });
    // 28: the items copied one by one, then an empty 22; the node stays out of the header.
    const Bytes withEnd = {1, 9, 'c', 'a', 'l', 'c', '_', 'r', 'e', 's', 't', 5, 2, 'p', '1', 11, 4, 42, 0, 0, 0, 22, 0};
    // For a load the body is expected back unchanged, with no closing item 22 added.
    const Bytes load = Items([](TMemoryTaggedWriter& w) {
        w.PutEmpty(10);
        w.PutBytes(14, Bytes{7, 7});
    });
    const struct {
        const char* what;
        TInspecting r;
        // The code sent is not always the code inspected: 31 asks with 36 and 506 with 505, while
        // 28 keeps its own.
        uint32_t code;
        // Only the query load carries the node 44 given to the call; the other two leave 0 in the
        // header.
        double headerNode;
        Bytes body;
    } cases[] = {
        {"a stored procedure", Request(28, true, procedure), 28, 0, withEnd},
        {"a table load", Request(31, true, load), 36, 0, load},
        {"a query load", Request(506, true, load), 505, 44, load},
    };
    // Checks the literal bytes against the writer before the loop relies on them, so a change of
    // encoding shows up here and not as a wrong request. Each item is a tag, a length and its
    // bytes: 42 is 11, 4, then 42, 0, 0, 0 with the low byte first, and the empty item is 22, 0.
    ASSERT_EQ(Items([&](TMemoryTaggedWriter& w) {
                  w.PutAnsi(1, "calc_rest");
                  w.PutAnsi(5, "p1");
                  w.PutInt(11, 42);
                  w.PutEmpty(22);
              }),
              withEnd)
        << "the writer writes the items as the expected bytes spell them";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TSqlTextRequest> q = SqlTextRequest(c.r, 44);
        // An ASSERT, because the lines below dereference q.
        ASSERT_TRUE(q);
        EXPECT_EQ(q->header.RequestID, c.code);
        EXPECT_EQ(q->header.NodeID, c.headerNode);
        EXPECT_EQ(q->header.SessionID, -1);
        EXPECT_EQ(q->body, c.body);
    }
    // This agrees with the states above, where 504 can be run but has no console.
    EXPECT_FALSE(SqlTextRequest(Request(504, true, load), 44)) << "no text for a calculated table";
}

TEST(RequestCommands, TheTextIsTakenFromTheItemOfTheAskedCode) {
    // One byte per letter in the reply, while the expected text holds the same word in the
    // encoding of this source. A reader that passed the bytes through would fail on this case and
    // still pass the plain Latin ones.
    const std::string cyrillic1251 = "\xD2\xE0\xE1\xEB\xE8\xF6\xE0";  // "Таблица"
    const struct {
        const char* what;
        uint32_t code;
        Bytes reply;
        std::string text;
    } cases[] = {
        {"28's item 22", 28,
         Items([](TMemoryTaggedWriter& w) {
             // An item ahead of the wanted one, to show that the text is chosen by tag and not by
             // position.
             w.PutAnsi(1, "other");
             w.PutAnsi(22, "exec calc_rest ?");
         }),
         "exec calc_rest ?"},
        {"36's item 25 in 1251", 36,
         Items([&](TMemoryTaggedWriter& w) { w.PutAnsi(25, "SELECT ID FROM " + cyrillic1251); }),
         "SELECT ID FROM Таблица"},
        {"505's items 1 and 2", 505,
         Items([](TMemoryTaggedWriter& w) {
             // Both items belong to the answer and are joined by a carriage return and a line
             // feed.
             w.PutAnsi(1, "SELECT 1");
             w.PutAnsi(2, "SELECT 2");
         }),
         "SELECT 1\r\nSELECT 2"},
        {"505 with an empty item 2", 505,
         Items([](TMemoryTaggedWriter& w) {
             w.PutAnsi(1, "SELECT 1");
             // An empty second item must not leave a line break hanging at the end of the first.
             w.PutEmpty(2);
         }),
         "SELECT 1"},
        {"36 read at 25 only", 36, Items([](TMemoryTaggedWriter& w) { w.PutAnsi(1, "SELECT 1"); }), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SqlTextOfReply(c.code, c.reply), c.text) << c.what;
}

TEST(RequestCommands, TheStoredContentIsTheFirstItem14) {
    const TInspecting two = Request(31, true, Items([](TMemoryTaggedWriter& w) {
                                        // Item 10 comes first to show that the search passes over
                                        // other tags before it reaches 14.
                                        w.PutEmpty(10);
                                        w.PutBytes(14, Bytes{1, 2});
                                        w.PutBytes(14, Bytes{3});
                                    }));
    EXPECT_EQ(StoredNodeContent(two), (Bytes{1, 2}));
    // Without an item 14 there is no content at all, which differs from content of zero length.
    EXPECT_FALSE(StoredNodeContent(Request(31, true, Items([](TMemoryTaggedWriter& w) { w.PutEmpty(10); }))));
}

TEST(RequestCommands, TheServerRequestsAreTheParentsWhereTheyAreKnown) {
    TInspecting own = Request(31, false), child = Request(31, false);
    own.data.requestNo = 7;
    child.data.requestNo = 9;
    // The child is listed as 15, its parent's number, and its own 9 does not appear. The other
    // request has no parent set and gives its own 7. The result keeps the order of the input.
    child.parentRequestNo = 15;
    EXPECT_EQ(ServerRequestNumbers({&own, &child}), (std::vector<int32_t>{7, 15}));
    EXPECT_TRUE(ServerRequestNumbers({}).empty());
}

TEST(RequestCommands, TheRunsCaptionNamesTheKindTheNodeAndItsId) {
    const struct {
        int32_t type;
        // The id is a double: whole ids print without decimals, 402.5 prints as 402.50, and
        // 123456789012 does not fit in 32 bits, so narrowing it to an int would spoil the caption.
        double id;
        const char* caption;  // nil: no run
    } cases[] = {
        {12, 400, "Таблица Остатки[400]"},
        {19, 401, "Поиск Остатки[401]"},
        {48, 402.5, "Расчетная таблица Остатки[402.50]"},
        {49, 123456789012, "Запрос Остатки[123456789012]"},
        {11, 403, nullptr},
        {0, 404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TKivNodeInfo info;
        info.Text = "Остатки";
        info.NodeTypeID = c.type;
        // The caption doubles as the test for a run: a node type without a kind of its own, such
        // as 11, gives no value.
        const std::optional<std::string> caption = RunCaption(info, c.id);
        if (c.caption)
            EXPECT_EQ(caption.value_or("<none>"), c.caption);
        else
            EXPECT_FALSE(caption) << *caption;
    }
}

// What a parameter of the target holds after the load.
struct Loaded {
    // The defaults describe a parameter that got values and nothing else, so a case spells out the
    // last three only where the stream sets them.
    int32_t id;
    int32_t dataType, format;
    TSingleValues values;
    bool ignored = false;
    TDateTimeFunction func = sfNone;
    int32_t constant = 0;
};

using test::Value;

TEST(RequestCommands, TheParameterStreamLoadsTheTemplatesParametersWithTheirValues) {
    // The node's own parameters: their data types and formats are what the loaded ones take.
    TParametersList templ(nullptr, nullptr);
    for (const auto& [id, type, format] : {std::tuple{5, 3, 0}, std::tuple{6, 4, 7}, std::tuple{7, 2, 0},
                                          std::tuple{8, 1, 0}, std::tuple{9, 4, 3}}) {
        TParamDescriptor* p = templ.Add(false);
        // These three fields are what the target's parameters are compared with later. Parameter 9
        // is left out of the first stream and serves the second.
        p->ID = id;
        p->DataType = type;
        p->Format = format;
        p->Caption = "шаблон " + std::to_string(id);
    }
    // The last letter has no byte in code page 1251, so it survives only if item 11 is read as
    // wide text.
    const std::u16string wide = u"Ёлка \u0101";  // beyond code page 1251
    // Item 12 holds a single byte, which the writer's typed calls used here do not produce, so it
    // goes in raw.
    const auto oneByte = [](TMemoryTaggedWriter& w, TBinTag tag, uint8_t b) { w.PutRaw(tag, &b, 1); };
    const struct {
        const char* what;
        Bytes stream;
        std::vector<Loaded> expected;  // in the target's order
    } cases[] = {
        {"every tag",
         Items([&](TMemoryTaggedWriter& w) {
             w.PutInt(3, 99);  // before any parameter: dropped
             // Item 1 names the parameter that the items after it belong to, until the next 1.
             w.PutInt(1, 5);
             w.PutAnsi(6, "\xd1\xea\xeb\xe0\xe4");  // "Склад" in 1251
             w.PutUnicode(11, wide);
             // An empty item 2 adds a null to the values: parameter 5 ends with two texts and a
             // null.
             w.PutEmpty(2);
             w.PutInt(1, 404);  // no such parameter in the node: its values are dropped
             // Dropping has to last until the next item 1; otherwise this 17 and the text after it
             // would end up with parameter 5.
             w.PutInt(3, 17);
             w.PutAnsi(6, "x");
             w.PutEmpty(7);
             w.PutInt(1, 6);
             // Of the two dates, the expected values hold only the 45000 from item 8.
             w.PutDouble(8, 45000);
             w.PutDouble(9, 45031);
             // The function and the constant of item 13 are fields of the parameter and add
             // nothing to its values.
             oneByte(w, 12, sfFirstDayInYear);
             w.PutInt(13, 21);
             w.PutInt(1, 7);
             // Values of different kinds gather in one parameter in stream order, whatever its
             // data type is.
             w.PutInt(3, 42);
             w.PutDouble(4, 2.5);
             w.PutDouble(5, 45001.25);
             w.PutBytes(10, Bytes{1, 2, 3});
             w.PutAnsi(14, "caption");  // not a value
             w.PutInt(1, 8);
             // Item 7 sets the ignore flag and adds no value, unlike the null of item 2.
             w.PutEmpty(7);
         }),
         {{5, 3, 0, {Value(svtString, 0, "Склад"), Value(svtString, 0, "Ёлка \u0101"), Value(svtNull, 0)}},
          {6, 4, 7, {Value(svtDate, 45000)}, false, sfFirstDayInYear, 21},
          {7, 2, 0,
           {Value(svtInt, 42), Value(svtDouble, 2.5), Value(svtDate, 45001.25), Value(svtBinary, 0, {}, {1, 2, 3})}},
          {8, 1, 0, {}, true}}},
        {"an id named twice keeps the later values",
         Items([](TMemoryTaggedWriter& w) {
             w.PutInt(1, 9);
             w.PutInt(3, 1);
             w.PutEmpty(7);
             // Naming 9 again starts it afresh: the 1 and the ignore flag are gone, only the 2
             // remains, and the target still holds one parameter.
             w.PutInt(1, 9);
             w.PutInt(3, 2);
         }),
         {{9, 4, 3, {Value(svtInt, 2)}}}},
        {"only unknown ids", Items([](TMemoryTaggedWriter& w) {
             w.PutInt(1, 404);
             w.PutInt(3, 1);
         }),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TParametersList target(nullptr, nullptr);
        TMemoryTaggedReader reader(c.stream.data(), c.stream.size());
        LoadDataParams(templ, target, reader);
        // Stops the test on a wrong count, since the loop below fetches by index.
        ASSERT_EQ(target.Count(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Loaded& e = c.expected[i];
            const TParamDescriptor* p = target.GetItem(static_cast<int>(i));
            SCOPED_TRACE(e.id);
            EXPECT_EQ(p->ID, e.id);
            EXPECT_EQ(p->DataType, e.dataType);
            EXPECT_EQ(p->Format, e.format);
            EXPECT_EQ(p->ParamVal, e.values);
            EXPECT_EQ(p->ParamIgnore, e.ignored);
            EXPECT_EQ(p->Func, e.func);
            EXPECT_EQ(p->Constant, e.constant);
        }
    }
}

TEST(RequestCommands, ALoadedParameterOfTheTargetIsResetBeforeItTakesTheStreamsValues) {
    TParametersList templ(nullptr, nullptr), target(nullptr, nullptr);
    TParamDescriptor* t = templ.Add(false);
    t->ID = 6, t->DataType = 4, t->Format = 7;
    TParamDescriptor* before = target.Add(false);
    // Each field set here differs from the template's, so a field left out of the reset would
    // show. Type 3 has to become 4, format 1 has to become 7, and the ignore flag has to fall.
    before->ID = 6, before->DataType = 3, before->Format = 1, before->ParamIgnore = true;
    before->ParamVal = {Value(svtString, 0, "old")};
    TParamDescriptor* other = target.Add(false);
    other->ID = 2;
    // This parameter is absent from both the template and the stream, so its value has to come
    // through untouched.
    other->ParamVal = {Value(svtInt, 5)};
    const Bytes stream = Items([](TMemoryTaggedWriter& w) {
        w.PutInt(1, 6);
        w.PutDouble(5, 45002);
    });
    TMemoryTaggedReader reader(stream.data(), stream.size());
    LoadDataParams(templ, target, reader);
    ASSERT_EQ(target.Count(), 2) << "the target's parameter of that id is taken, not another added";
    // Compares addresses: the parameter is changed in place, so the pointer taken before the load
    // still leads to it.
    EXPECT_EQ(target.GetItem(0), before);
    EXPECT_EQ(before->DataType, 4);
    EXPECT_EQ(before->Format, 7);
    EXPECT_FALSE(before->ParamIgnore);
    EXPECT_EQ(before->ParamVal, (TSingleValues{Value(svtDate, 45002)}));
    EXPECT_EQ(other->ParamVal, (TSingleValues{Value(svtInt, 5)})) << "a parameter the stream does not name";
}

}  // namespace
}  // namespace kiv
