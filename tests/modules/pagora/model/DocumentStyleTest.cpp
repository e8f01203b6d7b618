// The style sheet: its defaults, its stored form and what reading it accepts, the used-style
// finder, and the conversion between pixels and millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DocumentBuilder.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::test {
namespace {

// The sheet is checked by position as well as by content: the rows stand in index order, and the
// cases further down rely on that order when they change TextStyles[1] or ParaStyles[0] of a fresh
// sheet.
TEST(DocumentStyle, TheDefaultSheet) {
    const TDocumentStyle sheet;
    struct Text {
        const char* name;
        int32_t size;
        unsigned long style;  // bold 1, italic 2, underline 4
        rt::TColor color;
        bool jump;
    };
    const std::vector<Text> texts = {{"Текст", 13, 0, 0, false},
                                     {"Заголовок", 14, 1, 0, false},
                                     {"Подзаголовок", 13, 1, 0, false},
                                     {"Ключевое слово", 12, 2, 0x000080, false},
                                     {"Гиперссылка", 12, 4, 0x008000, true}};
    // This is a fatal check because the loop below indexes the sheet with the expected table's
    // count; a shorter sheet would be read past its end.
    ASSERT_EQ(sheet.TextStyles.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        const rt::TFontInfo& f = sheet.TextStyles[i];
        EXPECT_EQ(f.StyleName, texts[i].name);
        EXPECT_EQ(f.FontName, "Times New Roman");
        EXPECT_EQ(f.Size, texts[i].size);
        EXPECT_EQ(f.Style.to_ulong(), texts[i].style);
        EXPECT_EQ(f.Color, texts[i].color);
        EXPECT_EQ(f.Jump, texts[i].jump);
        EXPECT_TRUE(f.Standard);
    }
    ASSERT_EQ(sheet.ParaStyles.size(), 1u);
    EXPECT_TRUE(sheet.ParaStyles[0].Standard);
    ASSERT_EQ(sheet.ListStyles.size(), 2u);
    // The names and format strings here and the types below are parallel to ListStyles, so index 0
    // must stay the bullet list and index 1 the decimal one in all three.
    const std::pair<const char*, const char*> lists[] = {{"Маркеры", "- "}, {"Нумерация", "%s. "}};
    const int32_t types[] = {rt::rvlstBullet, rt::rvlstDecimal};
    for (size_t i = 0; i < 2; ++i) {
        const rt::TRVListInfo& list = sheet.ListStyles[i];
        EXPECT_EQ(list.StyleName, lists[i].first);
        EXPECT_FALSE(list.Standard);
        ASSERT_EQ(list.Levels.size(), 1u);
        EXPECT_EQ(list.Levels[0].FormatString, lists[i].second);
        EXPECT_EQ(list.Levels[0].ListType, types[i]);
        EXPECT_EQ(list.Levels[0].Font.Name, "Times New Roman");
        EXPECT_EQ(list.Levels[0].Font.Size, 12);
    }
}

// The result is the whole section, tag 2 followed by the record's stream, which is the shape
// LoadSheet expects. It is empty when the sheet has nothing to store.
std::vector<uint8_t> StoredSheet(const TDocumentStyle& sheet) {
    kiv::TMemoryTaggedWriter writer;
    sheet.Store(writer, nullptr);
    return writer.ToByteArray();
}

// Reads a document's tag-2 section into a fresh sheet.
void LoadSheet(TDocumentStyle& sheet, const std::vector<uint8_t>& section) {
    kiv::TMemoryTaggedReader reader(section.data(), section.size());
    // A fatal assertion leaves only this helper, not the calling test, and it needs a void
    // function; that is why the sheet comes in by reference. After a failure here the caller goes
    // on with a sheet that has not been loaded.
    ASSERT_EQ(reader.NextTag(), 2);
    ASSERT_EQ(reader.NextTag(), kiv::TagStream);
    std::unique_ptr<kiv::TMemoryTaggedReader> record;
    // GetStream hands back a reader of its own for the nested record, so Load sees just the
    // sheet's sections and not the tag 2 around them.
    reader.GetStream(record);
    sheet.Load(*record);
}

// Every stored property of every kind of style survives the stored form; one property changed per
// case, so a field the writer or the reader forgets fails its own case.
struct PropertyCase {
    // The name becomes the suffix of the generated test, so it has to be unique in the suite and
    // made of letters, digits and underscores.
    const char* name;
    // The change is applied to a default sheet, so it may index five text styles, one paragraph
    // style and two list styles with one level each, unless it resizes them first.
    std::function<void(TDocumentStyle&)> change;
};

class SheetProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(SheetProperties, SurviveTheStoredForm) {
    TDocumentStyle sheet;
    GetParam().change(sheet);
    // This sheet also starts from the defaults, so a property lost on the way keeps its default
    // value and shows up as a difference. A change that set a property to its default would prove
    // nothing.
    TDocumentStyle read;
    LoadSheet(read, StoredSheet(sheet));
    ExpectSameStyles(sheet, read);
    EXPECT_EQ(DescribeAll(sheet.ListStyles), DescribeAll(read.ListStyles));
    for (size_t i = 0; i < sheet.ListStyles.size(); ++i) EXPECT_EQ(sheet.ListStyles[i].Standard, read.ListStyles[i].Standard);
}

// A new case has to move its property away from the default, as "jump" does by setting true on
// style 0, where TheDefaultSheet expects false, and "list_standard" does for a list that starts as
// not standard.
INSTANTIATE_TEST_SUITE_P(
    Properties, SheetProperties,
    ::testing::Values(
        PropertyCase{"font", [](auto& s) { s.TextStyles[1].SetFont({"Arial", 20, 1, kiv::TFontStyles(8), 0x123456}); }},
        PropertyCase{"back_colour", [](auto& s) { s.TextStyles[0].BackColor = 0x00FF00; }},
        PropertyCase{"subscript", [](auto& s) { s.TextStyles[2].SubSuperScriptType = rt::rvsssSubscript; }},
        PropertyCase{"text_base", [](auto& s) { s.TextStyles[3].BaseStyleNo = 77; }},
        PropertyCase{"jump", [](auto& s) { s.TextStyles[0].Jump = true; }},
        PropertyCase{"alignment", [](auto& s) { s.ParaStyles[0].Alignment = rt::rvaDistribute; }},
        PropertyCase{"left_indent", [](auto& s) { s.ParaStyles[0].LeftIndent = 11; }},
        PropertyCase{"right_indent", [](auto& s) { s.ParaStyles[0].RightIndent = 12; }},
        PropertyCase{"first_indent", [](auto& s) { s.ParaStyles[0].FirstIndent = 13; }},
        PropertyCase{"space_before", [](auto& s) { s.ParaStyles[0].SpaceBefore = 14; }},
        PropertyCase{"space_after", [](auto& s) { s.ParaStyles[0].SpaceAfter = 15; }},
        PropertyCase{"line_spacing_type", [](auto& s) { s.ParaStyles[0].LineSpacingType = rt::rvlsLineHeightExact; }},
        PropertyCase{"line_spacing", [](auto& s) { s.ParaStyles[0].LineSpacing = 0; }},
        PropertyCase{"para_base", [](auto& s) { s.ParaStyles[0].BaseStyleNo = 5; }},
        PropertyCase{"list_name", [](auto& s) { s.ListStyles[1].StyleName = "Другое имя"; }},
        PropertyCase{"list_standard", [](auto& s) { s.ListStyles[0].Standard = true; }},
        PropertyCase{"level_fields",
                     [](auto& s) {
                         // The numbered list is used here because its defaults are known to
                         // differ: type decimal, format "%s. " and Times New Roman 12 all change
                         // below.
                         rt::TRVListLevel& l = s.ListStyles[1].Levels[0];
                         l.ListType = rt::rvlstLowerAlpha;
                         l.FormatString = "(%s)";
                         l.Font = {"Courier New", 9, 1, kiv::TFontStyles(1), 0xFF};
                         l.StartFrom = 0;
                         l.MarkerIndent = 3;
                         l.LeftIndent = 9;
                     }},
        PropertyCase{"levels_replaced",
                     [](auto& s) { s.ListStyles[0].Levels.assign(3, s.ListStyles[1].Levels[0]); }},
        PropertyCase{"more_styles",
                     [](auto& s) {
                         // Nine text styles are the five defaults and four plain ones. Of the four
                         // paragraph styles only the last is changed, so styles 1 and 2 must come
                         // back plain and style 3 must keep its place.
                         s.TextStyles.resize(9);
                         s.ParaStyles.resize(4);
                         s.ParaStyles[3].Alignment = rt::rvaJustify;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentStyle, VerticalShiftIsReadButNeverWritten) {
    TDocumentStyle sheet;
    // The writer drops this 4, so the sheet read back shows the 0 it started with.
    sheet.TextStyles[0].VShift = 4;
    TDocumentStyle read;
    LoadSheet(read, StoredSheet(sheet));
    EXPECT_EQ(read.TextStyles[0].VShift, 0);

    kiv::TMemoryTaggedWriter texts;
    // Tag 4 gives the number of the style that the following tags describe, here style 1, and tag
    // 21 is its vertical shift. The record is built by hand because Store does not write that tag.
    texts.PutInt(4, 1);
    texts.PutInt(21, -3);
    kiv::TMemoryTaggedWriter record;
    record.PutStream(1, texts);
    kiv::TMemoryTaggedWriter section;
    section.PutEmpty(2);
    section.PutStream(record);
    // The same sheet is loaded a second time. Style 1 already exists, so the numbered entry
    // changes it in place.
    LoadSheet(read, section.ToByteArray());
    EXPECT_EQ(read.TextStyles[1].VShift, -3);
}

// A sheet record of the given sections.
std::vector<uint8_t> SheetOf(const std::function<void(kiv::TTaggedWriter&)>& sections) {
    kiv::TMemoryTaggedWriter record;
    sections(record);
    kiv::TMemoryTaggedWriter section;
    section.PutEmpty(2);
    section.PutStream(record);
    return section.ToByteArray();
}

TEST(DocumentStyle, AStyleNumberBeyondTheSheetAddsPlainStylesAndKeepsTheRest) {
    TDocumentStyle read;
    LoadSheet(read, SheetOf([](auto& r) {
                  kiv::TMemoryTaggedWriter texts;
                  // Number 7 on a sheet of five styles makes it grow to eight: 0 to 4 stay as they
                  // were, 5 and 6 fill the gap, and 7 takes the font.
                  texts.PutInt(4, 7);
                  texts.PutFont(1, {"Arial", 11, 1, {}, 0});
                  r.PutStream(1, texts);
              }));
    ASSERT_EQ(read.TextStyles.size(), 8u);
    const TDocumentStyle defaults;
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Describe(read.TextStyles[i]), Describe(defaults.TextStyles[i]));
    for (size_t i : {5, 6}) {
        EXPECT_FALSE(read.TextStyles[i].Standard);
        EXPECT_EQ(Describe(read.TextStyles[i]), Describe(rt::TFontInfo{}));
    }
    EXPECT_EQ(read.TextStyles[7].FontName, "Arial");
    EXPECT_FALSE(read.TextStyles[7].Standard);
}

TEST(DocumentStyle, OldSheetsWithoutNumbersLoadAsStylesSixOnwards) {
    TDocumentStyle read;
    LoadSheet(read, SheetOf([](auto& r) {
                  kiv::TMemoryTaggedWriter texts;
                  // With no number tag, each font starts a new style. The first goes to index 6
                  // and the second to 7, and index 5 is left as a plain style; the superscript
                  // between them belongs to the first.
                  texts.PutFont(1, {"Arial", 11, 1, {}, 0});
                  texts.PutInt(5, rt::rvsssSuperScript);
                  texts.PutFont(1, {"Verdana", 9, 1, {}, 0});
                  r.PutStream(1, texts);
                  kiv::TMemoryTaggedWriter paras;
                  // For paragraphs the alignment tag starts the new style, and there is no gap:
                  // the two land at 1 and 2, right after the single default.
                  paras.PutInt(1, rt::rvaCenter);
                  paras.PutInt(6, -20);  // a negative first indent reads as 0
                  paras.PutInt(1, rt::rvaRight);
                  paras.PutInt(2, 30);
                  r.PutStream(2, paras);
              }));
    ASSERT_EQ(read.TextStyles.size(), 8u);
    EXPECT_EQ(Describe(read.TextStyles[5]), Describe(rt::TFontInfo{}));
    EXPECT_EQ(read.TextStyles[6].FontName, "Arial");
    EXPECT_EQ(read.TextStyles[6].SubSuperScriptType, rt::rvsssSuperScript);
    EXPECT_EQ(read.TextStyles[7].FontName, "Verdana");
    ASSERT_EQ(read.ParaStyles.size(), 3u);
    EXPECT_EQ(read.ParaStyles[1].Alignment, rt::rvaCenter);
    EXPECT_EQ(read.ParaStyles[1].FirstIndent, 0);
    EXPECT_EQ(read.ParaStyles[2].Alignment, rt::rvaRight);
    EXPECT_EQ(read.ParaStyles[2].LeftIndent, 30);
}

TEST(DocumentStyle, ALibraryIdWithoutItsNodeReferenceIsReadAgainAsASection) {
    TDocumentStyle read;
    LoadSheet(read, SheetOf([](auto& r) {
                  // The id is followed directly by the paragraph section instead of a node
                  // reference. That tag must not be swallowed as a failed reference, or the
                  // paragraph styles would be lost; the id 12 itself is dropped and reads as 0.
                  r.PutDouble(4, 12);
                  kiv::TMemoryTaggedWriter paras;
                  // Tag 9 is the paragraph style's number, as tag 4 is for text styles. With 0 the
                  // alignment goes to the existing first style instead of starting a new one.
                  paras.PutInt(9, 0);
                  paras.PutInt(1, rt::rvaJustify);
                  r.PutStream(2, paras);
              }));
    EXPECT_EQ(read.LibraryID(), 0);
    EXPECT_EQ(read.ParaStyles[0].Alignment, rt::rvaJustify);
}

TEST(DocumentStyle, ALibraryIsStoredWithItsNodeReference) {
    TDocumentStyle sheet;
    sheet.SetLibraryLoader(EmptyLibraries());
    sheet.SetLibraryID(25);
    TDocumentStyle read;
    // The loader is in place before the id arrives, on this sheet as on the one above.
    read.SetLibraryLoader(EmptyLibraries());
    LoadSheet(read, StoredSheet(sheet));
    EXPECT_EQ(read.LibraryID(), 25);
}

TEST(DocumentStyle, NothingToStoreWritesNoSection) {
    TDocumentStyle sheet;
    sheet.TextStyles.clear();
    sheet.ParaStyles.clear();
    sheet.ListStyles.clear();
    // Not even the tag 2 is written, so these bytes could not be passed to LoadSheet, whose first
    // assertion expects it.
    EXPECT_TRUE(StoredSheet(sheet).empty());
}

// The used-style finder's rules, one document each.
struct FinderCase {
    const char* name;
    std::function<void(TDocumentText&)> build;
    // The indexes expected as used, in ascending order, because Marked collects them that way.
    std::vector<int32_t> texts, paras, lists;
    bool labels;
};

class UsedStyles : public ::testing::TestWithParam<FinderCase> {};

std::vector<int32_t> Marked(const std::function<bool(int32_t)>& used) {
    std::vector<int32_t> out;
    // The range goes past both ends of the sheet in the test, which has 12 text and 6 paragraph
    // styles, so the finder must also answer false for negative numbers and for numbers beyond the
    // last style.
    for (int32_t i = -2; i < 20; ++i)
        if (used(i)) out.push_back(i);
    return out;
}

TEST_P(UsedStyles, AreMarked) {
    TDocumentText doc;
    // The cases use text styles up to 10 and paragraph styles up to 5, so the sheet is enlarged
    // before the document is built.
    doc.Style().TextStyles.resize(12);
    doc.Style().ParaStyles.resize(6);
    GetParam().build(doc);
    const TUsedStyleFinder finder(doc.Items());
    EXPECT_EQ(Marked([&](int32_t i) { return finder.IsTextStyleUsed(i); }), GetParam().texts);
    EXPECT_EQ(Marked([&](int32_t i) { return finder.IsParaStyleUsed(i); }), GetParam().paras);
    EXPECT_EQ(Marked([&](int32_t i) { return finder.IsListStyleUsed(i); }), GetParam().lists);
    EXPECT_EQ(finder.UsedLabels(), GetParam().labels);
}

void AddLabel(TDocumentText& doc, int32_t textStyle, int32_t para) {
    auto label = std::make_unique<rt::TRVLabelItemInfo>();
    label->SetTextStyleNo(textStyle);
    label->ParaNo = para;
    label->SetText("<Параметр>");
    doc.Items().AddItem(std::move(label));
}

void AddTable(TDocumentText& doc) {
    auto table = std::make_unique<rt::TRVTableItemInfo>(1, 2, &doc.Style());
    table->ParaNo = 4;
    auto text = std::make_unique<rt::TRVTextItemInfo>();
    // No text is set on this item, and it continues the line as the last item of its cell, yet 9
    // and 5 are expected as used. Inside a cell an empty text marks its styles, unlike at document
    // level.
    text->StyleNo = 9;
    text->ParaNo = 5;
    text->SameAsPrev = true;
    table->Cell(0, 1)->AddItem(std::make_unique<rt::TRVTextItemInfo>());
    table->Cell(0, 1)->AddItem(std::move(text));
    doc.Items().AddItem(std::move(table));
}

// Text takes the string, the text style, the paragraph style and whether it continues the line;
// styles left out count as 0. At document level an empty text marks its styles when it is the only
// item, but not when it continues a line or ends the document after other items.
INSTANTIATE_TEST_SUITE_P(
    Rules, UsedStyles,
    ::testing::Values(
        FinderCase{"text_and_paragraph", [](auto& d) { Builder(d).Text("a", 3, 1).Text("b", 7, 2); }, {3, 7}, {1, 2}, {}, false},
        FinderCase{"empty_continuing_text_marks_nothing",
                   [](auto& d) { Builder(d).Text("a", 1, 1).Text("", 8, 3, true).Text("c", 2, 2); }, {1, 2}, {1, 2}, {}, false},
        FinderCase{"empty_last_text_marks_nothing", [](auto& d) { Builder(d).Text("a", 1, 1).Text("", 8, 3); }, {1}, {1}, {}, false},
        FinderCase{"an_only_empty_item_marks", [](auto& d) { Builder(d).Text("", 6, 2); }, {6}, {2}, {}, false},
        FinderCase{"tab_marks_its_text_style", [](auto& d) { Builder(d).Text("a").Tab(5, 3).Text("b", 0, 0, true); }, {0, 5}, {0, 3}, {}, false},
        FinderCase{"marker_marks_its_list", [](auto& d) { Builder(d).Marker(1, 0, 2).Text("x", 4, 2, true); }, {4}, {2}, {1}, false},
        FinderCase{"label_marks_its_text_style_and_labels",
                   [](auto& d) {
                       Builder(d).Text("a");
                       AddLabel(d, 10, 1);
                       Builder(d).Text("b", 0, 0);
                   },
                   {0, 10}, {0, 1}, {}, true},
        FinderCase{"cells_are_walked",
                   [](auto& d) {
                       Builder(d).Text("a", 1);
                       AddTable(d);
                       Builder(d).Text("b", 2);
                   },
                   {0, 1, 2, 9}, {0, 4, 5}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Conversions, PixelsAndMillimetres) {
    // The factor is 212 / 805: 805 pixels are exactly 212 mm, which the cases below use as their
    // fixed point in both directions.
    EXPECT_DOUBLE_EQ(kMillimetresPerPixel, 0.26335403726708074);
    struct Case {
        int32_t pixels;
        double millimetres;
    };
    for (const Case& c : {Case{0, 0}, Case{805, 212}, Case{100, 26.335403726708074}, Case{-805, -212}})
        EXPECT_DOUBLE_EQ(PixelsToMillimetres(c.pixels), c.millimetres) << c.pixels;
    struct Back {
        double millimetres;
        int32_t pixels;
    };
    // 10 mm is 37.97 pixels, 0.13 mm 0.49, 0.14 mm 0.53.
    for (const Back& c : {Back{212, 805}, Back{10, 38}, Back{0.13, 0}, Back{0.14, 1}, Back{-10, -38}})
        EXPECT_EQ(MillimetresToPixels(c.millimetres), c.pixels) << c.millimetres;
}

}  // namespace
}  // namespace pagora::test
