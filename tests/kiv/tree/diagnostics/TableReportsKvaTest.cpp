// The control sums of a table and the children info of a subtree, asked of kva through the real
// network library: the digests against a recomputation from the database file, the window's
// order and copy text, a malformed reply, and a walk of a thousand nodes with its cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "../../../agent/ControlSumsTwin.h"
#include "../../../agent/TreeClient.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/NullSessionOperations.h"
#include "../../NodeDoubles.h"
#include "../KvaModuleSuite.h"
#include "kiv/tree/diagnostics/ControlSumsFrm.h"
#include "kiv/tree/diagnostics/NodeChildeInfo.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

constexpr double kCurrencies = 301, kDatabase = 400;

class TKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    std::string GetServerVersion() override { return "5.2.2100"; }
};

// An executor that answers every request with the same reply bytes.
class TReplyExecutor : public TImplements<TInterfacedObject, ISyncExecutor> {
public:
    explicit TReplyExecutor(std::vector<uint8_t> reply) : reply_(std::move(reply)) {}
    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown** result, IError**) noexcept override {
        *result = nullptr;
    }
    bool ExecuteBytes(const TRequestHeader&, const std::vector<uint8_t>&, std::vector<uint8_t>& result,
                      IError**) noexcept override {
        result = reply_;
        return true;
    }
    bool ExecuteBytesEx(const TRequestHeader& h, const std::vector<uint8_t>& p, const std::vector<uint8_t>&,
                        std::vector<uint8_t>& result, IError** error) noexcept override {
        return ExecuteBytes(h, p, result, error);
    }
    void ExecuteBytesWithInfo(const TRequestHeader& h, const std::vector<uint8_t>& p, std::vector<uint8_t>& result,
                              std::vector<uint8_t>&, IError** error) noexcept override {
        ExecuteBytes(h, p, result, error);
    }
    void ExecuteWithInfo(const TRequestHeader&, const std::vector<uint8_t>&, IUnknown** result, std::vector<uint8_t>&,
                         IError**) noexcept override {
        *result = nullptr;
    }
    void SetChunkReceiver(IChunkReceiver*) noexcept override {}
    void SetChunkContainer(IChunkContainer*) noexcept override {}
    void SetContext(const TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}

private:
    std::vector<uint8_t> reply_;
};

class TReplySession : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    std::vector<uint8_t> reply;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = new TReplyExecutor(reply);
        (*out)->AddRef();
    }
};

const std::string kIni = "[module]\nname = metabase\n[node_type]\nid = 0\nname = folder\n";

class TableReportsKva : public test::KvaModuleSuite {
protected:
    static void SetUpTestSuite() { SetUpSuite(kIni.c_str()); }
    void SetUp() override {
        ASSERT_TRUE(admin_);
        kernel_->session = ComPtr<IKivoraSession>(admin_);
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(log_->Dir() + "Modules");
        kernel_->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
        module_->InitModule(kernel_.Get());
    }
    void TearDown() override { module_->Done(); }
    ComPtr<TKernel> kernel_{new TKernel};
    ComPtr<TMetatreeModule> module_{new TMetatreeModule};
};

TEST_F(TableReportsKva, ControlSumsEqualTheDatabasesDigests) {
    kva::test::TreeClient raw(*kva_, "admin");
    const kva::test::Outcome made =
        raw.Call(60012, kDatabase,
                 kva::test::Body({{1, kva::test::D(100)}, {2, kva::test::Ansi("Суммы")}, {3, kva::test::U(30)}}));
    ASSERT_EQ(made.kind, kva::test::Outcome::Kind::Data) << made.error;
    const double table = kva::test::As<double>(kva::test::ItemsOf(made.data).at(0).second);

    TControlSumsFrm form(kernel_.Get());
    TControlSumsFrm::Fetch(form, admin_, module_.Get(), table, "Суммы");
    const kva::test::Sums expected = kva::test::FromDatabase(kva_->Database(), table, {1, 2, 3, 4});
    ASSERT_EQ(form.checkSum.size(), 6u);
    char id[32];
    std::snprintf(id, sizeof id, "%.0f", table);
    EXPECT_EQ(form.table_name, std::string("Суммы [") + id + "]");
    EXPECT_EQ(form.table_digest, expected.table);
    EXPECT_EQ(form.table_records, 30);
    EXPECT_EQ(form.checkSum[0].title, form.table_name);
    EXPECT_EQ(form.checkSum[0].digest, expected.table);
    EXPECT_EQ(form.checkSum[1].title, "Количество записей: 30");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(form.checkSum[2 + i].id, expected.fields[i].first);
        EXPECT_EQ(form.checkSum[2 + i].digest, expected.fields[i].second) << i;
    }
    EXPECT_EQ(form.checkSum[4].title, "NAME") << "a field without a caption shows its code";

    form.show();
    form.Sort(1, false);
    EXPECT_EQ(form.RowAt(0).id, -100) << "the table row stays first";
    EXPECT_EQ(form.RowAt(1).id, -99);
    EXPECT_EQ(form.RowAt(2).title, "X") << "titles descending";
    // A single cell selected: the button copies the whole table in the order shown.
    form.Grid()->SetSelection({1, 1, 1, 1});
    std::string whole = "\t" + form.table_name + "\t" + expected.table + "\r\n\tКоличество записей: 30\t";
    for (size_t r = 2; r < 6; ++r) {
        const TCheckSum& row = form.RowAt(static_cast<int>(r));
        whole += "\r\n" + std::to_string(static_cast<int>(row.id)) + "\t" + row.title + "\t" + row.digest;
    }
    EXPECT_EQ(form.CopyText(), whole);
    form.CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), whole);
    form.Grid()->SetSelection({0, 3, 2, 4});
    EXPECT_EQ(form.CopyText(), form.SelectionToText());
    EXPECT_EQ(form.SelectionToText(), CheckSumsText({&form.RowAt(2), &form.RowAt(3)}, 0, 2));
    form.close();

    // The demo's currencies carry no count in... they do: the count comes from the reply.
    TControlSumsFrm currencies(kernel_.Get());
    TControlSumsFrm::Fetch(currencies, admin_, module_.Get(), kCurrencies, "Валюты");
    EXPECT_EQ(currencies.table_records, 20);
    EXPECT_THROW(TControlSumsFrm::Fetch(currencies, admin_, module_.Get(), 102, "Форма"), std::exception)
        << "kva's refusal of a form raises";
}

TEST_F(TableReportsKva, ChildrenInfoOfAThousandNodes) {
    TMetatreeModule& m = *module_;
    const double root = m.CreateFolder(100, "Тысяча")->GetFolderID();
    int32_t made = 1;
    std::vector<double> folders;
    for (int f = 0; f < 10; ++f) {
        folders.push_back(m.CreateFolder(root, "Папка " + std::to_string(f))->GetFolderID());
        ++made;
    }
    for (int i = 0; made < 1000; ++i, ++made)
        m.CreateNode(folders[static_cast<size_t>(i % 10)], 0, "У" + std::to_string(i), nullptr);
    // A link and what lies below it are left out.
    m.CreateSymLink(folders[0], folders[1], "Ссылка");

    TChildeInfoCollection c = CollectChildeInfo(m, root);
    EXPECT_FALSE(c.cancelled);
    EXPECT_EQ(c.nodeCount, 1000);
    EXPECT_EQ(c.records.size(), 1000u);
    EXPECT_EQ(c.nodeTypesCount[0], 1000) << "all folders";
    EXPECT_EQ(c.records[0]._id, root) << "the node itself first";
    // Sizes as kva reports them, node by node.
    int32_t total = 0;
    for (const TNodeInfoRecord& r : c.records) {
        TKivNodeInfo info;
        ASSERT_TRUE(m.GetNodeInfo(r._id, info, SetOf({tmSizeNeeded})));
        total += info.Size;
        EXPECT_NE(info.NodeTypeID, 2) << "no link is listed";
    }
    EXPECT_EQ(c.totalSize, total);
    EXPECT_EQ(ChildeInfoStatus(c), "Узлов : 1000 Размер : " + std::to_string(total));
    EXPECT_EQ(ChildeInfoTypeStatistics(c), "0 - 1000\n");

    int asked = 0;
    TChildeInfoCollection stopped = CollectChildeInfo(m, root, [&asked] { return ++asked == 100; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.nodeCount, 100) << "the walk ends at the cancel";

    kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(&m));
    TNodeChildeInfo window;
    window.Init(kernel_.Get());
    window.ShowNodeChildeInfo(folders[2]);
    EXPECT_EQ(window.Info().nodeCount, 100);
    EXPECT_EQ(window.SortedColumn(), 3);
    EXPECT_EQ(window.StatusText().toStdString(), ChildeInfoStatus(window.Info()));
    EXPECT_EQ(window.Grid()->RowCount(), 101);
    window.SortBy(2);
    EXPECT_EQ(window.Info().records.front()._name, "Папка 2") << "names ignoring case, the folder first";
}

TEST_F(TableReportsKva, AMalformedReplyFailsBeforeAnyRowIsFilled) {
    ComPtr<TReplySession> session(new TReplySession);
    std::vector<uint8_t> good = test::TItems().Ansi(1, "abc").Int(2, 1).Int(6, 3).Int(5, 1).Bytes();
    for (const bool truncate : {true, false}) {
        session->reply = truncate ? std::vector<uint8_t>(good.begin(), good.end() - 3)
                                  : test::TItems().Ansi(1, "abc").Ansi(2, "xy").Bytes();
        TControlSumsFrm form(kernel_.Get());
        try {
            TControlSumsFrm::Fetch(form, session.Get(), module_.Get(), 5, "T");
            ADD_FAILURE() << "a malformed reply is read";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()), "") << truncate;
        }
        EXPECT_TRUE(form.checkSum.empty()) << "nothing half-filled";
        EXPECT_TRUE(form.table_digest.empty());
    }
    session->reply = good;
    TControlSumsFrm form(kernel_.Get());
    TControlSumsFrm::Fetch(form, session.Get(), module_.Get(), 5, "T");
    EXPECT_EQ(form.checkSum.size(), 3u);
}

}  // namespace
}  // namespace kiv
