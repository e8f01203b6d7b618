// The module object on its own: its components by exact name, its node commands, its factories'
// type ids, its library, its tag definitions and presenter, its version, what it answers and how it
// lives by its references; and the table of what is not built yet, each seam with its answer.
#include "modules/pagora/HelpModule.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../../support/TestPaths.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "rtl/core/nodes/NodeXML.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/forms/TopLevelForm.h"

namespace pagora {
namespace {

using kiv::ComPtr;

// The fixture of the tests below: gtest builds a new one for each test, so each starts with its
// own kernel double and its own module, already past Init.
class HelpModule : public ::testing::Test {
public:
    void SetUp() override { module->Init(kernel.Get()); }
    // Runs after each test body, so the fixture must hold a module by then; a test that drops its
    // module has to put another in its place.
    void TearDown() override { module->Done(); }

    // The module reaches IUnknown through several interfaces, and each path may give a different
    // address. Going through IModule fixes one path, so that pointers can be compared for
    // identity.
    kiv::IUnknown* Self() { return static_cast<kiv::IModule*>(module.Get()); }
    // The text of the error a provider call raised; empty when it raised none.
    static std::string Raised(const std::function<void()>& call) {
        // A std::exception becomes its message, so a table can compare calls that raise and calls
        // that do not in one column. An exception of another kind would pass through and fail the
        // test.
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    // Invoke returns its error instead of raising it. A null error becomes the empty string, which
    // is what the table writes for success.
    std::string Invoked(int32_t command, int32_t type) {
        kiv::TNodeDescriptor node;
        node.NodeID = 700;
        node.NodeType = type;
        ComPtr<kiv::IError> error = module->Invoke(command, node, {}, 0);
        return error ? error->GetMessage() : std::string();
    }

    // Declared before the module, so it is destroyed after it: members go in reverse order, and
    // the module was given this kernel in Init.
    ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    ComPtr<THelpModule> module{new THelpModule};
};

struct ComponentCase {
    const char* name;
    bool isTheModule;
};

TEST_F(HelpModule, ComponentsByExactName) {
    // The refused names include near misses: "HelpBrowser" differs from "helpbrowser" only in case
    // and "helpbrowser " only by a trailing space, and both must give null.
    const ComponentCase cases[] = {
        {"helpbrowser", true},
        {"documentbrowser", true},
        {"document_editor", true},
        {"HelpBrowser", false},
        {"DocumentBrowser", false},
        {"Document_Editor", false},
        {"helpbrowser ", false},
        {"", false},
        {"metabase", false},
        {"Spell_checker", false},
        {"Document_constructor", false},
        {"Document_Editor_Embedded", false},
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<kiv::IUnknown> component = module->GetComponent(c.name);
        // Compares identity, not just presence: an accepted name must answer with the module
        // object itself, not with a helper that it made.
        EXPECT_EQ(component.Get(), c.isTheModule ? Self() : nullptr);
    }
}

// Every request makes a new embedded editor; those its callers did not free go with the module.
TEST_F(HelpModule, EmbeddedEditorsAreNewOnEveryRequestAndGoWithTheModule) {
    // Comes first because Qt requires an application object before a widget is constructed.
    kiv::testing::App();
    ComPtr<kiv::IDocumentEditorEmbedded> first =
        ComPtr<kiv::IUnknown>(module->GetComponent("document_editor_embedded")).As<kiv::IDocumentEditorEmbedded>();
    ComPtr<kiv::IDocumentEditorEmbedded> second =
        ComPtr<kiv::IUnknown>(module->GetComponent("document_editor_embedded")).As<kiv::IDocumentEditorEmbedded>();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    // QPointer turns null when its widget is destroyed, which is how the test sees the deletion
    // later. The other widget is held by a bare pointer because the test deletes it itself.
    QPointer<QWidget> kept = first->GetControl();
    QWidget* freed = second->GetControl();
    // Both editor references go before the module does. The widget in kept must outlive them, so
    // letting go of the interface does not free the control.
    first.Reset();
    second.Reset();
    delete freed;  // a caller's window freed this one
    ASSERT_FALSE(kept.isNull());
    module->Done();
    // Drops the fixture's reference, so the module is destroyed here. It must free the widget
    // still left and must not delete again the one freed above.
    module.Reset();
    EXPECT_TRUE(kept.isNull());
    // TearDown would otherwise call Done through a null pointer. This replacement never had Init,
    // so Done also has to work on a module that was not initialised.
    module = ComPtr<THelpModule>(new THelpModule);  // for the fixture's own Done
}

struct CommandCase {
    int32_t command;
    int32_t type;
    const char* error;  // "" for none
};

// Editing a document or a style library and viewing a document open their windows
// (tests/modules/pagora/windows/ModuleWindowsTest.cpp).
TEST_F(HelpModule, NodeCommandsAnswerTheirErrors) {
    // Node types are plain integers, so '2' stands for 50 and '*' for 42. The message names the
    // number at fault: command 5 on type 0 is refused for its type, while command 2 on '*' is
    // refused for its command.
    const CommandCase cases[] = {
        {1, '2', ""},
        {1, 18, "Неизвестный тип (18) узла"},
        {5, 0, "Неизвестный тип (0) узла"},
        {2, '*', "Неизвестная команда (2) над узлом"},
        {2, '2', "Неизвестная команда (2) над узлом"},
        {0, 11, "Неизвестная команда (0) над узлом"},
        {-7, '*', "Неизвестная команда (-7) над узлом"},
    };
    for (const CommandCase& c : cases) {
        // Both numbers are printed in decimal, so a failing row written with '*' shows up as type
        // 42.
        SCOPED_TRACE(std::to_string(c.command) + " on " + std::to_string(c.type));
        EXPECT_EQ(Invoked(c.command, c.type), c.error);
    }
}

struct FactoryCase {
    const char* provider;
    int32_t id;
    const char* error;
};

TEST_F(HelpModule, FactoriesRaiseForATypeTheyDoNotMake) {
    // The message repeats the id exactly as asked, sign included: report id -51 ends in "id =
    // -51".
    const FactoryCase cases[] = {
        {"component", 1300, "Попытка создать неизвестный компонент в модуле документов. id = 1300"},
        {"component", 27, "Попытка создать неизвестный компонент в модуле документов. id = 27"},
        {"control", 28, "Попытка создать неизвестный контрол в модуле документов. id = 28"},
        {"control", 1301, "Попытка создать неизвестный контрол в модуле документов. id = 1301"},
        {"report", 50, "Попытка создать неизвестный элемент отчета в модуле документов. id = 50"},
        {"report", -51, "Попытка создать неизвестный элемент отчета в модуле документов. id = -51"},
    };
    // The calls go through the provider interfaces, as a caller holding only one of them would
    // make them.
    const ComPtr<kiv::IDesignComponentProvider> components(module.Get());
    const ComPtr<kiv::IFormControlProvider> controls(module.Get());
    const ComPtr<kiv::IReportControlProvider> reports(module.Get());
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.id));
        const std::string provider = c.provider;
        // One branch runs per row. A misspelt provider name would match none, leave the answer
        // empty and so fail against the expected message.
        EXPECT_EQ(Raised([&] {
                      if (provider == "component") components->GetComponentFactory(c.id);
                      if (provider == "control") controls->GetControlFactory(c.id);
                      if (provider == "report") reports->GetReportControlFactory(c.id);
                  }),
                  c.error);
    }
}

// What comes with its own code later, and what each answers until then.
struct SeamCase {
    const char* seam;
    // Takes the fixture, not the module class THelpModule, so that the lambdas in the table need
    // no capture and reach the module of the running test.
    std::function<std::string(HelpModule&)> answer;
    const char* expected;
};

TEST_F(HelpModule, WhatIsNotBuiltYetAnswersSo) {
    // These ids are recognised, unlike those of the previous table, and so get a message of their
    // own. A row holds only as long as its factory raises; once one returns a factory, the answer
    // is empty and the row fails.
    const SeamCase seams[] = {
        {"document component factory",
         [](HelpModule& t) { return Raised([&] { t.module->GetComponentFactory(kDocumentComponentId); }); },
         "the document component's factory is not built yet"},
        {"document form control factory",
         [](HelpModule& t) { return Raised([&] { t.module->GetControlFactory(kDocumentControlId); }); },
         "the document form control's factory is not built yet"},
        {"document report control factory",
         [](HelpModule& t) { return Raised([&] { t.module->GetReportControlFactory(kDocumentReportControlId); }); },
         "the document report control's factory is not built yet"},
    };
    for (const SeamCase& s : seams) {
        SCOPED_TRACE(s.seam);
        EXPECT_EQ(s.answer(*this), s.expected);
    }
}

TEST_F(HelpModule, TheDocumentConstructorAndTheLibraryAreMadeByTheirExactNames) {
    ComPtr<kiv::IUnknown> first = module->GetComponent("document_constructor");
    ComPtr<kiv::IUnknown> second = module->GetComponent("document_constructor");
    ASSERT_TRUE(first.As<kiv::IDocumentConstructor>());
    ASSERT_TRUE(second.As<kiv::IDocumentConstructor>());
    EXPECT_NE(first.Get(), second.Get()) << "every ask makes its own document";
    const ComPtr<kiv::IScriptLibrary> library = module->CreateLibrary("Documents");
    ASSERT_TRUE(library);
    // Both sides are brought to IUnknown first, since pointers to different interfaces cannot be
    // compared for identity. The library has to be an object separate from the module.
    EXPECT_NE(ComPtr<kiv::IUnknown>(library).Get(), Self());
}

TEST_F(HelpModule, OnlyTheExactLibraryNameIsTheModulesAndNothingElseIsMade) {
    for (const char* name : {"documents", "DOCUMENTS", "Documents ", "System", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(module->CreateLibrary(name));
    }
    // Nothing is checked after this call; the test only needs it to return without raising.
    module->RegisterPropertyEditors();
}

TEST_F(HelpModule, AnswersItsInterfaces) {
    const ComPtr<kiv::IUnknown> self(Self());
    EXPECT_TRUE(self.As<kiv::IModule>());
    EXPECT_TRUE(self.As<kiv::INodeAction>());
    EXPECT_TRUE(self.As<kiv::IScriptLibraryProvider>());
    EXPECT_TRUE(self.As<kiv::IDesignComponentProvider>());
    EXPECT_TRUE(self.As<kiv::IFormControlProvider>());
    EXPECT_TRUE(self.As<kiv::IReportControlProvider>());
    EXPECT_TRUE(self.As<kiv::IDocumentPresenter>());
    EXPECT_TRUE(self.As<kiv::ITagDefinitor>());
    // Every interface leads back to the one object.
    EXPECT_EQ(static_cast<kiv::IUnknown*>(self.As<kiv::IModule>().Get()), Self());
}

TEST_F(HelpModule, NameAndVersion) {
    EXPECT_EQ(module->InternalName(), "Kivora Help Module");
    const kiv::TVersionInformation version = module->GetVersionInformation();
    EXPECT_EQ(version.rtl_ver, 50000u);
    // Compared with what the runtime library reports, not with a number written here, so the test
    // follows that value when it changes.
    EXPECT_EQ(version.rtl_cooke, kiv::KivoraRtlCooke());
    EXPECT_EQ(version.rtl_ext_ver, 0u);
    EXPECT_EQ(version.rtl_ext_cooke, 0u);
    EXPECT_TRUE(kiv::CheckVersion(version, kiv::RtlVersionInformation()));
}

TEST_F(HelpModule, DefinesTheTagsOfItsTwoTypesOnly) {
    kiv::TXtd document, styles, other;
    module->DefineTags('*', document);
    module->DefineTags('2', styles);
    // A type that is not the module's must leave the definition as it was constructed, with no
    // root and no namespaces, instead of raising.
    module->DefineTags(18, other);
    EXPECT_EQ(document.Root, "Document");
    EXPECT_EQ(styles.Root, "DocumentStyle");
    EXPECT_TRUE(other.Root.empty());
    EXPECT_TRUE(other.Namespaces().empty());
}

TEST_F(HelpModule, PresentsStoredDocumentsThroughItsInterface) {
    QFile file(QString::fromStdString(kivtest::FixturesDir() + "/pagora/rich.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray read = file.readAll();
    // QByteArray holds char, which may be signed: a stored byte 202 would then read as -54, and
    // the copy into uint8_t makes it 202 again.
    const std::vector<uint8_t> rich(read.begin(), read.end());
    const ComPtr<kiv::IDocumentPresenter> presenter = ComPtr<kiv::IUnknown>(Self()).As<kiv::IDocumentPresenter>();
    EXPECT_TRUE(presenter->IsDocument(rich));
    EXPECT_FALSE(presenter->IsDocument({150, 0, 1, 0, 202}));
    // The expected text runs its pieces together, with nothing put between them.
    EXPECT_EQ(presenter->SimplePresentation(rich, 1000), "Первый абзацвторая строкапосле табуляциипункт");
    // Bytes that are not a document are not refused here: they come back as the text they spell.
    EXPECT_EQ(presenter->SimplePresentation({'o', 'k'}, 1000), "ok");
    std::vector<int32_t> anchors;
    presenter->EnumAnchors([&](const kiv::TAnchor& a, bool&) { anchors.push_back(a.id); }, rich);
    EXPECT_EQ(anchors, std::vector<int32_t>{17});
}

// The last release frees the object; freeing it while referenced is refused with the count.
TEST(HelpModuleReferences, TheLastReleaseFreesItAndAFreeWhileReferencedIsRefused) {
    // Held by a bare pointer because the counts are checked by hand. A new object starts at zero,
    // so the first AddRef answers 1.
    auto* made = new THelpModule;
    kiv::IUnknown* self = static_cast<kiv::IModule*>(made);
    EXPECT_EQ(self->AddRef(), 1u);
    kiv::INodeAction* action = nullptr;
    // A successful query adds a reference of its own. That makes two, the number the refusal has
    // to mention.
    ASSERT_EQ(self->QueryInterface(kiv::INodeAction::IID, reinterpret_cast<void**>(&action)), kiv::S_OK);
    try {
        // The refusal must leave the object whole, since both interfaces are still used after it.
        made->Free();
        ADD_FAILURE() << "freed while referenced";
    } catch (const kiv::AssertNoRefsException& e) {
        EXPECT_NE(std::string(e.what()).find("2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(action->Release(), 1u);
    // The count reaches zero here and the object is gone, so none of the three pointers may be
    // used afterwards.
    EXPECT_EQ(self->Release(), 0u);
}

// The loaded library makes the document model's text and label items its own classes.
TEST(DocumentItemClasses, RegisteredAtStartTheModelMakesTheModulesItems) {
    // The list is given the address of this style, so the style is declared first and destroyed
    // last.
    rt::TRVStyle style;
    rt::TCustomRVData list(&style);
    // Called by the test itself, so that the outcome does not depend on what an earlier test left
    // registered.
    RegisterDocumentItemClasses();
    const auto text = rt::CreateTextItem(list);
    const auto label = rt::CreateItem(rt::rvsLabel, list);
    EXPECT_NE(dynamic_cast<TDocumentTextItem*>(text.get()), nullptr);
    EXPECT_NE(dynamic_cast<TDocumentTextParamItem*>(label.get()), nullptr);
    // The registrations belong to the process, not to this list. Without these two lines, later
    // tests in the same program would go on getting the module's items.
    rt::SetTextItemClass({});
    rt::RegisterItemClass(rt::rvsLabel, [](rt::TCustomRVData&) { return std::make_unique<rt::TRVLabelItemInfo>(); });
}

}  // namespace
}  // namespace pagora
