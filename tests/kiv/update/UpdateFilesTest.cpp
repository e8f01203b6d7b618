// The update's file steps on a temporary installation folder: writable folders, emptying, moves
// with their retries on a virtual clock, the record and its undoing, the files whose move failed,
// the unpacking of archives (entries that would leave the folder, links, sizes, modes), and the
// folders that may not be updated.
#include "kiv/update/UpdateFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../rtl/tools/TempLog.h"
#include "../../support/ScratchFolders.h"
#include "UpdateArchives.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::MakeArchive;
using test::TArchiveEntry;
using test::TempLog;

// Runs the update's file functions on real files in a scratch directory, with clock, sleep, rename
// and file system type supplied by the fixture. A test lays out files under root_ (the
// installation) and backup_ (inside it), may set failRename_ or fileSystemType_ to stage a fault,
// calls the function, then checks the disk, the exception and the log. Waiting costs no real time,
// because a sleep just moves now_ forward. The replaced functions are global state that captures
// the fixture, so SetUp installs them and TearDown has to take them out again.
std::string ReadText(const std::string& path) { return TempLog::Read(path); }

// Parent folders are made first because an ofstream does not create them. An existing file is
// truncated, so a second call with the same path replaces the text.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The result holds the
// file type bits too, hence the & 07777 in the callers; a path that cannot be read gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Stands in for the progress window: it records what it is told and can cancel from inside the
// run. With cancelAt = 2 the call SetPosition(2) is still recorded, then canceled turns true and
// stays so, and the code under test sees it at its next Canceled() call. The start value -1 of
// cancelAt cancels at no position, and that of range tells "not set" from a range of 0.
class RecordingProgress : public TUpdateProgress {
public:
    bool Canceled() const override { return canceled; }
    void SetRange(int maximum) override { range = maximum; }
    void SetPosition(int position) override {
        positions.push_back(position);
        if (cancelAt >= 0 && position == cancelAt) canceled = true;
    }
    void ProcessMessages() override { ++turns; }
    void BeginMoves() override { ++movesBegun; }

    bool canceled = false;
    int cancelAt = -1;
    int range = -1;
    int turns = 0;
    int movesBegun = 0;
    std::vector<int> positions;
};

class UpdateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        TUpdateFileSystem system;
        system.nowMs = [this] { return now_; };
        // The sleep returns at once but advances the clock by the time asked for. Without that
        // step a retry loop that measures its limit with nowMs would not reach it. The requested
        // lengths are kept so that a test can check the back-off.
        system.sleepMs = [this](int ms) {
            sleeps_.push_back(ms);
            now_ += ms;
        };
        // The result is an errno value, 0 for success. A non-zero code from failRename_ is
        // returned before the disk is touched; a 0 from it lets the real rename go ahead, so a
        // test can fail one path and leave the others working.
        system.rename = [this](const std::string& from, const std::string& to) {
            if (failRename_)
                if (const int code = failRename_(from, to)) return code;
            // RENAME_NOREPLACE makes an existing target fail with EEXIST, where a plain rename
            // would silently replace it. Code that wants to replace a file therefore has to remove
            // the old one first.
            return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        };
        // Answers ext4 unless a test says otherwise, so the results do not depend on where the
        // scratch directory happens to be mounted.
        system.fileSystemType = [this](const std::string& path) {
            return fileSystemType_ ? fileSystemType_(path) : int64_t{EXT4_SUPER_MAGIC};
        };
        SetUpdateFileSystem(system);
        // Both paths end in a slash because the tests append names to them directly. Keep it when
        // changing them: the exact log texts and the comparison path == root_ depend on it.
        root_ = dir_.Folder("install") + "/";
        backup_ = dir_.Folder("install/AutoUpdate/Backup") + "/";
    }
    // The installed functions hold a pointer to this fixture, so leaving them in place would let
    // later code call into a destroyed object.
    void TearDown() override { SetUpdateFileSystem({}); }

    std::string Log() const { return ReadText(log_.LogFolder() + "Kiv.log"); }
    // Searches the whole log of the test, so a match proves that the line was written at some
    // point, not by the latest call. Texts should be specific enough, by path or code, to belong
    // to one step.
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    TempLog log_;
    test::ScratchFolder dir_;
    std::string root_, backup_;
    int64_t now_ = 0;
    std::vector<int> sleeps_;
    std::function<int(const std::string&, const std::string&)> failRename_;
    std::function<int64_t(const std::string&)> fileSystemType_;
};

TEST_F(UpdateFiles, WritableFoldersAreMadeAndCheckedByTheOwnerWriteBit) {
    const std::string made = dir_.Path("one");
    EnsureWritableFolder(made);
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_NO_THROW(EnsureWritableFolder(made + "/")) << "an existing folder is accepted";

    WriteText(dir_.Path("file"), "x");
    fs::create_directory(dir_.Path("readonly"));
    // Mode 0555 clears the owner's write bit. Root can still write into such a folder, so under
    // root a check that merely tried to write would accept it.
    chmod(dir_.Path("readonly").c_str(), 0555);
    // The link leads to a folder that was accepted above, so the refusal can only come from its
    // being a link.
    fs::create_symlink(made, dir_.Path("link"));
    for (const char* name : {"file", "readonly", "link"}) {
        SCOPED_TRACE(name);
        try {
            EnsureWritableFolder(dir_.Path(name));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Путь \"" + dir_.Path(name) + "\" не доступен для записи");
        }
    }
    EXPECT_THROW(EnsureWritableFolder(dir_.Path("missing/parent")), LastError) << "one level only";
    chmod(dir_.Path("readonly").c_str(), 0755);

    // In contrast to EnsureWritableFolder, which fails when the parent is missing, this makes each
    // missing level: a, then a/b, then a/b/c. The trailing slash adds no level of its own.
    ForceWritableFolders(dir_.Path("a/b/c/"));
    EXPECT_TRUE(fs::is_directory(dir_.Path("a/b/c")));
    EXPECT_NO_THROW(ForceWritableFolders("/")) << "the root needs nothing";
    EXPECT_NO_THROW(ForceWritableFolders(""));

    struct TPathCase {
        const char* in;
        const char* out;
    };
    // The result is everything up to and including the last slash: "/a/b/c.txt" gives "/a/b/", and
    // "/x" gives "/". A name without a slash gives an empty text, not "./".
    for (const TPathCase& c :
         {TPathCase{"/a/b/c.txt", "/a/b/"}, TPathCase{"/a/b/", "/a/b/"}, TPathCase{"c.txt", ""}, TPathCase{"/x", "/"}})
        EXPECT_EQ(ExtractPathWithDelimiter(c.in), c.out) << c.in;
}

TEST_F(UpdateFiles, CleanupEmptiesAFolderAndReportsWhatItCannot) {
    EXPECT_TRUE(CleanupFolder(dir_.Path("missing"), true)) << "a missing folder counts as emptied";
    EXPECT_FALSE(Logged("CleanupFolder")) << "nothing to log for it";

    WriteText(backup_ + "kiv", "old");
    WriteText(backup_ + "Modules/a/b.so", "old");
    // The link points at the installation, which holds the backup folder itself. If the cleanup
    // followed it, root_ and everything in it would be deleted.
    fs::create_symlink(root_, backup_ + "link-out");
    EXPECT_TRUE(CleanupFolder(backup_, false));
    EXPECT_TRUE(fs::is_empty(backup_));
    EXPECT_TRUE(fs::exists(root_)) << "a link inside is removed, never followed";
    EXPECT_TRUE(Logged("update client: CleanupFolder " + backup_ + "*"));

    WriteText(dir_.Path("plain"), "x");
    // A plain file cannot be emptied as a folder. The error is ENOTDIR, 20 on Linux, which is 14
    // in hexadecimal and so appears as 0x00014 in the log.
    EXPECT_FALSE(CleanupFolder(dir_.Path("plain"), true));
    EXPECT_TRUE(Logged("update client: CleanupFolder SHFileOperation error 0x00014")) << "ENOTDIR in 5 digits";

    // The folder can be emptied, so its own path comes back and no numbered candidate is used.
    EXPECT_EQ(CleanupFolderOrCandidate(backup_, false, dir_.Dir(), "Backup", true), backup_);
}

TEST_F(UpdateFiles, AFolderThatCannotBeEmptiedGivesWayToACandidate) {
    // Everything but the candidates' own content resists removal.
    TUpdateFileSystem system;
    bool candidatesToo = false;
    // Returns an errno value like the rename function. The pattern ends in a slash, so it matches
    // what lies inside a candidate: "/Backup/0/kiv" is removed, while "/Backup/kiv" and
    // "/Backup/0" answer EBUSY. Setting candidatesToo makes the candidates' content resist as
    // well.
    system.removeTree = [&](const std::string& path) {
        std::error_code ec;
        const bool candidate =
            path.find("/Backup/0/") != std::string::npos || path.find("/New/(0)/") != std::string::npos;
        if (!candidate || candidatesToo) return EBUSY;
        fs::remove_all(path, ec);
        return ec.value();
    };
    SetUpdateFileSystem(system);
    struct TCandidateCase {
        const char* name;
        bool parenthesised;
        const char* first;
    };
    // The two folders number their candidates differently: a plain "0" inside Backup, a
    // parenthesised "(0)" inside New. In both, the candidate is a sub-folder of the folder that
    // could not be emptied.
    for (const TCandidateCase& c : {TCandidateCase{"Backup", false, "0"}, TCandidateCase{"New", true, "(0)"}}) {
        SCOPED_TRACE(c.name);
        candidatesToo = false;
        const std::string folder = root_ + "AutoUpdate/" + c.name + "/";
        WriteText(folder + "kiv", "locked");
        WriteText(folder + c.first + "/kiv", "older");
        EXPECT_EQ(CleanupFolderOrCandidate(folder, c.parenthesised, root_ + "AutoUpdate", c.name, true),
                  folder + c.first + "/");
        EXPECT_FALSE(fs::exists(folder + c.first + "/kiv")) << "the candidate was emptied";
        EXPECT_TRUE(fs::exists(folder + "kiv"));

        // Every one of the 101 resists: the message names the work folder's sub-folder.
        candidatesToo = true;
        // The numbers 0 to 99 are 100 candidates, and the folder itself makes 101. Each gets a
        // file because an empty candidate would have nothing that resists and could be taken.
        for (int i = 0; i <= 99; ++i) {
            const std::string number = std::to_string(i);
            WriteText(folder + (c.parenthesised ? "(" + number + ")" : number) + "/kiv", "busy");
        }
        try {
            CleanupFolderOrCandidate(folder, c.parenthesised, root_ + "AutoUpdate", c.name, true);
            ADD_FAILURE() << "a candidate was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Ошибка обновление клиента:  нет доступа к " + root_ + "AutoUpdate/" + c.name);
        }
    }
    // The removal function refers to local variables of this test, and the checks below need real
    // removal again, so it is taken out here and not left to TearDown.
    SetUpdateFileSystem({});

    // A folder that is a link or a file is never emptied, nor are candidates behind it looked at.
    const std::string real = dir_.Folder("real") + "/";
    // The file lies where candidate 0 would be if the link were followed. Its survival, checked at
    // the end, shows that the search stopped at the link.
    WriteText(real + "0/kept", "x");
    fs::create_symlink(real, dir_.Path("link"));
    WriteText(dir_.Path("plain"), "x");
    for (const char* name : {"link", "plain"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(CleanupFolderOrCandidate(dir_.Path(name), false, dir_.Dir(), "Backup", true), Exception);
    }
    EXPECT_TRUE(fs::exists(real + "0/kept"));
}

TEST_F(UpdateFiles, AnOlderCopyIsReplacedAndAMissingSourceSkipped) {
    WriteText(root_ + "kiv", "new");
    WriteText(backup_ + "kiv", "old");
    chmod((backup_ + "kiv").c_str(), 0444);
    // The fixture's rename refuses an existing target, so this succeeds only if the older copy is
    // deleted before the move. Its mode 0444 must not stop that.
    MoveClientFile(root_, backup_, "kiv");
    EXPECT_EQ(ReadText(backup_ + "kiv"), "new") << "the read-only older copy was replaced";
    EXPECT_FALSE(fs::exists(root_ + "kiv"));
    EXPECT_TRUE(Logged("update client: MoveClientFile  from " + root_ + "kiv to " + backup_ + "kiv"));

    // A missing source is logged and skipped: no exception, and no retry either, as the empty
    // sleeps_ shows.
    MoveClientFile(root_, backup_, "libkivnet.so");
    EXPECT_TRUE(Logged("update client: MoveClientFile  fileAttribute = $FFFFFFFF " + root_ + "libkivnet.so"));
    EXPECT_TRUE(sleeps_.empty());

    int code = 0;
    WriteText(root_ + "a", "1");
    WriteText(root_ + "b", "2");
    // TryMoveFile makes one attempt and hands the errno back through code. Here it is EEXIST,
    // because b already exists; both files stay as they are.
    EXPECT_FALSE(TryMoveFile(root_ + "a", root_ + "b", code)) << "a single move replaces nothing";
    EXPECT_EQ(code, EEXIST);
    EXPECT_TRUE(Logged("update client: MoveFile error File exists\r\nfrom: " + root_ + "a\r\nto: " + root_ + "b"));

    // Deleting a file that does not exist counts as success, so a caller need not check for it
    // first.
    EXPECT_TRUE(DeleteClientFile(root_ + "none"));
    chmod((root_ + "a").c_str(), 0400);
    EXPECT_TRUE(DeleteClientFile(root_ + "a"));
    EXPECT_FALSE(fs::exists(root_ + "a"));
}

TEST_F(UpdateFiles, MovesAreRecordedAndUndoneWithTheirLogLines) {
    WriteText(root_ + "Modules/pagora/libpagora.so", "m");
    WriteText(root_ + "kiv", "k");
    TFileOperationList list;
    // "Modules" is moved although the list of names does not mention it: it goes first, then the
    // files in the order given.
    MoveClientFiles(root_, backup_, {"kiv", "libkivnet.so"}, &list, true);
    // Each record holds the way back, from backup_ to root_, and not the move that was made.
    // Undoing is thus a matter of carrying out the records as they stand.
    const TFileOperationList expected = {
        {TFileOperationKind::fokMoveFolder, backup_, root_, "Modules"},
        {TFileOperationKind::fokMoveFile, backup_, root_, "kiv"},
        {TFileOperationKind::fokMoveFile, backup_, root_, "libkivnet.so"},
    };
    EXPECT_EQ(list, expected) << "the missing file is recorded all the same";
    EXPECT_EQ(ReadText(backup_ + "Modules/pagora/libpagora.so"), "m");
    EXPECT_TRUE(Logged("update client: MoveClientFolder from " + root_ + "Modules to " + backup_));

    RollbackFileOperations(list);
    EXPECT_EQ(ReadText(root_ + "Modules/pagora/libpagora.so"), "m");
    EXPECT_EQ(ReadText(root_ + "kiv"), "k");
    EXPECT_FALSE(fs::exists(backup_ + "Modules"));
    EXPECT_TRUE(Logged("update client: MoveClientFile  fileAttribute = $FFFFFFFF " + backup_ + "libkivnet.so"))
        << "the missing file's undoing logs the line the other way round";

    // Across file systems the move is a copy and a removal.
    failRename_ = [](const std::string&, const std::string&) { return EXDEV; };
    // Undoing leaves the records in the list. Without the clear, the new moves would be added
    // after the three that were already undone.
    list.clear();
    MoveClientFiles(root_, backup_, {"kiv"}, &list, true);
    EXPECT_EQ(ReadText(backup_ + "Modules/pagora/libpagora.so"), "m");
    EXPECT_EQ(ReadText(backup_ + "kiv"), "k");
    EXPECT_FALSE(fs::exists(root_ + "Modules"));
    EXPECT_FALSE(fs::exists(root_ + "kiv"));
}

TEST_F(UpdateFiles, AMissingModulesFolderGivesUpAfterTenSeconds) {
    std::string error;
    // The source folder is missing, so the error is ENOENT, 2, given as five hexadecimal digits:
    // "0x00002". It comes back through error with a false result, not as an exception.
    EXPECT_FALSE(MoveClientFolder(root_, backup_, "Modules", error, true));
    EXPECT_EQ(error, "0x00002");
    EXPECT_TRUE(Logged("update client: MoveClientFolder  SHFileOperation error 0x00002"));
    // A target that is no folder: the move fails as one that may not be written.
    WriteText(root_ + "Modules/m.so", "m");
    WriteText(dir_.Path("plain"), "x");
    // The target path is a plain file. The code reported is EACCES, 13 or hexadecimal D, and the
    // source folder has to stay whole.
    EXPECT_FALSE(MoveClientFolder(root_, dir_.Path("plain"), "Modules", error, true));
    EXPECT_EQ(error, "0x0000D");
    EXPECT_TRUE(fs::exists(root_ + "Modules/m.so"));
    fs::remove_all(root_ + "Modules");
    try {
        // The record list may be null, in which case the moves are simply not recorded.
        // MoveClientFiles turns the false result of the folder move into an exception with the
        // code in parentheses.
        MoveClientFiles(root_, backup_, {"kiv"}, nullptr, true);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Невозможно переместить папку(0x00002) " + root_ + "Modules");
    }
    // The clock adds up over all the calls above. The first three waits grow by 500 ms each, so
    // changing the back-off means changing the list below too.
    EXPECT_GT(now_, 10000);
    ASSERT_GE(sleeps_.size(), 3u);
    EXPECT_EQ(std::vector<int>(sleeps_.begin(), sleeps_.begin() + 3), (std::vector<int>{500, 1000, 1500}));
}

TEST_F(UpdateFiles, AFileThatCannotBeMovedUndoesTheMovesAndIsNamed) {
    struct TStuckCase {
        const char* name;
        bool directoryInTheWay;  // else the move fails as under a read-only parent
    };
    for (const TStuckCase& c : {TStuckCase{"a directory in the way", true}, TStuckCase{"a read-only parent", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so folders, clock and waits start afresh each time.
        // Otherwise the ten seconds spent by the first case would already satisfy the check on
        // now_ in the second.
        CleanupFolder(root_, true);
        CleanupFolder(backup_, true);
        now_ = 0;
        sleeps_.clear();
        WriteText(root_ + "Modules/m.so", "m");
        WriteText(root_ + "kiv", "k");
        WriteText(root_ + "libkivrtl.so", "r");
        // The obstacle is a folder with something inside: it cannot be replaced by a rename,
        // deleted as a file or removed as an empty folder.
        if (c.directoryInTheWay)
            fs::create_directories(backup_ + "libkivrtl.so/inner");
        else
            failRename_ = [this](const std::string& from, const std::string&) {
                // Fails the move out of the installation only. Moves from backup_ back to root_
                // get 0 and run for real, so the undoing can succeed.
                return from == root_ + "libkivrtl.so" ? EACCES : 0;
            };
        RecordingProgress progress;
        TFileOperationList list;
        try {
            // The failing file is the last in the list, so "Modules" and kiv are already in the
            // backup when it gives up. The checks below see both brought back.
            MoveClientFilesGuarded(root_, backup_, {"kiv", "libkivrtl.so"}, list, &progress, true);
            ADD_FAILURE() << "no error";
        } catch (const DetailedException& e) {
            EXPECT_EQ(e.Text(), "Один из компонентов клиента используется:");
            EXPECT_EQ(e.ExtraText(), root_ + "libkivrtl.so");
            // Rethrowing is how the type and text of the nested exception are reached. The
            // assertion has to come first, since rethrowing a null exception_ptr is undefined.
            ASSERT_TRUE(e.InnerException());
            try {
                std::rethrow_exception(e.InnerException());
            } catch (const LastError& inner) {
                EXPECT_NE(std::string(inner.what()).find(root_ + "libkivrtl.so: time limit"), std::string::npos);
            }
        }
        EXPECT_GT(now_, 10000) << "the virtual ten seconds passed";
        EXPECT_EQ(progress.movesBegun, 1);
        // An empty list tells the caller that nothing is left to undo. Records left behind would
        // make a later rollback try the same moves a second time.
        EXPECT_TRUE(list.empty()) << "the guarded call undid its own moves";
        EXPECT_EQ(ReadText(root_ + "kiv"), "k");
        EXPECT_EQ(ReadText(root_ + "Modules/m.so"), "m");
        EXPECT_EQ(ReadText(root_ + "libkivrtl.so"), "r");
        // Both the staged error and the obstacle are cleared, so the next case fails for its own
        // reason and not for this one's.
        failRename_ = nullptr;
        fs::remove_all(backup_ + "libkivrtl.so");
    }
}

TEST_F(UpdateFiles, GuardedMovesListTheStuckFilesAndStopWhenCancelled) {
    WriteText(root_ + "Modules/m.so", "m");
    WriteText(root_ + "kiv", "k");
    WriteText(root_ + "libkivrtl.so", "r");
    RecordingProgress cancelled;
    cancelled.canceled = true;
    TFileOperationList list;
    // A cancel that is already set makes the call return normally, before BeginMoves and without
    // an exception. The caller has to look at the progress object to tell this from finished
    // moves.
    MoveClientFilesGuarded(root_, backup_, {"kiv"}, list, &cancelled, true);
    EXPECT_EQ(cancelled.movesBegun, 0);
    EXPECT_TRUE(fs::exists(root_ + "kiv")) << "nothing moved after a cancel";

    // A stuck "Modules" folder is named itself.
    failRename_ = [this](const std::string& from, const std::string&) { return from == root_ + "Modules" ? EBUSY : 0; };
    try {
        MoveClientFilesGuarded(root_, backup_, {"kiv"}, list, nullptr, true);
        FAIL() << "no error";
    } catch (const DetailedException& e) {
        // what() joins the text and the extra text with a line break. The extra part is the
        // folder's own path, not a list of the files in it.
        EXPECT_EQ(std::string(e.what()), "Один из компонентов клиента используется:\n" + root_ + "Modules");
    }
    failRename_ = [this](const std::string& from, const std::string&) {
        // Both files would fail, but only kiv may be named: it comes first in the list, and the
        // moves end there.
        return from == root_ + "kiv" || from == root_ + "libkivrtl.so" ? ETXTBSY : 0;
    };
    try {
        MoveClientFilesGuarded(root_, backup_, {"kiv", "libkivrtl.so"}, list, nullptr, true);
        FAIL() << "no error";
    } catch (const DetailedException& e) {
        EXPECT_EQ(e.ExtraText(), root_ + "kiv") << "the first stuck file ends the moves";
    }
    EXPECT_TRUE(fs::exists(root_ + "Modules/m.so")) << "undone";
    // A move that failed for another reason is no file in use: the text has no colon.
    failRename_ = [this](const std::string& from, const std::string&) { return from == root_ + "kiv" ? EINVAL : 0; };
    try {
        MoveClientFilesGuarded(root_, backup_, {"kiv"}, list, nullptr, true);
        FAIL() << "no error";
    } catch (const DetailedException&) {
        // Handlers are tried in order, so the detailed one has to stand before the general one for
        // this mistake to be noticed.
        ADD_FAILURE() << "a detailed error without stuck files";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Один из компонентов клиента используется");
        EXPECT_TRUE(e.InnerException());
    }
}

TEST_F(UpdateFiles, LockedFilesAreListedFolderByFolder) {
    WriteText(root_ + "Modules/sub/c.so", "c");
    WriteText(root_ + "Modules/b.so", "b");
    WriteText(root_ + "Modules/free.so", "f");
    // Each rename fails unless the source path contains "free", which makes free.so the one file
    // that could be moved.
    failRename_ = [](const std::string& from, const std::string&) {
        return from.find("free") == std::string::npos ? ETXTBSY : 0;
    };
    // Both moves have to fail before the questions below are asked. free.so is not tried at all
    // and counts as not locked, and so does none.so, which does not exist.
    EXPECT_THROW(MoveClientFile(root_ + "Modules/sub", backup_, "c.so"), LastError);
    EXPECT_THROW(MoveClientFile(root_ + "Modules", backup_, "b.so"), LastError);
    EXPECT_TRUE(IsFileLocked(root_ + "Modules", "b.so"));
    EXPECT_FALSE(IsFileLocked(root_ + "Modules", "free.so"));
    EXPECT_FALSE(IsFileLocked(root_ + "Modules", "none.so"));
    std::string text;
    FindLockedFiles(root_, "Modules", text);
    // Paths are joined by a comma and a line break. The order follows the folders, b.so before
    // sub/c.so, although c.so was the first to fail.
    EXPECT_EQ(text, root_ + "Modules/b.so,\n" + root_ + "Modules/sub/c.so") << "a folder's own files first";
}

TEST_F(UpdateFiles, RollbackTriesEveryItemAndRaisesTheFailuresTogether) {
    WriteText(backup_ + "a", "1");
    WriteText(backup_ + "b", "2");
    const TFileOperationList list = {
        {TFileOperationKind::fokMoveFile, backup_, root_, "a"},
        {TFileOperationKind::fokMoveFile, backup_, root_, "b"},
    };
    // Only the first item fails. That puts a success after a failure, which shows that the
    // rollback goes on through the list before it raises its error.
    failRename_ = [this](const std::string& from, const std::string&) { return from == backup_ + "a" ? EACCES : 0; };
    try {
        RollbackFileOperations(list);
        FAIL() << "no error";
    } catch (const DetailedException& e) {
        EXPECT_EQ(e.Text(), "Не удалось вернуть файлы клиента на место:");
        EXPECT_NE(e.ExtraText().find(backup_ + "a: time limit"), std::string::npos) << e.ExtraText();
    }
    EXPECT_EQ(ReadText(root_ + "b"), "2") << "the item after the failure was undone all the same";
    // The item that could not be returned stays in the backup, so its content is not lost.
    EXPECT_TRUE(fs::exists(backup_ + "a"));
}

TEST_F(UpdateFiles, AnArchiveUnpacksFoldersNestedFilesAndModes) {
    // A name ending in a slash is a folder entry. "Modules/" has one, while deep/a/b has none and
    // must be made from the file's path. The third value is the Unix mode; entries without it test
    // the default.
    const std::vector<uint8_t> archive = MakeArchive({
        {"kiv", "program", test::kExecutableFile},
        {"empty/", ""},
        {"Modules/", ""},
        {"Modules/pagora/libpagora.so", "module"},
        {"readme.txt", "text", test::kRegularFile},
        {"deep/a/b/c.txt", "c"},
    });
    const std::string target = root_ + "AutoUpdate/New/5-2-1300";
    RecordingProgress progress;
    std::vector<std::string> names;
    UnpackNewClient(target, archive, names, &progress);
    // The names returned are the files at the top level of the archive. Folders, and files inside
    // folders, are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"kiv", "readme.txt"}));
    EXPECT_TRUE(fs::is_directory(target + "/empty")) << "a folder entry is made even when empty";
    EXPECT_EQ(ReadText(target + "/Modules/pagora/libpagora.so"), "module");
    EXPECT_EQ(ReadText(target + "/deep/a/b/c.txt"), "c");
    EXPECT_EQ(ModeOf(target + "/kiv") & 07777, 0755u);
    EXPECT_EQ(ModeOf(target + "/readme.txt") & 07777, 0644u);
    // This entry records no mode, and the file gets 0644.
    EXPECT_EQ(ModeOf(target + "/deep/a/b/c.txt") & 07777, 0644u);
    // Six entries give the positions 0 to 6, yet the range is 8, so the bar still has two steps to
    // go when unpacking ends.
    EXPECT_EQ(progress.range, 8);
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(Logged("update client: unpack new client to " + target));

    // A cancel after the second entry: what was written stays, nothing after it comes.
    RecordingProgress cancelling;
    // Position 2 is reported once kiv and empty/ are done, so the cancel takes effect before
    // Modules/. The names and the target are cleared first, or leftovers of the full run could
    // satisfy the checks below.
    cancelling.cancelAt = 2;
    names.clear();
    fs::remove_all(target);
    UnpackNewClient(target, archive, names, &cancelling);
    EXPECT_TRUE(fs::exists(target + "/kiv"));
    EXPECT_TRUE(fs::exists(target + "/empty"));
    EXPECT_FALSE(fs::exists(target + "/Modules"));
    EXPECT_EQ(names, std::vector<std::string>{"kiv"});
}

TEST_F(UpdateFiles, EntriesThatWouldLeaveTheTargetAreRefusedBeforeAnythingIsWritten) {
    const std::string target = dir_.Folder("target") + "/";
    struct TRefusedCase {
        const char* name;
        std::vector<uint8_t> archive;
        const char* text;
    };
    // Each archive starts with a harmless entry, so an empty target afterwards proves that all
    // entries are checked before the first is written. The patched names keep their length, as the
    // headers store it: "..X" and "..\" are both three bytes. The NUL name needs an explicit
    // length of 3, or the string would end after "a". The last case packs 4 << 20 = 4194304 zero
    // bytes, which deflate shrinks by far more than twenty to one.
    const std::vector<TRefusedCase> cases = {
        {"a ../ entry", MakeArchive({{"first", "1"}, {"../outside", "x"}}), "Недопустимое имя"},
        {"a nested ../ entry", MakeArchive({{"first", "1"}, {"a/../../outside", "x"}}), "Недопустимое имя"},
        {"an absolute name", MakeArchive({{"first", "1"}, {"/tmp/outside", "x"}}), "Недопустимое имя"},
        {"a backslash", test::PatchNames(MakeArchive({{"first", "1"}, {"..Xoutside", "x"}}), "..X", "..\\"),
         "Недопустимое имя"},
        {"a NUL", test::PatchNames(MakeArchive({{"first", "1"}, {"aXoutside", "x"}}), "aXo", std::string("a\0o", 3)),
         "Недопустимое имя"},
        {"a symbolic link", MakeArchive({{"first", "1"}, {"link", "/etc/passwd", test::kSymbolicLink}}),
         "символическую ссылку"},
        {"more than twenty times its size",
         MakeArchive({{"first", "1"}, {"zeros", std::string(4 << 20, '\0')}}, TCompressionLevel::CompressionMax),
         "слишком большой"},
    };
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        try {
            UnpackNewClient(target, c.archive, names, nullptr);
            ADD_FAILURE() << "unpacked";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(target)) << "not even the harmless first entry";
        // Both ../ names would land here: target/../outside and target/a/../../outside lead to the
        // same place beside the target.
        EXPECT_FALSE(fs::exists(dir_.Path("outside")));
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(UpdateFiles, LinksAlreadyInTheTargetAreNeverWrittenThrough) {
    const std::string target = dir_.Folder("target") + "/";
    const std::string outside = dir_.Folder("outside") + "/";
    WriteText(outside + "kept", "outside");
    fs::create_symlink(outside + "kept", target + "kiv");
    // Two kinds of link are tried: kiv leads to a file and stands where an entry is to be written,
    // Modules leads to a folder and stands in the middle of an entry's path. The first is
    // replaced, the second refused.
    fs::create_symlink(outside, target + "Modules");
    std::vector<std::string> names;
    UnpackNewClient(target, MakeArchive({{"kiv", "new"}}), names, nullptr);
    EXPECT_EQ(ReadText(outside + "kept"), "outside");
    EXPECT_FALSE(fs::is_symlink(target + "kiv")) << "the link was replaced by the file";
    EXPECT_EQ(ReadText(target + "kiv"), "new");
    EXPECT_THROW(UnpackNewClient(target, MakeArchive({{"Modules/x.so", "x"}}), names, nullptr), Exception);
    EXPECT_FALSE(fs::exists(outside + "x.so"));
}

TEST_F(UpdateFiles, ObsoleteFilesGoAndOthersStay) {
    // The files are made from the same list that the function works through, so a name added there
    // is covered without a change here.
    for (const std::string& name : ObsoleteClientFiles) WriteText(root_ + name, "old");
    WriteText(root_ + "kiv", "keep");
    DeleteObsoleteClientFiles(root_);
    for (const std::string& name : ObsoleteClientFiles) EXPECT_FALSE(fs::exists(root_ + name)) << name;
    EXPECT_TRUE(fs::exists(root_ + "kiv"));
}

TEST_F(UpdateFiles, FoldersWithMarkersOrOnNetworkFileSystemsAreNotUpdated) {
    EXPECT_TRUE(IsFolderSuitableForUpdate(root_));
    struct TMarkerCase {
        const char* name;
        bool folder;
    };
    // ".noupdate" counts both as a file and as a folder. After the marker is removed the same
    // folder must be suitable again, so the answer may not be remembered between calls.
    for (const TMarkerCase& c :
         {TMarkerCase{"mk_release.cmd", false}, TMarkerCase{".noupdate", false}, TMarkerCase{".noupdate", true},
          TMarkerCase{".svn", true}, TMarkerCase{"_svn", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.folder ? " folder" : " file"));
        const std::string path = root_ + c.name;
        if (c.folder)
            fs::create_directory(path);
        else
            WriteText(path, "");
        EXPECT_FALSE(IsFolderSuitableForUpdate(root_));
        fs::remove_all(path);
        EXPECT_TRUE(IsFolderSuitableForUpdate(root_));
    }
    WriteText(root_ + ".svn", "");
    EXPECT_TRUE(IsFolderSuitableForUpdate(root_)) << "a file named .svn is no working copy";
    fs::remove(root_ + ".svn");

    // A path that starts with two slashes is refused as a network share.
    EXPECT_FALSE(IsFolderSuitableForUpdate("//server/share/kiv"));
    for (int64_t remote : {int64_t{NFS_SUPER_MAGIC}, int64_t{0xFF534D42}, int64_t{0xFE534D42}, int64_t{0x65735546}}) {
        // Only the folder asked about is remote here and all other paths are ext4, so the refusal
        // must come from that folder. The reverse case follows below.
        fileSystemType_ = [this, remote](const std::string& path) {
            return path == root_ ? remote : int64_t{EXT4_SUPER_MAGIC};
        };
        EXPECT_FALSE(IsFolderSuitableForUpdate(root_)) << std::hex << remote;
    }
    // The program's own folder on a remote file system rules out every folder.
    fileSystemType_ = [](const std::string& path) {
        return path == GetModulePath() ? int64_t{NFS_SUPER_MAGIC} : int64_t{EXT4_SUPER_MAGIC};
    };
    EXPECT_FALSE(IsFolderSuitableForUpdate(root_));
}

TEST_F(UpdateFiles, AUserCancelEndsTheProcessNormally) {
    // Other suites of this program leave the network library's threads running: the child is a
    // fresh run of the program, not a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in the child process and must end it with code 0. If it returned to the
    // caller, the test would fail.
    EXPECT_EXIT(UserCancelUpdate(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kiv
