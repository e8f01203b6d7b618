// The editor's settings dialog: its texts, the check boxes taken from the editor and given back on
// "Ok" only, the spell checker fetched with the spelling page, the user dictionary's word list
// (adding, deleting, editing, lower-cased on confirming, kept when the page was never shown), and
// the editor's settings commands through the dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "EditorDoubles.h"
#include "EditorOnKernel.h"
#include "modules/pagora/editor/dd_options.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/InplaceEdit.h"

namespace pagora {
namespace {

// Drives the settings dialog over an editor whose kernel hands out a spell checker double, then
// checks what the dialog left in the editor's flags and in the double's word list. Most tests go
// through Run, which queues a script, opens the dialog modally and returns once the script has
// clicked Ok or Cancel; a script that clicks neither leaves the test waiting. Two tests build the
// form directly and read it without a modal loop. The words in `checker->user->words` are both the
// input set before a run and the result read after it, because the checker outlives each dialog.
class OptionsForm : public test::EditorOnKernel {
protected:
    void SetUp() override {
        EditorOnKernel::SetUp();
        Paragraphs({"строка"});
        checker->user->words = {"альфа", "бета"};
        // The dialog finds the checker under this name, so erasing the entry is enough to give a
        // later case a kernel without one.
        kernel->components["spell_checker"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ISpellChecker*>(checker.Get()));
    }
    // Runs the dialog on that page; the script acts on it once it is shown.
    bool Run(int32_t tab, std::function<void(TfrmOptions&)> script) {
        bool shown = false;
        // The timer has to be queued before ShowForm, which blocks in its own event loop; the zero
        // delay makes the script run as soon as that loop turns. An ASSERT in the lambda leaves
        // only the lambda, so `shown` carries out to Run whether the form was reached.
        QTimer::singleShot(0, [&shown, script] {
            auto* form = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            shown = true;
            // Offscreen, a modal window is not made the active one by itself.
            QApplication::setActiveWindow(form);
            script(*form);
        });
        // Blocks until the script closes the dialog, which also keeps `shown` alive for the lambda
        // that refers to it. The answer is true for Ok and false for Cancel.
        const bool confirmed = TfrmOptions::ShowForm(editor, tab);
        EXPECT_TRUE(shown);
        return confirmed;
    }
    static void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // sendEvent delivers to the target directly and returns when the key has been handled, so
        // a caller can check the result on its next line.
        QApplication::sendEvent(target, &event);
    }
    // The grid's cell text as the user leaves it.
    static void Edit(TfrmOptions& form, int row, const QString& text) {
        // The row becomes the current one before its text changes, as it would for a user, so the
        // row the dialog sees as current is the one being edited.
        form.grdUserWords->SetRow(row);
        form.grdUserWords->SetEditText(0, row, text);
    }
    kiv::ComPtr<test::TSuggestingChecker> checker{new test::TSuggestingChecker};
};

TEST_F(OptionsForm, TheDialogsTexts) {
    TfrmOptions form(editor);
    EXPECT_EQ(form.windowTitle(), "Настройки");
    EXPECT_EQ(form.pgcMain->count(), 2);
    EXPECT_EQ(form.pgcMain->tabText(0), "Основные");
    EXPECT_EQ(form.pgcMain->tabText(1), "Правописание");
    struct Box {
        QCheckBox* box;
        const char* caption;
        const char* hint;
    };
    const Box boxes[] = {
        {form.chkSpecSym, "Отображать непечатаемые символы",
         "Показывает непечатаемые символы (пробелы, переводы строк, табуляцию)"},
        {form.chkReplaceQuotes, "Заменять кавычки  на «»", "В русской раскладке заменяет двойные кавычки на типографские"},
        {form.chkAutoLocale, "Распознавание раскладки клавиатуры",
         "Автоматически заменяет слова, введенные в неправильной раскладке клавиатуры."},
        {form.chkHelpBrackets, "Автодополнение скобок и кавычек",
         "Автоматически дополняет открывающуюся скобку/кавычку закрывающей"},
        {form.chkSpell, "Проверять орфографию и грамматику в тексте документа", ""},
    };
    // The last box has an empty hint, which checks that it shows no tooltip.
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.box->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.box->toolTip(), QString::fromUtf8(b.hint));
    }
    QStringList labels;
    for (QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
    // Sorting makes the comparison independent of the order in which the form creates its labels,
    // while full equality still fails on a missing or an extra one.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Вид:", "Словарь пользователя:", "Удобства:"}));
    EXPECT_EQ(form.action_add_word->text(), "Добавить");
    EXPECT_EQ(form.action_add_word->toolTip(), "Добавить слово");
    EXPECT_EQ(form.action_del_word->text(), "Удалить");
    EXPECT_EQ(form.action_del_word->toolTip(), "Удалить слово");
    EXPECT_EQ(form.btnOk->text(), "Ok");
    EXPECT_EQ(form.btnCancel->text(), "Отмена");
    EXPECT_EQ(form.minimumSize(), QSize(450, 350));
    EXPECT_EQ(form.maximumSize(), QSize(800, 600));
    EXPECT_EQ(form.grdUserWords->ColCount(), 1);
    EXPECT_EQ(form.grdUserWords->FixedRows(), 0);
    EXPECT_EQ(form.grdUserWords->FixedCols(), 0);
}

TEST_F(OptionsForm, TheCheckBoxesComeFromTheEditorAndGoBackOnOkOnly) {
    struct Case {
        const char* name;
        bool before, after, confirm;
    };
    // Before and after differ in each case, so a box that is not copied in either direction shows
    // up. In the cancelled case the boxes are on when the dialog closes, yet the editor must still
    // read off.
    const Case cases[] = {{"all on, confirmed off", true, false, true},
                          {"all off, confirmed on", false, true, true},
                          {"all off, cancelled", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.SetSpellCheck(c.before);
        editor.SetShowSpecSym(c.before);
        editor.SetReplaceQuotes(c.before);
        editor.SetHelpBrackets(c.before);
        editor.SetAutoLocale(c.before);
        const bool confirmed = Run(0, [&c](TfrmOptions& f) {
            for (QCheckBox* box : {f.chkSpell, f.chkSpecSym, f.chkReplaceQuotes, f.chkHelpBrackets, f.chkAutoLocale}) {
                EXPECT_EQ(box->isChecked(), c.before) << box->objectName().toStdString();
                box->setChecked(c.after);
            }
            (c.confirm ? f.btnOk : f.btnCancel)->click();
        });
        EXPECT_EQ(confirmed, c.confirm);
        // Cancel has to leave the value set before the run, even though the script has already
        // changed the box.
        const bool expected = c.confirm ? c.after : c.before;
        EXPECT_EQ(editor.SpellCheck(), expected);
        EXPECT_EQ(editor.ShowSpecSym(), expected);
        EXPECT_EQ(editor.ReplaceQuotes(), expected);
        EXPECT_EQ(editor.HelpBrackets(), expected);
        EXPECT_EQ(editor.AutoLocale(), expected);
    }
}

// The list in the dialog is empty here because the spelling page was not shown. Ok must not take
// that for an emptied dictionary and write it over the two stored words.
TEST_F(OptionsForm, ConfirmingWithoutTheSpellingPageKeepsTheUserDictionary) {
    EXPECT_TRUE(Run(0, [](TfrmOptions& f) {
        EXPECT_EQ(f.pgcMain->currentIndex(), 0);
        EXPECT_TRUE(f.Words().isEmpty());
        f.btnOk->click();
    }));
    EXPECT_EQ(checker->user->words, (std::vector<std::string>{"альфа", "бета"}));
}

TEST_F(OptionsForm, TheSpellingPageShowsTheWordsAndStoresThemLowerCased) {
    EXPECT_TRUE(Run(1, [](TfrmOptions& f) {
        EXPECT_EQ(f.pgcMain->currentIndex(), 1);
        EXPECT_TRUE(f.grdUserWords->isEnabled());
        EXPECT_EQ(f.Words(), (QStringList{"альфа", "бета"}));
        EXPECT_EQ(f.grdUserWords->RowCount(), 2);
        Edit(f, 1, "Гамма");
        // Adding appends an empty third word and opens the in-place editor on it, which the next
        // line then fills.
        f.action_add_word->trigger();
        f.grdUserWords->InplaceEditor()->setText("ДЕЛЬТА ");
        // The edit has to end with its text in place, as an added word still empty at this point
        // would be dropped from the list.
        f.grdUserWords->HideEditor();
        EXPECT_EQ(f.Words(), (QStringList{"альфа", "Гамма", "ДЕЛЬТА "}));
        EXPECT_EQ(f.grdUserWords->RowCount(), 3);
        f.btnOk->click();
    }));
    // Lower-casing happens on Ok and not while editing: "Гамма" was still capitalised in the
    // dialog. Only the case changes, so the trailing blank of "ДЕЛЬТА " is stored as well.
    EXPECT_EQ(checker->user->words, (std::vector<std::string>{"альфа", "гамма", "дельта "}));
}

TEST_F(OptionsForm, CancellingTheSpellingPageKeepsTheUserDictionary) {
    EXPECT_FALSE(Run(1, [](TfrmOptions& f) {
        Edit(f, 0, "Другое");
        f.btnCancel->click();
    }));
    EXPECT_EQ(checker->user->words, (std::vector<std::string>{"альфа", "бета"}));
}

TEST_F(OptionsForm, TypingIntoTheRowOfAnEmptyListAddsTheWord) {
    checker->user->words.clear();
    EXPECT_TRUE(Run(1, [](TfrmOptions& f) {
        // The grid keeps one row even with no words, so the row count and the word count differ
        // for an empty list. Typing into that spare row has to create word 0 rather than change an
        // existing one.
        ASSERT_EQ(f.grdUserWords->RowCount(), 1);
        Edit(f, 0, "Слово");
        EXPECT_EQ(f.Words(), QStringList{"Слово"});
        f.btnOk->click();
    }));
    EXPECT_EQ(checker->user->words, std::vector<std::string>{"слово"});
}

TEST_F(OptionsForm, TheSpellCheckerIsFetchedWhenTheSpellingPageIsFirstShown) {
    TfrmOptions form(editor);
    // Called while the first page is current, the handler must not load anything.
    form.PageChanged();
    EXPECT_TRUE(form.Words().isEmpty());
    form.pgcMain->setCurrentIndex(1);
    EXPECT_EQ(form.Words(), (QStringList{"альфа", "бета"}));
    // Shown again, the page keeps the list being edited.
    form.pgcMain->setCurrentIndex(0);
    form.pgcMain->setCurrentIndex(1);
    // Loading again and appending would give four words here.
    EXPECT_EQ(form.Words(), (QStringList{"альфа", "бета"}));
}

TEST_F(OptionsForm, WithoutAUserDictionaryTheWordListIsDisabled) {
    struct Case {
        const char* name;
        bool checkerThere;
    };
    for (const Case& c : {Case{"a checker without a user dictionary", true}, Case{"no checker", false}}) {
        SCOPED_TRACE(c.name);
        // Only access to the user dictionary is withdrawn; the double keeps its words, which is
        // how the check after the run can tell that nothing was written to them.
        checker->withUser = false;
        if (!c.checkerThere) kernel->components.erase("spell_checker");
        EXPECT_TRUE(Run(1, [](TfrmOptions& f) {
            EXPECT_FALSE(f.grdUserWords->isEnabled());
            EXPECT_TRUE(f.Words().isEmpty());
            EXPECT_EQ(f.grdUserWords->RowCount(), 1);
            f.btnOk->click();
        }));
        EXPECT_EQ(checker->user->words, (std::vector<std::string>{"альфа", "бета"}));
    }
}

TEST_F(OptionsForm, AddingAndDeletingWords) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::function<void(TfrmOptions&)> act;
        QStringList after;
        int rows, current;
        bool editing;
    };
    auto add = [](TfrmOptions& f) { f.action_add_word->trigger(); };
    auto insertKey = [](TfrmOptions& f) { Press(f.grdUserWords, Qt::Key_Insert); };
    const Case cases[] = {
        {"add appends an empty word and edits it", {"альфа"}, add, {"альфа", ""}, 2, 1, true},
        {"the Insert key adds too", {"альфа"}, insertKey, {"альфа", ""}, 2, 1, true},
        {"add on an empty word only edits it",
         {"альфа"},
         [add](TfrmOptions& f) {
             // The first add appends an empty word and the second finds the current word empty, so
             // it only edits it: two rows, not three.
             add(f);
             add(f);
         },
         {"альфа", ""}, 2, 1, true},
        {"an added word left empty goes again",
         {"альфа"},
         [add](TfrmOptions& f) {
             add(f);
             // Ending the edit with no text removes the added word, taking the grid from two rows
             // to one and the current row from 1 back to 0.
             f.grdUserWords->HideEditor();
         },
         {"альфа"}, 1, 0, false},
        {"add to an empty list", {}, add, {""}, 1, 0, true},
        {"deleting the only word leaves one empty row",
         {"альфа"},
         [](TfrmOptions& f) { f.action_del_word->trigger(); },
         {}, 1, 0, false},
        {"deleting the last word moves up",
         {"альфа", "бета", "гамма"},
         [](TfrmOptions& f) {
             // Row 2 of three goes, leaving rows 0 and 1, so the current row has to drop to 1 to
             // stay inside the grid.
             f.grdUserWords->SetRow(2);
             f.action_del_word->trigger();
         },
         {"альфа", "бета"}, 2, 1, false},
        {"deleting a middle word keeps the row",
         {"альфа", "бета", "гамма"},
         [](TfrmOptions& f) {
             // "гамма" slides up into row 1, so the current row number stays while the word under
             // it changes.
             f.grdUserWords->SetRow(1);
             Press(f.grdUserWords, Qt::Key_Delete, Qt::ControlModifier);
         },
         {"альфа", "гамма"}, 2, 1, false},
        {"a cell edited to blanks deletes its word",
         {"альфа", "бета"},
         [](TfrmOptions& f) { Edit(f, 0, "  "); },
         {"бета"}, 1, 0, false},
        {"nothing to delete beyond the list",
         {},
         [](TfrmOptions& f) { f.action_del_word->trigger(); },
         {}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own words, and its script ends with Cancel, so no case changes
        // what the next one begins with.
        checker->user->words = c.words;
        Run(1, [&c](TfrmOptions& f) {
            c.act(f);
            EXPECT_EQ(f.Words(), c.after);
            EXPECT_EQ(f.grdUserWords->RowCount(), c.rows);
            EXPECT_EQ(f.grdUserWords->Row(), c.current);
            EXPECT_EQ(f.grdUserWords->EditorMode(), c.editing);
            // Must come after the checks: hiding the editor ends the edit mode and drops a word
            // left empty, both of which the case has just compared.
            f.grdUserWords->HideEditor();
            f.btnCancel->click();
        });
    }
}

TEST_F(OptionsForm, TheWordMenuOffersDeletingOnlyOnAWord) {
    checker->user->words = {"альфа"};
    Run(1, [](TfrmOptions& f) {
        // Emitting the signal stands for opening the menu, which is when the delete action's state
        // is refreshed.
        emit f.mnuWords->aboutToShow();
        EXPECT_TRUE(f.action_del_word->isEnabled());
        f.action_del_word->trigger();
        emit f.mnuWords->aboutToShow();
        // The only word is gone, and although the grid still has its one empty row, that row is
        // not a word to delete.
        EXPECT_FALSE(f.action_del_word->isEnabled());
        f.btnCancel->click();
    });
}

TEST_F(OptionsForm, TheEditorsSettingsCommandsOpenTheirPages) {
    struct Case {
        const char* name;
        TDocAction* TDocumentCoreActioned::*action;
        int page;
    };
    const Case cases[] = {{"settings", &TDocumentCoreActioned::ActionOptions, 0},
                          {"spelling settings", &TDocumentCoreActioned::ActionSpellOptions, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each command, so that the value read at the end can come only from this run of
        // the dialog.
        editor.SetSpellCheck(false);
        TDocAction& action = *(editor.*c.action);
        action.Update();
        ASSERT_TRUE(action.Enabled());
        // No page has this index, so a script that does not reach the form fails the comparison
        // below.
        int page = -1;
        QTimer::singleShot(0, [&page] {
            auto* form = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            page = form->pgcMain->currentIndex();
            form->chkSpell->setChecked(true);
            form->btnOk->click();
        });
        // Returns after the dialog has closed, so `page` and the editor's flag are final on the
        // next lines.
        EXPECT_TRUE(action.Execute());
        EXPECT_EQ(page, c.page);
        EXPECT_TRUE(editor.SpellCheck());
    }
}

}  // namespace
}  // namespace pagora
