// The inspector's objects of pictures and signatures: their published properties read and write
// the items, their answers are the items', and they let go of an item that leaves its document.
#include "modules/pagora/inspect/dd_items_inspected.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/ImageBytes.h"
#include "modules/pagora/inspect/dd_oi_cell.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace pagora::test {
namespace {

class InspectedGraphics : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }

    TDocumentPictureItem& AddPicture(int w, int h) {
        auto item = std::make_unique<TDocumentPictureItem>(doc.Items());
        item->Init(kernel.Get(), &doc);
        // A square of the longer side is cropped to w by h: for 200 by 100, a square of 200 loses
        // its lower half.
        item->LoadFromBytes(kiv::test::PngBytes(kiv::test::Square(std::max(w, h), qRgb(1, 2, 3)).copy(0, 0, w, h)));
        return static_cast<TDocumentPictureItem&>(doc.Items().AddItem(std::move(item)));
    }

    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    // Built from kernel.Get(), so kernel has to be declared first; it is then also released after
    // the document.
    TDocumentText doc{kernel.Get()};
};

TEST_F(InspectedGraphics, APicturesPropertiesAreItsSizesNodeAndProportions) {
    TDocumentPictureItem& picture = AddPicture(200, 100);
    auto object = MakeInspectedGraphicItem(picture);
    ASSERT_TRUE(dynamic_cast<TInspectedPicture*>(object.get()));
    EXPECT_EQ(object->property("IWidth").toInt(), 200);
    // ResetSize reads true while the picture has its own size, here 200 by 100, and false once
    // that is changed.
    EXPECT_TRUE(object->property("ResetSize").toBool());
    EXPECT_TRUE(object->property("SaveProp").toBool());
    EXPECT_EQ(object->property("ImageFormat").toInt(), TInspectedPicture::ifRaster);
    // SaveProp is on, so halving the width from 200 to 100 takes the height from 100 to 50.
    ASSERT_TRUE(object->setProperty("IWidth", 100));
    EXPECT_EQ(picture.IHeight(), 50);  // proportions kept
    EXPECT_FALSE(object->property("ResetSize").toBool());
    // 50 pixels come to about 13.17 mm.
    EXPECT_NEAR(object->property("MMHeight").toDouble(), 50 * 212.0 / 805.0, 1e-9);
    // Writing the value shown keeps it.
    ASSERT_TRUE(object->setProperty("SaveProp", true));
    EXPECT_TRUE(picture.SaveProp());
    // With SaveProp off, a new width leaves the height at 50.
    ASSERT_TRUE(object->setProperty("SaveProp", false));
    ASSERT_TRUE(object->setProperty("MMWidth", 10.0));
    EXPECT_EQ(picture.IWidth(), MillimetresToPixels(10.0));
    EXPECT_EQ(picture.IHeight(), 50);
    ASSERT_TRUE(object->setProperty("ResetSize", false));  // any value restores the own size
    EXPECT_EQ(picture.IWidth(), 200);
    EXPECT_EQ(picture.IHeight(), 100);
    QObject document;
    ASSERT_TRUE(object->setProperty("Document", QVariant::fromValue<QObject*>(&document)));
    EXPECT_EQ(picture.DDocument(), &document);
    EXPECT_EQ(object->property("Cell").value<QObject*>(), static_cast<QObject*>(object->CellProxy()));
    // The inspector's answers are the picture's, and so is the node picker's filter.
    EXPECT_EQ(object->GetObjectName(), "Рисунок");
    void* found = nullptr;
    // The reference comes back as void* and must be cast to the very interface asked for. Attach()
    // takes over that reference without adding one, and reflection, declared after object, is
    // released before it.
    ASSERT_EQ(object->QueryInterface(kiv::IMetatreeNodePropertyReflection::IID, &found), kiv::S_OK);
    auto reflection = kiv::ComPtr<kiv::IMetatreeNodePropertyReflection>::Attach(
        static_cast<kiv::IMetatreeNodePropertyReflection*>(found));
    std::vector<int32_t> filter;
    reflection->GetNodeTypeFilter("Node", filter);
    EXPECT_EQ(filter, (std::vector<int32_t>{kiv::nodetype::kPicture}));
}

TEST_F(InspectedGraphics, ObjectsLetGoOfItemsThatLeftTheDocument) {
    TDocumentPictureItem& picture = AddPicture(20, 10);
    auto pictureObject = MakeInspectedGraphicItem(picture);
    auto sign = std::make_unique<TDocumentSignItem>(doc.Items());
    sign->Init(kernel.Get(), &doc);
    sign->SetImageID(4);
    // The document takes over the sign here, so from now on the item is reached through the
    // document or through signObject.
    auto signObject = MakeInspectedGraphicItem(doc.Items().AddItem(std::move(sign)));
    ASSERT_TRUE(dynamic_cast<TInspectedSign*>(signObject.get()));
    EXPECT_EQ(signObject->GetObjectName(), "Иконка");
    EXPECT_EQ(signObject->property("ImageID").value<kiv::TDesignStdImageIndex>().value, 4);
    kiv::TPropOptions size;
    signObject->GetPropOptions("ImageSize", size);
    EXPECT_EQ(size.flags & kPropHidden, kPropHidden);
    // Hidden from the inspector does not mean read-only: the write still reaches the item.
    ASSERT_TRUE(signObject->setProperty("ImageSize", static_cast<int>(kiv::size32x32)));
    int32_t side = 0;
    // The picture was added first, so the sign is item 1.
    dynamic_cast<TDocumentSignItem&>(doc.Items().Item(1)).GetExtraIntProperty(rt::rvepImageWidth, side);
    EXPECT_EQ(side, 32);
    // This frees both items, so the reference picture is no longer valid; the checks below go
    // through the two objects alone.
    doc.Items().Clear();
    for (auto* object : {pictureObject.get(), signObject.get()}) {
        EXPECT_EQ(object->GetObjectName(), "");
        kiv::TPropOptions options;
        object->GetPropOptions("Document", options);
        EXPECT_EQ(options.flags & kPropHidden, kPropHidden);
        EXPECT_EQ(object->property("Cell").value<QObject*>(), nullptr);
    }
    EXPECT_EQ(pictureObject->property("IWidth").toInt(), 0);
    EXPECT_TRUE(pictureObject->setProperty("IWidth", 5));  // nothing to write into, nothing read
    // The filter starts with a value so that a call which cleared or extended it would be seen;
    // without an item it is left untouched.
    std::vector<int32_t> filter{3};
    static_cast<TInspectedPicture*>(pictureObject.get())->GetNodeTypeFilter("Node", filter);
    EXPECT_EQ(filter, (std::vector<int32_t>{3}));
    // An item that is neither picture nor sign, here a text item, gets no object. The temporary
    // lives until the end of the full expression, long enough for the call.
    EXPECT_EQ(MakeInspectedGraphicItem(*std::make_unique<rt::TRVTextItemInfo>()), nullptr);
}

}  // namespace
}  // namespace pagora::test
