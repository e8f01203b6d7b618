// File formats by signature and by extension, blob files in the cache folder, the refusal to open
// runnable data, icons from a theme of the test's own, and the file loader against a second
// process that holds the file open for writing.
#include "rtl/gui/files/ExtDef.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../tools/QtApplication.h"
#include "../../tools/TempLog.h"
#include "rtl/zip/ZipIO.h"

using namespace kiv;

namespace {

// Runs while static objects are built, so the platform is chosen before the application object
// exists. The last argument 0 keeps a value already set outside. The constant exists so that the
// call can run at this point.
const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
// GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QApplication>);

using Bytes = std::vector<uint8_t>;
using namespace std::string_view_literals;

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// Gives UTF-16 with the low byte first, for ASCII only: "Wo" becomes 57 00 6F 00. Stream names
// inside compound files are stored this way.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

Bytes Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    TMemoryStream out;
    TZipWriter w(&out, true);
    for (const auto& [name, data] : entries) {
        w.NextEntry(name, TCompressionLevel::CompressionDefault, 0);
        w.Write(data.data(), static_cast<int64_t>(data.size()));
    }
    // The directory of the archive is written at the end, so the bytes may be taken only after
    // this call.
    w.Finish();
    return out.Bytes();
}

// A file that cannot be opened reads as an empty string, so an empty result alone does not prove
// that the file exists.
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(ExtDefFormatTest, SignaturesInTheirOrder) {
    // The compound file signature with 40 zero bytes after it. It is the same for Excel and Word;
    // the stream name appended in each case tells them apart.
    const std::string office = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(40, '\0');
    struct Case {
        const char* what;
        Bytes data;
        TFileType type;
    };
    // Data under 16 bytes is not recognized, even with a right signature: the two PDF rows differ
    // by one letter, and the short zip has 10 bytes. Archives are told apart by their entries,
    // with plain ZIP for those that hold none of the known ones.
    const Case cases[] = {
        {"15 bytes of PDF", Text("%PDF-1.4 abcdef"), TFileType::ftUnknown},
        {"16 bytes of PDF", Text("%PDF-1.4 abcdefg"), TFileType::ftAcrReader},
        {"Excel", Text(office + Utf16("Workbook") + "tail"), TFileType::ftExcel},
        {"Word", Text(office + Utf16("WordDocument")), TFileType::ftWord},
        {"other compound file", Text(office + Utf16("PowerPoint")), TFileType::ftUnknown},
        {"xlsx", Zip({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}}), TFileType::ftExcelX},
        {"docx", Zip({{"word/document.xml", "<w:document/>"}, {"docProps/app.xml", "<Properties/>"}}),
         TFileType::ftWordX},
        {"odt", Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}}),
         TFileType::ftOOWriter},
        {"ods", Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}}),
         TFileType::ftOOCalc},
        {"plain zip", Zip({{"a.txt", "alpha"}, {"b.txt", "beta"}}), TFileType::ftZIP},
        {"mp4",
         Text(std::string("\0\0\0\x18"
                          "ftypmp42\0\0\0\0mp42isom"sv)),
         TFileType::ftMP4},
        {"mp3", Text(std::string("ID3\x03\0\0\0\0\x0F\x76 and the rest"sv)), TFileType::ftMP3},
        {"text", Text("just some words here"), TFileType::ftUnknown},
        {"short zip", Text("PK\x03\x04 short"), TFileType::ftUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileFormat(c.data.data(), c.data.size()), c.type) << c.what;
    // A null pointer must give the unknown type even though the length claims 100 bytes.
    EXPECT_EQ(GetFileFormat(nullptr, 100), TFileType::ftUnknown);
}

TEST(ExtDefFormatTest, TheTableOfFormats) {
    // A row's position is the number of its TFileType, so a type added in the middle shifts the
    // rows after it. Both generations of Excel and Word share a description and differ in the
    // extension.
    const std::pair<const char*, const char*> table[] = {
        {"Unknown", ""},
        {"MS Office Excel", ".xls"},
        {"MS Office Excel", ".xlsx"},
        {"MS Office Word", ".doc"},
        {"MS Office Word", ".docx"},
        {"OpenOffice Writer", ".odt"},
        {"OpenOffice Calc", ".ods"},
        {"Adobe Acrobat Reader", ".pdf"},
        {"ZIP Архив", ".zip"},
        {"Video MP4", ".mp4"},
        {"Audio MP3", ".mp3"},
        {"Video AVI", ".avi"},
        {"Video WMV", ".wmv"},
        {"Video M4V", ".m4v"},
        {"Video MKV", ".mkv"},
        {"Video FLV", ".flv"},
        {"Video F4V", ".f4v"},
        {"Video MPEG", ".mpeg"},
        {"Video MOV", ".mov"},
        {"Video QT", ".qt"},
        {"Video WEBM", ".webm"},
        {"MS Office Outlook", ".msg"},
    };
    for (size_t i = 0; i < std::size(table); ++i) {
        const TFileFormat& f = GetFormatDescription(static_cast<TFileType>(i));
        EXPECT_STREQ(f.ProgramDescr, table[i].first) << i;
        EXPECT_STREQ(f.FormatExt, table[i].second) << i;
    }
}

// A rowset double: the current row's texts by column, nullopt for null.
class Rows : public TFormatRowSource {
public:
    bool hasRow = true;
    std::map<int32_t, std::optional<std::string>> columns;
    bool HasCurrentRow() override { return hasRow; }
    void GetWideString(int32_t column, std::string& value, bool& isNull) override {
        // at() throws for a column the test did not set. With the extension field -1 this shows
        // that no such column is read.
        const auto& v = columns.at(column);
        isNull = !v;
        value = v ? *v : std::string();
    }
};

TEST(ExtDefFormatTest, GuessFormatFromTheRow) {
    struct Case {
        std::optional<std::string> name, ext;
        int32_t extField;
        TFileType type;
    };
    // Letter case and a leading dot of the extension do not matter. A longer extension can end at
    // the older format: "DOCX" gives ftWord and ".xlsx" gives ftExcel. The extension column goes
    // before the name; the name's own extension serves when the column is null, empty or absent.
    const Case cases[] = {
        {"a.bin", "DOCX", 1, TFileType::ftWord},  // "doc" comes first in the table
        {"a.bin", "mkv", 1, TFileType::ftMKV},
        {"a.bin", ".xlsx", 1, TFileType::ftExcel},
        {"a.bin", "Webm", 1, TFileType::ftWEBM},
        {"report.PDF", std::nullopt, 1, TFileType::ftAcrReader},  // a null extension: the name's
        {"report.mov", "", 1, TFileType::ftMOV},                  // an empty one too
        {"film.qt", "pdf", -1, TFileType::ftQT},                  // no extension field
        {"README", std::nullopt, 1, TFileType::ftUnknown},
        {"pdf.folder/README", std::nullopt, 1, TFileType::ftUnknown},  // a dot in a folder is no extension
        {std::nullopt, std::nullopt, 1, TFileType::ftUnknown},
        {"a.bin", "txt", 1, TFileType::ftUnknown},
    };
    for (const Case& c : cases) {
        Rows rows;
        rows.columns = {{0, c.name}, {1, c.ext}};
        EXPECT_EQ(GuessFormat(&rows, 0, c.extField), c.type)
            << c.name.value_or("(null)") << " " << c.ext.value_or("(null)");
    }
    // This source has no columns either, so an attempt to read one would throw. The missing row
    // must be noticed first.
    Rows none;
    none.hasRow = false;
    EXPECT_EQ(GuessFormat(&none, 0, 1), TFileType::ftUnknown);
    EXPECT_EQ(GuessFormat(nullptr, 0, 1), TFileType::ftUnknown);
}

class ExtDefFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Moves the cache under the temporary folder, so the paths are predictable and the user's
        // own cache is left alone.
        setenv("XDG_CACHE_HOME", dir.path().toUtf8().constData(), 1);
        cache = dir.path().toStdString() + "/kiv/KIV_CACHE/";
        // The opener records the path instead of starting a program, and openerAnswer lets a test
        // play a desktop that has no application for the file.
        SetFileOpener([this](const std::string& path) {
            opened.push_back(path);
            return openerAnswer;
        });
    }
    void TearDown() override {
        // The opener holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        SetFileOpener({});
        unsetenv("XDG_CACHE_HOME");
    }
    // The permission bits, or -1 when there is no such file, which no expected mode can equal.
    static int Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

    QTemporaryDir dir;
    std::string cache;
    std::vector<std::string> opened;
    bool openerAnswer = true;
    const Bytes pdf = Text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << >> endobj\n");
};

TEST_F(ExtDefFilesTest, StoreFileFromStream) {
    const Bytes unknown = Text("nothing anybody knows of, really");
    std::string name;
    // Without the flag, data of an unknown format is refused. The folder "s" may then be missing
    // or empty; both pass.
    EXPECT_FALSE(StoreFileFromStream(unknown.data(), unknown.size(), name, false));
    EXPECT_FALSE(std::filesystem::exists(cache + "s") && !std::filesystem::is_empty(cache + "s"));

    // The name goes in and comes out: a blank one becomes temp_file with the extension of the
    // detected format, and the caller gets the full path back.
    name = "  ";
    ASSERT_TRUE(StoreFileFromStream(pdf.data(), pdf.size(), name, false));
    EXPECT_EQ(name, cache + "s/temp_file.pdf");
    EXPECT_EQ(Mode(name), 0600);
    EXPECT_EQ(ReadText(name), std::string(pdf.begin(), pdf.end()));

    name = "отчёт.pdf";
    ASSERT_TRUE(StoreFileFromStream(pdf.data(), pdf.size(), name, false));
    EXPECT_EQ(name, cache + "s/отчёт.pdf");

    // With the flag the name serves whatever the data; a name from data stays one component.
    name = "../../..\\evil/..hidden\x01.txt";
    // The name is cut at both kinds of slash, which leaves "..hidden", a control character and
    // ".txt". Dropping the dots in front and the control character gives "hidden.txt".
    ASSERT_TRUE(StoreFileFromStream(unknown.data(), unknown.size(), name, true));
    EXPECT_EQ(name, cache + "s/hidden.txt");

    // A link planted in the folder is not followed.
    const std::string target = dir.path().toStdString() + "/target";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, cache + "s/link.pdf");
    // The name now leads to the link. The store must fail, and the text of the target shows that
    // nothing was written through it.
    name = "link.pdf";
    EXPECT_FALSE(StoreFileFromStream(pdf.data(), pdf.size(), name, true));
    EXPECT_EQ(ReadText(target), "keep");
}

TEST_F(ExtDefFilesTest, SafeBaseNames) {
    // A pair of dots vanishes anywhere while a single inner dot stays, so "a..b" gives "ab" and
    // "a.txt" is unchanged. A leading dot goes too. When nothing is left, temp_file takes its
    // place.
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "a.txt"},
        {"dir/a.txt", "a.txt"},
        {"dir\\a.txt", "a.txt"},
        {"../../x", "x"},
        {"..", "temp_file"},
        {"", "temp_file"},
        {".bashrc", "bashrc"},
        {"a..b", "ab"},
        {"tab\there", "tabhere"},
        {"/", "temp_file"},
        {"отчёт 1.docx", "отчёт 1.docx"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafeBaseName(in), out) << in;
}

TEST_F(ExtDefFilesTest, BlobFilePaths) {
    const std::string path = GetExtFilePathByBlob("name.txt", 12, 345, 6, false);
    // The three numbers become one folder level each, made by the call itself; the last argument
    // adds a level "ro" below them.
    EXPECT_EQ(path, cache + "FILE_BLOBS/12/345/6/name.txt");
    EXPECT_TRUE(std::filesystem::is_directory(cache + "FILE_BLOBS/12/345/6"));
    EXPECT_EQ(GetExtFilePathByBlob("name.txt", 12, 345, 6, true), cache + "FILE_BLOBS/12/345/6/ro/name.txt");
    // The numbers are doubles, so a large one must be written out in digits: 1e12 gives
    // 1000000000000, not an exponent.
    EXPECT_EQ(GetExtFilePathByBlob("../../../x/../name.txt", 1e12, 0, 7, false),
              cache + "FILE_BLOBS/1000000000000/0/7/name.txt");

    const std::string longName = std::string(300, 'n') + ".txt";
    const std::string cut = GetExtFilePathByBlob(longName, 1, 2, 3, false);
    // The limit of 259 is for the whole path, so the room for the name shrinks as the folder
    // grows. The cut comes out of the middle: the folder and the ".txt" remain.
    EXPECT_EQ(cut.size(), 259u);
    EXPECT_EQ(cut.substr(0, cut.rfind('/') + 1), cache + "FILE_BLOBS/1/2/3/");
    EXPECT_EQ(cut.substr(cut.size() - 5), "n.txt");
    // Counted in characters: a Cyrillic name is cut between letters.
    const std::string cyr =
        GetExtFilePathByBlob(std::string(300, 'x') + "я" + std::string(10, 'x') + ".txt", 1, 2, 3, false);
    // QString counts UTF-16 units, so a Cyrillic letter counts as one here although it takes two
    // bytes in the std::string.
    EXPECT_EQ(QString::fromStdString(cyr).size(), 259);

    // A negative number, a fraction and NaN cannot name a folder level, and each must raise the
    // error instead of being rounded.
    for (const double bad : {-1.0, 1.5, std::nan("")}) {
        try {
            GetExtFilePathByBlob("x", 1, bad, 3, false);
            ADD_FAILURE() << bad;
        } catch (const EAssertionFailed& e) {
            // rfind with position 0 tests how the text starts. The valid first level 1 is in the
            // path, so the message points below it.
            EXPECT_EQ(e.Message().rfind("Папка '" + cache + "FILE_BLOBS/1/", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find("' не может быть создана"), std::string::npos) << e.Message();
        }
    }
    // A level that cannot be made.
    std::ofstream(cache + "FILE_BLOBS/9") << "a file, not a folder";
    try {
        GetExtFilePathByBlob("x", 9, 1, 1, false);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        // Level 9 exists as a file, so the error must name that level and not the deeper folder
        // that was asked for.
        EXPECT_EQ(e.Message().rfind("Папка '" + cache + "FILE_BLOBS/9' не может быть создана", 0), 0u) << e.Message();
    }
}

TEST_F(ExtDefFilesTest, RecordBlobFilesAndDeletion) {
    const std::string path = dir.path().toStdString() + "/blob.bin";
    std::ofstream(path) << "old contents, longer";
    ::chmod(path.c_str(), 0444);
    // The file is read-only and longer than the new text. Storing has to get past the mode, leave
    // no tail of the old contents and end with 0600.
    ASSERT_TRUE(StoreRecordBlobFieldToFile("new", 3, path));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(Mode(path), 0600);
    // A null pointer with length 0 is an empty blob: the file is emptied and the call succeeds.
    ASSERT_TRUE(StoreRecordBlobFieldToFile(nullptr, 0, path));
    EXPECT_EQ(ReadText(path), "");
    ::chmod(path.c_str(), 0444);
    ForceDeleteFile(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    ForceDeleteFile(path);  // missing: nothing
    // Folders that are missing on the way are not made here, unlike in GetExtFilePathByBlob; the
    // call answers false.
    EXPECT_FALSE(StoreRecordBlobFieldToFile("x", 1, dir.path().toStdString() + "/no/such/folder/f"));
}

// Catches what the desktop services are asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // Has to be a slot because QDesktopServices calls its handler by name. This is why the class
    // carries Q_OBJECT and the generated moc code is included at the end.
    void Open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(ExtDefFilesTest, OpenFileFromStreamOpensOrShowsTheFolder) {
    ASSERT_TRUE(OpenFileFromStream(pdf.data(), pdf.size(), "", false));
    ASSERT_EQ(opened.size(), 1u);
    // Opened files go straight into the cache folder, not into its subfolder "s" as with
    // StoreFileFromStream.
    EXPECT_EQ(opened[0], cache + "temp_file.pdf");
    EXPECT_EQ(Mode(opened[0]), 0600);

    openerAnswer = false;  // no application takes it
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    // When the opener declines, the folder is shown instead, and that still counts as success.
    EXPECT_TRUE(OpenFileFromStream(pdf.data(), pdf.size(), "отчёт.pdf", false));
    // The handler is registered for the whole process, so it is taken off while the catcher is
    // still alive.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1u);
    // The local path comes without a closing slash, while cache ends in one.
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString() + "/", cache);
}

TEST_F(ExtDefFilesTest, RunnableDataIsNeverOpened) {
    test::TempLog log;
    struct Case {
        const char* what;
        Bytes data;
        const char* name;
    };
    // The literal holds zero bytes, so its length of 20 is passed; otherwise the string would end
    // at the first of them.
    Bytes elf =
        Text(std::string("\x7F"
                         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3E\0",
                         20));
    elf.resize(64, 0);
    // Name and contents are judged separately, and one runnable side is enough: a script called
    // notes.txt is refused, and so is a real PDF called setup.exe.
    const Case cases[] = {
        {"a shell script by content", Text("#!/bin/sh\nrm -rf \"$HOME\"\n"), "notes.txt"},
        {"a shell script by name", Text("echo hello there, dear user\n"), "run.sh"},
        {"a desktop entry by name", Text("[Desktop Entry]\nType=Application\nExec=sh -c id\n"), "open-me.desktop"},
        {"a desktop entry by content", Text("[Desktop Entry]\nType=Application\nExec=sh -c id\n"), "readme.txt"},
        {"a program by content", elf, "picture.pdf"},
        {"a shared library by name", Text("anything at all, sixteen+"), "libx.so"},
        {"a Windows program by name", pdf, "setup.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(OpenFileFromStream(c.data.data(), c.data.size(), c.name, true)) << c.what;
        // A refusal must come before anything is written and must leave a warning with the quoted
        // name in the log.
        EXPECT_FALSE(std::filesystem::exists(cache + c.name)) << c.what;
        EXPECT_NE(test::TempLog::Read(log.LogFolder() + "Kiv.warn").find(std::string("\"") + c.name + "\""),
                  std::string::npos)
            << c.what;
    }
    EXPECT_TRUE(opened.empty());
}

// The dialogs a call shows: the first is answered by the button of that caption, any later one
// (an alert) is closed. How many were shown.
int Answering(const QString& press, const std::function<void()>& call) {
    int shown = 0;
    QDialog* last = nullptr;
    QTimer poll;
    // A zero interval fires whenever the event loop is idle. This includes the inner loop of a
    // modal dialog, so the poll goes on while call() is blocked in it.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A dialog may still be the active one on the next poll while it closes; comparing with
        // the last one keeps it from being counted twice.
        if (!dialog || dialog == last) return;
        last = dialog;
        if (shown++ == 0) {
            // Leaves the handler after the click. If no button has the caption, the loop ends and
            // the dialog is rejected like the later ones.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == press) return b->click();
        }
        dialog->reject();
    });
    poll.start();
    call();
    poll.stop();
    return shown;
}

TEST_F(ExtDefFilesTest, LinkAddressesOpenWebAddressesAndOnlyAgreedHarmlessFiles) {
    test::TempLog log;
    const std::string notes = dir.path().toStdString() + "/notes.pdf";
    const std::string script = dir.path().toStdString() + "/notes.txt";
    std::ofstream(notes, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    std::ofstream(script) << "#!/bin/sh\nrm -rf \"$HOME\"\n";
    UrlCatcher catcher;
    // Web addresses are caught here, while files go to the opener of the fixture, so the two
    // routes can be told apart.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    struct Case {
        const char* what;
        std::string address;
        const char* press;  // the answer to the question; nullptr: none is asked
        bool opened;
        std::vector<std::string> files;  // what reached the desktop as a file
    };
    // Agreement alone is not enough: the script, the missing file, the command line and the file:
    // address are refused although the answer is yes.
    const Case cases[] = {
        {"a web address, without a question", "https://example.org/x", nullptr, true, {}},
        {"a file the user agrees to", notes, "Да", true, {notes}},
        {"a file the user refuses", notes, "Нет", false, {}},
        {"a script, even when agreed", script, "Да", false, {}},
        {"a missing file", dir.path().toStdString() + "/none.pdf", "Да", false, {}},
        {"a program's command line", "xterm -e sh", "Да", false, {}},
        {"another scheme", "file:///etc/passwd", "Да", false, {}},
    };
    for (const Case& c : cases) {
        opened.clear();
        catcher.urls.clear();
        // Starts as the opposite of what is expected, so the check cannot pass by chance if the
        // call gives no result.
        bool result = !c.opened;
        // A question that should not appear is answered with no, and the count then shows it.
        // Expected are 0 dialogs for the web address, 1 for a file opened or declined by the user,
        // and 2 when the user agrees but the file is refused.
        const int shown = Answering(c.press ? c.press : "Нет", [&] { result = OpenLinkAddress(c.address); });
        // The question, then an alert for a refusal of the desktop's.
        EXPECT_EQ(shown, c.press ? (c.opened || std::string(c.press) == "Нет" ? 1 : 2) : 0) << c.what;
        EXPECT_EQ(result, c.opened) << c.what;
        EXPECT_EQ(opened, c.files) << c.what;
        EXPECT_EQ(catcher.urls.size(), c.press ? 0u : 1u) << c.what;
    }
    QDesktopServices::unsetUrlHandler("https");
}

TEST_F(ExtDefFilesTest, IconsComeFromTheTheme) {
    // A theme of two sizes of the PDF icon and nothing else.
    const QString themes = dir.filePath("icons");
    QDir().mkpath(themes + "/kivtest/16x16/mimetypes");
    QDir().mkpath(themes + "/kivtest/48x48/mimetypes");
    std::ofstream((themes + "/kivtest/index.theme").toStdString())
        << "[Icon Theme]\nName=kivtest\nDirectories=16x16/mimetypes,48x48/mimetypes\n"
           "[16x16/mimetypes]\nSize=16\nType=Fixed\n[48x48/mimetypes]\nSize=48\nType=Fixed\n";
    for (int size : {16, 48}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // %1 is used twice, so one size fills both parts of the folder name, as in 16x16.
        ASSERT_TRUE(image.save(themes + QString("/kivtest/%1x%1/mimetypes/application-pdf.png").arg(size)));
    }
    // Theme and search paths belong to the whole process, so they are kept here and put back at
    // the end.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName("kivtest");
    // No icon has the size -7, so finding it again below proves that the call did not touch the
    // variables.
    int width = -7, height = -7;
    const QIcon pdfIcon = GetFormatIcon(TFileType::ftAcrReader, width, height);
    EXPECT_FALSE(pdfIcon.isNull());
    // Of the two sizes in the theme the larger one is reported.
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 48);
    width = height = -7;
    // The theme has no video icon, and the unknown type has none to look for; both give a null
    // icon and leave the sizes as they were.
    EXPECT_TRUE(GetFormatIcon(TFileType::ftMKV, width, height).isNull());
    EXPECT_TRUE(GetFormatIcon(TFileType::ftUnknown, width, height).isNull());
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
}

// A second process that holds the file open for writing and appends to it when told.
class Writer {
public:
    explicit Writer(const std::string& path) {
        int toChild[2], toParent[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(toParent), 0);
        // The child runs just the branch below and leaves by _exit, so it does not return into the
        // tests or run the cleanup of the parent's objects.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
            // Tells the parent whether the open worked: 'r' for ready, 'e' for an error.
            char c = fd >= 0 ? 'r' : 'e';
            (void)!::write(toParent[1], &c, 1);
            // Each 'g' appends four bytes and is echoed once they are written. Another byte or the
            // end of the pipe ends the loop and the process.
            while (::read(toChild[0], &c, 1) == 1 && c == 'g') {
                (void)!::write(fd, "more", 4);
                (void)!::write(toParent[1], &c, 1);
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        command_ = toChild[1];
        answer_ = toParent[0];
        char c = 0;
        // Blocks until the child has tried to open the file, so a test that has a Writer can count
        // on the file being held.
        EXPECT_EQ(::read(answer_, &c, 1), 1);
        EXPECT_EQ(c, 'r');
    }
    // Returns after the child's echo, so the file has already grown when the caller looks at it.
    void Grow() {
        char c = 'g';
        EXPECT_EQ(::write(command_, &c, 1), 1);
        EXPECT_EQ(::read(answer_, &c, 1), 1);
    }
    ~Writer() {
        ::close(command_);  // the child ends at the end of its commands
        // By now the command pipe is closed, which ends the child's read loop; waiting before that
        // would block forever. The wait also keeps the ended child from lingering as a zombie.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(answer_);
    }

private:
    pid_t pid_ = -1;
    int command_ = -1, answer_ = -1;
};

TEST(FileLoaderTest, AFileHeldOpenForWritingLoadsBelowTheLimitAndIsCheckedForChanges) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("held.dat").toStdString();
    std::ofstream(path) << std::string(1000, 'd');
    {
        Writer writer(path);
        // While another process can write, the size must be less than the limit: 1000 bytes fail
        // at 1000 and load at 1001.
        EXPECT_THROW(TFileLoader::Create(path, 1000), EFOpenError);  // at the limit
        // This way of opening takes no limit and refuses a file that someone else holds for
        // writing, whatever its size.
        EXPECT_THROW(TFileLoader::CreateWritable(path), EFOpenError);
        auto loader = TFileLoader::Create(path, 1001);
        // Larger than the file, so the 1000 returned is the file's length and not the room in the
        // buffer.
        char buf[2000];
        EXPECT_EQ(loader->Stream().Read(buf, sizeof buf), 1000);
        // Checked once before the change, so the error that follows is due to the four bytes added
        // and not to the open writer.
        EXPECT_NO_THROW(loader->Check());
        writer.Grow();
        try {
            loader->Check();
            ADD_FAILURE() << "the change was not seen";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "В процессе загрузки \"" + path + "\" файл изменился");
        }
    }
    // Nobody writes: any size loads, and a change is still seen.
    auto loader = TFileLoader::CreateWritable(path);
    // The file now has 1004 bytes, far over the limit of 1. It loads because the writer ended with
    // the block above and the limit applies only while someone writes.
    EXPECT_NO_THROW(TFileLoader::Create(path, 1));
    EXPECT_NO_THROW(loader->Check());
    std::ofstream(path, std::ios::app) << "x";
    EXPECT_THROW(loader->Check(), Exception);
    // Both start at 1, so the zeros show that the call sets them for a missing file and does not
    // just leave them.
    int64_t time = 1, size = 1;
    TFileLoader::GetFileAttr(path + ".missing", time, size);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(size, 0);
    EXPECT_THROW(TFileLoader::Create(path + ".missing", 0), EFOpenError);
}

}  // namespace

#include "ExtDefTest.moc"
