// The editor's settings dialog "Настройки": the general page (special characters shown, the typing
// aids) and the spelling page (live spelling and the user dictionary's words, edited in a grid).
// The spell checker is fetched when the spelling page is first shown, so a dialog confirmed
// without it leaves the user dictionary alone. GUI thread only.
#pragma once

#include <cstdint>

#include <QStringList>

#include "modules/pagora/editor/dd_dialog.h"
#include "rtl/intf/documents/document_intf.h"

class QAction;
class QCheckBox;
class QMenu;
class QTabWidget;

namespace kiv {
class TGrid;
}

namespace pagora {

class TDocumentCore;

class TfrmOptions : public TEditorDialog {
    Q_OBJECT

public:
    enum TPage : int32_t { pgMain, pgSpelling };

    explicit TfrmOptions(TDocumentCore& core, QWidget* owner = nullptr);
    ~TfrmOptions() override;

    // Shows the dialog over the editor (which needs its kernel: assertion) on that page; on "Ok"
    // the editor takes the check boxes' states and, when the spelling page was shown, the user
    // dictionary the list's words lower-cased. True when confirmed.
    static bool ShowForm(TDocumentCore& core, int32_t tab);

    // ---- The word list.
    const QStringList& Words() const { return words_; }
    // A new empty word at the end, unless the current row holds an empty one; the cell editor opens.
    void AddWord();
    // Removes the current row's word; nothing beyond the list.
    void DeleteWord();
    // The page-change handler: the spell checker fetched once, when the spelling page is current.
    void PageChanged();

    QTabWidget* pgcMain;
    QCheckBox* chkSpecSym;
    QCheckBox* chkReplaceQuotes;
    QCheckBox* chkAutoLocale;
    QCheckBox* chkHelpBrackets;
    QCheckBox* chkSpell;
    kiv::TGrid* grdUserWords;
    QMenu* mnuWords;
    QAction* action_add_word;
    QAction* action_del_word;
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CurrentHoldsWord() const;
    void SetRows();
    void Apply();

    TDocumentCore& core_;
    kiv::ComPtr<kiv::ISpellChecker> checker_;
    bool fetched_ = false;
    QStringList words_;
};

}  // namespace pagora
