/*
 * Reads RTF from fixture files and inline strings and compares the resulting items and styles with
 * a text dump, one line for a paragraph, table or cell. TRead starts from an empty style sheet and
 * item list, runs ReadRtf in its constructor and keeps the return code, and Lines() then dumps
 * what was built. Code and content are checked separately, because a failed read still leaves the
 * items that came before the fault. The last test calls ReadRtf directly, as it needs a sheet that
 * already holds styles.
 */
#include "modules/pagora/rt/RtRtfReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RtfModel.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt::test {
namespace {

// The item list is built with the address of the style sheet, so the sheet must be declared first:
// members are constructed in order of declaration.
struct TRead {
    TRVStyle style;
    TCustomRVData items{&style};
    int code = -1;

    // The whole read happens inside the constructor, while a temporary argument such as the result
    // of ReadFixture still exists.
    explicit TRead(std::string_view rtf) { code = ReadRtf(rtf, items, style); }
    std::vector<std::string> Lines() { return Dump(items, style); }
};

void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i)
        EXPECT_EQ(i < actual.size() ? actual[i] : "<none>", i < expected.size() ? expected[i] : "<none>") << "line " << i;
}

TEST(RtfReader, FontsColoursAndStylesOfAWordProcessorsParagraphs) {
    TRead read(ReadFixture("styles.rtf"));
    EXPECT_EQ(read.code, rtfOk);
    // Adjacent literals join into one string, so only a comma ends an expected line; there are
    // five here. Colours are dumped with red in the lowest byte, which is why "red" has c0000FF.
    ExpectLines(read.Lines(),
                {
                    "c sb16 sa8: \"Заголовок\"/Arial 16 b",
                    "l li48 ri24 fi-24 sb8 sa4 pct150: \"Обычный \"/Times New Roman 12 \"bold\"/Times New Roman 12 b "
                    "\"italic\"/Times New Roman 12 i \"under\"/Times New Roman 12 u \"struck\"/Times New Roman 12 s "
                    "\" \"/Times New Roman 12 \"red\"/Times New Roman 12 c0000FF \"marked\"/Times New Roman 12 bg00FFFF "
                    "\"x\"/Times New Roman 12 \"2\"/Times New Roman 12 sup \"H\"/Times New Roman 12 \"2\"/Times New "
                    "Roman 12 sub \"O\"/Times New Roman 12",
                    "j exact20: \"Courier\"/Courier New 10 tab/Times New Roman 12 \"after tab\"/Times New Roman 12 "
                    "\\n\"second line Ж€ done\"/Times New Roman 12",
                    "r least19: \"twoЖ stand-ins\"/Times New Roman 12",
                    "l [page]: \"link\"/Times New Roman 12 u c008000 \" end\"/Times New Roman 12",
                });
}

TEST(RtfReader, ListsOfTheListTableAndOfTheOlderNumbering) {
    TRead read(ReadFixture("numbered-list.rtf"));
    EXPECT_EQ(read.code, rtfOk);
    // In the second level's format %0:s takes the number of the level above and the following %s
    // the level's own, so the nested item reads '1.a)'. The first level then goes on to '2.' after
    // it.
    const std::string numbered = "[3 '%s.' from1 at24/48 Times New Roman 12][4 '%0:s.%s)' from1 at72/96 Times New Roman 12]";
    ExpectLines(read.Lines(), {
                                  "l: \"Список:\"/Times New Roman 12",
                                  "l li48 fi-24: #" + numbered + " level0 '1.' \"первый\"/Times New Roman 12",
                                  "l li96 fi-24: #" + numbered + " level1 '1.a)' \"вложенный\"/Times New Roman 12",
                                  "l li48 fi-24: #" + numbered + " level0 '2.' \"второй\"/Times New Roman 12",
                                  "l li48 fi-24: #[0 '\u00B7' from1 at24/48 Symbol 12] level0 '\u00B7' \"bullet\"/Times New Roman 12",
                                  "l: \"after\"/Times New Roman 12",
                              });
    TRead wordpad(ReadFixture("wordpad-lists.rtf"));
    EXPECT_EQ(wordpad.code, rtfOk);
    const std::string bullet = "#[0 '\u00B7' from1 at0/0 Symbol 11] level0 '\u00B7' ";
    // The text stops after the opening quote of the marker, so that each expected line can add its
    // own number.
    const std::string decimal = "#[3 '%s.' from1 at0/0 Calibri 11] level0 '";
    ExpectLines(wordpad.Lines(), {
                                     "l sa13 pct115: \"Покупки\"/Calibri 11",
                                     "l li48 fi-24 sa13 pct115: " + bullet + "\"хлеб\"/Calibri 11",
                                     "l li48 fi-24 sa13 pct115: " + bullet + "\"молоко\"/Calibri 11",
                                     "l li48 fi-24 sa13 pct115: " + decimal + "1.' \"one\"/Calibri 11",
                                     "l li48 fi-24 sa13 pct115: " + decimal + "2.' \"two\"/Calibri 11",
                                 });
}

TEST(RtfReader, ATableWithCellsMergedAcrossAndDownBordersAndShading) {
    TRead read(ReadFixture("merged-table.rtf"));
    EXPECT_EQ(read.code, rtfOk);
    // The 2x3 table has six positions but only four cell entries. Cell 0,0 spans two columns, so
    // 0,1 is absent and the width is 200; cell 0,2 spans two rows, so 1,2 is absent. The last
    // field names the sides that have a border, with a dash for a side without one.
    ExpectLines(read.Lines(), {
                                  "l: \"before\"/Arial 12",
                                  "table 2x3 border1 cellborder1 cFF0000 bg1FFFFFFF",
                                  " cell 0,0 1x2 w200 v3 bgC8C8C8 LTRB",
                                  "  l: \"объединённая\"/Arial 12",
                                  " cell 0,2 2x1 w100 v3 -TR-",
                                  "  l: \"down\"/Arial 12",
                                  "  l: \"second\"/Arial 12",
                                  " cell 1,0 1x1 w100 v3 L--B",
                                  "  l: \"a\"/Arial 12",
                                  " cell 1,1 1x1 w100 v1 ---B",
                                  "  l: \"b\"/Arial 12",
                                  "l: \"after\"/Arial 12",
                              });
}

TEST(RtfReader, PngAndJpegPicturesAtTheirShownSizesOthersPassedOver) {
    TRead read(ReadFixture("picture.rtf"));
    EXPECT_EQ(read.code, rtfOk);
    // The expected size is taken from the image file itself, so the dump follows if that file is
    // replaced.
    const std::string png = ReadFixture("dot.png");
    // The picture that is passed over still leaves its paragraph, dumped as an empty text.
    ExpectLines(read.Lines(), {
                                  "l: \"before \"/Arial 12 picture 30x20 " + std::to_string(png.size()) +
                                      " bytes \" after\"/Arial 12",
                                  "l: picture 10x10 10 bytes",
                                  "l: \"\"/Arial 12",
                              });
    // Item 0 is the text "before ", so the picture is item 1. The cast gives null for an item of
    // another type, which the assertion catches before the bytes are read.
    const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(&read.items.Item(1));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(std::string(picture->Image.begin(), picture->Image.end()), png);
}

TEST(RtfReader, CodePagesOfTheDocumentAndOfItsFonts) {
    struct Case {
        std::string rtf;
        std::string text;
    };
    for (const Case& c : {
             // No \ansicpg: the system's code page, Windows-1251.
             Case{"{\\rtf1 \\'c0\\'e1}", "Аб"},
             Case{"{\\rtf1\\ansi\\ansicpg1252 \\'e9\\'80}", "é€"},
             Case{"{\\rtf1\\ansi\\ansicpg866 \\'80}", "А"},
             // A code page not known here: Windows-1252.
             Case{"{\\rtf1\\ansi\\ansicpg0 \\'c0\\'80}", "À€"},
             Case{"{\\rtf1\\ansi\\ansicpg-1 \\'c0}", "À"},
             // A font's character set wins over the document's code page.
             Case{"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset204 X;}}\\f1 \\'c0}", "А"},
             // 8-bit bytes as they are, in the code page.
             Case{"{\\rtf1\\ansi\\ansicpg1251 \xc0}", "А"},
             // \uN with the count of stand-ins, negative numbers for the upper half, surrogates.
             Case{"{\\rtf1\\uc0\\u1046\\u-3913}", "Ж\uF0B7"},
             Case{"{\\rtf1\\u-10179?\\u-8704?}", "😀"},
             Case{"{\\rtf1\\uc3\\u1046 abc d}", "Ж d"},
             // A group ends the stand-ins; a line break is no stand-in, a tab is one.
             Case{"{\\rtf1\\uc3\\u1046{}ab}", "Жab"},
             Case{"{\\rtf1 \\u1046{x}}", "Жx"},
             Case{"{\\rtf1 \\u1046\n?a}", "Жa"},
             Case{"{\\rtf1 \\u1046\tb}", "Жb"},
             Case{"{\\rtf1 a\\~b\\_c\\-d\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
                  "a\u00A0b\u2011cd\u2014\u2013\u2018\u2019\u201C\u201D\u2022"},
             Case{"{\\rtf1 \\{\\}\\\\}", "{}\\"},
         }) {
        SCOPED_TRACE(c.rtf);
        TRead read(c.rtf);
        EXPECT_EQ(read.code, rtfOk);
        std::string text;
        // The texts of all items are joined, so a case does not depend on how many items the
        // reader splits its text into.
        for (const auto& item : read.items.Items()) text += item->Text();
        EXPECT_EQ(text, c.text);
    }
}

TEST(RtfReader, DestinationsOfNoTextArePassedOverWithWhatTheyHold) {
    // \bin2 takes the next two bytes as data, here a pair of braces, even within a group that is
    // being skipped. Nested groups go with the outer one, and only "shown" lies outside every
    // skipped destination.
    TRead read(
        "{\\rtf1{\\info{\\title T}{\\author A}}{\\*\\generator G;}{\\*\\unknown {nested {deeper}} x\\bin2 {}}"
        "{\\header H}{\\footer F}{\\footnote N}{\\nonshppict{\\pict\\wmetafile8 00}}{\\*\\fldinst HYPERLINK}shown\\par}");
    EXPECT_EQ(read.code, rtfOk);
    EXPECT_EQ(read.Lines(), std::vector<std::string>{"l: \"shown\"/Arial 12"});
}

// Outside input: each fault stops the reader with its code; what came before it stays.
TEST(RtfReader, MalformedInputGivesItsErrorAndKeepsWhatWasRead) {
    std::string deep = "{\\rtf1 kept\\par ";
    // With the outer group this makes a depth of 301. No group is closed, yet the expected code is
    // rtfTooDeep, because the limit is met before the input ends. The case at the limit opens 1 +
    // 255 groups and closes all 256.
    for (int i = 0; i < 300; ++i) deep += "{";
    deep += "x";
    std::string wide = "{\\rtf1 kept\\par \\trowd";
    // 1001 right edges in a single row, each different, are refused while that row is still being
    // defined.
    for (int i = 1; i <= 1001; ++i) wide += "\\cellx" + std::to_string(i * 10);
    // Two rows of 600 cells each, no edge shared: 1200 columns.
    std::string across = "{\\rtf1 kept\\par ";
    for (int row = 0; row < 2; ++row) {
        across += "\\trowd";
        // The first row's edges are 10, 20 up to 6000 and the second's 15, 25 up to 6005. The
        // shift by 5 keeps them all distinct; with equal edges the rows would share 600 columns
        // and stay within what one row may have.
        for (int i = 1; i <= 600; ++i) across += "\\cellx" + std::to_string(i * 10 + row * 5);
        for (int i = 1; i <= 600; ++i) across += "\\intbl\\cell";
        across += "\\row";
    }
    across += "\\pard after\\par}";
    std::string tall = "{\\rtf1 kept\\par ";
    // The closing brace is left out here and added where the string is read.
    for (int i = 0; i < 100; ++i) tall += "\\trowd\\cellx100\\intbl a\\cell\\row";
    struct Case {
        std::string name;
        std::string rtf;
        int code;
        std::vector<std::string> lines;
    };
    // Most faults come after this finished paragraph, which must survive them.
    const std::vector<std::string> kept{"l: \"kept\"/Arial 12"};
    // Measures are divided by 15 and rounded: \cellx100 gives 6.67, so w7, and the 32-bit edges
    // give -143165577 and 143165576. One step further, 2147483648, is refused as a number. In the
    // \bin4 case the bytes "}}{{" are data, so the brace after them closes the group and "after"
    // is still read. A hex picture with five digits ends in half a byte and is refused, but one
    // cut off by the end of input counts as an unclosed group.
    for (const Case& c : {
             Case{"not rtf", "{\\par x}", rtfNotRtf, {}},
             Case{"plain text", "hello", rtfNotRtf, {}},
             Case{"depth 300", deep, rtfTooDeep, kept},
             Case{"depth 256 is read", "{\\rtf1 kept\\par " + std::string(255, '{') + "x" + std::string(256, '}'), rtfOk,
                  {"l: \"kept\"/Arial 12", "l: \"x\"/Arial 12"}},
             Case{"huge parameter", "{\\rtf1 kept\\par \\fs99999999999 x}", rtfBadNumber, kept},
             Case{"parameter just past 32 bits", "{\\rtf1 kept\\par \\li2147483648 x}", rtfBadNumber, kept},
             Case{"parameter at the 32-bit edge", "{\\rtf1 kept\\par \\li-2147483648\\ri2147483647 x}", rtfOk,
                  {"l: \"kept\"/Arial 12", "l li-143165577 ri143165576: \"x\"/Arial 12"}},
             Case{"minus without digits", "{\\rtf1 kept\\par \\li- x}", rtfBadNumber, kept},
             Case{"bad hex", "{\\rtf1 kept\\par \\'zz}", rtfBadNumber, kept},
             Case{"hex cut off", "{\\rtf1 kept\\par \\'c", rtfBadNumber, kept},
             Case{"bin past the end", "{\\rtf1 kept\\par {\\pict\\pngblip\\bin100 abc}}", rtfBadBinary, kept},
             Case{"negative bin", "{\\rtf1 kept\\par \\bin-1 x}", rtfBadBinary, kept},
             Case{"bin holding braces", "{\\rtf1 kept\\par {\\*\\x\\bin4 }}{{}after\\par}", rtfOk,
                  {"l: \"kept\"/Arial 12", "l: \"after\"/Arial 12"}},
             Case{"truncated pict", "{\\rtf1 kept\\par {\\pict\\pngblip 89504e47", rtfUnbalanced, kept},
             Case{"odd hex digits in pict", "{\\rtf1 kept\\par {\\pict\\pngblip 89504}}", rtfBadPicture, kept},
             Case{"text in pict", "{\\rtf1 kept\\par {\\pict\\pngblip 8950zz}}", rtfBadPicture, kept},
             Case{"group never closed", "{\\rtf1 kept\\par tail", rtfUnbalanced,
                  {"l: \"kept\"/Arial 12", "l: \"tail\"/Arial 12"}},
             Case{"escape at the end", "{\\rtf1 kept\\par \\", rtfUnbalanced, kept},
             Case{"too many columns", wide, rtfTableTooLarge, kept},
             // Found when the table ends, at the paragraph after it.
             Case{"too many columns in all rows together", across, rtfTableTooLarge,
                  {"l: \"kept\"/Arial 12", "l: \"after\"/Arial 12"}},
             Case{"a row cut off keeps its cells", "{\\rtf1 kept\\par \\trowd\\cellx100\\intbl a\\cell", rtfUnbalanced,
                  {"l: \"kept\"/Arial 12", "table 1x1 border0 cellborder0 c1FFFFFFF bg1FFFFFFF",
                   " cell 0,0 1x1 w7 v3", "  l: \"a\"/Arial 12"}},
             Case{"a paragraph outside the table ends a row left open",
                  "{\\rtf1 kept\\par \\trowd\\cellx100\\intbl a\\cell\\pard b\\par}", rtfOk,
                  {"l: \"kept\"/Arial 12", "table 1x1 border0 cellborder0 c1FFFFFFF bg1FFFFFFF",
                   " cell 0,0 1x1 w7 v3", "  l: \"a\"/Arial 12", "l: \"b\"/Arial 12"}},
         }) {
        SCOPED_TRACE(c.name);
        TRead read(c.rtf);
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.Lines(), c.lines);
    }
    TRead many(tall + "}");
    EXPECT_EQ(many.code, rtfOk);
    // All rows have the same right edge and follow each other directly, so they form one table,
    // which counts as a single item after the "kept" paragraph.
    ASSERT_EQ(many.items.ItemCount(), 2u);
    const auto* table = dynamic_cast<const TRVTableItemInfo*>(&many.items.Item(1));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 100u);
}

// A list table read again further on: the override keeps the list it numbered first.
TEST(RtfReader, AListRedefinedLaterKeepsTheLevelsItWasFirstUsedWith) {
    // The level text \'02\'00. means two characters, the number of level 0 and a dot, which the
    // dump shows as '%s.'. The second list table offers three levels, but the list in use keeps
    // its one. \ilvl2 therefore falls back to level 0, and the count goes on from '1.' to '2.'.
    TRead read(
        "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 a\\par "
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}{\\listlevel\\levelnfc0}{\\listlevel\\levelnfc0}\\listid1}}"
        "\\pard\\ls1\\ilvl2 b\\par}");
    EXPECT_EQ(read.code, rtfOk);
    const std::string list = "#[3 '%s.' from1 at0/0 Arial 12]";
    EXPECT_EQ(read.Lines(), (std::vector<std::string>{"l: " + list + " level0 '1.' \"a\"/Arial 12",
                                                      "l: " + list + " level0 '2.' \"b\"/Arial 12"}));
}

TEST(RtfReader, StylesAreAddedOnlyWhenTheSheetHasNoEqualOne) {
    TRVStyle style;
    TFontInfo arial;
    // Only the size is set. The other defaults of TFontInfo and of the paragraph style must equal
    // what the reader uses for plain text, or it would add styles of its own.
    arial.Size = 12;
    style.TextStyles.push_back(arial);
    style.ParaStyles.emplace_back();
    TCustomRVData items(&style);
    // Closing the group ends the bold, so "c" has the same font as "a" and must find style 0 again
    // instead of adding a third.
    EXPECT_EQ(ReadRtf("{\\rtf1 a\\par {\\b b}\\par c\\par}", items, style), rtfOk);
    ASSERT_EQ(items.ItemCount(), 3u);
    // The preset style and the bold one; the three paragraphs share the one paragraph style that
    // was there.
    EXPECT_EQ(style.TextStyles.size(), 2u);
    EXPECT_EQ(style.ParaStyles.size(), 1u);
    EXPECT_EQ(items.Item(0).StyleNo, 0);
    EXPECT_EQ(items.Item(1).StyleNo, 1);
    // A text style the reader adds is marked as not standard.
    EXPECT_FALSE(style.TextStyles[1].Standard);
    EXPECT_EQ(items.Item(2).StyleNo, 0);
}

}  // namespace
}  // namespace pagora::rt::test
