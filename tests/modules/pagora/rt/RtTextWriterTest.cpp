// The text writer: the showcase document as its reviewed golden text, and the wrap rule at the
// line width (the last space within the width, a word longer than the width cut, characters
// counted rather than bytes).
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "../../../support/GoldenBytes.h"
#include "../../../support/ScratchFolders.h"
#include "../rtview/RtDocuments.h"
#include "modules/pagora/rt/RtTextWriter.h"

namespace pagora::rt {
namespace {

using test::TDoc;

TEST(RtTextWriter, TheShowcaseIsItsGoldenText) {
    test::TShowcase s;
    const std::string text = WriteText(s.doc.data, kRtTextLineWidth);
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(std::vector<uint8_t>(text.begin(), text.end()),
                                              QStringLiteral("pagora/text/showcase.txt")));
    // Read apart from the review: the numbered items, the tab, and the table's cells in order.
    EXPECT_NE(text.find("\n1. первый пункт\n2. второй пункт\n"), std::string::npos);
    EXPECT_NE(text.find("до\tпосле табуляции\n"), std::string::npos);
    EXPECT_NE(text.find("\nобъединённая\nБ\nВ\nГ\nв1\nв2\nД\nконец.\n"), std::string::npos);
}

TEST(RtTextWriter, LongLinesWrapAtTheLastSpaceWithinTheWidth) {
    const struct {
        const char* name;
        std::string line;
        int width;
        std::string expected;
    } cases[] = {
        {"fits", "one two", 7, "one two\n"},
        {"last space", "one two three", 9, "one two\nthree\n"},
        {"space at the width", "abcd efgh", 4, "abcd\nefgh\n"},
        {"long word cut", "abcdefghij kl", 4, "abcd\nefgh\nij\nkl\n"},
        {"characters not bytes", "привет мир друг", 10, "привет мир\nдруг\n"},
        {"no wrap", "one two three", 0, "one two three\n"},
        {"leading space", " abcdef", 3, " ab\ncde\nf\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDoc doc;
        doc.Text(c.line);
        EXPECT_EQ(WriteText(doc.data, c.width), c.expected);
    }
}

TEST(RtTextWriter, ParagraphsLineBreaksAndCellsEachStartALine) {
    TDoc doc;
    doc.Text("first");
    doc.Text("second", 0, 0, false).BR = true;
    doc.Text(" part", 0, 0, false);
    doc.Picture(4, 4);
    TRVTableItemInfo& table = doc.Table(1, 2);
    test::CellText(*table.Cell(0, 0), "left");
    test::CellText(*table.Cell(0, 1), "right");
    doc.Text("after");
    EXPECT_EQ(WriteText(doc.data, 40), "first\nsecond part\nleft\nright\nafter\n");

    kiv::test::ScratchFolder scratch;
    ASSERT_TRUE(SaveTextFile(doc.data, scratch.Path("doc.txt"), 40));
    const std::vector<uint8_t> bytes = scratch.Read("doc.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\nsecond part\nleft\nright\nafter\n");
    EXPECT_FALSE(SaveTextFile(doc.data, scratch.Path("missing/doc.txt"), 40));
}

}  // namespace
}  // namespace pagora::rt
