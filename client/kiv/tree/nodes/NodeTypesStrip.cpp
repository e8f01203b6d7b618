/*
 * Shows the chosen node types as a row of image cells or as one text label, and lets a click
 * change the choice. The click leads to Choose, which runs the dialog, takes over its selection
 * and calls LayOut to set the width. Painting and hints then work from that same selection, with
 * the type names looked up among the dialog's items. LayOut has to follow a change of the
 * selection, since painting relies on the width it set.
 */
#include "kiv/tree/nodes/NodeTypesStrip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/ui/ImageList.h"

namespace kiv {
namespace {

const QString kAllTypes = QStringLiteral("Все типы узлов");

}  // namespace

std::string PluralRu(int n) {
    if (n < 0) return {};
    if (n >= 11 && n <= 19) return "ов";
    switch (n % 10) {
        case 1: return {};
        case 2:
        case 3:
        case 4: return "а";
        default: return "ов";
    }
}

QString NodeTypesCountLabel(int count) {
    return QStringLiteral("[%1 тип%2]").arg(count).arg(QString::fromStdString(PluralRu(count)));
}

TNodeTypesStrip::TNodeTypesStrip(QWidget* parent, IKivoraKernel* kernel)
    : QWidget(parent), dialog_(new TNodeTypeSelectionDialog(this, kernel)) {
    setObjectName("grNodeTypes");
    // Without a kernel images_ stays null; painting then leaves the cells blank, while the text
    // labels do not need it.
    if (kernel) kernel->GetImageList(images_, size16x16);
    RunDialog = [](TNodeTypeSelectionDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    setFixedSize(kCellSize, kCellSize);
}

void TNodeTypesStrip::Choose() {
    dialog_->InitDefaultValues(selected_);
    if (!RunDialog(*dialog_)) return;
    dialog_->GetSelectedNodeTypes(selected_);
    // Just the counts are compared, which holds as long as the dialog returns each of its items at
    // most once.
    all_ = selected_.size() == dialog_->Items().size();
    LayOut();
}

void TNodeTypesStrip::LayOut() {
    const QFontMetrics metrics(font());
    if (all_ || Counted()) {
        columns_ = 1;
        setFixedWidth(metrics.horizontalAdvance(all_ ? kAllTypes : NodeTypesCountLabel(int(selected_.size()))) + 10);
    } else {
        // An empty selection keeps one blank cell, so there is still something to click; three
        // types give 60 pixels.
        columns_ = std::max<int>(1, int(selected_.size()));
        setFixedWidth(kCellSize * columns_);
    }
    update();
}

QString TNodeTypesStrip::HintAt(int x) const {
    if (all_) return {};
    // A count label answers as a whole for the first selected type; otherwise x = 45 falls in
    // column 2.
    const int column = Counted() ? 0 : x / kCellSize;
    if (column < 0 || column >= int(selected_.size())) return {};
    const int32_t type = selected_[size_t(column)].Id;
    for (const auto& item : dialog_->Items())
        if (item.Id == type) return QString::fromStdString(item.Name);
    return {};
}

void TNodeTypesStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    if (all_) {
        p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kAllTypes);
        return;
    }
    if (Counted()) {
        p.drawText(rect().adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   NodeTypesCountLabel(int(selected_.size())));
        return;
    }
    const auto* images = dynamic_cast<const platform::TImageList*>(images_);
    if (!images) return;
    for (int column = 0; column < int(selected_.size()); ++column)
        images->Draw(p, column * kCellSize + 1, (height() - images->Height()) / 2, selected_[size_t(column)].Img);
}

bool TNodeTypesStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = HintAt(help->pos().x());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(event);
}

void TNodeTypesStrip::mousePressEvent(QMouseEvent*) { Choose(); }

}  // namespace kiv
