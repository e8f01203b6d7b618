/*
 * Lists a window's tabs by last use and activates the one chosen by key or mouse. Show stores the
 * order in tabsOrder_, fills the list with blank items and opens the form; the delegate then
 * paints each row by looking its tab up through that order. row_ is the keyboard's selection, and
 * MoveSelection sets it together with the list's current row. Events of the list and its viewport
 * reach the form's handlers through eventFilter, and Choose ends the round.
 */
#include "kiv/mainwindow/window/TabSwitcher.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

namespace {

const QColor kLine(192, 192, 192);
constexpr int kBigImage = 32;

// A row: the tab's image (32 pixels when selected, else 16) and its full caption.
class TRowDelegate final : public QStyledItemDelegate {
public:
    // The delegate belongs to the list and so to the switcher, which it can point to plainly; the
    // tab bar is outside that chain and may go first, hence the QPointer.
    TRowDelegate(QObject* parent, const TTabSwitcherForm* switcher, QPointer<TMainTabBar> tabs)
        : QStyledItemDelegate(parent), switcher_(switcher), tabs_(std::move(tabs)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // Painted before the test below, so a row without a tab behind it still gets its
        // background.
        p->fillRect(r, selected ? pal.highlight() : pal.base());
        const int row = index.row();
        const std::vector<int>& order = switcher_->TabsOrder();
        if (!tabs_ || row >= static_cast<int>(order.size())) return;
        const int tab = order[static_cast<size_t>(row)];
        p->setFont(option.font);
        const int image = tabs_->Image(tab);
        if (ComPtr<IImageManager> images = QuorvelKernel && image >= 0 ? QuorvelKernel->GetImageManager() : nullptr) {
            // Both sizes share one centre, 3 + 16 = 11 + 8 = 19 across and 4 + 16 = 12 + 8 = 20
            // down, so the image grows in place.
            if (selected)
                images->Draw(image, p, r.left() + 3, r.top() + 4, size32x32, true, true);
            else
                images->Draw(image, p, r.left() + 11, r.top() + 12, size16x16, true, true);
        }
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
        // The last row needs no separator; save and restore keep the line's pen from colouring the
        // caption.
        if (row + 1 < static_cast<int>(order.size())) {
            p->save();
            p->setPen(kLine);
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p->restore();
        }
        // In a row 500 wide and 40 high this is 461 wide and 40 * 2 / 3 - 2 = 24 high, so the
        // caption sits in the upper two thirds.
        const QRect text(r.left() + kBigImage + 5, r.top() + 2, r.width() - kBigImage - 7, r.height() * 2 / 3 - 2);
        TTabData* data = tabs_->Data(tab);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    data ? data->_caption : tabs_->tabText(tab));
    }
    // Show computes the list's height from the same kRowHeight; another hint here would cut rows
    // or leave a gap.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(TTabSwitcherForm::kWidth, TTabSwitcherForm::kRowHeight);
    }

private:
    const TTabSwitcherForm* switcher_;
    QPointer<TMainTabBar> tabs_;
};

}  // namespace

std::vector<int> SwitcherOrder(const std::vector<uint32_t>& activationNumbers) {
    std::vector<int> order(activationNumbers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    auto key = [&](int i) {
        // The tail lies between 0 and 15, below the factor 256, so it decides only between equal
        // numbers. The numbers 5, 9, 0 give the keys 1295, 2318, 13 and the order 1, 0, 2. The
        // cast precedes the multiplication so that large numbers do not overflow 32 bits.
        return static_cast<uint64_t>(activationNumbers[static_cast<size_t>(i)]) * 256 + (15 - i % 16);
    };
    // Stable: tabs with equal keys (never activated, sixteen apart) keep their tab order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) > key(b); });
    return order;
}

TTabSwitcherForm::TTabSwitcherForm(TMainTabBar* tabs) : TfmDropDown(nullptr), tabs_(tabs) {
    setObjectName("TabSwitcherForm");
    resize(kWidth + 2, 300);
    grdTabs_ = new QListWidget(this);
    grdTabs_->setObjectName("grdTabs");
    grdTabs_->setFrameShape(QFrame::NoFrame);
    grdTabs_->setCursor(Qt::PointingHandCursor);
    grdTabs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdTabs_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdTabs_->setUniformItemSizes(true);
    grdTabs_->setItemDelegate(new TRowDelegate(grdTabs_, this, tabs_));
    // Keys arrive at the list but mouse events at its viewport, so the filter has to sit on both.
    grdTabs_->installEventFilter(this);
    grdTabs_->viewport()->installEventFilter(this);
    // The one-pixel frame is drawn around the list.
    grdTabs_->setGeometry(1, 1, kWidth, 300 - 2);
}

TTabSwitcherForm::~TTabSwitcherForm() = default;

void TTabSwitcherForm::Show(QWidget* window, int direction) {
    if (isVisible()) return MoveSelection(direction);
    if (!tabs_ || tabs_->count() < 2) return;
    setFont(window->font());
    std::vector<uint32_t> numbers;
    // A tab without data counts as 0 and so sorts behind those with a nonzero number.
    for (int i = 0; i < tabs_->count(); ++i) numbers.push_back(tabs_->Data(i) ? tabs_->Data(i)->_activ_no : 0);
    tabsOrder_ = SwitcherOrder(numbers);
    grdTabs_->clear();
    for (size_t i = 0; i < tabsOrder_.size(); ++i) grdTabs_->addItem(QString());
    // The selection starts on the highest activation number and is moved at once: with three tabs,
    // +1 selects row 1 and -1 wraps to row 2.
    row_ = 0;
    const int rows = std::max<int>(1, static_cast<int>(tabsOrder_.size()));
    // Three tabs take 120 pixels; 25 are held to ten rows, 400 pixels, and scroll. The size is set
    // before MoveSelection so that its scrollToItem works with the final height.
    const int height = std::min(kVisibleRows, rows) * kRowHeight;
    resize(kWidth + 2, height + 2);
    grdTabs_->setGeometry(1, 1, kWidth, height);
    MoveSelection(direction > 0 ? 1 : -1);
    const QRect frame = window->frameGeometry();
    const QPoint at(frame.left() + (frame.width() - width()) / 2, frame.top() + (frame.height() - this->height()) / 2);
    RollDownFormEx(window, at, -1, -1);
}

void TTabSwitcherForm::MoveSelection(int delta) {
    const int rows = static_cast<int>(tabsOrder_.size());
    if (rows == 0) return;
    // A remainder can be negative in C++, so rows is added again before the second one. With 5
    // rows, -1 from row 0 gives 4, +1 from row 4 gives 0, and -12 from row 0 gives -7 % 5 = -2,
    // then 3.
    row_ = ((row_ + rows + delta) % rows + rows) % rows;
    grdTabs_->setCurrentRow(row_);
    grdTabs_->scrollToItem(grdTabs_->item(row_));
}

void TTabSwitcherForm::Choose(int row) {
    // A row out of range or a destroyed tab bar activates nothing, but the switcher closes all the
    // same.
    if (row >= 0 && row < static_cast<int>(tabsOrder_.size()) && tabs_) {
        const int tab = tabsOrder_[static_cast<size_t>(row)];
        if (auto* window = qobject_cast<TMainForm*>(tabs_->window()))
            window->ActivateTab(tab);
        else
            tabs_->setCurrentIndex(tab);
    }
    CloseDropDown();
}

void TTabSwitcherForm::keyPressEvent(QKeyEvent* e) {
    // Other modifiers, such as the keypad's, are masked out so that the exact comparisons below
    // hold.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (e->key() == Qt::Key_Tab && mods == Qt::ControlModifier) return MoveSelection(+1);
    // Qt usually reports Shift+Tab as Key_Backtab, so both keys are accepted.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return MoveSelection(-1);
    TfmDropDown::keyPressEvent(e);
}

void TTabSwitcherForm::keyReleaseEvent(QKeyEvent* e) {
    // The release of Ctrl may itself still carry the Ctrl modifier, depending on the platform, so
    // the key is tested too. The first test ends the round on another key's release when Ctrl is
    // already up.
    if (!(e->modifiers() & Qt::ControlModifier) || e->key() == Qt::Key_Control) return Choose(row_);
    TfmDropDown::keyReleaseEvent(e);
}

bool TTabSwitcherForm::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        // Consumed here, so the list's own key navigation cannot move its current row away from
        // row_.
        case QEvent::KeyPress: keyPressEvent(static_cast<QKeyEvent*>(e)); return true;
        case QEvent::KeyRelease: keyReleaseEvent(static_cast<QKeyEvent*>(e)); return true;
        case QEvent::MouseButtonRelease:
            if (watched == grdTabs_->viewport()) {
                const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
                // The row under the mouse is passed because a click does not update row_. A
                // release beside the rows chooses nothing but is consumed too.
                if (QListWidgetItem* item = grdTabs_->itemAt(pos)) Choose(grdTabs_->row(item));
                return true;
            }
            break;
        default: break;
    }
    return TfmDropDown::eventFilter(watched, e);
}

void TTabSwitcherForm::paintEvent(QPaintEvent* e) {
    TfmDropDown::paintEvent(e);
    QPainter p(this);
    p.setPen(kLine);
    // A one-pixel pen covers one pixel more than the given size, so 1 is taken off to keep the
    // right and bottom edges inside.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

}  // namespace kiv
