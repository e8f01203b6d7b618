// The session's icon renderer: the scale that fits the target, the same pixels as the rasteriser
// called directly, refusals before anything is allocated, and refused allocations at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../support/TestPaths.h"
#include "../CountingMemoryManager.h"
#include "../FailingAllocations.h"
#include "../SessionTestSupport.h"
#include "../svg/SvgRasterTestSupport.h"
#include "kivnet/session/Session.h"

namespace {

using kivnet::Session;

// The icon is 16 units on each side, so a test can work out a scale as target side / 16. The
// gradient, the curve and the slanted line make the pixels depend on the scale.
const std::string kIcon16 =
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><linearGradient id=\"g\"><stop offset=\"0\" "
    "stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient><circle cx=\"7\" cy=\"6\" r=\"5\" "
    "fill=\"url(#g)\" stroke=\"black\" stroke-width=\"1.5\"/><path d=\"M2 14 L14 9\" stroke=\"green\"/></svg>";

// Parsed and drawn without the session, at the scale given.
std::vector<uint8_t> Direct(const std::string& text, int width, int height, float scale) {
    // Everything but the state code stays zero. Equality with the session's pixels therefore also
    // checks that the session draws the icon in its normal state.
    kivnet::SvgColorStates states{};
    states.stateCode = kivnet::kSvgStateNormal;
    return kivtest::Render(text, width, height, scale, &states).rgba;
}

// Tests draw through Render, which checks for kept blocks after each call. The refused-allocation
// test installs the host itself and calls the session directly.
class SessionSvgIconTest : public kivtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        session = &Make(Session::kOffline);
    }
    // Every block of the call from the counting host, each given back.
    bool Render(const std::string& text, int32_t width, int32_t height, std::vector<uint8_t>& rgba) {
        // The host is in place only for the one call and the previous manager returns before the
        // check, so blocks of the surrounding test code don't count as kept. A block the session
        // held on to for later calls would fail here too.
        kiv::IMemoryManager* previous = adt::SetHeapMemoryManager(&host);
        const bool ok = session->RenderSvgIcon(text, width, height, rgba);
        adt::SetHeapMemoryManager(previous);
        EXPECT_TRUE(host.live.empty()) << host.live.size() << " block(s) kept";
        return ok;
    }

    Session* session = nullptr;
    kivtest::CountingMemoryManager host;
};

TEST_F(SessionSvgIconTest, TheScaleFitsTheWidthUnlessTheImageIsTallerThanTheTarget) {
    // The icon is 16 high. At 32 x 16 it isn't taller than the target, so the width decides: 32 /
    // 16 = 2, and the lower half of the drawing falls outside. At 16 x 8 it is taller, so 8 / 16 =
    // 0.5. At 24 x 48 the width gives 1.5 and rows stay free below.
    struct Case {
        int32_t width, height;
        float scale;
    } cases[] = {{32, 16, 2.0f}, {16, 8, 0.5f}, {16, 16, 1.0f}, {24, 48, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The old bytes must be replaced: pixels appended after them would break the equality.
        std::vector<uint8_t> rgba{1, 2, 3};
        ASSERT_TRUE(Render(kIcon16, c.width, c.height, rgba));
        EXPECT_EQ(rgba, Direct(kIcon16, c.width, c.height, c.scale));
        EXPECT_NE(rgba, Direct(kIcon16, c.width, c.height, c.scale * 0.75f)) << "the scale shows in the pixels";
    }
}

TEST_F(SessionSvgIconTest, GeneratedIconsEqualTheRasteriserCalledDirectly) {
    // Steps of 97 take eleven icons, 0000 to 0970.
    for (int i = 0; i < 1000; i += 97) {
        char name[32];
        std::snprintf(name, sizeof name, "/svg/icons/icon-%04d.svg", i);
        const std::string text = kivtest::ReadFileText(kivtest::FixturesDir() + name);
        ASSERT_FALSE(text.empty()) << name;
        SCOPED_TRACE(name);
        // SvgParse takes a writable, zero-terminated buffer, so it gets a copy and the text stays
        // intact for the two renderings compared below.
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        kivnet::SvgImageOwner image(kivnet::SvgParse(copy.data(), 96));
        // The width is a divisor in the scale below.
        ASSERT_GT(image.Get()->width, 0.0f);
        for (int side : {16, 32}) {
            std::vector<uint8_t> rgba;
            ASSERT_TRUE(Render(text, side, side, rgba));
            // The comparison is strict: an icon exactly as high as the target is scaled by its
            // width.
            const float scale = image.Get()->height > float(side) ? float(side) / image.Get()->height
                                                                  : float(side) / image.Get()->width;
            EXPECT_EQ(rgba, Direct(text, side, side, scale)) << side;
            size_t opaque = 0;
            // Alpha is the fourth byte of each pixel. Without this count, two blank images would
            // pass as equal.
            for (size_t k = 3; k < rgba.size(); k += 4) opaque += rgba[k] != 0;
            EXPECT_GT(opaque, 0u) << "the icon draws something";
        }
    }
}

TEST_F(SessionSvgIconTest, SizesOfZeroGiveAnEmptyResult) {
    // A zero side is a success, not a refusal, and the two old bytes must go.
    for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 0}, std::pair{0, 0}}) {
        std::vector<uint8_t> rgba{9, 9};
        EXPECT_TRUE(Render(kIcon16, w, h, rgba));
        EXPECT_TRUE(rgba.empty());
    }
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(Render("", 2, 2, rgba)) << "an empty text is an image of size 0";
    // 2 x 2 pixels of four bytes, all fully transparent.
    EXPECT_EQ(rgba, std::vector<uint8_t>(16, 0));
}

TEST_F(SessionSvgIconTest, OutsizedRequestsAreRefusedBeforeAnythingIsAllocated) {
    // The shift binds before the OR, giving 4194305 bytes, one above the limit.
    const std::string huge(size_t(4) << 20 | 1, ' ');
    struct Case {
        const char* name;
        const std::string* text;
        int32_t width, height;
    } cases[] = {
        {"negative width", &kIcon16, -1, 16}, {"negative height", &kIcon16, 16, -16},
        {"too wide", &kIcon16, 4097, 16},     {"too tall", &kIcon16, 16, 4097},
        {"text above 4 MiB", &huge, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the sizes checked below belong to this case alone.
        host.requests.clear();
        std::vector<uint8_t> rgba{7};
        EXPECT_FALSE(Render(*c.text, c.width, c.height, rgba));
        EXPECT_EQ(rgba, std::vector<uint8_t>{7});
        // The smallest pixel buffer refused here would take 16 * 4097 * 4 = 262208 bytes, far
        // above this bound, which still lets small blocks through.
        for (int32_t size : host.requests) EXPECT_LT(size, 1024) << "nothing of the text's or the pixels' size";
        EXPECT_NE(log->All().find("Session::RenderSvgIcon: refused"), std::string::npos);
        EXPECT_EQ(log->All().find("<svg"), std::string::npos) << "never the text";
    }
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(Render(kIcon16, 4096, 1, rgba)) << "the largest side is drawn";
    EXPECT_EQ(rgba.size(), size_t(4096) * 4);
}

TEST_F(SessionSvgIconTest, ARefusedAllocationEndsFalseOrWithTheWholeImage) {
    std::vector<uint8_t> whole;
    // Drawn with no allocation refused, as the reference for the size: 24 * 24 * 4 = 2304 bytes.
    ASSERT_TRUE(Render(kIcon16, 24, 24, whole));
    for (kivtest::Refusal mode : {kivtest::Refusal::kOnce, kivtest::Refusal::kFromThenOn}) {
        kiv::IMemoryManager* previous = adt::SetHeapMemoryManager(&host);
        const kivtest::FaultRun run = kivtest::RunFailingEachAllocation(host, mode, [&] {
            std::vector<uint8_t> rgba{5};
            // One session serves every run, so a failed call must leave it able to draw again.
            const bool ok = session->RenderSvgIcon(kIcon16, 24, 24, rgba);
            if (ok) {
                // Drawing goes on with less after a refused point or edge array, never with old
                // bytes: the address sanitizer fills fresh blocks with 0xBE, four pixels of which
                // no drawing makes.
                EXPECT_EQ(rgba.size(), whole.size());
                EXPECT_EQ(std::search_n(rgba.begin(), rgba.end(), 16, uint8_t(0xBE)), rgba.end());
            } else {
                EXPECT_EQ(rgba, std::vector<uint8_t>{5}) << "a failed call leaves the bytes";
            }
            return ok;
        });
        adt::SetHeapMemoryManager(previous);
        // Guards against an empty run, in which hardly any allocation was there to refuse.
        EXPECT_GT(run.allocations, 5);
    }
}

}  // namespace
