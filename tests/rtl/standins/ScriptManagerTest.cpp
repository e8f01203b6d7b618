/*
 * Exercises the script manager only through its interfaces, first as a text formatter and then as
 * a maker of editors placed in a Qt parent. The script kind steers both halves: stSqlAnsi text is
 * laid out and its editor gets an SQL highlighter, while stText is returned as it came and its
 * editor has none. Editor checks type into the real control and read back through IScriptEditor,
 * so the widget and the interface must agree on one text.
 */
#include "rtl/standins/ScriptManager.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "../../QtTestApp.h"
#include "platform/codeedit/CodeEditor.h"
#include "platform/codeedit/SqlHighlighter.h"

namespace kiv {
namespace {

// The structured layout: a clause per line, indented by bracket depth; strings, quoted names and
// comments untouched; blanks outside them one each.
TEST(StandInScriptManager, StructuredLayoutOfStatements) {
    struct Case {
        const char* name;
        const char* text;
        const char* laidOut;
    };
    // Results are compared character for character, blanks and line breaks included. In the first
    // row the bracket after "in" adds one level of four blanks, so "select x" and "from c" both
    // start at column four, and "order by" returns to column zero once the bracket closes.
    const Case cases[] = {
        {"join and subquery",
         "select a.id, b.name from a left join b on b.id = a.b_id where a.x in (select x from c) order by a.id",
         "select a.id, b.name\nfrom a\nleft join b on b.id = a.b_id\nwhere a.x in (\n    select x\n    from c)\n"
         "order by a.id"},
        {"string holding a clause word", "SELECT 'from here' AS t FROM dual", "SELECT 'from here' AS t\nFROM dual"},
        {"doubled quote inside a string", "SELECT 'it''s from' FROM t", "SELECT 'it''s from'\nFROM t"},
        {"quoted names", "SELECT \"from\", [where] FROM t", "SELECT \"from\", [where]\nFROM t"},
        {"line and block comments", "SELECT a -- from b\n, c FROM t /* where */ WHERE x = 1",
         "SELECT a -- from b\n    , c\nFROM t /* where */\nWHERE x = 1"},
        {"blanks and a qualified clause word", "  SELECT t.from\n\n  FROM   t  ", "SELECT t.from\nFROM t"},
        {"two-word clauses across blanks", "SELECT a FROM t GROUP   BY a HAVING count(*) > 1 ORDER\nBY a",
         "SELECT a\nFROM t\nGROUP BY a\nHAVING count(*) > 1\nORDER BY a"},
        {"a first word alone is no clause", "SELECT left(a, 2), a.order FROM t", "SELECT left(a, 2), a.order\nFROM t"},
        {"inner join", "select * from a inner join b on 1=1", "select *\nfrom a\ninner join b on 1=1"},
        {"values", "INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b)\nVALUES (1, 'x')"},
        {"set", "UPDATE t SET a = 1 WHERE b = 2", "UPDATE t\nSET a = 1\nWHERE b = 2"},
        {"union", "SELECT 1 UNION SELECT 2", "SELECT 1\nUNION\nSELECT 2"},
        {"unclosed string", "SELECT 'from", "SELECT 'from"},
        {"empty", "", ""},
    };
    ComPtr<IScriptManager> manager = CreateStandInScriptManager();
    for (const Case& c : cases) {
        EXPECT_EQ(manager->FormatText(c.text, stSqlAnsi, fmStructured), c.laidOut) << c.name;
        // Plain mode must hand back every input unchanged, even the row with leading blanks and an
        // empty line that structured mode squeezes.
        EXPECT_EQ(manager->FormatText(c.text, stSqlAnsi, fmPlain), c.text) << c.name;
    }
    // Texts that are no SQL keep their layout.
    EXPECT_EQ(manager->FormatText("select a from t", stText, fmStructured), "select a from t");
}

TEST(StandInScriptManager, EditorShowsSqlAndIsReadOnlyOnDemand) {
    // Qt needs its application object before any QWidget is constructed, so this stays ahead of
    // the parent.
    testing::App();
    QWidget parent;
    ComPtr<IScriptManager> manager = CreateStandInScriptManager();
    ComPtr<IScriptEditor> editor;
    manager->CreateScriptEditor(stSqlAnsi, &parent, editor);
    ASSERT_TRUE(editor);
    auto* control = dynamic_cast<TCustomSynEdit*>(editor->GetControl());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), &parent);
    EXPECT_NE(dynamic_cast<TSynSQLSyn*>(control->Highlighter()), nullptr);

    editor->SetText("select 1");
    EXPECT_EQ(editor->GetText(), "select 1");
    editor->SetReadOnly(true);
    // End is pressed once, while the editor is read-only, and must still move the caret. The
    // second "x" depends on that position: it lands after the 1 and gives "select 1x".
    QTest::keyClick(control, Qt::Key_End);
    QTest::keyClicks(control, "x");
    EXPECT_EQ(editor->GetText(), "select 1");
    editor->SetReadOnly(false);
    QTest::keyClicks(control, "x");
    EXPECT_EQ(editor->GetText(), "select 1x");

    // A text editor has no SQL highlighting.
    ComPtr<IScriptEditor> plain;
    manager->CreateScriptEditor(stText, &parent, plain);
    EXPECT_EQ(dynamic_cast<TCustomSynEdit*>(plain->GetControl())->Highlighter(), nullptr);
}

// The editor outlives its control without touching it.
TEST(StandInScriptManager, EditorLetsGoOfItsDestroyedControl) {
    testing::App();
    ComPtr<IScriptEditor> editor;
    {
        // The control is a child of this widget, so Qt deletes it at the closing brace while the
        // editor, declared outside, lives on.
        QWidget parent;
        CreateStandInScriptManager()->CreateScriptEditor(stSqlAnsi, &parent, editor);
    }
    EXPECT_EQ(editor->GetControl(), nullptr);
    // Without a control there is nowhere to keep the text, so the call has to be harmless and the
    // text read back is empty.
    editor->SetText("select 1");
    EXPECT_EQ(editor->GetText(), "");
}

}  // namespace
}  // namespace kiv
