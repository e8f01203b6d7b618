// The Hunspell library, bound at run time: the distribution's libhunspell is loaded by full path
// (the module's own folder first, then the system library the build was configured with) on the
// first activation of a Hunspell dictionary, and its C functions are used through the pointers
// below. The distribution's build has no initialisation export of its own, so none is called.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace pagora {

struct Hunhandle;

class THunSpellLib {
public:
    // Opens a library file; nil on failure, with the reason for dlerror.
    using TOpen = void* (*)(const char* path);

    THunSpellLib(std::vector<std::string> paths, TOpen open);
    ~THunSpellLib();
    THunSpellLib(const THunSpellLib&) = delete;
    THunSpellLib& operator=(const THunSpellLib&) = delete;

    // True when a library is loaded with every function below. A library that cannot be opened is
    // tried again at the next call; one that opened without a function stays loaded, unused, and
    // every later call is false without another attempt.
    bool Load();
    // Why the last Load was false: the paths tried and the loader's texts.
    std::string LastFailure();

    // Valid after Load answered true.
    Hunhandle* (*Create)(const char* affPath, const char* dicPath) = nullptr;
    void (*Destroy)(Hunhandle* handle) = nullptr;
    int (*Spell)(Hunhandle* handle, const char* word) = nullptr;
    int (*Suggest)(Hunhandle* handle, char*** list, const char* word) = nullptr;
    void (*FreeList)(Hunhandle* handle, char*** list, int count) = nullptr;
    char* (*GetDicEncoding)(Hunhandle* handle) = nullptr;

private:
    enum class TState { NotLoaded, Loaded, Incomplete };

    std::mutex lock;
    std::vector<std::string> paths;
    TOpen open;
    void* library = nullptr;
    TState state = TState::NotLoaded;
    std::string failure;
};

// The process's binding, over the module's folder and the configured system library.
THunSpellLib& HunSpellLib();

// The default opener: dlopen, resolving every symbol at once and keeping them local.
void* OpenLibrary(const char* path);

}  // namespace pagora
