/*
 * Tests a colour picker from its text parsing up to its drop-down menu. The first tests call plain
 * functions that turn text into a TColor and back and that scale sizes by resolution. The
 * PickerForm fixture then drives a form directly: it reads pixels of the palette image, types into
 * the colour line and runs the form modally. The ColorDropDown fixture opens such a form through a
 * popup menu, with a kernel double whose in-memory topics keep the size between openings. Popups
 * and modal forms block their caller, so whatever acts on them is queued on a zero timer first.
 */
#include "rtl/gui/colors/Kivcolorpicker.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "../../../QtTestApp.h"
#include "../../../support/TopicsConfiguration.h"
#include "../../KernelDouble.h"
#include "rtl/core/colors/ColorNames.h"
#include "rtl/gui/dropdowns/DropDownForm.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

TEST(ColorText, IdentifiersIntegersAndUpperCaseHex) {
    struct Case {
        const char* text;
        std::optional<TColor> expected;
    };
    // A TColor keeps red in its low byte, so the HTML digits come out reversed: #123456 gives
    // 0x563412. Hex digits after # must be upper case, a lone # counts as 0, and -1 wraps to
    // 0xFFFFFFFF. Names need the cl prefix, and a trailing letter as in 12x rejects the whole
    // text.
    const Case cases[] = {
        {"#FF0000", 0x0000FF},
        {"#00FF00", 0x00FF00},
        {"#0000FF", 0xFF0000},
        {"#123456", 0x563412},
        {"#ff0000", std::nullopt},
        {"#FF00G0", std::nullopt},
        {"#", 0},
        {"clRed", 0x0000FF},
        {"clBlack", 0},
        {"255", 255},
        {"$FF", 255},
        {"-1", 0xFFFFFFFF},
        {"", std::nullopt},
        {"red", std::nullopt},
        {"clNoSuchColour", std::nullopt},
        {"12x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColorText(c.text), c.expected);
    }
}

TEST(ColorText, HtmlFormResolvesSystemColours) {
    EXPECT_EQ(SpColorToHTML(0x0000FF), "#FF0000");
    EXPECT_EQ(SpColorToHTML(0x563412), "#123456");
    EXPECT_EQ(SpColorToHTML(0xFF00000F), SpColorToHTML(ColorToRGB(0xFF00000F)));
}

// Below 96 dpi the panel does not shrink: 72 dpi still gives 46, not 34.5. The row for 120 dpi
// rules out cutting 57.5 down to 57, and the one for 168 rules out rounding 80.5 up to 81.
TEST(PickerSizes, TheBottomPanelAndConstraintsFollowTheResolutionRoundedHalfToEven) {
    struct Case {
        int dpi;
        TPickerMetrics expected;
    };
    // 46 x 120 / 96 = 57.5 and 46 x 168 / 96 = 80.5 go to the even neighbours 58 and 80.
    const Case cases[] = {
        {72, {200, 200, 46}},  {96, {200, 200, 46}},  {120, {168, 168, 58}},
        {144, {143, 143, 69}}, {168, {125, 125, 80}}, {192, {113, 113, 92}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const TPickerMetrics m = PickerMetrics(c.dpi, 200, 200);
        EXPECT_EQ(m.minWidth, c.expected.minWidth);
        EXPECT_EQ(m.minHeight, c.expected.minHeight);
        EXPECT_EQ(m.panelHeight, c.expected.panelHeight);
    }
}

class PickerForm : public ::testing::Test {
protected:
    QRgb Pixel(int x, int y) const { return form.PaletteImage().pixel(x, y); }
    static QRgb Rgb(TColor c) { return ColorOfTColor(c).rgb(); }
    // Stands before the form because members are built in order and a QWidget needs a living
    // QApplication.
    QApplication& app = testing::App();
    TKIVColorPickerForm form{nullptr, 96};
};

TEST_F(PickerForm, PartsListAndCopyItem) {
    ASSERT_EQ(form.SpTBXColorListBox1->count(), 55);
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(form.SpTBXColorListBox1->item(i)->text().toStdString(), GetColorName(PreferredColors[i])) << i;
    EXPECT_EQ(PreferredColors[0], clNone);
    EXPECT_EQ(PreferredColors[54], 0xFF000010u);
    EXPECT_EQ(form.SpTBXTabControl1->count(), 3);
    EXPECT_EQ(form.SpTBXTabControl1->currentIndex(), 0);
    EXPECT_EQ(form.SpTBXPanel1->height(), 46);
    form.resize(260, 260);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.userColorEdit->width(), 180);
    EXPECT_EQ(form.userColorEdit->x(), 20);
    ASSERT_EQ(form.actions().size(), 1);
    EXPECT_EQ(form.actions()[0]->text(), QString::fromUtf8("     Копировать (текст)"));
    form.UpdateColorLabel(0x0000FF, -1);
    form.actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#FF0000");
    // The empty palette image is the button face colour inside (1, 1)-(199, 121).
    EXPECT_EQ(Pixel(1, 1), Rgb(ColorToRGB(0xFF00000F)));
    EXPECT_EQ(Pixel(198, 120), Rgb(ColorToRGB(0xFF00000F)));
}

// Four swatches divide the 200 pixel width into fifths, which puts their centres 40 apart; the
// three tint columns divide it into quarters, 50 apart. The fourth swatch is white, added after
// the palette's own colours.
TEST_F(PickerForm, APaletteOfThreeDrawsFourSwatchesAndThreeColumnsOfTints) {
    const std::vector<TColor> palette = {0x0000FF, 0x00FF00, 0x804020};
    form.defaultColor = 0x00FF00;
    form.InternalSetPalette(palette);
    const QRgb face = Rgb(ColorToRGB(0xFF00000F)), pen = Rgb(0x010101);
    // The first row: centres at 40, 80, 120 (the palette) and 160 (white), between y 104 and 116.
    const int rowX[] = {40, 80, 120, 160};
    const TColor rowColor[] = {0x0000FF, 0x00FF00, 0x804020, clWhite};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pixel(rowX[i], 110), Rgb(rowColor[i]));
        // A swatch covers 12 pixels, from centre - 6 to centre + 5. The pixel at centre - 7 keeps
        // the face colour for the default swatch too, so its wider outline grows inward, to centre
        // - 4.
        EXPECT_EQ(Pixel(rowX[i] - 6, 110), pen);
        EXPECT_EQ(Pixel(rowX[i] + 5, 110), pen);
        EXPECT_EQ(Pixel(rowX[i] - 7, 110), face);
        EXPECT_EQ(Pixel(rowX[i], 103), face);
        EXPECT_EQ(Pixel(rowX[i], 104), pen);
        // The default colour's outline is 3 pixels wide, the others' 1.
        EXPECT_EQ(Pixel(rowX[i] - 4, 110), i == 1 ? pen : Rgb(rowColor[i]));
    }
    // Columns at 50, 100, 150 with six tints at y 85, 71, 57, 42, 28, 14.
    const int colX[] = {50, 100, 150};
    const int tintY[] = {85, 71, 57, 42, 28, 14};
    for (int j = 0; j < 3; ++j) {
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(::testing::Message() << j << "/" << k);
            // Each channel moves k sevenths of its way to 255 in whole numbers. For 0x804020 and k
            // = 1 the low byte 32 becomes 32 + 223 / 7 = 63. Multiplying before dividing matters:
            // with k = 6, 223 * 6 / 7 is 191, but 223 / 7 * 6 would be 186.
            TColor tint = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int c = static_cast<int>((palette[j] >> shift) & 0xFF);
                tint |= static_cast<TColor>(c + (255 - c) * k / 7) << shift;
            }
            EXPECT_EQ(Pixel(colX[j], tintY[k - 1]), Rgb(tint));
            EXPECT_EQ(Pixel(colX[j] - 6, tintY[k - 1]), pen);
        }
    }
    EXPECT_EQ(Pixel(75, 85), face) << "nothing between the columns";
}

// clNone stands for the layer's colour only while the layer button is shown; the glow then takes
// layerColor. Without the button clNone is treated like any other colour and reaches the glow
// unchanged.
TEST_F(PickerForm, ByLayerReadsSoOnlyWithTheLayerButton) {
    form.layerColor = 0x00FF00;
    struct Case {
        bool layerButton;
        TColor color;
        QString label;
        TColor glow;
    };
    const Case cases[] = {
        {true, clNone, QString::fromUtf8("по слою"), 0x00FF00},
        {false, clNone, QString::fromStdString(SpColorToHTML(clNone)), clNone},
        {true, 0x0000FF, "#FF0000", 0x0000FF},
    };
    for (const Case& c : cases) {
        form.SetShowLayerButton(c.layerButton);
        form.UpdateColorLabel(c.color, -1);
        EXPECT_EQ(form.LabelText(), c.label);
        EXPECT_EQ(form.userColorEdit->text(), c.label);
        EXPECT_EQ(form.GlowColor(), c.glow);
    }
}

TEST_F(PickerForm, EnterInTheColourLineSelectsWhatParses) {
    struct Case {
        const char* text;
        TColor expected;  // 0xABCDEF: left as it was
    };
    const Case cases[] = {{"#FF0000", 0x0000FF}, {"#ff0000", 0xABCDEF}, {"clRed", 0x0000FF}, {"255", 255}, {"#", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a colour that none of the texts gives, so a rejected text shows as
        // this value left in place and not as the choice of the case before.
        form.SetSelectedColor(0xABCDEF);
        form.userColorEdit->setText(c.text);
        QTest::keyClick(form.userColorEdit, Qt::Key_Return);
        EXPECT_EQ(form.SelectedColor(), c.expected);
    }
    QTest::keyClicks(form.userColorEdit, "x");
    EXPECT_EQ(form.LabelText(), form.userColorEdit->text()) << "the label follows the line";
}

TEST_F(PickerForm, ModalFormEndsOkOnAChoiceAndCancelOnEscape) {
    struct Case {
        std::function<void()> act;
        int result;
    };
    const Case cases[] = {
        {[this] {
             form.userColorEdit->setText("#00FF00");
             QTest::keyClick(form.userColorEdit, Qt::Key_Return);
         },
         mrOk},
        {[this] { QTest::keyClick(form.userColorEdit, Qt::Key_Escape); }, mrCancel},
        {[this] {
             form.SpTBXColorListBox1->setCurrentRow(15);
             QTest::keyClick(form.SpTBXColorListBox1, Qt::Key_Return);
         },
         mrOk},
    };
    for (const Case& c : cases) {
        // ShowModal returns only once the form is closed, so the action is queued before it and
        // runs inside its event loop. One form goes through all the cases, so it must also open
        // again after either ending.
        QTimer::singleShot(0, &form, c.act);
        EXPECT_EQ(form.ShowModal(), c.result);
    }
    EXPECT_EQ(form.SelectedColor(), PreferredColors[15]);
}

TEST_F(PickerForm, TheColourDialogOpensWithTheGlowColourAndItsChoiceIsSelected) {
    form.UpdateColorLabel(0x0000FF, -1);
    form.btnColorDialogClick();  // neither modal nor dropped down: nothing
    QColor shown;
    auto answer = [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // Closing the form ends ShowModal, so a dialog that does not appear fails the test instead
        // of leaving it waiting.
        if (!dialog) {
            ADD_FAILURE() << "no colour dialog";
            form.close();
            return;
        }
        shown = dialog->currentColor();
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    };
    // Two waits are nested here. The outer timer fires inside ShowModal and clicks the button,
    // which blocks in the colour dialog; answer, queued just before the click, then runs inside
    // the dialog's own loop. Queued after the click, it would not run while the dialog is open.
    QTimer::singleShot(0, &form, [&] {
        QTimer::singleShot(0, &form, answer);
        form.btnColorDialogClick();
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(shown, QColor(Qt::red));
    EXPECT_EQ(form.SelectedColor(), 0x563412u);
}

// The kernel's image list: a square of the index's low byte in red.
class TStandardList : public QObject {
    Q_OBJECT
public:
    std::vector<int> asked;
    // Has to be invokable through the meta-object because GetImageList hands the list out as a
    // plain QObject.
    Q_INVOKABLE QPixmap GetIcon(int index) {
        asked.push_back(index);
        QPixmap pm(16, 16);
        pm.fill(QColor(index & 0xFF, 0, 0));
        return pm;
    }
};

// A kernel with a topic configuration and the shared image list.
class PickerKernel : public test::TKernelDouble {
public:
    ComPtr<test::TTopicsConfiguration> conf{new test::TTopicsConfiguration};
    TStandardList images;
    int configurations = 0;
    // Returns the same configuration each time, so a size stored on closing is there for the next
    // SetTopic and for the test to read.
    ComPtr<IConfiguration> CreateConfiguration() override {
        ++configurations;
        return conf;
    }
    void GetImageList(QObject*& list, TImageSize) override { list = &images; }
};

// Tag 1 is the width and tag 2 the height. Tag 3 stands between them as a value that must end up
// in neither: SizeRecord(300, 250) is expected to open at 300 x 250.
std::vector<uint8_t> SizeRecord(int w, int h) {
    TMemoryTaggedWriter writer;
    writer.PutInt(1, w);
    writer.PutInt(3, 77);
    writer.PutInt(2, h);
    return writer.ToByteArray();
}

std::pair<int, int> ReadSizes(const std::vector<uint8_t>& bytes) {
    TMemoryTaggedReader reader(bytes);
    std::pair<int, int> r{-1, -1};
    while (TBinTag tag = reader.NextTag()) (tag == 1 ? r.first : r.second) = reader.GetInt();
    return r;
}

class ColorDropDown : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(300, 200);
        parent.show();
        QuorvelKernel = kernel;
    }
    void TearDown() override { QuorvelKernel = nullptr; }
    // Drops down, lets the form's timer run, runs act inside, closes.
    void Drop(const std::function<void()>& act = {}) {
        // Popup blocks until the drop-down closes, so the closing is queued first. Waiting up to 5
        // seconds for FTimer to stop lets the form finish its start before act looks at it.
        QTimer::singleShot(0, &parent, [this, act] {
            QTRY_VERIFY_WITH_TIMEOUT(!menu.popupForm->FTimer->isActive(), 5000);
            if (act) act();
            menu.ClosePopup();
        });
        menu.Popup(&parent, QRect(parent.mapToGlobal(QPoint(10, 10)), QSize(80, 20)));
    }
    QSize Opened() const { return openedAt; }

    QApplication& app = testing::App();
    QWidget parent;
    ComPtr<PickerKernel> kernel{new PickerKernel};
    TKIVColorEditPopupMenu menu;
    QSize openedAt;
};

// A stored 213 x 213 equals the size the menu has anyway; the form then opens one pixel higher and
// does not count as resized. 300 x 250 differs and is taken as it is. Closing writes the size in
// use back to the topic, so the first round stores 213 x 214.
TEST_F(ColorDropDown, AStoredSizeEqualToTheCurrentOneGrowsByAPixelADifferentOneStays) {
    kernel->conf->topics["shape"] = SizeRecord(213, 213);
    menu.SetTopic(kernel.Get(), "shape");
    EXPECT_EQ(kernel->conf->loaded, std::vector<int32_t>{78});
    EXPECT_EQ(menu.StoredWidth, 213);
    Drop();
    EXPECT_FALSE(menu.popupForm->Resized());
    EXPECT_EQ(menu.Wrapper()->size(), QSize(213, 214));
    EXPECT_EQ(ReadSizes(kernel->conf->topics["shape"]), std::make_pair(213, 214));

    kernel->conf->topics["shape"] = SizeRecord(300, 250);
    menu.SetTopic(kernel.Get(), "shape");
    Drop();
    EXPECT_TRUE(menu.popupForm->Resized());
    EXPECT_EQ(menu.Wrapper()->size(), QSize(300, 250));
    EXPECT_EQ(kernel->conf->stores, 2) << "closing twice stores twice";
    EXPECT_EQ(ReadSizes(kernel->conf->topics["shape"]), std::make_pair(300, 250));
}

// The size is kept only under a topic. With an empty one nothing is stored even when a kernel is
// given, and the second opening of the same menu starts from 213 x 213 again.
TEST_F(ColorDropDown, WithoutAKernelOrTopicEveryDropDownOpensAt213) {
    for (bool withKernel : {false, true}) {
        TKIVColorEditPopupMenu m;
        m.SetTopic(withKernel ? kernel.Get() : nullptr, "");
        for (int round = 0; round < 2; ++round) {
            QSize opened;
            QTimer::singleShot(0, &parent, [&] {
                opened = m.Wrapper()->size();
                m.ClosePopup();
            });
            m.Popup(&parent, QRect(parent.mapToGlobal(QPoint(10, 10)), QSize(80, 20)));
            EXPECT_EQ(opened, QSize(213, 213));
        }
    }
    EXPECT_EQ(kernel->conf->stores, 0);
    EXPECT_TRUE(kernel->conf->topics.empty());
}

TEST_F(ColorDropDown, TheFormOpensWithTheDefaultColourAndReportsTheChoice) {
    menu.SetPalette({0x0000FF, 0x00FF00});
    menu.DefaultColor = 0x000080;
    menu.ShowLayerButton = true;
    menu.LayerColor = 0x00FF00;
    QObject* sender = nullptr;
    TColor chosen = 0;
    menu.OnSelectColor = [&](QObject* s) {
        sender = s;
        chosen = static_cast<TKIVColorPickerForm*>(s)->SelectedColor();
    };
    bool closedByChoice = false;
    QTimer::singleShot(0, &parent, [&] {
        TKIVColorPickerForm* f = menu.popupForm;
        EXPECT_EQ(ActiveFormPopupMenu(), &menu);
        EXPECT_TRUE(f->btnColorNone->isVisible());
        EXPECT_EQ(f->SpTBXTabControl1->currentIndex(), 1) << "the default colour is in the list";
        EXPECT_EQ(f->SpTBXColorListBox1->currentRow(), 14);
        EXPECT_EQ(f->LabelText(), "#800000");
        // Two palette colours and white make three swatches, whose centres divide 200 into
        // quarters, so the first lies at 50 and not at 40 as with a palette of three.
        EXPECT_EQ(f->PaletteImage().pixel(50, 110), ColorOfTColor(0x0000FF).rgb());
        // The click alone closes the drop-down: nothing in this callback calls ClosePopup, and
        // Closing already reads true when the click returns. The reported choice is clNone, not
        // the layer's own 0x00FF00.
        QTest::mouseClick(f->btnColorNone, Qt::LeftButton);
        closedByChoice = menu.Wrapper()->Closing();
    });
    menu.Popup(&parent, QRect(parent.mapToGlobal(QPoint(10, 10)), QSize(80, 20)));
    EXPECT_TRUE(closedByChoice);
    EXPECT_EQ(sender, menu.popupForm);
    EXPECT_EQ(chosen, clNone);
    EXPECT_EQ(kernel->images.asked, std::vector<int>{4105});
    EXPECT_FALSE(menu.popupForm->btnColorNone->icon().isNull());
    EXPECT_EQ(ActiveFormPopupMenu(), nullptr);

    menu.ShowLayerButton = false;
    menu.SetTrackColor(false);
    QTimer::singleShot(0, &parent, [&] {
        EXPECT_FALSE(menu.popupForm->btnColorNone->isVisible());
        menu.ClosePopup();
    });
    // The first opening moved the page to 1, so it is set back by hand. With tracking off it has
    // to stay at 0 although the default colour is still in the list.
    menu.popupForm->SpTBXTabControl1->setCurrentIndex(0);
    menu.Popup(&parent, QRect(parent.mapToGlobal(QPoint(10, 10)), QSize(80, 20)));
    EXPECT_EQ(menu.popupForm->SpTBXTabControl1->currentIndex(), 0);
}

}  // namespace
}  // namespace kiv

#include "KivcolorpickerTest.moc"
