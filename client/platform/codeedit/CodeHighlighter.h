// The token-level highlighter protocol of the code editor: attributes with their stored
// defaults, the highlighter base that tokenizes one line at a time from the range the previous
// line ended in, the list of highlighters an editor may offer, and the bridge that paints a
// highlighter's tokens into a QTextDocument.
#pragma once

#include <QColor>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

// Font styles of an attribute, a set of bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// The colours and style of one kind of token. An invalid colour leaves the editor's own.
class TSynHighlighterAttributes {
public:
    TSynHighlighterAttributes(QString name, QString friendlyName);

    const QString& Name() const { return FName; }
    const QString& FriendlyName() const { return FFriendlyName; }
    QColor Foreground() const { return FForeground; }
    QColor Background() const { return FBackground; }
    TFontStyles Style() const { return FStyle; }
    void SetForeground(const QColor& color);
    void SetBackground(const QColor& color);
    void SetStyle(TFontStyles style);
    // Copies colours and style (not the names), reporting one change.
    void Assign(const TSynHighlighterAttributes& source);

    // The present colours and style become the defaults: a stored form keeps only what differs.
    void SaveDefaults();
    bool IsForegroundDefault() const { return FForeground == FDefaultForeground; }
    bool IsBackgroundDefault() const { return FBackground == FDefaultBackground; }
    bool IsStyleDefault() const { return FStyle == FDefaultStyle; }
    bool IsDefault() const { return IsForegroundDefault() && IsBackgroundDefault() && IsStyleDefault(); }

    // The text format that paints tokens of this attribute.
    QTextCharFormat Format() const;

    // Called after every change of colours or style.
    std::function<void(TSynHighlighterAttributes*)> OnChange;

private:
    void Changed();

    const QString FName;
    const QString FFriendlyName;
    QColor FForeground, FBackground;
    TFontStyles FStyle = 0;
    QColor FDefaultForeground, FDefaultBackground;
    TFontStyles FDefaultStyle = 0;
};

// Indexes of GetDefaultAttribute.
enum : int {
    SYN_ATTR_COMMENT = 0,
    SYN_ATTR_IDENTIFIER = 1,
    SYN_ATTR_KEYWORD = 2,
    SYN_ATTR_STRING = 3,
    SYN_ATTR_WHITESPACE = 4,
    SYN_ATTR_SYMBOL = 5,
};

// A highlighter: given one line and the range the previous line ended in, it yields the line's
// tokens in order with Next until GetEol. The line is seen with a terminator (code 0) at index n,
// so the last token is the terminator [n, n+1) and GetEol is true once the position is n + 1.
// Ranges are non-negative ints; 0 is the range a text starts in.
class TSynCustomHighlighter {
public:
    TSynCustomHighlighter();
    virtual ~TSynCustomHighlighter();
    TSynCustomHighlighter(const TSynCustomHighlighter&) = delete;
    TSynCustomHighlighter& operator=(const TSynCustomHighlighter&) = delete;

    virtual void ResetRange() {}
    virtual int GetRange() const { return 0; }
    virtual void SetRange(int) {}

    // Starts on a line (lineNumber 1-based, for highlighters that care) and reads its first token.
    void SetLine(const QString& text, int lineNumber);
    virtual void Next() = 0;
    virtual bool GetEol() const { return FRun == FLineLen + 1; }
    // The present token's text, its 0-based position and length.
    QString GetToken() const { return GetTokenView().toString(); }
    QStringView GetTokenView() const { return QStringView(FChars + FTokenPos, FRun - FTokenPos); }
    int GetTokenPos() const { return FTokenPos; }
    int GetTokenLen() const { return FRun - FTokenPos; }
    virtual int GetTokenKind() const = 0;
    virtual TSynHighlighterAttributes* GetTokenAttribute() = 0;
    // The attribute of a kind of token by SYN_ATTR_ index; nil for an index the highlighter
    // does not name.
    virtual TSynHighlighterAttributes* GetDefaultAttribute(int index) const;

    // Copies the attributes' colours and styles by name from another highlighter.
    virtual void Assign(const TSynCustomHighlighter& source);

    const std::vector<std::unique_ptr<TSynHighlighterAttributes>>& Attributes() const { return FAttributes; }
    TSynHighlighterAttributes* AttributeByName(const QString& name) const;

    virtual QString GetSampleSource() const { return {}; }
    virtual QString GetLanguageName() const = 0;
    virtual QString GetFriendlyLanguageName() const { return GetLanguageName(); }
    // The file filter of the highlighter; a stored form keeps it only when it differs from the
    // highlighter's own default.
    QString DefaultFilter() const { return FDefaultFilter; }
    void SetDefaultFilter(const QString& filter) { FDefaultFilter = filter; }
    bool IsFilterStored() const { return FDefaultFilter != GetDefaultFilterDefault(); }
    virtual QString GetDefaultFilterDefault() const { return {}; }

    // Listeners of changes that ask to repaint: an attribute changed, a word list changed, or
    // (destroyed = true) the highlighter goes away. Answers a key for RemoveListener.
    int AddListener(std::function<void(bool destroyed)> listener);
    void RemoveListener(int key);

protected:
    // Makes an attribute owned by the highlighter, listed and reporting to DefHighlightChange.
    TSynHighlighterAttributes* AddAttribute(const QString& name, const QString& friendlyName);
    // The standard change handler: tells the listeners.
    void DefHighlightChange();
    // The attributes GetDefaultAttribute answers, by SYN_ATTR_ index.
    void SetDefaultAttributes(TSynHighlighterAttributes* comment, TSynHighlighterAttributes* identifier,
                              TSynHighlighterAttributes* keyword, TSynHighlighterAttributes* string,
                              TSynHighlighterAttributes* whitespace, TSynHighlighterAttributes* symbol);
    // From FRun: digits, a fraction and an exponent (FRun on a digit).
    void ScanDecimalNumber();
    // From FRun inside a block comment: to after its closing "*/" (true) or to the line's end.
    bool ScanToCommentClose();

    QString FLine;                  // the line's text, shared with the caller's
    const QChar* FChars = nullptr;  // FLine's characters and the terminator after them
    int FLineLen = 0;
    int FLineNumber = 0;
    int FRun = 0;
    int FTokenPos = 0;
    QString FDefaultFilter;

private:
    std::vector<std::unique_ptr<TSynHighlighterAttributes>> FAttributes;
    TSynHighlighterAttributes* FDefaultAttributes[SYN_ATTR_SYMBOL + 1] = {};
    std::vector<std::pair<int, std::function<void(bool)>>> FListeners;
    int FNextListenerKey = 1;
};

// Highlighters that editors and forms may offer in their lists.
struct TPlaceableHighlighter {
    QString languageName;
    std::function<std::unique_ptr<TSynCustomHighlighter>()> create;
};
void RegisterPlaceableHighlighter(TPlaceableHighlighter entry);
const std::vector<TPlaceableHighlighter>& PlaceableHighlighters();

// Paints a highlighter's tokens into a document. The range each line ends in is the block's
// state, so an edit redoes the following lines only while their end range changes.
class TSynHighlighterBridge : public QSyntaxHighlighter {
public:
    explicit TSynHighlighterBridge(QTextDocument* document);
    ~TSynHighlighterBridge() override;

    TSynCustomHighlighter* Highlighter() const { return FHighlighter; }
    void SetHighlighter(TSynCustomHighlighter* highlighter);

protected:
    void highlightBlock(const QString& text) override;

private:
    void Detach();

    TSynCustomHighlighter* FHighlighter = nullptr;
    int FListenerKey = 0;
};

}  // namespace kiv
