// The designers' spell-check button: walks every text typed into a design (the root object's and
// its components' properties through the designer's object inspector, the script's texts, the
// datamodel objects' properties), checks the words with the kernel's "spell_checker", shows the
// progress in the wait window and lists the findings in a floating panel from which the user
// jumps to each place. Everything runs on the GUI thread; the wait task's idle processing keeps
// the window responsive and sees the user's cancel.
#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/gui/designer/DesignerSpellChecker.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/design/designer_spell_check.h"
#include "rtl/tools/collections/ZvCollections.h"

class QObject;

namespace kiv {

class TDockablePanel;
class TTask;

namespace designer_spell_check {

class TDesignerSpellChecker;

// The findings: the word, then the place with its image and caption. Enter or a double click
// jumps to the current row's place; Escape hides the panel.
class TDesignerSpellCheckerResults : public TGrid {
public:
    TDesignerSpellCheckerResults(TDesignerSpellChecker* checker, QWidget* parent);

    void SetResults(std::vector<TResult> results);
    const std::vector<TResult>& Results() const { return _results; }
    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;
    bool KeyPress(QChar Ch) override;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void resizeEvent(QResizeEvent* event) override;
    void UserChangingColWidth(int32_t ACol, int32_t& NewWidth) override;

private:
    void FitColumns();
    void Jump();

    QObject* _images = nullptr;
    std::vector<TResult> _results;
    TDesignerSpellChecker* _checker;
};

// The spell-check button of a designer.
class TDesignerSpellChecker : public kiv::TDesignerSpellChecker {
public:
    using TClock = std::function<std::chrono::milliseconds()>;

    TDesignerSpellChecker(QWidget* owner, ISpellCheckableDesigner* designer);
    ~TDesignerSpellChecker() override;

    void UpdateHandles() override;
    void SetDesigner(ISpellCheckableDesigner* designer) override;

    // The button's click.
    void Execute();
    // Goes to the place of finding index of the results shown.
    void JumpTo(size_t index);

    // The results panel, nil before the first findings.
    TDockablePanel* ResultsPanel() const;
    TDesignerSpellCheckerResults* ResultsGrid() const { return _results; }
    // The time source of the progress updates (a steady clock unless a test sets one).
    void SetClock(TClock clock) { _clock = std::move(clock); }

private:
    struct TProcess {
        ComPtr<IObjectInspector> oi;
        std::string pfx_ref;
        std::string pfx_title;
        int32_t img = 0;
        ZvIntegerSet objs;
        int32_t cnt = 0;
        std::vector<TResult> res;
        std::unique_ptr<TTask> task;
        bool taskShown = false;             // the task got its wait window: its loss is the user's cancel
        std::vector<Wordizer::Word> words;  // of the text checked, kept for their room
        std::vector<Wordizer::SpellWord> spellWords;
        std::chrono::milliseconds lut{0};
        bool updated = false;  // lut holds a time
    };

    void Walk();
    void WalkInspector();
    void CheckText(const std::string& text, const TTextLocateFunc& locate);
    void ShowResults();
    void CloseTask();

    ComPtr<ISpellCheckableDesigner> _designer;
    QPointer<TDesignerSpellCheckerResults> _results;
    ComPtr<ISpellChecker> _spellChk;
    TProcess _process;
    QPointer<TDockablePanel> _panel;
    TClock _clock;
};

// A new spell-check button of the designer.
TDesignerSpellChecker* CreateDesignerSpellChecker(QWidget* owner, ISpellCheckableDesigner* designer);

}  // namespace designer_spell_check
}  // namespace kiv
