// The clipboard formats a table source writes, byte for byte, from kva's demo: the staff with their
// reference field DEPT to the departments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipboardKvaSuite.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivtest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// One field as the demo defines it; refersToDepartments decides whether the expected block
// contains a tag 35 item for it.
struct FieldOf {
    int32_t id;
    const char* name;
    const char* caption;
    int32_t type;
    bool refersToDepartments;
};

class ClipboardCopyKvaTest : public ClipboardKvaSuite {
protected:
    // A table block of format 1 as the demo defines the table.
    Bytes Block(double table, const std::vector<FieldOf>& fields) {
        // The table id comes first, then the number of fields, then each field's items. The order
        // is part of the format: for a reference field the referenced table, tag 35, stands before
        // the type, tag 34.
        Bytes out;
        Element(out, 21, Double(table));
        Element(out, 30, Int32(static_cast<int32_t>(fields.size())));
        for (const FieldOf& f : fields) {
            Element(out, 31, Int32(f.id));
            Element(out, 32, Text(Ansi(f.name)));
            Element(out, 33, Text(Ansi(f.caption)));
            if (f.refersToDepartments) Element(out, 35, Double(departments));
            Element(out, 34, Int32(f.type));
        }
        return out;
    }
    Bytes StaffBlock() {
        return Block(staff, {{1, "NAME", "ФИО", 3, false},
                             {2, "DEPT", "Подразделение", 6, true},
                             {3, "HIRED", "Принят", 4, false},
                             {4, "SALARY", "Оклад", 2, false},
                             {5, "GRADE", "Разряд", 1, false},
                             {6, "BONUS", "Премия", 2, false},
                             {7, "STAMP", "Выгрузка", 2, false}});
    }
    Bytes DepartmentsBlock() {
        return Block(departments, {{1, "NAME", "Наименование", 3, false}, {2, "PARENT", "Вышестоящее", 6, true}});
    }
    // Tag 11: loopback, kva's port little-endian, two bytes 0; then our tag 13: kva's server id.
    Bytes ServerItems() {
        Bytes out;
        const uint16_t port = kva_->Port();
        // The port goes low byte first: 8080 is 0x1F90 and is written as 144, 31. The cast to
        // uint8_t cuts off the high byte of the first one.
        Element(out, 11, {127, 0, 0, 1, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), 0, 0});
        kiv::TConnectionInfo info;
        connection_->GetConnectionInfo(info);
        // An empty id would make the comparison below pass without showing that the id is really
        // written.
        EXPECT_FALSE(info.serverId.empty());
        Element(out, 13, Text(info.serverId));
        return out;
    }
    // The record of tag 24 read with the table's metadata: the text of the field.
    std::string RecordText(const Bytes& record, int32_t fieldId) {
        // The record holds no field names of its own; it can be read only with the metadata of its
        // table, so this helper works for staff records.
        kivnet::RowsCache& cache = *Source(kStaffUid).GetRowsCache();
        kivnet::RecordReader reader(record.data(), static_cast<uint32_t>(record.size()), *cache.GetTableMetadata());
        // The reader reports column indexes, not field ids, so the id is translated before the
        // search.
        const int32_t column = Column(cache, fieldId);
        while (reader.Next())
            if (reader.Index() == column) return reader.IsNull() ? "null" : reader.Text().c_str();
        // "absent" means that the record has no such column, "null" that it has one without a
        // value, so a failed check tells the two apart.
        return "absent";
    }
    // The items of a stream: tag and bytes.
    static std::vector<std::pair<uint8_t, Bytes>> Items(const Bytes& stream) {
        adt::MemoryBuffer buffer;
        buffer.Assign(stream.data(), static_cast<uint32_t>(stream.size()));
        adt::TaggedBufferReader reader(buffer);
        std::vector<std::pair<uint8_t, Bytes>> items;
        // The tag is read before Ready is tested, so the loop ends when no further item could be
        // read. A nested item comes back as plain bytes, which can be passed to this method again.
        for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
            adt::MemoryBuffer data;
            reader.ReadMemoryBuffer(tag, data);
            const auto* begin = static_cast<const uint8_t*>(data.Data());
            items.emplace_back(tag, Bytes(begin, begin + data.Size()));
        }
        return items;
    }
    static double IdOf(const Bytes& data) {
        double id = 0;
        // A wrong length gives 0 instead of a read past the end, and 0 is not among the ids the
        // test expects. memcpy is used because the bytes need not be aligned for a double.
        if (data.size() == 8) std::memcpy(&id, data.data(), 8);
        return id;
    }
};

TEST_F(ClipboardCopyKvaTest, TableDescriptionsNameTheServerTheNodeAndEveryReferencedTable) {
    Bytes expected = ServerItems();
    // kva's node record of the table: its first item 4 is the node's name.
    Element(expected, 12, Text(Ansi("Сотрудники")));
    const Bytes staffBlock = StaffBlock(), departmentsBlock = DepartmentsBlock();
    expected.insert(expected.end(), staffBlock.begin(), staffBlock.end());
    expected.insert(expected.end(), departmentsBlock.begin(), departmentsBlock.end());
    // The selected rows 1 and 2 leave no trace in this format: it describes the tables, the copied
    // one first and the one it refers to after it.
    EXPECT_EQ(Copy(*dm, kStaffUid, {1, 2}, kivnet::kClipboardTables), expected);
    // The departments refer to themselves: their block again, as the table they refer to.
    Bytes own = ServerItems();
    Element(own, 12, Text(Ansi("Подразделения")));
    own.insert(own.end(), departmentsBlock.begin(), departmentsBlock.end());
    own.insert(own.end(), departmentsBlock.begin(), departmentsBlock.end());
    EXPECT_EQ(Copy(*dm, kDepartmentsUid, {1}, kivnet::kClipboardTables), own);
}

TEST_F(ClipboardCopyKvaTest, AFailedNodeRequestLeavesTheDescriptionOutWithoutAnError) {
    const Bytes staffBlock = StaffBlock(), departmentsBlock = DepartmentsBlock();
    // Built while the connection still runs, since ServerItems asks it for its info. The only
    // difference from the full description is the absent tag 12 item.
    Bytes expected = ServerItems();
    expected.insert(expected.end(), staffBlock.begin(), staffBlock.end());
    expected.insert(expected.end(), departmentsBlock.begin(), departmentsBlock.end());
    // Both sources hold their metadata: only the node request needs the server, and a request
    // posted on the stopped connection's route fails at once.
    connection_->StopIoThreads();
    kivnet::RequestRouteScope onRoute(connection_->Route());
    EXPECT_EQ(Copy(*dm, kStaffUid, {1}, kivnet::kClipboardTables), expected);
}

TEST_F(ClipboardCopyKvaTest, RowIdsCarryRecordsOnlyForRowsChangedInTheTransaction) {
    Begin(*dm);
    kivnet::DataSource& source = Source(kStaffUid);
    kivnet::RowsCache& cache = *source.GetRowsCache();
    // Row 3 edited, and a new row: the server knows neither as it is now.
    kiv::IError* error = nullptr;
    // Row 3 must be loaded into the cache first, as GetRow below takes it from there.
    ASSERT_TRUE(cache.LoadRecords({3}, 0, {}, &error));
    kivnet::RowRef edited = cache.GetRow(3);
    ASSERT_TRUE(edited);
    // The row is registered as modified before its field is set, here and for the new row below.
    cache.AddModifiedRow(*dm, *edited.Get(), 1, source, 2);
    ASSERT_TRUE(edited->SetString(Column(cache, 1), Ansi("Сидоров").c_str()));
    kivnet::RowRef added = cache.AppendRowWithId(*dm, source, {}, &error, 0);
    ASSERT_EQ(MessageOf(error), "");
    ASSERT_TRUE(added);
    cache.AddModifiedRow(*dm, *added.Get(), 1, source, 2);
    ASSERT_TRUE(added->SetString(Column(cache, 1), Ansi("Новый").c_str()));
    // The cache chooses the new row's id, so the test reads it back instead of assuming a number.
    const double newId = added->Id();

    // Changed and unchanged rows alternate, so the output must decide row by row and keep the list
    // order. Rows 1 and 2 give one tag 22 item each; rows 3 and newId give an id under tag 23 and
    // a record under tag 24. With the table id that makes 1 + 1 + 2 + 2 + 1 = 7 items.
    const auto outer = Items(Copy(*dm, kStaffUid, {1, 3, newId, 2}, kivnet::kClipboardRowIds));
    // The whole output is one tag 2 item whose bytes are a stream themselves, hence the second
    // call of Items. The sizes are asserted because the lines after them index into the lists.
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(outer[0].first, 2);
    const auto items = Items(outer[0].second);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0], (std::pair<uint8_t, Bytes>{21, Double(staff)}));
    EXPECT_EQ(items[1], (std::pair<uint8_t, Bytes>{22, Double(1)}));
    EXPECT_EQ(items[2], (std::pair<uint8_t, Bytes>{23, Double(3)}));
    EXPECT_EQ(items[3].first, 24);
    EXPECT_EQ(RecordText(items[3].second, 1), Ansi("Сидоров"));
    EXPECT_EQ(items[4], (std::pair<uint8_t, Bytes>{23, Double(newId)}));
    EXPECT_EQ(items[5].first, 24);
    EXPECT_EQ(RecordText(items[5].second, 1), Ansi("Новый"));
    EXPECT_EQ(items[6], (std::pair<uint8_t, Bytes>{22, Double(2)}));
}

TEST_F(ClipboardCopyKvaTest, RecordsCarryEveryRowInListOrder) {
    // The ids are deliberately not ascending, so an output sorted by id would fail.
    const std::vector<double> ids = {7, 3, 45};
    const auto outer = Items(Copy(*dm, kStaffUid, ids, kivnet::kClipboardRecords));
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(outer[0].first, 2);
    const auto items = Items(outer[0].second);
    ASSERT_EQ(items.size(), 1 + 2 * ids.size());
    EXPECT_EQ(items[0], (std::pair<uint8_t, Bytes>{21, Double(staff)}));
    // The demo's names: "Иванов N" for multiples of 3, else "Петров N".
    const char* const names[] = {"Петров 7", "Иванов 3", "Иванов 45"};
    for (size_t i = 0; i < ids.size(); ++i) {
        // Row i takes two places after the table id: row 45, with i = 2, has its id at 5 and its
        // record at 6.
        EXPECT_EQ(items[1 + 2 * i], (std::pair<uint8_t, Bytes>{23, Double(ids[i])})) << i;
        EXPECT_EQ(items[2 + 2 * i].first, 24) << i;
        EXPECT_EQ(RecordText(items[2 + 2 * i].second, 1), Ansi(names[i])) << i;
    }
}

TEST_F(ClipboardCopyKvaTest, DependentRowsCarryEveryRowOfEachReferencedTable) {
    const auto items = Items(Copy(*dm, kStaffUid, {1}, kivnet::kClipboardDependentRows));
    // 1 + 2 x 10 items, read directly because this format has no enclosing tag 2. The odd size
    // also keeps items[i + 1] within the list in the loop below.
    ASSERT_EQ(items.size(), 21u) << "the departments' table id and their ten rows";
    EXPECT_EQ(items[0], (std::pair<uint8_t, Bytes>{21, Double(departments)}));
    std::vector<double> ids;
    for (size_t i = 1; i < items.size(); i += 2) {
        EXPECT_EQ(items[i].first, 23);
        EXPECT_EQ(items[i + 1].first, 24);
        EXPECT_FALSE(items[i + 1].second.empty());
        ids.push_back(IdOf(items[i].second));
    }
    // All ten departments come although one staff row is copied: the selection does not narrow the
    // referenced table.
    EXPECT_EQ(ids, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(ClipboardCopyKvaTest, AnUnknownModeWritesNothing) {
    // Not even the server items are written: the output is empty, not a header without rows.
    for (const int32_t mode : {0, 5, -1}) EXPECT_TRUE(Copy(*dm, kStaffUid, {1}, mode).empty()) << mode;
}

}  // namespace
}  // namespace kivtest
