// Parameter lists and table descriptions read from kva's demo database through the real network
// library, logged in as "user".
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../kiv/KvaSession.h"
#include "ParamsDoubles.h"
#include "rtl/core/params/ParamStore.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/ParameterManager.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::KernelOverSession;

constexpr double kOrdersTable = 101;  // fields of every type, 6 a directory field over 301
constexpr double kCurrenciesTable = 301;
constexpr double kCountriesTable = 302;  // keyed by its field 1 CODE
constexpr double kOrdersForm = 102;
constexpr double kOrdersReport = 103;
constexpr double kClosedTable = 201;  // under the folder denied to "user"

// The kernel here is a thin holder around a real session. What the tests read has therefore
// travelled to the server process and back, and each test logs in and closes its own session.
class ParamStoreAgainstKva : public test::KvaSuite {
protected:
    // The kernel is returned even if no session came of the login, so callers assert on its
    // session before using it.
    static ComPtr<KernelOverSession> Login(const char* user, const char* password) {
        ComPtr<KernelOverSession> kernel(new KernelOverSession);
        kernel->session = KvaSuite::Login(user, password);
        return kernel;
    }
    // The node's content and its stamp.
    static TBytes Content(IKivoraKernel* kernel, double node, int64_t* stamp = nullptr) {
        ComPtr<INodesStorage> storage;
        kernel->GetKivoraSession()->GetNodesStorage(storage.Put());
        int64_t read = 0;
        uint32_t checksum = 0;
        TBytes bytes;
        ComPtr<IError> error;
        storage->GetContent(node, read, bytes, error.Put(), checksum);
        // An error reported by the server is raised here, before the stamp is handed out; on
        // failure the caller's stamp keeps its old value.
        CheckError(error);
        if (stamp) *stamp = read;
        return bytes;
    }
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    static void WriteAsAdmin(double node, const TBytes& content) {
        const auto admin = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(admin->session);
        int64_t stamp = 0;
        // The read is made for its stamp alone. The stamp goes back with the write, so this call
        // has to come first.
        Content(admin.Get(), node, &stamp);
        ComPtr<INodesStorage> storage;
        admin->session->GetNodesStorage(storage.Put());
        ComPtr<IError> error;
        ASSERT_TRUE(
            storage->SetContent(node, stamp, content.data(), static_cast<uint32_t>(content.size()), error.Put()));
        CheckError(error);
        admin->session->Close();
    }
};

TEST_F(ParamStoreAgainstKva, TableDescriptionsOfTheDemoTables) {
    const auto user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user->session);
    TParametersList list(nullptr, ComPtr<IKivoraKernel>(user.Get()));
    const TTableRec& countries = list.LoadTablesInfo(kCountriesTable);
    // Must hold before the two fields are indexed.
    ASSERT_EQ(countries.Fields.size(), 2u);
    EXPECT_EQ(countries.Fields[0].RawName, "CODE");
    EXPECT_TRUE(countries.Fields[0].PrimaryKey);
    EXPECT_FALSE(countries.Fields[1].PrimaryKey);

    const TTableRec& orders = list.LoadTablesInfo(kOrdersTable);
    const TFieldDescriptor* currency = orders.FindField(6);
    ASSERT_NE(currency, nullptr);
    EXPECT_EQ(currency->DataType, 6);
    EXPECT_EQ(currency->DirectoryID, kCurrenciesTable);
    EXPECT_EQ(currency->ReferenceFieldID, 2);
    // In the orders table a field's id equals its data type from 1 to 14, so one counter checks
    // both, and none of these fields is the primary key.
    for (int32_t type = 1; type <= 14; ++type) {
        SCOPED_TRACE(type);
        const TFieldDescriptor* f = orders.FindField(type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->DataType, type);
        EXPECT_FALSE(f->PrimaryKey);
    }
    EXPECT_EQ(list.GetFieldDirectoryID(6, kOrdersTable), kCurrenciesTable);
    // 0 is the answer for a field that refers to no directory.
    EXPECT_EQ(list.GetFieldDirectoryID(1, kOrdersTable), 0);
    user->session->Close();
}

TEST_F(ParamStoreAgainstKva, TheParameterListOfAFormsContent) {
    // A parameter of every data type, inside the form's datamodel.
    TParametersList written(nullptr, nullptr);
    for (int32_t type = -1; type <= 13; ++type) {
        PParamDescriptor p = written.Add(false);
        // The id is made from the type, so type -1 becomes 999 and type 13 becomes 1013. Fifteen
        // parameters are written, among them types for which no value is set.
        p->ID = 1000 + type;
        p->DataType = type;
        p->Caption = "Параметр типа " + std::to_string(type);
    }
    written.Find(1001)->ParamVal = IntToParamVal(5);
    written.Find(1003)->ParamVal = StringToParamVal("Москва");
    written.Find(1006)->Association = {{kOrdersTable, 6}, {kCurrenciesTable, 2}};
    written.Find(1013)->ParamVal = StringToParamVal("東京");
    // The streams nest: the list goes into the parameters' stream, this into the datamodel's, and
    // that into the content. Each inner stream is filled before it is put into the outer one.
    const TBytes content = WithTaggedWriter([&](TTaggedWriter& w) {
        TMemoryTaggedWriter datamodel;
        datamodel.PutInt(1, 1);
        TMemoryTaggedWriter params;
        written.Store(params);
        datamodel.PutInputParameters(params);
        w.PutTagDatamodel();
        w.PutStream(datamodel);
    });
    ASSERT_NO_FATAL_FAILURE(WriteAsAdmin(kOrdersForm, content));
    const auto user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user->session);
    // Read with the ordinary login and not with the one that wrote, so the content must really be
    // stored on the server.
    const TBytes read = Content(user.Get(), kOrdersForm);
    TMemoryTaggedReader reader(read.data(), read.size());
    // Becomes the parent of the list created below, and as a QObject it deletes its child at the
    // end of the test; the list must not be deleted separately.
    QObject owner;
    TParametersList* list = TParametersList::CreateFromNodeContent(&owner, reader, ComPtr<IKivoraKernel>(user.Get()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), written.Count());
    for (int i = 0; i < list->Count(); ++i) {
        // Compared by position, so the order of the parameters has to survive as well as their
        // contents.
        EXPECT_EQ(list->GetItem(i)->DataType, written.GetItem(i)->DataType);
        EXPECT_EQ(list->GetItem(i)->Caption, written.GetItem(i)->Caption);
    }
    EXPECT_EQ(list->Find(1001)->ParamVal, IntToParamVal(5));
    EXPECT_EQ(list->Find(1003)->ParamVal, StringToParamVal("Москва"));
    // This text has no Windows-1251 form; it comes back whole because type 13 is written as wide
    // text.
    EXPECT_EQ(list->Find(1013)->ParamVal, StringToParamVal("東京"));
    ASSERT_EQ(list->Find(1006)->Association.size(), 2u);
    EXPECT_EQ(list->Find(1006)->Association[1].table_id, kCurrenciesTable);
    user->session->Close();
}

TEST_F(ParamStoreAgainstKva, FormsThatTakeAParameterPassingOverAnUnreadableOne) {
    constexpr int32_t kParam = 1;
    // Builds the smallest map: the form's parameter 50, of type 1, takes its value from the
    // caller's parameter given as source.
    const auto mapOf = [](int32_t source) {
        TParametersMap map(nullptr);
        map.Add(50, 1)->MapOnParameters().sou_param_id = source;
        return map.GetContent();
    };
    // The orders form: a datamodel whose parameter 50 takes its value from the calling form's 1.
    ASSERT_NO_FATAL_FAILURE(WriteAsAdmin(kOrdersForm, WithTaggedWriter([&](TTaggedWriter& w) {
                                             TMemoryTaggedWriter datamodel;
                                             TParametersList own(nullptr, nullptr);
                                             own.Add(false)->ID = 50;
                                             TMemoryTaggedWriter params;
                                             own.Store(params);
                                             datamodel.PutInputParameters(params);
                                             w.PutTagDatamodel();
                                             w.PutStream(datamodel);
                                         })));
    const auto user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user->session);
    TParametersList list(nullptr, ComPtr<IKivoraKernel>(user.Get()));
    // The search looks into other nodes through factories that the kernel finds by these names, so
    // they must be registered before FindParamUsers is called.
    user->components["datamodel"] = ComPtr<IUnknown>(CreateStandInDatamodelFactory(nullptr));
    user->components["parameter_manager"] = ComPtr<IUnknown>(CreateStandInParametersFactory());
    const auto add = [&](int32_t id, const char* caption, double form, int32_t source) {
        PParamDescriptor d = list.Add(false);
        d->ID = id;
        d->Caption = caption;
        d->AssocForm.form = form;
        d->AssocForm.params = mapOf(source);
    };
    // The parameter asked about passes itself to its own form. It isn't reported as its own user,
    // so only parameter 2 remains of the four.
    add(kParam, "Период", kOrdersForm, kParam);
    add(2, "Заказ", kOrdersForm, kParam);
    add(3, "Таблица", kClosedTable, kParam);  // unknown to "user": passed over
    add(4, "Отчёт", kOrdersReport, 7);        // read, but its map takes another parameter
    std::vector<TParamUser> users;
    list.FindParamUsers(nullptr, kParam, users);
    // One result also proves that the denied node of parameter 3 didn't end the search with an
    // exception. Parameter 4 is left out because its map takes parameter 7 and not 1.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].id, 2);
    EXPECT_EQ(users[0].user, "Заказ");
    EXPECT_EQ(users[0].kind, pukParameter);
    user->session->Close();
}

}  // namespace
}  // namespace kiv
