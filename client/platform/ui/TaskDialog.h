// A task dialog in our own widgets: an icon, a main instruction, a content text, an expandable
// explanation and a row of buttons, each with the answer it gives. Esc and the close box cancel.
#pragma once

#include <QString>
#include <QStyle>
#include <functional>
#include <vector>

class QWidget;

namespace kiv::platform {

struct TaskDialogButton {
    QString caption;
    int answer = 0;
    // When set, pressing the button runs it and leaves the dialog open.
    std::function<void()> action = {};
};

// The icons come from the style; None shows no icon.
enum class TaskDialogIcon { Warning, Question, Information, Error, None };

struct TaskDialogSpec {
    QString title;
    QString instruction;
    QString content;
    QString expandedText;  // shown by the toggle; none when empty
    QString expandCaption = "Подробнее";
    QString collapseCaption;     // the toggle's caption while expanded; empty: expandCaption
    QString expandedFontFamily;  // the expanded text's font; empty: the dialog's
    std::vector<TaskDialogButton> buttons;
    int defaultAnswer = 0;  // the answer of the default button; 0: none is marked
    TaskDialogIcon icon = TaskDialogIcon::Warning;
    int minimumWidth = 0;
};

// The style's standard icon shown for icon (None: the warning's, never asked for).
QStyle::StandardPixmap StylePixmap(TaskDialogIcon icon);

// The system's fixed-width font family (for texts laid out in columns).
QString FixedFontFamily();

// The answer returned when the dialog is cancelled (Esc, the close box).
inline constexpr int kTaskDialogCancelled = 2;

// Shows the dialog modally over parent (may be nil), centred on it: the answer of the pressed
// button, or kTaskDialogCancelled.
int ExecuteTaskDialog(QWidget* parent, const TaskDialogSpec& spec);

}  // namespace kiv::platform
