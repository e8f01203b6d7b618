#include "rtl/core/web/WebFont.h"

#include <QString>

#include "platform/text/CodePages.h"
#include "rtl/core/web/WebControl.h"
#include "rtl/gui/drawing/canvas2d.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

const char* const kStyleCaptions[] = {"Жирный", "Курсив", "Подчеркнутый", "Зачеркнутый"};
const char* const kStyleProps[] = {"Bold", "Italic", "Underline", "StrikeOut"};

uint8_t Style2D(TFontStyles style) {
    uint8_t r = 0;
    if (style[fsBold]) r |= fs2Bold;
    if (style[fsItalic]) r |= fs2Italic;
    if (style[fsUnderline]) r |= fs2Underline;
    if (style[fsStrikeOut]) r |= fs2StrikeOut;
    return r;
}

TColor DrawColor(TColor c) { return c == clNone ? clBlack : c; }

}  // namespace

// ---------------------------------------------------------------------------------------------

TWebFontStyle::TWebFontStyle(TWebFont* font) : TImplements(font), _font(font) {}

bool TWebFontStyle::Flag(TFontStyle flag) const { return _font->GetFontStyle()[flag]; }

void TWebFontStyle::SetFlag(TFontStyle flag, bool on) {
    TFontStyles style = _font->GetFontStyle();
    if (style[flag] == on) return;
    style[flag] = on;
    _font->SetFontStyle(style);
}

bool TWebFontStyle::IsChecked() const { return _font->OwnStyle(); }

void TWebFontStyle::SetChecked(bool checked) {
    if (checked == _font->OwnStyle()) return;
    if (checked) _font->_style = _font->GetFontStyle();
    _font->_inheritedStyle = !checked;
    _font->Changed();
}

std::string TWebFontStyle::AsString() const {
    const TFontStyles style = _font->GetFontStyle();
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (!style[static_cast<size_t>(i)]) continue;
        if (!out.empty()) out += ',';
        out += kStyleCaptions[i];
    }
    return out;
}

void TWebFontStyle::GetTranslations(TTranslationArray& translations) {
    for (int i = 0; i < 4; ++i) translations.push_back({kStyleProps[i], kStyleCaptions[i]});
}

// ---------------------------------------------------------------------------------------------

TWebFont::TWebFont(TWebControl* control) : TImplements(control), _control(control) {
    // Everything starts inherited, with "Arial" 10 behind the flags; a new font tells nobody.
    if (control && control->Parent()) _parent = control->Parent()->Font();
}

TWebFont::~TWebFont() = default;

void TWebFont::SetDefaults() {
    _name = kWebFontDefaultName;
    _size = kWebFontDefaultSize;
    _style.reset();
    _inheritedName = _inheritedStyle = _inheritedSize = true;
    _color = clNone;
    _fontValid = false;
    _changeNo = 0;
    _parentChangeNo = -1;
}

void TWebFont::SetParent(TWebFont* parent) {
    if (parent == _parent) return;
    _parent = parent;
    _parentChangeNo = -1;
    _fontValid = false;
}

TWebFontName TWebFont::GetWebFontName() const { return IsInheritedName() ? _parent->GetWebFontName() : _name; }
TFontStyles TWebFont::GetFontStyle() const { return IsInheritedStyle() ? _parent->GetFontStyle() : _style; }
TWebFontSize TWebFont::GetWebFontSize() const { return IsInheritedSize() ? _parent->GetWebFontSize() : _size; }
TColor TWebFont::GetWebFontColor() const { return IsInheritedColor() ? _parent->GetWebFontColor() : _color; }

void TWebFont::SetWebFontName(const TWebFontName& name) {
    _name = name;
    _inheritedName = false;
    Changed();
}

void TWebFont::SetFontStyle(TFontStyles style) {
    _style = style;
    _inheritedStyle = false;
    Changed();
}

void TWebFont::SetWebFontSize(TWebFontSize size) {
    _size = size;
    _inheritedSize = size <= 0;
    Changed();
}

void TWebFont::SetWebFontColor(TColor color) {
    _color = color;
    Changed();
}

void TWebFont::SetInherited() {
    _inheritedName = _inheritedStyle = _inheritedSize = true;
    _color = clNone;
    Changed();
}

void TWebFont::SetInheritedStyle(bool inherited) {
    _inheritedStyle = inherited;
    Changed();
}

TWebFontStyle* TWebFont::WebFontStyle() {
    if (!_webFontStyle) _webFontStyle = new TWebFontStyle(this);
    return _webFontStyle;
}

void TWebFont::Changed() {
    _fontValid = false;
    ++_changeNo;
    if (_control) {
        _control->NotifySizeChanged();
        _control->NotifyContentChanged();
    }
}

void TWebFont::UpdateParent() {
    if (!_parent) return;
    _parent->UpdateParent();
    if (_parent->_changeNo != _parentChangeNo) {
        ++_changeNo;
        _parentChangeNo = _parent->_changeNo;
        _fontValid = false;
    }
}

const TFont2D& TWebFont::Font2d() {
    UpdateParent();
    if (!_font) {
        _font = std::make_unique<TFont2D>(QString::fromStdString(GetWebFontName()), GetWebFontSize());
        _font->SetStyle(Style2D(GetFontStyle()));
        _font->SetColor(DrawColor(GetWebFontColor()));
        _fontValid = true;
    } else if (!_fontValid) {
        const QString name = QString::fromStdString(GetWebFontName());
        if (name.compare(_font->Name(), Qt::CaseInsensitive) != 0) _font->SetName(name);
        _font->SetSize(GetWebFontSize());
        _font->SetColor(DrawColor(GetWebFontColor()));
        _font->SetStyle(Style2D(GetFontStyle()));
        _fontValid = true;
    }
    return *_font;
}

bool TWebFont::IsEqual(const TWebFont& font) const {
    return QString::fromStdString(GetWebFontName())
                   .compare(QString::fromStdString(font.GetWebFontName()), Qt::CaseInsensitive) == 0 &&
           GetFontStyle() == font.GetFontStyle() && GetWebFontSize() == font.GetWebFontSize() &&
           GetWebFontColor() == font.GetWebFontColor();
}

void TWebFont::Store(TTaggedWriter& writer) const {
    if (!IsInheritedName()) writer.PutAnsi(1, platform::Utf8ToUtf16(_name));
    if (!IsInheritedColor()) writer.PutColor(3, _color);
    if (!IsInheritedSize()) writer.PutInt(4, _size);
    if (!IsInheritedStyle()) writer.PutSet(2, PackFontStyle(_style));
}

void TWebFont::StoreAs(TBinTag tag, TTaggedWriter& writer) const {
    TMemoryTaggedWriter stream;
    Store(stream);
    if (!stream.IsEmpty()) writer.PutStream(tag, stream);
}

void TWebFont::Load(TTaggedReader& reader) {
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 1: {
                std::u16string name;
                reader.GetAnsi(name);
                _name = platform::Utf16ToUtf8(name);
                _inheritedName = false;
                break;
            }
            case 2:
                _inheritedStyle = false;
                _style = UnpackFontStyle(static_cast<uint8_t>(reader.GetSet() & 0x0F));
                break;
            case 3: _color = reader.GetColor(); break;
            case 4:
                _size = reader.GetInt();
                _inheritedSize = _size < 1;
                break;
            default: break;
        }
    }
    Changed();
}

void TWebFont::GetTranslations(TTranslationArray& translations) {
    translations.push_back({"WebFontStyle", "Начертание"});
}

void TWebFont::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if ((propName == "WebFontStyle" && !IsInheritedStyle()) || (propName == "Size" && !IsInheritedSize()) ||
        (propName == "Color" && !IsInheritedColor()))
        options.flags = kWebFontOwnValueFlag;
}

bool TWebFont::BeforePropertyChanged(const std::string&, TUndoBuffer* undoBuffer) noexcept {
    try {
        InsertWebUndoAction(undoBuffer, [this](IWebUndoActions& a) { return a.FontAction(this); });
    } catch (const std::exception& e) {
        PutException(e);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TWebSizes::TWebSizes(TWebControl* control) : TInspectableObject(control), _control(control) {}

double TWebSizes::Width() const { return _control->GetWidth(); }
double TWebSizes::Height() const { return _control->GetHeight(); }

void TWebSizes::Notify() {
    _control->NotifySizeChanged();
    _control->NotifyContentChanged();
}

void TWebSizes::SetMaxWidth(double v) {
    _maxWidth = v;
    Notify();
}
void TWebSizes::SetMaxHeight(double v) {
    _maxHeight = v;
    Notify();
}
void TWebSizes::SetMinWidth(double v) {
    _minWidth = v;
    Notify();
}
void TWebSizes::SetMinHeight(double v) {
    _minHeight = v;
    Notify();
}

uint32_t TWebSizes::MaxWidthSymb() const { return _control->GetMaxWidthSymb(); }
uint32_t TWebSizes::MinWidthSymb() const { return _control->GetMinWidthSymb(); }
uint32_t TWebSizes::MaxHeightStr() const { return _control->GetMaxHeightStr(); }
uint32_t TWebSizes::MinHeightStr() const { return _control->GetMinHeightStr(); }
void TWebSizes::SetMaxWidthSymb(uint32_t v) { _control->SetMaxWidthSymb(v); }
void TWebSizes::SetMinWidthSymb(uint32_t v) { _control->SetMinWidthSymb(v); }
void TWebSizes::SetMaxHeightStr(uint32_t v) { _control->SetMaxHeightStr(v); }
void TWebSizes::SetMinHeightStr(uint32_t v) { _control->SetMinHeightStr(v); }

void TWebSizes::GetPropOptions(const std::string& propName, TPropOptions& options) {
    const TWebSizeKind kind = _control->WebSizeKind();
    if (propName == "Width" || propName == "Height")
        options.flags = 4225;
    else if ((propName == "MaxWidthSymb" || propName == "MinWidthSymb") && kind != TWebSizeKind::Edit)
        options.flags = 1;
    else if ((propName == "MaxHeightStr" || propName == "MinHeightStr") && kind == TWebSizeKind::Plain)
        options.flags = 1;
}

void TWebSizes::GetTranslations(TTranslationArray& translations) {
    translations.push_back({"MaxWidthSymb", "Ширина макс. (симв.)"});
    translations.push_back({"MinWidthSymb", "Ширина мин. (симв.)"});
    translations.push_back({"MaxHeightStr", "Высота макс. (строк)"});
    translations.push_back({"MinHeightStr", "Высота мин. (строк)"});
}

}  // namespace kiv
