/*
 * Pins the field descriptions used for build-up calculations: the constant result fields looked up
 * by negative id, the lists of ids that form the catalogue and the detail sets, and the field
 * tables with their identifiers. Captions, type codes, sizes and formats are compared literally,
 * because stored data and users depend on them. The order of entries counts throughout, since a
 * result field's position is worked out from its id and the other tables are checked by index.
 */
#include "rtl/intf/tags/Bp_consts.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

namespace kiv {
namespace {

// One expected result field. Identifier and format have no place here because they are the same
// for the whole array and are checked in a loop of their own.
struct ConstFieldCase {
    int32_t id;
    const char* name;
    int32_t type;
    int32_t size;
};

// The result fields are found by id (index - 43); the captions keep their slips, which users see
// in the designer's catalogue and the forms already saved.
TEST(Bp_consts, ResultFieldsByIdKeepCaptionsTypesAndSizes) {
    const ConstFieldCase cases[] = {
        {-43, "Время простоев во вне ремонта общее", 5, 0},
        {-42, "Число простоев во вне ремонта общее", 1, 0},
        {-38, "Число ремонов по видам", 1, 0},
        {-22, "Наименование периода", 3, 100},
        {-19, "Причина", 3, 100},
        {-18, "Вид ремонта", 6, 0},
        {-15, "Период", 4, 8},
        {-14, "Время включения", 3, 20},
        {-13, "Время отключения", 3, 20},
        {-12, "Число часов в работе общее", 5, 0},
        {-9, "Число часов останове(не ремонте) общее", 5, 0},
        {-1, "Число отключений в простой по причинам", 1, 0},
    };
    for (const ConstFieldCase& c : cases) {
        SCOPED_TRACE(c.id);
        const PFieldDescription f = BldupConstField(c.id);
        // A null result must end the test here, as the lines below read through the pointer.
        ASSERT_NE(f, nullptr);
        // The lookup has to return the array element itself and not a copy. Id -15 gives index 28,
        // and the ends -43 and -1 give 0 and 42. Inserting a field in the middle would shift the
        // ids of the fields on one side of it.
        EXPECT_EQ(f, &ABldupConstFields[static_cast<size_t>(c.id + 43)]);
        EXPECT_EQ(f->FName, c.name);
        EXPECT_EQ(f->FType, c.type);
        EXPECT_EQ(f->FSize, c.size);
    }
    // Result fields have no identifier and no format, unlike many entries of the table
    // descriptions below.
    for (const TFieldDescription& f : ABldupConstFields) {
        EXPECT_TRUE(f.FIdentifier.empty()) << f.FName;
        EXPECT_EQ(f.FFormat, 0) << f.FName;
    }
    // 0 and -44 lie just outside the ids -43 to -1 and must give null, not a neighbouring element.
    EXPECT_EQ(BldupConstField(0), nullptr);
    EXPECT_EQ(BldupConstField(-44), nullptr);
}

TEST(Bp_consts, CatalogueAndDetailSetsNameResultFields) {
    // The order is not numeric: -23 follows -9, and -24 stands between -5 and -4. Not every result
    // field is listed either; -22, -19 and -18 exist as fields but are absent here.
    const int32_t catalogue[] = {-15, -14, -13, -12, -11, -10, -9,  -23, -8,  -7,  -6,  -5,  -24, -4,  -3,  -2,  -1,
                                 -39, -38, -37, -36, -35, -34, -31, -29, -26, -33, -32, -30, -28, -27, -25, -43, -42};
    // With both end iterators given, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(std::begin(catalogue), std::end(catalogue), BuidlupFormFieldList.begin(),
                           BuidlupFormFieldList.end()));
    // A set drops repeats, so 34 distinct ids out of 34 entries means that no field is offered
    // twice.
    EXPECT_EQ(std::set<int32_t>(BuidlupFormFieldList.begin(), BuidlupFormFieldList.end()).size(), 34u);
    EXPECT_EQ(std::vector<int32_t>(cfiRepairDetail.begin(), cfiRepairDetail.end()),
              (std::vector<int32_t>{-4, -3, -38, -36}));
    EXPECT_EQ(std::vector<int32_t>(cfiNIRepairDetail.begin(), cfiNIRepairDetail.end()),
              (std::vector<int32_t>{-31, -26}));
    EXPECT_EQ(std::vector<int32_t>(cfiNIDetail.begin(), cfiNIDetail.end()),
              (std::vector<int32_t>{-33, -32, -30, -28, -27, -25}));
}

// The span lets arrays of different lengths share one case type. It only refers to the table,
// which has to outlive the case.
struct DescCase {
    const char* table;
    std::span<const TFieldDescription> fields;
    size_t index;
    const char* name;
    int32_t type;
    const char* ident;
    int32_t size;
    int32_t format;
};

// The build-up tables the wizard creates carry these fields; the identifiers are how the
// calculator finds them again.
TEST(Bp_consts, TableDescriptionsHoldTheirFieldsInOrder) {
    // The cases below reach the last element of each of these five tables, such as index 5 of 6 or
    // 26 of 27, so a field added at the end is noticed only by these sizes.
    EXPECT_EQ(InOutFieldsDesc.size(), 6u);
    EXPECT_EQ(DateDataFieldsDesc.size(), 2u);
    EXPECT_EQ(SrcDataFieldsDesc.size(), 13u);
    EXPECT_EQ(BuildupDataFields.size(), 27u);
    EXPECT_EQ(NotInterruptedDetailFields.size(), 7u);
    // Caption and type do not settle the other values. Type 4 appears with size 0 and with size 8,
    // and the caption Время включения is type 4 with format 404 here but type 3 with size 20 among
    // the result fields.
    const DescCase cases[] = {
        {"InOut", InOutFieldsDesc, 0, "Дата", 4, "EventDate", 0, 401},
        {"InOut", InOutFieldsDesc, 1, "Время", 4, "EventTime", 0, 404},
        {"InOut", InOutFieldsDesc, 5, "Продолжительность события", 5, "EventDuration", 0, 0},
        {"DateData", DateDataFieldsDesc, 1, "Наследовать исходные данные от оборудования", 7, "Inheritance", 0, 0},
        {"SrcData", SrcDataFieldsDesc, 2, "Время в работе", 5, "Bldup", 0, 504},
        {"SrcData", SrcDataFieldsDesc, 9, "Число отключений вне резерва", 1, "OutOfReservStopCount", 0, 0},
        {"SrcData", SrcDataFieldsDesc, 12, "Число аварийных остановов", 1, "FaultCount", 0, 0},
        {"RepairData", RepairDataFieldsDesc, 1, "Время в ремонте", 5, "RepairTime", 0, 504},
        {"StopCauseData", StopCauseDataFieldsDesc, 1, "Время в простое", 5, "StopTime", 0, 504},
        {"BuildupData", BuildupDataFields, 0, "Наименование периода", 3, "", 100, 0},
        {"BuildupData", BuildupDataFields, 2, "Время включения", 4, "", 0, 404},
        {"BuildupData", BuildupDataFields, 14, "Вид ремонта", 6, "Repair", 0, 0},
        {"BuildupData", BuildupDataFields, 15, "Дата окончания ремонта", 4, "", 8, 0},
        {"BuildupData", BuildupDataFields, 26, "Число простоев во вне ремонта общее", 1, "", 0, 0},
        {"RepairDetail", RepairDetaileFields, 3, "Число ремонтов по видам", 1, "", 0, 0},
        {"StopDetail", StopDetaileFields, 2, "Причина", 6, "StopCause", 0, 0},
        {"NIDetail", NotInterruptedDetailFields, 6, "Событие", 6, "Event", 0, 0},
        {"NIRepairDetail", NotInterruptedRepairDetailFields, 3, "Вид ремонта", 6, "Repair", 0, 0},
        {"ReservDetail", ReservDetaileFields, 2, "Событие", 6, "Event", 0, 0},
    };
    for (const DescCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.index));
        // Indexing a span is not range-checked, so a table that became too short has to stop the
        // test before the access.
        ASSERT_LT(c.index, c.fields.size());
        const TFieldDescription& f = c.fields[c.index];
        EXPECT_EQ(f.FName, c.name);
        EXPECT_EQ(f.FType, c.type);
        EXPECT_EQ(f.FIdentifier, c.ident);
        EXPECT_EQ(f.FSize, c.size);
        EXPECT_EQ(f.FFormat, c.format);
    }
}

}  // namespace
}  // namespace kiv
