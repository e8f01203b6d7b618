#include "rtl/script/ReflectionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingConsumer.h"
#include "rtl/core/objects/Reflector.h"

namespace kiv {
namespace {

using testing::NewRecorder;
using testing::OtherReferences;
using testing::TConsumerFailure;

ComPtr<IReflectionProvider> MakePoint() { return Reflector("Point", {}); }

const TFieldInfo kTwoFields[] = {
    {fkPropertyField, "WIDTH", "", "Number"},
    {fkMethodField, "grow", "by: Number", "void"},
};

void SharedTail(IReflectionConsumer* consumer) {
    consumer->AddProperty("eof", "Boolean");
    consumer->AddMethod("close", "", "void");
}

// One row of every kind, in an order that mixes them.
const TReflectionEntry kEveryKind[] = {
    PropertyEntry("x", "Number"),
    MethodEntry("moveTo", "x, y: Number", "void"),
    ObjectPropertyEntry("origin", MakePoint),
    BulkFieldsEntry(kTwoFields),
    ObjectMethodEntry("copy", "", MakePoint),
    SharedListingEntry(SharedTail),
    MethodEntry("", "", ""),
};

const std::vector<std::string> kEveryKindCalls = {
    R"(AddProperty "x" "Number")",
    R"(AddMethod "moveTo" "x, y: Number" "void")",
    R"(AddProperty "origin" provider "Point")",
    "AddBulkFields 1\n  property \"WIDTH\" \"\" \"Number\"\n  method \"grow\" \"by: Number\" \"void\"",
    R"(AddMethod "copy" "" provider "Point")",
    R"(AddProperty "eof" "Boolean")",
    R"(AddMethod "close" "" "void")",
    R"(AddMethod "" "" "")",
};

TEST(ReflectionTable, ReportsEveryRowInTableOrderAsItsKindSays) {
    auto consumer = NewRecorder();
    ListReflectionTable(kEveryKind, consumer.Get());
    EXPECT_EQ(consumer->calls, kEveryKindCalls);
    EXPECT_EQ(consumer->scriptTypeAsked, 0);
}

// A provider row makes its provider on every walk and keeps no reference once the row is reported.
TEST(ReflectionTable, MakesProvidersAnewAndKeepsNone) {
    auto first = NewRecorder();
    auto second = NewRecorder();
    ListReflectionTable(kEveryKind, first.Get());
    ListReflectionTable(kEveryKind, second.Get());
    ASSERT_EQ(first->providers.size(), 2u);
    ASSERT_EQ(second->providers.size(), 2u);
    EXPECT_NE(first->providers[0].Get(), first->providers[1].Get());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(first->providers[i].Get(), second->providers[i].Get());
        EXPECT_EQ(OtherReferences(first->providers[i].Get()), 0u);
        EXPECT_EQ(OtherReferences(second->providers[i].Get()), 0u);
    }
}

// The bulk row hands over the table itself: its first entry and the index of its last.
TEST(ReflectionTable, BulkRowPassesTheConstantTable) {
    struct TBulkWatch : testing::TRecordingConsumer {
        const TFieldInfo* first = nullptr;
        void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override {
            first = Fields;
            TRecordingConsumer::AddBulkFields(Fields, lastIndex);
        }
    };
    ComPtr<TBulkWatch> consumer(new TBulkWatch);
    ListReflectionTable(kEveryKind, consumer.Get());
    EXPECT_EQ(consumer->first, &kTwoFields[0]);
}

// A consumer that raises at a row ends the walk there, releases what the walk made, and the failure
// reaches the caller as it was raised.
TEST(ReflectionTable, ConsumerFailureEndsTheWalkAtThatRow) {
    for (int raiseAt = 1; raiseAt <= static_cast<int>(kEveryKindCalls.size()); ++raiseAt) {
        SCOPED_TRACE(raiseAt);
        auto consumer = NewRecorder(raiseAt);
        try {
            ListReflectionTable(kEveryKind, consumer.Get());
            ADD_FAILURE() << "no failure";
        } catch (const TConsumerFailure& failure) {
            EXPECT_EQ(failure.call, raiseAt);
        }
        EXPECT_EQ(consumer->calls,
                  std::vector<std::string>(kEveryKindCalls.begin(), kEveryKindCalls.begin() + raiseAt - 1));
        for (const auto& provider : consumer->providers) EXPECT_EQ(OtherReferences(provider.Get()), 0u);
    }
}

}  // namespace
}  // namespace kiv
