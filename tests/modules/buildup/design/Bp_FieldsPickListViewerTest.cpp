// The pick list of the events table's fields drawn offscreen: one row per field with its name,
// the icon of its data type through the image manager beside the edge, the text after it, and
// the focus frame only on the chosen row.
#include "modules/buildup/design/Bp_FieldsPickListViewer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../../../QtTestApp.h"
#include "../../../support/RecordingImageManager.h"

namespace buildup {
namespace {

// The leftmost column in rect that holds a pixel other than white; -1 when none does.
int LeftmostInk(const QImage& image, const QRect& rect) {
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return x;
    return -1;
}

TEST(Bp_FieldsPickListViewer, DrawsTheTypesIconAndTheNameOfEachField) {
    kiv::testing::App();
    kiv::ComPtr<kivtest::RecordingImageManager> images(new kivtest::RecordingImageManager);
    TFieldsPickListViewer viewer(images.Get());
    viewer.SetFields({{"Дата", 4}, {"Событие", 6}, {"Продолжительность события", 5}});
    ASSERT_EQ(viewer.GetRowCount(), 3);
    EXPECT_EQ(viewer.GetRowText(1), QStringLiteral("Событие"));
    EXPECT_EQ(viewer.RowDataType(2), 5);
    EXPECT_EQ(viewer.RowDataType(3), 0);

    const struct {
        int row;
        bool selected;
        QRect rect;
        const char* icon;
    } cases[] = {
        {0, false, QRect(10, 20, 200, 18), "204@11,20"},
        {1, true, QRect(0, 40, 200, 18), "206@1,40"},
        {2, false, QRect(30, 70, 220, 18), "205@31,70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        images->drawn.clear();
        QImage image(300, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            viewer.DrawRow(painter, c.row, c.selected, c.rect);
        }
        EXPECT_EQ(images->drawn, std::vector<std::string>{c.icon});
        // The text starts 19 pixels right of the edge: without a frame nothing is left of it.
        const QRect inner = c.rect.adjusted(3, 3, -3, -3);
        const QRect beforeText(inner.left(), inner.top(), c.rect.left() + 19 - inner.left(), inner.height());
        if (!c.selected) {
            EXPECT_EQ(LeftmostInk(image, beforeText), -1);
        }
        const int ink = LeftmostInk(image, QRect(c.rect.left() + 19, inner.top(), 60, inner.height()));
        EXPECT_GE(ink, c.rect.left() + 19);
        EXPECT_LE(ink, c.rect.left() + 23);
        // The frame of a chosen row lies on its border.
        const bool framed = LeftmostInk(image, QRect(c.rect.left(), c.rect.top(), 1, c.rect.height())) != -1 ||
                            LeftmostInk(image, QRect(c.rect.left(), c.rect.top(), c.rect.width(), 1)) != -1;
        EXPECT_EQ(framed, c.selected);
        // Nothing outside the row.
        EXPECT_EQ(LeftmostInk(image, QRect(c.rect.left(), c.rect.bottom() + 1, c.rect.width(), 3)), -1);
    }
}

}  // namespace
}  // namespace buildup
