#include "kiv/update/UpdateFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {

const std::vector<std::string> ClientBackupFiles = {"kiv", "libkivrtl.so", "libkivnet.so", "libvelmora.so",
                                                    "libkivcades.so"};
const std::vector<std::string> ObsoleteClientFiles = {"kiv.debug", "libkivrtl.so.debug", "libkivnet.so.debug"};

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMoveTimeLimitMs = 10000;
constexpr int kRetryStepMs = 500;
constexpr int64_t kUnpackRatio = 20;
constexpr int64_t kUnpackLimit = int64_t{2} << 30;
constexpr size_t kUnpackPiece = size_t{8} << 20;

// Remote file systems by statfs's magic: NFS, CIFS, SMB2, SMB and FUSE (SSHFS among them).
constexpr int64_t kRemoteFileSystems[] = {NFS_SUPER_MAGIC, 0xFF534D42, 0xFE534D42, SMB_SUPER_MAGIC, 0x65735546};

TUpdateFileSystem gFileSystem;
// Where a move failed, and why: the files that FindLockedFiles reports.
std::map<std::string, int> gFailedMoves;

int64_t NowMs() {
    if (gFileSystem.nowMs) return gFileSystem.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms) {
    if (gFileSystem.sleepMs) return gFileSystem.sleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// rename(2) that replaces nothing: 0 or the errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (gFileSystem.rename) return gFileSystem.rename(from, to);
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int RemoveTree(const std::string& path) {
    if (gFileSystem.removeTree) return gFileSystem.removeTree(path);
    std::error_code ec;
    fs::remove_all(path, ec);
    return ec.value();
}

int64_t FileSystemType(const std::string& path) {
    if (gFileSystem.fileSystemType) return gFileSystem.fileSystemType(path);
    struct statfs st {};
    return statfs(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.f_type) : -1;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string SystemMessage(int code) {
    char buf[256];
    return strerror_r(code, buf, sizeof buf);
}

std::string Hex5(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(code));
    return text;
}

bool LinkStat(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

[[noreturn]] void NotWritable(const std::string& path) {
    throw Exception("Путь \"" + path + "\" не доступен для записи");
}

void CheckWritable(const std::string& path) {
    struct stat st {};
    if (!LinkStat(path, st) || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) NotWritable(path);
}

void MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw LastError("Путь \"" + path + "\"");
}

// A copy of a file or folder tree onto another file system (links copied as links), then the
// source removed: 0 or the errno.
int CopyAcross(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::remove_all(from, ec);
    if (ec) {
        std::error_code ignored;
        if (fs::exists(from, ignored)) fs::remove_all(to, ignored);
        return ec.value() ? ec.value() : EIO;
    }
    return 0;
}

// One move; across file systems a copy and a removal.
int MovePath(const std::string& from, const std::string& to) {
    const int rc = RenameNoReplace(from, to);
    if (rc != EXDEV) return rc;
    struct stat st {};
    if (LinkStat(to, st)) return EEXIST;
    return CopyAcross(from, to);
}

// DeleteClientFile's work: 0, or the errno of the step that failed.
int DeleteFileCode(const std::string& path) {
    struct stat st {};
    if (!LinkStat(path, st)) return 0;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) && chmod(path.c_str(), st.st_mode | S_IWUSR) != 0) {
        const int code = errno;
        Put(TLogLevel::INFO, "update client: DeleteClientFile error SetFileAttributes " + path);
        return code;
    }
    if (unlink(path.c_str()) != 0) {
        const int code = errno;
        Put(TLogLevel::INFO,
            "update client: DeleteClientFile error DeleteFile " + path + "\r\ncode: " + SystemMessage(code));
        return code;
    }
    return 0;
}

// A move that failed because the file is busy, may not be moved or has something in its way.
bool CountsAsLocked(int code) {
    for (int busy : {EBUSY, ETXTBSY, EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOTEMPTY})
        if (code == busy) return true;
    return false;
}

// The bytes of entry number index, written as a new file name inside the folder folderFd.
void WriteEntryFile(TZipReader& zip, int64_t index, int folderFd, const std::string& name, const std::string& path,
                    mode_t mode, std::vector<uint8_t>& scratch) {
    if (unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) throw LastError("Путь \"" + path + "\"");
    platform::UniqueFd out =
        platform::OpenFileAt(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode, platform::Links::NoFollow);
    if (!out) throw LastError("Путь \"" + path + "\"");
    // Another umask than ours must not take the executable bit away, nor add to it.
    if (fchmod(out.Get(), mode) != 0) throw LastError("Путь \"" + path + "\"");
    std::unique_ptr<TStream> content = zip.CreateContentStream(index);
    int64_t left = zip.GetEntry(index).uncompressed_size;
    const size_t piece = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kUnpackPiece)));
    if (scratch.size() < piece) scratch.resize(piece);
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(scratch.size()));
        content->ReadBuffer(scratch.data(), n);
        if (!platform::WriteAll(out.Get(), scratch.data(), static_cast<size_t>(n)))
            throw LastError("Путь \"" + path + "\"");
        left -= n;
    }
}

// The folder relative below the folder rootFd, made level by level; a link on the way is refused.
platform::UniqueFd OpenFolderChain(int rootFd, const std::string& relative, const std::string& root) {
    platform::UniqueFd current(fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    std::string walked = root;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        walked += part + "/";
        if (mkdirat(current.Get(), part.c_str(), 0755) != 0 && errno != EEXIST)
            throw LastError("Путь \"" + walked + "\"");
        platform::UniqueFd next =
            platform::OpenFileAt(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY, 0, platform::Links::NoFollow);
        if (!next) NotWritable(walked);
        current = std::move(next);
    }
    return current;
}

bool IsSymlinkEntry(const TZipEntry& entry) {
    return entry.host_system == 3 && S_ISLNK(static_cast<mode_t>(entry.external_attributes >> 16));
}

bool IsExecutableEntry(const TZipEntry& entry) {
    return entry.host_system == 3 && ((entry.external_attributes >> 16) & 0111) != 0;
}

// Refuses the archive before anything of it is written.
void CheckArchive(const TZipReader& zip, size_t archiveSize) {
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(archiveSize) * kUnpackRatio, kUnpackLimit);
    int64_t total = 0;
    for (int64_t i = 0; i < zip.EntryCount(); ++i) {
        const TZipEntry& entry = zip.GetEntry(i);
        if (!TZipReader::IsSafeEntryName(entry.name))
            throw Exception("Недопустимое имя в архиве обновления: \"" + entry.name + "\"");
        if (IsSymlinkEntry(entry))
            throw Exception("Архив обновления содержит символическую ссылку: \"" + entry.name + "\"");
        total += entry.uncompressed_size;
        if (total > limit) throw Exception("Архив обновления распаковывается в слишком большой объём");
    }
}

bool IsNetworkPath(const std::string& path) {
    if (path.rfind("//", 0) == 0) return true;
    const int64_t type = FileSystemType(path);
    return std::find(std::begin(kRemoteFileSystems), std::end(kRemoteFileSystems), type) !=
           std::end(kRemoteFileSystems);
}

}  // namespace

void SetUpdateFileSystem(TUpdateFileSystem fileSystem) { gFileSystem = std::move(fileSystem); }

void EnsureWritableFolder(const std::string& path) {
    MakeFolder(WithoutSlash(path));
    CheckWritable(path);
}

void ForceWritableFolders(const std::string& path) {
    const std::string folder = WithoutSlash(path);
    if (folder.empty() || folder == "/") return;
    struct stat st {};
    if (LinkStat(folder, st) && S_ISDIR(st.st_mode)) return;
    ForceWritableFolders(ExtractPathWithDelimiter(folder));
    MakeFolder(folder);
    CheckWritable(path);
}

std::string ExtractPathWithDelimiter(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

bool CleanupFolder(const std::string& folder, bool /*silent*/) {
    struct stat st {};
    if (!LinkStat(WithoutSlash(folder), st)) return true;
    const std::string source = WithSlash(folder) + "*";
    Put(TLogLevel::INFO, "update client: CleanupFolder " + source);
    int failure = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::error_code ec;
    if (!failure)
        for (fs::directory_iterator it(WithoutSlash(folder), ec), end; !ec && it != end; it.increment(ec)) {
            const int removed = RemoveTree(it->path().string());
            if (removed && !failure) failure = removed;
        }
    if (ec && !failure) failure = ec.value();
    if (failure) Put(TLogLevel::INFO, "update client: CleanupFolder SHFileOperation error 0x" + Hex5(failure));
    return failure == 0;
}

std::string CleanupFolderOrCandidate(const std::string& folder, bool parenthesised, const std::string& workFolder,
                                     const std::string& name, bool silent) {
    if (CleanupFolder(folder, silent)) return folder;
    const std::string refused = "Ошибка обновление клиента:  нет доступа к " + WithSlash(workFolder) + name;
    struct stat st {};
    if (!LinkStat(WithoutSlash(folder), st) || !S_ISDIR(st.st_mode)) throw Exception(refused);
    for (int i = 0; i <= 99; ++i) {
        const std::string number = std::to_string(i);
        const std::string candidate = WithSlash(folder) + (parenthesised ? "(" + number + ")" : number) + "/";
        if (CleanupFolder(candidate, silent)) return candidate;
    }
    throw Exception(refused);
}

bool MoveClientFolder(const std::string& source, const std::string& target, const std::string& name,
                      std::string& errorText, bool /*silent*/) {
    const std::string from = WithSlash(source) + name;
    const std::string into = WithSlash(target);
    Put(TLogLevel::INFO, "update client: MoveClientFolder from " + from + " to " + into);
    int code = 0;
    try {
        ForceWritableFolders(into);
        code = MovePath(from, into + name);
    } catch (const LastError& e) {
        Put(TLogLevel::INFO, std::string("update client: MoveClientFolder ") + e.what());
        code = static_cast<int>(e.Code());
    } catch (const Exception& e) {
        // The target folder is there but may not be written.
        Put(TLogLevel::INFO, std::string("update client: MoveClientFolder ") + e.what());
        code = EACCES;
    }
    if (code == 0) {
        errorText.clear();
        return true;
    }
    gFailedMoves[from] = code;
    Put(TLogLevel::INFO, "update client: MoveClientFolder  SHFileOperation error 0x" + Hex5(code));
    errorText = "0x" + Hex5(code);
    return false;
}

bool DeleteClientFile(const std::string& path) { return DeleteFileCode(path) == 0; }

bool TryMoveFile(const std::string& source, const std::string& target, int& errorCode) {
    errorCode = MovePath(source, target);
    if (errorCode == 0) return true;
    Put(TLogLevel::INFO,
        "update client: MoveFile error " + SystemMessage(errorCode) + "\r\nfrom: " + source + "\r\nto: " + target);
    return false;
}

void MoveClientFile(const std::string& source, const std::string& target, const std::string& name) {
    const std::string from = WithSlash(source) + name;
    const std::string to = WithSlash(target) + name;
    Put(TLogLevel::INFO, "update client: MoveClientFile  from " + from + " to " + to);
    struct stat st {};
    if (!LinkStat(from, st)) {
        Put(TLogLevel::INFO, "update client: MoveClientFile  fileAttribute = $FFFFFFFF " + from);
        return;
    }
    const int64_t started = NowMs();
    for (int pause = kRetryStepMs;; pause += kRetryStepMs) {
        // An old copy that stays would be reported as replaced: its deletion is part of the attempt.
        int code = DeleteFileCode(to);
        if (code == 0 && TryMoveFile(from, to, code)) return;
        if (code == ENOENT) return;
        if (NowMs() - started > kMoveTimeLimitMs) {
            gFailedMoves[from] = code;
            throw LastError(from + ": time limit", static_cast<uint32_t>(code));
        }
        SleepMs(pause);
    }
}

void AddFileOperation(const std::string& pathFrom, const std::string& pathTo, const std::string& fileName,
                      TFileOperationList* list, TFileOperationKind kind) {
    if (list) list->push_back({kind, pathFrom, pathTo, fileName});
}

bool IsFileLocked(const std::string& folder, const std::string& name) {
    const std::string path = WithSlash(folder) + name;
    struct stat st {};
    if (!LinkStat(path, st)) return false;
    const auto failed = gFailedMoves.find(path);
    return failed != gFailedMoves.end() && CountsAsLocked(failed->second);
}

void FindLockedFiles(const std::string& folder, const std::string& name, std::string& text) {
    const std::string searched = WithSlash(WithSlash(folder) + name);
    std::vector<std::string> subFolders;
    std::error_code ec;
    for (fs::directory_iterator it(searched, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            subFolders.push_back(entry);
        } else if (IsFileLocked(searched, entry)) {
            if (!text.empty()) text += ",\n";
            text += searched + entry;
        }
    }
    for (const std::string& sub : subFolders) FindLockedFiles(searched, sub, text);
}

void MoveClientFiles(const std::string& source, const std::string& target, const std::vector<std::string>& names,
                     TFileOperationList* list, bool silent) {
    const int64_t started = NowMs();
    std::string errorText;
    for (int pause = kRetryStepMs; !MoveClientFolder(source, target, kClientModulesFolder, errorText, silent);
         pause += kRetryStepMs) {
        if (NowMs() - started > kMoveTimeLimitMs)
            throw Exception("Невозможно переместить папку(" + errorText + ") " + WithSlash(source) +
                            kClientModulesFolder);
        SleepMs(pause);
    }
    AddFileOperation(WithSlash(target), WithSlash(source), kClientModulesFolder, list,
                     TFileOperationKind::fokMoveFolder);
    for (const std::string& name : names) {
        MoveClientFile(source, target, name);
        AddFileOperation(WithSlash(target), WithSlash(source), name, list, TFileOperationKind::fokMoveFile);
    }
}

void MoveClientFilesGuarded(const std::string& source, const std::string& target, const std::vector<std::string>& names,
                            TFileOperationList& list, TUpdateProgress* progress, bool silent) {
    if (progress) {
        if (progress->Canceled()) return;
        progress->BeginMoves();
        progress->ProcessMessages();
        if (progress->Canceled()) return;
    }
    gFailedMoves.clear();
    auto undo = [&list] {
        try {
            RollbackFileOperations(list);
        } catch (const std::exception& e) {
            PutException(e);
        }
        list.clear();
    };
    try {
        MoveClientFiles(source, target, names, &list, silent);
    } catch (const Exception&) {
        std::string locked;
        try {
            FindLockedFiles(source, kClientModulesFolder, locked);
            if (IsFileLocked(source, kClientModulesFolder))
                locked += (locked.empty() ? "" : ",\n") + WithSlash(source) + kClientModulesFolder;
            for (const std::string& name : names)
                if (IsFileLocked(source, name)) locked += (locked.empty() ? "" : ",\n") + WithSlash(source) + name;
        } catch (const std::exception& collecting) {
            PutException(collecting);
        }
        const std::exception_ptr cause = std::current_exception();
        undo();
        if (!locked.empty()) {
            DetailedException error("Один из компонентов клиента используется:", locked);
            error.SetInnerException(cause);
            throw error;
        }
        throw Exception("Один из компонентов клиента используется", cause);
    } catch (...) {
        undo();
        throw;
    }
}

void RollbackFileOperations(const TFileOperationList& list) {
    std::string failures;
    std::exception_ptr first;
    for (const TFileOperationItem& item : list) {
        try {
            if (item.operation == TFileOperationKind::fokMoveFolder) {
                std::string ignored;
                MoveClientFolder(item.pathFrom, item.pathTo, item.fileName, ignored, true);
            } else {
                MoveClientFile(item.pathFrom, item.pathTo, item.fileName);
            }
        } catch (const std::exception& e) {
            if (!first) first = std::current_exception();
            failures += (failures.empty() ? "" : "\n") + std::string(e.what());
        }
    }
    if (first) throw DetailedException("Не удалось вернуть файлы клиента на место:", failures);
}

void UnpackNewClient(const std::string& target, const std::vector<uint8_t>& archive,
                     std::vector<std::string>& topLevelNames, TUpdateProgress* progress) {
    Put(TLogLevel::INFO, "update client: unpack new client to " + target);
    if (progress && progress->Canceled()) return;
    const std::string root = WithSlash(target);
    TZipReader zip;
    zip.OpenMemory(archive);
    if (progress) {
        progress->SetRange(static_cast<int>(zip.EntryCount() + 2));
        progress->SetPosition(0);
        progress->ProcessMessages();
        if (progress->Canceled()) return;
    }
    CheckArchive(zip, archive.size());
    ForceWritableFolders(root);
    platform::UniqueFd rootFd = platform::OpenFile(root.c_str(), O_RDONLY | O_DIRECTORY, 0, platform::Links::Follow);
    if (!rootFd) NotWritable(root);
    std::vector<uint8_t> scratch;
    for (int64_t i = 0; i < zip.EntryCount(); ++i) {
        const TZipEntry& entry = zip.GetEntry(i);
        const std::string path = root + entry.name;
        if (entry.name.back() == '/') {
            OpenFolderChain(rootFd.Get(), entry.name, root);
        } else {
            const size_t slash = entry.name.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : entry.name.substr(0, slash);
            const std::string file = entry.name.substr(slash == std::string::npos ? 0 : slash + 1);
            platform::UniqueFd folderFd = OpenFolderChain(rootFd.Get(), folder, root);
            WriteEntryFile(zip, i, folderFd.Get(), file, path, IsExecutableEntry(entry) ? 0755 : 0644, scratch);
            if (slash == std::string::npos) topLevelNames.push_back(entry.name);
        }
        if (progress) {
            progress->SetPosition(static_cast<int>(i + 1));
            progress->ProcessMessages();
            if (progress->Canceled()) return;
        }
    }
}

void DeleteObsoleteClientFiles(const std::string& folder) {
    for (const std::string& name : ObsoleteClientFiles) DeleteClientFile(WithSlash(folder) + name);
}

void UserCancelUpdate() {
    Put(TLogLevel::INFO, "update client: UserCancelUpdate");
    std::exit(EXIT_SUCCESS);
}

bool IsFolderSuitableForUpdate(const std::string& folder) {
    if (IsNetworkPath(GetModulePath()) || IsNetworkPath(folder)) return false;
    const std::string base = WithSlash(folder);
    struct stat st {};
    if (LinkStat(base + "mk_release.cmd", st) || LinkStat(base + ".noupdate", st)) return false;
    for (const char* name : {".svn", "_svn"})
        if (stat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    return true;
}

}  // namespace kiv
