// The node-diagnostics panel over a tree held in memory, offscreen, with the "datamodel"
// component and the "forms" and "reports" modules as doubles: what the server is asked, the
// remarks of both checks, a datamodel that cannot be checked, a missing component, going to a
// remark's object, copying, and the settings' topic.
#include "kiv/tree/diagnostics/DiagnosticFrame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "../../../QtTestApp.h"
#include "../QuickAccessDoubles.h"
#include "../TreeNodeFixture.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {
namespace {

// These show up in the search body as four-byte little-endian numbers: 24 is 18000000, 15 is
// 0f000000 and 11 is 0b000000.
constexpr int32_t kForm = 11, kModule = 24, kReport = 15;

// The tree; the search answers the listed ids as tagged items and keeps its body.
class TDiagnosticTree : public TPathTree {
public:
    std::vector<double> found;
    std::vector<std::string> searches;  // "start: body"
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        // Only request 37 is the search; the rest goes to the tree underneath. The answer does not
        // depend on the start node or the types asked for, so a test checks those through searches
        // and sets found itself.
        if (header.RequestID != 37) return TPathTree::ExecuteBytes(header, params, result, err);
        searches.push_back(TRecordingStorage::Id(header.NodeID) + ": " + Describe(params));
        *err = nullptr;
        TItems reply;
        for (double id : found) reply.Dbl(1, id);
        result = reply.Bytes();
        return true;
    }
};

// Contents by node; a node listed in refused answers an error.
class TContents : public kivtest::NullNodesStorageOperations<TImplements<TInterfacedObject, INodesStorage>> {
public:
    std::map<double, std::vector<uint8_t>> contents;
    std::map<double, std::string> refused;
    bool GetContent(double id, int64_t&, std::vector<uint8_t>& bytes, IError** error, uint32_t&) noexcept override {
        // A refused node fails with its error, while a node in neither map succeeds with empty
        // bytes. The two must stay apart, since the panel turns only the failure into a remark.
        if (refused.count(id)) {
            HandOut(new TTestError(refused[id]), error);
            return false;
        }
        // Assigned in both cases, so the bytes of a node read earlier cannot remain in the
        // caller's buffer.
        bytes = contents.count(id) ? contents[id] : std::vector<uint8_t>();
        return true;
    }
};

// A check that answers the remarks listed for a node.
using TRemarks = std::map<double, TDiagnosticInfoDynArray>;
// True means no remarks and leaves out untouched; false means out now holds the node's remarks.
bool Answer(const TRemarks& remarks, TDiagnosticInfoDynArray& out, double id) {
    const auto it = remarks.find(id);
    if (it == remarks.end()) return true;
    out = it->second;
    return false;
}

// A datamodel whose nested stream names the node whose remarks it reports (tag 1).
class TDatamodel : public TImplements<TInterfacedObject, IDesignDatamodel, IDiagnostic> {
public:
    explicit TDatamodel(const TRemarks& remarks) : remarks_(remarks) {}
    void Load(TTaggedReader& reader) override { loaded = reader.GetDouble(1); }
    void Store(TTaggedWriter&) override {}
    void GetDatasource(int32_t, ComPtr<IDesignDatasource>& datasource) override { datasource = nullptr; }
    void CreateSearchParamMap(ComPtr<ISearchParamMap>& map) override { map = nullptr; }
    TParametersList* GetParamsList() override { return nullptr; }
    bool Diagnose(TDiagnosticInfoDynArray& out, double NodeID) override {
        // Remarks come only if Load ran first and read the id of the node being checked. Otherwise
        // the answer is false with out unfilled, so a datamodel loaded from the wrong stream shows
        // up as missing remarks.
        return loaded == NodeID && Answer(remarks_, out, NodeID);
    }
    double loaded = -1;

private:
    // Refers to the factory's map, so the factory must outlive the datamodels it makes.
    const TRemarks& remarks_;
};

// A datamodel that cannot check itself.
class TMuteDatamodel : public TImplements<TInterfacedObject, IDesignDatamodel> {
public:
    // The class does not list IDiagnostic, so it loads like any datamodel but offers no check when
    // asked for that interface.
    void Load(TTaggedReader&) override {}
    void Store(TTaggedWriter&) override {}
    void GetDatasource(int32_t, ComPtr<IDesignDatasource>& datasource) override { datasource = nullptr; }
    void CreateSearchParamMap(ComPtr<ISearchParamMap>& map) override { map = nullptr; }
    TParametersList* GetParamsList() override { return nullptr; }
};

class TFactory : public TImplements<TInterfacedObject, IDatamodelFactory> {
public:
    // With kNone the caller's pointer is left as it was and nothing is raised, so the panel has to
    // notice the missing object itself.
    enum { kChecking, kMute, kNone } make = kChecking;
    TRemarks remarks;
    void CreateDesignDatamodel(ComPtr<IDesignDatamodel>& datamodel) override {
        if (make == kChecking) datamodel = ComPtr<IDesignDatamodel>(new TDatamodel(remarks));
        if (make == kMute) datamodel = ComPtr<IDesignDatamodel>(new TMuteDatamodel);
    }
    void RegisterPropertyEditors(IPropertyEditorRegistrator*) override {}
    void CreateSearchBuilder(ComPtr<ISearchBuilder>& builder) override { builder = nullptr; }
    double GetFilterNodeTable(int32_t& nodeType, double) override { return nodeType = 0; }
};

// "forms" and "reports": the form check and the designer's locator.
class TDesignModule : public TImplements<TInterfacedObject, IDiagnostic, IDesignDatasourceLocator> {
public:
    TRemarks remarks;
    // Each module has its own list, so a test can see which of the two designers was opened. An
    // entry holds the node id and the remark's object id, as in "source 10 7".
    std::vector<std::string> located;
    bool Diagnose(TDiagnosticInfoDynArray& out, double NodeID) override { return Answer(remarks, out, NodeID); }
    void LocateNodeDatasource(const TKivNodeInfo& info, int32_t id) override {
        located.push_back("source " + TRecordingStorage::Id(info.NodeID) + " " + std::to_string(id));
    }
    void LocateNodeObject(const TKivNodeInfo& info, int32_t id) override {
        located.push_back("object " + TRecordingStorage::Id(info.NodeID) + " " + std::to_string(id));
    }
};

// The kernel raises for what it does not have, as the program's kernel does.
class TDiagnosticKernel : public TKernelDouble {
public:
    TConfigStore store;
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IConfiguration> CreateConfiguration() override {
        // Every configuration is a new object over the same store, which lets a later frame read
        // what an earlier one wrote.
        return ComPtr<IConfiguration>(new TStoreConfiguration(store));
    }
    void GetComponent(const std::string& name, const GUID& iid, void** out) override {
        // The name is looked up on each call, so a test can erase an entry halfway and make the
        // next request raise.
        if (!components.count(name)) throw EKernelError("Модуль для компонента " + name + " не описан");
        TKernelDouble::GetComponent(name, iid, out);
    }
    void GetModule(const std::string& name, const GUID& iid, void** out) override {
        if (!modules.count(name)) throw EKernelError("Модуль " + name + " не описан");
        TKernelDouble::GetModule(name, iid, out);
    }
};

class THost : public IMetatreeHost {
public:
    double selected = 0;
    std::vector<double> shown;
    int properties = 0;
    double GetSelectedNodeID() override { return selected; }
    double ShowNode(double id) override {
        shown.push_back(id);
        return id;
    }
    double GetRootNodeID() override { return 0; }
    void ShowSelectedNodeProperties() override { ++properties; }
};

class DiagnosticFrameTest : public ::testing::Test {
protected:
    // The order of these members matters: module is built from tree, and manipulator from module's
    // executor and record.
    ComPtr<TDiagnosticTree> tree{new TDiagnosticTree};
    TModule module{tree.Get()};
    ComPtr<TManipulator> manipulator{new TManipulator(module.executor.get(), &module.rec)};
    ComPtr<TDiagnosticKernel> kernel{new TDiagnosticKernel};
    ComPtr<TContents> storage{new TContents};
    ComPtr<TFactory> factory{new TFactory};
    ComPtr<TDesignModule> forms{new TDesignModule}, reports{new TDesignModule};
    THost host;
    std::vector<std::string> texts;

    DiagnosticFrameTest() {
        // Qt needs its application object before the first widget is made.
        kiv::testing::App();
        // 5 "Проекты" / {10 form, 20 module, 30 report, 40 folder}
        tree->Add(5, 0, "Проекты");
        tree->Add(10, 5, "Форма А", kForm);
        tree->Add(20, 5, "Модуль Б", kModule);
        tree->Add(30, 5, "Отчёт В", kReport);
        tree->Add(40, 5, "Папка");
        tree->found = {10, 20, 30};
        host.selected = 5;
        module.session->storage = storage;
        kernel->session = module.session;
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(manipulator.Get()));
        kernel->components["datamodel"] = ComPtr<IUnknown>(static_cast<IDatamodelFactory*>(factory.Get()));
        // The cast names one interface, because the class implements two and each could lead to
        // IUnknown.
        kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<IDiagnostic*>(forms.Get()));
        kernel->modules["reports"] = ComPtr<IUnknown>(static_cast<IDiagnostic*>(reports.Get()));
        // Node 20 carries a datamodel that names it; 30's content cannot be read; 10 has none.
        storage->contents[20] = TItems().Ansi(3, "x").Empty(152).Raw(202, TItems().Dbl(1, 20).Bytes()).Bytes();
        storage->refused[30] = "нет доступа";
        // The first word of a remark decides how it is opened: "Источник" goes to the data source,
        // "Поле" to the object itself.
        forms->remarks[10] = {{"Поле", 3, "Edit1", "нет поля"}, {"Источник", 7, "Заказы", "нет таблицы"}};
        factory->remarks[20] = {{"Источник", 9, "Клиенты", "нет связи"}};
    }

    // Init connects the panel to the doubles and reads the stored settings. The caller owns the
    // frame and must drop it before the fixture goes, since the frame stores its settings at its
    // end.
    std::unique_ptr<TDiagnosticFrame> Frame() {
        auto f = std::make_unique<TDiagnosticFrame>(nullptr);
        f->Init(kernel.Get(), &host, module.executor.get());
        f->resize(500, 400);
        return f;
    }
    static std::vector<double> Ids(const TDiagnosticFrame& f) {
        std::vector<double> ids;
        for (const auto& r : f.Rows()) ids.push_back(r.NodeId);
        return ids;
    }
    // Closes the next task dialog; its instruction goes to texts.
    void CloseNextDialog() {
        // Must be called before the click that opens the dialog, because that click does not
        // return until the dialog closes. The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [this] {
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "TaskDialog" && w->isVisible()) dialog = w;
            // No dialog is visible yet, so it queues itself again for the next turn of the event
            // loop.
            if (!dialog) return CloseNextDialog();
            texts.push_back(dialog->findChild<QLabel*>("instruction")->text().toStdString());
            dialog->close();
        });
    }
};

TEST_F(DiagnosticFrameTest, TheChecksListTheNodesWithRemarksInTheServersOrder) {
    auto f = Frame();
    EXPECT_EQ(f->lbCurNode->text(), QStringLiteral("Проекты")) << "the tree's node is shown";
    EXPECT_FALSE(f->ClearButton->isEnabled());
    f->FindNextButton->click();
    // A list of one entry also proves that a single click sends a single search. It starts at node
    // 5, the one the host reports as selected.
    EXPECT_EQ(tree->searches, std::vector<std::string>{"5: 57: 2:180000000f0000000b000000 59:"})
        << "modules, reports and forms below the tree's node";
    EXPECT_EQ(Ids(*f), (std::vector<double>{10, 20, 30}));
    ASSERT_EQ(f->Rows()[0].Errors.size(), 2u);
    EXPECT_EQ(f->Rows()[0].Errors[1].Error, "нет таблицы");
    EXPECT_EQ(f->Rows()[1].Errors[0].Name, "Клиенты");
    // The reports module has nothing on node 30, so its only remark is the failed read.
    ASSERT_EQ(f->Rows()[2].Errors.size(), 1u);
    EXPECT_EQ(f->Rows()[2].Errors[0].Error, "Не удалось прочитать содержимое узла: нет доступа")
        << "content that cannot be read is a remark, not a pass";
    // Two remarks on node 10 and one each on 20 and 30 make 4.
    EXPECT_EQ(f->StatusText(), QStringLiteral("Узлов: 3, замечаний: 4"));
    EXPECT_TRUE(f->ClearButton->isEnabled());

    // The remarks of the chosen node, as drawn and as copied.
    f->NodeGrid->SetRow(0);
    // Row 0 is the heading, so two remarks make three rows, and remark n is drawn in row n. The
    // node grid has no such row: its row 0 is already the first node.
    EXPECT_EQ(f->ErrorGrid->RowCount(), 3);
    EXPECT_EQ(f->ErrorCellText(0, 0), QStringLiteral("Тип объекта"));
    EXPECT_EQ(f->ErrorCellText(1, 2), QStringLiteral("7"));
    EXPECT_EQ(f->ErrorCellText(3, 3), QString()) << "past the remarks";
    // Left, top, right, bottom, all included: columns 0 to 1 of rows 1 to 2, which is both remarks
    // without the heading.
    f->ErrorGrid->SetSelection({0, 1, 1, 2});
    EXPECT_EQ(f->ErrorGridText(), QStringLiteral("Поле\t3\r\nИсточник\t7"));
    f->NodeGrid->SetSelection({0, 0, 0, 1});
    EXPECT_EQ(f->NodeGridText(), QStringLiteral("Форма А\r\nМодуль Б"));

    // A data source opens at the data source, another object as itself; a report's in "reports".
    f->NodeGrid->SetRow(0);
    // Row 2 is the "Источник" remark with id 7 and row 1 the "Поле" remark with id 3, which gives
    // the order of the entries expected below.
    for (int row : {2, 1}) {
        f->ErrorGrid->SetRow(row);
        f->ErrorGridDblClick();
    }
    EXPECT_EQ(forms->located, (std::vector<std::string>{"source 10 7", "object 10 3"}));
    f->NodeGrid->SetRow(1);
    f->ErrorGrid->SetRow(1);
    f->ErrorGridDblClick();
    EXPECT_EQ(forms->located.back(), "source 20 9") << "a module opens in the forms' designer";
    // Erased only now, because the run above needed the module for its check. The designer is
    // therefore asked from the kernel at the double click, not kept from the run.
    kernel->modules.erase("reports");
    f->NodeGrid->SetRow(2);
    f->ErrorGrid->SetRow(1);
    EXPECT_THROW(f->ErrorGridDblClick(), EKernelError) << "a missing module is the kernel's error";
    // The panel still works after the error: row 2 is node 30, and the host is told to show it.
    f->NodeGridDblClick();
    EXPECT_EQ(host.shown, std::vector<double>{30});

    f->ClearButton->click();
    EXPECT_TRUE(f->Rows().empty());
    EXPECT_EQ(f->StatusText(), QStringLiteral("Узлов: 0, замечаний: 0"));
}

// The datamodel check needs all three types, so adding the form check to it changes nothing in the
// request. Forms alone ask for type 11 only. Without the start box the search begins at 0, the
// whole tree.
TEST_F(DiagnosticFrameTest, TheChosenChecksDecideTheTypesAndTheStart) {
    struct TCase {
        const char* name;
        bool dm, fm, start;
        std::string search;  // empty: the run cannot start
    };
    const TCase cases[] = {
        {"both from the node", true, true, true, "5: 57: 2:180000000f0000000b000000 59:"},
        {"forms alone in the whole tree", false, true, false, "0: 57: 2:0b000000 59:"},
        {"the datamodel alone", true, false, true, "5: 57: 2:180000000f0000000b000000 59:"},
        {"none", false, false, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Frame();
        tree->searches.clear();
        // All three boxes are set in each case, because the previous frame stored its own state
        // when it ended and this one has loaded it.
        f->chbDm->setChecked(c.dm);
        f->chbFm->setChecked(c.fm);
        f->StartNodeCheckBox->setChecked(c.start);
        EXPECT_EQ(f->FindNextButton->isEnabled(), !c.search.empty());
        // With neither check chosen the disabled button is the whole expectation, so no run is
        // tried.
        if (c.search.empty()) continue;
        f->FindNextButtonClick();
        EXPECT_EQ(tree->searches, std::vector<std::string>{c.search});
    }
}

TEST_F(DiagnosticFrameTest, ADatamodelThatCannotBeCheckedIsARemark) {
    struct TCase {
        const char* name;
        decltype(TFactory::make) make;
        std::string remark;
    };
    const TCase cases[] = {
        {"no object", TFactory::kNone, "Не удалось создать объект модели данных"},
        {"no check", TFactory::kMute, "Модель данных не поддерживает диагностику"},
    };
    // Leaves out node 30, whose refused content would add a remark unrelated to these cases.
    tree->found = {20};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        factory->make = c.make;
        auto f = Frame();
        f->FindNextButtonClick();
        ASSERT_EQ(Ids(*f), std::vector<double>{20});
        ASSERT_EQ(f->Rows()[0].Errors.size(), 1u);
        EXPECT_EQ(f->Rows()[0].Errors[0].Error, c.remark);
        // With no object in the datamodel to point at, the remark carries the node's own title.
        EXPECT_EQ(f->Rows()[0].Errors[0].Name, "Модуль Б");
    }
}

TEST_F(DiagnosticFrameTest, AMissingComponentEndsTheRunAndNothingFoundIsSaid) {
    auto f = Frame();
    f->chbDm->setChecked(false);
    f->FindNextButtonClick();
    // The search still answers 10, 20 and 30, but without the datamodel check the contents are not
    // examined, so the refusal on node 30 makes no remark.
    EXPECT_EQ(Ids(*f), std::vector<double>{10});
    f->chbDm->setChecked(true);
    kernel->components.erase("datamodel");
    EXPECT_THROW(f->FindNextButtonClick(), EKernelError);
    // Node 10 was listed by the run before. The failed run must not leave it there as if it were
    // its own result.
    EXPECT_TRUE(f->Rows().empty()) << "the results stay cleared";

    // The folder has neither content nor remarks, so the run finishes normally with nothing to
    // list. The component has to be put back first, or the run would raise again.
    tree->found = {40};
    kernel->components["datamodel"] = ComPtr<IUnknown>(static_cast<IDatamodelFactory*>(factory.Get()));
    CloseNextDialog();
    f->FindNextButtonClick();
    EXPECT_EQ(texts, std::vector<std::string>{"Диагностика не дала результатов"});
    EXPECT_EQ(f->StatusText(), QStringLiteral("Узлов: 0, замечаний: 0"));
}

TEST_F(DiagnosticFrameTest, TheCheckBoxesComeBackFromTheTopic) {
    {
        auto f = Frame();
        f->StartNodeCheckBox->setChecked(false);
        f->chbFm->setChecked(false);
        f->StoreConfig();
        // Changed after the explicit store, to show that the end of the frame does not write
        // again: the box must come back unchecked below.
        f->chbFm->setChecked(true);
    }  // a second store, at the end, does nothing
    // Only the datamodel box is on, and it appears as item 3 with no value. The two boxes that are
    // off leave no item.
    EXPECT_EQ(Describe(kernel->store.kinds[4]["DiagnosticForm"]), "3:");
    // Checked after the inner block, when the first frame is already destroyed, so a write at its
    // end would have been counted.
    EXPECT_EQ(kernel->store.stores, 1);
    auto again = Frame();
    EXPECT_FALSE(again->StartNodeCheckBox->isChecked());
    EXPECT_TRUE(again->chbDm->isChecked());
    EXPECT_FALSE(again->chbFm->isChecked());
}

}  // namespace
}  // namespace kiv::test
