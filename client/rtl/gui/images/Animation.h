// A control that plays one of the runtime library's looping animations: an animated GIF of its
// resources (":/kiv/animations/<id>.gif") shown on a label on the button-face colour.
#pragma once

#include <QWidget>

class QLabel;
class QMovie;

namespace kiv {

class TAnimation : public QWidget {
public:
    explicit TAnimation(QWidget* parent = nullptr);

    // Opens the animation of that id and takes its frame size; an id without a resource shows
    // nothing.
    void LoadFromResourceID(int AviID);
    // Plays every frame, repeating without end.
    void Play();

    QLabel* AnimationWindow() const { return hAnimation; }
    QMovie* Movie() const { return movie; }

private:
    QLabel* hAnimation = nullptr;
    QMovie* movie = nullptr;
};

}  // namespace kiv
