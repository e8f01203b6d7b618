/*
 * Loads small module libraries built for the tests and checks which are accepted, which are
 * refused, and with what message. LoadModuleLibrary opens the file and obtains the module;
 * AcceptModule then compares versions and only after that hands over the kernel. The tests look at
 * the module's "kernel" component to see whether the handover took place.
 */
#include "rtl/core/modules/ModuleLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "../../../support/TestPaths.h"
#include "../../KernelDouble.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/rtl.h"

namespace kiv {
namespace {

std::string ModulePath(const std::string& variant) {
    return kivtest::BuildDir() + "/tests/test_modules/libtest_module_" + variant + ".so";
}

class ModuleLibrary : public ::testing::Test {
protected:
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    // The version data a module is compared with; tests alter a copy to simulate a mismatch.
    const TVersionInformation pair = RtlVersionInformation();
};

TEST_F(ModuleLibrary, AModuleOfThisRuntimeLibraryIsAcceptedAndGetsTheKernel) {
    ComPtr<IModule> module = LoadModuleLibrary(ModulePath("good"), "test", pair);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->InternalName(), "test_module");
    TVersionInformation version = module->GetVersionInformation();
    EXPECT_EQ(version.rtl_ver, 50000u);
    EXPECT_EQ(version.rtl_cooke, KivoraRtlCooke());  // the module uses the same loaded library
    EXPECT_EQ(module->GetComponent("kernel"), nullptr);

    AcceptModule(module.Get(), pair, kernel.Get());
    // The casts go through IKivoraKernel to pick one particular IUnknown base, since the
    // comparison is between addresses.
    EXPECT_EQ(module->GetComponent("kernel").Get(), static_cast<IUnknown*>(static_cast<IKivoraKernel*>(kernel.Get())));
    // Done makes the module let go of the kernel, as the null component below shows.
    module->Done();
    EXPECT_EQ(module->GetComponent("kernel"), nullptr);
}

TEST_F(ModuleLibrary, AModuleThatDoesNotFitIsRefusedBeforeItGetsTheKernel) {
    struct Case {
        const char* variant;
        TVersionInformation pair;
    };
    TVersionInformation otherLibrary = pair;
    // Flipping one bit gives a different value whatever the original was.
    otherLibrary.rtl_cooke ^= 1;
    const Case cases[] = {{"oldmajor", pair}, {"good", otherLibrary}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // Loading succeeds in both cases; the refusal belongs to AcceptModule, so the module is
        // still there to be asked for its kernel afterwards.
        ComPtr<IModule> module = LoadModuleLibrary(ModulePath(c.variant), "test", c.pair);
        try {
            AcceptModule(module.Get(), c.pair, kernel.Get());
            ADD_FAILURE() << "accepted";
        } catch (const EKernelError& e) {
            EXPECT_EQ(e.Message(), "Неправильная версия модуля test_module");
        }
        EXPECT_EQ(module->GetComponent("kernel"), nullptr);
    }
}

TEST_F(ModuleLibrary, ALibraryThatGivesNoModuleIsRefused) {
    struct Case {
        std::string path;
        std::string message;
    };
    // The cases fail at different stages: no module returned, no exported function, no file
    // loaded.
    const Case cases[] = {
        {ModulePath("nomodule"), "Модуль test не поддерживает интерфейс загрузки"},
        {ModulePath("noexport"), "Невозможно вызвать функцию CreateModule для модуля " + ModulePath("noexport")},
        {ModulePath("missing"), "Невозможно загрузить модуль " + ModulePath("missing")},
        // Only full paths: a bare name would be searched for by the loader.
        {"libtest_module_good.so", "Невозможно загрузить модуль libtest_module_good.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            LoadModuleLibrary(c.path, "test", pair);
            ADD_FAILURE() << "loaded";
        } catch (const EKernelError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(RtlVersion, TheRuntimeLibraryPassesItsOwnStartCheck) {
    EXPECT_EQ(KivoraRtlVersion(), 50000u);
    EXPECT_TRUE(CheckVersion(50000, KivoraRtlVersion()));
    TVersionInformation info = RtlVersionInformation();
    EXPECT_EQ(info.rtl_cooke, KivoraRtlCooke());
    EXPECT_EQ(info.rtl_ext_ver, 0u);
    EXPECT_EQ(info.rtl_ext_cooke, 0u);
}

}  // namespace
}  // namespace kiv
