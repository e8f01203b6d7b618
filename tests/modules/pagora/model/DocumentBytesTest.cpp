// Documents built through the model give the golden bytes, read back into the same model, and
// write the same bytes again.
#include <gtest/gtest.h>

#include <functional>

#include "../../../support/GoldenBytes.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_items.h"

namespace pagora::test {
namespace {

struct GoldenCase {
    const char* name;
    std::function<void(TDocumentText&)> build;
};

void OneEmptyItem(TDocumentText& doc) { Builder(doc).Text(""); }

void TextInStyle7(TDocumentText& doc) {
    auto& styles = doc.Style().TextStyles;
    styles.resize(8);
    styles[7].FontName = "Arial";
    styles[7].Size = 11;
    styles[7].Style.set(kiv::fsBold);
    styles[7].Color = 0x0000FF;
    styles[7].BackColor = 0x00FFFF;
    styles[7].SubSuperScriptType = rt::rvsssSuperScript;
    styles[7].BaseStyleNo = 42;
    Builder(doc).Text("Седьмой стиль", 7);
}

// Two paragraphs (the second in a paragraph style of its own), a new line, a tab, a page break
// before the first item, a checkpoint without a name, a marker that restarts its numbering, a
// Standard list style no marker uses and the default list styles, of which one is used.
void RichDocument(TDocumentText& doc) {
    rt::TParaInfo indented;
    indented.Alignment = rt::rvaCenter;
    indented.LeftIndent = 20;
    indented.RightIndent = 4;
    indented.FirstIndent = 8;
    indented.SpaceBefore = 5;
    indented.SpaceAfter = 6;
    indented.LineSpacingType = rt::rvlsSpaceBetween;
    indented.LineSpacing = 150;
    doc.Style().ParaStyles.push_back(indented);
    rt::TRVListInfo own;
    own.StyleName = "Свой список";
    own.Standard = true;
    rt::TRVListLevel level;
    level.ListType = rt::rvlstUpperRoman;
    level.FormatString = "%s) ";
    level.StartFrom = 3;
    level.MarkerIndent = 7;
    level.LeftIndent = 24;
    own.Levels = {level, level};
    doc.Style().ListStyles.push_back(own);
    Builder(doc)
        .PageBreak()
        .Checkpoint("", "17")
        .Text("Первый абзац", 1)
        .NewLine("вторая строка")
        .Tab(3)
        .Text("после табуляции", 0, 0, true)
        .Marker(1, 0, 1, true, 5)
        .Text("пункт", 2, 1, true);
}

// A PNG of 2 × 1 pixels, red and blue, as bytes that no encoder of this machine made.
const std::vector<uint8_t> kTinyPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x40, 0xE8, 0xDD, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0x00, 0x04, 0xFF, 0x01, 0x07, 0x00, 0x01, 0xFF,
    0x3D, 0x7D, 0x8C, 0x49, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A picture continuing a text's paragraph, one shown larger in a paragraph of its own with a text
// style of its own, and a signature without an image continuing it.
void Pictures(TDocumentText& doc) {
    Builder(doc).Text("Рисунок:");
    rt::TCustomRVData& items = doc.Items();
    auto first = std::make_unique<TDocumentPictureItem>(items);
    first->SameAsPrev = true;
    first->LoadFromBytes(kTinyPng);
    items.AddItem(std::move(first));
    auto second = std::make_unique<TDocumentPictureItem>(items);
    second->LoadFromBytes(kTinyPng);
    second->SetIWidth(10);  // proportions kept: 10 × 5
    second->SetTextStyleNoOwn(0);
    items.AddItem(std::move(second));
    auto sign = std::make_unique<TDocumentSignItem>(items);
    sign->SameAsPrev = true;
    items.AddItem(std::move(sign));
}

class GoldenDocuments : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenDocuments, GiveTheirBytesAndReadBackTheSame) {
    TDocumentText built;
    GetParam().build(built);
    const std::vector<uint8_t> bytes = Saved(built);
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(bytes, QString("pagora/%1.bin").arg(GetParam().name)));

    TDocumentText read;
    read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    EXPECT_FALSE(read.BlobContainsText());
    ExpectSameItems(built, read);
    ExpectSameStyles(built.Style(), read.Style());
    EXPECT_EQ(Hex(Saved(read)), Hex(bytes));
}

INSTANTIATE_TEST_SUITE_P(Documents, GoldenDocuments,
                         ::testing::Values(GoldenCase{"one-empty-item", OneEmptyItem},
                                           GoldenCase{"text-in-style-7", TextInStyle7},
                                           GoldenCase{"rich", RichDocument}, GoldenCase{"pictures", Pictures}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(GoldenDocuments, AnEmptyDocumentIsZeroBytesAndZeroBytesAnEmptyDocument) {
    TDocumentText empty;
    kiv::TMemoryTaggedWriter writer;
    // Written before the document: the reset drops it with the rest.
    writer.PutInt(1, 5);
    empty.SaveDocument(writer);
    EXPECT_EQ(writer.ToByteArray(), std::vector<uint8_t>{});

    TDocumentText read;
    Builder(read).Text("прежний текст");
    read.LoadRawData({}, TDocumentCodePage::UTF8, true);
    EXPECT_EQ(read.Items().ItemCount(), 0u);
}

// The smallest document spelled out: the signature, the sheet of text style 0 and paragraph style
// 0, and a body of one text entry whose record is empty.
TEST(GoldenDocuments, OneEmptyItemSpelledOut) {
    TDocumentText doc;
    OneEmptyItem(doc);
    const std::vector<uint8_t> bytes = Saved(doc);
    kiv::TMemoryTaggedWriter text;
    text.PutInt(4, 0);
    text.PutFont(1, doc.Style().TextStyles[0].Font());
    kiv::TMemoryTaggedWriter para;
    para.PutInt(9, 0);
    para.PutInt(1, 0);
    kiv::TMemoryTaggedWriter sheet;
    sheet.PutStream(1, text);
    sheet.PutStream(2, para);
    kiv::TMemoryTaggedWriter body;
    body.PutEmpty(1);
    body.PutStream(std::span<const uint8_t>{});
    kiv::TMemoryTaggedWriter expected;
    expected.PutEmpty(150);
    expected.PutEmpty(2);
    expected.PutStream(sheet);
    expected.PutEmpty(1);
    expected.PutStream(body);
    EXPECT_EQ(Hex(bytes), Hex(expected.ToByteArray()));
}

}  // namespace
}  // namespace pagora::test
