/*
 * Checks the tree from which an argument is picked for the expression editor: which nodes it
 * builds, when it loads the fields of referenced tables, and what a selected node means for the
 * editor. The fixture fills a fake kernel, provider and table factory with a small model, and Init
 * turns that into nodes. Tests reach the nodes by index from RootNode, so the order of constants,
 * parameters and data sources in the fixture matters to them. Changes to the model are made before
 * Init or Build, which read it.
 */
#include "rtl/core/expr/ExpEditorArgTree.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QMouseEvent>
#include <map>

#include "EditorFakes.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv::test {
namespace {

class TFakeTable : public TImplements<TInterfacedObject, ITableMetadata> {
public:
    double id = 0;
    std::vector<TFieldDescriptor> fields;
    double GetTableID() noexcept override { return id; }
    void GetTableName(std::string& name) noexcept override { name = "t"; }
    TTableType GetTableType() noexcept override { return TTableType{}; }
    int32_t GetFieldCount() noexcept override { return static_cast<int32_t>(fields.size()); }
    // The index is not checked and must be below GetFieldCount().
    void GetFieldByIndex(int32_t index, TFieldDescriptor& field) noexcept override { field = fields[index]; }
    bool GetFieldByID(int32_t fieldId, TFieldDescriptor& field) noexcept override {
        // Copies the field and returns true in one statement. When nothing matches, the caller's
        // field is untouched.
        for (const TFieldDescriptor& f : fields)
            if (f.ID == fieldId) return field = f, true;
        return false;
    }
};

// Stands in for the component that describes tables. An unknown table id gives a null pointer,
// which the tests use for tables without a description.
class TFakeTables : public TImplements<TInterfacedObject, ITableFactory> {
public:
    std::map<double, ComPtr<TFakeTable>> tables;
    int asked = 0;
    void GetTableMetadata(ITableMetadata** metadata, double tableId) noexcept override {
        // Counts requests for unknown tables too. A test compares the number before and after an
        // expansion to see whether the tables were asked again.
        ++asked;
        auto it = tables.find(tableId);
        *metadata = nullptr;
        if (it != tables.end()) {
            // The caller receives a reference of its own through the plain out pointer. Without
            // the AddRef, its release would take away the one held by the map.
            it->second->AddRef();
            *metadata = it->second.Get();
        }
    }
    void Add(double id, std::vector<TFieldDescriptor> fields) {
        ComPtr<TFakeTable> t(new TFakeTable);
        t->id = id;
        t->fields = std::move(fields);
        tables[id] = t;
    }
};

// A dir other than 0 makes the field a reference to the table with that id.
TFieldDescriptor Fd(int32_t id, std::string name, std::string ident, int32_t type, double dir = 0) {
    TFieldDescriptor d;
    d.ID = id;
    d.Name = std::move(name);
    d.Identifier = std::move(ident);
    d.DataType = type;
    d.DirectoryID = dir;
    return d;
}

TConstDescriptor Const(int32_t id, int32_t type, std::string title, std::string name) {
    TConstDescriptor d;
    d.id = id;
    d.data_type = type;
    d.title = std::move(title);
    d.name = std::move(name);
    return d;
}

TUEExprDatasourceField Field(int32_t id, std::string caption, int32_t type, double ref = 0) {
    TUEExprDatasourceField f;
    f.ID = id;
    f.Caption = std::move(caption);
    f.Datatype = type;
    f.RefTableId = ref;
    return f;
}

// Constants 3 and 4; parameters "Клиент" (type 6, its lookup ends in field 7 of table 50, which
// refers to table 60), "Склад" (type 6, table 99 without a description) and "Дата"; data source 7
// with a reference field A (11 → table 60), field 12 and the child data source 8; data source 5.
class ArgTreeTest : public ::testing::Test, public EditorFixture {
protected:
    // The base EditorFixture is constructed before the members, so the kernel already exists when
    // params takes it.
    ArgTreeTest() : params(nullptr, kernel) {
        kernel->consts->consts[3] = Const(3, 4, "Начало года", "YEAR_START");
        kernel->consts->consts[4] = Const(4, 3, "Фирма", "");
        // Returns the id that the list gave the new parameter, for use in the expected paths. The
        // association is a chain of table and field pairs whose last pair counts: for "Клиент"
        // that is field 7 of table 50.
        auto addParam = [&](std::string caption, std::string name, int type, TTableFieldPath assoc) {
            PParamDescriptor p = params.Add(true);
            p->Caption = std::move(caption);
            p->Name = std::move(name);
            p->DataType = type;
            p->Association = std::move(assoc);
            return p->ID;
        };
        client = addParam("Клиент", "CLIENT", 6, {{40, 2}, {50, 7}});
        store = addParam("Склад", "", 6, {{99, 1}});
        date = addParam("Дата", "", 4, {});
        provider->parameters = &params;
        // The third value of a data source is its icon: "Заказы" shows 300, while "Клиенты", with
        // 0, gets the general icon 2112. The last value lists the child sources.
        TUEExprDatasource child{8, "Строки", 0, {Field(21, "Сумма", 2)}, {}};
        provider->datasources = {{7, "Заказы", 300, {Field(11, "A", 6, 60), Field(12, "Номер", 3)}, {child}},
                                 {5, "Клиенты", 0, {Field(31, "Имя", 3)}, {}}};
        // Only tables 50 and 60 are described. Table 99 and table 70, which field 62 refers to,
        // are left out on purpose for the checks below.
        tables->Add(50, {Fd(7, "Контрагент", "", 6, 60)});
        tables->Add(60, {Fd(61, "B", "CODE", 3), Fd(62, "C", "", 6, 70)});
        // The tree looks the factory up under this name; one test erases the entry to see the tree
        // work without it.
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(tables.Get()));
        tree.resize(300, 400);
    }
    // The members, params among them, are destroyed before the base class releases the provider,
    // so the provider must not keep pointing at the list.
    ~ArgTreeTest() override { provider->parameters = nullptr; }

    // The shown rows, two blanks per level below the top.
    std::string Dump() {
        // The list of shown rows has to be brought up to date first, since nodes may have been
        // expanded since it was last built.
        tree.Tree().LinesChanged();
        std::string out;
        const TTreeLines& lines = tree.Tree().Lines();
        for (int i = 0; i < lines.Count(); ++i) {
            const TTreeLine& l = lines.Line(i);
            if (l.Node == tree.RootNode()) continue;
            // Top nodes have layer 1 and get no indent; "поля" under a data source has layer 3 and
            // gets 2 * (3 - 1) = 4 blanks.
            out += std::string(2 * (l.Layer - 1), ' ') + l.Node->GetCaption().toStdString() + "\n";
        }
        return out;
    }
    // Follows the indexes down from n without checking them. {2, 0, 0, 1} leads from the third
    // group to "Заказы", to its "поля" node and to the field "Номер".
    TGridNode* Child(TGridNode* n, std::initializer_list<int> path) {
        for (int i : path) n = n->Items(i);
        return n;
    }

    TParametersList params;
    ComPtr<TFakeTables> tables{new TFakeTables};
    TArgumentTuneTree tree;
    int32_t client = 0, store = 0, date = 0;
};

TEST_F(ArgTreeTest, ShapeTextsIconsAndTheFieldsNodeBeforeChildSources) {
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    // Only rows below expanded nodes appear in the dump, so the groups, "Заказы" and its "поля"
    // node are opened. "Строки" and "Клиенты" stay closed and show only their captions.
    for (int i = 0; i < 3; ++i) root->Items(i)->SetExpanded(true);
    Child(root, {2, 0})->SetExpanded(true);
    Child(root, {2, 0, 0})->SetExpanded(true);
    EXPECT_EQ(Dump(),
              "Глобальные константы\n  Начало года [YEAR_START]\n  Фирма\n"
              "Параметры\n  Клиент [CLIENT]\n  Склад\n  Дата\n"
              "Поля источников данных\n  Заказы\n    поля\n      A\n      Номер\n    Строки\n  Клиенты\n");
    struct Icon {
        std::initializer_list<int> path;
        int icon;
    } icons[] = {{{0}, 23},
                 {{1}, 2115},
                 {{2}, 2112},
                 {{2, 0}, 300},
                 {{2, 1}, 2112},
                 {{0, 0}, getFieldTypeToImage(4)},
                 {{2, 0, 0, 1}, getFieldTypeToImage(3)}};
    for (const Icon& c : icons) EXPECT_EQ(static_cast<TGridNodeEx*>(Child(root, c.path))->ImageIndex(), c.icon);
    // Field A refers to table 60 and so gets a node that can open that table; "Номер" has no
    // reference and gets a plain one.
    EXPECT_NE(dynamic_cast<TDirectoryNode*>(Child(root, {2, 0, 0, 0})), nullptr);
    EXPECT_EQ(dynamic_cast<TDirectoryNode*>(Child(root, {2, 0, 0, 1})), nullptr);
    // "поля" appears because "Заказы" has a child source. A source without children, such as
    // "Клиенты", has its fields directly below it.
    EXPECT_NE(dynamic_cast<TFieldListNode*>(Child(root, {2, 0, 0})), nullptr);
}

TEST_F(ArgTreeTest, ReferencesAndParametersLoadTheirFieldsOnFirstExpansion) {
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    auto* a = static_cast<TDirectoryNode*>(Child(root, {2, 0, 0, 0}));
    // The expand button is offered because of the reference alone. The fields are read only when
    // the node is opened, which is why the count is still 0.
    EXPECT_TRUE(a->HasChildren());
    EXPECT_EQ(a->Count(), 0);
    a->SetExpanded(true);
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ(static_cast<TGridNodeEx*>(a->Items(0))->Text.toStdString(), "B [CODE]");
    // Field 62 is itself a reference, so the chain can be followed further. Its table 70 has no
    // description, but that does not matter until the node is opened.
    EXPECT_NE(dynamic_cast<TDirectoryNode*>(a->Items(1)), nullptr);
    EXPECT_EQ(static_cast<TFieldNode*>(a->Items(1))->field.RefTableId, 70);
    a->SetExpanded(false);
    const int asked = tables->asked;
    a->SetExpanded(true);
    // Closing a node keeps its children, so opening it again causes no new request.
    EXPECT_EQ(tables->asked, asked) << "loaded once";

    auto* withTable = static_cast<TParamNode*>(Child(root, {1, 0}));
    auto* without = static_cast<TParamNode*>(Child(root, {1, 1}));
    auto* plain = static_cast<TParamNode*>(Child(root, {1, 2}));
    // Taken from the last pair of the association, {50, 7}; the first pair, {40, 2}, plays no part
    // here.
    EXPECT_EQ(withTable->refTable, 50);
    EXPECT_EQ(withTable->field, 7);
    EXPECT_TRUE(withTable->HasChildren());
    EXPECT_FALSE(plain->HasChildren());
    // Takes two lookups: field 7 of table 50 refers to table 60, and the fields of table 60 become
    // the children.
    withTable->SetExpanded(true);
    ASSERT_EQ(withTable->Count(), 2) << "the fields of table 60, which field 7 of table 50 refers to";
    EXPECT_EQ(static_cast<TGridNodeEx*>(withTable->Items(0))->Text.toStdString(), "B [CODE]");
    EXPECT_TRUE(withTable->HasChildren());
    EXPECT_TRUE(without->HasChildren());
    // Whether table 99 can be described is found out only now, so the button is there at first and
    // goes after the attempt.
    without->SetExpanded(true);
    EXPECT_FALSE(without->HasChildren()) << "no description: the expand button goes";
    EXPECT_EQ(without->Count(), 0);
}

// The three groups exist even without data to fill them. The constants come from the kernel and
// are not affected, so both are still listed.
TEST_F(ArgTreeTest, MissingTablesParametersAndProviderGiveFewerNodes) {
    kernel->components.erase("table_metadata");
    provider->parameters = nullptr;
    expression->SetDataProvider(nullptr);
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Items(0)->Count(), 2);
    EXPECT_EQ(root->Items(1)->Count(), 0);
    EXPECT_EQ(root->Items(2)->Count(), 0);
    EXPECT_TRUE(dynamic_cast<TGridNodeEx*>(tree.SelectedNode()) == root->Items(0)) << "no parameters: constants";
}

TEST_F(ArgTreeTest, WithoutRootGroupTheFirstSourceIsHidden) {
    // Options are passed as a set of bits, with the enumerator as the bit number.
    tree.Init(nullptr, control.get(), 1u << eetoNoRootDS);
    TGridNode* root = tree.RootNode();
    // Without the group, the sources stand directly under the root, after constants and
    // parameters. The hidden first source still takes up index 2, so "Клиенты" is at index 3
    // although the dump shows it third.
    ASSERT_EQ(root->Count(), 4);
    EXPECT_NE(dynamic_cast<TDatasourceNode*>(root->Items(2)), nullptr);
    root->Items(3)->SetExpanded(true);
    EXPECT_EQ(Dump(), "Глобальные константы\nПараметры\nКлиенты\n  Имя\n");
}

// A path starts with the kind of argument: 0 for a constant, 1 for a parameter, 2 for a field. For
// a field the data source follows, then one id per field on the way: {2, 7, 11, 61} is field 61 of
// the table that field 11 of source 7 refers to. The "поля" node adds no step, and a child source
// appears without its parent. Below a parameter, -1 and the parameter's id replace the data
// source.
TEST_F(ArgTreeTest, SelectionPathsAndShowingThem) {
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    auto select = [&](TGridNode* n) {
        n->Select();
        return tree.GetSelectedPath();
    };
    auto* a = Child(root, {2, 0, 0, 0});
    // The nodes used in the cases below exist only after their parent has been opened.
    a->SetExpanded(true);
    auto* p = Child(root, {1, 0});
    p->SetExpanded(true);
    struct Case {
        TGridNode* node;
        std::vector<int32_t> path;
    } cases[] = {
        {a->Items(0), {2, 7, 11, 61}},
        {Child(root, {2, 0, 1, 0}), {2, 8, 21}},
        {Child(root, {2, 0, 0, 1}), {2, 7, 12}},
        {p->Items(0), {2, -1, client, 61}},
        {p, {1, client}},
        {Child(root, {0, 0}), {0, 3}},
        {Child(root, {2, 0}), {2, 0}},
        {root->Items(1), {2, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(select(c.node), c.path);

    for (const Case& c : cases) {
        // {2, 0} is what groups and data sources give. It names no argument, so there is nothing
        // to find again.
        if (c.path.size() < 2 || c.path == std::vector<int32_t>{2, 0}) continue;
        // In a new tree the referenced tables are not loaded yet, so showing {2, 7, 11, 61} also
        // has to load the children on the way.
        TArgumentTuneTree fresh;
        fresh.Init(nullptr, control.get(), 0);
        fresh.ShowSelectedPath(c.path);
        EXPECT_EQ(fresh.GetSelectedPath(), c.path);
    }
    // Shorter and unknown paths leave the default selection.
    for (const std::vector<int32_t>& path : {std::vector<int32_t>{}, {0}, {1}, {2, 7}, {9, 1}}) {
        TArgumentTuneTree fresh;
        fresh.Init(nullptr, control.get(), 0);
        // Taken from the same tree before the call, so the check does not depend on which node is
        // selected by default.
        const std::vector<int32_t> before = fresh.GetSelectedPath();
        fresh.ShowSelectedPath(path);
        EXPECT_EQ(fresh.GetSelectedPath(), before);
    }
}

// A selection is proper when it can become an argument: a field, a constant or a parameter. A data
// source qualifies only if the control has data source properties.
TEST_F(ArgTreeTest, ProperSelectionAndTuning) {
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    struct Case {
        std::initializer_list<int> path;
        bool withProps, proper;
        TExprElementKind kind;
    } cases[] = {
        {{0}, false, false, eekNone},          {{1}, false, false, eekNone},
        {{2, 0}, false, false, eekNone},       {{2, 0}, true, true, eekDatasourceProp},
        {{2, 0, 0}, false, false, eekNone},    {{2, 0, 0, 1}, false, true, eekField},
        {{0, 1}, false, true, eekGlobalConst}, {{1, 2}, false, true, eekParam},
    };
    for (const Case& c : cases) {
        // Set anew for each case, also when empty, so properties from an earlier case do not
        // linger in the control.
        TUEFunctionsInfo props;
        if (c.withProps) {
            props.emplace_back();
            props.back().ID = 77;
        }
        control->SetDatasourceProps(props);
        Child(root, c.path)->Select();
        EXPECT_EQ(tree.HasProperlySelection(), c.proper);
        EXPECT_EQ(tree.CanDoTuning(0), c.proper);
        TArgumentItem item(control.get());
        TArgumentItem* p = &item;
        // Also called for selections that are not proper; the item must then stay eekNone.
        tree.TuneArgumentItem(0, p);
        EXPECT_EQ(item.GetType(), c.kind);
        // Reads the id with the getter that fits the kind of argument. at(0) throws on an empty
        // field path, so a missing path fails the test in a defined way.
        const int32_t id = c.kind == eekDatasourceProp ? item.GetDatasourcePropID()
                           : c.kind == eekField        ? item.GetField().at(0)
                           : c.kind == eekGlobalConst  ? item.GetGlobalConst()
                           : c.kind == eekParam        ? item.GetParameter()
                                                       : 0;
        // The ids of the selected nodes: constant 4 is second in id order, 12 is the field
        // "Номер", and 77 is the property set above.
        const int32_t expected = c.kind == eekDatasourceProp ? 77
                                 : c.kind == eekField        ? 12
                                 : c.kind == eekGlobalConst  ? 4
                                 : c.kind == eekParam        ? date
                                                             : 0;
        EXPECT_EQ(id, expected);
    }
}

// Answers whether the selected node is the field that a given path in the expression uses. Only
// the first step of the path is compared, so {31, 4} lights field 31; another source or an empty
// path lights nothing.
TEST_F(ArgTreeTest, FieldHighlightOnlyDirectlyUnderASource) {
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    Child(root, {2, 1, 0})->Select();  // "Имя" of data source 5, no child sources
    struct Case {
        int32_t ds;
        std::vector<int32_t> path;
        bool lit;
    } cases[] = {{5, {31}, true}, {5, {31, 4}, true}, {5, {}, false}, {7, {31}, false}, {5, {32}, false}};
    for (const Case& c : cases) EXPECT_EQ(tree.IsFieldHighlightеd(c.ds, c.path), c.lit) << c.ds;
    Child(root, {2, 0, 0, 1})->Select();  // under "поля"
    // The selected field is the right one, but it sits below "поля" and not directly below its
    // source.
    EXPECT_FALSE(tree.IsFieldHighlightеd(7, {12}));
    Child(root, {0, 0})->Select();
    EXPECT_TRUE(tree.IsGlobalConstHighlightеd(3));
    EXPECT_FALSE(tree.IsGlobalConstHighlightеd(4));
    // The same number as a parameter id gives no match, since the selected node is a constant.
    EXPECT_FALSE(tree.IsParamHighlightеd(3));
    Child(root, {1, 1})->Select();
    EXPECT_TRUE(tree.IsParamHighlightеd(store));
}

// The open or closed state belongs to the source's id and not to its position. Source 7 is closed
// and 5 open before the swap; afterwards 5 comes first and must still be open.
TEST_F(ArgTreeTest, RebuildKeepsExpandedSourcesById) {
    provider->datasources.push_back({9, "Склады", 0, {Field(41, "Код", 1)}, {}});
    tree.Init(nullptr, control.get(), 0);
    TGridNode* root = tree.RootNode();
    root->Items(0)->SetExpanded(true);
    root->Items(1)->SetExpanded(false);
    root->Items(2)->SetExpanded(true);
    Child(root, {2, 0})->SetExpanded(false);  // 7, opened by the default selection
    Child(root, {2, 1})->SetExpanded(true);   // 5
    Child(root, {2, 2})->SetExpanded(false);
    // Data source 7 moves: it is collapsed after the rebuild, 5 stays open wherever it is.
    std::swap(provider->datasources[0], provider->datasources[1]);
    tree.Build(0);
    // The root is fetched again after the rebuild, and the nodes below it are looked up anew.
    root = tree.RootNode();
    EXPECT_TRUE(root->Items(0)->Expanded());
    EXPECT_FALSE(root->Items(1)->Expanded());
    EXPECT_TRUE(root->Items(2)->Expanded());
    EXPECT_EQ(static_cast<TDatasourceNode*>(Child(root, {2, 0}))->datasource.ID, 5);
    EXPECT_TRUE(Child(root, {2, 0})->Expanded());
    EXPECT_FALSE(Child(root, {2, 1})->Expanded());
    EXPECT_FALSE(Child(root, {2, 2})->Expanded());
}

// The rows of the arguments the editor's current item refers to are painted khaki.
TEST_F(ArgTreeTest, NodesTheEditorPointsAtArePaintedKhaki) {
    auto* param = NewElement<TParamExprElement>();
    param->FParamID = store;
    // The element is added after the fixture handed the expression to the control, so the
    // expression is set again before the caret is placed on the new item.
    expression->Elements().Add(param);
    control->SetExpression(expression.get());
    control->SetCaret(0, 0);
    tree.Init(nullptr, control.get(), 0);
    tree.Model().SetColWidths(0, 280);
    TGridNode* params = tree.RootNode()->Items(1);
    params->SetExpanded(true);
    // Moves the selection away from the parameters, so its own colour cannot be mistaken for the
    // highlight.
    tree.RootNode()->Items(0)->Select();
    tree.show();
    // Row positions are read below, so the list of shown rows must match the opened group before
    // the picture is taken.
    tree.Tree().LinesChanged();
    const QImage image = tree.viewport()->grab().toImage();
    auto background = [&](TGridNode* node) {
        // Samples a point just inside the right edge of the row, where these short captions do not
        // reach, so the pixel shows the background.
        const QRect r = tree.GetTreeTextRect(tree.Tree().Lines().VisibleRowIndexOf(node));
        return QColor(image.pixel(r.right() - 1, r.center().y()));
    };
    EXPECT_TRUE(tree.IsHighlighted(params->Items(1)));
    EXPECT_EQ(background(params->Items(1)), ItemColor(GL_SELECTION));
    EXPECT_FALSE(tree.IsHighlighted(params->Items(2)));
    // The neighbouring parameter is not used in the expression and keeps the plain background.
    EXPECT_EQ(background(params->Items(2)), QColor(Qt::white));
}

// A tree that records the drags it would start instead of running the platform's.
class TDragRecordingTree : public TArgumentTuneTree {
public:
    int drags = 0;

protected:
    Qt::DropAction ExecDrag(QMimeData* data) override {
        // The data comes in with its ownership. No drag object takes it over here, so it has to be
        // deleted.
        delete data;
        ++drags;
        return Qt::IgnoreAction;
    }
};

TEST_F(ArgTreeTest, DraggingStartsOnlyFromAnArgumentWithTheLeftButton) {
    // A drag needs three things together: the left button, enough movement and a node that is an
    // argument. Each of the later cases takes away one of them, and {0} is only the group of
    // constants.
    struct Case {
        std::initializer_list<int> path;
        Qt::MouseButton button;
        // Vertical movement in pixels. 20 lies above Qt's usual start distance and 1 below it.
        int distance;
        int drags;
    } cases[] = {
        {{0, 0}, Qt::LeftButton, 20, 1},
        {{0, 0}, Qt::RightButton, 20, 0},
        {{0, 0}, Qt::LeftButton, 1, 0},
        {{0}, Qt::LeftButton, 20, 0},
    };
    for (const Case& c : cases) {
        TDragRecordingTree drag;
        drag.resize(300, 400);
        drag.Init(nullptr, control.get(), 0);
        drag.Model().SetColWidths(0, 280);
        drag.show();
        // The constant at {0, 0} has a row, and so a place to press, only while its group is open.
        drag.RootNode()->Items(0)->SetExpanded(true);
        TGridNode* node = Child(drag.RootNode(), c.path);
        node->Select();
        drag.Tree().LinesChanged();
        const QPoint at = drag.GetTreeTextRect(drag.Tree().Lines().VisibleRowIndexOf(node)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, drag.viewport()->mapToGlobal(at), c.button, c.button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(drag.viewport(), &press);
        const QPoint to = at + QPoint(0, c.distance);
        // In a move event Qt reports no causing button; the one held down is found only in the set
        // of buttons, so c.button goes there.
        QMouseEvent move(QEvent::MouseMove, to, drag.viewport()->mapToGlobal(to), Qt::NoButton, c.button,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(drag.viewport(), &move);
        // sendEvent returns after the event has been handled, so the count is already final here.
        EXPECT_EQ(drag.drags, c.drags) << c.button << " " << c.distance;
        // Ends the press, so the tree is not destroyed while it still considers a button held.
        QMouseEvent release(QEvent::MouseButtonRelease, to, drag.viewport()->mapToGlobal(to), c.button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(drag.viewport(), &release);
    }
}

}  // namespace
}  // namespace kiv::test
