/*
 * Checks the matching rule of the quick filter and the panel that edits it. The filter text is
 * split at single spaces and put in upper case, and a value passes when the non-empty words all
 * occur in it. The panel runs in a real window beside a caller edit: Show moves the focus into the
 * panel, and Enter, Down, Escape and the X button give it back. Enter and Down keep the filter,
 * while Escape, the button and leaving an empty edit hide the panel.
 */
#include "rtl/gui/find/FilterPanel.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

TEST(FilterTerms, AcceptsWhenEveryNonEmptyWordOccursInAnyCase) {
    struct Case {
        const char* filter;
        const char* value;
        bool accepted;
    };
    // "ЦЕН таб" becomes ЦЕН and ТАБ, both found in "ТАБЛИЦА ЦЕН". The word must lie within the
    // value and not the reverse, so "form" finds "Forms" but "forms" does not find "Form".
    const Case cases[] = {
        {"", "anything", true},
        {"   ", "anything", true},  // only empty words
        {"таб", "Таблица цен", true},
        {"ЦЕН таб", "Таблица цен", true},   // any order, any case
        {"цен  таб", "Таблица цен", true},  // a double space gives an empty word, ignored
        {"цен склад", "Таблица цен", false},
        {"form", "Forms", true},
        {"forms", "Form", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        TFilterTerms terms;
        terms.SetText(QString::fromUtf8(c.filter));
        EXPECT_EQ(terms.Accept(QString::fromUtf8(c.value)), c.accepted) << c.value;
    }
}

TEST(FilterTerms, SplitsAtSingleSpacesAndUpperCases) {
    TFilterTerms terms;
    // Two blanks enclose an empty word, which stays in the list; it is Accept that passes over it.
    terms.SetText(QStringLiteral("ab  cd"));
    EXPECT_EQ(terms.Terms(), (QStringList{"AB", "", "CD"}));
}

struct PanelFixture : ::testing::Test {
    // Declared first because members are built in this order, and a QWidget cannot be made without
    // the application.
    QApplication& app = testing::App();
    QWidget window;
    QLineEdit* caller = new QLineEdit(&window);
    TFilterPanel* panel = nullptr;
    int changes = 0;
    void SetUp() override {
        window.resize(300, 200);
        panel = new TFilterPanel(caller);
        // From here on the window owns the panel and deletes it. The geometry is set afterwards,
        // as it is relative to the new parent.
        panel->setParent(&window);
        panel->setGeometry(0, 0, 200, TFilterPanel::kHeight);
        panel->OnChanged = [this](TFilterPanel*) { ++changes; };
        window.show();
        // Focus is given only within an active window, so the window is shown and activated before
        // the caller gets it.
        QApplication::setActiveWindow(&window);
        caller->setFocus();
    }
};

TEST_F(PanelFixture, TheConstructorLaysOutTheEditAndTheClearButton) {
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->Caller(), caller);
    EXPECT_EQ(panel->height(), TFilterPanel::kHeight);
    EXPECT_EQ(panel->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0x40, 0x40, 0x40));
    QToolButton* x = panel->DropButton();
    EXPECT_EQ(x->text(), QStringLiteral("X"));
    EXPECT_EQ(x->toolTip(), QStringLiteral("Отменить фильтр (ESC)"));
    // Without a focus of its own, a click on the button does not first take the focus out of the
    // edit.
    EXPECT_EQ(x->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(x->font().bold());
    // A null character opens the panel without typing anything.
    panel->Show(QChar());
    EXPECT_EQ(x->geometry(), QRect(200 - 1 - 18, 1, 18, TFilterPanel::kHeight - 2));
    // In a panel 200 wide the edit covers x 1 to 179 and the button starts at 181, which leaves
    // one pixel between them.
    EXPECT_EQ(panel->Edit()->geometry(), QRect(1, 1, 200 - 1 - 18 - 2, TFilterPanel::kHeight - 1));
    EXPECT_FALSE(panel->Edit()->hasFrame());
}

TEST_F(PanelFixture, ANullOwnerIsAnAssertion) { EXPECT_THROW(TFilterPanel panel(nullptr), EAssertionFailed); }

TEST_F(PanelFixture, ShowTypesTheKeyAndTheTextDecidesActivity) {
    panel->Show(QChar(u'ф'));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->Edit()->hasFocus());
    EXPECT_EQ(panel->Text(), QStringLiteral("ф"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(panel->IsActive());
    EXPECT_EQ(panel->Terms(), QStringList{QStringLiteral("Ф")});
    panel->Edit()->setText(QStringLiteral("  "));
    // Activity goes by the text and not by its words: two blanks count as a filter, though one
    // that accepts every value.
    EXPECT_TRUE(panel->IsActive()) << "a filter of spaces is in force";
    EXPECT_TRUE(panel->Accept(QStringLiteral("whatever")));
}

TEST_F(PanelFixture, EnterAndDownReturnTheFocusAndEscClears) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Down}) {
        panel->Show(QChar('a'));
        QTest::keyClick(panel->Edit(), key);
        EXPECT_TRUE(caller->hasFocus()) << key;
        EXPECT_TRUE(panel->IsActive());
        // Emptied so that the next round types into a blank edit again.
        panel->Edit()->clear();
    }
    panel->Show(QChar('a'));
    // Taken after Show, which reports a change itself; Escape then has to report exactly one,
    // although it both clears and hides.
    const int before = changes;
    QTest::keyClick(panel->Edit(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(panel->Text().isEmpty());
    EXPECT_TRUE(caller->hasFocus());
    EXPECT_EQ(changes, before + 1);
    EXPECT_FALSE(panel->IsActive());
}

TEST_F(PanelFixture, TheClearButtonAndLeavingAnEmptyEditHideThePanel) {
    panel->Show(QChar('z'));
    QTest::mouseClick(panel->DropButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(caller->hasFocus());

    panel->Show(QChar());
    // The edit must hold the focus first, since the hiding is set off by losing it.
    EXPECT_TRUE(panel->Edit()->hasFocus());
    caller->setFocus();  // leaving the empty edit
    EXPECT_TRUE(panel->isHidden());

    panel->Show(QChar('q'));
    caller->setFocus();  // leaving with text keeps the filter
    EXPECT_TRUE(panel->IsActive());
}

}  // namespace
}  // namespace kiv
