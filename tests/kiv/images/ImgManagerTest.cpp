/*
 * Checks the image store and the image list built on it from the outside: pictures and ini files
 * are written to a temporary Modules folder, loaded, drawn on a white canvas, and single pixels
 * are compared. The Store fixture holds the folders, the ini loader and the manager; tests write
 * their files first and then call Load, which builds the other two. Derived fixtures add standard
 * images and collection icons in SetUp and call Load themselves. Strip pictures are read at the
 * first draw and not at load, so faults in them surface in the drawing call.
 */
#include "kiv/images/ImgManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <climits>
#include <filesystem>
#include <functional>

#include "../../QtTestApp.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/ImageBytes.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

// QRgb is 0xAARRGGBB and pixel comparisons include the alpha byte, so the colours are opaque.
// White on a canvas means nothing was drawn there, black marks the square for an unknown id, and
// magenta is the strip background that must not show.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;

// A strip of n images side pixels high on magenta (the transparent colour); image i is a square of
// colours[i] inset by two pixels.
QImage Strip(int side, const std::vector<QRgb>& colours, int width = -1) {
    const int n = static_cast<int>(colours.size());
    // A negative width means the full side * n. Passing another width makes a strip whose size
    // disagrees with its number of images.
    QImage strip(width < 0 ? side * n : width, side, QImage::Format_ARGB32);
    strip.fill(kMagenta);
    for (int i = 0; i < n; ++i)
        for (int y = 2; y < side - 2; ++y)
            for (int x = 2; x < side - 2; ++x)
                if (i * side + x < strip.width()) strip.setPixel(i * side + x, y, colours[static_cast<size_t>(i)]);
    return strip;
}

// 64 pixels leave room for the largest draw used, 32 at offset 8, which ends before 40, with white
// around it to show what stayed untouched.
QImage Canvas(int side = 64) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(kWhite);
    return image;
}

// A Modules folder of ini files and pictures, read into a store whose allowed folders are the
// program folder above it and the Modules folder itself.
class Store : public ::testing::Test {
public:
    // The application object comes first because QPixmap and QIcon need one. The program path ends
    // in a slash, so later paths are made by plain concatenation.
    void SetUp() override {
        testing::App();
        program = dir.path().toStdString() + "/";
        modules = program + "Modules";
        std::filesystem::create_directories(modules);
    }

    // Parent folders are created on the way, so a name such as "web/w.ini" works. A failed ASSERT
    // leaves only this function; the calling test goes on.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = modules + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    void WriteIni(const std::string& name, const std::string& text) { Write(name, test::Bytes(text)); }
    void WriteBmp(const std::string& name, const QImage& image) { Write(name, test::BmpBytes(image)); }

    // Both folders are set before InitFromIni, which resolves the file names of the sections. Each
    // call replaces the loader and the store, so a test may rewrite Modules and load again with no
    // state carried over.
    TImageManager& Load() {
        ini = ComPtr<TIniLoader>(new TIniLoader);
        ini->LoadFromDirectory(modules);
        store = ComPtr<TImageManager>(new TImageManager);
        store->programFolder = program;
        store->modulesFolder = modules;
        store->InitFromIni(ini.Get());
        return *store;
    }
    std::string Log() const { return test::TempLog::Read(GetRealLogFileName()); }

    // The pixel at x, y after drawing image id at 8, 8.
    QRgb DrawnAt(int32_t id, TImageSize size, int x, int y, bool collection = true, bool enabled = true) {
        QImage canvas = Canvas();
        QPainter p(&canvas);
        store->Draw(id, &p, 8, 8, size, enabled, collection);
        p.end();
        return canvas.pixel(x, y);
    }

    // Members are destroyed in reverse order: the store and the loader are released before the
    // temporary folder is removed, and the log goes last.
    test::TempLog log;
    QTemporaryDir dir;
    std::string program;
    std::string modules;
    ComPtr<TIniLoader> ini;
    ComPtr<TImageManager> store;
};

// Strips of 16 and 32 for the images 100 (red), 101 (green), 102 (blue).
constexpr const char* kStripSection =
    "[image]\n"
    "names = 100 folder_open {папка}, 101 node, 102 lock\n"
    "tags = дерево\n"
    "file = s16.bmp\n"
    "file = s32.bmp\n";

TEST_F(Store, AnUnknownIdDrawsTheBlackSquareAtEverySizeAndByWidthNothing) {
    Load();
    for (TImageSize size : {size16x16, size32x32}) {
        SCOPED_TRACE(size);
        QImage canvas = Canvas();
        QPainter p(&canvas);
        store->Draw(999, &p, 8, 8, size, true, true);
        // Drawn at 40, 40, clear of the square that ends at 23, 23, so one canvas serves both
        // calls.
        store->DrawByWidth(999, &p, 40, 40, 16, true);
        p.end();
        EXPECT_EQ(canvas.pixel(8, 8), kBlack);
        EXPECT_EQ(canvas.pixel(23, 23), kBlack);
        EXPECT_EQ(canvas.pixel(24, 8), kWhite) << "16 wide whatever the size";
        EXPECT_EQ(canvas.pixel(8, 24), kWhite);
        EXPECT_EQ(canvas.pixel(45, 45), kWhite) << "DrawByWidth of an unknown id";
    }
    // Starts non-zero to show that the call clears the result and does not just leave it alone.
    TImageSizes sizes = 1;
    store->GetImageSizes(999, sizes);
    EXPECT_EQ(sizes, 0u);
    QIcon icon;
    store->GetIcon(999, size16x16, icon);
    EXPECT_TRUE(icon.isNull());
    uint32_t colour = 0;
    EXPECT_FALSE(store->GetTransparentColor(999, size16x16, colour));
    EXPECT_EQ(store->GetImageFileName(999), "");
}

TEST_F(Store, StripImagesDrawAndAnswerTheirQueries) {
    WriteIni("a.ini", kStripSection);
    WriteBmp("s16.bmp", Strip(16, {kRed, kGreen, kBlue}));
    WriteBmp("s32.bmp", Strip(32, {kRed, kGreen, kBlue}));
    Load();
    // 101 is the second image, so canvas pixel 16, 16 comes from strip pixel 24, 8, the middle of
    // the green square.
    EXPECT_EQ(DrawnAt(101, size16x16, 8 + 8, 8 + 8), kGreen);
    EXPECT_EQ(DrawnAt(101, size16x16, 8, 8), kWhite) << "the transparent colour";
    // There is no strip of 24, so the one of 16 is used at an offset of (24 - 16) / 2 = 4. Adding
    // the inset of 2 gives 14, the first coloured pixel; 11 in the next check lies just outside
    // the image.
    EXPECT_EQ(DrawnAt(102, size24x24, 8 + 4 + 2, 8 + 4 + 2), kBlue) << "16 centred in 24";
    EXPECT_EQ(DrawnAt(102, size24x24, 8 + 3, 8 + 3), kWhite);
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{100, 101, 102}));
    EXPECT_TRUE(store->WebImagesIDs().empty());
    TImageSizes sizes = 0;
    store->GetImageSizes(100, sizes);
    EXPECT_EQ(sizes, SizeBit(size16x16) | SizeBit(size32x32));
    EXPECT_TRUE(store->HasImageSize(100, size32x32));
    EXPECT_FALSE(store->HasImageSize(100, size24x24));
    int32_t id = 0;
    EXPECT_TRUE(store->FindImageByName("folder_open", id));
    EXPECT_EQ(id, 100);
    // id still holds 100 from the lookup before, so the following check shows that a failed lookup
    // resets it to 0.
    EXPECT_FALSE(store->FindImageByName("Folder_open", id)) << "names match exactly";
    EXPECT_EQ(id, 0);
    EXPECT_EQ(store->GetImageFileName(100), "folder_open");
    // The order is the name with "_" turned into a space, then the tags of the section, then the
    // text in braces after the name. 101 has no braces and ends after the section tags.
    EXPECT_EQ(store->GetImageTags(100, imettNone), "folder open дерево папка");
    EXPECT_EQ(store->GetImageTags(101, imettNone), "node дерево");
    EXPECT_FALSE(store->IsIconImage(100));
    uint32_t colour = 0;
    EXPECT_TRUE(store->GetTransparentColor(100, size32x32, colour));
    // The colour comes without alpha. Magenta reads the same in RGB and BGR order, so this value
    // does not tell which one is used.
    EXPECT_EQ(colour, 0x00FF00FFu);
    QIcon small, large;
    store->GetSmallIcon(101, small);
    store->GetLargeIcon(101, large);
    EXPECT_EQ(small.pixmap(16, 16).toImage().pixel(8, 8), kGreen);
    EXPECT_EQ(large.pixmap(32, 32).toImage().pixel(16, 16), kGreen);
}

// An id and a name are claimed separately. The second section loses on the id and its picture is
// not used; the third has a free id and only loses the name, so 101 draws while "first" still
// leads to 100.
TEST_F(Store, TheFirstDeclarationOfAnIdAndOfANameWins) {
    WriteIni("a.ini",
             "[image]\nnames = 100 first\nfile = a16.bmp\n"
             "[image]\nnames = 100 second\nfile = b16.bmp\n"
             "[image]\nnames = 101 first\nfile = c16.bmp\n");
    WriteBmp("a16.bmp", Strip(16, {kRed}));
    WriteBmp("b16.bmp", Strip(16, {kGreen}));
    WriteBmp("c16.bmp", Strip(16, {kBlue}));
    Load();
    EXPECT_EQ(DrawnAt(100, size16x16, 16, 16), kRed);
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{100, 101})) << "the id once";
    int32_t id = 0;
    EXPECT_TRUE(store->FindImageByName("first", id));
    EXPECT_EQ(id, 100);
    EXPECT_EQ(DrawnAt(101, size16x16, 16, 16), kBlue) << "a taken name stays reachable by id";
    const std::string text = Log();
    // The log line names the holder first and the newcomer second, for a clash of ids and for a
    // clash of names alike.
    EXPECT_NE(text.find("Конфликт добавления двух изображений 100 first и 100 second"), std::string::npos) << text;
    EXPECT_NE(text.find("Конфликт добавления двух изображений 100 first и 101 first"), std::string::npos) << text;
}

// With no file line and a single name the picture is img<id>.ico in the folder of the ini, here
// web/img12.ico. With two names there is no such fallback: the section is logged and its ids draw
// as unknown ones.
TEST_F(Store, ASectionWithoutFileTakesTheIconBesideItsIniAsAWebImage) {
    WriteIni("web/w.ini",
             "[image]\nnames = 12 web_icon {сеть}\n"
             "[image]\nnames = 13 one, 14 two\n");
    Write("web/img12.ico", test::IcoBytes({test::Square(16, kYellow), test::Square(32, kYellow)}));
    Load();
    EXPECT_EQ(store->WebImagesIDs(), std::vector<int32_t>{12});
    EXPECT_EQ(store->CliImagesIDs(), std::vector<int32_t>{12});
    EXPECT_TRUE(store->IsIconImage(12));
    EXPECT_EQ(store->GetImageTags(12, imettNone), "webicon сеть") << "an icon name loses its \"_\"";
    EXPECT_EQ(DrawnAt(12, size32x32, 8 + 20, 8 + 20), kYellow);
    TImageSizes sizes = 0;
    store->GetImageSizes(12, sizes);
    // An icon image reports all sizes, although this file holds only 16 and 32; a strip image
    // reports just the sizes of its strips.
    EXPECT_EQ(sizes, kAllImageSizes);
    EXPECT_EQ(DrawnAt(13, size16x16, 8, 8), kBlack) << "two objects without a file: no images";
    EXPECT_NE(Log().find("TImageManager.GetFileNames: не указано имя файла с изображением в секции [Image] файла " +
                         modules + "/web/w.ini"),
              std::string::npos)
        << Log();
}

// The presence of the key decides, not its value: "deprecated = 0" hides an image from the lists
// just as the bare key does. Drawing by id and the name query still work.
TEST_F(Store, ADeprecatedSectionDrawsButIsInNeitherList) {
    WriteIni("w/a.ini", "[image]\nnames = 20 old\ndeprecated\n");
    Write("w/img20.ico", test::IcoBytes({test::Square(16, kRed)}));
    WriteIni("b.ini", "[image]\nnames = 21 older\ndeprecated = 0\nfile = s16.bmp\n");
    WriteBmp("s16.bmp", Strip(16, {kGreen}));
    Load();
    EXPECT_TRUE(store->CliImagesIDs().empty());
    EXPECT_TRUE(store->WebImagesIDs().empty());
    EXPECT_EQ(DrawnAt(20, size16x16, 16, 16), kRed);
    EXPECT_EQ(DrawnAt(21, size16x16, 16, 16), kGreen);
    EXPECT_EQ(store->GetImageFileName(21), "older");
}

TEST_F(Store, AFileOutsideTheModulesAndProgramFoldersIsRefused) {
    std::filesystem::create_directories(program + "pictures");
    {
        QFile f(QString::fromStdString(program + "pictures/p16.bmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = test::BmpBytes(Strip(16, {kBlue}));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    // Taken from Modules, where a.ini lies, ../pictures/p16.bmp ends up in the program folder and
    // is accepted. The first path climbs above that folder and the second is absolute and outside
    // it, so both count as having no file name.
    WriteIni("a.ini",
             "[image]\nnames = 30 passwd\nfile = ../../etc/passwd\n"
             "[image]\nnames = 31 shadow\nfile = /etc/passwd\n"
             "[image]\nnames = 32 beside\nfile = ../pictures/p16.bmp\n");
    Load();
    EXPECT_EQ(store->CliImagesIDs(), std::vector<int32_t>{32}) << "the program folder is allowed";
    EXPECT_EQ(DrawnAt(30, size16x16, 8, 8), kBlack);
    EXPECT_EQ(DrawnAt(31, size16x16, 8, 8), kBlack);
    EXPECT_EQ(DrawnAt(32, size16x16, 16, 16), kBlue);
    const std::string line = "не указано имя файла с изображением в секции [Image] файла " + modules + "/a.ini";
    const std::string text = Log();
    // Both refusals write the same text, so a second search starts one character after the first
    // hit to prove there are two entries.
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << "both refusals logged";
}

// The override goes by the bare file name: icons/star.ico replaces pics/star.ico even though the
// declared path has a subfolder.
TEST_F(Store, TheIconsFolderBesideTheProgramOverridesADeclaredIcon) {
    WriteIni("a.ini", "[image]\nnames = 40 star\nfile = pics/star.ico\n[image]\nnames = 41 moon\nfile = moon.ico\n");
    Write("pics/star.ico", test::IcoBytes({test::Square(16, kRed)}));
    Write("moon.ico", test::IcoBytes({test::Square(16, kGreen)}));
    std::filesystem::create_directories(program + "icons");
    {
        QFile f(QString::fromStdString(program + "icons/star.ico"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = test::IcoBytes({test::Square(16, kBlue)});
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    Load();
    EXPECT_EQ(DrawnAt(40, size16x16, 16, 16), kBlue);
    EXPECT_EQ(DrawnAt(41, size16x16, 16, 16), kGreen) << "no file of its name in the folder";
}

// ---------------------------------------------------------------------------------------------
// Faults of strip files

TEST_F(Store, ABadStripRaisesOnceThenDrawsNothing) {
    const struct {
        const char* name;
        std::function<void(Store&)> write;
        const char* cause;
    } cases[] = {
        {"missing", [](Store&) {}, "s16.bmp"},
        {"truncated",
         [](Store& s) {
             auto bytes = test::BmpBytes(Strip(16, {kRed, kGreen, kBlue}));
             // 20 bytes keep the 14 byte BMP file header but cut into the info header after it.
             bytes.resize(20);
             s.Write("s16.bmp", bytes);
         },
         "Bitmap image is not valid"},
        {"47 wide",
         [](Store& s) {
             // Three images of 16 need 48 pixels, so a strip one pixel short must be reported with
             // both numbers.
             s.WriteBmp("s16.bmp", Strip(16, {kRed, kGreen, kBlue}, 47));
         },
         "Неверная ширина изображения 47 необходимо 48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied so that no picture of an earlier case is found by the next one.
        std::filesystem::remove_all(modules);
        std::filesystem::create_directories(modules);
        WriteIni("a.ini", "[image]\nnames = 100 a, 101 b, 102 c\nfile = s16.bmp\n");
        c.write(*this);
        // Load stands outside the try block: a bad strip must not disturb loading and is reported
        // by the first draw.
        Load();
        std::string raised;
        try {
            DrawnAt(101, size16x16, 16, 16);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        // rfind with position 0 can match only at the start, so this demands that the message
        // begins with the prefix and the full path.
        EXPECT_EQ(raised.rfind("Ошибка загрузки изображения: " + modules + "/s16.bmp ", 0), 0u) << raised;
        EXPECT_NE(raised.find(c.cause), std::string::npos) << raised;
        // After the failure the ids remain known but have no picture, so the canvas stays white
        // and not black. The failure belongs to the whole section: 100 and 102 were not asked for
        // before, yet they do not raise again.
        EXPECT_NO_THROW({
            EXPECT_EQ(DrawnAt(101, size16x16, 16, 16), kWhite);
            EXPECT_EQ(DrawnAt(100, size16x16, 16, 16), kWhite) << "the section is not read again";
            TImageSizes sizes = 1;
            store->GetImageSizes(102, sizes);
            EXPECT_EQ(sizes, 0u);
            EXPECT_FALSE(store->HasImageSize(102, size16x16));
        });
    }
}

// The files of a section are read together, so a draw at 16 raises because of the strip of 32.
// What was read before the fault is kept and serves later draws at each size tried here.
TEST_F(Store, AGoodStripBeforeABadOneStillDraws) {
    WriteIni("a.ini", "[image]\nnames = 100 a, 101 b\nfile = s16.bmp\nfile = s32.bmp\n");
    WriteBmp("s16.bmp", Strip(16, {kRed, kGreen}));
    WriteBmp("s32.bmp", Strip(32, {kRed, kGreen}, 47));
    Load();
    store->BeginImageStat();
    EXPECT_THROW(DrawnAt(100, size16x16, 16, 16), std::exception);
    EXPECT_EQ(DrawnAt(101, size16x16, 16, 16), kGreen);
    EXPECT_EQ(DrawnAt(101, size24x24, 8 + 4 + 8, 8 + 4 + 8), kGreen);
    // The offset is (32 - 16) / 2 = 8, so canvas pixel 24, 24 is pixel 8, 8 of the image.
    EXPECT_EQ(DrawnAt(101, size32x32, 8 + 16, 8 + 16), kGreen) << "the 16 strip centred in 32";
    TImageSizes sizes = 1;
    store->GetImageSizes(101, sizes);
    EXPECT_EQ(sizes, 0u) << "sizes stay empty after a failed load";
    // Drops the counts directly. EndImageStat would open a modal box here and wait for it to be
    // closed.
    store->ClearImageStat();
}

// ---------------------------------------------------------------------------------------------
// Collection icons

class Collections : public Store {
protected:
    // The base SetUp has to run first, since it creates the folders the files go into, and Load
    // comes last, once they are written. 7 and 8 become the standard images that collection icons
    // are compared with.
    void SetUp() override {
        Store::SetUp();
        WriteIni("a.ini", "[image]\nnames = 7 seven {стандарт}, 8 eight\nfile = s16.bmp\n");
        WriteBmp("s16.bmp", Strip(16, {kRed, kGreen}));
        Load();
    }
    void Icon(int32_t id, QRgb colour, const std::string& tags = "значок") {
        store->InitCollectionIcon(id, test::IcoBytes({test::Square(16, colour), test::Square(32, colour)}), tags,
                                  itIco);
    }
    // A null icon gives 0, fully transparent, which equals none of the opaque test colours.
    QRgb IconPixel(const QIcon& icon) { return icon.isNull() ? 0 : icon.pixmap(16, 16).toImage().pixel(8, 8); }
};

TEST_F(Collections, RegistrationSkipsIdsBelowOneShortContentAndKnownIds) {
    store->InitCollectionIcon(0, {0, 0, 1, 0}, "", itIco);
    store->InitCollectionIcon(-3, {0, 0, 1, 0}, "", itIco);
    store->InitCollectionIcon(50, {0}, "", itIco);
    Icon(51, kBlue, "первый");
    // 51 is already registered, so the second content and its tags are dropped; the tag check
    // below still finds the first ones.
    Icon(51, kYellow, "второй");
    EXPECT_FALSE(store->IsIconImage(0));
    EXPECT_FALSE(store->IsIconImage(-3));
    EXPECT_FALSE(store->IsIconImage(50));
    EXPECT_EQ(store->GetImageTags(51, imettOnly), "первый");
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{7, 8, 51}));
    // Collections are keyed by the last argument. The second call for 13 adds its icon but not its
    // name, and 52 is accepted although no icon was registered under it.
    store->AddCollectionIconToList("Значки", 51, 13);
    store->AddCollectionIconToList("Другое имя", 52, 13);
    store->AddCollectionIconToList("Вторая", 53, 14);
    std::vector<double> ids = store->GetCollectionIconIDs();
    // Sorted so that the check does not depend on the order in which the collections are returned.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<double>{13, 14}));
    std::string name;
    std::vector<int32_t> icons;
    store->GetCollectionIconInfo(13, name, icons);
    EXPECT_EQ(name, "Значки") << "the first name stays";
    EXPECT_EQ(icons, (std::vector<int32_t>{51, 52}));
    // name and icons still hold the data of collection 13, so this also shows that an unknown
    // collection empties both.
    store->GetCollectionIconInfo(15, name, icons);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(icons.empty());
}

// Where both exist, the collection icon answers draws, icons, sizes and the transparent colour.
// The standard image is reached by collection = false or GetStandardIcon, and it still supplies
// the name.
TEST_F(Collections, ACollectionIconAndAStandardImageOfOneId) {
    Icon(7, kBlue);
    EXPECT_EQ(DrawnAt(7, size16x16, 16, 16, false), kRed) << "standard without collection icons";
    EXPECT_EQ(DrawnAt(7, size16x16, 16, 16, true), kBlue);
    QIcon icon;
    store->GetIcon(7, size16x16, icon);
    EXPECT_EQ(IconPixel(icon), kBlue);
    store->GetStandardIcon(7, size16x16, icon);
    EXPECT_EQ(IconPixel(icon), kRed);
    store->GetSmallIcon(7, icon);
    EXPECT_EQ(IconPixel(icon), kBlue);
    EXPECT_TRUE(store->IsIconImage(7));
    EXPECT_TRUE(store->HasImageSize(7, size256x256)) << "the collection icon's sizes";
    uint32_t colour = 0;
    EXPECT_FALSE(store->GetTransparentColor(7, size16x16, colour)) << "the icon answers";
    EXPECT_EQ(store->GetImageFileName(7), "seven");
    int32_t id = 0;
    EXPECT_TRUE(store->FindImageByName("seven", id));
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{7, 8})) << "the id once";
}

// imettOnly gives the tags of the collection icon, imettNone those of the standard image, and
// imettAdd joins them with the collection tags in front. A side that does not exist adds nothing,
// not even a space.
TEST_F(Collections, TagsByMode) {
    Icon(7, kBlue, "синий");
    Icon(9, kBlue, "только");
    const struct {
        int32_t id;
        TImageManagerExtraTagsType mode;
        const char* tags;
    } cases[] = {
        {7, imettOnly, "синий"},
        {7, imettNone, "seven стандарт"},
        {7, imettAdd, "синий seven стандарт"},
        {9, imettAdd, "только"},
        {8, imettAdd, "eight"},
        {9, imettNone, ""},
        {8, imettOnly, ""},
        {99, imettAdd, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(store->GetImageTags(c.id, c.mode), c.tags) << c.id << " " << c.mode;
    store->SetCollectionIconTags(9, "новые");
    // Setting tags for an id without an icon creates no entry, so the query for 99 stays empty.
    store->SetCollectionIconTags(99, "никому");
    EXPECT_EQ(store->GetImageTags(9, imettOnly), "новые");
    EXPECT_EQ(store->GetImageTags(99, imettAdd), "");
}

// The first argument is the present id and the second the new one. A new id below one removes the
// icon; a move onto an occupied id replaces the icon there. The lists must name each id once
// throughout.
TEST_F(Collections, ReInitMovesRemovesOrKeeps) {
    Icon(17, kBlue);
    Icon(19, kYellow);
    store->AddCollectionIconToList("Значки", 17, 13);
    const std::vector<int32_t> before = store->CliImagesIDs();
    ASSERT_EQ(before, (std::vector<int32_t>{7, 8, 17, 19}));

    store->ReInitCollectionIcon(17, 17);
    store->ReInitCollectionIcon(0, 19);
    store->ReInitCollectionIcon(55, 56);
    EXPECT_EQ(store->CliImagesIDs(), before) << "same id, no old id, no icon: nothing";

    store->ReInitCollectionIcon(17, 19);
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{7, 8, 19})) << "onto an existing 19: listed once";
    EXPECT_FALSE(store->IsIconImage(17));
    EXPECT_EQ(DrawnAt(19, size16x16, 16, 16), kBlue) << "the moved icon replaced the one there";
    std::string name;
    std::vector<int32_t> icons;
    store->GetCollectionIconInfo(13, name, icons);
    // A move touches the icon only: collection 13 still lists 17 after the icon has become 19.
    EXPECT_EQ(icons, std::vector<int32_t>{17}) << "collections unchanged";

    store->ReInitCollectionIcon(19, 0);
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(DrawnAt(19, size16x16, 8, 8), kBlack);

    Icon(27, kBlue);
    store->ReInitCollectionIcon(27, 7);
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{7, 8})) << "a standard image has 7";
    EXPECT_EQ(DrawnAt(7, size16x16, 16, 16), kBlue);
    // Only the collection icon goes. The standard image keeps 7 in the list and becomes visible
    // again, red in place of blue.
    store->ReInitCollectionIcon(7, -1);
    EXPECT_EQ(store->CliImagesIDs(), (std::vector<int32_t>{7, 8})) << "7 stays: the standard image";
    EXPECT_EQ(DrawnAt(7, size16x16, 16, 16), kRed);
}

// ---------------------------------------------------------------------------------------------
// Usage statistics

// Runs f and answers the texts of the modal box it opens, which is closed.
std::string ModalTexts(const std::function<void()>& f) {
    std::string texts;
    // The timer has to be armed before f runs, because f blocks in the event loop of the modal
    // box. That loop fires the timer, the texts are gathered, and closing the box lets f return.
    QTimer::singleShot(0, [&texts] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        // Three widget kinds are searched, so the tests do not depend on which one shows the text.
        // The "|" keeps a search from matching across two widgets.
        for (QLabel* l : box->findChildren<QLabel*>()) texts += l->text().toStdString() + "|";
        for (QPlainTextEdit* e : box->findChildren<QPlainTextEdit*>()) texts += e->toPlainText().toStdString() + "|";
        for (QTextEdit* e : box->findChildren<QTextEdit*>()) texts += e->toPlainText().toStdString() + "|";
        box->close();
    });
    f();
    return texts;
}

// The first line takes 10 ids and the following ones 11: 1 to 10, 11 to 21, then 22 to 25. A break
// comes after the comma and space, and the last id has no separator. Counts are not part of the
// text.
TEST(ImageStatText, TenIdsThenElevenALine) {
    std::vector<TStandardImageStatistic> stats;
    for (int i = 1; i <= 25; ++i) stats.push_back({i, 1});
    const std::string text = ImageStatText(stats);
    EXPECT_EQ(text, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \n11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, \n22, 23, 24, 25");
    EXPECT_EQ(ImageStatText({{5, 3}}), "5");
    EXPECT_EQ(ImageStatText({}), "");
}

TEST_F(Collections, StatisticsCountSuccessfulDrawsSortedById) {
    store->EndImageStat();
    EXPECT_TRUE(store->ImageState().empty()) << "without a begin nothing is shown";
    const std::string notCollected = ModalTexts([&] { store->ShowImageStat(); });
    EXPECT_NE(notCollected.find("Статистика использование рисунков не собрана. Включите сбор статистики."),
              std::string::npos)
        << notCollected;

    // The returned pixel does not matter in these calls; they are made only to be counted or not.
    DrawnAt(8, size16x16, 0, 0);  // not collecting yet
    store->BeginImageStat();
    DrawnAt(8, size16x16, 0, 0);
    DrawnAt(7, size16x16, 0, 0);
    DrawnAt(8, size16x16, 0, 0);
    DrawnAt(999, size16x16, 0, 0);  // the black square is no image
    QImage canvas = Canvas();
    QPainter p(&canvas);
    // Leaves the count of 7 at 1, as the expected list below shows.
    store->DrawByWidth(7, &p, 0, 0, 32, true);
    p.end();
    const std::string shown = ModalTexts([&] { store->EndImageStat(); });
    // 8 was drawn first, so the order 7, 8 comes from sorting by id and not from the order of use.
    EXPECT_EQ(store->ImageState(), (std::vector<TStandardImageStatistic>{{7, 1}, {8, 2}}));
    EXPECT_NE(shown.find("Статистика использование рисунков"), std::string::npos) << shown;
    EXPECT_NE(shown.find("7, 8"), std::string::npos) << shown;

    store->BeginImageStat();
    store->BeginImageStat();  // empties the map
    DrawnAt(7, size16x16, 0, 0);
    // EndImageStat opens its box again, so it must run inside ModalTexts even though the text is
    // not needed.
    ModalTexts([&] { store->EndImageStat(); });
    EXPECT_EQ(store->ImageState(), (std::vector<TStandardImageStatistic>{{7, 1}}));
    store->ClearImageStat();
    EXPECT_TRUE(store->ImageState().empty());
}

// ---------------------------------------------------------------------------------------------
// Image lists over the store

class VirtualList : public Store {
protected:
    // 105 gets both a red standard image and a blue collection icon, so the colour tells which one
    // a list used. 106 has only the strip.
    void SetUp() override {
        Store::SetUp();
        WriteIni("a.ini", "[image]\nnames = 105 folder, 106 other\nfile = s16.bmp\n");
        WriteBmp("s16.bmp", Strip(16, {kRed, kGreen}));
        Load();
        store->InitCollectionIcon(105, test::IcoBytes({test::Square(16, kBlue)}), "", itIco);
    }
    QRgb ListPixel(TVirtualImageList& list, int index, int x, int y) {
        QImage canvas = Canvas();
        QPainter p(&canvas);
        list.Draw(p, 8, 8, index, true);
        p.end();
        return canvas.pixel(x, y);
    }
};

TEST_F(VirtualList, IndexesAreIdsDrawnAtTheListsSize) {
    TVirtualImageList list(ComPtr<IImageManager>(store.Get()), size24x24);
    // An index is the image id itself and not a position, so the count has to admit any positive
    // int.
    EXPECT_EQ(list.Count(), INT_MAX);
    EXPECT_EQ(list.Width(), 24);
    EXPECT_EQ(list.Height(), 24);
    // Canvas pixel 20 is pixel 12 of the list image. The strip of 16 is centred with an offset of
    // 4, so its pixel 8, 8 is seen there when collection icons are off.
    EXPECT_EQ(ListPixel(list, 105, 8 + 12, 8 + 12), kBlue) << "the collection icon";
    list.DisableCollectionIcons();
    EXPECT_EQ(ListPixel(list, 105, 8 + 12, 8 + 12), kRed) << "the standard image, 16 centred in 24";
    list.EnableCollectionIcons();
    EXPECT_EQ(ListPixel(list, 105, 8 + 12, 8 + 12), kBlue);
    IVirtualImageList* intf = nullptr;
    // The result travels through void**, which makes no base class adjustment, so the pointer
    // returned must already be the address of the IVirtualImageList base.
    ASSERT_EQ(list.QueryInterface(IVirtualImageList::IID, reinterpret_cast<void**>(&intf)), S_OK);
    EXPECT_EQ(intf, static_cast<IVirtualImageList*>(&list));
}

TEST_F(VirtualList, BitmapsAndIcons) {
    TVirtualImageList list(ComPtr<IImageManager>(store.Get()), size16x16);
    EXPECT_FALSE(list.GetBitmap(106, nullptr));
    QImage bitmap;
    EXPECT_TRUE(list.GetBitmap(999, &bitmap)) << "an unknown id too";
    EXPECT_EQ(bitmap.size(), QSize(16, 16));
    EXPECT_EQ(bitmap.pixel(5, 5), kBlack);
    EXPECT_TRUE(list.GetBitmap(106, &bitmap));
    EXPECT_EQ(bitmap.pixel(8, 8), kGreen);

    // Yellow occurs in no picture of this fixture, so it proves that the icon was left alone.
    // GetIcon at 32 does not fall back to the strip of 16 as drawing does.
    QPixmap before(16, 16);
    before.fill(Qt::yellow);
    QIcon icon(before);
    TVirtualImageList list32(ComPtr<IImageManager>(store.Get()), size32x32);
    list32.GetIcon(106, &icon);
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixel(8, 8), kYellow) << "no 32 strip: the icon is unchanged";
    list.GetIcon(106, &icon);
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixel(8, 8), kGreen);

    QPixmap asked;
    // The method is looked up by its name at run time. Renaming GetIcon, or changing its int
    // argument or QPixmap result, would still compile and fail only here.
    ASSERT_TRUE(QMetaObject::invokeMethod(&list, "GetIcon", Qt::DirectConnection, Q_RETURN_ARG(QPixmap, asked),
                                          Q_ARG(int, 105)));
    EXPECT_EQ(asked.toImage().pixel(8, 8), kBlue) << "the image cache asks by name";
}

TEST_F(VirtualList, PngImages) {
    TVirtualImageList list(ComPtr<IImageManager>(store.Get()), size16x16);
    // The odd size of 3 x 3 is a marker: 16 x 16 afterwards means the image was replaced, and 3 x
    // 3 means the call left it untouched.
    QImage png(3, 3, QImage::Format_ARGB32);
    EXPECT_TRUE(list.GetPngImage(106, png));
    ASSERT_EQ(png.size(), QSize(16, 16));
    EXPECT_EQ(png.pixel(8, 8), kGreen);
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0) << "the strip's transparent colour";
    EXPECT_TRUE(list.GetPngImage(105, png)) << "an icon";
    EXPECT_EQ(png.pixel(8, 8), kBlue);
    // The id is registered, but this content yields no icon at 16, so GetPngImage must answer
    // false and keep the caller's image.
    store->InitCollectionIcon(120, test::Bytes("<svg/>"), "", itSvg);
    png = QImage(3, 3, QImage::Format_ARGB32);
    EXPECT_FALSE(list.GetPngImage(120, png)) << "an icon image without an icon at 16";
    EXPECT_EQ(png.size(), QSize(3, 3));
}

}  // namespace
}  // namespace kiv
