/*
 * Builds a message dialog from a TaskDialogSpec, runs it and returns the chosen answer. The
 * widgets belong to a dialog on the stack, so they vanish when ExecuteTaskDialog returns. The
 * button handlers refer to the spec and to a local answer, which is sound because exec blocks
 * until the dialog closes.
 */
#include "platform/ui/TaskDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kiv::platform {

QStyle::StandardPixmap StylePixmap(TaskDialogIcon icon) {
    switch (icon) {
        case TaskDialogIcon::Question: return QStyle::SP_MessageBoxQuestion;
        case TaskDialogIcon::Information: return QStyle::SP_MessageBoxInformation;
        case TaskDialogIcon::Error: return QStyle::SP_MessageBoxCritical;
        // Takes in Warning as well as None.
        default: return QStyle::SP_MessageBoxWarning;
    }
}

QString FixedFontFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

int ExecuteTaskDialog(QWidget* parent, const TaskDialogSpec& spec) {
    QDialog dialog(parent);
    dialog.setObjectName("TaskDialog");
    dialog.setWindowTitle(spec.title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    if (spec.icon != TaskDialogIcon::None) {
        auto* icon = new QLabel(&dialog);
        icon->setObjectName("icon");
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        icon->setPixmap(dialog.style()->standardIcon(StylePixmap(spec.icon), nullptr, &dialog).pixmap(size, size));
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    auto* instruction = new QLabel(spec.instruction, &dialog);
    instruction->setObjectName("instruction");
    instruction->setWordWrap(true);
    QFont bold = instruction->font();
    bold.setBold(true);
    instruction->setFont(bold);
    texts->addWidget(instruction);
    auto* content = new QLabel(spec.content, &dialog);
    content->setObjectName("content");
    content->setWordWrap(true);
    // Keeps text that looks like markup from being rendered as rich text; it is shown as written.
    content->setTextFormat(Qt::PlainText);
    texts->addWidget(content);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    if (!spec.expandedText.isEmpty()) {
        auto* toggle = new QPushButton(spec.expandCaption, &dialog);
        toggle->setObjectName("toggle");
        toggle->setCheckable(true);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then
        // press the toggle. The answer buttons below are treated likewise, so only defaultAnswer
        // marks a default.
        toggle->setAutoDefault(false);
        auto* expanded = new QLabel(spec.expandedText, &dialog);
        expanded->setObjectName("expanded");
        expanded->setWordWrap(true);
        expanded->setTextFormat(Qt::PlainText);
        if (!spec.expandedFontFamily.isEmpty()) {
            QFont font = expanded->font();
            font.setFamily(spec.expandedFontFamily);
            expanded->setFont(font);
        }
        // Starts hidden, matching the toggle's unchecked state and its expandCaption.
        expanded->setVisible(false);
        const QString collapse = spec.collapseCaption.isEmpty() ? spec.expandCaption : spec.collapseCaption;
        QObject::connect(toggle, &QPushButton::toggled, expanded,
                         [expanded, toggle, collapse, expand = spec.expandCaption](bool on) {
                             expanded->setVisible(on);
                             toggle->setText(on ? collapse : expand);
                         });
        layout->addWidget(toggle, 0, Qt::AlignLeft);
        layout->addWidget(expanded);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Stays at this value unless an answering button is pressed. A button whose own answer is 2
    // cannot be told apart from a cancel by the caller.
    int answer = kTaskDialogCancelled;
    for (const TaskDialogButton& b : spec.buttons) {
        auto* button = new QPushButton(b.caption, &dialog);
        button->setObjectName("button");
        button->setAutoDefault(false);
        // An answer of 0 can never mark the default, even if a button carries it.
        button->setDefault(spec.defaultAnswer != 0 && b.answer == spec.defaultAnswer);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, &b] {
            // A button with an action never reaches accept, so its answer is not used.
            if (b.action) return b.action();
            answer = b.answer;
            dialog.accept();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
    if (spec.minimumWidth > 0) dialog.setMinimumWidth(spec.minimumWidth);
    if (parent) {
        // The size must be settled, minimum width included, before centring. With the parent's
        // centre at (500,400) and a dialog of 300 by 200, rect().center() is (149,99) and the
        // dialog moves to (351,301).
        dialog.adjustSize();
        dialog.move(parent->geometry().center() - dialog.rect().center());
    }
    // Esc and the close box reject the dialog and so end here.
    if (dialog.exec() != QDialog::Accepted) return kTaskDialogCancelled;
    return answer;
}

}  // namespace kiv::platform
