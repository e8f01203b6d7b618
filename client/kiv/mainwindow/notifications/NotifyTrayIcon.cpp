/*
 * Shows the notifications' tray icon, its blinking and its balloons. TNotifyTrayIcon decides what
 * to show and passes it to a TTraySurface, whose system version wraps QSystemTrayIcon and reports
 * clicks through the clicked callback. A timer alternates the two frames while blinking, and
 * ShowTrayIcon restores the plain icon afterwards. The balloon texts are built by free functions
 * from the topics alone.
 */
#include "kiv/mainwindow/notifications/NotifyTrayIcon.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace kiv {

namespace {

// The balloons' line break as the tray has always been given it.
const QString kBreak = QStringLiteral("\n\r");
constexpr qsizetype kBalloonTopicChars = 18;
constexpr size_t kBalloonTopics = 5;

class TSystemTraySurface final : public TTraySurface {
public:
    TSystemTraySurface() {
        QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // The context reason belongs to the menu, so it is not passed on. The callback is
            // tested at each click, so it may be set later or left empty.
            if (reason != QSystemTrayIcon::Context && clicked) clicked();
        });
        QObject::connect(&icon_, &QSystemTrayIcon::messageClicked, [this] {
            if (clicked) clicked();
        });
    }
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void SetIcon(const QIcon& icon) override { icon_.setIcon(icon); }
    void SetToolTip(const QString& text) override { icon_.setToolTip(text); }
    void SetVisible(bool visible) override {
        // Without a tray the icon would have nowhere to show.
        if (Available()) icon_.setVisible(visible);
    }
    bool Visible() const override { return icon_.isVisible(); }
    void ShowMessage(const QString& title, const QString& text, int timeoutMs) override {
        icon_.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
    }
    void SetContextMenu(QMenu* menu) override { icon_.setContextMenu(menu); }

private:
    QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TTraySurface> MakeSystemTraySurface() { return std::make_unique<TSystemTraySurface>(); }

// Counts topics, not notifications: three topics holding ten notifications give 3.
QString BalloonTitle(const notify::TTopicsList& topics) {
    return QStringLiteral("Оповещения : ") + QString::number(topics.Count());
}

QString BalloonText(const notify::TTopicsList& topics) {
    QString text;
    const size_t shown = std::min(topics.Count(), kBalloonTopics);
    for (size_t i = 0; i < shown; ++i) {
        const notify::TTopic& t = topics.Get(i);
        // Cut as a QString, where a Cyrillic letter is one unit; cutting the UTF-8 bytes could
        // split a letter.
        const QString caption = QString::fromStdString(t.TEXT);
        text += caption.left(kBalloonTopicChars);
        // A caption of 18 characters stays whole; one of 19 shows its first 18 and the dots.
        if (caption.size() > kBalloonTopicChars) text += QStringLiteral("...");
        int fresh = 0;
        // Adds 1 for each notification that is not read, postponed ones included.
        for (const auto& n : t.NOTIFICATIONS) fresh += n->STATE != notify::tnsReaded;
        text += kBreak + QStringLiteral("   Всего: ") + QString::number(t.NOTIFICATIONS.Count()) +
                QStringLiteral(" Новых: ") + QString::number(fresh);
        if (i + 1 < topics.Count()) text += kBreak;
    }
    // Seven topics list the first five and end with the number 2. The condition also keeps the
    // unsigned subtraction from wrapping.
    if (topics.Count() > kBalloonTopics) {
        text += kBreak + QStringLiteral("   ... еще оповещений: ") + QString::number(topics.Count() - kBalloonTopics);
    }
    return text;
}

TNotifyTrayIcon::TNotifyTrayIcon(std::unique_ptr<TTraySurface> surface, QIcon icon, std::array<QIcon, 2> frames,
                                 const QString& hint)
    : surface_(std::move(surface)), icon_(std::move(icon)), frames_(std::move(frames)) {
    timer_.setInterval(kBlinkIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TNotifyTrayIcon::Blink);
    surface_->SetToolTip(hint);
}

// The surface is still alive here, as members are destroyed after the destructor's body.
TNotifyTrayIcon::~TNotifyTrayIcon() { HideTrayIcon(); }

void TNotifyTrayIcon::SetBlinking(bool blinking) {
    // A repeated request changes nothing, so an animation under way does not start over at frame
    // 0.
    if (blinking == Blinking()) return;
    if (blinking) {
        frame_ = 0;
        surface_->SetIcon(frames_[frame_]);
        timer_.start();
    } else {
        // Stopped first, because ShowTrayIcon puts the plain icon back only when Blinking() is
        // false.
        timer_.stop();
        ShowTrayIcon();
    }
}

void TNotifyTrayIcon::Blink() {
    // Wraps around: with two frames 0 goes to 1 and 1 back to 0.
    frame_ = (frame_ + 1) % frames_.size();
    surface_->SetIcon(frames_[frame_]);
}

// An index past the last frame is ignored. The new image appears the next time its frame is set,
// not at once.
void TNotifyTrayIcon::SetFrame(size_t index, const QIcon& icon) {
    if (index < frames_.size()) frames_[index] = icon;
}

void TNotifyTrayIcon::ShowTrayMessage(const QString& text, const QString& title) {
    isBalloonShowing_ = true;
    surface_->ShowMessage(title, text, kBalloonTimeoutMs);
}

void TNotifyTrayIcon::ShowTrayIcon() {
    // While blinking the current frame is left alone. A null icon falls back to the application's
    // window icon.
    if (!Blinking()) surface_->SetIcon(icon_.isNull() ? QApplication::windowIcon() : icon_);
    surface_->SetVisible(true);
}

void TNotifyTrayIcon::HideTrayIcon() {
    timer_.stop();
    surface_->SetVisible(false);
}

void TNotifyTrayIcon::ShowAllNotifyTrayIcon(const notify::TTopicsList& topics) {
    if (topics.Empty()) return;
    // The icon goes first, since Qt shows a tray message only for a visible icon.
    ShowTrayIcon();
    ShowTrayMessage(BalloonText(topics), BalloonTitle(topics));
}

}  // namespace kiv
