#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"

namespace kiv::platform {

namespace {

constexpr std::string_view kHeader = "kivreg 1\n";
constexpr std::string_view kTrailer = "end\n";

std::mutex sinkMutex;
std::function<void(std::string_view)> warningSink;

void Warn(const std::string& text) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (warningSink)
        warningSink(text);
    else
        std::fprintf(stderr, "WARN %s\n", text.c_str());
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// "\a\\b/c\" -> "a\b\c": one separator between levels, none at either end.
std::string NormalKey(std::string_view key) {
    std::string r;
    for (char c : key) {
        if (c == '/') c = '\\';
        if (c == '\\' && (r.empty() || r.back() == '\\')) continue;
        r += c;
    }
    if (!r.empty() && r.back() == '\\') r.pop_back();
    return r;
}

std::string Escape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool UnHex(std::string_view s, std::vector<uint8_t>& out) {
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string Hex(const std::vector<uint8_t>& data) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    r.reserve(data.size() * 2);
    for (uint8_t b : data) {
        r += hex[b >> 4];
        r += hex[b & 15];
    }
    return r;
}

std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
}

// What tells one version of a file from another: every change replaces the file by a rename.
struct FileVersion {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileVersion& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileVersion VersionOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

}  // namespace

void SetRegistryWarningSink(std::function<void(std::string_view)> sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    warningSink = std::move(sink);
}

std::string RegistryFile(RegRoot root) {
    if (root == RegRoot::LocalMachine) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        return FolderOf(path) + "/machine.reg";
    }
    std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/user.reg";
}

struct RegistryStore::Content {
    struct Entry {
        std::string name;
        RegValue value;
    };
    struct Key {
        std::string path;
        std::map<std::string, Entry> values;  // by lower-case name
    };
    std::map<std::string, Key> keys;  // by lower-case normal path

    bool HasKey(const std::string& path) const {
        if (path.empty()) return true;
        std::string lower = Lower(path);
        auto it = keys.lower_bound(lower);
        if (it == keys.end()) return false;
        return it->first == lower || it->first.compare(0, lower.size() + 1, lower + "\\") == 0;
    }
    Key& Ensure(const std::string& path) {
        Key& k = keys[Lower(path)];
        if (k.path.empty()) k.path = path;
        return k;
    }

    // False when the text is not a whole store.
    bool Parse(std::string_view text) {
        keys.clear();
        if (text.empty()) return true;
        if (text.substr(0, kHeader.size()) != kHeader) return false;
        if (text.size() < kHeader.size() + kTrailer.size() || text.substr(text.size() - kTrailer.size()) != kTrailer)
            return false;
        text = text.substr(kHeader.size(), text.size() - kHeader.size() - kTrailer.size());
        Key* current = nullptr;
        while (!text.empty()) {
            size_t eol = text.find('\n');
            if (eol == std::string_view::npos) return false;
            std::string_view line = text.substr(0, eol);
            text.remove_prefix(eol + 1);
            std::string a;
            if (line.substr(0, 2) == "k ") {
                if (!Unescape(line.substr(2), a) || NormalKey(a) != a || a.empty()) return false;
                current = &Ensure(a);
            } else if (line.substr(0, 2) == "v " && current) {
                line.remove_prefix(2);
                size_t s1 = line.find(' ');
                size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
                if (s2 == std::string_view::npos) return false;
                Entry e;
                char* end = nullptr;
                std::string typeText(line.substr(s1 + 1, s2 - s1 - 1));
                unsigned long type = std::strtoul(typeText.c_str(), &end, 10);
                if (typeText.empty() || *end) return false;
                if (!Unescape(line.substr(0, s1), e.name) || !UnHex(line.substr(s2 + 1), e.value.data)) return false;
                e.value.type = static_cast<RegType>(type);
                current->values[Lower(e.name)] = std::move(e);
            } else {
                return false;
            }
        }
        return true;
    }

    std::string Text() const {
        std::string r(kHeader);
        for (const auto& [lower, key] : keys) {
            r += "k " + Escape(key.path) + "\n";
            for (const auto& [ln, e] : key.values)
                r += "v " + Escape(e.name) + " " + std::to_string(static_cast<uint32_t>(e.value.type)) + " " +
                     Hex(e.value.data) + "\n";
        }
        r += kTrailer;
        return r;
    }
};

namespace {

// The last content read of each file, so that a file that did not change is not parsed again.
std::mutex cacheMutex;
std::map<std::string, std::pair<FileVersion, std::shared_ptr<const RegistryStore::Content>>> cache;

void Remember(const std::string& file, const FileVersion& version,
              std::shared_ptr<const RegistryStore::Content> content) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache[file] = {version, std::move(content)};
}

// The content of the file (empty when it is missing); nil when it cannot be read or is damaged.
std::shared_ptr<const RegistryStore::Content> Load(const std::string& file, bool readOnly, bool& damaged) {
    damaged = false;
    UniqueFd fd = OpenFile(file.c_str(), O_RDONLY, 0, readOnly ? Links::Follow : Links::NoFollow);
    if (!fd) return errno == ENOENT ? std::make_shared<const RegistryStore::Content>() : nullptr;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) return nullptr;
    const FileVersion version = VersionOf(st);
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = cache.find(file);
        if (it != cache.end() && it->second.first == version) return it->second.second;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ReadFull(fd.Get(), buffer, sizeof buffer);
        if (n < 0) return nullptr;
        text.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    auto content = std::make_shared<RegistryStore::Content>();
    if (!content->Parse(text)) {
        damaged = true;
        return nullptr;
    }
    Remember(file, version, content);
    return content;
}

std::string DamagedSuffix() {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return std::string(".damaged-") + stamp + "-" + std::to_string(getpid());
}

}  // namespace

RegistryStore::RegistryStore(std::string file, bool readOnly, std::function<void()> beforeCommit)
    : file_(std::move(file)), readOnly_(readOnly), beforeCommit_(std::move(beforeCommit)) {}

RegistryStore RegistryStore::ForRoot(RegRoot root) {
    return RegistryStore(RegistryFile(root), root == RegRoot::LocalMachine);
}

std::shared_ptr<const RegistryStore::Content> RegistryStore::Read() const {
    bool damaged;
    if (auto content = Load(file_, readOnly_, damaged)) return content;
    if (damaged) {
        if (readOnly_)
            Warn("registry file " + file_ + " is damaged; it is read as empty");
        else  // sets the damaged file aside and starts a fresh one
            Change([](Content&) {});
    }
    return nullptr;
}

bool RegistryStore::KeyExists(std::string_view key) const {
    auto content = Read();
    return content && content->HasKey(NormalKey(key));
}

std::optional<RegValue> RegistryStore::GetValue(std::string_view key, std::string_view name) const {
    auto content = Read();
    if (!content) return std::nullopt;
    auto k = content->keys.find(Lower(NormalKey(key)));
    if (k == content->keys.end()) return std::nullopt;
    auto v = k->second.values.find(Lower(name));
    if (v == k->second.values.end()) return std::nullopt;
    return v->second.value;
}

bool RegistryStore::CreateKey(std::string_view key) {
    std::string path = NormalKey(key);
    return Change([&](Content& c) {
        if (!path.empty() && !c.HasKey(path)) c.Ensure(path);
    });
}

bool RegistryStore::SetValue(std::string_view key, std::string_view name, const RegValue& value) {
    std::string path = NormalKey(key);
    if (path.empty()) return false;
    return Change([&](Content& c) {
        auto& e = c.Ensure(path).values[Lower(name)];
        e.name = std::string(name);
        e.value = value;
    });
}

bool RegistryStore::DeleteValue(std::string_view key, std::string_view name) {
    std::string lowerKey = Lower(NormalKey(key));
    return Change([&](Content& c) {
        auto k = c.keys.find(lowerKey);
        if (k != c.keys.end()) k->second.values.erase(Lower(name));
    });
}

bool RegistryStore::Change(const std::function<void(Content&)>& change) const {
    if (readOnly_) return false;
    std::string folder = FolderOf(file_);
    if (!MakePrivateFolder(folder)) return false;

    UniqueFd lock = OpenFile((file_ + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (!lock || Lock(lock.Get(), LOCK_EX) != 0) return false;

    bool damaged;
    auto current = Load(file_, false, damaged);
    auto content = std::make_shared<Content>(current ? *current : Content{});
    if (!current) {
        if (!damaged) return false;  // unreadable: better no write than a lost store
        std::string aside = file_ + DamagedSuffix();
        if (std::rename(file_.c_str(), aside.c_str()) != 0) return false;
        Warn("registry file " + file_ + " is damaged; kept as " + aside + ", a fresh one is started");
    }
    change(*content);

    std::string temp = file_ + ".tmp";
    std::string text = content->Text();
    FileVersion written;
    {
        UniqueFd out = OpenFile(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        struct stat st {};
        if (!out || !WriteAll(out.Get(), text.data(), text.size()) || Sync(out.Get()) != 0 ||
            fstat(out.Get(), &st) != 0) {
            unlink(temp.c_str());
            return false;
        }
        written = VersionOf(st);
    }
    if (beforeCommit_) beforeCommit_();
    if (std::rename(temp.c_str(), file_.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself survives a crash only once the folder is synced.
    if (UniqueFd dir = OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY, 0, Links::Follow)) Sync(dir.Get());
    Remember(file_, written, std::move(content));
    return true;
}

}  // namespace kiv::platform
