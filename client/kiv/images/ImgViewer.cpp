/*
 * Groups an image store's pictures by size and collection and lets the user pick one in a modal
 * dialog. Init fills the groups and the tabs; after that a change of tab, size, zoom, search text
 * or window size ends in RefreshGrid, which rebuilds visible_images and the grid's shape.
 * Painting, hints and the current image all map a cell to that list as row * columns + column, so
 * the list and the column count must change together. Init has to run before Show, which returns
 * the image of the current cell and the size of its group.
 */
#include "kiv/images/ImgViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/TopLevelForm.h"

namespace kiv {

namespace {

// Also works as a key: SetSelection compares tab texts with it to find the standard images, so the
// label and that test must stay the same string.
const QString kStandardCaption = QStringLiteral("Все");
// The window's minimum width and height.
constexpr int kMinimumSide = 200;
// The three sizes the picker offers, smallest first.
constexpr TImageSize kPickerSizes[] = {size16x16, size24x24, size32x32};

QString SizeText(TImageSize s) { return QStringLiteral("%1x%1").arg(StdSizeToWidth[s]); }
// A size set is a bit mask in which the enumerator's value is the bit number; SetStdSize builds
// its default set the same way.
bool InSet(TImageSizes set, TImageSize s) { return (set >> s) & 1u; }

}  // namespace

QString TImagesCollectRec::Caption() const { return Collectible ? NameCollection : kStandardCaption; }

// Linear search over the groups, so groups and images keep the order of the calls. The name is
// stored when a group is made; a later call for the same group does not change it.
void TImagesCollection::AddImage(int32_t ImageID, TImageSize StandardSize, bool Collectible, double UniqueCollectionId,
                                 const QString& NameCollection) {
    auto group = std::find_if(items_.begin(), items_.end(), [&](const TImagesCollectRec& r) {
        return r.StandardSize == StandardSize && r.Collectible == Collectible &&
               r.UniqueCollectionId == UniqueCollectionId;
    });
    if (group == items_.end()) {
        items_.push_back({{}, StandardSize, Collectible, UniqueCollectionId, NameCollection});
        // push_back may move the vector's storage, so the iterator is taken anew instead of
        // reusing the one from the search.
        group = items_.end() - 1;
    }
    if (std::find(group->Images.begin(), group->Images.end(), ImageID) == group->Images.end())
        group->Images.push_back(ImageID);
}

// A 20 x 20 cell at 280,0 in a 300 x 200 client grows by 16 on each side to 264..316 by -16..36,
// then shifts left by 16 and down by 16, which gives 248,0 with 52 x 52.
QRect MagnifierRect(const QRect& cell, const QSize& client) {
    // Worked with right and bottom exclusive, as the cell's edges are.
    int l = cell.left(), t = cell.top(), r = cell.left() + cell.width(), b = cell.top() + cell.height();
    // Half the missing size goes to each side. A cell wider than 52 gives a negative value and is
    // narrowed instead; an odd width ends at 51, as 21 + 2 * 15 does.
    const int dx = (52 - cell.width()) / 2, dy = (52 - cell.height()) / 2;
    l -= dx;
    r += dx;
    t -= dy;
    b += dy;
    // Both edges move by the overshoot, so the width is kept. Clamping the right edge alone would
    // cut the picture.
    if (r > client.width()) {
        l -= r - client.width();
        r = client.width();
    }
    if (b > client.height()) {
        t -= b - client.height();
        b = client.height();
    }
    // Done after the right edge, so in a client narrower than the square the left edge wins: the
    // square starts at 0 and its right part runs past the client.
    if (l < 0) {
        r -= l;
        l = 0;
    }
    if (t < 0) {
        b -= t;
        t = 0;
    }
    return QRect(l, t, r - l, b - t);
}

// ---------------------------------------------------------------------------------------------

TSelectImageGrid::TSelectImageGrid(QWidget* AOwner) : TGrid(AOwner) {
    SetFixedCols(0);
    SetFixedRows(0);
    SetColCount(1);
    SetRowCount(1);
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected | goThumbTracking);
}

void TSelectImageGrid::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc belong to the dialog's buttons.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // An ignored key event goes on to the parent widgets and so reaches QDialog, which presses
        // the default button on Enter and rejects on Esc.
        event->ignore();
        return;
    }
    const QString text = event->text();
    // Code 32 is the blank, so blanks and control characters such as Tab stay with the grid. Ctrl
    // combinations are left out to keep them free for shortcuts.
    if (!(event->modifiers() & Qt::ControlModifier) && text.size() == 1 && text[0].unicode() > 32 && OnTypedChar) {
        OnTypedChar(text[0]);
        return;
    }
    TGrid::keyPressEvent(event);
}

void TSelectImageGrid::mousePressEvent(QMouseEvent* event) {
    // Set before the base class handles the press, so that a repaint or hint during that call
    // already sees the magnifier as shown. The explicit update afterwards covers a press on the
    // cell that is already current, where the selection does not change.
    FActivePopup = true;
    TGrid::mousePressEvent(event);
    viewport()->update();
}

void TSelectImageGrid::mouseReleaseEvent(QMouseEvent* event) {
    FActivePopup = false;
    TGrid::mouseReleaseEvent(event);
    viewport()->update();
}

void TSelectImageGrid::paintEvent(QPaintEvent* event) {
    TGrid::paintEvent(event);
    if (!OnPaintOver) return;
    // Opened after the base call because a widget takes one active painter at a time, and because
    // the overlay has to lie on top of the cells.
    QPainter painter(viewport());
    OnPaintOver(painter);
}

bool TSelectImageGrid::viewportEvent(QEvent* event) {
    // A scroll area receives the tooltip events of its viewport here, with the position in
    // viewport coordinates, which is what CellHint compares with cell rectangles.
    if (event->type() == QEvent::ToolTip && OnCellHint) {
        auto* he = static_cast<QHelpEvent*>(event);
        const QString hint = OnCellHint(he->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), hint, viewport());
        // The event counts as handled even without a hint, so no other tooltip is put up in its
        // place.
        return true;
    }
    return TGrid::viewportEvent(event);
}

// ---------------------------------------------------------------------------------------------

TSelectImageForm::TSelectImageForm(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("SelectImageForm"));
    setWindowTitle(QStringLiteral("Выбор картинки"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    // The default input box. On Cancel, getText returns a null string, so value is overwritten in
    // that case too, and the result has to be read from the returned bool.
    InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
        bool ok = false;
        value = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        return ok;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel = new QWidget(this);
    auto* panelColumn = new QVBoxLayout(Panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    tabImgSizes = new QTabBar(Panel);
    tabImgSizes->setObjectName(QStringLiteral("tabImgSizes"));
    // Without focus on the tab bar, a click on a tab leaves the keyboard with the grid or the
    // search field.
    tabImgSizes->setFocusPolicy(Qt::NoFocus);
    tabImgSizes->setExpanding(false);
    Grid = new TSelectImageGrid(Panel);
    Grid->setObjectName(QStringLiteral("Grid"));
    pnlFind = new QWidget(Panel);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto* findRow = new QHBoxLayout(pnlFind);
    findRow->setContentsMargins(1, 1, 1, 1);
    lblFind = new QLabel(QStringLiteral("Поиск:"), pnlFind);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFind->setMinimumWidth(41);
    edtFind = new QLineEdit(pnlFind);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    findRow->addWidget(lblFind);
    findRow->addWidget(edtFind, 1);
    pnlFind->setMinimumHeight(23);
    pnlFind->hide();
    panelColumn->addWidget(tabImgSizes);
    panelColumn->addWidget(Grid, 1);
    panelColumn->addWidget(pnlFind);
    column->addWidget(Panel, 1);

    Panel1 = new QWidget(this);
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(4, 3, 5, 3);
    cbxCollectionSizes = new QComboBox(Panel1);
    cbxCollectionSizes->setObjectName(QStringLiteral("cbxCollectionSizes"));
    cbxCollectionSizes->setMinimumWidth(101);
    checkBoxZoom = new QCheckBox(QStringLiteral("x2"), Panel1);
    checkBoxZoom->setObjectName(QStringLiteral("checkBoxZoom"));
    checkBoxZoomx4 = new QCheckBox(QStringLiteral("x4"), Panel1);
    checkBoxZoomx4->setObjectName(QStringLiteral("checkBoxZoomx4"));
    btnOK = new QPushButton(QStringLiteral("Выбор"), Panel1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // 75 x 25 at least, and never narrower than the caption.
    for (QPushButton* b : {btnOK, btnCancel}) b->setMinimumSize(b->sizeHint().expandedTo(QSize(75, 25)));
    btnOK->setDefault(true);
    bottom->addWidget(cbxCollectionSizes);
    bottom->addStretch(1);
    bottom->addWidget(checkBoxZoom);
    bottom->addWidget(checkBoxZoomx4);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    Panel1->setMinimumHeight(31);
    column->addWidget(Panel1);
    setTabOrder(Grid, edtFind);

    Grid->OnDrawCell = [this](TGrid*, int Col, int Row, QRect Rect, TGridDrawState) { GridDrawCell(Col, Row, Rect); };
    Grid->OnSelectedCell = [this](TGrid*) { Grid->viewport()->update(); };
    Grid->OnPaintOver = [this](QPainter& p) { PaintMagnifier(p); };
    Grid->OnCellHint = [this](QPoint mouse) { return CellHint(mouse); };
    Grid->OnTypedChar = [this](QChar ch) { TypeIntoSearch(ch); };
    connect(Grid, &TGenericGrid::DblClick, this, &TSelectImageForm::btnOKClick);
    connect(tabImgSizes, &QTabBar::currentChanged, this, [this] { tabImgSizesChange(); });
    connect(cbxCollectionSizes, &QComboBox::activated, this, [this] { cbxCollectionSizesChange(); });
    // The clicked signal comes from the user and not from setChecked, so unticking the other box
    // here does not run its handler and reset the zoom. Unticking the active box returns to 1.
    connect(checkBoxZoom, &QCheckBox::clicked, this, [this](bool on) {
        if (on) checkBoxZoomx4->setChecked(false);
        SetZoom(on ? 2 : 1);
    });
    connect(checkBoxZoomx4, &QCheckBox::clicked, this, [this](bool on) {
        if (on) checkBoxZoom->setChecked(false);
        SetZoom(on ? 4 : 1);
    });
    connect(btnOK, &QPushButton::clicked, this, &TSelectImageForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each edit of the text filters again, including the characters that TypeIntoSearch inserts.
    connect(edtFind, &QLineEdit::textChanged, this, [this] { RefreshGrid(); });
    // Needed for eventFilter, which turns Up and Down in the search field into a move to the grid.
    edtFind->installEventFilter(this);
    // The grid's own keys work where a window manager takes Ctrl+Tab for itself.
    auto gridKey = [this](QKeySequence keys, void (TSelectImageForm::*act)()) {
        auto* s = new QShortcut(keys, Grid);
        // Active while the grid itself has the focus, so these keys keep their usual meaning
        // inside the search field.
        s->setContext(Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, act);
    };
    gridKey(QKeySequence(Qt::CTRL | Qt::Key_I), &TSelectImageForm::ShowImageInfo);
    gridKey(QKeySequence(Qt::CTRL | Qt::Key_F), &TSelectImageForm::ShowSearch);
    gridKey(QKeySequence(Qt::CTRL | Qt::Key_G), &TSelectImageForm::GoToImage);
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    nextTab->setContext(Qt::WindowShortcut);
    connect(nextTab, &QShortcut::activated, this, [this] {
        // Guards the modulo below against a zero count. With three tabs the index goes 0, 1, 2 and
        // back to 0.
        if (tabImgSizes->count() == 0) return;
        tabImgSizes->setCurrentIndex((tabImgSizes->currentIndex() + 1) % tabImgSizes->count());
    });
    // At least 200 x 200, and what the captions of the bottom row need.
    setMinimumSize(QSize(kMinimumSide, kMinimumSide).expandedTo(layout()->minimumSize()));
    resize(QSize(361, 260).expandedTo(minimumSize()));
}

TSelectImageForm::~TSelectImageForm() = default;

// Builds the standard groups first and the collections after them, which puts the standard tab in
// front when it exists. An image that has several sizes goes into one group per size.
void TSelectImageForm::Init(IImageManager* store, const std::vector<int32_t>& ids) {
    all_image_ids = ids;
    image_collection.Clear();
    painter = ComPtr<IImageManager>(store);
    for (int32_t id : ids) {
        // Cleared for each image, so that bits of the previous one cannot leak in if the call
        // writes nothing.
        TImageSizes sizes = 0;
        painter->GetImageSizes(id, sizes);
        for (int s = size16x16; s <= size256x256; ++s)
            if (InSet(sizes, static_cast<TImageSize>(s)))
                image_collection.AddImage(id, static_cast<TImageSize>(s), false, 0, {});
    }
    for (double collection : painter->GetCollectionIconIDs()) {
        std::string name;
        std::vector<int32_t> icons;
        painter->GetCollectionIconInfo(collection, name, icons);
        // An unnamed collection is captioned with its id without decimals, so 1234.0 becomes
        // "1234".
        const QString caption = name.empty() ? QString::asprintf("%.0f", collection) : QString::fromStdString(name);
        for (int32_t icon : icons) {
            TImageSizes sizes = 0;
            painter->GetImageSizes(icon, sizes);
            for (int s = size16x16; s <= size256x256; ++s)
                if (InSet(sizes, static_cast<TImageSize>(s)))
                    image_collection.AddImage(icon, static_cast<TImageSize>(s), true, collection, caption);
        }
    }
    // The order matters: SelectFirstTab needs the tabs of the current size. The empty set passed
    // to the size box offers all three sizes.
    RebuildTabs();
    FillSizeBox(0);
    SelectFirstTab();
    // May be empty; Show tests it before each use.
    FConfig = GetTopFormInterface<IDialogConfiguration>();
}

void TSelectImageForm::RebuildTabs() {
    // Removing and adding tabs changes the current one and would refresh the grid half way
    // through. As the signals are blocked, FSelectedTabIndex is out of date afterwards, and
    // callers must follow up with tabImgSizesChange.
    const QSignalBlocker block(tabImgSizes);
    while (tabImgSizes->count() > 0) tabImgSizes->removeTab(0);
    for (int i = 0; i < image_collection.Count(); ++i) {
        const TImagesCollectRec& g = image_collection.GetItem(i);
        if (g.StandardSize != FCollectionImageSize) continue;
        bool exists = false;
        // A tab stands for a caption, so groups of the current size with equal captions get one
        // tab between them.
        for (int t = 0; t < tabImgSizes->count() && !exists; ++t) exists = tabImgSizes->tabText(t) == g.Caption();
        if (!exists) tabImgSizes->addTab(g.Caption());
    }
}

// The tabs store no group number, so the group is looked up by size and caption; the same tab
// leads to another group once the size has changed.
int TSelectImageForm::GroupOfTab(int tab) const {
    if (tab < 0 || tab >= tabImgSizes->count()) return -1;
    const QString caption = tabImgSizes->tabText(tab);
    for (int i = 0; i < image_collection.Count(); ++i) {
        const TImagesCollectRec& g = image_collection.GetItem(i);
        if (g.StandardSize == FCollectionImageSize && g.Caption() == caption) return i;
    }
    return -1;
}

void TSelectImageForm::tabImgSizesChange() {
    // An index into image_collection and not into the tab bar. It is set first because RefreshGrid
    // reads its images from that group.
    FSelectedTabIndex = GroupOfTab(tabImgSizes->currentIndex());
    RefreshGrid();
}

void TSelectImageForm::SelectFirstTab() {
    {
        // Selecting index 0 when it is already current emits nothing, so the signal cannot be
        // relied on. It is blocked, and the handler is called once by hand below.
        const QSignalBlocker block(tabImgSizes);
        if (tabImgSizes->count() > 0) tabImgSizes->setCurrentIndex(0);
    }
    tabImgSizesChange();
}

void TSelectImageForm::FillSizeBox(TImageSizes allowed) {
    const QSignalBlocker block(cbxCollectionSizes);
    cbxCollectionSizes->clear();
    bool any = false;
    for (TImageSize s : kPickerSizes) any = any || InSet(allowed, s);
    for (TImageSize s : kPickerSizes)
        if (!any || InSet(allowed, s)) cbxCollectionSizes->addItem(SizeText(s));
    // findText gives -1 for a size that is not listed, which leaves the box without a selection.
    // SetStdSize therefore sets the size before it fills the box.
    cbxCollectionSizes->setCurrentIndex(cbxCollectionSizes->findText(SizeText(FCollectionImageSize)));
}

void TSelectImageForm::cbxCollectionSizesChange() {
    const QString text = cbxCollectionSizes->currentText();
    for (TImageSize s : kPickerSizes)
        if (SizeText(s) == text) FCollectionImageSize = s;
    // Read before RebuildTabs removes the tabs. The user stays on the same caption when the new
    // size has it, and otherwise goes to the first tab.
    const QString before =
        tabImgSizes->currentIndex() >= 0 ? tabImgSizes->tabText(tabImgSizes->currentIndex()) : QString();
    RebuildTabs();
    int again = 0;
    for (int t = 0; t < tabImgSizes->count(); ++t)
        if (tabImgSizes->tabText(t) == before) again = t;
    {
        const QSignalBlocker block(tabImgSizes);
        if (tabImgSizes->count() > 0) tabImgSizes->setCurrentIndex(again);
    }
    tabImgSizesChange();
}

// Takes the smallest allowed picker size: a set of 24 and 32 gives 24, and an empty set counts as
// all three and gives 16.
void TSelectImageForm::SetStdSize(TImageSizes Sizes) {
    TImageSizes set = Sizes;
    if (set == 0)
        for (TImageSize s : kPickerSizes) set |= 1u << s;
    for (TImageSize s : kPickerSizes)
        if (InSet(set, s)) {
            FCollectionImageSize = s;
            break;
        }
    RebuildTabs();
    FillSizeBox(set);
    SelectFirstTab();
}

// The picture area without margins; 16 pixels at zoom 2 give 32, and RefreshGrid adds 4 for the
// cell.
int TSelectImageForm::CellSide() const { return StdSizeToWidth[FCollectionImageSize] * zoom; }

void TSelectImageForm::RefreshGrid() {
    // Must come before the list and the column count change, because CurrentImage reads both to
    // turn the cell into an id.
    const int32_t remembered = CurrentImage();
    const int side = CellSide();
    Grid->SetDefaultColWidth(side + 4);
    Grid->SetDefaultRowHeight(side + 4);
    visible_images.clear();
    if (FSelectedTabIndex >= 0)
        for (int32_t id : image_collection.GetItem(FSelectedTabIndex).Images)
            if (Passes(id)) visible_images.push_back(id);
    const int count = static_cast<int>(visible_images.size());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid);
    const int clientWidth = Grid->viewport()->width();
    // A scroll bar's width is set aside in advance. With 360 pixels, a bar of 17 and 16-pixel
    // images, (360 - 17) / 21 gives 16 columns; a very narrow grid still gets one.
    int columns = std::max(1, (clientWidth - scrollBar) / (side + 4 + 1));
    int rows = 1;
    if (count <= columns)
        columns = count;
    else
        rows = (count + columns - 1) / columns;
    // With no images the grid keeps one blank cell, which is why CurrentImage tests for an empty
    // list first.
    Grid->SetColCount(std::max(columns, 1));
    Grid->SetRowCount(rows);
    const auto again = std::find(visible_images.rbegin(), visible_images.rend(), remembered);
    // The distance from a reverse iterator to rend is the forward index plus one, hence the - 1.
    // If the old image is filtered out, no cell is focused here.
    if (remembered >= 0 && again != visible_images.rend())
        FocusImage(static_cast<int>(visible_images.rend() - again) - 1);
    btnOK->setEnabled(count > 0);
    Grid->viewport()->update();
}

void TSelectImageForm::FocusImage(int position) {
    const int columns = std::max(1, Grid->ColCount());
    // Inverse of the row * columns + column mapping: position 35 in 16 columns is column 3, row 2.
    Grid->FocusCell(position % columns, position / columns, true, true);
}

int32_t TSelectImageForm::CurrentImage() const {
    if (visible_images.empty()) return -1;
    const size_t at =
        static_cast<size_t>(Grid->Row()) * static_cast<size_t>(Grid->ColCount()) + static_cast<size_t>(Grid->Col());
    // The last row may be partly filled, and its blank cells give -1.
    return at < visible_images.size() ? visible_images[at] : -1;
}

void TSelectImageForm::GridDrawCell(int Col, int Row, const QRect& Rect) {
    const size_t at = static_cast<size_t>(Row) * static_cast<size_t>(Grid->ColCount()) + static_cast<size_t>(Col);
    if (at >= visible_images.size() || !painter) return;
    QPainter* p = Grid->Canvas();
    if (!p) return;
    const int32_t id = visible_images[at];
    // A margin of 2 on each side, matching the 4 pixels that RefreshGrid adds to the cell size.
    const int x = Rect.left() + 2, y = Rect.top() + 2;
    if (zoom == 1)
        painter->Draw(id, p, x, y, FCollectionImageSize, true, true);
    else
        painter->DrawByWidth(id, p, x, y, zoom == 2 ? 32 : 64, true);
}

void TSelectImageForm::PaintMagnifier(QPainter& p) {
    if (!Grid->FActivePopup || !painter) return;
    const int32_t id = CurrentImage();
    if (id < 0) return;
    const QRect square = MagnifierRect(Grid->CellRect(Grid->Col(), Grid->Row()), Grid->viewport()->size());
    p.fillRect(square, Qt::white);
    p.setPen(Qt::black);
    // A one-pixel pen draws its right and bottom lines just outside the given rectangle, so it is
    // shrunk by one to keep the frame within the square.
    p.drawRect(square.adjusted(0, 0, -1, -1));
    // 48 pixels plus the 2-pixel inset on both sides fill the 52 of MagnifierRect, so these
    // numbers belong together.
    painter->DrawByWidth(id, &p, square.left() + 2, square.top() + 2, 48, true);
}

QString TSelectImageForm::CellHint(QPoint mouse) {
    int32_t id = -1;
    const QRect square = MagnifierRect(Grid->CellRect(Grid->Col(), Grid->Row()), Grid->viewport()->size());
    // Tested before the cells because the magnifier covers neighbouring ones, and the hint has to
    // match the picture seen there.
    if (Grid->FActivePopup && CurrentImage() >= 0 && square.contains(mouse)) {
        id = CurrentImage();
    } else {
        const TGridCoord cell = Grid->MouseCoord(mouse.x(), mouse.y());
        const size_t at =
            static_cast<size_t>(cell.Y) * static_cast<size_t>(Grid->ColCount()) + static_cast<size_t>(cell.X);
        // The sign tests are needed because a negative coordinate wraps to an arbitrary large
        // index when cast to size_t.
        if (cell.X >= 0 && cell.Y >= 0 && at < visible_images.size()) id = visible_images[at];
    }
    return id < 0 ? QString() : QString::fromStdString(painter->GetImageTags(id, imettAdd));
}

void TSelectImageForm::BuildDescriptions() {
    descriptions.emplace();
    for (int32_t id : all_image_ids) {
        const QString tags = QString::fromStdString(painter->GetImageTags(id, imettAdd));
        // The id is added as one more word, so a search for digits finds it: tags "Red Car" on
        // image 42 give "red", "car" and "42".
        const QString text =
            (tags + (tags.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(id)).toLower();
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        (*descriptions)[id] = std::vector<QString>(words.begin(), words.end());
    }
}

// Matches part of a single word regardless of case, so "4" finds image 42. Text made of blanks
// alone is trimmed to an empty query, which any word contains.
bool TSelectImageForm::Passes(int32_t id) {
    const QString query = edtFind->text().trimmed().toLower();
    if (edtFind->text().isEmpty()) return true;
    // The words were split at blanks, so none of them can contain one.
    if (query.contains(QLatin1Char(' '))) return false;
    // Tags are fetched at the first real search and kept, so opening the picker does not pay for
    // them and later keystrokes reuse them.
    if (!descriptions) BuildDescriptions();
    const auto words = descriptions->find(id);
    if (words == descriptions->end()) return false;
    return std::any_of(words->second.begin(), words->second.end(), [&](const QString& w) { return w.contains(query); });
}

void TSelectImageForm::SetZoom(int z) {
    zoom = z;
    RefreshGrid();
}

void TSelectImageForm::ShowSearch() {
    pnlFind->show();
    edtFind->setFocus();
}

void TSelectImageForm::TypeIntoSearch(QChar ch) {
    ShowSearch();
    // insert puts the character at the cursor and emits textChanged, which filters the grid; the
    // first typed character is thus already part of the search.
    edtFind->insert(QString(ch));
}

void TSelectImageForm::ShowImageInfo() {
    const int32_t id = CurrentImage();
    if (id < 0) return;
    QString text = QStringLiteral("ID = ") + QString::number(id);
    const std::string tags = painter ? painter->GetImageTags(id, imettAdd) : std::string();
    if (!tags.empty()) text += QStringLiteral("\r") + QString::fromStdString(tags);
    // The alert hook takes it like every other alert (tests, non-interactive runs).
    if (!AppUi::PassToAlertHook(text.toStdString(), {})) AppUi::Alert(text);
}

void TSelectImageForm::GoToImage() {
    QString value;
    bool parsed = false;
    int32_t id = 0;
    if (InputQuery(QStringLiteral("Переход к иконке"), QStringLiteral("введите ID иконки:"), value)) {
        // A 32-bit integer: an overflowing number is a format error, not a wrapped id.
        id = value.trimmed().toInt(&parsed);
        // Text that is no number fails in toInt, while "-5" parses and is turned down here.
        parsed = parsed && id >= 0;
    }
    if (!parsed)
        return AppUi::AlertWarning(QStringLiteral("Ошибка в формате ID иконки"),
                                   QStringLiteral("Ожидается целое неотрицательное число"));
    // The search is limited to the current tab, and to the images that its filter lets through.
    SetSelection(id, 0, false, tabImgSizes->currentIndex());
}

void TSelectImageForm::btnOKClick() {
    // Both the button and a double click in the grid come here, so a double click on a blank cell
    // leaves the dialog open.
    if (CurrentImage() > 0) accept();
}

void TSelectImageForm::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Receives keys that the focused control did not take, for example letters typed on a check
    // box, and starts a search with them. Blanks are left out, as a focused button or check box
    // uses them.
    if (!(event->modifiers() & Qt::ControlModifier) && text.size() == 1 && text[0].unicode() > 32) {
        TypeIntoSearch(text[0]);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSelectImageForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The column count depends on the grid's width, so the images are laid out again; RefreshGrid
    // keeps the current image.
    RefreshGrid();
}

bool TSelectImageForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Grid->setFocus();
            // The key is used up by the change of focus, so the current cell does not move until
            // the next press.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// On false the two output parameters are left untouched; without a store or tabs the dialog does
// not open at all.
bool TSelectImageForm::Show(int32_t& ImageID, TImageSize& Size) {
    if (!painter || tabImgSizes->count() == 0) return false;
    std::vector<uint8_t> data;
    if (FConfig) FConfig->GetDialogMetrics(this, data, 0);
    // Centres over the owner's outer frame, unless SetWindowPosition has set a place.
    if (QWidget* owner = parentWidget(); owner && !placed_)
        move(owner->window()->frameGeometry().center() - rect().center());
    const int result = exec();
    if (FConfig) FConfig->SetDialogMetrics(this, {}, 0);
    if (result != QDialog::Accepted || FSelectedTabIndex < 0) return false;
    ImageID = CurrentImage();
    // Taken from the group shown, which is also where the current image comes from.
    Size = image_collection.GetItem(FSelectedTabIndex).StandardSize;
    return true;
}

// A negative TabIndex tries the tabs in order and stops at the first one that shows the image; if
// none does, the last tab tried stays selected. With a tab given, no tab is switched and the
// images shown at present are searched.
void TSelectImageForm::SetSelection(int32_t ImageID, int32_t, bool StandardOnly, int32_t TabIndex) {
    for (int t = 0; t < tabImgSizes->count(); ++t) {
        if (TabIndex >= 0 && t != TabIndex) continue;
        if (StandardOnly && tabImgSizes->tabText(t) != kStandardCaption) continue;
        if (TabIndex < 0) {
            // The group and the grid are updated by hand below, as visible_images must belong to
            // tab t before the search; the signal would do the same work a second time.
            const QSignalBlocker block(tabImgSizes);
            tabImgSizes->setCurrentIndex(t);
            FSelectedTabIndex = GroupOfTab(t);
            RefreshGrid();
        }
        const auto at = std::find(visible_images.begin(), visible_images.end(), ImageID);
        if (at != visible_images.end()) {
            FocusImage(static_cast<int>(at - visible_images.begin()));
            return;
        }
    }
}

void TSelectImageForm::SetWindowPosition(int Left, int Top, int Width, int Height) {
    placed_ = true;
    move(Left, Top);
    // Each side is judged by itself: 500 x 150 sets the width to 500 and keeps the present height.
    resize(Width > kMinimumSide ? Width : width(), Height > kMinimumSide ? Height : height());
}

}  // namespace kiv
