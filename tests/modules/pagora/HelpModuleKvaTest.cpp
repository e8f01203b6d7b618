// The document module as the program has it: the program's kernel over a kva with the documents
// demo loads bin/Modules/pagora/libpagora.so through pagora.ini, reaches the module's components,
// commands, factories and library through its own look-ups, the tree takes the module's node types
// and constructors, the demo's "Справка" read through the node storage is presented by the module,
// and the module is freed by its last reference once the kernel has let it go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../kiv/KvaProgramSuite.h"
#include "../../support/TestPaths.h"
#include "kiv/tree/dialogs/CreateNodeDialog.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/documents/report_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

constexpr double kHelpNode = 18001;  // the demo's "Справка"

class HelpModuleKva : public test::KvaProgramSuite {
protected:
    static void SetUpTestSuite() { StartProgramSuite({"--demo-documents"}); }

    template <class I>
    ComPtr<I> Module() {
        ComPtr<I> result;
        kernel->GetModule("pagora", I::IID, reinterpret_cast<void**>(result.Put()));
        return result;
    }
    // The kernel's error for a component, empty when it gave one.
    std::string ComponentRefusal(const std::string& name, ComPtr<IUnknown>& component) {
        try {
            kernel->GetComponent(name, IUnknown::IID, reinterpret_cast<void**>(component.Put()));
        } catch (const EKernelError& e) {
            return e.Message();
        }
        return {};
    }
};

TEST_F(HelpModuleKva, TheKernelLoadsTheLibraryThroughItsIni) {
    const ComPtr<IModule> module = Module<IModule>();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->InternalName(), "Kivora Help Module");
    EXPECT_TRUE(CheckVersion(module->GetVersionInformation(), RtlVersionInformation()));
    // Loaded once: every look-up answers the one object.
    EXPECT_EQ(Module<IModule>().Get(), module.Get());
}

// Whom a component name reaches: the module object itself, an object of its own, or the kernel's refusal.
enum class Answer { kTheModule, kItsOwn, kRefused };
struct KernelComponentCase {
    const char* name;
    Answer answer;
    const char* refusal;  // the kernel's error, "" for none
};

TEST_F(HelpModuleKva, ComponentsThroughTheKernelByTheModulesExactNames) {
    const ComPtr<IUnknown> self = Module<IModule>().As<IUnknown>();
    const KernelComponentCase cases[] = {
        {"helpbrowser", Answer::kTheModule, ""},
        {"documentbrowser", Answer::kTheModule, ""},
        {"document_editor", Answer::kTheModule, ""},
        // The kernel finds the module in any letter case; the module answers only the exact name.
        {"HelpBrowser", Answer::kRefused, "Модуль Kivora Help Module не содержит компонента HelpBrowser"},
        {"Spell_Checker", Answer::kRefused, "Модуль Kivora Help Module не содержит компонента Spell_Checker"},
        {"spell_checker", Answer::kItsOwn, ""},
        {"document_constructor", Answer::kItsOwn, ""},
        {"document_editor_embedded", Answer::kItsOwn, ""},
    };
    for (const KernelComponentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> component;
        EXPECT_EQ(ComponentRefusal(c.name, component), c.refusal);
        switch (c.answer) {
            case Answer::kTheModule: EXPECT_EQ(component.Get(), self.Get()); break;
            case Answer::kItsOwn:
                EXPECT_TRUE(component);
                EXPECT_NE(component.Get(), self.Get());
                break;
            case Answer::kRefused: EXPECT_FALSE(component); break;
        }
    }
    // One checker for the module's life, a new document root for every ask.
    ComPtr<IUnknown> first, second;
    ComponentRefusal("spell_checker", first);
    ComponentRefusal("spell_checker", second);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_TRUE(first.As<ISpellChecker>());
    ComponentRefusal("document_constructor", first);
    ComponentRefusal("document_constructor", second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(first.As<IDocumentConstructor>());
}

TEST_F(HelpModuleKva, CommandsFactoriesAndLibraryThroughTheKernel) {
    const ComPtr<INodeAction> action = Module<INodeAction>();
    ASSERT_TRUE(action);
    TNodeDescriptor help;
    help.NodeID = kHelpNode;
    help.NodeType = nodetype::kDocument;
    const ComPtr<IError> unknown = action->Invoke(2, help, {}, 0);
    ASSERT_TRUE(unknown);
    EXPECT_STREQ(unknown->GetMessage(), "Неизвестная команда (2) над узлом");
    TNodeDescriptor styles = help;
    styles.NodeType = nodetype::kStyleLibrary;
    EXPECT_FALSE(action->Invoke(1, styles, {}, 0)) << "a style library has nothing to view";

    try {
        Module<IFormControlProvider>()->GetControlFactory(28);
        ADD_FAILURE() << "type 28 is not the module's";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Попытка создать неизвестный контрол в модуле документов. id = 28");
    }
    const ComPtr<IScriptLibraryProvider> libraries = Module<IScriptLibraryProvider>();
    ASSERT_TRUE(libraries);
    EXPECT_FALSE(libraries->CreateLibrary("documents"));
}

TEST_F(HelpModuleKva, TheTreeTakesTheModulesNodeTypesAndConstructors) {
    ComPtr<IIniInfoProvider> ini;
    kernel->GetModule("metabase", IIniInfoProvider::IID, reinterpret_cast<void**>(ini.Put()));
    ASSERT_TRUE(ini);
    const TNodeTypeRec* document = ini->GetNodeTypes()->GetByID(nodetype::kDocument);
    const TNodeTypeRec* styles = ini->GetNodeTypes()->GetByID(nodetype::kStyleLibrary);
    ASSERT_TRUE(document && styles);
    EXPECT_EQ(document->Title, "Документ");
    EXPECT_EQ(document->Image, 31);
    ASSERT_TRUE(document->DefaultAction);
    EXPECT_EQ(document->DefaultAction->Command, 1);
    EXPECT_EQ(document->DefaultAction->Module, "pagora");
    ASSERT_TRUE(styles->DefaultAction);
    EXPECT_EQ(styles->DefaultAction->Command, 5);
    std::vector<std::string> offered;
    const TNodeConstructorList* constructors = ini->GetConstructors();
    for (int i = 0; i < constructors->Count(); ++i)
        if (constructors->GetByIndex(i)->Module == "pagora") offered.push_back(constructors->GetByIndex(i)->Title);
    EXPECT_EQ(offered, (std::vector<std::string>{"Документ", "Библиотека стилей"}));
    // The create-node dialog under a folder that allows every type offers the document.
    TIntfRec rec;
    rec.Constructors = ini->GetConstructors();
    rec.ConstrPages = ini->GetConstrPages();
    TKivNode folder;
    TCreateNodeDialog dialog(nullptr, &folder, &rec);
    std::vector<std::string> shown;
    for (int32_t id : dialog.Shown()) shown.push_back(constructors->Get(id)->Title);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Документ"), shown.end()) << ::testing::PrintToString(shown);
    // The demo's document is drawn with the document's image.
    const ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    ASSERT_TRUE(tree);
    const TKivNodeDrawInfo drawn = tree->GetNodeDrawInfo(kHelpNode);
    EXPECT_EQ(drawn.typeId, nodetype::kDocument);
    EXPECT_EQ(drawn.imageId, 31);
}

TEST_F(HelpModuleKva, TheDemosHelpReadThroughTheNodeStorageIsPresented) {
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    ASSERT_TRUE(storage);
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> bytes;
    ComPtr<IError> error;
    ASSERT_TRUE(storage->GetContent(kHelpNode, stamp, bytes, error.Put(), checksum))
        << (error ? error->GetMessage() : "");
    const ComPtr<IDocumentPresenter> presenter = Module<IDocumentPresenter>();
    ASSERT_TRUE(presenter);
    EXPECT_TRUE(presenter->IsDocument(bytes));
    EXPECT_EQ(presenter->SimplePresentation(bytes, 20), "Справка\r\nДемонстрационная справка модуля документов....");
    std::vector<std::string> anchors;
    presenter->EnumAnchors(
        [&](const TAnchor& anchor, bool&) { anchors.push_back(std::to_string(anchor.id) + ":" + anchor.description); },
        bytes);
    EXPECT_EQ(anchors, std::vector<std::string>{"1:Порядок работы"});
}

// The kernel's finalisation lets the spell-check switch go first and then the modules: the module
// is then held by nothing but this test's reference, whose release frees it.
TEST_F(HelpModuleKva, TheModuleIsFreedByItsLastReferenceAfterTheKernelLetsItGo) {
    // The switch takes the module's checker, which checks with the program's dictionaries.
    GlobalSpellCheck::SetSpellCheckActive(true);
    ASSERT_TRUE(GlobalSpellCheck::IsSpellCheckActive());
    ComPtr<IUnknown> checker;
    ASSERT_EQ(ComponentRefusal("spell_checker", checker), "");
    ASSERT_TRUE(checker.As<ISpellChecker>());
    EXPECT_TRUE(checker.As<ISpellChecker>()->CheckWord("справка"));
    EXPECT_FALSE(checker.As<ISpellChecker>()->CheckWord("спарвка"));
    checker.Reset();
    ComPtr<IModule> module = Module<IModule>();
    ASSERT_TRUE(module);
    kernel->FinalizeKernel();
    kernel.Reset();
    EXPECT_EQ(module->AddRef(), 2u);
    EXPECT_EQ(module->Release(), 1u) << "only this test holds the module";
    module.Reset();
}

}  // namespace
}  // namespace kiv
