// The find and replace dialogs as the editor's user meets them: the histories, the options that
// come back from the last accepted dialog, the result bits and what they mean to the editor, the
// replace question and the "not found" notice.
#include "rtl/gui/find/FindReplaceDlgForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "../../../QtTestApp.h"
#include "../../../support/LayoutFit.h"
#include "rtl/gui/forms/AppUi.h"

namespace kiv {
namespace {

// Opens the dialog and runs act on it once it is shown; the dialog's result.
int RunDialog(TFormType type, const QString& text, const std::function<void(TMenuForm&)>& act) {
    testing::App();
    bool seen = false;
    // The timer has to be set before GetFindReplaceDlgRes, which returns only when the dialog is
    // closed. It fires in the dialog's event loop, where the form is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TMenuForm*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda; seen then stays false and the check after the
        // call fails as well.
        ASSERT_TRUE(form);
        seen = true;
        act(*form);
        // An act that leaves the form open would block the test, so the form is cancelled here. A
        // form that act has already closed keeps its own result.
        if (form->isVisible()) form->reject();
    });
    const int result = GetFindReplaceDlgRes(nullptr, type, text);
    EXPECT_TRUE(seen);
    return result;
}

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

TEST(FindReplaceDlgForm, HistoriesKeepEachTextOnceMostRecentFirst) {
    struct Case {
        const char* name;
        TFormType type;
        QStringList pushed;
        QStringList expected;
    };
    // Eight is also the length at which a history is full, so pushing these words replaces
    // whatever earlier cases or tests left in it.
    const QStringList eight = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"};
    const Case cases[] = {
        {"eight fill the list", ftFIND, eight, {"h8", "h7", "h6", "h5", "h4", "h3", "h2", "h1"}},
        {"a ninth drops the oldest",
         ftFIND,
         eight + QStringList{"h9"},
         {"h9", "h8", "h7", "h6", "h5", "h4", "h3", "h2"}},
        {"a repeated text moves to the front",
         ftFIND,
         eight + QStringList{"h3"},
         {"h3", "h8", "h7", "h6", "h5", "h4", "h2", "h1"}},
        {"the front text again changes nothing",
         ftREPLACE,
         eight + QStringList{"h8"},
         {"h8", "h7", "h6", "h5", "h4", "h3", "h2", "h1"}},
        {"replacements apart from searches",
         ftREPLACE,
         eight + QStringList{"r"},
         {"r", "h8", "h7", "h6", "h5", "h4", "h3", "h2"}},
    };
    for (const Case& c : cases) {
        // The histories are not cleared between cases. Pushing h1 to h8 brings the list back to
        // h8...h1 each time, since a repeated word moves to the front and older ones fall off the
        // end. A further h3 then gives h3, h8, h7, h6, h5, h4, h2, h1.
        for (const QString& w : c.pushed) SetLastHistoryWord(w, c.type);
        EXPECT_EQ(HistoryWords(c.type), c.expected) << c.name;
        EXPECT_EQ(GetLastHistoryWord(c.type), c.expected.front()) << c.name;
    }
    // Eight new searches replace the whole search list; the front replacement must still be the
    // "r" of the last case.
    for (const QString& w : eight) SetLastHistoryWord("f" + w, ftFIND);
    EXPECT_EQ(GetLastHistoryWord(ftREPLACE), QStringLiteral("r")) << "the search history leaves the other alone";
}

TEST(FindReplaceDlgForm, TheFindDialogShowsOnlyWhatFindingNeeds) {
    SetLastHistoryWord(QStringLiteral("older"), ftFIND);
    SetLastHistoryWord(QStringLiteral("newest"), ftFIND);
    // The last accepted result outlives a dialog and a test, so its value here depends on what ran
    // before. The default options are checked only when it is 0, and after the cancel it must be
    // unchanged.
    const int before = LastFindReplaceResult();
    const int result = RunDialog(ftFIND, QStringLiteral("word"), [&](TMenuForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Поиск текста"));
        EXPECT_EQ(form.CTextToFind->currentText(), QStringLiteral("word"));
        // Only the first two entries are compared, because the list may still hold words of
        // earlier tests.
        EXPECT_EQ(Items(form.CTextToFind).mid(0, 2), (QStringList{"newest", "older"})) << "most recent first";
        EXPECT_FALSE(form.ReplaceAllButton->isVisible());
        EXPECT_FALSE(form.CTextToReplace->isVisible());
        EXPECT_FALSE(form.LabelReplace->isVisible());
        EXPECT_FALSE(form.CBPrompt->isVisible());
        EXPECT_TRUE(form.OkButton->isDefault());
        EXPECT_EQ(form.CancelButton->text(), QStringLiteral("Отменить"));
        if (before == 0) {
            EXPECT_TRUE(form.RBForward->isChecked());
            EXPECT_TRUE(form.RBFromCursor->isChecked());
            EXPECT_TRUE(form.RBGlobal->isChecked());
            EXPECT_FALSE(form.CBSensitive->isChecked());
        }
        form.CancelButton->click();
    });
    EXPECT_EQ(result, kFindDlgCancel);
    EXPECT_EQ(GetLastHistoryWord(ftFIND), QStringLiteral("newest")) << "cancel changes no history";
    EXPECT_EQ(LastFindReplaceResult(), before) << "nor the last result";
}

TEST(FindReplaceDlgForm, AnAcceptedResultComesBackWithTheNextDialog) {
    const int result = RunDialog(ftFIND, QStringLiteral("needle"), [](TMenuForm& form) {
        form.RBBackward->setChecked(true);
        form.CBSensitive->setChecked(true);
        form.RBEntire->setChecked(true);
        form.OkButton->click();
    });
    // RBEntire has no bit of its own: it shows as the absence of kFindDlgFromCursor.
    // kFindDlgWholeText belongs to RBGlobal, which is still checked.
    EXPECT_EQ(result, kFindDlgAccepted | kFindDlgWholeText | kFindDlgBackwards | kFindDlgMatchCase);
    EXPECT_EQ(result % 2, 1) << "never taken for the cancel result";
    EXPECT_EQ(LastFindReplaceResult(), result);
    EXPECT_EQ(GetLastHistoryWord(ftFIND), QStringLiteral("needle"));
    // A second dialog takes its options from the result just accepted; it is cancelled, so that
    // result stays in force.
    RunDialog(ftFIND, QString(), [](TMenuForm& form) {
        EXPECT_TRUE(form.RBBackward->isChecked());
        EXPECT_TRUE(form.CBSensitive->isChecked());
        EXPECT_TRUE(form.RBEntire->isChecked());
        EXPECT_TRUE(form.RBGlobal->isChecked());
        EXPECT_FALSE(form.CBWhole->isChecked());
        form.CancelButton->click();
    });
}

TEST(FindReplaceDlgForm, ReplaceAllAddsItsBitAndTheReplacementIsRemembered) {
    // Gives the replacement combo a known front entry, which the dialog must offer as its text.
    SetLastHistoryWord(QStringLiteral("before"), ftREPLACE);
    const int result = RunDialog(ftREPLACE, QStringLiteral("old"), [](TMenuForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Замена текста"));
        EXPECT_TRUE(form.ReplaceAllButton->isVisible());
        EXPECT_TRUE(form.CBPrompt->isVisible());
        EXPECT_EQ(form.CTextToReplace->currentText(), QStringLiteral("before")) << "the last replacement";
        form.CTextToReplace->setEditText(QStringLiteral("new"));
        // The options are set one by one because the form opens with those of the last accepted
        // dialog, for instance backwards and case-sensitive from the test above.
        form.RBForward->setChecked(true);
        form.RBFromCursor->setChecked(true);
        form.CBPrompt->setChecked(true);
        form.CBSensitive->setChecked(false);
        form.CBWhole->setChecked(true);
        form.ReplaceAllButton->click();
    });
    EXPECT_EQ(result, kFindDlgAccepted | kFindDlgWholeText | kFindDlgFromCursor | kFindDlgWholeWord | kFindDlgPrompt |
                          kFindDlgReplaceAll);
    EXPECT_EQ(GetLastHistoryWord(ftFIND), QStringLiteral("old"));
    EXPECT_EQ(GetLastHistoryWord(ftREPLACE), QStringLiteral("new"));
    // The last result now carries kFindDlgPrompt, while the find dialog does not show that check
    // box. The bit has to be masked out, or a choice the user cannot see would come along.
    RunDialog(ftFIND, QStringLiteral("x"), [](TMenuForm& form) {
        EXPECT_EQ(form.GetMaskedResult() & kFindDlgPrompt, 0) << "the find dialog never asks before replacing";
        form.CancelButton->click();
    });
}

TEST(FindReplaceDlgForm, AnEmptySearchTextKeepsTheDialogOpen) {
    std::vector<std::string> alerts;
    // The hook writes to a local vector, so it must be replaced by an empty one before the test
    // returns.
    AppUi::SetAlertHook([&](const std::string& text, const std::string&) { alerts.push_back(text); });
    const int result = RunDialog(ftFIND, QString(), [](TMenuForm& form) {
        // Cleared by hand, so that the check does not depend on what the form fills in for an
        // empty text.
        form.CTextToFind->setEditText(QString());
        form.OkButton->click();
        EXPECT_TRUE(form.isVisible()) << "still open";
        // This button is hidden in the find dialog, but click() works on a hidden button too. It
        // must refuse an empty text just as OK does, which gives the second alert.
        form.ReplaceAllButton->click();
        EXPECT_TRUE(form.isVisible());
    });
    AppUi::SetAlertHook({});
    // Neither click closed the form; RunDialog cancelled it at the end.
    EXPECT_EQ(result, kFindDlgCancel);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Строка поиска не может быть пустой.");
}

TEST(FindReplaceDlgForm, EnterAcceptsAndEscapeCancelsInTheSearchCombo) {
    struct Case {
        Qt::Key key;
        bool accepted;
    };
    // Return and the keypad's Enter are different keys in Qt and both must accept.
    for (const Case c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Enter, true}, Case{Qt::Key_Escape, false}}) {
        // The key goes to the line edit inside the combo, as when the user types there, so the
        // combo must not swallow it.
        const int result = RunDialog(ftFIND, QStringLiteral("typed"),
                                     [&](TMenuForm& form) { QTest::keyClick(form.CTextToFind->lineEdit(), c.key); });
        EXPECT_EQ(result != kFindDlgCancel, c.accepted) << c.key;
        EXPECT_EQ((result & kFindDlgAccepted) != 0, c.accepted) << c.key;
    }
}

TEST(FindReplaceDlgForm, EveryResultBitReachesTheEditorsOptions) {
    struct Case {
        int result;
        TFormType type;
        TSynSearchOptions expected;
    };
    // With neither scope bit in the result both scope options are on. Each bit takes one away:
    // kFindDlgWholeText removes ssoSelectedOnly, and kFindDlgFromCursor removes ssoEntireScope.
    const TSynSearchOptions scopes = ssoEntireScope | ssoSelectedOnly;
    // ssoReplace comes from the dialog type and not from a bit, as the row with ftREPLACE shows.
    // In the last row both scope bits are set, so both scope options are gone and the rest are on.
    const Case cases[] = {
        {kFindDlgAccepted, ftFIND, scopes},
        {kFindDlgAccepted | kFindDlgWholeText, ftFIND, ssoEntireScope},
        {kFindDlgAccepted | kFindDlgFromCursor, ftFIND, ssoSelectedOnly},
        {kFindDlgAccepted | kFindDlgBackwards, ftFIND, scopes | ssoBackwards},
        {kFindDlgAccepted | kFindDlgMatchCase, ftFIND, scopes | ssoMatchCase},
        {kFindDlgAccepted | kFindDlgWholeWord, ftFIND, scopes | ssoWholeWord},
        {kFindDlgAccepted | kFindDlgPrompt, ftFIND, scopes | ssoPrompt},
        {kFindDlgAccepted | kFindDlgReplaceAll, ftFIND, scopes | ssoReplaceAll},
        {kFindDlgAccepted, ftREPLACE, scopes | ssoReplace},
        {0x1FF, ftREPLACE, ssoMatchCase | ssoWholeWord | ssoBackwards | ssoReplace | ssoReplaceAll | ssoPrompt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DlgResToSearchOption(c.result, c.type), c.expected) << std::hex << c.result << " " << c.type;
    const TSynSearchOptions all = ssoMatchCase | ssoWholeWord | ssoBackwards | ssoEntireScope | ssoSelectedOnly |
                                  ssoReplace | ssoReplaceAll | ssoPrompt;
    // Turning options into those of a plain search drops the two replace options and the two
    // scopes, and keeps direction, case, whole word and prompt.
    EXPECT_EQ(AdoptToFind(all), ssoMatchCase | ssoWholeWord | ssoBackwards | ssoPrompt);
    EXPECT_EQ(AdoptToFind(ssoReplace | ssoEntireScope), TSynSearchOptions());
}

struct Shown {
    QString title, instruction, content, defaultButton;
    QStringList buttons;
};

// Runs show while the task dialog it opens is read and the button with that caption (empty:
// Escape) is pressed.
Shown Answer(const QString& press, const std::function<void()>& show) {
    testing::App();
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown.title = dialog->windowTitle();
        QPushButton* pressed = nullptr;
        // Only buttons with the object name "button" are taken: the ones that answer the question,
        // in their order on screen.
        for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
            shown.buttons << b->text();
            if (b->isDefault()) shown.defaultButton = b->text();
            if (b->text() == press) pressed = b;
        }
        shown.instruction = dialog->findChild<QLabel*>("instruction")->text();
        shown.content = dialog->findChild<QLabel*>("content")->text();
        // The click comes after the texts are read because it closes the dialog. A caption that no
        // button has ends like Escape; the callers' check of the button list brings such a slip to
        // light.
        if (pressed)
            pressed->click();
        else
            dialog->reject();
    });
    show();
    return shown;
}

TEST(FindReplaceDlgForm, TheReplaceQuestionsAnswersBecomeActions) {
    struct Case {
        QString press;
        TSynReplaceAction action;
    };
    const Case cases[] = {{"Заменить", raReplace},
                          {"Заменить всё", raReplaceAll},
                          {"Пропустить", raSkip},
                          {"Отмена", raCancel},
                          {QString(), raCancel}};
    TReplaceDlgProcObj prompt;
    for (const Case& c : cases) {
        TSynReplaceAction action = raReplace;
        // The action starts with a value other than the expected one, so a prompt that leaves it
        // untouched fails. For raReplace it starts as raCancel, for the others as raReplace.
        if (c.action == raReplace) action = raCancel;
        const Shown shown = Answer(c.press, [&] {
            prompt.ReplasePromptDlg(nullptr, QStringLiteral("alpha"), QStringLiteral("beta"), 3, 7, action);
        });
        EXPECT_EQ(action, c.action) << c.press.toStdString();
        EXPECT_EQ(shown.instruction, QStringLiteral("Подтвердите замену"));
        EXPECT_EQ(shown.content, QStringLiteral("Заменить 'alpha' на 'beta'?"));
        EXPECT_EQ(shown.defaultButton, QStringLiteral("Заменить"));
        EXPECT_EQ(shown.buttons, (QStringList{"Заменить", "Заменить всё", "Пропустить", "Отмена"}));
    }
}

TEST(FindReplaceDlgForm, NotFoundNamesTheSearchText) {
    const Shown shown = Answer(QStringLiteral("OK"), [] { ShowNotFoundText(QStringLiteral("иголка")); });
    EXPECT_EQ(shown.title, QStringLiteral("Поиск"));
    EXPECT_EQ(shown.instruction, QStringLiteral("Строка поиска 'иголка' не найдена."));
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

TEST(FindReplaceDlgForm, LayoutFitsItsCaptions) {
    testing::App();
    for (TFormType type : {ftFIND, ftREPLACE}) {
        const auto clipped = test::ClippedAtBothFonts([type] {
            return std::make_unique<TMenuForm>(nullptr, type, QStringLiteral("текст"), QStringLiteral("замена"));
        });
        // GoogleTest evaluates the streamed message only on failure, so front() is not called on
        // an empty list.
        EXPECT_TRUE(clipped.empty()) << type << ": " << clipped.front();
    }
}

}  // namespace
}  // namespace kiv
