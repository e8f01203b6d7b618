// Dotted double underlines under parts of the lines of a code editor, with the context-menu items
// that belong to them: misspelt Russian words in red (the spell checker's suggestions and "add to
// dictionary"), and identifiers that mix Cyrillic look-alikes into Latin text in olive.
//
// The highlights of a line are found once and cached until Invalidate or a whole line is inserted
// or deleted; painting reads the cache, so a checker is asked once per line, not per repaint.
// Columns are UTF-16 code units of a line, 1-based.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/codeedit/CodeEditor.h"
#include "rtl/intf/documents/document_intf.h"

class QAction;
class QMenu;

namespace kiv {

// An editor that decides itself whether suggestions may be applied to its text; without it the
// editor's read-only state decides.
class ICanEditText {
public:
    static constexpr GUID IID = MakeGuid("{DFD2F41E-F4E9-4677-AE93-7FEA2EADC8C9}");
    virtual bool CanEditText() = 0;

protected:
    ~ICanEditText() = default;
};

class TAbstractSynEditUnderliner : public TSynEditPlugin {
public:
    struct THighlight {
        int32_t Start = 0;   // 1-based column of the first underlined character
        int32_t Length = 0;  // underlined characters
        friend bool operator==(const THighlight&, const THighlight&) = default;
    };
    using THighlights = std::vector<THighlight>;

    TAbstractSynEditUnderliner(TCustomSynEdit* owner, const QColor& color);

    // Forgets every line's highlights; the owner calls it when a line's text or the rules change.
    void Invalidate();
    void AfterPaint(QPainter& painter, const QRect& clip, int firstRow, int lastRow) override;
    void LinesInserted(int firstLine, int count) override;
    void LinesDeleted(int firstLine, int count) override;

    // The highlights of a buffer line (1-based), left to right: cached, or found and cached.
    const THighlights& GetLineHighlights(int line);
    // The first highlight of the caret's line with Start <= column <= Start + Length.
    bool TryGetCaretHighlight(TBufferCoord caret, THighlight& highlight);
    static void AppendHighlight(THighlights& highlights, int start, int length);

    // Examines one token that begins at column charIndex; attribute is nil without a highlighter.
    virtual void CheckString(QStringView s, int charIndex, TSynHighlighterAttributes* attribute,
                             THighlights& highlights) = 0;
    // Inserts this underliner's items into the menu at index; -1 is the end.
    virtual void FillMenu(QMenu& into, int index) = 0;

    QColor HighlightColor() const { return FHighlightColor; }

protected:
    // The owner of the menu items' connections: they end with the underliner.
    QObject FConnections;

private:
    QColor FHighlightColor;
    std::map<int, THighlights> FHighlightsCache;
};

// Olive underlines under identifiers that hold Cyrillic look-alikes of Latin letters and no other
// Cyrillic letter.
class TSynEditConfusingCharsUnderliner : public TAbstractSynEditUnderliner {
public:
    explicit TSynEditConfusingCharsUnderliner(TCustomSynEdit* owner);
    void CheckString(QStringView s, int charIndex, TSynHighlighterAttributes* attribute,
                     THighlights& highlights) override;
    // One disabled note, whatever the caret.
    void FillMenu(QMenu& into, int index) override;
};

// Red underlines under the Russian words of three letters or more that the checker rejects.
class TSynEditSpellChecker : public TAbstractSynEditUnderliner {
public:
    // Which tokens are examined, by their attribute; all when unset.
    using THighlighterAttributesFilter = std::function<bool(TSynHighlighterAttributes* attribute)>;

    TSynEditSpellChecker(TCustomSynEdit* owner, ComPtr<ISpellChecker> spellChecker);

    void SetHighlighterAttributesFilter(THighlighterAttributesFilter filter) { FAttributesFilter = std::move(filter); }
    ISpellChecker* SpellChecker() const { return FSpellChecker.Get(); }

    void CheckString(QStringView s, int charIndex, TSynHighlighterAttributes* attribute,
                     THighlights& highlights) override;
    // With the caret on a highlight: its suggestions (bold), "Добавить в словарь", a separator.
    void FillMenu(QMenu& into, int index) override;

    // The clicked suggestion (its data is its index) replaces the word at the caret, one undo step.
    void DoReplaceCurrentWordWithSuggestion(QAction* sender);
    // The word at the caret goes into the user dictionary and its line is examined anew.
    void DoAddCurrentWordToUserDictionary();

private:
    THighlighterAttributesFilter FAttributesFilter;
    ComPtr<ISpellChecker> FSpellChecker;
    std::vector<std::string> FCurrentSuggestions;
};

}  // namespace kiv
