/*
 * Shows a progress dialog that blocks the application's other windows and polls a waiting server
 * request. ShowWindow registers the kernel callback, disables the other visible windows and
 * remembers them; HideWindow undoes this, and hideEvent calls it so that other ways of hiding the
 * dialog also give the windows back. WaitRequestCallback runs its own loop: it reads the request's
 * state, updates the label, processes pending events and sleeps. The cancel button reaches that
 * loop through close(), closeEvent and the button_clicked flag, which works only because DoIdle
 * processes events on each pass.
 */
#include "rtl/gui/forms/WaitWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/collections/Caches.h"

namespace kiv {

namespace {

constexpr int kBorder = 10;
constexpr int kPanelHeight = 41;
constexpr int kBarWidth = 150, kBarHeight = 17;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kStateTextSize = 1024;
constexpr uint32_t kPauseWrap = 256;

}  // namespace

TWaitForm::TWaitForm(IKivoraKernel* kernel, QWidget* parent, TWaitFormEnvironment environment)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      kernel(kernel),
      env_(std::move(environment)) {
    resize(341, 130);

    _label_panel = new QWidget(this);
    auto* labels = new QVBoxLayout(_label_panel);
    labels->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    labels->setSpacing(0);
    _label = new QLabel(_label_panel);
    _label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _label->setWordWrap(true);
    labels->addWidget(_label);
    labels->addStretch(1);
    WaitRequestLabel = new QLabel(_label_panel);
    WaitRequestLabel->hide();
    labels->addWidget(WaitRequestLabel, 0, Qt::AlignLeft | Qt::AlignBottom);

    // The bar between spacers as wide as the panel is high, with a bottom gap of kBorder.
    _progress_panel = new QWidget(this);
    auto* progress = new QHBoxLayout(_progress_panel);
    _progress = new QProgressBar(_progress_panel);
    _progress->setMinimumSize(kBarWidth, kBarHeight);
    _progress->setMaximumHeight(kBarHeight);
    _progress->setTextVisible(false);
    const int panelHeight = kBarHeight + kBorder;
    progress->setContentsMargins(panelHeight, 0, panelHeight, kBorder);
    progress->addWidget(_progress);
    _progress_panel->setFixedHeight(panelHeight);

    _button_panel = new QWidget(this);
    _button_panel->setFixedHeight(kPanelHeight);
    auto* buttons = new QHBoxLayout(_button_panel);
    _button = new QPushButton(QStringLiteral("Отмена"), _button_panel);
    _button->setFixedSize(kButtonWidth, kButtonHeight);
    buttons->addStretch(1);
    buttons->addWidget(_button);
    buttons->addStretch(1);
    connect(_button, &QPushButton::clicked, this, [this] { close(); });

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(_label_panel, 1);
    form->addWidget(_progress_panel);
    form->addWidget(_button_panel);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Adjust();
}

TWaitForm::~TWaitForm() { Register(false); }

uint32_t TWaitForm::Now() const { return env_.tickCount ? env_.tickCount() : GetTickCount(); }

void TWaitForm::Register(bool on) {
    // Unregistering does nothing unless this form had registered before, so a form that was never
    // shown does not clear a callback set by somebody else. The destructor, closeEvent and
    // HideWindow can therefore call it repeatedly.
    if (!kernel || (!on && !waitRequestResult)) return;
    kernel->SetServerWaitCallback(on ? TServerWaitEvent::Of<&TWaitForm::WaitRequestCallback>(this)
                                     : TServerWaitEvent{});
    waitRequestResult = on;
}

void TWaitForm::SetMessage(const QString& text) {
    _label->setText(text);
    Adjust();
}

void TWaitForm::Adjust() {
    if (!isVisible()) return;
    // The message wrapped at the window's width, the borders and the request label, and the panels
    // below that are shown.
    int height = _label->heightForWidth(width() - 2 * kBorder) + 2 * kBorder + WaitRequestLabel->sizeHint().height();
    if (_progress_panel->isVisibleTo(this)) height += _progress_panel->height();
    if (_button_panel->isVisibleTo(this)) height += _button_panel->height();
    setMinimumSize(_button->width() + _progress->height(), height);
    resize(width(), height);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = frameGeometry();
        // A frame taller than the screen stays where it is, as std::clamp needs a lower bound not
        // above the upper one; the std::max below ensures the same for a frame that is too wide.
        // On an area with rows 0 to 1079, a frame 200 high gets a top of at most 1079 - 200 + 1 =
        // 880.
        if (frame.height() <= area.height() && !area.contains(frame)) {
            frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
            frame.moveLeft(
                std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
            move(frame.topLeft());
        }
    }
}

void TWaitForm::ShowWindow() {
    Register(true);
    button_clicked = false;
    // Taken before the windows are disabled and this one is activated, since both can change which
    // window is active.
    active_window = QApplication::activeWindow();
    window_list.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isEnabled()) {
            // Windows that were already disabled are not listed, so HideWindow does not enable
            // them by mistake. The list holds QPointers because a window may be destroyed during
            // the operation.
            w->setEnabled(false);
            window_list.emplace_back(w);
        }
    show();
    activateWindow();
    is_visible = true;
    Adjust();
}

void TWaitForm::HideWindow() {
    Register(false);
    if (!is_visible) {
        hide();
        return;
    }
    // Cleared before hide(), because hide() sends a hideEvent that calls HideWindow again; that
    // inner call then takes the short branch above and does not restore the windows twice.
    is_visible = false;
    // If the user has moved to another window meanwhile, the focus is left there.
    if (QApplication::activeWindow() != this) active_window = nullptr;
    for (const QPointer<QWidget>& w : window_list)
        if (w) w->setEnabled(true);
    window_list.clear();
    hide();
    if (active_window) active_window->activateWindow();
}

void TWaitForm::closeEvent(QCloseEvent* event) {
    Register(false);
    // Set before the window is hidden, and kept until the next ShowWindow, so the wait loop and
    // ButtonClicked() still see the request to stop after the window has gone.
    button_clicked = true;
    event->accept();
}

void TWaitForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    HideWindow();
}

void TWaitForm::DoIdle() { QCoreApplication::processEvents(); }

void TWaitForm::WaitRequestCallback(IWaitState* State, const std::string& Text) {
    KIV_ASSERT_MSG(isVisible(), "TWaitForm.WaitRequestCallback: the window is hidden");
    WaitRequestLabel->show();
    const uint32_t start = Now();
    uint32_t pause = 0;
    char text[kStateTextSize];
    for (;;) {
        const int32_t state = State->GetState();
        std::memset(text, 0, sizeof text);
        State->GetStateText(text, kStateTextSize);
        // Guarantees a terminated string even if the state text filled the whole buffer.
        text[kStateTextSize - 1] = '\0';
        if (state == 0) {
            WaitRequestLabel->hide();
            repaint();
            DoIdle();
            return;
        }
        if (state == 1 || state == 3) {
            // 125000 ms gives 125 seconds and the text "02:05". The unsigned subtraction stays
            // right when the tick count wraps past zero during the wait.
            const uint32_t seconds = (Now() - start) / 1000;
            char elapsed[32];
            std::snprintf(elapsed, sizeof elapsed, "%02u:%02u", seconds / 60, seconds % 60);
            WaitRequestLabel->setText(QString::fromStdString(std::string(text) + "  " + elapsed));
            WaitRequestLabel->setToolTip(QString::fromStdString(Text));
        } else if (state == 2) {
            WaitRequestLabel->setText(QStringLiteral("Разрыв связи с сервером"));
        }
        DoIdle();
        if (env_.sleep)
            env_.sleep(pause);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        // The pause grows by 1 ms per pass from 0 to 255 and then starts again at 0, so short
        // waits are noticed almost at once and long ones use little processor time.
        pause = (pause + 1) % kPauseWrap;
        // Checked after DoIdle, which is where a click, a close or a hide takes effect. Leaving
        // through this break marks the request as interrupted below; a request that ends by itself
        // returns above without that text.
        if (button_clicked || !isVisible() || result() != 0 || QCoreApplication::closingDown()) break;
    }
    DoIdle();
    State->SetText("прервано пользователем");
}

}  // namespace kiv
