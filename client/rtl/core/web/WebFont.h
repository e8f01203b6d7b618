// The font of a web control, each value its own or inherited from the font of the parent
// container, with a drawing font rebuilt only when a value along the parent chain changed; the
// inspector object of its style flags; and the size limits a control publishes as Constraints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/web/WebUndoBuffer.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/undo/UndoSupport.h"

namespace kiv {

class TFont2D;

class TWebControl;
class TWebFont;

using TWebFontSize = int32_t;      // points
using TWebFontName = std::string;  // UTF-8

inline constexpr TColor clBlack = 0;
inline constexpr const char* kWebFontDefaultName = "Arial";
inline constexpr TWebFontSize kWebFontDefaultSize = 10;
// The inspector flag of a value the font holds of its own.
inline constexpr uint32_t kWebFontOwnValueFlag = 64;

// The style flags as check-box properties of the object inspector.
class TWebFontStyle : public TImplements<TInspectableObject, ICheckedProperty> {
    Q_OBJECT
    Q_PROPERTY(bool Bold READ Bold WRITE SetBold)
    Q_PROPERTY(bool Italic READ Italic WRITE SetItalic)
    Q_PROPERTY(bool StrikeOut READ StrikeOut WRITE SetStrikeOut)
    Q_PROPERTY(bool Underline READ Underline WRITE SetUnderline)
public:
    explicit TWebFontStyle(TWebFont* font);

    bool Bold() const { return Flag(fsBold); }
    void SetBold(bool on) { SetFlag(fsBold, on); }
    bool Italic() const { return Flag(fsItalic); }
    void SetItalic(bool on) { SetFlag(fsItalic, on); }
    bool Underline() const { return Flag(fsUnderline); }
    void SetUnderline(bool on) { SetFlag(fsUnderline, on); }
    bool StrikeOut() const { return Flag(fsStrikeOut); }
    void SetStrikeOut(bool on) { SetFlag(fsStrikeOut, on); }

    // Whether the style is the font's own.
    bool IsChecked() const override;
    // True makes the effective style the font's own, False marks it inherited.
    void SetChecked(bool checked) override;
    // "Жирный,Курсив,Подчеркнутый,Зачеркнутый", the set flags only.
    std::string AsString() const;
    void GetTranslations(TTranslationArray& translations) override;

private:
    bool Flag(TFontStyle flag) const;
    void SetFlag(TFontStyle flag, bool on);
    TWebFont* _font;
};

class TWebFont : public TImplements<TInspectableObject, ICustomUndo> {
    Q_OBJECT
    Q_PROPERTY(kiv::TWebFontStyle* WebFontStyle READ WebFontStyle)
    Q_PROPERTY(int Size READ GetWebFontSize WRITE SetWebFontSize)
    Q_PROPERTY(uint Color READ GetWebFontColor WRITE SetWebFontColor)
public:
    // The parent is the font of the control's parent container, when it has one.
    explicit TWebFont(TWebControl* control);
    ~TWebFont() override;

    virtual void SetDefaults();

    TWebFont* Parent() const { return _parent; }
    void SetParent(TWebFont* parent);
    TWebControl* Control() const { return _control; }

    // Effective values: inherited from the parent where the flag says so and a parent exists.
    TWebFontName GetWebFontName() const;
    TFontStyles GetFontStyle() const;
    TWebFontSize GetWebFontSize() const;
    TColor GetWebFontColor() const;
    void SetWebFontName(const TWebFontName& name);
    void SetFontStyle(TFontStyles style);
    // 0 or less inherits again.
    void SetWebFontSize(TWebFontSize size);
    // clNone inherits again.
    void SetWebFontColor(TColor color);
    // Everything inherited, colour clNone.
    void SetInherited();

    const TWebFontName& NameValue() const { return _name; }
    bool IsInheritedName() const { return _parent && _inheritedName; }
    TFontStyles StyleValue() const { return _style; }
    bool IsInheritedStyle() const { return _parent && _inheritedStyle; }
    TWebFontSize SizeValue() const { return _size; }
    bool IsInheritedSize() const { return _parent && _inheritedSize; }
    TColor ColorValue() const { return _color; }
    bool IsInheritedColor() const { return _parent && _color == clNone; }
    // The own style flag, whatever the parent: the style object shows it.
    bool OwnStyle() const { return !_inheritedStyle; }
    void SetInheritedStyle(bool inherited);

    TWebFontStyle* WebFontStyle();
    // The drawing font of the effective values, rebuilt when a value along the chain changed.
    const TFont2D& Font2d();
    int32_t ChangeNo() const { return _changeNo; }

    // Effective name case-insensitively, style, size and colour.
    bool IsEqual(const TWebFont& font) const;

    // 1 name, 3 colour, 4 size, 2 style; inherited values left out.
    void Store(TTaggedWriter& writer) const;
    // The stream item tag, only when it would hold anything.
    void StoreAs(TBinTag tag, TTaggedWriter& writer) const;
    // Over the current values; not reset first.
    void Load(TTaggedReader& reader);

    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    bool BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept override;

private:
    friend class TWebFontStyle;
    void Changed();
    void UpdateParent();

    TWebControl* _control;
    TWebFontName _name = kWebFontDefaultName;
    bool _inheritedName = true;
    TFontStyles _style;
    bool _inheritedStyle = true;
    TWebFontSize _size = kWebFontDefaultSize;
    bool _inheritedSize = true;
    TColor _color = clNone;
    TWebFont* _parent = nullptr;
    std::unique_ptr<TFont2D> _font;
    bool _fontValid = false;
    int32_t _changeNo = 0;
    int32_t _parentChangeNo = -1;
    TWebFontStyle* _webFontStyle = nullptr;  // a child of the font, made on first use
};

// What the inspector offers of a control's size limits, which concrete controls answer.
enum class TWebSizeKind : uint8_t {
    Plain,  // millimetres only
    Grid,   // also heights in text lines
    Edit,   // also widths in characters and heights in text lines
};

class TWebSizes : public TInspectableObject {
    Q_OBJECT
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
    Q_PROPERTY(double MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(double MaxHeight READ MaxHeight WRITE SetMaxHeight)
    Q_PROPERTY(double MinWidth READ MinWidth WRITE SetMinWidth)
    Q_PROPERTY(double MinHeight READ MinHeight WRITE SetMinHeight)
    Q_PROPERTY(uint MaxWidthSymb READ MaxWidthSymb WRITE SetMaxWidthSymb)
    Q_PROPERTY(uint MinWidthSymb READ MinWidthSymb WRITE SetMinWidthSymb)
    Q_PROPERTY(uint MaxHeightStr READ MaxHeightStr WRITE SetMaxHeightStr)
    Q_PROPERTY(uint MinHeightStr READ MinHeightStr WRITE SetMinHeightStr)
public:
    explicit TWebSizes(TWebControl* control);

    double Width() const;
    double Height() const;
    // Writing the width or height sets the minimum.
    void SetWidth(double v) { SetMinWidth(v); }
    void SetHeight(double v) { SetMinHeight(v); }
    double MaxWidth() const { return _maxWidth; }
    double MaxHeight() const { return _maxHeight; }
    double MinWidth() const { return _minWidth; }
    double MinHeight() const { return _minHeight; }
    void SetMaxWidth(double v);
    void SetMaxHeight(double v);
    void SetMinWidth(double v);
    void SetMinHeight(double v);
    uint32_t MaxWidthSymb() const;
    uint32_t MinWidthSymb() const;
    uint32_t MaxHeightStr() const;
    uint32_t MinHeightStr() const;
    void SetMaxWidthSymb(uint32_t v);
    void SetMinWidthSymb(uint32_t v);
    void SetMaxHeightStr(uint32_t v);
    void SetMinHeightStr(uint32_t v);

    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    void GetTranslations(TTranslationArray& translations) override;

private:
    void Notify();
    TWebControl* _control;
    double _maxWidth = 0, _maxHeight = 0, _minWidth = 0, _minHeight = 0;
};

}  // namespace kiv
