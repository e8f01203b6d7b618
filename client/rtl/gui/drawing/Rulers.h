// The rulers along the top and the left of a designer's work area: ticks and numbered labels in
// the designer's units, scrolled by an origin, zoomed by a scale factor, with a marker at the
// current position.
#pragma once

#include <QWidget>

#include "rtl/gui/docks/Docks.h"

class QPainter;

namespace kiv {

class TRuler : public QWidget {
    Q_OBJECT

public:
    explicit TRuler(QWidget* parent = nullptr);

    double Origin() const { return origin; }
    void SetOrigin(double org);
    double ScaleFactor() const { return scale_factor; }
    void SetScaleFactor(double scale);
    double Position() const { return position; }
    void SetPosition(double pos);
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // Where the owner's layout places the ruler.
    virtual TAlign Align() const = 0;
    int CornerSize() const { return conner_size; }

    // The tick layout for a label "-493" of the given pixel width.
    void SetupMetrics(int labelWidth);
    double FirstMarker() const { return first_marker; }
    double Step() const { return step; }
    double SmallStep() const { return small_step; }
    double TextStart() const { return text_start; }
    double TextStep() const { return text_step; }
    // The pixel along the ruler at which a unit value is drawn (ties to even).
    int Pixel(double value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void PaintRuler(QPainter& canvas) = 0;
    // The value a label shows, " %.0f ".
    static QString Label(double value);

    double origin = 0;
    double scale_factor = 1.0;
    double position = 0;
    double first_marker = 0, step = 0, small_step = 0, text_start = 0, text_step = 0;
    int conner_size = 0;

private:
    QColor color_;
};

class TTopRuler : public TRuler {
    Q_OBJECT

public:
    explicit TTopRuler(QWidget* parent = nullptr);
    TAlign Align() const override { return alTop; }

protected:
    void PaintRuler(QPainter& canvas) override;
};

class TLeftRuler : public TRuler {
    Q_OBJECT

public:
    explicit TLeftRuler(QWidget* parent = nullptr);
    TAlign Align() const override { return alLeft; }

protected:
    void PaintRuler(QPainter& canvas) override;
};

}  // namespace kiv
