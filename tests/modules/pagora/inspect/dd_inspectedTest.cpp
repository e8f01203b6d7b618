#include "modules/pagora/inspect/dd_inspected.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "../../../QtTestApp.h"
#include "modules/pagora/inspect/dd_oi_cell.h"
#include "modules/pagora/rt/RVData.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {

namespace {

// A model item that answers IInspectable, as the document's items do.
class TNamedItem : public rt::TRVTextItemInfo, public kiv::IInspectable {
public:
    // These three methods are inherited by way of IInspectable too; sending them to
    // TCustomRVItemInfo keeps one reference count whichever interface the caller holds.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TCustomRVItemInfo::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TCustomRVItemInfo::AddRef(); }
    uint32_t Release() noexcept override { return TCustomRVItemInfo::Release(); }

    std::string GetObjectName() override { return "Образец"; }
    void GetTranslations(kiv::TTranslationArray& translations) override { translations.push_back({"Caption", "Надпись"}); }
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override {
        if (propName == "Secret") options.flags |= kPropHidden;
    }
    QObject* GetPropObject(const std::string&) override { return nullptr; }

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override {
        // The result leaves as void*, so the cast to IInspectable is made here: with two bases its
        // address can differ from that of the item.
        if (iid == kiv::IInspectable::IID) return static_cast<kiv::IInspectable*>(this);
        return TCustomRVItemInfo::GetInterface(iid);
    }
};

// A kind's object: its properties read and write the item through Item().
class TInspectedNamed : public TInspectedItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(QString Secret READ GetCaption)
public:
    using TInspectedItem::TInspectedItem;
    QString GetCaption() const {
        // Item() is asked anew on each call and its pointer is not stored, because it turns null
        // when the document frees the item.
        auto* item = Item();
        return item ? QString::fromStdString(item->Text()) : QString();
    }
    void SetCaption(const QString& value) {
        if (auto* item = Item()) item->SetText(value.toStdString());
    }
};

class InspectedItem : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }

    rt::TCustomRVData list{nullptr};

    // The list takes ownership, so the returned reference is good only until list.Clear().
    TNamedItem& AddNamed(std::string text) {
        auto item = std::make_unique<TNamedItem>();
        item->SetText(std::move(text));
        return static_cast<TNamedItem&>(list.AddItem(std::move(item)));
    }
};

}  // namespace

TEST_F(InspectedItem, ForwardsTheItemsOwnAnswersWhileTheItemLives) {
    TNamedItem& item = AddNamed("первый");
    TInspectedNamed inspected(item);
    EXPECT_EQ(inspected.Item(), &item);
    EXPECT_EQ(inspected.ItemAs<TNamedItem>(), &item);
    EXPECT_EQ(inspected.ItemAs<rt::TRVTabItemInfo>(), nullptr);
    EXPECT_EQ(inspected.GetObjectName(), "Образец");
    kiv::TTranslationArray translations;
    inspected.GetTranslations(translations);
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0].translation, "Надпись");
    kiv::TPropOptions secret, caption;
    inspected.GetPropOptions("Secret", secret);
    inspected.GetPropOptions("Caption", caption);
    EXPECT_EQ(secret.flags, kPropHidden);
    EXPECT_EQ(caption.flags, 0u);
    EXPECT_TRUE(inspected.setProperty("Caption", QString("второй")));
    EXPECT_EQ(item.Text(), "второй");
    // The proxy of the item's cell is the object's own.
    ASSERT_NE(inspected.CellProxy(), nullptr);
    EXPECT_EQ(inspected.CellProxy()->parent(), &inspected);
    // The asked interface was handed back: the item holds no reference of the object's.
    EXPECT_EQ(item.RefCount(), 0u);
}

TEST_F(InspectedItem, LetsGoOfTheItemOnceTheItemLeavesItsDocument) {
    TInspectedNamed inspected(AddNamed("первый"));
    list.Clear();  // the document reloaded: every item freed
    EXPECT_EQ(inspected.Item(), nullptr);
    EXPECT_EQ(inspected.ItemAs<TNamedItem>(), nullptr);
    EXPECT_EQ(inspected.GetObjectName(), "");
    kiv::TTranslationArray translations;
    inspected.GetTranslations(translations);
    EXPECT_TRUE(translations.empty());
    kiv::TPropOptions caption;
    inspected.GetPropOptions("Caption", caption);
    // Hidden here by the object itself: the living item hides Secret and not Caption.
    EXPECT_EQ(caption.flags & kPropHidden, kPropHidden);
    EXPECT_EQ(inspected.property("Caption").toString(), QString());
    // True tells that the property exists and can be written; SetCaption() drops the value, as
    // there is no item.
    EXPECT_TRUE(inspected.setProperty("Caption", QString("никуда")));
}

TEST_F(InspectedItem, AnItemThatAnswersNoInspectableKeepsTheDefaults) {
    // This item lives but has no IInspectable, so the answers are empty yet nothing is hidden;
    // hiding is for an item that is gone.
    auto& plain = list.AddItem(std::make_unique<rt::TRVTextItemInfo>());
    TInspectedItem inspected(plain);
    EXPECT_EQ(inspected.GetObjectName(), "");
    kiv::TPropOptions options;
    inspected.GetPropOptions("Anything", options);
    EXPECT_EQ(options.flags, 0u);
    EXPECT_EQ(inspected.GetPropObject("Anything"), nullptr);
}

TEST_F(InspectedItem, AnInspectorShowingTheObjectHidesItsRowsOnceTheItemIsGone) {
    TInspectedNamed inspected(AddNamed("первый"));
    kiv::TStandInObjectInspector inspector(nullptr);
    inspector.SetObjects({&inspected});
    ASSERT_NE(inspector.Row("Caption"), nullptr);
    // Rows are looked up by property name, while column 0 shows the translation.
    EXPECT_EQ(inspector.Row("Caption")->text(0), QString("Надпись"));
    EXPECT_EQ(inspector.Row("Secret"), nullptr);
    list.Clear();
    inspector.UpdateValues();
    EXPECT_EQ(inspector.Row("Caption"), nullptr);
    inspector.SetObjects({});
}

}  // namespace pagora::test

#include "dd_inspectedTest.moc"
