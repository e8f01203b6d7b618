// The folder and file steps of the client's self-update and of the folder renewal: writable
// folders, emptying a folder, moving a sub-folder or single files with retries and a time limit,
// the record of every move so that it can be undone, the undoing, the files whose move failed, and
// the unpacking of the update archive. Every step writes its "update client: " line to the log.
//
// A move is rename(2) within one file system and a copy followed by the removal of the source
// across file systems; nothing here follows a link where it writes. Names that come from an
// archive are checked before they become a path, and an entry that would leave its folder stops
// the unpack.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

enum class TFileOperationKind { fokMoveFolder = 0, fokMoveFile = 1 };

// Records the move that undoes a move already made: pathFrom is the folder the item was moved
// into, pathTo the folder it came from (both with a trailing "/").
struct TFileOperationItem {
    TFileOperationKind operation = TFileOperationKind::fokMoveFile;
    std::string pathFrom;
    std::string pathTo;
    std::string fileName;
    bool operator==(const TFileOperationItem&) const = default;
};
using TFileOperationList = std::vector<TFileOperationItem>;

// The installation's own artefacts, in one table: the sub-folder that is always moved as a whole,
// the files the update moves into the backup folder (the program and the shared libraries it
// ships), and the files it deletes from the installation folder after the backup (separate debug
// information of earlier builds).
inline constexpr const char* kClientModulesFolder = "Modules";
extern const std::vector<std::string> ClientBackupFiles;
extern const std::vector<std::string> ObsoleteClientFiles;

// What the update's progress window offers the file steps: its cancel flag, the progress bar, a
// turn of the event loop, and the start of the moves (its third step marked finished and the
// cancel button disabled).
class TUpdateProgress {
public:
    virtual ~TUpdateProgress() = default;
    virtual bool Canceled() const = 0;
    virtual void SetRange(int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void ProcessMessages() = 0;
    virtual void BeginMoves() = 0;
};

// What the file steps take of the system. Tests replace it to run the retries on a virtual clock,
// to fail chosen moves and to fake the kind of file system; an empty member is the real one.
struct TUpdateFileSystem {
    std::function<int64_t()> nowMs;                                             // a monotonic clock
    std::function<void(int ms)> sleepMs;                                        // the pause between two attempts
    std::function<int(const std::string& from, const std::string& to)> rename;  // 0, or the errno
    std::function<int64_t(const std::string& path)> fileSystemType;             // statfs's f_type, -1 unknown
    std::function<int(const std::string& path)> removeTree;  // an entry and all below it: 0, or the errno
};
void SetUpdateFileSystem(TUpdateFileSystem fileSystem);

// Creates the folder (one level; an existing one is accepted). A failure other than "exists"
// raises the system error; a folder that is no folder (a link included) or whose owner may not
// write it raises "Путь "<path>" не доступен для записи".
void EnsureWritableFolder(const std::string& path);
// Creates the folder and its missing parents; "/" needs nothing.
void ForceWritableFolders(const std::string& path);
// The part of the name up to and including its last "/"; empty without one.
std::string ExtractPathWithDelimiter(const std::string& fileName);

// Deletes everything inside the folder; a missing folder counts as emptied.
bool CleanupFolder(const std::string& folder, bool silent);
// Empties folder, else the first of its 100 candidates that can be emptied (folder + "0" to "99",
// or with parenthesised "(0)" to "(99)"), and answers the one used. After 101 failures raises
// "Ошибка обновление клиента:  нет доступа к " + workFolder + name; so does a folder that is a
// link or no folder at once, as its candidates would lie behind it.
std::string CleanupFolderOrCandidate(const std::string& folder, bool parenthesised, const std::string& workFolder,
                                     const std::string& name, bool silent);

// Moves the sub-folder name of source into target (made when missing); errorText gets "0x" and
// the errno in five hexadecimal digits on failure, else empty.
bool MoveClientFolder(const std::string& source, const std::string& target, const std::string& name,
                      std::string& errorText, bool silent);
// Deletes a file (its owner write bit set first); a missing file counts as deleted.
bool DeleteClientFile(const std::string& path);
// One move that replaces nothing; errorCode is the errno on failure.
bool TryMoveFile(const std::string& source, const std::string& target, int& errorCode);
// Moves one file from folder source into folder target, replacing an older copy there. A missing
// source is logged and skipped. An old copy that cannot be deleted or a move that keeps failing is
// tried again after 500, 1,000, 1,500 ... ms and raises, naming the file, after 10 s.
void MoveClientFile(const std::string& source, const std::string& target, const std::string& name);
// Appends an item; nothing without a list.
void AddFileOperation(const std::string& pathFrom, const std::string& pathTo, const std::string& fileName,
                      TFileOperationList* list, TFileOperationKind kind);

// A file is "in use" when it still stands where a move of it failed for a reason other than its
// absence (on this system a running program can be moved, so that failure is the only honest
// sign).
bool IsFileLocked(const std::string& folder, const std::string& name);
// Appends, ",\n" between entries, the locked files below folder/name, each folder's own entries
// before its sub-folders.
void FindLockedFiles(const std::string& folder, const std::string& name, std::string& text);

// Moves the "Modules" sub-folder (retried for 10 s, then "Невозможно переместить папку(...) ...")
// and then each named file, recording every move, a missing file too.
void MoveClientFiles(const std::string& source, const std::string& target, const std::vector<std::string>& names,
                     TFileOperationList* list, bool silent);
// MoveClientFiles that undoes its own moves when it fails: then raises "Один из компонентов
// клиента используется:" with the files whose move failed (or the text without colon when none is
// known), the failure as its cause. With a window: nothing when it was cancelled; else its moves
// begin (no cancel from here on).
void MoveClientFilesGuarded(const std::string& source, const std::string& target, const std::vector<std::string>& names,
                            TFileOperationList& list, TUpdateProgress* progress, bool silent);
// Undoes every item in list order; each is tried, and the failures are raised together afterwards.
void RollbackFileOperations(const TFileOperationList& list);

// Unpacks the archive into target; topLevelNames gets the entries without "/". Refuses, before
// writing anything, an archive whose entries would leave target (absolute, "..", backslash, NUL),
// hold a symbolic link, or unpack to more than 20 times the archive's size or 2 GiB. Files are
// written 0644 (0755 when the entry is executable) as new files, never through a link. With a
// window: progress over the entries + 2, and a set cancel flag returns after the current entry.
void UnpackNewClient(const std::string& target, const std::vector<uint8_t>& archive,
                     std::vector<std::string>& topLevelNames, TUpdateProgress* progress);
// Deletes ObsoleteClientFiles in the folder; failures are ignored.
void DeleteObsoleteClientFiles(const std::string& folder);
// Logs "update client: UserCancelUpdate" and ends the process normally.
[[noreturn]] void UserCancelUpdate();

// Whether a folder may be updated: not on a network path (beginning with "//", or on NFS, SMB or a
// FUSE file system such as SSHFS, nor the program's own folder), and holding none of
// "mk_release.cmd", ".noupdate" (file or folder), ".svn" and "_svn".
bool IsFolderSuitableForUpdate(const std::string& folder);

}  // namespace kiv
