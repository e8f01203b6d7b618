/*
 * Checks where report documents are placed and how they are opened. XDG_CACHE_HOME points into a
 * temporary folder, and there CreateDocumentFilePath builds a path of format folder, node id and
 * numbered subfolder, returning folder and file name through its last two arguments. A candidate
 * that exists is removed and its place reused; if it cannot be removed, the next subfolder is
 * taken. OpenReportFile is watched through two hooks of the fixture, one standing in for the
 * desktop's opener and one for the alert box, so no program starts and no window appears.
 */
#include "rtl/gui/files/ReportFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tools/TempLog.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/gui/files/ExtDef.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

class ReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set before a test asks for a path, since the cache folder is derived from it; the 1
        // replaces a value already present.
        setenv("XDG_CACHE_HOME", dir.path().toUtf8().constData(), 1);
        // Ends in a slash like the paths that CreateDocumentFilePath returns, so the two can be
        // compared as strings.
        cache = dir.path().toStdString() + "/kiv/KIV_CACHE/";
        SetFileOpener([this](const std::string& path) {
            opened.push_back(path);
            // A test sets openerAnswer to false to play a desktop that refuses the file.
            return openerAnswer;
        });
        AppUi::SetAlertHook([this](const std::string& text, const std::string& details) {
            alerts.push_back({text, details});
        });
    }
    void TearDown() override {
        // Both hooks capture this fixture, and GoogleTest destroys it after the test; a hook left
        // behind would call into a dead object.
        AppUi::SetAlertHook({});
        SetFileOpener({});
        unsetenv("XDG_CACHE_HOME");
    }
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Counts UTF-16 units instead of bytes: "ж" is two bytes in UTF-8 but counts as one.
    static size_t Characters(const std::string& s) { return static_cast<size_t>(QString::fromStdString(s).size()); }

    QTemporaryDir dir;
    std::string cache;
    std::vector<std::string> opened;
    bool openerAnswer = true;
    std::vector<std::pair<std::string, std::string>> alerts;
};

TEST_F(ReportFilesTest, FirstCandidateIsTakenInTheFormatsFolderUnderTheNodeId) {
    // The trailing blank of the name is trimmed, and node id 1234.75 loses its fraction in the
    // folder name.
    std::string path, name = "Отчет ";
    CreateDocumentFilePath("", 1234.75, ftXLSX, path, name);
    EXPECT_EQ(path, cache + "XLSX_DOCS/1234/0/");
    EXPECT_EQ(name, "Отчет");
    EXPECT_TRUE(fs::is_directory(path));
    struct stat st {};
    ASSERT_EQ(::stat((cache + "XLSX_DOCS").c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the format folder is open to its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ReportFilesTest, AnExistingFreeFileIsRemovedAndItsFolderTaken) {
    std::string path, name = "r";
    CreateDocumentFilePath("", 5, ftText, path, name);
    Touch(path + "r.txt");
    // The same request again: r.txt can be deleted, so it is, and subfolder 0 is handed out a
    // second time.
    std::string again, name2 = "r";
    CreateDocumentFilePath("", 5, ftText, again, name2);
    EXPECT_EQ(again, path);
    EXPECT_FALSE(fs::exists(path + "r.txt"));
}

// A candidate that cannot be removed (a folder of that name stands for a file another program
// holds open) moves the document on to the next subfolder.
TEST_F(ReportFilesTest, ALockedCandidateMovesOnToSubfolderOne) {
    struct Case {
        TFilterType format;
        const char* ext;
        const char* name;
    };
    // The three spreadsheet formats also get the variant number in the file name; the text file
    // keeps its name and differs by folder alone.
    for (const Case& c : {Case{ftXLSX, ".xlsx", "Итоги Вариант 1"}, Case{ftExcelHtml, ".xls", "Итоги Вариант 1"},
                          Case{ftExcelBif, ".xls", "Итоги Вариант 1"}, Case{ftText, ".txt", "Итоги"}}) {
        std::string path, name = "Итоги";
        CreateDocumentFilePath("", 7, c.format, path, name);
        // The child "held" matters: an empty folder could be removed like a file, one with content
        // cannot.
        fs::create_directories(path + "Итоги" + c.ext + "/held");
        std::string next, nextName = "Итоги";
        CreateDocumentFilePath("", 7, c.format, next, nextName);
        // path ends in "0/", so cutting two characters and adding "1/" names the neighbouring
        // subfolder.
        EXPECT_EQ(next, path.substr(0, path.size() - 2) + "1/") << c.ext;
        EXPECT_EQ(nextName, c.name);
    }
}

TEST_F(ReportFilesTest, AReadOnlyFolderLocksItsCandidateForOtherUsersThanRoot) {
    if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
    std::string path, name = "a";
    CreateDocumentFilePath("", 8, ftXLSX, path, name);
    // Deleting a file needs write permission on its folder, so under mode 0500 a.xlsx has to stay
    // and the variant is taken. The mode is set back before the check, so the temporary folder can
    // be cleaned up.
    Touch(path + "a.xlsx");
    ::chmod(path.c_str(), 0500);
    std::string next, nextName = "a";
    CreateDocumentFilePath("", 8, ftXLSX, next, nextName);
    ::chmod(path.c_str(), 0700);
    EXPECT_EQ(nextName, "a Вариант 1");
}

TEST_F(ReportFilesTest, ALongNameIsCutByThe210Rule) {
    // The 4 in the sums below is the length of ".pdf", which the returned name does not contain.
    // Path, name and extension together come to 211 + 4 = 215 characters.
    std::string path, name(300, 'n');
    CreateDocumentFilePath("", 9, ftPDF, path, name);
    // n = 0: the whole candidate is cut to 211 characters, then "..." and a blank follow.
    EXPECT_EQ(Characters(path) + Characters(name) + 4, 211u + 4u);
    EXPECT_EQ(name.substr(name.size() - 4), "... ");

    std::string cyr;
    // 200 letters take 400 bytes, so a cut made by bytes would give a shorter name than the one
    // expected.
    for (int i = 0; i < 200; ++i) cyr += "ж";
    std::string p2, n2 = cyr;
    CreateDocumentFilePath("", 9, ftPDF, p2, n2);
    EXPECT_EQ(Characters(p2) + Characters(n2) + 4, 215u);  // counted in characters, not bytes
}

TEST_F(ReportFilesTest, NamesFromTheServerStayInsideTheCache) {
    // The last literal is split because "\x01b" would be read as the single hex escape 0x1b
    // instead of a control character followed by the letter b.
    for (const std::string given : {"../../x", "/etc/passwd", "..",
                                    "a\x01"
                                    "b"}) {
        std::string path, name = given;
        CreateDocumentFilePath("", 3, ftHtml, path, name);
        // weakly_canonical resolves ".." without the file having to exist; if the name led out of
        // its folder, the parent would no longer equal path.
        const fs::path full = fs::weakly_canonical(fs::path(path) / (name + ".htm"));
        EXPECT_EQ(full.parent_path().string() + "/", path) << given;
        EXPECT_EQ(name.find('/'), std::string::npos) << given;
        // rfind with position 0 matches at the start alone, so this rejects a leading ".." and not
        // dots further on.
        EXPECT_NE(name.rfind("..", 0), 0u) << given;
    }
}

TEST_F(ReportFilesTest, AGivenFolderIsOnlyMadeAndMustBeAbsolute) {
    const std::string chosen = dir.path().toStdString() + "/chosen/deep";
    std::string path, name = "d";
    CreateDocumentFilePath(chosen, 1, ftODT, path, name);
    EXPECT_TRUE(fs::is_directory(chosen));
    // The chosen folder is created, but the returned path still lies in the cache.
    EXPECT_EQ(path, cache + "ODT_DOCS/1/0/");
    std::string p2, n2 = "d";
    EXPECT_THROW(CreateDocumentFilePath("relative/folder", 1, ftODT, p2, n2), EAssertionFailed);
    // A plain file occupies the name, so the folder cannot be made and the message has to quote
    // its path.
    Touch(dir.path().toStdString() + "/plain");
    try {
        CreateDocumentFilePath(dir.path().toStdString() + "/plain", 1, ftODT, p2, n2);
        FAIL() << "a file where the folder should be";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Папка '" + dir.path().toStdString() + "/plain' не может быть создана."),
                  std::string::npos);
    }
}

TEST_F(ReportFilesTest, CreateAndFillFileWritesAPrivateFileAndRefusesLinks) {
    const std::string file = dir.path().toStdString() + "/out.bin";
    CreateAndFillFile(file, {1, 2, 3});
    EXPECT_EQ(fs::file_size(file), 3u);
    // Mode 0600, whatever wider access the umask would have allowed.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = dir.path().toStdString() + "/link";
    fs::create_symlink(file, link);
    try {
        CreateAndFillFile(link, {9});
        FAIL() << "written through a link";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Файл " + link + " не может быть создан"), std::string::npos);
    }
    // Still three bytes: the refused call neither truncated nor wrote the file behind the link.
    EXPECT_EQ(fs::file_size(file), 3u);
}

TEST_F(ReportFilesTest, OpenReportFileHandsAnExistingDocumentToTheDesktop) {
    const std::string file = dir.path().toStdString() + "/r.pdf";
    CreateAndFillFile(file, {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
    OpenReportFile(file);
    EXPECT_EQ(opened, std::vector<std::string>{file});
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ReportFilesTest, OpenReportFileOfAMissingFileWarnsAndLogs) {
    // Created before the call, so that the entry written by OpenReportFile ends up in the log read
    // below.
    test::TempLog log;
    const std::string file = dir.path().toStdString() + "/missing.doc";
    OpenReportFile(file);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(alerts.size(), 1u);
    // The system's text for ENOENT is fetched the same way here, so the check does not depend on
    // the language of the C library.
    EXPECT_EQ(alerts[0].first, "Отчет сформирован, но произошла ошибка при открытии файла:  \"" +
                                   std::string(std::strerror(ENOENT)) + "\" \rРасположение файла: \"" + file + "\"");
    EXPECT_EQ(alerts[0].second, "Файл не найден");
    const std::string text = test::TempLog::Read(GetRealLogFileName());
    EXPECT_NE(text.find("Расположение файла: \"" + file + "\""), std::string::npos);
    EXPECT_NE(text.find("Файл не найден"), std::string::npos);
}

TEST_F(ReportFilesTest, OpenReportFileDescribesAFileTheDesktopRefuses) {
    test::TempLog log;
    const std::string file = dir.path().toStdString() + "/run.sh";
    // Ten bytes, which is the "размер:10" expected in the details.
    CreateAndFillFile(file, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    openerAnswer = false;
    OpenReportFile(file);
    // The hook records a path before it answers, so an empty list shows that it was not called,
    // and not merely that it refused.
    EXPECT_TRUE(opened.empty());  // a script is never handed over
    ASSERT_EQ(alerts.size(), 1u);
    const std::string& details = alerts[0].second;
    EXPECT_EQ(details.rfind("Информация о файле \"" + file + "\"\rразмер:10\rдата:", 0), 0u) << details;
    // The mode is printed in hex: 0x8000 for a regular file plus 0x180, which is octal 0600.
    EXPECT_NE(details.find("\rатрибуты:00008180"), std::string::npos) << details;  // a regular file, 0600
    // The path is the last thing in the message, followed by one closing character.
    EXPECT_EQ(alerts[0].first.find(file), alerts[0].first.size() - file.size() - 1);
}

TEST_F(ReportFilesTest, OpenReportFileOfAnEmptyNameIsAnAssertion) {
    // An empty name is treated as a caller's error and throws, unlike a missing file, which raises
    // an alert.
    EXPECT_THROW(OpenReportFile(""), EAssertionFailed);
}

}  // namespace
}  // namespace kiv
