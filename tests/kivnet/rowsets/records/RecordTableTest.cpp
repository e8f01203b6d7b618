#include "kivnet/rowsets/records/RecordTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using kivnet::RecordTable;

struct Kept {
    std::string bytes;
    int32_t state = 0;
};

// Every id the model holds is found with its bytes and state, and the table holds no other.
void ExpectSame(RecordTable& table, const std::map<double, Kept>& model, const std::vector<double>& ids) {
    ASSERT_EQ(table.Size(), model.size());
    for (const double id : ids) {
        const auto it = model.find(id);
        RecordTable::Entry* e = table.Find(id);
        if (it == model.end()) {
            EXPECT_EQ(e, nullptr) << id;
            continue;
        }
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->rowId, id);
        EXPECT_EQ(e->state, it->second.state) << id;
        EXPECT_TRUE(table.Bytes(*e) == it->second.bytes) << id << ": " << table.Bytes(*e).size() << " bytes";
    }
    for (const RecordTable::Entry& e : table.Entries()) EXPECT_EQ(model.count(e.rowId), 1u) << e.rowId;
}

// Bytes of the size that differ from record to record.
std::string Record(std::mt19937& random, size_t size) {
    std::string s(size, '\0');
    const uint32_t seed = random();
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * (seed | 1));
    return s;
}

// Random inserts, stores, erasures and clears against a plain map, over ids of every kind a table
// has (whole numbers in a run, negative, fractional, huge), records of 0 bytes to above a block,
// many of them replaced, so that probe chains are broken by erasures, the index grows and dead
// bytes are compacted.
TEST(RecordTable, KeepsWhatAPlainMapKeepsThroughEveryChange) {
    std::mt19937 random(149);
    std::vector<double> ids;
    for (int i = 1; i <= 3000; ++i) ids.push_back(i);
    for (int i = 1; i <= 300; ++i) ids.push_back(-i);
    for (int i = 0; i < 300; ++i) ids.push_back(i + 0.5);
    for (int i = 0; i < 100; ++i) ids.push_back(1e15 + i * 1024);
    ids.push_back(0);
    RecordTable table;
    std::map<double, Kept> model;
    for (int step = 0; step < 40000; ++step) {
        const double id = ids[random() % ids.size()];
        const uint32_t op = random() % 100;
        if (op < 45) {
            RecordTable::Entry& e = table.Insert(id);
            Kept& k = model[id];
            const uint32_t sizeKind = random() % 100;
            const size_t size = sizeKind == 0 ? (1u << 20) + 17 : sizeKind < 10 ? 0 : 1 + random() % 120;
            k.bytes = Record(random, size);
            table.Assign(e, k.bytes.data(), static_cast<uint32_t>(k.bytes.size()));
            k.state = e.state = 2;
        } else if (op < 60) {
            RecordTable::Entry& e = table.Insert(id);
            Kept& k = model[id];
            k.state = e.state = 1;
        } else if (op < 90) {
            EXPECT_EQ(table.Erase(id), model.erase(id) == 1) << id;
        } else if (op < 99) {
            RecordTable::Entry* e = table.Find(id);
            EXPECT_EQ(e != nullptr, model.count(id) == 1) << id;
        } else if (step % 7 == 0) {
            table.Clear();
            model.clear();
        }
        if (step % 4000 == 0) ExpectSame(table, model, ids);
    }
    ExpectSame(table, model, ids);
}

TEST(RecordTable, ZeroAndMinusZeroAreOneIdAndAMissingIdIsNotFound) {
    RecordTable table;
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_FALSE(table.Erase(7));
    table.Insert(0).state = 2;
    ASSERT_NE(table.Find(-0.0), nullptr);
    EXPECT_EQ(table.Find(-0.0)->state, 2);
    EXPECT_EQ(&table.Insert(-0.0), table.Find(0));
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.Find(1), nullptr);
}

// Reads that follow the order the records came in, or step back, repeat or skip an id, and reads
// after an erasure moved the last entry: every one finds its own entry, and a missing id none.
TEST(RecordTable, ReadsInAndOutOfTheLoadOrderFindTheirOwnEntry) {
    RecordTable table;
    for (int i = 1; i <= 50; ++i) {
        const std::string bytes = std::to_string(i);
        table.Assign(table.Insert(i), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    table.Erase(20);  // the last entry, 50, takes its position
    const struct {
        const char* name;
        std::vector<double> reads;
    } cases[] = {
        {"in order", {1, 2, 3, 4, 5}},
        {"each twice", {6, 6, 7, 7, 8}},
        {"backwards", {12, 11, 10, 9}},
        {"across the erased one", {18, 19, 20, 21, 50, 20, 49}},
        {"missing ids beside found ones", {30, 0, 31, 51, 32, -32, 33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double id : c.reads) {
            const RecordTable::Entry* e = table.Find(id);
            if (id < 1 || id > 50 || id == 20) {
                EXPECT_EQ(e, nullptr) << id;
                continue;
            }
            ASSERT_NE(e, nullptr) << id;
            EXPECT_EQ(e->rowId, id);
            EXPECT_EQ(table.Bytes(*e), std::to_string(int(id)));
        }
    }
}

// Replaced records leave dead bytes behind; they are given back before they outgrow the live ones.
TEST(RecordTable, ReplacedRecordsDoNotPileUp) {
    struct Case {
        const char* name;
        uint32_t rows;
        uint32_t size;
        int rounds;
    } cases[] = {
        {"small records, many rounds", 20000, 60, 30},
        {"records of 10 KiB", 400, 10240, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordTable table;
        for (int round = 0; round < c.rounds; ++round) {
            for (uint32_t i = 0; i < c.rows; ++i) {
                const std::string bytes(c.size, static_cast<char>('a' + (round + i) % 26));
                table.Assign(table.Insert(i + 1), bytes.data(), c.size);
            }
        }
        const size_t live = size_t{c.rows} * c.size;
        // Live bytes, the arrays and a few blocks at most.
        EXPECT_LT(table.MemoryHeld(), 2 * live + size_t{c.rows} * 48 + (8u << 20));
        for (uint32_t i = 0; i < c.rows; i += 97) {
            const std::string want(c.size, static_cast<char>('a' + (c.rounds - 1 + i) % 26));
            EXPECT_TRUE(table.Bytes(*table.Find(i + 1)) == want) << i;
        }
    }
}

}  // namespace
