// Opening nodes of kva's demo tree, every way the tree offers (Enter, a double click, the run
// command of the frame's menus, a favourite in the quick-access panel, a link to the node), with the
// node types as the program's own ini files describe them, some with a default action whose module
// this installation lacks: each opening either opens (a folder unfolds) or tells the user why not,
// in Russian with the node's type, never silence and never the kernel's own text.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/RecordingImageManager.h"
#include "../../../support/TestPaths.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "kiv/tree/frame/QuickAccessPanel.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/quickaccess/Favourites.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

constexpr int32_t kOpenCommand = 501;

// The program's kernel as far as opening a node meets it: a module the installation does not
// describe, or one without the interface asked for, is refused with the kernel's own texts.
class TInstallationKernel : public test::TKernel {
public:
    void GetModule(const std::string& name, const GUID& iid, void** module) override {
        *module = nullptr;
        auto it = modules.find(name);
        if (it == modules.end()) throw EKernelError("Модуль " + name + " не описан");
        if (it->second->QueryInterface(iid, module) != S_OK || !*module) {
            *module = nullptr;
            throw EKernelError("Модуль " + name + " не поддерживает указанный интерфейс");
        }
    }
};

class TreeOpenKva : public test::KvaSuite, protected test::TreeFrameRig {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        session_ = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session_);
    }
    static void TearDownTestSuite() {
        if (session_) session_->Close();
        session_ = {};
        KvaSuite::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_TRUE(session_);
        kiv::testing::App();
        kernel = ComPtr<test::TKernel>(new TInstallationKernel);
        // The node types as the program's Modules folder describes them.
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(kivtest::SourceDir() + "/client/kiv/Modules");
        ComPtr<ISectionList> sections = ini->GetTypedSections("node_type");
        for (int32_t i = 0; sections && i < sections->Count(); ++i) {
            ComPtr<ISection> s = sections->ByIndex(i);
            TNodeTypeRec* type = types.Add();
            type->Id = std::stoi(s->ParamByName("id"));
            type->Name = s->ParamByName("name");
            type->Title = s->ParamByName("title");
            type->IsLeaf = s->IndexOf("leaf") >= 0;
            // Tables open by a module this installation lacks; reports by the metabase module,
            // which runs no node commands of theirs here.
            const std::string module =
                type->Title == "Таблица" ? "tables" : type->Title == "Отчёт" ? "metabase" : "";
            if (module.empty()) continue;
            TNodeAction* action = type->Actions->Add();
            action->Command = kOpenCommand;
            action->Module = module;
            action->Default = true;
            type->DefaultAction = action;
        }
        TCommand* open = commands.Add();
        open->ID = kOpenCommand;
        open->Title = "Открыть";
        MakeFrame(session_.Get(), images);
        frame->resize(600, 450);
        frame->Init(kernel.Get(), &rec, 0, {});
        frame->show();
        frame->ShowError = [this](const QString& text) { errors.push_back(text.toStdString()); };
    }
    // A link to target in the folder "Проекты": its id.
    double AddLink(double target, const std::string& name) {
        TMemoryTaggedWriter body;
        body.PutInt(2, nodetype::kLink);
        body.PutDouble(3, 100);
        PutAnsiName(body, 4, name);
        body.PutDouble(7, target);
        return executor->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    }
    // The child of parent with that name, its children loaded.
    double ChildNamed(double parent, const std::string& name) {
        EXPECT_TRUE(frame->ShowNode(parent, false));
        TKivNode* folder = frame->GetCurrentNode();
        folder->SetExpanded(true);
        for (int i = 0; i < folder->Count(); ++i)
            if (folder->Child(i)->Text == name) return folder->Child(i)->ID;
        ADD_FAILURE() << name;
        return -1;
    }

    static inline ComPtr<IKivoraSession> session_;

    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
    std::vector<std::string> errors;
};

TEST_F(TreeOpenKva, EveryWayOpensTheNodeOrSaysWhyNot) {
    struct Way {
        const char* name;
        std::function<void(TMetaTreeFrame&)> open;
        // A way of the tree itself unfolds a folder; a favourite of a folder shows it in the tree
        // when it is selected, and its click has nothing to add.
        bool unfolds = true;
    };
    const std::vector<Way> ways = {
        {"Enter", [](TMetaTreeFrame& f) { QTest::keyClick(f.TreeGrid(), Qt::Key_Return); }},
        {"a double click",
         [](TMetaTreeFrame& f) {
             const QRect cell = f.TreeGrid()->CellRect(f.TreeGrid()->Col(), f.TreeGrid()->Row());
             QTest::mouseDClick(f.TreeGrid()->viewport(), Qt::LeftButton, {}, cell.center());
         }},
        {"the menu's run command", [](TMetaTreeFrame& f) { f.WMCommand(tree_cmd::RunNode); }},
        {"a favourite's click",
         [](TMetaTreeFrame& f) {
             TFavouritesNode* favourites = f.QuickAccess()->Root()->Favourites();
             f.QuickAccess()->OneClick(favourites->AddNode(f.GetCurrentNode()->ID, -1));
         },
         false},
    };
    const double cadres = ChildNamed(0, "Кадры");
    struct Node {
        double id;
        const char* type;  // how the message names the type
    };
    const std::vector<Node> nodes = {
        {101, "«Таблица»"},
        {102, "«Форма»"},
        {103, "«Отчёт»"},
        {400, "«База данных»"},
        {13, "«Коллекция значков»"},
        {ChildNamed(cadres, "Поиск сотрудников"), "19"},
        {ChildNamed(cadres, "Фонд оплаты"), "48"},
        {ChildNamed(cadres, "Сотрудники разряда"), "49"},
    };
    for (const Node& node : nodes) {
        const double link = AddLink(node.id, "Ссылка " + std::to_string(static_cast<int64_t>(node.id)));
        for (const double opened : {node.id, link}) {
            for (const Way& way : ways) {
                SCOPED_TRACE(std::string(way.name) + (opened == link ? " on a link to " : " on ") +
                             std::to_string(static_cast<int64_t>(node.id)));
                ASSERT_TRUE(frame->ShowNode(opened, false));
                const std::string name = frame->GetCurrentNode()->Text;
                errors.clear();
                way.open(*frame);
                ASSERT_EQ(errors.size(), 1u) << "one message, never silence";
                EXPECT_NE(errors[0].find("«" + name + "»"), std::string::npos) << errors[0];
                if (opened == node.id) {
                    EXPECT_NE(errors[0].find(std::string("типа ") + node.type), std::string::npos) << errors[0];
                }
                EXPECT_NE(errors[0].find("ни один модуль этой установки"), std::string::npos) << errors[0];
            }
        }
    }
    // The kernel's refusals of the modules went to the log, below ERROR.
    const std::string log = test::TempLog::Read(log_->Dir() + "client.log");
    for (const char* refusal : {"Модуль tables не описан", "Модуль metabase не поддерживает указанный интерфейс"}) {
        const std::size_t at = log.find(refusal);
        ASSERT_NE(at, std::string::npos) << refusal;
        const std::string line = log.substr(log.rfind('\n', at) + 1, at - log.rfind('\n', at));
        EXPECT_TRUE(line.find("INFO") != std::string::npos || line.find("WARN") != std::string::npos) << line;
    }
    // A folder opens: it unfolds, and says nothing.
    for (const Way& way : ways) {
        if (!way.unfolds) continue;
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(frame->ShowNode(105, false));
        TKivNode* folder = frame->GetCurrentNode();
        const bool expanded = folder->Expanded();
        errors.clear();
        way.open(*frame);
        EXPECT_NE(folder->Expanded(), expanded);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// What only the quick-access panel meets: a favourite that keeps a command the node's type lacks, a
// command whose module this installation lacks, and a last run of a node that is gone.
TEST_F(TreeOpenKva, TheQuickAccessPanelSaysWhyItRunsNothing) {
    TQuickAccessPanel* panel = frame->QuickAccess();
    ASSERT_TRUE(frame->ShowNode(101, false));
    const std::string table = frame->GetCurrentNode()->Text;
    ASSERT_TRUE(frame->ShowNode(102, false));
    const std::string form = frame->GetCurrentNode()->Text;
    struct Case {
        const char* what;
        double node;
        int32_t command;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a command of another type", 102, kOpenCommand,
         "Узел «" + form + "» не открывается: узлы типа «Форма» не открывает ни один модуль этой установки"},
        {"a command of an absent module", 101, kOpenCommand,
         "Узел «" + table + "» не открывается: узлы типа «Таблица» не открывает ни один модуль этой установки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFavNodeRef* ref = panel->Root()->Favourites()->AddNode(c.node, -1);
        ref->SetCommand(c.command);
        errors.clear();
        panel->OneClick(ref);
        EXPECT_EQ(errors, std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(panel->Root()->LastRunned()->Recs().empty()) << "nothing ran";

    // A run whose node is gone since.
    constexpr double kGone = 987654;
    panel->Root()->AddLastRunnedNode(kGone);
    panel->Root()->LastRunned()->SetExpanded(true);
    panel->QuickGrid()->SetSelectedNode(panel->Root()->LastRunned()->GetItem(0));
    panel->SelectedNode();
    ASSERT_EQ(panel->LastRunnedNodes().size(), 1u);
    errors.clear();
    panel->RunLastRunned(0);
    EXPECT_EQ(errors, std::vector<std::string>{"Узел 987654 не найден в дереве"});
}

}  // namespace
}  // namespace kiv
