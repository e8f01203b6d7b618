#include "rtl/gui/FindInObj.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "../../QtTestApp.h"
#include "rtl/intf/design_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

// Properties in alphabetical order: Amount, Big, Caption, Count, Hidden, Note, Ratio.
class TSearched : public TComponentWithInterface {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER count)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(qint64 Big MEMBER big)
    Q_PROPERTY(double Amount MEMBER amount)
    Q_PROPERTY(QString Note MEMBER note)
    Q_PROPERTY(int Hidden MEMBER hidden)
public:
    int count = 12;
    double ratio = 12;
    QString caption = "Заказ 112";
    qint64 big = 5000000000;
    double amount = 1.5;
    QString note = "ЗАКАЗ продан";
    int hidden = 77;
};

// The same object, with "Hidden" and "Note" hidden from the inspector.
class TInspected : public TSearched, public IInspectable {
    Q_OBJECT
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IInspectable::IID) {
            *out = static_cast<IInspectable*>(this);
            AddRef();
            return S_OK;
        }
        return TSearched::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TSearched::AddRef(); }
    uint32_t Release() noexcept override { return TSearched::Release(); }
    std::string GetObjectName() override { return "inspected"; }
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string& name, TPropOptions& options) override {
        if (name == "Hidden" || name == "Note") options.flags |= 1;
        options.flags |= 4;  // other flags do not hide
    }
    QObject* GetPropObject(const std::string&) override { return nullptr; }
};

namespace {

// Every match in turn from the start.
std::vector<std::string> AllMatches(QObject* obj, const std::string& text) {
    std::vector<std::string> out;
    int32_t index = 0;
    for (;;) {
        const int32_t before = index;
        const std::string name = FindObjectProp(obj, text, index);
        if (name.empty()) {
            EXPECT_EQ(index, before) << "no match leaves the position";
            return out;
        }
        out.push_back(name);
        index += 1;
    }
}

TEST(FindInObj, MatchesByTheKindTheTextFits) {
    kiv::testing::App();
    QLocale::setDefault(QLocale::c());
    TSearched plain;
    TInspected inspected;
    const struct {
        const char* text;
        QObject* obj;
        std::vector<std::string> matches;
    } cases[] = {
        {"12", &plain, {"Caption", "Count", "Ratio"}},
        {"1.5", &plain, {"Amount"}},
        {"5000000000", &plain, {"Big"}},
        {"77", &plain, {"Hidden"}},
        {"+12", &plain, {"Count", "Ratio"}},
        {"заказ", &plain, {"Caption", "Note"}},
        {"77", &inspected, {}},
        {"заказ", &inspected, {"Caption"}},
        {"нет такого", &plain, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllMatches(c.obj, c.text), c.matches);
    }
    // The position counts in the alphabetical list.
    int32_t index = 3;
    EXPECT_EQ(FindObjectProp(&plain, "12", index), "Count");
    EXPECT_EQ(index, 3);
    index = 4;
    EXPECT_EQ(FindObjectProp(&plain, "12", index), "Ratio");
    EXPECT_EQ(index, 6);

    // Under a locale with a comma, "1,5" is the number and "1.5" only a text.
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(AllMatches(&plain, "1,5"), std::vector<std::string>{"Amount"});
    EXPECT_TRUE(AllMatches(&plain, "1.5").empty());
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace kiv

#include "FindInObjTest.moc"
