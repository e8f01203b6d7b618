// The demo's documents that kva serves (agent/documents) are what the document writer makes of
// them: built here through the model, their bytes are compared with the files kva is built with
// (KIV_WRITE_GOLDEN=1 writes the files instead, to be reviewed), and the presenter reads them back.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/GoldenBytes.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_presentation.h"

namespace pagora::test {
namespace {

// The demo's node ids that "Справка" links to (agent/DocumentsDemo.h).
constexpr double kAppendixNode = 18002;
constexpr int32_t kHeadingStyle = 1, kLinkStyle = 4;

class DemoDocuments : public ::testing::Test {
protected:
    // A text item carrying a link to the node (0: this document) at the anchor, continuing the
    // paragraph.
    void AddLink(TDocumentText& doc, double node, int32_t anchor, const std::string& text) {
        kiv::ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(kernel.Get(), &doc, node, text));
        if (anchor >= 0) link->SetAnchor(anchor);
        auto item = std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), link.Get());
        item->SetText(text);
        item->StyleNo = kLinkStyle;
        doc.Items().AddItem(std::move(item));
    }
    std::vector<uint8_t> Help() {
        TDocumentText doc(kernel.Get());
        Builder(doc)
            .Text("Справка", kHeadingStyle)
            .Text("Демонстрационная справка модуля документов.")
            .Checkpoint("Порядок работы", "1")
            .Text("Документ открывается из дерева метаданных двойным щелчком.")
            .Text("См. ");
        AddLink(doc, kAppendixNode, -1, "Приложение");
        Builder(doc).Text(" и раздел ", 0, 0, true);
        AddLink(doc, 0, 1, "Порядок работы");
        Builder(doc).Text(".", 0, 0, true);
        return Saved(doc);
    }
    std::vector<uint8_t> Appendix() {
        TDocumentText doc(kernel.Get());
        Builder(doc).Text("Приложение", kHeadingStyle).Text("Сведения, на которые ссылается справка.");
        return Saved(doc);
    }

    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
};

TEST_F(DemoDocuments, KvaIsBuiltWithWhatTheWriterMakes) {
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(Help(), "../../agent/documents/help.bin"));
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(Appendix(), "../../agent/documents/appendix.bin"));
}

TEST_F(DemoDocuments, ThePresenterReadsTheirTextsAndTheAnchor) {
    const std::vector<uint8_t> help = Help();
    EXPECT_TRUE(IsStoredDocument(help));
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
