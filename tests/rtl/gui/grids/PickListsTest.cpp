/*
 * Checks where a drop-down list is placed and how it is searched, chosen from and dismissed. The
 * placement test is plain geometry and needs no window. The others share a fixture that opens the
 * list under a fixed cell, sends keys and mouse events to the owner, a second window or the list
 * itself, and then reads the current row, the chosen index and whether the list is still open.
 * Time comes from a counter in the fixture, so the search timeout is tested without waiting.
 */
#include "rtl/gui/grids/PickLists.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <memory>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

// Rectangles are left, top, width, height in a 1000 x 800 area. A cell at top 700 leaves 800 - 720
// = 80 pixels below, too few for 200, so the list goes above at 700 - 200 = 500. A height of 600
// fits neither side of a cell at top 300, so it is cut to the 480 below, which beats the 300
// above. With adjusting, a width of 900 is cut to two thirds of 1000, or 666, and the left edge
// moves to 1000 - 666 = 334.
TEST(PlacePopup, BelowAboveOrCutToTheLargerSpace) {
    const QRect area(0, 0, 1000, 800);
    struct Case {
        const char* name;
        QRect cell;
        int height, minWidth;
        bool adjust;
        QRect expected;
    };
    const Case cases[] = {
        {"fits below", {100, 100, 80, 20}, 200, 0, false, {100, 120, 80, 200}},
        {"wider rows", {100, 100, 80, 20}, 200, 300, false, {100, 120, 300, 200}},
        {"above when it fits there", {100, 700, 80, 20}, 200, 0, false, {100, 500, 80, 200}},
        {"cut below, the larger space", {100, 300, 80, 20}, 600, 0, false, {100, 320, 80, 480}},
        {"cut above, the larger space", {100, 500, 80, 20}, 600, 0, false, {100, 0, 80, 500}},
        {"equal spaces go below", {100, 390, 80, 20}, 600, 0, false, {100, 410, 80, 390}},
        {"two thirds and moved left", {900, 100, 80, 20}, 100, 900, true, {334, 120, 666, 100}},
        {"not moved without adjusting", {900, 100, 80, 20}, 100, 200, false, {900, 120, 200, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacePopup(c.cell, area, c.height, c.minWidth, c.adjust), c.expected) << c.name;
}

// A base class and not a member, because bases are built before the fixture's members and the two
// Target widgets cannot be created until the application exists.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

// Counts the mouse presses that reach it.
class Target : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

struct PopupFixture : ::testing::Test, WithApp {
    std::unique_ptr<Target> owner = std::make_unique<Target>();
    std::unique_ptr<Target> other = std::make_unique<Target>();
    // Unsorted and in mixed case on purpose for the searches: the rows starting with "ab" are 1, 2
    // and 4, and "Alpha" at row 0 matches only the first letter.
    QStringList rows{"Alpha", "abacus", "Abbey", "beta", "abbot", "Gamma"};
    TStringsPickListViewer viewer;
    TPopupGrid* popup = nullptr;  // owned by the owner
    // Read by the popup through the clock set in SetUp; it counts milliseconds and moves only when
    // a test adds to it.
    uint32_t now = 100000;
    // In screen coordinates: the list is expected at its bottom left corner, (200, 200 + 20).
    const QRect cell{200, 200, 100, 20};

    void SetUp() override {
        owner->resize(400, 300);
        owner->show();
        other->setGeometry(600, 0, 100, 100);
        other->show();
        viewer.Items = &rows;
        popup = new TPopupGrid(owner.get());
        popup->SetViewer(&viewer);
        popup->SetWorkArea(QRect(0, 0, 1000, 800));
        popup->SetClock([this] { return now; });
    }
    // Opens the popup; the steps are the user's input while it is open.
    void Run(std::function<void()> steps) {
        // Returns with the list still open, so the steps simply run next. They have to close it
        // themselves, since nothing here does so before the checks.
        popup->Popup(cell);
        steps();
    }
    // Sends one key press per character, with the character only in the event's text and no usable
    // key code. By default the owner gets them, so the tests show that the list answers keys sent
    // to its owner.
    void Type(const QString& text, QWidget* to = nullptr) {
        for (QChar ch : text) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(to ? to : owner.get(), &e);
        }
    }
    void KeyTo(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &e);
    }
    // Events go straight to the given widget, whatever popup is open; the test of clicks through
    // the window system covers the other route. Passing false for release leaves the button down.
    void PressAt(QWidget* w, QPoint local, bool release = true) {
        const QPoint global = w->mapToGlobal(local);
        QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        if (!release) return;
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
    // value() gives an empty string for a row outside the list, so a wrong row fails a comparison
    // and does not stop the run.
    QString Current() { return rows.value(popup->Row()); }
};

TEST_F(PopupFixture, OpensBelowTheCellSearchesAndChoosesWithEnter) {
    QString seen;
    bool active = false;
    Run([&] {
        active = popup->Active();
        Type("ab");
        // "a" matches row 0, "Alpha"; adding "b" moves on to row 1, "abacus", whatever the case of
        // the letters.
        seen = Current();
        KeyTo(owner.get(), Qt::Key_Return);
    });
    EXPECT_TRUE(active);
    EXPECT_EQ(seen, "abacus");
    EXPECT_EQ(popup->ItemIndexPopup(), 1);
    EXPECT_FALSE(popup->Active());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(200, 220));
    EXPECT_EQ(popup->Model().RowCount(), 6);
}

TEST_F(PopupFixture, TheSearchWordKeepsGrowingAndRestartsAfterTenSeconds) {
    std::vector<QString> seen;
    Run([&] {
        Type("abb");
        seen.push_back(Current());  // Abbey: the first at or below the current row
        seen.push_back(popup->SearchWord());
        // One millisecond past ten seconds. Without the jump the word would become "abbg", which
        // no row starts with, and the list would stay on "Abbey".
        now += 10001;
        Type("g");
        seen.push_back(Current());
        seen.push_back(popup->SearchWord());
        Type("x");  // no row: the current row stays
        seen.push_back(Current());
        KeyTo(owner.get(), Qt::Key_Escape);
    });
    const std::vector<QString> expected = {"Abbey", "abb", "Gamma", "g", "Gamma"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(popup->ItemIndexPopup(), -1);  // Escape chooses nothing
}

TEST_F(PopupFixture, DismissalRules) {
    struct Case {
        const char* name;
        std::function<void(PopupFixture&)> act;
        int ownerPresses, otherPresses;
    };
    const Case cases[] = {
        {"the opening cell's button",
         [](PopupFixture& f) { f.PressAt(f.owner.get(), f.owner->mapFromGlobal(QPoint(290, 210))); }, 0, 0},
        {"another window", [](PopupFixture& f) { f.PressAt(f.other.get(), QPoint(5, 5)); }, 0, 1},
        {"a system key", [](PopupFixture& f) { f.KeyTo(f.owner.get(), Qt::Key_Alt, Qt::AltModifier); }, 0, 0},
        {"a system key to the list, which has the keys, once the opening keys were released",
         [](PopupFixture& f) {
             // Stands for letting go of Down while Alt is still held, after Alt+Down opened the
             // list. This release must leave the list open; only the following Alt press closes
             // it.
             QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::AltModifier);
             QApplication::sendEvent(f.owner.get(), &up);
             EXPECT_TRUE(f.popup->Active()) << "the release closed the list";
             f.KeyTo(f.popup, Qt::Key_Alt, Qt::AltModifier);
         },
         0, 0},
        {"End then a release in the list chooses",
         [](PopupFixture& f) {
             f.KeyTo(f.owner.get(), Qt::Key_End);
             // The click decides, not the earlier End key: row 2 is expected, while the last row
             // is 5.
             f.PressAt(f.popup->viewport(), f.popup->CellRect(0, 2).center());
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so counts from the case before would otherwise leak into
        // this one.
        owner->presses = other->presses = 0;
        Run([&] { c.act(*this); });
        EXPECT_FALSE(popup->Active());
        EXPECT_EQ(owner->presses, c.ownerPresses);
        EXPECT_EQ(other->presses, c.otherPresses);
        // The expected index hangs on the case's name: one starting with "End" expects 2, the rest
        // -1, so renaming a case can change what is checked.
        EXPECT_EQ(popup->ItemIndexPopup(), std::string(c.name).starts_with("End") ? 2 : -1);
    }
}

// The same rules for clicks that come through the window system, which hands a popup window every
// click while it is open.
TEST_F(PopupFixture, ClicksThroughTheWindowSystem) {
    struct Case {
        const char* name;
        std::function<void(PopupFixture&)> act;
        int ownerPresses, otherPresses, chosen;
    };
    const Case cases[] = {
        {"the opening cell's button",
         [](PopupFixture& f) {
             QTest::mouseClick(f.owner.get(), Qt::LeftButton, {}, f.owner->mapFromGlobal(QPoint(290, 210)));
         },
         0, 0, -1},
        {"another window", [](PopupFixture& f) { QTest::mouseClick(f.other.get(), Qt::LeftButton, {}, QPoint(5, 5)); },
         0, 1, -1},
        {"a row of the list",
         [](PopupFixture& f) {
             QTest::mouseClick(f.popup->viewport(), Qt::LeftButton, {}, f.popup->CellRect(0, 3).center());
         },
         0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->presses = other->presses = 0;
        Run([&] {
            // Makes sure the list really is the popup that receives the clicks. A failure here
            // leaves only the lambda, so the checks after Run still execute.
            ASSERT_EQ(QApplication::activePopupWidget(), popup);
            c.act(*this);
        });
        EXPECT_FALSE(popup->Active());
        EXPECT_FALSE(popup->isVisible());
        // A popup left registered would go on taking the clicks of the next case.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(owner->presses, c.ownerPresses);
        EXPECT_EQ(other->presses, c.otherPresses);
        EXPECT_EQ(popup->ItemIndexPopup(), c.chosen);
    }
}

TEST_F(PopupFixture, NoRowsNoPopupAndTheViewersRowIsShown) {
    QStringList none;
    viewer.Items = &none;
    popup->Popup(cell);  // returns at once
    EXPECT_FALSE(popup->Active());
    EXPECT_FALSE(popup->isVisible());

    QStringList many;
    for (int i = 0; i < 200; ++i) many << QString("row %1").arg(i);
    viewer.Items = &many;
    viewer.ItemIndex = 150;
    popup->SetupHeight(10);                                                 // at least eight rows fit
    EXPECT_EQ(popup->height(), 8 * popup->Model().DefaultRowHeight() + 2);  // and the frame
    // The viewer's index becomes the current row without a Popup call in between.
    EXPECT_EQ(popup->Row(), 150);
    EXPECT_LE(popup->TopRow(), 150);
    // Together with the line above, this puts row 150 in the half-open range of rows on view, so
    // the list has scrolled to it; with eight rows, a top row from 143 to 150 passes.
    EXPECT_GT(popup->TopRow() + popup->VisibleRowCount(), 150);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST_F(PopupFixture, ADragFromTheFirstToTheFifthRowTracksAndTheReleaseChoosesIt) {
    std::vector<int> rowsSeen;
    bool openWhileDragging = false;
    Run([&] {
        QWidget* vp = popup->viewport();
        const QPoint first = popup->CellRect(0, 0).center();
        QMouseEvent down(QEvent::MouseButtonPress, first, vp->mapToGlobal(first), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &down);
        rowsSeen.push_back(popup->Row());
        for (int row = 1; row <= 4; ++row) {
            const QPoint at = popup->CellRect(0, row).center();
            // NoButton because a move changes no button, LeftButton because it is still held; the
            // second value is what makes the current row follow the mouse.
            QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(vp, &move);
            rowsSeen.push_back(popup->Row());
        }
        // Taken before the release, as the release is what closes the list.
        openWhileDragging = popup->Active();
        const QPoint fifth = popup->CellRect(0, 4).center();
        QMouseEvent up(QEvent::MouseButtonRelease, fifth, vp->mapToGlobal(fifth), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(vp, &up);
    });
    EXPECT_EQ(rowsSeen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(openWhileDragging);
    EXPECT_EQ(popup->ItemIndexPopup(), 4);
    EXPECT_FALSE(popup->Active());
    // A move without the button held moves nothing.
    Run([&] {
        QWidget* vp = popup->viewport();
        const QPoint at = popup->CellRect(0, 2).center();
        // Differs from the drag's moves only in that no button is held. The reopened list stands
        // on row 4 and has to stay there, although the mouse is over row 2.
        QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(vp, &move);
        rowsSeen.push_back(popup->Row());
        KeyTo(owner.get(), Qt::Key_Escape);
    });
    EXPECT_EQ(rowsSeen.back(), 4);
}

}  // namespace
}  // namespace kiv
