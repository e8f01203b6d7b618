// The table size dialog: what the fields give for what is typed, the up-down controls at their
// limits, and the editor's "Вставить таблицу ..." asking through the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

#include "../../../QtTestApp.h"
#include "EditorDoubles.h"
#include "EditorOnKernel.h"
#include "modules/pagora/editor/dd_table_size.h"
#include "modules/pagora/model/dd_table.h"

namespace pagora {
namespace {

class TableSizeForm : public test::EditorOnKernel {};

TEST_F(TableSizeForm, TheDialogAsItIsMade) {
    TTableSizeForm form;
    EXPECT_EQ(form.windowTitle(), "Вставка таблицы");
    EXPECT_EQ(form.edtCols->text(), "2");
    EXPECT_EQ(form.edtRows->text(), "2");
    EXPECT_EQ(form.ColCount(), 2);
    EXPECT_EQ(form.RowCount(), 2);
    EXPECT_EQ(form.btnOk->text(), "OK");
    EXPECT_TRUE(form.btnOk->isDefault());
    EXPECT_EQ(form.btnCancel->text(), "Отмена");
    QStringList labels;
    for (QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Количество столбцов", "Количество строк"}));
}

TEST_F(TableSizeForm, TypedTextBecomesASizeInsideTheLimits) {
    struct Case {
        const char* typed;
        int32_t size;
    };
    // A number outside the limits is pulled to the nearer one, so 1001 gives 1000 and -5 gives 1.
    // 99999999999 does not fit in int32_t and must still give 1000, unlike text that is no whole
    // number, which gives 1. Parsing takes the whole text or nothing: 3.5 and 12abc give 1, not 3
    // or 12.
    const Case cases[] = {{"7", 7},    {"1", 1},       {"1000", 1000}, {"1001", 1000}, {"99999999999", 1000},
                          {"0", 1},    {"-5", 1},      {"abc", 1},     {"", 1},        {"3.5", 1},
                          {"12abc", 1}, {"+4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TTableSizeForm form;
        form.edtCols->setText(QString::fromUtf8(c.typed));
        form.edtRows->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(form.ColCount(), c.size);
        EXPECT_EQ(form.RowCount(), c.size);
    }
}

TEST_F(TableSizeForm, WritingASizePutsItsTextIntoTheField) {
    TTableSizeForm form;
    form.SetColCount(17);
    form.SetRowCount(400);
    EXPECT_EQ(form.edtCols->text(), "17");
    EXPECT_EQ(form.edtRows->text(), "400");
}

TEST_F(TableSizeForm, TheUpDownControlsStepInsideTheLimits) {
    struct Case {
        const char* start;
        bool up;
        int clicks;
        const char* shown;
    };
    // The step starts from the size the text stands for, not from the raw text: abc counts as 1,
    // so one step up shows 2, and 5000 counts as 1000, so one step down shows 999. Steps past a
    // limit have no effect: 999 stepped up three times stops at 1000.
    const Case cases[] = {{"2", true, 3, "5"},      {"2", false, 1, "1"},   {"1", false, 2, "1"},
                          {"999", true, 3, "1000"}, {"abc", true, 1, "2"}, {"5000", false, 1, "999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.up ? " up" : " down"));
        TTableSizeForm form;
        form.edtRows->setText(QString::fromUtf8(c.start));
        form.edtCols->setText(QString::fromUtf8(c.start));
        for (int i = 0; i < c.clicks; ++i) (c.up ? form.udRowsUp : form.udRowsDown)->click();
        EXPECT_EQ(form.edtRows->text(), c.shown);
        // Each control moves its own field only.
        EXPECT_EQ(form.edtCols->text(), c.start);
    }
}

// The dialog as the command shows it: the fields are typed into, then a button pressed.
struct TScript {
    QString cols, rows;
    bool confirm = true;
    // Set once the queued answer has found the dialog; it stays false when the command opens none.
    bool shown = false;
};
// Queues the answer and returns at once. It has to be called before the command runs, because the
// modal dialog holds Execute() in its own event loop, and that loop is what fires the timer. The
// script is captured by reference: it must outlive the callback, which also writes shown into it.
void Answer(TScript& script) {
    QTimer::singleShot(0, [&script] {
        auto* form = qobject_cast<TTableSizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        script.shown = true;
        form->edtCols->setText(script.cols);
        form->edtRows->setText(script.rows);
        (script.confirm ? form->btnOk : form->btnCancel)->click();
    });
}

TEST_F(TableSizeForm, TheEditorsTableCommandAsksThroughTheDialog) {
    struct Case {
        const char* name;
        TScript script;
        bool table;
        size_t rows, cols;
    };
    // A script gives columns first, the expectation rows first: 4 and 3 typed mean 3 rows of 4
    // columns. The fields keep the same limits as in the form tests, so 0 columns become 1 and
    // 1200 rows become 1000.
    const Case cases[] = {
        {"confirmed", {"4", "3", true}, true, 3, 4},
        {"a column count that is no number", {"abc", "2", true}, true, 2, 1},
        {"a zero and a size above the limit", {"0", "1200", true}, true, 1000, 1},
        {"cancelled", {"4", "3", false}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a document without a table: the cancelled one expects none, though the
        // case before it inserted one.
        Paragraphs({"первая строка"});
        editor.ActionInsertTable->Update();
        ASSERT_TRUE(editor.ActionInsertTable->Enabled());
        TScript script = c.script;
        Answer(script);
        // Execute() is true for a cancelled dialog too; whether a table was made is seen in the
        // document.
        EXPECT_TRUE(editor.ActionInsertTable->Execute());
        EXPECT_TRUE(script.shown);
        TDocumentTable* table = test::TableOf(editor);
        ASSERT_EQ(table != nullptr, c.table);
        if (!table) continue;
        EXPECT_EQ(table->RowCount(), c.rows);
        EXPECT_EQ(table->ColCount(), c.cols);
    }
}

TEST_F(TableSizeForm, TheDialogStandsOverItsOwnerInsideTheOwnersScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint ownerAt;
        bool centred;  // the whole dialog fits over the owner's centre
    };
    // The owner is 300 by 200, so its centre lies 150 and 100 from its top left corner. The first
    // case puts that centre on the screen's; the second puts it 90 right of and 60 below the
    // screen's corner, so a centred dialog would leave the screen and has to be moved back in.
    const Case cases[] = {{"in the middle", screen.center() - QPoint(150, 100), true},
                          {"at the bottom right corner", screen.bottomRight() - QPoint(60, 40), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.setGeometry(QRect(c.ownerAt, QSize(300, 200)));
        owner.show();
        TTableSizeForm form(&owner);
        form.show();
        const QRect placed = form.frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        const QPoint wanted = owner.frameGeometry().center() - QPoint(form.width() / 2, form.height() / 2);
        EXPECT_EQ(form.pos() == wanted, c.centred);
        form.hide();
    }
}

TEST_F(TableSizeForm, AReadOnlyEditorOffersNoTable) {
    editor.SetReadOnly(true);
    editor.ActionInsertTable->Update();
    EXPECT_FALSE(editor.ActionInsertTable->Enabled());
}

}  // namespace
}  // namespace pagora
