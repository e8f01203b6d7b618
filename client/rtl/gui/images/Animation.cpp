#include "rtl/gui/images/Animation.h"

#include <QLabel>
#include <QMovie>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/gui/images/Images.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {
constexpr int kColorBtnFace = 15;
}

TAnimation::TAnimation(QWidget* parent) : QWidget(parent) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorToPixel(SysColor(kColorBtnFace))));
    setPalette(palette);
    setAutoFillBackground(true);
    hAnimation = new QLabel(this);
    hAnimation->setAttribute(Qt::WA_TranslucentBackground);
    hAnimation->move(0, 0);
}

void TAnimation::LoadFromResourceID(int AviID) {
    KIV_ASSERT(hAnimation != nullptr);
    delete movie;
    movie = new QMovie(QStringLiteral(":/kiv/animations/%1.gif").arg(AviID), QByteArray(), this);
    hAnimation->setMovie(movie);
    if (!movie->isValid()) return;
    movie->jumpToFrame(0);
    hAnimation->resize(movie->frameRect().size());
    resize(hAnimation->size());
}

void TAnimation::Play() {
    KIV_ASSERT(hAnimation != nullptr);
    if (!movie || !movie->isValid()) return;
    // Whatever loop count the picture holds: from the first frame again at its end.
    connect(movie, &QMovie::finished, movie, &QMovie::start, Qt::UniqueConnection);
    movie->start();
}

}  // namespace kiv
