// The confirmations, the message box driven by the classic message-box flags, the debug alert and
// the counter of sections in which no dialog may interrupt the user interface.
#pragma once

#include <QString>
#include <exception>
#include <string>
#include <vector>

#include "platform/ui/TaskDialog.h"
#include "rtl/gui/forms/AppUi.h"

class QWidget;

namespace kiv {
struct TPlainTextPrint;  // rtl/intf/documents/report_intf.h
}  // namespace kiv

namespace kiv::AppUi {

// The classic message-box answers beyond those of AppUi.h.
inline constexpr int IDOK = 1;

// Sections that must not be interrupted by dialogs; they nest.
void BeginDisableAppUI();
void EndDisableAppUI();
bool isDisableAppUI();

// The dialog AdvMessageBox shows for the flags: icon from flags & 0xF0 (0x10 error, 0x20
// question, 0x30 warning, 0x40 information), buttons from flags & 0x0F (0 OK, 1 OK and Cancel,
// 3 Yes, No and Cancel, 4 Yes and No), 0x4000 the button "Помощь" and the default from
// (flags >> 8) & 0x0F: that position counting "Помощь" first, then OK, Yes, No, Cancel.
platform::TaskDialogSpec AdvMessageBoxSpec(const QString& title, const QString& instruction, const QString& content,
                                           unsigned flags);
// Shows that dialog: the answer when it is 1 to 7, otherwise 0 ("Помощь" among them). An empty
// title takes GetDialogCaption.
int AdvMessageBox(const QString& title, const QString& instruction, const QString& content, unsigned flags);
int AdvMessageBox(const QString& title, const QString& instruction, unsigned flags);

// A task dialog ready to be shown: its spec and the form it is centred on.
struct TConfirmDialog {
    platform::TaskDialogSpec spec;
    QWidget* owner = nullptr;
    // Shows it modally: the answer of the pressed button, IDCANCEL on Escape.
    int Execute() const;
};
// The question with those buttons: the question icon, titled GetDialogCaption, over owner (nil:
// the dialog parent form), closable with Escape.
TConfirmDialog CreateConfirmDialog(const QString& content, const QString& instruction,
                                   std::vector<platform::TaskDialogButton> buttons, QWidget* owner = nullptr);
// A question with the given answers over owner (nil: the dialog parent form), titled
// GetDialogCaption; defaultAnswer > 0 marks that button. Returns the answer, IDCANCEL on Escape.
int InternalConfirm(const QString& content, const QString& instruction, platform::TaskDialogIcon icon,
                    std::vector<platform::TaskDialogButton> buttons, int defaultAnswer, QWidget* owner = nullptr);
// The text as instruction; OK and Cancel (the default): true for OK.
bool ConfirmOk(const QString& text, platform::TaskDialogIcon icon = platform::TaskDialogIcon::Question);
// The text as instruction; Yes and No (the default): true for Yes.
bool ConfirmYes(const QString& text, platform::TaskDialogIcon icon = platform::TaskDialogIcon::Question);
// Two buttons, the refusing one the default: true for the confirming one.
bool ConfirmRemove(const QString& content, const QString& instruction, const QString& confirmCaption,
                   const QString& expandedText = {}, QWidget* owner = nullptr, const QString& refuseCaption = "Нет");
bool ConfirmDelete(const QString& text);
bool ConfirmDelete(const QString& text, const QString& content, const QString& expandedText);
bool ConfirmDeleteDef(const QString& text, const QString& instruction = "Подтвердите удаление");
// ConfirmSave of "Сохранить изменения в ", the kind and a blank when there is one, the name in
// double quotation marks and "?".
int ConfirmSaveInto(const QString& name, const QString& kind, bool noToAll);
// The expanded text of a task dialog with the expander's captions "Показать подробности" and
// "Скрыть подробности".
void SetTaskDialogExpandedText(platform::TaskDialogSpec& dialog, const QString& text);

// A task dialog with OK and "Копировать": with an instruction, that is the big text and text the
// content; without, text is the instruction. "Копировать" puts on the clipboard the instruction,
// "\r\n", the content and "\r\n" when there is one, and "Подробности:", "\r\n", the expanded
// text and "\r\n" when there is one. "Печать", offered when a module gives the component
// "filter_manager", prints that same text (AlertPrintJob).
void AlertEx(const QString& text, const QString& instruction, const QString& expandedText,
             platform::TaskDialogIcon icon);
void Alert(const QString& text);
// The text AlertEx copies.
QString AlertCopyText(const QString& instruction, const QString& content, const QString& expandedText);
// The text as AlertEx prints it: one section titled title, A4 portrait, margins 20, 15, 10 and
// 15 mm (left, top, right, bottom), one column 180 mm wide, 80 characters a line and 64 lines a
// page, in black.
TPlainTextPrint AlertPrintJob(const QString& title, const QString& text);
// A task dialog titled "Debug" with the text as content.
void AlertDebug(const QString& text);
// AlertDebug of the text printf formats (UTF-8).
void AlertDebugFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The error box with the information icon, the details shown at once in the fixed-width font.
void AlertDebugMemo(const QString& instruction, const QString& content, const QString& expandedText);

// The warning box with the text as instruction and the details; the alert hook takes it when set.
void AlertWarning(const QString& text, const QString& details);
// The error box for an exception: a DetailedException with a text shows the text, its Text and
// ExtraText joined by "\n", its Detailing and stack; without a text the exception's own box.
// Any other exception shows its message and stack, under the text when there is one.
void AlertException(const QString& text, const std::exception* e);

// Key/value lines shown as a debug alert, the keys padded to the longest one.
class TDebugAlert {
public:
    TDebugAlert& AppendStr(const QString& key, const QString& value);
    TDebugAlert& AppendInt(const QString& key, long long value);
    TDebugAlert& AppendRowID(const QString& key, double id);
    // The last added line becomes the selected one.
    TDebugAlert& MarkSelected();
    // One line per entry: key padded with blanks, " = ", value, "\r\n".
    QString Text() const;
    // Where the selected line's value starts and its length in Text(); -1 and 0 without one.
    std::pair<int, int> SelectedRange() const;
    // The lines in an error box titled "Debug", the selected line's value selected.
    void Execute() const;

private:
    struct TLine {
        QString key, value;
    };
    std::vector<TLine> lines_;
    int selected_ = -1;
};

}  // namespace kiv::AppUi
