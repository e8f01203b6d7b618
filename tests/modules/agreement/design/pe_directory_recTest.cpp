/*
 * Checks the property editor that shows a directory record as text and lets the user choose
 * another one. The fixture fills a kernel double with a table factory, lookup session, format
 * manager and value chooser, and inspects an object whose properties lead to one record double.
 * For its text the editor has to go from the record's field path through the table metadata to the
 * referenced directory's shown field, look the row up and format the value. A click on the edit
 * button takes the path the other way: the chooser's answer ends in SetRecordID and a modification
 * count on the designer.
 */
#include "modules/agreement/design/pe_directory_rec.h"

#include <gtest/gtest.h>

#include <QObject>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TableMetadataDouble.h"
#include "../../../rtl/core/params/RowLookupDoubles.h"
#include "../../../support/PropertyEditorDoubles.h"

namespace agreement {
namespace {

using kiv::ComPtr;

// A record of a directory: its id and the path to the field it stands in.
class RecordDouble : public kiv::TImplements<kiv::TInterfacedObject, IDesignDirectoryRecord> {
public:
    double id = 0;
    kiv::TTableFieldPath path;
    std::vector<double> set;  // every id it was given
    // Keeps the whole sequence beside the current id, so a test can tell "never set" from "set to
    // the same value" and can count the writes.
    void SetRecordID(double value) override {
        set.push_back(value);
        id = value;
    }
    double GetRecordID() override { return id; }
    void GetFieldPath(kiv::TTableFieldPath& out) override { out = path; }
};

// What the inspector shows: a property of the interface, one of an IUnknown answering it, and a
// plain number.
class Inspected : public QObject {
    Q_OBJECT
    Q_PROPERTY(agreement::IDesignDirectoryRecord* Record READ Record)
    Q_PROPERTY(kiv::IUnknown* Unknown READ Unknown)
    Q_PROPERTY(int Plain READ Plain)
public:
    // The ComPtr owns the record; both getters below hand out raw pointers that stay valid only as
    // long as this object lives.
    ComPtr<RecordDouble> record{new RecordDouble};
    IDesignDirectoryRecord* Record() const { return record.Get(); }
    // Converting through the record interface picks one definite IUnknown; the editor has to get
    // from it back to the record interface by itself.
    kiv::IUnknown* Unknown() const { return static_cast<IDesignDirectoryRecord*>(record.Get()); }
    int Plain() const { return 0; }
};

// Formats a value in brackets, noting the format and type it was made for.
class FormatDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IFormat> {
public:
    int32_t GetID() override { return 0; }
    int32_t GetDataType() override { return 0; }
    void FormatValue(const QVariant& value, std::string& text) override {
        // The brackets prove that a text went through the format: a raw looked-up name would
        // arrive without them.
        text = "[" + value.toString().toStdString() + "]";
    }
    void GetName(std::string& name) override { name.clear(); }
    void ParseValue(const std::string&, QVariant&) override {}
    bool IsValidText(const std::string&) override { return true; }
    void GetEditMask(std::string& mask) override { mask.clear(); }
};
class FormatManagerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IFormatManager> {
public:
    std::vector<std::pair<int32_t, int32_t>> made;  // format id and data type
    void CreateFormatFromParams(ComPtr<kiv::IFormat>&, const std::vector<uint8_t>&) override {}
    void CreateFormat(int32_t id, ComPtr<kiv::IFormat>& format, int32_t, int32_t dataType) override {
        // Noted at creation, so a test can check which format id and data type the editor took
        // from the field's metadata.
        made.emplace_back(id, dataType);
        format = ComPtr<kiv::IFormat>(new FormatDouble);
    }
};

class ChooserDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IAvaluableValuesSelector> {
public:
    // False plays a cancelled dialog, true a confirmed one; a confirmed dialog may still carry an
    // empty answer.
    bool confirm = true;
    kiv::TAvalRes answer;
    std::vector<kiv::TTableFieldPath> paths;
    std::vector<std::pair<int32_t, double>> options;  // mode and tolerance
    bool SelectValues(const kiv::TTableFieldPath& path, const std::vector<kiv::TAvalFilterItem>& filter, int32_t mode,
                      double tolerance, kiv::TAvalRes& values) override {
        // Checked on each call: the editor must offer the directory's rows unfiltered.
        EXPECT_TRUE(filter.empty());
        paths.push_back(path);
        options.emplace_back(mode, tolerance);
        // A cancelled choice leaves the caller's values untouched, so the editor has to go by the
        // returned flag.
        if (confirm) values = answer;
        return confirm;
    }
    void GetDirectoryTexts(const kiv::TTableFieldPath&, const std::vector<double>&, std::vector<std::string>&) override {}
    void GetReferenceTexts(double, int32_t, const std::vector<double>&, std::vector<std::string>&) override {}
    void SetParentWindow(QWidget*) override {}
    bool SelectFromValues(const QVariantList&, kiv::TAvalRes&, bool, double, int32_t) override { return false; }
};

constexpr double kHistory = 900, kOperations = 901;
constexpr int32_t kOperationField = 10, kName = 1;

// The history table whose operation field refers to the operations directory, which shows its
// name field; the directory's rows as the session's lookups read them.
class DirectoryRecordEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        auto* history = new kiv::test::MetadataDouble;
        history->id = kHistory;
        // The link under test: field 10 of table 900 refers to directory 901 and, by the next
        // line, shows that directory's field 1. A path of {900, 10} therefore ends at {901, 1}.
        history->Add(kOperationField, "Операция", 6).DirectoryID = kOperations;
        history->fields[kOperationField].ReferenceFieldID = kName;
        // A field without a directory, for the cases where the path has nothing to follow.
        history->Add(2, "Дата события", 4);
        auto* operations = new kiv::test::MetadataDouble;
        operations->id = kOperations;
        // Data type 3 and format 77 are the pair the format manager should be asked for.
        operations->Add(kName, "Наименование", 3).Format = 77;
        factory->tables = {{kHistory, history}, {kOperations, operations}};
        // Rows 1 and 2 are the whole directory; any other id, such as 5 or 0, finds nothing.
        session->tables[kOperations] = {{{kName, 3}},
                                        {{1, {{kName, QString("Документ пришел в пункт маршрута")}}},
                                         {2, {{kName, QString("Документ отправлен дальше по маршруту")}}}}};
        kernel->session = session;
        // Components are stored as plain IUnknown under a name, so the cast first selects the
        // interface the component is registered for.
        kernel->components["table_metadata"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()));
        kernel->components["format_manager"] = ComPtr<kiv::IUnknown>(static_cast<kiv::IFormatManager*>(formats.Get()));
        kernel->components["avaluable_values"] =
            ComPtr<kiv::IUnknown>(static_cast<kiv::IAvaluableValuesSelector*>(chooser.Get()));
        // The valid default path; tests of bad paths overwrite it.
        object.record->path = {{kHistory, kOperationField}};
    }
    // Builds a new editor on each call from the present state of the doubles. Without a list of
    // objects it inspects the fixture's own one.
    ComPtr<kiv::IPropertyEditor> Editor(const char* prop, std::vector<QObject*> objects = {}) {
        kiv::TPropertyEditorEnv env;
        env.objects = objects.empty() ? std::vector<QObject*>{&object} : objects;
        env.prop_name = prop;
        env.designer = ComPtr<kiv::ICommonDesigner>(designer.Get());
        return editors->CreatePropertyEditor(env);
    }

    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    ComPtr<kiv::test::FactoryDouble> factory{new kiv::test::FactoryDouble};
    ComPtr<kiv::test::LookupSessionDouble> session{new kiv::test::LookupSessionDouble};
    ComPtr<FormatManagerDouble> formats{new FormatManagerDouble};
    ComPtr<ChooserDouble> chooser{new ChooserDouble};
    ComPtr<kivtest::CountingDesigner> designer{new kivtest::CountingDesigner};
    // Declared after kernel because members are initialised in order of declaration and this one
    // takes the kernel's pointer.
    ComPtr<TDirectoryRecordPropertyEditorFactory> editors{new TDirectoryRecordPropertyEditorFactory(kernel.Get())};
    Inspected object;
};

TEST_F(DirectoryRecordEditorTest, ShowsTheRecordThroughTheDirectorysShownFieldAndItsFormat) {
    object.record->id = 2;
    // The same record is reached through the typed property and through the IUnknown one, and both
    // must give the same text and options.
    for (const char* prop : {"Record", "Unknown"}) {
        const ComPtr<kiv::IPropertyEditor> editor = Editor(prop);
        EXPECT_EQ(editor->GetValue(), "[Документ отправлен дальше по маршруту]") << prop;
        EXPECT_FALSE(editor->IsReadOnly()) << prop;
        kiv::TPropOptions options;
        editor->GetOptions(options);
        EXPECT_EQ(options.flags, 258u) << prop;
    }
    // back() on an empty vector is undefined, so this has to stop the test rather than merely note
    // a failure.
    ASSERT_FALSE(formats->made.empty());
    EXPECT_EQ(formats->made.back(), std::make_pair(77, 3)) << "the shown field's format and type";
}

TEST_F(DirectoryRecordEditorTest, TextIsEmptyWhereNoRecordCanBeShown) {
    // Except in the first case the id is 2, an existing row, so the empty text comes from the path
    // or the property. Bad paths leave the editor writable; a property that yields no record makes
    // it read-only.
    const struct {
        const char* what;
        double id;
        kiv::TTableFieldPath path;
        const char* prop;
        bool readOnly;
    } cases[] = {
        {"no row of that id", 5, {{kHistory, kOperationField}}, "Record", false},
        {"empty path", 2, {}, "Record", false},
        {"table 0", 2, {{0, kOperationField}}, "Record", false},
        {"field 0", 2, {{kHistory, 0}}, "Record", false},
        {"not a directory field", 2, {{kHistory, 2}}, "Record", false},
        {"a table without metadata", 2, {{555, kOperationField}}, "Record", false},
        {"not an interface property", 2, {{kHistory, kOperationField}}, "Plain", true},
        {"no such property", 2, {{kHistory, kOperationField}}, "Missing", true},
    };
    for (const auto& c : cases) {
        object.record->id = c.id;
        object.record->path = c.path;
        const ComPtr<kiv::IPropertyEditor> editor = Editor(c.prop);
        EXPECT_EQ(editor->GetValue(), "") << c.what;
        EXPECT_EQ(editor->IsReadOnly(), c.readOnly) << c.what;
    }
}

TEST_F(DirectoryRecordEditorTest, ALookupErrorGivesAnEmptyText) {
    session->fail = true;
    // Row 2 exists, so the failing session is what empties the text; the error must not escape
    // from GetValue.
    object.record->id = 2;
    EXPECT_EQ(Editor("Record")->GetValue(), "");
}

TEST_F(DirectoryRecordEditorTest, ChoosesAmongTheReferencedDirectorysRowsAndStoresTheRecordId) {
    object.record->id = 1;
    const ComPtr<kiv::IPropertyEditor> editor = Editor("Record");
    EXPECT_EQ(editor->GetValue(), "[Документ пришел в пункт маршрута]");
    kiv::TAvalResItem chosen;
    chosen.rec_id = 2;
    chosen.value = QString("Документ отправлен дальше по маршруту");
    // One chosen row; its rec_id is what should reach the record.
    chooser->answer = {chosen};
    editor->EditButtonClick();
    ASSERT_EQ(chooser->paths.size(), 1u);
    ASSERT_EQ(chooser->paths[0].size(), 1u);
    // The record's own path is {900, 10}, but the user must choose among the rows it refers to, so
    // the chooser gets {901, 1}.
    EXPECT_EQ(chooser->paths[0][0].table_id, kOperations) << "the operations directory, not the history";
    EXPECT_EQ(chooser->paths[0][0].field_id, kName);
    EXPECT_EQ(chooser->options[0], std::make_pair(0, 5.787037037037037e-09));
    EXPECT_EQ(object.record->set, std::vector<double>{2});
    EXPECT_EQ(designer->modified, 1);
    EXPECT_EQ(editor->GetValue(), "[Документ отправлен дальше по маршруту]") << "the text follows the choice";
    // Two texts were read around the click, yet one lookup was made; the new id has to be looked
    // up through the same one.
    EXPECT_EQ(session->made, 1) << "the editor keeps its lookup";
}

TEST_F(DirectoryRecordEditorTest, CancelOrNoRowChangesNothing) {
    object.record->id = 1;
    // The first pass cancels, the second confirms with an empty answer. The chooser is asked both
    // times, hence two paths, but neither pass may write an id or mark the design as modified.
    for (const bool confirm : {false, true}) {
        chooser->confirm = confirm;
        chooser->answer.clear();
        Editor("Record")->EditButtonClick();
    }
    EXPECT_EQ(chooser->paths.size(), 2u);
    EXPECT_TRUE(object.record->set.empty());
    EXPECT_EQ(designer->modified, 0);
}

TEST_F(DirectoryRecordEditorTest, ChoosingOnAPlainFieldKeepsThePathAndAnEmptyPathAsksNothing) {
    // Field 2 refers to no directory, so there is nothing to replace and the chooser receives the
    // path as it stands.
    object.record->path = {{kHistory, 2}};
    Editor("Record")->EditButtonClick();
    ASSERT_EQ(chooser->paths.size(), 1u);
    EXPECT_EQ(chooser->paths[0][0].table_id, kHistory);
    EXPECT_EQ(chooser->paths[0][0].field_id, 2);
    object.record->path.clear();
    Editor("Record")->EditButtonClick();
    // Still the one call from before: with an empty path the click returns without asking and
    // without an error.
    EXPECT_EQ(chooser->paths.size(), 1u);
}

TEST_F(DirectoryRecordEditorTest, MissingMetadataOrChooserIsAnErrorNotSilence) {
    // Table 555 has no metadata. Reading the text merely gives an empty string for such a table,
    // while the click has to throw.
    object.record->path = {{555, 1}};
    EXPECT_THROW(Editor("Record")->EditButtonClick(), kiv::Exception);
    // The path is made valid again first, so that the second exception can only come from the
    // absent chooser.
    object.record->path = {{kHistory, kOperationField}};
    kernel->components.erase("avaluable_values");
    EXPECT_THROW(Editor("Record")->EditButtonClick(), kiv::Exception);
}

TEST_F(DirectoryRecordEditorTest, ClearSetsTheRecordToZero) {
    object.record->id = 2;
    const ComPtr<kiv::IPropertyEditor> editor = Editor("Record");
    editor->ClearValue();
    // Clearing goes through SetRecordID with 0, once; no row has that id, so the text becomes
    // empty too.
    EXPECT_EQ(object.record->set, std::vector<double>{0});
    EXPECT_EQ(editor->GetValue(), "");
}

}  // namespace
}  // namespace agreement

#include "pe_directory_recTest.moc"
