// Finding a value among the published properties of design objects: FindObjectProp finds in one
// object the next property whose value matches a text; the finder the calling designer gives
// walks its objects and selects the match.
#pragma once

#include <QDialog>
#include <QObject>
#include <cstdint>
#include <string>

#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kiv {

// Implemented by the designer that searches its objects.
class IObjectPropertyFinder : public IUnknown {
public:
    // Moves to the next match (from the first object when fromStart); false when there is none.
    virtual bool Find(const std::string& text, bool fromStart) = 0;

protected:
    ~IObjectPropertyFinder() = default;
};

// The name of the first property at or after position index of the object's published properties
// in alphabetical order whose value matches the text, with index set to its position; "" with
// index unchanged when none does. Integer properties match a text that is a 32-bit integer equal
// to them, 64-bit ones an integer text, floating-point ones a number (under the user's locale)
// equal to them, text properties a text they contain in any case. Properties an IInspectable
// object hides (option flag 1) are never reported.
std::string FindObjectProp(QObject* obj, const std::string& text, int32_t& index);

// The dialog in which the user types a text and steps through its matches. The typed texts are
// kept per top form (tag-1 items, in the combo's order) through its dialog configuration.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* owner = nullptr,
                         ComPtr<IDialogConfiguration> config = GetTopFormInterface<IDialogConfiguration>());
    // The finder must not be nil; reads the history.
    void Init(IObjectPropertyFinder* finder);
    // With a text: keeps it in the history (once), then asks the finder; a text without a match
    // is told with an alert.
    void FindNext(bool fromStart);

    QWidget* TopPanel;
    QLabel* Label1;
    QComboBox* FindCombo;
    QWidget* BottomPanel;
    QPushButton* FindBeginButton;
    QPushButton* FindNextButton;
    QPushButton* CloseButton;
    QAction* acFindNext;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    ComPtr<IObjectPropertyFinder> f_Finder;
    ComPtr<IDialogConfiguration> config_;
};

}  // namespace kiv
