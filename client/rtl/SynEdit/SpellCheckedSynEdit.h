// A code editor with both underliners, as the system's editors have them: it follows the global
// spell-check switch (a spell checker while the switch holds a checker, none while it is off),
// always marks Cyrillic look-alikes, and puts the underliners' items at the top of its context
// menu. Editors of their own kind derive from it.
#pragma once

#include <memory>

#include "platform/codeedit/CodeEditor.h"
#include "rtl/SynEdit/SynEditSpellChecker.h"

namespace kiv {

class TSpellCheckedSynEdit : public TCustomSynEdit {
public:
    explicit TSpellCheckedSynEdit(QWidget* parent = nullptr);
    ~TSpellCheckedSynEdit() override;

    // Nil while spell checking is off.
    TSynEditSpellChecker* SpellChecker() const { return FSpellChecker.get(); }
    TSynEditConfusingCharsUnderliner* ConfusingChars() const { return FConfusingChars.get(); }
    // Kept for every spell checker this editor makes.
    void SetHighlighterAttributesFilter(TSynEditSpellChecker::THighlighterAttributesFilter filter);
    // The switch's listener: a new spell checker over the checker, or none for nil.
    void SetSpellChecker(ISpellChecker* checker);

private:
    void AddUnderlinersItems(QMenu& menu);

    std::unique_ptr<TSynEditConfusingCharsUnderliner> FConfusingChars;
    std::unique_ptr<TSynEditSpellChecker> FSpellChecker;
    TSynEditSpellChecker::THighlighterAttributesFilter FAttributesFilter;
};

}  // namespace kiv
