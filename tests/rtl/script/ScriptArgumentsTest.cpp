/*
 * Tests how a script argument becomes a QVariant. A script calls host.convert(value), the
 * published handler of TConverter passes argument 0 to ArgumentToVariant, and the result waits in
 * last for the test to compare. Conversion errors travel back through the script as its error
 * text, which Run returns. TField and TProvider are host objects that convert by way of an
 * interface they implement.
 */
#include "rtl/script/ScriptArguments.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "ScriptRun.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {
namespace {

// A host object whose convert() turns its first argument into a variant, as host methods do.
class TConverter final : public TJsGcObject {
public:
    QVariant last;
    IControlParametersHost* host = nullptr;

protected:
    const std::vector<TPublishedMethod>& PublishedMethods() const override {
        // Scripts reach this entry as convert. The table is static and shared by all converters,
        // so the handler works on the self it is given; the downcast holds because TConverter
        // alone returns this table.
        static const std::vector<TPublishedMethod> methods = {{"__Convert", [](TJsGcObject& self, IArguments& args) {
                                                                   auto& c = static_cast<TConverter&>(self);
                                                                   c.last = ArgumentToVariant(&args, 0, c.host);
                                                               }}};
        return methods;
    }
};

// A run-time field and a parameter provider handed to scripts.
class TField final : public TJsGcObject, public IRuntimeField {
public:
    // Answers for the one interface added here and leaves the rest to the base. The pointer handed
    // out counts as a reference of its own, hence the AddRef.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IRuntimeField::IID) {
            *out = static_cast<IRuntimeField*>(this);
            AddRef();
            return S_OK;
        }
        return TJsGcObject::QueryInterface(iid, out);
    }
    // Both bases declare the reference operations, so these overrides lead either interface to the
    // single count kept by TJsGcObject.
    uint32_t AddRef() noexcept override { return TJsGcObject::AddRef(); }
    uint32_t Release() noexcept override { return TJsGcObject::Release(); }
    void GetValue(QVariant& value) noexcept override { value = QString("значение поля"); }
};

class TProvider final : public TJsGcObject, public IControlParameterProvider {
public:
    IControlParametersHost* given = nullptr;
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IControlParameterProvider::IID) {
            *out = static_cast<IControlParameterProvider*>(this);
            AddRef();
            return S_OK;
        }
        return TJsGcObject::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TJsGcObject::AddRef(); }
    uint32_t Release() noexcept override { return TJsGcObject::Release(); }
    void SetParametersHost(IControlParametersHost* host) noexcept override { given = host; }
};

class TParametersHost final : public IControlParametersHost {
public:
    HRESULT QueryInterface(const GUID&, void**) noexcept override { return E_NOINTERFACE; }
    // The host lives on the test's stack, so the count is a constant and Release deletes nothing.
    // It has to outlive the conversions that use it.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
};

class ArgumentToVariantTest : public test::ScriptRun {
protected:
    void SetUp() override {
        test::ScriptRun::SetUp();
        Publish("host", converter.Get());
    }
    // Runs the script; the error message when it fails.
    std::string Run(const std::string& source) {
        // The comma makes a successful script yield an empty string: host.convert(42) runs as
        // (host.convert(42), ''). A failure starts with "error: ", whose seven characters are cut
        // off.
        const std::string result = test::ScriptRun::Run("(" + source + ", '')");
        return result.rfind("error: ", 0) == 0 ? result.substr(7) : result;
    }
    ComPtr<TConverter> converter{new TConverter};
};

// A valid variant of type nullptr_t, which keeps a script's null apart from undefined, whose
// variant is the invalid QVariant().
QVariant Null() { return QVariant::fromValue(nullptr); }

TEST_F(ArgumentToVariantTest, EachTypeCodeHasItsVariant) {
    const QDateTime noon(QDate(1900, 1, 1), QTime(12, 0));
    const std::pair<const char*, QVariant> cases[] = {
        {"host.convert()", QVariant()},
        {"host.convert(undefined)", QVariant()},
        {"host.convert(null)", Null()},
        {"host.convert(42)", QVariant(42)},
        {"host.convert(2.5)", QVariant(2.5)},
        {"host.convert('текст')", QVariant(QString("текст"))},
        {"host.convert(true)", QVariant(true)},
        {"host.convert(new Date(1900, 0, 1, 12, 0, 0))", QVariant(noon)},
        {"host.convert([1, [2.5, 'а'], [], false, null, undefined])",
         QVariant(QVariantList{1, QVariantList{2.5, QString("а")}, QVariantList{}, false, Null(), QVariant()})},
    };
    for (const auto& [source, expected] : cases) {
        SCOPED_TRACE(source);
        converter->last = QVariant(-1);
        ASSERT_EQ(Run(source), "");
        EXPECT_EQ(converter->last, expected);
        // Equality alone is too weak, since Qt 6 compares numbers across types: 42 equals 42.0.
        // The type id tells an int from a double.
        EXPECT_EQ(converter->last.typeId(), expected.typeId());
    }
}

TEST_F(ArgumentToVariantTest, ObjectsAreNullFieldValuesOrProviders) {
    ComPtr<TField> field(new TField);
    ComPtr<TProvider> provider(new TProvider);
    TParametersHost parametersHost;
    converter->host = &parametersHost;
    ASSERT_EQ(context_->SetGlobalObject("field", static_cast<IPropertyResolver*>(field.Get())), S_OK);
    ASSERT_EQ(context_->SetGlobalObject("provider", static_cast<IPropertyResolver*>(provider.Get())), S_OK);
    ASSERT_EQ(Run("host.convert(field)"), "");
    EXPECT_EQ(converter->last, QVariant(QString("значение поля")));
    ASSERT_EQ(Run("host.convert(provider)"), "");
    EXPECT_EQ(provider->given, converter->host);
    EXPECT_EQ(converter->last.value<ComPtr<IControlParameterProvider>>().Get(),
              static_cast<IControlParameterProvider*>(provider.Get()));
    // Lets go of the provider reference held in the variant, because the converter belongs to the
    // fixture and outlives this test's locals.
    converter->last = QVariant();
    EXPECT_EQ(Run("host.convert({})"), "Невозможно преобразовать тип данных");
    EXPECT_EQ(Run("host.convert(host)"), "Невозможно преобразовать тип данных");
}

// A date converts on its own but not inside an array, where the message adds its code, 7. The
// error passes unchanged through nested arrays, and a plain object gives the text without a code.
TEST_F(ArgumentToVariantTest, AnArrayElementOfAnotherCodeNamesTheCode) {
    EXPECT_EQ(Run("host.convert([1, new Date()])"), "Невозможно преобразовать тип данных: 7");
    EXPECT_EQ(Run("host.convert([[new Uint8Array([1]).buffer]])"), "Невозможно преобразовать тип данных: 10");
    EXPECT_EQ(Run("host.convert([{}])"), "Невозможно преобразовать тип данных");
    EXPECT_EQ(Run("host.convert(Symbol())"), "Невозможно преобразовать тип данных");
}

}  // namespace
}  // namespace kiv
