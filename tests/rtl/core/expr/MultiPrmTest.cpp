#include "rtl/core/expr/MultiPrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "EditorFakes.h"
#include "MultiPrmFakes.h"
#include "rtl/core/expr/DataFilterExecutor.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/standins/FormatManager.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

using test::TNodeSelectorDouble;
using test::TTreeBrowserDouble;
using test::TValuesSelectorDouble;
using test::WhenShown;

QVariant Text(const char* s) { return QVariant(QString::fromUtf8(s)); }

// The rows as "value[*]", * for a used row, "<null>" for Null.
std::vector<std::string> Shown(const TOptionalVariants& rows) {
    std::vector<std::string> out;
    for (const TOptionalVariant& r : rows)
        out.push_back((IsBlankValue(r.value) ? std::string("<null>") : r.value.toString().toStdString()) +
                      (r.unused ? "" : "*"));
    return out;
}

std::vector<std::string> Texts(const QVariantList& values) {
    std::vector<std::string> out;
    for (const QVariant& v : values) out.push_back(IsBlankValue(v) ? "<null>" : v.toString().toStdString());
    return out;
}

class MultiPrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeBrowser*>(tree.Get()));
        kernel->components["format_manager"] = ComPtr<IUnknown>(CreateStandInFormatManager().Get());
        AppUi::SetMonitorSource([] { return std::vector<AppUi::TRect>{{0, 0, 1000, 800}}; });
    }
    void TearDown() override {
        AppUi::SetMonitorSource({});
        QApplication::clipboard()->clear();
    }
    std::unique_ptr<TMultiParamEditor> Editor(int32_t type, int32_t format = 0) {
        auto e = std::make_unique<TMultiParamEditor>();
        e->Init(type, format, kernel.Get());
        return e;
    }
    void AddSelector() {
        kernel->components["avaluable_values"] =
            ComPtr<IUnknown>(static_cast<IAvaluableValuesSelector*>(selector.Get()));
    }
    // Keys go to the cell editor while it is shown, else to the grid.
    static QWidget* KeyTarget(TMultiParamEditor* e) {
        TInplaceEdit* editor = e->Grid()->InplaceEditor();
        return editor && editor->isVisible() ? static_cast<QWidget*>(editor) : e->Grid();
    }
    static void Key(TMultiParamEditor* e, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(KeyTarget(e), key, mods);
    }
    static void Type(TMultiParamEditor* e, const char* text) {
        for (QChar ch : QString::fromUtf8(text)) {
            QKeyEvent press(QEvent::KeyPress, ch.isLetter() ? Qt::Key_A : Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(KeyTarget(e), &press);
        }
    }
    static QPoint CellCentre(TMultiParamEditor* e, int col, int row) { return e->Grid()->CellRect(col, row).center(); }
    static void Click(TMultiParamEditor* e, QPoint at) {
        QTest::mouseClick(e->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Opens the list under a cell in the middle of the screen, runs script, and answers the result.
    bool Run(TMultiParamEditor* e, QVariant& value, QVariantList& all, std::function<void()> script) {
        WhenShown(e, std::move(script));
        return e->InputEx({100, 100, 300, 120}, value, all);
    }

    ComPtr<test::TEditorKernel> kernel{new test::TEditorKernel};
    ComPtr<TTreeBrowserDouble> tree{new TTreeBrowserDouble};
    ComPtr<TValuesSelectorDouble> selector{new TValuesSelectorDouble};
};

TEST_F(MultiPrmTest, TheFormHoldsItsCommandsInOrder) {
    auto e = Editor(1);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Список значений"));
    EXPECT_EQ(e->minimumSize(), QSize(250, 200));
    EXPECT_EQ(e->font().family(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(e->windowFlags() & Qt::Tool);
    QStringList popup;
    for (QAction* a : e->ParamPopup->actions()) popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(popup, (QStringList{"Возможные значения", "Календарь", "Очистить", "-", "Добавить", "Удалить\t Ctrl+Del",
                                  "-", "Вставить\t Ctrl+V"}));
    QStringList toolbar;
    for (QAction* a : e->SpTBXToolbar1->actions()) toolbar << a->text() + "|" + a->toolTip();
    EXPECT_EQ(toolbar, (QStringList{"Добавить|Добавить значение", "Удалить|Удалить значение (Ctrl+Del)",
                                    "Вставить|Вставить значения из буфера обмена (Ctrl+V)"}));
    EXPECT_EQ(e->action_edit->text(), QStringLiteral("Редактировать"));
    EXPECT_EQ(e->btnSelNone->toolTip(), QStringLiteral("Отменить выбор для всех значений"));
    EXPECT_EQ(e->btnSelAll->toolTip(), QStringLiteral("Выбрать все значения"));
    EXPECT_EQ(e->btnOk->text(), QStringLiteral("OK"));
    EXPECT_TRUE(e->btnOk->isDefault());
    EXPECT_EQ(e->btnCancel->text(), QStringLiteral("Отмена"));
    const std::vector<int> images = {e->action_calendar->data().toInt(), e->action_add->data().toInt(),
                                     e->action_delete->data().toInt(), e->action_clear->data().toInt(),
                                     e->action_paste->data().toInt()};
    EXPECT_EQ(images, (std::vector<int>{3224, 3482, 3496, 3511, 103}));
    EXPECT_EQ(e->Grid()->ColCount(), 2);
    EXPECT_EQ(e->Grid()->GetColWidths(0), 17);
    EXPECT_EQ(e->Grid()->DefaultRowHeight(), e->Grid()->fontMetrics().height() + 4);
    EXPECT_FALSE(e->action_values->isEnabled()) << "no table field to ask";
    EXPECT_TRUE(Editor(6)->action_clear->isEnabled() == false) << "a reference is never cleared";
}

TEST_F(MultiPrmTest, TheThreeInitialisations) {
    AddSelector();
    TMultiParamEditor field;
    field.Init(6, 0, {}, {{101, 5}}, 1.5, kernel.Get());
    EXPECT_EQ(field.Grid()->GetColWidths(0), 0) << "no check boxes over a table field";
    EXPECT_TRUE(field.btnSelAll->isHidden());
    EXPECT_TRUE(field.btnSelNone->isHidden());
    EXPECT_EQ(field.Grid()->Col(), 1);
    EXPECT_TRUE(field.action_values->isEnabled());
    TMultiParamEditor noPath;
    noPath.Init(6, 0, {}, {}, 1.5, kernel.Get());
    EXPECT_FALSE(noPath.action_values->isEnabled());

    ComPtr<test::TColumnProvider> provider{new test::TColumnProvider};
    TDataFilterField f;
    f.id = 7;
    f.info.Datatype = 3;
    provider->fields = {f};
    TMultiParamEditor column;
    column.Init(provider.Get(), 7, kernel.Get(), 0);
    EXPECT_EQ(column.Grid()->GetColWidths(0), 17);
    EXPECT_EQ(column.Grid()->Col(), 1);
    TMultiParamEditor unknown;
    try {
        unknown.Init(provider.Get(), 8, kernel.Get(), 0);
        ADD_FAILURE() << "an unknown column is refused";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "field not found");
    }
    kernel->components.erase("metabase");
    TMultiParamEditor noTree;
    try {
        noTree.Init(1, 0, kernel.Get());
        ADD_FAILURE() << "the tree is required";
    } catch (const EAssertionFailed& error) {
        EXPECT_NE(error.Message().find("client/rtl/core/MultiPrm, line 125"), std::string::npos) << error.Message();
    }
}

TEST_F(MultiPrmTest, OkGivesOneValueAsItselfAndSeveralAsAnArray) {
    struct Case {
        const char* what;
        QVariant value;
        QVariantList offered;
        std::function<void(TMultiParamEditor*)> script;
        bool confirmed;
        std::vector<std::string> rows;  // as the window held them
        std::string result;             // "[a, b]" for an array
        std::vector<std::string> all;
    };
    const auto ok = [](TMultiParamEditor* e) { e->btnOk->click(); };
    const auto array = [](const QVariant& v) {
        if (VarKind(v) != TVarKind::Array) return IsBlankValue(v) ? std::string("<null>") : v.toString().toStdString();
        std::string s = "[";
        for (const QVariant& item : VarArrayItems(v)) s += (s.size() > 1 ? ", " : "") + item.toString().toStdString();
        return s + "]";
    };
    const Case cases[] = {
        {"one value", 5, {}, ok, true, {"5*"}, "5", {}},
        {"one value unchecked",
         5,
         {},
         [](TMultiParamEditor* e) {
             QTest::mouseClick(e->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(6, e->Grid()->CellRect(0, 0).center().y()));
             e->btnOk->click();
         },
         true,
         {"5"},
         "<null>",
         {}},
        {"offered and current", 2, {1, 2, 3}, ok, true, {"1", "2*", "3"}, "[2]", {"1", "2", "3"}},
        {"current not offered", 7, {1}, ok, true, {"1", "7*"}, "[7]", {"1", "7"}},
        {"two, one checked",
         QVariantList{5, 6},
         {},
         [](TMultiParamEditor* e) {
             QTest::mouseClick(e->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(6, e->Grid()->CellRect(0, 1).center().y()));
             e->btnOk->click();
         },
         true,
         {"5*", "6"},
         "[5]",
         {"5", "6"}},
        {"none checked by btnSelNone",
         QVariantList{5, 6},
         {},
         [](TMultiParamEditor* e) {
             e->btnSelNone->click();
             e->btnOk->click();
         },
         true,
         {"5", "6"},
         "[]",
         {"5", "6"}},
        {"enter closes with OK",
         QVariantList{5, 6},
         {},
         [](TMultiParamEditor* e) {
             Key(e, Qt::Key_Return);  // leaves editing
             Key(e, Qt::Key_Return);
         },
         true,
         {"5*", "6*"},
         "[5, 6]",
         {"5", "6"}},
        {"cancel", 5, {1}, [](TMultiParamEditor* e) { e->btnCancel->click(); }, false, {"1", "5*"}, "5", {"1"}},
        {"escape cancels",
         5,
         {},
         [](TMultiParamEditor* e) {
             Key(e, Qt::Key_Return);
             Key(e, Qt::Key_Escape);
         },
         false,
         {"5*"},
         "5",
         {}},
    };
    for (const Case& c : cases) {
        auto e = Editor(1);
        QVariant value = c.value;
        QVariantList all = c.offered;
        std::vector<std::string> rows;
        const bool confirmed = Run(e.get(), value, all, [&] {
            TMultiParamEditor* w = e.get();
            c.script(w);
            rows = Shown(w->Rows());
        });
        EXPECT_EQ(confirmed, c.confirmed) << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(array(value), c.result) << c.what;
        EXPECT_EQ(Texts(all), c.all) << c.what;
    }
}

TEST_F(MultiPrmTest, TypedTextBecomesTheRowsValue) {
    ComPtr<test::TRecordingFormatManager> formats{new test::TRecordingFormatManager};
    kernel->components["format_manager"] = ComPtr<IUnknown>(static_cast<IFormatManager*>(formats.Get()));
    struct Case {
        int32_t type;
        const char* typed;
        std::string toFormat;  // what the format was asked to read; empty: not asked
        std::string stored;    // "<null>" when nothing was stored
        bool editorOpen;       // a refused text stays in the open editor
    } cases[] = {
        {2, "1.2.3", "1.2", "1.2", false}, {2, "..1.2.3", "1.2", "1.2", false},
        {2, ".5", ".5", "0.5", false},     {2, "1,5", "1.5", "1.5", false},
        {1, "12x", "12", "12", false},     {3, "abc", "abc", "abc", false},
        {13, "текст", "", "текст", false}, {12, "123456789012345678901234.5", "", "123456789012345678901234.5", false},
        {12, "1.2.3", "", "<null>", true},
    };
    for (const Case& c : cases) {
        formats->format->parsed.clear();
        auto e = Editor(c.type);
        QVariant value = VarNull();
        QVariantList all;
        std::string stored;
        bool open = false;
        Run(e.get(), value, all, [&] {
            TMultiParamEditor* w = e.get();
            Key(w, Qt::Key_Right);  // to the values
            Key(w, Qt::Key_Home);
            Type(w, c.typed);
            Key(w, Qt::Key_Return);
            stored = IsBlankValue(w->Rows()[0].value) ? "<null>" : w->Rows()[0].value.toString().toStdString();
            open = w->Grid()->InplaceEditor() && w->Grid()->InplaceEditor()->isVisible();
        });
        const std::string asked = formats->format->parsed.empty() ? "" : formats->format->parsed.back();
        EXPECT_EQ(asked, c.toFormat) << c.type << " " << c.typed;
        EXPECT_EQ(stored, c.stored) << c.type << " " << c.typed;
        EXPECT_EQ(open, c.editorOpen) << c.type << " " << c.typed;
    }
}

TEST_F(MultiPrmTest, KeysOfTheGrid) {
    struct Case {
        const char* what;
        int32_t type;
        QVariant value;
        std::function<void(TMultiParamEditor*)> keys;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"down on the last row adds a row",
         1,
         QVariantList{5, 6},
         [](TMultiParamEditor* e) {
             e->Grid()->SetRow(1);
             Key(e, Qt::Key_Down);
         },
         {"5*", "6*", "<null>*"}},
        {"down on a null text row adds one",
         3,
         QVariantList{Text("a"), VarNull()},
         [](TMultiParamEditor* e) {
             e->Grid()->SetRow(1);
             Key(e, Qt::Key_Down);
         },
         {"a*", "<null>*", "<null>*"}},
        {"no second blank row at the end",
         1,
         QVariantList{VarNull(), 5, VarNull()},
         [](TMultiParamEditor* e) {
             e->Grid()->SetRow(2);
             Key(e, Qt::Key_Down);
         },
         {"<null>*", "5*", "<null>*"}},
        {"two trailing empty rows collapse going up",
         1,
         QVariantList{5},
         [](TMultiParamEditor* e) {
             Key(e, Qt::Key_Down);
             Key(e, Qt::Key_Down);  // a second blank row: the first was blank already
             e->action_add->trigger();
             Key(e, Qt::Key_Up);
             Key(e, Qt::Key_Up);
             QCoreApplication::processEvents();
         },
         {"5*", "<null>*"}},
        {"ctrl+delete removes the current row",
         1,
         QVariantList{5, 6, 7},
         [](TMultiParamEditor* e) {
             e->Grid()->SetRow(1);
             Key(e, Qt::Key_Delete, Qt::ControlModifier);
         },
         {"5*", "7*"}},
        {"ctrl+delete keeps the only row",
         1,
         5,
         [](TMultiParamEditor* e) { Key(e, Qt::Key_Delete, Qt::ControlModifier); },
         {"5*"}},
        {"f2 toggles a boolean",
         7,
         QVariantList{VarNull(), 1, 0},
         [](TMultiParamEditor* e) {
             for (int row = 0; row < 3; ++row) {
                 e->Grid()->SetRow(row);
                 Key(e, Qt::Key_F2);
             }
         },
         {"1*", "0*", "1*"}},
        {"ctrl+v pastes when not editing",
         1,
         VarNull(),
         [](TMultiParamEditor* e) {
             QApplication::clipboard()->setText(QStringLiteral("4\r\n5"));
             Key(e, Qt::Key_Return);
             Key(e, Qt::Key_V, Qt::ControlModifier);
         },
         {"4*", "5*"}},
    };
    for (const Case& c : cases) {
        auto e = Editor(c.type);
        QVariant value = c.value;
        QVariantList all;
        std::vector<std::string> rows;
        Run(e.get(), value, all, [&] {
            c.keys(e.get());
            rows = Shown(e->Rows());
        });
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST_F(MultiPrmTest, MouseRules) {
    // A click below the last row adds one, unless the last is blank as another is.
    auto e = Editor(1);
    QVariant value = QVariantList{5, 6};
    QVariantList all;
    std::vector<std::string> afterBelow, afterSecond, afterCheck;
    Run(e.get(), value, all, [&] {
        const QRect last = e->Grid()->CellRect(1, 1);
        Click(e.get(), QPoint(last.center().x(), last.bottom() + 10));
        afterBelow = Shown(e->Rows());
        e->action_add->trigger();  // two blank rows now
        const QRect blank = e->Grid()->CellRect(1, 3);
        Click(e.get(), QPoint(blank.center().x(), blank.bottom() + 10));
        afterSecond = Shown(e->Rows());
        Click(e.get(), QPoint(5, CellCentre(e.get(), 0, 0).y()));  // on the box
        Click(e.get(), QPoint(1, CellCentre(e.get(), 0, 1).y()));  // beside it: nothing
        afterCheck = Shown(e->Rows());
    });
    EXPECT_EQ(afterBelow, (std::vector<std::string>{"5*", "6*", "<null>*"}));
    EXPECT_EQ(afterSecond, (std::vector<std::string>{"5*", "6*", "<null>*", "<null>*"}));
    // Making the first row current trimmed the trailing blank rows to one.
    EXPECT_EQ(afterCheck, (std::vector<std::string>{"5", "6*", "<null>*"}));

    // Booleans over a table field: the box in column 1 toggles, a double click too.
    TMultiParamEditor b;
    b.Init(7, 0, {}, {}, 0, kernel.Get());
    value = QVariantList{0, 1};
    std::vector<std::string> toggled;
    WhenShown(&b, [&] {
        Click(&b, QPoint(5, b.Grid()->CellRect(1, 1).center().y()));
        Click(&b, CellCentre(&b, 1, 0));  // away from the box: no toggle
        QTest::mouseDClick(b.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(&b, 1, 0));
        toggled = Shown(b.Rows());
    });
    b.InputEx({100, 100, 300, 120}, value, all);
    EXPECT_EQ(toggled, (std::vector<std::string>{"1*", "0*"}));
}

TEST_F(MultiPrmTest, PastedLinesBecomeRowsWithoutDuplicates) {
    auto e = Editor(3);
    QVariant value = VarNull();
    QVariantList all;
    Run(e.get(), value, all, [&] {
        QApplication::clipboard()->setText(QStringLiteral("альфа\r\nбета\r\nальфа\r\nгамма"));
        e->action_paste->trigger();
        e->btnOk->click();
    });
    EXPECT_EQ(Texts(all), (std::vector<std::string>{"альфа", "бета", "гамма"}));
}

TEST_F(MultiPrmTest, PastedReferencesGetTheirDisplayValuesInOneRead) {
    TMultiParamEditor e;
    e.Init(6, 0, {}, {{101, 5}}, 0, kernel.Get());
    std::vector<std::vector<double>> reads;
    e.SetRefValuesReader([&](const std::vector<double>& ids) {
        reads.push_back(ids);
        QVariantList out;
        for (double id : ids) out.push_back(QString("запись %1").arg(id));
        return out;
    });
    QVariant value = QVariantList{1.0};
    QVariantList all;
    QStringList shown;
    WhenShown(&e, [&] {
        QApplication::clipboard()->setText(QStringLiteral("2\r\n3\r\n2\r\n4"));
        e.action_paste->trigger();
        for (int row = 0; row < static_cast<int>(e.Rows().size()); ++row) shown << e.CellText(row);
    });
    e.InputEx({100, 100, 300, 120}, value, all);
    EXPECT_EQ(reads, (std::vector<std::vector<double>>{{1}, {2, 3, 4}})) << "the opening, then the paste at once";
    EXPECT_EQ(shown, (QStringList{"запись 1", "запись 2", "запись 3", "запись 4"}));
}

TEST_F(MultiPrmTest, OkRefusesAnEmptyReferenceRow) {
    TMultiParamEditor e;
    e.Init(6, 0, {}, {{101, 5}}, 0, kernel.Get());
    e.SetRefValuesReader([](const std::vector<double>& ids) { return QVariantList(ids.size(), Text("x")); });
    QVariant value = QVariantList{1.0, VarNull()};
    QVariantList all;
    QString alert;
    bool stayed = false;
    WhenShown(&e, [&] {
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "TaskDialog" && w->isVisible()) {
                    for (QLabel* label : w->findChildren<QLabel*>())
                        if (!label->text().isEmpty()) alert += label->text();
                    w->close();
                }
        });
        e.btnOk->click();
        stayed = e.isVisible();
        e.Grid()->SetRow(1);
        e.action_delete->trigger();
        e.btnOk->click();
    });
    EXPECT_TRUE(e.InputEx({100, 100, 300, 120}, value, all));
    EXPECT_TRUE(stayed);
    EXPECT_NE(alert.indexOf(QStringLiteral("Необходимо выбрать возможные значения поля типа справочник.")), -1)
        << alert.toStdString();
    EXPECT_DOUBLE_EQ(VarNumber(value), 1.0) << "one row left: its value";
}

TEST_F(MultiPrmTest, ThePlaceOnTheWorkArea) {
    struct Case {
        const char* what;
        TRect place;
        bool above;
        int left;
    } cases[] = {
        {"room below", {100, 100, 400, 120}, false, 100},
        {"near the bottom", {100, 700, 400, 720}, true, 100},
        {"near the right edge", {900, 100, 990, 120}, false, 750},
    };
    for (const Case& c : cases) {
        auto e = Editor(1);
        QVariant value = 5;
        QVariantList all;
        QRect at;
        WhenShown(e.get(), [&] { at = e->geometry(); });
        e->InputEx(c.place, value, all);
        EXPECT_EQ(at.left(), c.left) << c.what;
        if (c.above)
            EXPECT_LT(at.top(), c.place.Top) << c.what;
        else
            EXPECT_EQ(at.top(), c.place.Bottom) << c.what;
        const int rows = 1;
        EXPECT_GE(at.height(),
                  std::min((e->Grid()->DefaultRowHeight() + e->Grid()->GridLineWidth()) * rows + 12, 800 * 2 / 3))
            << c.what;
    }
}

TEST_F(MultiPrmTest, PossibleValuesComeFromTheSelector) {
    AddSelector();
    TMultiParamEditor e;
    e.Init(1, 0, {}, {{101, 5}}, 2.5, kernel.Get());
    selector->answer = {{QVariant(7), QVariant(7), 0}, {QVariant(5), QVariant(5), 0}, {QVariant(8), QVariant(8), 0}};
    QVariant value = QVariantList{5};
    QVariantList all;
    std::vector<std::string> several, single;
    WhenShown(&e, [&] {
        e.action_values->trigger();
        several = Shown(e.Rows());
        selector->answer = {{QVariant(9), QVariant(9), 0}};
        e.Grid()->SetRow(0);
        e.action_values->trigger();
        single = Shown(e.Rows());
    });
    e.InputEx({100, 100, 300, 120}, value, all);
    EXPECT_EQ(several, (std::vector<std::string>{"5*", "7*", "8*"})) << "5 is held already";
    EXPECT_EQ(single, (std::vector<std::string>{"9*", "7*", "8*"})) << "one chosen replaces the current row";
    EXPECT_EQ(selector->fieldCalls, 2);
    EXPECT_EQ(selector->mode, 3);
    EXPECT_DOUBLE_EQ(selector->point, 2.5);
    ASSERT_EQ(selector->association.size(), 1u);
    EXPECT_DOUBLE_EQ(selector->association[0].table_id, 101);

    // With a value provider the column's distinct values are offered.
    ComPtr<test::TColumnProvider> provider{new test::TColumnProvider};
    TDataFilterField f;
    f.id = 7;
    f.info.Datatype = 3;
    provider->fields = {f};
    provider->distinct = {Text("а"), Text("б")};
    TMultiParamEditor column;
    column.Init(provider.Get(), 7, kernel.Get(), 0);
    selector->answer = {{Text("б"), Text("б"), 0}};
    value = VarNull();
    WhenShown(&column, [&] {
        column.action_values->trigger();
        column.btnOk->click();
    });
    EXPECT_TRUE(column.InputEx({100, 100, 300, 120}, value, all));
    EXPECT_EQ(Texts(selector->available), (std::vector<std::string>{"а", "б"}));
    EXPECT_TRUE(selector->multi) << "the editor's list lets several values be ticked";
    EXPECT_EQ(selector->dataType, 3);
    EXPECT_EQ(VarText(value), "б");
}

TEST_F(MultiPrmTest, CellsAreDrawnTwoPixelsIn) {
    ComPtr<test::TRecordingFormatManager> formats{new test::TRecordingFormatManager(new test::TImageFormat)};
    kernel->components["format_manager"] = ComPtr<IUnknown>(static_cast<IFormatManager*>(formats.Get()));
    auto e = Editor(1);
    QVariant value = QVariantList{5, VarNull()};
    QVariantList all;
    QStringList texts;
    QRect cell;
    Run(e.get(), value, all, [&] {
        texts << e->CellText(0) << e->CellText(1);
        kernel->images16.drawn.clear();
        e->Grid()->grab();
        cell = e->Grid()->CellRect(1, 0);
    });
    EXPECT_EQ(texts, (QStringList{"5", "<...>"}));
    const test::TRecordingImages::Drawn image{42, cell.left() + 2, cell.top() + 2};
    EXPECT_NE(std::find(kernel->images16.drawn.begin(), kernel->images16.drawn.end(), image),
              kernel->images16.drawn.end())
        << "the format's image before the text";
    EXPECT_EQ(std::count_if(kernel->images16.drawn.begin(), kernel->images16.drawn.end(),
                            [](const auto& d) { return d.index == 42; }),
              1)
        << "no image for the null row";
}

TEST_F(MultiPrmTest, TheEllipsisButtonRunsTheBestCommand) {
    auto numbers = Editor(1);
    EXPECT_EQ(numbers->Grid()->GetEditStyle(1, 0), TEditStyle::esSimple);
    auto dates = Editor(4);
    EXPECT_EQ(dates->Grid()->GetEditStyle(1, 0), TEditStyle::esEllipsis);
    EXPECT_EQ(Editor(10)->Grid()->GetEditStyle(1, 0), TEditStyle::esEllipsis);
    int calendars = 0;
    dates->SetDateInput([&](double&, const QRect&) {
        ++calendars;
        return false;
    });
    QVariant value = VarNull();
    QVariantList all;
    Run(dates.get(), value, all, [&] { dates->Grid()->EditButtonClick(); });
    EXPECT_EQ(calendars, 1) << "dates: the calendar";

    AddSelector();
    selector->confirm = false;
    TMultiParamEditor field;
    field.Init(4, 0, {}, {{101, 4}}, 0, kernel.Get());
    field.SetDateInput([&](double&, const QRect&) {
        ++calendars;
        return false;
    });
    EXPECT_EQ(field.Grid()->GetEditStyle(1, 0), TEditStyle::esEllipsis);
    WhenShown(&field, [&] { field.Grid()->EditButtonClick(); });
    field.InputEx({100, 100, 300, 120}, value, all);
    EXPECT_EQ(selector->fieldCalls, 1) << "a table field: its possible values first";
    EXPECT_EQ(calendars, 1);
}

TEST_F(MultiPrmTest, CalendarAndNodeEditing) {
    auto dates = Editor(4);
    dates->SetDateInput([](double& date, const QRect&) {
        date = 45366;  // 15 March 2024
        return true;
    });
    QVariant value = VarNull();
    QVariantList all;
    bool enabled = false;
    Run(dates.get(), value, all, [&] {
        enabled = dates->action_calendar->isEnabled();
        dates->action_calendar->trigger();
        dates->btnOk->click();
    });
    EXPECT_TRUE(enabled);
    EXPECT_DOUBLE_EQ(DateTimeOfVariant(value), 45366);
    auto numbers = Editor(1);
    value = 5;
    Run(numbers.get(), value, all, [&] { enabled = numbers->action_calendar->isEnabled(); });
    EXPECT_FALSE(enabled) << "dates only";

    // Metadata nodes: without a tree window there is no picker to edit with.
    std::string failure;
    AppUi::SetApplicationExceptionHandler([&](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const EAssertionFailed& e) {
            failure = e.Message();
        } catch (...) {
            failure = "other";
        }
    });
    auto noPicker = Editor(10);
    value = 12.0;
    Run(noPicker.get(), value, all, [&] { noPicker->action_edit->trigger(); });
    AppUi::SetApplicationExceptionHandler({});
    EXPECT_NE(failure.find("client/rtl/core/MultiPrm, line 801"), std::string::npos) << failure;

    // The picker starts on the row's node and its choice becomes the value.
    auto selectorOfNodes = ComPtr<TNodeSelectorDouble>(new TNodeSelectorDouble);
    selectorOfNodes->chosen = 77;
    tree->selector = ComPtr<INodeSelector>(static_cast<INodeSelector*>(selectorOfNodes.Get()));
    auto nodes = Editor(10);
    value = 12.0;
    Run(nodes.get(), value, all, [&] {
        Key(nodes.get(), Qt::Key_F2);
        nodes->btnOk->click();
    });
    EXPECT_DOUBLE_EQ(selectorOfNodes->startedOn, 12);
    EXPECT_DOUBLE_EQ(VarNumber(value), 77);
}

}  // namespace
}  // namespace kiv
