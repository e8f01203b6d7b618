/*
 * Tests the file class and the path and text helpers against real files in a temporary folder.
 * Failures are compared by their full message, which Message takes from the IOException, and for
 * TryOpen by errno. The modes given to File combine access, sharing and creation in one number,
 * and a large part of the tests checks how two opens of one file get on with each other. The rest
 * covers sizes and positions, wildcards, and names and texts that arrive in UTF-8, code page 1251
 * or the compact form.
 */
#include "kivnet/adt/streams/File.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "../TempFolder.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace {

using kivtest::ReadFile;
using kivtest::TempFolder;
using kivtest::WriteFile;

// Each hex digit is one choice. The last is the access: 1 read, 2 write, 3 both. The middle one is
// what others may do meanwhile, with the same values. The first is the creation: 0 open existing,
// 1 create new, 2 open always, 3 create always. So 0x213 reads and writes, lets others read, and
// opens or creates.
constexpr uint32_t kReadExisting = 0x001;
constexpr uint32_t kLogMode = 0x213;  // read and write, read sharing, open always
constexpr uint32_t kReadShareRead = 0x011;
constexpr uint32_t kReadShareAll = 0x031;
constexpr uint32_t kWriteCreateAlways = 0x302;  // write, no sharing, create always
constexpr uint32_t kReadWriteCreateNew = 0x103;

// Other exception types are not caught and fail the test by themselves.
std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const adt::IOException& e) {
        return e.what();
    }
    return "(no IOException)";
}

std::string Text(const adt::String& s) { return std::string(s.View()); }

TEST(File, OpeningAMissingFileNamesItInQuotes) {
    TempFolder dir;
    const std::string name = dir / "missing.txt";
    EXPECT_EQ(Message([&] { adt::File f(name.c_str(), kReadExisting); }),
              "\"" + name + "\": Не удается найти указанный файл.");

    adt::File f;
    // Cleared first, so that the ENOENT below must come from this TryOpen.
    errno = 0;
    EXPECT_FALSE(f.TryOpen(name.c_str(), kReadExisting));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(f.IsOpen());
}

TEST(File, WriteReadSeekAndCut) {
    TempFolder dir;
    const std::string name = dir / "data.bin";
    adt::File f(name.c_str(), kReadWriteCreateNew);
    EXPECT_EQ(Text(f.Name()), name);
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetSize(), 10u);
    // Available is the size minus the position, and writing has moved the position to the end.
    EXPECT_EQ(f.Available(), 0u);

    f.Seek(2);
    EXPECT_EQ(f.Available(), 8u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "234");
    // The read went from 2 to 5 and the skip goes on to 7, which leaves the three bytes 789 for a
    // request of 16.
    f.Skip(2);
    EXPECT_EQ(f.Read(buf, 16), 3u);  // clamped at the end
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(f.Read(buf, 16), 0u);

    f.Seek(4);
    // The file ends at the current position, so 0123 stays and the next write goes behind it.
    f.CutAtPosition();
    EXPECT_EQ(f.GetSize(), 4u);
    f.SeekToEnd();
    f.Write("xy", 2);
    f.Flush();
    EXPECT_EQ(ReadFile(name), "0123xy");

    f.Seek(100);  // past the end is allowed, reads give nothing
    EXPECT_EQ(f.Read(buf, 1), 0u);
    EXPECT_EQ(f.Available(), 0u);

    // Truncate empties the file although the position is still at 100.
    f.Truncate();
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_EQ(ReadFile(name), "");
}

TEST(File, CreationModes) {
    TempFolder dir;
    const std::string name = dir / "a.txt";
    WriteFile(name, "old content");

    EXPECT_EQ(Message([&] { adt::File f(name.c_str(), kReadWriteCreateNew); }), "\"" + name + "\": Файл существует.");

    { adt::File f(name.c_str(), kLogMode); }  // open always keeps the content
    EXPECT_EQ(ReadFile(name), "old content");

    {
        // Create always empties an existing file when it opens it, so nothing of the longer old
        // content is left behind the three new bytes.
        adt::File f(name.c_str(), kWriteCreateAlways);
        f.Write("new", 3);
    }
    EXPECT_EQ(ReadFile(name), "new");

    const std::string fresh = dir / "fresh.txt";
    { adt::File f(fresh.c_str(), kLogMode); }
    EXPECT_TRUE(adt::FileNameExists(fresh.c_str()));

    EXPECT_EQ(Message([&] { adt::File f(dir.Path().c_str(), kReadExisting); }),
              "\"" + dir.Path() + "\": Указанный путь является папкой.");
}

TEST(File, FilesAreMadePrivateAndLinksAreNotFollowed) {
    TempFolder dir;
    const std::string made = dir / "made.log";
    { adt::File f(made.c_str(), kLogMode); }
    // The mode must be exactly 0600: log files are readable for their owner and nobody else.
    EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string target = dir / "target";
    WriteFile(target, "precious");
    const std::string link = dir / "link.log";
    std::filesystem::create_symlink(target, link);
    // Both modes may create or change a file, and create always would empty the target if the link
    // were followed. The link itself makes the open fail with ELOOP.
    for (uint32_t mode : {kLogMode, kWriteCreateAlways}) {
        adt::File f;
        EXPECT_FALSE(f.TryOpen(link.c_str(), mode));
        EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_EQ(ReadFile(target), "precious");
}

TEST(File, ClosedFile) {
    adt::File f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Available(), 0u);
    EXPECT_EQ(f.GetSize(), 0u);
    // On a closed file these four calls do nothing. Moving to any place other than the start, or
    // cutting, is an error.
    f.Seek(0);
    f.SeekToEnd();
    f.Skip(10);
    f.Flush();
    EXPECT_EQ(Message([&] { f.Seek(1); }), "Файл не открыт");
    EXPECT_EQ(Message([&] { f.Truncate(); }), "Файл не открыт");
    EXPECT_EQ(Message([&] { f.CutAtPosition(); }), "Файл не открыт");
    char c;
    // Read and Write report the system's bad descriptor error with an empty name, while the calls
    // above have a message of their own.
    EXPECT_EQ(Message([&] { f.Read(&c, 1); }), "\"\": Неверный дескриптор.");
    EXPECT_EQ(Message([&] { f.Write("a", 1); }), "\"\": Неверный дескриптор.");
}

TEST(File, ReadOfAWriteOnlyFileFailsWithoutAName) {
    TempFolder dir;
    const std::string name = dir / "w.txt";
    adt::File f(name.c_str(), kWriteCreateAlways);
    char c;
    // Read errors carry empty quotes even when the file has a name; the name appears in errors of
    // opening.
    EXPECT_EQ(Message([&] { f.Read(&c, 1); }), "\"\": Неверный дескриптор.");
}

// Sharing modes are advisory locks between opens, in this process as between processes.
TEST(File, SharingModes) {
    // The holder is opened first and stays open while the second open is tried.
    struct Case {
        uint32_t holder;
        uint32_t second;
        bool opens;
    };
    // An open succeeds if each side allows the access of the other. 0x213 writes, so 0x011, which
    // lets others read only, fails beside it, while 0x031 allows both and succeeds.
    const Case cases[] = {
        {kLogMode, kReadExisting, true},    // a plain read falls back to sharing writing too
        {kLogMode, kReadShareRead, false},  // reading that does not let others write
        {kLogMode, kLogMode, false},        // two writers
        {kLogMode, kReadShareAll, true},   {kReadShareRead, kReadShareRead, true},
        {kReadExisting, kLogMode, false},  // a reader that shares reading only keeps writers out
        {kReadShareAll, kLogMode, true},   {0x002, kReadShareRead, false},  // write without sharing
        {0x000, kLogMode, true},                                            // no access takes no lock
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no lock or file of the case before has an effect.
        TempFolder dir;
        const std::string name = dir / "shared.txt";
        WriteFile(name, "x");
        adt::File holder(name.c_str(), c.holder);
        adt::File second;
        errno = 0;
        EXPECT_EQ(second.TryOpen(name.c_str(), c.second), c.opens) << std::hex << c.holder << " then " << c.second;
        if (!c.opens) {
            // ETXTBSY stands for a sharing conflict, and the constructor turns it into the text
            // about a file in use.
            EXPECT_EQ(errno, ETXTBSY);
            EXPECT_EQ(Message([&] { adt::File f(name.c_str(), c.second); }),
                      "\"" + name +
                          "\": Процесс не может получить доступ к файлу, так как этот файл занят другим процессом.");
        }
    }
}

TEST(File, PlainReadOfAFileAnotherProcessWrites) {
    TempFolder dir;
    const std::string name = dir / "log.txt";
    // Two pipes keep the processes in step: through ready the child says that it has written, and
    // through done the parent lets it go. In between the child holds the file open.
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        adt::File f(name.c_str(), kLogMode);
        f.Write("written", 7);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // _exit leaves without running destructors or the exit handlers copied from the parent, so
        // the child neither removes the folder nor reports test results.
        _exit(0);
    }
    char c;
    // Without this wait the parent could look before the child has opened the file.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    {
        adt::File shareRead;
        EXPECT_FALSE(shareRead.TryOpen(name.c_str(), kReadShareRead));
        adt::File plain(name.c_str(), kReadExisting);
        char buf[16];
        // Read fills buf and returns the length before the string is built from both.
        EXPECT_EQ(std::string(buf, plain.Read(buf, sizeof buf)), "written");
    }
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// Restores the file size limit and the signal it raises.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal must be ignored before the limit drops: by default SIGXFSZ ends the process,
        // while an ignored one lets write fail with an error.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered, because a process without privileges could not raise the
        // hard one again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

TEST(File, WritesTheSystemRefuses) {
    TempFolder dir;
    const std::string name = dir / "limited.bin";
    adt::File f(name.c_str(), kWriteCreateAlways);
    f.Write("0123456789", 10);
    {
        // The limit holds for the whole process, so the block keeps it to the two writes. Ten
        // bytes are already there, which leaves room for four.
        FileSizeLimit limit(14);
        // 4 bytes fit, the rest is refused: a short write.
        EXPECT_EQ(Message([&] { f.Write("abcdefgh", 8); }), "Ошибка записи в файл");
        // Nothing fits: the system's error.
        EXPECT_EQ(Message([&] { f.Write("z", 1); }), "\"\": Файл слишком велик.");
    }
    // The part that was accepted stays in the file: a failed Write is not taken back.
    EXPECT_EQ(ReadFile(name), "0123456789abcd");
}

TEST(File, NamesWithBackslashesAndInCompactText) {
    TempFolder dir;
    mkdir((dir / "sub").c_str(), 0700);
    // Backslashes are taken as separators, so this names a.txt inside sub and not one file with
    // backslashes in its name.
    std::string windowsStyle = dir.Path() + "\\sub\\a.txt";
    {
        adt::File f(windowsStyle.c_str(), kWriteCreateAlways);
        f.Write("1", 1);
    }
    EXPECT_EQ(ReadFile(dir / "sub/a.txt"), "1");

    const std::string utf8 = dir / "файл.txt";
    // The same name in three forms: UTF-8, code page 1251, and compact text marked by the bytes 07
    // 0B. Creating it with one form and finding it with the others shows that all lead to one
    // UTF-8 name on disk.
    const std::string cp1251 = dir.Path() + "/\xF4\xE0\xE9\xEB.txt";
    const std::string compact = dir.Path() + "/\x07\x0B" + "файл.txt";
    {
        adt::File f(cp1251.c_str(), kWriteCreateAlways);
        f.Write("2", 1);
    }
    EXPECT_EQ(ReadFile(utf8), "2");
    EXPECT_TRUE(adt::FileNameExists(compact.c_str()));
    adt::RemoveFile(compact.c_str());
    EXPECT_FALSE(adt::FileNameExists(utf8.c_str()));
}

TEST(FileFunctions, GetFileInfoAndWildcards) {
    TempFolder dir;
    WriteFile(dir / "one.log", "12345");
    mkdir((dir / "folder").c_str(), 0700);

    adt::FileInformation info;
    ASSERT_TRUE(adt::GetFileInfo((dir / "one.log").c_str(), info));
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, adt::kFileAttributeNormal);
    struct stat st {};
    stat((dir / "one.log").c_str(), &st);
    // The time counts units of 100 ns: seconds times 10000000 plus nanoseconds divided by 100, on
    // top of a fixed offset. The division drops what is below one unit.
    const uint64_t expected =
        116444736000000000ull + uint64_t(st.st_mtim.tv_sec) * 10000000u + st.st_mtim.tv_nsec / 100;
    EXPECT_EQ(info.lastWriteTime, expected);

    ASSERT_TRUE(adt::GetFileInfo((dir / "folder").c_str(), info));
    EXPECT_TRUE(info.attributes & adt::kFileAttributeDirectory);

    chmod((dir / "one.log").c_str(), 0444);
    // The pattern matches one.log, and the information is that of the file found. The comparison
    // is exact, so read only replaces the normal attribute and is not added to it.
    ASSERT_TRUE(adt::GetFileInfo((dir / "o?e.*").c_str(), info));
    EXPECT_EQ(info.attributes, adt::kFileAttributeReadOnly);
    EXPECT_EQ(info.size, 5u);

    EXPECT_TRUE(adt::FileNameExists((dir / "*.log").c_str()));
    // Patterns find folders as well as files.
    EXPECT_TRUE(adt::FileNameExists((dir / "fold*").c_str()));
    EXPECT_FALSE(adt::FileNameExists((dir / "*.txt").c_str()));
    EXPECT_FALSE(adt::FileNameExists((dir / "missing").c_str()));
    // A pattern in a folder that does not exist is simply not found; no exception is raised.
    EXPECT_FALSE(adt::GetFileInfo((dir / "nowhere/*.log").c_str(), info));
}

TEST(FileFunctions, RemoveAndMakeDirectory) {
    TempFolder dir;
    const std::string name = dir / "gone.txt";
    WriteFile(name, "x");
    adt::RemoveFile(name.c_str());
    EXPECT_FALSE(adt::FileNameExists(name.c_str()));
    EXPECT_EQ(Message([&] { adt::RemoveFile(name.c_str()); }), "\"" + name + "\": Не удается найти указанный файл.");

    const std::string folder = dir / "made";
    adt::MakeDirectory(folder.c_str());
    adt::MakeDirectory(folder.c_str());  // an existing one is accepted
    adt::FileInformation info;
    ASSERT_TRUE(adt::GetFileInfo(folder.c_str(), info));
    EXPECT_TRUE(info.attributes & adt::kFileAttributeDirectory);

    const std::string deep = dir / "no/such/parent";
    // MakeDirectory makes one level and no missing parents. The message is the one for a missing
    // file, since the system reports both alike.
    EXPECT_EQ(Message([&] { adt::MakeDirectory(deep.c_str()); }), "\"" + deep + "\": Не удается найти указанный файл.");
}

TEST(PathHelpers, AppendPathComponent) {
    struct Case {
        const char* path;
        const char* name;
        const char* expected;
    };
    // A slash is added unless the path is empty or already ends in a slash of either kind. An
    // empty or null name still gets the separator.
    const Case cases[] = {
        {"/logs", "a.log", "/logs/a.log"},
        {"", "a.log", "a.log"},
        {"/logs/", "a.log", "/logs/a.log"},
        {"C:\\logs\\", "a.log", "C:\\logs\\a.log"},  // a stored value keeps its own separator
        {"/logs", "", "/logs/"},
        {"/logs", nullptr, "/logs/"},
    };
    for (const Case& c : cases) {
        adt::String path(c.path);
        adt::AppendPathComponent(path, c.name);
        EXPECT_EQ(Text(path), c.expected) << c.path << " + " << (c.name ? c.name : "null");
    }

    adt::String path("/base");
    // The name may also come as a String or a StringBuilder; all forms follow the same rules.
    adt::AppendPathComponent(path, adt::String("dir"));
    adt::StringBuilder name;
    name.Append("file.txt");
    adt::AppendPathComponent(path, name);
    EXPECT_EQ(Text(path), "/base/dir/file.txt");

    // Paths are not cut at 260 characters: a cut path would name another file.
    adt::String longPath(std::string(300, 'd').c_str());
    adt::AppendPathComponent(longPath, "x");
    // 300 characters, the slash and the x.
    EXPECT_EQ(longPath.Length(), 302u);
}

TEST(PathHelpers, RemoveTrailingSlash) {
    // At most one separator goes, so a doubled one keeps its first half, and the path "/" becomes
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\logs\\\\", "C:\\logs\\"}, {"/logs/", "/logs"}, {"/logs", "/logs"}, {"", ""}, {"/", ""}};
    for (const auto& [in, out] : cases) {
        adt::String path(in);
        adt::RemoveTrailingSlash(path);
        EXPECT_EQ(Text(path), out) << in;
    }
}

TEST(NativeText, EveryNarrowFormComesOutAsUtf8) {
    // The form is judged piece by piece, so one line may mix them. The bytes CF B8 alone would be
    // valid UTF-8, but the F2 F0 after them is not, and the whole word is read as 1251. A 07
    // without its 0B is ordinary text and stays.
    const std::pair<std::string, std::string> cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},  // 1251
        {"Привет", "Привет"},                    // UTF-8
        {"\x07\x0B"
         "Привет",
         "Привет"},                    // compact text, UTF-8 branch
        {"\xCF\xB8\xF2\xF0", "Пётр"},  // 1251 whose first two bytes look like UTF-8
        {"путь /home/юзер: \xCE\xF8\xE8\xE1\xEA\xE0", "путь /home/юзер: Ошибка"},  // a line of both
        {"open \x07\x0B"
         "日本 done",
         "open 日本 done"},  // a compact text inside a line
        {"\x07", "\x07"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        adt::StringBuilder b;
        adt::AppendNativeText(b, in);
        // The length is passed explicitly, so a stray zero byte in the result would not hide what
        // follows it.
        EXPECT_EQ(std::string(b.c_str(), b.Length()), out) << in;
    }
}

}  // namespace
