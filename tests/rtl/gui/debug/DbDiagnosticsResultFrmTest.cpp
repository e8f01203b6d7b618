// The result window of a database or metadata check: its lines' indent, colour and boldness.
#include "rtl/gui/debug/DbDiagnosticsResultFrm.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

struct TLine {
    std::string text;
    QColor colour;
    bool bold;
    bool operator==(const TLine&) const = default;
};

std::vector<TLine> Lines(const QTextEdit& box) {
    std::vector<TLine> lines;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        // An empty line has no fragment to read a format from, so the block's own format is used;
        // the last expected line, an empty heading in bold, depends on that.
        const QTextCharFormat f = b.begin() != b.end() ? b.begin().fragment().charFormat() : b.charFormat();
        lines.push_back({b.text().toStdString(), f.foreground().color(), f.fontWeight() == QFont::Bold});
    }
    return lines;
}

TEST(DiagnosticsResultForm, HeadingsAreBoldResultsIndentedAndFailuresRed) {
    testing::App();
    TDiagnosticsResultForm form(nullptr);
    EXPECT_EQ(form.rceResults->toPlainText(), "rceResults") << "until first cleared";
    EXPECT_EQ(form.windowTitle(), "Результаты диагностики");
    // The tree owns the item. It is there so that Clear has something to remove besides the text
    // box's initial content.
    new QTreeWidgetItem(form.rceTree, QStringList{"x"});
    form.Clear();
    EXPECT_EQ(form.rceTree->topLevelItemCount(), 0);
    // Taken from the form's own palette, so the expected lines hold under a dark theme too.
    const QColor text = form.palette().color(QPalette::Text);
    form.WriteTest("Проверка");
    form.WriteResult("хорошо", true);
    form.WriteResult("плохо", false);
    // This overload takes a colour and the indent, so 0 puts the line at the margin, where the
    // bool form pads by 12 spaces.
    form.WriteResult("синий", Qt::blue, 0);
    form.WriteTest("");
    const std::string pad(12, ' ');
    EXPECT_EQ(Lines(*form.rceResults), (std::vector<TLine>{{"Проверка", text, true},
                                                           {pad + "хорошо", text, false},
                                                           {pad + "плохо", QColor(Qt::red), false},
                                                           {"синий", QColor(Qt::blue), false},
                                                           {"", text, true}}));
    form.MoveCursorToStart();
    EXPECT_EQ(form.rceResults->textCursor().position(), 0);
}

}  // namespace
}  // namespace kiv
