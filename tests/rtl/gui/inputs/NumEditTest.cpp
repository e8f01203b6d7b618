#include "rtl/gui/inputs/NumEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

using kiv::testing::App;

struct WithApp {
    WithApp() { App(); }
};

class NumEdit : public ::testing::Test, WithApp {
protected:
    TNumEdit edit;
};

TEST_F(NumEdit, TypingKeepsTheTextANumberOfTheMask) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* text;
    } cases[] = {
        {"$2", "12.345", "12.34"}, {"$2", "12,3", "12.3"},   {"$0", "1.5,2", "152"},
        {"$-0", "-5-", "-5"},      {"$0", "-5", "5"},        {"$2", "1a2b", "12"},
        {"$", "a-b,c", "a-b,c"},   {"$3.0", "12345", "123"}, {"", "x.y", "x.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.typed);
        TNumEdit fresh;
        fresh.SetEditMask(c.mask);
        QTest::keyClicks(&fresh, c.typed);
        EXPECT_EQ(fresh.text(), QString::fromLatin1(c.text));
    }
    // A mask without "-" does not make a signed edit unsigned again.
    edit.SetEditMask("$-0");
    edit.SetEditMask("$0");
    QTest::keyClicks(&edit, "-5");
    EXPECT_EQ(edit.text(), "-5");
}

TEST_F(NumEdit, SelectionDecidesWhereSignAndSeparatorGo) {
    edit.SetEditMask("$-2");
    edit.setText("-5");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), "-");
    edit.setText("12.34");
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_9);
    EXPECT_EQ(edit.text(), "192.34");
    edit.setCursorPosition(6);
    QTest::keyClick(&edit, Qt::Key_9);
    EXPECT_EQ(edit.text(), "192.34");
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), "192.34");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "");
}

TEST_F(NumEdit, AlignmentFollowsTheMaskUnlessSet) {
    EXPECT_TRUE(edit.alignment() & Qt::AlignLeft);
    edit.SetEditMask("$0");
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    edit.SetTextAlignment(TTextAlignment::taCenter);
    EXPECT_TRUE(edit.alignment() & Qt::AlignHCenter);
    edit.SetTextAlignment(TTextAlignment::taUnassigned);
    edit.SetEditMask("");
    EXPECT_TRUE(edit.alignment() & Qt::AlignLeft);
}

TEST_F(NumEdit, ValueDecimalsAndSign) {
    edit.SetEditMask("$-2");
    edit.SetValue(2.5);
    EXPECT_EQ(edit.text(), "2.5");
    edit.SetDecimals(0);
    EXPECT_EQ(edit.text(), "3");
    edit.SetValue(-2.5);
    EXPECT_EQ(edit.text(), "-3");
    EXPECT_DOUBLE_EQ(edit.Value(), -3);
    edit.SetUnsigned(true);
    EXPECT_EQ(edit.text(), "3");
    edit.setText("-");
    edit.SetUnsigned(false);
    edit.SetUnsigned(true);
    EXPECT_EQ(edit.text(), "");
    edit.setText("abc");
    EXPECT_DOUBLE_EQ(edit.Value(), 0);
    edit.SetEditMask("$");
    edit.SetValue(1.0 / 3);
    EXPECT_EQ(edit.text(), "0.333333333333333");  // free input is not rounded
}

TEST_F(NumEdit, PasteMakesANumberAndMarksItself) {
    struct Case {
        const char* mask;
        const char* clip;
        const char* text;
    } cases[] = {
        {"$2", " 1 234.5 ", "1234.5"},
        {"$2", "3,14159", "3.14"},
        {"$0", "junk", "0"},
        {"", "a b", "a b"},
    };
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.clip);
            edit.SetEditMask(c.mask);
            edit.clear();
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clip));
            bool pastedSeen = false;
            auto conn =
                QObject::connect(&edit, &QLineEdit::textChanged, [&] { pastedSeen = pastedSeen || edit.IsPasted(); });
            QTest::keyClick(&edit, mods == Qt::ControlModifier ? Qt::Key_V : Qt::Key_Insert, mods);
            QObject::disconnect(conn);
            EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
            EXPECT_TRUE(pastedSeen);
            EXPECT_FALSE(edit.IsPasted());
            if (edit.EditMask().isEmpty()) continue;
            EXPECT_EQ(edit.cursorPosition(), edit.text().size());
        }
    }
}

TEST_F(NumEdit, BadMaskKeepsItsReadParts) {
    edit.SetEditMask("$2");
    EXPECT_THROW(edit.SetEditMask("$-q"), EConvertError);
    EXPECT_TRUE(edit.IsOurMask());
    EXPECT_FALSE(edit.Unsigned());
    EXPECT_EQ(edit.Decimals(), 2);
}

TEST_F(NumEdit, TextBufIsCutAndTerminated) {
    edit.setText("12345");
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(edit.GetTextBuf(buf, 4), 5);
    EXPECT_EQ(std::u16string(buf), u"123");
}

}  // namespace
}  // namespace kiv
