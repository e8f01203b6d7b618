// A small search frame that grids and viewers show when the user asks to find a text: the text,
// "whole word" and "case-sensitive" options, a direction and a find button. It does not search by
// itself: its owner handles OnFind and reads the text and options. It shows as a floating panel
// next to its owner (Execute) or in a small modal dialog (ShowModal).
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

class QCheckBox;
class QDockWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kiv {

// The classic find dialog's options, bit by bit in their order.
enum TFindOption : uint32_t { frDown = 1u << 0, frMatchCase = 1u << 5, frWholeWord = 1u << 11 };
using TFindOptions = uint32_t;

class TFindPanel : public QFrame {
    Q_OBJECT

public:
    // owner: the grid or viewer that searches; the frame lives as long as it.
    explicit TFindPanel(QWidget* AOwner);

    QLineEdit* edText;
    QPushButton* btSearch;
    QCheckBox* cbWholeWord;
    QCheckBox* cbCaseSensitive;
    QRadioButton* rbUp;
    QRadioButton* rbDown;

    std::function<void(TFindPanel* Sender)> OnFind;

    // Opens the floating panel "Поиск" (made on first use, centred over the owner) on the screen of
    // the owner's form; the edit takes the focus with its text selected.
    void Execute();
    // Runs the frame in a temporary modal dialog "Поиск"; afterwards the frame is detached again.
    int ShowModal();

    QString FindText() const;
    void SetFindText(const QString& text);
    TFindOptions Options() const;

    QDockWidget* DockablePanel() const { return _dkPanel; }
    QWidget* Focused() const { return _focused; }
    void btSearchClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateDockablePanel();
    void ReturnFocus();
    QPointer<QWidget> owner_;
    QPointer<QDockWidget> _dkPanel;
    // Cleared when that control is destroyed.
    QPointer<QWidget> _focused;
};

}  // namespace kiv
