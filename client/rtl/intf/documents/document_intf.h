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
KIV_INTERFACE(IDocumentView, IUnknown, "{DE2E04E1-1385-4411-BDC5-A8312EE81D7B}");     // 3
KIV_INTERFACE(IDocumentBrowser, IUnknown, "{263AAD3B-262B-4336-A9A4-15270739006A}");  // 1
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
KIV_INTERFACE(IDocumentEditor, IUnknown, "{0273992D-1277-4FAC-8D6B-D4F2C8059954}");          // 2
KIV_INTERFACE(ISchemeRemarksBrowser, IUnknown, "{D2267640-7310-4357-AB7C-B053E8069E81}");    // 9
KIV_INTERFACE(IDocumentEditorEmbedded, IUnknown, "{293D0554-BEFA-4F5E-9E39-F17F9E024908}");  // 7
KIV_INTERFACE(IDocumentTextStyle, IUnknown, "{E4867AED-881F-4A9A-834F-C27E35C2ACBA}");       // 1
KIV_INTERFACE(IDocumentParaStyle, IUnknown, "{CAF4D4ED-48F4-4BDA-8456-C63DB7766A81}");       // 2
KIV_INTERFACE(IDocumentTextItem, IUnknown, "{2C75ECCB-904C-476C-AD13-7B4CAB44D323}");        // 2
KIV_INTERFACE(IDocumentPictureItem, IUnknown, "{2B68A930-E1BD-4870-A496-CB07CDEB0644}");     // 2
KIV_INTERFACE(IDocumentTableCell, IUnknown, "{9BA8F1BB-4675-4E77-872C-8060C303731B}");       // 6
KIV_INTERFACE(IDocumentTableItem, IUnknown, "{98CBA9CA-A7F4-4420-96D5-809C48C3376D}");       // 9
KIV_INTERFACE(IDocumentConstructor, IUnknown, "{F3A62EE1-78A5-4B35-B028-AFF7EA025180}");     // 7
KIV_INTERFACE(ISpellDictionary, IUnknown, "{3AC764E5-5EEE-4CCB-AF10-9F6A88EC07A1}");         // 2
// The user's own word list of the spell checker (3 operations; the module declares those after
// the first).
class ISpellUserDictionary : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{005D517F-F4C3-4E60-8B1C-310719CC43AC}");
    // Adds the word (UTF-8), in lower case, unless it is already known.
    virtual void AddWord(const std::string& word) = 0;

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
