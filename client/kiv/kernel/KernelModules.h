// The kernel's table of modules: the built-in "kernel" and "metabase" first, then each module
// library that the ini environment describes, loaded the first time it or one of its components is
// asked for, and the component names already asked for with the module that provides each.
//
// Module libraries come only from the program's Modules folder. A "dll" value of an ini file names
// the library as the platform's installations wrote it; it is mapped once: a file name ending in
// ".dll" (any case) becomes "lib" + the name without it + ".so" in the same folder, so that
// "pagora.dll" beside pagora.ini is libpagora.so beside it. The result, with its links resolved,
// must lie inside the Modules folder and be writable by its owner only; anything else is refused as
// a library that cannot be loaded. A loaded library is never unloaded.
//
// Every refusal raises EKernelError. GUI thread only; the table is not locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// A module built into the program beside "kernel": made as a library's CreateModule makes one, and
// told once the kernel has started. Such a module registers itself before the kernel is made (the
// program's entry does so), so that the kernel holds none of its code.
struct TBuiltInModule {
    std::string Name;
    void (*Create)(IUnknown** module, const TVersionInformation& versionPair) noexcept = nullptr;
    void (*KernelStarted)(IKivoraKernel* kernel) = nullptr;  // may be nil
};
// Adds the module after the ones registered before it; one of the same name is replaced in place.
void RegisterBuiltInModule(const TBuiltInModule& module);
// The registered built-in modules in their order.
const std::vector<TBuiltInModule>& BuiltInModules();

class TModuleTable {
public:
    static constexpr int32_t kMaxModules = 30;

    // kernel is handed to each module's Init (held without a reference); versionPair to each
    // library's CreateModule.
    TModuleTable(IKivoraKernel* kernel, const TVersionInformation& versionPair, std::string modulesFolder);

    void SetIniEnvironment(ComPtr<IIniEnvironment> ini) { ini_ = std::move(ini); }
    // The built-in modules in their order, then Init of each; the component "metabase" is served by
    // the last of them.
    void AddBuiltInModules(const std::vector<std::pair<std::string, ComPtr<IModule>>>& modules);

    // The index of the named module, loading its library when needed; -1 when the ini environment
    // names no library for it. An empty path means: look it up.
    int32_t LoadModule(const std::string& name, const std::string& libraryPath);
    // The index of the module that provides the component, loaded when needed.
    int32_t LoadComponentModule(const std::string& componentName);
    // The module asked for iid into *obj.
    void GetModule(const std::string& name, const GUID& iid, void** obj);
    // The module's component asked for iid into *obj; the module is asked anew on each call.
    void GetComponent(const std::string& name, const GUID& iid, void** obj);
    // A component that the program serves itself for as long as no ini file names a module for it.
    void AddStandInComponent(const std::string& name, ComPtr<IUnknown> component);
    // A module that the program serves itself (GetModule only) for as long as no ini file names a
    // library for it.
    void AddStandInModule(const std::string& name, ComPtr<IUnknown> module);
    // Done of every module from the last loaded to the first; the table is empty afterwards. A
    // module's failure is logged and the others still get theirs.
    void DoneAll() noexcept;

    int32_t Count() const { return static_cast<int32_t>(modules_.size()); }
    const std::string& NameAt(int32_t index) const { return modules_[static_cast<size_t>(index)].Name; }
    // The library path for an ini "dll" value already made absolute: mapped and checked as above.
    std::string LibraryPath(const std::string& iniPath) const;

private:
    struct TModuleRec {
        std::string Name;
        ComPtr<IModule> Module;
    };
    struct TComponentRec {
        std::string Name;
        int32_t ModuleIndex = -1;  // kStandIn: served by the stand-in of that name
    };
    struct TStandInRec {
        std::string Name;
        ComPtr<IUnknown> Component;
    };
    static constexpr int32_t kStandIn = -2;

    bool IniNamesComponent(const std::string& name) const;
    static IUnknown* StandIn(const std::vector<TStandInRec>& standIns, const std::string& name);

    IModule* Checked(int32_t index, const std::string& name) const;

    IKivoraKernel* kernel_;
    TVersionInformation versionPair_;
    std::string modulesFolder_;
    ComPtr<IIniEnvironment> ini_;
    std::vector<TModuleRec> modules_;
    std::vector<TComponentRec> components_;
    std::vector<TStandInRec> standIns_;
    std::vector<TStandInRec> standInModules_;
};

}  // namespace kiv
