#include "rtl/core/nodes/query_types.h"

#include <gtest/gtest.h>

#include <functional>

#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;
using Writer = std::function<void(TTaggedWriter&)>;

Bytes Content(const Writer& write) { return WithTaggedWriter(write); }

const Bytes kFields = Content([](TTaggedWriter& w) {
    w.PutInt(1, 5);
    w.PutInt(2, 9);
    w.PutInt(1, 7);
});

void Root(TTaggedWriter& w, double table) {
    w.PutEmpty(1);
    w.PutDouble(151, table);
}

// The parameter lists handed in record the first items of what they were given to read.
class ParametersDouble : public TSearchParamsLoader {
public:
    std::vector<int32_t> loaded;
    void Load(TTaggedReader& reader) override {
        while (const TBinTag tag = reader.NextTag())
            if (tag == 1) loaded.push_back(reader.GetInt());
    }
};

TEST(CommonSearchInfoTest, ContentOfEachNodeType) {
    struct Case {
        const char* what;
        int32_t type;
        Writer write;
        bool answer;
        double root;
        int32_t kind;
        Bytes fields;
        bool virtualKey;
    };
    const Bytes queryFields = Content([](TTaggedWriter& w) {
        w.PutInt(3, 1);
        w.PutEmpty(17);
        w.PutBytes(202, kFields);
        w.PutEmpty(17);
        w.PutBytes(202, Bytes{1});
    });
    const Case cases[] = {
        {"search of kind 0 with returned fields", NODE_FIND,
         [](TTaggedWriter& w) {
             Root(w, 501);
             w.PutInt(15, 0);
             w.PutEmpty(24);
             w.PutBytes(202, kFields);
         },
         true, 501, 0, kFields, false},
        {"search of kind 2",
         NODE_FIND,
         [](TTaggedWriter& w) {
             w.PutInt(15, 2);
             Root(w, 502);
         },
         true,
         502,
         2,
         {},
         true},
        {"search without a kind: its kind is 0",
         NODE_FIND,
         [](TTaggedWriter& w) { Root(w, 503); },
         true,
         503,
         0,
         {},
         false},
        {"search without a kind or a root table",
         NODE_FIND,
         [](TTaggedWriter& w) { w.PutInt(3, 1); },
         false,
         0,
         0,
         {},
         true},
        {"search ignores a query's nested stream",
         NODE_FIND,
         [&](TTaggedWriter& w) {
             Root(w, 504);
             w.PutEmpty(2);
             w.PutBytes(202, queryFields);
         },
         true,
         504,
         0,
         {},
         false},
        {"query of kind 1 with returned fields", NODE_QUERY,
         [&](TTaggedWriter& w) {
             Root(w, 601);
             w.PutInt(15, 1);
             w.PutEmpty(2);
             w.PutBytes(202, queryFields);
         },
         true, 601, 1, kFields, false},
        {"query of kind 0",
         NODE_QUERY,
         [](TTaggedWriter& w) {
             Root(w, 602);
             w.PutInt(15, 0);
         },
         true,
         602,
         0,
         {},
         true},
        {"query without a kind", NODE_QUERY, [](TTaggedWriter& w) { Root(w, 603); }, false, 603, -1, {}, true},
        {"query ignores a search's returned fields",
         NODE_QUERY,
         [](TTaggedWriter& w) {
             Root(w, 604);
             w.PutInt(15, 1);
             w.PutEmpty(24);
             w.PutBytes(202, kFields);
         },
         true,
         604,
         1,
         {},
         false},
        {"server-side table answers at its root table",
         NODE_SERVERSIDE_TABLE,
         [](TTaggedWriter& w) {
             Root(w, 1);
             w.PutInt(15, 0);
             w.PutEmpty(6);
             w.PutDouble(151, 777);
             w.PutEmpty(6);
             w.PutDouble(151, 778);
         },
         true,
         777,
         -1,
         {},
         true},
        {"server-side table without tag 6",
         NODE_SERVERSIDE_TABLE,
         [](TTaggedWriter& w) {
             Root(w, 701);
             w.PutInt(15, 0);
         },
         false,
         0,
         -1,
         {},
         true},
        {"another type keeps a virtual key",
         9,
         [](TTaggedWriter& w) {
             Root(w, 801);
             w.PutInt(15, 0);
         },
         true,
         801,
         0,
         {},
         true},
        {"no root table", NODE_QUERY, [](TTaggedWriter& w) { w.PutInt(15, 1); }, false, 0, 1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCommonSearchInfo info;
        info.returnedFields = {9, 9};
        info.virtualPrimaryKey = !c.virtualKey;
        EXPECT_EQ(DetermineCommonSearchInfo(Content(c.write), c.type, info), c.answer);
        EXPECT_EQ(info.rootTableId, c.root);
        EXPECT_EQ(info.searchKind, c.kind);
        EXPECT_EQ(info.returnedFields, c.fields);
        EXPECT_EQ(info.virtualPrimaryKey, c.virtualKey);
        EXPECT_EQ(info.nodeType, c.type);
        EXPECT_EQ(info.params, nullptr);
    }
}

TEST(CommonSearchInfoTest, ParametersAreReadIntoTheCallersListOnly) {
    const Bytes content = Content([](TTaggedWriter& w) {
        Root(w, 501);
        w.PutEmpty(4);
        w.PutBytes(202, Content([](TTaggedWriter& p) { p.PutInt(1, 7); }));
        w.PutEmpty(153);
        w.PutBytes(202, Content([](TTaggedWriter& p) { p.PutInt(1, 8); }));
        w.PutInt(15, 0);
    });
    ParametersDouble params;
    TCommonSearchInfo info;
    info.params = &params;
    EXPECT_TRUE(DetermineCommonSearchInfo(content, NODE_FIND, info));
    EXPECT_EQ(params.loaded, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(info.params, &params);
    TCommonSearchInfo without;
    EXPECT_TRUE(DetermineCommonSearchInfo(content, NODE_FIND, without));
    EXPECT_EQ(without.rootTableId, 501);
}

TEST(CommonSearchInfoTest, ReturnedFieldListHoldsTheFieldsOfTagOne) {
    TReturnedFieldList list;
    for (int32_t field : {0, 5, -3}) EXPECT_TRUE(list.Exists(field)) << "an empty list returns every field";
    list.LoadContent(kFields);
    EXPECT_EQ(list.Items(), (std::vector<int32_t>{5, 7}));
    EXPECT_TRUE(list.Exists(7));
    EXPECT_FALSE(list.Exists(9));
    TMemoryTaggedReader reader(Content([](TTaggedWriter& w) { w.PutInt(1, 42); }));
    list.Load(reader);
    EXPECT_EQ(list.Items(), (std::vector<int32_t>{42}));
}

}  // namespace
}  // namespace kiv
