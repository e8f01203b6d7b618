// The notifications' icon in the desktop's tray: it blinks between two frames every 700 ms while
// new notifications wait, and shows balloons that list the topics. The tray itself is reached
// through a surface, the system tray's by default, so that the icon's behaviour does not depend on
// a desktop having one.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "kiv/mainwindow/notifications/Notifications.h"

class QMenu;

namespace kiv {

// What the icon needs of a tray.
class TTraySurface {
public:
    virtual ~TTraySurface() = default;
    // False when the desktop has no tray to show an icon in.
    virtual bool Available() const = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetToolTip(const QString& text) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    virtual void ShowMessage(const QString& title, const QString& text, int timeoutMs) = 0;
    virtual void SetContextMenu(QMenu* menu) = 0;

    // A click on the icon or on its balloon.
    std::function<void()> clicked;
};

// The desktop's system tray.
std::unique_ptr<TTraySurface> MakeSystemTraySurface();

// How long a balloon stays.
inline constexpr int kBalloonTimeoutMs = 10000;
inline constexpr int kBlinkIntervalMs = 700;

// The balloon of all topics: its title and its text, topics past the fifth counted only. Line
// breaks are LF then CR.
QString BalloonTitle(const notify::TTopicsList& topics);
QString BalloonText(const notify::TTopicsList& topics);

class TNotifyTrayIcon : public QObject {
    Q_OBJECT

public:
    // frames: the two pictures the icon blinks between; icon: the one shown when not blinking.
    TNotifyTrayIcon(std::unique_ptr<TTraySurface> surface, QIcon icon, std::array<QIcon, 2> frames,
                    const QString& hint);
    ~TNotifyTrayIcon() override;

    TTraySurface& Surface() const { return *surface_; }
    bool Available() const { return surface_->Available(); }
    bool Visible() const { return surface_->Visible(); }

    void SetBlinking(bool blinking);
    bool Blinking() const { return timer_.isActive(); }
    // The next frame of the blinking; the timer's step.
    void Blink();
    void SetFrame(size_t index, const QIcon& icon);
    bool BalloonShowing() const { return isBalloonShowing_; }

    void ShowTrayMessage(const QString& text, const QString& title);
    // Shows the icon: while not blinking, the still icon.
    void ShowTrayIcon();
    void HideTrayIcon();
    // The balloon of all topics, when there is one; the icon is shown with it.
    void ShowAllNotifyTrayIcon(const notify::TTopicsList& topics);

private:
    std::unique_ptr<TTraySurface> surface_;
    QIcon icon_;
    std::array<QIcon, 2> frames_;
    size_t frame_ = 0;
    QTimer timer_;
    bool isBalloonShowing_ = false;
};

}  // namespace kiv
