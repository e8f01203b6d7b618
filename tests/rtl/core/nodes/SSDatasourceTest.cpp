/*
 * Tests paths of field ids that start at a data source and go on through the tables its fields
 * refer to. One function tells whether a path is valid, the other describes its last field and the
 * way to it. The first step is looked up in the data source double, later ones in table
 * descriptions obtained from the factory, which is found through the global kernel set by the
 * fixture.
 */
#include "rtl/core/nodes/SSDatasource.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "../../KernelDouble.h"
#include "../../TableMetadataDouble.h"
#include "rtl/core/nodes/core_consts.h"

namespace kiv {
namespace {

class DatasourceDouble : public TImplements<TInterfacedObject, ISSDatasource> {
public:
    std::string caption = "Заказы";
    std::map<int32_t, TSSFieldInfo> fields;
    int32_t GetID() noexcept override { return 1; }
    QObject* GetComponent() noexcept override { return nullptr; }
    void GetInfo(TSSDatasourceInfo& info) noexcept override {
        info = {};
        info.caption = caption;
    }
    bool GetFieldInfo(int32_t fieldId, TSSFieldInfo& info) noexcept override {
        auto it = fields.find(fieldId);
        if (it == fields.end()) return false;
        info = it->second;
        return true;
    }
    void Add(int32_t id, const char* fieldCaption, int32_t dataType, double table, double refTable, int32_t format) {
        TSSFieldInfo& f = fields[id];
        f.id = id;
        f.caption = fieldCaption;
        f.dataType = dataType;
        f.table_id = table;
        f.refTable = refTable;
        f.format = format;
    }
};

// Orders 400 reach clients 500, whose town field reaches towns 600.
class FieldPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Type 6 fields lead to another table: this one to 500, whose field 10 leads to 600. The
        // longest valid path is therefore 1, 10, 20.
        source->Add(1, "Клиент", 6, 400, 500, 0);
        source->Add(2, "Сумма", 2, 400, 0, 3);
        source->Add(3, "Итог", 1, -1, 0, 7);
        // The table gives field 2 the format 11, while the data source says 3, so the test can
        // tell which of them is used.
        Table(400, "Заказы (таблица)")->Add(2, "Сумма", 2).Format = 11;
        test::MetadataDouble* clients = Table(500, "Клиенты");
        clients->Add(10, "Город", 6).DirectoryID = 600;
        clients->Add(11, "Имя", 3).Format = 4;
        Table(600, "Города")->Add(20, "Название", 3).Format = 5;
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
        QuorvelKernel = kernel;
    }
    void TearDown() override { QuorvelKernel = nullptr; }
    test::MetadataDouble* Table(double id, const char* name) {
        auto* table = new test::MetadataDouble;
        table->id = id;
        table->name = name;
        factory->tables[id] = table;
        return table;
    }
    std::string Info(std::vector<int32_t> path) {
        TSSFieldPathInfo info;
        // A leftover caption that the call has to replace, even for an empty path.
        info.caption = "прежнее";
        SSDatasource::GetFieldPathInfo(source.Get(), path, info);
        std::ostringstream out;
        out << info.dataType << " | " << info.caption << " | " << info.fullCaption << " | " << info.format << " | "
            << info.imageIndex << " | " << info.editTableId << " | " << info.baseImageIndex;
        return out.str();
    }

    ComPtr<DatasourceDouble> source{new DatasourceDouble};
    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
};

TEST_F(FieldPathTest, APathIsValidWhileEachStepNamesAFieldOfTheTableItReaches) {
    // A step fails for an unknown id or when the field before it refers to no table: 2, 5 and 1,
    // 11, 20 try to go on from plain fields.
    const std::pair<std::vector<int32_t>, bool> cases[] = {
        {{}, true},          {{1}, true},      {{99}, false},        {{2, 5}, false},      {{1, 11}, true},
        {{1, 10, 20}, true}, {{1, 12}, false}, {{1, 11, 20}, false}, {{1, 10, 99}, false},
    };
    for (const auto& [path, valid] : cases)
        EXPECT_EQ(SSDatasource::IsFieldPathValid(source.Get(), path), valid) << path.size();
    // Without the table factory a single step is still checked by the data source alone, but the
    // second step has no table to look in.
    kernel->components.clear();
    EXPECT_FALSE(SSDatasource::IsFieldPathValid(source.Get(), std::vector<int32_t>{1, 11}));
    EXPECT_TRUE(SSDatasource::IsFieldPathValid(source.Get(), std::vector<int32_t>{1}));
}

TEST_F(FieldPathTest, TheInfoNamesTheLastFieldAndTheWayToIt) {
    const int reference = getFieldTypeToImage(6), text = getFieldTypeToImage(3), number = getFieldTypeToImage(2);
    const auto row = [](int type, const std::string& caption, const std::string& full, int format, int image,
                        double edit, int base) {
        std::ostringstream out;
        out << type << " | " << caption << " | " << full << " | " << format << " | " << image << " | " << edit << " | "
            << base;
        return out.str();
    };
    EXPECT_EQ(Info({}), row(0, "", "", 0, 0, 0, 0));
    EXPECT_EQ(Info({99}), row(0, "??? / Заказы", "??? / Заказы", 0, 0, 0, 0));
    // One field takes its format from its table's own description, unless it has no table.
    EXPECT_EQ(Info({2}), row(2, "Сумма", "Сумма / Заказы", 11, number, 0, number));
    EXPECT_EQ(Info({3}), row(1, "Итог", "Итог / Заказы", 7, getFieldTypeToImage(1), 0, getFieldTypeToImage(1)));
    // The full caption runs from the last field back to the source and leaves out the first step,
    // Клиент.
    EXPECT_EQ(Info({1, 10, 20}), row(3, "Название", "Название / Город / Заказы", 5, text, 600, reference));
    // The broken second step clears type and format, but the base image of the valid field 1
    // stays. The full caption has just the source, whereas an unknown first field shows its
    // question marks there too.
    EXPECT_EQ(Info({1, 12}), row(0, "???", "Заказы", 0, 0, 0, reference));
    // With no source caption, the way ends with the name of table 500, where the last field was
    // found.
    source->caption.clear();
    EXPECT_EQ(Info({1, 11}), row(3, "Имя", "Имя / Клиенты", 4, text, 0, reference));
}

}  // namespace
}  // namespace kiv
