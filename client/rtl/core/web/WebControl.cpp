/*
 * Implements the base control of a web form and the container that holds child controls: naming,
 * alignment, painting, storing, loading, the clipboard and deletion. A control is written as
 * tagged items that skip default values, and a container adds a record for each stored child to
 * the same stream; loading takes the tags back one by one and creates the children on the way.
 * Copy and paste use the same records. A child's parent pointer, its place in the container's list
 * and its name in the container's set must change together, so the container's methods do this.
 */
#include "rtl/core/web/WebControl.h"

#include <QBuffer>
#include <algorithm>
#include <limits>

#include "platform/clip/Clipboard.h"
#include "platform/text/CodePages.h"
#include "rtl/core/web/WebDraggers.h"
#include "rtl/tools/streams/ClipboardStream.h"

namespace kiv {

namespace {

// The last number given out or met in a loaded form, shared by the controls of the whole process.
int32_t gWebControlID = 0;

const char* const kCopyError = "Операция копирования в буфер обмена неприменима для выбранных элементов";
const char* const kPasteError = "Операция вставки из буфера обмена неприменима для выбранных элементов";

std::u16string ToUtf16(const std::string& s) { return platform::Utf8ToUtf16(s); }

// The name must come back unchanged from the 8-bit stored form.
void CheckWebName(const std::string& name) {
    if (name.empty()) return;
    // The UTF-8 length is room enough: a character takes one byte in 1251 and at least one in
    // UTF-8.
    std::string bytes(name.size(), '\0');
    if (platform::Utf8ToSingleByteExact(1251, name, bytes.data(), static_cast<int>(bytes.size())) < 0)
        throw Exception("Имя \"" + name + "\" содержит недопустимые символы");
}

// A name as the 8-bit stored form holds it. Every byte of 1251 stands for a character of its own
// (0x98 for U+0098), so the name goes back to the same bytes and needs no check; it is decoded
// straight into the object's own form, as every control of a loaded form is named.
QString DecodeWebName(const std::string& bytes) {
    // One UTF-16 unit for each byte, so the string has its final length before decoding. The
    // assertion below guards this, since a shorter result would leave uninitialized units at the
    // end.
    QString name(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    const int length =
        platform::MultiByteToWide(1251, bytes, reinterpret_cast<char16_t*>(name.data()), static_cast<int>(name.size()));
    KIV_ASSERT(length == static_cast<int>(bytes.size()));
    return name;
}

// Reads a number that is about to be cast to an enum. Just the low eight bits count, so a stored
// 257 is read as 1; a result above last throws, which keeps the cast within the known values.
uint8_t LowByte(TTaggedReader& reader, uint8_t last, const char* what) {
    const auto v = static_cast<uint8_t>(reader.GetInt() & 0xFF);
    if (v > last) throw EWebStreamError(std::string("Недопустимое значение ") + what + ": " + std::to_string(v));
    return v;
}

// The lines in their stored order: sections 1 to 6.
std::array<TWebBorderStyle*, 6> StoredLines(TWebBorders& b) {
    return {&b.left, &b.right, &b.top, &b.bottom, &b.horizontal, &b.vertical};
}
std::array<const TWebBorderStyle*, 6> StoredLines(const TWebBorders& b) {
    return {&b.left, &b.right, &b.top, &b.bottom, &b.horizontal, &b.vertical};
}

// The positions under which each stored line is written differentially.
constexpr TWebBorderPositions kLineMasks[6] = {
    WebPos(wbpSquare) | WebPos(wbpLeft) | WebPos(wbpAll), WebPos(wbpSquare) | WebPos(wbpRight) | WebPos(wbpAll),
    WebPos(wbpSquare) | WebPos(wbpTop) | WebPos(wbpAll),  WebPos(wbpSquare) | WebPos(wbpBottom) | WebPos(wbpAll),
    WebPos(wbpRight) | WebPos(wbpAll) | WebPos(wbpCross), WebPos(wbpRight) | WebPos(wbpAll) | WebPos(wbpCross),
};

// Sections 1 to 6, each with style 1 and colour 2; other items skipped.
void ReadLineSections(TTaggedReader& reader, TWebBorders& borders) {
    auto lines = StoredLines(borders);
    std::unique_ptr<TMemoryTaggedReader> section;
    while (TBinTag tag = reader.NextTag()) {
        if (tag < 1 || tag > 6) continue;
        // The current item gives the number of the line; its content is then taken from the stream
        // tagged TagStream. Lines without a section keep the values they had before the call.
        reader.Skip();
        reader.GetStream(TagStream, section);
        TWebBorderStyle& line = *lines[tag - 1];
        while (TBinTag item = section->NextTag()) {
            if (item == 1)
                line.border = static_cast<TBorderStyle2D>(LowByte(*section, rbsDouble, "стиля линии"));
            else if (item == 2)
                line.color = section->GetColor();
        }
    }
}

void WriteChildRecord(TTaggedWriter& writer, const TWebControlHeader& header, TMemoryTaggedWriter& content) {
    // A control converted from a client form (a grid column, a toolbar button) keeps the number 0
    // it was written with: it is read and written again as such.
    KIV_ASSERT_MSG(header.type_id != 0, "client/rtl/core/WebControl: a control without type_id");
    // The order 1, 2, 3, content is the one ReadChildRecord expects: the type has to be known
    // before a control can be created to take the content.
    writer.PutInt(1, header.id);
    writer.PutInt(2, header.type_id);
    writer.PutInt(3, header.options);
    writer.PutStream(content);
}

// Reads the record whose item 1 is current: its header and a reader on its content.
TWebControlHeader ReadChildRecord(TTaggedReader& reader, TMemoryTaggedReader& content) {
    TWebControlHeader header;
    // The caller has already moved to item 1, so it is read without a tag, while 2 and 3 are asked
    // for by number.
    header.id = reader.GetInt();
    header.type_id = reader.GetInt(2);
    header.options = reader.GetInt(3);
    if (header.type_id == 0) throw EWebStreamError("Элемент веб-формы без типа");
    reader.GetStreamInPlace(TagStream, content);
    return header;
}

uint32_t WebClipboardFormat() {
    // The format is registered on the first call and the number is kept for the later ones.
    static const uint32_t format = RegisterClipboardFormat(kWebControlsClipboardFormat);
    return format;
}

void DeleteControls(std::vector<TWebControl*>& controls) {
    // Goes from the last control to the first. Detaching takes the control out of its container's
    // list without deleting it, so the delete below is the one that destroys it.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (TWebControlContainer* parent = (*it)->Parent()) parent->DetachItem(*it);
        delete *it;
    }
    controls.clear();
}

}  // namespace

// A stored form may hold the largest number already (loading raises the counter to it): the
// numbers then begin again from 1, never past the largest into the negative.
int32_t CreateNextWebControlID() {
    // The limit is tested before adding, because overflow of a signed number is undefined.
    gWebControlID = gWebControlID == std::numeric_limits<int32_t>::max() ? 1 : gWebControlID + 1;
    return gWebControlID;
}
// Raises the counter and never lowers it: with the counter at 12, loading number 40 makes the next
// new control 41, while loading 7 changes nothing.
void UpdateWebControlIDGenerator(int32_t id) { gWebControlID = std::max(gWebControlID, id); }
int32_t CurrentWebControlID() { return gWebControlID; }

// ---------------------------------------------------------------------------------------------
// Border positions

TWebBorderPositions ExpandWebBorderPosition(TWebBorderPosition p) {
    // Gives the position together with the positions it is made of. A single line stands for
    // itself alone.
    switch (p) {
        case wbpSquare: return WebPos(p) | WebPos(wbpTop) | WebPos(wbpBottom) | WebPos(wbpLeft) | WebPos(wbpRight);
        // Sets the bits from 0 up to and including that of wbpNone, so the result depends on where
        // wbpNone stands in the enum.
        case wbpAll: return TWebBorderPositions((1u << (wbpNone + 1)) - 1);
        case wbpCross: return WebPos(p) | WebPos(wbpVert) | WebPos(wbpHorz);
        default: return WebPos(p);
    }
}

TWebBorderPositions ExpandWebBorderPositions(TWebBorderPositions set) {
    // wbpAll is tested first because its expansion already holds those of the square and the
    // cross.
    if (set & WebPos(wbpAll)) return ExpandWebBorderPosition(wbpAll);
    if (set & WebPos(wbpSquare)) set |= ExpandWebBorderPosition(wbpSquare);
    if (set & WebPos(wbpCross)) set |= ExpandWebBorderPosition(wbpCross);
    return set;
}

void TWebBorders::SetPositions(TWebBorderPosition p, TBorderStyle2D style, TColor color) {
    // The styles of all six lines are cleared first, so lines outside the chosen group end without
    // a border, though they keep their colours. A position other than the square, the cross or all
    // leaves the six lines at rbsNone.
    for (TWebBorderStyle* line : StoredLines(*this)) line->border = rbsNone;
    const TWebBorderStyle value{style, color};
    if (p == wbpSquare || p == wbpAll) left = right = top = bottom = value;
    if (p == wbpCross || p == wbpAll) vertical = horizontal = value;
}

// Collects the lines that have exactly this style. The group bits are derived from them: left,
// right and top give three bits, and once bottom has the style too, wbpSquare joins them. wbpAll
// is not reported even when all six lines match.
TWebBorderPositions TWebBorders::GetPositions(TBorderStyle2D style) const {
    TWebBorderPositions set = 0;
    if (left.border == style) set |= WebPos(wbpLeft);
    if (right.border == style) set |= WebPos(wbpRight);
    if (top.border == style) set |= WebPos(wbpTop);
    if (bottom.border == style) set |= WebPos(wbpBottom);
    if (vertical.border == style) set |= WebPos(wbpVert);
    if (horizontal.border == style) set |= WebPos(wbpHorz);
    const TWebBorderPositions sides = WebPos(wbpLeft) | WebPos(wbpRight) | WebPos(wbpTop) | WebPos(wbpBottom);
    if ((set & sides) == sides) set |= WebPos(wbpSquare);
    if ((set & (WebPos(wbpVert) | WebPos(wbpHorz))) == (WebPos(wbpVert) | WebPos(wbpHorz))) set |= WebPos(wbpCross);
    return set;
}

void TWebBorders::TogglePosition(TWebBorderPosition p, TBorderStyle2D style) {
    // Taken before any line changes, so that the decision between setting and clearing rests on
    // the state at the call. Colours are not touched here.
    const TWebBorderPositions set = GetPositions(style);
    auto toggle = [&](TWebBorderStyle& line, TWebBorderPosition pos) {
        // A line that already has the style is switched off; a line with no border or with another
        // style takes the given one.
        line.border = (set & WebPos(pos)) && line.border == style ? rbsNone : style;
    };
    switch (p) {
        case wbpSquare: {
            // The four sides go off just when all of them have the style. With three of four set,
            // the first call completes the square and the second clears it.
            const TBorderStyle2D s = set & WebPos(wbpSquare) ? rbsNone : style;
            left.border = right.border = top.border = bottom.border = s;
            break;
        }
        case wbpCross: {
            const TBorderStyle2D s = set & WebPos(wbpCross) ? rbsNone : style;
            vertical.border = horizontal.border = s;
            break;
        }
        // Unlike the square and the cross, this sets the style without toggling; wbpNone is the
        // way to clear the lines.
        case wbpAll:
            for (TWebBorderStyle* line : StoredLines(*this)) line->border = style;
            break;
        case wbpNone:
            for (TWebBorderStyle* line : StoredLines(*this)) line->border = rbsNone;
            break;
        case wbpLeft: toggle(left, p); break;
        case wbpRight: toggle(right, p); break;
        case wbpTop: toggle(top, p); break;
        case wbpBottom: toggle(bottom, p); break;
        case wbpVert: toggle(vertical, p); break;
        case wbpHorz: toggle(horizontal, p); break;
    }
}

// Writes just what differs from the given style and colour. FromStream must be called with the
// same position, style and colour, or the omitted values come back different.
void TWebBorders::ToStream(TBinTag tag, TTaggedWriter& writer, TWebBorderPosition pos, TBorderStyle2D style,
                           TColor color) const {
    TMemoryTaggedWriter sections;
    const auto lines = StoredLines(*this);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines outside the mask are not written. For wbpSquare these are horizontal and vertical,
        // which SetPositions leaves at rbsNone on reading.
        if (!(kLineMasks[i] & WebPos(pos))) continue;
        const TWebBorderStyle& line = *lines[i];
        TMemoryTaggedWriter items;
        if (line.border != style) items.PutInt(1, line.border);
        // The colour of a line that is not drawn is dropped. A drawn line with the expected style
        // and another colour gets item 2 alone.
        if (line.border != rbsNone && line.color != color) items.PutColor(2, line.color);
        sections.PutNonEmptyStreamAs(static_cast<TBinTag>(i + 1), items);
    }
    writer.PutNonEmptyStreamAs(tag, sections);
}

void TWebBorders::FromStream(TTaggedReader& reader, TWebBorderPosition pos, TBorderStyle2D style, TColor color) {
    // The expected values are laid down first and the stored differences go over them; in the
    // reverse order SetPositions would wipe what was read.
    SetPositions(pos, style, color);
    ReadLineSections(reader, *this);
}

// ---------------------------------------------------------------------------------------------
// The list of children

TWebControlList::~TWebControlList() { Clear(); }

TWebControl* TWebControlList::GetControl(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return _items[static_cast<size_t>(index)];
}

int TWebControlList::IndexOf(const TWebControl* item) const {
    auto it = std::find(_items.begin(), _items.end(), item);
    return it == _items.end() ? -1 : static_cast<int>(it - _items.begin());
}

void TWebControlList::Move(int from, int to) {
    KIV_ASSERT(from >= 0 && from < Count() && to >= 0 && to < Count());
    TWebControl* item = _items[static_cast<size_t>(from)];
    // The target is the item's place after it has been taken out. Moving 0 to 2 in A, B, C, D
    // erases A, leaving B, C, D, and inserts it at 2: B, C, A, D.
    _items.erase(_items.begin() + from);
    _items.insert(_items.begin() + to, item);
}

// The last step for an item already taken out of the list. Its parent is reset before the delete,
// so the control's destructor does not call back into the container. A list that does not own its
// items leaves the control alive, and it is then for the caller to delete.
void TWebControlList::Leave(TWebControl* item) {
    if (item->Parent()) item->SetParent(nullptr);
    if (_ownsObjects) delete item;
}

void TWebControlList::Delete(int index) {
    TWebControl* item = GetControl(index);
    _items.erase(_items.begin() + index);
    Leave(item);
}

void TWebControlList::Clear() {
    std::vector<TWebControl*> leaving;
    // The list is emptied before any item leaves, so code run by the destructors finds no
    // half-deleted items and cannot disturb the loop.
    leaving.swap(_items);
    for (TWebControl* item : leaving) Leave(item);
}

TWebControl* TWebControlList::FindControlByID(int32_t id) const {
    // Looks at the direct members alone; the container's method of the same name goes on into
    // nested containers.
    for (TWebControl* item : _items)
        if (item->ID() == id) return item;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The control

TWebControl::TWebControl(QObject* owner) : TImplements(owner), _id(CreateNextWebControlID()) {}

TWebControl::~TWebControl() {
    ReportLiveReferences(_refCount, this);
    // A control still attached takes itself off its container. One that left through the list has
    // no parent any more, and nothing happens here.
    if (_parent) _parent->RemoveItem(this);
}

TWebFont* TWebControl::Font() const {
    // Made on the first request, even from a const method. Code that must not create a font by
    // asking for it tests _font instead, as SetDefaults and SetParent do.
    if (!_font) _font = new TWebFont(const_cast<TWebControl*>(this));
    return _font;
}

TWebSizes* TWebControl::Constraints() const {
    // Also made on demand, so that Store can tell by the pointer that no size limit was ever asked
    // for and write none.
    if (!_sizes) _sizes = new TWebSizes(const_cast<TWebControl*>(this));
    return _sizes;
}

uint32_t TWebControl::AddRef() noexcept { return static_cast<uint32_t>(++_refCount); }

// Counting down to zero does not delete the control: its life belongs to its container or its
// creator, and the destructor just passes the remaining count on for reporting.
uint32_t TWebControl::Release() noexcept {
    if (CheckRelease(_refCount)) --_refCount;
    return static_cast<uint32_t>(_refCount);
}

// For operations that cannot go on without the interface, such as paste and delete: it throws
// instead of returning null, so the callers use the result unchecked.
template <class I>
ComPtr<I> TWebControl::RequiredOwnerIntf() const {
    ComPtr<I> intf = OwnerIntf<I>();
    if (!intf) throw Exception("Интерфейс не поддерживается");
    return intf;
}

void TWebControl::SetDefaults() {
    // Goes through the container when there is one, so the old name becomes free there for another
    // control.
    SetName({});
    _visible = _generated = _enabled = true;
    _color = clNone;
    _boundsRect = {};
    _borders = {};
    _splitArrange = false;
    _vertAlign = wvaDefault;
    _horzAlign = whaDefault;
    _description.clear();
    _scriptTag.clear();
    if (_font) _font->SetDefaults();
}

// Changes the control's side of the link and the name sets, not the lists; AddItem and RemoveItem
// keep the lists in step.
void TWebControl::SetParent(TWebControlContainer* container) {
    if (container == _parent) return;
    // The old container must forget the name before the pointer changes, or the name would stay
    // taken there.
    if (_parent) _parent->ForgetName(this);
    _parent = container;
    if (_parent)
        if (const QString name = objectName(); !name.isEmpty()) _parent->_names.insert(name);
    // The font takes the new container's font as its parent; a container that has none yet gets
    // one made by this call.
    if (_font) _font->SetParent(_parent ? _parent->Font() : nullptr);
}

std::string TWebControl::Name() const { return objectName().toStdString(); }

void TWebControl::SetName(const std::string& name) {
    // A container also checks that the name is not in use. Without one, just the characters are
    // checked.
    if (_parent) {
        _parent->SetComponentName(this, name);
        return;
    }
    CheckWebName(name);
    setObjectName(QString::fromStdString(name));
}

// For a name already known to fit the 8-bit form, as one from DecodeWebName. The character check
// is left out, but a container still refuses a duplicate.
void TWebControl::SetFittingName(QString name) {
    if (_parent)
        _parent->SetFittingName(this, std::move(name));
    else
        setObjectName(std::move(name));
}

void TWebControl::SetVisible(bool v) {
    if (v == _visible) return;
    _visible = v;
    NotifyContentChanged();
}

void TWebControl::SetEnabled(bool v) {
    _enabled = v;
    NotifyContentChanged();
}

// Climbs through the containers: one disabled container makes everything inside it count as
// disabled, while the controls' own flags stay as they were.
bool TWebControl::EffectiveEnabled() const { return _enabled && (!_parent || _parent->EffectiveEnabled()); }

void TWebControl::SetFillColor(TColor c) {
    _color = c;
    NotifySizeChanged();
}

void TWebControl::SetSplitArrange(bool v) {
    _splitArrange = v;
    // The change is announced from the container when there is one, and from the control itself
    // otherwise.
    if (_parent)
        _parent->NotifySizeChanged();
    else
        NotifySizeChanged();
}

TRect2D TWebControl::GetClientRect() const {
    TRect2D r = _boundsRect;
    // The inset applies to a control with a border style; without one the client area is the whole
    // bounds.
    if (_borderStyle != rbsNone) r.Inflate(kWebClientInset, kWebClientInset);
    return r;
}

void TWebControl::CalcSize(TControlSize& size, TCanvas2D* canvas) {
    TWebControlSizes sizes;
    CalcSizes(sizes, canvas);
    // Just the minimum is reported here; the maximum is of use to callers of CalcSizes.
    size.width = sizes.min.x;
    size.height = sizes.min.y;
    size.descent = size.alignPoint = 0;
}

void TWebControl::CalcSizes(TWebControlSizes& sizes, TCanvas2D*) {
    // Sizes for a control that measures nothing itself: at least 5 by 5, with a maximum large
    // enough to let it stretch.
    sizes.min = {5, 5};
    sizes.max = {900000, 900000};
}

void TWebControl::CalcAlignedSizes(TWebControlSizes& sizes, TCanvas2D* canvas) {
    CalcSizes(sizes, canvas);
    // An explicit alignment other than filling pins the maximum to the minimum, so the control is
    // not stretched. With a minimum of 5, whaLeft gives a maximum of 5, while whaWidth and
    // whaDefault keep 900000.
    if (_horzAlign != whaDefault && _horzAlign != whaWidth) sizes.max.x = sizes.min.x;
    if (_vertAlign != wvaDefault && _vertAlign != wvaHeight) sizes.max.y = sizes.min.y;
}

void TWebControl::CalcBottomRight(TPoint2D& pt) const {
    // The point can just grow, so one point passed through many controls ends at their common
    // right and bottom edge.
    pt.x = std::max(pt.x, _boundsRect.right);
    pt.y = std::max(pt.y, _boundsRect.bottom);
}

namespace {
bool Inside(const TRect2D& r, const TPoint2D& p) {
    // The left and top edges belong to the rectangle, the right and bottom ones do not. Of two
    // neighbours from 0 to 10 and from 10 to 20, the point 10 hits the second alone.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
}  // namespace

TWebControl* TWebControl::ControlAt(const TPoint2D& pt) {
    // The scroll offset is taken off to bring the point into the coordinates of the bounds: 30
    // with an offset of -100 becomes 130.
    const TPoint2D p{pt.x - GetHorzScrollOffset(), pt.y - GetVertScrollOffset()};
    return Inside(_boundsRect, p) ? this : nullptr;
}

void TWebControl::SetHorzAlign(TWebHorzAlign a) {
    if (a == _horzAlign) return;
    _horzAlign = a;
    NotifySizeChanged();
}

void TWebControl::SetVertAlign(TWebVertAlign a) {
    _vertAlign = a;
    NotifySizeChanged();
}

TWebHorzAlign TWebControl::EffectiveHorzAlign() const {
    return _horzAlign == whaDefault ? DefaultHorzAlign() : _horzAlign;
}

TWebVertAlign TWebControl::EffectiveVertAlign() const {
    return _vertAlign == wvaDefault ? DefaultVertAlign() : _vertAlign;
}

void TWebControl::EffectiveBoundsAligns(TWebHorzAlign& ha, TWebVertAlign& va) const {
    // Here the default and the filling alignment both count as left and top. DefaultHorzAlign and
    // DefaultVertAlign are not asked, unlike in the two methods above.
    ha = _horzAlign == whaDefault || _horzAlign == whaWidth ? whaLeft : _horzAlign;
    va = _vertAlign == wvaDefault || _vertAlign == wvaHeight ? wvaTop : _vertAlign;
}

// Places the control in the rectangle given to it. On each axis the alignment decides which edge
// stays and which one moves to give the size in cmin.
void TWebControl::SetAlignedBounds(const TRect2D& rect, const TPoint2D& cmin) {
    // The effective alignments: a control that fills its place keeps the whole rectangle.
    const TWebHorzAlign ha = EffectiveHorzAlign();
    const TWebVertAlign va = EffectiveVertAlign();
    TRect2D r = rect;
    switch (ha) {
        case whaLeft: r.right = r.left + cmin.x; break;
        case whaCenter:
            // In a rectangle from 0 to 100 with a size of 40, left becomes (100 - 40) / 2 = 30 and
            // right 70. A size of 140 gives -20 and 120, sticking out equally on both sides.
            r.left = r.left + (rect.width() - cmin.x) / 2;
            r.right = r.left + cmin.x;
            break;
        case whaRight: r.left = r.right - cmin.x; break;
        default: break;
    }
    switch (va) {
        case wvaTop: r.bottom = r.top + cmin.y; break;
        case wvaBottom: r.top = r.bottom - cmin.y; break;
        case wvaMiddle:
            r.top = r.top + (rect.height() - cmin.y) / 2;
            r.bottom = r.top + cmin.y;
            break;
        default: break;
    }
    SetBounds(r);
}

TWebArrangeDirections TWebControl::GetParentArrangeDirections() const {
    if (auto arrangement = WebQuery<IWebArrangement>(_parent))
        return TWebArrangeDirections(1u << arrangement->GetArrangeDirection());
    return 0;
}

void TWebControl::NotifySizeChanged() {
    // An owner that offers no notifier is a normal case and the message is dropped, so the setters
    // can be called on a control outside a designer.
    if (auto notifier = OwnerIntf<IWebChangeNotifier>()) notifier->SizeChanged();
}

void TWebControl::NotifyContentChanged() {
    if (auto notifier = OwnerIntf<IWebChangeNotifier>()) notifier->ContentChanged();
}

void TWebControl::Invalidate() {
    // The request climbs by the object owner first and by the container otherwise, until a class
    // with its own Invalidate takes it. At a top with neither it ends without effect.
    if (auto* owner = qobject_cast<TWebControl*>(parent()))
        owner->Invalidate();
    else if (_parent)
        _parent->Invalidate();
}

void TWebControl::NotifySelected() {
    if (_parent) _parent->NotifySelected();
}

void TWebControl::InsertSelectionUndoAction() {
    if (auto selection = OwnerIntf<IWebUndoSelection>()) selection->AddSelectionUndo();
}

TUndoBuffer* TWebControl::GetWebUndoBuffer() const {
    auto provider = OwnerIntf<IWebUndoBufferProvider>();
    // Null when the owner offers no undo. PasteControls allows for that, while the delete in
    // PerformAction asserts a buffer.
    return provider ? provider->GetUndoBuffer() : nullptr;
}

// The base refuses a drop and, below, offers no draggers; a control that supports them must say so
// itself.
void TWebControl::DropControl(TWebControl*, const TPoint2D&) { throw Exception("Операция вставки не поддерживается"); }

TWebDragger* TWebControl::CreateDragger(TCanvas2D*, const TPoint2D&, TWebDraggerKinds) { return nullptr; }

TWebDraggerType TWebControl::DraggerTypeAt(TCanvas2D*, const TPoint2D&, TWebDraggerKinds) { return WDT_NONE; }

void TWebControl::GetEffectiveBorders(TWebBorders& borders, int) const { borders = _borders; }

// Draws just the design frame, in the highlight colour when the designer's selection holds this
// control. With no border style nothing is drawn.
void TWebControl::Paint(TCanvas2D& canvas, bool) {
    if (_borderStyle == rbsNone) return;
    auto designer = OwnerIntf<IWebDesigner>();
    TWebSelection* selection = designer ? designer->DesignerSelection() : nullptr;
    const bool held = selection && selection->Contains(this);
    canvas.DrawBorderRect(_borderStyle, held ? clHighlight : kWebDesignFrameColor, _boundsRect);
}

void TWebControl::PaintSelection(TCanvas2D& canvas) {
    canvas.DrawHotboxRectangle(_boundsRect);
    // A separate step, so that a container can pass it on to its children without drawing the
    // selection rectangle around each.
    PaintSelectionExtra(canvas);
}

// Finds the property by name through the Qt meta-object and acts just when its value is a web
// font, which then deals with the change itself. False means that the property was not handled
// here.
bool TWebControl::BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept {
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfProperty(propertyName.c_str());
    if (index < 0) return false;
    auto* font = qobject_cast<TWebFont*>(meta->property(index).read(this).value<QObject*>());
    if (!font) return false;
    return font->BeforePropertyChanged(propertyName, undoBuffer);
}

// ---------------------------------------------------------------------------------------------
// The stored form

void TWebControl::Store(TWebStoreEnv& env) {
    // The type number is not set here, yet WriteChildRecord asserts that it is there by the time
    // the record is written.
    env.header.id = _id;
    TTaggedWriter& w = *env.stream;
    // A font never made holds no value of its own; only a root has none to inherit.
    if (_font || !_parent) Font()->StoreAs(6, w);
    // Default values are left out, so a control should be in its default state before it loads
    // such a stream. LoadTag takes the items in any order.
    w.PutStringIf(21, _description, {});
    // A flag is an item without a value, written for the unusual state: its presence under 8 means
    // hidden, under 13 not generated, under 17 disabled.
    w.PutEmptyIf(8, !_visible);
    if (!objectName().isEmpty()) w.PutAnsi(20, ToUtf16(Name()));
    w.PutColorIf(7, _color, clNone);
    w.PutEmptyIf(13, !_generated);
    w.PutIntIf(4, _horzAlign, whaDefault);
    w.PutIntIf(5, _vertAlign, wvaDefault);
    w.PutEmptyIf(16, _splitArrange);
    w.PutEmptyIf(17, !_enabled);
    // _sizes is tested rather than asked for through Constraints, which would create the object. A
    // limit of 0 is not written.
    if (isWebFormControl && _sizes) {
        w.PutDoubleIf(24, _sizes->MaxWidth(), 0);
        w.PutDoubleIf(25, _sizes->MaxHeight(), 0);
        w.PutDoubleIf(2, _sizes->MinWidth(), 0);
        w.PutDoubleIf(3, _sizes->MinHeight(), 0);
    }
    w.PutStringIf(27, _scriptTag, {});
}

// Writes the style of all six lines whatever it is, so it needs no expected values on reading,
// unlike TWebBorders::ToStream. A colour goes in when the line is drawn and the colour is not 0.
void TWebControl::StoreBorders(TTaggedWriter& writer) const {
    TMemoryTaggedWriter sections;
    for (size_t i = 0; const TWebBorderStyle* line : StoredLines(_borders)) {
        TMemoryTaggedWriter items;
        items.PutInt(1, line->border);
        if (line->border != rbsNone && line->color != 0) items.PutColor(2, line->color);
        // The counter is raised before use, so the first line, left, gets section 1, as
        // ReadLineSections expects.
        sections.PutNonEmptyStreamAs(static_cast<TBinTag>(++i), items);
    }
    writer.PutNonEmptyStreamAs(11, sections);
}

void TWebControl::LoadBorders(TTaggedReader& reader) { ReadLineSections(reader, _borders); }

void TWebControl::Load(TWebCreatingEnv& env) {
    // Clears the flag on the way out, by an exception too, so it holds for one load. It must not
    // be cleared sooner: a container reads it for its children while the tags are being loaded.
    struct TClearAssign {
        bool& flag;
        ~TClearAssign() { flag = false; }
    } clear{_assignLoad};
    // A control loaded as a copy keeps the number from its constructor. Otherwise it takes the
    // stored one, and the counter is raised so that new controls do not get the same number.
    if (!_assignLoad) {
        _id = env.header.id;
        UpdateWebControlIDGenerator(_id);
    }
    // The stream has an item for the disabled state alone, so the enabled state must be set before
    // the tags are read.
    _enabled = true;
    while (TBinTag tag = env.stream->NextTag()) LoadTag(tag, env);
}

// Tags without a case are passed over, so a stream with unknown items still loads. Values are
// mostly set directly; the visible flag goes through its setter, which notifies.
void TWebControl::LoadTag(TBinTag tag, TWebCreatingEnv& env) {
    TTaggedReader& r = *env.stream;
    switch (tag) {
        case 2:
        case 3:
        case 24:
        case 25: {
            // The size limits belong to web form controls; for others the items are left unread
            // and no limits object is made.
            if (!isWebFormControl) break;
            const double v = r.GetDouble();
            TWebSizes* sizes = Constraints();
            if (tag == 2) sizes->SetMinWidth(v);
            if (tag == 3) sizes->SetMinHeight(v);
            if (tag == 24) sizes->SetMaxWidth(v);
            if (tag == 25) sizes->SetMaxHeight(v);
            break;
        }
        case 4: _horzAlign = static_cast<TWebHorzAlign>(LowByte(r, whaWidth, "выравнивания")); break;
        case 5: _vertAlign = static_cast<TWebVertAlign>(LowByte(r, wvaHeight, "выравнивания")); break;
        case 6: {
            std::unique_ptr<TMemoryTaggedReader> font;
            r.GetStream(font);
            Font()->Load(*font);
            break;
        }
        case 7: _color = r.GetColor(); break;
        case 8:
            r.GetEmpty(8);
            SetVisible(false);
            break;
        case 11: {
            r.Skip();
            std::unique_ptr<TMemoryTaggedReader> borders;
            r.GetStream(TagStream, borders);
            LoadBorders(*borders);
            break;
        }
        case 13: _generated = false; break;
        case 16: _splitArrange = true; break;
        case 17: _enabled = false; break;
        // The decoded name fits by its making, so the character check is skipped. A name already
        // used in the container throws and stops the load.
        case 20: SetFittingName(DecodeWebName(r.GetAnsi())); break;
        case 21: _description = r.GetString(); break;
        case 27: _scriptTag = r.GetString(); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The clipboard

TWebSelection& TWebControl::ScratchSelection() {
    // Made once and used again by copy and paste. Its content lasts just until the next of these
    // operations, CanCopy included, fills it anew.
    if (!FWebSelection) FWebSelection = std::make_unique<TWebSelection>();
    return *FWebSelection;
}

bool TWebControl::CanCopy() {
    auto band = RequiredOwnerIntf<IWebBand>();
    TSelectionDynArray items;
    band->GetSelection(items);
    ScratchSelection().SetItems(items);
    // The command was given to this control, so it is brought in even when the designer's
    // selection does not hold it.
    if (!ScratchSelection().Contains(this)) ScratchSelection().AddOne(this);
    return CanCopyToClipboard(ScratchSelection());
}

bool TWebControl::CanPaste() const {
    const std::vector<uint32_t> formats = platform::clip::ListFormats();
    // Just the presence of the format is tested; whether the data can be read shows when it is
    // pasted.
    return std::find(formats.begin(), formats.end(), WebClipboardFormat()) != formats.end();
}

bool TWebControl::CanCopyToClipboard(TWebSelection& selection) {
    // Nothing selected cannot be copied, a single item must be a web control, and several must
    // pass the test for a common parent.
    if (selection.Count() == 0) return false;
    if (selection.Count() == 1) return qobject_cast<TWebControl*>(selection.Item(0)) != nullptr;
    return selection.CheckSameParent(this);
}

void TWebControl::CopySelectionToClipboard() {
    // This call is needed for more than its answer: it fills the scratch selection that is sorted
    // and written below.
    if (!CanCopy()) throw Exception(kCopyError);
    const uint32_t format = WebClipboardFormat();
    // The records go out in this order, and paste creates the controls in the order of the
    // records.
    ScratchSelection().SortByTopLeft();
    TMemoryTaggedWriter clip;
    for (QObject* item : ScratchSelection().GetItems()) {
        auto* control = qobject_cast<TWebControl*>(item);
        if (!control) throw Exception("Invalid class typecast");
        // The content goes into a stream of its own because Store fills in the header, which has
        // to be written first.
        TMemoryTaggedWriter content;
        TWebStoreEnv env{{}, &content};
        control->Store(env);
        WriteChildRecord(clip, env.header, content);
    }
    ReplaceClipboardMemory(format, clip.Memory(), clip.MemorySize());
}

void TWebControl::GetPasteAcceptor(const TWebControlHeader&, TWebControl*&) {}

TWebControl* TWebControl::PasteAt(TWebCreatingEnv& env, TWebControl*& target) {
    // A plain control cannot take the new one itself, so a paste aimed at it goes to its
    // container. Null tells PasteControls that nobody accepted the control.
    if (target == this && _parent) return _parent->PasteAt(env, target);
    return nullptr;
}

void TWebControl::PasteSelectionFromClipboard() {
    QBuffer data;
    GetClipboardMemoryStream(WebClipboardFormat(), data);
    const QByteArray& bytes = data.buffer();
    // The span points into the buffer above, which lives until the call returns.
    PasteControls({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
}

// Pastes all the records or none. Controls are created and loaded first; undo actions and the new
// selection follow once the whole stream has been read.
void TWebControl::PasteControls(std::span<const uint8_t> bytes) {
    WebClipboardFormat();  // registered with the first paste, as with the first copy
    // The interfaces are obtained before the transaction begins, so a missing one throws with
    // nothing changed yet.
    auto band = RequiredOwnerIntf<IWebBand>();
    auto undoSelection = RequiredOwnerIntf<IWebUndoSelection>();
    auto loader = RequiredOwnerIntf<IDesignWebLoader>();
    TUndoBuffer* buffer = GetWebUndoBuffer();
    if (buffer) buffer->BeginTransaction();
    // Ends the transaction on every way out: the normal one, the early return for empty data and
    // an exception.
    struct TCloseTransaction {
        TUndoBuffer* buffer;
        ~TCloseTransaction() {
            if (buffer) buffer->EndTransaction();
        }
    } close{buffer};
    undoSelection->AddSelectionUndo();
    if (bytes.empty()) return;
    TMemoryTaggedReader reader(bytes.data(), bytes.size());

    ScratchSelection().Clear();
    TWebControl* target = this;
    bool first = true;
    int created = 0;
    std::vector<TWebControl*> pasted;
    try {
        TMemoryTaggedReader content;
        while (TBinTag tag = reader.NextTag()) {
            if (tag != 1) continue;
            TWebControlHeader header = ReadChildRecord(reader, content);
            // The stored number belongs to the copied control, so the header gets a new one before
            // anything is created from it.
            header.id = CreateNextWebControlID();
            // The count covers the whole paste: LoadChild raises the same counter for nested
            // controls.
            if (++created > kWebMaxControls) throw EWebStreamError("Слишком много элементов веб-формы");
            // The receiver is chosen once, by the header of the first record, and is told before
            // the first control is created. Later records start from the same target, unless
            // PasteAt changed it.
            if (first) {
                first = false;
                GetPasteAcceptor(header, target);
                if (auto notifier = WebQuery<IWebControlNotifier>(target)) notifier->BeforePaste();
            }
            TWebCreatingEnv env{header, &content, 1, &created, &pasted};
            TWebControl* control = PasteAt(env, target);
            if (!control) throw Exception(kPasteError);
            if (auto design = WebQuery<IDesignWebControl>(control)) design->AttachLoader(loader.Get());
            ScratchSelection().Add(control);
        }
    } catch (const std::exception&) {
        // The selection lets go of the controls before they are deleted. Those from earlier
        // records go as well, so a failure in the third record also removes the first two.
        ScratchSelection().Clear();
        DeleteControls(pasted);
        ThrowWithCause(Exception(kPasteError));
    }
    // Recorded just now, when nothing can be rolled back any more, so no undo action refers to a
    // control deleted above.
    for (TWebControl* control : pasted)
        InsertWebUndoAction(buffer, [control](IWebUndoActions& a) { return a.DropAction(control); });
    band->SetSelection(ScratchSelection().GetItems());
    // The notices go out from the owner when it is a web control, otherwise from this control.
    auto* root = qobject_cast<TWebControl*>(parent());
    if (!root) root = this;
    root->NotifySizeChanged();
    root->NotifyContentChanged();
}

// The codes are those of PerformAction: 2 copies, 3 pastes, 4 deletes. A control without a
// container, such as a root, cannot be deleted.
bool TWebControl::CanPerformAction(int32_t code) {
    switch (code) {
        case 2: return CanCopy();
        case 3: return CanPaste();
        case 4: return _parent && CanDelete();
        default: return false;
    }
}

void TWebControl::PerformAction(int32_t code) {
    switch (code) {
        case 2: CopySelectionToClipboard(); break;
        case 3: PasteSelectionFromClipboard(); break;
        case 4: {
            TUndoBuffer* buffer = GetWebUndoBuffer();
            KIV_ASSERT_MSG(buffer, "client/rtl/core/WebControl: a delete needs the form's undo buffer");
            auto band = RequiredOwnerIntf<IWebBand>();
            // Kept aside because detaching resets _parent, and the selection needs the container
            // afterwards.
            TWebControlContainer* parentControl = _parent;
            // The undo action is made while the control still has its container and place. The
            // control is then detached and not destroyed, as the action was given a pointer to it.
            InsertWebUndoAction(buffer, [this](IWebUndoActions& a) { return a.DeleteAction(this); });
            if (parentControl) parentControl->DetachItem(this);
            band->SetSelection({parentControl});
            if (auto host = WebQuery<IWebDesignerHost>(parent() ? parent()->parent() : nullptr)) host->AfterDelete();
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The container

TWebControlContainer::TWebControlContainer(QObject* owner)
    : TImplements(owner), _items(std::make_unique<TWebControlList>()) {}

TWebControlContainer::~TWebControlContainer() {
    _names.clear();  // the leaving children need not give their names back one by one
    // Done while the container is still whole: each leaving child calls ForgetName on it, which
    // returns at once because the set is empty.
    _items->Clear();
}

void TWebControlContainer::SetTopMargin(double v) {
    if (v == _topMargin) return;
    _topMargin = v;
    NotifySizeChanged();
}

void TWebControlContainer::SetBottomMargin(double v) {
    if (v == _bottomMargin) return;
    _bottomMargin = v;
    NotifySizeChanged();
}

void TWebControlContainer::SetInternalHorzAlign(TWebHorzAlign v) {
    _intHorzAlign = v;
    NotifySizeChanged();
}

void TWebControlContainer::SetInternalVertAlign(TWebVertAlign v) {
    _intVertAlign = v;
    NotifySizeChanged();
}

void TWebControlContainer::SetDefaults() {
    TWebControl::SetDefaults();
    // The children leave the container, and are deleted if the list owns them.
    _items->Clear();
    _topMargin = _bottomMargin = 0;
    _intVertAlign = wvaDefault;
    _intHorzAlign = whaDefault;
}

void TWebControlContainer::Cleanup() {
    for (TWebControl* item : *_items) item->Cleanup();
}

void TWebControlContainer::AddItem(TWebControl* item) {
    KIV_ASSERT(item);
    KIV_ASSERT(_items);
    // Keeps an item from being listed twice. One whose parent is already this container may still
    // come in if it is not in the list, which is the state AttachItem leaves behind.
    KIV_ASSERT(item->Parent() != this || _items->IndexOf(item) < 0);
    if (item->Parent() && item->Parent() != this) item->Parent()->RemoveItem(item);
    _items->Add(item);
    item->SetParent(this);
}

void TWebControlContainer::InsertItem(int index, TWebControl* item) {
    AddItem(item);
    // The item was added last and is now moved to its place: with three items before, index 1
    // means a move from 3 to 1. An index out of range leaves it at the end.
    if (index >= 0 && index < _items->Count()) _items->Move(_items->Count() - 1, index);
}

void TWebControlContainer::RemoveItem(TWebControl* item) {
    KIV_ASSERT(item);
    // An item of another container, or one with no container, is left alone.
    if (item->Parent() != this) return;
    const int index = _items->IndexOf(item);
    if (index < 0) return;
    // The parent is reset first, which frees the name and keeps the item's destructor from calling
    // back here. The next line deletes the item if the list owns it.
    item->SetParent(nullptr);
    _items->Delete(index);
}

// Removes the item without deleting it by switching the list's ownership off for the one call. The
// caller then has to keep, attach or delete the control.
void TWebControlContainer::DetachItem(TWebControl* item) {
    const bool owns = _items->OwnsObjects();
    _items->SetOwnsObjects(false);
    RemoveItem(item);
    _items->SetOwnsObjects(owns);
}

void TWebControlContainer::AttachItem(TWebControl* item) {
    KIV_ASSERT(item);
    KIV_ASSERT(_items);
    if (item->Parent() && item->Parent() != this) item->Parent()->DetachItem(item);
    // Sets the parent alone; the item is not put into the list.
    item->SetParent(this);
}

TWebControl* TWebControlContainer::CreateControl(TWebCreatingEnv& env) {
    // This is the object owner, not the container that Parent gives. The request climbs until a
    // class with its own CreateControl answers it, and a chain that ends without one is caught by
    // the assertion.
    auto* owner = qobject_cast<TWebControlContainer*>(parent());
    KIV_ASSERT_MSG(owner, "client/rtl/core/WebControl: a container without owner creates no control");
    return owner->CreateControl(env);
}

void TWebControlContainer::UpdateNewControlID(int32_t& id) {
    // Climbs the same way, but with no owner the number simply stays as it is.
    if (auto* owner = qobject_cast<TWebControlContainer*>(parent())) owner->UpdateNewControlID(id);
}

TWebControl* TWebControlContainer::PasteItem(TWebCreatingEnv& env, TWebControl* target) {
    TWebControl* control = CreateControl(env);
    if (!control) return nullptr;
    // Must be set before Load, so that the copy keeps its own new number and the containers inside
    // it ask for new ones too.
    control->SetAssignLoad(true);
    // The new control goes before the target when that is a direct child, and otherwise to the
    // end. As the target's place is looked up each time, A and B pasted at T end as A, B, T.
    const int index = target && target->Parent() == this ? _items->IndexOf(target) : -1;
    if (index >= 0)
        InsertItem(index, control);
    else
        AddItem(control);
    try {
        // The control is already in the container, so its name is checked against its new
        // neighbours as it loads.
        control->Load(env);
    } catch (...) {
        // Detached before the delete, so that the list gives up its pointer without destroying the
        // control itself.
        DetachItem(control);
        delete control;
        throw;
    }
    // With a list to fill, the caller records the undo actions when the whole paste has succeeded;
    // without one it is done here.
    if (env.pasted)
        env.pasted->push_back(control);
    else
        InsertWebUndoAction(GetWebUndoBuffer(), [control](IWebUndoActions& a) { return a.DropAction(control); });
    return control;
}

void TWebControlContainer::AfterPaste() {
    for (TWebControl* item : *_items) item->AfterPaste();
}

void TWebControlContainer::SetComponentName(TWebControl* component, const std::string& name) {
    QString newName = QString::fromStdString(name);
    // An unchanged name returns before the check and before the search for duplicates, which would
    // find the control's own name.
    if (component->objectName() == newName) return;
    CheckWebName(name);
    SetFittingName(component, std::move(newName));
}

void TWebControlContainer::SetFittingName(TWebControl* component, QString name) {
    // The set shares the objects' own names: loading a form names every control it makes, and
    // turning each name back and forth between UTF-8 and the object's form cost more than the rest.
    const QString oldName = component->objectName();
    if (oldName == name) return;
    // Thrown before anything changes, so a refused name leaves both the set and the control as
    // they were. An empty name is never put into the set, so many controls may be unnamed.
    if (_names.contains(name)) throw Exception("Имя \"" + name.toStdString() + "\" уже используется.");
    if (!oldName.isEmpty()) _names.remove(oldName);
    if (!name.isEmpty()) _names.insert(name);
    component->setObjectName(std::move(name));
}

void TWebControlContainer::ForgetName(const TWebControl* item) {
    // The normal case while the container is being destroyed, when the set was emptied beforehand.
    if (_names.empty()) return;
    if (const QString name = item->objectName(); !name.isEmpty()) _names.remove(name);
}

TWebControl* TWebControlContainer::FindControlByID(int32_t id) const {
    // The direct children are searched before the nested containers, so a direct child wins. The
    // container itself is not among the candidates.
    if (TWebControl* direct = _items->FindControlByID(id)) return direct;
    for (TWebControl* item : *_items)
        if (auto* container = qobject_cast<TWebControlContainer*>(item))
            if (TWebControl* found = container->FindControlByID(id)) return found;
    return nullptr;
}

TWebControl* TWebControlContainer::ControlAt(const TPoint2D& pt) {
    // The shifted point serves to choose the child, which is then given the original one, because
    // its own ControlAt takes off the scroll offset itself. The first child in list order whose
    // extent holds the point decides the answer.
    const TPoint2D p{pt.x - GetHorzScrollOffset(), pt.y - GetVertScrollOffset()};
    for (TWebControl* item : *_items)
        if (Inside(item->GetExtentRect(), p)) return item->ControlAt(pt);
    return Inside(GetExtentRect(), pt) ? this : nullptr;
}

void TWebControlContainer::CalcBottomRight(TPoint2D& pt) const {
    TWebControl::CalcBottomRight(pt);
    for (TWebControl* item : *_items) item->CalcBottomRight(pt);
}

TWebPlacementAction TWebControlContainer::GetDropPlacement(int index, TRect2D& rect) const {
    // Chooses the rectangle and the side that mark a drop. With three items, index 1 marks the
    // left of the second, while 3 or -1 marks the right of the last; an empty container marks its
    // own left side.
    if (index >= 0 && index < _items->Count()) {
        rect = _items->GetControl(index)->Bounds();
        return wpaLeft;
    }
    if (_items->Count() == 0) {
        rect = Bounds();
        return wpaLeft;
    }
    rect = _items->GetControl(_items->Count() - 1)->Bounds();
    return wpaRight;
}

bool TWebControlContainer::SelectChildControls(TWebSelection& selection, TWebControl* deselect) {
    // The control to leave out must be a child of this container. When false is returned, the
    // selection has not been touched.
    if (IsEmpty() || !deselect || deselect->Parent() != this) return false;
    selection.Clear();
    for (TWebControl* item : *_items)
        if (item != deselect) selection.Add(item);
    return true;
}

namespace {
// The step in the list for each TMoveAction, taken by its value: 0 and 2 go one place back, 1 and
// 3 one place on. The order must follow the enum.
constexpr int kMoveShift[] = {-1, 1, -1, 1};
}

TWebControl* TWebControlContainer::FindNextControlForSelect(TWebControl* control, TMoveAction action) {
    if (!EnabledMoveActions(control).test(action)) return nullptr;
    const int index = _items->IndexOf(control) + kMoveShift[action];
    // Null at either end of the list: the selection does not wrap around.
    return index >= 0 && index < _items->Count() ? _items->GetControl(index) : nullptr;
}

bool TWebControlContainer::CanMoveControl(TWebControl* control, TMoveAction action) const {
    if (!EnabledMoveActions(control).test(action)) return false;
    const int index = _items->IndexOf(control);
    const int to = index + kMoveShift[action];
    // The test of index itself is needed: an unlisted control has -1, and a step of +1 would turn
    // that into the valid place 0.
    return index >= 0 && to >= 0 && to < _items->Count();
}

void TWebControlContainer::MoveControl(TWebControl* control, TMoveAction action) {
    if (!CanMoveControl(control, action)) return;
    // Recorded before the move, while the control still stands in its old place.
    InsertWebUndoAction(GetWebUndoBuffer(), [control](IWebUndoActions& a) { return a.ShiftAction(control); });
    const int index = _items->IndexOf(control);
    _items->Move(index, index + kMoveShift[action]);
    NotifySizeChanged();
}

void TWebControlContainer::Paint(TCanvas2D& canvas, bool selected) {
    TWebControl::Paint(canvas, selected);
    // The background goes on before the children, which would otherwise be covered by it. It is
    // left out when the container is painted as selected.
    if (!selected && Color() != clNone) canvas.FillRectangle(Color(), Bounds());
    for (TWebControl* item : *_items)
        if (!SkipItem(item)) item->Paint(canvas, selected);
}

void TWebControlContainer::PaintSelectionExtra(TCanvas2D& canvas) {
    for (TWebControl* item : *_items) item->PaintSelectionExtra(canvas);
}

void TWebControlContainer::Store(TWebStoreEnv& env) {
    TWebControl::Store(env);
    TTaggedWriter& w = *env.stream;
    for (TWebControl* item : *_items) {
        // A skipped item is left out of the stored form just as it is left out of painting.
        if (SkipItem(item)) continue;
        TMemoryTaggedWriter content;
        TWebStoreEnv child{{}, &content};
        item->Store(child);
        // The record goes into the container's own stream, where its items 2 and 3 share their
        // numbers with the size limits. They are told apart by position, as ReadChildRecord takes
        // them right after item 1.
        WriteChildRecord(w, child.header, content);
    }
    w.PutIntIf(14, _intHorzAlign, whaDefault);
    w.PutIntIf(15, _intVertAlign, wvaDefault);
}

void TWebControlContainer::Load(TWebCreatingEnv& env) {
    // Marks where the children added by this load begin, so that those present before it survive a
    // failure.
    const int before = _items->Count();
    try {
        TWebControl::Load(env);
    } catch (...) {
        // A stream that cannot be read adds no children.
        std::vector<TWebControl*> added;
        // Collected first, because deleting the controls changes the list being walked.
        for (int i = before; i < _items->Count(); ++i) added.push_back(_items->GetControl(i));
        DeleteControls(added);
        throw;
    }
}

void TWebControlContainer::LoadTag(TBinTag tag, TWebCreatingEnv& env) {
    switch (tag) {
        case 1: LoadChild(env); break;
        case 14: _intHorzAlign = static_cast<TWebHorzAlign>(LowByte(*env.stream, whaWidth, "выравнивания")); break;
        case 15: _intVertAlign = static_cast<TWebVertAlign>(LowByte(*env.stream, wvaHeight, "выравнивания")); break;
        // The container takes its own tags and leaves the rest to the base, so both kinds may be
        // mixed in one stream.
        default: TWebControl::LoadTag(tag, env); break;
    }
}

void TWebControlContainer::LoadChild(TWebCreatingEnv& env) {
    TMemoryTaggedReader content;
    // The whole record is taken before the limits are tested, and nothing has been created yet if
    // one of them throws.
    TWebControlHeader header = ReadChildRecord(*env.stream, content);
    // The depth is that of this container: a pasted control starts at 1 and its children load at
    // 2. A container at the limit may have no children in the stream.
    if (env.depth >= kWebMaxNesting) throw EWebStreamError("Слишком глубокая вложенность элементов веб-формы");
    if (env.created && ++*env.created > kWebMaxControls) throw EWebStreamError("Слишком много элементов веб-формы");
    // A copy must not carry the stored number, so the header gets a new one before the child is
    // created from it.
    if (AssignLoad()) UpdateNewControlID(header.id);
    TWebCreatingEnv childEnv{header, &content, env.depth + 1, env.created, env.pasted};
    TWebControl* child = CreateControl(childEnv);
    if (!child) throw EWebStreamError("Неизвестный тип элемента веб-формы: " + std::to_string(header.type_id));
    // Added before loading, so that the child's name is checked here. If its load throws, the
    // container's Load finds it in the list and deletes it.
    AddItem(child);
    // Passed on at each level, since every control clears its own flag at the end of its load.
    child->SetAssignLoad(AssignLoad());
    child->Load(childEnv);
}

// ---------------------------------------------------------------------------------------------
// Client controls in the web form

namespace {
const char* const kWebFaces[] = {"Arial",  "Arial Black",     "Courier New",  "Georgia",
                                 "Impact", "Times New Roman", "Trebuchet MS", "Verdana"};
}

void StoreFontAsWeb(TTaggedWriter* writer, TBinTag tag, TFont* font) {
    if (!writer || !font) return;
    // A colour with the top bit set is replaced by black in the font itself, so the caller's font
    // is changed too.
    if (font->Color & 0x80000000u) font->Color = clBlack;
    // The name must match exactly. Any other face is stored under the default name, while its
    // size, colour and style are kept.
    const bool known =
        std::any_of(std::begin(kWebFaces), std::end(kWebFaces), [&](const char* face) { return font->Name == face; });
    TMemoryTaggedWriter stream;
    // Every face the web form knows, and its default, is ASCII: the same bytes in the ANSI code page.
    stream.PutAnsi(1, known ? std::string_view(font->Name) : std::string_view(kWebFontDefaultName));
    stream.PutColor(3, font->Color);
    stream.PutInt(4, font->Size);
    stream.PutSet(2, PackFontStyle(font->Style));
    writer->PutStream(tag, stream);
}

void StoreClientControlBasicPropertiesAsWeb(TClientControlProps* control, TTaggedWriter* writer) {
    if (!control || !writer) return;
    // The item numbers are those of TWebControl::Store, so LoadTag can read the result as an
    // ordinary web control.
    StoreFontAsWeb(writer, 6, &control->font);
    writer->PutEmptyIf(8, !control->visible);
    if (!control->name.empty()) writer->PutAnsi(20, ToUtf16(control->name));
    writer->PutColorIf(7, control->color, clNone);
    // An edge sets one axis and leaves the other at its default: Top gives wvaTop and no
    // horizontal alignment. Other kinds of align leave both at the default.
    int32_t horz = whaDefault, vert = wvaDefault;
    switch (control->align) {
        case TClientAlign::Top: vert = wvaTop; break;
        case TClientAlign::Bottom: vert = wvaBottom; break;
        case TClientAlign::Left: horz = whaLeft; break;
        case TClientAlign::Right: horz = whaRight; break;
        default: break;
    }
    writer->PutIntIf(4, horz, 0);
    writer->PutIntIf(5, vert, 0);
    writer->PutEmptyIf(17, !control->enabled);
}

}  // namespace kiv
