// The kernel's module table over a Modules folder of the test's own: module libraries (the runtime
// library's test module in its variants) load on first use through their ini descriptions, and
// every refusal carries its text.
#include "kiv/kernel/KernelModules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../rtl/KernelDouble.h"
#include "../../support/TestPaths.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/rtl.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/standins/SqlConsole.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// A built-in module that notes its Init and Done in a shared journal.
class TJournalModule : public TImplements<TInterfacedObject, IModule> {
public:
    // The journal is kept by reference and must outlive the module; the fixture declares journal_
    // before table_, and members are destroyed in reverse order.
    TJournalModule(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    void Init(IKivoraKernel*) noexcept override { journal_.push_back("init " + name_); }
    void Done() noexcept override { journal_.push_back("done " + name_); }
    std::string InternalName() noexcept override { return name_; }
    TVersionInformation GetVersionInformation() noexcept override { return RtlVersionInformation(); }
    ComPtr<IUnknown> GetComponent(const std::string&) noexcept override { return nullptr; }

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

// The loader's environment, counting the look-ups of typed sections.
class TCountingIni : public TImplements<TInterfacedObject, IIniEnvironment> {
public:
    explicit TCountingIni(ComPtr<IIniEnvironment> inner) : inner_(std::move(inner)) {}
    ComPtr<ISectionList> GetTypedSections(const std::string& type) override {
        // Counted before the look-up, so one that finds nothing counts too. The other two methods
        // pass through uncounted.
        ++lookups[type];
        return inner_->GetTypedSections(type);
    }
    ComPtr<ISectionList> GetAllSections() override { return inner_->GetAllSections(); }
    ComPtr<ISection> GetSection(const std::string& type, const std::string& name) override {
        return inner_->GetSection(type, name);
    }
    std::map<std::string, int> lookups;

private:
    ComPtr<IIniEnvironment> inner_;
};

class KernelModules : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kiv-modules-XXXXXX").string();
        // mkdtemp writes the real name over the XXXXXX in place, which is why root_ takes the
        // pattern only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        modules_ = root_ / "Modules";
        Library("good", "good");
        Library("oldmajor", "old");
        Library("noexport", "noexp");
        // The same working library as "good": only the permission added below can be the reason
        // for its refusal.
        Library("good", "writable");
        fs::permissions(modules_ / "writable" / "libwritable.so", fs::perms::others_write, fs::perm_options::add);
        fs::create_directories(root_ / "outside");
        // A loadable library as well, so that its place outside Modules is the only thing against
        // it.
        fs::copy_file(TestModule("good"), root_ / "outside" / "liboutside.so");

        // The component sections name no module; the tests expect them to belong to the module
        // described in the same file. The library serves "kernel" but not "nothing_here".
        Ini("good/good.ini",
            "[module]\nname = good\ndll = good.dll\n"
            "[component]\nname = kernel\n"
            "[component]\nname = nothing_here\n");
        Ini("old/old.ini", "[module]\nname = old\ndll = old.dll\n");
        // The extension is in capitals, and the mapping to libnoexp.so has to work all the same.
        Ini("noexp/noexp.ini", "[module]\nname = noexp\ndll = noexp.DLL\n");
        Ini("writable/writable.ini", "[module]\nname = writable\ndll = writable.dll\n");
        // A module section without "dll" is passed over for a later one of the same name.
        Ini("a_nodll.ini", "[module]\nname = twice\n[module]\nname = nodll_only\n");
        // These descriptions lie in Modules itself, so their dll values lead through the good
        // folder. "orphan" names a module that no section describes.
        std::string many =
            "[module]\nname = twice\ndll = good/good.dll\n"
            "[module]\nname = outside\ndll = " +
            (root_ / "outside" / "liboutside.so").string() + "\n" + "[component]\nname = orphan\nmodule = nosuch\n";
        // One more than fits: two built-in modules and m1 to m28 make 30, and m29 is refused. They
        // all share one library file, as slots are counted by module name.
        for (int i = 1; i <= 29; ++i) many += "[module]\nname = m" + std::to_string(i) + "\ndll = good/good.dll\n";
        Ini("z_more.ini", many);

        auto loader = ComPtr<TIniLoader>(new TIniLoader);
        // The loader reads the folder here, so each ini file must have been written by now; a
        // later one needs a new loader.
        loader->LoadFromDirectory(modules_.string());
        ini_ = ComPtr<TCountingIni>(new TCountingIni(ComPtr<IIniEnvironment>(loader.Get())));
        table_ = std::make_unique<TModuleTable>(kernel_.Get(), RtlVersionInformation(), modules_.string());
        table_->SetIniEnvironment(ComPtr<IIniEnvironment>(ini_.Get()));
        // AddBuiltInModules runs each Init in list order and gives the modules indexes 0 and 1, so
        // the first library loaded gets index 2.
        table_->AddBuiltInModules({{"kernel", Journal("kernel")}, {"metabase", Journal("metabase")}});
    }
    void TearDown() override {
        // The modules are finished before their library files are removed. The first test has
        // already called DoneAll, so it has to accept an empty table.
        table_->DoneAll();
        std::error_code ignored;
        // With an error code passed, a failed removal is ignored instead of throwing out of
        // TearDown.
        fs::remove_all(root_, ignored);
    }

    static fs::path TestModule(const std::string& variant) {
        return fs::path(kivtest::BuildDir() + "/tests/test_modules") / ("libtest_module_" + variant + ".so");
    }
    void Library(const std::string& variant, const std::string& name) {
        fs::create_directories(modules_ / name);
        // For example, variant "good" under the name "writable" becomes
        // Modules/writable/libwritable.so, the name that writable.dll is mapped to.
        fs::copy_file(TestModule(variant), modules_ / name / ("lib" + name + ".so"));
    }
    void Ini(const std::string& path, const std::string& text) { std::ofstream(modules_ / path) << text; }
    ComPtr<IModule> Journal(const std::string& name) {
        return ComPtr<IModule>(static_cast<IModule*>(new TJournalModule(name, journal_)));
    }
    // The text of the kernel error that call raised; empty when it raised none.
    template <class F>
    static std::string Refusal(F call) {
        // Other exception types are not caught and fail the test, so a matching text also proves
        // the type of the error.
        try {
            call();
        } catch (const EKernelError& e) {
            return e.Message();
        }
        return {};
    }

    fs::path root_, modules_;
    std::vector<std::string> journal_;
    ComPtr<test::TKernelDouble> kernel_ = test::MakeKernelDouble();
    std::unique_ptr<TModuleTable> table_;
    // Held by its own type so that the tests can read the look-up counts, while the table gets it
    // as the plain interface.
    ComPtr<TCountingIni> ini_;
};

TEST_F(KernelModules, TheBuiltInModulesAreFoundInAnyCaseAndDoneInReverse) {
    EXPECT_EQ(journal_, (std::vector<std::string>{"init kernel", "init metabase"}));
    // LoadModule returns the index of the module, for one that is loaded already as well.
    for (const char* name : {"kernel", "KERNEL", "Kernel"}) EXPECT_EQ(table_->LoadModule(name, {}), 0) << name;
    for (const char* name : {"metabase", "METABASE", "MetaBase"}) EXPECT_EQ(table_->LoadModule(name, {}), 1) << name;
    EXPECT_EQ(ini_->lookups["module"], 0) << "a loaded module needs no ini look-up";
    table_->DoneAll();
    EXPECT_EQ(journal_, (std::vector<std::string>{"init kernel", "init metabase", "done metabase", "done kernel"}));
    EXPECT_EQ(table_->Count(), 0);
}

TEST_F(KernelModules, ALibraryLoadsOnFirstUseAndGetsTheKernel) {
    EXPECT_EQ(table_->Count(), 2);
    ComPtr<IModule> module;
    table_->GetModule("GOOD", IModule::IID, reinterpret_cast<void**>(module.Put()));
    ASSERT_TRUE(module);
    // The library's own name, not the ini name. Refusals use either: a wrong version or a missing
    // component is reported for "test_module", an unsupported interface for "good".
    EXPECT_EQ(module->InternalName(), "test_module");
    EXPECT_EQ(table_->Count(), 3);
    EXPECT_EQ(table_->LoadModule("good", {}), 2) << "loaded once";
    // Its component "kernel" is the kernel its Init got.
    ComPtr<IKivoraKernel> component;
    table_->GetComponent("kernel", IKivoraKernel::IID, reinterpret_cast<void**>(component.Put()));
    EXPECT_EQ(component.Get(), static_cast<IKivoraKernel*>(kernel_.Get()));
    // A section without "dll" is passed over for the later one with it.
    EXPECT_EQ(table_->LoadModule("twice", {}), 3);
    // The slot keeps the name that was asked for, so "good" at 2 and "twice" at 3 stand apart
    // although both come from the same library file.
    EXPECT_EQ(table_->NameAt(3), "twice");
}

TEST_F(KernelModules, TwoCallsForOneComponentLookTheIniUpOnce) {
    for (int i = 0; i < 2; ++i) {
        ComPtr<IKivoraKernel> component;
        // The second round must be answered from what the first one resolved, without the ini
        // environment.
        table_->GetComponent("kernel", IKivoraKernel::IID, reinterpret_cast<void**>(component.Put()));
        EXPECT_TRUE(component);
    }
    EXPECT_EQ(ini_->lookups["component"], 1);
}

TEST_F(KernelModules, AStandInServesOnlyAComponentThatNoIniNames) {
    ComPtr<IModule> helper = Journal("helper");
    table_->AddStandInComponent("helper", ComPtr<IUnknown>(helper.Get()));
    // The shadow is an IModule only. Were it chosen over the ini's component, the request for
    // IKivoraKernel below would be refused.
    table_->AddStandInComponent("kernel", ComPtr<IUnknown>(Journal("shadow").Get()));
    for (const char* name : {"helper", "HELPER"}) {
        ComPtr<IModule> component;
        table_->GetComponent(name, IModule::IID, reinterpret_cast<void**>(component.Put()));
        EXPECT_EQ(component.Get(), helper.Get()) << name;
    }
    // good.ini names a module for "kernel": its component wins over the stand-in.
    ComPtr<IKivoraKernel> kernel;
    table_->GetComponent("kernel", IKivoraKernel::IID, reinterpret_cast<void**>(kernel.Put()));
    EXPECT_EQ(kernel.Get(), static_cast<IKivoraKernel*>(kernel_.Get()));
    void* out = nullptr;
    EXPECT_EQ(Refusal([&] { table_->GetComponent("helper", IKivoraKernel::IID, &out); }),
              "Компонент helper не поддерживает указанный интерфейс");
    EXPECT_EQ(out, nullptr);
}

// A stand-in module answers GetModule, never GetComponent, while no ini names a library for it.
// The "database" stand-in answers its debug items alone: the callers of its other interfaces see
// the kernel's refusal and keep their features hidden.
TEST_F(KernelModules, AStandInModuleServesOnlyAModuleThatNoIniNames) {
    ComPtr<IDebugMenuItemProvider> database = CreateStandInDatabaseModule(nullptr);
    table_->AddStandInModule("database", ComPtr<IUnknown>(database.Get()));
    // This shadow would answer with the InternalName "shadow", which is how the check below tells
    // it from the loaded library.
    table_->AddStandInModule("good", ComPtr<IUnknown>(Journal("shadow").Get()));
    for (const char* name : {"database", "DATABASE"}) {
        ComPtr<IDebugMenuItemProvider> provider;
        table_->GetModule(name, IDebugMenuItemProvider::IID, reinterpret_cast<void**>(provider.Put()));
        EXPECT_EQ(provider.Get(), database.Get()) << name;
    }
    // good.ini names a library for "good": the loaded module wins over the stand-in.
    ComPtr<IModule> good;
    table_->GetModule("good", IModule::IID, reinterpret_cast<void**>(good.Put()));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->InternalName(), "test_module");

    void* out = nullptr;
    const struct {
        const char* what;
        GUID iid;
    } refused[] = {
        {"the launch-node constructor", INodeConstructor::IID},
        {"the node diagnostics", IFindBadNodesLinks::IID},
        {"the connections check", IFilterNodeEntryExtractor::IID},
        {"the global constants", IGlobalConstantsProvider::IID},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Refusal([&] { table_->GetModule("database", c.iid, &out); }),
                  "Модуль database не поддерживает указанный интерфейс");
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(Refusal([&] { table_->GetComponent("database", IDebugMenuItemProvider::IID, &out); }),
              "Модуль для компонента database не описан")
        << "a stand-in module is no component";

    // Once an ini file names a library for "database", that library is the module.
    Ini("database.ini", "[module]\nname = database\ndll = good/good.dll\n");
    // The loader made in SetUp read the folder before database.ini existed, so a new one is read
    // and put in its place.
    auto loader = ComPtr<TIniLoader>(new TIniLoader);
    loader->LoadFromDirectory(modules_.string());
    table_->SetIniEnvironment(ComPtr<IIniEnvironment>(loader.Get()));
    ComPtr<IModule> library;
    table_->GetModule("database", IModule::IID, reinterpret_cast<void**>(library.Put()));
    ASSERT_TRUE(library);
    EXPECT_EQ(library->InternalName(), "test_module");
    EXPECT_EQ(Refusal([&] { table_->GetModule("database", IDebugMenuItemProvider::IID, &out); }),
              "Модуль database не поддерживает указанный интерфейс")
        << "the stand-in is asked no more";
}

TEST_F(KernelModules, RefusalsCarryTheirTexts) {
    // Three of the refusals carry the path of the mapped .so file, not the dll name from the ini.
    const std::string noexp = (modules_ / "noexp" / "libnoexp.so").string();
    const std::string outside = (root_ / "outside" / "liboutside.so").string();
    const std::string writable = (modules_ / "writable" / "libwritable.so").string();
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    // Shared by the cases and set by none of them: a refusal must leave it null.
    void* out = nullptr;
    const Case cases[] = {
        {"wrong version", [&] { table_->LoadModule("old", {}); }, "Неправильная версия модуля test_module"},
        {"no export", [&] { table_->LoadModule("noexp", {}); },
         "Невозможно вызвать функцию CreateModule для модуля " + noexp},
        {"outside the folder", [&] { table_->LoadModule("outside", {}); }, "Невозможно загрузить модуль " + outside},
        {"writable by others", [&] { table_->LoadModule("writable", {}); }, "Невозможно загрузить модуль " + writable},
        {"no dll anywhere", [&] { table_->GetModule("nodll_only", IModule::IID, &out); },
         "Модуль nodll_only не описан"},
        {"no such module", [&] { table_->GetModule("nosuch", IModule::IID, &out); }, "Модуль nosuch не описан"},
        {"module lacks the interface", [&] { table_->GetModule("good", ITreeManipulator::IID, &out); },
         "Модуль good не поддерживает указанный интерфейс"},
        {"component not described", [&] { table_->GetComponent("nothing", IModule::IID, &out); },
         "Модуль для компонента nothing не описан"},
        {"component's module not described", [&] { table_->GetComponent("orphan", IModule::IID, &out); },
         "Модуль для компонента orphan не описан"},
        {"module without the component", [&] { table_->GetComponent("nothing_here", IModule::IID, &out); },
         "Модуль test_module не содержит компонента nothing_here"},
        {"component lacks the interface", [&] { table_->GetComponent("kernel", ITreeManipulator::IID, &out); },
         "Компонент kernel не поддерживает указанный интерфейс"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t count = table_->Count();
        EXPECT_EQ(Refusal(c.call), c.text);
        EXPECT_EQ(out, nullptr);
        // A refusal may come after a successful load: asking "good" for a missing interface loads
        // it first and can take the count from 2 to 3. More than one new module per call would be
        // wrong.
        EXPECT_LE(table_->Count(), count + 1);
    }
    EXPECT_EQ(Refusal([&] { table_->LoadModule("old", {}); }), "Неправильная версия модуля test_module")
        << "a refused module is not kept";
}

TEST_F(KernelModules, TheThirtyFirstModuleIsRefused) {
    // m1 takes index 2 after the two built-in modules, so m28 takes 29 and fills the table.
    for (int i = 1; i <= 28; ++i) EXPECT_EQ(table_->LoadModule("m" + std::to_string(i), {}), i + 1);
    EXPECT_EQ(table_->Count(), TModuleTable::kMaxModules);
    EXPECT_EQ(Refusal([&] { table_->LoadModule("m29", {}); }),
              "Превышено максимальное количество модулей 30. Модуль m29 загружен не будет");
    EXPECT_EQ(table_->Count(), TModuleTable::kMaxModules);
    // The limit is on new slots; a loaded module is found in a full table too, in any case of
    // letters.
    EXPECT_EQ(table_->LoadModule("M28", {}), 29) << "a loaded one is still found";
}

TEST_F(KernelModules, TheDllNameIsMappedOnceBesideItsIni) {
    // The name good.dll becomes libgood.so in the same folder, while a name already in that form
    // is left alone and gets no second prefix. The expected side is made canonical because the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(table_->LibraryPath((modules_ / "good" / "good.dll").string()),
              fs::canonical(modules_ / "good" / "libgood.so").string());
    EXPECT_EQ(table_->LibraryPath((modules_ / "good" / "libgood.so").string()),
              fs::canonical(modules_ / "good" / "libgood.so").string());
    // A path that climbs out of the folder is refused although the file exists.
    const std::string climbing = (modules_ / "good" / ".." / ".." / "outside" / "liboutside.so").string();
    // The refusal quotes the path as it was given, with its dots, not the resolved one.
    EXPECT_EQ(Refusal([&] { table_->LibraryPath(climbing); }), "Невозможно загрузить модуль " + climbing);
}

}  // namespace
}  // namespace kiv
