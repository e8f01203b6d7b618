/*
 * Completes words and shows call parameters in code editors. The command handler of an attached
 * editor leads to ExecuteCompletion or ShowCallParams, and both start by splitting the token
 * before the caret into an object path and a partial word. The path decides which sources fill the
 * popup, which takes their fields as an IReflectionConsumer; the list is then sorted, shown in a
 * nested event loop, and the chosen line is written into the editor as one undo step. The popup is
 * a child of the editor only during a completion, so an editor destroyed in that time takes the
 * popup with it.
 */
#include "rtl/SynEdit/SynAutoComplete.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFontInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "platform/codeedit/SqlHighlighter.h"
#include "rtl/SynEdit/SynAutoCompleteHelpers.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/script/ClientSideJSReflectors.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr char kUnit[] = "client/rtl/SynEdit/SynAutoComplete";

// The caller passes its own __LINE__, so that the report names the check that failed and not this
// helper.
[[noreturn]] void RaiseAssertion(int line) { detail::AssertionFailed("Assertion failure", kUnit, line); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Exclusive edges, unlike QRect::bottom() and QRect::right(), which lie one pixel further in: for
// y 10 and height 5 this gives 15 where bottom() gives 14. The sums and comparisons in PopupEd and
// Popup count on the exclusive form.
int Bottom(const QRect& r) { return r.y() + r.height(); }
int Right(const QRect& r) { return r.x() + r.width(); }

// The pixel height of a font, as the positive counterpart of the class library's font height.
int FontPixelHeight(const QFont& font) { return QFontInfo(font).pixelSize(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGenericAutoCompletePopup

TGenericAutoCompletePopup::TGenericAutoCompletePopup(QWidget* AOwner) : TCustomPopupGrid(AOwner) {
    SetBorderStyle(TBorderStyle::bsSingle);  // a single line of width 1
    SetDefaultRowHeight(kDefaultRowHeight);
    SetRowCount(0);
}

// Only the list grows here. The grid learns its number of rows in SetPopupType, so that call has
// to follow once the lines are added.
void TGenericAutoCompletePopup::AddLine(int Type, const QString& Str, const QString& Desc) {
    FKeystrokesList.push_back({Type, Str, Desc});
}

// The key handler goes together with the lines, so Prepare has to be called again before typed
// keys can search. The grid keeps its old row count until the next SetPopupType.
void TGenericAutoCompletePopup::Clear() {
    FKeystrokesList.clear();
    FOnKeyDown = nullptr;
}

// Grid rows count only the lines of the current type, so a row is not an index into the list. With
// line types 0, 1, 0 and the current type 0, row 1 is index 2. The row counter moves on only for a
// line of the right type, because && skips the second half for the others. A row out of range
// gives -1.
int TGenericAutoCompletePopup::LineOfRow(int Row) const {
    if (Row < 0) return -1;
    int row = 0;
    for (size_t i = 0; i < FKeystrokesList.size(); ++i)
        if (FKeystrokesList[i].KeystrokeType == FPopupType && row++ == Row) return static_cast<int>(i);
    return -1;
}

// Chooses which lines the grid shows. The search word is emptied here, so a word to search for
// must be set afterwards, as PositionAtCompletion does. With no line of the type the grid has no
// rows, and the current cell is left alone since there is none to move to.
void TGenericAutoCompletePopup::SetPopupType(int Type) {
    searchWord_.clear();
    FPopupType = Type;
    const auto count = std::count_if(FKeystrokesList.begin(), FKeystrokesList.end(),
                                     [Type](const TKeystrokesLine& l) { return l.KeystrokeType == Type; });
    SetRowCount(static_cast<int32_t>(count));
    if (count > 0) MoveCurrent(0, 0, true, true);
}

// The text shown for a row, which is not always the text inserted: a method line shows "abs(x:
// Number): Number" while its KeystrokeStr is "abs()". A line without a description shows its
// KeystrokeStr.
QString TGenericAutoCompletePopup::GetCompletion(int Row) const {
    const int i = LineOfRow(Row);
    if (i < 0) return {};
    const TKeystrokesLine& line = FKeystrokesList[static_cast<size_t>(i)];
    return line.KeystrokeDesc.isEmpty() ? line.KeystrokeStr : line.KeystrokeDesc;
}

// A row that does not exist gives an empty line; ExecuteCompletion takes an empty KeystrokeStr to
// mean that nothing was chosen.
TKeystrokesLine TGenericAutoCompletePopup::GetPopupResByIdx(int PopupIndex) const {
    const int i = LineOfRow(PopupIndex);
    return i < 0 ? TKeystrokesLine{} : FKeystrokesList[static_cast<size_t>(i)];
}

// Keeps the incremental search word. A virtual key code for a letter carries no case, so Shift
// alone decides it. A character that finds no match stays in the word until Backspace removes it.
// Other keys below 32 leave the word as it is, and the search just runs again.
void TGenericAutoCompletePopup::PopupKeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    if (Key == platform::VK_BACK) {
        if (!searchWord_.isEmpty()) searchWord_.chop(1);
    } else if (Key >= 32) {
        const QChar c(Key);
        searchWord_.append((Shift & platform::ssShift) ? c.toUpper() : c.toLower());
    }
    FindIncrementWord(true);
}

// Selects the first row of the current type that starts with the search word. The exact case is
// tried over the whole list before case is ignored: for "ma" a later "map" wins over an earlier
// "Map". The second round passes false, so the recursion ends there. Without a match the selection
// stays where it was.
bool TGenericAutoCompletePopup::FindIncrementWord(bool CaseSensitive) {
    if (searchWord_.isEmpty()) {
        SetItemIndexPopup(0);
        return true;
    }
    const QString word = CaseSensitive ? searchWord_ : searchWord_.toUpper();
    int row = 0;
    for (const TKeystrokesLine& line : FKeystrokesList) {
        if (line.KeystrokeType != FPopupType) continue;
        const QString text = CaseSensitive ? line.KeystrokeStr : line.KeystrokeStr.toUpper();
        if (text.startsWith(word)) {
            SetItemIndexPopup(row);
            return true;
        }
        ++row;
    }
    return CaseSensitive ? FindIncrementWord(false) : false;
}

// Sorts by the inserted text and drops duplicates of it; neither the description nor the type is
// compared. The sort is stable, so of equal texts the line added first survives, which makes the
// order of the word sources in ExecuteCompletion matter. The comparison goes by character code,
// which puts "Zeta" before "alpha".
void TGenericAutoCompletePopup::Sort() {
    if (FKeystrokesList.size() < 2) return;
    // One pass after the sort: the same lines survive as deleting them one at a time would leave.
    std::stable_sort(
        FKeystrokesList.begin(), FKeystrokesList.end(),
        [](const TKeystrokesLine& a, const TKeystrokesLine& b) { return a.KeystrokeStr < b.KeystrokeStr; });
    FKeystrokesList.erase(std::unique(FKeystrokesList.begin(), FKeystrokesList.end(),
                                      [](const TKeystrokesLine& a, const TKeystrokesLine& b) {
                                          return a.KeystrokeStr == b.KeystrokeStr;
                                      }),
                          FKeystrokesList.end());
}

// At most six rows high; 20 rows of 16 pixels give 96, and the rest has to be scrolled to.
int TGenericAutoCompletePopup::GetPopupHeigth() const { return DefaultRowHeight() * std::min(RowCount(), 6); }

// Navigation keys go to the grid and the others to the search handler. Key is passed by reference
// and 0 means that it has been dealt with already, so such a key reaches neither.
void TGenericAutoCompletePopup::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    switch (Key) {
        case platform::VK_TAB:
        case platform::VK_RETURN:
        case platform::VK_ESCAPE:
        case platform::VK_PRIOR:
        case platform::VK_NEXT:
        case platform::VK_END:
        case platform::VK_HOME:
        case platform::VK_LEFT:
        case platform::VK_UP:
        case platform::VK_RIGHT:
        case platform::VK_DOWN: TCustomPopupGrid::KeyDown(Key, Shift); return;
        default: break;
    }
    // The search keys never reach the grid's own navigation, which would move on by them.
    if (FOnKeyDown && Key) FOnKeyDown(Key, Shift);
}

void TGenericAutoCompletePopup::DrawCell(int32_t, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    QPainter& p = *Canvas();
    const bool selected = AState & gdSelected;
    const QPalette& pal = palette();
    p.fillRect(ARect, selected ? pal.color(QPalette::Highlight) : Color());
    p.save();
    // A long description is cut at the edge of its cell. In the completion popup, viewportEvent
    // shows it whole as a tooltip.
    p.setClipRect(ARect);
    p.setFont(font());
    p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    const QPoint at = ARect.topLeft() + QPoint(2, 2);
    p.drawText(QRect(at, ARect.bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, GetCompletion(ARow));
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// TAutoCompletePopup

TAutoCompletePopup::TAutoCompletePopup(TSynAutoComplete* AOwner)
    : TGenericAutoCompletePopup(nullptr), FOwner(AOwner), FIdleTimer(new QTimer(this)) {
    // The idle time is measured on the idle clock; the timer only looks at it now and then.
    FIdleTimer->setInterval(100);
    connect(FIdleTimer, &QTimer::timeout, this, &TAutoCompletePopup::IdleTick);
}

TAutoCompletePopup::~TAutoCompletePopup() = default;

HRESULT TAutoCompletePopup::QueryInterface(const GUID& iid, void** out) noexcept {
    // IUnknown is answered with the same pointer as IReflectionConsumer, since that is the one
    // interface offered here. No reference is counted: the popup dies with its parent editor or
    // with its owner, so a holder must not keep the pointer beyond that.
    if (iid == IReflectionConsumer::IID || iid == IUnknown::IID) {
        *out = static_cast<IReflectionConsumer*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Puts the search handler in place. It is needed after every Clear, which removes the handler
// along with the lines.
void TAutoCompletePopup::Prepare() {
    SetKeyDownHandler([this](platform::TVirtualKey& Key, platform::TShiftState Shift) { PopupKeyDown(Key, Shift); });
}

// Compares without regard to case, but only Name is converted here: FToComplete must be in upper
// case already, as ExecuteCompletion sets it. With "AB" set, "abs" is accepted and "acos" is not.
// An empty word lets every name through.
bool TAutoCompletePopup::Accepts(const std::string& Name) const {
    return FToComplete.isEmpty() || Q(Name).toUpper().startsWith(FToComplete);
}

void TAutoCompletePopup::AddKeyword(const std::string& Keyword) {
    if (Accepts(Keyword)) AddCompletion(0, Q(Keyword), {});
}

void TAutoCompletePopup::AddPropertyLine(const std::string& Name, const std::string& TypeName) {
    if (Accepts(Name)) AddCompletion(0, Q(Name), Q(Name + ": " + TypeName));
}

// The "()" at the end of the inserted text is what InsertCompletion recognises a method by, and it
// reads from the description whether there are arguments. "freeze" with "obj: Object" and "Object"
// becomes "freeze()" with the description "freeze(obj: Object): Object". An empty result type
// leaves out the colon as well.
void TAutoCompletePopup::AddMethodLine(const std::string& Name, const std::string& Arguments,
                                       const std::string& ResultType) {
    if (!Accepts(Name)) return;
    std::string desc = Name + "(" + Arguments + ")";
    if (!ResultType.empty()) desc += ": " + ResultType;
    AddCompletion(0, Q(Name + "()"), Q(desc));
}

namespace {
std::string ProviderName(IReflectionProvider* provider) {
    std::string name;
    provider->GetName(name);
    return name;
}
}  // namespace

void TAutoCompletePopup::AddProperty(const std::string& Name, const std::string& TypeName) {
    AddPropertyLine(Name, TypeName);
}

void TAutoCompletePopup::AddProperty(const std::string& Name, IReflectionProvider* Provider) {
    if (!Provider) RaiseAssertion(__LINE__);
    AddPropertyLine(Name, ProviderName(Provider));
}

// The object's own reflection names the type where it offers one; otherwise the Qt class name has
// to do. A null object is a mistake of the caller and raises an assertion, as a null provider does
// in the overloads beside it.
void TAutoCompletePopup::AddProperty(const std::string& Name, QObject* Obj) {
    if (!Obj) RaiseAssertion(__LINE__);
    if (ComPtr<IReflectionProvider> provider = QueryObject<IReflectionProvider>(Obj))
        AddPropertyLine(Name, ProviderName(provider.Get()));
    else
        AddPropertyLine(Name, Obj->metaObject()->className());
}

void TAutoCompletePopup::AddMethod(const std::string& Name, const std::string& Arguments,
                                   const std::string& ResultType) {
    AddMethodLine(Name, Arguments, ResultType);
}

void TAutoCompletePopup::AddMethod(const std::string& Name, const std::string& Arguments,
                                   IReflectionProvider* Provider) {
    if (!Provider) RaiseAssertion(__LINE__);
    AddMethodLine(Name, Arguments, ProviderName(Provider));
}

// lastIndex is inclusive: 2 reads three fields, and -1 reads none. Fields of a kind other than
// property or method are passed over.
void TAutoCompletePopup::AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) {
    for (int32_t i = 0; i <= lastIndex; ++i) {
        const TFieldInfo& f = Fields[i];
        if (f.Kind == fkPropertyField)
            AddPropertyLine(f.Name, f.FieldType);
        else if (f.Kind == fkMethodField)
            AddMethodLine(f.Name, f.Arguments, f.FieldType);
    }
}

TScriptType TAutoCompletePopup::GetScriptType() { return FOwner->ScriptType(); }

// Makes the partial word in the editor the start of the search word, so that keys typed into the
// popup go on from it. It must follow SetPopupType, which empties the search word. Without a match
// the popup switches to type 255, while the word sources here add their lines with 0.
void TAutoCompletePopup::PositionAtCompletion(const QString& WordToComplete) {
    searchWord_ = WordToComplete;
    if (!FindIncrementWord(true))
        SetPopupType(255);
    else if (ItemIndex >= 0)
        Model().MakeCurrentVisible();
}

// ItemIndex is -1 after Escape, and the empty line returned for it stands for no choice.
TKeystrokesLine TAutoCompletePopup::GetCompletion() const {
    return ItemIndex < 0 ? TKeystrokesLine{} : GetPopupResByIdx(ItemIndex);
}

// Up to 12 rows are shown in full; a longer list gets only 8 and scrolls. With rows of 20 pixels
// and grid lines of 1, 12 rows take 252 pixels and 13 rows take 168.
int TAutoCompletePopup::CalculateHeight() const {
    const int rows = RowCount() <= 12 ? RowCount() : 8;
    return rows * (DefaultRowHeight() + ((Options() & goHorzLine) ? GridLineWidth() : 0));
}

// Fixes the areas the popup is placed in, in place of those of the screen. An invalid rectangle
// brings the screen's own area back in MonitorBounds and WorkArea.
void TAutoCompletePopup::SetMonitorAreas(const QRect& Bounds, const QRect& WorkArea) {
    FMonitorBounds = Bounds;
    FWorkArea = WorkArea;
    SetWorkArea(WorkArea);
}

QRect TAutoCompletePopup::MonitorBounds() const {
    if (FMonitorBounds.isValid()) return FMonitorBounds;
    // The parent's screen counts, which is why PopupEd makes the editor the parent before it asks
    // for the bounds. Without a parent the primary screen stands in.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
    return screen->geometry();
}

QRect TAutoCompletePopup::WorkArea() const {
    if (FWorkArea.isValid()) return FWorkArea;
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
    return screen->availableGeometry();
}

void TAutoCompletePopup::PopupEd(TCustomSynEdit* Editor) {
    // Changing the parent without passing flags would reset the window flags and turn the popup
    // into a plain child widget, so its current flags are handed on.
    setParent(Editor, windowFlags());
    const QPoint caret = Editor->CaretPixels();
    const int fontHeight = FontPixelHeight(Editor->font());
    QWidget* view = Editor->viewport();
    // Corners in the editor's client coordinates, the bottom one exclusive.
    auto screenRect = [view](int left, int top, int right, int bottom) {
        const QPoint a = view->mapToGlobal(QPoint(left, top));
        const QPoint b = view->mapToGlobal(QPoint(right, bottom));
        return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
    };
    // Reaches from the top of the view to 5 pixels below the caret's line, and the height h of the
    // list is counted from its bottom edge. A caret at y 200 with a font of 16 pixels puts that
    // edge at 221. The width of 300 is provisional, since Popup sets its own.
    QRect r = screenRect(caret.x(), 0, caret.x() + 300, caret.y() + fontHeight + 5);
    const int h = CalculateHeight();
    const int monitorBottom = Bottom(MonitorBounds());
    // If the rectangle alone passes the monitor's bottom, its edge moves up so that the list ends
    // 10 pixels above that bottom. If only the list passes it, the list goes above the caret: with
    // the caret at 900 and h 160 the edge lies at 735 and the list ends at 895, 5 pixels over the
    // line.
    if (Bottom(r) > monitorBottom)
        r.setHeight(monitorBottom - h - 10 - r.y());
    else if (Bottom(r) + h > monitorBottom)
        r = screenRect(caret.x(), 0, caret.x() + 300, caret.y() - 5 - h);
    Popup(r);
}

// Takes its width from the widest text of the list plus the scroll bar and 10 pixels, but at most
// half the work area. A widest text of 250 and a scroll bar of 16 give 276. Lines of every type
// are measured, whichever type is shown.
void TAutoCompletePopup::Popup(const QRect& R) {
    const QFontMetrics metrics(font());
    int width = 0;
    for (const TKeystrokesLine& line : FKeystrokesList)
        width = std::max(
            {width, metrics.horizontalAdvance(line.KeystrokeStr), metrics.horizontalAdvance(line.KeystrokeDesc)});
    const QRect area = WorkArea();
    width = std::min(width + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10, area.width() / 2);
    QRect r = R;
    // A popup that would pass the right edge is pushed left until it ends there: with the edge at
    // 1920, x at 1800 and a width of 276, it starts at 1644. The left edge is checked last, so it
    // takes precedence.
    if (Right(area) < r.x() || Right(area) < r.x() + width)
        r = QRect(Right(area) - width, r.y(), width, r.height());
    else
        r.setWidth(width);
    if (r.y() < area.y()) r.moveTop(area.y());
    if (r.x() < area.x()) r.moveLeft(area.x());
    SetDefaultRowHeight(FontPixelHeight(font()) + 5);
    StartIdle();
    TGenericAutoCompletePopup::Popup(r);
}

void TAutoCompletePopup::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    // Key is set to 0 below when the wrap has dealt with it, and the call to the base class may
    // change it too, so the key that was really pressed is remembered for the idle and Escape
    // checks at the end.
    const platform::TVirtualKey pressed = Key;
    // A list that the visible rows hold whole has nowhere to wrap to.
    const bool fills = GetCompletionsCount() > VisibleRowCount();
    if (fills && Key == platform::VK_DOWN && Row() == RowCount() - 1) {
        MoveCurrent(0, 0, true, true);
        Key = 0;
    } else if (fills && Key == platform::VK_UP && Row() == 0) {
        MoveCurrent(0, RowCount() - 1, true, true);
        Key = 0;
    } else {
        // Escape chooses nothing, whatever the search selected.
        if (Key == platform::VK_ESCAPE) ItemIndex = -1;
        TGenericAutoCompletePopup::KeyDown(Key, Shift);
    }
    StopIdle();
    // Set again after the grid has had the key, so that -1 holds whatever that call did to the
    // selection. ExecuteCompletion then finds no choice and inserts nothing.
    if (pressed == platform::VK_ESCAPE) ItemIndex = -1;
    if (pressed != platform::VK_RETURN) StartIdle();
}

// Milliseconds cut down to 32 bits, which start again from 0 after about 49.7 days. Only
// differences between two readings mean anything. A clock set in FIdleClock replaces the steady
// clock, and must count in the same unit.
uint32_t TAutoCompletePopup::Now() const {
    if (FIdleClock) return FIdleClock();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TAutoCompletePopup::StartIdle() {
    FIdleEnabled = true;
    FIdleStarted = Now();
    FIdleTimer->start();
}

void TAutoCompletePopup::IdleTick() {
    // The unsigned subtraction stays right when the clock starts over between the readings: a
    // start at 4294967290 and a reading of 10 give 16.
    if (FIdleEnabled && Now() - FIdleStarted >= kIdleMs) OnIdleTimer();
}

// After a pause the next typed character starts a new search word instead of extending the old
// one. The selection is not touched. The timer rests until StartIdle starts it again on a key, on
// the wheel or when the popup is shown.
void TAutoCompletePopup::OnIdleTimer() {
    searchWord_.clear();
    StopIdle();
    FIdleTimer->stop();
}

// Tooltip events are answered here in full, also when there is nothing to show, so the base class
// never sees them. The owner decides whether the row under the mouse needs one.
bool TAutoCompletePopup::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return TGenericAutoCompletePopup::viewportEvent(event);
    QString text;
    QPoint at;
    if (FOwner->CompletionsPopupShowHint(static_cast<QHelpEvent*>(event)->pos(), text, at))
        QToolTip::showText(at, text, viewport());
    else
        QToolTip::hideText();
    return true;
}

void TAutoCompletePopup::wheelEvent(QWheelEvent* event) {
    // Scrolling counts as activity, so the idle time starts again and the search word is kept for
    // longer.
    StartIdle();
    TGenericAutoCompletePopup::wheelEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TKeystrokesPopup

void TKeystrokesPopup::FillKeystrokesList() {
    SetKeyDownHandler([this](platform::TVirtualKey& Key, platform::TShiftState Shift) { PopupKeyDown(Key, Shift); });
    static const char* const kType0[] = {
        "Array",    "Boolean", "break",    "case",     "catch",     "class",  "const",  "continue",   "Date",
        "debugger", "default", "delete",   "do",       "else",      "enum",   "export", "extends",    "false",
        "finally",  "for",     "function", "Function", "if",        "import", "in",     "instanceof", "Math",
        "new",      "null",    "Number",   "Object",   "return",    "String", "super",  "switch",     "this",
        "throw",    "true",    "try",      "typeof",   "undefined", "var",    "void",   "while",      "with"};
    for (const char* w : kType0) AddKeystrokesLine(0, QString::fromLatin1(w));
    // The first argument is the type of the line, so these names form a list apart from the words
    // of type 0, and those of type 2 form another. SetPopupType shows one of the lists at a time.
    for (const char* w : {"astTypeProp1", "catTypeProp2", "cstTypeProp3", "dstTypeProp4"})
        AddKeystrokesLine(1, QString::fromLatin1(w));
    for (const char* w : {"ScndTypeProp1", "ScndTypeProp2"}) AddKeystrokesLine(2, QString::fromLatin1(w));
}

// ---------------------------------------------------------------------------------------------
// TSynAutoComplete: tables

const std::vector<std::string>& TSynAutoComplete::GlobalWords() {
    static const std::vector<std::string> words = {
        "Array",     "Boolean", "break",  "case",  "catch",      "class",  "const",   "continue", "Date",    "debugger",
        "default",   "delete",  "do",     "else",  "enum",       "export", "extends", "false",    "finally", "for",
        "function",  "if",      "import", "in",    "instanceof", "JSON",   "Math",    "new",      "null",    "Number",
        "Object",    "return",  "String", "super", "switch",     "this",   "throw",   "true",     "try",     "typeof",
        "undefined", "var",     "void",   "while", "Infinity",   "NaN"};
    return words;
}

// Narrower than GlobalWords: built-in objects such as Array and Math are not in it, and neither
// are "this", "super" and "debugger". The two lists cannot stand in for each other, and a new
// keyword may belong in both.
const std::vector<std::string>& TSynAutoComplete::ReservedWords() {
    static const std::vector<std::string> words = {
        "break",  "case",   "catch",      "class",   "const", "continue", "default", "delete",   "do",
        "else",   "enum",   "export",     "extends", "false", "finally",  "for",     "function", "if",
        "import", "in",     "instanceof", "new",     "null",  "return",   "switch",  "throw",    "true",
        "try",    "typeof", "undefined",  "var",     "void",  "while"};
    return words;
}

const std::vector<std::string>& TSynAutoComplete::QueryWords() {
    static const std::vector<std::string> words = {"SELECT", "INTO",       "FROM", "WHERE",   "ORDER BY", "GROUP BY",
                                                   "HAVING", "START WITH", "JOIN", "BETWEEN", "UNION",    "UNION ALL"};
    return words;
}

namespace {

struct TGlobalFunction {
    const char* name;
    const char* arguments;
    const char* result;
};
// Number and String are in GlobalWords too. As functions they are inserted as "Number()" and
// "String()", texts that differ from the plain words, so Sort keeps both forms.
constexpr TGlobalFunction kGlobalFunctions[] = {
    {"eval", "expr: String", "Object"},  {"isFinite", "num: Number", "Boolean"},  {"isNaN", "obj: Object", "Boolean"},
    {"Number", "obj: Object", "Number"}, {"parseFloat", "str: String", "Number"}, {"parseInt", "str: String", "Number"},
    {"String", "obj: Object", "String"},
};

// A built-in member known without any reflection. For a property the arguments are ignored. For a
// method an empty type means that no result is shown, as with defineProperty.
struct TFixedMember {
    bool method;
    const char* name;
    const char* arguments;
    const char* type;
};

constexpr TFixedMember kMathMembers[] = {
    {true, "abs", "x: Number", "Number"},
    {true, "acos", "x: Number", "Number"},
    {true, "asin", "x: Number", "Number"},
    {true, "atan", "x: Number", "Number"},
    {true, "atan2", "y, x: Number", "Number"},
    {true, "ceil", "x: Number", "Number"},
    {true, "cos", "x: Number", "Number"},
    {false, "E", "", "Number"},
    {true, "exp", "x: Number", "Number"},
    {true, "floor", "x: Number", "Number"},
    {false, "LN2", "", "Number"},
    {false, "LN10", "", "Number"},
    {true, "log", "x: Number", "Number"},
    {false, "LOG2E", "", "Number"},
    {false, "LOG10E", "", "Number"},
    {true, "max", "x, y: Number", "Number"},
    {true, "min", "x, y: Number", "Number"},
    {false, "PI", "", "Number"},
    {true, "pow", "base, power: Number", "Number"},
    {true, "random", "", "Number"},
    {true, "round", "x: Number", "Number"},
    {true, "sin", "x: Number", "Number"},
    {true, "sqrt", "x: Number", "Number"},
    {false, "SQRT1_2", "", "Number"},
    {false, "SQRT2", "", "Number"},
    {true, "tan", "x: Number", "Number"},
};

constexpr TFixedMember kNumberMembers[] = {
    {false, "MAX_VALUE", "", "Number"},
    {false, "MIN_VALUE", "", "Number"},
    {false, "NaN", "", "Number"},
    {false, "NEGATIVE_INFINITY", "", "Number"},
    {false, "POSITIVE_INFINITY", "", "Number"},
    {true, "toExponential", "[fractionDigits: Number]", "String"},
    {true, "toFixed", "[fractionDigits: Number]", "String"},
    {true, "toPrecision", "[precision: Number]", "String"},
    {true, "toSource", "", "String"},
    {true, "toString", "[radix: Number]", "String"},
};

constexpr TFixedMember kJsonMembers[] = {
    {true, "parse", "text[, reviver]", "Object"},
    {true, "stringify", "value[, replacer[, space]]", "String"},
};

constexpr TFixedMember kObjectMembers[] = {
    {true, "create", "proto: Object[, propertiesObject: {}]", "Object"},
    {true, "defineProperties", "obj: Object, props: {}", ""},
    {true, "defineProperty", "obj: Object, prop: String, descriptor: {}", ""},
    {true, "freeze", "obj: Object", "Object"},
    {true, "keys", "obj: Object", "[String]"},
};

// Speaks only to the consumer interface, so one table serves the popup, which filters by the
// partial word, as well as the consumer through which GetCallParams looks for arguments. The
// array's length is taken from its type.
template <size_t N>
void Announce(const TFixedMember (&members)[N], IReflectionConsumer* consumer) {
    for (const TFixedMember& m : members) {
        if (m.method)
            consumer->AddMethod(m.name, m.arguments, std::string(m.type));
        else
            consumer->AddProperty(m.name, std::string(m.type));
    }
}

// What the log may say of a script: its length and the start of its digest, never its text (a
// script may hold passwords).
std::string Masked(const QString& text) {
    // The length counts UTF-16 units while the digest covers the UTF-8 bytes, so two Cyrillic
    // letters are logged as length=2 though four bytes were hashed. The 16 hexadecimal digits kept
    // are the first 8 bytes of the digest.
    const QByteArray bytes = text.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
    return "length=" + std::to_string(text.size()) + " sha256=" + digest.toStdString();
}

std::vector<std::string> EditorLines(TCustomSynEdit* editor) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(editor->LineCount()));
    for (int i = 1; i <= editor->LineCount(); ++i) lines.push_back(editor->LineText(i).toStdString());
    return lines;
}

constexpr char kChangedLog[] = "[автодолнение]: В ходе получения списка для автодолнения был изменен скрипт!: ";
constexpr char kChangedError[] =
    "В ходе формирования списка автодополнения был испорчен исходный код. Пожалуйста, сохраните лог файл и "
    "отправьте его разработчикам";
constexpr char kInvalidLog[] = "[автодолнение]: В ходе вставки из автодополнения скрипт стал невалидным!: ";
constexpr char kInvalidError[] =
    "В ходе вставки из автодополнения был испорчен исходный код. Пожалуйста, сохраните лог файл и отправьте его "
    "разработчикам";

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSynAutoComplete

TSynAutoComplete::TSynAutoComplete(QObject* AOwner, TCaseShift CaseShift)
    : TImplements(AOwner), f_CaseShift(CaseShift) {
    CompletionsPopup();
}

TSynAutoComplete::~TSynAutoComplete() {
    // The command handlers capture this object and must leave every living editor before it goes.
    // Where alive is null the editor has been destroyed already, and its plain pointer must not be
    // followed. Popup and hint may be gone as well; deleting null does nothing.
    for (TAttachedEditor& e : fEditors) {
        QObject::disconnect(e.destroyed);
        if (e.alive) e.editor->RemoveCommandHandler(e.handlerKey);
    }
    delete FCompletionsPopup.data();
    delete FHintWnd.data();
}

TAutoCompletePopup* TSynAutoComplete::CompletionsPopup() {
    // The popup lives inside the editor it serves while it is open; an editor destroyed with it
    // takes it along, and the next completion makes a new one.
    if (!FCompletionsPopup) {
        FCompletionsPopup = new TAutoCompletePopup(this);
        FCompletionsPopup->Prepare();
    }
    return FCompletionsPopup.data();
}

void TSynAutoComplete::SetKernel(IKivoraKernel* Kernel) { FKernel = ComPtr<IKivoraKernel>(Kernel); }

void TSynAutoComplete::SetRootObject(IReflectionProvider* ARoot) { FGlobalObject = ComPtr<IReflectionProvider>(ARoot); }

bool TSynAutoComplete::HasEditor(TCustomSynEdit* Editor) const {
    return std::any_of(fEditors.begin(), fEditors.end(),
                       [Editor](const TAttachedEditor& e) { return e.editor == Editor; });
}

// Adding an editor twice is harmless: the second call returns true without a second handler or
// entry. Only a null editor is refused.
bool TSynAutoComplete::AddEditor(TCustomSynEdit* Editor) {
    if (!Editor) return false;
    if (HasEditor(Editor)) return true;
    TAttachedEditor entry;
    entry.editor = Editor;
    entry.alive = Editor;
    // When this signal arrives the editor is already in its QObject destructor, so the captured
    // pointer serves only to find the entry and must not be followed. There is no handler to
    // remove, because it went with the editor.
    entry.destroyed = QObject::connect(Editor, &QObject::destroyed, this, [this, Editor] {
        fEditors.erase(std::remove_if(fEditors.begin(), fEditors.end(),
                                      [Editor](const TAttachedEditor& e) { return e.editor == Editor || !e.alive; }),
                       fEditors.end());
    });
    entry.handlerKey = Editor->AddCommandHandler([this](TCustomSynEdit* editor, int& command, QChar&, void*,
                                                        bool& handled) { EditorCommand(editor, command, handled); });
    fEditors.push_back(std::move(entry));
    return true;
}

void TSynAutoComplete::RemoveEditor(TCustomSynEdit* Editor) {
    auto it = std::find_if(fEditors.begin(), fEditors.end(),
                           [Editor](const TAttachedEditor& e) { return e.editor == Editor; });
    if (it == fEditors.end()) return;
    QObject::disconnect(it->destroyed);
    if (it->alive) it->editor->RemoveCommandHandler(it->handlerKey);
    fEditors.erase(it);
}

void TSynAutoComplete::EditorCommand(TCustomSynEdit* Editor, int& Command, bool& Handled) {
    if (Handled) return;
    // Every command closes a call-parameter hint that is shown.
    delete FHintWnd.data();
    FHintWnd = new TSynHintWindow(nullptr);
    FHintWnd->hide();
    // Other commands go on with Handled still false, so the editor carries them out as usual.
    if (Command != ecAutoCompletion && Command != ecCallParams) return;
    // Set before the work starts, so that the editor does not handle the command itself even when
    // the completion fails with an exception.
    Handled = true;
    // The command came from a key: nobody above could take an error, the application shows it.
    try {
        if (Command == ecAutoCompletion)
            Execute(Editor);
        else
            ShowCallParams(Editor);
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

void TSynAutoComplete::Execute(TCustomSynEdit* Editor) { ExecuteCompletion(Editor); }

// Runs a whole completion and returns only after the popup has closed. While it is open a nested
// event loop runs, in which other code may change the text or destroy the editor. That is why the
// text is remembered first and compared afterwards, and why nothing is inserted before both checks
// have passed.
void TSynAutoComplete::ExecuteCompletion(TCustomSynEdit* Editor) {
    const QString rememberedText = Editor->Text();
    const TBufferCoord caret = Editor->CaretXY();

    TCompletionContext context;
    if (FScriptType == stJavaScript) {
        context = GetJSCompletionToken(Editor, false);
        // The JavaScript path comes without its last dot. Adding one turns "Math" into "Math.",
        // the form LoadObjectFields compares with, and turns an empty path into ".", which below
        // means that no object was named.
        context.ObjectPath += ".";
    } else {
        context = GetSQLCompletionToken(Editor);
        // ParseToken has left the dot on a path already, so only the empty path needs to be turned
        // into ".".
        if (context.ObjectPath.empty()) context.ObjectPath = ".";
    }

    TAutoCompletePopup* popup = CompletionsPopup();
    // The popup is about to become a child of the editor and is deleted with it. The guarded
    // pointer turns null then, while the plain one would dangle.
    const QPointer<TAutoCompletePopup> guard(popup);
    // Has to be set before the sources run, because the popup drops names that do not fit as they
    // are added and does not filter them again later.
    popup->SetToComplete(Q(context.ToComplete).toUpper());
    popup->setParent(Editor, popup->windowFlags());
    popup->Clear();
    popup->Prepare();

    if (context.ObjectPath != ".") {
        LoadObjectFields(StripFunctionArguments(context.ObjectPath), popup);
    } else {
        switch (FScriptType) {
            case stJavaScript: LoadGlobalAutoCompleteWords(popup); break;
            case stSqlAnsi: LoadSQLAutoCompleteWords(popup); break;
            case stSqlKivQuery: LoadSQLKivQueryAutoCompleteWords(popup); break;
            default: break;
        }
        if (FGlobalObject) FGlobalObject->GetFields(popup);
        if (f_OnUserKeyword) f_OnUserKeyword(context.Token, popup);
        // Comes last on purpose: when a field of the global object also occurs in the script text,
        // Sort keeps the line added first, which is the one that has a description.
        LoadScriptWords(Editor, context.Token, popup);
    }

    // The order of these three calls matters. SetPopupType counts the rows, so the duplicates must
    // be gone by then, and it empties the search word that PositionAtCompletion fills.
    popup->Sort();
    popup->SetPopupType(0);
    popup->PositionAtCompletion(Q(context.ToComplete));

    // A single candidate is taken at once without opening the popup if the caret is at the end of
    // the line. Columns count from 1: in a line of 5 characters columns 5 and 6 qualify, while
    // column 4 opens the popup.
    if (popup->GetCompletionsCount() == 1 && caret.Char >= Editor->LineText(caret.Line).size()) {
        popup->SetItemIndexPopup(0);
    } else {
        QEventLoop loop;
        QObject::connect(popup, &TCustomPopupGrid::ClosedUp, &loop, &QEventLoop::quit);
        // An editor that is destroyed takes the popup with it, and the loop must end then too,
        // without waiting for the popup to report that it closed.
        QObject::connect(Editor, &QObject::destroyed, &loop, &QEventLoop::quit);
        popup->PopupEd(Editor);
        // A popup that did not open, or closed again at once, has nothing left to end the loop,
        // and a quit sent before exec has no effect. The loop is therefore entered only while the
        // popup is active.
        if (popup->Active()) loop.exec();
    }
    if (!guard) return;  // the editor went away while the popup was open
    // Detached from the editor again, so that the popup can be used for the next completion even
    // if this editor is destroyed before it.
    popup->setParent(nullptr, popup->windowFlags());

    const QString currentText = Editor->Text();
    if (currentText != rememberedText) {
        int diff = 0;
        // The search for the first difference stops at the end of the shorter text. If "ab" has
        // become "abc", diff is 2 and the remembered tail is empty, so the first log entry ends
        // after the dots.
        const int common = static_cast<int>(std::min(currentText.size(), rememberedText.size()));
        while (diff < common && currentText[diff] == rememberedText[diff]) ++diff;
        const QString tail = rememberedText.mid(diff);
        Put(TLogLevel::INFO, std::string(kChangedLog) + "..." +
                                 (tail.isEmpty() ? std::string() : Masked(tail) + " offset=" + std::to_string(diff)));
        Put(TLogLevel::INFO, "\n<-- source -->\n" + Masked(rememberedText) + "\n<-- /source -->\n<-- editor -->\n" +
                                 Masked(currentText) + "\n<-- /editor -->\nsourceYX=" + std::to_string(caret.Line) +
                                 "," + std::to_string(caret.Char));
        throw Exception(kChangedError);
    }

    // The text is empty after Escape and when no row was selected; the editor is then left as it
    // was.
    const TKeystrokesLine choice = popup->GetCompletion();
    if (choice.KeystrokeStr.isEmpty()) return;
    InsertCompletion(Editor, Q(context.ToComplete), choice);

    std::string entries;
    // Checked only after the insertion, so the inserted text is still in the editor when the
    // exception leaves. It can be taken back with one undo.
    if (!ScriptLinesValid(EditorLines(Editor), entries)) {
        Put(TLogLevel::INFO, std::string(kInvalidLog) + "\r\n" + entries);
        throw Exception(kInvalidError);
    }
}

// Replaces the partial word before the caret with the choice. In "x = Math.ab" with the caret at
// column 12 and the word "ab", before is "x = Math." and after is empty. Choosing "abs()" gives "x
// = Math.abs()", and the caret goes to 12 + 5 - 1 - 2 = 14, between the parentheses.
void TSynAutoComplete::InsertCompletion(TCustomSynEdit* Editor, const QString& Word, const TKeystrokesLine& Choice) {
    const TBufferCoord caret = Editor->CaretXY();
    const QString lineText = Editor->LineText(caret.Line);
    const int wordLength = static_cast<int>(Word.size());
    const QString before = lineText.left(std::max(0, caret.Char - wordLength - 1));
    const QString after = lineText.mid(before.size() + wordLength);
    // The caret may stand beyond the end of the line, and the gap is filled with blanks. For the
    // line "ab", the caret at column 6 and no partial word this gives 6 - 2 - 0 - 1 = 3 blanks, so
    // the insertion starts at column 6. Inside the line the result is 0.
    const QString blanks(std::max<qsizetype>(0, caret.Char - before.size() - wordLength - 1), QLatin1Char(' '));

    QString insert = Choice.KeystrokeStr;
    int adjustment = 0;
    if (insert.endsWith(QLatin1String("()"))) {
        const QString& desc = Choice.KeystrokeDesc;
        const qsizetype open = desc.indexOf(QLatin1Char('('));
        const qsizetype close = open < 0 ? -1 : desc.indexOf(QLatin1Char(')'), open + 1);
        const bool hasArguments = close > open + 1;
        // A parenthesis that already follows the word is kept and not doubled. The caret then
        // moves 1 past the name, to stand inside it, or 2 if the method takes no arguments, which
        // steps over "()". With new parentheses, -1 puts the caret between them and 0 behind them.
        if (after.startsWith(QLatin1Char('('))) {
            insert.chop(2);
            adjustment = hasArguments ? 1 : 2;
        } else {
            adjustment = hasArguments ? -1 : 0;
        }
    }
    const QString replaced = lineText.mid(before.size(), lineText.size() - before.size() - after.size());
    const QString pasted = blanks + insert;
    const TBufferCoord from{static_cast<int>(before.size()) + 1, caret.Line};
    Editor->SetLineText(caret.Line, before + pasted + after);
    // One undo step gives the line back: the typed partial word is taken away and the candidate
    // pasted, under one change number.
    Editor->BeginUndoBlock();
    if (!replaced.isEmpty())
        Editor->AddChange(crDelete, from, {from.Char + static_cast<int>(replaced.size()), caret.Line}, replaced);
    // Positions in the undo records count from 1 and their end is exclusive: with 9 characters
    // before the word, "ab" is deleted from 10 to 12 and "abs()" pasted from 10 to 15. The paste
    // must include the blanks, or undo would leave them in the line.
    Editor->AddChange(crPaste, from, {from.Char + static_cast<int>(pasted.size()), caret.Line}, pasted, smNormal);
    Editor->EndUndoBlock();
    Editor->SetCaretXY({caret.Char + static_cast<int>(insert.size()) + adjustment - wordLength, caret.Line});
}

void TSynAutoComplete::ShowCallParams(TCustomSynEdit* Editor) {
    const TCompletionContext context = GetJSCompletionToken(Editor, true);
    if (context.Token.empty()) return;
    const std::string arguments = GetCallParams(context.ToComplete, [this, &context](IReflectionConsumer* c) {
        // LoadObjectFields expects the last dot. An empty path becomes ".", which it takes for the
        // library "System", so a function called without an object is looked up there.
        LoadObjectFields(context.ObjectPath + ".", c);
    });
    if (arguments.empty()) return;
    if (!FHintWnd) FHintWnd = new TSynHintWindow(nullptr);
    const QString text = Q(arguments);
    const QPoint caret = Editor->CaretPixels();
    const QSize size = FHintWnd->TextSize(text);
    const int left = caret.x();
    const int top = caret.y() + FontPixelHeight(Editor->font()) - 5;
    const QPoint topLeft = Editor->viewport()->mapToGlobal(QPoint(left, top));
    const QPoint bottomRight =
        Editor->viewport()->mapToGlobal(QPoint(left + size.width() + 5, top + size.height() + 5));
    FHintWnd->ActivateHint(QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())), text);
}

// Decides whether the row under the mouse needs a hint: only when its text is wider than the
// viewport and therefore cut. A position outside the rows that are shown gives false, and Text and
// ScreenPos are to be used only after true.
bool TSynAutoComplete::CompletionsPopupShowHint(const QPoint& ViewportPos, QString& Text, QPoint& ScreenPos) {
    TAutoCompletePopup* popup = CompletionsPopup();
    const TGridCoord cell = popup->MouseCoord(ViewportPos.x(), ViewportPos.y());
    if (cell.X < 0 || cell.Y < 0 || cell.Y >= popup->RowCountShown()) return false;
    Text = popup->GetCompletion(cell.Y);
    if (popup->fontMetrics().horizontalAdvance(Text) <= popup->viewport()->width()) return false;
    ScreenPos = popup->viewport()->mapToGlobal(popup->CellRect(cell.X, cell.Y).topLeft());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Word sources

void TSynAutoComplete::LoadGlobalAutoCompleteWords(TAutoCompletePopup* Consumer) {
    for (const std::string& w : GlobalWords()) Consumer->AddKeyword(w);
    for (const TGlobalFunction& f : kGlobalFunctions) Consumer->AddMethod(f.name, f.arguments, std::string(f.result));
    // The names of script libraries are offered only to client-side scripts and only once a kernel
    // is set; the words and functions above need neither.
    if (!FKernel || FAvailableScriptLibraries != slsClientSide) return;
    if (ComPtr<IIniEnvironment> ini = FKernel->GetIniEnvironment())
        if (ComPtr<ISectionList> sections = ini->GetTypedSections("script_library"))
            for (int32_t i = 0; i < sections->Count(); ++i)
                if (ComPtr<ISection> section = sections->ByIndex(i))
                    Consumer->AddProperty(section->Name(), std::string("ScriptLibrary"));
    // Members of "System" can be written without its name, so they appear among the general words.
    // ObjectPathOf follows the same rule when it resolves ".".
    LoadModuleNames("System", Consumer);
    AddCommonClientSideJSReflectors(Consumer);
}

void TSynAutoComplete::LoadSQLAutoCompleteWords(TAutoCompletePopup* Popup) {
    // The keywords arrive as one comma-separated string, so blanks around a word are trimmed. The
    // change of case does not influence which words are offered, because the popup compares in
    // upper case; it only decides how the word is inserted.
    for (const QString& w : TSynSQLSyn::KeyWords(sqlOracle).split(QLatin1Char(','), Qt::SkipEmptyParts))
        Popup->AddKeyword(CaseShift(w.trimmed().toStdString()));
}

void TSynAutoComplete::LoadSQLKivQueryAutoCompleteWords(TAutoCompletePopup* Popup) {
    for (const std::string& w : QueryWords()) Popup->AddKeyword(CaseShift(w));
}

void TSynAutoComplete::LoadScriptWords(TCustomSynEdit* Editor, const std::string& Word, TAutoCompletePopup* Popup) {
    // The token being typed is part of the script as well and would be offered as its own
    // completion. While "cou" is typed, "cou" is left out and "count" from elsewhere in the script
    // is offered.
    for (const std::string& w : TokenizeScript(Text2Code(Editor->Text().toStdString())))
        if (w != Word) Popup->AddKeyword(w);
}

void TSynAutoComplete::LoadModuleNames(const std::string& Name, IReflectionConsumer* Consumer) {
    // A library that is not found, or that has no reflection to offer, adds nothing and is no
    // error.
    if (ComPtr<IScriptLibrary> library = GetScriptLibrary(Name))
        if (ComPtr<IReflectionProvider> provider = library.As<IReflectionProvider>()) provider->GetFields(Consumer);
}

// Goes through QString, so that letters outside ASCII change case too. A setting other than upper
// or lower returns the word unchanged.
std::string TSynAutoComplete::CaseShift(const std::string& S) const {
    switch (f_CaseShift) {
        case csUpper: return Q(S).toUpper().toStdString();
        case csLower: return Q(S).toLower().toStdString();
        default: return S;
    }
}

// ---------------------------------------------------------------------------------------------
// The text before the caret

TCompletionContext TSynAutoComplete::GetJSCompletionToken(TCustomSynEdit* Editor, bool CallMode) const {
    // The synonym scan reads the type comments of declarations ("var x; // Type"): block comments
    // go, line comments stay.
    const std::vector<std::string> code = Text2Code(Editor->Text().toStdString(), true);
    const TBufferCoord caret = Editor->CaretXY();
    // The stripped code may have fewer lines than the caret's number, and the iterator arithmetic
    // below would then run past its end.
    if (static_cast<int>(code.size()) < caret.Line) return {};
    const std::string text = Editor->LineText(caret.Line).left(caret.Char - 1).toStdString();
    if (text.empty()) return {};
    const std::vector<std::string> above(code.begin(), code.begin() + (caret.Line - 1));
    return GetJSCompletionSynonym(above, text, CallMode);
}

TCompletionContext TSynAutoComplete::GetJSCompletionSynonym(const std::vector<std::string>& Lines,
                                                            const std::string& Text, bool CallMode) {
    TCompletionContext context;
    context.Token = GetToken(Text, CallMode);
    if (context.Token.empty()) return context;
    // Names that stand for each other would resolve for ever: six passes at most.
    std::string path = context.Token;
    // Each pass puts what MatchPrefix found in place of the path and looks again, so a name that
    // stands for another name is followed further. A pass that changes nothing ends the loop
    // early.
    for (int pass = 0; pass < 6; ++pass) {
        std::string next = MatchPrefix(path, Lines);
        if (next == path) break;
        path = std::move(next);
    }
    // SplitToken works on path itself, and what it leaves there is the object path. Token keeps
    // the text as typed, which LoadScriptWords needs to leave that word out.
    SplitToken(path, context.ToComplete);
    context.ObjectPath = std::move(path);
    return context;
}

// Takes the run of ASCII letters, digits, "#", "." and "_" that ends Offset characters before the
// caret. In "from t.na" with the caret at column 10 and Offset 0, end is 9 and the scan stops at
// the blank, which gives "t.na". A caret beyond the end of the line gives an empty token.
std::string TSynAutoComplete::GetTokenToComplete(TCustomSynEdit* Editor, int Offset) {
    const TBufferCoord caret = Editor->CaretXY();
    const QString line = Editor->LineText(caret.Line);
    int end = caret.Char - 1 - Offset;
    if (end > line.size() || end < 0) return {};
    int begin = end;
    auto isTokenChar = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '#' || u == '.' ||
               u == '_';
    };
    while (begin > 0 && isTokenChar(line[begin - 1])) --begin;
    return line.mid(begin, end - begin).toStdString();
}

// Splits at the last dot, which stays with the path: "a.b.c" gives "a.b." and "c". Without a dot
// the path is empty and the whole token is the word to complete.
void TSynAutoComplete::ParseToken(const std::string& Token, std::string& ObjectPath, std::string& ToComplete) {
    const size_t dot = Token.rfind('.');
    ObjectPath = dot == std::string::npos ? std::string() : Token.substr(0, dot + 1);
    ToComplete = dot == std::string::npos ? Token : Token.substr(dot + 1);
}

TCompletionContext TSynAutoComplete::GetSQLCompletionToken(TCustomSynEdit* Editor) {
    TCompletionContext context;
    context.Token = GetTokenToComplete(Editor, 0);
    ParseToken(context.Token, context.ObjectPath, context.ToComplete);
    return context;
}

// ---------------------------------------------------------------------------------------------
// Object paths

ComPtr<IScriptLibrary> TSynAutoComplete::GetScriptLibrary(const std::string& Name) {
    if (!FKernel) return nullptr;
    ComPtr<IIniEnvironment> ini = FKernel->GetIniEnvironment();
    ComPtr<ISectionList> sections = ini ? ini->GetTypedSections("script_library") : nullptr;
    if (!sections) return nullptr;
    ComPtr<IScriptLibrary> library;
    for (int32_t i = 0; i < sections->Count(); ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        // The loop does not stop at a match, so if several sections share the name, the library of
        // the last one is returned.
        if (!section || section->Name() != Name) continue;
        std::string module = section->ModuleName();
        if (module.empty()) module = "kernel";
        // Loads the module by its full path from the Modules folder when it is not loaded yet.
        ComPtr<IScriptLibraryProvider> provider;
        FKernel->GetModule(module, IScriptLibraryProvider::IID, reinterpret_cast<void**>(provider.Put()));
        // An unknown name is an ordinary case and returns null, but a section whose module gives
        // no library provider raises an assertion.
        if (!provider) RaiseAssertion(__LINE__);
        library = provider->CreateLibrary(section->Name());
    }
    return library;
}

// Found and the result say different things: Found with a null result means that the name is a
// library without reflection. For "System.a.b" the library is "System" and Rest is "a.b". Rest is
// not written when no library is found.
ComPtr<IReflectionProvider> TSynAutoComplete::LibraryProvider(const std::string& Path, std::string& Rest, bool& Found) {
    Found = false;
    if (FAvailableScriptLibraries != slsClientSide) return nullptr;
    const size_t dot = Path.find('.');
    ComPtr<IScriptLibrary> library = GetScriptLibrary(Path.substr(0, dot));
    if (!library) return nullptr;
    Found = true;
    Rest = dot == std::string::npos ? std::string() : Path.substr(dot + 1);
    return library.As<IReflectionProvider>();
}

// A library takes precedence over a field of the global object with the same name. A library
// without reflection lists nothing and does not fall back on the global object.
void TSynAutoComplete::ListObjectPath(const std::string& Path, IReflectionConsumer* Consumer) {
    std::string rest;
    bool found = false;
    ComPtr<IReflectionProvider> library = LibraryProvider(Path, rest, found);
    if (found) {
        if (library) FillFieldsObjectsPath(rest, library.Get(), Consumer);
        return;
    }
    if (FGlobalObject) FillFieldsObjectsPath(Path, FGlobalObject.Get(), Consumer);
}

namespace {
// "." stands for the library "System"; the trailing dot goes.
std::string ObjectPathOf(const std::string& Path) {
    std::string path = Path == "." ? std::string("System.") : Path;
    if (!path.empty() && path.back() == '.') path.pop_back();
    return path;
}
}  // namespace

// The comparisons are exact and include the dot, so "x.Math." is not taken for Math. The built-in
// tables come first and hide libraries or global fields of the same name. "Debug." is special only
// for client-side scripts; elsewhere it is looked up like any other path.
void TSynAutoComplete::LoadObjectFields(const std::string& Path, IReflectionConsumer* Consumer) {
    if (Path == "Math.") return LoadMathLibraryCompletions(Consumer);
    if (Path == "Number.") return LoadNumberObjectCompletions(Consumer);
    if (Path == "Debug." && FAvailableScriptLibraries == slsClientSide) return DebugReflection(Consumer);
    if (Path == "JSON.") return Announce(kJsonMembers, Consumer);
    if (Path == "Object.") return Announce(kObjectMembers, Consumer);
    ListObjectPath(ObjectPathOf(Path), Consumer);
}

// Resolves the path in the same order as ListObjectPath, the library first and then the global
// object, but returns the type name of the object it reaches instead of listing its fields. The
// name is empty if the path leads nowhere. The built-in tables are not consulted.
std::string TSynAutoComplete::GetObjectReturnType(const std::string& Path) {
    const std::string path = ObjectPathOf(Path);
    std::string rest;
    bool found = false;
    ComPtr<IReflectionProvider> library = LibraryProvider(path, rest, found);
    ComPtr<IReflectionProvider> reached;
    if (found) {
        if (library) reached = WalkObjectsPath(rest, library.Get());
    } else if (FGlobalObject) {
        reached = WalkObjectsPath(path, FGlobalObject.Get());
    }
    std::string name;
    if (reached) reached->GetName(name);
    return name;
}

void TSynAutoComplete::LoadMathLibraryCompletions(IReflectionConsumer* Consumer) { Announce(kMathMembers, Consumer); }

void TSynAutoComplete::LoadNumberObjectCompletions(IReflectionConsumer* Consumer) {
    Announce(kNumberMembers, Consumer);
}

}  // namespace kiv
