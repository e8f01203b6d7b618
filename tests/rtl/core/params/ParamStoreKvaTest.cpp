// Parameter lists and table descriptions read from kva's demo database through the real network
// library, logged in as "user".
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../kiv/KvaSession.h"
#include "../../KernelDouble.h"
#include "rtl/core/params/ParamStore.h"
#include "rtl/tools/ErrorChecks.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {
namespace {

class KernelOverSession : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

constexpr double kOrdersTable = 101;  // fields of every type, 6 a directory field over 301
constexpr double kCurrenciesTable = 301;
constexpr double kCountriesTable = 302;  // keyed by its field 1 CODE
constexpr double kOrdersForm = 102;

class ParamStoreAgainstKva : public test::KvaSuite {
protected:
    static ComPtr<KernelOverSession> Login(const char* user, const char* password) {
        ComPtr<KernelOverSession> kernel(new KernelOverSession);
        kernel->session = KvaSuite::Login(user, password);
        return kernel;
    }
    static TBytes Content(IKivoraKernel* kernel, double node) {
        ComPtr<INodesStorage> storage;
        kernel->GetKivoraSession()->GetNodesStorage(storage.Put());
        int64_t stamp = 0;
        uint32_t checksum = 0;
        TBytes bytes;
        ComPtr<IError> error;
        storage->GetContent(node, stamp, bytes, error.Put(), checksum);
        CheckError(error);
        return bytes;
    }
};

TEST_F(ParamStoreAgainstKva, TableDescriptionsOfTheDemoTables) {
    const auto user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user->session);
    TParametersList list(nullptr, ComPtr<IKivoraKernel>(user.Get()));
    const TTableRec& countries = list.LoadTablesInfo(kCountriesTable);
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
    for (int32_t type = 1; type <= 14; ++type) {
        SCOPED_TRACE(type);
        const TFieldDescriptor* f = orders.FindField(type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->DataType, type);
        EXPECT_FALSE(f->PrimaryKey);
    }
    EXPECT_EQ(list.GetFieldDirectoryID(6, kOrdersTable), kCurrenciesTable);
    EXPECT_EQ(list.GetFieldDirectoryID(1, kOrdersTable), 0);
    user->session->Close();
}

TEST_F(ParamStoreAgainstKva, TheParameterListOfAFormsContent) {
    // A parameter of every data type, inside the form's datamodel.
    TParametersList written(nullptr, nullptr);
    for (int32_t type = -1; type <= 13; ++type) {
        PParamDescriptor p = written.Add(false);
        p->ID = 1000 + type;
        p->DataType = type;
        p->Caption = "Параметр типа " + std::to_string(type);
    }
    written.Find(1001)->ParamVal = IntToParamVal(5);
    written.Find(1003)->ParamVal = StringToParamVal("Москва");
    written.Find(1006)->Association = {{kOrdersTable, 6}, {kCurrenciesTable, 2}};
    written.Find(1013)->ParamVal = StringToParamVal("東京");
    const TBytes content = WithTaggedWriter([&](TTaggedWriter& w) {
        TMemoryTaggedWriter datamodel;
        datamodel.PutInt(1, 1);
        TMemoryTaggedWriter params;
        written.Store(params);
        datamodel.PutInputParameters(params);
        w.PutTagDatamodel();
        w.PutStream(datamodel);
    });
    {
        const auto admin = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(admin->session);
        ComPtr<INodesStorage> storage;
        admin->session->GetNodesStorage(storage.Put());
        int64_t stamp = 0;
        uint32_t checksum = 0;
        TBytes current;
        ComPtr<IError> error;
        storage->GetContent(kOrdersForm, stamp, current, error.Put(), checksum);
        CheckError(error);
        ASSERT_TRUE(storage->SetContent(kOrdersForm, stamp, content.data(), static_cast<uint32_t>(content.size()),
                                        error.Put()));
        CheckError(error);
        admin->session->Close();
    }
    const auto user = Login("user", kva::test::kUserPassword);
    ASSERT_TRUE(user->session);
    const TBytes read = Content(user.Get(), kOrdersForm);
    TMemoryTaggedReader reader(read.data(), read.size());
    QObject owner;
    TParametersList* list = TParametersList::CreateFromNodeContent(&owner, reader, ComPtr<IKivoraKernel>(user.Get()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), written.Count());
    for (int i = 0; i < list->Count(); ++i) {
        EXPECT_EQ(list->GetItem(i)->DataType, written.GetItem(i)->DataType);
        EXPECT_EQ(list->GetItem(i)->Caption, written.GetItem(i)->Caption);
    }
    EXPECT_EQ(list->Find(1001)->ParamVal, IntToParamVal(5));
    EXPECT_EQ(list->Find(1003)->ParamVal, StringToParamVal("Москва"));
    EXPECT_EQ(list->Find(1013)->ParamVal, StringToParamVal("東京"));
    ASSERT_EQ(list->Find(1006)->Association.size(), 2u);
    EXPECT_EQ(list->Find(1006)->Association[1].table_id, kCurrenciesTable);
    user->session->Close();
}

}  // namespace
}  // namespace kiv
