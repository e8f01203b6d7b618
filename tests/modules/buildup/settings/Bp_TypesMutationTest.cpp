// The stored forms of the settings objects, cut at every length and with every byte changed:
// each load fails with its reader's error or stores what it read in a form that reads back the
// same (the fuzz target's drive, over a bounded set of inputs).
#include <gtest/gtest.h>

#include <cmath>

#include "../../../fuzz/BuildupNodeContentDrive.h"
#include "../../../fuzz/BuildupSettingsDrive.h"
#include "../../../rtl/tools/TempLog.h"
#include "../NodeContent.h"
#include "../StoredBytes.h"

namespace buildup {
namespace {

using test::Bytes;
using test::Cat;
using test::F64;
using test::I32;
using test::Item;
using test::Nested;
using test::NodeRef;

TEST(Bp_TypesMutation, CutAndChangedFormsFailCleanlyOrRoundTrip) {
    const Bytes path = Cat({Item(1), NodeRef(100), Item(2, I32(5)), Item(1), NodeRef(200), Item(2, I32(6))});
    const Bytes seeds[] = {
        path,
        Cat({Item(1), Nested(path), Item(1), Nested({})}),
        Cat({Item(1), Item(2), Nested(path), Item(3), Nested({})}),
        Cat({Item(5, F64(33)), Item(6), Nested(Cat({Item(1, I32(4))}))}),
        Cat({Item(1, I32(2)), Item(2, F64(101)), Item(2, F64(102))}),
        Cat({Item(1), NodeRef(40), Item(2, I32(1)), Item(6), NodeRef(41), Item(7),
             Nested(Cat({Item(1), NodeRef(50)}))}),
        Cat({Item(1), Nested(Cat({Item(2), NodeRef(60), Item(3, I32(9))}))}),
        Cat({Item(1), NodeRef(70), Item(2, I32(3)), Item(3), Nested(path), Item(4), Nested(path)}),
        Cat({Item(20, Cat({I32(1), I32(2)})), Item(20, Cat({I32(3), I32(4)}))}),
        // A write-off whose table is a NaN: it once stored its field alone, which read back as nothing.
        Cat({Item(1), Nested(Cat({Item(2), NodeRef(std::nan("")), Item(3, I32(9))})), Item(1), Nested({})}),
    };
    for (const Bytes& seed : seeds) {
        for (size_t n = 0; n <= seed.size(); ++n) drive::EveryLoad(std::span(seed).first(n));
        for (size_t i = 0; i < seed.size(); ++i) {
            for (const uint8_t b : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{151}, uint8_t{202}, uint8_t{255}}) {
                Bytes changed = seed;
                changed[i] = b;
                drive::EveryLoad(changed);
            }
        }
    }
    SUCCEED();  // the drive aborts on any other outcome
}

// The contents of build-up nodes cut at every length and with bytes changed: each load ends with
// what it read or with the defaults, and what it stores reads back the same (the fuzz target's
// drive). The first byte picks the tree's answer about the events table.
TEST(Bp_TypesMutation, CutAndChangedNodeContentsLoadOrKeepTheDefaults) {
    kiv::test::TempLog log;
    const Bytes contents[] = {test::FullContent(), test::SmallContent(), test::DefaultContent()};
    for (const Bytes& content : contents) {
        for (const uint8_t tree : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
            Bytes input{tree};
            input.insert(input.end(), content.begin(), content.end());
            for (size_t n = 0; n <= input.size(); n += 11) drive::LoadNodeContent(std::span(input).first(n));
        }
        Bytes input{0};
        input.insert(input.end(), content.begin(), content.end());
        for (size_t i = 1; i < input.size(); i += 5) {
            for (const uint8_t b : {uint8_t{0}, uint8_t{151}, uint8_t{202}, uint8_t{255}}) {
                Bytes changed = input;
                changed[i] = b;
                drive::LoadNodeContent(changed);
            }
        }
    }
    SUCCEED();  // the drive aborts on any other outcome
}

}  // namespace
}  // namespace buildup
