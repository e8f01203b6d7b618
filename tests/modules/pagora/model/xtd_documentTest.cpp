// The document module's XML sets over stored bytes made from the formats' tables: a document with
// every kind of body entry (a table with its cells block among them), a style library, and the
// stored properties of the document form control.
#include "modules/pagora/model/xtd_document.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <functional>
#include <string>
#include <vector>

#include "../../../support/GoldenBytes.h"
#include "DocumentBuilder.h"
#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora::test {

namespace {

using kiv::TMemoryTaggedWriter;

// Puts the nested stream under the tag itself, as a single item. This differs from the node helper
// in GoldenLibrary, which writes a kind first and then a separate stream, so the two are not
// interchangeable.
void PutStreamItem(TMemoryTaggedWriter& w, kiv::TBinTag tag, const std::function<void(TMemoryTaggedWriter&)>& fill) {
    TMemoryTaggedWriter stream;
    fill(stream);
    w.PutStream(tag, stream);
}

// The XML the set shows of the bytes, from the set's root namespace.
std::string Export(void (*define)(kiv::TXtd&), const std::vector<uint8_t>& bytes) {
    kiv::TXmlStringExporter ex(nullptr);
    // Has to run before Root is read below: the set names its root namespace while it defines its
    // tags, and the export starts from that name.
    define(ex.Exporter().TagDefinitions);
    kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
    const std::string root = ex.Exporter().TagDefinitions.Root;
    ex.Exporter().ExportItem(root, reader, ex, "", -1);
    // RawData is read only after the flush, so that the parse and the returned text cover the
    // finished output.
    ex.Flush();
    // Parses the whole output just to prove it well formed. atEnd also turns true on a parse
    // error, so the loop ends on broken XML and hasError then reports it; the text is returned
    // either way.
    QXmlStreamReader parsed(QByteArray::fromStdString(ex.RawData));
    while (!parsed.atEnd()) parsed.readNext();
    EXPECT_FALSE(parsed.hasError()) << ex.RawData;
    return ex.RawData;
}

::testing::AssertionResult MatchesGoldenXml(const std::string& xml, const char* fixture) {
    // Compared as bytes, so spacing, line ends and the order of elements in the fixture count as
    // much as the values.
    return kiv::test::MatchesGoldenBytes(std::vector<uint8_t>(xml.begin(), xml.end()),
                                         QString("pagora/xml/") + fixture);
}

// The sections are written in the order 2, 1, 3, with the style sheet ahead of the body that
// refers to styles by number. Numbers are reused at each level, so an item can be read only with
// the namespace of the record it stands in.
std::vector<uint8_t> GoldenDocument() {
    TMemoryTaggedWriter doc;
    doc.PutKivoraMTDSignature();
    PutEntry(doc, 2, [](TMemoryTaggedWriter& sheet) {
        PutStreamItem(sheet, 1, [](TMemoryTaggedWriter& texts) {
            // Item 4 opens a style and gives its id, and the items after it belong to that style
            // until the next 4. This flat run has to come out as two elements, Style 0 and Style
            // 1.
            texts.PutInt(4, 0);
            texts.PutFont(1, kiv::TFont{});
            texts.PutColor(2, 0x00FFFFFF);
            texts.PutInt(5, 2);
            texts.PutInt(4, 1);
            texts.PutFont(1, kiv::TFont{});
            texts.PutEmpty(7);
            texts.PutInt(21, -3);
        });
        PutStreamItem(sheet, 2, [](TMemoryTaggedWriter& paras) {
            paras.PutInt(9, 0);
            paras.PutInt(1, 3);
            paras.PutInt(6, 10);
            paras.PutInt(7, 100);
        });
        PutStreamItem(sheet, 3, [](TMemoryTaggedWriter& lists) {
            lists.PutInt(1, 0);
            lists.PutString(2, "Нумерация");
            PutStreamItem(lists, 3, [](TMemoryTaggedWriter& level) {
                level.PutInt(1, 3);
                level.PutString(2, "%0:s.");
                level.PutInt(4, 1);
            });
            lists.PutEmpty(4);
        });
        sheet.PutEmpty(4);
        sheet.PutNodeRef(2001);
    });
    PutEntry(doc, 1, [](TMemoryTaggedWriter& body) {
        PutEntry(body, 1, [](TMemoryTaggedWriter& r) {
            r.PutString(1, "Начало");
            r.PutInt(2, 1);
            r.PutEmpty(4);
        });
        PutEntry(body, 4, [](TMemoryTaggedWriter& r) {
            r.PutNodeRef(55);
            r.PutInt(5, 5);
            r.PutString(4, "ссылка");
            r.PutInt(8, 1);
            r.PutInt(6, 0);
        });
        PutEntry(body, 4, [](TMemoryTaggedWriter& r) {
            r.PutNodeRef(-1);
            r.PutInt(5, 1);
            r.PutString(4, "сайт");
            r.PutInt(8, 1);
            r.PutInt(6, 0);
            // The ampersand in the address has to be escaped in the XML; left raw, it would fail
            // the parse in Export.
            r.PutString(10, "https://example.org/?a=1&b=2");
        });
        // An entry with no record of its own, placed between entries that have one, so the export
        // must not take the next entry's content for it.
        body.PutEmpty(8);
        PutEntry(body, 10, [](TMemoryTaggedWriter& r) {
            r.PutInt(1, 12);
            r.PutString(2, "глава");
        });
        PutEntry(body, 7, [](TMemoryTaggedWriter& r) {
            r.PutInt(1, 0);
            r.PutInt(3, 5);
            r.PutEmpty(4);
        });
        PutEntry(body, 6, [](TMemoryTaggedWriter& r) { r.PutInt(2, 1); });
        PutEntry(body, 5, [](TMemoryTaggedWriter& table) {
            table.PutInt(1, 2);
            table.PutInt(2, 2);
            table.PutColor(11, 0x00FFFFFF);
            table.PutColor(12, 0);
            // Top and bottom hidden.
            table.PutUint(19, 0xFF'FF'00'00u);
            // The cells are not nested one by one: all of them lie flat in this one record, each
            // group opened by an empty item 1 and closed by an empty item 2.
            PutEntry(table, 4, [](TMemoryTaggedWriter& cells) {
                // A merged cell, every side shown, with a text.
                cells.PutEmpty(1);
                cells.PutInt(3, 0);
                cells.PutInt(4, 0);
                cells.PutInt(7, 1);
                cells.PutInt(8, 2);
                cells.PutColor(11, 0x0000FF00);
                // One byte for each side, and any of the values used here other than zero means
                // shown: 01 in all four gives "All", just as FF does in the borders test below.
                cells.PutUint(9, 0x01'01'01'01u);
                // A cell holds its content in the form of the document's body, here a text entry
                // of kind 1 with its string under 1, so the export has to come back to the body's
                // own definitions from inside a table.
                PutEntry(cells, 10, [](TMemoryTaggedWriter& data) {
                    PutEntry(data, 1, [](TMemoryTaggedWriter& r) { r.PutString(1, "в ячейке"); });
                });
                cells.PutEmpty(2);
                // An empty cell with its left and top shown.
                cells.PutEmpty(1);
                cells.PutInt(3, 1);
                cells.PutInt(4, 0);
                // From the lowest byte up the sides are left, right, top, bottom. Here the bytes
                // are 01, 00, 01, 00, which gives "Left,Top".
                cells.PutUint(9, 0x00'01'00'01u);
                cells.PutEmpty(2);
            });
            table.PutEmpty(5);
            table.PutInt(6, 0);
        });
        PutEntry(body, 9, [](TMemoryTaggedWriter& r) {
            r.PutString(1, "на схему");
            r.PutInt(2, 0);
            r.PutDouble(8, 77);
            const double origin[2] = {1.5, -2};
            // Both doubles go out as one block in the machine's own layout. origin is a true array
            // here, so sizeof covers the two values; with a pointer it would not.
            r.PutRaw(6, origin, sizeof origin);
            r.PutDouble(7, 1);
        });
        PutEntry(body, 12, [](TMemoryTaggedWriter& r) {
            // The angle brackets are part of the text and must come out escaped, or they would
            // read as an element.
            r.PutString(1, "<Параметр>");
            r.PutInt(6, -1);
            r.PutInt(7, 3);
        });
        PutEntry(body, 3, [](TMemoryTaggedWriter& r) {
            r.PutNodeRef(3001);
            r.PutInt(2, 64);
            r.PutInt(3, 128);
            r.PutInt(20, 0);
        });
        PutEntry(body, 11, [](TMemoryTaggedWriter& r) {
            r.PutInt(1, 4);
            r.PutInt(2, 2);
        });
    });
    PutEntry(doc, 3, [](TMemoryTaggedWriter& dm) {
        dm.PutInt(1, 1);
        dm.PutInt(2, 0);
        dm.PutInt(3, 7);
        dm.PutString(7, "Параметры");
        dm.PutDouble(8, 123456);
    });
    return doc.ToByteArray();
}

std::vector<uint8_t> GoldenLibrary() {
    TMemoryTaggedWriter lib;
    // A library node is its kind followed by its record. Children are written with the same helper
    // into the parent's record, after its own items, which is how the tree nests.
    const auto node = [](TMemoryTaggedWriter& w, int32_t kind, const std::function<void(TMemoryTaggedWriter&)>& fill) {
        w.PutInt(1, kind);
        TMemoryTaggedWriter record;
        fill(record);
        w.PutStream(record);
    };
    node(lib, 1, [&](TMemoryTaggedWriter& n) {
        n.PutInt(3, 1);
        n.PutString(4, "Основной");
        PutStreamItem(n, 2, [](TMemoryTaggedWriter& p) {
            p.PutString(1, "Arial");
            p.PutInt(2, 12);
            p.PutBool(3, true);
            p.PutColor(6, 0x000000FF);
        });
        node(n, 2, [](TMemoryTaggedWriter& c) {
            c.PutInt(3, 2);
            PutStreamItem(c, 2, [](TMemoryTaggedWriter& p) {
                p.PutInt(32, 4);
                p.PutInt(34, 20);
            });
        });
        // Together with the nodes around it this gives kinds 1, 2, 7 and 0. The naming test
        // expects four different type names, so each of the four nodes has to yield its own.
        node(n, 7, [](TMemoryTaggedWriter& c) { c.PutInt(3, 3); });
        node(n, 0, [](TMemoryTaggedWriter& c) { c.PutInt(5, 1); });
    });
    return lib.ToByteArray();
}

// Starts straight with its items, without a signature, and item 22 stands before item 1, so the
// export cannot count on rising numbers. Flags are stored as both true and false, which makes a
// false one appear in the bytes too.
std::vector<uint8_t> GoldenControl() {
    TMemoryTaggedWriter fc;
    fc.PutString(22, "Договор");
    fc.PutInt(1, 3);
    fc.PutInt(2, 14);
    fc.PutEmpty(3);
    PutEntry(fc, 4, [](TMemoryTaggedWriter& props) {
        PutEntry(props, 4, [](TMemoryTaggedWriter& g) {
            g.PutBool(1, true);
            g.PutBool(12, false);
            g.PutBool(7, true);
        });
        PutEntry(props, 5, [](TMemoryTaggedWriter& i) {
            i.PutBool(1, false);
            i.PutBool(14, true);
        });
    });
    fc.PutByteIf(7, 1, 0);
    fc.PutEmpty(8);
    fc.PutNodeRef(2001);
    fc.PutEmpty(11);
    fc.PutInt(12, 1);
    return fc.ToByteArray();
}

}  // namespace

TEST(DocumentXml, EachSetShowsItsGoldenBytesAsItsGoldenXml) {
    const struct {
        const char* fixture;
        // Each set is paired with bytes of its own format, since the same item numbers mean other
        // things in another set.
        void (*define)(kiv::TXtd&);
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"document.xml", DefineDocumentTags, GoldenDocument()},
        {"document-style.xml", DefineDocumentStyleTags, GoldenLibrary()},
        {"fc-document.xml", DefineFcDocumentTags, GoldenControl()},
    };
    for (const auto& c : cases) EXPECT_TRUE(MatchesGoldenXml(Export(c.define, c.bytes), c.fixture)) << c.fixture;
}

// States the key values in the code itself, so they still hold the export to account when the
// golden file is regenerated.
TEST(DocumentXml, TheGoldenDocumentShowsWhatTheFormatsFix) {
    const std::string xml = Export(DefineDocumentTags, GoldenDocument());
    for (const char* expected : {"<HidedBorders>Top,Bottom</HidedBorders>", "<Borders>All</Borders>",
                                 "<Borders>Left,Top</Borders>", "<Style id=\"0\">", "<Style id=\"1\">",
                                 "<Super>rvsssSuperScript</Super>", "<Align>rvaJustify</Align>", "<Type>decimal</Type>",
                                 "<Standart/>", "<PageBreak/>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
    // One Cell per cell group; the groups' closing tag shows nothing.
    size_t cells = 0;
    // The closing bracket in the pattern keeps "<Cells>" and "</Cell>" out of the count, and
    // searching from at + 1 moves past the match just found.
    for (size_t at = xml.find("<Cell>"); at != std::string::npos; at = xml.find("<Cell>", at + 1)) ++cells;
    EXPECT_EQ(cells, 2u) << xml;
}

TEST(DocumentXml, LibraryNodesAreNamedByTheirKind) {
    const std::string xml = Export(DefineDocumentStyleTags, GoldenLibrary());
    for (const char* expected : {"<Node type=\"font\">", "<Node type=\"paragraph\">", "<Node type=\"unknown\">",
                                 "<Node type=\"symlink\">", "<ParaAlign>rvaDistribute</ParaAlign>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
}

TEST(DocumentXml, ALibraryNodeWithoutItsRecordIsTheReadersTagError) {
    TMemoryTaggedWriter lib;
    // Kind 2 is followed by an integer where the record's stream must stand. No Node element may
    // be opened for it; the error appears as an XML comment, and Export still requires the result
    // to parse.
    lib.PutInt(1, 2);
    lib.PutInt(3, 9);
    const std::string xml = Export(DefineDocumentStyleTags, lib.ToByteArray());
    EXPECT_EQ(xml.find("<Node"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<!--"), std::string::npos) << xml;
}

// Four set sides collapse to "All" and none gives an empty text. Otherwise the names follow the
// byte order: 0xFF00FF00 has its second and fourth bytes set, counted from the lowest, so it reads
// "Right,Bottom".
TEST(DocumentXml, TheBordersTextNamesTheSetSidesInOrder) {
    const struct {
        uint32_t sides;
        const char* text;
    } cases[] = {{0x01010101u, "All"},       {0xFFFFFFFFu, "All"},   {0, ""},
                 {0x000000FFu, "Left"},      {0x0000FF00u, "Right"}, {0xFF000000u, "Bottom"},
                 {0xFF00FF00u, "Right,Bottom"}, {0x00FF00FFu, "Left,Top"}, {0x00FFFFFFu, "Left,Right,Top"}};
    for (const auto& c : cases) EXPECT_EQ(BordersText(c.sides), c.text) << std::hex << c.sides;
}

TEST(DocumentXml, EveryNestedNamespaceIsDefinedButTheSignatures) {
    for (void (*define)(kiv::TXtd&) : {DefineDocumentTags, DefineDocumentStyleTags, DefineFcDocumentTags}) {
        kiv::TXtd defs;
        // A fresh set of definitions for each turn, so that one set's namespaces cannot satisfy
        // another's links or change its count.
        define(defs);
        const std::string warnings = defs.Link(false);
        EXPECT_EQ(warnings.find("DocumentTextItem"), std::string::npos) << warnings;
        if (define == DefineDocumentTags) {
            // The document set refers to DocumentSignItem without defining it, and the warning is
            // expected. The other two sets must link with no warning at all.
            EXPECT_NE(warnings.find("DocumentSignItem"), std::string::npos) << warnings;
            // A namespace added to or dropped from the document set changes this count. The first
            // one defined must stay "Document", because the check below ties Root to whichever
            // comes first.
            EXPECT_EQ(defs.Namespaces().size(), 21u);
            EXPECT_EQ(defs.Namespaces().front()->f_Name, "Document");
        } else {
            EXPECT_EQ(warnings, "");
        }
        EXPECT_EQ(defs.Root, defs.Namespaces().front()->f_Name);
    }
}

}  // namespace pagora::test
