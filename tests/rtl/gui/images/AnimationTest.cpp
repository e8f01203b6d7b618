#include "rtl/gui/images/Animation.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>

#include "../../../QtTestApp.h"
#include "rtl/core/colors/ColorUtils.h"
#include "rtl/gui/images/Images.h"

namespace kiv {
namespace {

TEST(Animation, TheLibrarysSpinnerLoopsAtItsFrameSize) {
    testing::App();
    TAnimation animation;
    EXPECT_EQ(animation.palette().color(QPalette::Window).rgb(), ColorToPixel(SysColor(15)) | 0xFF000000u)
        << "the button face";
    EXPECT_TRUE(animation.autoFillBackground());
    animation.LoadFromResourceID(1);
    ASSERT_TRUE(animation.Movie() && animation.Movie()->isValid());
    EXPECT_EQ(animation.size(), QSize(32, 32));
    EXPECT_EQ(animation.AnimationWindow()->pos(), QPoint(0, 0));
    const int frames = animation.Movie()->frameCount();
    ASSERT_GT(frames, 1);
    int changes = 0;
    QObject::connect(animation.Movie(), &QMovie::frameChanged, [&changes](int) { ++changes; });
    animation.Play();
    EXPECT_EQ(animation.Movie()->state(), QMovie::Running);
    QElapsedTimer waited;
    waited.start();
    while (changes <= frames + 2 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(changes, frames + 2) << "past the last frame: from the first again";
    EXPECT_EQ(animation.Movie()->state(), QMovie::Running);
}

TEST(Animation, AnIdWithoutResourceShowsNothing) {
    testing::App();
    TAnimation animation;
    animation.resize(10, 10);
    animation.LoadFromResourceID(77);
    EXPECT_FALSE(animation.Movie()->isValid());
    EXPECT_EQ(animation.size(), QSize(10, 10));
    animation.Play();
    EXPECT_NE(animation.Movie()->state(), QMovie::Running);
}

}  // namespace
}  // namespace kiv
