// The window "Результаты диагностики": the course of a database or metadata check as a report of
// bold test headings and indented results, failures in red, below a tree that a caller may hide.
// The line styling is shared with the other result boxes of the client (AppendStyledLine).
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QTextEdit;
class QTreeWidget;

namespace kiv {

// Appends a line of `indent` blanks and the text at the end of the box and gives it the colour,
// the boldness and the italics; the caret ends after it.
void AppendStyledLine(QTextEdit* box, const QString& text, const QColor& colour, bool bold, bool italic, int indent);

class TDiagnosticsResultForm : public QDialog {
    Q_OBJECT
public:
    explicit TDiagnosticsResultForm(QWidget* owner);

    // Empties the results and the tree.
    void Clear();
    // A heading line, bold.
    void WriteTest(const QString& text);
    // Twelve blanks and the text; red when it failed.
    void WriteResult(const QString& text, bool success);
    void WriteResult(const QString& text, const QColor& colour, int margin);
    void MoveCursorToStart();

    QTreeWidget* rceTree = nullptr;
    QTextEdit* rceResults = nullptr;
};

}  // namespace kiv
