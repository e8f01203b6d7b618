/*
 * Builds a report window from a tree above a read-only text box and appends styled lines to that
 * box. The form's writing methods end in AppendStyledLine, which adds at the document's end and
 * moves the box's caret there. A caller that wants the report read from the top therefore calls
 * MoveCursorToStart after the last line.
 */
#include "rtl/gui/debug/DbDiagnosticsResultFrm.h"

#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kiv {

void AppendStyledLine(QTextEdit* box, const QString& text, const QColor& colour, bool bold, bool italic, int indent) {
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    // The first line of an empty box is its first block, not a new one; an empty line keeps its
    // style as the block's.
    if (box->document()->isEmpty())
        cursor.setBlockCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    // A negative indent counts as none; 12 puts twelve blanks before the text.
    cursor.insertText(QString(std::max(indent, 0), QLatin1Char(' ')) + text, format);
    // Handing the cursor to the box also scrolls the new line into view.
    box->setTextCursor(cursor);
}

TDiagnosticsResultForm::TDiagnosticsResultForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Результаты диагностики"));
    // Closing only hides the window, so the report stays and can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(514, 491);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("SpTBXSplitter1");
    rceTree = new QTreeWidget(splitter);
    rceTree->setObjectName("rceTree");
    rceTree->setHeaderHidden(true);
    rceTree->setColumnCount(1);
    rceTree->setFixedHeight(305);
    rceResults = new QTextEdit(splitter);
    rceResults->setObjectName("rceResults");
    rceResults->setReadOnly(true);
    rceResults->setLineWrapMode(QTextEdit::NoWrap);
    // The box starts with this text, so a caller empties it with Clear before the first line of a
    // report.
    rceResults->setPlainText(QStringLiteral("rceResults"));
    layout->addWidget(splitter);
}

void TDiagnosticsResultForm::Clear() {
    rceResults->clear();
    rceTree->clear();
}

void TDiagnosticsResultForm::WriteTest(const QString& text) {
    AppendStyledLine(rceResults, text, palette().color(QPalette::Text), true, false, 0);
}

// Success takes the palette's text colour, so the line stays readable under a dark palette.
void TDiagnosticsResultForm::WriteResult(const QString& text, bool success) {
    WriteResult(text, success ? palette().color(QPalette::Text) : QColor(Qt::red), 12);
}

void TDiagnosticsResultForm::WriteResult(const QString& text, const QColor& colour, int margin) {
    AppendStyledLine(rceResults, text, colour, false, false, margin);
}

void TDiagnosticsResultForm::MoveCursorToStart() {
    QTextCursor cursor = rceResults->textCursor();
    cursor.movePosition(QTextCursor::Start);
    rceResults->setTextCursor(cursor);
}

}  // namespace kiv
