/*
 * Checks the byte order of a colour word and that deletion frees the records of a parsed icon.
 * Icon parses one small text that yields shapes, paths, a gradient and state texts, so a deletion
 * has several kinds of block to reach. The tests delete directly or through the owner types, on
 * Reset, on destruction and on a failed Assign, then ask the fixture's counting heap what is still
 * live.
 */
#include "kivnet/svg/SvgTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SvgTestSupport.h"

namespace {

using namespace kivnet;
using kivtest::ParseSvg;
using kivtest::ShapesOf;

class SvgTypesTest : public kivtest::LoggingHostHeapTest {
protected:
    SvgImage* Icon() {
        return ParseSvg("<svg width=\"10\" height=\"10\"><linearGradient id=\"g\"><stop offset=\"0\"/></linearGradient>"
                        "<rect width=\"5\" height=\"5\" fill=\"url(#g)\" _color=\"color\" _focus_color=\"focus_color\"/>"
                        "<circle r=\"2\" stroke=\"red\" _hover_color=\"hover_color\" _push_color=\"push_color\"/></svg>");
    }
};

TEST_F(SvgTypesTest, TheColourWordHoldsRedInItsLowByte) {
    // The word is 0x44332211. A little-endian machine stores the low byte first, so memory reads
    // 11 22 33 44.
    const SvgColor c = SvgRgb(0x11, 0x22, 0x33) | 0x44000000u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0x44);
}

TEST_F(SvgTypesTest, DeletingFreesEveryRecordAndNullIsIgnored) {
    SvgDeleteImage(nullptr);
    SvgDeleteRasterizer(nullptr);
    const size_t before = host.LiveCount();
    SvgImage* image = Icon();
    ASSERT_NE(image, nullptr);
    auto shapes = ShapesOf(image);
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_EQ(shapes[0]->fill.type, kSvgPaintLinearGradient);
    ASSERT_NE(shapes[0]->stateColor, nullptr);
    ASSERT_NE(shapes[1]->pushStateColor, nullptr);
    // Image, two shapes, two paths with their points, one gradient, four texts.
    EXPECT_EQ(host.LiveCount() - before, 12u);
    SvgDeleteImage(image);
    EXPECT_EQ(host.LiveCount(), before);
    EXPECT_TRUE(logged.empty());
}

TEST_F(SvgTypesTest, OwnersClearThemselvesBeforeTheyDelete) {
    {
        SvgImageOwner owner(Icon());
        ASSERT_NE(owner.Get(), nullptr);
        owner.Reset();
        EXPECT_EQ(owner.Get(), nullptr);
        EXPECT_TRUE(host.live.empty());
        owner.Reset(Icon());
    }
    EXPECT_TRUE(host.live.empty()) << "the destructor deletes what the owner holds";
    {
        SvgImagePtr cell;
        ASSERT_TRUE(cell.Assign(Icon()));
        ASSERT_NE(cell.Get(), nullptr);
        cell.Reset();
        EXPECT_EQ(cell.Get(), nullptr);
        EXPECT_TRUE(host.live.empty()) << "the image and its cell";
        ASSERT_TRUE(cell.Assign(Icon()));
        SvgImage* second = Icon();
        // The second image is parsed before the refusal is armed, so the allocation refused is the
        // one Assign makes for its cell. The image held before goes too, as the empty heap below
        // shows.
        host.RefuseNth(1, false);
        EXPECT_FALSE(cell.Assign(second)) << "no cell: the image is deleted";
        EXPECT_EQ(cell.Get(), nullptr);
        EXPECT_TRUE(host.live.empty());
    }
    {
        auto* r = SvgAllocZeroed<SvgRasterizer>();
        ASSERT_NE(r, nullptr);
        r->tessTol = 0.25f;
        r->scanline = static_cast<unsigned char*>(adt::HeapHookAlloc(16));
        r->points = static_cast<SvgPoint*>(adt::HeapHookAlloc(64));
        r->points2 = static_cast<SvgPoint*>(adt::HeapHookAlloc(64));
        r->edges = static_cast<SvgEdge*>(adt::HeapHookAlloc(64));
        // Every page goes in front of the list, so the owner must follow next through all three
        // before the record holding the list's head is freed.
        for (int i = 0; i < 3; ++i) {
            auto* page = static_cast<SvgMemPage*>(adt::HeapHookAllocZeroed(1, 256));
            page->next = r->pages;
            r->pages = page;
        }
        SvgRasterizerPtr owner(r);
        EXPECT_EQ(owner.Get(), r);
        owner.Reset();
        EXPECT_EQ(owner.Get(), nullptr);
        EXPECT_TRUE(host.live.empty()) << "the pages, the arrays, the scanline and the record";
    }
}

TEST_F(SvgTypesTest, ADamagedColourStateTextIsReportedAndLeft) {
    SvgImage* image = Icon();
    ASSERT_NE(image, nullptr);
    SvgShape* shape = image->shapes;
    ASSERT_NE(shape->stateColor, nullptr);
    char* text = shape->stateColor;
    // The block's header lies directly before the text. Clearing its guard makes the heap hook see
    // damage; the old value is kept so that the test can put it back and free the text itself.
    auto* header = reinterpret_cast<adt::HeapBlockHeader*>(text) - 1;
    adt::HeapBlockHeader* guard = header->guard;
    header->guard = nullptr;
    SvgDeleteImage(image);
    // One report for one damaged block: the deletion goes on to free the remaining records.
    EXPECT_EQ(logged, std::vector<std::string>{"3 heap corruption errorInHeapHook"});
    EXPECT_EQ(host.live.size(), 1u) << "only the damaged text is left";
    header->guard = guard;
    adt::HeapHookFree(text);
}

}  // namespace
