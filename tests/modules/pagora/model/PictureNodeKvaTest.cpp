// Pictures kept in picture nodes of kva's demo tree, through the metabase module's tree service and
// the real network library: storing a picture into a new node as "user", a refused new node, a
// refused content write onto a node "admin" made, and a node whose content changes on the server.
#include <gtest/gtest.h>

#include <QImage>

#include "../../../support/ImageBytes.h"
#include "DocumentBuilder.h"
#include "PictureDoubles.h"
#include "TreeClient.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_utils.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace pagora::test {
namespace {

using kiv::ComPtr;

class PictureNodeKva : public TTreeKvaSuite {
protected:
    static void SetUpTestSuite() { StartTreeSuite(kiv::nodetype::kPicture, "picture"); }

    struct TClient : TTreeKvaSuite::TClient {
        using TTreeKvaSuite::TClient::TClient;
        // A new picture node under parent holding the bytes.
        double PictureNode(double parent, const std::string& name, const std::vector<uint8_t>& bytes) {
            return NewNode(parent, kiv::nodetype::kPicture, name, bytes);
        }
    };

    static QImage Picture(int w, int h, QRgb colour) {
        return kiv::test::Square(std::max(w, h), colour).copy(0, 0, w, h);
    }

    // A document of one picture made from the bytes.
    static TDocumentPictureItem& AddPicture(TDocumentText& doc, TClient& client, const std::vector<uint8_t>& bytes) {
        auto item = std::make_unique<TDocumentPictureItem>(doc.Items());
        item->Init(client.kernel.Get(), &doc);
        item->LoadFromBytes(bytes);
        return static_cast<TDocumentPictureItem&>(doc.Items().AddItem(std::move(item)));
    }

    // The record items of the document's first item, by tag.
    static std::map<int, std::vector<uint8_t>> Record(TDocumentText& doc) {
        kiv::TMemoryTaggedWriter body;
        StoreDocumentBody(1, body, doc.Items());
        kiv::TMemoryTaggedReader outer(body.ToByteArray());
        outer.NextTag();
        outer.Skip();
        std::unique_ptr<kiv::TMemoryTaggedReader> entries, record;
        outer.GetStream(entries);
        entries->NextTag();
        entries->Skip();
        entries->GetStream(record);
        std::map<int, std::vector<uint8_t>> items;
        for (kiv::TBinTag tag = record->NextTag(); tag != 0; tag = record->NextTag()) items[tag] = record->GetBytes();
        return items;
    }

    static TDocumentPictureItem& PictureOf(TDocumentText& doc) {
        return dynamic_cast<TDocumentPictureItem&>(doc.Items().Item(0));
    }
};

TEST_F(PictureNodeKva, StoringIntoTheProjectsMakesAPictureNodeTheDocumentThenRefersTo) {
    TClient user("user", kva::test::kUserPassword);
    ASSERT_TRUE(user.kernel->session);
    TDocumentText doc(user.kernel.Get());
    TDocumentPictureItem& picture = AddPicture(doc, user, kiv::test::BmpBytes(Picture(30, 20, qRgb(0, 128, 0))));
    user.window->picker->chosen = kProjects;
    picture.StoreToNode();
    EXPECT_EQ(user.window->picker->filter, (std::vector<int32_t>{kiv::nodetype::kPicture, kiv::nodetype::kFolder}));
    const double node = picture.Node();
    ASSERT_NE(node, 0);
    kiv::TKivNodeInfo info;
    ASSERT_TRUE(user.Tree().GetNodeInfo(node, info, 0));
    EXPECT_EQ(info.NodeTypeID, kiv::nodetype::kPicture);
    EXPECT_EQ(info.Text, "Рисунок");
    EXPECT_EQ(info.ParentID, kProjects);
    // kva holds the PNG of the bitmap; the document only the node and the sizes.
    const std::vector<uint8_t> held = user.Content(node);
    EXPECT_EQ(kiv::DetermineImageFormat(held.data(), held.size()), kiv::ifPNG);
    EXPECT_EQ(kiv::DecodeImageBytes(held, "png").pixel(5, 5), qRgb(0, 128, 0));
    auto record = Record(doc);
    EXPECT_TRUE(record.count(151));
    EXPECT_FALSE(record.count(5));
    const std::vector<uint8_t> saved = Saved(doc);
    // A fresh client shows the picture from the node.
    TClient fresh("user", kva::test::kUserPassword);
    TDocumentText again(fresh.kernel.Get());
    again.LoadRawData(saved, TDocumentCodePage::UTF8, false);
    TDocumentPictureItem& shown = PictureOf(again);
    EXPECT_FALSE(shown.ShowsPlaceholder());
    EXPECT_EQ(shown.Node(), node);
    EXPECT_EQ(shown.OwnWidth(), 30);
    EXPECT_EQ(shown.Graphic()->image.pixel(5, 5), qRgb(0, 128, 0));
    // A name typed makes a node of that name.
    TDocumentPictureItem& named = AddPicture(doc, user, kiv::test::PngBytes(Picture(4, 4, qRgb(1, 2, 3))));
    user.window->picker->typed = "  Схема  ";
    named.StoreToNode();
    ASSERT_TRUE(user.Tree().GetNodeInfo(named.Node(), info, 0));
    EXPECT_EQ(info.Text, "Схема");
}

TEST_F(PictureNodeKva, ARefusedNewNodeReachesTheCallerAndThePictureKeepsItsBytes) {
    TClient user("user", kva::test::kUserPassword);
    TDocumentText doc(user.kernel.Get());
    const std::vector<uint8_t> png = kiv::test::PngBytes(Picture(8, 8, qRgb(9, 9, 9)));
    TDocumentPictureItem& picture = AddPicture(doc, user, png);
    user.window->picker->chosen = kDirectories;
    EXPECT_THROW(picture.StoreToNode(), std::exception);
    EXPECT_EQ(picture.Node(), 0);
    EXPECT_EQ(Record(doc)[5], png);
}

TEST_F(PictureNodeKva, ARefusedContentLeavesThePictureItsBytesAndItsOldNode) {
    TClient admin("admin", kva::test::kAdminPassword);
    const std::vector<uint8_t> old = kiv::test::PngBytes(Picture(6, 6, qRgb(200, 0, 0)));
    const double theirs = admin.PictureNode(kDirectories, "Чужой рисунок", old);
    TClient user("user", kva::test::kUserPassword);
    kiv::TKivNodeInfo info;
    ASSERT_TRUE(user.Tree().GetNodeInfo(theirs, info, 0));  // the user sees it
    TDocumentText doc(user.kernel.Get());
    const std::vector<uint8_t> mine = kiv::test::PngBytes(Picture(8, 4, qRgb(0, 0, 200)));
    TDocumentPictureItem& picture = AddPicture(doc, user, mine);
    user.window->picker->chosen = theirs;
    try {
        picture.StoreToNode();
        ADD_FAILURE() << "the write must be refused";
    } catch (const kiv::DetailedException& e) {
        // The server's refusal, and which node the picture did not go into.
        const std::string whole = e.Message() + "\n" + e.ExtraText() + "\n" + e.Detailing();
        EXPECT_NE(whole.find("Недостаточно прав"), std::string::npos) << whole;
        EXPECT_NE(whole.find("Изображение не записано в узел \"Чужой рисунок\""), std::string::npos) << whole;
    }
    EXPECT_EQ(picture.Node(), 0);
    EXPECT_EQ(admin.Content(theirs), old);
    // A save of the document still holds the image.
    TDocumentText again(user.kernel.Get());
    again.LoadRawData(Saved(doc), TDocumentCodePage::UTF8, false);
    EXPECT_EQ(PictureOf(again).Node(), 0);
    EXPECT_EQ(Record(again)[5], mine);
}

TEST_F(PictureNodeKva, ANodeWhoseContentChangedShowsTheNewImageAfterReload) {
    TClient admin("admin", kva::test::kAdminPassword);
    const double node = admin.PictureNode(kProjects, "Меняется", kiv::test::PngBytes(Picture(10, 10, qRgb(0, 0, 0))));
    TClient user("user", kva::test::kUserPassword);
    TDocumentText doc(user.kernel.Get());
    auto item = std::make_unique<TDocumentPictureItem>(doc.Items());
    item->Init(user.kernel.Get(), &doc);
    item->SetNode(node);
    doc.Items().AddItem(std::move(item));
    ASSERT_EQ(PictureOf(doc).OwnWidth(), 10);
    const std::vector<uint8_t> saved = Saved(doc);
    admin.Write(node, kiv::test::PngBytes(Picture(12, 6, qRgb(255, 255, 255))));
    doc.LoadRawData(saved, TDocumentCodePage::UTF8, false);
    TDocumentPictureItem& reloaded = PictureOf(doc);
    EXPECT_EQ(reloaded.OwnWidth(), 12);
    EXPECT_EQ(reloaded.Graphic()->image.pixel(1, 1), qRgb(255, 255, 255));
    // The stored sizes stay the shown ones.
    EXPECT_EQ(reloaded.IWidth(), 10);
}

}  // namespace
}  // namespace pagora::test
