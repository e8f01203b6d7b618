/*
 * Base behaviour of report controls: fonts that inherit along the parent chain, borders, tagged
 * storage, nesting in containers, plus the selection list and font cache used beside them. Storing
 * walks the tree downwards: a control fills its header and a tagged stream, and its container
 * writes both as a pair. Loading reads the pairs back through LoadTag, creating each child and
 * attaching it before its own Load. LoadReportControl wraps this with a snapshot, a reset and a
 * restore on failure. A control has two parents, the QObject owner that receives change
 * notifications and m_parent, the container that lists it. All controls draw their ids from one
 * shared counter.
 */
#include "rtl/core/report/ReportControls.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "rtl/core/CommonExceptions.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/params/acl.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// The first row labels the property itself and the rows after it label its values, so the order of
// the rows matters.
const std::array<TReportTranslation, 4> OutputAreaTranslations = {{
    {"OutputArea", "Область вывода"},
    {"roaBody", "Тело отчёта"},
    {"roaTitleTop", "Верхний колонтитул"},
    {"roaTitleBottom", "Нижний колонтитул"},
}};
const std::array<TReportTranslation, 4> TitleFirstPageTranslations = {{
    {"TitleFirstPage", "Область вывода: страницы"},
    {"rtfpAll", "Все"},
    {"rtfpFirstOnly", "Только первая"},
    {"rtfpNextOnly", "Начиная со второй"},
}};

namespace {

// Tags of the stored form.
constexpr uint8_t kTagFont = 7, kTagVertAlign = 8, kTagTag = 23, kTagDescription = 27, kTagBorders = 30,
                  kTagHidden = 33, kTagPrintScript = 35, kTagName = 36, kTagGetDataScript = 40, kTagColor = 68,
                  kTagLeftStyle = 120, kTagLeftColor = 124, kTagAcl = 154;
// Tags of the web form.
constexpr uint8_t kWebFont = 6, kWebColor = 7, kWebHidden = 8, kWebBorders = 11, kWebName = 20, kWebDescription = 21;

// Highest id handed out or loaded so far; it moves up and is not lowered again, even when a failed
// load is rolled back.
int32_t g_control_counter = 0;

// Carries name, size, charset, style and color. Pitch has no place in this form, so a font read
// back through FromStoredFont has the pitch of a fresh TReportFont.
TFont ToStoredFont(const TReportFont& font) {
    TFont f;
    f.Name = font.Name().toStdString();
    f.Size = font.Size();
    f.Charset = font.Charset();
    f.Style = UnpackFontStyle(font.Style());
    f.Color = font.Color();
    return f;
}

void FromStoredFont(const TFont& f, TReportFont& font) {
    font.SetName(QString::fromStdString(f.Name));
    font.SetSize(f.Size);
    font.SetCharset(f.Charset);
    font.SetStyle(PackFontStyle(f.Style));
    font.SetColor(f.Color);
}

// An 8-bit text of a control: its 1251 bytes, or an error that names the control and the text's
// first character 1251 lacks (never a '?' in its place).
void PutControlText(TTaggedWriter& writer, uint8_t tag, const std::string& text, const QObject* control) {
    // No tag is written for an empty text. A reader therefore sees nothing for it and relies on
    // ResetStoredState having emptied the field beforehand.
    if (text.empty()) return;
    try {
        PutAnsiName(writer, tag, text);
    } catch (const EConvertError& e) {
        throw EConvertError("Элемент отчета \"" + control->objectName().toStdString() + "\": " + e.what());
    }
}

// Looks at the low byte alone, so 0x0100 counts as 0. A byte above rbsDouble falls back to
// rbsNone, which keeps numbers outside the enum out of the style fields.
TBorderStyle2D StyleOf(int32_t value) {
    const uint8_t b = static_cast<uint8_t>(value & 0xFF);
    return b <= rbsDouble ? static_cast<TBorderStyle2D>(b) : rbsNone;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fonts

std::unique_ptr<TReportFont> TReportFont::CloneReport() const {
    auto copy = std::make_unique<TReportFont>();
    copy->AssignSilently(*this);
    copy->SetPixelsPerInch(PixelsPerInch());
    return copy;
}

void TReportFont::SetName(const QString& name) {
    TFont2D::SetName(name);
    Changed();
}
void TReportFont::SetSize(int size) {
    TFont2D::SetSize(size);
    Changed();
}
void TReportFont::SetColor(TColor color) {
    TFont2D::SetColor(color);
    Changed();
}
void TReportFont::SetStyle(uint8_t style) {
    TFont2D::SetStyle(style);
    Changed();
}
void TReportFont::SetCharset(uint8_t charset) {
    charset_ = charset;
    Changed();
}
void TReportFont::SetPitch(TFontPitch pitch) {
    pitch_ = pitch;
    Changed();
}

// Charset and pitch exist in TReportFont alone. When the source is a plain TFont2D, both keep the
// values they had here.
void TReportFont::Assign(const TFont2D& source) {
    TFont2D::Assign(source);
    if (auto* report = dynamic_cast<const TReportFont*>(&source)) {
        charset_ = report->charset_;
        pitch_ = report->pitch_;
    }
    Changed();
}

// Suppresses OnChange during the copy. A control needs this when it takes over its parent's font:
// a normal Assign would run FontChanged, which marks the font as the control's own. The former
// flag is put back instead of false, so nested silent calls stay silent.
void TReportFont::AssignSilently(const TFont2D& source) {
    const bool was = silent_;
    silent_ = true;
    Assign(source);
    silent_ = was;
}

void TReportFont::Changed() {
    if (!silent_ && OnChange) OnChange();
}

// Builds the font as a nested stream under the given tag. The style is cut to its low four bits,
// so 0x13 is written as 3.
void TReportFont::StoreAsWeb(uint8_t tag, TTaggedWriter& stream) const {
    TMemoryTaggedWriter font;
    PutAnsiName(font, 1, Name().toStdString());
    font.PutColor(3, Color());
    font.PutInt(4, Size());
    font.PutSet(2, Style() & 0x0F);
    stream.PutStream(tag, font);
}

// ---------------------------------------------------------------------------------------------
// Numbers

int32_t CreateNextReportControlID() { return ++g_control_counter; }

// Keeps new ids clear of loaded ones. With the counter at 5, loading id 12 raises it to 12 and the
// next new control gets 13; loading id 3 leaves it at 5.
void RaiseReportControlID(int32_t id) { g_control_counter = std::max(g_control_counter, id); }

// ---------------------------------------------------------------------------------------------
// The children list

int TReportControlList::IndexOf(const TReportControl* control) const {
    auto it = std::find(items_.begin(), items_.end(), control);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The target index counts in the list after the removal: in A, B, C, Move(0, 2) first leaves B, C
// and then gives B, C, A. Both indexes must lie within the list, as nothing is checked here.
void TReportControlList::Move(int from, int to) {
    TReportControl* c = items_[static_cast<size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, c);
}

// Drops the entry, and deletes the control if it still has a parent link and the caller passes it
// as owned. A caller that has cleared m_parent beforehand, as RemoveItem does, keeps the object
// alive.
void TReportControlList::Delete(int index, bool owned) {
    TReportControl* c = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    if (c->m_parent) {
        // Cleared before the delete, since the destructor of a control with a parent calls
        // RemoveItem on it.
        c->m_parent = nullptr;
        if (owned) delete c;
    }
}

void TReportControlList::Clear() {
    // In list order: the children usually stand in their owner's list of children in that order
    // too, and Qt drops the first of those at no cost.
    std::vector<TReportControl*> items;
    // The list is empty before the first child is destroyed, so code that runs during the deletes
    // does not meet half-destroyed entries in it.
    items.swap(items_);
    for (TReportControl* c : items) {
        if (!c->m_parent) continue;
        c->m_parent = nullptr;
        delete c;
    }
}

// The comparator returns a negative number when its first argument belongs in front. Controls that
// compare equal keep their present order.
void TReportControlList::Sort(const std::function<int(TReportControl*, TReportControl*)>& comparator) {
    std::stable_sort(items_.begin(), items_.end(),
                     [&](TReportControl* a, TReportControl* b) { return comparator(a, b) < 0; });
}

// ---------------------------------------------------------------------------------------------
// TReportControl

bool TBordersStyles::IsEquals(const TBordersStyles& o) const {
    return LeftBorderStyle == o.LeftBorderStyle && RightBorderStyle == o.RightBorderStyle &&
           TopBorderStyle == o.TopBorderStyle && BottomBorderStyle == o.BottomBorderStyle &&
           LeftBorderColor == o.LeftBorderColor && RightBorderColor == o.RightBorderColor &&
           TopBorderColor == o.TopBorderColor && BottomBorderColor == o.BottomBorderColor;
}

// Takes a new id at construction, even for a control about to be loaded. Load then either replaces
// it with the stored id or, for a paste, keeps it.
TReportControl::TReportControl(QObject* owner)
    : TImplements(owner), m_id(CreateNextReportControlID()) {
    m_border_pen.SetWidth(1);
}

// Takes the control out of its container, so deleting a control directly leaves no stale entry in
// the list. Paths that already unlinked it have set m_parent to null and skip this.
TReportControl::~TReportControl() {
    if (m_parent) m_parent->RemoveItem(this);
}

TBordersStyles TReportControl::BordersStyles() const {
    return {FLeftBorderStyle, FRightBorderStyle, FTopBorderStyle, FBottomBorderStyle,
            FLeftBorderColor, FRightBorderColor, FTopBorderColor, FBottomBorderColor};
}

void TReportControl::SetBorderPen(const TPen2D& pen) {
    m_border_pen.Assign(pen);
    BorderPenChanged();
}

// These setters return early on an unchanged value and otherwise report a content change, not a
// size change. Loading writes the border fields directly and so bypasses them.
#define KIV_SETTER(Name, Type, field)       \
    void TReportControl::Name(Type value) { \
        if (field == value) return;         \
        field = value;                      \
        NotifyContentChanged();             \
    }
KIV_SETTER(SetLeftBorderStyle, TBorderStyle2D, FLeftBorderStyle)
KIV_SETTER(SetRightBorderStyle, TBorderStyle2D, FRightBorderStyle)
KIV_SETTER(SetTopBorderStyle, TBorderStyle2D, FTopBorderStyle)
KIV_SETTER(SetBottomBorderStyle, TBorderStyle2D, FBottomBorderStyle)
KIV_SETTER(SetLeftBorderColor, TColor, FLeftBorderColor)
KIV_SETTER(SetRightBorderColor, TColor, FRightBorderColor)
KIV_SETTER(SetTopBorderColor, TColor, FTopBorderColor)
KIV_SETTER(SetBottomBorderColor, TColor, FBottomBorderColor)
KIV_SETTER(SetBorders, TBorderLines, m_borders)
KIV_SETTER(SetVisible, bool, m_visible)
#undef KIV_SETTER

void TReportControl::CreateFont() {
    // A second font is accepted during a paste alone, while assign_load is set; elsewhere it is an
    // error, because pointers handed out by GetFont would be left dangling.
    if (m_font) {
        KIV_ASSERT_MSG(assign_load, "the font of a report control is created twice");
        m_font.reset();
    }
    m_font = std::make_unique<TReportFont>();
    // The handler captures this control, which owns the font, so the font must not outlive it or
    // be handed to another owner.
    m_font->OnChange = [this] { FontChanged(); };
    m_font_created = true;
}

// Assign ends in Changed, which runs FontChanged and thereby clears m_parent_font: setting a font
// makes it the control's own.
void TReportControl::SetFont(const TFont2D& font) {
    if (!m_font) CreateFont();
    m_font->Assign(font);
}

// Either way the parent's current font is copied in silently, so the switch changes nothing
// visible by itself. Turning it off needs an own font and creates one; turning it on refreshes an
// existing font and creates none.
void TReportControl::SetParentFont(bool value) {
    if (m_parent_font == value) return;
    if (value) {
        if (m_font && m_parent) m_font->AssignSilently(*m_parent->GetFont());
    } else {
        if (!m_font) CreateFont();
        if (m_parent) m_font->AssignSilently(*m_parent->GetFont());
    }
    m_parent_font = value;
    NotifySizeChanged();
}

// Gives a font object that belongs to this control, for callers that mean to edit it. Until the
// first edit it holds the parent's values and m_parent_font stays true; the edit then clears the
// flag through OnChange.
TReportFont* TReportControl::GetOwnedFont() {
    if (!m_font) {
        CreateFont();
        if (m_parent_font && m_parent) m_font->AssignSilently(*m_parent->GetFont());
    }
    return m_font.get();
}

void TReportControl::SetBorderMargin(double value) {
    if (m_border_margin == value) return;
    m_border_margin = value;
    NotifySizeChanged();
}

void TReportControl::BorderPenChanged() { NotifyContentChanged(); }

// Notifies on each call, even when the color is the same, unlike SetHorzAlign.
void TReportControl::SetFillColor(TColor value) {
    m_color = value;
    NotifySizeChanged();
}

void TReportControl::SetVertAlign(TVertAlign value) {
    vert_align = value;
    NotifySizeChanged();
}

void TReportControl::SetHorzAlign(THorzAlign value) {
    if (horz_align == value) return;
    horz_align = value;
    NotifySizeChanged();
}

bool TReportControl::IsBordersStored() const { return m_borders != 0; }

TRect2D TReportControl::GetClientRect() const { return bounds_rect; }

// Returns the nearest font up the parent chain, so the result may belong to an ancestor and
// editing it changes that ancestor. If no control in the chain has one, this control creates its
// own; the result is not null.
TReportFont* TReportControl::GetFont() {
    for (TReportControl* c = this; c; c = c->m_parent)
        if (c->m_font) return c->m_font.get();
    CreateFont();
    return m_font.get();
}

// Null tells the caller that this control prints with its parent's font.
TReportFont* TReportControl::GetPrintFont() { return m_parent_font ? nullptr : GetFont(); }

void TReportControl::FontChanged() {
    // Must come first: with the flag still set, ParentFontChanged would overwrite the font just
    // edited with the parent's. The call after it then serves to pass the change on to the
    // children of a container.
    m_parent_font = false;
    ParentFontChanged();
    NotifySizeChanged();
}

// Refreshes the local copy of an inherited font. A control without a font object needs nothing
// here, because GetFont finds the parent's font when asked.
void TReportControl::ParentFontChanged() {
    if (m_parent_font && m_font && m_parent) m_font->AssignSilently(*m_parent->GetFont());
}

// Asks the QObject owner, not m_parent. An owner that lacks the interface is passed over silently.
void TReportControl::NotifySizeChanged() {
    if (auto notifier = QueryObject<IReportChangeNotifier>(parent())) notifier->SizeChanged();
}

void TReportControl::NotifyContentChanged() {
    if (auto notifier = QueryObject<IReportChangeNotifier>(parent())) notifier->ContentChanged();
}

TRect2D TReportControl::GetExtentRect() const { return bounds_rect; }

// Sets an undo point before a change of height or width. The method is noexcept, so a standard
// exception from the undo code is logged, and the change goes ahead because the result is true in
// either case.
bool TReportControl::BeforePropertyChanged(const std::string& propertyName, TUndoBuffer*) noexcept {
    try {
        if (propertyName == "Height" || propertyName == "Width") {
            if (auto undo = FindUndoSupport()) undo->SetUndoPoint();
        }
    } catch (const std::exception& e) {
        Put(TLogLevel::ERROR, std::string("undo point: ") + e.what());
    }
    return true;
}

void TReportControl::Cleanup() {}

// Writes the common web items, leaving out those at their default. The type id is not set here: a
// derived class has to set it, or StoreItemsAsWeb skips the control.
void TReportControl::StoreAsWebReport(IDatasourceClientToServerConderter*, TWebStoreEnv& env) {
    env.header.id = m_id;
    TTaggedWriter& w = *env.stream;
    if (m_font) m_font->StoreAsWeb(kWebFont, w);
    if (!m_description.empty()) w.PutString(kWebDescription, m_description);
    if (!m_visible) w.PutEmpty(kWebHidden);
    if (const QString name = objectName(); !name.isEmpty()) PutControlText(w, kWebName, name.toStdString(), this);
    if (m_color != clNone) w.PutColor(kWebColor, m_color);
    StoreBordersAsWeb(w);
}

// Writes one nested stream for each side whose bit is set in m_borders. With m_borders 5, bits 0
// and 2 are set, so tags 1 and 3 appear, for left and top. The outer tag and stream are written
// even when no side is.
void TReportControl::StoreBordersAsWeb(TTaggedWriter& writer) {
    TMemoryTaggedWriter lines;
    const TBordersStyles s = BordersStyles();
    const std::pair<TBorderStyle2D, TColor> sides[] = {{s.LeftBorderStyle, s.LeftBorderColor},
                                                       {s.RightBorderStyle, s.RightBorderColor},
                                                       {s.TopBorderStyle, s.TopBorderColor},
                                                       {s.BottomBorderStyle, s.BottomBorderColor}};
    for (int i = 0; i < 4; ++i) {
        if (!(m_borders & (1u << i))) continue;
        TMemoryTaggedWriter side;
        side.PutInt(1, sides[i].first);
        // Color 0 is left out, and so is the color of a side without a style.
        if (sides[i].first != rbsNone && sides[i].second != 0) side.PutColor(2, sides[i].second);
        lines.PutEmpty(static_cast<TBinTag>(i + 1));
        lines.PutStream(side);
    }
    writer.PutEmpty(kWebBorders);
    writer.PutStream(lines);
}

bool TReportControl::DesignCreated() { return true; }

// Widens the point to cover this control and does not shrink it, so one point can be passed
// through a whole tree to collect its lower right corner.
void TReportControl::CalcBottomRight(TPoint2D& point) {
    point.x = std::max(point.x, bounds_rect.right);
    point.y = std::max(point.y, bounds_rect.bottom);
}

void TReportControl::SetBounds(const TRect2D& rect) { bounds_rect = rect; }

THitTestCode TReportControl::HitTest(const TPoint2D&) { return htDefault; }

// The frame is drawn for this control alone. A container hands PaintSelectionEx, not
// PaintSelection, on to its children, so they get no frame of their own from here.
void TReportControl::PaintSelection(TCanvas2D& canvas) {
    canvas.DrawHotboxRectangle(bounds_rect);
    PaintSelectionEx(canvas);
}

void TReportControl::PaintSelectionEx(TCanvas2D&) {}

QObject* TReportControl::GetInspectedObject() { return this; }

bool TReportControl::CanDelete() { return true; }

TReportControl* TReportControl::ControlAt(const TPoint2D&) { return this; }

// Sets no type id. A derived class must supply one or choose another store tag, otherwise the
// assertion in StoreItems fails.
void TReportControl::Store(TStoreEnv& env) {
    env.header.id = m_id;
    env.store_tag = kReportControlStoreTag;
}

void TReportControl::StoreProps(TTaggedWriter&, bool) {}

void TReportControl::LoadTag(uint8_t, const TCreatingEnv&) {}

// Reads tags until NextTag returns 0 and hands each to the virtual LoadTag. A normal load takes
// over the stored id, while a paste keeps the id from construction and puts the stored one into
// m_org_id.
void TReportControl::Load(const TCreatingEnv& env) {
    // Clears assign_load on every way out, exceptions included. It has to stay set while the tags
    // are read, since a container passes it on to the children it creates in LoadTag.
    struct ClearAssignLoad {
        TReportControl* c;
        ~ClearAssignLoad() { c->assign_load = false; }
    } clear{this};
    if (assign_load) {
        m_org_id = env.header.id;
    } else {
        m_id = env.header.id;
        RaiseReportControlID(m_id);
    }
    TTaggedReader& reader = *env.stream;
    while (TBinTag tag = reader.NextTag()) LoadTag(static_cast<uint8_t>(tag), env);
}

// Resolves the default for use only; vert_align keeps vaDefault, so storing still leaves the tag
// out.
TVertAlign TReportControl::EffectiveVertAlign() const { return vert_align == vaDefault ? vaMiddle : vert_align; }

bool TReportControl::CanDropControl(TReportControl*, const TPoint2D&) { return false; }

// Throws, in step with CanDropControl returning false. A class that accepts drops overrides both.
void TReportControl::DropControl(TReportControl*, const TPoint2D&) {
    throw Exception("Операция вставки не поддерживается");
}

// Drops the own font, after which GetFont falls back to the parent chain until a font is loaded or
// created. Font pointers obtained earlier become invalid.
void TReportControl::PrepareReload() {
    m_font.reset();
    m_font_created = false;
}

// A single selected control can be copied without further checks. Anything else must pass
// CheckSameParent, which also turns down a selection holding an object that is not a control.
bool TReportControl::CanCopyToClipboard(TSelectedList& selection) {
    if (selection.Count() == 0) return false;
    if (selection.Count() == 1 && selection.ControlCount() == 1) return true;
    return selection.CheckSameParent(this);
}

TReportControl* TReportControl::GetPasteAcceptor(const TReportControlHeader&, TReportControl* target) { return target; }

// Passes a paste onto this control up to its container, with the target unchanged. The base
// version in the container then sees a target other than itself and returns null, so a real paste
// needs an override there.
TReportControl* TReportControl::PasteAt(const TCreatingEnv& env, TReportControl* target) {
    if (target == this && m_parent) return m_parent->PasteAt(env, target);
    return nullptr;
}

void TReportControl::AfterPaste() {}

bool TReportControl::ExtendedCanCopy(TSelectedList&) { return false; }

bool TReportControl::ExtendedCopy(TSelectedList&, TTaggedWriter&) { return false; }

bool TReportControl::ExtendedCanPaste(TTaggedReader&) { return false; }

void TReportControl::ExtendedPaste(TTaggedReader&) {
    throw Exception("Операция вставки из буфера обмена неприменима для выбранных элементов");
}

// A control with clNone shows the color of its nearest colored ancestor; clNone comes back when no
// one in the chain has a color.
TColor TReportControl::GetActualColor() const {
    if (m_color != clNone) return m_color;
    return m_parent ? m_parent->GetActualColor() : clNone;
}

std::string TReportControl::GetExprPresentation() const { return "C" + std::to_string(m_id); }

// Sets the defaults that StoreStandardItems leaves out of the stream. Without this step before a
// load, an omitted value would keep its old state: a hidden control, for one, would stay hidden,
// since the stream has a tag for hidden and none for visible. Fields are written directly, without
// notifications, and the id and bounds stay.
void TReportControl::ResetStoredState() {
    PrepareReload();
    m_parent_font = true;
    m_visible = true;
    m_print_script.clear();
    m_getdata_script.clear();
    m_color = clNone;
    m_description.clear();
    m_borders = 0;
    vert_align = vaDefault;
    horz_align = haLeft;
    FLeftBorderStyle = FRightBorderStyle = FTopBorderStyle = FBottomBorderStyle = rbsNone;
    FLeftBorderColor = FRightBorderColor = FTopBorderColor = FBottomBorderColor = 0;
    m_tag = 0;
    setObjectName(QString());
}

void TReportControl::StoreStandardItems(TTaggedWriter& w, bool props, bool storeHandlers) {
    // Scripts are left out in one case: props is true and storeHandlers is false.
    const bool scripts = !props || storeHandlers;
    // An inherited font is not stored, and its absence is what makes the control inherit again
    // after loading.
    if (!m_parent_font) w.PutFont(kTagFont, ToStoredFont(*GetFont()));
    if (vert_align != vaDefault) w.PutInt(kTagVertAlign, vert_align);
    // Written ahead of the styles on purpose of reading: LoadStandardTag clears the style of each
    // side without a line when it meets this tag, and the style tags that follow then set the
    // stored values.
    if (m_borders != 0) w.PutInt(kTagBorders, static_cast<int32_t>(m_borders));
    const TBordersStyles s = BordersStyles();
    const int32_t styles[] = {s.LeftBorderStyle, s.RightBorderStyle, s.TopBorderStyle, s.BottomBorderStyle};
    const TColor colors[] = {s.LeftBorderColor, s.RightBorderColor, s.TopBorderColor, s.BottomBorderColor};
    // Four consecutive tags each, in the order left, right, top, bottom: 120 to 123 for styles and
    // 124 to 127 for colors. They are written even at their defaults, and LoadStandardTag relies
    // on the same order.
    for (int i = 0; i < 4; ++i) w.PutInt(static_cast<TBinTag>(kTagLeftStyle + i), styles[i]);
    for (int i = 0; i < 4; ++i) w.PutColor(static_cast<TBinTag>(kTagLeftColor + i), colors[i]);
    if (m_tag != 0) w.PutInt(kTagTag, m_tag);
    PutControlText(w, kTagDescription, m_description, this);
    if (!m_visible) w.PutEmpty(kTagHidden);
    if (scripts) PutControlText(w, kTagPrintScript, m_print_script, this);
    // Most controls have no name: an empty one is not converted to be left out.
    if (const QString name = objectName(); !name.isEmpty()) PutControlText(w, kTagName, name.toStdString(), this);
    if (scripts) PutControlText(w, kTagGetDataScript, m_getdata_script, this);
    if (m_color != clNone) w.PutColor(kTagColor, m_color);
}

// Returns true when the tag was one of the common ones and its value has been read. On false the
// reader has not been touched, so the caller can still read the value itself.
bool TReportControl::LoadStandardTag(uint8_t tag, TTaggedReader& r) {
    switch (tag) {
        case kTagFont: {
            TFont f;
            r.GetFont(f);
            TReportFont loaded;
            FromStoredFont(f, loaded);
            // A second font item in one stream takes the font already made.
            if (!m_font) CreateFont();
            // Silent, so that loading does not set off FontChanged and its size notification; the
            // flag that FontChanged would have cleared is therefore cleared by hand.
            m_font->AssignSilently(loaded);
            m_parent_font = false;
            return true;
        }
        case kTagVertAlign: {
            const int32_t v = r.GetInt();
            // A number outside 0 to 4 is read and dropped, and the alignment stays as it was.
            if (v >= 0 && v < 5) vert_align = static_cast<TVertAlign>(v);
            return true;
        }
        case kTagTag: m_tag = r.GetInt(); return true;
        case kTagDescription: m_description = AnsiToString(r.GetAnsi()); return true;
        case kTagName: setObjectName(QString::fromStdString(AnsiToString(r.GetAnsi()))); return true;
        case kTagPrintScript: m_print_script = AnsiToString(r.GetAnsi()); return true;
        case kTagGetDataScript: m_getdata_script = AnsiToString(r.GetAnsi()); return true;
        case kTagBorders: {
            // Just the low byte is kept as line bits. If any line is set, the sides without one
            // lose their style; with no line at all, the styles are left alone.
            m_borders = static_cast<TBorderLines>(r.GetInt() & 0xFF);
            if (m_borders != 0) {
                if (!(m_borders & BorderLineBit(blLeft))) FLeftBorderStyle = rbsNone;
                if (!(m_borders & BorderLineBit(blRight))) FRightBorderStyle = rbsNone;
                if (!(m_borders & BorderLineBit(blTop))) FTopBorderStyle = rbsNone;
                if (!(m_borders & BorderLineBit(blBottom))) FBottomBorderStyle = rbsNone;
            }
            return true;
        }
        case kTagHidden:
            // The tag carries no value; its presence means hidden.
            r.GetEmpty(kTagHidden);
            SetVisible(false);
            return true;
        case kTagColor: m_color = r.GetColor(); return true;
        case kTagLeftStyle: FLeftBorderStyle = StyleOf(r.GetInt()); return true;
        case kTagLeftStyle + 1: FRightBorderStyle = StyleOf(r.GetInt()); return true;
        case kTagLeftStyle + 2: FTopBorderStyle = StyleOf(r.GetInt()); return true;
        case kTagLeftStyle + 3: FBottomBorderStyle = StyleOf(r.GetInt()); return true;
        case kTagLeftColor: FLeftBorderColor = r.GetColor(); return true;
        case kTagLeftColor + 1: FRightBorderColor = r.GetColor(); return true;
        case kTagLeftColor + 2: FTopBorderColor = r.GetColor(); return true;
        case kTagLeftColor + 3: FBottomBorderColor = r.GetColor(); return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Borders

void TReportControl::DrawBorders(TCanvas2D& canvas) { DrawBorders(canvas, m_borders, nullptr); }

// A null pen selects the control's own border pen. The lines follow bounds_rect, and no bits set
// means nothing is drawn.
void TReportControl::DrawBorders(TCanvas2D& canvas, TBorderLines lines, const TPen2D* pen) {
    if (lines == 0) return;
    const TPen2D& p = pen ? *pen : m_border_pen;
    const TRect2D& r = bounds_rect;
    if (lines & BorderLineBit(blLeft)) canvas.DrawPolygon(p, {r.top_left(), r.bottom_left()});
    if (lines & BorderLineBit(blTop)) canvas.DrawPolygon(p, {r.top_left(), r.top_right()});
    if (lines & BorderLineBit(blRight)) canvas.DrawPolygon(p, {r.top_right(), r.bottom_right()});
    if (lines & BorderLineBit(blBottom)) canvas.DrawPolygon(p, {r.bottom_left(), r.bottom_right()});
}

namespace {

QPen BorderPen(TBorderStyle2D style, TColor color) {
    const TColor c = ColorToRGB(color);
    // The lowest byte of the color is red and the third is blue: 0x0000FF gives red, 0xFF0000
    // gives blue.
    QPen pen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    pen.setWidth(style == rbsMedium ? 2 : style == rbsThick ? 3 : 1);
    if (style == rbsDotted) pen.setStyle(Qt::DotLine);
    return pen;
}

void DrawBorderSide(QPainter& painter, TBorderStyle2D style, TColor color, bool vertical, QPoint a, QPoint b) {
    painter.setPen(BorderPen(style, color));
    if (style != rbsDouble) {
        painter.drawLine(a, b);
        return;
    }
    // Two thin lines: the first a pixel outward and a pixel longer at each end, the second two
    // pixels further in; the gap closed at each end by a 2-pixel line of the side's own pen.
    painter.setPen(BorderPen(rbsThin, color));
    QPoint a1 = a, b1 = b;
    if (vertical) {
        a1 += QPoint(-1, -1);
        b1 += QPoint(-1, 1);
    } else {
        a1 += QPoint(-1, -1);
        b1 += QPoint(1, -1);
    }
    // For a vertical side from (10,10) to (10,50), a1 is (9,9) and b1 is (9,51). The lines then
    // run at x 9 and x 11, and the short ones close them at y 9 and y 51. A horizontal side is the
    // same with x and y exchanged.
    const QPoint step = vertical ? QPoint(2, 0) : QPoint(0, 2);
    painter.drawLine(a1, b1);
    painter.drawLine(a1 + step, b1 + step);
    painter.drawLine(a1, a1 + step);
    painter.drawLine(b1, b1 + step);
}

}  // namespace

// Draws by the styles passed in and does not consult m_borders: a side is skipped when its style
// is rbsNone. The sides go in the order left, top, right, bottom, so at a shared corner the later
// one lies on top.
void TReportControl::DrawBorders(TCanvas2D& canvas, const TBordersStyles& styles) {
    const TRect2D& r = bounds_rect;
    struct Side {
        TBorderStyle2D style;
        TColor color;
        bool vertical;
        TPoint2D a, b;
    };
    const Side sides[] = {
        {styles.LeftBorderStyle, styles.LeftBorderColor, true, r.top_left(), r.bottom_left()},
        {styles.TopBorderStyle, styles.TopBorderColor, false, r.top_left(), r.top_right()},
        {styles.RightBorderStyle, styles.RightBorderColor, true, r.top_right(), r.bottom_right()},
        {styles.BottomBorderStyle, styles.BottomBorderColor, false, r.bottom_left(), r.bottom_right()}};
    // The painter is held until CanvasUnlock, which is why both the normal path and the catch
    // block release it.
    QPainter& painter = canvas.CanvasLock();
    try {
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const Side& s : sides) {
            if (s.style == rbsNone) continue;
            // Corners are converted to whole device pixels first, so the line widths and the
            // one-pixel offsets of a double border do not scale with the canvas transform.
            TPoint a, b;
            canvas.Transform().TransformPoint(a, s.a);
            canvas.Transform().TransformPoint(b, s.b);
            DrawBorderSide(painter, s.style, s.color, s.vertical, QPoint(a.X, a.Y), QPoint(b.X, b.Y));
        }
    } catch (...) {
        canvas.CanvasUnlock();
        throw;
    }
    canvas.CanvasUnlock();
}

// Climbs the container chain and asks each control's QObject owner. FindUndoSupport climbs the
// same chain but asks the controls themselves. Both return an empty pointer when nobody answers.
ComPtr<IReportDesignerHost> TReportControl::FindReportDesignerHost() {
    for (TReportControl* c = this; c; c = c->m_parent)
        if (auto host = QueryObject<IReportDesignerHost>(c->parent())) return host;
    return {};
}

ComPtr<IReportUndoSupport> TReportControl::FindUndoSupport() {
    for (TReportControl* c = this; c; c = c->m_parent)
        if (auto undo = QueryObject<IReportUndoSupport>(c)) return undo;
    return {};
}

// ---------------------------------------------------------------------------------------------
// TReportControlContainer

TReportControlContainer::TReportControlContainer(QObject* owner) : TReportControl(owner), items_owner(owner) {
    m_control_kind = rckContainer;
}

// Deletes the children explicitly. Qt would not do so here when they belong to items_owner, and
// they would be left pointing to a container that is gone.
TReportControlContainer::~TReportControlContainer() { m_items.Clear(); }

void TReportControlContainer::SetTopMargin(double value) {
    if (top_margin == value) return;
    top_margin = value;
    NotifySizeChanged();
}

void TReportControlContainer::SetBottomMargin(double value) {
    if (bottom_margin == value) return;
    bottom_margin = value;
    NotifySizeChanged();
}

// Appends the control and moves it out of its former container first, so that it stands in one
// list at a time. It must not be null or already have this container as parent.
void TReportControlContainer::AddItem(TReportControl* control) {
    KIV_ASSERT(control);
    KIV_ASSERT(control->m_parent != this);
    if (control->m_parent) control->m_parent->RemoveItem(control);
    m_items.Add(control);
    control->m_parent = this;
}

void TReportControlContainer::InsertItem(int index, TReportControl* control) {
    AddItem(control);
    // The control was added at the end and is moved from there: inserting at 1 into three items
    // moves entry 3 to 1. An index of -1 or beyond the list leaves it last.
    if (index >= 0 && index < m_items.Count()) m_items.Move(m_items.Count() - 1, index);
}

void TReportControlContainer::RemoveItem(TReportControl* control) {
    KIV_ASSERT(control);
    if (control->m_parent != this) return;
    const int index = m_items.IndexOf(control);
    if (index < 0) return;
    // With the link cleared, Delete drops the list entry and leaves the object alone. This matters
    // because the destructor of the control calls this method, and a delete from here would
    // destroy it twice.
    control->m_parent = nullptr;
    m_items.Delete(index);
}

void TReportControlContainer::DetachItem(TReportControl* item) {
    KIV_ASSERT(item);
    if (item->m_parent != this) return;
    const int index = m_items.IndexOf(item);
    if (index < 0) return;
    item->m_parent = nullptr;
    m_items.Delete(index, false);
}

// Sets the parent link and, unlike AddItem, does not enter the item in this container's list.
void TReportControlContainer::AttachItem(TReportControl* item) {
    KIV_ASSERT(item);
    if (item->m_parent && item->m_parent != this) item->m_parent->DetachItem(item);
    item->m_parent = this;
}

// Passes the request to the container that is the QObject owner. The chain has to end in a class
// that overrides this and knows the types; a container without such an owner fails the assertion.
TReportControl* TReportControlContainer::CreateControl(QObject* owner, const TCreatingEnv& env) {
    auto* container = qobject_cast<TReportControlContainer*>(parent());
    KIV_ASSERT_MSG(container, "a report container without a container owner cannot create controls");
    return container->CreateControl(owner, env);
}

// Up and left mean one place towards the front, any other action one place towards the back. In a
// list of three, the item at 2 cannot move down, as 3 is outside. The base EnabledMoveActions
// allows nothing, so moving requires an override.
bool TReportControlContainer::CanMoveControl(TReportControl* control, TMoveAction action) {
    if (!EnabledMoveActions().test(action)) return false;
    const int index = m_items.IndexOf(control);
    if (index < 0) return false;
    const int target = index + ((action == maUp || action == maLeft) ? -1 : 1);
    return target >= 0 && target < m_items.Count();
}

void TReportControlContainer::MoveControl(TReportControl* control, TMoveAction action) {
    if (!EnabledMoveActions().test(action)) return;
    const int index = m_items.IndexOf(control);
    if (index < 0) return;
    const int target = index + ((action == maUp || action == maLeft) ? -1 : 1);
    if (target < 0 || target >= m_items.Count()) return;
    m_items.Move(index, target);
    NotifySizeChanged();
}

TMoveActions TReportControlContainer::EnabledMoveActions() { return {}; }

bool TReportControlContainer::FullSize() { return KindIn(LIKE_LINE, m_control_kind); }

// Looks through the direct children before going deeper, so a match near the top wins. The
// container's own id is not compared.
TReportControl* TReportControlContainer::FindControlByID(int32_t id) const {
    for (TReportControl* c : m_items)
        if (c->m_id == id) return c;
    for (TReportControl* c : m_items)
        if (auto* sub = qobject_cast<TReportControlContainer*>(c))
            if (TReportControl* found = sub->FindControlByID(id)) return found;
    return nullptr;
}

TReportControl* TReportControlContainer::PasteItem(const TCreatingEnv& env, TReportControl* before) {
    TReportControl* control = CreateControl(items_owner, env);
    if (!control)
        throw EReportFormatError("Неизвестный тип элемента отчета [" + std::to_string(env.header.type_id) + "]");
    // Set before Load, so the pasted control keeps its new id and does not take that of the
    // original, which may still be in the report.
    control->assign_load = true;
    const int index = before ? m_items.IndexOf(before) : -1;
    InsertItem(index, control);
    try {
        control->Load(env);
    } catch (...) {
        // The destructor also removes the control from this container, so a failed paste leaves no
        // entry behind.
        delete control;
        throw;
    }
    return control;
}

// Goes down only to children that inherit; one with its own font stops the change for everything
// below it. Each container reached sends its own size notification.
void TReportControlContainer::ParentFontChanged() {
    TReportControl::ParentFontChanged();
    for (TReportControl* c : m_items)
        if (c->m_parent_font) c->ParentFontChanged();
    NotifySizeChanged();
}

void TReportControlContainer::Cleanup() {
    for (TReportControl* c : m_items) c->Cleanup();
    TReportControl::Cleanup();
}

void TReportControlContainer::AfterPaste() {
    for (TReportControl* c : m_items) c->AfterPaste();
}

void TReportControlContainer::CalcBottomRight(TPoint2D& point) {
    TReportControl::CalcBottomRight(point);
    for (TReportControl* c : m_items) c->CalcBottomRight(point);
}

void TReportControlContainer::Paint(TCanvas2D& canvas, bool selected) {
    if (!selected) canvas.FillRectangle(m_color, bounds_rect);
    for (TReportControl* c : m_items) c->Paint(canvas, selected);
}

void TReportControlContainer::PaintSelectionEx(TCanvas2D& canvas) {
    for (TReportControl* c : m_items) c->PaintSelectionEx(canvas);
}

// The first child in list order whose extent holds the point wins, even if a later one overlaps
// it, and the search continues inside that child. Without a hit the container itself is the
// answer.
TReportControl* TReportControlContainer::ControlAt(const TPoint2D& pt) {
    for (TReportControl* c : m_items)
        if (PointInRect(pt, c->GetExtentRect())) return c->ControlAt(pt);
    return this;
}

// Writes each child as a raw header followed by its stream, the order LoadTag reads them in. The
// child is stored into a temporary stream first, because its Store call is what fills the header
// and picks the tag.
void TReportControlContainer::StoreItems(TTaggedWriter& writer) {
    for (TReportControl* child : m_items) {
        TMemoryTaggedWriter stream;
        TStoreEnv env;
        env.stream = &stream;
        child->Store(env);
        // Access rights are written when the child has its own; inherited ones are left out.
        if (ComPtr<IAclProperty> rights = GetAccessRights(child); rights && !rights->IsInherited()) {
            TAclEntryDynArray entries;
            rights->GetAcl(entries);
            stream.PutRaw(kTagAcl, entries.data(), entries.size() * sizeof(TAclEntry));
        }
        KIV_ASSERT(!(env.header.type_id == 0 && env.store_tag == kReportControlStoreTag));
        KIV_ASSERT(env.header.id != 0);
        KIV_ASSERT(env.store_tag != 0);
        writer.PutRaw(env.store_tag, &env.header, sizeof env.header);
        writer.PutStream(stream);
    }
}

void TReportControlContainer::LoadTag(uint8_t tag, const TCreatingEnv& env) {
    // Other tags are ignored here. A class whose children use a different store tag, or which has
    // items of its own, handles them in its override.
    if (tag != kReportControlStoreTag) return;
    TTaggedReader& reader = *env.stream;
    TCreatingEnv child;
    reader.GetRaw(&child.header, sizeof child.header);
    if (child.header.type_id == 0 || child.header.id == 0)
        throw EReportFormatError("Неизвестный тип элемента отчета [" + std::to_string(child.header.type_id) + "]");
    // Bounds the recursion, since each level of nesting adds a Load and a LoadTag to the stack.
    if (env.depth >= kMaxReportNesting)
        throw EReportFormatError("Элементы отчета вложены глубже " + std::to_string(kMaxReportNesting) + " уровней");
    TMemoryTaggedReader items;
    // This reader and the child environment live until the end of this call, so a control must not
    // keep a pointer to either after Load returns.
    reader.GetStreamInPlace(TagStream, items);
    child.stream = &items;
    child.manager = env.manager;
    child.access_mask = env.access_mask;
    child.depth = env.depth + 1;
    TReportControl* control = CreateControl(items_owner, child);
    if (!control)
        throw EReportFormatError("Неизвестный тип элемента отчета [" + std::to_string(child.header.type_id) + "]");
    AddItem(control);
    // Hands the paste mode down, so that everything inside a pasted container gets new ids as
    // well.
    control->assign_load = assign_load;
    try {
        control->Load(child);
    } catch (...) {
        // Deleting the control unlinks it from this container. Siblings loaded before it remain;
        // LoadReportControl clears them when it restores the former state.
        delete control;
        throw;
    }
}

void TReportControlContainer::StoreAsWebReport(IDatasourceClientToServerConderter* ssConverter, TWebStoreEnv& env) {
    TReportControl::StoreAsWebReport(ssConverter, env);
    StoreItemsAsWeb(ssConverter, *env.stream);
}

void TReportControlContainer::StoreItemsAsWeb(IDatasourceClientToServerConderter* ssConverter, TTaggedWriter& writer) {
    for (TReportControl* child : m_items) {
        TMemoryTaggedWriter stream;
        TWebStoreEnv env;
        env.stream = &stream;
        child->StoreAsWebReport(ssConverter, env);
        // A child that set no type id has no web form, and whatever it wrote to its stream is
        // discarded.
        if (env.header.type_id == 0) continue;
        KIV_ASSERT(env.header.id != 0);
        writer.PutInt(1, env.header.id);
        writer.PutInt(2, env.header.type_id);
        writer.PutInt(3, env.header.options);
        writer.PutStream(stream);
    }
}

// Deletes all children, so pointers to them held elsewhere are invalid afterwards.
void TReportControlContainer::ResetStoredState() {
    m_items.Clear();
    TReportControl::ResetStoredState();
}

// ---------------------------------------------------------------------------------------------
// Loading a whole report

namespace {

// Repeated names within the tree take the next free "<name>_<n>".
void MakeNamesUnique(TReportControl& root) {
    std::vector<TReportControl*> all;
    std::vector<TReportControl*> pending{&root};
    while (!pending.empty()) {
        TReportControl* c = pending.back();
        pending.pop_back();
        all.push_back(c);
        if (auto* container = qobject_cast<TReportControlContainer*>(c))
            for (auto it = container->Items().end(); it != container->Items().begin();) pending.push_back(*--it);
    }
    // Collects every name beforehand, so a new name cannot collide with one further on in the
    // tree. For a, a, a_1 the second a finds a_1 taken and becomes a_2.
    std::set<QString> used;
    for (TReportControl* c : all)
        if (!c->objectName().isEmpty()) used.insert(c->objectName());
    std::set<QString> seen;
    for (TReportControl* c : all) {
        const QString name = c->objectName();
        if (name.isEmpty()) continue;
        if (seen.insert(name).second) continue;
        QString fresh;
        for (int n = 1;; ++n) {
            fresh = name + "_" + QString::number(n);
            if (!used.count(fresh)) break;
        }
        used.insert(fresh);
        seen.insert(fresh);
        Put(TLogLevel::WARN,
            "Report control name \"" + name.toStdString() + "\" repeats; renamed to \"" + fresh.toStdString() + "\"");
        c->setObjectName(fresh);
    }
}

}  // namespace

std::vector<uint8_t> StoreReportControl(TReportControl& control, TReportControlHeader& header) {
    TMemoryTaggedWriter stream;
    TStoreEnv env;
    env.stream = &stream;
    control.Store(env);
    header = env.header;
    return stream.ToByteArray();
}

// Replaces the content of a control with a stored form, or leaves it with its former content and
// throws. The children are rebuilt as new objects in both cases, so pointers to the old ones, such
// as entries in a selection, must be dropped.
void LoadReportControl(TReportControl& control, const TReportControlHeader& header, std::span<const uint8_t> bytes,
                       IReportControlManager* manager, uint32_t access_mask) {
    // What the control holds now, to put back when the stream turns out damaged.
    TReportControlHeader before_header;
    // Taken before anything is reset. If this store itself throws, for instance over a text that
    // cannot be converted, the control has not been touched yet.
    const std::vector<uint8_t> before = StoreReportControl(control, before_header);
    before_header.id = control.ID();
    auto load = [&](const TReportControlHeader& h, std::span<const uint8_t> data) {
        TMemoryTaggedReader reader(data.data(), data.size());
        TCreatingEnv env;
        env.header = h;
        env.stream = &reader;
        env.manager = manager;
        env.access_mask = access_mask;
        control.Load(env);
    };
    try {
        control.ResetStoredState();
        load(header, bytes);
    } catch (const TaggedReaderException& e) {
        control.ResetStoredState();
        load(before_header, before);
        throw EReportFormatError(std::string("Ошибка формата отчета: ") + e.what());
    } catch (...) {
        control.ResetStoredState();
        load(before_header, before);
        throw;
    }
    MakeNamesUnique(control);
}

// ---------------------------------------------------------------------------------------------
// TSelectedList

int TSelectedList::BucketOf(const QObject* item) {
    return static_cast<int>((reinterpret_cast<uintptr_t>(item) / 16) % kBuckets);
}

// The vector keeps the order of selection and the hash answers Contains quickly. Every change has
// to update both, and an item stands in each of them once.
void TSelectedList::Add(QObject* item) {
    KIV_ASSERT(item);
    if (Contains(item)) return;
    ++change_no;
    items_.push_back(item);
    auto& bucket = hash[static_cast<size_t>(BucketOf(item))];
    if (!bucket) bucket = std::make_unique<std::vector<QObject*>>();
    bucket->push_back(item);
}

void TSelectedList::AddOne(QObject* item) {
    // Selecting the sole selected item again changes nothing, so change_no stays as it is.
    if (items_.size() == 1 && items_.front() == item) return;
    Clear();
    Add(item);
}

void TSelectedList::Remove(QObject* item) {
    auto& bucket = hash[static_cast<size_t>(BucketOf(item))];
    if (!bucket) return;
    auto it = std::find(bucket->begin(), bucket->end(), item);
    if (it == bucket->end()) return;
    bucket->erase(it);
    // An item found in its bucket is also in the vector, so the search cannot miss here. The
    // others keep their order.
    items_.erase(std::find(items_.begin(), items_.end(), item));
    ++change_no;
}

void TSelectedList::Clear() {
    if (items_.empty()) return;
    // change_no shows that something changed, not how much: clearing a non-empty list raises it by
    // 2.
    ++change_no;
    // A short list empties just the buckets its items hash to; a longer one sweeps the whole
    // table. The bucket vectors are kept for reuse.
    if (Count() < kSmallClear) {
        for (QObject* item : items_) {
            auto& bucket = hash[static_cast<size_t>(BucketOf(item))];
            KIV_ASSERT(bucket);
            bucket->clear();
        }
    } else {
        for (auto& bucket : hash)
            if (bucket) bucket->clear();
    }
    items_.clear();
    ++change_no;
}

bool TSelectedList::Contains(QObject* item) const {
    const auto& bucket = hash[static_cast<size_t>(BucketOf(item))];
    return bucket && std::find(bucket->begin(), bucket->end(), item) != bucket->end();
}

QObject* TSelectedList::GetItem(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

int TSelectedList::ControlCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(),
                                          [](QObject* o) { return dynamic_cast<TReportControl*>(o) != nullptr; }));
}

// Returns the index it was given when no control follows, which is how a caller notices the end.
// With controls at 0 and 2 of three items, 0 leads to 2 and 2 leads to 2; -1 starts a search from
// the front.
int TSelectedList::NextControl(int index) const {
    for (int i = index + 1; i < Count(); ++i)
        if (dynamic_cast<TReportControl*>(items_[static_cast<size_t>(i)])) return i;
    return index;
}

TReportControl* TSelectedList::FirstControl() const {
    for (QObject* o : items_)
        if (auto* c = dynamic_cast<TReportControl*>(o)) return c;
    return nullptr;
}

// An item of exactly the same class passes without a look at its parent. For a different class,
// ClipboardSameParent must agree on both sides, and if it is set the parents must be the same. An
// empty list gives true.
bool TSelectedList::CheckSameParent(QObject* object) const {
    auto* control = dynamic_cast<TReportControl*>(object);
    if (!control) return false;
    for (QObject* o : items_) {
        auto* other = dynamic_cast<TReportControl*>(o);
        if (!other) return false;
        if (typeid(*other) == typeid(*control)) continue;
        if (other->ClipboardSameParent() != control->ClipboardSameParent()) return false;
        if (control->ClipboardSameParent() && other->Parent() != control->Parent()) return false;
    }
    return true;
}

// Orders by top, then by left: tops and lefts of (10,50), (10,5) and (2,90) come out as (2,90),
// (10,5), (10,50). Every item must be a control. The hash needs no update, as it does not depend
// on order.
void TSelectedList::SortByTopLeft() {
    std::stable_sort(items_.begin(), items_.end(), [](QObject* a, QObject* b) {
        auto* ca = dynamic_cast<TReportControl*>(a);
        auto* cb = dynamic_cast<TReportControl*>(b);
        KIV_ASSERT(ca && cb);
        const TRect2D &ra = ca->BoundsRect(), &rb = cb->BoundsRect();
        if (ra.top != rb.top) return ra.top < rb.top;
        return ra.left < rb.left;
    });
}

// ---------------------------------------------------------------------------------------------
// TFontCache

namespace {

TFontPitch PitchOf(const TFont2D& f) {
    auto* r = dynamic_cast<const TReportFont*>(&f);
    return r ? r->Pitch() : fpDefault;
}
// The fallbacks here and in PitchOf have to equal those of a fresh TReportFont. GetFont copies a
// plain font into one, and with other values the copy would not match on the next lookup, adding
// an entry each time.
uint8_t CharsetOf(const TFont2D& f) {
    auto* r = dynamic_cast<const TReportFont*>(&f);
    return r ? r->Charset() : 1;
}

}  // namespace

// Returns a shared font equal to the given one, adding it on first use. The cache owns it, and the
// pointer stays valid while the list grows, because the list holds pointers to the fonts. A caller
// must not edit the result, as others may be using it.
TReportFont* TFontCache::GetFont(const TFont2D* font) {
    if (!font) return nullptr;
    // clNone is looked up and stored as 0, so an uncolored font and a black one share an entry.
    const TColor wanted = font->Color() == clNone ? 0 : font->Color();
    for (const auto& f : fonts_) {
        if (f->Charset() == CharsetOf(*font) && f->Color() == wanted && f->Height() == font->Height() &&
            f->Name() == font->Name() && f->Pitch() == PitchOf(*font) && f->Size() == font->Size() &&
            f->Style() == font->Style())
            return f.get();
    }
    auto copy = std::make_unique<TReportFont>();
    copy->SetPixelsPerInch(font->PixelsPerInch());
    copy->Assign(*font);
    copy->SetColor(wanted);
    fonts_.push_back(std::move(copy));
    return fonts_.back().get();
}

// Gives the black version of a font from the same cache. The temporary copy may go out of scope
// because GetFont stores a copy of its own; a font already at color 0 needs no temporary.
TReportFont* TFontCache::GetBWFont(const TFont2D* font) {
    if (!font) return nullptr;
    if (font->Color() == 0) return GetFont(font);
    TReportFont black;
    black.SetPixelsPerInch(font->PixelsPerInch());
    black.Assign(*font);
    black.SetColor(0);
    return GetFont(&black);
}

}  // namespace kiv

// Compiled here: the report contracts this header needs clash with names the other units moc
// compiles together declare.
#include "moc_ReportControls.cpp"
