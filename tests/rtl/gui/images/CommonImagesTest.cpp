#include "rtl/gui/images/CommonImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>

#include "../../../QtTestApp.h"
#include "../../tools/TempLog.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

QImage ImageOf(const platform::TImageList& list, int index) {
    return list.Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) return true;
    return false;
}

TEST(CommonImages, TheCheckBoxListHoldsItsThreeStatesWithMagentaTransparent) {
    testing::App();
    TCheckImageList* list = GetCheckImageList();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Width(), 16);
    EXPECT_EQ(GetCheckImageList(), list) << "built once";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qAlpha(ImageOf(*list, i).pixel(0, 0)), 0) << "magenta corner, image " << i;
    EXPECT_FALSE(HasColour(ImageOf(*list, 0), qRgb(0, 160, 0)));
    EXPECT_TRUE(HasColour(ImageOf(*list, 1), qRgb(0, 160, 0))) << "the green tick";
    EXPECT_TRUE(HasColour(ImageOf(*list, 2), qRgb(192, 192, 192))) << "filled silver";
    EXPECT_FALSE(HasColour(ImageOf(*list, 0), qRgb(192, 192, 192)));
}

TEST(CommonImages, AListDestroyedFromOutsideIsBuiltAgainAndTheLogNamesWhoDidIt) {
    testing::App();
    test::TempLog log;
    delete GetCheckImageList();
    EXPECT_NE(test::TempLog::Read(GetRealLogFileName()).find("TCheckImageList.Destroy"), std::string::npos);
    EXPECT_EQ(GetCheckImageList()->Count(), 3);
}

TEST(CommonImages, AListThatNoLongerHoldsItsImagesFailsTheCountAssertion) {
    testing::App();
    GetCheckImageList()->Add(QPixmap(16, 16));
    try {
        GetCheckImageList();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("CommonImages"), std::string::npos) << e.what();
    }
}

TEST(CommonImages, TheCaptionButtonListHoldsEightImagesAndIsFreedAtFinalisation) {
    testing::App();
    TNonClientWindowBottonsImageList* list = GetDkWinButtonsImageList();
    ASSERT_EQ(list->Count(), 8);
    EXPECT_EQ(list->Width(), 13);
    EXPECT_EQ(list->Height(), 13);
    EXPECT_EQ(qAlpha(ImageOf(*list, 5).pixel(0, 0)), 0) << "white is transparent";
    EXPECT_TRUE(HasColour(ImageOf(*list, 5), qRgb(0, 0, 0))) << "the cross";
    FinalizeCommonImages();
    EXPECT_EQ(GetDkWinButtonsImageList()->Count(), 8);
}

TEST(CommonImages, APanelTakesTheButtonsOfItsSet) {
    testing::App();
    struct Case {
        const char* name;
        TDkWinButtonSet set;
        TPanelButtonOptions expected;
    } cases[] = {
        {"chevrons", DkWinButtons(dkwbAltMinimizeRestore), {true, 0, 1, false, -1, true, -1}},
        {"both minimise kinds: chevrons win",
         DkWinButtons(dkwbAltMinimizeRestore) | DkWinButtons(dkwbMinimizeRestore),
         {true, 0, 1, false, -1, true, -1}},
        {"bar and windows", DkWinButtons(dkwbMinimizeRestore), {true, 2, 3, false, -1, true, -1}},
        {"maximise", DkWinButtons(dkwbMaximize), {false, -1, -1, true, 4, true, -1}},
        {"close", DkWinButtons(dkwbClose), {false, -1, -1, false, -1, true, 5}},
        {"all", 0x0F, {true, 0, 1, true, 4, true, 5}},
    };
    for (const Case& c : cases) {
        TDockablePanel panel(QStringLiteral("p"));
        SetDkPanelButtons(&panel, c.set);
        const TPanelButtonOptions& o = panel.Options();
        EXPECT_EQ(panel.Images(), GetDkWinButtonsImageList()) << c.name;
        EXPECT_EQ(o.Minimize, c.expected.Minimize) << c.name;
        EXPECT_EQ(o.MinimizeImageIndex, c.expected.MinimizeImageIndex) << c.name;
        EXPECT_EQ(o.RestoreImageIndex, c.expected.RestoreImageIndex) << c.name;
        EXPECT_EQ(o.Maximize, c.expected.Maximize) << c.name;
        EXPECT_EQ(o.MaximizeImageIndex, c.expected.MaximizeImageIndex) << c.name;
        EXPECT_EQ(o.Close, c.expected.Close) << c.name;
        EXPECT_EQ(o.CloseImageIndex, c.expected.CloseImageIndex) << c.name;
    }
    TDockablePanel untouched(QStringLiteral("p"));
    untouched.Options().CloseImageIndex = 7;
    SetDkPanelButtons(&untouched, 0);
    EXPECT_EQ(untouched.Images(), nullptr) << "an empty set changes nothing";
    EXPECT_EQ(untouched.Options().CloseImageIndex, 7);
    SetDkPanelButtons(&untouched, DkWinButtons(dkwbMaximize));
    EXPECT_EQ(untouched.Options().CloseImageIndex, 7) << "a button outside the set keeps its options";
}

TEST(CommonImages, MinimiseFoldsThePanelAndShowsTheRestoreImage) {
    testing::App();
    TDockablePanel panel(QStringLiteral("p"));
    panel.setWidget(new QWidget);
    SetDkPanelButtons(&panel, DkWinButtons(dkwbMinimizeRestore));
    panel.show();
    const QImage minimise = panel.MinimizeButton()->icon().pixmap(13, 13).toImage();
    panel.MinimizeButton()->click();
    EXPECT_TRUE(panel.IsFolded());
    EXPECT_FALSE(panel.widget()->isVisible());
    EXPECT_NE(panel.MinimizeButton()->icon().pixmap(13, 13).toImage(), minimise) << "the restore image";
    panel.MinimizeButton()->click();
    EXPECT_TRUE(panel.widget()->isVisible());
}

}  // namespace
}  // namespace kiv
