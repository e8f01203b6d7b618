// Bytes cut short or malformed fail the load with one error naming the section and leave the
// document empty, never half-built and never by an assertion.
#include <gtest/gtest.h>

#include <set>

#include "DocumentBuilder.h"

namespace pagora::test {
namespace {

// One document of several kinds of items, so that the cuts fall into different records. The
// checkpoint is there for the check below that none stays pending after a failed load.
std::vector<uint8_t> RichBytes() {
    TDocumentText doc;
    doc.Style().ListStyles[0].Standard = true;
    Builder(doc)
        .PageBreak()
        .Checkpoint("якорь", "5")
        .Text("Первый абзац", 1)
        .NewLine("вторая строка")
        .Tab(3)
        .Text("漢字", 0, 0, true)
        .Marker(1, 0, 0, true, 4)
        .Text("пункт", 2, 0, true);
    return Saved(doc);
}

// The offsets at which a prefix is a whole document: after each outer item that may end one (the
// signature, a section's record).
std::set<size_t> WholeDocumentEnds(const std::vector<uint8_t>& bytes) {
    // Offset 0 stands for empty input. It is counted here, but the loop over the cuts starts at 1
    // and does not try it.
    std::set<size_t> ends{0};
    kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        reader.Skip();
        // After Skip the reader stands behind the item's value, so the size less what remains is
        // the item's end. Tags 1 and 2 only announce a section whose record must follow, so the
        // end of such a tag is not an end of a document. For the items 150, 2, 202, 1, 202 this
        // gives three ends, four with the 0.
        if (tag != 1 && tag != 2) ends.insert(bytes.size() - reader.Remaining());
    }
    return ends;
}

TEST(DocumentFaults, EveryCutOfADocumentFailsWithTheErrorOrIsAWholeDocument) {
    const std::vector<uint8_t> bytes = RichBytes();
    const std::set<size_t> whole = WholeDocumentEnds(bytes);
    ASSERT_EQ(whole.size(), 4u);  // nothing, the signature, the sheet, the body
    // The code page must make no difference: a cut inside the signature has to fail as a broken
    // document under both and not load as plain text.
    for (TDocumentCodePage codePage : {TDocumentCodePage::UTF8, TDocumentCodePage::CP1251}) {
        // Of the four whole ends this loop meets two, those of the signature and of the sheet; 0
        // and the full length lie outside its range.
        for (size_t n = 1; n < bytes.size(); ++n) {
            SCOPED_TRACE(n);
            TDocumentText doc;
            // Each pass starts with content, so the zero item count below shows that the failed
            // load emptied the document and did not just leave it alone.
            Builder(doc).Text("прежнее содержимое");
            const std::span<const uint8_t> prefix(bytes.data(), n);
            if (whole.count(n)) {
                EXPECT_NO_THROW(doc.LoadRawData(prefix, codePage, true));
                continue;
            }
            // Only EDocumentFormat is caught; an exception of another type leaves the test body
            // and fails the test.
            try {
                doc.LoadRawData(prefix, codePage, true);
                ADD_FAILURE() << "a cut document loaded";
            } catch (const EDocumentFormat& e) {
                // Just the common start is compared, since the section named after it depends on
                // where the cut falls.
                EXPECT_TRUE(std::string(e.what()).starts_with("Неверный формат документа: ")) << e.what();
            }
            EXPECT_EQ(doc.Items().ItemCount(), 0u);
            // A cut in the body comes after the sheet has been read, so the styles and the pending
            // checkpoint are checked besides the items.
            EXPECT_EQ(doc.Style().TextStyles.size(), 5u);
            EXPECT_FALSE(doc.Items().HasPendingCheckpoint());
        }
    }
}

// Malformed records that the reader itself accepts, each naming its section.
struct MalformedCase {
    // Becomes the name of the test, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    kiv::TBinTag section;  // 1 body, 2 sheet
    std::function<void(kiv::TTaggedWriter&)> record;
    const char* error;
};

class MalformedDocuments : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDocuments, FailWithTheirSection) {
    const MalformedCase& c = GetParam();
    kiv::TMemoryTaggedWriter doc;
    doc.PutKivoraMTDSignature();
    kiv::TMemoryTaggedWriter record;
    c.record(record);
    // The document has this one section only, so a load that gets past the bad record finds
    // nothing else to fail on.
    doc.PutEmpty(c.section);
    doc.PutStream(record);
    TDocumentText loaded;
    try {
        loaded.LoadRawData(doc.ToByteArray(), TDocumentCodePage::UTF8, true);
        ADD_FAILURE() << "loaded";
    } catch (const EDocumentFormat& e) {
        EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(loaded.Items().ItemCount(), 0u);
}

// An entry of the body is its kind as an empty item followed by the record as a stream under the
// default tag.
void Entry(kiv::TTaggedWriter& body, kiv::TBinTag kind, const std::function<void(kiv::TTaggedWriter&)>& fields) {
    kiv::TMemoryTaggedWriter record;
    fields(record);
    body.PutEmpty(kind);
    body.PutStream(record);
}

// Unlike an entry of the body, a section of the sheet is one item: the stream itself carries the
// section's tag.
void Section(kiv::TTaggedWriter& sheet, kiv::TBinTag tag, const std::function<void(kiv::TTaggedWriter&)>& fields) {
    kiv::TMemoryTaggedWriter section;
    fields(section);
    sheet.PutStream(tag, section);
}

// The cases are of four sorts: negative style numbers, a number too large for a style table, a
// field that comes before any style has been started, and raw bytes where a number or a stream is
// expected. The error is compared whole, so a failure in the sheet must not be reported as one in
// the body.
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedDocuments,
    ::testing::Values(
        MalformedCase{"negative_text_style", 1,
                      [](auto& body) { Entry(body, 1, [](auto& r) { r.PutInt(2, -1); }); },
                      "Неверный формат документа: текст документа"},
        MalformedCase{"negative_tab_style", 1,
                      [](auto& body) { Entry(body, 6, [](auto& r) { r.PutInt(2, -5); }); },
                      "Неверный формат документа: текст документа"},
        MalformedCase{"short_style_number", 1,
                      [](auto& body) { Entry(body, 1, [](auto& r) { r.PutRaw(2, "ab", 2); }); },
                      "Неверный формат документа: текст документа"},
        MalformedCase{"text_field_before_a_style", 2,
                      [](auto& sheet) { Section(sheet, 1, [](auto& s) { s.PutInt(5, 1); }); },
                      "Неверный формат документа: таблица стилей"},
        MalformedCase{"para_field_before_a_style", 2,
                      [](auto& sheet) { Section(sheet, 2, [](auto& s) { s.PutInt(3, 1); }); },
                      "Неверный формат документа: таблица стилей"},
        MalformedCase{"list_name_before_a_style", 2,
                      [](auto& sheet) { Section(sheet, 3, [](auto& s) { s.PutString(2, "x"); }); },
                      "Неверный формат документа: таблица стилей"},
        MalformedCase{"negative_style_number", 2,
                      [](auto& sheet) { Section(sheet, 1, [](auto& s) { s.PutInt(4, -2); }); },
                      "Неверный формат документа: таблица стилей"},
        MalformedCase{"huge_style_number", 2,
                      [](auto& sheet) { Section(sheet, 2, [](auto& s) { s.PutInt(9, 0x7FFFFFFF); }); },
                      "Неверный формат документа: таблица стилей"},
        MalformedCase{"section_not_a_stream", 2, [](auto& sheet) { sheet.PutRaw(1, "\xff\x01", 2); },
                      "Неверный формат документа: таблица стилей"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentFaults, ASectionWithoutItsRecordNamesTheSection) {
    struct Case {
        kiv::TBinTag section;
        const char* error;
    };
    for (const Case& c : {Case{2, "Неверный формат документа: таблица стилей"},
                          Case{1, "Неверный формат документа: текст документа"}}) {
        kiv::TMemoryTaggedWriter doc;
        doc.PutKivoraMTDSignature();
        doc.PutEmpty(c.section);
        // A sound item stands where the stream should be, so the load fails for the missing record
        // and not because the data ends.
        doc.PutInt(7, 1);
        TDocumentText loaded;
        try {
            loaded.LoadRawData(doc.ToByteArray(), TDocumentCodePage::UTF8, true);
            ADD_FAILURE() << "loaded";
        } catch (const EDocumentFormat& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace pagora::test
