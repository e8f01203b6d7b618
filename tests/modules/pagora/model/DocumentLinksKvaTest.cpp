// Hyperlinks read with the real metadata tree of a kva: a link's node is read from the tree, and a
// link whose node is gone still loads, with the text it was stored with.
#include <gtest/gtest.h>

#include "../../../QtTestApp.h"
#include "../../../kiv/KvaSession.h"
#include "DocumentBuilder.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/TreeModule.h"

namespace pagora::test {

namespace {

// The demo database's form "orders" in "Проекты", and an id kva has no node of.
constexpr double kOrdersForm = 102;
constexpr double kGoneNode = 987654;

class DocumentLinksKva : public kiv::test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        kiv::testing::App();
        KvaSuite::SetUpTestSuite();
    }
    void SetUp() override {
        kiv::RegisterMetatreeModule();
        session = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(session);
        kernel = kiv::ComPtr<kiv::TKivoraKernel>(new kiv::TKivoraKernel);
        kiv::TLoginData login;
        login.AgentName = "demo";
        login.UserName = "user";
        kernel->InitializeKernel(session, login, kiv::SessionType_Net);
    }
    void TearDown() override {
        if (kernel) kernel->FinalizeKernel();
    }

    kiv::ComPtr<kiv::IKivoraSession> session;
    kiv::ComPtr<kiv::TKivoraKernel> kernel;
};

void PutLink(kiv::TTaggedWriter& body, double node, const std::string& text) {
    kiv::TMemoryTaggedWriter record;
    record.PutDouble(151, node);
    record.PutInt(5, 1);
    record.PutString(4, text);
    record.PutInt(8, 0);
    record.PutEmpty(7);
    record.PutInt(6, 0);
    body.PutEmpty(4);
    body.PutStream(record);
}

}  // namespace

TEST_F(DocumentLinksKva, ALinkToAGoneNodeLoadsWithItsStoredText) {
    kiv::TMemoryTaggedWriter body;
    PutLink(body, kOrdersForm, "Заказы");
    PutLink(body, kGoneNode, "Старая ссылка");
    kiv::TMemoryTaggedWriter doc;
    doc.PutKivoraMTDSignature();
    doc.PutEmpty(1);
    doc.PutStream(body);
    const std::vector<uint8_t> bytes = doc.ToByteArray();

    TDocumentText document(kernel.Get());
    document.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    ASSERT_EQ(document.Items().ItemCount(), 2u);
    const struct {
        double node;
        int32_t type;
        const char* text;
    } expected[] = {{kOrdersForm, 11, "Заказы"}, {kGoneNode, 0, "Старая ссылка"}};
    for (size_t i = 0; i < 2; ++i) {
        auto& item = dynamic_cast<TDocumentTextItem&>(document.Items().Item(i));
        auto* link = dynamic_cast<TDocumentHyperLinkItem*>(item.AttachedItem());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->HelpNode(), expected[i].node);
        EXPECT_EQ(link->Target().NodeTypeID, expected[i].type) << "the tree read the node's record";
        EXPECT_EQ(item.Text(), expected[i].text);
    }
    // Saved again, the gone node's link still names it.
    EXPECT_EQ(Hex(Saved(document)).find(Hex(bytes).substr(0, 6)), 0u);
    TDocumentText again(kernel.Get());
    again.LoadRawData(Saved(document), TDocumentCodePage::UTF8, true);
    EXPECT_EQ(Hex(Saved(again)), Hex(Saved(document)));
    EXPECT_EQ(dynamic_cast<TDocumentHyperLinkItem*>(
                  dynamic_cast<TDocumentTextItem&>(again.Items().Item(1)).AttachedItem())
                  ->HelpNode(),
              kGoneNode);
}

}  // namespace pagora::test
