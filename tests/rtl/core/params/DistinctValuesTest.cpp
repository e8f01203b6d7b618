// The distinct values of a parameter's association over doubles of the direct reads and of the
// table metadata: what request is prepared for which association, and how the answer's records are
// placed by their rows and read by their types.
#include "rtl/core/params/DistinctValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../SessionDouble.h"
#include "../../TableMetadataDouble.h"
#include "RowLookupDoubles.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using Pairs = std::vector<std::pair<double, int32_t>>;

// One record of an answer: the row it belongs to (the list's total while it is current) and its
// first column.
struct TRecord {
    // Matched against the key rows of the request: a record of row 99 finds no place when the keys
    // are 10, 20 and 30.
    double row = 0;
    bool null = false;
    double number = 0;
    // The list's type settles which of number, text and wide is read, so a record made for one
    // type leaves the others empty.
    std::string text;  // Windows-1251 bytes
    std::u16string wide;
};
TRecord Num(double row, double number) { return {row, false, number, {}, {}}; }
TRecord NullAt(double row) { return {row, true, 0, {}, {}}; }
TRecord Text(double row, std::string text) { return {row, false, 0, std::move(text), {}}; }
TRecord Wide(double row, std::u16string wide) { return {row, false, 0, {}, std::move(wide)}; }

// An answer held in memory that can be walked once, forwards. There is no way back to the start,
// so a test sets up a new list before each read, even when the records are the same.
class ListDouble : public TImplements<TInterfacedObject, IValueList> {
public:
    ListDouble(int32_t type, std::vector<TRecord> records) : type_(type), records_(std::move(records)) {}
    // The position starts at the largest size_t, so the first call wraps it to 0 and stands on the
    // first record. With no records 0 < 0 is false at once, and Current must not be called.
    bool Next() noexcept override { return ++at_ < records_.size(); }
    int32_t GetFirstColumnType() noexcept override { return type_; }
    bool IsFirstNull() noexcept override { return Current().null; }
    // The cast cuts towards zero, so a record of 7.9 read as an integer gives 7.
    int32_t GetFirstInt() noexcept override { return static_cast<int32_t>(Current().number); }
    void GetFirstDouble(double& value) noexcept override { value = Current().number; }
    void GetFirstString(char* buffer, int32_t size) noexcept override { Copy(Current().text, buffer, size); }
    // The total carries the row id here, which is how a record tells which key row its value
    // belongs to.
    void GetTotal(double& total) noexcept override { total = Current().row; }
    int32_t GetColumnCount() noexcept override { return 1; }
    int32_t GetColumnType(int32_t) noexcept override { return type_; }
    bool IsNull(int32_t) noexcept override { return Current().null; }
    // The readers that take a column index ignore it and serve the single column, so both ways of
    // reading give the same value.
    int32_t GetInt(int32_t) noexcept override { return GetFirstInt(); }
    void GetDouble(int32_t, double& value) noexcept override { GetFirstDouble(value); }
    void GetString(int32_t, char* buffer, int32_t size) noexcept override { GetFirstString(buffer, size); }
    void GetFirstWideString(char16_t* buffer, int32_t size) noexcept override { Copy(Current().wide, buffer, size); }
    void GetWideString(int32_t, char16_t* buffer, int32_t size) noexcept override { GetFirstWideString(buffer, size); }

private:
    // The checked at() throws when a value is read before Next or after the end. The readers are
    // noexcept, so such a read ends the test program instead of passing with a stray value.
    const TRecord& Current() const { return records_.at(at_); }
    // As the server's list does: the text cut at size - 1 and always terminated.
    template <class Char>
    static void Copy(const std::basic_string<Char>& text, Char* buffer, int32_t size) {
        // The size must be at least 1, since one place is kept for the terminator. A text of 6,000
        // characters read into 5,120 places gives 5,119 characters and a zero, which lets a test
        // notice a reader that doesn't ask again with more room.
        std::fill(buffer, buffer + size, Char{});
        std::copy_n(text.data(), std::min<size_t>(text.size(), static_cast<size_t>(size - 1)), buffer);
    }
    int32_t type_;
    std::vector<TRecord> records_;
    // One step before the first record, counted in an unsigned type, where adding 1 gives 0.
    size_t at_ = static_cast<size_t>(-1);
};

// Compared member by member, so a list of expected conditions also fixes their order, their
// operation and the table they are laid on.
struct TCondition {
    double table;
    int32_t field;
    double id;
    int32_t operation;
    bool operator==(const TCondition&) const = default;
};

// Records the conditions on row ids and merely counts the other sorts. A test that finds others at
// 0 knows that the recorded conditions are the whole filter.
class FilterDouble : public TImplements<TInterfacedObject, IDataDirectFilter> {
public:
    void AddCondition(const TDataPathStep*, int32_t, int32_t) noexcept override { others++; }
    void AddIntCondition(const TDataPathStep*, int32_t, int32_t, int32_t) noexcept override { others++; }
    void AddFloatCondition(const TDataPathStep*, int32_t, double, int32_t) noexcept override { others++; }
    void AddIdCondition(const TDataPathStep* path, int32_t steps, double id, int32_t operation) noexcept override {
        // A longer path is counted as foreign as well as recorded, because the record below keeps
        // just the first step and would otherwise look right.
        if (steps != 1) ++others;
        conditions.push_back({path->tableId, path->fieldId, id, operation});
    }
    void AddTextCondition(const TDataPathStep*, int32_t, const char*, int32_t) noexcept override { others++; }
    void AddIdPairCondition(const TDataPathStep*, int32_t, double, double, int32_t) noexcept override { others++; }
    std::vector<TCondition> conditions;
    int others = 0;
};

// The direct reads: what each read was asked, answered by the list set up (or an error).
class DirectDouble : public TImplements<TInterfacedObject, IDataDirect> {
public:
    // Notes its name and none of its arguments. Should this read be chosen by mistake, the list of
    // reads shows it, while path, block and point keep what an earlier call left there.
    void GetDistinctValues(const TDataPathStep*, int32_t, IDataDirectFilter*, const double*, IValueList** list,
                           IError** error) noexcept override {
        Answer("plain", list, error);
    }
    // Each call makes a new filter, and the double holds a reference of its own beside the one
    // handed out. The conditions can therefore still be looked at after the caller has let its
    // filter go.
    void CreateFilter(IDataDirectFilter** out) noexcept override {
        filter = ComPtr<FilterDouble>(new FilterDouble);
        *out = filter.Get();
        (*out)->AddRef();
    }
    void GetDistinctValuesOpt3(const TDataPathStep* path, int32_t steps, IDataDirectFilter* f, const double* point,
                               IValueList** list, IError** error) noexcept override {
        // This read takes no block, so an empty one is noted; otherwise the block of an earlier
        // call would remain and pass for this one's.
        Note(path, steps, {}, f, point);
        Answer("option 3", list, error);
    }
    void GetFieldValues(const TDataFieldPath*, int32_t, IDataDirectFilter*, const double*, IValueList** list,
                        IError** error) noexcept override {
        Answer("fields", list, error);
    }
    void GetFieldValuesOpt3(const TDataFieldPath*, int32_t, IDataDirectFilter*, const double*, IValueList** list,
                            IError** error) noexcept override {
        Answer("fields", list, error);
    }
    void GetDistinctValuesWithBlock(const TDataPathStep* path, int32_t steps, const std::vector<uint8_t>& b,
                                    IDataDirectFilter* f, const double* point, IValueList** list,
                                    IError** error) noexcept override {
        Note(path, steps, b, f, point);
        Answer("with block", list, error);
    }
    // Packing is not a read and leaves reads alone, which is how tests tell a prepared request
    // from one that was run. The arguments are noted even when the call is set to fail.
    void PackDistinctValuesRequest(const TDataPathStep* path, int32_t steps, const std::vector<uint8_t>& b,
                                   IDataDirectFilter* f, const double* point, std::vector<uint8_t>& body,
                                   double* tableId, IError** error) noexcept override {
        Note(path, steps, b, f, point);
        // The body shows the number of steps packed: a path over two tables gives 0x50, 2.
        body = {0x50, static_cast<uint8_t>(steps)};
        // The caller may pass null for the table id; when it doesn't, it gets the fixed 400 that
        // tests look for in dbId.
        if (tableId) *tableId = 400;
        *error = fail ? Error() : nullptr;
    }
    // Keeps the bytes it was given for comparison, but the records come from the list set up
    // beforehand. The bytes may thus be anything, such as 7, 7.
    void LoadValueList(const std::vector<uint8_t>& answer, IValueList** list, IError** error) noexcept override {
        loaded = answer;
        Answer("load", list, error);
    }

    Pairs path;
    std::vector<uint8_t> block;
    // Kept as an address, so tests can require that the very pointer they passed arrives, and not
    // a copy of its value.
    const double* point = nullptr;
    bool ownFilter = false;
    std::vector<uint8_t> loaded;
    std::vector<std::string> reads;
    ComPtr<FilterDouble> filter;
    ComPtr<ListDouble> answer;
    // While set, packing and every read report an error, and the reads give no list. It stays set
    // until a test clears it.
    bool fail = false;

private:
    // The reference added here belongs to the receiver of the out pointer; without it the error
    // would have no owner.
    static IError* Error() {
        IError* e = new test::ErrorDouble;
        e->AddRef();
        return e;
    }
    void Note(const TDataPathStep* p, int32_t steps, const std::vector<uint8_t>& b, IDataDirectFilter* f,
              const double* actual) {
        // Emptied first because one double serves several requests in a test, and steps of an
        // earlier path would otherwise pile up.
        path.clear();
        for (int32_t i = 0; i < steps; ++i) {
            const TDataPathStep step = p[i];  // packed: copied, never bound by reference
            path.push_back({step.tableId, step.fieldId});
        }
        block = b;
        point = actual;
        // Compares identity with the filter of the latest CreateFilter call. A null filter, or one
        // obtained earlier, gives false.
        ownFilter = f == static_cast<IDataDirectFilter*>(filter.Get());
    }
    // Three outcomes: an error without a list, the list with a reference for the caller, or
    // neither. The last one, with answer null, stands for an empty answer and must not be taken
    // for a failure.
    void Answer(const char* read, IValueList** list, IError** error) {
        // Noted before the outcome is chosen, so failing reads appear in the list too.
        reads.push_back(read);
        *list = nullptr;
        *error = nullptr;
        if (fail) {
            *error = Error();
        } else if (answer) {
            *list = answer.Get();
            (*list)->AddRef();
        }
    }
};

// The order of fields is the order in which the kinds are offered, and the first kind that links a
// row decides what is shown.
class KindsDouble : public TImplements<TInterfacedObject, IMultiLookupFieldKindInfo> {
public:
    std::vector<int32_t> fields;
    int32_t GetKindCount() noexcept override { return static_cast<int32_t>(fields.size()); }
    void GetKindFieldID(int32_t index, int32_t& fieldId) noexcept override { fieldId = fields.at(index); }
};

// Table 1: 4 text for parameters, 5 integer, 6 and 9 directory fields over table 2, 8 a
// multi-lookup field whose kinds are 9, then 6. Table 2: 3 text. Table 3: 7 a directory field over
// table 1. The session's lookups: table 1's rows 100-102 with their kinds' links, table 2's rows 1
// and 2.
class DistinctValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* t1 = new test::MetadataDouble;
        // The flag makes this the field that stands in when an association names the row itself
        // with field id -1.
        t1->Add(4, "Имя", 3).UseForParams = true;
        t1->Add(5, "Код", 1);
        TFieldDescriptor& dir = t1->Add(6, "Город", 6);
        dir.DirectoryID = 2;
        dir.ReferenceFieldID = 3;
        // Has the data type of the directory fields but no directory of its own; the rows it
        // points to are found through the kinds given in extra below.
        t1->Add(8, "Связи", 6).Kind = 1;
        TFieldDescriptor& owner = t1->Add(9, "Хозяин", 6);
        owner.DirectoryID = 2;
        owner.ReferenceFieldID = 3;
        // 9 stands before 6 on purpose: the order differs from that of the ids, so a search that
        // went by id would show the wrong row for 101.
        kinds->fields = {9, 6};
        // Table and fixture share one description, so a test can compare pointers and can also
        // take the description away by clearing extra.
        t1->extra[8] = ComPtr<IUnknown>(static_cast<IMultiLookupFieldKindInfo*>(kinds.Get()));
        test::TTableRows& rows1 = session->tables[1];
        rows1.fields = {{6, 6}, {9, 6}};
        // Row 100 links row 1 through field 6. Row 101 links row 1 through 6 and row 2 through 9,
        // and with 9 tried first it must show row 2. Row 102 links nothing.
        rows1.rows = {{100, {{6, QVariant(1)}}}, {101, {{6, QVariant(1)}, {9, QVariant(2)}}}, {102, {}}};
        test::TTableRows& rows2 = session->tables[2];
        rows2.fields = {{3, 3}};
        rows2.rows = {{1, {{3, QVariant(QString::fromUtf8("Москва"))}}},
                      {2, {{3, QVariant(QString::fromUtf8("Казань"))}}}};
        auto* t2 = new test::MetadataDouble;
        t2->Add(3, "Название", 3);
        auto* t3 = new test::MetadataDouble;
        t3->Add(7, "Владелец", 6).DirectoryID = 1;
        factory->tables = {{1, t1}, {2, t2}, {3, t3}};
    }
    // Puts in a new list standing before its first record. It has to be repeated before each read,
    // since a list that has been walked through yields nothing more.
    void Answer(int32_t type, std::vector<TRecord> records) {
        direct->answer = ComPtr<ListDouble>(new ListDouble(type, std::move(records)));
    }
    // The values of keys read back from a prepared request for association.
    QVariant Read(const TTableFieldPath& association, std::vector<double> keys) {
        // Runs both halves of a deferred read: the request is prepared, then the answer is put in
        // its place and turned into values. The fixture's session is passed to both, so directory
        // rows can be looked up.
        TParamDistinctValues values;
        values.KeyRowID = std::move(keys);
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and can't be used
        // in a function that returns one.
        EXPECT_TRUE(FillParamsForGetDistinctValues(session.Get(), factory.Get(), direct.Get(), values, nullptr,
                                                   association, {}));
        // The member data holds the packed request first and the answer later. Overwriting it
        // shows that the second half loads what is there now.
        values.data = {7, 7};
        QVariant result = GetDistinctParamsValues(session.Get(), factory.Get(), direct.Get(), values);
        EXPECT_EQ(direct->loaded, (std::vector<uint8_t>{7, 7})) << "the answer put into data is read";
        return result;
    }

    ComPtr<test::FactoryDouble> factory{new test::FactoryDouble};
    ComPtr<DirectDouble> direct{new DirectDouble};
    test::MetadataDouble* t1() { return factory->tables.at(1); }
    ComPtr<KindsDouble> kinds{new KindsDouble};
    ComPtr<test::LookupSessionDouble> session{new test::LookupSessionDouble};
};

// The key rows lie in the first table of the association, and the descriptor is that of its last
// field. With filter data the path shrinks to one item: field 6 refers to directory 2, so the path
// is {2, -1} with keys in table 2; field 5 has no directory, so its own item {1, 5} is kept.
TEST_F(DistinctValuesTest, TheRequestFollowsTheAssociationOrTheDirectoryOfTheFilteredField) {
    const std::vector<uint8_t> block = {1, 2, 3};
    const struct {
        const char* name;
        TTableFieldPath association;
        std::vector<uint8_t> filterData;
        Pairs lock;
        int32_t field;    // the descriptor read
        double keyTable;  // where the key rows are
    } cases[] = {
        {"a field", {{1, 5}}, {}, {{1, 5}}, 5, 1},
        {"the row: the parameter field", {{1, -1}}, {}, {{1, 4}}, 4, 1},
        {"two tables: keys of the first", {{3, 7}, {1, 6}}, {}, {{3, 7}, {1, 6}}, 6, 3},
        {"filtered directory field: its rows", {{1, 6}}, block, {{2, -1}}, 6, 2},
        {"filtered other field: the last item", {{3, 7}, {1, 5}}, block, {{1, 5}}, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TParamDistinctValues values;
        values.KeyRowID = {10, 20};
        double point = 45000;
        // No session is passed, which shows that fields other than multi-lookup ones can be
        // prepared without it.
        ASSERT_TRUE(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), values, &point, c.association,
                                                   c.filterData));
        Pairs lock;
        for (const TFieldPathItem& i : values.lockAssociation) lock.emplace_back(i.table_id, i.field_id);
        EXPECT_EQ(lock, c.lock);
        EXPECT_EQ(values.descriptor.ID, c.field);
        EXPECT_EQ(direct->path, c.lock) << "the request's path";
        EXPECT_EQ(direct->block, c.filterData);
        EXPECT_EQ(direct->point, &point);
        EXPECT_TRUE(direct->ownFilter);
        // Each key gives one condition on the row itself (field -1), in the order of the keys: 10
        // and 20 over tables {3, 7}, {1, 6} become two conditions on table 3.
        EXPECT_EQ(direct->filter->conditions,
                  (std::vector<TCondition>{{c.keyTable, -1, 10, 0}, {c.keyTable, -1, 20, 0}}));
        EXPECT_EQ(direct->filter->others, 0);
        EXPECT_EQ(values.data, (std::vector<uint8_t>{0x50, static_cast<uint8_t>(c.lock.size())}));
        EXPECT_EQ(values.dbId, 400);
        // The metadata stays that of the association's last table even where the request goes to
        // the directory: in the filtered case the keys are in table 2 and the metadata is table
        // 1's.
        EXPECT_EQ(values.metadata.Get(), factory->tables.at(c.association.back().table_id));
    }
}

// Separates two results: false when there is nothing to ask, and an exception when something that
// should have worked failed. The order matters, since fail stays set from the middle of the test
// on.
TEST_F(DistinctValuesTest, NothingIsPreparedWithoutAnAssociationOrItsFieldAndFailuresRaise) {
    TParamDistinctValues values;
    values.KeyRowID = {10};
    EXPECT_FALSE(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), values, nullptr, {}, {}));
    // Table 1 has metadata but no field 99, so the search for the descriptor is what stops the
    // request.
    EXPECT_FALSE(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), values, nullptr, {{1, 99}}, {}));
    EXPECT_FALSE(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), values, nullptr, {{9, 1}}, {}))
        << "a table without metadata";
    EXPECT_TRUE(direct->path.empty()) << "nothing packed";
    // Without an association the value is unassigned; with one whose field is unknown it is Null.
    // Neither case reaches the direct reads, as the empty list of reads below shows.
    EXPECT_EQ(GetPrimeKeyValue(nullptr, factory.Get(), direct.Get(), nullptr, {}, {}, {10}), QVariant());
    EXPECT_TRUE(VarIsNull(GetPrimeKeyValue(nullptr, factory.Get(), direct.Get(), nullptr, {{1, 99}}, {}, {10})));
    EXPECT_TRUE(direct->reads.empty());

    EXPECT_THROW(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), values, nullptr, {{1, 8}}, {}),
                 Exception)
        << "a multi-lookup field without a session for its rows";
    // From here the double fails, so the same association {1, 5} that prepares well elsewhere
    // raises the error that packing reports.
    direct->fail = true;
    EXPECT_THROW(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), values, nullptr, {{1, 5}}, {}),
                 EInterfaceError);
    // The content is of no account, as the double fails the load whatever it is given.
    values.data = {1};
    EXPECT_THROW(GetDistinctParamsValues(nullptr, factory.Get(), direct.Get(), values), EInterfaceError);
    EXPECT_THROW(GetPrimeKeyValue(nullptr, factory.Get(), direct.Get(), nullptr, {{1, 5}}, {}, {10}), EInterfaceError);
}

TEST_F(DistinctValuesTest, ValuesArePlacedByTheirRowsAndMissingRowsStayUnassigned) {
    // The records come in another order than the keys, and row 99 was not asked for. Row 30 goes
    // to the third place and row 10 to the first; row 20 has no record, so its place stays
    // unassigned.
    Answer(1, {Num(99, 1), Num(30, 3), Num(10, 1)});
    const QVariant three = Read({{1, 5}}, {10, 20, 30});
    ASSERT_EQ(VarKind(three), TVarKind::Array);
    EXPECT_EQ(three.toList(), (QVariantList{QVariant(1), QVariant(), QVariant(3)}));

    // Two records of row 20: the first one read, 2, is kept and the later 5 is passed over.
    Answer(1, {Num(99, 1), Num(20, 2), Num(20, 5)});
    EXPECT_EQ(Read({{1, 5}}, {20}), QVariant(2)) << "one key row: its first value itself";
    Answer(1, {Num(99, 1)});
    EXPECT_EQ(Read({{1, 5}}, {20}), QVariant()) << "no record of the row";
    direct->answer = nullptr;
    EXPECT_EQ(Read({{1, 5}}, {10, 20}).toList(), (QVariantList{QVariant(), QVariant()})) << "an empty answer";
}

TEST_F(DistinctValuesTest, EachTypeGivesItsKindOfValueAndTextsAreReadWhole) {
    const std::string longText(6000, '\xE0');  // 6,000 × "а", beyond the old 5,120-character buffer
    const struct {
        int32_t type;
        TRecord record;
        QVariant expected;
    } cases[] = {
        {1, Num(10, 7.9), QVariant(7)},
        {7, Num(10, 1), QVariant(1)},
        {2, Num(10, 2.5), QVariant(2.5)},
        {5, Num(10, 0.25), QVariant(0.25)},
        {10, Num(10, 12), QVariant(12.0)},
        {4, Num(10, 45000.5), VarFromDateTime(45000.5)},
        {3, Text(10, "\xCC\xEE\xF1\xEA\xE2\xE0"), QVariant(QString::fromUtf8("Москва"))},
        {12, Text(10, longText), QVariant(QString::fromUtf8(AnsiToString(longText).c_str()))},
        {13, Wide(10, u"Ελλάδα"), QVariant(QString::fromUtf8("Ελλάδα"))},
        {3, NullAt(10), VarNull()},
        {6, Num(10, 77), QVariant(77.0)},  // the row id of a field that is no directory field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Answer(c.type, {c.record});
        // The association is the integer field 5 in every case, so the kind of the result can come
        // only from the column type of the answer.
        const QVariant value = Read({{1, 5}}, {10});
        // Compared apart from the value, because QVariant's equality converts between number types
        // and would accept 7 for 7.0.
        EXPECT_EQ(VarKind(value), VarKind(c.expected));
        // For a Null the kind has said everything, so values are compared for the others alone.
        if (!VarIsNull(c.expected)) {
            EXPECT_EQ(value, c.expected);
        }
    }
    Answer(12, {Text(10, longText)});
    EXPECT_EQ(Read({{1, 4}}, {10}).toString().size(), 6000) << "no cut at 5,120 characters";
}

TEST_F(DistinctValuesTest, PrimeKeysRunTheReadAtOnceAndADirectoryRowIsAFailedFetch) {
    Answer(1, {Num(10, 4), Num(30, 6)});
    double point = 45000;
    // Row 20 has no record in the answer, so the middle place stays unassigned between 4 and 6.
    const QVariant values = GetPrimeKeyValue(nullptr, factory.Get(), direct.Get(), &point, {{1, 5}}, {}, {10, 20, 30});
    EXPECT_EQ(values.toList(), (QVariantList{QVariant(4), QVariant(), QVariant(6)}));
    // Exactly one read and no load: the value is fetched directly and nothing is packed for later.
    // Without filter data the read without a block is chosen.
    EXPECT_EQ(direct->reads, (std::vector<std::string>{"option 3"}));
    EXPECT_EQ(direct->point, &point);
    EXPECT_EQ(direct->filter->conditions, (std::vector<TCondition>{{1, -1, 10, 0}, {1, -1, 20, 0}, {1, -1, 30, 0}}));

    Answer(3, {Text(10, "x")});
    const std::vector<uint8_t> block = {9};
    EXPECT_EQ(GetPrimeKeyValue(nullptr, factory.Get(), direct.Get(), nullptr, {{1, 4}}, block, {10}),
              QVariant(QString("x")));
    EXPECT_EQ(direct->reads.back(), "with block");
    EXPECT_EQ(direct->block, block);

    // A row id of the directory the last field refers to shows that row's reference field: a
    // failed fetch is Null when the answer is read later and raises when it is read at once.
    Answer(6, {Num(20, 2), Num(10, 1), Num(30, 404)});
    // Row 10's record holds directory row 1 and row 20's holds row 2, so the names appear in key
    // order. Row 30 has a record whose directory row 404 doesn't exist: that is Null, unlike the
    // unassigned place of a row without a record.
    EXPECT_EQ(Read({{1, 6}}, {10, 20, 30}).toList(),
              (QVariantList{QVariant(QString::fromUtf8("Москва")), QVariant(QString::fromUtf8("Казань")), VarNull()}));
    EXPECT_EQ(session->made, 1) << "one lookup of the directory serves every record of the read";
    Answer(6, {Num(10, 2)});
    EXPECT_EQ(GetPrimeKeyValue(session.Get(), factory.Get(), direct.Get(), nullptr, {{1, 6}}, {}, {10}),
              QVariant(QString::fromUtf8("Казань")));
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "a failing lookup" : "a missing row");
        session->fail = fail;
        // The failing pass uses row 1, which exists, so that the failure can come from the lookup
        // alone; the other pass uses row 404, which table 2 lacks.
        Answer(6, {Num(10, fail ? 1 : 404)});
        EXPECT_TRUE(VarIsNull(Read({{1, 6}}, {10})));
        // The read before has used up the list, so the same record is set up again for the direct
        // read.
        Answer(6, {Num(10, fail ? 1 : 404)});
        EXPECT_THROW(GetPrimeKeyValue(session.Get(), factory.Get(), direct.Get(), nullptr, {{1, 6}}, {}, {10}),
                     EInterfaceError);
    }
    Answer(6, {Num(10, 3)});
    // Done by hand because the fixture's helper passes its own session, and this case needs both
    // halves to run without one.
    TParamDistinctValues alone;
    alone.KeyRowID = {10};
    ASSERT_TRUE(FillParamsForGetDistinctValues(nullptr, factory.Get(), direct.Get(), alone, nullptr, {{1, 6}}, {}));
    EXPECT_TRUE(VarIsNull(GetDistinctParamsValues(nullptr, factory.Get(), direct.Get(), alone))) << "without a session";
    Answer(6, {Num(10, 3)});
    EXPECT_THROW(GetPrimeKeyValue(nullptr, factory.Get(), direct.Get(), nullptr, {{1, 6}}, {}, {10}), Exception);
}

TEST_F(DistinctValuesTest, AMultiLookupFieldShowsTheDirectoryRowOfTheFirstKindThatLinksOne) {
    TParamDistinctValues values;
    values.KeyRowID = {10, 20, 30, 40};
    // The session is needed already while preparing, since the lookup for the rows of the field's
    // table is made here and kept in the values.
    ASSERT_TRUE(
        FillParamsForGetDistinctValues(session.Get(), factory.Get(), direct.Get(), values, nullptr, {{1, 8}}, {}));
    EXPECT_EQ(direct->path, (Pairs{{1, -1}})) << "the rows of the field's table";
    EXPECT_EQ(values.multiLookupFieldKindInfo.Get(), static_cast<IMultiLookupFieldKindInfo*>(kinds.Get()));
    EXPECT_TRUE(values.multiTableRowLookup);
    EXPECT_EQ(direct->filter->conditions,
              (std::vector<TCondition>{{1, -1, 10, 0}, {1, -1, 20, 0}, {1, -1, 30, 0}, {1, -1, 40, 0}}));
    // 100 links only through kind 6, 101 through both (9 comes first), 102 through none, 404 is
    // no row.
    Answer(6, {Num(10, 100), Num(20, 101), Num(30, 102), Num(40, 404)});
    values.data = {7};
    const QVariantList shown = GetDistinctParamsValues(session.Get(), factory.Get(), direct.Get(), values).toList();
    // Stops the test if the size is wrong, as the items are indexed below.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QVariant(QString::fromUtf8("Москва")));
    EXPECT_EQ(shown[1], QVariant(QString::fromUtf8("Казань")));
    EXPECT_TRUE(VarIsNull(shown[2]));
    EXPECT_TRUE(VarIsNull(shown[3]));

    Answer(6, {Num(20, 101)});
    EXPECT_EQ(GetPrimeKeyValue(session.Get(), factory.Get(), direct.Get(), nullptr, {{1, 8}}, {}, {20}),
              QVariant(QString::fromUtf8("Казань")))
        << "one key row: the value itself";
    // With the kinds gone nothing leads from row 101 to a directory row. This isn't an error: the
    // row id itself is returned, as a double.
    t1()->extra.clear();
    Answer(6, {Num(20, 101)});
    EXPECT_EQ(GetPrimeKeyValue(session.Get(), factory.Get(), direct.Get(), nullptr, {{1, 8}}, {}, {20}),
              QVariant(101.0))
        << "without a kind description: the row id";
}

}  // namespace
}  // namespace kiv
