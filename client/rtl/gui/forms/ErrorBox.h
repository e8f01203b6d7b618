// The error box: a resizable window with the instruction, the content, details that unfold
// below, and buttons to copy the message and to send it as a bug report. It stays away in batch
// mode and while the user interface is disabled, so that no run without a user blocks on it.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "platform/ui/TaskDialog.h"

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

namespace kiv {

class DetailedException;

// "v" client version "/" server version; empty without a kernel.
QString GetClientAndServerVersions();

class TErrorMessageBox : public QDialog {
    Q_OBJECT

public:
    // The toggle's pictures.
    enum ToggleState {
        Collapsed = 0,
        CollapsedHover = 1,
        CollapsedPressed = 2,
        Expanded = 3,
        ExpandedHover = 4,
        ExpandedPressed = 5,
        NoDetails = 6
    };

    explicit TErrorMessageBox(QWidget* owner);

    void Init(const QString& instruction, const QString& content, const QString& expandedText, bool withCancel,
              bool withActiveForms);
    void SetExpanded(bool expanded);
    bool IsExpanded() const { return expanded_; }
    void SetIcon(platform::TaskDialogIcon icon);
    // The text copied and sent: the instruction, the content and the details each followed by
    // "\r\n\r\n" when shown, then the version line.
    QString FormatMessage() const;
    int ToggleImage() const { return toggleState_; }
    // The details in another font family (laid out in columns).
    void SetDetailsFont(const QString& family);
    // Selects that part of the details, counted in the text given to Init.
    void SelectDetails(int start, int length);

    // Callers that build the box themselves keep it from shrinking between Init calls.
    bool KeepSize = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetToggle(int state);
    void Copy();
    void Send();
    void MakeSelectable(QLabel* label);
    void KeepInWorkArea();

    QFrame *instructionPanel_, *contentPanel_, *expandedTextPanel_, *bottomPanel_;
    QLabel *iconImage_, *instructionLabel_, *versionLabel_, *contentLabel_, *buttonImage_;
    QTextEdit* expandedTextMemo_;
    QPushButton *copyButton_, *sendButton_, *okButton_, *cancelButton_ = nullptr;
    QString instruction_, content_, expanded_text_;
    std::vector<double> modulePath_;
    bool expanded_ = false;
    int toggleState_ = NoDetails;
    int expandedHeight_ = 0, minExpandedHeight_ = 0, expandedWidth_ = 0;
    int minLabelWidth_ = 0, maxLabelWidth_ = 0;
    QWidget* focusOnShow_ = nullptr;
};

// The box, modal, over the active window (nothing in batch mode or while the user interface is
// disabled). "bad allocation" becomes "Невозможно выделить память" with the memory report in
// front of the content.
void ErrorMessageBox(const QString& instruction, const QString& content, const QString& expandedText,
                     platform::TaskDialogIcon icon);
// Its Text, ExtraText and Detailing with the stack, under the error icon.
void ErrorMessageBox(const DetailedException& e);
void ErrorMessageBoxE(const QString& instruction, const QString& content, const QString& expandedText);
void ErrorMessageBoxW(const QString& instruction, const QString& content, const QString& expandedText);
// With "Продолжить" and "Отмена": true for "Продолжить", and true without asking where no box
// may be shown.
bool ErrorMessageBoxConfirm(const QString& instruction, const QString& content, const QString& expandedText);

}  // namespace kiv
