// The "table_metadata" stand-in over kva's demo tables (database 400): the orders (101, 17 fields,
// 6 CURRENCY → the currencies 301 shown by 2 NAME; relation 1 "Позиции заказа" to the order
// lines 107), the currencies, and a table's content given by a storage in front of the session's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "../../agent/TreeClient.h"
#include "../../kiv/KvaSession.h"
#include "../SessionDouble.h"
#include "../core/params/ParamsDoubles.h"
#include "rtl/gui/fields/FieldMultiSelector.h"
#include "rtl/standins/TableMetadata.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Ids are doubles because the table and session calls take node ids in that type.
constexpr double kDatabase = 400, kOrders = 101, kLines = 107, kCurrencies = 301;

// The real session with the contents of some nodes given in front of its own storage.
class ContentsInFront : public test::TStorageSession {
public:
    // Table descriptions go straight to the real session, so names and fields stay kva's own. What
    // a test puts in the storage affects only what is read from a node's content, such as
    // relations and the database.
    bool GetTableMetadata(double id, IDbRowsetMetadata** metadata, IError** error) noexcept override {
        return real->GetTableMetadata(id, metadata, error);
    }
};

class TableMetadataAtKva : public test::KvaSuite {
protected:
    void SetUp() override {
        kernel->session = Login("admin", kva::test::kAdminPassword);
        // A fatal failure here skips the test body, but TearDown still runs, hence its own check
        // for a null session.
        ASSERT_TRUE(kernel->session);
    }
    void TearDown() override {
        if (kernel->session) kernel->session->Close();
    }
    // Asks the factory afresh on each call and gives null for a table that is not known. Tests
    // rely on the fresh request to see whether a change has become visible.
    ComPtr<ITableMetadata> Table(double id) {
        ComPtr<ITableMetadata> metadata;
        factory->GetTableMetadata(metadata.Put(), id);
        return metadata;
    }

    ComPtr<test::KernelOverSession> kernel{new test::KernelOverSession};
    // Must stay declared after kernel: members are initialized in declaration order and this
    // initializer uses the kernel. The factory is made before SetUp logs in, so it has to find the
    // session later, through the kernel.
    ComPtr<ITableFactory> factory = CreateStandInTableFactory(kernel.Get());
};

TEST_F(TableMetadataAtKva, FieldsCarryCaptionsNamesTypesAndDirectories) {
    const ComPtr<ITableMetadata> orders = Table(kOrders);
    ASSERT_TRUE(orders);
    std::string name;
    orders->GetTableName(name);
    EXPECT_EQ(name, "Заказы");
    EXPECT_EQ(orders->GetTableID(), kOrders);
    ASSERT_EQ(orders->GetFieldCount(), 17);
    // A sample of the 17 fields. In the first five rows the id equals the type, so the last row,
    // id 17 with type 10, is the one that would reveal the two being swapped.
    const struct {
        int32_t id;
        const char* caption;
        const char* identifier;
        int32_t type;
        double directory;
        int32_t shown;
    } fields[] = {
        {1, "Номер", "NUM", 1, 0, 0},      {3, "Примечание", "NOTE", 3, 0, 0},
        {4, "Создан", "CREATED", 4, 0, 0}, {6, "Валюта", "CURRENCY", 6, kCurrencies, 2},
        {13, "Текст", "WIDE", 13, 0, 0},   {17, "Автор", "AUTHOR", 10, 0, 0},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.id);
        TFieldDescriptor d;
        ASSERT_TRUE(orders->GetFieldByID(f.id, d));
        EXPECT_EQ(d.ID, f.id);
        EXPECT_EQ(d.Name, f.caption);
        EXPECT_EQ(d.Identifier, f.identifier);
        EXPECT_EQ(d.RawName, f.identifier);
        EXPECT_EQ(d.DataType, f.type);
        EXPECT_EQ(d.DirectoryID, f.directory);
        EXPECT_EQ(d.ReferenceFieldID, f.shown);
    }
    // By index in the table's order; an id the table lacks answers false and leaves the descriptor.
    TFieldDescriptor first, untouched;
    // Indexes start at zero, whereas the field found there has the id 1.
    orders->GetFieldByIndex(0, first);
    EXPECT_EQ(first.Identifier, "NUM");
    // A marker value: if the failed lookup cleared or filled the descriptor, this name would be
    // gone.
    untouched.Name = "как было";
    EXPECT_FALSE(orders->GetFieldByID(99, untouched));
    EXPECT_EQ(untouched.Name, "как было");
    // No multi-lookup kinds: kva has no such field.
    IUnknown* extra = reinterpret_cast<IUnknown*>(1);
    // The pointer starts as a non-null dummy, so finding null afterwards proves the call wrote to
    // it. The dummy must only be overwritten, never released or used.
    orders->GetFieldExtraData(6, &extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_FALSE(Table(987654)) << "an unknown table has no metadata";
}

TEST_F(TableMetadataAtKva, RelationsToAnotherTableAndTheDatabase) {
    const ComPtr<ITableMetadata> orders = Table(kOrders);
    ASSERT_TRUE(orders);
    // Starts with one blank entry, so the call must replace the list rather than append: appending
    // would give 2 entries instead of 1.
    TLinkDescriptorDynArray links{{}};
    orders->GetLinksTo(links, kLines);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].id, 1);
    EXPECT_EQ(links[0].name, "Позиции заказа");
    EXPECT_EQ(links[0].linking_table_id, kLines);
    EXPECT_TRUE(links[0].tags.empty());
    // The same list still holds the relation found above; a table without relations has to empty
    // it.
    orders->GetLinksTo(links, kCurrencies);
    EXPECT_TRUE(links.empty()) << "no relation to the currencies";
    EXPECT_EQ(orders->GetDatabaseID(), kDatabase);
    EXPECT_EQ(Table(kCurrencies)->GetDatabaseID(), kDatabase);
}

// A content of the orders table with two relations to the order lines (the first marked 2001) and
// one to the currencies; relations is replaced by the caller's block when given.
std::vector<uint8_t> OrdersContent(const std::vector<uint8_t>* relations = nullptr) {
    const std::vector<uint8_t> block = WithTaggedWriter([](TTaggedWriter& w) {
        w.PutInt(1, 3);
        w.PutNodeRefIf(3, kLines);
        w.PutString(4, "Строки заказа");
        w.PutInt(20, 2001);
        w.PutInt(1, 4);
        w.PutNodeRefIf(3, kCurrencies);
        w.PutString(4, "Валюта заказа");
        w.PutInt(1, 5);
        w.PutNodeRefIf(3, kLines);
        w.PutString(4, "Прочие строки");
    });
    // The outer content has its own numbering: tag 20 is the database here, not a mark, and the
    // whole relation block is nested as the bytes of tag 202.
    return WithTaggedWriter([&](TTaggedWriter& w) {
        w.PutInt(10, 1);
        w.PutAnsi(11, "NUM");
        w.PutNodeRefIf(20, kDatabase);
        w.PutEmpty(45);
        w.PutBytes(202, relations ? *relations : block);
    });
}

TEST_F(TableMetadataAtKva, MarkedRelationsInStoredOrderAndAMalformedBlockGivesNone) {
    // A second chain is built beside the fixture's: a new kernel over the wrapping session, which
    // passes on to the logged-in one. The tables must come from this kernel's factory, as the
    // fixture's factory never sees the storage double.
    ComPtr<ContentsInFront> session{new ContentsInFront};
    session->real = kernel->session;
    ComPtr<test::ContentsStorageDouble> storage{new test::ContentsStorageDouble};
    session->storage = ComPtr<INodesStorage>(storage.Get());
    ComPtr<test::KernelOverSession> over{new test::KernelOverSession};
    over->session = ComPtr<IKivoraSession>(session.Get());
    const ComPtr<ITableFactory> tables = CreateStandInTableFactory(over.Get());

    // Set before the metadata is asked for, since an object reads the content once and keeps the
    // result.
    storage->contents[kOrders] = OrdersContent();
    ComPtr<ITableMetadata> orders;
    tables->GetTableMetadata(orders.Put(), kOrders);
    ASSERT_TRUE(orders);
    TLinkDescriptorDynArray links;
    orders->GetLinksTo(links, kLines);
    // Of relations 3, 4 and 5, the fourth leads to the currencies and is left out; 3 and 5 remain
    // in the order they were written.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].id, 3);
    EXPECT_EQ(links[0].name, "Строки заказа");
    EXPECT_EQ(links[0].tags, std::vector<int32_t>{2001});
    EXPECT_EQ(links[1].id, 5);
    EXPECT_TRUE(links[1].tags.empty());
    EXPECT_EQ(orders->GetDatabaseID(), kDatabase);
    // Both the links and the database were asked for by now, and a single read served them.
    EXPECT_EQ(storage->reads, 1) << "the content is read once per metadata object";

    // A relation whose related table lacks its node reference: no links, the database stays, and
    // the reader's error is logged once however often the links are asked.
    const std::vector<uint8_t> broken = WithTaggedWriter([](TTaggedWriter& w) {
        w.PutInt(1, 3);
        w.PutEmpty(3);
        w.PutString(4, "Строки заказа");
    });
    storage->contents[kOrders] = OrdersContent(&broken);
    // A new metadata object is needed to see the replaced content, because the earlier one has
    // already done its single read.
    tables->GetTableMetadata(orders.Put(), kOrders);
    ASSERT_TRUE(orders);
    // The list still has two entries from the intact content, so an empty result also shows that a
    // failed read clears it.
    orders->GetLinksTo(links, kLines);
    EXPECT_TRUE(links.empty());
    orders->GetLinksTo(links, kLines);
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(orders->GetDatabaseID(), kDatabase);
    const std::string log = test::TempLog::Read(log_->Dir() + "client.log");
    const std::string said = "Связи таблицы 101 не прочитаны";
    const size_t at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    // Searches again from just past the first hit. If there was no first hit, at + 1 wraps to 0
    // and this search finds nothing either, leaving the failure to the check above.
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "logged once";
    // The fields still come from the session's metadata.
    EXPECT_EQ(orders->GetFieldCount(), 17);
}

TEST_F(TableMetadataAtKva, AFieldAddedToATableShowsOnceTheStorageIsTold) {
    // A separate client creates the table, so the session under test has not seen it before the
    // first Table call.
    kva::test::TreeClient raw(*kva_, "admin");
    const kva::test::Outcome made =
        raw.Call(60012, kDatabase,
                 kva::test::Body({{1, kva::test::D(100)}, {2, kva::test::Ansi("Поля")}, {3, kva::test::U(3)}}));
    ASSERT_EQ(made.kind, kva::test::Outcome::Kind::Data) << made.error;
    // The first item of the reply carries the new table's id.
    const double table = kva::test::As<double>(kva::test::ItemsOf(made.data).at(0).second);
    // More than a check of the starting count: this read makes the session hold the four-field
    // metadata, without which the stale answer expected further down could not occur.
    ASSERT_EQ(Table(table)->GetFieldCount(), 4);

    // Added through this session, as a caller stores a table's metadata: kva tells only the others.
    const int32_t fieldId = 9, type = 3;
    // Goes through the tested session itself. No notice comes back to it, so its held copy stays
    // at 4 fields until it is told.
    ExecuteSyncRequest(kernel->session.Get(), 60013, table, WithTaggedWriter([&](TTaggedWriter& w) {
                           w.PutInt(1, fieldId);
                           w.PutInt(2, type);
                           w.PutAnsi(3, "EXTRA");
                       }));
    EXPECT_EQ(Table(table)->GetFieldCount(), 4) << "the session still holds the table's metadata";

    // The factory object also answers as the metadata storage. TableMetadataStored makes the
    // session's held copy of this table give way, and the next request brings 5 fields.
    const ComPtr<IMetadataStorage> storage = factory.As<IMetadataStorage>();
    ASSERT_TRUE(storage);
    storage->TableMetadataStored(table);
    const ComPtr<ITableMetadata> fresh = Table(table);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetFieldCount(), 5);
    TFieldDescriptor field;
    ASSERT_TRUE(fresh->GetFieldByID(fieldId, field));
    EXPECT_EQ(field.RawName, "EXTRA");
    EXPECT_EQ(field.DataType, type);
}

TEST_F(TableMetadataAtKva, TheFieldPickerIsTheFieldSelectorDialog) {
    testing::App();
    ComPtr<ITableFieldSelectorCh> picker;
    factory->CreateFieldSelector(picker.Put());
    ASSERT_TRUE(picker);
    // The cast from the interface to the concrete dialog gives access to its title and to the
    // ShowModal hook.
    auto* dialog = dynamic_cast<TFormFieldSelectorCh*>(picker.Get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Выбор полей");
    picker->CreateNodes(nullptr, kOrders);
    int shown = 0;
    // Stands in for the modal loop, which would otherwise wait for a user. It answers as if the
    // dialog had been cancelled.
    dialog->ShowModal = [&](TFormFieldSelectorCh&) {
        ++shown;
        return static_cast<int>(QDialog::Rejected);
    };
    TTableFieldPath path{{kOrders, 6}};
    EXPECT_FALSE(picker->DoSelection(path)) << "a cancelled pick";
    // Shows that the false answer came from the cancelled dialog and not from an early return
    // before it was shown.
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// kva's build-up demo (database 400): the events of the equipment "Включения-отключения" (17006)
// and the equipment (17004), whose relation 7 to the events carries the tag 2001.
constexpr double kEquipment = 17004, kEvents = 17006;

// Inherits the login, the factory and Table; only the data the suite is started with differs.
class TableMetadataAtBuildupDemo : public TableMetadataAtKva {
protected:
    // Runs once before the suite's first test, so both tests below work with the same started
    // demo.
    static void SetUpTestSuite() { StartSuite({"--demo-buildup"}); }
};

TEST_F(TableMetadataAtBuildupDemo, TheEventsFieldsWithCaptionsIdentifiersTypesAndDirectories) {
    const ComPtr<ITableMetadata> events = Table(kEvents);
    ASSERT_TRUE(events);
    std::string name;
    events->GetTableName(name);
    EXPECT_EQ(name, "Включения-отключения");
    // Unlike the sample for the orders, this lists every field in the table's order, so row i is
    // compared with index i.
    const struct {
        int32_t id;
        const char* caption;
        const char* identifier;
        int32_t type;
        double directory;
    } fields[] = {
        {601, "Дата", "EventDate", 4, 0},
        {602, "Время", "EventTime", 4, 0},
        {603, "Событие", "Event", 6, 17001},
        {604, "Вид ремонта", "Repair", 6, 17002},
        {605, "Причина останова", "StopCause", 6, 17003},
        {606, "Продолжительность события", "EventDuration", 5, 0},
        {607, "Оборудование", "Item", 2, 0},
        {608, "Элемент расчета", "EventItem", 6, 17004},
    };
    // Must be fatal: the loop runs to GetFieldCount() and indexes this array, so a count above 8
    // would read past its end.
    ASSERT_EQ(events->GetFieldCount(), static_cast<int32_t>(std::size(fields)));
    for (int32_t i = 0; i < events->GetFieldCount(); ++i) {
        SCOPED_TRACE(fields[i].id);
        TFieldDescriptor d;
        events->GetFieldByIndex(i, d);
        EXPECT_EQ(d.ID, fields[i].id);
        EXPECT_EQ(d.Name, fields[i].caption);
        EXPECT_EQ(d.Identifier, fields[i].identifier);
        EXPECT_EQ(d.DataType, fields[i].type);
        EXPECT_EQ(d.DirectoryID, fields[i].directory);
    }
    TFieldDescriptor date;
    ASSERT_TRUE(events->GetFieldByID(601, date));
    // Fields 601 and 602 share type 4, so the format is a separate property, checked here for the
    // first of them.
    EXPECT_EQ(date.Format, 401);
}

TEST_F(TableMetadataAtBuildupDemo, TheEquipmentsRelationToItsEventsIsTagged2001) {
    const ComPtr<ITableMetadata> equipment = Table(kEquipment);
    ASSERT_TRUE(equipment);
    TLinkDescriptorDynArray links;
    // The relation belongs to the equipment and is asked for by the table it leads to; here it is
    // read from kva's own content, with no storage double in between.
    equipment->GetLinksTo(links, kEvents);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].id, 7);
    EXPECT_EQ(links[0].name, "События оборудования");
    EXPECT_EQ(links[0].tags, std::vector<int32_t>{2001});
    EXPECT_EQ(equipment->GetDatabaseID(), kDatabase);
    EXPECT_EQ(Table(kEvents)->GetDatabaseID(), kDatabase);
}

}  // namespace
}  // namespace kiv
