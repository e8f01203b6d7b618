// The interface settings dialog: the skins list only with Shift (its width), previews undone by
// Cancel and kept by OK, and the window style set by the radio buttons, unchanged with none.
#include "kiv/mainwindow/window/ToolbarCustomizeForm.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "../../../QtTestApp.h"
#include "kiv/mainwindow/window/UIManager.h"

namespace kiv {
namespace {

// Drives the modal dialog from within its own event loop: Run queues a callback, exec starts, and
// the callback checks, clicks and then closes the dialog. The current skin and the window style
// live outside the dialog and are read back through free functions, so TearDown resets both and
// one test's choice does not reach the next. Preview tests go through Click, which stands for a
// mouse click on a skin in the list.
class ToolbarCustomizeForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::App(); }
    void TearDown() override {
        SwitchSkin("Default");
        SetWindowStyle(TWindowStyle::Default);
    }
    // Shows the dialog modally; act runs inside it and ends it.
    static void Run(TTBCustomizationFrm& dialog, std::function<void()> act) {
        // A zero timer fires once exec has started its loop, so act sees the dialog shown. If act
        // does not call accept or reject, exec does not return.
        QTimer::singleShot(0, [&dialog, act] { act(); });
        dialog.exec();
    }
    static void Click(QListWidget* list, const QString& name) {
        const auto items = list->findItems(name, Qt::MatchExactly);
        // The fatal assertion leaves Click alone; the caller's lambda goes on and still closes the
        // dialog, so a missing skin fails the test without hanging it.
        ASSERT_FALSE(items.isEmpty()) << name.toStdString();
        list->setCurrentItem(items.front());
        // Selecting an item in code does not emit itemClicked, so the signal is raised by hand.
        emit list->itemClicked(items.front());
    }
};

TEST_F(ToolbarCustomizeForm, TheSkinsListShowsOnlyWithShift) {
    for (bool shift : {false, true}) {
        TTBCustomizationFrm dialog;
        dialog.ShowThemesPanel = shift;
        Run(dialog, [&] {
            EXPECT_EQ(dialog.ThemesPanel()->isVisible(), shift);
            EXPECT_EQ(dialog.width(), shift ? 466 : 300);
            dialog.reject();
        });
        EXPECT_EQ(CurrentSkinName().toStdString(), "Default");
    }
    TTBCustomizationFrm dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Настройка интерфейса");
    EXPECT_EQ(dialog.ThemeList()->item(0)->text().toStdString(), "Default");
}

TEST_F(ToolbarCustomizeForm, CancelUndoesThePreviewsAndOkKeepsTheChoice) {
    const QStringList skins = SkinNames();
    // Indexes 1 and 2 are read below, hence at least three skins.
    ASSERT_GE(skins.size(), 3);
    TTBCustomizationFrm dialog;
    dialog.ShowThemesPanel = true;
    Run(dialog, [&] {
        // Two previews in a row show that Cancel goes back to the skin at opening, not to the
        // preview before the last.
        for (int i = 1; i < 3; ++i) {
            Click(dialog.ThemeList(), skins[i]);
            EXPECT_EQ(CurrentSkinName(), skins[i]) << "a click previews";
        }
        dialog.reject();
    });
    EXPECT_EQ(CurrentSkinName().toStdString(), "Default");
    // The same dialog object runs again, so the skin accepted here becomes the one the third run's
    // reject returns to.
    Run(dialog, [&] {
        Click(dialog.ThemeList(), skins[2]);
        dialog.accept();
    });
    EXPECT_EQ(CurrentSkinName(), skins[2]);
    Run(dialog, [&] {
        Click(dialog.ThemeList(), skins[1]);
        dialog.reject();
    });
    EXPECT_EQ(CurrentSkinName(), skins[2]) << "Cancel returns to the skin last confirmed";
    EXPECT_FALSE(SwitchSkin("нет такого"));
}

TEST_F(ToolbarCustomizeForm, TheRadioButtonsSetTheWindowStyle) {
    using B = QRadioButton* (TTBCustomizationFrm::*)() const;
    const struct {
        TWindowStyle before;
        B shown;   // checked when the dialog opens
        B chosen;  // nil: every button cleared
        TWindowStyle after;
    } cases[] = {{TWindowStyle::Default, &TTBCustomizationFrm::DefaultButton, &TTBCustomizationFrm::SdiButton,
                  TWindowStyle::OwnWindows},
                 {TWindowStyle::Default, &TTBCustomizationFrm::DefaultButton, &TTBCustomizationFrm::MdiButton,
                  TWindowStyle::OneWindow},
                 {TWindowStyle::OneWindow, &TTBCustomizationFrm::MdiButton, &TTBCustomizationFrm::DefaultButton,
                  TWindowStyle::Default},
                 {TWindowStyle::OwnWindows, &TTBCustomizationFrm::SdiButton, nullptr, TWindowStyle::OwnWindows}};
    for (const auto& c : cases) {
        // The style must be set before the dialog is constructed, because the checked button is
        // examined before exec.
        SetWindowStyle(c.before);
        TTBCustomizationFrm dialog;
        EXPECT_TRUE((dialog.*c.shown)()->isChecked());
        Run(dialog, [&] {
            if (c.chosen) {
                (dialog.*c.chosen)()->setChecked(true);
            } else {
                for (QRadioButton* b : {dialog.SdiButton(), dialog.MdiButton(), dialog.DefaultButton()}) {
                    // Qt refuses to uncheck the checked button of an auto-exclusive group, so
                    // exclusivity goes first; otherwise one button would stay checked.
                    b->setAutoExclusive(false);
                    b->setChecked(false);
                }
            }
            dialog.accept();
        });
        EXPECT_EQ(GetWindowStyle(), c.after);
    }
}

}  // namespace
}  // namespace kiv
