// The metadata tree's images against kva's demo tree: the program's image set read from its Modules
// folder, the node types' images of metabase.ini, the icon collection of kva's type-58 node
// registered as the kernel does at start-up, and the first rows of the tree as painted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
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

constexpr uint32_t kContentRequest = 10;
constexpr double kCollectionNode = 13;

class TreeImagesKva : public test::KvaSuite, protected test::TreeFrameRig {
protected:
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
        LoadCollectionIconNode(*store, ExecuteSyncRequest(session_.Get(), kContentRequest, kCollectionNode),
                               kCollectionNode, "Значки проекта");
        list = std::make_unique<TVirtualImageList>(ComPtr<IImageManager>(store.Get()), size16x16);
        kernel->imageList = list.get();

        ComPtr<ISectionList> sections = ini->GetTypedSections("node_type");
        for (int32_t i = 0; i < sections->Count(); ++i) {
            ComPtr<ISection> section = sections->ByIndex(i);
            TNodeTypeRec* type = types.Add();
            type->Id = section->ID();
            type->Name = section->Name();
            type->Image = std::stoi(section->ParamByName("image"));
            type->IsLeaf = section->IndexOf("leaf") >= 0;
        }
        MakeFrame(session_.Get(), ComPtr<IImageManager>(store.Get()));
        frame->resize(480, 400);
        frame->Init(kernel.Get(), &rec, 0, {});
        frame->show();
    }

    // The frame paints from the image list: it goes first.
    void TearDown() override { frame.reset(); }

    static inline ComPtr<IKivoraSession> session_;

    ComPtr<TIniLoader> ini;
    ComPtr<TImageManager> store;
    std::unique_ptr<TVirtualImageList> list;
};

// True when some 16 × 16 square of the image is all black.
bool HasBlackSquare(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<int> sum(static_cast<size_t>((w + 1) * (h + 1)), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int black = (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
            sum[static_cast<size_t>((y + 1) * (w + 1) + x + 1)] =
                black + sum[static_cast<size_t>(y * (w + 1) + x + 1)] +
                sum[static_cast<size_t>((y + 1) * (w + 1) + x)] - sum[static_cast<size_t>(y * (w + 1) + x)];
        }
    auto at = [&](int x, int y) { return sum[static_cast<size_t>(y * (w + 1) + x)]; };
    for (int y = 0; y + 16 <= h; ++y)
        for (int x = 0; x + 16 <= w; ++x)
            if (at(x + 16, y + 16) - at(x, y + 16) - at(x + 16, y) + at(x, y) == 256) return true;
    return false;
}

TEST(TreeImagesHelpers, ABlackSquareIsFound) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    EXPECT_FALSE(HasBlackSquare(image));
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
    EXPECT_EQ(icons, std::vector<int32_t>{7001});
    EXPECT_EQ(store->GetImageTags(7001, imettOnly), "Заказ");
    EXPECT_TRUE(store->IsIconImage(7001));
    QIcon icon;
    store->GetIcon(7001, size16x16, icon);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixel(8, 8), 0xFFFFD24Au) << "the disc's centre";
}

TEST_F(TreeImagesKva, EveryImageTheTreeAsksForIsDeclared) {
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
    ASSERT_TRUE(test::UseGoldenFonts());
    ASSERT_TRUE(frame->ShowNode(kCollectionNode, false));
    ASSERT_TRUE(frame->ShowNode(104, false));
    ASSERT_TRUE(frame->ShowNode(0, false));
    TTreeGrid* grid = frame->TreeGrid();
    QCoreApplication::processEvents();
    const QImage shot =
        grid->grab(QRect(0, 0, 300, std::min(grid->height(), 260))).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(HasBlackSquare(shot)) << "no row draws the square of a missing image";
    const QString path = QString::fromStdString(kivtest::FixturesDir() + "/images/golden/tree-kva.png");
    if (qEnvironmentVariable("KIV_WRITE_GOLDEN") == "1") {
        ASSERT_TRUE(shot.save(path, "PNG"));
        return;
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(golden.size(), shot.size()) << path.toStdString();
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != golden.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "KIV_WRITE_GOLDEN=1 writes the golden image to review";
}

}  // namespace
}  // namespace kiv
