#include "rtl/tools/objects/ZvTypInfo.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "rtl/intf/InterfaceDecl.h"

namespace kiv {
namespace {

class TTarget : public QObject {
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alClient };
    Q_ENUM(TAlign)
    enum TAnchor { akLeft = 1, akTop = 2, akRight = 4 };
    Q_DECLARE_FLAGS(TAnchors, TAnchor)
    Q_FLAG(TAnchors)

    Q_PROPERTY(bool Visible MEMBER visible)
    Q_PROPERTY(char Letter MEMBER letter)
    Q_PROPERTY(int Width MEMBER width)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QByteArray Raw MEMBER raw)
    Q_PROPERTY(TAlign Align MEMBER align)
    Q_PROPERTY(TAnchors Anchors READ getAnchors WRITE setAnchors)
    Q_PROPERTY(QObject* Link MEMBER link)
    Q_PROPERTY(TTarget* Buddy MEMBER buddy)
    Q_PROPERTY(kiv::IUnknown* Service MEMBER service)
    Q_PROPERTY(qint64 Big MEMBER big)
    Q_PROPERTY(QVariant Value MEMBER value)
    Q_PROPERTY(QStringList Lines MEMBER lines)
    Q_PROPERTY(int ReadOnly READ readOnly)

    int readOnly() const { return 7; }
    TAnchors getAnchors() const { return anchors; }
    void setAnchors(TAnchors value) { anchors = value; }

    bool visible = true;
    char letter = 'x';
    int width = 10;
    double ratio = 0.5;
    QString caption = "Заголовок";
    QByteArray raw = "raw";
    TAlign align = alTop;
    TAnchors anchors = TAnchors(akLeft | akRight);
    QObject* link = nullptr;
    TTarget* buddy = nullptr;
    IUnknown* service = nullptr;
    qint64 big = 1LL << 40;
    QVariant value = 3;
    QStringList lines = {"a", "b"};
};

class TUnknownStub final : public IUnknown {
public:
    HRESULT QueryInterface(const GUID&, void**) noexcept override { return E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
};

class ZvTypInfoTest : public ::testing::Test {
protected:
    TTarget target;
    TPropInfo Info(const char* name) { return FindPropInfo(&target, name); }
};

TEST_F(ZvTypInfoTest, EachPropertyHasTheKindOfItsMetaType) {
    const std::pair<const char*, TTypeKind> cases[] = {
        {"Visible", tkEnumeration}, {"Letter", tkChar},    {"Width", tkInteger},      {"Ratio", tkFloat},
        {"Caption", tkUString},     {"Raw", tkLString},    {"Align", tkEnumeration},  {"Anchors", tkSet},
        {"Link", tkClass},          {"Buddy", tkClass},    {"Service", tkInterface},  {"Big", tkInt64},
        {"Value", tkVariant},       {"Lines", tkDynArray}, {"objectName", tkUString},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(TypeKindName(PropType(&target, name)), TypeKindName(kind)) << name;
    EXPECT_TRUE(OrdTypeKinds.Contains(tkSet));
    EXPECT_FALSE(OrdTypeKinds.Contains(tkChar));
    EXPECT_TRUE(StrTypeKinds.Contains(tkUString));
    EXPECT_FALSE(StrTypeKinds.Contains(tkVariant));
}

TEST_F(ZvTypInfoTest, AMissingPropertyIsAPropertyErrorInEveryNameForm) {
    const std::function<void()> calls[] = {
        [&] { FindPropInfo(&target, "Nothing"); },    [&] { GetFloatProp(&target, "Nothing"); },
        [&] { SetStrProp(&target, "Nothing", "x"); }, [&] { GetOrdProp(&target, "Nothing"); },
        [&] { GetInt64Prop(&target, "Nothing"); },    [&] { IsPropZero(&target, "Nothing"); },
        [&] { PropType(&target, "Nothing"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EPropertyError& e) {
            EXPECT_STREQ(e.what(), "Property Nothing does not exist");
        }
    }
    EXPECT_TRUE(GetPropInfo(&target, "Nothing").IsNil());
    EXPECT_FALSE(IsPublishedProp(&target, "Nothing"));
    EXPECT_TRUE(IsPublishedProp(&target, "Width"));
    EXPECT_TRUE(GetPropInfo(&target, "Width", {tkFloat}).IsNil());
    EXPECT_FALSE(GetPropInfo(&target, "Width", OrdTypeKinds).IsNil());
}

// Each typed accessor on a property of a kind it does not take: the assertion names the kind and
// the property keeps its value.
TEST_F(ZvTypInfoTest, AWrongKindFailsWithTheKindsNameAndTouchesNothing) {
    struct Case {
        const char* prop;
        std::function<void(const TPropInfo&)> access;
        const char* kind;
    };
    const Case cases[] = {
        {"Letter", [&](const TPropInfo& i) { GetOrdProp(&target, i); }, "tkChar"},
        {"Caption", [&](const TPropInfo& i) { SetOrdProp(&target, i, 1); }, "tkUString"},
        {"Width", [&](const TPropInfo& i) { SetFloatProp(&target, i, 2.5); }, "tkInteger"},
        {"Ratio", [&](const TPropInfo& i) { GetObjectProp(&target, i); }, "tkFloat"},
        {"Link", [&](const TPropInfo& i) { GetInterfaceProp(&target, i); }, "tkClass"},
        {"Big", [&](const TPropInfo& i) { SetEnumProp(&target, i, "alTop"); }, "tkInt64"},
        {"Width", [&](const TPropInfo&) { SetInt64Prop(&target, "Width", 5); }, "tkInteger"},
        {"Lines", [&](const TPropInfo& i) { GetVariantProp(&target, i); }, "tkDynArray"},
        {"Value", [&](const TPropInfo&) { GetDynArrayProp(&target, "Value"); }, "tkVariant"},
        {"Caption", [&](const TPropInfo& i) { GetSetProp(&target, i); }, "tkUString"},
        {"Caption", [&](const TPropInfo&) { IsPropZero(&target, "Caption"); }, "unsupported tkUString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        const QVariant before = target.property(c.prop);
        try {
            c.access(Info(c.prop));
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(e.what()).find(" (")), c.kind);
            EXPECT_NE(std::string(e.what()).find("ZvTypInfo.cpp"), std::string::npos);
        }
        EXPECT_EQ(target.property(c.prop), before);
    }
}

TEST_F(ZvTypInfoTest, AccessorsReadAndWriteTheirKinds) {
    EXPECT_EQ(GetOrdProp(&target, "Visible"), 1);  // a Boolean is an enumeration
    SetOrdProp(&target, Info("Visible"), 0);
    EXPECT_FALSE(target.visible);
    EXPECT_EQ(GetOrdProp(&target, "Width"), 10);
    SetOrdProp(&target, "Width", 20);
    EXPECT_EQ(target.width, 20);
    EXPECT_DOUBLE_EQ(GetFloatProp(&target, "Ratio"), 0.5);
    SetFloatProp(&target, "Ratio", 1.25);
    EXPECT_DOUBLE_EQ(target.ratio, 1.25);
    EXPECT_EQ(GetStrProp(&target, "Caption"), "Заголовок");
    SetStrProp(&target, "Caption", "Новый");
    EXPECT_EQ(target.caption, "Новый");
    EXPECT_EQ(GetStrProp(&target, "Width"), "20");  // no kind test
    EXPECT_EQ(GetAnsiStrProp(&target, Info("Raw")), "raw");
    EXPECT_EQ(GetInt64Prop(&target, "Big"), 1LL << 40);
    SetInt64Prop(&target, "Big", -(1LL << 41));
    EXPECT_EQ(target.big, -(1LL << 41));
    EXPECT_EQ(GetVariantProp(&target, Info("Value")), QVariant(3));
    SetVariantProp(&target, Info("Value"), QString("v"));
    EXPECT_EQ(target.value, QVariant(QString("v")));
    EXPECT_EQ(GetDynArrayProp(&target, "Lines"), (QVariantList{"a", "b"}));
    SetDynArrayProp(&target, "Lines", {"c"});
    EXPECT_EQ(target.lines, QStringList{"c"});
    TUnknownStub service;
    EXPECT_TRUE(IsPropZero(&target, "Service"));
    SetInterfaceProp(&target, "Service", &service);
    EXPECT_EQ(GetInterfaceProp(&target, "Service"), &service);
    EXPECT_FALSE(IsPropZero(&target, "Service"));
    EXPECT_THROW(SetOrdProp(&target, "ReadOnly", 1), EPropertyError);
    EXPECT_EQ(GetOrdProp(&target, "ReadOnly"), 7);
}

KIV_DISTINCT_TYPE(TFieldNumber, int32_t);
KIV_DISTINCT_TYPE(TNodeNumber, double);
KIV_DISTINCT_TYPE(TUnregisteredNumber, int32_t);

// Properties of distinct types that an editor of their own edits.
class TDistinctTarget : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::TFieldNumber Field MEMBER field)
    Q_PROPERTY(kiv::TNodeNumber Node MEMBER node)
    Q_PROPERTY(kiv::TUnregisteredNumber Other MEMBER other)
public:
    TFieldNumber field{5};
    TNodeNumber node{12.5};
    TUnregisteredNumber other{1};
};

// A registered distinct type is read and written as its base; one not registered stays unknown.
TEST(ZvTypInfoDistinct, RegisteredDistinctTypesAreTheirBasesKind) {
    RegisterDistinctType<TFieldNumber>();
    RegisterDistinctType<TFieldNumber>();  // twice: harmless
    RegisterDistinctType<TNodeNumber>();
    TDistinctTarget target;
    EXPECT_EQ(PropType(&target, "Field"), tkInteger);
    EXPECT_EQ(PropType(&target, "Node"), tkFloat);
    EXPECT_EQ(PropType(&target, "Other"), tkUnknown);
    EXPECT_EQ(GetOrdProp(&target, "Field"), 5);
    SetOrdProp(&target, "Field", -7);
    EXPECT_EQ(target.field.value, -7);
    EXPECT_DOUBLE_EQ(GetFloatProp(&target, "Node"), 12.5);
    SetFloatProp(&target, "Node", 600);
    EXPECT_DOUBLE_EQ(target.node.value, 600);
    EXPECT_EQ(GetPropValue(&target, "Field"), QVariant(int32_t{-7}));
    EXPECT_TRUE(SetPropValue(&target, "Field", QVariant::fromValue(TFieldNumber{9})));
    EXPECT_EQ(target.field.value, 9);
    EXPECT_THROW(GetOrdProp(&target, "Other"), EAssertionFailed);
}

TEST_F(ZvTypInfoTest, ObjectsAreCheckedAgainstClasses) {
    TTarget other;
    QObject plain;
    EXPECT_TRUE(IsPropZero(&target, "Link"));
    SetObjectProp(&target, "Link", &plain);
    EXPECT_EQ(GetObjectProp(&target, "Link"), &plain);
    EXPECT_EQ(GetObjectProp(&target, "Link", &TTarget::staticMetaObject), nullptr);
    SetObjectProp(&target, "Link", &other);
    EXPECT_EQ(GetObjectProp(&target, "Link", &TTarget::staticMetaObject), &other);
    // Only an object of the property's class is written.
    SetObjectProp(&target, "Buddy", &plain);
    EXPECT_EQ(target.buddy, nullptr);
    SetObjectProp(&target, "Buddy", &other);
    EXPECT_EQ(target.buddy, &other);
    EXPECT_FALSE(IsPropZero(&target, "Buddy"));
}

TEST_F(ZvTypInfoTest, EnumerationsAndSetsAreText) {
    EXPECT_EQ(GetEnumProp(&target, "Align"), "alTop");
    SetEnumProp(&target, Info("Align"), "alClient");
    EXPECT_EQ(target.align, TTarget::alClient);
    EXPECT_EQ(GetEnumProp(&target, "Visible"), "True");
    SetEnumProp(&target, Info("Visible"), "False");
    EXPECT_FALSE(target.visible);
    EXPECT_THROW(SetEnumProp(&target, Info("Align"), "alWrong"), EPropertyError);
    EXPECT_EQ(target.align, TTarget::alClient);
    EXPECT_EQ(GetSetProp(&target, Info("Anchors")), "akLeft,akRight");
    SetSetProp(&target, Info("Anchors"), "akTop");
    EXPECT_EQ(target.anchors, TTarget::TAnchors(TTarget::akTop));
    SetSetProp(&target, Info("Anchors"), "");
    EXPECT_EQ(GetSetProp(&target, Info("Anchors")), "");
    EXPECT_EQ(GetPropValue(&target, "Align"), QVariant(QString("alClient")));
    EXPECT_TRUE(SetPropValue(&target, "Anchors", QString("akLeft,akTop")));
    EXPECT_EQ(GetPropValue(&target, "Anchors"), QVariant(QString("akLeft,akTop")));
}

TEST_F(ZvTypInfoTest, PropertyListsInDeclarationAndNameOrder) {
    TPropList list = GetPropList(&target);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].Name(), "objectName");
    EXPECT_EQ(list[1].Name(), "Visible");
    SortPropList(list);
    EXPECT_EQ(list[0].Name(), "Align");
    EXPECT_EQ(list.back().Name(), "objectName");
    EXPECT_TRUE(IsStoredProp(&target, "Width"));
}

}  // namespace
}  // namespace kiv

#include "ZvTypInfoTest.moc"
