/*
 * Runs a modal dialog that edits a list of values of one data type in a grid, with check marks in
 * column 0 and the values in column 1. ParamGridArray is the state everything shares: the grid
 * draws and edits its rows through callbacks, the commands change it, and UpdateRowCount then
 * brings the grid into line. A caller runs one of the Init overloads first and then Input or
 * InputEx, which loads the rows, shows the dialog and writes results only when it is accepted. For
 * reference types a row's value is a key, and ComputeDisplays fetches the text shown for it.
 */
#include "rtl/core/expr/MultiPrm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/ImageList.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/core/expr/DataFilterExecutor.h"
#include "rtl/core/expr/ExprVariants.h"
#include "rtl/core/params/DisplayPaths.h"
#include "rtl/core/params/DistinctValues.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/core/params/param_list.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/gui/grids/InplaceEdit.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

using namespace platform;

namespace {

// The unit the assertion failures of this window name, with the lines users and logs know them by.
constexpr const char* kUnit = "client/rtl/core/MultiPrm";
constexpr int kCheckColumnWidth = 17;
constexpr int kTextIndent = 2;
constexpr int kImageValuesCalendar = 3224, kImageAdd = 3482, kImageDelete = 3496, kImageClear = 3511, kImagePaste = 103;
// The kind of possible values the selector lists for a table field.
constexpr int32_t kPossibleValuesMode = 3;

const QString kRefRowsRequired = QStringLiteral("Необходимо выбрать возможные значения поля типа справочник.");

// A plain decimal text: sign, digits, at most one full stop with digits after it.
bool IsPlainDecimal(const QString& text) {
    // "12" and "-3.50" match; ".5", "5." and "1e3" do not.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
    return decimal.match(text).hasMatch();
}

}  // namespace

// The grid of the rows: its keys, mouse and sizing follow the window's rules; its cells are drawn
// and edited by the window.
class TMultiParamGrid : public TGrid {
public:
    explicit TMultiParamGrid(TMultiParamEditor* editor) : TGrid(editor), ed(editor) {}
    using TGenericGrid::SetScrollBars;

    void KeyDown(TVirtualKey& Key, TShiftState Shift) override;
    bool KeyPress(QChar Ch) override;
    bool CanEditAcceptKey(QChar Key) override { return ed->AcceptsChar(Key); }
    // The grid is set up with goAlwaysShowEditor, so this test is what keeps the cell editor out
    // of the check column and away from the types that are not typed as text.
    bool CanEditShow() override { return Col() == 1 && ed->CanEditText() && TGrid::CanEditShow(); }

    // The editor's keys that never reach the grid by themselves.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Delete pressed inside the cell editor is rerouted to KeyDown, where it deletes
            // the row. Returning true keeps the editor from also acting on it.
            if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
                TVirtualKey vk = VK_DELETE;
                KeyDown(vk, ssCtrl);
                return true;
            }
        }
        return TGrid::eventFilter(watched, event);
    }
    // Called from OnCreateInplaceEditor; without it the event filter above would never see the
    // editor's keys.
    void WatchEditor(TInplaceEdit* editor) {
        if (editor) editor->installEventFilter(this);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override {
        TGrid::resizeEvent(event);
        FitValueColumn();
    }

public:
    // Gives column 1 whatever column 0 and one grid line leave free: a 250 pixel viewport with a
    // 17 pixel check column and a 1 pixel line leaves 232. It reads the width of column 0, so it
    // has to run after that width changes. With no room left the old width stays.
    void FitValueColumn() {
        const int rest = viewport()->width() - GridLineWidth() - GetColWidths(0);
        if (rest > 0) SetColWidths(1, rest);
    }

private:
    // For a 16 pixel image the hit range is 3 to 17, which matches the image DrawCell paints 2
    // pixels in from the cell's left edge.
    bool InCheckImage(int x) const {
        const int width = ed->BoolImgs ? ed->BoolImgs->Width() : 16;
        return x >= 3 && x <= width + 1;
    }
    TMultiParamEditor* ed;
};

// Handles the dialog's keys before the grid's own. Cases that return keep the key from
// TGrid::KeyDown; cases that break let the grid act as well, which is how Up and Down still move
// the selection after the rows have been prepared.
void TMultiParamGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    const bool editing = ed->Editing();
    const int last = RowCount() - 1;
    // True when the current row is of data type 3 and holds Null or nothing. The range test
    // matters because the grid keeps one row even for an empty list.
    const auto nullString = [&] {
        if (ed->DataType != 3 || Row() < 0 || Row() >= static_cast<int>(ed->ParamGridArray.size())) return false;
        const QVariant& v = ed->ParamGridArray[static_cast<size_t>(Row())].value;
        return VarIsNull(v) || VarIsEmpty(v);
    };
    switch (Key) {
        case VK_ESCAPE:
            // Escape closes the dialog only when no cell is being edited; during editing it goes
            // on to the grid.
            if (!editing) {
                Key = 0;
                ed->reject();
                return;
            }
            break;
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_RIGHT:
            // The first plain arrow, Home or End opens the cell editor instead of moving the
            // selection. Where the type cannot be edited as text, Editing() is still false and the
            // grid gets the key.
            if (Shift == 0 && !editing) {
                ed->StartEditing();
                if (ed->Editing()) return;
            }
            break;
        case VK_UP:
            if (nullString())
                ed->LeaveEditing();
            else if (editing)
                HideEditor();
            break;
        case VK_DOWN:
            if (nullString()) {
                ed->LeaveEditing();
                ed->AppendRowUnlessLastIsOtherNull();
            } else if (Row() == last) {
                if (editing) HideEditor();
                // The row is added before TGrid::KeyDown runs at the end, so the same key press
                // can move onto it.
                ed->AppendRowUnlessLastIsOtherNull();
            }
            break;
        case VK_DELETE:
            if (Shift == ssCtrl) {
                Key = 0;
                // With a single row the key is swallowed and nothing happens. DoDelete would clear
                // that row instead, as the menu and toolbar do.
                if (ed->ParamGridArray.size() > 1) ed->DoDelete();
                return;
            }
            break;
        case 'V':
            // While a cell is being edited Ctrl+V is left to the base class; the list paste is for
            // the grid alone.
            if (Shift == ssCtrl && !editing) {
                Key = 0;
                ed->DoPaste();
                return;
            }
            break;
        case VK_F2:
            // These two types have no text editor, so F2 runs DoEdit, which toggles type 7 and
            // opens the node selector for type 10.
            if (ed->DataType == 7 || ed->DataType == 10) {
                Key = 0;
                ed->DoEdit();
                return;
            }
            break;
        default: break;
    }
    TGrid::KeyDown(Key, Shift);
}

bool TMultiParamGrid::KeyPress(QChar Ch) {
    const char16_t c = Ch.unicode();
    // Enter comes here from the grid and from its cell editor alike.
    if (c == 13) {
        // From an open editor Enter therefore takes two presses: one to close the editor, one to
        // accept the dialog.
        if (ed->Editing())
            ed->LeaveEditing();
        else
            ed->accept();
        return true;
    }
    if (c == ',' && ed->Editing() && ed->AcceptsChar(QChar('.'))) {
        InplaceEditor()->insert(QStringLiteral("."));
        return true;
    }
    // Of the control characters only Escape, Backspace and the clipboard's Ctrl+C, Ctrl+V and
    // Ctrl+X pass.
    if (c < 32 && c != 27 && c != 8 && c != 3 && c != 22 && c != 24) return true;
    return TGrid::KeyPress(Ch);
}

void TMultiParamGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TGrid::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    int col = 0, row = 0;
    MouseToCell(p.x(), p.y(), col, row);
    const int count = static_cast<int>(ed->ParamGridArray.size());
    if (row < 0 || row >= count) {
        const QRect lastCell = CellRect(1, RowCount() - 1);
        // A click at or below the bottom of the last row adds a row and is not passed to the grid.
        // An empty list is tested separately because the grid still shows one row for it.
        if (count == 0 || p.y() >= lastCell.bottom()) {
            ed->AppendRowUnlessLastIsOtherNull();
            return;
        }
    }
    // The base class goes first so that the clicked cell is already current when the toggles below
    // look at Col().
    TGrid::mousePressEvent(event);
    if (col == 0 && row >= 0 && row < count && InCheckImage(p.x())) ed->ToggleUsed(row);
    // The value of type 7 is itself drawn as an image. When the check column has no width, that
    // image lies in the same x range, so the same hit test serves both.
    if (ed->DataType == 7 && InCheckImage(p.x())) {
        // The row is worked out from y: with rows 20 pixels high and TopRow 3, y = 45 gives 45 /
        // 20 + 3 = 5. The max prevents a division by zero.
        const int under = p.y() / std::max(DefaultRowHeight(), 1) + TopRow();
        if (under < count) {
            SetRow(under);
            if (Col() == 1) ed->ToggleBoolean();
        }
    }
}

void TMultiParamGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    TGrid::mouseDoubleClickEvent(event);
    // ToggleBoolean ignores every data type but 7, so no type test is needed here.
    if (event->button() == Qt::LeftButton && Col() == 1) ed->ToggleBoolean();
}

// ---- TMultiParamEditor

TMultiParamEditor::TMultiParamEditor(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Список значений"));
    setMinimumSize(250, 200);
    setFont(QFont(QStringLiteral("Tahoma")));

    const auto makeAction = [this](const char* caption, const char* hint, int image, void (TMultiParamEditor::*run)()) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        if (hint) action->setToolTip(QString::fromUtf8(hint));
        // The image number waits in the action's data because the image list is known only once
        // BaseInit runs, and BaseInit sets the icons from it.
        action->setData(image);
        connect(action, &QAction::triggered, this, [this, run] { AppUi::RunGuarded([&] { (this->*run)(); }); });
        return action;
    };
    action_values = makeAction("Возможные значения", nullptr, 0, &TMultiParamEditor::DoValues);
    action_calendar = makeAction("Календарь", nullptr, kImageValuesCalendar, &TMultiParamEditor::DoCalendar);
    action_add = makeAction("Добавить", "Добавить значение", kImageAdd, &TMultiParamEditor::DoAdd);
    action_delete =
        makeAction("Удалить\t Ctrl+Del", "Удалить значение (Ctrl+Del)", kImageDelete, &TMultiParamEditor::DoDelete);
    action_clear = makeAction("Очистить", nullptr, kImageClear, &TMultiParamEditor::DoClear);
    action_edit = makeAction("Редактировать", nullptr, 0, &TMultiParamEditor::DoEdit);
    action_paste = makeAction("Вставить\t Ctrl+V", "Вставить значения из буфера обмена (Ctrl+V)", kImagePaste,
                              &TMultiParamEditor::DoPaste);

    SpTBXToolbar1 = new QToolBar(this);
    SpTBXToolbar1->setIconSize(QSize(16, 16));
    for (QAction* a : {action_add, action_delete, action_paste}) {
        // The toolbar shows the caption without the shortcut text after the tab.
        QAction* shown = SpTBXToolbar1->addAction(a->text().section(QLatin1Char('\t'), 0, 0));
        shown->setToolTip(a->toolTip());
        connect(shown, &QAction::triggered, a, &QAction::trigger);
        connect(a, &QAction::changed, shown, [a, shown] {
            shown->setEnabled(a->isEnabled());
            shown->setIcon(a->icon());
        });
    }
    ParamPopup = new QMenu(this);
    ParamPopup->addActions({action_values, action_calendar, action_clear});
    ParamPopup->addSeparator();
    ParamPopup->addActions({action_add, action_delete});
    ParamPopup->addSeparator();
    ParamPopup->addAction(action_paste);

    ParamsTable = new TMultiParamGrid(this);
    ParamsTable->SetColCount(2);
    ParamsTable->SetRowCount(1);
    ParamsTable->SetFixedCols(0);
    ParamsTable->SetFixedRows(0);
    ParamsTable->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing |
                            goAlwaysShowEditor | goThumbTracking);
    ParamsTable->SetScrollBars(TGridModel::TScrollStyle::ssVertical);
    ParamsTable->SetDefaultRowHeight(ParamsTable->fontMetrics().height() + 4);
    ParamsTable->SetColWidths(0, kCheckColumnWidth);
    ParamsTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ParamsTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ParamPopup->popup(ParamsTable->viewport()->mapToGlobal(p)); });
    ParamsTable->OnDrawCell = [this](TGrid*, int col, int row, QRect rect, TGridDrawState) {
        DrawCell(col, row, rect);
    };
    ParamsTable->OnGetEditText = [this](TGrid*, int, int row, QString& value) {
        // The grid has one row even when the list is empty, so its row number must be checked
        // against the array. The other callbacks and commands do the same.
        if (row >= 0 && row < static_cast<int>(ParamGridArray.size()))
            value = EditTextOf(ParamGridArray[static_cast<size_t>(row)].value);
    };
    ParamsTable->OnSetEditText = [this](TGrid*, int col, int row, const QString& value) {
        if (col != 1 || row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
        TOptionalVariant& r = ParamGridArray[static_cast<size_t>(row)];
        // ValueOfText can throw, for example on a malformed number of type 12. The row is assigned
        // only afterwards, so it then keeps its old value and display.
        r.value = ValueOfText(value);
        r.display = r.value;
    };
    ParamsTable->OnGetEditMask = [this](TGrid*, int, int, QString& mask) {
        std::string m;
        if (DataFormat) DataFormat->GetEditMask(m);
        mask = QString::fromStdString(m);
    };
    ParamsTable->OnGetEditStyle = [this](TGrid*, int col, int, TEditStyle& style) {
        // These are the cases EditButtonClick serves: a value list for an associated field, the
        // calendar for type 4 and the node selector for type 10.
        if (col == 1 && (!Associatoin.empty() || DataType == 4 || DataType == 10)) style = TEditStyle::esEllipsis;
    };
    ParamsTable->OnEditButtonClick = [this](TGrid*) { AppUi::RunGuarded([this] { EditButtonClick(); }); };
    ParamsTable->OnSelectCell = [this](TGrid*, int, int row, bool& canSelect) {
        // Only a move to a row above the last one trims. The cast keeps the subtraction signed: an
        // empty list gives -1, so any row returns here, where an unsigned size would wrap around.
        if (row >= static_cast<int>(ParamGridArray.size()) - 1) return;
        const size_t before = ParamGridArray.size();
        TrimTrailingRows(ParamGridArray, DataType);
        // Nothing was trimmed, so the grid's row count is still right and the move may go ahead.
        if (ParamGridArray.size() == before) return;
        // The rows are trimmed while the grid moves: the count follows once the move is over.
        canSelect = row < static_cast<int>(ParamGridArray.size());
        QMetaObject::invokeMethod(
            this, [this] { UpdateRowCount(); }, Qt::QueuedConnection);
    };
    ParamsTable->OnCreateInplaceEditor = [this](TGrid*, TInplaceEdit* editor) {
        editor->SetTextAlignment(TTextAlignment::taLeft);
        ParamsTable->WatchEditor(editor);
    };

    btnSelNone = new QToolButton(this);
    btnSelNone->setToolTip(QStringLiteral("Отменить выбор для всех значений"));
    btnSelNone->setIcon(QIcon(GetCheckImageList()->Image(0)));
    connect(btnSelNone, &QToolButton::clicked, this, [this] { SetAllUsed(false); });
    btnSelAll = new QToolButton(this);
    btnSelAll->setToolTip(QStringLiteral("Выбрать все значения"));
    btnSelAll->setIcon(QIcon(GetCheckImageList()->Image(1)));
    connect(btnSelAll, &QToolButton::clicked, this, [this] { SetAllUsed(true); });
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    // OK goes through DoOk, which can refuse to close the dialog, rather than straight to accept.
    connect(btnOk, &QPushButton::clicked, this, [this] { AppUi::RunGuarded([this] { DoOk(); }); });
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    BottomPanel = new QWidget(this);
    auto* bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addWidget(btnSelNone);
    bottom->addWidget(btnSelAll);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SpTBXToolbar1);
    layout->addWidget(ParamsTable, 1);
    layout->addWidget(BottomPanel);
}

TMultiParamEditor::~TMultiParamEditor() = default;

TGrid* TMultiParamEditor::Grid() const { return ParamsTable; }

// The part shared by all Init overloads: it takes the components from the kernel, creates the
// format for the data type and sets the icons. The "metabase" component is required and its
// absence is an assertion failure, while the format manager is optional.
void TMultiParamEditor::BaseInit(int32_t dataType, int32_t formatId, IKivoraKernel* aKernel) {
    kernel = ComPtr<IKivoraKernel>(aKernel);
    session = kernel ? kernel->GetKivoraSession() : nullptr;
    const auto browser = GetKernelComponent<ITreeBrowser>(aKernel, "metabase");
    if (!browser) detail::AssertionFailed("metabase", kUnit, 125);
    // Without a tree window there is no selector: node editing says so when asked.
    node_selector = browser->GetNodeSelector();
    QObject* list = nullptr;
    if (kernel) kernel->GetImageList(list, size16x16);
    Images = dynamic_cast<const TImageList*>(list);
    BoolImgs = GetCheckImageList();
    DataType = dataType;
    FormatID = formatId;
    // Cleared first, so that without a format manager no format from an earlier Init stays behind.
    // The text methods then fall back to plain strings.
    DataFormat = nullptr;
    if (const auto manager = GetKernelComponent<IFormatManager>(aKernel, "format_manager"))
        manager->CreateFormat(FormatID, DataFormat, 0, DataType);
    // A format without this interface leaves ExtFormat null, and DrawCell then uses DisplayTextOf.
    ExtFormat = DataFormat ? DataFormat.As<IExtendedFormat>() : nullptr;
    action_clear->setEnabled(DataType != 6);
    // The icons can be set only now that Images holds the kernel's list.
    for (QAction* a :
         {action_values, action_calendar, action_add, action_delete, action_clear, action_edit, action_paste})
        a->setIcon(ImageListIcon(Images, a->data().toInt()));
    // Off by default; the overloads that know a source of possible values turn it on again after
    // BaseInit, so their order matters.
    action_values->setEnabled(false);
}

// Zero width hides the check column. The selection is then put on the value column, and the fit
// comes last because it uses the new width of column 0.
void TMultiParamEditor::ShowCheckColumn(bool show) {
    ParamsTable->SetColWidths(0, show ? kCheckColumnWidth : 0);
    btnSelAll->setVisible(show);
    btnSelNone->setVisible(show);
    ParamsTable->SetCol(1);
    ParamsTable->FitValueColumn();
}

// For values with no known source: the possible values command stays disabled and the check column
// is left as it stands.
void TMultiParamEditor::Init(int32_t dataType, int32_t formatId, IKivoraKernel* aKernel) {
    BaseInit(dataType, formatId, aKernel);
}

// For values of a table field. The path, filter and point are kept for DoValues, and the path and
// point also serve RefDisplays when it reads the texts of referenced records.
void TMultiParamEditor::Init(int32_t dataType, int32_t formatId, const std::vector<TAvalFilterItem>& avalFilter,
                             const TTableFieldPath& association, double point, IKivoraKernel* aKernel) {
    BaseInit(dataType, formatId, aKernel);
    Associatoin = association;
    actualPoint = point;
    AvalFilter = avalFilter;
    action_values->setEnabled(!Associatoin.empty() &&
                              GetKernelComponent<IAvaluableValuesSelector>(aKernel, "avaluable_values"));
    ShowCheckColumn(false);
}

// For a column of a value provider, which supplies both the data type and the distinct values
// DoValues offers.
void TMultiParamEditor::Init(IValueProvider* valueProvider, int32_t columnId, IKivoraKernel* aKernel,
                             int32_t formatId) {
    std::vector<TDataFilterField> fields;
    valueProvider->GetDataFilterFields(fields);
    const auto field =
        std::find_if(fields.begin(), fields.end(), [&](const TDataFilterField& f) { return f.id == columnId; });
    // Thrown before BaseInit, so an unknown column leaves the dialog's state unchanged.
    if (field == fields.end()) throw Exception("field not found");
    BaseInit(field->info.Datatype, formatId, aKernel);
    ValueProvider = ComPtr<IValueProvider>(valueProvider);
    ColumnID = columnId;
    action_values->setEnabled(
        static_cast<bool>(GetKernelComponent<IAvaluableValuesSelector>(aKernel, "avaluable_values")));
    ShowCheckColumn(true);
}

// For callers with no use for the full list: it starts out empty, and what InputEx writes to it is
// dropped.
bool TMultiParamEditor::Input(const TRect& place, QVariant& value) {
    QVariantList none;
    return InputEx(place, value, none);
}

// Shows the dialog for the given values. On cancel it returns false before ResultOfRows runs, so
// the edited rows are not passed back.
bool TMultiParamEditor::InputEx(const TRect& place, QVariant& value, QVariantList& allValues) {
    action_calendar->setEnabled(DataType == 4);
    ParamGridArray = RowsFromValues(value, allValues);
    ComputeDisplays(AllRowIndexes());
    // The monitor is chosen by the middle of place: Left 100 and Right 300 give x = 200. A field
    // that straddles two monitors thus goes to the one holding its centre.
    const AppUi::TRect monitor =
        AppUi::GetNearestMonitorRect(QPoint((place.Left + place.Right) / 2, (place.Top + place.Bottom) / 2));
    const TRect workArea{monitor.Left, monitor.Top, monitor.Right, monitor.Bottom};
    const TRect at = PlaceValueList(place, workArea, minimumWidth(), minimumHeight(), height());
    UpdateRowCount();
    ParamsTable->SetRow(0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, three times the dialog's present height stands in for the desktop height.
    const int desktop = screen ? screen->virtualGeometry().height() : height() * 3;
    const int clientHeight =
        ValueListClientHeight(ParamsTable->DefaultRowHeight(), ParamsTable->GridLineWidth(),
                              static_cast<int32_t>(ParamGridArray.size()), BottomPanel->sizeHint().height(), desktop);
    // Position and width come from PlaceValueList, but the height comes from the number of rows.
    // Neither size goes below the dialog's minimum.
    setGeometry(at.Left, at.Top, std::max(at.Right - at.Left, minimumWidth()), std::max(clientHeight, minimumHeight()));
    if (exec() != QDialog::Accepted) return false;
    ResultOfRows(ParamGridArray, value, allValues);
    return true;
}

// The qualifier is needed: the plain name would find this member, which takes no rows, instead of
// the free function.
bool TMultiParamEditor::LastIsOtherNull() const { return kiv::LastIsOtherNull(ParamGridArray); }

// The single-key form of RefDisplays; a missing or empty result becomes Null.
QVariant TMultiParamEditor::GetRefFieldValue(double value) {
    const QVariantList values = RefDisplays({value});
    return values.isEmpty() || VarIsEmpty(values.front()) ? VarNull() : values.front();
}

// Returns the display values for the keys in the same order. A reader set in refValuesReader_
// takes precedence over the database. If the type, the path, the session or the table factory is
// lacking, the list is empty, and callers turn that into Null displays.
QVariantList TMultiParamEditor::RefDisplays(const std::vector<double>& ids) {
    if (refValuesReader_) return refValuesReader_(ids);
    if (!IsReferenceType() || Associatoin.empty() || Associatoin.back().table_id == 0 ||
        Associatoin.back().field_id == 0 || !session)
        return {};
    const auto factory = GetKernelComponent<ITableFactory>(kernel.Get(), "table_metadata");
    if (!factory) return {};
    // Created on first use and kept for later reads.
    if (!data_direct_) session->CreateDataDirect(data_direct_.Put());
    double point = actualPoint;
    // The displayed field read for all the keys at once.
    const TTableFieldPath shown = GetSelectDisplayFieldPath(factory.Get(), Associatoin, {});
    const QVariant read =
        GetPrimeKeyValue(session.Get(), factory.Get(), data_direct_.Get(), GetActualPoint(point), shown, {}, ids);
    // For one key the read gives the bare value, not a list, so it is wrapped to give callers the
    // same shape in both cases.
    return ids.size() == 1 ? QVariantList{read} : read.toList();
}

std::vector<size_t> TMultiParamEditor::AllRowIndexes() const {
    std::vector<size_t> all(ParamGridArray.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

// Refreshes the display of the given rows. Each display starts as a copy of the value; for
// reference types the keys of the non-blank rows are then collected and read together, so a long
// list does not cost one read per row.
void TMultiParamEditor::ComputeDisplays(const std::vector<size_t>& rows) {
    std::vector<double> ids;
    std::vector<size_t> with;
    for (size_t i : rows) {
        TOptionalVariant& r = ParamGridArray[i];
        r.display = r.value;
        if (!IsReferenceType() || IsBlankValue(r.value)) continue;
        ids.push_back(VarNumber(r.value));
        // Remembers which row each key came from, as blank rows are skipped: with rows 0 to 2 and
        // row 1 blank, this holds 0 and 2, and the second display goes to row 2.
        with.push_back(i);
    }
    if (ids.empty()) return;
    const QVariantList displays = RefDisplays(ids);
    for (size_t k = 0; k < with.size(); ++k) {
        const qsizetype at = static_cast<qsizetype>(k);
        // The reader may return fewer displays than keys; the rows beyond its end get Null instead
        // of an index out of range.
        const QVariant d = at < displays.size() ? displays[at] : QVariant();
        ParamGridArray[with[k]].display = VarIsEmpty(d) ? VarNull() : d;
    }
}

// To be called after any change in the number of rows. The grid never goes below one row, so a
// grid row number is not by itself a valid index into ParamGridArray.
void TMultiParamEditor::UpdateRowCount() {
    const int count = std::max(static_cast<int>(ParamGridArray.size()), 1);
    const int row = ParamsTable->Row();
    ParamsTable->SetRowCount(count);
    // If five rows shrink to three while row 4 was current, the selection moves to row 2.
    if (row >= count) ParamsTable->SetRow(count - 1);
    ParamsTable->InvalidateGrid();
}

// KeyDown and KeyPress use this to decide whether a key belongs to the cell text or to the list,
// so editor mode counts only while an editor exists and is on screen.
bool TMultiParamEditor::Editing() const {
    const TInplaceEdit* editor = ParamsTable->InplaceEditor();
    return ParamsTable->EditorMode() && editor && editor->isVisible();
}

// Does nothing when the type or the column does not allow text editing, so callers that depend on
// the result check Editing() afterwards.
void TMultiParamEditor::StartEditing() {
    if (CanEditText() && ParamsTable->Col() == 1) ParamsTable->SetEditorMode(true);
}

// DoAdd, DoDelete and DoPaste call this before they touch the rows, so that no cell editor is left
// open over a row that moves or goes away.
void TMultiParamEditor::LeaveEditing() { ParamsTable->SetEditorMode(false); }

bool TMultiParamEditor::CanEditText() const {
    // Type 7 is toggled and type 10 is picked in the node selector, both through DoEdit, so
    // neither is typed. An empty list has no row to type into.
    return !ParamGridArray.empty() && DataType != 7 && DataType != 6 && DataType != 10 && DataType != -1;
}

// Filters single characters, not their arrangement: type 1 lets "5-3" through here, and judging
// the whole text is left to ValueOfText.
bool TMultiParamEditor::AcceptsChar(QChar ch) const {
    const char16_t c = ch.unicode();
    const bool digit = c >= '0' && c <= '9';
    switch (DataType) {
        case 1: return digit || c == '-';
        case 2:
        case 5: return digit || c == '-' || c == '.' || c == ',';
        case 4: return digit || c == '.' || c == ':' || c == ' ';
        case 12: return digit || c == '-' || c == '+' || c == '.' || c == ',';
        default: return true;
    }
}

// Turns the cell's text into the value to store. An empty text means Null, and so does a parse
// that yields nothing.
QVariant TMultiParamEditor::ValueOfText(const QString& text) const {
    if (text.isEmpty()) return VarNull();
    switch (DataType) {
        // Unicode text has no conversion of its own; a big number is kept as its plain decimal
        // text, which no fixed-size number would hold; any other text is refused.
        case 13: return text;
        case 12:
            if (!IsPlainDecimal(text)) throw Exception("Неверное число: " + text.toStdString());
            return text;
        default: break;
    }
    // Only type 2 has its text prepared by FloatTextToConvert before the format parses it.
    const std::string typed = DataType == 2 ? FloatTextToConvert(text.toStdString()) : text.toStdString();
    if (!DataFormat) return QString::fromStdString(typed);
    QVariant value;
    DataFormat->ParseValue(typed, value);
    return VarIsEmpty(value) ? VarNull() : value;
}

// The counterpart of ValueOfText for the cell editor. A blank value gives an empty text, which
// ValueOfText reads back as Null, so opening and leaving a blank cell does not change it.
QString TMultiParamEditor::EditTextOf(const QVariant& value) const {
    if (IsBlankValue(value)) return {};
    if (!DataFormat) return value.toString();
    std::string text;
    DataFormat->FormatValue(value, text);
    return QString::fromStdString(text);
}

QString TMultiParamEditor::DisplayTextOf(const TOptionalVariant& row) const {
    static const QString none = QStringLiteral("<...>");
    if (IsReferenceType()) {
        // A reference row is judged by its display and not by its key, so a key for which no text
        // was found is also shown as "<...>".
        if (IsBlankValue(row.display)) return none;
        // The display value is the referenced record's text, shown as it stands.
        return VarKind(row.display) == TVarKind::String ? QString::fromStdString(VarText(row.display))
                                                        : EditTextOf(row.display);
    }
    return IsBlankValue(row.value) ? none : EditTextOf(row.value);
}

// Adds nothing while LastIsOtherNull holds, so repeated Down keys or clicks below the list do not
// pile up rows. DoAdd makes no such test.
void TMultiParamEditor::AppendRowUnlessLastIsOtherNull() {
    if (kiv::LastIsOtherNull(ParamGridArray)) return;
    ParamGridArray.push_back({VarNull(), VarNull(), false});
    UpdateRowCount();
}

void TMultiParamEditor::DrawCell(int col, int row, const QRect& rect) {
    QPainter* canvas = ParamsTable->Canvas();
    // The one grid row of an empty list has no value behind it and stays unpainted.
    if (!canvas || row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
    const TOptionalVariant& r = ParamGridArray[static_cast<size_t>(row)];
    const int x = rect.left() + kTextIndent, y = rect.top() + kTextIndent;
    if (col == 0) {
        // The mark is the reverse of the stored flag: image 1 is checked, image 0 unchecked.
        if (BoolImgs) BoolImgs->Draw(*canvas, x, y, r.unused ? 0 : 1);
        return;
    }
    if (DataType == 7) {
        // Image 2 stands for a blank value, 1 for a number above zero and 0 for the rest.
        const int image = IsBlankValue(r.value) ? 2 : VarNumber(r.value) > 0 ? 1 : 0;
        if (BoolImgs) BoolImgs->Draw(*canvas, x, y, image);
        return;
    }
    QRect textRect = rect.adjusted(kTextIndent, kTextIndent, 0, 0);
    QString text;
    // Reference rows skip the extended format because it would be given the key, while the fetched
    // display is what has to be shown.
    if (!IsReferenceType() && !IsBlankValue(r.value) && ExtFormat) {
        std::string extText;
        // Stays -1 unless the format names an image, and then no space is reserved for one.
        int32_t image = -1;
        ExtFormat->FormatValueEx(r.value, extText, image);
        if (image >= 0 && Images) {
            Images->Draw(*canvas, x, y, image);
            // A 16 pixel image moves the start of the text from 2 to 2 + 16 + 2 = 20 pixels into
            // the cell.
            textRect.setLeft(textRect.left() + Images->Width() + kTextIndent);
        }
        text = QString::fromStdString(extText);
    } else {
        text = DisplayTextOf(r);
    }
    canvas->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TMultiParamEditor::EditButtonClick() {
    // The association is tested first, so a field of type 4 that has one opens its possible values
    // and not the calendar.
    if (!Associatoin.empty())
        DoValues();
    else if (DataType == 4)
        DoCalendar();
    else
        DoEdit();
}

// Does no range check; mousePressEvent has already tested the row.
void TMultiParamEditor::ToggleUsed(int row) {
    TOptionalVariant& r = ParamGridArray[static_cast<size_t>(row)];
    r.unused = !r.unused;
    ParamsTable->InvalidateGrid();
}

void TMultiParamEditor::SetAllUsed(bool used) {
    for (TOptionalVariant& r : ParamGridArray) r.unused = !used;
    ParamsTable->InvalidateGrid();
}

void TMultiParamEditor::ToggleBoolean() {
    const int row = ParamsTable->Row();
    if (DataType != 7 || row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
    TOptionalVariant& r = ParamGridArray[static_cast<size_t>(row)];
    // Value and display change together, since type 7 has no separate display to fetch.
    r.value = r.display = ToggledBoolean(r.value);
    ParamsTable->InvalidateGrid();
}

void TMultiParamEditor::DoAdd() {
    LeaveEditing();
    ParamGridArray.push_back({VarNull(), VarNull(), false});
    // The grid must know of the new row before SetRow can select it.
    UpdateRowCount();
    ParamsTable->SetRow(static_cast<int>(ParamGridArray.size()) - 1);
    StartEditing();
}

void TMultiParamEditor::DoDelete() {
    // The last remaining row is emptied and not removed, so deleting never leaves the list without
    // rows.
    if (ParamGridArray.size() <= 1) return DoClear();
    LeaveEditing();
    const int row = ParamsTable->Row();
    if (row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
    ParamGridArray.erase(ParamGridArray.begin() + row);
    // When the bottom row was the one erased, this also moves the selection up to the new last
    // row.
    UpdateRowCount();
    StartEditing();
}

void TMultiParamEditor::DoClear() {
    LeaveEditing();
    const int row = ParamsTable->Row();
    if (row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
    // Only the value and its display are cleared; the row keeps its check mark.
    ParamGridArray[static_cast<size_t>(row)].value = ParamGridArray[static_cast<size_t>(row)].display = VarNull();
    ParamsTable->InvalidateGrid();
}

// Picks a date for the current row, either in the format's own dialog, if it has one, or in the
// general date input. Cancelling leaves the row's value as it was.
void TMultiParamEditor::DoCalendar() {
    const int row = ParamsTable->Row();
    if (row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
    LeaveEditing();
    // This reference is used after the dialog returns, so no row may be added or removed while the
    // dialog is open.
    TOptionalVariant& r = ParamGridArray[static_cast<size_t>(row)];
    const QRect cell = ParamsTable->CellRect(1, row);
    const QRect screenCell(ParamsTable->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    if (const auto dialog = DataFormat ? DataFormat.As<IFormatDialog>() : nullptr) {
        QVariant value = r.value;
        // QRect's right() and bottom() name the last pixel inside, hence the + 1 for exclusive
        // edges: a cell 10 wide at x = 5 has right() 14 and Right 15.
        const TRect at{screenCell.left(), screenCell.top(), screenCell.right() + 1, screenCell.bottom() + 1};
        if (dialog->EditValue(value, at)) r.value = r.display = value;
    } else {
        // A blank row starts at today's date, with floor dropping the time of day.
        double date = IsBlankValue(r.value) ? std::floor(NowDateTime()) : DateTimeOfVariant(r.value);
        // dateInput_, when set, takes the place of the standard date dialog.
        const bool ok =
            dateInput_ ? dateInput_(date, screenCell) : InputDateDialog(date, fDayMonthYear, &screenCell, 0, 0);
        if (ok) {
            const auto dateFormat = DataFormat ? DataFormat.As<IDateFormat>() : nullptr;
            // The picked date is a day number, and only a date format can turn it into the stored
            // value, so its absence is an assertion failure.
            if (!dateFormat) detail::AssertionFailed("IDateFormat", kUnit, 649);
            QVariant value;
            dateFormat->DateToValue(date, value);
            r.value = r.display = value;
        }
    }
    StartEditing();
    ParamsTable->InvalidateGrid();
}

// Lets the user choose from the possible values. The list passed to the selector goes in holding
// the current non-blank values and comes back holding the choice.
void TMultiParamEditor::DoValues() {
    LeaveEditing();
    if (!kernel) detail::AssertionFailed("kernel", kUnit, 715);
    const auto selector = GetKernelComponent<IAvaluableValuesSelector>(kernel.Get(), "avaluable_values");
    if (!selector) return;
    TAvalRes values;
    for (const TOptionalVariant& r : ParamGridArray) {
        if (IsBlankValue(r.value)) continue;
        values.push_back({r.value, r.value, IsReferenceType() ? VarNumber(r.value) : 0});
    }
    bool confirmed = false;
    // The provider is set only by the Init overload for a provider's column; otherwise the table
    // field path and its filter supply the values.
    if (ValueProvider) {
        QVariantList distinct;
        ValueProvider->GetColumnDistinctValues(ColumnID, distinct);
        confirmed = selector->SelectFromValues(distinct, values, true, actualPoint, DataType);
    } else {
        confirmed = selector->SelectValues(Associatoin, AvalFilter, kPossibleValuesMode, actualPoint, values);
    }
    if (!confirmed) return;
    const auto chosenValue = [this](const TAvalResItem& item) {
        // Reference rows store the record's key; an item without one (rec_id 0) falls back to its
        // value.
        return IsReferenceType() && item.rec_id != 0 ? QVariant(item.rec_id) : item.value;
    };
    const int row = ParamsTable->Row();
    // A single choice replaces the current row. Several are merged into the list: with 5 already
    // held, choosing 5 and 7 appends only 7. Rows that were not chosen are not removed.
    if (values.size() == 1 && row >= 0 && row < static_cast<int>(ParamGridArray.size())) {
        ParamGridArray[static_cast<size_t>(row)].value = chosenValue(values.front());
    } else {
        for (const TAvalResItem& item : values) {
            const QVariant v = chosenValue(item);
            const bool held = std::any_of(ParamGridArray.begin(), ParamGridArray.end(),
                                          [&](const TOptionalVariant& r) { return r.value == v; });
            if (!held) ParamGridArray.push_back({v, v, false});
        }
    }
    // The replaced row got only a new value above, so its display is still the old one until this
    // runs.
    ComputeDisplays(AllRowIndexes());
    UpdateRowCount();
}

// Edits the values that are not typed: type 7 is toggled in place, type 10 goes through the node
// selector, and other types are ignored.
void TMultiParamEditor::DoEdit() {
    if (DataType == 7) return ToggleBoolean();
    if (DataType != 10) return;
    // BaseInit allows the selector to be missing, so the failure is reported here, when it is
    // first needed.
    if (!node_selector) detail::AssertionFailed("node_selector", kUnit, 801);
    const int row = ParamsTable->Row();
    if (row < 0 || row >= static_cast<int>(ParamGridArray.size())) return;
    TOptionalVariant& r = ParamGridArray[static_cast<size_t>(row)];
    // A blank row opens the selector with node 0.
    node_selector->Init({}, IsBlankValue(r.value) ? 0 : VarNumber(r.value), false);
    if (!node_selector->Execute()) return;
    r.value = r.display = QVariant(node_selector->NodeID());
    ParamsTable->InvalidateGrid();
}

void TMultiParamEditor::DoPaste() {
    LeaveEditing();
    const QString text = QGuiApplication::clipboard()->text();
    const QVariantList values = UniqueValues(ValueFromClipboardText(text.toStdString(), DataType, DataFormat.Get()));
    // A clipboard with nothing usable leaves the rows and the selection alone.
    if (values.isEmpty()) return;
    const std::vector<size_t> pasted = PasteValues(ParamGridArray, values);
    // Pasted references show their records' texts as the opened list does, read in one go.
    ComputeDisplays(pasted);
    // Pasting can lengthen the list, so the grid's count is updated before the last pasted row is
    // selected.
    UpdateRowCount();
    ParamsTable->SetRow(static_cast<int>(pasted.back()));
    ParamsTable->InvalidateGrid();
}

void TMultiParamEditor::DoOk() {
    LeaveEditing();
    // For type 6 each row must hold a value; otherwise the user is told so and the dialog stays
    // open with the rows intact.
    if (DataType == 6 && !AllRowsHoldValues(ParamGridArray)) {
        AppUi::Alert(kRefRowsRequired);
        return;
    }
    accept();
}

}  // namespace kiv
