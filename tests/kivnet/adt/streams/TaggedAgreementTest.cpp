// The network library's tag streams and the runtime library's tagged writer and reader agree:
// the same typed puts give the same bytes, and each side reads what the other wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TaggedItems.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using kivtest::Item;
using Bytes = std::vector<uint8_t>;

// Feeds the items to the runtime library's writer, one typed put for each. It must treat each kind
// as kivtest::WriteItems does for the network library, because the byte comparison rests on the
// two staying in step.
void Put(kiv::TTaggedWriter& w, const std::vector<Item>& items) {
    for (const Item& it : items) {
        switch (it.kind) {
            case Item::Empty: w.PutEmpty(it.tag); break;
            case Item::Int: w.PutInt(it.tag, static_cast<int32_t>(it.number)); break;
            case Item::Uint: w.PutUint(it.tag, static_cast<uint32_t>(it.number)); break;
            case Item::Int64: w.PutInt64(it.tag, it.number); break;
            case Item::Double: w.PutDouble(it.tag, it.real); break;
            case Item::Bool: w.PutBool(it.tag, it.number != 0); break;
            case Item::Raw:
                // The length is passed explicitly because the data may hold zero bytes; Pattern,
                // for one, starts with one.
                w.PutBytes(it.tag, {reinterpret_cast<const uint8_t*>(it.bytes.data()), it.bytes.size()});
                break;
            case Item::Ansi: w.PutAnsi(it.tag, std::string_view(it.bytes)); break;
            case Item::Text: w.PutString(it.tag, it.bytes); break;
            case Item::Nested: {
                // A nested stream is completed in its own memory writer first, then put into the
                // outer stream as the content of a single tag.
                kiv::TMemoryTaggedWriter inner;
                Put(inner, it.inner);
                w.PutStream(it.tag, inner);
                break;
            }
            case Item::Signature: w.PutSignature(); break;
        }
    }
}

// Reads the items back in the order they were put, since the stream is sequential. The recursion
// applies the same checks, including the one for the end, to nested streams, and the traces stack
// up so that a failure shows the tags leading to it.
void Get(kiv::TTaggedReader& r, const std::vector<Item>& items) {
    for (const Item& it : items) {
        SCOPED_TRACE("tag " + std::to_string(it.tag));
        switch (it.kind) {
            case Item::Empty: r.GetEmpty(it.tag); break;
            case Item::Int: EXPECT_EQ(r.GetInt(it.tag), it.number); break;
            case Item::Uint: EXPECT_EQ(r.GetUint(it.tag), static_cast<uint32_t>(it.number)); break;
            case Item::Int64: EXPECT_EQ(r.GetInt64(it.tag), it.number); break;
            case Item::Double: EXPECT_EQ(r.GetDouble(it.tag), it.real); break;
            case Item::Bool: EXPECT_EQ(r.GetBool(it.tag), it.number != 0); break;
            case Item::Raw: EXPECT_EQ(r.GetBytes(it.tag), Bytes(it.bytes.begin(), it.bytes.end())); break;
            case Item::Ansi: EXPECT_EQ(r.GetAnsi(it.tag), it.bytes); break;
            case Item::Text: EXPECT_EQ(r.GetString(it.tag), it.bytes); break;
            case Item::Nested: {
                std::unique_ptr<kiv::TMemoryTaggedReader> inner;
                r.GetStream(it.tag, inner);
                // A failed ASSERT returns from this call of Get alone, which is why the function
                // returns void; an enclosing Get goes on with its next item.
                ASSERT_TRUE(inner);
                Get(*inner, it.inner);
                break;
            }
            case Item::Signature: r.GetSignature(); break;
        }
    }
    // Nothing may follow the listed items. Zero is also a usable tag, as the cases show, so the
    // item list decides how many reads come before this check.
    EXPECT_EQ(r.NextTag(), 0);
}

struct Case {
    const char* name;
    std::vector<Item> items;
};

std::vector<Case> Cases() {
    using namespace kivtest;
    // Each letter takes two bytes in UTF-8, so the text is 600 bytes there, and its 300 characters
    // exceed 240 bytes even at one byte each.
    std::string ya;
    for (int i = 0; i < 300; ++i) ya += "я";
    std::vector<Item> everyTag;
    // Each tag appears twice, once with an integer and once with raw data. Tags divisible by 3 get
    // 241 bytes, the others 0 to 6: tag 7 gets none, tag 8 one byte, tag 9 gets 241.
    for (int tag = 0; tag <= 255; ++tag) {
        everyTag.push_back(IntItem(static_cast<uint8_t>(tag), tag));
        everyTag.push_back(RawItem(static_cast<uint8_t>(tag), Pattern(tag % 3 == 0 ? 241 : tag % 7)));
    }
    std::vector<Item> many;
    // Tags cycle from 1 to 149, so item 149 uses tag 1 again. The largest value, 2999 x 7919 =
    // 23749081, fits in 32 bits.
    for (int i = 0; i < 3000; ++i) many.push_back(IntItem(static_cast<uint8_t>(1 + i % 149), i * 7919));
    // The values sit at the edges: the extremes of the integer types, the smallest positive
    // double, empty data and texts, and sizes of 240 and 241 on either side of the short form.
    // Texts mix characters that Windows-1251 has with some it lacks, such as Ω and 日本. Nesting
    // goes three levels deep and includes an empty stream.
    return {
        {"integers",
         {IntItem(1, 0), IntItem(2, -1), IntItem(3, std::numeric_limits<int32_t>::min()),
          IntItem(149, std::numeric_limits<int32_t>::max()), UintItem(150, 0xFFFFFFFF),
          Int64Item(254, std::numeric_limits<int64_t>::min()), BoolItem(4, true), BoolItem(4, false)}},
        {"doubles", {DoubleItem(151, 1000.0), DoubleItem(5, -0.125), DoubleItem(6, 1e308), DoubleItem(7, 5e-324)}},
        {"texts",
         {TextItem(1, ""), TextItem(2, "abc"), TextItem(3, "Привет, мир"), TextItem(4, "Ω"), TextItem(5, "€ и №"),
          TextItem(6, "Ёж and ü"), TextItem(7, "日本"), TextItem(8, ya), AnsiItem(9, "a\xC0z"), AnsiItem(10, "")}},
        {"sizes around the short-form limit",
         {RawItem(1, ""), RawItem(2, "x"), RawItem(3, Pattern(240)), RawItem(4, Pattern(241)),
          RawItem(5, Pattern(70000)), RawItem(6, Pattern(9000))}},
        {"nested streams",
         {SignatureItem(), NestedItem(202, {}), NestedItem(202, {IntItem(1, 1), NestedItem(202, {TextItem(2, "in")})}),
          NestedItem(9, {RawItem(3, Pattern(500))}), EmptyItem(0)}},
        {"more than a staging block of small items", many},
        {"every tag, short and long", everyTag},
    };
}

Bytes RuntimeBytes(const std::vector<Item>& items) {
    kiv::TMemoryTaggedWriter w;
    Put(w, items);
    return w.ToByteArray();
}

// Comparing whole byte vectors also catches differences that a tolerant reader would accept, such
// as a long form used where the short one fits.
TEST(TaggedAgreementTest, TheSamePutsGiveTheSameBytes) {
    for (const Case& c : Cases()) EXPECT_EQ(kivtest::WrittenBytes(c.items), RuntimeBytes(c.items)) << c.name;
}

// Crosses the sides: the network reader gets the runtime writer's bytes, and the runtime reader
// gets the network writer's. Both are checked against the original items, not against each other.
TEST(TaggedAgreementTest, EachSideReadsWhatTheOtherWrote) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes runtime = RuntimeBytes(c.items);
        adt::MemoryBuffer buffer;
        buffer.Assign(runtime.data(), static_cast<uint32_t>(runtime.size()));
        adt::TaggedBufferReader ours(buffer);
        kivtest::ReadItems(ours, c.items);

        const Bytes network = kivtest::WrittenBytes(c.items);
        kiv::TMemoryTaggedReader theirs(network);
        Get(theirs, c.items);
    }
}

}  // namespace
