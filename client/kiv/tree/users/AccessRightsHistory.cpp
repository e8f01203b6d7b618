/*
 * Turns the filter controls into a tagged request, parses the tagged answer into fHistory and
 * builds the grid's rows from it. The answer names authors and roles by id alone, so RebuildTree
 * looks their names up and writes them back into fHistory, where the copied texts find them. Init
 * has to run before a refresh, as it supplies the session, the node service and the images. The
 * form owns the row nodes and takes them away from the grid before deleting them.
 */
#include "kiv/tree/users/AccessRightsHistory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "kiv/kernel/SessionRequests.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/gui/trees/TreeGridModel.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint32_t kHistoryRequest = 124;
constexpr int32_t kUserImage = 12, kGroupImage = 14, kRoleImage = 3256;
// The first three are the grid's columns; the fourth appears in the copied text and HTML, since
// the window shows notes in a panel of their own.
const char* const kTitles[] = {"Узел/Операция", "Время модификации", "Пользователь", "Примечание"};

struct TOperation {
    const char* name;
    int32_t image;
};
// Indexed by the operation code from the server, so the order is fixed: code 6 gives "Изменение
// констант" with image 3592. OperationName and OperationImage check against the literal 8, which
// must change together with the number of rows here.
const TOperation kOperations[] = {
    {":-~", -1},
    {"Удаление", 1150},
    {"Добавление", 1151},
    {"Блокировка", 3592},
    {"Разблокировка", 3600},
    {"Смена пароля", 3256},
    {"Изменение констант", 3592},
    {"Изменение стартового узла", 3900},
    {"Изменение личной информации", 1023},
};

std::string ModTimeText(double t) { return FormatDateTime("dd.mm.yyyy hh:mm", t); }

// Prints an id without fraction or exponent: 1234567 stays "1234567", where "%g" would give
// 1.23457e+06. Beyond 63 characters snprintf cuts the text instead of overrunning the buffer.
std::string Fixed0(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

// Counts UTF-16 units, not bytes: "Удаление" takes 16 bytes but counts as 8, which is what lining
// up the text columns needs.
int Utf8Length(const std::string& s) { return QString::fromStdString(s).length(); }

// A bordered table cell over span columns; the text is escaped here, so callers pass it raw.
std::string HtmlCell(int span, const std::string& text) {
    return "<td colspan=" + std::to_string(span) +
           " style='text-align:left; vertical-align:middle;border:solid windowtext .5pt'><font face=\"Times New "
           "Roman\" style='font-size:10.0pt'><span>" +
           HtmlEscaped(text) + "</span></font></td>";
}

// A title of the header row, centred on the button face.
void DrawTitle(QPainter& Canvas, const QRect& Rect, int ACol) {
    const QPalette& palette = QApplication::palette();
    Canvas.fillRect(Rect, palette.button());
    Canvas.setPen(palette.buttonText().color());
    Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(kTitles[std::clamp(ACol, 0, 2)]));
}

// The tree column of a history row: its image 2 pixels in from the left at the row's top (or lower),
// its caption 5 pixels after the image, single-line, vertically centred, cut with an ellipsis;
// a selected caption is white on the selection's background.
class THistoryRowNode : public TGridNodeEx {
public:
    // The width kept free before the caption. DrawCaption adds kTextLeft itself, so it is
    // subtracted here: a 16-pixel image gives 2 + 16 + 5 - 2 = 21, and the text starts at 21 + 2 =
    // 23, five pixels after the image.
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override {
        const int image = TGridNodeEx::GetImageSize(Canvas, State);
        return image > 0 ? kImageLeft + image + kCaptionGap - kTextLeft : kImageLeft;
    }
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) override {
        if (Images && ImageIndexCount > 0)
            Images->Draw(Canvas, Rect.left() + kImageLeft, Rect.top() + imageDrop, ImageIndex());
    }
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override {
        const QFontMetrics metrics = Canvas.fontMetrics();
        // The caption loses kTextLeft on both sides; the max keeps the width from going negative
        // in a column narrower than 4 pixels.
        const QString caption =
            metrics.elidedText(GetCaption(), Qt::ElideRight, std::max(0, Rect.width() - 2 * kTextLeft));
        QRect r = Rect;
        // Without LongLine the background and the focus frame cover just the caption and its
        // margins, not the whole cell.
        if (!LongLine) r.setWidth(std::min(Rect.width(), metrics.horizontalAdvance(caption) + 2 * kTextLeft));
        Canvas.fillRect(r, Canvas.brush());
        if (State & gdSelected) Canvas.setPen(QColor(Qt::white));
        Canvas.drawText(r.adjusted(kTextLeft, 0, -kTextLeft, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        caption);
        DrawCaptionFocus(Canvas, r, State);
    }

    // How much lower than the row's top the image stands.
    int imageDrop = 0;

private:
    static constexpr int kImageLeft = 2, kCaptionGap = 5, kTextLeft = 2;
};

// The header row: the column titles; the tree column's is filled from the row's left edge, over
// the indentation.
class THeaderNode : public TGridNodeEx {
public:
    void DrawCell(QPainter& Canvas, int ACol, int, const QRect& Rect, TGridDrawState) override {
        DrawTitle(Canvas, Rect, ACol);
    }
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState) override {
        // Each ancestor stands for one kIndent of shift, so counting the parents gives the way
        // back to the row's left edge. QRect::right() is left + width - 1, hence the + 1: with an
        // indent of 20, a cell at 20 of width 100 at depth 1 becomes one at 0 of width 120.
        int depth = 0;
        for (const TGridNode* p = Parent(); p; p = p->Parent()) ++depth;
        const int left = Rect.left() - depth * TTreeGridModel::kIndent;
        DrawTitle(Canvas, QRect(left, Rect.top(), Rect.right() + 1 - left, Rect.height()), 0);
    }
};

}  // namespace

// The row of a changed node. Its caption is the name sent in the answer, and nodeId is what Ctrl+C
// copies from column 0.
class TUserNode : public THistoryRowNode {
public:
    std::string nodeName;
    bool deleted = false;
    double nodeId = 0;
    int32_t nodeType = 0;
    int32_t icon = -1;
    QString GetCaption() override { return QString::fromStdString(nodeName); }
};

// The row of one change. It holds its own copy of the modification, made after the names were
// looked up, so drawing and the note need no access to fHistory.
class TModNode : public THistoryRowNode {
public:
    TRoleModification mod;
    int32_t modUserImage = kUserImage;
    bool modUserDeleted = false;
    // The three group fields keep these defaults unless the operation is 1 or 2.
    double groupId = -1;
    int32_t groupImage = -1;
    bool groupDeleted = false;
    QString GetCaption() override { return QString::fromStdString(OperationName(mod.Operation)); }
    void DrawCell(QPainter& Canvas, int ACol, int, const QRect& Rect, TGridDrawState) override {
        const QRect text = Rect.adjusted(2, 0, -2, 0);
        // Column 0 is drawn by DrawImage and DrawCaption; here column 1 is the time and the other
        // one the author.
        if (ACol == 1) {
            Canvas.drawText(text, Qt::AlignCenter, QString::fromStdString(ModTimeText(mod.ModTime)));
            return;
        }
        int left = text.left();
        // With a 16-pixel image list the name starts 2 + 16 + 5 = 23 pixels in; without images it
        // starts at the 2-pixel text margin.
        if (Images) {
            Images->Draw(Canvas, Rect.left() + 2, Rect.top(), modUserImage);
            left = Rect.left() + 2 + Images->Width() + 5;
        }
        const QRect name(left, Rect.top(), Rect.right() - left, Rect.height());
        Canvas.drawText(
            name, Qt::AlignLeft | Qt::AlignVCenter,
            Canvas.fontMetrics().elidedText(QString::fromStdString(mod.ModUserName), Qt::ElideRight, name.width()));
    }
};

std::string OperationName(int32_t operation) {
    return operation >= 0 && operation <= 8 ? kOperations[operation].name : "";
}

int32_t OperationImage(int32_t operation) {
    return operation >= 0 && operation <= 8 ? kOperations[operation].image : -1;
}

// An unticked end date or user leaves its tag out instead of sending a default value. Dates count
// in days, so + 1 means the same time a day later: 45000.5 goes out as 45001.5.
std::vector<uint8_t> HistoryRequestBody(const THistoryFilter& filter) {
    TMemoryTaggedWriter body;
    body.PutDouble(1, filter.start);
    if (filter.endTicked) body.PutDouble(2, filter.end + 1);
    if (filter.userTicked) body.PutDouble(3, filter.user);
    body.PutIntArray(4, filter.operations);
    return body.ToByteArray();
}

// The answer is a flat run of tags: tag 3 opens a node and the tags after it fill that node until
// the next tag 3. A zero tag ends the loop.
TUsersAccessRightsHistory ReadHistory(const std::vector<uint8_t>& answer) {
    TUsersAccessRightsHistory history;
    TMemoryTaggedReader reader(answer);
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 3) {
            history.emplace_back().NodeId = reader.GetDouble();
            continue;
        }
        if (history.empty()) continue;
        // Taken anew for each tag, because emplace_back may move the entries and leave an older
        // reference dangling.
        TUserAccessRightsHistory& entry = history.back();
        if (tag == 4) {
            entry.NodeName = reader.GetString();
        } else if (tag == 5) {
            entry.NodeType = reader.GetInt();
        } else if (tag == 6) {
            // The presence of the tag is the flag; its value is not read.
            entry.Deleted = true;
        } else if (tag == 7) {
            // A nested tag stream of changes. A node may have several such blocks, each continuing
            // from the last change already stored.
            TMemoryTaggedReader mods(reader.GetBytes());
            // Values a change does not repeat carry over from the one before; the comment does not.
            TRoleModification current = entry.Mods.empty() ? TRoleModification{} : entry.Mods.back();
            current.Comment.clear();
            while (TBinTag m = mods.NextTag()) {
                if (m == 1)
                    current.ModTime = mods.GetDouble();
                else if (m == 2)
                    current.ModUserId = mods.GetDouble();
                else if (m == 3)
                    current.group = mods.GetDouble();
                else if (m == 5)
                    current.Comment = cp1251ToString(mods.GetAnsi());
                else if (m == 4) {
                    // The operation closes a change, so the other tags of that change have to come
                    // before it. The sequence time A, author 7, operation 6, time B, operation 7
                    // gives two changes, both by author 7. Values with no operation after them are
                    // dropped.
                    current.Operation = mods.GetInt();
                    entry.Mods.push_back(current);
                }
            }
        }
    }
    return history;
}

// The two groups of codes do not overlap, so a note is either the role or the comment: operation 2
// with role "Admins" and id 42 gives "Admins [42]". Operations outside both groups give an empty
// note. The role's name is there only once RebuildTree has looked it up.
std::string ModificationNote(const TRoleModification& mod) {
    std::string note;
    if (mod.Operation == 1 || mod.Operation == 2) note = mod.groupName + " [" + Fixed0(mod.group) + "]";
    if ((mod.Operation == 6 || mod.Operation == 7 || mod.Operation == 8) && !mod.Comment.empty())
        note += (note.empty() ? "" : "\n") + mod.Comment;
    return note;
}

std::string HistoryPlainText(const TUsersAccessRightsHistory& history) {
    // The lengths of the first three titles without their brackets. Rounded up below they become
    // 16, 24 and 16, which also holds the bracketed titles of 15, 19 and 14 characters.
    int widths[3] = {13, 17, 12};
    for (const auto& entry : history) {
        widths[0] = std::max(widths[0], Utf8Length(entry.NodeName));
        for (const auto& mod : entry.Mods) {
            // The 2 is the indent put before the operation's name in the lines below.
            widths[0] = std::max(widths[0], 2 + Utf8Length(OperationName(mod.Operation)));
            widths[2] = std::max(widths[2], Utf8Length(mod.ModUserName));
        }
    }
    // Goes to the next tab stop strictly above the width: 13 becomes 16, and 16 becomes 24. So the
    // longest cell, too, is followed by at least one tab within its column.
    for (int& w : widths) w = (w / 8 + 1) * 8;
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (size_t i = 0; i < cells.size(); ++i) {
            text += cells[i];
            // Must come before widths is read: the fourth cell has no width, and the line ends
            // without a tab.
            if (i + 1 == cells.size()) break;
            // The gap divided by 8, rounded up. A cell of 10 in a column of 24 gives (14 + 7) / 8
            // = 2 tabs, which move from 10 to 16 and then to 24.
            const int tabs = std::max(1, (widths[i] - Utf8Length(cells[i]) + 7) / 8);
            text.append(static_cast<size_t>(tabs), '\t');
        }
        return text;
    };
    std::vector<std::string> lines;
    std::vector<std::string> titles;
    for (const char* t : kTitles) titles.push_back(std::string("[") + t + "]");
    lines.push_back(line(titles));
    for (const auto& entry : history) {
        lines.push_back(entry.NodeName);
        for (const auto& mod : entry.Mods)
            lines.push_back(
                line({"  " + OperationName(mod.Operation), ModTimeText(mod.ModTime), mod.ModUserName, mod.groupName}));
    }
    std::string text;
    // CR LF stands between lines, with none after the last.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// The same rows as the plain text, but a node's row is one cell across all four columns, above the
// four-cell rows of its changes.
std::string HistoryHtml(const TUsersAccessRightsHistory& history) {
    std::string html =
        "<TABLE style=\"BORDER-RIGHT: medium none; BORDER-TOP: medium none; BORDER-LEFT: medium none; "
        "BORDER-BOTTOM: medium none; BORDER-COLLAPSE: collapse; mso-border-alt: solid windowtext .5pt; "
        "mso-padding-alt: 0cm 5.4pt 0cm 5.4pt\" cellSpacing=0 cellPadding=0 border=1>";
    html += "<TR>";
    for (const char* t : kTitles) html += HtmlCell(1, t);
    html += "</TR>";
    for (const auto& entry : history) {
        html += "<TR>" + HtmlCell(4, entry.NodeName) + "</TR>";
        for (const auto& mod : entry.Mods)
            html += "<TR>" + HtmlCell(1, OperationName(mod.Operation)) + HtmlCell(1, ModTimeText(mod.ModTime)) +
                    HtmlCell(1, mod.ModUserName) + HtmlCell(1, mod.groupName) + "</TR>";
    }
    return html + "</TABLE>";
}

TARTreeGrid::TARTreeGrid(TAccessRightsChangeForm* form, QWidget* parent) : TTreeGrid(parent), form_(form) {}

// Ids are doubles; "%.15g" writes whole ones of up to 15 digits without an exponent. On other rows
// or columns the text stays empty and the clipboard is left alone. The key goes on to the base
// class in either case.
void TARTreeGrid::KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) {
    if (Key == 'C' && (Shift & platform::ssCtrl)) {
        TGridNode* node = SelectedNode();
        char text[64] = {};
        if (auto* user = dynamic_cast<TUserNode*>(node); user && Col() == 0)
            std::snprintf(text, sizeof text, "%.15g", user->nodeId);
        else if (auto* mod = dynamic_cast<TModNode*>(node); mod && Col() == 2)
            std::snprintf(text, sizeof text, "%.15g", mod->mod.ModUserId);
        if (text[0]) ReplaceClipboardText(text);
    }
    TTreeGrid::KeyDown(Key, Shift);
}

// The last column also leaves 20 pixels and four grid lines free: at width 600 with one-pixel
// lines the columns are 200, 100 and 276. The minimum of 20 keeps it visible in a very narrow
// window.
void TARTreeGrid::FitColumns() {
    const int w = width();
    SetColWidths(0, w / 3);
    SetColWidths(1, w / 6);
    SetColWidths(2, std::max(20, w - w / 3 - w / 6 - 20 - 4 * GridLineWidth()));
}

// Every resize sets the widths again, so widths the user has dragged last until the next one.
void TARTreeGrid::resizeEvent(QResizeEvent* event) {
    TTreeGrid::resizeEvent(event);
    FitColumns();
}

void TARTreeGrid::SelectionChanged() { form_->ShowNote(SelectedNode()); }

// Builds the window and connects it, but asks the server for nothing; that waits for Init. The
// signals are connected last, so the initial ticks and dates set here do not trigger the handlers.
TAccessRightsChangeForm::TAccessRightsChangeForm(QWidget* owner) : QDialog(owner) {
    setObjectName("AccessRightsChangeForm");
    setWindowTitle(QStringLiteral("История изменения атрибутов пользователей"));
    resize(766, 482);
    setMinimumSize(774, 516);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QSplitter(Qt::Vertical, this);
    fTreeGrid = new TARTreeGrid(this, left);
    fTreeGrid->setObjectName("fTreeGrid");
    for (int i = 0; i < 3; ++i) fTreeGrid->Columns().Add().Title = QString::fromUtf8(kTitles[i]);
    // The root is just a container; the header row and the changed nodes are its children.
    fTreeGrid->SetShowRoot(false);
    fTreeGrid->SetOptions(static_cast<TGridOptions>(fTreeGrid->Options() | goColSizing));
    auto* notePanel = new QGroupBox(QStringLiteral("Примечание"), left);
    auto* noteLayout = new QVBoxLayout(notePanel);
    Comment = new QPlainTextEdit(notePanel);
    Comment->setObjectName("Comment");
    Comment->setReadOnly(true);
    noteLayout->addWidget(Comment);
    layout->addWidget(left, 1);

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), this);
    filters->setObjectName("FilterPanel");
    filters->setFixedWidth(210);
    auto* f = new QVBoxLayout(filters);
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setObjectName("acRefresh");
    auto* refresh = new QToolButton(filters);
    refresh->setObjectName("RefreshHistoryItem");
    refresh->setDefaultAction(acRefresh);
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    f->addWidget(refresh);
    auto* userGroup = new QGroupBox(QStringLiteral("Пользователь"), filters);
    auto* u = new QHBoxLayout(userGroup);
    UserFilterCB = new QCheckBox(userGroup);
    UserFilterCB->setObjectName("UserFilterCB");
    editSelUser = new QLineEdit(userGroup);
    editSelUser->setObjectName("editSelUser");
    editSelUser->setReadOnly(true);
    auto* pick = new QPushButton(QStringLiteral("..."), userGroup);
    pick->setObjectName("editSelUserButton");
    pick->setFixedWidth(24);
    u->addWidget(UserFilterCB);
    u->addWidget(editSelUser, 1);
    u->addWidget(pick);
    f->addWidget(userGroup);
    auto* dates = new QGroupBox(QStringLiteral("Дата"), filters);
    auto* d = new QGridLayout(dates);
    dtpStartDate = new TKIVDatePicker(dates);
    dtpStartDate->setObjectName("dtpStartDate");
    EndDateCheckBox = new QCheckBox(QStringLiteral("по:"), dates);
    EndDateCheckBox->setObjectName("EndDateCheckBox");
    EndDateCheckBox->setChecked(true);
    dtpEndDate = new TKIVDatePicker(dates);
    dtpEndDate->setObjectName("dtpEndDate");
    d->addWidget(new QLabel(QStringLiteral("С:"), dates), 0, 0);
    d->addWidget(dtpStartDate, 0, 1);
    d->addWidget(EndDateCheckBox, 1, 0);
    d->addWidget(dtpEndDate, 1, 1);
    f->addWidget(dates);
    auto* ops = new QGroupBox(QStringLiteral("Операции"), filters);
    auto* o = new QVBoxLayout(ops);
    // Fills the member pointer passed by reference and ticks the box, so the first request asks
    // for all five kinds of change.
    auto box = [&](QCheckBox*& cb, const char* name, const char* caption) {
        cb = new QCheckBox(QString::fromUtf8(caption), ops);
        cb->setObjectName(name);
        cb->setChecked(true);
        o->addWidget(cb);
    };
    box(DeleteCB, "DeleteCB", "Удаление роли");
    box(addCB, "addCB", "Добавление роли");
    box(constCB, "constCB", "Изменение констант");
    box(startCB, "startCB", "Изменение стартового узла");
    box(privateCB, "privateCB", "Изменение личной информации");
    f->addWidget(ops);
    f->addStretch(1);
    layout->addWidget(filters);

    // Reads back the placement that done() stores; without a configuration the size set above
    // remains.
    if (ComPtr<IDialogConfiguration> config = GetTopFormInterface<IDialogConfiguration>()) {
        std::vector<uint8_t> unused;
        config->GetDialogMetrics(this, unused, 0);
    }
    // One reading of the clock for both pickers, so they start on the same day even around
    // midnight.
    const double now = NowDateTime();
    dtpStartDate->SetDateTime(now);
    dtpEndDate->SetDateTime(now);
    TreeMenu = new QMenu(this);
    miCopyAll = TreeMenu->addAction(QStringLiteral("Копировать все"));
    miCopyAll->setObjectName("miCopyAll");
    fTreeGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fTreeGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TreeMenu->popup(fTreeGrid->mapToGlobal(at)); });
    // Qt does not support exceptions passing through its event loop, so the handlers that can
    // throw run inside this and their errors go to the application's display. The connections
    // capture it by value because it is local to the constructor.
    auto guarded = [](const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            AppUi::HandleApplicationException(std::current_exception());
        }
    };
    connect(acRefresh, &QAction::triggered, this, [this, guarded] { guarded([this] { acRefreshExecute(); }); });
    connect(miCopyAll, &QAction::triggered, this, [this, guarded] { guarded([this] { miCopyAllClick(); }); });
    connect(pick, &QPushButton::clicked, this,
            [this, guarded] { guarded([this] { editSelUserSubEditButton0Click(); }); });
    connect(EndDateCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        dtpEndDate->setEnabled(on);
        acRefresh->setEnabled(true);
    });
    connect(UserFilterCB, &QCheckBox::toggled, editSelUser, &QWidget::setEnabled);
}

// Closing, accepting and rejecting a QDialog all end here, so one place is enough to save the
// placement. It is saved before the base class hides the window.
void TAccessRightsChangeForm::done(int result) {
    if (ComPtr<IDialogConfiguration> config = GetTopFormInterface<IDialogConfiguration>())
        config->SetDialogMetrics(this, {}, 0);
    QDialog::done(result);
}

// The grid is a child widget, destroyed only after this body by the base class, so it has to let
// go of the nodes before they are deleted.
TAccessRightsChangeForm::~TAccessRightsChangeForm() {
    fTreeGrid->SetRootNode(nullptr);
    delete root_;
}

// A missing session stops here, before any request. The node service and the images may be
// missing: rows then use the fallback images or none.
void TAccessRightsChangeForm::Init(IKivoraKernel* kernel, double nodeId) {
    fKernel = ComPtr<IKivoraKernel>(kernel);
    fSession = kernel->GetKivoraSession();
    if (!fSession) throw Exception("Нет сеанса для истории изменения атрибутов пользователей");
    fTreeManipulator = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    QObject* list = nullptr;
    kernel->GetImageList(list, size16x16);
    fImages16x16 = dynamic_cast<platform::TImageList*>(list);
    if (fImages16x16) {
        acRefresh->setIcon(QIcon(fImages16x16->Image(2515)));
        miCopyAll->setIcon(QIcon(fImages16x16->Image(102)));
    }
    // The toggled signal reports changes only, so the starting state is set by hand.
    editSelUser->setEnabled(UserFilterCB->isChecked());
    if (nodeId != -1) {
        TKivNodeInfo info;
        // The same three node types the selector offers. A node of another type is ignored and the
        // history opens without a user filter.
        if (fTreeManipulator && fTreeManipulator->GetNodeInfo(nodeId, info, tmOptions{}) &&
            (info.NodeTypeID == 3 || info.NodeTypeID == 4 || info.NodeTypeID == 57)) {
            // Ticking the box also enables the edit field, through the toggled connection.
            UserFilterCB->setChecked(true);
            fSelectedUser = nodeId;
            editSelUser->setText(QString::fromStdString(info.Text));
        }
    }
    // An error of this first request leaves Init, so ShowAccessRightsHistory reports it and does
    // not open the window.
    acRefreshExecute();
}

// The selected user is handed over even when its box is unticked; userTicked decides whether it is
// sent.
THistoryFilter TAccessRightsChangeForm::Filter() const {
    THistoryFilter filter;
    filter.start = dtpStartDate->DateTime();
    filter.endTicked = EndDateCheckBox->isChecked();
    filter.end = dtpEndDate->DateTime();
    filter.userTicked = UserFilterCB->isChecked();
    filter.user = fSelectedUser;
    // Pairs each box with its index in kOperations. Codes 0, 3, 4 and 5 have names there but no
    // box, so this filter does not ask for them.
    const std::pair<QCheckBox*, int32_t> boxes[] = {
        {DeleteCB, 1}, {addCB, 2}, {constCB, 6}, {startCB, 7}, {privateCB, 8}};
    for (const auto& [cb, code] : boxes)
        if (cb->isChecked()) filter.operations.push_back(code);
    return filter;
}

// On failure name and image keep what the caller put in them, which is how the fallback images
// work. A std::exception from the node service counts as an unreadable node, so one bad record
// does not stop the whole tree.
bool TAccessRightsChangeForm::NodeNameAndImage(double id, std::string& name, int32_t& image) {
    TKivNodeInfo info;
    try {
        if (!fTreeManipulator || !fTreeManipulator->GetNodeInfo(id, info, tmOptions{})) return false;
    } catch (const std::exception&) {
        return false;
    }
    name = info.Text;
    image = info.ImageID;
    return true;
}

// The note is cleared first, as its row is about to go. If the request or the parsing throws,
// fHistory and the rows stay as they were.
void TAccessRightsChangeForm::acRefreshExecute() {
    Comment->clear();
    const std::vector<uint8_t> answer =
        ExecuteSyncRequest(fSession.Get(), kHistoryRequest, 0, HistoryRequestBody(Filter()));
    fHistory = ReadHistory(answer);
    RebuildTree();
}

void TAccessRightsChangeForm::RebuildTree() {
    fTreeGrid->BeginUpdate();
    // The grid must drop the old tree before it is deleted, otherwise it would point at freed
    // nodes.
    fTreeGrid->SetRootNode(nullptr);
    delete root_;
    root_ = new TGridNodeEx;
    auto* header = new THeaderNode;
    root_->AddChild(header);
    // By non-const reference, because the names found below are stored in fHistory for copying.
    for (TUserAccessRightsHistory& entry : fHistory) {
        auto* user = new TUserNode;
        user->Images = fImages16x16;
        user->nodeName = entry.NodeName;
        user->deleted = entry.Deleted;
        user->nodeId = entry.NodeId;
        user->nodeType = entry.NodeType;
        std::string name;
        int32_t image = -1;
        // Only the image of this lookup is used; the row's caption is the name from the answer. An
        // unknown type gets -1, no image.
        if (!NodeNameAndImage(entry.NodeId, name, image))
            image = entry.NodeType == 3    ? kUserImage
                    : entry.NodeType == 4  ? kGroupImage
                    : entry.NodeType == 57 ? kRoleImage
                                           : -1;
        user->icon = image;
        user->SetImageIndex(image);
        root_->AddChild(user);
        for (TRoleModification& mod : entry.Mods) {
            auto* row = new TModNode;
            row->Images = fImages16x16;
            std::string author;
            int32_t authorImage = kUserImage;
            // When the author cannot be read the name stays empty, since the answer holds only the
            // id, and the row keeps the user image.
            if (NodeNameAndImage(mod.ModUserId, author, authorImage)) {
                mod.ModUserName = author;
                row->modUserImage = authorImage;
            } else {
                row->modUserDeleted = true;
            }
            // The operation has to be checked, not the id: ReadHistory carries group over from
            // earlier changes, so a change of constants may hold the role of the change before it.
            if (mod.Operation == 1 || mod.Operation == 2) {
                row->groupId = mod.group;
                std::string group;
                int32_t groupImage = kGroupImage;
                if (NodeNameAndImage(mod.group, group, groupImage))
                    mod.groupName = group;
                else
                    row->groupDeleted = true;
                row->groupImage = groupImage;
            }
            // Copied only now, so that the row gets the author's and the role's names found above.
            row->mod = mod;
            row->SetImageIndex(OperationImage(mod.Operation));
            // The images of a role's removal and addition stand lower in the row.
            if (mod.Operation == 1 || mod.Operation == 2) row->imageDrop = 3;
            user->AddChild(row);
        }
        user->SetExpanded(true);
    }
    fTreeGrid->SetRootNode(root_);
    root_->SetExpanded(true);
    fTreeGrid->EndUpdate();
    fTreeGrid->FitColumns();
    fTreeGrid->viewport()->update();
}

// Header rows, node rows and a null selection fail the cast and leave the last note in place.
void TAccessRightsChangeForm::ShowNote(TGridNode* node) {
    auto* row = dynamic_cast<TModNode*>(node);
    if (!row) return;
    Comment->setPlainText(QString::fromStdString(ModificationNote(row->mod)));
}

// The choice takes effect at the next refresh, and only if the user box is ticked. Cancelling
// keeps the previous user.
void TAccessRightsChangeForm::editSelUserSubEditButton0Click() {
    ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(fKernel.Get(), "metabase");
    ComPtr<INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (!selector) throw Exception("Нет окна выбора узла");
    selector->Init({3, 4, 57}, fSelectedUser, false);
    if (!selector->Execute()) return;
    fSelectedUser = selector->NodeID();
    editSelUser->setText(QString::fromStdString(selector->NodeName()));
    update();
}

// The order matters: replacing starts the clipboard afresh, and the HTML is then added beside the
// text. With an empty history just the titles are copied.
void TAccessRightsChangeForm::miCopyAllClick() {
    ReplaceClipboardText(HistoryPlainText(fHistory));
    AppendClipboardHtml(HistoryHtml(fHistory));
}

// The form lives on the stack and exec() blocks until it closes. Errors of the constructor and of
// Init are caught here too, as callers get no result.
void TAccessRightsChangeForm::ShowAccessRightsHistory(IKivoraKernel* kernel, double nodeId) {
    try {
        TAccessRightsChangeForm form;
        form.Init(kernel, nodeId);
        form.exec();
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

}  // namespace kiv
