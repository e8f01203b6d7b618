// The metadata tree's images against kva's demo tree: the program's image set read from its Modules
// folder, the node types' images of metabase.ini, the icon collection of kva's type-58 node
// registered as the kernel does at start-up, and the first rows of the tree as painted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../support/GoldenFonts.h"
#include "../../../support/TestPaths.h"
#include "../../KvaSession.h"
#include "../../TreeFrameDoubles.h"
#include "kiv/images/ImgManager.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/kernel/SessionRequests.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/settings/IniLoader.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

// Checks that node images travel intact from the ini files and the kva server to the painted tree.
// The fixture logs in once per suite, then for each test fills an image store from the ini files,
// adds the icon collection fetched over the session, and builds a tree frame on that store. The
// tests follow the same icons outward: first the store's records, then its drawn icons against a
// direct rendering by the session, then the pixels of the grabbed grid. Free helpers search those
// grabs for an icon or for a solid black square.
constexpr uint32_t kContentRequest = 10;
// Serves both as the request's argument and as the key under which the store files the collection,
// so the two cannot drift apart.
constexpr double kCollectionNode = 13;

class TreeImagesKva : public test::KvaSuite, protected test::TreeFrameRig {
protected:
    // The base suite is set up before the login and torn down after the session is closed. A
    // failed assertion here ends just this function, which is why SetUp checks the session again.
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        session_ = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(session_);
    }
    static void TearDownTestSuite() {
        if (session_) session_->Close();
        session_.Reset();
        KvaSuite::TearDownTestSuite();
    }

    // Builds the rig from the bottom up: application and font, ini settings, image store, kernel,
    // node types, frame. The order matters, because Init and the first paint already use the
    // store, the kernel's image list and the types.
    void SetUp() override {
        ASSERT_TRUE(session_);
        kiv::testing::App();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        ini = ComPtr<TIniLoader>(new TIniLoader);
        ini->LoadFromDirectory(kivtest::SourceDir() + "/client/kiv/Modules");
        store = ComPtr<TImageManager>(new TImageManager);
        store->modulesFolder = kivtest::SourceDir() + "/client/kiv/Modules";
        store->InitFromIni(ini.Get());
        // The raw reply is kept in a field because two readers need it: the store registers icons
        // from it, and SvgText cuts the SVG source out of it.
        collection = ExecuteSyncRequest(session_.Get(), kContentRequest, kCollectionNode);
        LoadCollectionIconNode(*store, collection, kCollectionNode, "Значки проекта");
        // Collection icons of the SVG kind are drawn through the global kernel's session.
        kernel->session = session_;
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
        list = std::make_unique<TVirtualImageList>(ComPtr<IImageManager>(store.Get()), size16x16);
        // The kernel gets a bare pointer while the fixture keeps ownership, so the list has to
        // outlive whatever paints through the kernel.
        kernel->imageList = list.get();

        ComPtr<ISectionList> sections = ini->GetTypedSections("node_type");
        for (int32_t i = 0; i < sections->Count(); ++i) {
            ComPtr<ISection> section = sections->ByIndex(i);
            TNodeTypeRec* type = types.Add();
            type->Id = section->ID();
            type->Name = section->Name();
            // An image value that does not start with a number makes stoi throw, which fails the
            // test during set-up.
            type->Image = std::stoi(section->ParamByName("image"));
            // The presence of the key is what counts; its value is not read.
            type->IsLeaf = section->IndexOf("leaf") >= 0;
        }
        MakeFrame(session_.Get(), ComPtr<IImageManager>(store.Get()));
        frame->resize(480, 400);
        frame->Init(kernel.Get(), &rec, 0, {});
        frame->show();
    }

    // The frame paints from the image list: it goes first.
    void TearDown() override {
        frame.reset();
        // The global outlives the fixture, so it is cleared here rather than left holding this
        // test's kernel.
        QuorvelKernel = nullptr;
    }

    // The SVG text of the collection's SVG record, as kva sent it.
    std::string SvgText() const {
        // A std::string can hold zero bytes, so the binary reply can be searched as text without
        // being cut short.
        const std::string bytes(collection.begin(), collection.end());
        const size_t start = bytes.find("<svg");
        const size_t end = bytes.find("</svg>");
        if (start == std::string::npos || end == std::string::npos) return {};
        // The 6 is the length of the closing tag, which belongs to the result: with start 40 and
        // end 200 the text is 166 bytes long, positions 40 to 205. A reply lacking either tag
        // gives an empty string.
        return bytes.substr(start, end + 6 - start);
    }

    static inline ComPtr<IKivoraSession> session_;

    ComPtr<TIniLoader> ini;
    ComPtr<TImageManager> store;
    std::unique_ptr<TVirtualImageList> list;
    std::vector<uint8_t> collection;
};

// The session's straight RGBA as the premultiplied image an icon holds.
QImage FromRgba(std::vector<uint8_t>& rgba, int width) {
    // The first QImage merely wraps the vector's buffer, four bytes to a pixel and as many rows as
    // columns. The conversion to another format allocates its own pixels, so the returned image
    // does not depend on rgba staying alive.
    return QImage(rgba.data(), width, width, width * 4, QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Where the opaque pixels of icon appear in shot; (-1, -1) when nowhere.
QPoint FindOpaquePixels(const QImage& shot, const QImage& icon) {
    // Translucent pixels blend with whatever the row is painted on, so just the fully opaque ones
    // can be expected unchanged in the shot.
    std::vector<QPoint> opaque;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255) opaque.push_back({x, y});
    // Without this an icon with no opaque pixel would match trivially at (0, 0).
    if (opaque.empty()) return {-1, -1};
    // Scans row by row, so the topmost match wins, then the leftmost. An icon larger than the shot
    // skips the loops and counts as not found.
    for (int y = 0; y + icon.height() <= shot.height(); ++y)
        for (int x = 0; x + icon.width() <= shot.width(); ++x) {
            bool all = true;
            for (const QPoint& p : opaque)
                if (shot.pixel(x + p.x(), y + p.y()) != icon.pixel(p.x(), p.y())) {
                    all = false;
                    break;
                }
            if (all) return {x, y};
        }
    return {-1, -1};
}

// True when some 16 × 16 square of the image is all black.
bool HasBlackSquare(const QImage& image) {
    const int w = image.width(), h = image.height();
    // A summed-area table with an extra zero row and column: the entry at (x, y) counts the black
    // pixels above and to the left of that point. The extra edge spares the sums below any special
    // case at the border.
    std::vector<int> sum(static_cast<size_t>((w + 1) * (h + 1)), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The mask drops alpha, so a fully transparent pixel with zero colour counts as black
            // too.
            const int black = (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
            sum[static_cast<size_t>((y + 1) * (w + 1) + x + 1)] =
                black + sum[static_cast<size_t>(y * (w + 1) + x + 1)] +
                sum[static_cast<size_t>((y + 1) * (w + 1) + x)] - sum[static_cast<size_t>(y * (w + 1) + x)];
        }
    auto at = [&](int x, int y) { return sum[static_cast<size_t>(y * (w + 1) + x)]; };
    // Four table entries give the black count of a square, and 256 is 16 × 16, a full one. An
    // image under 16 pixels in either direction returns false.
    for (int y = 0; y + 16 <= h; ++y)
        for (int x = 0; x + 16 <= w; ++x)
            if (at(x + 16, y + 16) - at(x, y + 16) - at(x + 16, y) + at(x, y) == 256) return true;
    return false;
}

TEST(TreeImagesHelpers, ABlackSquareIsFound) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    EXPECT_FALSE(HasBlackSquare(image));
    // Fills rows 10 to 25 and columns 5 to 19, so the best square holds 15 × 16 = 240 black
    // pixels. Column 20 then brings the one at (5, 10) to 256.
    for (int y = 10; y < 26; ++y)
        for (int x = 5; x < 20; ++x) image.setPixel(x, y, 0xFF000000);
    EXPECT_FALSE(HasBlackSquare(image)) << "15 wide";
    for (int y = 10; y < 26; ++y) image.setPixel(20, y, 0xFF000000);
    EXPECT_TRUE(HasBlackSquare(image));
}

TEST_F(TreeImagesKva, TheCollectionNodesIconsAreKvasContent) {
    EXPECT_EQ(store->GetCollectionIconIDs(), std::vector<double>{kCollectionNode});
    std::string name;
    std::vector<int32_t> icons;
    store->GetCollectionIconInfo(kCollectionNode, name, icons);
    EXPECT_EQ(name, "Значки проекта");
    // Vector equality also fixes the order of the icons, not just their presence.
    EXPECT_EQ(icons, (std::vector<int32_t>{7001, 7002}));
    EXPECT_EQ(store->GetImageTags(7001, imettOnly), "Заказ");
    EXPECT_TRUE(store->IsIconImage(7001));
    QIcon icon;
    store->GetIcon(7001, size16x16, icon);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixel(8, 8), 0xFFFFD24Au) << "the disc's centre";
}

TEST_F(TreeImagesKva, TheSvgIconIsDrawnThroughTheSessionAtEverySize) {
    const std::string text = SvgText();
    ASSERT_FALSE(text.empty()) << "kva's collection holds an SVG record";
    EXPECT_TRUE(store->IsIconImage(7002));
    EXPECT_EQ(store->GetImageTags(7002, imettOnly), "Позиция");
    struct Case {
        TImageSize size;
        int width;
    } cases[] = {{size16x16, 16}, {size24x24, 24}, {size32x32, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QIcon icon;
        store->GetIcon(7002, c.size, icon);
        ASSERT_FALSE(icon.isNull());
        // Both images are brought to the same format and size before the comparison, so that
        // differing pixels mean differing drawings.
        const QImage drawn = icon.pixmap(c.width, c.width).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), QSize(c.width, c.width));
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(session_->RenderSvgIcon(text, c.width, c.width, rgba));
        const QImage direct = FromRgba(rgba, c.width);
        int opaque = 0, differing = 0;
        for (int y = 0; y < c.width; ++y)
            for (int x = 0; x < c.width; ++x) {
                opaque += qAlpha(direct.pixel(x, y)) == 255;
                differing += drawn.pixel(x, y) != direct.pixel(x, y);
            }
        // Two blank images would also agree, so more than half of the tile must be opaque: over
        // 128 pixels at width 16.
        EXPECT_GT(opaque, c.width * c.width / 2) << "the tile is drawn";
        EXPECT_EQ(differing, 0) << "the store's icon is the session's rendering";
        // Compares a point in the upper quarter with one in the lower, (8, 4) and (8, 12) at width
        // 16; a flat fill would make them equal.
        EXPECT_NE(direct.pixel(c.width / 2, c.width / 4), direct.pixel(c.width / 2, c.width * 3 / 4)) << "the gradient";
    }
}

TEST_F(TreeImagesKva, TheTreeShowsTheSvgIconOnItsNode) {
#if defined(__SANITIZE_THREAD__)
    // Grabbing the grid, Qt's raster engine splits the painting over its own pooled threads and
    // joins them by means the thread sanitizer cannot see in the uninstrumented Qt, so it reports
    // Qt's own memory as raced. The icon's rendering is the test above's; this one runs in the
    // other builds.
    GTEST_SKIP() << "Qt paints the grab on threads the thread sanitizer cannot follow";
#endif
    const std::string text = SvgText();
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(session_->RenderSvgIcon(text, 16, 16, rgba));
    const QImage icon = FromRgba(rgba, 16).convertToFormat(QImage::Format_ARGB32);
    TTreeGrid* grid = frame->TreeGrid();
    // Lets pending show and layout events run before the grab.
    QCoreApplication::processEvents();
    // The grab before the node is shown proves that a later match comes from its row and not from
    // something already on screen.
    const QImage before = grid->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(FindOpaquePixels(before, icon), QPoint(-1, -1)) << "not shown while its folder is closed";
    ASSERT_TRUE(frame->ShowNode(107, false));
    QCoreApplication::processEvents();
    const QImage shot = grid->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint at = FindOpaquePixels(shot, icon);
    // This must stop the test: the not-found point has x = -1, which would pass the check below.
    ASSERT_NE(at, QPoint(-1, -1)) << "the node's row shows the icon";
    EXPECT_LT(at.x(), 120) << "in the row's image place, left of the text";
}

TEST_F(TreeImagesKva, EveryImageTheTreeAsksForIsDeclared) {
    // Guards the loop, which would pass without checking anything if the ini files yielded no
    // types.
    ASSERT_GT(types.Count(), 10);
    for (int i = 0; i < types.Count(); ++i) {
        const TNodeTypeRec* type = types.Get(i);
        SCOPED_TRACE(type->Name);
        EXPECT_TRUE(store->HasImageSize(type->Image, size16x16)) << type->Image;
    }
    int32_t id = 0;
    EXPECT_TRUE(store->FindImageByName("symlink_expanding_not_allowed", id));
    EXPECT_TRUE(store->FindImageByName("copied_node", id));
    for (int32_t image :
         {1, 2, 54, 29, 30, 3011, 261, 262, 263, 264, 107, 1070, 1071, 3592, 3600, 4105, 9058, 3490, 65, 66, 67, 72})
        EXPECT_TRUE(store->HasImageSize(image, size16x16)) << image;
    for (int32_t image = 199; image <= 214; ++image) EXPECT_TRUE(store->HasImageSize(image, size16x16)) << image;
    EXPECT_FALSE(frame->Action("action_fast_access")->icon().isNull()) << "the action's image from the store";
}

TEST_F(TreeImagesKva, TheFirstRowsOfTheTreeShowTheirImages) {
    // The golden comparison covers the row texts as well, so the fonts have to be settled before
    // anything is grabbed.
    ASSERT_TRUE(test::UseGoldenFonts());
    // Showing a node unfolds the folders above it, so the first two calls open branches; the last
    // goes back to node 0 before the top of the grid is grabbed.
    ASSERT_TRUE(frame->ShowNode(kCollectionNode, false));
    ASSERT_TRUE(frame->ShowNode(104, false));
    ASSERT_TRUE(frame->ShowNode(0, false));
    TTreeGrid* grid = frame->TreeGrid();
    QCoreApplication::processEvents();
    const QImage shot =
        grid->grab(QRect(0, 0, 300, std::min(grid->height(), 260))).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(HasBlackSquare(shot)) << "no row draws the square of a missing image";
    const QString path = QString::fromStdString(kivtest::FixturesDir() + "/images/golden/tree-kva.png");
    // In writing mode the comparison is skipped, but the black square check above has already run
    // on the shot being saved.
    if (qEnvironmentVariable("KIV_WRITE_GOLDEN") == "1") {
        ASSERT_TRUE(shot.save(path, "PNG"));
        return;
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // A golden file that is absent or unreadable loads as a null image of size 0 × 0 and stops
    // here, before its pixels are read.
    ASSERT_EQ(golden.size(), shot.size()) << path.toStdString();
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != golden.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "KIV_WRITE_GOLDEN=1 writes the golden image to review";
}

}  // namespace
}  // namespace kiv
