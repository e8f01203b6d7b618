#include "rtl/SynEdit/SpellCheckedSynEdit.h"

#include <QAction>
#include <QMenu>

#include "rtl/gui/text/GlobalSpellCheck.h"

namespace kiv {

TSpellCheckedSynEdit::TSpellCheckedSynEdit(QWidget* parent)
    : TCustomSynEdit(parent), FConfusingChars(std::make_unique<TSynEditConfusingCharsUnderliner>(this)) {
    // Any change of the text may change a line's words; whole lines inserted or deleted empty the
    // caches on their own, and a replaced word is a change too.
    OnChange = [this] {
        FConfusingChars->Invalidate();
        if (FSpellChecker) FSpellChecker->Invalidate();
    };
    OnContextMenu = [this](QMenu& menu) { AddUnderlinersItems(menu); };
    GlobalSpellCheck::RegisterSpellCheckable(TSetSpellCheckerProc::Of<&TSpellCheckedSynEdit::SetSpellChecker>(this));
}

TSpellCheckedSynEdit::~TSpellCheckedSynEdit() {
    GlobalSpellCheck::UnregisterSpellCheckable(TSetSpellCheckerProc::Of<&TSpellCheckedSynEdit::SetSpellChecker>(this));
}

void TSpellCheckedSynEdit::SetHighlighterAttributesFilter(TSynEditSpellChecker::THighlighterAttributesFilter filter) {
    FAttributesFilter = std::move(filter);
    if (FSpellChecker) {
        FSpellChecker->SetHighlighterAttributesFilter(FAttributesFilter);
        FSpellChecker->Invalidate();
        viewport()->update();
    }
}

void TSpellCheckedSynEdit::SetSpellChecker(ISpellChecker* checker) {
    FSpellChecker.reset();
    if (checker) {
        FSpellChecker = std::make_unique<TSynEditSpellChecker>(this, ComPtr<ISpellChecker>(checker));
        FSpellChecker->SetHighlighterAttributesFilter(FAttributesFilter);
    }
    viewport()->update();
}

void TSpellCheckedSynEdit::AddUnderlinersItems(QMenu& menu) {
    // The editor's own items are in the menu already; the underliners' go above them.
    int index = 0;
    TAbstractSynEditUnderliner::THighlight highlight;
    if (FConfusingChars->TryGetCaretHighlight(CaretXY(), highlight)) {
        FConfusingChars->FillMenu(menu, index++);
        auto* separator = new QAction(&menu);
        separator->setSeparator(true);
        menu.insertAction(menu.actions().value(index), separator);
    }
    if (FSpellChecker) FSpellChecker->FillMenu(menu, 0);
}

}  // namespace kiv
