// The confirmations and the flag-driven message box as the user meets them: their buttons, which
// one is the default and what each answers.
#include "rtl/gui/forms/AppUiConfirm.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/intf/documents/report_intf.h"
#include "rtl/gui/forms/ErrorBox.h"
#include "rtl/tools/text/ID.h"

namespace kiv {
namespace {

using platform::TaskDialogIcon;

struct Shown {
    QStringList buttons;
    QString defaultButton, instruction, content;
};

// Runs show while the dialog it opens is read and the button with that caption (empty: Escape)
// is pressed.
Shown Answer(const QString& press, const std::function<void()>& show) {
    testing::App();
    Shown shown;
    // Shows that the dialog really opened; without it a call that shows nothing would hand back
    // empty texts unnoticed.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen = true;
        QPushButton* pressed = nullptr;
        // The object name "button" limits the search to the answering buttons, so a toggle for the
        // details is not listed.
        for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
            shown.buttons << b->text();
            if (b->isDefault()) shown.defaultButton = b->text();
            if (b->text() == press) pressed = b;
        }
        shown.instruction = dialog->findChild<QLabel*>("instruction")->text();
        shown.content = dialog->findChild<QLabel*>("content")->text();
        // Pressing waits until the texts are read, since it closes the dialog. An empty or unknown
        // caption takes the way of Escape.
        if (pressed)
            pressed->click();
        else
            dialog->reject();
    });
    show();
    EXPECT_TRUE(seen);
    return shown;
}

TEST(AppUiConfirm, TheMessageBoxFlagsGiveIconButtonsAndDefault) {
    testing::App();
    struct Case {
        unsigned flags;
        TaskDialogIcon icon;
        QStringList buttons;
        QString defaultButton;
    };
    // The flags follow the Windows MessageBox layout: the lowest digit picks the button set, the
    // next one the icon, the hundreds the default button counted from 0, and 0x4000 adds help. So
    // 0x24 | 0x100 is a question with Да and Нет whose second button is the default. Help stands
    // first and is counted too: with 0x100 the default is OK, without it Помощь. A default beyond
    // the last button, as with 0x300 on two buttons, leaves none, and the set 0x02 gives no
    // buttons.
    const Case cases[] = {
        {0x00, TaskDialogIcon::None, {"OK"}, "OK"},
        {0x11, TaskDialogIcon::Error, {"OK", "Отмена"}, "OK"},
        {0x24 | 0x100, TaskDialogIcon::Question, {"Да", "Нет"}, "Нет"},
        {0x33 | 0x200, TaskDialogIcon::Warning, {"Да", "Нет", "Отмена"}, "Отмена"},
        {0x44 | 0x300, TaskDialogIcon::Information, {"Да", "Нет"}, ""},
        {0x4000 | 0x01 | 0x100, TaskDialogIcon::None, {"Помощь", "OK", "Отмена"}, "OK"},
        {0x4000 | 0x04, TaskDialogIcon::None, {"Помощь", "Да", "Нет"}, "Помощь"},
        {0x02 | 0x400, TaskDialogIcon::None, {}, ""},
    };
    for (const Case& c : cases) {
        const platform::TaskDialogSpec spec = AppUi::AdvMessageBoxSpec("T", "I", "C", c.flags);
        QStringList buttons;
        QString defaultButton;
        for (const auto& b : spec.buttons) {
            buttons << b.caption;
            // With no button for the default answer the name stays empty, which is what the rows
            // with "" expect.
            if (b.answer == spec.defaultAnswer) defaultButton = b.caption;
        }
        EXPECT_EQ(spec.icon, c.icon) << c.flags;
        EXPECT_EQ(buttons, c.buttons) << c.flags;
        EXPECT_EQ(defaultButton, c.defaultButton) << c.flags;
    }
}

TEST(AppUiConfirm, TheMessageBoxAnswersTheClassicNumbersAndHelpGivesNought) {
    struct Case {
        unsigned flags;
        QString press;
        int answer;
    };
    // Help ends the box with 0 and not with a number of its own. The empty caption stands for
    // Escape, which answers IDCANCEL in the set with three buttons.
    const Case cases[] = {
        {0x24, "Нет", AppUi::IDNO}, {0x24, "Да", AppUi::IDYES},  {0x4001, "Помощь", 0},
        {0x01, "OK", AppUi::IDOK},  {0x03, "", AppUi::IDCANCEL},
    };
    for (const Case& c : cases) {
        // No expected answer is -1, so a call that sets nothing is noticed.
        int answer = -1;
        const Shown shown = Answer(c.press, [&] { answer = AppUi::AdvMessageBox("T", "вопрос", "текст", c.flags); });
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(shown.instruction, "вопрос");
        EXPECT_EQ(shown.content, "текст");
    }
    // The shorter overload has no content text. Its answer is not compared; Answer itself checks
    // that a dialog opened.
    Answer("Нет", [] { AppUi::AdvMessageBox("T", "вопрос", 0x124); });
}

TEST(AppUiConfirm, TheConfirmationsDefaultToTheRefusingButton) {
    struct Case {
        // Kept as a function, so that the dialog opens only inside Answer, after the timer is set.
        std::function<bool()> ask;
        QString press;
        bool answer;
        QStringList buttons;
        QString defaultButton, instruction, content;
    };
    // ConfirmDelete puts the given name in the instruction, while ConfirmDeleteDef has a fixed
    // instruction and puts the name in the content. ConfirmOk and ConfirmYes show their question
    // as the instruction and leave the content empty.
    const Case cases[] = {
        {[] { return AppUi::ConfirmRemove("c", "i", "Удалить", {}, nullptr, "Оставить"); },
         "Удалить",
         true,
         {"Удалить", "Оставить"},
         "Оставить",
         "i",
         "c"},
        {[] { return AppUi::ConfirmRemove("c", "i", "Удалить", {}, nullptr, "Оставить"); },
         "",
         false,
         {"Удалить", "Оставить"},
         "Оставить",
         "i",
         "c"},
        {[] { return AppUi::ConfirmDelete("узел"); }, "Нет", false, {"Да", "Нет"}, "Нет", "узел", ""},
        {[] { return AppUi::ConfirmDelete("узел", "с", "подробно"); }, "Да", true, {"Да", "Нет"}, "Нет", "узел", "с"},
        {[] { return AppUi::ConfirmDeleteDef("узел"); },
         "Да",
         true,
         {"Да", "Нет"},
         "Нет",
         "Подтвердите удаление",
         "узел"},
        {[] { return AppUi::ConfirmOk("ок?"); }, "OK", true, {"OK", "Отмена"}, "Отмена", "ок?", ""},
        {[] { return AppUi::ConfirmYes("да?"); }, "Да", true, {"Да", "Нет"}, "Нет", "да?", ""},
        {[] { return AppUi::ConfirmYes("да?"); }, "Нет", false, {"Да", "Нет"}, "Нет", "да?", ""},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so it has to be assigned.
        bool answer = !c.answer;
        const Shown shown = Answer(c.press, [&] { answer = c.ask(); });
        EXPECT_EQ(answer, c.answer) << c.instruction.toStdString();
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.defaultButton, c.defaultButton);
        EXPECT_EQ(shown.instruction, c.instruction);
        EXPECT_EQ(shown.content, c.content);
    }
}

TEST(AppUiConfirm, SaveIntoNamesTheKindAndTheQuotedName) {
    testing::App();
    struct Case {
        QString kind;
        bool noToAll;
        QString press;
        int answer;
        QString text;
    };
    // The kind stands before the quoted name, and an empty kind must leave no second space behind.
    // The plain save button answers IDYES.
    const Case cases[] = {
        {"отчёт", true, "Нет для всех", AppUi::IDNOTOALL, "Сохранить изменения в отчёт \"Итоги\"?"},
        {"", false, "Сохранить", AppUi::IDYES, "Сохранить изменения в \"Итоги\"?"},
    };
    for (const Case& c : cases) {
        int answer = -1;
        QString text;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            // The question is found by its first word among the labels of the box, and the button
            // by its caption.
            for (QLabel* l : box->findChildren<QLabel*>())
                if (l->text().startsWith("Сохранить")) text = l->text();
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == c.press) b->click();
        });
        answer = AppUi::ConfirmSaveInto("Итоги", c.kind, c.noToAll);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(text, c.text);
    }
}

TEST(AppUiConfirm, TheAlertCopiesItsTextsAndStaysOpen) {
    testing::App();
    struct Case {
        QString text, instruction, expanded;
        QString shownInstruction, shownContent, copied;
    };
    // With no instruction the text moves up into its place and the content stays empty, so the
    // copy holds it once. The details follow under their own heading, and each part of the copy
    // ends with \r\n.
    const Case cases[] = {
        {"всё", "", "", "всё", "", "всё\r\n"},
        {"текст", "заголовок", "стек", "заголовок", "текст", "заголовок\r\nтекст\r\nПодробности:\r\nстек\r\n"},
        {"текст", "", "стек", "текст", "", "текст\r\nПодробности:\r\nстек\r\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a copy from the case before cannot pass for this one.
        QGuiApplication::clipboard()->clear();
        bool stayedOpen = false;
        QString toggle;
        Shown shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            // The toggle exists only when there are details; without it the caption stays empty,
            // as expected below.
            if (auto* t = dialog->findChild<QPushButton*>("toggle")) toggle = t->text();
            shown.instruction = dialog->findChild<QLabel*>("instruction")->text();
            shown.content = dialog->findChild<QLabel*>("content")->text();
            QPushButton* ok = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
                shown.buttons << b->text();
                if (b->text() == "OK") ok = b;
                if (b->text() == "Копировать") b->click();
            }
            // Read after the copy button was clicked in the loop and before OK is, so it tells
            // whether copying closed the dialog.
            stayedOpen = dialog->isVisible();
            ASSERT_TRUE(ok);
            ok->click();
        });
        AppUi::AlertEx(c.text, c.instruction, c.expanded, TaskDialogIcon::Information);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(shown.instruction, c.shownInstruction);
        EXPECT_EQ(shown.content, c.shownContent);
        EXPECT_EQ(shown.buttons, (QStringList{"Копировать", "OK"}));
        EXPECT_EQ(toggle, c.expanded.isEmpty() ? "" : "Показать подробности");
    }
}

// The report module's printer, given by a kernel that has one: the jobs it was handed.
class TPrinter : public TImplements<TInterfacedObject, IFilterManager> {
public:
    void PrintPlainText(const TPlainTextPrint& job) override { jobs.push_back(job); }
    std::vector<TPlainTextPrint> jobs;
};
// A kernel double that can lose its printer: with withPrinter off it raises for "filter_manager",
// otherwise the request goes on to the component table of the base.
class TPrintingKernel : public test::TKernelDouble {
public:
    bool withPrinter = true;
    void GetComponent(const std::string& name, const GUID& iid, void** component) override {
        // The real kernel raises for a component that no ini file describes.
        if (!withPrinter && name == "filter_manager") throw EKernelError("Модуль для компонента filter_manager не описан");
        TKernelDouble::GetComponent(name, iid, component);
    }
};

TEST(AppUiConfirm, PrintIsOfferedWhenAModulePrintsAndPrintsWhatIsCopied) {
    testing::App();
    ComPtr<TPrintingKernel> kernel(new TPrintingKernel);
    ComPtr<TPrinter> printer(new TPrinter);
    // The cast names the interface whose IUnknown is stored, since the printer class reaches
    // IUnknown through its bases.
    kernel->components["filter_manager"] = ComPtr<IUnknown>(static_cast<IFilterManager*>(printer.Get()));
    // The alert looks for a printer through this global, so it is set before the dialog opens and
    // released at the end, or later tests would still find this kernel.
    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    // The pass with a printer comes first and expects exactly one job; the pass without one ends
    // at the button check.
    for (bool withPrinter : {true, false}) {
        SCOPED_TRACE(withPrinter);
        kernel->withPrinter = withPrinter;
        QStringList buttons;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            title = dialog->windowTitle();
            QPushButton* ok = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>("button")) {
                buttons << b->text();
                // Printing, like copying, leaves the alert open, so OK is still needed to end it.
                if (b->text() == "Печать") b->click();
                if (b->text() == "OK") ok = b;
            }
            ASSERT_TRUE(ok);
            ok->click();
        });
        AppUi::AlertEx("текст", "Заголовок", "подробно", TaskDialogIcon::Information);
        if (!withPrinter) {
            EXPECT_EQ(buttons, (QStringList{"Копировать", "OK"})) << "nothing to print with: no button";
            continue;
        }
        EXPECT_EQ(buttons, (QStringList{"Копировать", "Печать", "OK"}));
        ASSERT_EQ(printer->jobs.size(), 1u);
        const TPlainTextPrint& job = printer->jobs[0];
        EXPECT_EQ(QString::fromStdString(job.title), title);
        // The printed text must be the very text that the copy button would put on the clipboard.
        EXPECT_EQ(QString::fromStdString(job.text), AppUi::AlertCopyText("Заголовок", "текст", "подробно"));
        EXPECT_EQ(job.page.size.width, 210);
        EXPECT_EQ(job.page.size.height, 297);
        EXPECT_EQ(job.page.orientation, poPortrait);
        EXPECT_EQ(job.page.margins.left, 20);
        EXPECT_EQ(job.page.margins.top, 15);
        EXPECT_EQ(job.page.margins.right, 10);
        EXPECT_EQ(job.page.margins.bottom, 15);
        // The paper width less the side margins: 210 - 20 - 10 = 180.
        EXPECT_EQ(job.columnWidth, 180);
        EXPECT_EQ(job.charsPerLine, 80);
        EXPECT_EQ(job.linesPerPage, 64);
        EXPECT_EQ(job.fontColor, 0u);
    }
    QuorvelKernel.Reset();
}

TEST(AppUiConfirm, AConfirmDialogIsAQuestionThatAnswersItsButtonOrCancel) {
    testing::App();
    // The empty caption is Escape, which must give IDCANCEL although the dialog has no button with
    // that answer.
    for (const QString& press : {QString("Да"), QString("Нет"), QString()}) {
        int answer = -1;
        AppUi::TConfirmDialog dialog =
            AppUi::CreateConfirmDialog("c", "i", {{"Да", AppUi::IDYES}, {"Нет", AppUi::IDNO}});
        // The spec is filled in before Execute, so icon and title can be checked without showing
        // anything.
        EXPECT_EQ(dialog.spec.icon, TaskDialogIcon::Question);
        EXPECT_EQ(dialog.spec.title, AppUi::GetDialogCaption());
        const Shown shown = Answer(press, [&] { answer = dialog.Execute(); });
        EXPECT_EQ(answer, press == "Да"    ? AppUi::IDYES
                          : press == "Нет" ? AppUi::IDNO
                                           : AppUi::IDCANCEL)
            << press.toStdString();
        EXPECT_EQ(shown.buttons, (QStringList{"Да", "Нет"}));
        EXPECT_EQ(shown.instruction, "i");
        EXPECT_EQ(shown.content, "c");
    }
}

TEST(AppUiConfirm, TheFormattedDebugAlertShowsItsText) {
    // Formats as printf does: a string, an integer and a number with one decimal. The result goes
    // into the content under the fixed instruction "Debug".
    const Shown shown = Answer("OK", [] { AppUi::AlertDebugFmt("%s = %d, %.1f", "ключ", 42, 2.5); });
    EXPECT_EQ(shown.instruction, "Debug");
    EXPECT_EQ(shown.content, "ключ = 42, 2.5");
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

TEST(AppUiConfirm, TheDebugAlertAlignsItsEqualSigns) {
    AppUi::TDebugAlert alert;
    // The calls can be chained, and MarkSelected marks the value of the line appended just before
    // it, here the 42.
    alert.AppendStr("ab", "1").AppendInt("abcde", 42).MarkSelected().AppendRowID("id", 5);
    const QString text = alert.Text();
    // The names are padded to the longest one: "abcde" has five letters, so "ab" gets three spaces
    // more before its equal sign.
    EXPECT_EQ(text, "ab    = 1\r\nabcde = 42\r\nid    = " + QString::fromStdString(FormatID(5)) + "\r\n");
    // The range counts in Text(): the first line takes 9 characters and \r\n, the second has
    // "abcde = " before its value, so 42 starts at 11 + 8 = 19 with length 2.
    const auto [start, length] = alert.SelectedRange();
    EXPECT_EQ(text.mid(start, length), "42");
    // With nothing marked the start is -1 and the length 0.
    EXPECT_EQ(AppUi::TDebugAlert().SelectedRange(), std::make_pair(-1, 0));
}

TEST(AppUiConfirm, TheDebugAlertShowsItsLinesWithTheSelectedValueSelected) {
    testing::App();
    AppUi::TDebugAlert alert;
    alert.AppendStr("ab", "1").AppendInt("abcde", 42).MarkSelected().AppendStr("c", "x");
    QString selected, shown, family, instruction;
    bool expanded = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TErrorMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto* memo = box->findChild<QTextEdit*>("ExpandedTextMemo");
        // The memo has one character per line end where Text() has two, so the 42 starts at 18
        // here and not at 19. Passing the range on unchanged would select the wrong characters.
        selected = memo->textCursor().selectedText();
        shown = memo->toPlainText();
        family = memo->font().family();
        instruction = box->findChild<QLabel*>("InstructionLabel")->text();
        // The details must be open from the start, because the lines of the alert are shown there
        // and not in the content.
        expanded = box->IsExpanded() && memo->isVisible();
        box->accept();
    });
    alert.Execute();
    EXPECT_EQ(instruction, "Debug");
    EXPECT_EQ(selected, "42");
    EXPECT_EQ(shown, "ab    = 1\nabcde = 42\nc     = x\n");
    // The padding lines the equal signs up only in a font of fixed width.
    EXPECT_EQ(family, QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_TRUE(expanded);
}

TEST(AppUiConfirm, TheDisableCounterNests) {
    EXPECT_FALSE(AppUi::isDisableAppUI());
    AppUi::BeginDisableAppUI();
    AppUi::BeginDisableAppUI();
    // One end after two begins must leave the interface disabled. The counter is shared state, so
    // the test ends as many times as it begins.
    AppUi::EndDisableAppUI();
    EXPECT_TRUE(AppUi::isDisableAppUI());
    AppUi::EndDisableAppUI();
    EXPECT_FALSE(AppUi::isDisableAppUI());
}

}  // namespace
}  // namespace kiv
