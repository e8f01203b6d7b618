// Find and replace in the document editor: the two small modeless dialogs (find; replace with the
// replacement text and its two replace buttons), made on first use and kept, and the handler each
// of their presses runs. A press finds (or replaces) one match from the caret on; a search without
// a match tells the user "Совпадений не найдено." and changes nothing.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "modules/pagora/rt/RtEdit.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pagora {

namespace rt {
class RtEditView;
}

// The text "Совпадений не найдено." tells the user.
inline constexpr const char* kNoMatchText = "Совпадений не найдено.";

// The text a search starts with: the selection read as one line (up to its first paragraph or
// line end); the selection stays as it is.
QString InitialSearchText(const rt::RtEditView& editor);

// Searches the text from the caret with the options and selects the match; without one the user is
// told so (the information alert of AppUi) and false is answered.
bool FindInDocument(rt::RtEditView& editor, const QString& text, const rt::TRtSearchOptions& options);
// Searches as FindInDocument does and puts the replacement in place of the match found: one match
// per call. False (the user told) without one, or when the editor refused the edit.
bool ReplaceInDocument(rt::RtEditView& editor, const QString& text, const QString& replacement,
                       const rt::TRtSearchOptions& options);

// The find dialog, or with replace the replace dialog, in the platform's standard form: what to
// find, the replacement (replace only), whole words, match case, the direction, and the buttons
// "Найти далее" (and "Заменить", "Заменить все") and "Отмена". Modeless; Cancel hides it.
class TDocFindDialog : public QDialog {
    Q_OBJECT

public:
    TDocFindDialog(bool replace, QWidget* parent);

    bool IsReplace() const { return replaceEdit_ != nullptr; }
    QString FindText() const;
    void SetFindText(const QString& text);
    // Empty for the find dialog.
    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    // Down, match case and whole words as the controls stand.
    rt::TRtSearchOptions Options() const;
    void SetOptions(const rt::TRtSearchOptions& options);

    QPushButton* FindNextButton() const { return findNext_; }
    // Nil in the find dialog.
    QPushButton* ReplaceButton() const { return replace_; }
    QPushButton* ReplaceAllButton() const { return replaceAll_; }

signals:
    void findNext();
    // Replace and Replace All alike.
    void replaceRequested();

private:
    QLineEdit* findEdit_ = nullptr;
    QLineEdit* replaceEdit_ = nullptr;
    QCheckBox* wholeWords_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QRadioButton* up_ = nullptr;
    QRadioButton* down_ = nullptr;
    QPushButton* findNext_ = nullptr;
    QPushButton* replace_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
};

// The find and replace dialogs of one editor, made on first use as the editor's children and kept.
class TDocumentFinder {
public:
    explicit TDocumentFinder(rt::RtEditView& editor) : editor_(editor) {}
    TDocumentFinder(const TDocumentFinder&) = delete;
    TDocumentFinder& operator=(const TDocumentFinder&) = delete;

    // The find (replace) dialog, made when there is none, gets the initial search text and is
    // shown modeless.
    void ShowFind() { Show(find_, false); }
    void ShowReplace() { Show(replace_, true); }
    // Repeats the last search (F3): runs the find dialog's find when it exists and has a text;
    // false when there was nothing to repeat.
    bool RepeatFind();

    // Nil before first use.
    TDocFindDialog* FindDialog() const { return find_; }
    TDocFindDialog* ReplaceDialog() const { return replace_; }

private:
    TDocFindDialog* Make(bool replace);
    void Show(QPointer<TDocFindDialog>& dialog, bool replace);
    void Find(const TDocFindDialog& dialog);

    rt::RtEditView& editor_;
    QPointer<TDocFindDialog> find_;
    QPointer<TDocFindDialog> replace_;
};

}  // namespace pagora
