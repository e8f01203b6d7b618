/*
 * Drives the image picker form through its public controls and methods, with an in-memory store
 * standing in for the real image manager. Each test fills the store's maps first and then calls
 * Open, which builds a new form over the store, since the form is given the store and the ids
 * together. Results are read back from the form's visible ids, tabs and grid, from the draw calls
 * the store records and from the alerts caught by the hook. Where the form runs modally, the
 * closing action is queued beforehand so that it fires inside the modal loop.
 */
#include "kiv/images/ImgViewer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <map>

#include <QtTest/QTest>

#include "../../QtTestApp.h"
#include "../../support/ImageManagerBase.h"
#include "../../support/LayoutFit.h"
#include "kiv/images/ImgManager.h"
#include "rtl/gui/forms/AppUi.h"

namespace kiv {
namespace {

// A TImageSizes value is a mask with one bit per TImageSize, so an id given kSmall belongs to the
// 16, 24 and 32 pixel groups at once.
constexpr TImageSizes kSmall = (1u << size16x16) | (1u << size24x24) | (1u << size32x32);

// A store of a few images: their sizes, tags and collections; it records what is drawn.
class PickerStore : public kivtest::ImageManagerBase {
public:
    std::map<int32_t, TImageSizes> sizes;
    std::map<int32_t, std::string> tags;
    struct Collection {
        std::string name;
        std::vector<int32_t> icons;
    };
    std::map<double, Collection> collections;
    std::vector<std::string> drawn;

    // An id that is not in the map gets the empty mask 0, so s is set on both paths.
    void GetImageSizes(int32_t id, TImageSizes& s) override {
        auto it = sizes.find(id);
        s = it == sizes.end() ? 0 : it->second;
    }
    void Draw(int32_t id, QPainter*, int32_t x, int32_t y, TImageSize size, bool enabled, bool collection) override {
        // The text carries position, size and flags, such as "2@23,2 size 16". A draw that is
        // disabled or not from the collection gets " other" appended, so an exact comparison
        // checks the flags too.
        drawn.push_back(std::to_string(id) + "@" + std::to_string(x) + "," + std::to_string(y) + " size " +
                        std::to_string(StdSizeToWidth[size]) + (enabled && collection ? "" : " other"));
    }
    void DrawByWidth(int32_t id, QPainter*, int32_t x, int32_t y, int32_t width, bool collection) override {
        drawn.push_back(std::to_string(id) + "@" + std::to_string(x) + "," + std::to_string(y) + " width " +
                        std::to_string(width) + (collection ? "" : " other"));
    }
    bool HasImageSize(int32_t, TImageSize) override { return false; }
    bool FindImageByName(const std::string&, int32_t& id) override {
        id = 0;
        return false;
    }
    void GetSmallIcon(int32_t, QIcon&) override {}
    void GetLargeIcon(int32_t, QIcon&) override {}
    std::string GetImageTags(int32_t id, TImageManagerExtraTagsType) override {
        auto it = tags.find(id);
        return it == tags.end() ? std::string() : it->second;
    }
    // The map is ordered by key, so ids come out ascending whatever the order of insertion: 12
    // comes before 4711.
    std::vector<double> GetCollectionIconIDs() override {
        std::vector<double> ids;
        for (auto& [id, c] : collections) ids.push_back(id);
        return ids;
    }
    void GetCollectionIconInfo(double id, std::string& name, std::vector<int32_t>& icons) override {
        // operator[] would add an empty collection for an unknown id, so the ids passed here are
        // to come from GetCollectionIconIDs.
        name = collections[id].name;
        icons = collections[id].icons;
    }
};

struct Picker : ::testing::Test {
    // Declared before form, so the form is destroyed first, while the store it was given still
    // exists.
    ComPtr<PickerStore> store{new PickerStore};
    std::unique_ptr<TSelectImageForm> form;
    std::vector<std::string> alerts;

    void SetUp() override {
        testing::App();
        AppUi::SetAlertHook([this](const std::string& text, const std::string& details) {
            // An alert with details is kept as "text / details" in one string; the tests compare
            // against that joined form.
            alerts.push_back(details.empty() ? text : text + " / " + details);
        });
    }
    // The hook captures this, so it is taken away before the fixture dies; an alert raised later
    // would otherwise write into a destroyed vector.
    void TearDown() override { AppUi::SetAlertHook({}); }

    // Replaces any earlier form, so references and control pointers taken from it are no longer
    // valid. The form is shown before its viewport is measured, because the layout has to give the
    // grid a real width first. The resize adds the difference between the wanted and the present
    // viewport width: a form 300 wide with a viewport of 260 becomes 240 for a gridWidth of 200.
    TSelectImageForm& Open(const std::vector<int32_t>& ids, int gridWidth = 200) {
        form = std::make_unique<TSelectImageForm>();
        form->Init(store.Get(), ids);
        form->show();
        // The grid's client width is what the columns follow.
        form->resize(form->width() + gridWidth - form->Grid->viewport()->width(), 300);
        // Lets the pending resize and layout events arrive, so that RefreshGrid counts columns
        // from the settled width.
        QApplication::processEvents();
        form->RefreshGrid();
        return *form;
    }
    std::vector<int32_t> Visible() const { return form->VisibleImages(); }
    QStringList Tabs() const {
        QStringList t;
        for (int i = 0; i < form->tabImgSizes->count(); ++i) t << form->tabImgSizes->tabText(i);
        return t;
    }
};

TEST_F(Picker, AStoreWithoutImagesHasNoTabAndExecuteAnswersFalse) {
    TImageSelector* bare = nullptr;
    {
        ComPtr<TImageManager> real(new TImageManager);
        ComPtr<IImageSelector> selector = real->CreateSelector(false);
        ASSERT_TRUE(selector);
        // This plain pointer holds no reference, so it is used inside the block only, while
        // selector keeps the object alive.
        bare = static_cast<TImageSelector*>(selector.Get());
        EXPECT_EQ(bare->Form()->tabImgSizes->count(), 0);
        int32_t id = 7;
        TImageSize size = size48x48;
        // Nothing here would close a dialog, so Execute has to return without entering a modal
        // loop, or the test would hang.
        EXPECT_FALSE(selector->Execute(id, size));
        EXPECT_FALSE(bare->Form()->isVisible()) << "nothing shown";
    }
}

TEST_F(Picker, GroupsAreOnePerSizeAndCollectionWithTheStandardTabFirst) {
    // At 16 pixels the standard tab keeps 5 and 3 and drops 9, which has a 24 pixel picture alone.
    // The ids passed to Open repeat 5 to show that a duplicate adds no second cell.
    store->sizes = {{5, 1u << size16x16}, {3, kSmall}, {9, 1u << size24x24}, {101, kSmall}, {102, 1u << size16x16}};
    store->collections[4711] = {"", {101, 102}};
    store->collections[12] = {"Иконки", {101}};
    Open({5, 3, 9, 5});
    EXPECT_EQ(Tabs(), (QStringList{QStringLiteral("Все"), QStringLiteral("Иконки"), QStringLiteral("4711")}));
    EXPECT_EQ(Visible(), (std::vector<int32_t>{5, 3})) << "each id once, in the order first added";
    const TImagesCollection& groups = form->Collection();
    ASSERT_GE(groups.Count(), 3);
    EXPECT_EQ(groups.GetItem(0).StandardSize, size16x16);
    EXPECT_FALSE(groups.GetItem(0).Collectible);
    form->tabImgSizes->setCurrentIndex(2);
    EXPECT_EQ(Visible(), (std::vector<int32_t>{101, 102}));
    form->cbxCollectionSizes->setCurrentIndex(1);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is emitted
    // by hand to run the form's handler.
    emit form->cbxCollectionSizes->activated(1);
    EXPECT_EQ(form->CollectionImageSize(), size24x24);
    EXPECT_EQ(form->tabImgSizes->tabText(form->tabImgSizes->currentIndex()), QStringLiteral("4711"))
        << "the tab of the same caption stays selected";
    // 102 has no 24 pixel picture, so 101 is what remains of the collection.
    EXPECT_EQ(Visible(), (std::vector<int32_t>{101}));
}

TEST_F(Picker, TheColumnsFollowTheClientWidth) {
    std::vector<int32_t> ids;
    for (int i = 1; i <= 100; ++i) {
        ids.push_back(i);
        store->sizes[i] = 1u << size16x16;
    }
    Open({1, 2, 3, 4, 5});
    const int width = form->Grid->viewport()->width();
    // A 16 pixel image takes a 20 pixel column, and the divisor counts one pixel more for each.
    // With a viewport of 200 and a scroll bar of 16, for example, 184 / 21 gives 8 columns, and
    // 100 images then need (100 + 7) / 8 = 13 rows.
    const int columns = (width - form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form->Grid)) / 21;
    // The next checks expect five images in a single row, which holds only if at least five
    // columns fit.
    ASSERT_GE(columns, 5);
    EXPECT_EQ(form->Grid->DefaultColWidth(), 20);
    EXPECT_EQ(form->Grid->ColCount(), 5) << "all fit: one column an image";
    EXPECT_EQ(form->Grid->RowCount(), 1);
    // The second form is opened with the same grid width, so the column count worked out from the
    // first one still applies.
    Open(ids);
    EXPECT_EQ(form->Grid->ColCount(), columns);
    EXPECT_EQ(form->Grid->RowCount(), (100 + columns - 1) / columns) << "rounded up";
    EXPECT_TRUE(form->btnOK->isEnabled());
    form->edtFind->setText(QStringLiteral("nothing"));
    EXPECT_FALSE(form->btnOK->isEnabled()) << "no image shown";
}

TEST_F(Picker, SearchWordsAreTagsAndIds) {
    for (int id : {7, 12, 112, 1200, 34}) store->sizes[id] = 1u << size16x16;
    store->tags[7] = "Folder open";
    store->tags[34] = "closed";
    Open({7, 12, 112, 1200, 34});
    // A query is trimmed and its case ignored, and it matches the start of a tag word or a part of
    // an id: "12" finds 12, 112 and 1200. "folder open" finds nothing although image 7 has both
    // words, because the whole query is compared and not its parts.
    struct {
        const char* query;
        std::vector<int32_t> shown;
    } cases[] = {{"fold", {7}},       {"  FOLD ", {7}}, {"12", {12, 112, 1200}},
                 {"folder open", {}}, {"7", {7}},       {"", {7, 12, 112, 1200, 34}},
                 {"clo", {34}}};
    for (const auto& c : cases) {
        // No refresh is called here: changing the text is enough to filter the list at once. The
        // empty query has to bring back the full list after narrower ones.
        form->edtFind->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(Visible(), c.shown) << c.query;
    }
}

TEST_F(Picker, CellsAreDrawnTwoPixelsInAtTheZoomsSize) {
    for (int id : {1, 2}) store->sizes[id] = 1u << size16x16;
    Open({1, 2});
    // The cases build on each other: x4 is clicked while x2 is still checked. Without zoom the
    // store is asked for a standard size, with zoom for a width, 16 * 2 = 32 or 16 * 4 = 64.
    struct {
        QCheckBox* box;
        int zoom;
        std::string what;
    } cases[] = {
        {nullptr, 1, " size 16"}, {form->checkBoxZoom, 2, " width 32"}, {form->checkBoxZoomx4, 4, " width 64"}};
    for (const auto& c : cases) {
        if (c.box) c.box->click();
        EXPECT_EQ(form->Zoom(), c.zoom);
        EXPECT_EQ(form->Grid->DefaultColWidth(), 16 * c.zoom + 4);
        // Cleared just before grab, which paints synchronously, so the record holds the two cells
        // of this one painting.
        store->drawn.clear();
        (void)form->Grid->grab();
        const QRect second = form->Grid->CellRect(1, 0);
        ASSERT_EQ(store->drawn.size(), 2u) << c.zoom;
        EXPECT_EQ(store->drawn[1],
                  "2@" + std::to_string(second.left() + 2) + "," + std::to_string(second.top() + 2) + c.what);
    }
    EXPECT_FALSE(form->checkBoxZoom->isChecked()) << "x4 unchecks x2";
    form->checkBoxZoomx4->click();
    EXPECT_EQ(form->Zoom(), 1);
}

TEST_F(Picker, TheMagnifierStaysInsideTheClientArea) {
    // The 52 pixel square is centred on the cell and then pushed back inside the 200 by 200 area.
    // Cell 40 to 60 has its centre at 50, and 50 - 26 = 24. The corner cells would give -16 and
    // 164, which become 0 and 200 - 52 = 148. The 68 pixel cell gives 134 - 26 = 108.
    struct {
        QRect cell;
        QRect expected;
    } cases[] = {{QRect(40, 40, 20, 20), QRect(24, 24, 52, 52)},
                 {QRect(0, 0, 20, 20), QRect(0, 0, 52, 52)},
                 {QRect(180, 180, 20, 20), QRect(148, 148, 52, 52)},
                 {QRect(100, 100, 68, 68), QRect(108, 108, 52, 52)}};
    for (const auto& c : cases) EXPECT_EQ(MagnifierRect(c.cell, QSize(200, 200)), c.expected) << c.cell.x();
}

TEST_F(Picker, OnlyThe32PixelSizeIsOfferedAndAnswered) {
    store->sizes = {{5, kSmall}, {6, 1u << size16x16}};
    Open({5, 6});
    form->SetStdSize(1u << size32x32);
    ASSERT_EQ(form->cbxCollectionSizes->count(), 1);
    EXPECT_EQ(form->cbxCollectionSizes->itemText(0), QStringLiteral("32x32"));
    EXPECT_EQ(Visible(), (std::vector<int32_t>{5}));
    // Show blocks in its own event loop, so the click is queued first and runs once that loop
    // turns.
    QTimer::singleShot(0, form.get(), [this] { form->btnOK->click(); });
    int32_t id = 0;
    // Starts at another size than the expected answer, so the 32 pixel result must have been
    // written by Show.
    TImageSize size = size16x16;
    ASSERT_TRUE(form->Show(id, size));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(size, size32x32);
}

TEST_F(Picker, AnImageWithIdZeroIsShownButNotChosen) {
    store->sizes = {{0, 1u << size16x16}, {8, 1u << size16x16}};
    Open({0, 8});
    EXPECT_EQ(form->CurrentImage(), 0);
    QTimer::singleShot(0, form.get(), [this] {
        form->btnOK->click();
        // Read before reject, which hides the form. The expectation comes after reject, so the
        // modal loop is ended whatever the result.
        const bool stillOpen = form->isVisible();
        form->reject();
        EXPECT_TRUE(stillOpen);
    });
    int32_t id = -5;
    TImageSize size = size16x16;
    EXPECT_FALSE(form->Show(id, size));
}

TEST_F(Picker, GoingToAnIdTakesOnlyWholeNonNegativeNumbers) {
    for (int id : {3, 4, 5}) store->sizes[id] = 1u << size16x16;
    Open({3, 4, 5});
    QString answer;
    bool answered = true;
    // Takes the place of the input dialog. It captures the locals by reference, so each case sets
    // answer and answered before calling GoToImage.
    form->InputQuery = [&](const QString& caption, const QString& prompt, QString& value) {
        EXPECT_EQ(caption, QStringLiteral("Переход к иконке"));
        EXPECT_EQ(prompt, QStringLiteral("введите ID иконки:"));
        EXPECT_TRUE(value.isEmpty());
        value = answer;
        return answered;
    };
    const std::string warning = "Ошибка в формате ID иконки / Ожидается целое неотрицательное число";
    // The current image carries over from one row to the next. 77 is well formed but not in the
    // list, so nothing moves and nothing is reported. 99999999999 does not fit an int32_t and
    // counts as a format error. A prompt that returns false also warns, even with a valid 3 in it,
    // and leaves 4 selected.
    struct {
        const char* answer;
        bool answered;
        bool warned;
        int32_t current;
    } cases[] = {{"5", true, false, 5},          {"-1", true, true, 5}, {"77", true, false, 5}, {"4", true, false, 4},
                 {"99999999999", true, true, 4}, {"", true, true, 4},   {"3", false, true, 4},  {"abc", true, true, 4}};
    for (const auto& c : cases) {
        alerts.clear();
        answer = QString::fromUtf8(c.answer);
        answered = c.answered;
        form->GoToImage();
        EXPECT_EQ(alerts.size(), c.warned ? 1u : 0u) << c.answer;
        // EXPECT_EQ lets the test go on after a wrong count, so the vector is checked again before
        // it is indexed.
        if (c.warned && !alerts.empty()) {
            EXPECT_EQ(alerts[0], warning);
        }
        EXPECT_EQ(form->CurrentImage(), c.current) << c.answer;
    }
}

TEST_F(Picker, TheGridsKeysShowTheIdAndOpenTheSearch) {
    for (int id : {3, 4}) store->sizes[id] = 1u << size16x16;
    store->tags[4] = "gear";
    Open({3, 4});
    // Qt gives keyboard focus to a widget of the active window, so the window is activated before
    // setFocus.
    QApplication::setActiveWindow(form.get());
    form->Grid->setFocus();
    form->SetSelection(4, 0, false, -1);
    int gridShortcuts = 0;
    for (QShortcut* s : form->Grid->findChildren<QShortcut*>()) {
        const QKeySequence k = s->key();
        // Widget context limits each key to the time the grid itself has the focus, so the same
        // keys typed in the search box are not taken by the grid.
        if (s->context() == Qt::WidgetShortcut &&
            (k == QKeySequence(Qt::CTRL | Qt::Key_I) || k == QKeySequence(Qt::CTRL | Qt::Key_F) ||
             k == QKeySequence(Qt::CTRL | Qt::Key_G)))
            ++gridShortcuts;
    }
    EXPECT_EQ(gridShortcuts, 3) << "Ctrl+I, Ctrl+F and Ctrl+G belong to the grid";
    form->ShowImageInfo();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "ID = 4\rgear");
    // A plain letter typed in the grid opens the search panel and becomes its first character; "g"
    // then leaves image 4, tagged "gear".
    QTest::keyClick(form->Grid, Qt::Key_G);
    EXPECT_TRUE(form->pnlFind->isVisible());
    EXPECT_EQ(form->edtFind->text(), QStringLiteral("g"));
    EXPECT_EQ(Visible(), (std::vector<int32_t>{4}));
    QTest::keyClick(form->edtFind, Qt::Key_Down);
    EXPECT_TRUE(form->Grid->hasFocus());
}

// With the third argument true the collection tab is not tried, and a last argument of 0 limits
// the look-up to that tab; both leave the selection on 5. With false and -1 the collection's tab
// is found and made current.
TEST_F(Picker, SetSelectionTriesTheTabsItIsAllowed) {
    store->sizes = {{5, 1u << size16x16}, {101, 1u << size16x16}};
    store->collections[9] = {"Икс", {101}};
    Open({5});
    form->SetSelection(101, 0, true, -1);
    EXPECT_EQ(form->tabImgSizes->currentIndex(), 0) << "only the standard tabs";
    EXPECT_EQ(form->CurrentImage(), 5);
    form->SetSelection(101, 0, false, 0);
    EXPECT_EQ(form->tabImgSizes->currentIndex(), 0) << "only the tab given";
    form->SetSelection(101, 0, false, -1);
    EXPECT_EQ(form->tabImgSizes->currentIndex(), 1);
    EXPECT_EQ(form->CurrentImage(), 101);
}

TEST_F(Picker, TheWindowTakesOnlySizesAboveItsMinimum) {
    store->sizes = {{5, 1u << size16x16}};
    Open({5});
    const QSize before = form->size();
    // A size that is too small is dropped, but the position given with it is still applied.
    form->SetWindowPosition(10, 20, 150, 150);
    EXPECT_EQ(form->size(), before);
    EXPECT_EQ(form->pos(), QPoint(10, 20));
    form->SetWindowPosition(10, 20, 400, 400);
    EXPECT_EQ(form->size(), QSize(400, 400));
}

TEST_F(Picker, LayoutFitsItsCaptions) {
    store->sizes = {{5, 1u << size16x16}};
    // The callback makes a new form whenever it is called, with the search panel open so that its
    // captions are measured too.
    const auto clipped = test::ClippedAtBothFonts([this] {
        auto f = std::make_unique<TSelectImageForm>();
        f->Init(store.Get(), {5});
        f->ShowSearch();
        return f;
    });
    // The streamed message is evaluated on failure only, so front() is never called on an empty
    // list.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

}  // namespace
}  // namespace kiv
