// What reading a document tolerates and repairs, and how text becomes a document.
#include <gtest/gtest.h>

#include <functional>

#include "../../../rtl/tools/TempLog.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_utils.h"

namespace pagora::test {
namespace {

// A document of the given body record's items: the signature and the body section.
std::vector<uint8_t> DocumentOfBody(const std::function<void(kiv::TTaggedWriter&)>& body,
                                    const std::function<void(kiv::TTaggedWriter&)>& sheet = {}) {
    // A document is written as the signature followed by sections, each an empty entry with the
    // section's number and then its record as a stream. Each record is filled in a writer of its
    // own first, so a callback sees only its record and can leave that record malformed on
    // purpose. The sheet, section 2, is left out unless a callback is given, and then the load has
    // only the document's own styles to check numbers against.
    kiv::TMemoryTaggedWriter doc;
    doc.PutKivoraMTDSignature();
    if (sheet) {
        kiv::TMemoryTaggedWriter record;
        sheet(record);
        doc.PutEmpty(2);
        doc.PutStream(record);
    }
    kiv::TMemoryTaggedWriter record;
    body(record);
    doc.PutEmpty(1);
    doc.PutStream(record);
    return doc.ToByteArray();
}

// One text item in the form the body reader expects: entry 1 and, directly behind it, the record.
// Style and paragraph go in with 0 as the default of their conditional put, and field 4 has no
// value, so its presence alone carries `starts`. The numbers are not checked here, which lets a
// test write a style such as 99.
void PutText(kiv::TTaggedWriter& body, const char* text, int32_t style = 0, int32_t para = 0, bool starts = true) {
    kiv::TMemoryTaggedWriter record;
    record.PutString(1, text);
    record.PutIntIf(2, style, 0);
    record.PutIntIf(3, para, 0);
    record.PutEmptyIf(4, starts);
    body.PutEmpty(1);
    body.PutStream(record);
}

// No item is skipped, so positions match the item list: a tab item adds an empty string, not a tab
// character.
std::vector<std::string> Texts(const TDocumentText& doc) {
    std::vector<std::string> out;
    for (const auto& item : doc.Items().Items()) out.push_back(item->Text());
    return out;
}

// The iterator pair picks the vector's range constructor, and the view's length sets the size, so
// bytes above 0x7F and invalid sequences pass through unchanged.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DocumentReading, AnEntryNotFollowedByItsRecordIsDroppedWithTheNextItem) {
    TDocumentText doc;
    doc.LoadRawData(DocumentOfBody([](kiv::TTaggedWriter& body) {
                        PutText(body, "до");
                        body.PutEmpty(1);  // an entry whose record is missing...
                        body.PutInt(5, 9);  // ...loses this item with it
                        PutText(body, "после");
                    }),
                    TDocumentCodePage::UTF8, true);
    // The last text shows that the reader is back in step after the loss. The exact comparison
    // also rules out an empty item left where the record was missing.
    EXPECT_EQ(Texts(doc), (std::vector<std::string>{"до", "после"}));
}

TEST(DocumentReading, APageBreakGoesToTheNextItemAndATrailingOneIsDroppedAsIsATrailingCheckpoint) {
    TDocumentText doc;
    doc.LoadRawData(DocumentOfBody([](kiv::TTaggedWriter& body) {
                        // This break comes before any text and must land on item 0. The one after
                        // the second text has no item to go to.
                        body.PutEmpty(8);
                        PutText(body, "первый");
                        PutText(body, "второй");
                        body.PutEmpty(8);
                        kiv::TMemoryTaggedWriter checkpoint;
                        checkpoint.PutInt(1, 4);
                        body.PutEmpty(10);
                        body.PutStream(checkpoint);
                    }),
                    TDocumentCodePage::UTF8, true);
    ASSERT_EQ(doc.Items().ItemCount(), 2u);
    EXPECT_TRUE(doc.Items().Item(0).PageBreakBefore);
    EXPECT_FALSE(doc.Items().Item(1).PageBreakBefore);
    EXPECT_FALSE(doc.Items().Item(1).Checkpoint);
    // A checkpoint still held as pending would be one the load had neither attached nor dropped.
    EXPECT_FALSE(doc.Items().HasPendingCheckpoint());
    // A second pass through save and load checks that the repaired document is stable: what was
    // dropped must not come back, and the break on item 0 must survive.
    const std::vector<uint8_t> saved = Saved(doc);
    TDocumentText again;
    again.LoadRawData(saved, TDocumentCodePage::UTF8, true);
    ExpectSameItems(doc, again);
}

TEST(DocumentReading, ACheckpointKeepsItsNumberAndANameOnlyWhenItHasOne) {
    struct Case {
        std::string name, tag, readTag;
    };
    // The tag is text in memory but comes back as a number: "17" and "-3" return unchanged, while
    // a tag that is no number returns as "0".
    for (const Case& c : {Case{"", "17", "17"}, Case{"якорь", "-3", "-3"}, Case{"x", "не число", "0"}}) {
        SCOPED_TRACE(c.tag);
        TDocumentText doc;
        Builder(doc).Checkpoint(c.name, c.tag).Text("текст");
        const std::vector<uint8_t> bytes = Saved(doc);
        TDocumentText read;
        read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
        // The checkpoint is no item of its own; it hangs on the text that follows, so the count
        // stays 1.
        ASSERT_EQ(read.Items().ItemCount(), 1u);
        ASSERT_TRUE(read.Items().Item(0).Checkpoint);
        EXPECT_EQ(read.Items().Item(0).Checkpoint->Name, c.name);
        EXPECT_EQ(read.Items().Item(0).Checkpoint->Tag, c.readTag);
    }
}

TEST(DocumentReading, AMarkerBeyondTheListStylesTakesTheLastOne) {
    TDocumentText doc;
    // List 9, level 4 lies beyond the sheet, whose last list has index 1. The marker comes back as
    // list 1, level 0: the level is reset, not carried over to the other list.
    Builder(doc).Marker(9, 4).Text("пункт", 0, 0, true);
    TDocumentText read;
    read.LoadRawData(Saved(doc), TDocumentCodePage::UTF8, true);
    const auto* marker = dynamic_cast<const rt::TRVMarkerItemInfo*>(&read.Items().Item(0));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->ListNo, 1);
    EXPECT_EQ(marker->Level, 0);
    // The list that is written is the one kept: the numbering list, with its counter.
    EXPECT_EQ(marker->DisplayString, "1. ");

    // Read from a record that names a list the sheet lacks.
    TDocumentText fromRecord;
    // The bad numbers, list 7 and level 3, are written straight into the record here, so no
    // builder or save can have repaired them and the load has to do it.
    fromRecord.LoadRawData(DocumentOfBody([](kiv::TTaggedWriter& body) {
                               kiv::TMemoryTaggedWriter record;
                               record.PutInt(1, 7);
                               record.PutInt(2, 3);
                               body.PutEmpty(7);
                               body.PutStream(record);
                           }),
                           TDocumentCodePage::UTF8, true);
    marker = dynamic_cast<const rt::TRVMarkerItemInfo*>(&fromRecord.Items().Item(0));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->ListNo, 1);
    EXPECT_EQ(marker->Level, 0);
    // The marker's empty text continues its paragraph.
    ASSERT_EQ(fromRecord.Items().ItemCount(), 2u);
    EXPECT_TRUE(fromRecord.Items().Item(1).SameAsPrev);
}

TEST(DocumentReading, StyleNumbersBeyondTheSheetAreRepairedWithOneLogLine) {
    // The log has to be redirected before the load, because the repair message is written during
    // it.
    kiv::test::TempLog log;
    TDocumentText doc;
    doc.LoadRawData(DocumentOfBody([](kiv::TTaggedWriter& body) {
                        // Style 99 and paragraph 50 are the two repairs, each replaced by 0. The
                        // second text keeps its valid style 1 although its paragraph is repaired,
                        // and the third is untouched, so the log must count 2.
                        PutText(body, "a", 99, 0);
                        PutText(body, "b", 1, 50);
                        PutText(body, "c", 2, 0);
                    }),
                    TDocumentCodePage::UTF8, true);
    ASSERT_EQ(doc.Items().ItemCount(), 3u);
    EXPECT_EQ(doc.Items().Item(0).StyleNo, 0);
    EXPECT_EQ(doc.Items().Item(1).StyleNo, 1);
    EXPECT_EQ(doc.Items().Item(1).ParaNo, 0);
    EXPECT_EQ(doc.Items().Item(2).StyleNo, 2);
    const std::string text = kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log");
    const std::string line =
        "При загрузке документа было обнаружено 2 ошибок в его структуре. Ошибки автоматически исправлены";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    // The search goes on behind the first hit with only the start of the message, so a second line
    // would be found whatever count it gave.
    EXPECT_EQ(text.find("При загрузке документа", at + 1), std::string::npos) << text;
}

TEST(DocumentReading, TextsSurviveASaveAndLoadWhateverTheCodePageHolds) {
    struct Case {
        const char* text;
        bool in1251;
    };
    // The euro sign exists in 1251, so that text stays in the single-byte form. One character
    // outside the code page moves the whole text to the other form, Cyrillic part included.
    for (const Case& c : {Case{"Привет, мир", true}, Case{"цена 5 €", true}, Case{"漢字 и кириллица", false},
                          Case{"ελληνικά", false}}) {
        SCOPED_TRACE(c.text);
        TDocumentText doc;
        Builder(doc).Text(c.text);
        doc.Style().ListStyles[0].StyleName = c.text;
        doc.Style().ListStyles[0].Standard = true;
        const std::vector<uint8_t> bytes = Saved(doc);
        // A 1251 text keeps the 1251 bytes; any other the UTF-8 form of compact text.
        const std::string utf8Mark("\x07\x0B");
        const std::string stored(bytes.begin(), bytes.end());
        // The mark is searched for in the whole saved document, so in the 1251 cases no other
        // stored string may contain it either.
        EXPECT_EQ(stored.find(utf8Mark) == std::string::npos, c.in1251);
        TDocumentText read;
        read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
        EXPECT_EQ(Texts(read), std::vector<std::string>{c.text});
        EXPECT_EQ(read.Style().ListStyles[0].StyleName, c.text);
    }
}

TEST(DocumentReading, AStoredLibraryIdGivesWayToTheOwnersFixedLibrary) {
    const auto bytes = DocumentOfBody([](kiv::TTaggedWriter& body) { PutText(body, "x"); },
                                      [](kiv::TTaggedWriter& sheet) {
                                          sheet.PutDouble(4, 9);
                                          sheet.PutNodeRef(9);
                                      });
    TDocumentText free;
    free.Style().SetLibraryLoader(EmptyLibraries());
    free.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    EXPECT_EQ(free.Style().LibraryID(), 9);

    TDocumentText fixed;
    fixed.Style().SetLibraryLoader(EmptyLibraries());
    // The fixed id must be set before the load. From then on the stored 9 is passed over silently
    // while loading, whereas asking for 9 directly throws.
    fixed.Style().SetBaseLibraryID(7);
    fixed.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    EXPECT_EQ(fixed.Style().LibraryID(), 7);
    EXPECT_THROW(fixed.Style().SetLibraryID(9), kiv::Exception);
}

// Plain text: lines at CR, LF and CR LF, a paragraph style of its own for every line after the
// first, tabs as tab items.
struct PlainCase {
    const char* name;
    std::string text;
    // Every line after the first opens with an empty text of its own. "a\r\nb\r\n" therefore gives
    // "a", then "" and "b", then "" and "" for the empty last line. `paras` runs parallel to this
    // list.
    std::vector<std::string> items;  // the texts, "\t" for a tab item
    std::vector<int32_t> paras;      // each item's paragraph style
    // One more than the number of line breaks, with CR LF counted once: two breaks give 3.
    size_t paraStyles;
};

class PlainText : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainText, ImportsLineByLine) {
    const PlainCase& c = GetParam();
    TDocumentText doc;
    // A value set before the import makes copying visible: the styles added for later lines must
    // take it over from style 0.
    doc.Style().ParaStyles[0].Alignment = rt::rvaRight;
    doc.LoadTextData(c.text);
    std::vector<std::string> items;
    std::vector<int32_t> paras;
    for (const auto& item : doc.Items().Items()) {
        items.push_back(item->StyleNo == rt::rvsTab ? "\t" : item->Text());
        // The push has to come before `starts` is worked out, since `size() - 2` then means the
        // previous item. For the first item that index would wrap around, and the address
        // comparison in front of it keeps it from being evaluated.
        paras.push_back(item->ParaNo);
        // Each line's first item starts its paragraph, the rest continue it.
        const bool starts = item.get() == &doc.Items().Item(0) || item->ParaNo != paras[paras.size() - 2];
        EXPECT_EQ(item->SameAsPrev, !starts);
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(paras, c.paras);
    ASSERT_EQ(doc.Style().ParaStyles.size(), c.paraStyles);
    for (const auto& para : doc.Style().ParaStyles) {
        EXPECT_EQ(para.Alignment, rt::rvaRight);
        EXPECT_EQ(para.LineSpacing, 100);
    }
    EXPECT_FALSE(doc.BlobContainsText());
}

// The last two cases fix the edges: empty input still gives one empty text, and a tab at either
// end of a line gets an empty text beside it. GoogleTest builds test names from `name`, so it must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainText,
    ::testing::Values(PlainCase{"one_line", "одна строка", {"одна строка"}, {0}, 1},
                      PlainCase{"tab", "a\tb", {"a", "\t", "b"}, {0, 0, 0}, 1},
                      PlainCase{"crlf_trailing", "a\r\nb\r\n", {"a", "", "b", "", ""}, {0, 1, 1, 2, 2}, 3},
                      PlainCase{"three_lines", "a\nb\rc", {"a", "", "b", "", "c"}, {0, 1, 1, 2, 2}, 3},
                      PlainCase{"empty", "", {""}, {0}, 1},
                      PlainCase{"tabs_at_ends", "\tx\t", {"", "\t", "x", "\t", ""}, {0, 0, 0, 0, 0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawData, TextInEitherCodePageBecomesADocument) {
    struct Case {
        const char* name;
        std::string bytes;
        TDocumentCodePage codePage;
        std::string text;
    };
    // Byte 0x88 is the euro sign in 1251, and the invalid byte 0xFF becomes U+FFFD, the bytes EF
    // BF BD. The literals are split before "b" because b is a hex digit and would otherwise be
    // taken into the escape.
    for (const Case& c : {Case{"1251", "\xcf\xf0\xe8\x88", TDocumentCodePage::CP1251, "При€"},
                          Case{"utf8 four bytes", "нота \xf0\x9d\x84\x9e", TDocumentCodePage::UTF8, "нота 𝄞"},
                          Case{"invalid utf8", "a\xff" "b", TDocumentCodePage::UTF8, "a\xef\xbf\xbd" "b"}}) {
        SCOPED_TRACE(c.name);
        TDocumentText doc;
        doc.LoadRawData(Bytes(c.bytes), c.codePage, true);
        EXPECT_EQ(Texts(doc), std::vector<std::string>{c.text});
        EXPECT_TRUE(doc.BlobContainsText());
        // The same object is loaded again, so the flag left by the first load must be cleared, not
        // merely never set.
        doc.LoadRawData(Bytes(c.bytes), c.codePage, false);
        EXPECT_FALSE(doc.BlobContainsText());
    }
}

TEST(RawData, TextIsReadAsRtfOnlyWhenItLooksLikeRtf) {
    // As RTF the control words are read and the group marks go (a tab character is a tab item);
    // as plain text all stays.
    struct Case {
        std::string text;
        std::vector<std::string> texts;
    };
    // A space, backslash, LF, tab or CR after `{\rtf1` makes it RTF; the letter x does not, nor
    // does `{\rtf2`. A header with nothing behind its space stays text as well. Both ways of
    // reading return 0.
    for (const Case& c : {Case{"{\\rtf1 текст}", {"текст"}}, Case{"{\\rtf1\\ansi}", {}},
                          Case{"{\\rtf1\ntext\\par}", {"text"}}, Case{"{\\rtf1\ttext}", {"", "text"}},
                          Case{"{\\rtf1\rtext}", {"text"}}, Case{"{\\rtf1x text}", {"{\\rtf1x text}"}},
                          Case{"{\\rtf1 ", {"{\\rtf1 "}}, Case{"{\\rtf2 text}", {"{\\rtf2 text}"}}}) {
        SCOPED_TRACE(c.text);
        TDocumentText doc;
        EXPECT_EQ(doc.LoadTextData(c.text), 0);
        EXPECT_EQ(Texts(doc), c.texts);
    }
}

TEST(RawData, RtfThatBreaksOffGivesItsErrorAndKeepsWhatWasRead) {
    TDocumentText doc;
    // The group is never closed, which gives the nonzero result. The text after the last \par must
    // still be delivered, although no paragraph end follows it.
    EXPECT_NE(doc.LoadTextData("{\\rtf1 первый\\par второй"), 0);
    EXPECT_EQ(Texts(doc), (std::vector<std::string>{"первый", "второй"}));
}

}  // namespace
}  // namespace pagora::test
