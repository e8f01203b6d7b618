/*
 * Splits each line of a document into tokens and paints them with the formats of their attributes,
 * through Qt's QSyntaxHighlighter. The bridge calls the tokenizer once per text block: it restores
 * the range the previous block ended in, hands over the line, walks the tokens to the end and
 * stores the final range as the block state. A change to an attribute travels the other way, from
 * attribute to highlighter to its listeners, and the bridge answers by highlighting the whole
 * document again. A separate process-wide list holds the placeable highlighters, one per language
 * name.
 */
#include "platform/codeedit/CodeHighlighter.h"

#include <QTextDocument>
#include <algorithm>

namespace kiv {

TSynHighlighterAttributes::TSynHighlighterAttributes(QString name, QString friendlyName)
    : FName(std::move(name)), FFriendlyName(std::move(friendlyName)) {}

void TSynHighlighterAttributes::SetForeground(const QColor& color) {
    // An equal value returns early because each notification can cost a rehighlight of the whole
    // document.
    if (color == FForeground) return;
    FForeground = color;
    Changed();
}

void TSynHighlighterAttributes::SetBackground(const QColor& color) {
    if (color == FBackground) return;
    FBackground = color;
    Changed();
}

void TSynHighlighterAttributes::SetStyle(TFontStyles style) {
    if (style == FStyle) return;
    FStyle = style;
    Changed();
}

// Copies all three values before the single notification, so listeners never see a half-copied
// attribute. The names and the saved defaults stay the target's own.
void TSynHighlighterAttributes::Assign(const TSynHighlighterAttributes& source) {
    if (source.FForeground == FForeground && source.FBackground == FBackground && source.FStyle == FStyle) return;
    FForeground = source.FForeground;
    FBackground = source.FBackground;
    FStyle = source.FStyle;
    Changed();
}

void TSynHighlighterAttributes::SaveDefaults() {
    FDefaultForeground = FForeground;
    FDefaultBackground = FBackground;
    FDefaultStyle = FStyle;
}

QTextCharFormat TSynHighlighterAttributes::Format() const {
    QTextCharFormat format;
    // An invalid colour means "not set": the property is left out of the format, and the editor's
    // normal colour shows through.
    if (FForeground.isValid()) format.setForeground(FForeground);
    if (FBackground.isValid()) format.setBackground(FBackground);
    if (FStyle & fsBold) format.setFontWeight(QFont::Bold);
    if (FStyle & fsItalic) format.setFontItalic(true);
    if (FStyle & fsUnderline) format.setFontUnderline(true);
    if (FStyle & fsStrikeOut) format.setFontStrikeOut(true);
    return format;
}

void TSynHighlighterAttributes::Changed() {
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------

TSynCustomHighlighter::TSynCustomHighlighter() = default;

TSynCustomHighlighter::~TSynCustomHighlighter() {
    // A listener may remove itself while told.
    auto listeners = std::move(FListeners);
    for (auto& [key, listener] : listeners) listener(true);
}

void TSynCustomHighlighter::SetLine(const QString& text, int lineNumber) {
    // The line is shared, not copied: a QString's own characters are followed by a zero, which
    // is the terminator (utf16() makes a copy only of text that does not own its characters).
    static constexpr char16_t kEmpty[1] = {0};
    // FChars points into the buffer FLine holds, so FLine must stay unchanged until the next call.
    FLine = text;
    FChars = FLine.isEmpty() ? reinterpret_cast<const QChar*>(kEmpty) : reinterpret_cast<const QChar*>(FLine.utf16());
    FLineLen = static_cast<int>(text.size());
    FLineNumber = lineNumber;
    FRun = 0;
    FTokenPos = 0;
    // Scans the first token at once, so the token getters can be read before the caller's first
    // Next(). A range to resume from must therefore be set before this method is called.
    Next();
}

TSynHighlighterAttributes* TSynCustomHighlighter::GetDefaultAttribute(int index) const {
    return index >= 0 && index <= SYN_ATTR_SYMBOL ? FDefaultAttributes[index] : nullptr;
}

void TSynCustomHighlighter::SetDefaultAttributes(TSynHighlighterAttributes* comment,
                                                 TSynHighlighterAttributes* identifier,
                                                 TSynHighlighterAttributes* keyword, TSynHighlighterAttributes* string,
                                                 TSynHighlighterAttributes* whitespace,
                                                 TSynHighlighterAttributes* symbol) {
    FDefaultAttributes[SYN_ATTR_COMMENT] = comment;
    FDefaultAttributes[SYN_ATTR_IDENTIFIER] = identifier;
    FDefaultAttributes[SYN_ATTR_KEYWORD] = keyword;
    FDefaultAttributes[SYN_ATTR_STRING] = string;
    FDefaultAttributes[SYN_ATTR_WHITESPACE] = whitespace;
    FDefaultAttributes[SYN_ATTR_SYMBOL] = symbol;
}

namespace {
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

// Takes a fraction or an exponent only when a digit follows: "1.5e+3" is consumed whole, "1..2"
// stops after the 1. Each look ahead follows a matched non-zero character, so the reads go no
// further than the terminator.
void TSynCustomHighlighter::ScanDecimalNumber() {
    while (IsDigit(FChars[FRun])) ++FRun;
    if (FChars[FRun] == u'.' && IsDigit(FChars[FRun + 1])) {
        ++FRun;
        while (IsDigit(FChars[FRun])) ++FRun;
    }
    if (FChars[FRun] == u'e' || FChars[FRun] == u'E') {
        // Looks ahead with p and moves FRun only once a digit is found. In "12e+x" p reaches 4,
        // finds x, and FRun stays at 2, leaving the e for the next token.
        int p = FRun + 1;
        if (FChars[p] == u'+' || FChars[p] == u'-') ++p;
        if (IsDigit(FChars[p])) {
            FRun = p;
            while (IsDigit(FChars[FRun])) ++FRun;
        }
    }
}

bool TSynCustomHighlighter::ScanToCommentClose() {
    while (FChars[FRun].unicode() != 0) {
        if (FChars[FRun] == u'*' && FChars[FRun + 1] == u'/') {
            FRun += 2;
            return true;
        }
        ++FRun;
    }
    return false;
}

void TSynCustomHighlighter::Assign(const TSynCustomHighlighter& source) {
    if (&source == this) return;
    // Attributes are paired by name; one without a namesake here is passed over, and own
    // attributes missing from the source keep their values.
    for (const auto& attr : source.FAttributes)
        if (TSynHighlighterAttributes* own = AttributeByName(attr->Name())) own->Assign(*attr);
    FDefaultFilter = source.FDefaultFilter;
}

TSynHighlighterAttributes* TSynCustomHighlighter::AttributeByName(const QString& name) const {
    for (const auto& attr : FAttributes)
        if (attr->Name() == name) return attr.get();
    return nullptr;
}

int TSynCustomHighlighter::AddListener(std::function<void(bool destroyed)> listener) {
    FListeners.emplace_back(FNextListenerKey, std::move(listener));
    // Keys only count up, so the key of a removed listener is not handed out again.
    return FNextListenerKey++;
}

void TSynCustomHighlighter::RemoveListener(int key) {
    std::erase_if(FListeners, [key](const auto& entry) { return entry.first == key; });
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(const QString& name, const QString& friendlyName) {
    FAttributes.push_back(std::make_unique<TSynHighlighterAttributes>(name, friendlyName));
    // The attribute lives on the heap, so this pointer stays valid when the vector grows.
    TSynHighlighterAttributes* attr = FAttributes.back().get();
    attr->OnChange = [this](TSynHighlighterAttributes*) { DefHighlightChange(); };
    return attr;
}

void TSynCustomHighlighter::DefHighlightChange() {
    // Copied: a listener may add or remove listeners.
    auto listeners = FListeners;
    for (auto& [key, listener] : listeners) listener(false);
}

// ---------------------------------------------------------------------------------------------

namespace {
std::vector<TPlaceableHighlighter>& Placeable() {
    // Built on first use, so registering from another file's static initializer works in whatever
    // order those run.
    static std::vector<TPlaceableHighlighter> list;
    return list;
}
}  // namespace

void RegisterPlaceableHighlighter(TPlaceableHighlighter entry) {
    auto& list = Placeable();
    auto same = [&](const TPlaceableHighlighter& e) { return e.languageName == entry.languageName; };
    // The first entry for a language name wins; later ones are dropped.
    if (std::none_of(list.begin(), list.end(), same)) list.push_back(std::move(entry));
}

const std::vector<TPlaceableHighlighter>& PlaceableHighlighters() { return Placeable(); }

// ---------------------------------------------------------------------------------------------

TSynHighlighterBridge::TSynHighlighterBridge(QTextDocument* document) : QSyntaxHighlighter(document) {}

TSynHighlighterBridge::~TSynHighlighterBridge() { Detach(); }

void TSynHighlighterBridge::Detach() {
    // The listener captures this bridge, so it must be gone before the bridge is.
    if (FHighlighter) FHighlighter->RemoveListener(FListenerKey);
    FHighlighter = nullptr;
    FListenerKey = 0;
}

void TSynHighlighterBridge::SetHighlighter(TSynCustomHighlighter* highlighter) {
    if (highlighter == FHighlighter) return;
    Detach();
    FHighlighter = highlighter;
    if (FHighlighter)
        FListenerKey = FHighlighter->AddListener([this](bool destroyed) {
            if (destroyed) {
                // Cleared before rehighlight(), so that highlightBlock takes its branch without a
                // highlighter instead of calling one that is being destroyed.
                FHighlighter = nullptr;
                FListenerKey = 0;
            }
            rehighlight();
        });
    rehighlight();
}

void TSynHighlighterBridge::highlightBlock(const QString& text) {
    if (!FHighlighter) {
        // -1 is Qt's "no state"; a highlighter set later then starts from a reset range, not from
        // a stale one.
        setCurrentBlockState(-1);
        return;
    }
    const int previous = previousBlockState();
    // Negative means there is no previous block or it has no state, so a highlighter's ranges must
    // be zero or more to carry over.
    if (previous < 0)
        FHighlighter->ResetRange();
    else
        FHighlighter->SetRange(previous);
    FHighlighter->SetLine(text, currentBlock().blockNumber() + 1);
    // Neighbouring tokens of one attribute are painted as one run.
    TSynHighlighterAttributes* runAttr = nullptr;
    int runStart = 0, runEnd = 0;
    auto flush = [&] {
        if (runAttr && runEnd > runStart) setFormat(runStart, runEnd - runStart, runAttr->Format());
    };
    while (!FHighlighter->GetEol()) {
        TSynHighlighterAttributes* attr = FHighlighter->GetTokenAttribute();
        const int pos = FHighlighter->GetTokenPos();
        const int end = std::min(pos + FHighlighter->GetTokenLen(), static_cast<int>(text.size()));
        // A gap between tokens also ends the run. Tokens of one attribute at 0 to 3 and 3 to 5
        // give a single setFormat(0, 5); tokens without an attribute are left unformatted.
        if (attr != runAttr || pos != runEnd) {
            flush();
            runAttr = attr;
            runStart = pos;
        }
        runEnd = end;
        FHighlighter->Next();
    }
    // The last run has no following token to trigger its painting.
    flush();
    // Read after the last token, when the range is final. When the state differs from the stored
    // one, Qt goes on to the next block, which is how an opened comment spreads downwards.
    setCurrentBlockState(FHighlighter->GetRange());
}

}  // namespace kiv
