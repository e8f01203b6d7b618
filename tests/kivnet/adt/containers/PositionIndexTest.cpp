#include "kivnet/adt/containers/PositionIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using adt::PositionIndex;

// Built over a list, the index answers what a map filled in list order answers (of an id met more
// than once the last position), for lists of every kind of id.
TEST(PositionIndex, BuiltOverAListFindsTheLastPositionOfEveryId) {
    struct Case {
        const char* name;
        std::vector<double> ids;
    } cases[] = {
        {"empty", {}},
        {"one", {7}},
        {"a run of whole numbers", [] {
             std::vector<double> v;
             for (int i = 1; i <= 5000; ++i) v.push_back(i);
             return v;
         }()},
        {"strides of a power of two", [] {
             std::vector<double> v;
             for (int i = 0; i < 3000; ++i) v.push_back(1e12 + i * 4096.0);
             return v;
         }()},
        {"repeats, negatives, fractions, 0 and -0", {3, -1, 2.5, 3, 0, -0.0, 2.5, 9, -1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto keyOf = [&](uint32_t at) { return c.ids[at]; };
        PositionIndex index;
        index.Build(static_cast<uint32_t>(c.ids.size()), keyOf);
        std::map<double, uint32_t> last;
        for (uint32_t i = 0; i < c.ids.size(); ++i) last[c.ids[i]] = i;
        for (const auto& [id, at] : last) EXPECT_EQ(index.Find(id, keyOf), at) << id;
        for (const double missing : {-2.0, 0.25, 1e300}) {
            if (!last.count(missing)) {
                EXPECT_EQ(index.Find(missing, keyOf), PositionIndex::kNone) << missing;
            }
        }
        EXPECT_EQ(index.Find(std::nan(""), keyOf), PositionIndex::kNone) << "NaN equals no id";
    }
}

// Ids set and erased at random keep what a map keeps: an erasure in the middle of a probe chain
// leaves the ids behind it found.
TEST(PositionIndex, SetAndEraseKeepWhatAMapKeeps) {
    std::mt19937 random(7);
    std::vector<double> ids;  // ids by position; positions are never reused
    std::map<double, uint32_t> model;
    PositionIndex index;
    const auto keyOf = [&](uint32_t at) { return ids[at]; };
    for (int step = 0; step < 30000; ++step) {
        const double id = static_cast<double>(random() % 4000) * (random() % 2 ? 1 : 1024);
        if (random() % 3 != 0) {
            if (model.count(id)) continue;
            ids.push_back(id);
            const auto at = static_cast<uint32_t>(ids.size() - 1);
            model[id] = at;
            index.Set(id, at, model.size(), keyOf);
        } else {
            index.Erase(id, keyOf);
            model.erase(id);
        }
        if (step % 3000 == 0 || step == 29999) {
            for (const auto& [known, at] : model) ASSERT_EQ(index.Find(known, keyOf), at) << known << " at " << step;
        }
    }
    for (double id = 0; id < 4000; ++id) {
        if (!model.count(id)) {
            EXPECT_EQ(index.Find(id, keyOf), PositionIndex::kNone) << id;
        }
    }
}

}  // namespace
