/*
 * Lets the user choose a colour in a drop-down or a modal window: from a tinted palette, a named
 * list, the screen, a colour dialog or typed text. These routes meet in
 * TKIVColorPickerForm::SetSelectedColor, which stores the colour and then ends the modal run or
 * notifies and closes the active menu. TKIVColorEditPopupMenu builds the form at its first Popup,
 * passes its settings in before each showing and stores the window's size afterwards. SetTopic has
 * to come before Popup if sizes are to be read and kept.
 */
#include "rtl/gui/colors/Kivcolorpicker.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/ui/DropDownLoop.h"
#include "rtl/core/colors/ColorNames.h"
#include "rtl/gui/colors/ColorPicker.h"
#include "rtl/gui/dropdowns/DropDownForm.h"
#include "rtl/gui/images/ImageCache.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// The order here is the order of the list box. Plain values hold blue, green and red from the high
// byte down, so 0x0000FF is red; values with 0xFF in the top byte are system colours, which
// ColorToRGB resolves when they are drawn.
const TColor PreferredColors[55] = {0x1FFFFFFF, 0x000000,   0xA9A9A9,   0xC0C0C0,   0xDCDCDC,   0xF5F5F5,   0xFFFFFF,
                                    0xE0FFFF,   0xD2FAFA,   0x00FFFF,   0xDCF5F5,   0xC4E4FF,   0x7AA0FF,   0x507FFF,
                                    0x000080,   0x0000FF,   0xEBEAFF,   0xFFF8F0,   0xE6E0B0,   0xF0CAA6,   0xFFEAEB,
                                    0xDEC4B0,   0xB48246,   0xFF901E,   0xFF0000,   0xCD0000,   0x800000,   0x82004B,
                                    0xD9FFD9,   0x98FB98,   0x90EE90,   0x71B33C,   0x8FBC8F,   0xAACD66,   0xAAB220,
                                    0x008000,   0x578B2E,   0x8CE6F0,   0x8CB4D2,   0x6BB7BD,   0x008080,   0xFF000002,
                                    0xFF000009, 0xFF000003, 0xFF000005, 0xFF000008, 0xFF00000C, 0xFF00000D, 0xFF00000E,
                                    0xFF00000F, 0xFF000012, 0xFF000014, 0xFF000017, 0xFF000018, 0xFF000010};

namespace {

constexpr TColor clBtnFace = 0xFF00000F;
constexpr const char* kByLayer = "по слою";
constexpr const char* kCopyText = "     Копировать (текст)";
// List items carry their TColor under this role. The handlers read the colour from there, so the
// caption can change freely.
constexpr int kColorRole = Qt::UserRole + 1;
constexpr int kEditLeft = 20;
constexpr int kEditWidth = 180;
constexpr int kEditHeight = 40;
constexpr int kTrackInterval = 10;
constexpr int kByLayerImage = 4105;

// The menu whose drop-down is open, or null. Popup sets and restores it, and the form finds the
// receiver of a chosen colour through it.
TKIVColorEditPopupMenu* g_activeMenu = nullptr;

// Delphi's Round: halves go to the even neighbour (the default rounding mode).
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// System colours are resolved to real bytes first, so the drawing code can pass any TColor but
// clNone, which Swatch handles itself.
QColor Rgb(TColor c) { return ColorOfTColor(ColorToRGB(c)); }

// A colour's three bytes lifted towards white by k sevenths of what they lack.
TColor Tint(TColor color, int k) {
    const TColor rgb = ColorToRGB(color);
    TColor out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = static_cast<int>((rgb >> shift) & 0xFF);
        // The division truncates: a byte of 128 with k = 3 gives 128 + 127 * 3 / 7 = 128 + 54 =
        // 182. With k = 0 the byte stays as it is and with k = 7 it becomes 255.
        out |= static_cast<TColor>(c + (255 - c) * k / 7) << shift;
    }
    return out;
}

QPixmap Swatch(TColor color, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // For clNone the inside stays transparent and only the grey frame is drawn.
    if (color != clNone) p.fillRect(1, 1, size - 2, size - 2, Rgb(color));
    p.setPen(Qt::gray);
    // QPainter's outline ends one pixel past the given width and height, hence size - 1: for size
    // 16 the frame runs from 0 to 15 and the fill above from 1 to 14.
    p.drawRect(0, 0, size - 1, size - 1);
    return pm;
}

// Delphi's TryStrToInt: optional blanks and sign, then decimal digits or "$" / "0x" and hexadecimal.
std::optional<int32_t> TryStrToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing after the blanks, sign or prefix, as in "", "-" or "$", is not a number.
    if (i >= text.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                      : base == 16 && std::isxdigit(static_cast<unsigned char>(text[i]))
                          ? std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 10
                          : -1;
        if (d < 0) return std::nullopt;
        v = v * base + d;
        // Checking after each digit keeps v far from overflowing 64 bits, however long the text.
        // Hexadecimal may use all 32 bits; decimal may reach 2147483648 here, because that
        // magnitude is valid with a minus sign.
        if (v > (base == 16 ? int64_t{0xFFFFFFFF} : int64_t{0x80000000})) return std::nullopt;
    }
    // Without a minus sign 2147483648 does not fit and is refused, while "-2147483648" passes.
    if (base == 10 && !negative && v > 0x7FFFFFFF) return std::nullopt;
    // Going through uint32_t keeps the bit pattern: "$FF00000F" becomes a negative int32_t, and
    // ParseColorText's cast to TColor turns it back into 0xFF00000F.
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -v : v));
}

// The palette image: it shows the picture and picks the colour under a click.
class TPaletteView final : public QWidget {
public:
    // The view keeps a reference to the image, not a copy. The owner must keep the image alive as
    // long as the view paints, and call update() after drawing into it.
    TPaletteView(const QImage& image, std::function<void(QPoint)> pick, QWidget* parent)
        : QWidget(parent), image_(image), pick_(std::move(pick)) {
        setFixedSize(TKIVColorPickerForm::kPaletteWidth, TKIVColorPickerForm::kPaletteHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) pick_(e->position().toPoint());
    }

private:
    const QImage& image_;
    std::function<void(QPoint)> pick_;
};

}  // namespace

// TColor has red in its lowest byte and HTML puts it first, so 0x507FFF gives "#FF7F50". The
// buffer holds exactly the sign, six digits and the terminator.
std::string SpColorToHTML(TColor color) {
    const TColor rgb = ColorToRGB(color);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return text;
}

// Tries a colour name beginning with "cl", then a number, then "#RRGGBB". An unknown name falls
// through to the other two, which both refuse it, so the answer is nothing. Numbers are taken as
// TColor values, with red lowest; only the "#" form has its bytes swapped.
std::optional<TColor> ParseColorText(const std::string& text) {
    if (text.size() > 2 && (text[0] == 'c' || text[0] == 'C') && (text[1] == 'l' || text[1] == 'L')) {
        const int index = IndexOfColor(std::string_view(text));
        if (index >= 0) return GetColorEntry(index).value;
    }
    if (std::optional<int32_t> v = TryStrToInt(text)) return static_cast<TColor>(*v);
    if (text.empty() || text[0] != '#') return std::nullopt;
    uint64_t v = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + static_cast<uint64_t>(c - 'A' + 10);
        else
            return std::nullopt;
        // Only the last eight digits survive, so a long text cannot overflow v.
        v &= 0xFFFFFFFF;
    }
    // Swaps the outer bytes: "#FF8000" is read as 0xFF8000 and returned as 0x0080FF. Anything
    // above the low three bytes is dropped.
    return static_cast<TColor>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// Up to 96 dpi the given minimum is used as it is with a panel of 46. Above that the minimum
// shrinks and gets a small addition while the panel grows: at 120 dpi a minimum of 240 becomes 192
// + 8 = 200, and the panel 57.5, rounded to the even 58.
TPickerMetrics PickerMetrics(int dpi, int minWidth, int minHeight) {
    TPickerMetrics m{minWidth, minHeight, 46};
    if (dpi <= 96) return m;
    const int extra = RoundEven(8.0 * dpi / 120);
    m.minHeight = RoundEven(minHeight * 96.0 / dpi) + extra;
    m.minWidth = RoundEven(minWidth * 96.0 / dpi) + extra;
    m.panelHeight = RoundEven(46.0 * dpi / 96);
    return m;
}

TKIVColorEditPopupMenu* ActiveFormPopupMenu() { return g_activeMenu; }

// --- TKIVColorPickerForm

TKIVColorPickerForm::TKIVColorPickerForm(QWidget* AOwner, int dpi) : QWidget(AOwner) {
    // Without a usable dpi the primary screen's is taken, or 96 when there is no screen.
    if (dpi <= 0)
        dpi = QGuiApplication::primaryScreen() ? RoundEven(QGuiApplication::primaryScreen()->logicalDotsPerInch()) : 96;
    dpi_ = dpi;
    // The image has to exist before the view, which refers to it. The background colour filled in
    // here is also what PickPaletteAt recognises as no choice.
    paletteImage_ = QImage(kPaletteWidth, kPaletteHeight, QImage::Format_RGB32);
    paletteImage_.fill(Rgb(clBtnFace));

    SpTBXTabControl1 = new QTabWidget(this);
    auto* paletteTab = new QWidget;
    auto* paletteLayout = new QVBoxLayout(paletteTab);
    imgPalette = new TPaletteView(
        paletteImage_, [this](QPoint p) { PickPaletteAt(p); }, paletteTab);
    paletteLayout->addWidget(imgPalette, 0, Qt::AlignCenter);
    SpTBXTabControl1->addTab(paletteTab, "Палитра");
    SpTBXColorListBox1 = new QListWidget;
    SpTBXColorListBox1->setIconSize({16, 16});
    SpTBXTabControl1->addTab(SpTBXColorListBox1, "Цвета");
    auto* screenTab = new QWidget;
    auto* screenLayout = new QVBoxLayout(screenTab);
    auto* pick = new QPushButton("Взять цвет с экрана", screenTab);
    connect(pick, &QPushButton::clicked, this, [this] {
        // The drop-down is hidden before the snapshot is taken; a modal form stays up. A cancelled
        // or failed pick answers clNone and leaves the selection alone.
        if (!modal_) window()->hide();
        const TColor c = PickFromScreen();
        if (c != clNone) SetSelectedColor(c);
    });
    screenLayout->addWidget(pick, 0, Qt::AlignCenter);
    SpTBXTabControl1->addTab(screenTab, "С экрана");

    const TPickerMetrics metrics = PickerMetrics(dpi, kBaseMinSize, kBaseMinSize);
    setMinimumSize(metrics.minWidth, metrics.minHeight);
    if (dpi > 96) resize(metrics.minWidth, metrics.minHeight);
    SpTBXPanel1 = new QWidget(this);
    SpTBXPanel1->setFixedHeight(metrics.panelHeight);
    auto* panel = new QHBoxLayout(SpTBXPanel1);
    panel->setContentsMargins(kEditLeft, 0, 4, 0);
    userColorEdit = new QLineEdit(SpTBXPanel1);
    userColorEdit->setFixedWidth(kEditWidth);
    userColorEdit->setMaximumHeight(kEditHeight);
    userColorEdit->installEventFilter(this);
    // textEdited fires for the user's typing only, so the setText in UpdateColorLabel does not
    // come back through onChange.
    connect(userColorEdit, &QLineEdit::textEdited, this, [this] { onChange(); });
    btnColor = new QToolButton(SpTBXPanel1);
    btnColor->setAutoRaise(true);
    // Takes the colour shown on the button. When the form shows "by layer" that is the layer's own
    // colour, whereas btnColorNone chooses clNone itself.
    connect(btnColor, &QToolButton::clicked, this, [this] { SetSelectedColor(glowColor_); });
    btnLabel = new QLabel(SpTBXPanel1);
    btnLabel->setVisible(false);  // the colour line above it shows and edits its text
    btnColorNone = new QToolButton(SpTBXPanel1);
    btnColorNone->setAutoRaise(true);
    btnColorNone->setToolTip(QString::fromUtf8(kByLayer));
    connect(btnColorNone, &QToolButton::clicked, this, [this] { SetSelectedColor(clNone); });
    btnColorDialog = new QToolButton(SpTBXPanel1);
    btnColorDialog->setText("...");
    btnColorDialog->setToolTip("Другие цвета");
    btnColorDialog->installEventFilter(this);
    connect(btnColorDialog, &QToolButton::clicked, this, [this] { btnColorDialogClick(); });
    panel->addWidget(userColorEdit);
    panel->addWidget(btnColor);
    panel->addWidget(btnLabel);
    panel->addStretch();
    panel->addWidget(btnColorNone);
    panel->addWidget(btnColorDialog);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SpTBXTabControl1, 1);
    layout->addWidget(SpTBXPanel1);

    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { _onTimer(); });

    auto* copy = new QAction(QString::fromUtf8(kCopyText), this);
    connect(copy, &QAction::triggered, this, [this] { CopyItemClick(); });
    // With this policy Qt builds the context menu from the widget's actions, so adding the copy
    // action below is all it takes.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(copy);

    SpTBXTabControl1->setCurrentIndex(0);
    for (TColor c : PreferredColors) {
        auto* item = new QListWidgetItem(QIcon(Swatch(c, 16)), QString::fromStdString(GetColorName(c)));
        item->setData(kColorRole, c);
        SpTBXColorListBox1->addItem(item);
    }
    // One click only previews the colour in the text and on the colour button; a double click or
    // Enter chooses it and closes.
    connect(SpTBXColorListBox1, &QListWidget::itemClicked, this, [this] { DoSelectionChanged(); });
    connect(SpTBXColorListBox1, &QListWidget::itemDoubleClicked, this, [this] { ColorListPick(); });
    SpTBXColorListBox1->installEventFilter(this);
    SpTBXColorListBox1->setEnabled(true);
    SetGlowColor(clNone);
}

QString TKIVColorPickerForm::LabelText() const { return btnLabel->text(); }

void TKIVColorPickerForm::SetGlowColor(TColor color) {
    glowColor_ = color;
    btnColor->setIcon(QIcon(Swatch(color, 16)));
}

// Keeps the hidden label, the edit line and the colour button in step without choosing anything.
// For clNone with the layer button on, the text says "by layer" and the button shows layerColor;
// otherwise both show AColor.
void TKIVColorPickerForm::UpdateColorLabel(TColor AColor, int) {
    if (AColor == clNone && FShowLayerButton) {
        btnLabel->setText(QString::fromUtf8(kByLayer));
        SetGlowColor(layerColor);
    } else {
        btnLabel->setText(QString::fromStdString(SpColorToHTML(AColor)));
        SetGlowColor(AColor);
    }
    userColorEdit->setText(btnLabel->text());
}

// The end of each way of choosing. A modal form ends with mrOk and its caller reads the result;
// otherwise the active menu is told. With neither, the colour is just stored and shown.
void TKIVColorPickerForm::SetSelectedColor(TColor AColor) {
    selectedColor_ = AColor;
    UpdateColorLabel(AColor, -1);
    if (modal_) {
        EndModal(mrOk);
        return;
    }
    TKIVColorEditPopupMenu* menu = ActiveFormPopupMenu();
    if (!menu) return;
    // The handler gets the form with the new colour already stored. It must leave the menu alive,
    // because ClosePopup is called on it next.
    if (menu->OnSelectColor) menu->OnSelectColor(this);
    menu->ClosePopup();
}

void TKIVColorPickerForm::InternalSetPalette(const std::vector<TColor>& Palette) {
    QPainter p(&paletteImage_);
    const int n = static_cast<int>(Palette.size());
    auto swatch = [&](TColor color, int x1, int y1, int x2, int y2) {
        // Only the three colour bytes are compared. The default colour's swatch gets an outline
        // three pixels wide instead of one.
        const bool isDefault = (color & 0xFFFFFF) == (defaultColor & 0xFFFFFF);
        const int width = isDefault ? 3 : 1;
        p.setPen(Qt::NoPen);
        // The outline is a filled rectangle with a smaller one laid over it. QRect includes both
        // corner points, so the 1 is subtracted to make x2 and y2 exclusive.
        p.fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), Rgb(kSwatchPen));
        p.fillRect(QRect(QPoint(x1 + width, y1 + width), QPoint(x2 - 1 - width, y2 - 1 - width)), Rgb(color));
    };
    // The bottom row holds the palette's own colours and white as an extra last one, which is why
    // the loop runs to n inclusive. With 8 colours the step is 200 / 10, putting the centres at
    // 20, 40 and so on up to 180. An empty palette leaves white alone at 100.
    for (int i = 0; i <= n; ++i) {
        const int x = RoundEven(200.0 / (n + 2) * (i + 1));
        swatch(i == n ? clWhite : Palette[static_cast<size_t>(i)], x - 6, 104, x + 6, 117);
    }
    // Above that row each colour has a column of six tints, lightest on top: k = 1 is centred at y
    // = 85 and k = 6 at y = 14. The columns divide the width by n + 1, not n + 2, so they do not
    // stand exactly over the bottom row.
    for (int j = 0; j < n; ++j) {
        const int x = RoundEven(200.0 / (n + 1) * (j + 1));
        for (int k = 1; k <= 6; ++k) {
            const int y = RoundEven((7 - k) * 99.0 / 7);
            swatch(Tint(Palette[static_cast<size_t>(j)], k), x - 6, y - 6, x + 6, y + 6);
        }
    }
    imgPalette->update();
}

void TKIVColorPickerForm::PickPaletteAt(QPoint pos) {
    // The view reports positions in its own coordinates, which match the image's because it is
    // drawn at 0, 0 unscaled.
    if (!paletteImage_.valid(pos)) return;
    const TColor c = TColorOfColor(paletteImage_.pixelColor(pos));
    // The background and the swatches' outline are no choice.
    if (c == ColorToRGB(clBtnFace) || c == kSwatchPen) return;
    SetSelectedColor(c);
}

// Enter chooses the typed colour; text that ParseColorText refuses leaves the form open and
// unchanged. Escape is handled here only for a modal form.
void TKIVColorPickerForm::onKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (std::optional<TColor> c = ParseColorText(userColorEdit->text().toStdString())) SetSelectedColor(*c);
    } else if (event->key() == Qt::Key_Escape && modal_) {
        EndModal(mrCancel);
    }
}

// The hidden label follows the typing, so copying takes the text as typed, even before Enter has
// accepted it.
void TKIVColorPickerForm::onChange() { btnLabel->setText(userColorEdit->text()); }

void TKIVColorPickerForm::btnColorDialogMouseEnter() { userColorEdit->setText(btnLabel->text()); }

void TKIVColorPickerForm::CopyItemClick() { QGuiApplication::clipboard()->setText(btnLabel->text()); }

void TKIVColorPickerForm::DoSelectionChanged() {
    if (QListWidgetItem* item = SpTBXColorListBox1->currentItem())
        UpdateColorLabel(item->data(kColorRole).toUInt(), -1);
}

void TKIVColorPickerForm::ColorListPick() {
    if (QListWidgetItem* item = SpTBXColorListBox1->currentItem()) SetSelectedColor(item->data(kColorRole).toUInt());
}

void TKIVColorPickerForm::ColorListKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ColorListPick();
}

void TKIVColorPickerForm::btnColorDialogClick() {
    // With no menu open and no modal run there is nobody to receive the colour, so the dialog is
    // not shown.
    if (!ActiveFormPopupMenu() && !modal_) return;
    if (!modal_) window()->hide();
    // The dialog runs its own event loop, during which the form may be destroyed; the guarded
    // pointer tells whether it is still there to take the colour.
    QPointer<TKIVColorPickerForm> self(this);
    QColorDialog ColorDialog1(Rgb(glowColor_), modal_ ? this : nullptr);
    ColorDialog1.setObjectName("ColorDialog1");
    const bool ok = ColorDialog1.exec() == QDialog::Accepted;
    if (self && ok) SetSelectedColor(TColorOfColor(ColorDialog1.selectedColor()));
}

void TKIVColorPickerForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _onShow();
}

// Starting a running timer restarts it, so showing the form again within the interval still gives
// a single timeout.
void TKIVColorPickerForm::_onShow() {
    FTimer->setInterval(kTrackInterval);
    FTimer->start();
}

void TKIVColorPickerForm::_onTimer() {
    FTimer->stop();
    // FResized is what RestoreBounds reported. If the stored size changed the window, it is left
    // alone; otherwise one more pixel of height makes Qt send a resize.
    if (!FResized) {
        QWidget* w = window();
        w->resize(w->width(), w->height() + 1);
    }
    imgPalette->update();
}

// Watches children that have no subclass of their own. Enter is acted on and still reaches the
// child; Escape in the edit line is swallowed when modal, since onKeyDown has already closed the
// form.
bool TKIVColorPickerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == userColorEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        onKeyDown(key);
        return key->key() == Qt::Key_Escape && modal_;
    }
    if (watched == SpTBXColorListBox1 && event->type() == QEvent::KeyPress) {
        ColorListKeyDown(static_cast<QKeyEvent*>(event));
        return false;
    }
    if (watched == btnColorDialog && event->type() == QEvent::Enter) btnColorDialogMouseEnter();
    return QWidget::eventFilter(watched, event);
}

// The flag and the cleared result must be set before the window runs: SetSelectedColor and
// closeEvent look at them to tell a modal form from a drop-down. Window modality likewise takes
// effect only when set before showing.
int TKIVColorPickerForm::ShowModal() {
    modal_ = true;
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    platform::RunModalWindow(this);
    modal_ = false;
    // Covers a run that ended without a close event; the caller gets mrCancel, never mrNone.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return modalResult_;
}

void TKIVColorPickerForm::EndModal(int result) {
    // The result goes in before close(), otherwise closeEvent would find mrNone and turn it into
    // mrCancel.
    modalResult_ = result;
    close();
}

void TKIVColorPickerForm::closeEvent(QCloseEvent* event) {
    if (modal_ && modalResult_ == mrNone) modalResult_ = mrCancel;
    QWidget::closeEvent(event);
}

// --- TKIVColorEditPopupMenu

TKIVColorEditPopupMenu::TKIVColorEditPopupMenu(QObject* AOwner) : QObject(AOwner) {}

// The wrapper is created without a parent, so it is deleted here, and the picker form goes with it
// as its child. Deleting a null wrapper, when Popup was never called, does nothing.
TKIVColorEditPopupMenu::~TKIVColorEditPopupMenu() {
    if (g_activeMenu == this) g_activeMenu = nullptr;
    delete wrapper_;
}

// Reads the window size kept under Topic: tag 1 is the width and tag 2 the height, as StoreBounds
// writes them. A null kernel keeps the configuration already held. Failures are logged and do not
// reach the caller.
void TKIVColorEditPopupMenu::SetTopic(IKivoraKernel* kernel, const std::string& Topic) {
    if (kernel) {
        FConf = kernel->CreateConfiguration();
        try {
            if (FConf) FConf->Load(kColorDialogConfiguration);
        } catch (const std::exception& e) {
            PutFmt(TLogLevel::WARN, "The colour drop-down's sizes are not read: %s", e.what());
            // Without a configuration StoreBounds does nothing either, so sizes are neither read
            // nor written after a failed load.
            FConf = nullptr;
        }
    }
    FTopic = Topic;
    if (!FConf || FTopic.empty()) return;
    try {
        TMemoryTaggedReader reader(FConf->GetTopic(FTopic));
        while (TBinTag tag = reader.NextTag()) {
            if (tag == 1)
                StoredWidth = reader.GetInt();
            else if (tag == 2)
                StoredHeight = reader.GetInt();
        }
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "The colour drop-down's stored sizes of \"%s\" are damaged: %s", FTopic.c_str(),
               e.what());
    }
}

void TKIVColorEditPopupMenu::RestoreBounds(bool& Resized) {
    Resized = false;
    // A negative width or height means no stored size; the window then keeps the size it has.
    if (!wrapper_ || StoredWidth < 0 || StoredHeight < 0) return;
    Resized = wrapper_->width() != StoredWidth || wrapper_->height() != StoredHeight;
    wrapper_->resize(StoredWidth, StoredHeight);
}

void TKIVColorEditPopupMenu::StoreBounds() {
    if (!FConf || FTopic.empty() || !wrapper_) return;
    TMemoryTaggedWriter writer;
    writer.PutInt(1, wrapper_->width());
    writer.PutInt(2, wrapper_->height());
    try {
        FConf->SetTopic(FTopic, writer.ToByteArray());
        FConf->Store();
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "The colour drop-down's sizes are not stored: %s", e.what());
    }
}

void TKIVColorEditPopupMenu::BeforePopup() {
    wrapper_->SetAnimateDropDown(false);
    popupForm->btnColorNone->setVisible(ShowLayerButton);
    popupForm->defaultColor = DefaultColor;
    popupForm->FShowLayerButton = ShowLayerButton;
    popupForm->UpdateColorLabel(DefaultColor, -1);
    popupForm->layerColor = LayerColor;
    if (QuorvelKernel) {
        QObject* list = nullptr;
        QuorvelKernel->GetImageList(list, size16x16);
        popupForm->btnColorNone->setIcon(QIcon(KernelListIcon(list, kByLayerImage)));
    }
    // Without a kernel or a usable picture the button would be blank, so it shows the words
    // instead.
    if (popupForm->btnColorNone->icon().isNull()) popupForm->btnColorNone->setText(QString::fromUtf8(kByLayer));
    // The palette is drawn after defaultColor is set, because the drawing compares each swatch
    // with it to choose the outline.
    popupForm->InternalSetPalette(FPalette);
    RestoreBounds(popupForm->FResized);
    if (!FTrackColor) return;
    QListWidget* list = popupForm->SpTBXColorListBox1;
    for (int i = 0; i < list->count(); ++i) {
        // Values are compared whole, so a system colour does not match a plain one that looks the
        // same. The first match opens the list's tab on that row; without a match the tab and row
        // stay as they were.
        if (list->item(i)->data(kColorRole).toUInt() != DefaultColor) continue;
        popupForm->SpTBXTabControl1->setCurrentIndex(1);
        list->setCurrentRow(i);
        break;
    }
}

void TKIVColorEditPopupMenu::BeforeClosePopup() { StoreBounds(); }

void TKIVColorEditPopupMenu::Popup(QWidget* ParentForm, const QRect& BaseRect) {
    // The window and form are built once and reused by later popups, so the form's state carries
    // over except for what BeforePopup sets again.
    if (!wrapper_) {
        wrapper_ = new TfmDropDown;
        wrapper_->SetSizable(true);
        popupForm = new TKIVColorPickerForm(wrapper_);
        auto* layout = new QVBoxLayout(wrapper_);
        layout->setContentsMargins(TfmDropDown::kSizeBorder, TfmDropDown::kSizeBorder, TfmDropDown::kSizeBorder,
                                   TfmDropDown::kSizeBorder);
        layout->addWidget(popupForm);
        wrapper_->resize(kDefaultDropDownSize, kDefaultDropDownSize);
    }
    BeforePopup();
    // The previous menu is remembered and put back afterwards, so a drop-down opened from within
    // another does not leave the outer one without its receiver.
    TKIVColorEditPopupMenu* outer = std::exchange(g_activeMenu, this);
    QPointer<TKIVColorEditPopupMenu> self(this);
    wrapper_->RollDownForm(ParentForm, BaseRect, wrapper_->width(), wrapper_->height());
    g_activeMenu = outer;
    // The menu may be destroyed while its drop-down is open. The guarded pointer is then null and
    // no member is touched; otherwise the final size is stored.
    if (self) BeforeClosePopup();
}

void TKIVColorEditPopupMenu::ClosePopup() {
    if (wrapper_) wrapper_->CloseDropDown();
}

}  // namespace kiv
