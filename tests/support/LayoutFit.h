// Checks that a laid-out window shows every caption whole: each visible label, button and check
// box is given at least the size it asks for. Used by the window tests at the normal font, a font
// two points larger, and (in a run with QT_SCALE_FACTOR=1.5) a device pixel ratio of 1.5.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiv::test {

// The captions that do not fit, as "objectName 'text' hint WxH > geometry WxH".
inline std::vector<std::string> ClippedCaptions(QWidget* window) {
    window->show();
    window->ensurePolished();
    if (window->layout()) window->layout()->activate();
    QApplication::processEvents();
    (void)window->grab();
    std::vector<std::string> clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else
            continue;
        if (text.isEmpty()) continue;
        const QSize hint = w->sizeHint(), got = w->size();
        if (hint.width() > got.width() || hint.height() > got.height())
            clipped.push_back(w->objectName().toStdString() + " '" + text.toStdString() + "' hint " +
                              std::to_string(hint.width()) + "x" + std::to_string(hint.height()) + " > " +
                              std::to_string(got.width()) + "x" + std::to_string(got.height()));
    }
    return clipped;
}

// Makes the window at the application's font and again with the font two points larger; the
// clipped captions of both.
inline std::vector<std::string> ClippedAtBothFonts(const std::function<std::unique_ptr<QWidget>()>& make) {
    std::vector<std::string> all;
    {
        std::unique_ptr<QWidget> w = make();
        for (std::string& s : ClippedCaptions(w.get())) all.push_back("normal font: " + s);
    }
    const QFont normal = QApplication::font();
    QFont larger = normal;
    larger.setPointSizeF(normal.pointSizeF() + 2);
    QApplication::setFont(larger);
    {
        std::unique_ptr<QWidget> w = make();
        for (std::string& s : ClippedCaptions(w.get())) all.push_back("larger font: " + s);
    }
    QApplication::setFont(normal);
    return all;
}

}  // namespace kiv::test
