// The one-line filter laid over the top of a grid: the user types words, and a row stays when its
// text holds every word. The words and the test live in TFilterTerms, without a widget; the panel
// is the edit with its clear button, and says when the text changed.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <functional>

class QToolButton;

namespace kiv {

// The filter's words, upper-cased under the user's locale.
class TFilterTerms {
public:
    // Upper-cases the text and splits it at single spaces: consecutive spaces give empty words.
    void SetText(const QString& text);
    const QStringList& Terms() const { return _terms; }
    // True when every non-empty word occurs in the upper-cased value (no words: always true).
    bool Accept(const QString& Value) const;

private:
    QStringList _terms;
};

class TFilterPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int kHeight = 19;
    static constexpr int kButtonWidth = 18;

    // The owner is the control the panel filters for; it must be given. The panel starts hidden
    // and is placed by its user.
    explicit TFilterPanel(QWidget* AOwner);

    // Shows the panel and focuses the edit; a non-null key is typed into the edit as its first
    // character.
    void Show(QChar Key);
    // Visible and the text not empty.
    bool IsActive() const;
    bool Accept(const QString& Value) const { return terms_.Accept(Value); }
    const QStringList& Terms() const { return terms_.Terms(); }
    QString Text() const { return _edit->text(); }
    // Empties the edit, hides the panel and gives the focus back to the caller.
    void ClearFilter();

    QWidget* Caller() const { return _caller; }
    QLineEdit* Edit() const { return _edit; }
    QToolButton* DropButton() const { return _drop; }

    std::function<void(TFilterPanel* Sender)> OnChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class TFilterEdit;
    void TextChanged(const QString& text);
    void ReturnFocus();

    QPointer<QWidget> _caller;
    QLineEdit* _edit;
    QToolButton* _drop;
    TFilterTerms terms_;
};

}  // namespace kiv
