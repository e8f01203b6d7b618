// The in-place editors of a constant's value on the expression editor's surface: a masked edit
// for numbers, texts and date-times (with a date button and, where the editor has a host, the
// list of several values), a picture that cycles a boolean through false, true and null, and a
// three-state check box for other modules. Each commits into the constant element when the
// constant item closes it; Enter, Esc and F5 close it by a queued call, so the closing happens
// after the key has been handled.
#pragma once

#include <QCheckBox>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "rtl/core/expr/ExpEditorTypes.h"
#include "rtl/gui/inputs/NumEdit.h"

class QToolButton;

namespace kiv {

class TMultiParamEditor;

// Half a second in days: a date-time that close to a whole day shows without its time.
inline constexpr double kHalfSecond = 5.787037037037037e-6;
// The moment the list of several values asks its possible values for: half a millisecond after the
// origin of the date-time scale.
inline constexpr double kMultiValuePoint = 5.787037037037037e-9;
inline constexpr int kDateButtonImage = 3552;
inline constexpr const char* kDateTimeMask = "!99.99.9999\\ 99:99:99;1";

// Asks the item to commit and close its editor once the current event is over.
void PostComplete(QWidget* editor, TConstantItem* label);

class TValueEdit : public TNumEdit, public TConstantValueEditor {
    Q_OBJECT

public:
    explicit TValueEdit(QWidget* owner = nullptr);

    QWidget* Widget() override { return this; }
    void Init(TConstantItem* label, IFormat* format, TConstantExprElement* element) override;
    bool SetValue() override;
    void DoInputMultiValue() override;

    // The list of several values; made only when the editor control has a host.
    TMultiParamEditor* MultiValuePopup() const { return _multiValuePopup; }
    // The rectangle the list opens under: the edit's bounds widened to at least 85 pixels and then
    // by its height, in screen coordinates.
    QRect MultiValueRect() const;
    QToolButton* DateButton() const { return _dateButton; }
    // The date dialog over the element's date-time; on OK the text shows the chosen value.
    void EditButtonClick();
    // The text of a date-time chosen in the dialog.
    std::string DateText(double value) const;
    // The date dialog the button opens (the program's by default).
    using TDateInput = std::function<bool(double& value, const QRect& under)>;
    void SetDateInput(TDateInput input) { _dateInput = std::move(input); }
    void ClearFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TConstantItem* _label = nullptr;
    TConstantExprElement* _element = nullptr;
    ComPtr<IFormat> _format;
    TMultiParamEditor* _multiValuePopup = nullptr;
    bool _multiChanged = false;
    QToolButton* _dateButton = nullptr;
    TDateInput _dateInput;
};

class TBoolValueEdit : public QWidget, public TConstantValueEditor {
    Q_OBJECT

public:
    explicit TBoolValueEdit(QWidget* owner = nullptr);

    QWidget* Widget() override { return this; }
    void Init(TConstantItem* label, IFormat* format, TConstantExprElement* element) override;
    bool SetValue() override;
    void DoInputMultiValue() override {}
    // 0 false, 1 true, 2 null.
    int Index() const { return _index; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int _orgIndex = 2;
    int _index = 2;
    const platform::TImageList* _images;
    TConstantItem* _label = nullptr;
    TConstantExprElement* _element = nullptr;
};

// A three-state check box over a boolean constant, for modules that want one; it commits nothing.
class TValueBoolEdit : public QCheckBox {
    Q_OBJECT

public:
    explicit TValueBoolEdit(QWidget* owner = nullptr);
    void Init(TConstantItem* label, TConstantExprElement* element);
    void ClearFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowElement();

    TConstantItem* _label = nullptr;
    TConstantExprElement* _element = nullptr;
};

// The editors the constant items open, for TExpressionEditorControl::SetConstantEditorFactory.
std::unique_ptr<TConstantValueEditor> CreateConstantValueEditor(TConstantEditorKind kind);

}  // namespace kiv
