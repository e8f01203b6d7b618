/*
 * Draws underlines below parts of an editor's lines and offers menu items for them. Painting and
 * caret lookups both go through a per-line cache; a miss runs the line through the highlighter,
 * token by token, and a virtual check turns each token into highlights. One check looks for
 * Cyrillic look-alikes in identifiers, the other asks a spell checker about Russian words. The
 * menu actions find the word at the caret again when they are triggered, so they depend on the
 * caret and on the suggestions stored when the menu was last filled.
 */
#include "rtl/SynEdit/SynEditSpellChecker.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace kiv {

namespace {

const QColor clOlive(0x80, 0x80, 0x00);
const QColor clRed(0xFF, 0x00, 0x00);

// The display row of a line's text that holds a 0-based position, and the viewport x of the
// row's left: x of a position is left + row.cursorToX(position), from the line's layout, so that
// it is right also where a fallback font draws a character wider than the rest.
struct TLayoutRow {
    // Stays invalid when the block has no laid-out rows, so callers test it before asking for an
    // x.
    QTextLine row;
    qreal left = 0;
};
TLayoutRow RowOfPosition(const TCustomSynEdit& editor, int line, int position) {
    const QTextBlock block = editor.document()->findBlockByNumber(line - 1);
    editor.document()->documentLayout()->blockBoundingRect(block);  // lays the block out
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return {};
    // A position that no row claims falls back to the last row, so a highlight at the very end of
    // a line still gets a place.
    QTextLine row = layout->lineForTextPosition(position);
    if (!row.isValid()) row = layout->lineAt(layout->lineCount() - 1);
    return {row, editor.TextOffset() + layout->position().x()};
}

// The action list is read anew on each call because every insertion shifts it. An index past the
// end gives a null "before" action, which Qt treats as append. Advancing index by reference keeps
// consecutive items in the order they are inserted.
void InsertAt(QMenu& into, int& index, QAction* action) {
    const QList<QAction*> actions = into.actions();
    into.insertAction(index < actions.size() ? actions[index] : nullptr, action);
    ++index;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAbstractSynEditUnderliner

TAbstractSynEditUnderliner::TAbstractSynEditUnderliner(TCustomSynEdit* owner, const QColor& color)
    : TSynEditPlugin(owner), FHighlightColor(color) {}

// Ends the life of every reference GetLineHighlights has returned. It does not repaint.
void TAbstractSynEditUnderliner::Invalidate() { FHighlightsCache.clear(); }

// The cache is keyed by line number, and an insertion or deletion renumbers the lines below it, so
// all entries go rather than just the affected ones.
void TAbstractSynEditUnderliner::LinesInserted(int, int) { Invalidate(); }

void TAbstractSynEditUnderliner::LinesDeleted(int, int) { Invalidate(); }

const TAbstractSynEditUnderliner::THighlights& TAbstractSynEditUnderliner::GetLineHighlights(int line) {
    if (auto it = FHighlightsCache.find(line); it != FHighlightsCache.end()) return it->second;
    THighlights result;
    TCustomSynEdit* editor = Editor();
    const QString text = editor->LineText(line);
    if (TSynCustomHighlighter* highlighter = editor->Highlighter()) {
        // A token's meaning may depend on earlier lines, such as an open block comment, so
        // scanning resumes from the range stored for the line before; the first line has none and
        // starts from the reset state.
        if (line <= 1)
            highlighter->ResetRange();
        else
            highlighter->SetRange(editor->GetLineRange(line - 1));
        highlighter->SetLine(text, line);
        while (!highlighter->GetEol()) {
            // Token positions count from 0 and highlight columns from 1, hence the + 1.
            CheckString(highlighter->GetTokenView(), highlighter->GetTokenPos() + 1, highlighter->GetTokenAttribute(),
                        result);
            highlighter->Next();
        }
    } else {
        CheckString(text, 1, nullptr, result);
    }
    // A line without highlights is cached too, as an empty list, so it is not examined again.
    // References into a std::map survive later insertions, so a caller may hold one while other
    // lines are added.
    return FHighlightsCache.emplace(line, std::move(result)).first->second;
}

bool TAbstractSynEditUnderliner::TryGetCaretHighlight(TBufferCoord caret, THighlight& highlight) {
    // Both ends are inclusive, so a caret just behind the word still counts: Start 5 and Length 3
    // cover columns 5 to 7, and columns 5 to 8 match.
    for (const THighlight& h : GetLineHighlights(caret.Line))
        if (h.Start <= caret.Char && caret.Char <= h.Start + h.Length) {
            highlight = h;
            return true;
        }
    return false;
}

void TAbstractSynEditUnderliner::AppendHighlight(THighlights& highlights, int start, int length) {
    highlights.push_back({start, length});
}

void TAbstractSynEditUnderliner::AfterPaint(QPainter& painter, const QRect&, int firstRow, int lastRow) {
    TCustomSynEdit* editor = Editor();
    const int firstLine = editor->RowToLine(firstRow);
    // The last painted row may lie below the text, so the line is clamped to the line count.
    const int lastLine = std::min(editor->RowToLine(lastRow), editor->LineCount());
    if (lastLine < firstLine) return;
    const int lineHeight = editor->LineHeight();
    const int topRow = editor->TopRow();
    painter.setBrush(Qt::NoBrush);
    // Width 0 makes a cosmetic pen, one pixel wide at any scale.
    painter.setPen(QPen(FHighlightColor, 0, Qt::DotLine));
    for (int line = firstLine; line <= lastLine; ++line) {
        const THighlights& highlights = GetLineHighlights(line);
        for (const THighlight& h : highlights) {
            const int row = editor->BufferToDisplayPos({h.Start, line}).Row;
            // Two pixels above the bottom of the row: with row 5, top row 3 and line height 16,
            // the row spans 32 to 47 and y is 46. The second line goes at 45.
            const int y = (row - topRow + 1) * lineHeight - 2;
            const TLayoutRow start = RowOfPosition(*editor, line, h.Start - 1);
            if (!start.row.isValid()) continue;
            // Across a wrapped row's end the underline stops with the row.
            const int rowEnd = start.row.textStart() + start.row.textLength();
            const int x = qRound(start.left + start.row.cursorToX(h.Start - 1));
            // Start 5 and Length 6 are positions 4 up to 10; if the row ends at 8, the underline
            // ends at 8.
            const int right = qRound(start.left + start.row.cursorToX(std::min(h.Start - 1 + h.Length, rowEnd)));
            painter.drawLine(x, y, right, y);
            painter.drawLine(x + 3, y - 1, right, y - 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TSynEditConfusingCharsUnderliner

TSynEditConfusingCharsUnderliner::TSynEditConfusingCharsUnderliner(TCustomSynEdit* owner)
    : TAbstractSynEditUnderliner(owner, clOlive) {}

namespace {

bool IsLookAlike(char16_t c) {
    static constexpr char16_t kLookAlikes[] = {u'А', u'В', u'Е', u'К', u'М', u'Н', u'О', u'Р', u'С', u'Т',
                                               u'У', u'Х', u'а', u'е', u'о', u'р', u'с', u'у', u'х', u'ь'};
    return std::find(std::begin(kLookAlikes), std::end(kLookAlikes), c) != std::end(kLookAlikes);
}

// Ё and ё lie outside the contiguous range А to я in Unicode and need their own tests.
bool IsCyrillicLetter(char16_t c) { return c == u'Ё' || c == u'ё' || (c >= u'А' && c <= u'я'); }

}  // namespace

void TSynEditConfusingCharsUnderliner::CheckString(QStringView s, int charIndex, TSynHighlighterAttributes* attribute,
                                                   THighlights& highlights) {
    TSynCustomHighlighter* highlighter = Editor()->Highlighter();
    // Attributes are compared by pointer, so only tokens carrying the highlighter's own identifier
    // attribute pass; without a highlighter nothing is marked.
    if (!highlighter || attribute != highlighter->GetDefaultAttribute(SYN_ATTR_IDENTIFIER)) return;
    bool lookAlike = false;
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        // Look-alikes are Cyrillic letters as well, so they must be tested first. "сount" with a
        // Cyrillic с is marked as a whole token, while "счет" is dropped at ч.
        if (IsLookAlike(c))
            lookAlike = true;
        else if (IsCyrillicLetter(c))
            return;
    }
    if (lookAlike) AppendHighlight(highlights, charIndex, static_cast<int>(s.size()));
}

void TSynEditConfusingCharsUnderliner::FillMenu(QMenu& into, int index) {
    if (index < 0) index = static_cast<int>(into.actions().size());
    auto* note = new QAction(QStringLiteral("Обнаружены символы кириллицы"), &into);
    note->setEnabled(false);
    InsertAt(into, index, note);
}

// ---------------------------------------------------------------------------------------------
// TSynEditSpellChecker

TSynEditSpellChecker::TSynEditSpellChecker(TCustomSynEdit* owner, ComPtr<ISpellChecker> spellChecker)
    : TAbstractSynEditUnderliner(owner, clRed), FSpellChecker(std::move(spellChecker)) {}

void TSynEditSpellChecker::CheckString(QStringView s, int charIndex, TSynHighlighterAttributes* attribute,
                                       THighlights& highlights) {
    // Without a highlighter the filter is called with a null attribute and has to cope with it.
    if (FAttributesFilter && !FAttributesFilter(attribute)) return;
    const std::u16string_view text(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
    std::vector<Wordizer::Word> words;
    Wordizer::WordizeText(text, false, words);
    for (const Wordizer::Word& word : words) {
        if (word.kind != Wordizer::wkRussian || word.length < 3) continue;
        const QString spelt = QString::fromUtf16(word.start, word.length);
        if (FSpellChecker->CheckWord(spelt.toStdString())) continue;
        // Words point into the token's own text, so the pointer difference is the offset: a word 4
        // units into a token at column 10 starts at column 14.
        AppendHighlight(highlights, charIndex + static_cast<int>(word.start - text.data()),
                        static_cast<int>(word.length));
    }
}

void TSynEditSpellChecker::FillMenu(QMenu& into, int index) {
    TCustomSynEdit* editor = Editor();
    const TBufferCoord caret = editor->CaretXY();
    THighlight h;
    if (!TryGetCaretHighlight(caret, h)) return;
    if (index < 0) index = static_cast<int>(into.actions().size());
    const QString word = editor->LineText(caret.Line).mid(h.Start - 1, h.Length);
    // Kept in a member because each item carries only its index into this list.
    FCurrentSuggestions = FSpellChecker->GetSuggestions(word.toStdString());
    if (!FCurrentSuggestions.empty()) {
        // The editor class need not implement the interface, so it is looked up at run time.
        auto* canEdit = dynamic_cast<ICanEditText*>(editor);
        const bool enabled = canEdit ? canEdit->CanEditText() : !editor->ReadOnly();
        for (size_t i = 0; i < FCurrentSuggestions.size(); ++i) {
            auto* item = new QAction(QString::fromStdString(FCurrentSuggestions[i]), &into);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setData(static_cast<int>(i));
            item->setEnabled(enabled);
            QObject::connect(item, &QAction::triggered, &FConnections,
                             [this, item] { DoReplaceCurrentWordWithSuggestion(item); });
            InsertAt(into, index, item);
        }
    }
    auto* add = new QAction(QStringLiteral("Добавить в словарь"), &into);
    add->setEnabled(FSpellChecker->GetUserDictionary() != nullptr);
    QObject::connect(add, &QAction::triggered, &FConnections, [this] { DoAddCurrentWordToUserDictionary(); });
    InsertAt(into, index, add);
    auto* separator = new QAction(&into);
    separator->setSeparator(true);
    InsertAt(into, index, separator);
}

void TSynEditSpellChecker::DoReplaceCurrentWordWithSuggestion(QAction* sender) {
    TCustomSynEdit* editor = Editor();
    const TBufferCoord caret = editor->CaretXY();
    THighlight h;
    if (!sender || !TryGetCaretHighlight(caret, h)) return;
    const int tag = sender->data().toInt();
    // Guards against an index that no longer fits the stored list.
    if (tag < 0 || tag >= static_cast<int>(FCurrentSuggestions.size())) return;
    const QString suggestion = QString::fromStdString(FCurrentSuggestions[static_cast<size_t>(tag)]);
    const int line = caret.Line;
    const QString text = editor->LineText(line);
    struct TBlock {
        TCustomSynEdit* editor;
        ~TBlock() { editor->EndUndoBlock(); }
    };
    editor->BeginUndoBlock();
    // Closes the undo block on every way out, including an exception, so the begin above is always
    // paired.
    const TBlock block{editor};
    // The removed text is recorded before the line changes, and the insertion after it. End
    // columns are exclusive: replacing 6 letters at column 5 with 7 records a deletion from 5 to
    // 11 and an insertion from 5 to 12.
    editor->AddChange(crDelete, {h.Start, line}, {h.Start + h.Length, line}, text.mid(h.Start - 1, h.Length), smNormal);
    editor->SetLineText(line, text.left(h.Start - 1) + suggestion + text.mid(h.Start - 1 + h.Length));
    editor->AddChange(crInsert, {h.Start, line}, {h.Start + static_cast<int>(suggestion.size()), line}, QString(),
                      smNormal);
}

void TSynEditSpellChecker::DoAddCurrentWordToUserDictionary() {
    TCustomSynEdit* editor = Editor();
    const TBufferCoord caret = editor->CaretXY();
    THighlight h;
    if (!TryGetCaretHighlight(caret, h)) return;
    const ComPtr<ISpellUserDictionary> dictionary = FSpellChecker->GetUserDictionary();
    if (!dictionary) return;
    dictionary->AddWord(editor->LineText(caret.Line).mid(h.Start - 1, h.Length).toStdString());
    // The same word may be cached as misspelt on other lines, so the whole cache is dropped, and
    // before the repaint is requested.
    Invalidate();
    // The caret's line, every display row of it.
    const int firstRow = editor->BufferToDisplayPos({1, caret.Line}).Row;
    const int lastRow =
        editor->BufferToDisplayPos({static_cast<int>(editor->LineText(caret.Line).size()) + 1, caret.Line}).Row;
    const int top = editor->RowColumnToPixels({1, firstRow}).y();
    editor->viewport()->update(0, top, editor->viewport()->width(), (lastRow - firstRow + 1) * editor->LineHeight());
}

}  // namespace kiv
