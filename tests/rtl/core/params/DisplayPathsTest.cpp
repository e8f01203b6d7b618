/*
 * Checks how a path of (table, field) steps becomes the path of the field to show, and which
 * date-times GetActualPoint() passes on. A field of -1 stands for the row itself and has to be
 * resolved to a real field through the table's metadata. Both path tests run a list of cases
 * against the two tables set up by the fixture, and a path into a table the factory does not know
 * comes back unchanged.
 */
#include "rtl/core/params/DisplayPaths.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../../TableMetadataDouble.h"

namespace kiv {
namespace {

using Pairs = std::vector<std::pair<double, int32_t>>;
Pairs Of(const TTableFieldPath& path) {
    Pairs out;
    for (const TFieldPathItem& i : path) out.emplace_back(i.table_id, i.field_id);
    return out;
}

TEST(ActualPoint, NoneBelowAMillisecondElseTheDateTime) {
    for (double dt : {0.0, -1.0, 1.0, 1.0 / 86400000.0}) {
        SCOPED_TRACE(dt);
        EXPECT_EQ(GetActualPoint(dt), &dt);
    }
    // Date-times count in days and a day has 86400000 milliseconds, so this is half a millisecond.
    double half = 0.5 / 86400000.0;
    EXPECT_EQ(GetActualPoint(half), nullptr);
}

// Table 1: 4 text for parameters, 5 integer, 6 a directory field over table 2 showing its 3.
// Table 2: 1 integer, 3 text, none for parameters.
class DisplayPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* t1 = new test::MetadataDouble;
        t1->id = 1;
        t1->Add(4, "Имя", 3).UseForParams = true;
        t1->Add(5, "Код", 1);
        TFieldDescriptor& dir = t1->Add(6, "Город", 6);
        dir.DirectoryID = 2;
        dir.ReferenceFieldID = 3;
        auto* t2 = new test::MetadataDouble;
        t2->id = 2;
        t2->Add(1, "Код", 1);
        t2->Add(3, "Название", 3);
        factory->tables = {{1, t1}, {2, t2}};
    }
    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
};

struct PathCase {
    const char* what;
    TTableFieldPath path, displayPath, expected;
};

TEST_F(DisplayPathsTest, FullPath) {
    // A display path starting in the last step's table replaces that step; one starting in another
    // table is appended. Field 6 has DirectoryID 2 and ReferenceFieldID 3, so {1, 6} grows to {1,
    // 6}, {2, 3}.
    const std::vector<PathCase> cases = {
        {"empty", {}, {{1, 7}}, {}},
        {"display field of the same table", {{1, 5}}, {{1, 7}}, {{1, 7}}},
        {"display path from the same table", {{1, 5}}, {{1, 5}, {2, 3}}, {{1, 5}, {2, 3}}},
        {"display path of another table", {{1, 5}}, {{3, 2}}, {{1, 5}, {3, 2}}},
        {"a row becomes the first field", {{1, -1}}, {}, {{1, 4}}},
        {"a directory field gets its reference field", {{1, 6}}, {}, {{1, 6}, {2, 3}}},
        {"an unknown table stays", {{9, 1}}, {}, {{9, 1}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Of(GetFullDisplayFieldPath(factory.Get(), c.path, c.displayPath)), Of(c.expected));
    }
}

TEST_F(DisplayPathsTest, SelectPath) {
    // Unlike the full path, the result drops the steps that lead to a row or directory: {1, 6}
    // gives {2, 3} alone. A row takes the field marked UseForParams, 4 in table 1, or else the
    // first field, 1 in table 2. Ordinary fields get the full path.
    const std::vector<PathCase> cases = {
        {"empty", {}, {}, {}},
        {"a row: the parameter field", {{1, -1}}, {}, {{1, 4}}},
        {"a row without a parameter field: the first field", {{1, 6}, {2, -1}}, {}, {{2, 1}}},
        {"a row with a display path", {{1, -1}}, {{2, 3}}, {{2, 3}}},
        {"a directory field: its reference field", {{1, 6}}, {}, {{2, 3}}},
        {"a directory field with a display path: from the directory on", {{1, 6}}, {{2, 1}}, {{2, 1}}},
        {"any other field: the full path", {{1, 5}}, {{2, 3}}, {{1, 5}, {2, 3}}},
        {"a row of an unknown table stays", {{9, -1}}, {}, {{9, -1}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Of(GetSelectDisplayFieldPath(factory.Get(), c.path, c.displayPath)), Of(c.expected));
    }
}

}  // namespace
}  // namespace kiv
