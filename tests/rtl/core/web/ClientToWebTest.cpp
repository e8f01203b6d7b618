/*
 * Checks the conversion of client control streams into web control streams, byte for byte. Small
 * writer helpers build the client input, Convert runs it through TClientToWebConverter, and the
 * same kind of helpers build the expected web bytes, so the order of items matters as much as
 * their values. Tables cover the item mapping per control type; separate tests cover nesting, grid
 * columns and toolbar buttons. The fault table checks that a refused stream raises an error and
 * leaves the target reader as it was.
 */
#include "rtl/core/web/ClientToWeb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/core/report/ReportControls.h"
#include "rtl/core/web/WebControl.h"
#include "rtl/intf/design/design_intf.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;
using Items = std::function<void(TTaggedWriter&)>;
// Millimetres per pixel: 100 pixels make 100 × 212 / 805 = 26.3354 mm. The expected sizes multiply
// by it in the same way as the converter has to, since doubles are compared as bytes.
constexpr double kMm = 212.0 / 805.0;

// The default bounds are 100 by 20 pixels at the origin. The whole structure is written as raw
// bytes later, so the converter reads these fields by their place in it.
TagComponentHeader Header(int32_t type, int32_t id, TRect bounds = {0, 0, 100, 20}, uint32_t options = 0) {
    TagComponentHeader h;
    h.type_id = type;
    h.id = id;
    h.bounds = bounds;
    h.options = options;
    return h;
}

// One client control: its header, its own items, its children (when given) and its end.
void PutClientControl(TTaggedWriter& w, const TagComponentHeader& h, const Items& own, const Items& children = {}) {
    // The order is fixed: tag 2 with the header, a stream with the control's own items, then
    // optionally tag 3 with a stream of children, and tag 16 as the end. Children are written by
    // the same function into the nested stream.
    w.PutRaw(2, &h, sizeof h);
    TMemoryTaggedWriter items;
    // An empty function gives an empty stream, not a missing one; a header without its item stream
    // is a read error, as the fault table shows.
    if (own) own(items);
    w.PutStream(TagStream, items);
    if (children) {
        // Tag 3 announces that the next stream holds children; without children both are left out.
        w.PutEmpty(3);
        TMemoryTaggedWriter nested;
        children(nested);
        w.PutStream(TagStream, nested);
    }
    w.PutEmpty(16);
}

// One web child record as the converter writes it.
void PutWebRecord(TTaggedWriter& w, int32_t id, int32_t type, uint32_t options, const Items& content) {
    // Id, type and options come first and the content follows as one stream. Unlike a client
    // control, a web record has no end item, so the next tag 1 begins the next record.
    w.PutInt(1, id);
    w.PutInt(2, type);
    w.PutUint(3, options);
    TMemoryTaggedWriter c;
    content(c);
    w.PutStream(TagStream, c);
}

// Both inputs and expected outputs go through here, so the two sides of a comparison are encoded
// by the same writer.
Bytes Written(const Items& items) {
    TMemoryTaggedWriter w;
    items(w);
    return w.ToByteArray();
}

// The input is kept in a local vector for as long as the reader works on it, and the converted
// bytes are copied out before the web reader goes away.
Bytes Convert(const Items& client) {
    Bytes in = Written(client);
    TMemoryTaggedReader reader(in.data(), in.size());
    TMemoryTaggedReader web;
    TClientToWebConverter::ConvertClientControlTagsToWeb(&reader, &web);
    return {web.RawData().begin(), web.RawData().end()};
}

// The content of the first record of a web stream.
Bytes FirstContent(const Bytes& web) {
    // Steps over id, type and options without reading their values, so the content stream is the
    // fourth item. The tag checks do not stop the helper; they only report a record that is laid
    // out differently.
    TMemoryTaggedReader r(web.data(), web.size());
    EXPECT_EQ(r.NextTag(), 1);
    EXPECT_EQ(r.NextTag(), 2);
    EXPECT_EQ(r.NextTag(), 3);
    EXPECT_EQ(r.NextTag(), TagStream);
    return r.GetBytes();
}

// The tags of a stream's items in order.
std::vector<int> TagsOf(const Bytes& bytes) {
    // Stops at tag 0, which the reader gives at the end. The values are not read, so a nested
    // stream counts as one tag and its inner tags do not appear.
    std::vector<int> tags;
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    while (TBinTag t = r.NextTag()) tags.push_back(t);
    return tags;
}

// Some web items hold an integer array where the client item holds a plain integer. This writes
// the array of one element that the expected streams need; the span points at the parameter, which
// lives until the call is done.
void PutArray1(TTaggedWriter& w, TBinTag tag, int32_t v) { w.PutIntArray(tag, std::span(&v, 1)); }
// Border styles are stored as a single byte, which PutInt would not give. The argument must fit in
// 0 to 255, since the cast drops higher bits.
void PutByte1(TTaggedWriter& w, TBinTag tag, int v) {
    const uint8_t b = static_cast<uint8_t>(v);
    w.PutRaw(tag, &b, 1);
}

// One font for both sides: the client items store it whole, and the expected web items are made
// from the same name, size and colour.
TFont ClientFont() {
    TFont f;
    f.Name = "Arial";
    f.Size = 12;
    f.Color = 0x0000FF;
    return f;
}

// The expected form of a client font under tag 6. It uses the library's own StoreFontAsWeb, so the
// test checks that the font is passed on under the right tag, not how its parts are encoded.
void PutWebFont6(TTaggedWriter& w) {
    TFont f = ClientFont();
    StoreFontAsWeb(&w, 6, &f);
}

TEST(ClientToWebTest, ALabelOfOneHundredPixelsIsTwentySixMillimetresWideAndHasNoHeight) {
    const Bytes web = Convert([](TTaggedWriter& w) {
        PutClientControl(w, Header(1, 7), [](TTaggedWriter& o) { o.PutString(15, "Итого"); });
    });
    const Bytes content = FirstContent(web);
    TMemoryTaggedReader r(content.data(), content.size());
    // Tag 2 is the width. Header's default bounds are 20 pixels high, yet tag 3 does not appear,
    // because a text control writes no height.
    ASSERT_EQ(r.NextTag(), 2);
    EXPECT_NEAR(r.GetDouble(), 26.335403726708, 1e-12);
    EXPECT_EQ(TagsOf(content), (std::vector<int>{2, 40}));
    EXPECT_EQ(web, Written([](TTaggedWriter& w) {
                  PutWebRecord(w, 7, 101, 0, [](TTaggedWriter& c) {
                      c.PutDouble(2, 100 * kMm);
                      c.PutString(40, "Итого");
                  });
              }));
}

// Client items of one type, and the web content they give after the size items.
struct TypeCase {
    // The name becomes part of the test's name. The flags width and height say whether tags 2 and
    // 3 are expected, and out writes what follows them; in holds the client items that go into the
    // control's own stream.
    const char* name;
    int32_t client, web;
    bool width, height;
    Items in, out;
};

class ClientToWebTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(ClientToWebTypes, WritesTheItemsOfTheTable) {
    const TypeCase& tc = GetParam();
    // The left and top offsets are unequal to zero on purpose of the size: 60 - 10 gives 50 and 45
    // - 20 gives 25, and the position itself does not reach the output. Id 3 and options 5 must
    // pass through unchanged.
    const TRect bounds{10, 20, 60, 45};  // 50 × 25 pixels
    const Bytes web = Convert([&](TTaggedWriter& w) { PutClientControl(w, Header(tc.client, 3, bounds, 5), tc.in); });
    EXPECT_EQ(web, Written([&](TTaggedWriter& w) {
                  PutWebRecord(w, 3, tc.web, 5, [&](TTaggedWriter& c) {
                      if (tc.width) c.PutDouble(2, 50 * kMm);
                      if (tc.height) c.PutDouble(3, 25 * kMm);
                      tc.out(c);
                  });
              }));
}

// Stands for items whose bytes are passed on as they are, without being looked into.
const Bytes kBlob{1, 2, 3};

INSTANTIATE_TEST_SUITE_P(
    Table, ClientToWebTypes,
    testing::Values(TypeCase{"text", 1, 101, true, false,
                             [](TTaggedWriter& o) {
                                 // Items come out in the order they went in. Tags 15 and 35 both
                                 // end as tag 40, the second turned from UTF-16 into an ordinary
                                 // string, and 48 becomes an array of one under 42.
                                 o.PutString(15, "a");
                                 o.PutAnsi(18, std::string_view("b"));
                                 o.PutUnicode(35, u"Ж");
                                 o.PutInt(47, 1);
                                 o.PutInt(48, 2);
                                 o.PutInt(50, 3);
                                 o.PutBytes(51, kBlob);
                                 o.PutInt(52, 4);
                                 o.PutInt(99, 9);  // not mapped: dropped
                             },
                             [](TTaggedWriter& c) {
                                 c.PutString(40, "a");
                                 c.PutAnsi(47, std::string_view("b"));
                                 c.PutString(40, "Ж");
                                 c.PutInt(41, 1);
                                 PutArray1(c, 42, 2);
                                 c.PutInt(43, 3);
                                 c.PutBytes(44, kBlob);
                                 c.PutInt(45, 4);
                             }},
                    TypeCase{"edit", 2, 105, true, false,
                             [](TTaggedWriter& o) {
                                 // Tag 42 and the items from 54 to 74 go straight into the record.
                                 // Tags 61, 63, 64, 99 and 70 are gathered for a section of their
                                 // own, which is written at the end.
                                 o.PutEmpty(42);
                                 o.PutInt(54, 1);
                                 o.PutInt(55, 2);
                                 o.PutInt(56, 3);
                                 o.PutInt(57, 4);
                                 o.PutBytes(71, kBlob);
                                 o.PutInt(74, 5);
                                 o.PutInt(61, 6);
                                 o.PutInt(63, 7);
                                 o.PutInt(64, 8);
                                 o.PutInt(99, 9);
                                 o.PutEmpty(70);
                             },
                             [](TTaggedWriter& c) {
                                 c.PutEmpty(19);
                                 c.PutInt(41, 1);
                                 PutArray1(c, 42, 2);
                                 c.PutInt(43, 3);
                                 c.PutInt(45, 4);
                                 c.PutBytes(44, kBlob);
                                 c.PutInt(14, 5);
                                 // The section under tag 50. The value 7 of client tag 63 is held
                                 // back until tag 99 arrives: it was read before 64, yet its tag 4
                                 // stands after tag 3, which carries the 9 from 99.
                                 TMemoryTaggedWriter s;
                                 s.PutInt(1, 6);
                                 PutArray1(s, 2, 8);
                                 PutArray1(s, 3, 9);
                                 s.PutInt(4, 7);
                                 s.PutEmpty(6);
                                 c.PutNonEmptyStreamAs(50, s);
                             }},
                    TypeCase{"edit without 99 keeps 63 out", 2, 105, true, false,
                             [](TTaggedWriter& o) {
                                 // With no tag 99 the held value 7 is dropped. Tag 64 is still
                                 // written although its value is 0, so a zero counts as present
                                 // here.
                                 o.PutInt(63, 7);
                                 o.PutInt(64, 0);
                             },
                             [](TTaggedWriter& c) {
                                 TMemoryTaggedWriter s;
                                 PutArray1(s, 2, 0);
                                 c.PutNonEmptyStreamAs(50, s);
                             }},
                    TypeCase{"button", 3, 103, true, true,
                             [](TTaggedWriter& o) {
                                 // Tag 15 goes to 43 on a button, not to 40 as on a text, and tag
                                 // 52 is dropped here though a text maps it: the same client tag
                                 // depends on the control type.
                                 o.PutString(15, "OK");
                                 o.PutAnsi(18, std::string_view("x"));
                                 o.PutInt(49, 2);
                                 o.PutInt(52, 1);
                             },
                             [](TTaggedWriter& c) {
                                 c.PutString(43, "OK");
                                 c.PutAnsi(41, std::string_view("x"));
                                 c.PutInt(60, 2);
                             }},
                    TypeCase{"check box", 4, 111, true, true,
                             [](TTaggedWriter& o) {
                                 // Tag 48 and the common tag 7 both give an empty 17, so the item
                                 // appears twice. Nothing merges the two, and each stands where
                                 // its client item stood.
                                 o.PutString(15, "Да");
                                 o.PutAnsi(18, std::string_view("dropped"));
                                 o.PutEmpty(40);
                                 o.PutInt(46, 1);
                                 o.PutInt(47, 2);
                                 o.PutEmpty(48);
                                 o.PutEmpty(51);
                                 o.PutEmpty(7);
                             },
                             [](TTaggedWriter& c) {
                                 c.PutString(43, "Да");
                                 c.PutEmpty(44);
                                 c.PutInt(46, 1);
                                 PutArray1(c, 47, 2);
                                 c.PutEmpty(17);
                                 c.PutEmpty(55);
                                 c.PutEmpty(17);
                             }},
                    TypeCase{"radio button", 5, 110, true, true,
                             [](TTaggedWriter& o) {
                                 // Unlike the check box, the radio button keeps tag 18, as 41, and
                                 // gets its 55 from client tag 42 instead of 51.
                                 o.PutString(15, "r");
                                 o.PutAnsi(18, std::string_view("s"));
                                 o.PutEmpty(40);
                                 o.PutEmpty(42);
                             },
                             [](TTaggedWriter& c) {
                                 c.PutString(43, "r");
                                 c.PutAnsi(41, std::string_view("s"));
                                 c.PutEmpty(44);
                                 c.PutEmpty(55);
                             }},
                    TypeCase{"panel and the common mapping", 7, 104, true, true,
                             [](TTaggedWriter& o) {
                                 // The first byte selects the side. 3 and 4 give the horizontal
                                 // item 4, 1 and 2 give the vertical item 5, and 0 writes nothing,
                                 // so five client items make four web items.
                                 const uint8_t left[2] = {3, 0}, right[2] = {4, 0}, top[2] = {1, 0}, bottom[2] = {2, 0},
                                               none[2] = {0, 0};
                                 o.PutRaw(5, left, 2);
                                 o.PutRaw(5, right, 2);
                                 o.PutRaw(5, top, 2);
                                 o.PutRaw(5, bottom, 2);
                                 o.PutRaw(5, none, 2);
                                 o.PutFont(6, ClientFont());
                                 o.PutEmpty(7);
                                 o.PutEmpty(8);
                                 o.PutColor(11, 0x00FF00);
                                 // The colour clNone stands for no colour and leaves no item,
                                 // while the one before it is passed on under tag 7.
                                 o.PutColor(11, clNone);
                                 o.PutString(13, "Панель1");
                                 o.PutString(22, "описание");
                             },
                             [](TTaggedWriter& c) {
                                 c.PutInt(4, whaLeft);
                                 c.PutInt(4, whaRight);
                                 c.PutInt(5, wvaTop);
                                 c.PutInt(5, wvaBottom);
                                 PutWebFont6(c);
                                 c.PutEmpty(17);
                                 c.PutEmpty(8);
                                 c.PutColor(7, 0x00FF00);
                                 c.PutString(20, "Панель1");
                                 c.PutString(21, "описание");
                             }},
                    TypeCase{"image with a node reference", 8, 102, true, true,
                             [](TTaggedWriter& o) {
                                 // Tag 45 announces a node reference and is not written itself;
                                 // the reference after it keeps its tag and value. Tag 47 of the
                                 // web record closes the content and is false, because client tag
                                 // 50 is absent.
                                 o.PutEmpty(45);
                                 o.PutDouble(TagNodeRef, 1234.5);
                                 o.PutInt(47, 1);
                                 o.PutInt(48, 2);
                             },
                             [](TTaggedWriter& c) {
                                 c.PutDouble(TagNodeRef, 1234.5);
                                 c.PutInt(43, 1);
                                 c.PutInt(44, 2);
                                 c.PutBool(47, false);
                             }},
                    TypeCase{"image without one, stretched", 8, 102, true, true,
                             [](TTaggedWriter& o) {
                                 // Here no reference follows tag 45, so none is written, and the
                                 // item after it is still mapped as usual. The empty tag 50 turns
                                 // the closing tag 47 into true.
                                 o.PutEmpty(45);
                                 o.PutInt(47, 1);
                                 o.PutEmpty(50);
                             },
                             [](TTaggedWriter& c) {
                                 c.PutInt(43, 1);
                                 c.PutBool(47, true);
                             }},
                    TypeCase{"pages", 9, 107, true, true,
                             [](TTaggedWriter& o) {
                                 // The bytes 1, 2, 3 and 0 select bottom, left, right and top. The
                                 // 9 is out of range and falls back to top, which is why wcpTop is
                                 // expected twice.
                                 for (uint8_t b : {1, 2, 3, 0, 9}) o.PutRaw(46, &b, 1);
                                 o.PutInt(50, 4);
                             },
                             [](TTaggedWriter& c) {
                                 for (int p : {wcpBottom, wcpLeft, wcpRight, wcpTop, wcpTop}) c.PutInt(42, p);
                                 c.PutInt(43, 4);
                             }},
                    TypeCase{"page sheet", 10, 502, false, false,
                             [](TTaggedWriter& o) {
                                 // A page sheet has no size items. Its name, tag 13, goes into the
                                 // record itself, while the others are gathered in a section under
                                 // tag 70; the section is written last, so the name comes first
                                 // although it was read last.
                                 o.PutInt(57, 2);
                                 o.PutString(15, "Лист");
                                 o.PutInt(56, 1);
                                 o.PutInt(58, 3);
                                 o.PutBytes(59, kBlob);
                                 o.PutString(13, "Tab1");
                             },
                             [](TTaggedWriter& c) {
                                 c.PutString(20, "Tab1");
                                 TMemoryTaggedWriter s;
                                 PutArray1(s, 4, 2);
                                 s.PutInt(3, 1);
                                 s.PutString(1, "Лист");
                                 s.PutInt(5, 3);
                                 s.PutBytes(6, kBlob);
                                 c.PutNonEmptyStreamAs(70, s);
                             }},
                    TypeCase{"empty page sheet", 10, 502, false, false, [](TTaggedWriter&) {},
                             [](TTaggedWriter& c) {
                                 // A caption and tag 5 are put into the section even when the
                                 // client gave neither, as an empty string and 0. In the case
                                 // above both came from the client and are not added a second
                                 // time.
                                 TMemoryTaggedWriter s;
                                 s.PutString(1, "");
                                 s.PutInt(5, 0);
                                 c.PutNonEmptyStreamAs(70, s);
                             }},
                    TypeCase{"toolbar", 12, 108, true, true, [](TTaggedWriter& o) { o.PutEmpty(59); },
                             [](TTaggedWriter& c) { c.PutInt(40, 1); }},
                    TypeCase{"plain toolbar", 12, 108, true, true, [](TTaggedWriter&) {},
                             [](TTaggedWriter& c) { c.PutInt(40, 0); }},
                    TypeCase{"grid", 11, 106, true, true, [](TTaggedWriter& o) { o.PutInt(50, 8); },
                             [](TTaggedWriter& c) { c.PutInt(42, 8); }}),
    [](const testing::TestParamInfo<TypeCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so spaces and
        // commas become underscores. The cast to unsigned char is needed because isalnum is
        // undefined for negative values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ClientToWebTest, APanelHoldsItsOwnItemsAndThenTheButtonsRecord) {
    const Bytes web = Convert([](TTaggedWriter& w) {
        // The button lies inside the panel's children stream. Its size again comes from
        // differences, 80 - 5 = 75 and 30 - 5 = 25, and its record lands in the panel's content
        // after the panel's own items, with no marker in between.
        PutClientControl(
            w, Header(7, 1, {0, 0, 200, 100}), [](TTaggedWriter& o) { o.PutString(13, "Panel"); },
            [](TTaggedWriter& kids) {
                PutClientControl(kids, Header(3, 2, {5, 5, 80, 30}), [](TTaggedWriter& o) { o.PutString(15, "OK"); });
            });
    });
    EXPECT_EQ(web, Written([](TTaggedWriter& w) {
                  PutWebRecord(w, 1, 104, 0, [](TTaggedWriter& c) {
                      c.PutDouble(2, 200 * kMm);
                      c.PutDouble(3, 100 * kMm);
                      c.PutString(20, "Panel");
                      PutWebRecord(c, 2, 103, 0, [](TTaggedWriter& b) {
                          b.PutDouble(2, 75 * kMm);
                          b.PutDouble(3, 25 * kMm);
                          b.PutString(43, "OK");
                      });
                  });
              }));
}

// A grid column's client items.
void PutColumn(TTaggedWriter& o, const Items& items) {
    // Tag 44 opens a column and 45 closes it. Columns lie directly among the grid's items, not in
    // streams of their own, so the reader depends on this pair to find where one ends.
    o.PutEmpty(44);
    if (items) items(o);
    o.PutEmpty(45);
}

// The web column record with the sections a column always ends with (the default header font,
// the empty 54), around what the column adds.
void PutWebColumn(TTaggedWriter& c, const Items& items, const Items& header = {}, const Items& second = {}) {
    // A column record has id 0, type 501 and options 0. Inside, the column's own items come first,
    // then the header section 40, the empty 54 and the second section 49.
    c.PutInt(1, 0);
    c.PutInt(2, 501);
    c.PutInt(3, 0);
    TMemoryTaggedWriter col;
    if (items) items(col);
    TMemoryTaggedWriter h;
    if (header) header(h);
    // The header's own items come before its font. A default TReportFont is written for a column
    // that names no font.
    TReportFont().StoreAsWeb(4, h);
    col.PutNonEmptyStreamAs(40, h);
    col.PutEmpty(54);
    TMemoryTaggedWriter s;
    if (second) second(s);
    col.PutNonEmptyStreamAs(49, s);
    c.PutStream(TagStream, col);
}

Bytes ConvertGrid(const Items& gridItems) {
    // The grid is 10 by 10 pixels, and GridContent writes the size items for the same bounds; a
    // change to one needs the same change to the other.
    return FirstContent(Convert([&](TTaggedWriter& w) {
        PutClientControl(w, Header(11, 4, {0, 0, 10, 10}), gridItems);
    }));
}

Bytes GridContent(const Items& columns) {
    return Written([&](TTaggedWriter& c) {
        c.PutDouble(2, 10 * kMm);
        c.PutDouble(3, 10 * kMm);
        columns(c);
    });
}

TEST(ClientToWebTest, AGridReadsExactlyTheColumnsItsCountSays) {
    const Bytes content = ConvertGrid([](TTaggedWriter& o) {
        // The count says three while four columns follow. Column widths of 10, 20 and 30 pixels
        // come out as millimetres under tag 2, and the 40 of the fourth must not appear.
        o.PutInt(41, 3);
        for (int i = 0; i < 4; ++i) PutColumn(o, [i](TTaggedWriter& col) { col.PutInt(49, 10 * (i + 1)); });
    });
    EXPECT_EQ(content, GridContent([](TTaggedWriter& c) {
                  for (int i = 0; i < 3; ++i)
                      PutWebColumn(c, [i](TTaggedWriter& col) { col.PutDouble(2, 10 * (i + 1) * kMm); });
                  // The fourth record is the grid's own item again: 44, 49 and 45 map to nothing.
              }));
}

TEST(ClientToWebTest, AColumnMapsItsItemsIntoItsRecordItsHeaderAndItsSecondSection) {
    const Bytes content = ConvertGrid([](TTaggedWriter& o) {
        o.PutInt(41, 1);
        // The items are spread over three places. 46, 82 and 145 go to the header section, 55, 59,
        // 60 and 129 to the second section, and most others to the record itself, each group
        // keeping the client's order.
        PutColumn(o, [](TTaggedWriter& col) {
            col.PutString(46, "Сумма");
            col.PutInt(50, 1);
            col.PutInt(51, 2);
            // A false value writes nothing; the true one becomes the empty item 8.
            col.PutBool(52, false);
            col.PutBool(52, true);
            col.PutInt(55, 3);
            col.PutInt(57, 4);
            col.PutInt(58, 5);
            col.PutInt(59, 6);
            col.PutInt(60, 7);
            col.PutBytes(76, kBlob);
            col.PutInt(82, 8);
            col.PutInt(83, 9);
            // Two different values under one tag, but the expected second section holds a single
            // empty 6, so just one of them leaves a mark.
            col.PutInt(98, 1);
            col.PutInt(98, 2);
            col.PutInt(129, 10);
            col.PutColor(145, 0x123456);
            col.PutString(13, "Col1");
            // Tag 91 announces the stream that follows, which becomes section 55 of the column.
            col.PutEmpty(91);
            TMemoryTaggedWriter veer;
            // Each reference is a pair of integers after a tag that says its role. After 1 the
            // pair 11 and 12 becomes tags 1 and 2, after 3 it becomes tags 3 and 4. After 2 the
            // leading 0 is not written and 13 goes to tag 7.
            const int32_t ab[2] = {11, 12}, zero[2] = {0, 13};
            veer.PutEmpty(1);
            veer.PutRaw(TagDatasourceFieldRef, ab, 8);
            veer.PutEmpty(2);
            veer.PutRaw(TagDatasourceFieldRef, zero, 8);
            veer.PutEmpty(3);
            veer.PutRaw(TagDatasourceFieldRef, ab, 8);
            veer.PutInt(7, 14);
            // An empty byte item is skipped; the one after it is passed on as tag 6.
            veer.PutBytes(8, {});
            veer.PutBytes(8, kBlob);
            col.PutStream(TagStream, veer);
            // Tag 114 announces the borders of the cells. In the stream 115 and 119 give style and
            // colour of the left side, 118 and 122 those of the bottom.
            col.PutEmpty(114);
            TMemoryTaggedWriter cells;
            PutByte1(cells, 115, rbsThin);
            cells.PutColor(119, 0);
            PutByte1(cells, 118, rbsThick);
            cells.PutColor(122, 0xFF);
            col.PutStream(TagStream, cells);
        });
    });
    EXPECT_EQ(content, GridContent([](TTaggedWriter& c) {
                  c.PutInt(1, 0);
                  c.PutInt(2, 501);
                  c.PutInt(3, 0);
                  TMemoryTaggedWriter col;
                  // Written out by hand because the cell borders, tag 11, stand between the header
                  // section and the empty 54, a place PutWebColumn has no room for.
                  col.PutInt(42, 1);
                  PutArray1(col, 43, 2);
                  col.PutEmpty(8);
                  col.PutInt(46, 4);
                  col.PutInt(44, 5);
                  col.PutBytes(45, kBlob);
                  col.PutInt(56, 9);
                  col.PutString(20, "Col1");
                  TMemoryTaggedWriter veer;
                  veer.PutInt(1, 11);
                  PutArray1(veer, 2, 12);
                  PutArray1(veer, 7, 13);
                  veer.PutInt(3, 11);
                  PutArray1(veer, 4, 12);
                  veer.PutInt(5, 14);
                  veer.PutBytes(6, kBlob);
                  col.PutNonEmptyStreamAs(55, veer);
                  TMemoryTaggedWriter h;
                  h.PutString(1, "Сумма");
                  h.PutInt(2, 8);
                  h.PutColor(5, 0x123456);
                  TReportFont().StoreAsWeb(4, h);
                  col.PutNonEmptyStreamAs(40, h);
                  // Sides without client items keep the defaults of TWebBorders, so only left and
                  // bottom are set here.
                  TWebBorders cells;
                  cells.left = {rbsThin, 0};
                  cells.bottom = {rbsThick, 0xFF};
                  cells.ToStream(11, col, wbpAll, rbsThin, clBlack);
                  col.PutEmpty(54);
                  TMemoryTaggedWriter s;
                  s.PutInt(1, 3);
                  s.PutInt(4, 6);
                  PutArray1(s, 2, 7);
                  s.PutEmpty(6);
                  PutArray1(s, 3, 10);
                  col.PutNonEmptyStreamAs(49, s);
                  c.PutStream(TagStream, col);
              }));
}

TEST(ClientToWebTest, TheHeaderFontAndBordersAndTheEmpty54FollowTheirMarks) {
    const Bytes content = ConvertGrid([](TTaggedWriter& o) {
        o.PutInt(41, 2);
        PutColumn(o, [](TTaggedWriter& col) {
            TFont f = ClientFont();
            // This column brings its own font and header borders. Tag 123 announces the border
            // stream, as 114 does for cells, but the result goes into the header section under tag
            // 6. The expected record ends without the empty 54.
            col.PutFont(61, f);
            col.PutEmpty(134);
            col.PutEmpty(123);
            TMemoryTaggedWriter lines;
            PutByte1(lines, 117, rbsDouble);
            lines.PutColor(121, 0x00FF00);
            col.PutStream(TagStream, lines);
        });
        PutColumn(o, [](TTaggedWriter& col) {
            // Tag 62 suppresses the header font. With no other header items there is no section 40
            // at all, in contrast to a plain column, which gets the default font.
            col.PutEmpty(62);
            // The next item is an ordinary 50 and must not be lost when the expected stream is not
            // found: it still comes out as tag 42.
            col.PutEmpty(114);  // no stream follows: no borders
            col.PutInt(50, 1);
        });
    });
    EXPECT_EQ(content, GridContent([](TTaggedWriter& c) {
                  c.PutInt(1, 0);
                  c.PutInt(2, 501);
                  c.PutInt(3, 0);
                  TMemoryTaggedWriter col;
                  TMemoryTaggedWriter h;
                  TReportFont font;
                  font.SetName("Arial");
                  font.SetSize(12);
                  font.SetColor(0x0000FF);
                  font.StoreAsWeb(4, h);
                  TWebBorders lines;
                  lines.top = {rbsDouble, 0x00FF00};
                  lines.ToStream(6, h, wbpAll, rbsThin, clBlack);
                  col.PutNonEmptyStreamAs(40, h);
                  c.PutStream(TagStream, col);
                  c.PutInt(1, 0);
                  c.PutInt(2, 501);
                  c.PutInt(3, 0);
                  TMemoryTaggedWriter col2;
                  col2.PutInt(42, 1);
                  col2.PutEmpty(54);
                  c.PutStream(TagStream, col2);
              }));
}

TEST(ClientToWebTest, EachColumnsSecondSectionHoldsOnlyItsOwnItems) {
    const Bytes content = ConvertGrid([](TTaggedWriter& o) {
        o.PutInt(41, 2);
        // The first column fills its header and its second section, the next one only its second
        // section. If the gathered items were not cleared between columns, the 5 or the 1 of the
        // first would turn up again in the second record.
        PutColumn(o, [](TTaggedWriter& col) {
            col.PutInt(55, 1);
            col.PutInt(82, 5);
        });
        PutColumn(o, [](TTaggedWriter& col) { col.PutInt(59, 2); });
    });
    EXPECT_EQ(content, GridContent([](TTaggedWriter& c) {
                  PutWebColumn(
                      c, {}, [](TTaggedWriter& h) { h.PutInt(2, 5); }, [](TTaggedWriter& s) { s.PutInt(1, 1); });
                  PutWebColumn(c, {}, {}, [](TTaggedWriter& s) { s.PutInt(4, 2); });
              }));
}

TEST(ClientToWebTest, NestedColumnsGoIntoTheirColumnsRecord) {
    const Bytes content = ConvertGrid([](TTaggedWriter& o) {
        o.PutInt(41, 1);
        PutColumn(o, [](TTaggedWriter& col) {
            // A column may carry a count of its own, with the nested columns right after it. The
            // inner record is complete, with its default font and 54, and stands among the outer
            // column's items ahead of the outer sections.
            col.PutInt(41, 1);
            PutColumn(col, [](TTaggedWriter& inner) { inner.PutInt(50, 2); });
        });
    });
    EXPECT_EQ(content, GridContent([](TTaggedWriter& c) {
                  PutWebColumn(c, [](TTaggedWriter& col) {
                      PutWebColumn(col, [](TTaggedWriter& inner) { inner.PutInt(42, 2); });
                  });
              }));
}

TEST(ClientToWebTest, ToolbarButtonsTakeTheNavigatorImagesAndCarryTheLastOne) {
    // Pairs of a client button kind and the image number expected for it. Kind 0 stands for 1024,
    // which is the one number left out of the output.
    const std::vector<std::pair<int, int>> images{{0, 1024},  {1, 1015},  {2, 107},   {3, 2204},  {4, 2155},
                                                  {5, 2156},  {6, 1120},  {7, 7115},  {8, 7114},  {9, 1011},
                                                  {10, 1012}, {11, 1013}, {12, 1014}, {13, 3004}, {14, 3253}};
    const Bytes content = FirstContent(Convert([&](TTaggedWriter& w) {
        PutClientControl(w, Header(12, 9, {0, 0, 10, 10}), [&](TTaggedWriter& o) {
            // Tag 54 announces the stream of buttons. Inside it tag 1 opens a button and 10 closes
            // it.
            o.PutEmpty(54);
            TMemoryTaggedWriter buttons;
            auto button = [&](const Items& items) {
                buttons.PutEmpty(1);
                items(buttons);
                buttons.PutEmpty(10);
            };
            // The image is carried from button to button. Before any kind has been read it is 0,
            // and this button gets that 0 as tag 42 after its own items.
            button([](TTaggedWriter& b) { b.PutString(4, "first, no kind"); });
            for (auto [kind, image] : images) button([kind](TTaggedWriter& b) { b.PutInt(34, kind); });
            button([](TTaggedWriter& b) { b.PutInt(34, 99); });  // unknown: keeps 3253
            // Tag 2 becomes a 42 with the value 5, and the carried image 3253 is still added at
            // the end, so this record holds two items with tag 42. Tag 77 is not mapped and
            // disappears.
            button([](TTaggedWriter& b) {
                b.PutInt(2, 5);
                b.PutString(5, "hint");
                b.PutEmpty(7);
                b.PutAnsi(8, std::string_view("cmd"));
                b.PutEmpty(9);
                b.PutString(20, "Btn");
                b.PutEmpty(21);
                b.PutEmpty(28);
                b.PutEmpty(30);
                b.PutInt(77, 1);
            });
            // Kind 0 replaces the carried 3253 with 1024, so the last record is empty instead of
            // repeating the earlier image.
            buttons.PutEmpty(1);
            buttons.PutInt(34, 0);  // 1024 is not written
            buttons.PutEmpty(10);
            o.PutStream(TagStream, buttons);
        });
    }));
    EXPECT_EQ(content, Written([&](TTaggedWriter& c) {
                  c.PutDouble(2, 10 * kMm);
                  c.PutDouble(3, 10 * kMm);
                  // Each button becomes a record of type 503 with id 0 and options 0, placed in
                  // the toolbar's content.
                  auto record = [&](const Items& items) {
                      c.PutInt(1, 0);
                      c.PutInt(2, 503);
                      c.PutInt(3, 0);
                      TMemoryTaggedWriter b;
                      items(b);
                      c.PutStream(TagStream, b);
                  };
                  record([](TTaggedWriter& b) {
                      b.PutString(40, "first, no kind");
                      b.PutInt(42, 0);
                  });
                  for (auto [kind, image] : images)
                      record([image](TTaggedWriter& b) {
                          if (image != 1024) b.PutInt(42, image);
                      });
                  record([](TTaggedWriter& b) { b.PutInt(42, 3253); });
                  record([](TTaggedWriter& b) {
                      b.PutInt(42, 5);
                      b.PutString(41, "hint");
                      b.PutEmpty(47);
                      b.PutAnsi(43, std::string_view("cmd"));
                      b.PutEmpty(8);
                      b.PutString(20, "Btn");
                      b.PutEmpty(17);
                      b.PutEmpty(45);
                      b.PutEmpty(46);
                      b.PutInt(42, 3253);
                  });
                  record([](TTaggedWriter&) {});
                  // The toolbar's own tag 40 comes after its buttons; it is 0 because the client
                  // has no tag 59.
                  c.PutInt(40, 0);
              }));
}

TEST(ClientToWebTest, TheOutputLoadsIntoAWebReaderAsChildRecords) {
    const Bytes web = Convert([](TTaggedWriter& w) {
        // Two controls side by side give two records of four items each. The client's end items
        // are not carried over, so the tags simply repeat.
        PutClientControl(w, Header(1, 1), {});
        PutClientControl(w, Header(3, 2), {});
    });
    EXPECT_EQ(TagsOf(web), (std::vector<int>{1, 2, 3, TagStream, 1, 2, 3, TagStream}));
}

// Streams a client form cannot store: each is the read error, and the web reader keeps its data.
struct FaultCase {
    // The client function writes the complete input, valid parts included, and message is the
    // exact text of the expected error.
    const char* name;
    Items client;
    const char* message;
};

class ClientToWebFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ClientToWebFaults, RaiseAndHandNothingOn) {
    const Bytes in = Written(GetParam().client);
    TMemoryTaggedReader reader(in.data(), in.size());
    const Bytes before{9, 9};
    // The reader is filled beforehand so that a partial result would be noticed: after the error
    // it must still hold these two bytes.
    TMemoryTaggedReader web(before);
    try {
        TClientToWebConverter::ConvertClientControlTagsToWeb(&reader, &web);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
    EXPECT_EQ(Bytes(web.RawData().begin(), web.RawData().end()), before);
}

Items Grid(const Items& items) {
    // The items are captured by value, because the returned function is called long after the
    // reference passed in has ended.
    return [items](TTaggedWriter& w) { PutClientControl(w, Header(11, 1), items); };
}

// Columns each holding one nested column, depth levels deep.
void PutNestedColumns(TTaggedWriter& o, int depth) {
    // Every level has a count of 1 and one column; at depth 1 the column stays empty and the
    // recursion ends. Sixteen levels are read, while 17 and 100 are errors, so the limit lies
    // right after 16.
    o.PutInt(41, 1);
    PutColumn(o, [depth](TTaggedWriter& col) {
        if (depth > 1) PutNestedColumns(col, depth - 1);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientToWebFaults,
    testing::Values(FaultCase{"million_columns", Grid([](TTaggedWriter& o) {
                                  // The count promises a million columns but one follows. The
                                  // converter has to report this as a read error when the data
                                  // does not bear the count out.
                                  o.PutInt(41, 1000000);
                                  PutColumn(o, {});
                              }),
                              kClientToWebReadError},
                    FaultCase{"columns_nested_100_deep", Grid([](TTaggedWriter& o) { PutNestedColumns(o, 100); }),
                              kClientToWebReadError},
                    FaultCase{"columns_nested_17_deep", Grid([](TTaggedWriter& o) { PutNestedColumns(o, 17); }),
                              kClientToWebReadError},
                    FaultCase{"truncated",
                              [](TTaggedWriter& w) {
                                  TMemoryTaggedWriter whole;
                                  PutClientControl(whole, Header(1, 1),
                                                   [](TTaggedWriter& o) { o.PutString(15, "abc"); });
                                  Bytes b = whole.ToByteArray();
                                  // The input is cut six bytes short, so the control breaks off
                                  // before it is closed.
                                  w.Write(b.data(), b.size() - 6);
                              },
                              kClientToWebReadError},
                    FaultCase{"no_end_item",
                              [](TTaggedWriter& w) {
                                  const TagComponentHeader h = Header(1, 1);
                                  // The header and its item stream are complete, but the input
                                  // ends without tag 16, so reaching the end of the data does not
                                  // count as closing the control.
                                  w.PutRaw(2, &h, sizeof h);
                                  w.PutBytes(TagStream, {});
                              },
                              kClientToWebReadError},
                    FaultCase{"short_header",
                              [](TTaggedWriter& w) {
                                  // Tag 2 holds just an integer here, fewer bytes than a
                                  // TagComponentHeader has. Its size must be checked before the
                                  // fields are used.
                                  w.PutInt(2, 1);
                                  w.PutBytes(TagStream, {});
                                  w.PutEmpty(16);
                              },
                              kClientToWebReadError},
                    FaultCase{"header_without_its_items",
                              [](TTaggedWriter& w) {
                                  // The end follows the header directly. An empty item stream
                                  // would be accepted; a missing one is not.
                                  const TagComponentHeader h = Header(1, 1);
                                  w.PutRaw(2, &h, sizeof h);
                                  w.PutEmpty(16);
                              },
                              kClientToWebReadError},
                    FaultCase{"children_outside_a_control",
                              [](TTaggedWriter& w) {
                                  // A children marker is valid after a control's header and items;
                                  // here no control is open that could own them.
                                  w.PutEmpty(3);
                                  w.PutBytes(TagStream, {});
                              },
                              kClientToWebReadError},
                    FaultCase{"bad_border_style", Grid([](TTaggedWriter& o) {
                                  o.PutInt(41, 1);
                                  PutColumn(o, [](TTaggedWriter& col) {
                                      col.PutEmpty(114);
                                      TMemoryTaggedWriter lines;
                                      // 200 is not a border style, and the converter raises an
                                      // error instead of falling back to a default as the page
                                      // position does.
                                      PutByte1(lines, 115, 200);
                                      col.PutStream(TagStream, lines);
                                  });
                              }),
                              kClientToWebReadError},
                    FaultCase{"refused_type_after_good_one",
                              [](TTaggedWriter& w) {
                                  // The first control converts without trouble, yet its record
                                  // must not reach the web reader once type 6 is refused: the
                                  // result is handed on only when the whole input has been
                                  // converted.
                                  PutClientControl(w, Header(1, 1), {});
                                  PutClientControl(w, Header(6, 2), {});
                              },
                              kClientToWebRefusedType},
                    FaultCase{"refused_child",
                              [](TTaggedWriter& w) {
                                  // The panel itself is accepted. The refusal of its child, type
                                  // 13, has to come up through the nested conversion and end the
                                  // whole run.
                                  PutClientControl(w, Header(7, 1), {}, [](TTaggedWriter& kids) {
                                      PutClientControl(kids, Header(13, 2), {});
                                  });
                              },
                              kClientToWebRefusedType}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ClientToWebTest, SixteenNestedColumnLevelsAreRead) {
    const Bytes content = ConvertGrid([](TTaggedWriter& o) { PutNestedColumns(o, 16); });
    // Every level's record carries its type item: 2, four bytes, 501.
    const uint8_t typeItem[] = {2, 4, 0xF5, 0x01, 0, 0};
    int records = 0;
    // Moving one byte on after a hit keeps the same match from being counted again. The bytes F5
    // 01 00 00 are 501 with the lowest byte first.
    for (auto it = content.begin();
         (it = std::search(it, content.end(), std::begin(typeItem), std::end(typeItem))) != content.end(); ++it)
        ++records;
    EXPECT_EQ(records, 16);
}

TEST(ClientToWebTest, AMissingClientReaderIsTheReadErrorAndNoWebReaderDiscardsTheResult) {
    try {
        // Both arguments are null, and the missing client reader decides the outcome: it is
        // reported with the same message as broken data.
        TClientToWebConverter::ConvertClientControlTagsToWeb(nullptr, nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kClientToWebReadError);
    }
    const Bytes in = Written([](TTaggedWriter& w) { PutClientControl(w, Header(1, 1), {}); });
    TMemoryTaggedReader reader(in.data(), in.size());
    // Without a web reader the conversion is still allowed; a valid input must simply raise
    // nothing.
    EXPECT_NO_THROW(TClientToWebConverter::ConvertClientControlTagsToWeb(&reader, nullptr));
}

}  // namespace
}  // namespace kiv
