// The table writer over kva's demo orders, a table with a field of every kind: the metadata read
// from the table's node, the setters of each kind, and the records handed to a datamodel under
// the table's database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/direct/TableWriter.h"
#include "kivnet/requests/UniqueIdSource.h"

namespace kivtest {
namespace {

using kivnet::DirectModification;
using kivnet::TableWriter;

constexpr double kDatabase = 400, kOrders = 101;

// The session's generator needs a session's id blocks; the records only need unique ids.
double NextId() {
    // Static, so the ids go on from 3000001 through the whole process and never repeat between
    // tests.
    static double next = 3000000;
    return next += 1;
}

class TableWriterAtKva : public LiveKvaSuiteTest {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        // Set before connecting, so that whatever is cached under this variable goes to the
        // scratch folder and not to the user's own cache.
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        kivnet::SetUniqueIdSource(&NextId);
        writer_ = new TableWriter(connection_->Route(), kOrders);
    }
    void TearDown() override {
        // The writer was made on the connection's route, so it is released before the base class
        // takes its fixture down.
        writer_->Release();
        kivnet::SetUniqueIdSource(nullptr);
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // The setters take a column index, while the test names fields by their ids.
    int32_t Column(int32_t fieldId) { return writer_->IndexOfField(fieldId); }

    kiv::test::ScratchFolder cache_;
    TableWriter* writer_ = nullptr;
};

TEST_F(TableWriterAtKva, TheOrdersTakeAValueOfEveryKindAndGoToADatamodelUnderTheirDatabase) {
    kiv::IDbRowsetMetadata* metadata = nullptr;
    writer_->GetMetadata(&metadata);
    ASSERT_NE(metadata, nullptr) << log->All();
    EXPECT_EQ(metadata->GetFieldCount(), 17);
    // GetMetadata hands over a reference that the caller has to release.
    metadata->Release();
    // Row id 0 leaves the choice to the writer, so the current id must come out positive.
    writer_->AppendRow(0);
    const double id = writer_->CurrentRowId();
    EXPECT_GT(id, 0);
    struct Case {
        const char* what;
        bool set;
    };
    // The setters run while this array is built, and a braced list is evaluated in order. The
    // record's values therefore follow the list: values[0] is NUM and values[2] is NOTE.
    const Case cases[] = {
        {"NUM", writer_->SetString(Column(1), "77")},
        {"AMOUNT", writer_->SetDouble(Column(2), 125.5)},
        {"NOTE", writer_->SetWideString(Column(3), u"Срочный заказ")},
        {"CREATED", writer_->SetDateTime(Column(4), 46000.5)},
        {"DURATION", writer_->SetInt(Column(5), 3)},
        {"CURRENCY", writer_->SetDouble(Column(6), 2)},
        {"PAID", writer_->SetInt(Column(7), 1)},
        {"SCAN", writer_->SetBlobBytes(Column(8), {1, 2, 3})},
        {"FOLDER", writer_->SetNull(Column(10))},
        {"BIG", writer_->SetString(Column(12), "123456789012345678901234567890")},
        {"WIDE", writer_->SetWideString(Column(13), u"Широкий текст")},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.set) << c.what;
    // A refused setter must leave the record as it was: the count checked below is still the
    // eleven accepted values, with FOLDER's null among them.
    EXPECT_FALSE(writer_->SetInt(Column(11), 1)) << "a variant takes nothing";
    EXPECT_FALSE(writer_->SetBlobBytes(Column(14), {1})) << "nor a geometry";
    EXPECT_FALSE(writer_->SetString(Column(6), "2")) << "a reference takes no text";
    // Taken before EditRow, while the append is still the last record. The pointer isn't used
    // after the records are handed on.
    const auto* append = static_cast<const DirectModification*>(writer_->Records().Last());
    ASSERT_EQ(append->values.size(), std::size(cases));
    // The text "77" was converted to the column's integer type when it was set.
    EXPECT_EQ(append->values[0].int_value, 77);
    EXPECT_EQ(append->values[2].data,
              (std::vector<uint8_t>{0xD1, 0xF0, 0xEE, 0xF7, 0xED, 0xFB, 0xE9, 0x20, 0xE7, 0xE0, 0xEA, 0xE0, 0xE7}))
        << "Windows-1251";
    // Edit and delete each start a record of their own, which with the append makes the three
    // counted in the datamodel.
    writer_->EditRow(5);
    EXPECT_TRUE(writer_->SetDouble(Column(2), 10));
    writer_->DeleteRow(6);

    auto* datamodel = new kivnet::Datamodel(0, nullptr, "writer", nullptr, 0, nullptr, nullptr);
    // Hands the records over instead of copying them: the writer is empty afterwards and the
    // datamodel's list holds all three.
    writer_->NotifyDatamodel(datamodel);
    EXPECT_TRUE(writer_->Records().Empty());
    const kivnet::ModificationList& list = datamodel->Modifications();
    ASSERT_EQ(list.Count(), 3u);
    for (const auto& m : list.Records()) {
        const auto& direct = static_cast<const DirectModification&>(*m);
        // The test gave the writer only the table's id, so the database id has to be filled in by
        // the writer or on the way to the datamodel.
        EXPECT_EQ(direct.database_id, kDatabase);
        EXPECT_EQ(direct.agent_session, -1);
        EXPECT_EQ(direct.table_id, kOrders);
    }
    // The order of the calls is kept, with the append first under its generated id and the delete
    // last.
    EXPECT_EQ(list.At(0)->row_id, id);
    EXPECT_EQ(list.At(2)->kind, kivnet::kDirectDeleteModification);
    datamodel->Release();
}

}  // namespace
}  // namespace kivtest
