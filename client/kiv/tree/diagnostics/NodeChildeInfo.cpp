#include "kiv/tree/diagnostics/NodeChildeInfo.h"

#include <QApplication>
#include <QCollator>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "platform/ui/ImageList.h"
#include "rtl/core/tasks/Tasks.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

void CollectNode(ITreeManipulator& m, double id, const std::function<bool()>& stop, TChildeInfoCollection& c) {
    if (c.cancelled) return;
    TKivNodeInfo info;
    if (!m.GetNodeInfo(id, info, SetOf({tmSizeNeeded})) || info.IsSymLink) return;
    if (info.NodeTypeID >= 0 && static_cast<size_t>(info.NodeTypeID) < TChildeInfoCollection::kTypeCounters)
        ++c.nodeTypesCount[static_cast<size_t>(info.NodeTypeID)];
    const TNodeTime& t = info.NodeTime;
    c.records.push_back({id, info.ImageID, info.NodeTypeID, info.Text, info.Size,
                         std::max({t.creation, t.contentModification, t.attrsModification}), t.contentModification});
    c.totalSize += info.Size;
    ++c.nodeCount;
    if (stop && stop()) {
        c.cancelled = true;
        return;
    }
    ComPtr<ITreeFolder> folder = m.OpenFolder(id);
    const int32_t n = folder ? folder->NodeCount() : 0;
    std::vector<double> children;
    children.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TKivNodeInfo entry;
        folder->GetNodeInfo(i, entry);
        children.push_back(entry.NodeID);
    }
    for (const double child : children) CollectNode(m, child, stop, c);
}

QString Number(double v) { return QString::number(v, 'f', 0); }

}  // namespace

TChildeInfoCollection CollectChildeInfo(ITreeManipulator& manipulator, double id, const std::function<bool()>& stop) {
    TChildeInfoCollection c;
    CollectNode(manipulator, id, stop, c);
    return c;
}

void SortChildeInfo(std::vector<TNodeInfoRecord>& records, int column) {
    auto by = [&records](auto key) {
        std::sort(records.begin(), records.end(),
                  [key](const TNodeInfoRecord& a, const TNodeInfoRecord& b) { return key(a) < key(b); });
    };
    switch (column) {
        case 0: by([](const TNodeInfoRecord& r) { return r._id; }); break;
        case 1: by([](const TNodeInfoRecord& r) { return r._type; }); break;
        case 2: {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::sort(records.begin(), records.end(), [&collator](const TNodeInfoRecord& a, const TNodeInfoRecord& b) {
                return collator.compare(QString::fromStdString(a._name), QString::fromStdString(b._name)) < 0;
            });
            break;
        }
        case 3: by([](const TNodeInfoRecord& r) { return r._size; }); break;
        case 4: by([](const TNodeInfoRecord& r) { return r._saved; }); break;
        case 5: by([](const TNodeInfoRecord& r) { return r._content_saved; }); break;
        default: break;
    }
}

std::string ChildeInfoStatus(const TChildeInfoCollection& c) {
    return "Узлов : " + std::to_string(c.nodeCount) + " Размер : " + std::to_string(c.totalSize);
}

std::string ChildeInfoTypeStatistics(const TChildeInfoCollection& c) {
    std::string text;
    char line[64];
    for (size_t t = 0; t < c.nodeTypesCount.size(); ++t)
        if (c.nodeTypesCount[t] != 0) {
            std::snprintf(line, sizeof line, "%d - %d\n", static_cast<int>(t), c.nodeTypesCount[t]);
            text += line;
        }
    return text;
}

TNodeChildeInfo::TNodeChildeInfo(QWidget* parent)
    : QWidget(parent, Qt::Window), grid_(new TGrid(this)), StatusBarPanel(new QLabel(this)) {
    setObjectName("NodeChildeInfo");
    setWindowTitle("Информация о подчиненных узлах");
    resize(621, 413);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grid_);
    auto* status = new QStatusBar(this);
    status->addWidget(StatusBarPanel, 1);
    layout->addWidget(status);
    grid_->SetColCount(6);
    grid_->SetFixedCols(0);
    grid_->SetFixedRows(1);
    grid_->SetRowCount(2);
    grid_->SetDefaultRowHeight(18);
    grid_->SetOptions(static_cast<TGridOptions>(kDefaultGridOptions | goRowSelect | goColSizing));
    grid_->SetDefaultDrawing(false);
    const int w = 621 - 20;
    const int widths[6] = {w / 6, w / 14, 0, w / 10, w / 6, w / 4};
    int rest = w - 20;
    for (int c = 0; c < 6; ++c) rest -= widths[c];
    for (int c = 0; c < 6; ++c) grid_->SetColWidths(c, c == 2 ? rest : widths[c]);
    grid_->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState state) {
        DrawCell(col, row, rect, state);
    };
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
}

void TNodeChildeInfo::Init(IKivoraKernel* Kernel) {
    kernel_ = Kernel;
    tree_manipulator = GetKernelComponent<ITreeManipulator>(Kernel, "metabase");
    tree_browser = GetKernelComponent<ITreeBrowser>(Kernel, "metabase");
    QObject* list = nullptr;
    if (Kernel) Kernel->GetImageList(list, size16x16);
    images = dynamic_cast<platform::TImageList*>(list);
}

QString TNodeChildeInfo::StatusText() const { return StatusBarPanel->text(); }

void TNodeChildeInfo::ShowNodeChildeInfo(double NodeId) {
    if (!tree_manipulator) throw Exception("TNodeChildeInfo: the component \"metabase\" is missing");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    ComPtr<ITaskListener> listener;
    if (kernel_) kernel_->TaskListener(listener.Put());
    TTask task(TTaskType::ttClient, listener);
    task.SetCaption("Информация о подчиненных узлах");
    task.Activate(250);
    const bool active = task.IsActive();
    // The user's Cancel deactivates the task.
    info_ = CollectChildeInfo(*tree_manipulator, NodeId, [&task, active] {
        task.Idle();
        return active && !task.IsActive();
    });
    task.Deactivate();
    StatusBarPanel->setText(QString::fromStdString(ChildeInfoStatus(info_)));
    SortBy(3);
    grid_->SetRowCount(1 + static_cast<int>(std::max<size_t>(info_.records.size(), 1)));
    show();
    raise();
}

void TNodeChildeInfo::SortBy(int column) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SortChildeInfo(info_.records, column);
    QApplication::restoreOverrideCursor();
    sorted_column = column;
    grid_->viewport()->update();
}

void TNodeChildeInfo::DrawCell(int col, int row, QRect rect, uint32_t state) {
    QPainter* canvas = grid_->Canvas();
    if (!canvas) return;
    static const char* const titles[] = {"ID", "Тип", "Имя", "Размер", "Изменен", "Изменено содержимое"};
    const QPoint at = rect.topLeft() + QPoint(2, 2);
    const QRect text(at, rect.bottomRight());
    if (row == 0) {
        canvas->fillRect(rect, grid_->FixedColor());
        canvas->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(titles[col]));
        if (col == sorted_column) {
            const QPalette& p = palette();
            canvas->setPen(p.dark().color());
            canvas->drawLine(rect.right() - 6, rect.top() + 12, rect.right() - 10, rect.top() + 4);
            canvas->drawLine(rect.right() - 10, rect.top() + 4, rect.right() - 2, rect.top() + 4);
            canvas->setPen(p.light().color());
            canvas->drawLine(rect.right() - 2, rect.top() + 4, rect.right() - 6, rect.top() + 12);
        }
        return;
    }
    const bool selected = state & gdSelected;
    canvas->fillRect(rect, selected ? palette().highlight().color() : grid_->Color());
    canvas->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    const size_t i = static_cast<size_t>(row - 1);
    if (i >= info_.records.size()) return;
    const TNodeInfoRecord& r = info_.records[i];
    QString value;
    switch (col) {
        case 0: value = Number(r._id); break;
        case 1: value = QString::number(r._type); break;
        case 2: {
            int left = 0;
            if (images) {
                images->Draw(*canvas, rect.left() + 1, rect.top() + 1, r._image);
                left = images->Width() + 3;
            }
            canvas->drawText(text.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(r._name));
            return;
        }
        case 3: value = QString::number(r._size); break;
        case 4: value = QString::fromStdString(DateTimeToStrChk(r._saved)); break;
        case 5:
            if (r._content_saved != 0) value = QString::fromStdString(DateTimeToStrChk(r._content_saved));
            break;
        default: break;
    }
    canvas->drawText(text, Qt::AlignLeft | Qt::AlignTop, value);
}

bool TNodeChildeInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* e = static_cast<QMouseEvent*>(event);
        int col = -1, row = -1;
        grid_->MouseToCell(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), col, row);
        if (row == 0 && col >= 0 && event->type() == QEvent::MouseButtonPress) {
            SortBy(col);
            return true;
        }
        if (row > 0 && event->type() == QEvent::MouseButtonDblClick && tree_browser &&
            static_cast<size_t>(row - 1) < info_.records.size()) {
            tree_browser->ShowNode(info_.records[static_cast<size_t>(row - 1)]._id, false);
            return true;
        }
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_S &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        AppUi::Alert(QString::fromStdString(ChildeInfoTypeStatistics(info_)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
