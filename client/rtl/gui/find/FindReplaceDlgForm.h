// The find dialog and the replace dialog of the code and text editors, the process-wide histories
// of the last eight search and replacement texts and the last accepted options, the translation of
// the dialog's answer into the editor's search options, the question whether to replace an
// occurrence and the "not found" message. GUI thread only.
#pragma once

#include <QDialog>
#include <QFlags>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kiv {

enum TFormType { ftFIND, ftREPLACE };

// The bits of an accepted dialog's result; the cancelled dialog answers kFindDlgCancel.
inline constexpr int kFindDlgAccepted = 0x001;
inline constexpr int kFindDlgWholeText = 0x002;
inline constexpr int kFindDlgFromCursor = 0x004;
inline constexpr int kFindDlgBackwards = 0x008;
inline constexpr int kFindDlgMatchCase = 0x020;
inline constexpr int kFindDlgWholeWord = 0x040;
inline constexpr int kFindDlgPrompt = 0x080;
inline constexpr int kFindDlgReplaceAll = 0x100;
inline constexpr int kFindDlgCancel = 2;

// The code editor's search options.
enum TSynSearchOption {
    ssoMatchCase = 0x01,
    ssoWholeWord = 0x02,
    ssoBackwards = 0x04,
    ssoEntireScope = 0x08,
    ssoSelectedOnly = 0x10,
    ssoReplace = 0x20,
    ssoReplaceAll = 0x40,
    ssoPrompt = 0x80,
};
Q_DECLARE_FLAGS(TSynSearchOptions, TSynSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSynSearchOptions)

// What the editor does with the occurrence it asked about.
enum TSynReplaceAction { raCancel, raSkip, raReplace, raReplaceAll };

// The history holds each text once, most recent first, eight of each kind; a text already there
// moves to the front, a new one drops the oldest.
void SetLastHistoryWord(const QString& Word, TFormType FormType);
QString GetLastHistoryWord(TFormType FormType);
// The non-empty entries of the kind, most recent first.
QStringList HistoryWords(TFormType FormType);
// The last accepted result; 0 until a dialog has been accepted.
int LastFindReplaceResult();

// Shows the dialog with the text to find and the last replacement text: the result bits, or
// kFindDlgCancel. Only an accepted dialog changes the histories and the last result.
int GetFindReplaceDlgRes(QWidget* Owner, TFormType FormType, const QString& TextToFind);
TSynSearchOptions DlgResToSearchOption(int Result, TFormType FormType);
// Only match case, whole word, backwards and prompt stay.
TSynSearchOptions AdoptToFind(TSynSearchOptions Options);
// "Поиск": the search text was not found.
void ShowNotFoundText(const QString& Text);

// The editor's replace-text event: asks whether to replace the occurrence.
class TReplaceDlgProcObj {
public:
    void ReplasePromptDlg(QObject* Sender, const QString& ASearch, const QString& AReplace, int Line, int Column,
                          TSynReplaceAction& Action);
};

class TMenuForm : public QDialog {
    Q_OBJECT

public:
    TMenuForm(QWidget* Owner, TFormType FormType, const QString& TextToFind, const QString& TextToReplace);

    TFormType FormType() const { return FFormType; }
    QString TextToFind() const { return FTextToFind; }
    QString TextToReplace() const { return FTextToReplace; }
    // The bits of the options as they are set now, without the replace-all bit.
    int GetMaskedResult() const;
    // Escape and the close box cancel with kFindDlgCancel.
    void reject() override;

    QWidget* EditPanel;
    QWidget* TopPanel;
    QWidget* BottomPanel;
    QWidget* ButtonPanel;
    QWidget* RepAllBtnPanel;
    QLabel* LabelFind;
    QLabel* LabelReplace;
    QComboBox* CTextToFind;
    QComboBox* CTextToReplace;
    QCheckBox* CBSensitive;
    QCheckBox* CBWhole;
    QCheckBox* CBPrompt;
    QRadioButton* RBForward;
    QRadioButton* RBBackward;
    QRadioButton* RBGlobal;
    QRadioButton* RBSelected;
    QRadioButton* RBFromCursor;
    QRadioButton* RBEntire;
    QPushButton* OkButton;
    QPushButton* ReplaceAllButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void OkButtonClick();
    void ReplaceAllButtonClick();
    void CancelButtonClick();
    // True when the search text is empty: the user is told and the dialog stays open.
    bool NotEditFilling();
    void Accept(int extraBits);

    TFormType FFormType;
    QString FTextToFind;
    QString FTextToReplace;
    bool shown_ = false;
};

}  // namespace kiv
