/*
 * Shows the build-up of one object in a window with a period, totals boxes and a result grid. The
 * model holds dates, options, columns and cells; the controls only mirror it. Before a step the
 * date texts are copied into the model, and afterwards RefreshControls writes the model's state
 * back. A calculation passes columns, widths and row count to the grid, which then asks
 * dgMainDrawCell for its cells. ShowViewerWindow must fill the parameters, form id and record ids
 * before InitWindow, and InitWindow must read the options before the first Calculate. The window
 * deletes itself when closed.
 */
#include "modules/buildup/viewer/Bp_Viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "modules/buildup/viewer/Bp_SelectForm.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/VclText.h"
#include "rtl/core/params/ValueTexts.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/gui/dropdowns/InpDate.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/Screen.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace buildup {

namespace {

// Index of the calculate action's picture in the kernel's image list.
constexpr int kCalculateImage = 113;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Captions and object names are indexed by the value of TBpTotalsBox, so both arrays must keep the
// order of that enumeration.
constexpr std::array<const char*, kTotalsBoxCount> kTotalsCaptions{"по годам",
                                                                   "по кварталам",
                                                                   "по месяцам",
                                                                   "по декадам",
                                                                   "по суткам",
                                                                   "от последних ремонтов",
                                                                   "от начала эксплуатации "};
constexpr std::array<const char*, kTotalsBoxCount> kTotalsNames{
    "cbYears", "cbQuarters", "cbMonths", "cbDecades", "cbDays", "cbLastRepairs", "cbOperationStart"};

// The QPointer turns null by itself when the window is destroyed, so LastBuildUpViewer does not
// return a dangling pointer after the user closed it.
QPointer<TBpViewerForm>& LastViewer() {
    static QPointer<TBpViewerForm> last;
    return last;
}

void ShowViewerWindow(const TBuildUpViewerCall& call) {
    int32_t formID = call.FormID;
    if (formID == 0) {
        std::string name;
        // Cancelling the choice ends the call before any window is made.
        if (!SelectBuildUpForm(call.Kernel, formID, name, call.NodeID)) return;
    }
    // Without a modal window the viewer is one of the application's forms (as CreateTopLevelForm
    // makes a form of a class that is no tab: a window of the screen's forms, but with the kernel);
    // inside a modal one it is a plain form without owner.
    const bool modal = QApplication::activeModalWidget() != nullptr;
    // Until it is shown the form belongs to the unique_ptr, so an exception during loading or the
    // first calculation frees it. The later release() hands it over to its delete-on-close
    // attribute; keeping the unique_ptr would delete it twice.
    auto form = std::make_unique<TBpViewerForm>(call.Kernel);
    if (!modal) kiv::RegisterScreenForm(form.get());
    TBpViewerModel& model = form->Model();
    model.BpParams->BuildUpNodeID = call.NodeID;
    model.BpParams->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(call.Kernel);
    model.BpParams->LoadParameters();
    model.BpParams->datasource_path = call.Path;
    model.FFormID = formID;
    model.SetTableID(call.TableID);
    model.SetRecID(call.RecID);
    // InitWindow looks up the form by FFormID for the window title and reads the stored options,
    // so it comes after the parameters and before the calculation that uses them.
    form->InitWindow();
    form->Calculate(true, call.Host);
    TBpViewerForm* shown = form.release();
    LastViewer() = shown;
    if (!modal) {
        kiv::AppUi::ShowForm(shown);
        return;
    }
    // Shown modally: the caller goes on once the user closed the viewer (it frees itself).
    shown->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Connected before the window is shown, so its end cannot be missed. The nested loop also
    // processes the deferred deletion that closing requests, which then emits destroyed and ends
    // the loop.
    QObject::connect(shown, &QObject::destroyed, &loop, &QEventLoop::quit);
    shown->show();
    loop.exec();
}

// Holds the function that ShowBuildUpViewer calls. It starts as ShowViewerWindow and can be
// exchanged through SetBuildUpViewerShower.
TBuildUpViewerShower& Shower() {
    static TBuildUpViewerShower shower = ShowViewerWindow;
    return shower;
}

}  // namespace

TBpViewerForm::TBpViewerForm(kiv::IKivoraKernel* kernel, QWidget* owner)
    : QMainWindow(owner),
      InputDate([](double& date) { return kiv::InputDateDialog(date, kiv::fDayMonthYear, nullptr, 0, 0); }),
      kernel_(kernel),
      model_(kernel, kiv::LocalToday()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("BpViewerForm"));
    try {
        BuildLayout();
        // Set after BuildLayout because the handler uses the two date fields. The message comes
        // first and the focus afterwards, so the user lands in the field to correct once the box
        // is closed.
        model_.OnBadDate = [this](TBpDateField field, std::string_view text) {
            kiv::AppUi::AdvMessageBox(windowTitle(), Q(text), 16);
            QLineEdit* edit = field == dfStart ? meStDate : meEndDate;
            edit->setFocus();
        };
        RefreshControls();
    } catch (const std::exception& e) {
        // A window that could not be laid out completely is still shown with what it has.
        kiv::Put(kiv::TLogLevel::ERROR, std::string("[BUILDUP] the viewer's layout: ") + e.what());
    }
}

TBpViewerForm::~TBpViewerForm() = default;

void TBpViewerForm::BuildLayout() {
    setWindowTitle(QStringLiteral("Наработка"));
    resize(816, 348);
    setWindowIcon(BuildUpIcon());

    action_close = new QAction(QStringLiteral("Закрыть"), this);
    action_close->setObjectName(QStringLiteral("action_close"));
    action_bp_calculate = new QAction(QStringLiteral("Расчет наработки"), this);
    action_bp_calculate->setObjectName(QStringLiteral("action_bp_calculate"));
    action_about = new QAction(QStringLiteral("О программе ..."), this);
    action_about->setObjectName(QStringLiteral("action_about"));
    connect(action_close, &QAction::triggered, this, &QWidget::close);
    connect(action_bp_calculate, &QAction::triggered, this, [this] { action_bp_calculateExecute(); });
    connect(action_about, &QAction::triggered, this, [this] {
        if (kernel_) kernel_->ShowAbout();
    });

    MenuItemFile = menuBar()->addMenu(QStringLiteral("Файл"));
    MenuItemFile->addAction(action_bp_calculate);
    MenuItemFile->addSeparator();
    MenuItemFile->addAction(action_close);
    MenuItemView = menuBar()->addMenu(QStringLiteral("Вид"));
    MenuItemToolbars = MenuItemView->addMenu(QStringLiteral("Панели инструментов"));
    MenuItemToolbars->setObjectName(QStringLiteral("MenuItemToolbars"));
    MenuItemWindow = menuBar()->addMenu(QStringLiteral("Окно"));
    MenuItemWindow->setObjectName(QStringLiteral("MenuItemWindow"));
    MenuItemHelp = menuBar()->addMenu(QStringLiteral("Справка"));
    MenuItemHelp->addAction(action_about);

    // The toolbars of the window's ini section stand in its four docks around the client area.
    auto* frame = new QWidget(this);
    // A grid of three by three: the top and bottom docks span all three columns, the left and
    // right ones flank the middle row, and the client area at row 1, column 1 takes all the
    // stretch.
    auto* sides = new QGridLayout(frame);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(0);
    const auto addDock = [this, frame](kiv::TToolDockSide side, const char* name) {
        auto* dock = new kiv::TToolDock(side, frame);
        dock->setObjectName(QString::fromUtf8(name));
        Docks[side] = dock;
        return dock;
    };
    sides->addWidget(addDock(kiv::tdsTop, "TBDock1"), 0, 0, 1, 3);
    sides->addWidget(addDock(kiv::tdsLeft, "TBDock2"), 1, 0);
    sides->addWidget(addDock(kiv::tdsRight, "TBDock3"), 1, 2);
    sides->addWidget(addDock(kiv::tdsBottom, "TBDock4"), 2, 0, 1, 3);
    auto* client = new QWidget(frame);
    sides->addWidget(client, 1, 1);
    sides->setColumnStretch(1, 1);
    sides->setRowStretch(1, 1);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    pTop = new QWidget(client);
    pTop->setObjectName(QStringLiteral("pTop"));
    // 62 pixels in the stored form; Qt's group boxes and check boxes may need more.
    pTop->setMinimumHeight(62);
    // The fixed vertical policy keeps the panel at its own height, so additional window height
    // goes to the result grid, which has the stretch.
    pTop->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* top = new QHBoxLayout(pTop);
    top->setContentsMargins(2, 0, 2, 0);

    gbPeriod = new QGroupBox(QStringLiteral(" Период "), pTop);
    auto* period = new QHBoxLayout(gbPeriod);
    // Builds label, masked field and picker button for one date and returns the field and the
    // button, which std::tie stores in the members.
    const auto dateField = [this, period](const char* label, const char* name, const char* button) {
        period->addWidget(new QLabel(QString::fromUtf8(label), gbPeriod));
        auto* edit = new QLineEdit(gbPeriod);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setInputMask(QStringLiteral("99.99.9999;_"));
        edit->setMaxLength(10);
        // The sample text has one digit more than a date, which leaves some room beside the ten
        // characters.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 8);
        // Leaving the field is noticed in eventFilter, which has the model check the date.
        edit->installEventFilter(this);
        period->addWidget(edit);
        auto* pick = new QToolButton(gbPeriod);
        pick->setObjectName(QString::fromUtf8(button));
        pick->setText(QStringLiteral("..."));
        pick->setToolTip(QStringLiteral("Изменить дату"));
        period->addWidget(pick);
        return std::make_pair(edit, pick);
    };
    std::tie(meStDate, sbStDateEdit) = dateField("с :", "meStDate", "sbStDateEdit");
    std::tie(meEndDate, sbEndDateEdit) = dateField("по :", "meEndDate", "sbEndDateEdit");
    connect(sbStDateEdit, &QToolButton::clicked, this, [this] { sbDateEditClick(dfStart); });
    connect(sbEndDateEdit, &QToolButton::clicked, this, [this] { sbDateEditClick(dfEnd); });
    top->addWidget(gbPeriod);

    gbTotals = new QGroupBox(QStringLiteral(" Итоги "), pTop);
    auto* totals = new QGridLayout(gbTotals);
    totals->setVerticalSpacing(0);
    for (size_t i = 0; i < kTotalsBoxCount; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kTotalsCaptions[i]), gbTotals);
        box->setObjectName(QString::fromUtf8(kTotalsNames[i]));
        const auto which = static_cast<TBpTotalsBox>(i);
        // The clicked signal comes from the user's action and not from setChecked, so
        // RefreshControls can set the boxes without starting another model step.
        connect(box, &QCheckBox::clicked, this, [this, which](bool checked) { TotalsBoxClick(which, checked); });
        // Boxes fill the grid column by column in two rows: box 5 goes to row 1, column 2 and box
        // 6 to row 0, column 3. The cell below box 6, row 1, column 3, is taken by cbDayBeginning.
        totals->addWidget(box, static_cast<int>(i % 2), static_cast<int>(i / 2));
        cbTotals[i] = box;
    }
    // The viewer always calculates with the day starting at midnight: the box says so instead of
    // being read.
    cbDayBeginning = new QCheckBox(QStringLiteral("учитывать сдвиг начала суток"), gbTotals);
    cbDayBeginning->setObjectName(QStringLiteral("cbDayBeginning"));
    cbDayBeginning->setEnabled(false);
    cbDayBeginning->setToolTip(QStringLiteral("При просмотре наработки сутки всегда начинаются в 0:00"));
    totals->addWidget(cbDayBeginning, 1, 3);
    top->addWidget(gbTotals, 1);
    column->addWidget(pTop);

    // The plain grids made here only carry settings: ReplaceGrids puts a TMultiLineTitleGrid in
    // the place of each, and Assign copies the column count, fixed columns and widths.
    auto* dgMain = new kiv::TGrid(client);
    dgMain->SetColCount(2);
    dgMain->SetFixedCols(1);
    dgMain->SetColWidths(0, TBpViewerModel::kFirstColumnWidth);
    column->addWidget(dgMain, 1);
    pDown = new QWidget(client);
    pDown->setObjectName(QStringLiteral("pDown"));
    auto* down = new QHBoxLayout(pDown);
    auto* splitter = new QSplitter(pDown);
    down->addWidget(splitter);
    splitter->addWidget(new kiv::TGrid(splitter));
    splitter->addWidget(new kiv::TGrid(splitter));
    pDown->hide();
    column->addWidget(pDown);
    setCentralWidget(frame);
    ReplaceGrids(client);

    // Measured only now because mgMain does not exist before ReplaceGrids. A font that reports no
    // average width counts as 8 pixels.
    const QFontMetrics metrics(mgMain->font());
    const int average = metrics.averageCharWidth();
    FAveCharWidth = static_cast<int16_t>(average > 0 ? average : 8);
}

void TBpViewerForm::ReplaceGrids(QWidget* mainParent) {
    auto* layout = static_cast<QVBoxLayout*>(mainParent->layout());
    // Restricted to direct children because the two detail grids also lie below this widget,
    // inside the splitter of pDown, and must not be found here.
    auto* oldMain = mainParent->findChild<kiv::TGrid*>(QString(), Qt::FindDirectChildrenOnly);
    auto* splitter = pDown->findChild<QSplitter*>();
    // The new grid takes the old one's place in its parent's layout, and with it the parent.
    const auto replace = [](kiv::TGrid* old) {
        // Made without a parent: QSplitter::replaceWidget does nothing for a widget that is
        // already its child, and the layout or splitter sets the parent itself.
        auto* grid = new TMultiLineTitleGrid;
        grid->Assign(*old);
        return grid;
    };
    mgMain = replace(oldMain);
    mgMain->setObjectName(QStringLiteral("mgMain"));
    mgMain->SetDefaultRowHeight(17);
    // QLayout::replaceWidget returns the old layout item, which the caller owns, and leaves the
    // old widget alive, so both are deleted. QSplitter::replaceWidget below returns the old widget
    // itself, and one delete is enough.
    delete layout->replaceWidget(oldMain, mgMain);
    delete oldMain;
    for (int i = 0; i < 2; ++i) {
        TMultiLineTitleGrid* grid = replace(static_cast<kiv::TGrid*>(splitter->widget(i)));
        delete splitter->replaceWidget(i, grid);
        (i == 0 ? mgRepDetails : mgStopDetails) = grid;
    }
    mgRepDetails->setObjectName(QStringLiteral("mgRepDetails"));
    mgStopDetails->setObjectName(QStringLiteral("mgStopDetails"));
    AGrids = {mgMain, mgRepDetails, mgStopDetails};
}

// Copies what is typed in the fields into the model as plain text, without checking it; DateExit
// has the model check it.
void TBpViewerForm::TakeTexts() {
    model_.SetDateText(dfStart, meStDate->text().toStdString());
    model_.SetDateText(dfEnd, meEndDate->text().toStdString());
}

// Runs a model step between taking the texts and refreshing the controls. A SilentException means
// the step was refused and gives false; other exceptions pass through to the caller. The refresh
// also follows a refusal, so a box that Qt has already ticked goes back to the state the model
// kept.
template <class F>
bool TBpViewerForm::Guarded(F&& step) {
    TakeTexts();
    bool done = true;
    try {
        step();
    } catch (const kiv::SilentException&) {
        // The bad date was reported and its field has the focus.
        done = false;
    }
    RefreshControls();
    return done;
}

void TBpViewerForm::RefreshControls() {
    // Writes the text only when it differs, since setText moves the cursor to the end and clears
    // the undo history. Signals are blocked so that the refresh is not taken for an edit.
    const auto text = [](QLineEdit* edit, const std::string& value) {
        const QSignalBlocker block(edit);
        if (edit->text().toStdString() != value) edit->setText(Q(value));
    };
    text(meStDate, model_.DateText(dfStart));
    text(meEndDate, model_.DateText(dfEnd));
    for (size_t i = 0; i < kTotalsBoxCount; ++i) {
        const QSignalBlocker block(cbTotals[i]);
        cbTotals[i]->setChecked(model_.Checked(static_cast<TBpTotalsBox>(i)));
    }
    meStDate->setEnabled(model_.StartDateEnabled());
    sbStDateEdit->setEnabled(model_.StartDateEnabled());
}

void TBpViewerForm::InitWindow() {
    if (const TBpForm* form = model_.FindForm(model_.FFormID)) setWindowTitle(Q(FormName(*form)));
    if (kernel_) Config = kernel_->CreateConfiguration();
    // Without a kernel, or when it gives no configuration, the window keeps its default size and
    // options, and SaveOptions later does nothing.
    if (Config) {
        Config->Load(kBpViewerConfiguration);
        const std::vector<QAction*> actions{action_close, action_bp_calculate, action_about};
        Config->GetUIMetrics(kBpViewerWindowName, this, &actions, 0, 0);
        FToolbarManager = Config->GetToolbarManager(this);
    }
    if (kernel_) kernel_->GetImageList(FImages, kiv::size16x16);
    // The menus take their pictures from the kernel's common images.
    const QIcon calculate =
        kiv::platform::ImageListIcon(dynamic_cast<const kiv::platform::TImageList*>(FImages), kCalculateImage);
    if (!calculate.isNull()) action_bp_calculate->setIcon(calculate);
    if (FToolbarManager) {
        FToolbarManager->RegisterSubMenu(0, MenuItemWindow);
        FToolbarManager->RegisterSubMenu(1, MenuItemToolbars);
    } else {
        // Without a toolbar manager there is no list of windows or toolbars to offer.
        MenuItemWindow->menuAction()->setVisible(false);
        MenuItemView->menuAction()->setVisible(false);
    }
    if (Config) model_.ReadOptions(Config->GetTopic(kBpCalcOptionTopic));
    // Has to follow ReadOptions: Calculate starts by copying the fields into the model, so fields
    // still showing older dates would overwrite any that the options brought.
    RefreshControls();
}

void TBpViewerForm::SaveOptions() {
    if (!Config) return;
    // Window metrics and options are first put into the configuration; Store comes last so that it
    // includes both.
    Config->SetUIMetrics(this, 0, 0);
    Config->SetTopic(kBpCalcOptionTopic, model_.WriteOptions());
    Config->Store();
}

void TBpViewerForm::Calculate(bool bRefreshNeeded, IBuildupSourceHost* host) {
    TakeTexts();
    {
        // The wait cursor lasts for this block, covering calculation and display, and is also
        // removed when an exception leaves it.
        const kiv::TWaitCursor wait;
        model_.Calculate(bRefreshNeeded, host);
        ShowResults();
    }
    RefreshControls();
}

void TBpViewerForm::ApplyGrid() {
    // The handler is off while columns, widths and counts change, so a paint in between cannot ask
    // for cells of a half-changed grid. It is set again only when the model has something to draw;
    // otherwise it stays off.
    mgMain->OnDrawCell = nullptr;
    mgMain->Columns() = model_.Columns();
    mgMain->SetColCount(model_.ColCount());
    // The model must supply at least ColCount() widths, since each column's width is read by its
    // index.
    for (int32_t c = 0; c < model_.ColCount(); ++c) mgMain->SetColWidths(c, model_.ColWidths()[static_cast<size_t>(c)]);
    mgMain->SetRowCount(model_.RowCount());
    if (model_.Drawing())
        mgMain->OnDrawCell = [this](kiv::TGrid*, int col, int row, QRect rect, kiv::TGridDrawState state) {
            dgMainDrawCell(col, row, rect, state);
        };
}

void TBpViewerForm::ShowResults() {
    // The order matters: measuring needs the new columns in the grid, and the title height depends
    // on the final widths because titles are word-wrapped in them.
    ApplyGrid();
    AutoSizeColumns();
    mgMain->RecalcTitleHeight();
    mgMain->viewport()->update();
}

void TBpViewerForm::AutoSizeColumns() {
    // The model decides the widths and calls back for each text it wants measured, since only the
    // grid knows the font. The text is measured as a plain cell without a group title, so one 50
    // pixels wide counts as 51. The second ApplyGrid passes the resulting widths to the grid.
    model_.AutoSizeColumns([this](int32_t col, std::string_view text, bool singleLine) {
        return mgMain->CalcCellSize(Q(text), std::nullopt, singleLine ? kiv::platform::DT_SINGLELINE : 0u, col, false)
            .width();
    });
    ApplyGrid();
}

void TBpViewerForm::action_bp_calculateExecute() {
    // Starting the action need not take the focus out of a date field, so the field being edited
    // is checked here as if it had been left. With the focus elsewhere the end date is checked. A
    // refused date stops the calculation.
    if (!Guarded([this] { DateExit(meStDate->hasFocus() ? dfStart : dfEnd); })) return;
    Calculate(false, nullptr);
    mgMain->setFocus();
}

void TBpViewerForm::DateExit(TBpDateField field) {
    TakeTexts();
    model_.DateFieldExit(field);
    RefreshControls();
}

void TBpViewerForm::sbDateEditClick(TBpDateField field) {
    TakeTexts();
    double date = 0;
    // A text that is no date, such as a half-filled mask, opens the picker at today's date.
    // Cancelling the picker leaves the model's date as it is.
    if (!kiv::TextToDateTime(model_.DateText(field), date)) date = kiv::LocalToday();
    if (!InputDate(date)) return;
    if (field == dfStart)
        model_.SetStartDate(date);
    else
        model_.SetEndDate(date);
    RefreshControls();
}

void TBpViewerForm::TotalsBoxClick(TBpTotalsBox box, bool checked) {
    Guarded([&] { model_.SetChecked(box, checked); });
}

void TBpViewerForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Puts the focus in the results, so that the window does not open with a date field being
    // edited.
    mgMain->setFocus();
}

void TBpViewerForm::closeEvent(QCloseEvent* event) {
    // A failure to store the options is logged, and the window still closes.
    try {
        SaveOptions();
    } catch (const std::exception& e) {
        kiv::Put(kiv::TLogLevel::ERROR, std::string("[BUILDUP] the viewer's options: ") + e.what());
    }
    QMainWindow::closeEvent(event);
}

bool TBpViewerForm::eventFilter(QObject* watched, QEvent* event) {
    // The check runs when the focus leaves a date field, and the event is then passed on, so the
    // field still does its own focus handling.
    if (event->type() == QEvent::FocusOut && (watched == meStDate || watched == meEndDate))
        Guarded([&] { DateExit(watched == meStDate ? dfStart : dfEnd); });
    return QMainWindow::eventFilter(watched, event);
}

void TBpViewerForm::dgMainDrawCell(int col, int row, QRect rect, uint8_t state) {
    QPainter* canvas = mgMain->Canvas();
    if (!canvas) return;
    const QPalette& palette = mgMain->palette();
    const QColor face = palette.color(QPalette::Button);
    // Fixed cells are settled first: a title or first-column cell keeps the button colour even
    // when the grid reports it as selected.
    const bool fixed = col < TBpViewerModel::kFixedCols || row < TBpViewerModel::kFixedRows;
    QColor brush, pen, font = palette.color(QPalette::WindowText);
    if (fixed) {
        brush = pen = face;
    } else if (state & kiv::gdSelected) {
        brush = palette.color(QPalette::Highlight);
        font = pen = palette.color(QPalette::HighlightedText);
    } else {
        brush = mgMain->Color();
        // The frame normally has the button colour; on a grid whose background is that same colour
        // it would vanish, so mid-grey is used instead.
        pen = mgMain->Color() == face ? QColor(0x80, 0x80, 0x80) : face;
    }
    canvas->save();
    canvas->setPen(pen);
    // A column beyond the item list gets its frame alone. Returning here also keeps GetItem below
    // within the list, as the grid's columns are a copy of the model's made in ApplyGrid.
    if (!mgMain->HasItem(col)) {
        mgMain->DrawCellFrame(col, row, rect);
        canvas->restore();
        return;
    }
    canvas->fillRect(rect, brush);
    if (col < TBpViewerModel::kFixedCols)
        TMultiLineTitleGrid::DrawRaisedInnerEdge(*canvas, rect.adjusted(0, 0, 1, 1), palette);
    canvas->setPen(font);
    const TBpFieldForm& column = model_.Columns().GetItem(col);
    if (row >= TBpViewerModel::kFixedRows) {
        const unsigned align = IsRightAlignedType(column.FType) ? kiv::platform::DT_RIGHT : kiv::platform::DT_LEFT;
        // The text keeps one pixel free at the left, top and right: a cell of 100 by 17 leaves 98
        // by 16 for it.
        TMultiLineTitleGrid::DrawGridText(*canvas, rect.adjusted(1, 1, -1, 0), Q(model_.CellText(col, row)), align);
        canvas->restore();
        return;
    }
    // Reached only for title rows, as data rows have returned above. The group title may be empty,
    // in which case the column's own title takes the whole cell.
    mgMain->DrawTitleCell(*canvas, col, rect, brush, Q(column.FName), Q(GroupTitleOf(column)));
    canvas->restore();
}

void ShowBuildUpViewer(kiv::IKivoraKernel* kernel, int32_t formID, IBuildupSourceHost* host, double nodeID,
                       double tableID, double recID, const TDataSourcePath& path) {
    Shower()(TBuildUpViewerCall{kernel, formID, host, nodeID, tableID, recID, path});
}

// An empty function restores the standard window, so Shower() always holds something that can be
// called.
void SetBuildUpViewerShower(TBuildUpViewerShower shower) { Shower() = shower ? std::move(shower) : ShowViewerWindow; }

TBpViewerForm* LastBuildUpViewer() { return LastViewer().data(); }

}  // namespace buildup
