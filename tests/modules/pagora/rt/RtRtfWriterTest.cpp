/*
 * Checks the RTF that WriteRtf makes from documents built in memory, in three ways: byte for byte
 * against golden files, by reading it back with ReadRtf and comparing dumps, and by searching the
 * output for particular escapes. A dump shows how a list looks rather than its style numbers, so a
 * round trip may renumber the sheet and still pass. A change in the written bytes fails the golden
 * comparison even where the round trip still holds.
 */
#include "modules/pagora/rt/RtRtfWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ConverterDocuments.h"
#include "modules/pagora/rt/RtRtfReader.h"

namespace pagora::rt::test {
namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search goes on one character after a match, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RtfWriter, GoldenRtfOfTheConverterDocuments) {
    for (const TNamedDocument& named : ConverterDocuments()) {
        SCOPED_TRACE(named.name);
        TConverterDocument doc;
        named.build(doc);
        const std::string rtf = WriteRtf(doc.data, doc.style);
        const std::string golden = ReadFixture(std::string("golden/") + named.name + ".rtf");
        EXPECT_EQ(rtf, golden);
        if (rtf != golden) {
            // What was written, beside the golden file, to compare them.
            std::ofstream(kivtest::BuildDir() + "/tests/" + named.name + ".rtf", std::ios::binary) << rtf;
        }
    }
}

// Styles may be numbered apart in the sheet read back: the documents are compared by look.
TEST(RtfWriter, WrittenThenReadBackGivesTheSameDocument) {
    for (const TNamedDocument& named : ConverterDocuments()) {
        SCOPED_TRACE(named.name);
        TConverterDocument doc;
        named.build(doc);
        TRVStyle style;
        TCustomRVData read(&style);
        EXPECT_EQ(ReadRtf(WriteRtf(doc.data, doc.style), read, style), rtfOk);
        const std::vector<std::string> expected = Dump(doc.data, doc.style);
        const std::vector<std::string> actual = Dump(read, style);
        EXPECT_EQ(actual, expected);
        // Two empty dumps would also be equal, so a sample has to give at least two lines for the
        // comparison to mean anything.
        EXPECT_GE(expected.size(), 2u);
    }
}

TEST(RtfWriter, EachCharacterBeyondAsciiGoesOutOnceAsItsUnicodeEscape) {
    TConverterDocument doc;
    doc.Text("Жx€😀");
    const std::string rtf = WriteRtf(doc.data, doc.style);
    // The escape takes a signed 16-bit number, and the emoji U+1F600 is the surrogate pair D83D
    // DE00: 55357 - 65536 = -10179 and 56832 - 65536 = -8704.
    EXPECT_NE(rtf.find(" \\u1046?x\\u8364?\\u-10179?\\u-8704?\\par"), std::string::npos) << rtf;
    EXPECT_EQ(Count(rtf, "1046"), 1u);
    // Never also as the code page's byte, nor as a pair of the Unicode and the older forms.
    EXPECT_EQ(rtf.find("\\'c6"), std::string::npos);
    EXPECT_EQ(rtf.find("\\upr"), std::string::npos);
    EXPECT_EQ(rtf.find("\\ud"), std::string::npos);
    for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST(RtfWriter, APictureOfAFormatWithoutAnRtfFormIsLeftOutAndItsTextStays) {
    TConverterDocument doc;
    doc.Text("до ");
    doc.Picture(4, 4).Image = {'B', 'M', 0, 0, 0, 0};
    doc.Text("после", 0, 0, false);
    const std::string rtf = WriteRtf(doc.data, doc.style);
    EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
    TRVStyle style;
    TCustomRVData read(&style);
    EXPECT_EQ(ReadRtf(rtf, read, style), rtfOk);
    // With the picture gone the two texts are neighbours of one look, which the dump joins into
    // one quoted text.
    EXPECT_EQ(Dump(read, style), std::vector<std::string>{"l: \"до после\"/Times New Roman 12 c000000"});
}

TEST(RtfWriter, AnEmptyDocumentIsAnRtfFileWithNoParagraph) {
    TRVStyle style;
    TCustomRVData items(&style);
    const std::string rtf = WriteRtf(items, style);
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1251"));
    TRVStyle back;
    TCustomRVData read(&back);
    EXPECT_EQ(ReadRtf(rtf, read, back), rtfOk);
    EXPECT_EQ(read.ItemCount(), 0u);
}

}  // namespace
}  // namespace pagora::rt::test
