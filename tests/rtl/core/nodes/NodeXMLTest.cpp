/*
 * Tests the export of tagged binary streams to XML. Most tests build a stream with a memory
 * writer, register tag definitions in a namespace, export the stream and compare the text. A
 * definition gives a tag its element name and the routine that reads its item, while an undefined
 * tag is written under its number with a presentation chosen from its bytes. Further tests link
 * and merge namespaces, and take definitions from a module found through the kernel double. The
 * last ones export whole nodes to a string or to a device.
 */
#include "rtl/core/nodes/NodeXML.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QXmlStreamReader>
#include <cstring>

#include "../../../support/TestPaths.h"
#include "../../KernelDouble.h"
#include "../../TreeDouble.h"
#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
// Belongs on the root element as soon as anything in the output uses the xtd prefix, even deep
// inside; output without the prefix must not have it. The expected texts below follow this rule.
const std::string kXmlns = " xmlns:xtd=\"urn:kivora:xtd\"";

bool ParsesAsXml(const std::string& text) {
    QXmlStreamReader r(QByteArray::fromStdString(text));
    while (!r.atEnd()) r.readNext();
    // atEnd also turns true when the reader stops at malformed text, so the end of the loop proves
    // nothing by itself; the error state tells the two cases apart.
    return !r.hasError();
}

// The XML of one section "T" whose tag 1 has the routine; the stream is what the writer made.
std::string ExportWith(TTypeProc proc, const std::function<void(TTaggedWriter&)>& items,
                       const std::string& advParam = {}, const std::string& link = {}) {
    // With no kernel there is no module to ask. Tags come from the definition added here or from
    // the built-in root namespace, and a tag that neither knows, such as 9, appears under its
    // number.
    TXmlStringExporter ex(nullptr);
    ex.Exporter().TagDefinitions.CreateNamespace("T", "")->AddTagDef(1, "E", proc, link, advParam);
    TMemoryTaggedWriter w;
    items(w);
    TMemoryTaggedReader r(w.ToByteArray());
    // The -1 stands for no break tag, so the section runs to the end of the stream.
    ex.Exporter().ExportItem("T", r, ex, "", -1);
    ex.Flush();
    EXPECT_TRUE(ParsesAsXml(ex.RawData)) << ex.RawData;
    // Checked here and then cut off, so the expected texts of the callers start at the root
    // element.
    EXPECT_EQ(ex.RawData.substr(0, kDecl.size()), kDecl);
    return ex.RawData.substr(kDecl.size());
}

std::string Section(const std::string& lines, bool prefixed = false) {
    return "<T" + std::string(prefixed ? kXmlns : "") + ">\r\n" + lines + "</T>\r\n";
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// CRC-32 bit by bit (reflected polynomial 0xEDB88320), the check value the export must agree with.
uint32_t Crc32(const std::vector<uint8_t>& data) {
    // Starting with all bits set makes leading zero bytes count; from a zero register they would
    // leave the value unchanged.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data) {
        // The byte enters at the low end and its bits leave lowest first. Whenever a set bit is
        // shifted out, the polynomial is mixed into the rest.
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Runs the reader routines over items of the right form, one table row for a routine or a variant
// of it. The definition has tag 1 named E, so an element with another name in an expected text
// comes from the routine itself or from an undefined tag.
TEST(NodeXML, ReaderRoutinesOfGoodItems) {
    int32_t rect[4] = {1, 2, 30, 40};
    int32_t point[2] = {-3, 4};
    // Room for two entries of 16 bytes: the user as a double at offset 0, the allowed mask at 8
    // and the denied mask at 12. The second entry sets just its user, so its masks stay zero and
    // must still be written as 0.
    uint8_t acl[32] = {};
    const double user = 1001, user2 = 7;
    // The denied mask has all 32 bits set, which shows that masks are printed unsigned; a signed
    // reading would give -1.
    const uint32_t allowed = 5, denied = 4294967295u;
    std::memcpy(acl, &user, 8);
    std::memcpy(acl + 8, &allowed, 4);
    std::memcpy(acl + 12, &denied, 4);
    std::memcpy(acl + 16, &user2, 8);
    TFont font;
    font.Name = "Arial";
    font.Size = 10;
    font.Style.set(fsBold).set(fsStrikeOut);
    font.Color = 0x0000FF;
    struct Case {
        const char* name;
        TTypeProc proc;
        std::function<void(TTaggedWriter&)> items;
        std::string expected;
        // Set where the expected lines contain an xtd attribute; the loop below then adds the
        // namespace declaration to the root element.
        bool prefixed = false;
    };
    const Case cases[] = {
        {"none", ttNone, [](TTaggedWriter& w) { w.PutInt(1, 5); }, "<T>\r\n</T>\r\n"},
        {"tag", ttTag, [](TTaggedWriter& w) { w.PutInt(1, 5); }, Section("  <E/>\r\n")},
        {"mask", ttMask,
         [](TTaggedWriter& w) {
             // The mask is written byte by byte with the lowest bit first: 0x05 gives 10100000 and
             // 0x80 gives 00000001.
             w.PutBytes(1, Bytes({0x05, 0x80}));
         },
         Section("  <E xtd:type=\"BINARY\">1010000000000001</E>\r\n"), true},
        {"bool", ttBool,
         [](TTaggedWriter& w) {
             w.PutBool(1, true);
             w.PutBool(1, false);
         },
         Section("  <E>True</E>\r\n  <E>False</E>\r\n")},
        {"int", ttInt, [](TTaggedWriter& w) { w.PutInt(1, -42); }, Section("  <E>-42</E>\r\n")},
        {"word", ttWord, [](TTaggedWriter& w) { w.PutInt(1, 65536); }, Section("  <E>65536</E>\r\n")},
        {"int array", ttIntArray,
         [](TTaggedWriter& w) {
             const int32_t v[] = {1, -2, 3};
             w.PutIntArray(1, v);
         },
         Section("  <E>1,-2,3</E>\r\n")},
        {"float", ttFloat, [](TTaggedWriter& w) { w.PutDouble(1, 2.5); }, Section("  <E>2.5</E>\r\n")},
        {"float ref", ttFloatRef,
         [](TTaggedWriter& w) {
             w.PutEmpty(1);
             w.PutNodeRef(123456);
         },
         Section("  <E noderef=\"123456\"/>\r\n")},
        {"float ref lost", ttFloatRef,
         [](TTaggedWriter& w) {
             w.PutEmpty(1);
             // The routine takes the item after the empty one as the reference. This one is not a
             // reference, so it is used up without a trace, and the section goes on with the
             // second tag 9.
             w.PutInt(9, 1);
             w.PutInt(9, 2);
         },
         Section("  <E/>\r\n  <Tag9 xtd:type=\"uint\">2</Tag9>\r\n"), true},
        {"string", ttString, [](TTaggedWriter& w) { w.PutAnsi(1, std::string_view("\xCF\xF0\xE8\x09<&>")); },
         Section("  <E>Пр\xD0\xB8\\t&lt;&amp;&gt;</E>\r\n")},
        {"script", ttScript, [](TTaggedWriter& w) { w.PutAnsi(1, std::string_view("a<b\nc]]>d")); },
         Section("  <E> <![CDATA[\r\na<b\nc]]]]><![CDATA[>d\n  ]]></E>\r\n")},
        {"color", ttColor,
         [](TTaggedWriter& w) {
             // Red sits in the low byte, so 0x0000FF has the name clRed. A color without a name
             // becomes a dollar sign and eight hex digits, leading zeros included.
             w.PutColor(1, 0x0000FF);
             w.PutColor(1, 0x00123456);
         },
         Section("  <E>clRed</E>\r\n  <E>$00123456</E>\r\n")},
        {"font", ttFont, [&](TTaggedWriter& w) { w.PutFont(1, font); },
         Section("  <E color=\"clRed\" size=\"10\" style=\"fsBold,fsStrikeOut\">Arial</E>\r\n")},
        {"point", ttPoint, [&](TTaggedWriter& w) { w.PutRaw(1, point, 8); }, Section("  <E>-3,4</E>\r\n")},
        {"float point", ttFloatPoint, [&](TTaggedWriter& w) { w.PutRaw(1, point, 8); }, Section("  <E>-3,4</E>\r\n")},
        {"rect", ttRect, [&](TTaggedWriter& w) { w.PutRaw(1, rect, 16); },
         Section("  <E>\r\n    <TopLeft>1,2</TopLeft>\r\n    <BottomRight>30,40</BottomRight>\r\n  </E>\r\n")},
        {"acl", ttAcl, [&](TTaggedWriter& w) { w.PutRaw(1, acl, 32); },
         Section("  <E>\r\n    <Entry>\r\n      <UserID>1001</UserID>\r\n      <Allowed>5</Allowed>\r\n"
                 "      <Denied>4294967295</Denied>\r\n    </Entry>\r\n    <Entry>\r\n      <UserID>7</UserID>\r\n"
                 "      <Allowed>0</Allowed>\r\n      <Denied>0</Denied>\r\n    </Entry>\r\n  </E>\r\n")},
        {"date", ttDate, [](TTaggedWriter& w) { w.PutDouble(1, 45291.5); },
         Section("  <E>31.12.2023 12:00:00</E>\r\n")},
        {"modal result", ttModalResult,
         [](TTaggedWriter& w) {
             // The first six values have names; 8 and -1 have none and come out as plain numbers
             // instead of failing.
             for (int v : {0, 1, 7, 12, 13, 14, 8, -1}) w.PutInt(1, v);
         },
         Section("  <E>mrNone</E>\r\n  <E>mrOk</E>\r\n  <E>mrNo</E>\r\n  <E>mrAll</E>\r\n  <E>mrNoToAll</E>\r\n"
                 "  <E>mrYesToAll</E>\r\n  <E>8</E>\r\n  <E>-1</E>\r\n")},
        {"node type", ttNodeType,
         [](TTaggedWriter& w) {
             // Types without a name keep their number: 13 lies between named types, and 50 comes
             // right after the named 49.
             for (int v : {0, 13, 42, 49, 50}) w.PutInt(1, v);
         },
         Section(
             "  <E>FolderNode</E>\r\n  <E>13</E>\r\n  <E>DocumentNode</E>\r\n  <E>QueryNode</E>\r\n  <E>50</E>\r\n")},
        {"border style", ttBorderStyle,
         [](TTaggedWriter& w) {
             w.PutByteIf(1, 1, 9);
             // There are two border styles, 0 and 1. The value 4 is readable but out of range, so
             // the element is kept and a comment inside it reports the number.
             w.PutByteIf(1, 4, 9);
         },
         Section("  <E>bsSingle</E>\r\n  <E><!--Enum=4 out of range[0..1]!--></E>\r\n")},
        {"bevel cut", ttBevelCut, [](TTaggedWriter& w) { w.PutByteIf(1, 3, 9); }, Section("  <E>bvSpace</E>\r\n")},
        {"bevel kind", ttBevelKind, [](TTaggedWriter& w) { w.PutByteIf(1, 2, 9); }, Section("  <E>bkSoft</E>\r\n")},
        {"raw", ttRaw,
         [](TTaggedWriter& w) {
             // Two raw bytes are read as a little-endian number: 1 + 2 * 256 = 513.
             w.PutBytes(1, Bytes({1, 2}));
         },
         Section("  <E xtd:type=\"ushort\">513</E>\r\n"), true},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        // Offset 2 is just behind the opening bracket and the T, where the attributes of the root
        // element begin. This holds because all expected texts start with the element T.
        if (c.prefixed) expected.insert(2, kXmlns);
        EXPECT_EQ(ExportWith(c.proc, c.items), expected) << c.name;
    }
}

TEST(NodeXML, MalformedItemsBecomeCommentsAndTheExportGoesOn) {
    const TTypeProc procs[] = {ttBool, ttInt,   ttFloat,    ttWord,        ttPoint,       ttFloatPoint, ttRect,
                               ttDate, ttColor, ttNodeType, ttModalResult, ttBorderStyle, ttShortItem};
    for (TTypeProc proc : procs) {
        const std::string xml = ExportWith(proc, [](TTaggedWriter& w) {
            w.PutBytes(1, Bytes({1, 2, 3}));  // three bytes fit none of them
            w.PutInt(9, 7);
        });
        // The failed item's comment, then the next item; a nested stream's failure stays inside it.
        const std::string indent = proc == ttShortItem ? "    " : "  ";
        // The comment stands under the tag's number, not under the defined name E. For the short
        // item it is one level deeper, since the three bytes are taken as a nested stream and fail
        // there.
        EXPECT_NE(xml.find(indent + "<Tag1><!--"), std::string::npos) << xml;
        // Tag 9 at the section's own indentation, directly before its end, proves that the reader
        // moved past the failed item and that any nested element was closed.
        EXPECT_NE(xml.find("\r\n  <Tag9 xtd:type=\"uint\">7</Tag9>\r\n</T>\r\n"), std::string::npos) << xml;
    }
}

TEST(NodeXML, NestedStreamsAndModules) {
    // A short item's stream in the definition's namespace; a sub item takes the next stream.
    auto nested = [](TTaggedWriter& w) {
        TMemoryTaggedWriter inner;
        inner.PutInt(151, 3);  // a wrong size for the node reference: a comment in "__root"
        // The nested items have no definition in T, yet 156 comes out as Access: names are looked
        // up in the root namespace in the end.
        inner.PutInt(156, 6);
        w.PutStream(1, inner);
    };
    const std::string shortItem = ExportWith(ttShortItem, nested);
    EXPECT_NE(shortItem.find("  <E>\r\n    <Tag151><!--"), std::string::npos) << shortItem;
    EXPECT_NE(shortItem.find("    <Access>6</Access>\r\n  </E>\r\n</T>\r\n"), std::string::npos) << shortItem;

    const std::string sub = ExportWith(ttSubItem, [](TTaggedWriter& w) {
        TMemoryTaggedWriter inner;
        inner.PutInt(160, 1);
        w.PutEmpty(1);
        // The stream is a separate item behind the empty one, so the sub item has to look one item
        // ahead for its content.
        w.PutStream(inner);
        // This sub item finds no stream and leaves no element at all. Unlike the float reference,
        // it must not use up the item it looked at, or tag 9 would be missing from the output.
        w.PutEmpty(1);
        w.PutInt(9, 2);  // no stream: the item stays for the section
    });
    EXPECT_EQ(
        sub,
        Section("  <E>\r\n    <ConstantID>1</ConstantID>\r\n  </E>\r\n  <Tag9 xtd:type=\"uint\">2</Tag9>\r\n", true));

    // A module the kernel does not know: the namespace is the element name and the module's.
    const std::string module = ExportWith(
        ttModule,
        [](TTaggedWriter& w) {
            TMemoryTaggedWriter inner;
            inner.PutInt(162, 4);
            w.PutEmpty(1);
            w.PutStream(inner);
        },
        "nowhere:12");
    EXPECT_EQ(module, Section("  <E-nowhere>\r\n    <DatasourceID>4</DatasourceID>\r\n  </E-nowhere>\r\n"));
    // Without a parameter there is no module name, and XXX takes its place in the element name. An
    // empty stream gives an empty element, not a failure.
    const std::string noParts = ExportWith(ttModule, [](TTaggedWriter& w) {
        w.PutEmpty(1);
        w.PutStream(std::span<const uint8_t>());
    });
    EXPECT_EQ(noParts, Section("  <E-XXX/>\r\n"));
}

TEST(NodeXML, RedirectGathersTheFollowingItemsUpToTheBreak) {
    TXmlStringExporter ex(nullptr);
    TXtd& defs = ex.Exporter().TagDefinitions;
    // The parameter is the break tag and a flag; false means that the first 7 does not end the
    // group. Here the items run 1, 7, 3, 7: the group takes the first three, the second 7 ends it
    // and goes to T, which has no definition for it.
    defs.CreateNamespace("T", "")->AddTagDef(1, "Group", ttRedirect, "G", "7:false");
    TNamespace* g = defs.CreateNamespace("G", "");
    g->AddTagDef(1, "Start", ttTag, "", "");
    g->AddTagDef(7, "Mark", ttInt, "", "");
    // The definition of Group names G before that namespace exists, so the links are resolved once
    // both are there.
    defs.Link(false);
    TMemoryTaggedWriter w;
    // The item that starts the redirect is itself exported again through G, which is why Start is
    // the first element of the group.
    w.PutEmpty(1);
    w.PutInt(7, 1);
    w.PutInt(3, 0);
    w.PutInt(7, 2);
    TMemoryTaggedReader r(w.ToByteArray());
    ex.Exporter().ExportItem("T", r, ex, "", -1);
    EXPECT_EQ(ex.RawData,
              kDecl + "<T" + kXmlns +
                  ">\r\n  <Group>\r\n    <Start/>\r\n    <Mark>1</Mark>\r\n"
                  "    <Tag3 xtd:type=\"uint\">0</Tag3>\r\n  </Group>\r\n  <Tag7 xtd:type=\"uint\">2</Tag7>\r\n"
                  "</T>\r\n");
}

TEST(NodeXML, ExportItemBreaksAtTheSecondBreakTag) {
    TXmlStringExporter ex(nullptr);
    TMemoryTaggedWriter w;
    w.PutInt(7, 1);
    w.PutInt(3, 2);
    w.PutInt(7, 3);
    TMemoryTaggedReader r(w.ToByteArray());
    // An empty link leaves the section without a namespace of its own, so its tags are written
    // under their numbers.
    TLink link;
    ex.Exporter().ExportItem(link, "S", r, ex, "", 7, false);
    EXPECT_EQ(ex.RawData, kDecl + "<S" + kXmlns +
                              ">\r\n  <Tag7 xtd:type=\"uint\">1</Tag7>\r\n"
                              "  <Tag3 xtd:type=\"uint\">2</Tag3>\r\n</S>\r\n");
    // The break item is left unread: the reader still stands on it, and the caller can go on with
    // its value 3.
    EXPECT_EQ(r.NextTag(), 7);
    EXPECT_EQ(r.GetInt(), 3);
}

TEST(NodeXML, EmptyReaderAndUndefinedItems) {
    TXmlStringExporter ex(nullptr);
    TMemoryTaggedReader empty(std::vector<uint8_t>{});
    ex.Exporter().ExportItem("Root", empty, ex, "", -1);
    EXPECT_EQ(ex.RawData, kDecl + "<Root/>\r\n");

    ex.Clear();
    TMemoryTaggedWriter w;
    w.PutBytes(5, Bytes({1, 2}));
    // An item without bytes has no value to classify, so it becomes an empty element without a
    // type attribute.
    w.PutBytes(6, {});
    TMemoryTaggedReader r(w.ToByteArray());
    ex.ExportNode(9999, r);  // no module defines the type
    EXPECT_EQ(ex.RawData, kDecl + "<Node9999 xtd:hint=\"undefined-item\"" + kXmlns +
                              ">\r\n"
                              "  <Tag5 xtd:type=\"ushort\">513</Tag5>\r\n  <Tag6/>\r\n</Node9999>\r\n");
}

TEST(NodeXML, RawBytesThatAreAStreamAreExportedAsItems) {
    TXmlStringExporter ex(nullptr);
    TMemoryTaggedWriter inner;
    inner.PutInt(156, 3);
    // Two bytes that form no stream are taken as a number, 0xC4 + 0xE0 * 256 = 57540, although in
    // windows-1251 they could be read as letters.
    inner.PutBytes(40, Bytes({0xC4, 0xE0}));
    TMemoryTaggedWriter w;
    // The bytes of tag 9 can be read as tagged items, so they are exported as elements with a hint
    // that no definition was found, instead of as a dump.
    w.PutStream(9, inner);
    TMemoryTaggedReader r(w.ToByteArray());
    ex.Exporter().ExportItem("S", r, ex, "", -1);
    EXPECT_EQ(ex.RawData, kDecl + "<S" + kXmlns +
                              ">\r\n  <Tag9 xtd:hint=\"undefined-item\">\r\n    <Access>3</Access>\r\n"
                              "    <Tag40 xtd:type=\"ushort\">57540</Tag40>\r\n  </Tag9>\r\n</S>\r\n");
}

TEST(NodeXML, Raw2HexPresentations) {
    // Length decides the presentation as well as content: these 600 bytes are reduced to a
    // checksum, their first 300 are still dumped, and 1025 letters are too long even for text.
    std::vector<uint8_t> noise(600);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7 % 32);  // control bytes
    char crc[9];
    // Eight digits, padded with zeros, plus the terminator fill the nine characters exactly.
    std::snprintf(crc, sizeof crc, "%08X", Crc32(noise));
    double two = 2.5, big = 1e21;
    std::vector<uint8_t> d(8), b(8);
    std::memcpy(d.data(), &two, 8);
    std::memcpy(b.data(), &big, 8);
    // Text in windows-1251. The last three bytes lie below 0xC0, outside the run of letters from А
    // to я, so a text check limited to that run would reject the sample.
    const std::string russian = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\t\xA8\xB8\xB9";
    struct Case {
        std::vector<uint8_t> bytes;
        // With rpAuto the bytes decide: 1, 2 is the number 513. The other values force a form, so
        // rpHEX dumps the same bytes in their order as 0102, and rpStr keeps text with a zero byte
        // inside.
        TRawPresentation how;
        std::string text, type;
    };
    const Case cases[] = {
        {{}, rpAuto, "", ""},
        {{0xFF}, rpAuto, "255", "ubyte"},
        {{1, 2}, rpAuto, "513", "ushort"},
        {{0, 0, 0, 0x80}, rpAuto, "2147483648", "uint"},
        {std::vector<uint8_t>(8, 0), rpAuto, "0000000000000000", "hexdump"},
        {d, rpAuto, "2.5", "double"},
        {b, rpAuto, "", "hexdump"},  // beyond 1e20: its hex dump, checked by type only
        {noise, rpAuto, crc, "crc32"},
        {std::vector<uint8_t>(noise.begin(), noise.begin() + 300), rpAuto, "", "hexdump"},
        {{russian.begin(), russian.end()}, rpAuto, "Привет, мир\\tЁё№", "ansi"},
        {std::vector<uint8_t>(1025, 'a'), rpAuto, "", "crc32"},
        {{1, 2}, rpHEX, "0102", "hexdump"},
        {{0xAB, 0x0C, 0x10}, rpAuto, "AB0C10", "hexdump"},
        {{'a', 0, 'b'}, rpStr, "a/0b", "ansi"},
    };
    for (const Case& c : cases) {
        std::string text, type;
        Raw2Hex(c.bytes.data(), c.bytes.size(), c.how, text, &type);
        EXPECT_EQ(type, c.type) << c.bytes.size();
        // An empty text in the table means that just the type is checked. Empty input is the
        // exception, since there the empty text is the real expectation.
        if (!c.text.empty() || c.bytes.empty()) {
            EXPECT_EQ(text, c.text) << c.bytes.size();
        }
    }
}

TEST(NodeXML, TextHelpers) {
    // The length is given because the zero byte would otherwise end the string after its first
    // letter.
    EXPECT_EQ(StrToXml(std::string("a\0b", 3)), "a/0b");
    // Tab, line feed and carriage return become visible escapes. The byte 1 has no legal form in
    // XML 1.0 and is replaced by a blank.
    EXPECT_EQ(StrToXml("\tx\ny\r\x01"), "\\tx\\ny\\r ");
    const char* const two[] = {"bsNone", "bsSingle"};
    EXPECT_EQ(EnumToStr(4, two), "<!--Enum=4 out of range[0..1]!-->");
    EXPECT_EQ(EnumToStr(1, two), "bsSingle");
    // A complete comment passes unescaped, which lets the messages of EnumToStr through. The
    // second one has a double hyphen in its body, which XML forbids in a comment, so it is escaped
    // like ordinary text.
    EXPECT_EQ(XmlEscapeText("a<b>&<!--c-->d<!--e--f-->"), "a&lt;b&gt;&amp;<!--c-->d&lt;!--e--f--&gt;");
    // The apostrophe may stay as it is, because the value is enclosed in double quotes.
    EXPECT_EQ(XmlAttr("v", "\"<&>'"), "v=\"&quot;&lt;&amp;&gt;'\"");
}

TEST(NodeXML, NamespacesInheritAndFallBackToTheRoot) {
    TXmlExporter ex;
    TXtd& defs = ex.TagDefinitions;
    defs.CreateNamespace("Base", "")->AddTagDef(10, "BaseTag", ttInt, "", "");
    defs.CreateNamespace("Child", "Base")->AddTagDef(11, "ChildTag", ttInt, "", "");
    defs.CreateNamespace("Orphan", "Missing")->AddTagDef(12, "OrphanTag", ttInt, "", "");
    TTagDef def;
    EXPECT_TRUE(ex.FindTagDef("Child", 10, &def));
    EXPECT_EQ(def.Name, "BaseTag");
    EXPECT_TRUE(ex.FindTagDef("Child", 156, &def));  // through the parent to "__root"
    EXPECT_EQ(def.Name, "Access");
    EXPECT_TRUE(ex.FindTagDef("Orphan", 150, &def));  // the parent is not found: "__root"
    EXPECT_EQ(def.Name, "KivoraMtdSignature");
    // Inheritance goes upwards only: the parent does not see a tag defined in its child.
    EXPECT_FALSE(ex.FindTagDef("Base", 11, &def));
    EXPECT_TRUE(ex.FindTagDef("NoSuch", 202, &def));
    // The root namespace ends the chain and knows nothing of tag 10 in Base. The definition
    // pointer may be null when just the existence of a tag matters.
    EXPECT_FALSE(ex.FindTagDef("__root", 10, nullptr));

    defs.CaseInsensitive = false;
    EXPECT_EQ(defs.FindNamespace("child"), nullptr);
    defs.CaseInsensitive = true;
    EXPECT_EQ(defs.FindNamespace("child"), defs.FindNamespace("Child"));

    // A circle of parents ends the lookup instead of running on.
    defs.CreateNamespace("A", "B");
    defs.CreateNamespace("B", "A");
    defs.Link(true);
    // Tag 99 is defined nowhere, so the lookup cannot stop early at a match and has to notice the
    // circle.
    EXPECT_FALSE(ex.FindTagDef("A", 99, nullptr));
}

TEST(NodeXML, DefinitionsThatContradictAreAssertions) {
    TXtd defs;
    TNamespace* ns = defs.CreateNamespace("N", "P");
    ns->AddTagDef(1, "First", ttInt, "", "");
    try {
        ns->AddTagDef(1, "Second", ttInt, "", "");
        ADD_FAILURE() << "a redefinition must fail";
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match at the start alone, so this tests the
        // prefix and accepts whatever text follows it.
        EXPECT_EQ(e.Message().rfind("Tag redefinition! in namespace: \"N\"\noriginal:\"First\"\nnew:\"Second\"", 0), 0u)
            << e.Message();
    }
    // Asking again for an existing namespace is an error if the parent differs from the one it
    // already has.
    EXPECT_THROW(defs.CreateNamespace("N", "Other"), EAssertionFailed);
    TNamespace other("N", "Other");
    try {
        ns->Merge(&other);
        ADD_FAILURE() << "incompatible parents must fail";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().rfind("Namespaces isn`t compatible.", 0), 0u) << e.Message();
    }
    // A namespace without parent takes the other's and the tags it lacks.
    TNamespace plain("N2", "");
    plain.AddTagDef(1, "Own", ttInt, "", "");
    TNamespace src("N2", "P");
    src.AddTagDef(1, "Theirs", ttInt, "", "");
    src.AddTagDef(2, "More", ttInt, "L", "x");
    // Both namespaces define tag 1 under different names. Merge keeps the definition already
    // present without complaint, where AddTagDef would raise the redefinition assertion.
    plain.Merge(&src);
    EXPECT_EQ(plain.f_Parent.Symbolic, "P");
    ASSERT_EQ(plain.f_Defs.size(), 2u);
    EXPECT_EQ(plain.f_Defs[0].Name, "Own");
    EXPECT_EQ(plain.f_Defs[1].Link.Symbolic, "L");
    EXPECT_EQ(plain.f_Defs[1].AdvParam, "x");
}

TEST(NodeXML, LinkingWarnsAndRetries) {
    TXtd defs;
    defs.CreateNamespace("N", "")->AddTagDef(1, "E", ttShortItem, "Later", "");
    // A missing target is no failure: Link returns the warning as text, and the link stays
    // pending, so it can be resolved after the namespace has been created.
    EXPECT_EQ(defs.Link(false), "Warning: Namespace \"Later\" not found!\n");
    EXPECT_EQ(defs.Link(false), "Warning: Namespace \"Later\" not found!\n");  // still to be linked
    TNamespace* later = defs.CreateNamespace("Later", "");
    EXPECT_EQ(defs.Link(false), "");
    EXPECT_EQ(defs.FindNamespace("N")->f_Defs[0].Link.Direct, later);
    // The flag drops once nothing is left to resolve.
    EXPECT_FALSE(defs.FindNamespace("N")->LinkingNeed);

    TXtd into;
    // With this set, Merge resolves the links itself. The result must point to the Later of this
    // object, not to the one in the source definitions.
    into.AutoPrelink = true;
    into.CreateNamespace("Later", "");
    into.Merge(defs);
    EXPECT_EQ(into.FindNamespace("N")->f_Defs[0].Link.Direct, into.FindNamespace("Later"));

    into.CreateNamespace("Parent", "")->AddTagDef(5, "P5", ttInt, "", "");
    into.CreateNamespace("Kid", "Parent")->AddTagDef(6, "K6", ttInt, "", "");
    into.CreateNamespace("Dst", "");
    // Dst must afterwards answer for tag 6 of Kid and also for tag 5, which Kid has from its
    // parent.
    into.MergeToNamespace("Dst", "Kid");
    EXPECT_TRUE(into.FindNamespace("Dst")->FindTagDef(5, nullptr));
    EXPECT_TRUE(into.FindNamespace("Dst")->FindTagDef(6, nullptr));
}

TEST(NodeXML, WriterLayout) {
    TXmlStringExporter ex(nullptr);
    ex.BeginSection("A", "k=\"v\"");
    // A line feed in the value makes Put switch to a CDATA block. The value keeps its bare line
    // feed, while the line ends of the layout are carriage return and line feed.
    ex.Put("L", "one\ntwo", "");
    ex.PutTag("E", "");
    ex.EndSection("A");
    EXPECT_EQ(ex.RawData, kDecl + "<A k=\"v\">\r\n  <L> <![CDATA[\r\none\ntwo\n  ]]></L>\r\n  <E/>\r\n</A>\r\n");
    ex.Clear();
    EXPECT_EQ(ex.RawData, "");
    ex.Put("X", "y", "");
    // The declaration is written with the first output, not on construction, so it appears again
    // after Clear.
    EXPECT_EQ(ex.RawData, kDecl + "<X>y</X>\r\n");
}

// A module that names the tags of node type 77.
class TCaptionsModule : public TImplements<TInterfacedObject, ITagDefinitor> {
public:
    int calls = 0;
    void DefineTags(int32_t TypeID, TXtd& XTagDefs) override {
        ++calls;
        // Exporters have to survive this exception and treat the content as undefined.
        if (TypeID != 77) throw Exception("not mine");
        XTagDefs.CreateNamespace("R", "")->AddTagDef(1, "Caption", ttString, "", "");
        // Root names the namespace in which reading of the content starts, and it also gives the
        // root element its name.
        XTagDefs.Root = "R";
    }
};

// A kernel double with what the exporter needs to find definitions: ini files that assign node
// types to module names, and the captions module registered under its name.
struct ModulesFixture {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<TCaptionsModule> module{new TCaptionsModule};
    ModulesFixture() {
        ComPtr<TIniLoader> ini(new TIniLoader());
        ini->LoadFromDirectory(kivtest::FixturesDir() + "/xml/Modules");
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(ini.Get());
        kernel->modules["captions"] = ComPtr<IUnknown>(static_cast<ITagDefinitor*>(module.Get()));
    }
    // Tag 1 is defined by the module and tag 9 is not, so one export shows both a named and a
    // numbered element.
    static std::vector<uint8_t> Content() {
        TMemoryTaggedWriter w;
        w.PutAnsi(1, std::string_view("Hello"));
        w.PutBytes(9, Bytes({7}));
        return w.ToByteArray();
    }
};

TEST(NodeXML, ModuleFoundByItsNodeTypeDefinesTheTags) {
    ModulesFixture f;
    TXmlStringExporter ex(f.kernel.Get());
    EXPECT_EQ(ex.Exporter().GetModuleByTypeID(77), "captions");
    EXPECT_EQ(ex.Exporter().GetModuleByTypeID(5), "");
    ex.ExportNode(77, ModulesFixture::Content());
    EXPECT_EQ(ex.RawData, kDecl + "<R" + kXmlns +
                              ">\r\n  <Caption>Hello</Caption>\r\n"
                              "  <Tag9 xtd:type=\"ubyte\">7</Tag9>\r\n</R>\r\n");

    // With a root name the root element takes it and names the definitions' root as its type.
    TXmlStringExporter named(f.kernel.Get());
    TMemoryTaggedReader r(ModulesFixture::Content());
    named.ExportNode(77, r, "Item", "id=\"5\"");
    // Compares the root's start tag alone. The search for the line end begins behind the
    // declaration, which ends with a carriage return of its own.
    EXPECT_EQ(named.RawData.substr(kDecl.size(), named.RawData.find('\r', kDecl.size()) - kDecl.size()),
              "<Item type=\"R\" id=\"5\"" + kXmlns + ">");

    // A module that fails leaves the content undefined.
    TXmlStringExporter failing(f.kernel.Get());
    failing.ExportNode(78, std::vector<uint8_t>{});
    EXPECT_EQ(failing.RawData, kDecl + "<Node78 xtd:hint=\"undefined-item\"" + kXmlns + "/>\r\n");
}

TEST(NodeXML, ModuleContentTakesTheModulesDefinitions) {
    ModulesFixture f;
    TXmlStringExporter ex(f.kernel.Get());
    ex.Exporter().TagDefinitions.CreateNamespace("T", "")->AddTagDef(1, "Embedded", ttModule, "", "captions:77");
    TMemoryTaggedWriter inner;
    inner.PutAnsi(1, std::string_view("Hi"));
    TMemoryTaggedWriter w;
    w.PutEmpty(1);
    w.PutStream(inner);
    TMemoryTaggedReader r(w.ToByteArray());
    ex.Exporter().ExportItem("T", r, ex, "", -1);
    // The element is called R, after the module's root namespace, and the name Embedded from the
    // definition is not used.
    EXPECT_EQ(ex.RawData, kDecl + "<T>\r\n  <R>\r\n    <Caption>Hi</Caption>\r\n  </R>\r\n</T>\r\n");
    EXPECT_NE(ex.Exporter().TagDefinitions.FindNamespace("R"), nullptr);  // merged into the exporter's
}

TEST(NodeXML, DescriptorsFromTheIniEnvironment) {
    ModulesFixture f;
    TXmlExporter ex;
    ex.Init(f.kernel.Get());
    ASSERT_EQ(ex.Components().size(), 1u);
    EXPECT_EQ(ex.Components()[0].TypeID, 301);
    EXPECT_EQ(ex.Components()[0].Module, "captions");
    ASSERT_EQ(ex.Controls().size(), 2u);
    EXPECT_EQ(ex.Controls()[0].TypeID, 320);
    EXPECT_EQ(ex.Controls()[0].Module, "controls");
    EXPECT_EQ(ex.Controls()[1].TypeID, 401);
    EXPECT_EQ(ex.Controls()[1].Module, "others");
    TXtd defs;
    ex.GetComponentTagDefs(301, defs);  // the module is no component provider: nothing
    // The ini files name the module "controls", but the kernel double has no module registered
    // under that name, so nothing is added here either.
    ex.GetControlTagDefs(320, defs);
    EXPECT_TRUE(defs.Namespaces().empty());
    TXmlExporter bare;
    // An exporter that has not been through Init asserts, instead of returning the empty name that
    // stands for an unknown type.
    EXPECT_THROW(bare.GetModuleByTypeID(1), EAssertionFailed);
}

// Serves the same content for whatever node is opened, but knows just node 5: for other ids
// GetNodeInfo returns false.
class TContentTree : public test::TTreeDouble {
public:
    std::vector<uint8_t> content = ModulesFixture::Content();
    void OpenNode(double, int64_t& stamp, std::vector<uint8_t>& out) override {
        stamp = 1;
        out = content;
    }
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) override {
        EXPECT_EQ(options, 0u);
        info.NodeID = id;
        info.NodeTypeID = 77;
        return id == 5;
    }
};

TEST(NodeXML, StringAndStreamExportersOfNodes) {
    ModulesFixture f;
    ComPtr<TContentTree> tree(new TContentTree);
    f.kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));

    TXmlStringExporter s(f.kernel.Get());
    s.ExportNode(5.0);
    EXPECT_NE(s.RawData.find("<Caption>Hello</Caption>"), std::string::npos) << s.RawData;
    TXmlStringExporter unknown(f.kernel.Get());
    EXPECT_THROW(unknown.ExportNode(6.0), Exception);
    // The node's information is asked for before anything is written, so a failure leaves not even
    // the declaration behind.
    EXPECT_EQ(unknown.RawData, "");

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TXmlStreamExporter stream(f.kernel.Get(), &out);
    TKivNodeInfo folder;
    // A folder is exported without content, although the tree double would hand some out for any
    // node.
    folder.NodeTypeID = 0;
    stream.ExportNode(folder, "Item");
    EXPECT_EQ(out.data().toStdString(), kDecl + "<Item type=\"Folder\"/>\r\n");

    // The stream is in 1251; what 1251 lacks is a character reference.
    QBuffer out2;
    out2.open(QIODevice::ReadWrite);
    TXmlStreamExporter s2(f.kernel.Get(), &out2);
    // Ж has the 1251 byte 0xC6. The other two characters have none and become decimal references;
    // the one of four UTF-8 bytes must give a single code point, 128512, and not two surrogates.
    s2.Put("V", "Ж中\xF0\x9F\x98\x80", "");
    EXPECT_EQ(out2.data().toStdString(), kDecl + "<V>\xC6&#20013;&#128512;</V>\r\n");
    try {
        s2.Clear();
        ADD_FAILURE() << "a stream cannot be cleared";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().rfind("TStream isn`t support \"Clear\" method.", 0), 0u) << e.Message();
    }
    // The position is back at the start although bytes were written: Clear moves it before it
    // raises the assertion.
    EXPECT_EQ(out2.pos(), 0);

    TKivNodeInfo node;
    node.NodeID = 5;
    node.NodeTypeID = 77;
    QBuffer out3;
    out3.open(QIODevice::ReadWrite);
    TXmlStreamExporter s3(f.kernel.Get(), &out3);
    s3.ExportNode(node);
    EXPECT_NE(out3.data().toStdString().find("<Caption>Hello</Caption>"), std::string::npos);
}

TEST(NodeXML, DeeplyNestedStreamsEndWithAComment) {
    std::vector<uint8_t> data;
    // Wraps the bytes so far in one more item, which gives 300 nested levels. MakeTag returns a
    // new vector before the assignment replaces the one it reads from.
    for (int i = 0; i < 300; ++i) data = MakeTag(202, data.data(), data.size());
    TXmlStringExporter ex(nullptr);
    ex.ExportNode(1, data);
    // Giving up at some depth must still close the elements already open, or the text would not
    // parse.
    EXPECT_TRUE(ParsesAsXml(ex.RawData));
    EXPECT_NE(ex.RawData.find("<Tag202><!--"), std::string::npos);
}

}  // namespace
}  // namespace kiv
