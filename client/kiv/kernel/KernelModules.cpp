#include "kiv/kernel/KernelModules.h"

#include <sys/stat.h>

#include <QString>
#include <climits>
#include <cstdlib>

#include "rtl/core/CommonExceptions.h"
#include "rtl/core/modules/ModuleLibrary.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Compared as Unicode text, not as bytes, so that UTF-8 names with Cyrillic letters match in
// either case too.
bool SameName(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// A parameter that the section lacks reads as empty.
std::string Param(ISection* section, const std::string& name) {
    return section->IndexOf(name) < 0 ? std::string() : section->ParamByName(name);
}

// Empty when the path does not exist or cannot be resolved; LibraryPath treats that as lying
// outside the folder.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

TModuleTable::TModuleTable(IKivoraKernel* kernel, const TVersionInformation& versionPair, std::string modulesFolder)
    : kernel_(kernel), versionPair_(versionPair), modulesFolder_(std::move(modulesFolder)) {}

namespace {

// A local static exists from the first call on, even when that call comes from another static
// initialiser.
std::vector<TBuiltInModule>& Registered() {
    static std::vector<TBuiltInModule> modules;
    return modules;
}

}  // namespace

void RegisterBuiltInModule(const TBuiltInModule& module) {
    for (TBuiltInModule& known : Registered())
        if (SameName(known.Name, module.Name)) {
            known = module;
            return;
        }
    // Growing the vector may move its records, so a module must not be registered while someone
    // iterates over BuiltInModules.
    Registered().push_back(module);
}

const std::vector<TBuiltInModule>& BuiltInModules() { return Registered(); }

void TModuleTable::AddBuiltInModules(const std::vector<std::pair<std::string, ComPtr<IModule>>>& modules) {
    for (const auto& [name, module] : modules) modules_.push_back({name, module});
    // The component "metabase" is the module of that name, wherever it stands among them.
    components_.clear();
    for (int32_t i = 0; i < Count(); ++i)
        if (SameName(NameAt(i), "metabase")) components_.push_back({"metabase", i});
    // Init starts only when the whole list is in the table, so a module can already be found by
    // name from another's Init.
    for (TModuleRec& rec : modules_) rec.Module->Init(kernel_);
}

std::string TModuleTable::LibraryPath(const std::string& iniPath) const {
    std::string path = iniPath;
    const size_t slash = path.rfind('/');
    const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // For /m/Modules/Calc.DLL the file part has 8 characters and ends in .dll, which gives
    // /m/Modules/libCalc.so with the case of the stem kept. A file named just .dll has 4
    // characters and stays as it is.
    if (file.size() > 4 && SameName(file.substr(file.size() - 4), ".dll"))
        path = path.substr(0, path.size() - file.size()) + "lib" + file.substr(0, file.size() - 4) + ".so";
    const std::string folder = RealPath(modulesFolder_);
    const std::string real = RealPath(path);
    struct stat st {};
    // The slash belongs to the comparison: without it /m/ModulesOld/x.so would pass as lying
    // inside /m/Modules.
    const bool inside = !folder.empty() && !real.empty() && real.compare(0, folder.size() + 1, folder + "/") == 0;
    // Mode 0755 passes, while 0775 fails on the group's write bit.
    if (!inside || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw EKernelError("Невозможно загрузить модуль " + path);
    return real;
}

int32_t TModuleTable::LoadModule(const std::string& name, const std::string& libraryPath) {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameName(modules_[static_cast<size_t>(i)].Name, name)) return i;
    // Built-in modules count as well. With 30 entries a new name is refused, but the names already
    // in the table were answered above.
    if (Count() >= kMaxModules)
        throw EKernelError("Превышено максимальное количество модулей " + std::to_string(kMaxModules) + ". Модуль " +
                           name + " загружен не будет");
    std::string path = libraryPath;
    if (path.empty() && ini_) {
        ComPtr<ISectionList> sections = ini_->GetTypedSections("module");
        // A section of the right name without a dll is logged and the search goes on, so a later
        // section of the same name can still give the path.
        for (int32_t i = 0; sections && i < sections->Count() && path.empty(); ++i) {
            ComPtr<ISection> section = sections->ByIndex(i);
            if (!SameName(Param(section.Get(), "name"), name)) continue;
            const int32_t dll = section->IndexOf("dll");
            if (dll >= 0)
                path = section->ParamAsPath(dll);
            else
                PutFmt(TLogLevel::INFO, "TKernel.LoadModule: не указано имя dll-файла модуля %s в файле %s",
                       name.c_str(), section->IniFileName().c_str());
        }
    }
    if (path.empty()) return -1;
    ComPtr<IModule> module = LoadModuleLibrary(LibraryPath(path), name, versionPair_);
    // The entry is added after this call, so an exception from it leaves the table as it was.
    AcceptModule(module.Get(), versionPair_, kernel_);
    modules_.push_back({name, module});
    return Count() - 1;
}

int32_t TModuleTable::LoadComponentModule(const std::string& componentName) {
    ComPtr<ISectionList> sections = ini_ ? ini_->GetTypedSections("component") : nullptr;
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        const std::string name = Param(section.Get(), "name");
        if (name.empty() || !SameName(name, componentName)) continue;
        const std::string moduleName = Param(section.Get(), "module");
        // A module named in the section takes precedence over the one of the section's own ini
        // file. The result may be -1, which GetComponent refuses.
        if (!moduleName.empty()) return LoadModule(moduleName, {});
        // The module of the component's own ini file.
        const std::string own = section->ModuleName();
        ComPtr<ISectionList> modules = ini_->GetTypedSections("module");
        ComPtr<ISection> moduleSection;
        for (int32_t m = 0; modules && m < modules->Count() && !moduleSection; ++m) {
            ComPtr<ISection> candidate = modules->ByIndex(m);
            if (SameName(Param(candidate.Get(), "name"), own)) moduleSection = candidate;
        }
        // Without a module section the name may still belong to a module already in the table, so
        // LoadModule decides.
        if (!moduleSection) return LoadModule(own, {});
        const int32_t dll = moduleSection->IndexOf("dll");
        if (dll >= 0) return LoadModule(own, moduleSection->ParamAsPath(dll));
        PutFmt(TLogLevel::INFO, "TKernel.LoadComponentModule: не указано имя dll-файла модуля %s в файле %s",
               own.c_str(), moduleSection->IniFileName().c_str());
    }
    throw EKernelError("Модуль для компонента " + componentName + " не описан");
}

// A module that the ini environment does not describe has no entry: it is refused, never looked up
// at index -1.
IModule* TModuleTable::Checked(int32_t index, const std::string& name) const {
    if (index < 0 || index >= Count()) throw EKernelError("Модуль " + name + " не описан");
    return modules_[static_cast<size_t>(index)].Module.Get();
}

void TModuleTable::GetModule(const std::string& name, const GUID& iid, void** obj) {
    *obj = nullptr;
    const int32_t index = LoadModule(name, {});
    IUnknown* standIn = index < 0 ? StandIn(standInModules_, name) : nullptr;
    IUnknown* module = standIn ? standIn : Checked(index, name);
    // S_OK with a null pointer counts as a refusal, so a caller that gets no exception has a
    // usable pointer.
    if (module->QueryInterface(iid, obj) != S_OK || !*obj) {
        *obj = nullptr;
        throw EKernelError("Модуль " + name + " не поддерживает указанный интерфейс");
    }
}

void TModuleTable::GetComponent(const std::string& name, const GUID& iid, void** obj) {
    *obj = nullptr;
    int32_t index = -1;
    bool known = false;
    for (const TComponentRec& rec : components_) {
        if (SameName(rec.Name, name)) {
            index = rec.ModuleIndex;
            known = true;
            break;
        }
    }
    if (!known) {
        // The choice is made once for each name. If LoadComponentModule throws, nothing is
        // remembered and the next request searches again; a returned -1 is remembered and refused
        // below each time.
        index = StandIn(standIns_, name) && !IniNamesComponent(name) ? kStandIn : LoadComponentModule(name);
        components_.push_back({name, index});
    }
    if (index == kStandIn) {
        if (StandIn(standIns_, name)->QueryInterface(iid, obj) != S_OK || !*obj) {
            *obj = nullptr;
            throw EKernelError("Компонент " + name + " не поддерживает указанный интерфейс");
        }
        return;
    }
    // The component's module is named but has no library.
    if (index < 0) throw EKernelError("Модуль для компонента " + name + " не описан");
    IModule* module = Checked(index, name);
    ComPtr<IUnknown> component = module->GetComponent(name);
    if (!component) throw EKernelError("Модуль " + module->InternalName() + " не содержит компонента " + name);
    if (component->QueryInterface(iid, obj) != S_OK || !*obj) {
        *obj = nullptr;
        throw EKernelError("Компонент " + name + " не поддерживает указанный интерфейс");
    }
}

void TModuleTable::AddStandInComponent(const std::string& name, ComPtr<IUnknown> component) {
    standIns_.push_back({name, std::move(component)});
}

void TModuleTable::AddStandInModule(const std::string& name, ComPtr<IUnknown> module) {
    standInModules_.push_back({name, std::move(module)});
}

IUnknown* TModuleTable::StandIn(const std::vector<TStandInRec>& standIns, const std::string& name) {
    for (const TStandInRec& rec : standIns)
        if (SameName(rec.Name, name)) return rec.Component.Get();
    return nullptr;
}

bool TModuleTable::IniNamesComponent(const std::string& name) const {
    ComPtr<ISectionList> sections = ini_ ? ini_->GetTypedSections("component") : nullptr;
    for (int32_t i = 0; sections && i < sections->Count(); ++i)
        if (SameName(Param(sections->ByIndex(i).Get(), "name"), name)) return true;
    return false;
}

void TModuleTable::DoneAll() noexcept {
    while (!modules_.empty()) {
        // The record leaves the table before Done runs, so a module that throws is not finalised
        // twice and the loop still reaches an end. Going from the back lets later modules finish
        // before the earlier ones they may depend on.
        TModuleRec rec = std::move(modules_.back());
        modules_.pop_back();
        try {
            rec.Module->Done();
            rec.Module.Reset();
        } catch (const std::exception& e) {
            Put(TLogLevel::INFO, "module:" + rec.Name + " finalization error:" + e.what());
        } catch (...) {
            Put(TLogLevel::INFO, "module:" + rec.Name + " finalization error:");
        }
    }
    standIns_.clear();
    standInModules_.clear();
}

}  // namespace kiv
