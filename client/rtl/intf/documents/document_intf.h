// The contracts of documents, the document editor, embedded editors, scheme remarks and the spell
// checker. Declarations only: the code that implements an interface declares its operations in slot
// order (the comment gives their number and, where fixed, their names).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

class QWidget;

namespace kiv {

class IDocumentView;
class IDocumentBrowser;
class IDocumentPresenter;
class IAnchoredDocument;
class IDocumentEditor;
class ISchemeRemarksBrowser;
class IDocumentEditorEmbedded;
class IDocumentTextStyle;
class IDocumentParaStyle;
class IDocumentTextItem;
class IDocumentPictureItem;
class IDocumentTableCell;
class IDocumentTableItem;
class IDocumentConstructor;
class ISpellDictionary;
class ISpellUserDictionary;
class ISpellChecker;
struct TFont;
class TGraphic;
class TTaggedWriter;

struct TDPoint {
    double X = 0;
    double Y = 0;
};
struct TRemarkViewPoint {
    TDPoint Org;
    double Scale = 0;
};
enum TMarkerType : int32_t { mtCross, mtSquare, mtCircle };
struct TRemarkStyle {
    TMarkerType MarkerType = mtCross;
    int32_t MarkerSize = 0;
    uint32_t PenColor = 0;
    int32_t PenStyle = 0;
    int32_t LineWidth = 0;
};
struct TAnchor {
    int32_t id = 0;
    std::string description;
};
enum TSuberScript : int32_t { ssNone, ssSub, ssSuper };
// A viewer's browser: the page it shows, given as stored bytes or as a document node.
class IDocumentView : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{DE2E04E1-1385-4411-BDC5-A8312EE81D7B}");
    // 1. Shows the stored document under the title at the anchor (negative: none).
    virtual void ShowDocument(const std::vector<uint8_t>& data, const std::string& title, int32_t anchor) = 0;
    // 2. Shows the document node at the anchor (negative: none).
    virtual void GotoPosition(int32_t anchor, double nodeId) = 0;
    // 3. The home page's node id, 0 for none.
    virtual void SetHome(double nodeId) = 0;

protected:
    ~IDocumentView() = default;
};
// The "documentbrowser" and "helpbrowser" components: one viewer window per id.
class IDocumentBrowser : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{263AAD3B-262B-4336-A9A4-15270739006A}");
    // 1. The viewer of the id (made when there is none, a help window when help is set) and its
    // browser.
    virtual ComPtr<IDocumentView> ViewDocument(double id, bool help, const std::string& title) = 0;

protected:
    ~IDocumentBrowser() = default;
};
// Called once for each anchor (checkpoint) of a document, in order; setting stop ends the walk.
using TAnchorVisitor = std::function<void(const TAnchor& anchor, bool& stop)>;
// What other modules learn of a stored document without loading it into an editor.
class IDocumentPresenter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{DEAE05C6-B7FD-4CE9-A7A3-98584F783460}");
    // True when the bytes are a stored document (a signature, then a body); short or foreign
    // bytes are not.
    virtual bool IsDocument(const std::vector<uint8_t>& data) noexcept = 0;
    // The document's texts as plain UTF-8 text, a paragraph per line (CR LF), cut with "..." once
    // about maxLength characters are collected; bytes that are no document read as text.
    virtual std::string SimplePresentation(const std::vector<uint8_t>& data, int32_t maxLength) noexcept = 0;
    // Each anchor of the stored document with its number and title; what the visitor raises
    // reaches the caller.
    virtual void EnumAnchors(const TAnchorVisitor& visitor, const std::vector<uint8_t>& data) = 0;

protected:
    ~IDocumentPresenter() = default;
};
// A document held in memory whose anchors can be listed.
class IAnchoredDocument : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5D05B51B-89AF-4057-A484-F9B8E00D0CD0}");
    virtual void EnumAnchors(const TAnchorVisitor& visitor) = 0;

protected:
    ~IAnchoredDocument() = default;
};
// The "document_editor" component: documents edited in the module's designer window.
class IDocumentEditor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{0273992D-1277-4FAC-8D6B-D4F2C8059954}");
    // 1. Opens (or brings forward) the designer of the document node; nil when it was not opened.
    virtual QWidget* EditNode(double nodeId) = 0;
    // 2. Edits the bytes in a modal window; true when they came back changed.
    virtual bool EditRawData(std::vector<uint8_t>& data, const std::string& title) = 0;

protected:
    ~IDocumentEditor() = default;
};
// A marked place on a scheme as the scheme's browser shows it: one point for a click, two for a
// rectangle, and where the view stood.
struct TRemarkObj {
    double SchemeID = 0;
    std::vector<TDPoint> Points;
    TRemarkViewPoint ViewPoint;
};
// The control of another module that shows a scheme and the remarks marked on it, for a document
// editor that links its texts to them.
class ISchemeRemarksBrowser : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{D2267640-7310-4357-AB7C-B053E8069E81}");
    // Called with the browser as sender when the user marked a rectangle or clicked a point.
    using TRemarkEvent = std::function<void(QObject* sender)>;
    // 1. Shows the browser for the owner window; the second argument is reserved (nil).
    virtual void Attach(QWidget* owner, QObject* reserved, TRemarkEvent onSelectRect, TRemarkEvent onClick) = 0;
    // 2.
    virtual bool IsActive() = 0;
    // 3. The node id of the scheme shown.
    virtual double GetSchemeID() = 0;
    // 4. Shows the remarks (show true) or hides them.
    virtual void ShowRemarks(const std::vector<TRemarkObj>& remarks, bool show) = 0;
    // 5. True when the user marked a point or a rectangle: its points and the view.
    virtual bool GetMarkedRemark(std::vector<TDPoint>& points, TRemarkViewPoint& view) = 0;
    // 6, 7.
    virtual void SetVisible(bool visible) = 0;
    virtual bool GetVisible() = 0;
    // 8. The scheme's view takes the focus. (9 is reserved.)
    virtual void FocusView() = 0;

protected:
    ~ISchemeRemarksBrowser() = default;
};
// The "document_editor_embedded" component: a panel with the document editor and its toolbar that
// another module places in its own window (a new one on every request).
class IDocumentEditorEmbedded : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{293D0554-BEFA-4F5E-9E39-F17F9E024908}");
    // 1. The panel, for the caller to place (the caller's window then holds it).
    virtual QWidget* GetControl() = 0;
    // 2. The editor shows the bytes (a stored document, else Windows-1251 text) titled title.
    virtual void LoadFromBytes(const std::vector<uint8_t>& data, const std::string& title) = 0;
    // 3. The document in its stored form; the modified flag stays as it was.
    virtual void SaveToBytes(std::vector<uint8_t>& data) = 0;
    // 4. The document's plain-text summary, cut after about maxLength characters.
    virtual std::string GetSimplePresentation(int32_t maxLength) = 0;
    // 5. The title LoadFromBytes gave.
    virtual std::string GetTitle() = 0;
    // 6. Read-only hides the toolbar; editable shows it.
    virtual void SetReadOnly(bool readOnly) = 0;
    // 7. The control that shows the scheme of scheme remarks (its ISchemeRemarksBrowser); a
    // control given shows the toolbar.
    virtual void SetCommentSchemeCtrl(QObject* control) = 0;

protected:
    ~IDocumentEditorEmbedded() = default;
};
// A document that another module builds in code (the document module's component
// "document_constructor"): texts, pictures, tables and page breaks, then its stored bytes. The
// objects it hands out keep the document alive; lengths are millimetres, colours 0x00BBGGRR.
// A missing required argument, a table size below 1 and a negative style number are the caller's
// programming errors and raise the assertion.
class IDocumentTextStyle : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E4867AED-881F-4A9A-834F-C27E35C2ACBA}");
    // 1. The owner's text style becomes one like its current style with the font's name, size,
    // style, colour and charset, the background colour and the script position; an equal style is
    // reused. A nil font changes nothing.
    virtual void SetFont(const TFont* font, uint32_t backColor, TSuberScript script) = 0;

protected:
    ~IDocumentTextStyle() = default;
};
class IDocumentParaStyle : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{CAF4D4ED-48F4-4BDA-8456-C63DB7766A81}");
    // 1. 0 left, 1 centre, 2 right, 3 justify; any other code left.
    virtual void SetAlignment(int32_t code) = 0;
    // 2.
    virtual void SetBackgroundColor(uint32_t color) = 0;

protected:
    ~IDocumentParaStyle() = default;
};
class IDocumentTextItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2C75ECCB-904C-476C-AD13-7B4CAB44D323}");
    // 1. UTF-8.
    virtual void SetText(const std::string& text) = 0;
    // 2. A text style whose font restyles this item.
    virtual void GetTextStyle(ComPtr<IDocumentTextStyle>& style) = 0;

protected:
    ~IDocumentTextItem() = default;
};
class IDocumentPictureItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{2B68A930-E1BD-4870-A496-CB07CDEB0644}");
    // 1. The picture shows a copy of the graphic from now on.
    virtual void SetGraphic(const TGraphic* graphic) = 0;
    // 2. The size it is shown at.
    virtual void SetSize(double width, double height) = 0;

protected:
    ~IDocumentPictureItem() = default;
};
class IDocumentTableCell : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9BA8F1BB-4675-4E77-872C-8060C303731B}");
    // 1. A constructor over the cell's content.
    virtual void GetContent(ComPtr<IDocumentConstructor>& content) = 0;
    // 2. The block at the cell's position is unmerged, then merged from it over that span.
    virtual void SetSpan(int32_t colSpan, int32_t rowSpan) = 0;
    // 3.
    virtual void SetVisibleBorders(bool left, bool top, bool right, bool bottom) = 0;
    // 4.
    virtual void SetBorderColor(uint32_t color) = 0;
    // 5. The cell's best width and height.
    virtual void SetSize(double width, double height) = 0;
    // 6.
    virtual void SetColor(uint32_t color) = 0;

protected:
    ~IDocumentTableCell() = default;
};
class IDocumentTableItem : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{98CBA9CA-A7F4-4420-96D5-809C48C3376D}");
    virtual int32_t RowCount() = 0;  // 1
    virtual int32_t ColCount() = 0;  // 2
    // 3. Nil for a position that a merged cell covers or that lies outside the table.
    virtual void GetCell(int32_t row, int32_t col, ComPtr<IDocumentTableCell>& cell) = 0;
    // 4, 5. Appended at the end (at the right); the new count.
    virtual int32_t AddRows(int32_t count) = 0;
    virtual int32_t AddCols(int32_t count) = 0;
    // 6.
    virtual void SetVisibleBorders(bool left, bool top, bool right, bool bottom) = 0;
    // 7, 8. The colour and width of the table's borders.
    virtual void SetBorderColor(uint32_t color) = 0;
    virtual void SetBorderWidth(int32_t width) = 0;
    // 9. The alignment (codes as IDocumentParaStyle's) of the first paragraph style of the
    // document's style sheet.
    virtual void SetAlignment(int32_t code) = 0;

protected:
    ~IDocumentTableItem() = default;
};
class IDocumentConstructor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{F3A62EE1-78A5-4B35-B028-AFF7EA025180}");
    // 1. A text style of this constructor: texts added after its font is set use it.
    virtual void NewTextStyle(ComPtr<IDocumentTextStyle>& style) = 0;
    // 2. A new paragraph style with the default values, current from now on.
    virtual void NewParaStyle(ComPtr<IDocumentParaStyle>& style) = 0;
    // 3. UTF-8. Texts added one after another stay in one paragraph until NewParaStyle.
    virtual void AddText(const std::string& text, ComPtr<IDocumentTextItem>& item) = 0;
    // 4. The picture holds its own copy of the graphic.
    virtual void AddPicture(const TGraphic* graphic, ComPtr<IDocumentPictureItem>& item) = 0;
    // 5.
    virtual void AddTable(int32_t rows, int32_t cols, ComPtr<IDocumentTableItem>& table) = 0;
    // 6. The next text, picture or table starts a new page.
    virtual void AddPageBreak() = 0;
    // 7. The stored document bytes; a document with nothing to store leaves the writer empty.
    virtual void SaveToWriter(TTaggedWriter& writer) = 0;

protected:
    ~IDocumentConstructor() = default;
};
// One dictionary of the spell checker.
class ISpellDictionary : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3AC764E5-5EEE-4CCB-AF10-9F6A88EC07A1}");
    virtual std::string GetName() = 0;
    // True while the dictionary can answer (a Hunspell dictionary loads on first use).
    virtual bool GetActive() = 0;

protected:
    ~ISpellDictionary() = default;
};
// The user's own word list of the spell checker.
class ISpellUserDictionary : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{005D517F-F4C3-4E60-8B1C-310719CC43AC}");
    // Adds the word (UTF-8), in lower case, unless it is already known.
    virtual void AddWord(const std::string& word) = 0;
    // The words, sorted regardless of case (UTF-8), into list.
    virtual void GetWords(std::vector<std::string>& list) = 0;
    // The words become a copy of list.
    virtual void SetWords(const std::vector<std::string>& list) = 0;

protected:
    ~ISpellUserDictionary() = default;
};
// The document module's spell checker, the kernel component "spell_checker".
class ISpellChecker : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{760592A8-7536-49C8-A588-991A11A69A81}");
    // True when the word (UTF-8) is spelled correctly; an empty word is, and every word is while
    // no dictionary is loaded.
    virtual bool CheckWord(const std::string& word) = 0;
    // The suggestions for a word, best first.
    virtual std::vector<std::string> GetSuggestions(const std::string& word) = 0;
    // The user dictionary; nil when there is none.
    virtual ComPtr<ISpellUserDictionary> GetUserDictionary() = 0;
    // True when at least one dictionary is loaded; when not and alert, tells the user so, once
    // per checker.
    virtual bool IsReady(bool alert) = 0;

protected:
    ~ISpellChecker() = default;
};

// Splits text into words and picks those worth a spell check. The words point into the caller's
// text (UTF-16) and live no longer than it.
class Wordizer {
public:
    enum WordKind : int32_t { wkSymbolic, wkForeign, wkRussian };
    struct Word {
        WordKind kind = wkSymbolic;
        const char16_t* start = nullptr;
        uint32_t length = 0;
        std::u16string_view Text() const { return {start, length}; }
    };
    struct SpellWord {
        Word word;
        std::string spell;  // UTF-8; empty for a word that is not checked
    };

    // A new word starts at a capital after a word that did not start with one, and where the kind
    // changes (with symbolsOnly: only between symbols and letters). A full stop after a letter word
    // of at most 6 characters stays in it (each part of an abbreviation keeps its stop).
    static void WordizeText(std::u16string_view text, bool symbolsOnly, std::vector<Word>& words);
    // A Russian word of at least 3 characters that does not end with a full stop.
    static bool IsSpellCheckable(const Word& word);
    // One entry per word; a checkable word hyphenated at a line end ("-" with a line feed or a
    // blank, or a written-out "-\n") is checked and drawn together with its continuation.
    static void SpellCheckableWords(const std::vector<Word>& words, std::vector<SpellWord>& spellWords);
};

}  // namespace kiv
