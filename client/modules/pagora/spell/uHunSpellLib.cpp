/*
 * Finds the Hunspell library at run time and hands out its C functions as pointers. HunSpellLib
 * builds the one binding of the process with the paths to try; Load opens the first path that
 * works and looks up the functions, and must answer true before a pointer is called. A mutex keeps
 * two threads from loading at once.
 */
#include "modules/pagora/spell/uHunSpellLib.h"

#include <dlfcn.h>

#include <filesystem>

namespace pagora {

namespace {

// The folder of this module's own file.
std::string OwnFolder() {
    Dl_info info{};
    // The address of a function of this module leads to the file it was loaded from; an empty
    // answer makes HunSpellLib try the system path alone.
    if (!dladdr(reinterpret_cast<const void*>(&HunSpellLib), &info) || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

template <class F>
bool Resolve(void* library, const char* name, F& target, std::string& missing) {
    void* symbol = dlsym(library, name);
    if (!symbol) {
        if (!missing.empty()) missing += ", ";
        missing += name;
        return false;
    }
    target = reinterpret_cast<F>(symbol);
    return true;
}

}  // namespace

void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

THunSpellLib::THunSpellLib(std::vector<std::string> paths, TOpen open) : paths(std::move(paths)), open(open) {}

THunSpellLib::~THunSpellLib() {
    if (library) dlclose(library);
}

bool THunSpellLib::Load() {
    std::lock_guard guard(lock);
    if (state == TState::Loaded) return true;
    if (state == TState::Incomplete) return false;
    failure.clear();
    for (const std::string& path : paths) {
        if (void* opened = open(path.c_str())) {
            library = opened;
            // The search ends at the first file that opens, even if functions turn out to be
            // missing from it.
            break;
        }
        // dlerror tells of the latest failure, so it is asked before the next path is tried.
        const char* why = dlerror();
        failure += path + ": " + (why ? why : "не загружена") + "\n";
    }
    // The state stays NotLoaded here, so the next call goes through the paths again with the
    // failure text cleared.
    if (!library) return false;
    std::string missing;
    // Every name is looked up, so that the failure names all that are missing.
    bool complete = Resolve(library, "Hunspell_create", Create, missing);
    complete &= Resolve(library, "Hunspell_destroy", Destroy, missing);
    complete &= Resolve(library, "Hunspell_spell", Spell, missing);
    complete &= Resolve(library, "Hunspell_suggest", Suggest, missing);
    complete &= Resolve(library, "Hunspell_free_list", FreeList, missing);
    complete &= Resolve(library, "Hunspell_get_dic_encoding", GetDicEncoding, missing);
    if (!complete) {
        state = TState::Incomplete;
        failure = "В библиотеке Hunspell нет функций: " + missing;
        return false;
    }
    state = TState::Loaded;
    return true;
}

std::string THunSpellLib::LastFailure() {
    std::lock_guard guard(lock);
    return failure;
}

THunSpellLib& HunSpellLib() {
    static THunSpellLib lib(
        [] {
            const std::string system = KIV_HUNSPELL_LIBRARY;
            std::vector<std::string> paths;
            const std::string own = OwnFolder();
            if (!own.empty()) paths.push_back(own + "/" + std::filesystem::path(system).filename().string());
            paths.push_back(system);
            return paths;
        }(),
        OpenLibrary);
    return lib;
}

}  // namespace pagora
