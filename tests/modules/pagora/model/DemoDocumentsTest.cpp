// The demo's documents that kva serves (agent/documents) are what the document writer makes of
// them: built here through the model, their bytes are compared with the files kva is built with
// (KIV_WRITE_GOLDEN=1 writes the files instead, to be reviewed), and the presenter reads them back.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/GoldenBytes.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_presentation.h"

namespace pagora::test {
namespace {

// The demo's node ids that "Справка" links to and of its style library (agent/DocumentsDemo.h).
constexpr double kAppendixNode = 18002, kStylesNode = 18004;
// Both are style numbers in a document with no library bound. kLinkStyle also serves as a mark:
// HelpWithStyles recognises the links by it before it renumbers the styles.
constexpr int32_t kHeadingStyle = 1, kLinkStyle = 4;

// A style node's record: id, text, children (type and record), properties.
std::vector<uint8_t> StyleRecord(int32_t id, const std::string& text,
                                 const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& children,
                                 const std::function<void(kiv::TTaggedWriter&)>& props = {}, int32_t refer = 0) {
    kiv::TMemoryTaggedWriter w;
    w.PutInt(3, id);
    w.PutString(4, text);
    // A child is its type under tag 1 followed at once by its record, which has no tag of its own,
    // so nothing may be written between the two.
    for (const auto& [type, record] : children) {
        w.PutInt(1, type);
        w.PutStream(std::span<const uint8_t>(record));
    }
    // Properties are collected in a writer of their own and stored as one stream under tag 2. A
    // node without a callback gets no tag 2 at all.
    if (props) {
        kiv::TMemoryTaggedWriter p;
        props(p);
        w.PutStream(2, p);
    }
    // refer is the id of the node pointed to, 0 for none. The link to "Выделение" passes 3, which
    // is that node's id.
    w.PutIntIf(5, refer, 0);
    return w.ToByteArray();
}

// "Стили": the root (Times New Roman 12), "Обычный" (first indent 20) with "Выделение" (bold) and
// "Ссылка" (a green underlined hyperlink), "Заголовок" (16, bold, centred, 10 after) with
// "Подзаголовок" (italic) and a link to "Выделение".
std::vector<uint8_t> StylesRecord() {
    using style::prop::Bold, style::prop::Italic, style::prop::Underline, style::prop::Color, style::prop::Jump;
    // The records are built from the inside out, because a parent embeds the finished bytes of its
    // children. Child types are 2 for the styles directly under the root, 1 for those nested in
    // them and 0 for the node that refers to another.
    const auto normal = StyleRecord(
        2, "Обычный",
        {{1, StyleRecord(3, "Выделение", {}, [](auto& p) { p.PutBool(Bold, true); })},
         {1, StyleRecord(4, "Ссылка", {}, [](auto& p) {
              p.PutBool(Underline, true);
              p.PutColor(Color, 0x008000);
              p.PutBool(Jump, true);
          })}},
        [](auto& p) { p.PutInt(style::prop::First, 20); });
    const auto heading = StyleRecord(5, "Заголовок",
                                     {{1, StyleRecord(6, "Подзаголовок", {}, [](auto& p) { p.PutBool(Italic, true); })},
                                      {0, StyleRecord(7, "ссылка на Выделение", {}, {}, 3)}},
                                     [](auto& p) {
                                         p.PutInt(style::prop::FontSize, 16);
                                         p.PutBool(Bold, true);
                                         p.PutInt(style::prop::Align, rt::rvaCenter);
                                         p.PutInt(style::prop::Bottom, 10);
                                     });
    kiv::TFont font;
    font.Name = "Times New Roman";
    font.Size = 12;
    font.Color = 0;
    // The ids given to the nodes matter outside this function: HelpWithStyles finds its styles by
    // 2 ("Обычный"), 4 ("Ссылка") and 5 ("Заголовок").
    return StyleRecord(1, "Стили", {{2, normal}, {2, heading}}, [&font](auto& p) {
        p.PutFont(style::prop::Font, font);
        p.PutInt(style::prop::Align, rt::rvaLeft);
        p.PutInt(style::prop::First, 0);
        p.PutColor(style::prop::BgColor, rt::clNone);
    });
}

// The demo library as the model reads and writes it.
std::unique_ptr<style::TRootNode> StylesLibrary(double node) {
    // The same record is loaded whichever node is asked for, and the signature lets the function
    // be passed directly to SetLibraryLoader.
    auto root = std::make_unique<style::TRootNode>(node);
    root->LoadFromBytes(StylesRecord());
    return root;
}

// Each of Help, HelpWithStyles and Appendix builds a document of its own and returns its bytes, so
// the kernel double is the only state they share. HelpWithStyles starts from the bytes of Help,
// and a change to Help's text therefore changes two golden files.
class DemoDocuments : public ::testing::Test {
protected:
    // A text item carrying a link to the node (0: this document) at the anchor, continuing the
    // paragraph.
    void AddLink(TDocumentText& doc, double node, int32_t anchor, const std::string& text) {
        kiv::ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(kernel.Get(), &doc, node, text));
        // A negative anchor means that the link goes to the node as a whole, as with "Приложение".
        // "Порядок работы" passes node 0 and anchor 1, the checkpoint that Help sets in the same
        // document.
        if (anchor >= 0) link->SetAnchor(anchor);
        auto item = std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), link.Get());
        item->SetText(text);
        item->StyleNo = kLinkStyle;
        doc.Items().AddItem(std::move(item));
    }
    // Text and links are appended to the same document in turn, so the order of the calls is the
    // order of reading. The heading has to stay the first item, since HelpWithStyles takes item 0
    // for it.
    std::vector<uint8_t> Help() {
        TDocumentText doc(kernel.Get());
        Builder(doc)
            .Text("Справка", kHeadingStyle)
            .Text("Демонстрационная справка модуля документов.")
            .Checkpoint("Порядок работы", "1")
            .Text("Документ открывается из дерева метаданных двойным щелчком.")
            .Text("См. ");
        AddLink(doc, kAppendixNode, -1, "Приложение");
        // The last argument keeps this piece in the paragraph begun by "См. ". Without it the
        // sentence would fall apart into several lines, and the text compared in the presenter
        // test would differ.
        Builder(doc).Text(" и раздел ", 0, 0, true);
        AddLink(doc, 0, 1, "Порядок работы");
        Builder(doc).Text(".", 0, 0, true);
        return Saved(doc);
    }
    // "Справка" bound to "Стили": the heading in "Заголовок", the text in "Обычный", the links in
    // "Ссылка".
    std::vector<uint8_t> HelpWithStyles() {
        TDocumentText doc(kernel.Get());
        doc.LoadRawData(Help(), TDocumentCodePage::UTF8, true);
        // The links are noted before the library is bound. Binding rebuilds the style lists and
        // renumbers the items, after which number 4 no longer tells a link from other text.
        std::vector<bool> links;
        for (size_t i = 0; i < doc.Items().ItemCount(); ++i) links.push_back(doc.Items().Item(i).StyleNo == kLinkStyle);
        // The loader comes before the id, so that there is something to fetch the library with
        // when the id is set.
        doc.Style().SetLibraryLoader(StylesLibrary);
        doc.Style().SetLibraryID(kStylesNode);
        const TDocumentStyle& sheet = doc.Style();
        // Turns a library node id into a position in the sheet, by way of BaseStyleNo. A missing
        // node is reported as a failure and answered with 0, so the test runs on and still fails.
        auto text = [&sheet](int32_t node) {
            for (size_t i = 0; i < sheet.TextStyles.size(); ++i)
                if (sheet.TextStyles[i].BaseStyleNo == node) return static_cast<int32_t>(i);
            ADD_FAILURE() << node;
            return 0;
        };
        // Paragraph styles are a separate list with positions of their own, so a node's text
        // position cannot be reused here.
        auto para = [&sheet](int32_t node) {
            for (size_t i = 0; i < sheet.ParaStyles.size(); ++i)
                if (sheet.ParaStyles[i].BaseStyleNo == node) return static_cast<int32_t>(i);
            ADD_FAILURE() << node;
            return 0;
        };
        for (size_t i = 0; i < doc.Items().ItemCount(); ++i) {
            rt::TCustomRVItemInfo& item = doc.Items().Item(i);
            // Items with a negative style number keep their style and paragraph as they are; only
            // the others are restyled.
            if (item.StyleNo < 0) continue;
            const bool heading = i == 0;
            item.ParaNo = para(heading ? 5 : 2);
            // The heading takes node 5 for both text and paragraph. A link takes text style 4
            // inside a paragraph of style 2, and the remaining text takes 2 for both.
            item.StyleNo = heading ? text(5) : links[i] ? text(4) : text(2);
        }
        return Saved(doc);
    }
    std::vector<uint8_t> Appendix() {
        TDocumentText doc(kernel.Get());
        Builder(doc).Text("Приложение", kHeadingStyle).Text("Сведения, на которые ссылается справка.");
        return Saved(doc);
    }

    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
};

// The comparison is byte for byte, so a change in the writer, the demo texts or the style record
// shows up here until the files are written again.
TEST_F(DemoDocuments, KvaIsBuiltWithWhatTheWriterMakes) {
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(Help(), "../../agent/documents/help.bin"));
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(Appendix(), "../../agent/documents/appendix.bin"));
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(StylesLibrary(kStylesNode)->SaveToBytes(), "../../agent/documents/styles.bin"));
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(HelpWithStyles(), "../../agent/documents/help-styles.bin"));
}

TEST_F(DemoDocuments, TheLibraryReadsBackAsItsRecordAndTheBoundHelpNamesIt) {
    // Loading and saving must give back the hand-written record exactly, which covers the order of
    // tags and the values left out.
    EXPECT_EQ(StylesLibrary(kStylesNode)->SaveToBytes(), StylesRecord());
    TDocumentText read(kernel.Get());
    read.SetHasEditor(true);
    read.Style().SetLibraryLoader(StylesLibrary);
    read.LoadRawData(HelpWithStyles(), TDocumentCodePage::UTF8, true);
    EXPECT_EQ(read.Style().LibraryID(), kStylesNode);
    const auto& item = read.Items().Item(0);
    // at() throws for a style number outside the sheet, including a negative one, which the cast
    // turns into a huge index. The test then fails instead of reading past the end.
    EXPECT_EQ(read.Style().TextStyles.at(static_cast<size_t>(item.StyleNo)).StyleName, "Заголовок");
    EXPECT_EQ(read.Style().ParaStyles.at(static_cast<size_t>(item.ParaNo)).Alignment, rt::rvaCenter);
}

TEST_F(DemoDocuments, ThePresenterReadsTheirTextsAndTheAnchor) {
    const std::vector<uint8_t> help = Help();
    EXPECT_TRUE(IsStoredDocument(help));
    // The checkpoint adds no line of its own: "Порядок работы" appears in the text once, as the
    // caption of the link.
    EXPECT_EQ(StoredDocumentText(help, 0x7FFFFFFF),
              "Справка\r\nДемонстрационная справка модуля документов.\r\nДокумент открывается из дерева метаданных "
              "двойным щелчком.\r\nСм. Приложение и раздел Порядок работы.");
    std::vector<std::string> anchors;
    EnumStoredAnchors(
        help, [&](const kiv::TAnchor& a, bool&) { anchors.push_back(std::to_string(a.id) + ":" + a.description); });
    EXPECT_EQ(anchors, std::vector<std::string>{"1:Порядок работы"});
    EXPECT_EQ(StoredDocumentText(Appendix(), 0x7FFFFFFF), "Приложение\r\nСведения, на которые ссылается справка.");
}

}  // namespace
}  // namespace pagora::test
