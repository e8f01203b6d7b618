// The registry in place of the system's: a hierarchical store of keys and typed values kept in one
// file per root. The per-user root lives under $XDG_CONFIG_HOME/Norvane/Quorvel/ (a private
// folder); the machine-wide root is a read-only file beside the program.
//
// Every change is made under an exclusive lock file, on the file as it stands at that moment, and
// written atomically (a temporary file, fsync, rename, fsync of the folder): two processes writing
// at once lose no value, and a crash leaves either the old store or the new one, never half of one.
// A store file that cannot be read as a store is renamed aside with a ".damaged-<time>" suffix, a
// warning goes to the warning sink, and a fresh store is started; it is never emptied silently.
//
// Key paths use "\" between levels (a "/" is taken as one); keys and value names compare without
// regard to ASCII case, as the system's registry does. Nothing here throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

enum class RegRoot { CurrentUser, LocalMachine };

// The system's value type numbers, kept so that a value reads back with the type it was written.
enum class RegType : uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::None;
    std::vector<uint8_t> data;
};

// Where warnings go (damaged store files); by default to standard error. The runtime library
// points it at the client log.
void SetRegistryWarningSink(std::function<void(std::string_view)> sink);

// The file that holds a root: user.reg in the user's configuration folder (UserConfigFolder), or
// machine.reg in the running program's folder; empty when the user's folder cannot be made.
std::string RegistryFile(RegRoot root);

class RegistryStore {
public:
    // A store over the given file. A read-only store never writes, locks or renames anything.
    // beforeCommit, when set, runs after the new file is written and synced and before it replaces
    // the old one (a place to simulate a crash).
    explicit RegistryStore(std::string file, bool readOnly = false, std::function<void()> beforeCommit = {});
    // The store of a root at its usual place (the machine root is read-only).
    static RegistryStore ForRoot(RegRoot root);

    const std::string& File() const { return file_; }

    bool KeyExists(std::string_view key) const;
    std::optional<RegValue> GetValue(std::string_view key, std::string_view name) const;
    // Create the key (and its parents) when missing; false when the store cannot be written.
    bool CreateKey(std::string_view key);
    bool SetValue(std::string_view key, std::string_view name, const RegValue& value);
    // True when the value is gone afterwards (also when it was never there).
    bool DeleteValue(std::string_view key, std::string_view name);

    struct Content;  // the parsed file; its form is private to the unit

private:
    // The current content; nil when the file is unreadable or damaged, a damaged one being set
    // aside first.
    std::shared_ptr<const Content> Read() const;
    // Runs change on the current content under the lock and commits it; false on any failure.
    bool Change(const std::function<void(Content&)>& change) const;

    std::string file_;
    bool readOnly_;
    std::function<void()> beforeCommit_;
};

}  // namespace kiv::platform
