// A task dialog in our own widgets: a warning icon, a main instruction, a content text, an
// expandable explanation and a row of buttons, each with the answer it gives. Esc and the close
// box cancel.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace kiv::platform {

struct TaskDialogButton {
    QString caption;
    int answer = 0;
};

struct TaskDialogSpec {
    QString title;
    QString instruction;
    QString content;
    QString expandedText;  // shown by the "Подробнее" toggle; none when empty
    std::vector<TaskDialogButton> buttons;
    int defaultAnswer = 0;  // the answer of the default button
};

// The answer returned when the dialog is cancelled (Esc, the close box).
inline constexpr int kTaskDialogCancelled = 2;

// Shows the dialog modally over parent (may be nil), centred on it: the answer of the pressed
// button, or kTaskDialogCancelled.
int ExecuteTaskDialog(QWidget* parent, const TaskDialogSpec& spec);

}  // namespace kiv::platform
