/*
 * Checks the objects an inspector edits in place of the items of a text document.
 * MakeInspectedTextItem picks the object by the kind of item, and its "Item" property leads on to
 * a further object for the link the item carries. Writes go through these objects into the item or
 * the link, so the tests change a value on one side and read it on the other. The objects do not
 * keep the item alive: once the document is reloaded they answer with empty values and ignore
 * writes.
 */
#include "modules/pagora/inspect/dd_text_inspected.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "modules/pagora/inspect/dd_oi_cell.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {

namespace {

class InspectedTextItems : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }

    // Declared before the document, which is built with it, so the kernel is also released after
    // the document is destroyed.
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText doc{kernel.Get()};

    // The list takes ownership of the item, and the reference returned is good only while the item
    // stays in the list.
    TDocumentTextItem& AddLinked(IDocumentItem* link) {
        auto item = std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), link);
        item->SetText("ссылка");
        return static_cast<TDocumentTextItem&>(doc.Items().AddItem(std::move(item)));
    }
};

}  // namespace

TEST_F(InspectedTextItems, AHyperlinkIsEditedThroughTheObjectOfItsTextItem) {
    kiv::ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
    TDocumentTextItem& item = AddLinked(link.Get());
    auto inspected = MakeInspectedTextItem(item);
    ASSERT_NE(dynamic_cast<TInspectedTextItem*>(inspected.get()), nullptr);
    EXPECT_EQ(inspected->GetObjectName(), "Текст");
    // Any object serves as the document here, as only its identity is compared.
    QObject document;
    EXPECT_TRUE(inspected->setProperty("Document", QVariant::fromValue<QObject*>(&document)));
    EXPECT_EQ(item.DDocument(), &document);
    EXPECT_NE(inspected->property("Cell").value<QObject*>(), nullptr);

    auto* linkObject = dynamic_cast<TInspectedHyperLink*>(inspected->property("Item").value<QObject*>());
    ASSERT_NE(linkObject, nullptr);
    EXPECT_EQ(linkObject->GetObjectName(), "Ссылка");
    // The document given to the text item's object is also the owner of the link's object, which
    // is why it is set before the link is asked for.
    EXPECT_EQ(linkObject->GetOwner(), &document);
    linkObject->SetAnchor({5});
    EXPECT_EQ(link->Anchor(), 5);
    EXPECT_TRUE(linkObject->setProperty("ExtLink", QString("https://example.org")));
    // A link with an outside address has no node: both the link and its object report -1.
    EXPECT_EQ(link->HelpNode(), -1);
    EXPECT_EQ(linkObject->GetHelpNode().value, -1);
    // The link's own options: HelpNode hidden behind an outside address, "_" always.
    for (const auto& [prop, hidden] : {std::pair{"HelpNode", true}, {"_", true}, {"ExtLink", false}}) {
        kiv::TPropOptions options;
        linkObject->GetPropOptions(prop, options);
        // Only the hidden bit is compared, so further options on a property do not disturb the
        // check.
        EXPECT_EQ((options.flags & kPropHidden) != 0, hidden) << prop;
    }
    kiv::TTranslationArray names;
    linkObject->GetTranslations(names);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[3].translation, "Адрес");
}

TEST_F(InspectedTextItems, TheObjectsLetGoWhenTheDocumentIsReloaded) {
    // The test keeps its own reference, so the link survives the reload and can be examined
    // afterwards.
    kiv::ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
    auto inspected = MakeInspectedTextItem(AddLinked(link.Get()));
    auto* linkObject = dynamic_cast<TInspectedHyperLink*>(inspected->property("Item").value<QObject*>());
    ASSERT_NE(linkObject, nullptr);
    kiv::TStandInObjectInspector inspector(nullptr);
    inspector.SetObjects({linkObject});
    ASSERT_NE(inspector.Row("Anchor"), nullptr);
    // Loading empty data drops the items, and with them the text item behind the inspected
    // objects.
    doc.LoadRawData({}, TDocumentCodePage::UTF8, false);
    // The rows are checked after an update, which is when the inspector asks the object again and
    // finds nothing to list.
    inspector.UpdateValues();
    EXPECT_EQ(inspector.Row("Anchor"), nullptr);
    EXPECT_EQ(linkObject->GetObjectName(), "");
    EXPECT_EQ(linkObject->GetExtLink(), "");
    linkObject->SetExtLink("https://example.org");  // nothing to change
    EXPECT_EQ(link->ExtLink(), "");
    // The text item's object has let go as well, so it no longer offers a cell.
    EXPECT_EQ(inspected->property("Cell").value<QObject*>(), nullptr);
    // The inspector is emptied while the link's object still exists, as it was given a plain
    // pointer to it.
    inspector.SetObjects({});
}

TEST_F(InspectedTextItems, AParameterShowsItsFieldAndASchemeLinkItsName) {
    auto& param = static_cast<TDocumentTextParamItem&>(
        doc.Items().AddItem(std::make_unique<TDocumentTextParamItem>(&doc.Items())));
    auto inspected = MakeInspectedTextItem(param);
    ASSERT_NE(dynamic_cast<TInspectedTextParam*>(inspected.get()), nullptr);
    EXPECT_EQ(inspected->GetObjectName(), "Параметр в документе");
    static_cast<TInspectedTextParam*>(inspected.get())->SetDataField({4});
    EXPECT_EQ(param.DataField(), 4);
    // Choosing a field reaches the item, and the text it displays remains the placeholder.
    EXPECT_EQ(param.Text(), "<Параметр>");
    kiv::TPropOptions source;
    inspected->GetPropOptions("DataSource", source);
    EXPECT_EQ(source.flags & kPropHidden, kPropHidden);

    kiv::ComPtr<TDocumentSchemeHyperLinkItem> scheme(new TDocumentSchemeHyperLinkItem(kernel.Get()));
    // The item is an ordinary linked text; the kind of its link alone decides which object "Item"
    // returns.
    auto text = MakeInspectedTextItem(AddLinked(scheme.Get()));
    auto* schemeObject = dynamic_cast<TInspectedSchemeLink*>(text->property("Item").value<QObject*>());
    ASSERT_NE(schemeObject, nullptr);
    EXPECT_EQ(schemeObject->GetObjectName(), "Ссылка на схему");
    // A plain text carries no link; a tab is no text item.
    auto& plain = doc.Items().AddItem(std::make_unique<TDocumentTextItem>(&doc.Items()));
    EXPECT_EQ(MakeInspectedTextItem(plain)->property("Item").value<QObject*>(), nullptr);
    auto& tab = doc.Items().AddItem(std::make_unique<rt::TRVTabItemInfo>());
    // An item that is not text gets no object at all, so a caller has to expect null.
    EXPECT_EQ(MakeInspectedTextItem(tab), nullptr);
}

}  // namespace pagora::test
