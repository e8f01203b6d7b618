// A tray that records what the notifications' icon does with it: the icons it was given in
// order, whether it shows, the balloons; it may stand for a desktop without a tray.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

#include "kiv/mainwindow/notifications/NotifyTrayIcon.h"

namespace kiv::test {

class TRecordingTraySurface final : public TTraySurface {
public:
    struct Balloon {
        QString title, text;
        int timeoutMs;
    };
    struct Record {
        bool available = true;
        std::vector<qint64> icons;  // cache keys of the icons set, in order
        bool visible = false;
        QString toolTip;
        std::vector<Balloon> balloons;
        QMenu* menu = nullptr;
    };

    // The record outlives the surface, which the icon owns.
    explicit TRecordingTraySurface(Record& record) : r(record) {}

    bool Available() const override { return r.available; }
    void SetIcon(const QIcon& icon) override { r.icons.push_back(icon.cacheKey()); }
    void SetToolTip(const QString& text) override { r.toolTip = text; }
    void SetVisible(bool visible) override { r.visible = visible; }
    bool Visible() const override { return r.visible; }
    void ShowMessage(const QString& title, const QString& text, int timeoutMs) override {
        r.balloons.push_back({title, text, timeoutMs});
    }
    void SetContextMenu(QMenu* menu) override { r.menu = menu; }

private:
    Record& r;
};

}  // namespace kiv::test
