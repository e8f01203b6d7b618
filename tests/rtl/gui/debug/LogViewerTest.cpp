/*
 * Tests a message window that exists once per process and collects log text. Most tests take it
 * through the fixture's Window, write to it with WriteLog and read the memo back; others close or
 * hide it and check what the kernel double's configuration loaded and stored. Because the window
 * outlives a test body, TearDown closes it and carries out its deferred deletion. Message boxes
 * block, so MessageOf queues the code that reads and dismisses them before it makes the call.
 */
#include "rtl/gui/debug/LogViewer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../tools/TempLog.h"
#include "LogKernel.h"

namespace kiv {
namespace {

// Runs show while the message box it opens is read and closed; the box's title and instruction.
QStringList MessageOf(const std::function<void()>& show) {
    QStringList seen;
    QObject scope;  // a box that never opened must not be looked for after this call
    QTimer::singleShot(0, &scope, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // No box leaves the list empty, which is how a caller checks that nothing was reported.
        if (!dialog) return;
        seen << dialog->windowTitle() << dialog->findChild<QLabel*>("instruction")->text();
        dialog->reject();
    });
    show();
    return seen;
}

class LogViewer : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
    void TearDown() override {
        CloseLogViewer();
        // A deferred deletion waits for an event loop, which the test bodies do not run
        // themselves, so it is carried out here; otherwise the old window could linger into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TFormShowLog* Window() {
        TFormShowLog* form = GetLogViewer(kernel_.Get());
        EXPECT_TRUE(form);
        return form;
    }
    ComPtr<test::TLogKernel> kernel_{new test::TLogKernel};
};

TEST_F(LogViewer, PiecesContinueTheLastLineAndTheFlagStartsTheNext) {
    struct Write {
        std::string text;
        bool newLine;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        QString shown;
    };
    // A break at the end of a text and the flag count separately: in the last case the first write
    // ends the line of a and then an empty one, so b lands on the third line. CR LF is one break,
    // and so is a lone CR.
    const Case cases[] = {
        {"two letters without the flag", {{"a", false}, {"b", false}}, "ab"},
        {"the flag on the first", {{"a", true}, {"b", false}}, "a\nb"},
        {"three line breaks", {{"x", false}, {"1\n2\n3\n", false}}, "x1\n2\n3\n"},
        {"every kind of break", {{"a\r\nb\rc\nd", false}}, "a\nb\nc\nd"},
        {"an empty text does nothing", {{"a", false}, {"", true}, {"b", false}}, "ab"},
        {"the flag after the last line", {{"a\n", true}, {"b", true}}, "a\n\nb\n"},
    };
    for (const Case& c : cases) {
        TFormShowLog* form = Window();
        form->ClearLog();
        for (const Write& w : c.writes) form->WriteLog(w.text, w.newLine, false);
        EXPECT_EQ(form->GetMemo()->toPlainText(), c.shown) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
    }
}

TEST_F(LogViewer, TheCaretFollowsTheEndOnlyFromTheLastLine) {
    TFormShowLog* form = Window();
    QPlainTextEdit* memo = form->GetMemo();
    form->WriteLog("one", true, false);
    form->WriteLog("two", true, false);
    // Two flagged writes fill blocks 0 and 1 and leave an empty block 2, where the caret waits.
    EXPECT_EQ(memo->textCursor().blockNumber(), 2) << "followed to the start of the last line";
    EXPECT_EQ(memo->textCursor().positionInBlock(), 0);

    QTextCursor above(memo->document()->findBlockByNumber(0));
    above.setPosition(above.position() + 1);
    memo->setTextCursor(above);
    // The caret now stands in the first line, as for someone reading back, so new text must not
    // move it.
    form->WriteLog("three\nfour", true, false);
    EXPECT_EQ(memo->textCursor().position(), 1) << "the caret above the end stays";
    EXPECT_EQ(memo->toPlainText(), "one\ntwo\nthree\nfour\n");
}

TEST_F(LogViewer, ABatchRunHasNoWindow) {
    kernel_->batchMode = true;
    EXPECT_EQ(GetLogViewer(kernel_.Get()), nullptr);
    EXPECT_TRUE(kernel_->config->loaded.empty()) << "nothing was made";
}

TEST_F(LogViewer, AKernelMustBeGiven) { EXPECT_THROW(GetLogViewer(nullptr), EAssertionFailed); }

TEST_F(LogViewer, OneWindowUntilClosedAndItsBoundsKeptForTheNext) {
    TFormShowLog* form = Window();
    EXPECT_EQ(form, GetLogViewer(kernel_.Get())) << "one window per process";
    EXPECT_EQ(kernel_->config->loaded, std::vector<int32_t>{configLogViewer});
    EXPECT_EQ(form->windowTitle(), "Сообщения");
    EXPECT_TRUE(form->IsToolWindow());
    EXPECT_FALSE(form->windowIcon().isNull());
    form->show();
    form->setGeometry(40, 50, 300, 160);
    // Read back from the window, since the geometry it takes may differ from the one asked for.
    const QRect bounds = form->geometry();
    CloseLogViewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(kernel_->config->stores, 1) << "the bounds stored on closing";

    TFormShowLog* next = Window();
    EXPECT_EQ(next->geometry().size(), bounds.size());
    EXPECT_EQ(kernel_->config->loaded, (std::vector<int32_t>{configLogViewer, configLogViewer}));
    EXPECT_EQ(kernel_->config->placesApplied, 2);
}

TEST_F(LogViewer, HidingKeepsTheWindowAndWritingShowsItAgain) {
    TFormShowLog* form = Window();
    form->WriteLog("a", true, false);
    HideLogViewer();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(GetLogViewer(kernel_.Get()), form);
    form->WriteLog("b", true, false);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->GetText(), "a\nb\n");
}

TEST_F(LogViewer, FindingAgainBeforeAnySearchFindsNothing) {
    TFormShowLog* form = Window();
    form->WriteLog("text", true, false);
    EXPECT_EQ(MessageOf([&] { form->FindAgainAction->trigger(); }), (QStringList{"Поиск", "Не найдено!"}));

    form->FindText = "ex";
    form->SynSearchOption = {};
    // Writing left the caret at the end, where a forward search finds nothing, so it goes back to
    // the start. The first search then selects the only match and the second starts behind it.
    form->GetMemo()->moveCursor(QTextCursor::Start);
    EXPECT_TRUE(MessageOf([&] { form->FindAgain(); }).isEmpty());
    EXPECT_EQ(form->GetMemo()->textCursor().selectedText(), "ex");
    EXPECT_EQ(MessageOf([&] { form->FindAgain(); }), (QStringList{"Поиск", "Не найдено!"})) << "no second match";
}

TEST_F(LogViewer, ThePopupOffersCopyFindAndSelectAllOnlyWithLines) {
    TFormShowLog* form = Window();
    const QStringList captions = [&] {
        QStringList c;
        for (QAction* a : form->TBXPopupMenu->actions()) c << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return c;
    }();
    EXPECT_EQ(captions, (QStringList{"Сохранить как...", "-", "Очистить", "Копировать", "-", "Выделить все", "Найти"}));
    for (const bool lines : {false, true}) {
        if (lines) form->WriteLog("a", false, false);
        // The enabled states are worked out when the menu is about to open. Emitting the signal
        // triggers that without showing the menu.
        emit form->TBXPopupMenu->aboutToShow();
        EXPECT_EQ(form->CopyAction->isEnabled(), lines);
        EXPECT_EQ(form->SelectAllAction->isEnabled(), lines);
        EXPECT_EQ(form->FindAction->isEnabled(), lines);
        EXPECT_TRUE(form->ClearAction->isEnabled());
    }
    form->ClearAction->trigger();
    EXPECT_TRUE(form->GetMemo()->document()->isEmpty());
}

TEST_F(LogViewer, TheServerLogIsShownAsSentAndLoggedEscaped) {
    test::TempLog log;
    TFormShowLog* form = Window();
    // The window shows the CR LF as a plain line break, but the log file gets it as \x0D\x0A, with
    // the backslash doubled. The server's text thus stays on one line of the file.
    kernel_->serverLog = "модуль\r\n[12:00] forged\\";
    form->CheckServerLog();
    form->CheckServerLog();  // nothing new: nothing written
    EXPECT_EQ(form->GetText(), "модуль\n[12:00] forged\\\n");
    const std::string text = test::TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_NE(text.find("модуль\\x0D\\x0A[12:00] forged\\\\"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n[12:00]"), std::string::npos) << "no line of the server's own";
}

TEST_F(LogViewer, TheSavedFileHoldsTheLinesAsUtf8) {
    test::TempLog dir;
    TFormShowLog* form = Window();
    form->WriteLog("строка 1\nline 2", false, false);
    const QString name = QString::fromStdString(dir.Dir() + "log.txt");
    form->SaveToFile(name);
    EXPECT_EQ(test::TempLog::Read(name.toStdString()), "строка 1\nline 2");
    // The target folder was never created, and the failure has to reach the caller as an
    // exception.
    EXPECT_THROW(form->SaveToFile(QString::fromStdString(dir.Dir() + "missing/log.txt")), Exception);
}

}  // namespace
}  // namespace kiv
