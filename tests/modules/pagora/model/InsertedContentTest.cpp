// Pasted and imported items made the document's own: anchors numbered by the editor, the model's
// tables and pictures turned into the document's (cells included, within the load bounds),
// markers and bullets without characters above code 255, the zero-margin paragraph of a foreign
// marker, links restored from the advanced data; and the advanced data read from another
// program's block, malformed entries skipped.
#include <gtest/gtest.h>

#include <QImage>

#include "../../../fuzz/InsertedContentDrive.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/GoldenBytes.h"
#include "../../../support/ImageBytes.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/model/dd_utils.h"

namespace pagora {
namespace {

using kiv::ComPtr;

// The members depend on each other in the order they are declared: the document is built on the
// kernel and the builder on the document. They are destroyed the other way round, so the kernel
// outlasts the document.
class InsertedContent : public testing::Test {
protected:
    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText doc{kernel.Get()};
    test::Builder build{doc};

    // The content is given in braces as three parts: the entries of the advanced data, whether the
    // paste is foreign, and the function that gives the next anchor number. The whole list of the
    // document is worked through in place, so a second call in one test also meets the items of
    // the first.
    void Normalize(TInsertedContent content) { NormalizeInsertedContent(&doc, doc.Items(), kernel.Get(), content); }
    // Makes a picture of the model's kind, not the document's, from real PNG bytes, so that its
    // size can be read back after the conversion.
    std::unique_ptr<rt::TRVGraphicItemInfo> Graphic(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto graphic = std::make_unique<rt::TRVGraphicItemInfo>();
        graphic->Image = kiv::test::PngBytes(image);
        return graphic;
    }
};

TEST_F(InsertedContent, AnchorsWithoutANumberTakeTheEditorsNext) {
    build.Checkpoint("новый", "").Text("а").Checkpoint("старый", "4").Text("б").Checkpoint("второй", "").Text("в");
    // Numbers are handed out in list order and just to anchors with an empty tag. The first takes
    // 10, the one tagged "4" uses up none, and the last takes 11.
    int32_t next = 10;
    Normalize({{}, false, [&] { return next++; }});
    std::vector<std::string> tags;
    for (const auto& item : doc.Items().Items()) tags.push_back(item->Checkpoint->Tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"10", "4", "11"}));
    // Outside an editor the anchors stay as they are.
    build.Checkpoint("ещё", "").Text("г");
    Normalize({});
    EXPECT_EQ(doc.Items().Item(3).Checkpoint->Tag, "");
}

TEST_F(InsertedContent, TablesAndPicturesOfTheModelBecomeTheDocumentsCellsIncluded) {
    auto table = std::make_unique<rt::TRVTableItemInfo>(2, 2, &doc.Style());
    table->Color = 0x112233;
    auto inner = std::make_unique<rt::TRVTableItemInfo>(1, 1, &doc.Style());
    // The picture sits two tables deep, and its 3 x 2 differs from the 5 x 4 of the one at top
    // level, so the checks below cannot mistake one for the other.
    inner->Cell(0, 0)->AddItem(Graphic(3, 2));
    table->Cell(1, 1)->AddItem(std::move(inner));
    auto text = std::make_unique<TDocumentTextItem>(table->Cell(0, 1));
    text->SetText("ячейка");
    table->Cell(0, 1)->AddItem(std::move(text));
    // One column wide and two rows high: (1, 0) is covered, while (0, 1) with the text and (1, 1)
    // with the inner table stay. It comes back as RowSpan 2.
    table->MergeCells(0, 0, 1, 2, true);
    build.Text("до");
    // The checkpoint goes to the item added next, so this has to stand directly before the table.
    // The test then checks that it passes to the new table that replaces this one.
    doc.Items().AddNamedCheckpointExTag("к таблице", false, "2");
    doc.Items().AddItem(std::move(table));
    doc.Items().AddItem(Graphic(5, 4));

    Normalize({});
    // Conversion replaces items one for one: text, table and picture keep their places, and the
    // indices below rely on that.
    ASSERT_EQ(doc.Items().ItemCount(), 3u);
    auto* converted = dynamic_cast<TDocumentTable*>(&doc.Items().Item(1));
    ASSERT_NE(converted, nullptr);
    EXPECT_TRUE(converted->EditMode());
    EXPECT_EQ(converted->Color, 0x112233u);
    ASSERT_TRUE(converted->Checkpoint);
    EXPECT_EQ(converted->Checkpoint->Tag, "2");
    EXPECT_EQ(converted->Cell(0, 0)->RowSpan, 2);
    EXPECT_EQ(converted->Cell(0, 1)->Item(0).Text(), "ячейка");
    auto* nested = dynamic_cast<TDocumentTable*>(&converted->Cell(1, 1)->Item(0));
    ASSERT_NE(nested, nullptr);
    auto* nestedPicture = dynamic_cast<TDocumentPictureItem*>(&nested->Cell(0, 0)->Item(0));
    ASSERT_NE(nestedPicture, nullptr);
    EXPECT_EQ(nestedPicture->OwnWidth(), 3);
    auto* picture = dynamic_cast<TDocumentPictureItem*>(&doc.Items().Item(2));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->IWidth(), 5);
    EXPECT_EQ(picture->IHeight(), 4);
}

TEST_F(InsertedContent, AForeignTableBeyondTheBoundsIsRefused) {
    // One row more than allowed in a single column. A table that was never loaded from bytes meets
    // the same bound and the same exception as a stored one.
    doc.Items().AddItem(std::make_unique<rt::TRVTableItemInfo>(kMaxTableRows + 1, 1, &doc.Style()));
    EXPECT_THROW(Normalize({}), EDocumentFormat);
}

TEST_F(InsertedContent, MarkersLoseCharactersAbove255AndForeignOnesTheirSpacing) {
    doc.Style().ListStyles.resize(1);
    doc.Style().ListStyles[0].Levels.resize(2);
    // The bullet has code 8226, above 255, and is to become "-". The é used in the marker's text
    // below is 233 and must stay.
    doc.Style().ListStyles[0].Levels[0].FormatString = "\u2022 %s";
    // A numbered level with the same character in its format: the replacement is for bullet
    // levels, so this string must come through unchanged.
    doc.Style().ListStyles[0].Levels[1].ListType = rt::rvlstDecimal;
    doc.Style().ListStyles[0].Levels[1].FormatString = "\u2022%s.";
    rt::TParaInfo spaced;
    spaced.LeftIndent = 24;
    spaced.RightIndent = 8;
    spaced.SpaceBefore = 6;
    spaced.LineSpacing = 150;  // no other style is like it
    doc.Style().ParaStyles.push_back(spaced);
    const auto spacedNo = static_cast<int32_t>(doc.Style().ParaStyles.size()) - 1;
    // The style expected for a foreign marker's paragraph: both indents and the space before are
    // zero, the line spacing of 150 is kept. It is not put into the document's styles, so
    // Normalize has to add it itself.
    rt::TParaInfo flat = spaced;
    flat.LeftIndent = flat.RightIndent = flat.SpaceBefore = 0;
    const size_t before = doc.Style().ParaStyles.size();

    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign);
        doc.Items().Clear();
        // Cuts the styles back to the starting set, so that in each pass the first style added
        // gets the index before.
        doc.Style().ParaStyles.resize(before);
        build.Marker(0, 0, spacedNo);
        doc.Items().Item(0).SetText("\u2022 é");
        // The text "пункт" continues the marker's paragraph, while "дальше" opens the next one
        // with style 0. Normalize must change the whole of the first paragraph and leave the
        // second alone.
        build.Text("пункт", 0, spacedNo, true).Text("дальше", 0, 0);
        Normalize({{}, foreign, nullptr});
        EXPECT_EQ(doc.Items().Item(0).Text(), "- é");
        EXPECT_EQ(doc.Style().ListStyles[0].Levels[0].FormatString, "- %s");
        EXPECT_EQ(doc.Style().ListStyles[0].Levels[1].FormatString, "\u2022%s.") << "not a bullet level";
        const int32_t para = doc.Items().Item(0).ParaNo;
        EXPECT_EQ(doc.Items().Item(1).ParaNo, para) << "the marker's paragraph";
        EXPECT_EQ(doc.Items().Item(2).ParaNo, para) << "the marker's paragraph";
        EXPECT_EQ(doc.Items().Item(3).ParaNo, 0) << "the next paragraph";
        if (!foreign) {
            EXPECT_EQ(para, spacedNo);
            EXPECT_EQ(doc.Style().ParaStyles.size(), before);
            continue;
        }
        // Indices count from zero, so a style appended to a list of size before has exactly the
        // index before.
        ASSERT_EQ(para, static_cast<int32_t>(before)) << "a style added";
        EXPECT_TRUE(doc.Style().ParaStyles[static_cast<size_t>(para)].IsSimpleEqual(flat));
        // A second paste reuses the style.
        build.Marker(0, 0, spacedNo);
        Normalize({{}, true, nullptr});
        // Each marker accounts for two items of the list: the first with its two texts makes four,
        // the second brings the count to six and stands at index 4.
        EXPECT_EQ(doc.Items().ItemCount(), 6u);
        EXPECT_EQ(doc.Items().Item(4).ParaNo, para);
        // Still one more than at the start, so the second paste found the flat style by its values
        // instead of adding an equal one.
        EXPECT_EQ(doc.Style().ParaStyles.size(), before + 1);
    }
}

TEST_F(InsertedContent, LinksComeBackFromTheAdvancedDataInCellsToo) {
    // The entry as a copy writes it: the id, then what the link stores.
    kiv::TMemoryTaggedWriter block;
    block.PutInt(1, 3);
    ComPtr<TDocumentHyperLinkItem> copied(new TDocumentHyperLinkItem(kernel.Get(), &doc, -1));
    copied->SetExtLink("https://example.org/");
    TDocumentText source(kernel.Get());
    // Store needs an item to write for. This one belongs to another document and is put in no
    // list, so it cannot get among the items under test.
    TDocumentTextItem owner(&source.Items());
    copied->Store(owner, block);
    auto table = std::make_unique<TDocumentTable>(&doc.Items());
    table->InitCustomTable(kernel.Get(), &doc, true);
    table->SetRowCount(1);
    table->SetColCount(1);
    auto cellText = std::make_unique<rt::TRVTextItemInfo>();
    cellText->SetText("в ячейке");
    // The tag is how a pasted text refers to its link: the string "3" matches the id 3 of the
    // entry written above. Both the text in the cell and the one at top level use the same id.
    cellText->Tag = "3";
    table->Cell(0, 0)->AddItem(std::move(cellText));
    auto text = std::make_unique<rt::TRVTextItemInfo>();
    text->SetText("ссылка");
    text->Tag = "3";
    doc.Items().AddItem(std::move(text));
    doc.Items().AddItem(std::move(table));
    // A text carrying a link already keeps its tag.
    ComPtr<TDocumentSchemeHyperLinkItem> scheme(new TDocumentSchemeHyperLinkItem(kernel.Get()));
    auto schemeText = std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), scheme.Get());
    schemeText->SetText("Схема");
    // The tag would match the entry too, so the test shows that an attached item is left in place
    // and its tag is not used up.
    schemeText->Tag = "3";
    doc.Items().AddItem(std::move(schemeText));

    Normalize({ReadAdvancedInfo(block.ToByteArray()), false, nullptr});
    EXPECT_EQ(doc.Items().Item(2).Tag, "3");
    EXPECT_EQ(dynamic_cast<TDocumentTextItem&>(doc.Items().Item(2)).AttachedItem(), scheme.Get());
    auto* top = dynamic_cast<TDocumentTextItem*>(&doc.Items().Item(0));
    auto* table1 = dynamic_cast<TDocumentTable*>(&doc.Items().Item(1));
    ASSERT_NE(table1, nullptr);
    auto* inCell = dynamic_cast<TDocumentTextItem*>(&table1->Cell(0, 0)->Item(0));
    for (TDocumentTextItem* item : {top, inCell}) {
        ASSERT_NE(item, nullptr);
        // The tag is cleared once the link is attached, so it is not left behind as a reference to
        // an entry of the paste.
        EXPECT_EQ(item->Tag, "");
        auto* link = dynamic_cast<TDocumentHyperLinkItem*>(item->AttachedItem());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->ExtLink(), "https://example.org/");
    }
    EXPECT_EQ(top->Text(), "ссылка");
    EXPECT_EQ(inCell->Text(), "в ячейке");
}

TEST(AdvancedInfo, MalformedEntriesAreSkippedWithTheRestKept) {
    kiv::TMemoryTaggedWriter record;
    // The content of the record does not matter here: ReadAdvancedInfo hands the bytes on as they
    // are, and the loop below compares them with body.
    record.PutInt(5, 5);
    const std::vector<uint8_t> body = record.ToByteArray();
    // A block of entries in turn; each case's entry stands between two good ones (ids 1 and 2).
    const struct {
        const char* name;
        std::function<void(kiv::TMemoryTaggedWriter&)> write;
        // The ids that must come back, in order. The id 9 survives when an integer id, an empty
        // tag for the kind and a stream follow one another; with one of the three wrong or absent
        // the result is {1, 2}.
        std::vector<int32_t> ids;
    } cases[] = {
        {"good", [&](auto& w) { w.PutInt(1, 9), w.PutEmpty(9), w.PutBytes(kiv::TagStream, body); }, {1, 9, 2}},
        {"id not an integer", [&](auto& w) { w.PutString(1, "x"), w.PutEmpty(4), w.PutBytes(kiv::TagStream, body); }, {1, 2}},
        {"no kind", [&](auto& w) { w.PutInt(1, 9), w.PutBytes(kiv::TagStream, body); }, {1, 2}},
        {"no record", [&](auto& w) { w.PutInt(1, 9), w.PutEmpty(4); }, {1, 2}},
        {"record of another tag", [&](auto& w) { w.PutInt(1, 9), w.PutEmpty(4), w.PutInt(7, 1); }, {1, 2}},
        {"other tags", [&](auto& w) { w.PutInt(3, 0), w.PutString(8, "x"); }, {1, 2}},
    };
    auto entry = [&](kiv::TMemoryTaggedWriter& w, int32_t id) {
        w.PutInt(1, id);
        w.PutEmpty(4);
        w.PutBytes(kiv::TagStream, body);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::TMemoryTaggedWriter block;
        entry(block, 1);
        // Standing between two good entries, a broken one must not swallow its neighbour. In "no
        // record" the item after the kind is already the id of entry 2, and it has to be taken as
        // the start of a new entry.
        c.write(block);
        entry(block, 2);
        std::vector<int32_t> ids;
        for (const TAdvInfo& info : ReadAdvancedInfo(block.ToByteArray())) {
            ids.push_back(info.id);
            EXPECT_EQ(info.bytes, body);
        }
        EXPECT_EQ(ids, c.ids);
    }
    // Cut anywhere, a block keeps the entries before the cut.
    kiv::TMemoryTaggedWriter whole;
    entry(whole, 1);
    const size_t first = whole.ToByteArray().size();
    entry(whole, 2);
    const std::vector<uint8_t> bytes = whole.ToByteArray();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<TAdvInfo> info = ReadAdvancedInfo(std::span(bytes.data(), cut));
        // A cut inside the first entry leaves nothing, a cut from its end onwards leaves one. The
        // loop stops before the full length, so two entries are never expected.
        EXPECT_EQ(info.size(), cut >= first ? 1u : 0u) << cut;
    }
}

// A paste of a text, a link's text, a marker and a table with a picture, with the advanced data of
// the link: the fuzz target's seed.
std::vector<uint8_t> SeedPaste(uint8_t flags) {
    // The result is laid out as one flags byte, two bytes for the length of the body, the body,
    // and the advanced data up to the end. The last test takes it apart in the same way.
    ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    TDocumentText doc(kernel.Get());
    test::Builder(doc).Text("текст").Text("ссылка", 0, 0, true).Marker(0, 0);
    auto table = std::make_unique<TDocumentTable>(&doc.Items());
    table->InitCustomTable(kernel.Get(), &doc, true);
    table->SetRowCount(1);
    table->SetColCount(2);
    auto picture = std::make_unique<TDocumentPictureItem>(*table->Cell(0, 1));
    picture->Init(kernel.Get(), &doc);
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Not the screen's: the seed's bytes are the same with or without an application.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    picture->LoadFromBytes(kiv::test::PngBytes(image));
    table->Cell(0, 1)->AddItem(std::move(picture));
    doc.Items().AddItem(std::move(table));
    const std::vector<uint8_t> body = fuzz::StoredBody(doc.Items());
    kiv::TMemoryTaggedWriter advanced;
    // The id 2 stands for the second item, the text "ссылка": the last test tags items with their
    // index plus one.
    advanced.PutInt(1, 2);
    ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
    link->SetAnchor(3);
    link->Store(doc.Items().Item(1), advanced);
    // The length goes low byte first in 16 bits: 300 = 0x012C would be stored as 2C 01. The body
    // must therefore stay below 65,536 bytes.
    std::vector<uint8_t> bytes = {flags, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    const std::vector<uint8_t> info = advanced.ToByteArray();
    bytes.insert(bytes.end(), info.begin(), info.end());
    return bytes;
}

TEST(InsertedContentMutations, EveryChangedByteAndEveryCutPastesTheDocumentsOwnKinds) {
    const std::vector<uint8_t> seed = SeedPaste(7);
    // Fails when the stored form of these items changes, which keeps the seed file in step with
    // what SeedPaste builds.
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(seed, "pagora/pastes/foreign-table.bin"));
    fuzz::DriveInsertedContent(seed);
    for (size_t at = 0; at < seed.size(); ++at) {
        // Three values for a byte: all bits clear, all bits set, and the lowest bit flipped, so
        // 0x41 becomes 0x40. Changes to the first three bytes also alter the flags and the length,
        // which may then reach past the data.
        for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(seed[at] ^ 0x01)}) {
            std::vector<uint8_t> mutated = seed;
            mutated[at] = value;
            fuzz::DriveInsertedContent(mutated);
        }
        // Passes the first at bytes as a view without copying, beginning with an empty input and
        // ending one byte short of the seed.
        fuzz::DriveInsertedContent(std::span<const uint8_t>(seed.data(), at));
    }
}

TEST(InsertedContentMutations, TheSeedsLinkComesBackInsideTheForeignTable) {
    const std::vector<uint8_t> seed = SeedPaste(7);
    ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    TDocumentText doc(kernel.Get());
    // Puts the two length bytes together again, low byte first, with a widening before the shift.
    // The body starts at offset 3 and the advanced data at 3 + length.
    const size_t length = seed[1] | (size_t(seed[2]) << 8);
    ASSERT_TRUE(fuzz::LoadBody(doc, std::span(seed).subspan(3, length)));
    // Numbers the items from 1, as the ids in the advanced data expect: the link's text at index 1
    // gets "2" and so matches the entry.
    for (size_t i = 0; i < doc.Items().ItemCount(); ++i) doc.Items().Item(i).Tag = std::to_string(i + 1);
    auto table = std::make_unique<rt::TRVTableItemInfo>(1, 1, &doc.Style());
    // Moves the pasted items into the cell and leaves the document's list empty, so the table
    // added next is Item(0) and the link has to be restored one level down.
    table->Cell(0, 0)->TakeItems(doc.Items());
    doc.Items().AddItem(std::move(table));
    NormalizeInsertedContent(&doc, doc.Items(), kernel.Get(),
                             {ReadAdvancedInfo(std::span(seed).subspan(3 + length)), true, nullptr});
    auto* outer = dynamic_cast<TDocumentTable*>(&doc.Items().Item(0));
    ASSERT_NE(outer, nullptr);
    auto* linked = dynamic_cast<TDocumentTextItem*>(&outer->Cell(0, 0)->Item(1));
    ASSERT_NE(linked, nullptr);
    auto* link = dynamic_cast<TDocumentHyperLinkItem*>(linked->AttachedItem());
    ASSERT_NE(link, nullptr);
    // The 3 set as anchor in SeedPaste has gone through the advanced data and back, which shows
    // that the link was rebuilt from its record.
    EXPECT_EQ(link->Anchor(), 3);
    EXPECT_EQ(linked->Text(), "ссылка");
}

}  // namespace
}  // namespace pagora
