// The metabase module's reading of the ini environment: each faulty section gives its log line
// and leaves the lists as they should be; the module's own lookups and small interfaces.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../rtl/KernelDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/TestPaths.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/core/rtl.h"
#include "rtl/inspect/DebugMenu.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Feeds small ini files to a real TMetatreeModule and compares both the lists it builds and the
// lines it logs. A test writes files with Write, then Load reads the folder into the kernel's ini
// environment and initialises a new module, and InitLines picks the module's messages out of the
// client log. The kernel's user settings must be set before Load, because the module shapes its
// lists by them during InitModule. Two tests read the program's own Modules folder instead, and
// the last ones question the initialised module through its interfaces.
class TKernel : public test::TKernelDouble {
public:
    TUserUiSettings user;
    TUserUiSettings GetUserUiSettings() override { return user; }
};

// The module over ini files written into a temporary Modules folder.
class TreeModuleIni : public ::testing::Test {
protected:
    // The log goes to a file of the test's own, which InitLines reads back. The user may manage
    // users by default, so that actions on user, group and role nodes are kept unless a test takes
    // the right away.
    void SetUp() override {
        folder_ = log_.Dir() + "Modules/";
        fs::create_directories(folder_);
        SetLogFileName(log_.Dir() + "client.log");
        kernel_->user.manageUsers = true;
    }
    void TearDown() override { SetLogFileName({}); }

    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // reads it. Opening truncates: writing the same name again replaces the old text.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ + name) << text; }
    // Loads the folder into the kernel and initialises a new module; the module stays held.
    void Load() {
        ComPtr<TIniLoader> ini(new TIniLoader);
        ini->LoadFromDirectory(folder_);
        // The environment has to be in the kernel before InitModule, which reads its sections from
        // there.
        kernel_->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
        module_ = ComPtr<TMetatreeModule>(new TMetatreeModule);
        module_->InitModule(kernel_.Get());
    }
    // The module's lines of the client log, the texts after their level.
    std::vector<std::string> InitLines() const {
        std::vector<std::string> lines;
        std::istringstream in(test::TempLog::Read(log_.Dir() + "client.log"));
        for (std::string line; std::getline(in, line);) {
            // getline splits at the line feed alone, so the carriage return of a CR LF ending is
            // taken off here; otherwise no line would equal its expected text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A log line counts once, under the first mark it contains, and is cut from that mark
            // on, which drops the time and level before it. Other lines of the log are passed
            // over.
            for (const char* mark : {"TMetatreeModule.Init : ", "conflict NodeType", "В ini-файлах"}) {
                const size_t at = line.find(mark);
                if (at != std::string::npos) {
                    lines.push_back(line.substr(at));
                    break;
                }
            }
        }
        return lines;
    }
    // The module's messages name an ini file by its full path, so expected lines are built with
    // this.
    std::string File(const std::string& name) const { return folder_ + name; }

    // Members are destroyed in reverse order: the module goes first, then the kernel it was
    // initialised with, and the log folder last.
    test::TempLog log_;
    std::string folder_;
    ComPtr<TKernel> kernel_{new TKernel};
    ComPtr<TMetatreeModule> module_;
};

// The faultless base of most tests: three node types and two commands. Its gaps are used too:
// folder has no image and table no title, so the checks can see the defaults -1 and "". The image
// $10 is hexadecimal and reads as 16.
const char* kTypes =
    "[module]\nname = metabase\n"
    "[node_type]\nid = 0\nname = folder\ntitle = Папка\n"
    "[node_type]\nid = 9\nname = table\nimage = 12\n"
    "[node_type]\nid = 3\nname = user\n"
    "[command]\nid = 119\nname = run\ntitle = Запустить\n"
    "[command]\nid = 5\nname = edit\ntitle = Изменить\nimage = $10\n";

// One row of the fault table: what b.ini adds to kTypes, the log lines that must come out, and a
// look at the lists afterwards.
struct TIniCase {
    const char* name;
    std::string extra;  // the second file, b.ini
    // Compared as a whole, so order, repetition and the absence of further lines all count.
    std::vector<std::string> lines;
    // May be empty when the lines alone are the point.
    std::function<void(TMetatreeModule&)> check;
};

TEST_F(TreeModuleIni, EachFaultGivesItsLineAndTheListsStayRight) {
    const std::string a = "a.ini", b = "b.ini";
    const std::vector<TIniCase> cases = {
        {"a clean environment gives no line",
         "",
         {},
         [](TMetatreeModule& m) {
             // Stops the check if a type is missing, since the lookups below are dereferenced at
             // once.
             ASSERT_EQ(m.GetNodeTypes()->Count(), 3);
             EXPECT_EQ(m.GetNodeTypes()->GetByID(9)->Image, 12);
             EXPECT_EQ(m.GetNodeTypes()->GetByID(0)->Image, -1);
             // The lookup by name ignores case: the file says "edit".
             EXPECT_EQ(m.GetIntfRecPointer()->Commands->GetByName("EDIT")->Image, 16);
         }},
        {"one node type id in two files: the first wins, one line names both",
         "[node_type]\nid = 9\nname = table\ntitle = other\n",
         {"conflict NodeType 9 duplicated in file " + File(b) + " from file " + File(a)},
         [](TMetatreeModule& m) { EXPECT_EQ(m.GetNodeTypes()->GetByID(9)->Title, ""); }},
        {"the id -1 is no id; a bad id converts its leading digits",
         "[node_type]\nid = -1\nname = none\n[node_type]\nid = 12x\nname = twelve\n[node_type]\nname = noid\n",
         // in the order of the section names: noid, none, twelve
         {"TMetatreeModule.Init : \"node_type\" section w/o \"ID\" field in file " + File(b),
          "TMetatreeModule.Init : \"node_type\" section w/o \"ID\" field in file " + File(b),
          "TMetatreeModule.Init : converting node_type's ID in file " + File(b)},
         [](TMetatreeModule& m) {
             // 12x is reported but still gives the type 12 from its leading digits, while -1 is
             // treated like a missing id and its section makes no type.
             EXPECT_EQ(m.GetNodeTypes()->GetByID(12)->Name, "twelve");
             EXPECT_FALSE(m.GetNodeTypes()->GetByName("none"));
         }},
        {"a leaf field makes a leaf whatever its value",
         "[node_type]\nid = 20\nname = leafy\nleaf = 0\n",
         {},
         [](TMetatreeModule& m) {
             // The field's presence decides, so "leaf = 0" makes a leaf too; a type without the
             // field is none.
             EXPECT_TRUE(m.GetNodeTypes()->GetByID(20)->IsLeaf);
             EXPECT_FALSE(m.GetNodeTypes()->GetByID(0)->IsLeaf);
         }},
        {"commands: a bad id and a missing one",
         "[command]\nid = 7a\nname = seven\n[command]\nname = x\n",
         {"TMetatreeModule.Init : converting command's ID in file " + File(b),
          "TMetatreeModule.Init : \"command\" section w/o \"ID\" field in file " + File(b)},
         [](TMetatreeModule& m) { EXPECT_EQ(m.GetIntfRecPointer()->Commands->GetByID(7)->Name, "seven"); }},
        {"an unknown node type gives A1 and A3",
         "[node_action]\nnode = nothing\ncommand = run\n",
         {"TMetatreeModule.Init : \"node_action\" section is refering on the invalid node_type in file " + File(b),
          "TMetatreeModule.Init : \"node_action\" section contains invalid field(s) in file " + File(b)},
         nullptr},
        {"an unknown command gives A2 and A3; no command gives A3 alone",
         "[node_action]\nnode = 9\ncommand = 777\n[node_action]\nnode = 9\n",
         {"TMetatreeModule.Init : \"node_action\" section is refering on the invalid command in file " + File(b),
          "TMetatreeModule.Init : \"node_action\" section contains invalid field(s) in file " + File(b),
          "TMetatreeModule.Init : \"node_action\" section contains invalid field(s) in file " + File(b)},
         [](TMetatreeModule& m) { EXPECT_EQ(m.GetNodeTypes()->GetByID(9)->Actions->Count(), 0); }},
        {"two defaults: the first keeps it, the second is a plain action, A4 once",
         "[permission]\nname = read\nbits = 25\n[permission]\nname = run\nbits = 59\n"
         "[node_action]\nnode = table\ncommand = run\ndefault\npermissions = read, RUN, unknown\n"
         "[node_action]\nnode = 9\ncommand = edit\ndefault = no\nmodule = pagora\nobsolete\n",
         {"TMetatreeModule.Init : at least two sections \"node_action\" for node type \"table\" contains "
          "\"default\" directive in file " +
          File(b)},
         [](TMetatreeModule& m) {
             // Both sections reach the same type, one by the name "table" and the other by the
             // number 9.
             const TNodeTypeRec* t = m.GetNodeTypes()->GetByID(9);
             ASSERT_EQ(t->Actions->Count(), 2);
             // The same object, not an equal copy: DefaultAction points into the Actions list.
             EXPECT_EQ(t->DefaultAction, t->Actions->Get(0));
             EXPECT_TRUE(t->Actions->Get(0)->Default);
             EXPECT_EQ(t->Actions->Get(0)->Module, "metabase");  // the file's module
             // The bits value is reduced to a position in a 32-bit mask: 25 stays 25, and 59
             // becomes 59 - 32 = 27. "RUN" finds the permission "run" whatever its case, and
             // "unknown" adds no bit and no log line.
             EXPECT_EQ(t->Actions->Get(0)->Permissions, (1u << 25) | (1u << 27));
             // "default = no" still counts as a default directive, which is why the line about two
             // defaults appears; the action itself is kept without the mark.
             EXPECT_FALSE(t->Actions->Get(1)->Default);
             EXPECT_TRUE(t->Actions->Get(1)->obsolete);
             // An action's own module field wins over the name in the file's [module] section.
             EXPECT_EQ(t->Actions->Get(1)->Module, "pagora");
         }},
        {"module actions: a bad id and a missing one",
         "[action]\nid = 3z\nname = act\nmodule = pagora\n[action]\nname = noid\n",
         {"TMetatreeModule.Init : converting module action's ID in file " + File(b),
          "TMetatreeModule.Init : \"action\" section contains invalid field(s) in file " + File(b)},
         [](TMetatreeModule& m) {
             // The section without an id is dropped, while 3z is kept as 3; the name is again
             // found without regard to case.
             const TModuleAction* act = m.GetIntfRecPointer()->ModuleActions->GetByName("ACT");
             ASSERT_TRUE(act);
             EXPECT_EQ(act->Command, 3);
             EXPECT_EQ(act->Module, "pagora");
             EXPECT_EQ(act->Image, -1);
         }},
        {"constructors: defaults of \"Общие\", no command is valid, an unknown one is not",
         "[node_constructor]\nnode = 9\n[node_constructor]\nnode = 9\ncommand = none\n"
         "[node_constructor]\nnode = 77\n[node_constructor]\nnode = 0\npage = Данные\ntitle = Папка\nrating = 2.5\n",
         {"TMetatreeModule.Init : \"node_constructor\" section is refering on the invalid command in file " + File(b),
          "TMetatreeModule.Init : node_type section: missed or incorrect \"ID\" field or \"command\" field in file " +
              File(b),
          "TMetatreeModule.Init : \"node_constructor\" section is refering on the invalid node_type in file " + File(b),
          "TMetatreeModule.Init : node_type section: missed or incorrect \"ID\" field or \"command\" field in file " +
              File(b)},
         [](TMetatreeModule& m) {
             // Of the four sections two survive: the one with command "none" and the one for type
             // 77 are refused, each with two lines.
             ASSERT_EQ(m.GetConstructors()->Count(), 2);
             // Get takes a constructor's number, counted from 1, and a page's Constructors hold
             // the same numbers; GetByIndex counts from 0.
             const TNodeConstructor* first = m.GetConstructors()->Get(1);
             EXPECT_EQ(first->Title, "Общие");
             EXPECT_EQ(first->Page, "Общие");
             // A constructor without a command field is valid and carries -1, unlike one whose
             // command cannot be found.
             EXPECT_EQ(first->Command, -1);
             EXPECT_FLOAT_EQ(m.GetConstructors()->Get(2)->Rating, 2.5f);
             // Two sections name type 9, but the refused one is not counted.
             EXPECT_EQ(m.GetNodeTypes()->GetByID(9)->ConstrCount, 1);
             ASSERT_EQ(m.GetConstrPages()->Count(), 2);
             // Page names are matched without regard to case for Cyrillic letters as well.
             EXPECT_EQ(m.GetConstrPages()->GetByName("общие")->Constructors[0], 1);
         }},
        {"two tree_browser sections: the first applies, T1 once, the rest unread",
         "[node_constructor]\nnode = 9\npage = B\n[node_constructor]\nnode = 9\npage = A\n"
         "[node_constructor]\nnode = 9\npage = C\n"
         "[tree_browser]\nname = 1\nconstructor_page_order = C , B\n"
         "[tree_browser]\nname = 2\nconstructor_page_order = A\n[tree_browser]\nname = 3\nconstructor_page_order = B\n",
         {"В ini-файлах найдено больше одной секции [tree_browser] с заполненным параметром "
          "\"constructor_page_order\"."},
         [](TMetatreeModule& m) {
             // The files name the pages in the order B, A, C. The list "C , B" brings C and B to
             // the front, with the blanks around the comma ignored, and A, which it does not name,
             // follows them. Had the second section applied, A would be first.
             ASSERT_EQ(m.GetConstrPages()->Count(), 3);
             EXPECT_EQ(m.GetConstrPages()->Get(0)->Name, "C");
             EXPECT_EQ(m.GetConstrPages()->Get(1)->Name, "B");
             EXPECT_EQ(m.GetConstrPages()->Get(2)->Name, "A");
         }},
    };
    for (const TIniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, otherwise the b.ini of the case before would be
        // read again when this one writes none.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // InitLines reads the whole log, so lines left by the previous case would be taken for
        // this one's.
        fs::remove(log_.Dir() + "client.log");
        Write(a, kTypes);
        // The [module] section gives the added sections their module, metabase; the two-defaults
        // case relies on it for an action without a module field.
        if (!c.extra.empty()) Write(b, "[module]\nname = metabase\n" + c.extra);
        Load();
        std::vector<std::string> lines = InitLines();
        // The T1 line spans two lines of the log file; its first is enough here.
        EXPECT_EQ(lines, c.lines);
        if (c.check) c.check(*module_);
    }
}

TEST_F(TreeModuleIni, TheT1TextJoinsItsSentencesWithLineFeedThenCarriageReturn) {
    Write("a.ini",
          "[tree_browser]\nname = 1\nconstructor_page_order = A\n[tree_browser]\nname = 2\nconstructor_page_order = "
          "B\n");
    Load();
    const std::string log = test::TempLog::Read(log_.Dir() + "client.log");
    // The break is line feed then carriage return, so getline in InitLines ends the message at its
    // first sentence; the second starts with the carriage return and holds none of the marks.
    EXPECT_NE(log.find("\"constructor_page_order\".\n\rПрименены значения только из одной секции, остальные "
                       "проигнорированы."),
              std::string::npos);
}

TEST_F(TreeModuleIni, RightsOfTheUserShapeTheLists) {
    Write("a.ini", std::string(kTypes) +
                       "[node_type]\nid = 4\nname = group\n[node_type]\nid = 57\nname = role\n"
                       "[node_action]\nnode = 3\ncommand = edit\n[node_action]\nnode = 4\ncommand = edit\n"
                       "[node_action]\nnode = 57\ncommand = edit\n[node_action]\nnode = 9\ncommand = edit\n"
                       "[node_constructor]\nnode = 9\n[node_constructor]\nnode = 0\n");
    kernel_->user.manageUsers = false;
    kernel_->user.restrictNodeCreation = true;
    // Despite its name the set lists the types that may still be created: with {0} the constructor
    // for type 0 stays and the one for type 9 goes.
    kernel_->user.restrictedNodeTypes = {0};
    Load();
    // Entries left out because of the user's rights are no faults of the ini files, so nothing is
    // logged.
    EXPECT_EQ(InitLines(), std::vector<std::string>{});
    // Without the right to manage users, the actions of user, group and role nodes are dropped
    // while the types themselves remain; the same command on a table is kept.
    for (int32_t type : {3, 4, 57}) EXPECT_EQ(module_->GetNodeTypes()->GetByID(type)->Actions->Count(), 0) << type;
    EXPECT_EQ(module_->GetNodeTypes()->GetByID(9)->Actions->Count(), 1);
    ASSERT_EQ(module_->GetConstructors()->Count(), 1);
    EXPECT_EQ(module_->GetConstructors()->GetByIndex(0)->NodeType, 0);
}

TEST_F(TreeModuleIni, BitsThatAreNoNumberEndInitWithTheConversionError) {
    Write("a.ini", std::string(kTypes) + "[permission]\nname = read\nbits = many\n");
    // Load's steps are written out here so that the exception is caught around InitModule alone.
    ComPtr<TIniLoader> ini(new TIniLoader);
    ini->LoadFromDirectory(folder_);
    kernel_->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(ini.Get()));
    ComPtr<TMetatreeModule> module(new TMetatreeModule);
    try {
        // Bits are stricter than ids: an id such as 12x is logged and its digits used, whereas
        // text that is no number here raises EConvertError out of InitModule.
        module->InitModule(kernel_.Get());
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'many' is not a valid integer value");
    }
    // A permission section without both exact field names is ignored, "Bits" included.
    Write("a.ini", std::string(kTypes) + "[permission]\nname = read\nBits = many\n");
    // Passes because the section is skipped before its value is converted; "many" would raise as
    // above if it were read.
    EXPECT_NO_THROW(Load());
}

TEST_F(TreeModuleIni, TheModuleAnswersItsNameComponentAndInterfaces) {
    Write("a.ini", kTypes);
    Load();
    EXPECT_EQ(module_->InternalName(), "Метадерево Kivora");
    // The component is registered as "metabase" and is found in capitals too; a name the module
    // does not own gives null.
    ComPtr<IUnknown> component = module_->GetComponent("METABASE");
    ASSERT_TRUE(component);
    EXPECT_TRUE(component.As<ITreeManipulator>());
    EXPECT_TRUE(component.As<IIntfRecProvider>());
    EXPECT_TRUE(component.As<IIniInfoProvider>());
    EXPECT_FALSE(module_->GetComponent("kernel"));
    const TVersionInformation v = module_->GetVersionInformation();
    EXPECT_EQ(v.rtl_ver, RtlVersionInformation().rtl_ver);

    ComPtr<IUnknown> made;
    CreateMetatreeModule(made.Put(), RtlVersionInformation());
    EXPECT_TRUE(made.As<IModule>());
    TVersionInformation wrong = RtlVersionInformation();
    wrong.rtl_cooke += 1;
    // A caller built against another rtl version gets no module. The pointer was filled by the
    // call before, so this also shows that it does not keep the old module.
    CreateMetatreeModule(made.Put(), wrong);
    EXPECT_FALSE(made);
}

TEST_F(TreeModuleIni, TheDefaultModulesFolderReadsCleanly) {
    // Works on a copy in the test's folder, so Load and InitLines serve here as in the other
    // tests.
    fs::copy((kivtest::SourceDir() + "/client/kiv/Modules"), folder_,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Load();
    EXPECT_EQ(InitLines(), std::vector<std::string>{});
    for (int32_t type : {0, 1, 2, 3, 4, 5, 10, 11, 12, 15, 16, 24, 44, 57, 58})
        EXPECT_TRUE(module_->GetNodeTypes()->GetByID(type)) << type;
    const TNodeTypeRec* app = module_->GetNodeTypes()->GetByID(44);
    ASSERT_TRUE(app->DefaultAction);
    EXPECT_EQ(app->DefaultAction->Command, 119);
    EXPECT_EQ(app->DefaultAction->Module, "metabase");
    // The same position that a permission with bits = 59 gives: 59 - 32 = 27.
    EXPECT_EQ(app->DefaultAction->Permissions, 1u << 27);
    EXPECT_EQ(module_->GetNodeTypes()->GetByID(5)->Actions->Get(0)->Command, 4);
    ASSERT_EQ(module_->GetConstrPages()->Count(), 1);
    EXPECT_EQ(module_->GetConstrPages()->Get(0)->Name, "Общие");
    // The debug submenu's entries are the module's own two cache commands, in that order.
    std::vector<std::string> debugItems;
    // The entries are read from the ini environment, not from the module, so the sections of the
    // files are what is tested here.
    for (const TDebugMenuItemRec& rec : ReadDebugMenuItems(kernel_->iniEnvironment.Get()))
        debugItems.push_back(rec.module + ":" + rec.name);
    EXPECT_EQ(debugItems, (std::vector<std::string>{"metabase:mtd_cache_info", "metabase:mtd_cache_clear"}));
}

// Every ini file of the program names its node types by the numbers that kva and the client share;
// each node action and constructor names a type so described; the form components and the control
// that the module makes name the module, so that a whole form's export finds it.
TEST_F(TreeModuleIni, TheProgramsIniFilesNameTheSharedNodeTypeNumbers) {
    // Spelled with the nodetype constants, so a number changed on either side, constant or ini
    // file, shows up as a mismatch.
    const std::map<std::string, int32_t> table = {
        {"folder", nodetype::kFolder},       {"trash", nodetype::kTrash},
        {"link", nodetype::kLink},           {"user", nodetype::kUser},
        {"group", nodetype::kGroup},         {"deleted", nodetype::kDeleted},
        {"database", nodetype::kDatabase},   {"form", nodetype::kForm},
        {"table", nodetype::kTable},         {"report", nodetype::kReport},
        {"settings", nodetype::kConfiguration}, {"module", nodetype::kModule},
        {"external_application", nodetype::kExternalApplication}, {"role", nodetype::kRole},
        {"icon_collection", nodetype::kIconCollection},
    };
    ComPtr<TIniLoader> ini(new TIniLoader);
    ini->LoadFromDirectory(kivtest::SourceDir() + "/client/kiv/Modules");
    std::set<std::string> described;
    ComPtr<ISectionList> types = ini->GetTypedSections("node_type");
    // Without at least one section the loop below would pass without testing anything.
    ASSERT_TRUE(types && types->Count() > 0);
    for (int32_t i = 0; i < types->Count(); ++i) {
        ComPtr<ISection> s = types->ByIndex(i);
        const std::string name = s->ParamByName("name");
        SCOPED_TRACE(s->IniFileName() + ": " + name);
        const auto known = table.find(name);
        // Must stop the test: known is dereferenced next.
        ASSERT_NE(known, table.end()) << "a node type the shared table does not name";
        EXPECT_EQ(std::stoi(s->ParamByName("id")), known->second);
        described.insert(name);
    }
    for (const char* kind : {"node_action", "node_constructor"}) {
        ComPtr<ISectionList> list = ini->GetTypedSections(kind);
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            ComPtr<ISection> s = list->ByIndex(i);
            // The described set holds names, so a reference by number fails here although the
            // module itself would accept "node = 9".
            EXPECT_TRUE(described.count(s->ParamByName("node"))) << kind << " names " << s->ParamByName("node");
        }
    }
    // The message component 602 and the tree control 17 are types the module builds factories for;
    // the provider test below asks for both.
    for (const auto& [kind, id] : {std::pair<const char*, int32_t>{"design_component", 602}, {"form_control", 17}}) {
        ComPtr<ISectionList> list = ini->GetTypedSections(kind);
        bool found = false;
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            ComPtr<ISection> s = list->ByIndex(i);
            if (std::stoi(s->ParamByName("id")) != id) continue;
            // Remembers that a section with the id was seen, since a missing one would otherwise
            // leave nothing to check.
            found = true;
            EXPECT_EQ(s->ModuleName(), "metabase") << kind;
        }
        EXPECT_TRUE(found) << kind << " " << id;
    }
}

TEST_F(TreeModuleIni, DebugItemsByExactName) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Takes argc by reference, so argc and argv are locals that outlive it. The owner is declared
    // later and so destroyed earlier, and its menu items go while the application still exists.
    QGuiApplication app(argc, argv);
    Write("a.ini", kTypes);
    Load();
    QObject owner;
    QObject* info = module_->CreateDebugMenuItem("mtd_cache_info", &owner);
    ASSERT_TRUE(info);
    // The item is a child of the given owner, which deletes it; the caller must not.
    EXPECT_EQ(info->parent(), &owner);
    EXPECT_TRUE(module_->CreateDebugMenuItem("mtd_cache_clear", &owner));
    try {
        // Unlike component and command names, debug item names are compared with their case, and
        // an unknown one raises instead of giving null.
        module_->CreateDebugMenuItem("MTD_CACHE_INFO", &owner);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "unknown item type: MTD_CACHE_INFO");
    }
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The providers' answers are as the module gives them.
TEST_F(TreeModuleIni, TheProvidersAnswerAsTheModuleGivesThem) {
    Write("a.ini", kTypes);
    Load();
    ComPtr<IUnknown> component = module_->GetComponent("metabase");
    // The interfaces are asked of the component, not of the module pointer, because that is how
    // the kernel's users reach them.
    ComPtr<IDesignComponentProvider> components = component.As<IDesignComponentProvider>();
    ComPtr<IFormControlProvider> controls = component.As<IFormControlProvider>();
    ComPtr<ISettingUpGroupPaths> groupPaths = component.As<ISettingUpGroupPaths>();
    ASSERT_TRUE(components && controls && groupPaths);
    TMetatreeModule& m = *module_;
    EXPECT_NO_THROW(m.RunAction(5, TNodeDescriptor{7, 9, "", "", 0})) << "other types: nothing";
    // The command 119 on a table node does nothing as well; the Invoke at the end passes the same
    // command with type 44, where it does have work to do.
    EXPECT_NO_THROW(m.RunAction(119, TNodeDescriptor{7, 9, "", "", 0}));
    EXPECT_TRUE(ComPtr<IUnknown>(controls->GetControlFactory(17)).As<ITagDefinitor>()) << "the tree control is built";
    ComPtr<IComponentFactory> messages = components->GetComponentFactory(602);
    ASSERT_TRUE(messages) << "the message component is built";
    EXPECT_TRUE(ComPtr<IUnknown>(messages).As<ITagDefinitor>());
    EXPECT_TRUE(components->GetComponentFactory(601)) << "the node launcher is built";
    ComPtr<IComponentFactory> externals = components->GetComponentFactory(603);
    ASSERT_TRUE(externals) << "the external application component is built";
    // Tells the component apart from 602, which does answer ITagDefinitor.
    EXPECT_FALSE(ComPtr<IUnknown>(externals).As<ITagDefinitor>()) << "it has no tag definitions";
    // 604 and 600 lie just outside the known range 601 to 603. Unknown components give null,
    // whereas an unknown control raises, so callers have to handle the two providers differently.
    EXPECT_FALSE(components->GetComponentFactory(604)) << "an unknown component type has no factory";
    EXPECT_FALSE(components->GetComponentFactory(600));
    try {
        controls->GetControlFactory(18);
        ADD_FAILURE() << "an unknown control type raises";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Попытка создать неизвестный контрол в модуле дерева метаданных. id = 18");
    }
    EXPECT_NO_THROW(controls->RegisterPropertyEditors());
    EXPECT_FALSE(groupPaths->ExecuteSettingUpGroupPathsDialog()) << "never configured: no dialog";
    EXPECT_FALSE(m.GetFindInTree()) << "no tree window: no find-in-tree panel";
    // INodeAction hands the failure back instead of raising: without a session no content is read.
    ComPtr<IError> error = m.Invoke(119, TNodeDescriptor{7, 44, "", "", 0}, {}, 0);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Нет подключения к серверу");
}

}  // namespace
}  // namespace kiv
