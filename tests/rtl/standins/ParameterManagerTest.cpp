#include "rtl/standins/ParameterManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "../SessionDouble.h"
#include "rtl/core/params/param_list.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// A stored parameter map whose items take their values from the given source parameters (one item
// each), plus an item of another kind that names a constant.
TBytes MapOf(const std::vector<int32_t>& sourceParams) {
    TParametersMap map(nullptr);
    int32_t target = 100;
    for (int32_t source : sourceParams) map.Add(target++, 1)->MapOnParameters().sou_param_id = source;
    TParametersMapItem* value = map.Add(target, 1);
    value->MapOnUpdatedValue().constant = 7;
    value->MapOnUpdatedValue().paramVal = IntToParamVal(7);
    TParametersMapItem* field = map.Add(target + 1, 1);
    field->MapOnSouField().sou_uid = 5;
    field->MapOnSouField().sou_field_id = 5;
    return map.GetContent();
}

bool Uses(const TBytes& map, int32_t paramId) {
    ComPtr<IParametersMapReader> reader;
    CreateStandInParametersFactory()->CreateParametersMap(reader);
    reader->SetDatamodels(nullptr, nullptr, 0);
    TMemoryTaggedReader r(map.data(), map.size());
    reader->Load(r);
    return reader->UsesParam(paramId);
}

TEST(StandInMapReader, AnswersWhetherAnItemTakesTheParameter) {
    struct Case {
        std::vector<int32_t> sources;
        int32_t asked;
        bool uses;
    } cases[] = {
        {{5}, 5, true},    {{3, 5, 9}, 9, true}, {{3, 9}, 5, false},
        {{}, 5, false},    {{5}, 7, false},  // 7 is only a constant's number and 5 a field's
        {{5}, 100, false},                   // the item's own target parameter is not a use
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked);
        EXPECT_EQ(Uses(MapOf(c.sources), c.asked), c.uses);
    }
}

TEST(StandInMapReader, AnEmptyMapUsesNothingAndAMalformedOneRaises) {
    EXPECT_FALSE(Uses({}, 5));
    TBytes truncated = MapOf({5});
    truncated.resize(truncated.size() - 3);
    EXPECT_THROW(Uses(truncated, 5), TaggedReaderException);
}

// ---------------------------------------------------------------------------------------------
// Who uses a parameter, through both stand-ins

constexpr int32_t kParam = 10;

class FindParamUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernel->session->storage = ComPtr<test::NodesStorageDouble>(storage.Get());
        kernel->components["datamodel"] = ComPtr<IUnknown>(CreateStandInDatamodelFactory(nullptr));
        kernel->components["parameter_manager"] = ComPtr<IUnknown>(CreateStandInParametersFactory());
        storage->contents[500] = FormContent();
        storage->contents[501] = FormContent();
    }
    // A form's content: its datamodel after the marker, then other items.
    static TBytes FormContent() {
        return WithTaggedWriter([](TTaggedWriter& w) {
            w.PutInt(1, 1);
            w.PutTagDatamodel();
            TMemoryTaggedWriter datamodel;
            datamodel.PutInt(1, 2);
            w.PutStream(datamodel);
            w.PutInt(3, 4);
        });
    }
    PParamDescriptor Add(int32_t id, const char* caption, double form, const TBytes& params) {
        PParamDescriptor d = list.Add(false);
        d->ID = id;
        d->DataType = 1;
        d->Caption = caption;
        d->AssocForm.form = form;
        d->AssocForm.params = params;
        return d;
    }
    std::vector<TParamUser> Find() {
        std::vector<TParamUser> users;
        list.FindParamUsers(nullptr, kParam, users);
        return users;
    }
    ComPtr<test::KernelWithSession> kernel{new test::KernelWithSession};
    ComPtr<test::ContentsStorageDouble> storage{new test::ContentsStorageDouble};
    TParametersList list{nullptr, ComPtr<IKivoraKernel>(kernel.Get())};
};

TEST_F(FindParamUsersTest, OnlyOtherDescriptorsWhoseFormsMapTakeTheParameter) {
    Add(kParam, "Сам параметр", 500, MapOf({kParam}));  // itself: skipped
    Add(11, "Город", 500, MapOf({3, kParam}));
    Add(12, "Страна", 501, MapOf({3}));        // its map names another parameter
    Add(13, "Без формы", 0, MapOf({kParam}));  // no form
    Add(14, "Без карты", 501, {});             // no map
    Add(15, "Валюта", 501, MapOf({kParam}));
    const std::vector<TParamUser> users = Find();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].id, 11);
    EXPECT_EQ(users[0].image_index, 2111);
    EXPECT_EQ(users[0].user, "Город");
    EXPECT_EQ(users[0].descr, "Параметр");
    EXPECT_EQ(users[0].kind, pukParameter);
    EXPECT_EQ(users[1].id, 15);
    EXPECT_EQ(users[1].user, "Валюта");
    // Only the three descriptors with a form and a map other than the parameter's own were read.
    EXPECT_EQ(storage->reads, 3);
}

TEST_F(FindParamUsersTest, FormsWhoseContentCannotBeReadArePassedOver) {
    // The datamodel's stream breaks off inside its only item.
    TBytes broken = WithTaggedWriter([](TTaggedWriter& w) { w.PutAnsi(2, "Заказы"); });
    broken.pop_back();
    storage->contents[502] = WithTaggedWriter([&](TTaggedWriter& w) {
        w.PutTagDatamodel();
        w.PutStream(broken);
    });
    Add(11, "Нет доступа", 999, MapOf({kParam}));  // the session refuses the content
    Add(12, "Испорчена", 502, MapOf({kParam}));    // the content breaks off
    Add(13, "Город", 500, MapOf({kParam}));
    const std::vector<TParamUser> users = Find();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].id, 13);
}

TEST_F(FindParamUsersTest, UsersAreAppendedAndMissingComponentsRaiseOnlyWhenNeeded) {
    std::vector<TParamUser> users(1);
    users[0].id = 1;
    Add(11, "Город", 500, MapOf({kParam}));
    list.FindParamUsers(nullptr, kParam, users);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].id, 11);

    kernel->components.erase("parameter_manager");
    EXPECT_THROW(list.FindParamUsers(nullptr, kParam, users), Exception);
    TParametersList withoutForms(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
    withoutForms.Add(false)->ID = 11;
    std::vector<TParamUser> none;
    withoutForms.FindParamUsers(nullptr, kParam, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kiv
