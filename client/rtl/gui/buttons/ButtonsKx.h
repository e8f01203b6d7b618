// The system's own push buttons: TBitButton draws an image of an image list next to its caption
// in the current style and can show a drop-down arrow; TGeneralButton is the name under which
// forms place the plain styled button.
#pragma once

#include <QPushButton>

namespace kiv {

namespace platform {
class TImageList;
}

enum class TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TButtonStyle : uint8_t { bsAutoDetect, bsWin31, bsNew };

// Where the glyph and the caption go inside the content area.
struct TButtonLayoutResult {
    QPoint GlyphPos;
    QRect TextBounds;
};

// Glyph and text are placed along the layout's axis with Margin from the near edge and Spacing
// between them; -1 asks for centring (see the .cpp). GlyphOffset moves the glyph only (the look of
// a pressed button).
TButtonLayoutResult CalcButtonLayout(const QRect& Area, QSize GlyphSize, QSize TextSize, TButtonLayout Layout,
                                     int Margin, int Spacing, bool RightToLeft, QPoint GlyphOffset = {});

class TBitButton : public QPushButton {
public:
    explicit TBitButton(QWidget* AOwner = nullptr);

    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle v);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout v);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int v);
    int Margin() const { return FMargin; }
    // Values below -1 are refused.
    void SetMargin(int v);
    const platform::TImageList* ImageList() const { return FImageList; }
    void SetImageList(const platform::TImageList* v);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    bool ShowArrow() const { return FShowArrow; }
    void SetShowArrow(bool v);
    // The button is the default or focused button of its form.
    void SetButtonStyle(bool ADefault);

    // The glyph's position and the text's rectangle for the current state.
    TButtonLayoutResult ButtonLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect ContentRect() const;
    QSize GlyphSize() const;

    TButtonStyle FStyle = TButtonStyle::bsAutoDetect;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
    int FSpacing = 4;
    int FMargin = -1;
    bool IsFocused = false;
    bool FMouseInControl = false;
    const platform::TImageList* FImageList = nullptr;
    int FImageIndex = 0;
    bool FShowArrow = false;
};

class TGeneralButton : public QPushButton {
public:
    using QPushButton::QPushButton;
};

}  // namespace kiv
