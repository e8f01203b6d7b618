// A side of a window that holds toolbars and menu bars in rows, as the classic toolbar library's
// dock did and Qt's main window does not expose: each toolbar has a row and a position in it that
// can be read and set, rows are laid out once per update bracket, and a toolbar that leaves (is
// floated, reparented or destroyed) drops out of its row. Toolbars on the left and right stand
// vertically. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

class QBoxLayout;

namespace kiv {

// The sides as the stored toolbar placement numbers them.
enum TToolDockSide : int { tdsTop = 0, tdsBottom = 1, tdsLeft = 2, tdsRight = 3 };

class TToolDock : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxRow = 65535;

    explicit TToolDock(TToolDockSide side, QWidget* parent = nullptr);
    TToolDockSide Side() const { return side_; }

    // Docks the widget (it leaves its floating window or earlier dock) at that row and position;
    // a row is a number up to kMaxRow (rows without toolbars take no room), a position beyond
    // the row's last appends, negative rows and positions count as 0.
    void Insert(QWidget* bar, int row, int position);
    // Takes the widget out of its row without reparenting it; nothing for one it does not hold.
    void Remove(QWidget* bar);
    bool Holds(const QWidget* bar) const;
    // The row and the position in it of a widget held; -1 for one that is not.
    int RowOf(const QWidget* bar) const;
    int PositionOf(const QWidget* bar) const;
    // The highest row that holds a widget; 0 for an empty dock.
    int HighestRow() const;
    int ToolbarCount() const;
    // Every widget held, row by row.
    std::vector<QWidget*> Toolbars() const;
    // Whether the widget may stand here: a toolbar's allowed areas name this side.
    bool Accepts(const QWidget* bar) const;
    // A widget whose "full_size" property is set takes the whole row.
    static void SetFullSize(QWidget* bar, bool fullSize);
    static bool IsFullSize(const QWidget* bar);

    // The dock that holds the widget now; nil when it floats or stands elsewhere.
    static TToolDock* CurrentDock(const QWidget* bar);
    // Hidden by a call, not merely a window never shown: what a move to a new parent keeps.
    static bool ExplicitlyHidden(const QWidget* bar);

    // Changes inside a bracket are laid out once, at its end.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

protected:
    void childEvent(QChildEvent* e) override;

private:
    using Row = std::vector<QPointer<QWidget>>;
    void Prune();
    void Relayout();

    TToolDockSide side_;
    QBoxLayout* rowsLayout_;
    std::map<int, Row> rows_;
    int updating_ = 0;
    bool dirty_ = false;
};

}  // namespace kiv
