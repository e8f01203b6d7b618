// A service that the installation lacks is an absence: nil and an INFO line, no error; a present
// one is handed out; any other failure of the kernel still reaches the caller.
#include "rtl/core/modules/OfferedServices.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "../../KernelDouble.h"
#include "../../tools/TempLog.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {
namespace {

// As the real kernel answers: a name that no ini file describes raises its error, a module that
// cannot be loaded another one.
class TInstallationKernel : public test::TKernelDouble {
public:
    void GetComponent(const std::string& name, const GUID& iid, void** component) override {
        Answer(name);
        TKernelDouble::GetComponent(name, iid, component);
    }
    void GetModule(const std::string& name, const GUID& iid, void** module) override {
        Answer(name);
        TKernelDouble::GetModule(name, iid, module);
    }

private:
    static void Answer(const std::string& name) {
        if (name == "broken") throw std::runtime_error("the library cannot be loaded");
        if (name == "database" || name == "exchange_manager")
            throw EKernelError("Модуль для компонента " + name + " не описан");
    }
};

class TManager : public TImplements<TInterfacedObject, IExChangeManager> {};

TEST(OfferedServices, AnAbsentServiceIsNilAndAnInfoLine) {
    test::TempLog log;
    Startup("5.2.1", nullptr, 0);
    ComPtr<TInstallationKernel> kernel(new TInstallationKernel);
    EXPECT_FALSE(OfferedComponent<IExChangeManager>(kernel.Get(), "exchange_manager"));
    EXPECT_FALSE(OfferedModule<IExChangeManager>(kernel.Get(), "database"));
    const std::string lines = test::TempLog::Read(GetRealLogFileName());
    EXPECT_NE(lines.find("INFO  нет в этой установке: Модуль для компонента exchange_manager не описан"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("нет в этой установке: Модуль для компонента database не описан"), std::string::npos);
    EXPECT_EQ(lines.find("ERROR"), std::string::npos) << lines;

    ComPtr<TManager> manager(new TManager);
    kernel->components["present"] = ComPtr<IUnknown>(static_cast<IExChangeManager*>(manager.Get()));
    EXPECT_EQ(OfferedComponent<IExChangeManager>(kernel.Get(), "present").Get(),
              static_cast<IExChangeManager*>(manager.Get()));
    EXPECT_THROW(OfferedComponent<IExChangeManager>(kernel.Get(), "broken"), std::runtime_error)
        << "a module that fails is no absence";
    EXPECT_THROW(OfferedModule<IExChangeManager>(kernel.Get(), "broken"), std::runtime_error);
}

}  // namespace
}  // namespace kiv
