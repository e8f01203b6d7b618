// A single-line edit that takes either the platform's input mask or a numeric mask of its own
// (a text beginning with "$"): with a numeric mask it lets through only what keeps the text a
// number of the mask's shape, right-aligns by default, turns pasted text into a number, and
// offers the text as a floating-point Value.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cstdint>

#include "rtl/gui/inputs/NumMask.h"

class QMenu;

namespace kiv {

enum class TTextAlignment : uint8_t { taUnassigned, taLeft, taRight, taCenter };

class TNumEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TNumEdit(QWidget* AOwner = nullptr);

    const QString& EditMask() const { return FEditMask; }
    // Raises EConvertError for a numeric mask whose digits are not a number; the parts read
    // before the fault stay in effect.
    void SetEditMask(const QString& Mask);
    bool IsOurMask() const { return FIsOurMask; }
    int32_t Decimals() const { return FDecimals; }
    void SetDecimals(int32_t N);
    bool Unsigned() const { return FUnsigned; }
    void SetUnsigned(bool B);
    double Value() const;
    void SetValue(double X);
    TTextAlignment TextAlignment() const { return FTextAlign; }
    void SetTextAlignment(TTextAlignment A);
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& S);
    bool DisplayZero() const { return FDisplayZero; }
    void SetDisplayZero(bool B);
    // True while a paste is processed, so change handlers can tell it from typing.
    bool IsPasted() const { return _pasted; }
    // Copies the text into Buffer: at most BufSize - 1 characters and a terminating zero; returns
    // the text's length.
    int32_t GetTextBuf(char16_t* Buffer, int32_t BufSize) const;

    // Pastes the clipboard's text: a number under a numeric mask, plain text otherwise.
    virtual void PasteText();

protected:
    // The typed character's handling; false when the character was dropped.
    virtual bool KeyPress(QKeyEvent* event);
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The edit's own context menu with its paste routed through PasteText.
    QMenu* CreateEditMenu();
    // The alignment the settings ask for.
    void ApplyAlignment();

private:
    int32_t FDecimals;
    QString FEditMask;
    bool FIsOurMask = false;
    bool FUnsigned = true;
    QString FDisplayFormat;
    bool FDisplayZero = true;
    TTextAlignment FTextAlign = TTextAlignment::taUnassigned;
    bool _pasted = false;
};

// The character a key event types, with Ctrl+letter as its control code; a null character for a
// key that types nothing.
QChar TypedChar(const QKeyEvent* event);

}  // namespace kiv
