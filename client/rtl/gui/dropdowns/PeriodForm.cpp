/*
 * Builds and runs a dialog in which a date range is picked either as a calendar unit on the first
 * tab or as two separately set ends on the second. On the first tab a choice goes through
 * SelectKind to Compute, whose handler for that kind works out a range, and SetPeriod writes it to
 * the begin and end pickers of both tabs. GetBeginDate and GetEndDate read the tab that is open,
 * so the label and the result follow it. Two flags keep changes made by code from looping back:
 * FLoading mutes the recomputing, FNoCheck mutes the test of begin against end. ShowPeriodForm
 * seeds the dates, lets AnalyseDates set the matching controls, then runs the dialog modally.
 */
#include "rtl/gui/dropdowns/PeriodForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// These numbers are written into the stored position by StoreConfig and matched in LoadConfig, so
// changing one makes positions stored earlier unreadable.
constexpr TBinTag kTagLeft = 1, kTagTop = 2;

// The current date with the time of day cut off, so it can be compared with and put into pickers
// as a whole day.
double Today() { return DateOf(DateInputNow()); }

QPushButton* MakeStepButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog push buttons are auto-default. Without this a step button holding the focus
    // would take Enter for itself instead of leaving it to OKButton.
    b->setAutoDefault(false);
    return b;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// A panel that the picker fills, between its previous and next buttons.
QWidget* Panel(QWidget* parent, const char* name) {
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setMinimumWidth(130);
    return p;
}

}  // namespace

// Sets FLoading for a scope, restoring what it was.
struct TPeriodForm::TLoading {
    // The earlier value is kept and put back rather than the flag simply cleared, so that an inner
    // scope that ends would not unmute the pickers for an outer one.
    explicit TLoading(TPeriodForm& f) : form(f), was(f.FLoading) { f.FLoading = true; }
    ~TLoading() { form.FLoading = was; }
    TPeriodForm& form;
    bool was;
};

// The whole body runs under TLoading, so filling the pickers with start values neither picks a
// kind nor computes a period.
TPeriodForm::TPeriodForm(QWidget* AOwner, ComPtr<IDialogConfiguration> Config)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      config_(std::move(Config)) {
    setObjectName(QStringLiteral("PeriodForm"));
    setWindowTitle(QStringLiteral("Выбор периода"));
    TLoading loading(*this);
    auto* layout = new QVBoxLayout(this);
    PeriodLabel = new QLabel(QStringLiteral("Период не определён"), this);
    PeriodLabel->setObjectName(QStringLiteral("PeriodLabel"));
    QFont bold = PeriodLabel->font();
    bold.setBold(true);
    PeriodLabel->setFont(bold);
    layout->addWidget(PeriodLabel);
    DefaultCheckBox = Check(this, "DefaultCheckBox", QStringLiteral("Использовать эту настройку периода при открытии"));
    // The box is created, but disabled and hidden; nothing else in this file shows or reads it.
    DefaultCheckBox->setEnabled(false);
    DefaultCheckBox->hide();
    layout->addWidget(DefaultCheckBox);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(MakePeriodTab(), QStringLiteral("Период"));
    Pages->addTab(MakeIntervalTab(), QStringLiteral("Интервал"));
    layout->addWidget(Pages, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    OKButton = new QPushButton(QStringLiteral("Выбрать"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    bottom->addWidget(OKButton);
    bottom->addWidget(CancelButton);
    layout->addLayout(bottom);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The label shows the dates of the open page, so it has to be rebuilt on a page change.
    // Connected after both tabs exist, so adding the first tab does not run it while the second is
    // still missing.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { SetPeriodLabel(); });

    // The form's start (FormCreate).
    FNotDefined = true;
    Pages->setCurrentIndex(0);
    // Read once, so that all the pickers start from the same moment even if midnight passes
    // meanwhile.
    const double now = DateInputNow();
    for (TKIVDatePicker* p : {DayDatePicker, BeginDatePicker2, EndDatePicker2, BeginDatePicker, EndDatePicker})
        p->SetDate(now);
    // The interval pickers can be edited only while their own date radio is chosen;
    // IntervalRadioClick and SetSideDate switch them on.
    BeginDatePicker->setEnabled(false);
    EndDatePicker->setEnabled(false);
    YearDatePicker->SetYear(DecodeYmd(now).Year);
    QuarterDatePicker->SetDateTime(AlignDateToMode(DateOf(now), fQuarterYear, true));
    MonthDatePicker->SetDateTime(AlignDateToMode(DateOf(now), fMonthYear, true));
    // With FLoading set this only puts the controls into the free interval state: for Any, Compute
    // leaves the dates alone.
    SelectKind(TPeriodKind::Any, true);
    FBeginIsParam = FEndIsParam = false;
    // The remembered pair is what RestorePickers goes back to after a refused change, so it must
    // hold valid dates before the user can touch a picker.
    lastBegin_ = GetBeginDate();
    lastEnd_ = GetEndDate();
    const QSize design(460, 382);
    // The design size is a lower bound: larger fonts or longer captions may make minimumSizeHint
    // bigger, and then that wins in the dimension concerned.
    resize(design.expandedTo(minimumSizeHint()));
    // Centres the dialog first; LoadConfig below starts from this position and replaces only the
    // coordinates it finds stored.
    if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    LoadConfig();
    SetPeriodLabel();
}

TPeriodForm::~TPeriodForm() = default;

// Creates the first tab's controls, lays them out and only then connects them, so nothing done
// while building reaches a handler.
QWidget* TPeriodForm::MakePeriodTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("PeriodTabItem"));
    auto* g = new QGridLayout(tab);
    YearRadioButton = Radio(tab, "YearRadioButton", QStringLiteral("Год"));
    QuarterRadioButton = Radio(tab, "QuarterRadioButton", QStringLiteral("Квартал"));
    MonthRadioButton = Radio(tab, "MonthRadioButton", QStringLiteral("Месяц"));
    DayRadioButton = Radio(tab, "DayRadioButton", QStringLiteral("День"));
    AnyRadioButton = Radio(tab, "AnyRadioButton", QStringLiteral("Произвольный интервал"));
    // The group makes the five kinds exclusive. The decade radios have the same parent but stay
    // out of the group, so ticking one does not by itself untick the kind.
    auto* kinds = new QButtonGroup(tab);
    for (QRadioButton* r : {YearRadioButton, QuarterRadioButton, MonthRadioButton, DayRadioButton, AnyRadioButton})
        kinds->addButton(r);
    FromYearBeginCheckBox = Check(tab, "FromYearBeginCheckBox", QStringLiteral("С начала года"));
    FromQuartBeginCheckBox = Check(tab, "FromQuartBeginCheckBox", QStringLiteral("С начала квартала"));
    FromMonthBeginCheckBox = Check(tab, "FromMonthBeginCheckBox", QStringLiteral("С начала месяца"));
    for (QCheckBox* c : {FromYearBeginCheckBox, FromQuartBeginCheckBox, FromMonthBeginCheckBox}) c->setEnabled(false);

    QWidget* yearPanel = Panel(tab, "YearPanel");
    auto* yl = new QHBoxLayout(yearPanel);
    yl->setContentsMargins(0, 0, 0, 0);
    YearDatePicker = new TYearSpinEdit(yearPanel);
    yl->addWidget(YearDatePicker);
    QWidget* quarterPanel = Panel(tab, "QuarterPanel");
    QuarterDatePicker = new TKIVExDatePicker(quarterPanel);
    QuarterDatePicker->SetShowMode(fQuarterYear);
    QWidget* monthPanel = Panel(tab, "MonthPanel");
    MonthDatePicker = new TKIVExDatePicker(monthPanel);
    MonthDatePicker->SetShowMode(fMonthYear);
    // These two panels get no layout here that could give them a height, so they borrow the year
    // editor's to keep the rows even.
    for (QWidget* p : {quarterPanel, monthPanel}) p->setMinimumHeight(YearDatePicker->sizeHint().height());
    btnPrevYear = MakeStepButton(tab, "btnPrevYear", "<<");
    btnNextYear = MakeStepButton(tab, "btnNextYear", ">>");
    btnPrevQuarter = MakeStepButton(tab, "btnPrevQuarter", "<<");
    btnNextQuarter = MakeStepButton(tab, "btnNextQuarter", ">>");
    btnPrevMonth = MakeStepButton(tab, "btnPrevMonth", "<<");
    btnNextMonth = MakeStepButton(tab, "btnNextMonth", ">>");
    DayDatePicker = new TKIVDatePicker(tab);
    DayDatePicker->setObjectName(QStringLiteral("DayDatePicker"));
    BeginDatePicker2 = new TKIVDatePicker(tab);
    BeginDatePicker2->setObjectName(QStringLiteral("BeginDatePicker2"));
    EndDatePicker2 = new TKIVDatePicker(tab);
    EndDatePicker2->setObjectName(QStringLiteral("EndDatePicker2"));

    int row = 0;
    // Adds one grid row: radio, previous button, picker, next button, check box in columns 0 to 4.
    // A null pointer leaves its cell empty, and row is captured by reference so each call moves on
    // to the next row.
    const auto addKind = [&](QRadioButton* radio, QPushButton* prev, QWidget* picker, QPushButton* next,
                             QWidget* check) {
        g->addWidget(radio, row, 0);
        if (prev) g->addWidget(prev, row, 1);
        g->addWidget(picker, row, 2);
        if (next) g->addWidget(next, row, 3);
        if (check) g->addWidget(check, row, 4);
        ++row;
    };
    addKind(YearRadioButton, btnPrevYear, yearPanel, btnNextYear, nullptr);
    addKind(QuarterRadioButton, btnPrevQuarter, quarterPanel, btnNextQuarter, FromYearBeginCheckBox);
    addKind(MonthRadioButton, btnPrevMonth, monthPanel, btnNextMonth, FromQuartBeginCheckBox);
    auto* decades = new QHBoxLayout;
    auto* decadeLabel = new QLabel(QStringLiteral("Декада:"), tab);
    decadeLabel->setObjectName(QStringLiteral("DecadeLabel"));
    decades->addWidget(decadeLabel);
    const char* names[3] = {"TenDay1Radio", "TenDay2Radio", "TenDay3Radio"};
    const QString captions[3] = {QStringLiteral("1-я"), QStringLiteral("2-я"), QStringLiteral("3-я")};
    for (int i = 0; i < 3; ++i) {
        // Each decade radio is on or off by itself: the month's whole is no decade at all.
        TenDayRadios[size_t(i)] = Radio(tab, names[i], captions[i]);
        // Qt refuses to uncheck the checked button of an exclusive set. With exclusivity off, a
        // second click turns a decade off again, and SetDecade(0) can clear all three.
        TenDayRadios[size_t(i)]->setAutoExclusive(false);
        decades->addWidget(TenDayRadios[size_t(i)]);
        // The argument is the state after the click. Clicking the second radio gives i = 1 and
        // SetDecade(2), which unchecks the other two; clicking it again gives SetDecade(0), the
        // whole month. Either way the month becomes the kind and the period is recomputed.
        connect(TenDayRadios[size_t(i)], &QRadioButton::clicked, this, [this, i](bool on) {
            SetDecade(on ? i + 1 : 0);
            SelectKind(TPeriodKind::Month, false);
        });
    }
    decades->addStretch();
    g->addLayout(decades, row++, 2, 1, 3);
    addKind(DayRadioButton, nullptr, DayDatePicker, nullptr, FromMonthBeginCheckBox);
    g->addWidget(AnyRadioButton, row++, 0, 1, 3);
    auto* interval = new QHBoxLayout;
    auto* from = new QLabel(QStringLiteral("с"), tab);
    from->setObjectName(QStringLiteral("FromLabel"));
    auto* to = new QLabel(QStringLiteral("по"), tab);
    to->setObjectName(QStringLiteral("ToLabel"));
    interval->addWidget(from);
    interval->addWidget(BeginDatePicker2, 1);
    interval->addWidget(to);
    interval->addWidget(EndDatePicker2, 1);
    g->addLayout(interval, row++, 0, 1, 5);
    g->setRowStretch(row, 1);
    g->setColumnStretch(2, 1);

    // These use clicked, not toggled: clicked comes from the user only, so the setChecked calls in
    // SelectKind, AnalyseDates and the box handlers do not start the handlers again.
    connect(YearRadioButton, &QRadioButton::clicked, this, [this] { SelectKind(TPeriodKind::Year, true); });
    connect(QuarterRadioButton, &QRadioButton::clicked, this, [this] { SelectKind(TPeriodKind::Quarter, true); });
    connect(MonthRadioButton, &QRadioButton::clicked, this, [this] { SelectKind(TPeriodKind::Month, true); });
    connect(DayRadioButton, &QRadioButton::clicked, this, [this] { SelectKind(TPeriodKind::Day, true); });
    connect(AnyRadioButton, &QRadioButton::clicked, this, [this] { SelectKind(TPeriodKind::Any, true); });
    connect(FromYearBeginCheckBox, &QCheckBox::clicked, this, &TPeriodForm::FromYearBeginCheckBoxClick);
    connect(FromQuartBeginCheckBox, &QCheckBox::clicked, this, &TPeriodForm::FromQuartBeginCheckBoxClick);
    connect(FromMonthBeginCheckBox, &QCheckBox::clicked, this, &TPeriodForm::FromMonthBeginCheckBoxClick);
    // The spin box yields a bare year, so it is turned into 1 January of that year to give
    // PickerChanged a date like the other pickers do.
    connect(YearDatePicker, &TYearSpinEdit::YearChanged, this,
            [this](int year) { PickerChanged(TPeriodKind::Year, EncodeYmd(year, 1, 1)); });
    connect(QuarterDatePicker, &TKIVExDatePicker::DateTimeChanged, this,
            [this] { PickerChanged(TPeriodKind::Quarter, QuarterDatePicker->DateTime()); });
    connect(MonthDatePicker, &TKIVExDatePicker::DateTimeChanged, this,
            [this] { PickerChanged(TPeriodKind::Month, MonthDatePicker->DateTime()); });
    connect(DayDatePicker, &TKIVDatePicker::DateTimeChanged, this,
            [this] { PickerChanged(TPeriodKind::Day, DayDatePicker->Date()); });
    // The flag tells which end was changed, as the two ends are treated differently when begin
    // falls after end.
    connect(BeginDatePicker2, &TKIVDatePicker::DateTimeChanged, this, [this] { DatePicker2Change(false); });
    connect(EndDatePicker2, &TKIVDatePicker::DateTimeChanged, this, [this] { DatePicker2Change(true); });
    connect(btnPrevYear, &QPushButton::clicked, this, [this] { StepButton(TPeriodKind::Year, -1); });
    connect(btnNextYear, &QPushButton::clicked, this, [this] { StepButton(TPeriodKind::Year, 1); });
    // A quarter is stepped as three months; the sign gives the direction.
    connect(btnPrevQuarter, &QPushButton::clicked, this, [this] { StepButton(TPeriodKind::Quarter, -3); });
    connect(btnNextQuarter, &QPushButton::clicked, this, [this] { StepButton(TPeriodKind::Quarter, 3); });
    connect(btnPrevMonth, &QPushButton::clicked, this, [this] { StepButton(TPeriodKind::Month, -1); });
    connect(btnNextMonth, &QPushButton::clicked, this, [this] { StepButton(TPeriodKind::Month, 1); });
    // A press on the month radio clears the decades.
    MonthRadioButton->installEventFilter(this);
    return tab;
}

// Builds one end of the interval tab; called once for each end. The radio's tag serves as its
// index in the array, its id in the group and its row in the two name tables, so these must keep
// the same order.
QGroupBox* TPeriodForm::MakeIntervalGroup(bool Begin) {
    auto* box = new QGroupBox(Begin ? QStringLiteral("Начало интервала") : QStringLiteral("Конец интервала"));
    box->setObjectName(Begin ? QStringLiteral("BeginGroupBox") : QStringLiteral("EndGroupBox"));
    auto* g = new QGridLayout(box);
    std::array<QRadioButton*, 8>& radios = Begin ? BeginRadios : EndRadios;
    // The empty captions belong to rows where a neighbouring control, the day edit or the date
    // picker, says what the radio means. Slot 0 matches no tag.
    const QString captions[8] = {
        {},
        QStringLiteral("Все"),
        {},
        Begin ? QStringLiteral("Начало года") : QStringLiteral("Конец года"),
        Begin ? QStringLiteral("Начало квартала") : QStringLiteral("Конец квартала"),
        Begin ? QStringLiteral("Начало месяца") : QStringLiteral("Конец месяца"),
        Begin ? QStringLiteral("Начало недели") : QStringLiteral("Конец недели"),
        {},
    };
    const char* names[8] = {nullptr,
                            Begin ? "AllBeginIntervalRB" : "AllEndIntervalRB",
                            Begin ? "DayBeginRB" : "DayEndRB",
                            Begin ? "YearBeginRB" : "YearEndRB",
                            Begin ? "QuarterBeginRB" : "QuarterEndRB",
                            Begin ? "MonthBeginRB" : "MonthEndRB",
                            Begin ? "WeekBeginRB" : "WeekEndRB",
                            Begin ? "BeginDateRB" : "EndDateRB"};
    auto* group = new QButtonGroup(box);
    for (int tag = kTagAll; tag <= kTagDate; ++tag) {
        radios[size_t(tag)] = Radio(box, names[tag], captions[tag]);
        group->addButton(radios[size_t(tag)], tag);
        connect(radios[size_t(tag)], &QRadioButton::clicked, this,
                [this, Begin, tag] { IntervalRadioClick(Begin, tag); });
    }
    // Checked but hidden at first; SetSideIsParam decides later whether this choice is shown.
    radios[kTagAll]->setChecked(true);
    radios[kTagAll]->hide();
    // A reference to the member pointer, so the assignment below fills BeginDayEdit or EndDayEdit
    // itself. The picker further down works the same way.
    QLineEdit*& dayEdit = Begin ? BeginDayEdit : EndDayEdit;
    dayEdit = new QLineEdit(QStringLiteral("0"), box);
    dayEdit->setObjectName(Begin ? QStringLiteral("BeginDayEdit") : QStringLiteral("EndDayEdit"));
    dayEdit->setMaximumWidth(60);
    dayEdit->setEnabled(false);
    dayEdit->installEventFilter(this);
    // Typing a number acts like clicking the days radio again, so the date follows each keystroke.
    // textEdited is not sent for text set by code.
    connect(dayEdit, &QLineEdit::textEdited, this, [this, Begin] { IntervalRadioClick(Begin, kTagDays); });
    auto* days = new QLabel(Begin ? QStringLiteral("дн. до тек. даты") : QStringLiteral("дн. после тек. даты"), box);
    days->setObjectName(Begin ? QStringLiteral("BeginDaysLabel") : QStringLiteral("EndDaysLabel"));
    TKIVDatePicker*& picker = Begin ? BeginDatePicker : EndDatePicker;
    picker = new TKIVDatePicker(box);
    picker->setObjectName(Begin ? QStringLiteral("BeginDatePicker") : QStringLiteral("EndDatePicker"));
    connect(picker, &TKIVDatePicker::DateTimeChanged, this, &TPeriodForm::DatePickerChange);
    int row = 0;
    g->addWidget(radios[kTagAll], row++, 0, 1, 3);
    g->addWidget(radios[kTagDays], row, 0);
    g->addWidget(dayEdit, row, 1);
    g->addWidget(days, row++, 2);
    for (int tag = kTagYear; tag <= kTagWeek; ++tag) g->addWidget(radios[size_t(tag)], row++, 0, 1, 3);
    g->addWidget(radios[kTagDate], row, 0);
    g->addWidget(picker, row, 1, 1, 2);
    g->setColumnStretch(2, 1);
    return box;
}

QWidget* TPeriodForm::MakeIntervalTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("IntervalTabItem"));
    auto* l = new QVBoxLayout(tab);
    l->addWidget(MakeIntervalGroup(true));
    l->addWidget(MakeIntervalGroup(false));
    l->addStretch();
    return tab;
}

// Sees events of the month radio and both day edits before they do. Returning true swallows the
// event; everything else goes on to QDialog.
bool TPeriodForm::eventFilter(QObject* watched, QEvent* event) {
    // The press comes before the click, so when the click handler computes the month, Decade()
    // already gives 0. SelectKind cannot do this itself, since it leaves the decades alone for
    // Month.
    if (watched == MonthRadioButton && event->type() == QEvent::MouseButtonPress) SetDecade(0);
    if ((watched == BeginDayEdit || watched == EndDayEdit) && event->type() == QEvent::KeyPress) {
        // The day edits take digits and Backspace only (editing and moving keys go on).
        auto* ke = static_cast<QKeyEvent*>(event);
        const QString t = ke->text();
        if (t.size() == 1 && (t[0].isPrint() || t[0].unicode() == 8) && !DayEditAccepts(t[0])) return true;
        // Delete usually carries the control character 127 as its text, which is neither printable
        // nor 8 and so gets past the test above; it has to be caught by its key code.
        if (ke->key() == Qt::Key_Delete) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- Kinds

TPeriodKind TPeriodForm::SelectedKind() const {
    if (YearRadioButton->isChecked()) return TPeriodKind::Year;
    if (QuarterRadioButton->isChecked()) return TPeriodKind::Quarter;
    if (MonthRadioButton->isChecked()) return TPeriodKind::Month;
    if (DayRadioButton->isChecked()) return TPeriodKind::Day;
    return TPeriodKind::Any;
}

// Gives 1 to 3 for the checked decade, or 0 for none, which stands for the whole month.
int TPeriodForm::Decade() const {
    for (int i = 0; i < 3; ++i)
        if (TenDayRadios[size_t(i)]->isChecked()) return i + 1;
    return 0;
}

// Takes the same numbers as Decade() returns: 2 checks only the middle radio, 0 matches no i + 1
// and clears all of them.
void TPeriodForm::SetDecade(int Decade) {
    for (int i = 0; i < 3; ++i) TenDayRadios[size_t(i)]->setChecked(i + 1 == Decade);
}

// Greys the text of the pickers that do not belong to the chosen kind but leaves them enabled, so
// that changing a greyed one still works and makes its kind the chosen one through PickerChanged.
void TPeriodForm::UpdateEdits() {
    const TPeriodKind kind = SelectedKind();
    const auto colour = [](QWidget* w, bool on) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text,
                   QApplication::palette().color(on ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        w->setPalette(p);
    };
    colour(YearDatePicker, kind == TPeriodKind::Year);
    colour(QuarterDatePicker, kind == TPeriodKind::Quarter);
    colour(MonthDatePicker, kind == TPeriodKind::Month);
    colour(DayDatePicker, kind == TPeriodKind::Day);
    colour(BeginDatePicker2, kind == TPeriodKind::Any);
    colour(EndDatePicker2, kind == TPeriodKind::Any);
}

// The one place where a kind is chosen, by radio, picker, decade or AnalyseDates. It sets the
// controls first and computes last, because the handlers behind Compute read the radios, boxes and
// decades.
void TPeriodForm::SelectKind(TPeriodKind Kind, bool ClearDecades) {
    QRadioButton* radio = Kind == TPeriodKind::Year      ? YearRadioButton
                          : Kind == TPeriodKind::Quarter ? QuarterRadioButton
                          : Kind == TPeriodKind::Month   ? MonthRadioButton
                          : Kind == TPeriodKind::Day     ? DayRadioButton
                                                         : AnyRadioButton;
    radio->setChecked(true);
    // A decade has meaning only within a month, so any other kind drops it. For Month the flag has
    // no effect.
    if (ClearDecades && Kind != TPeriodKind::Month) SetDecade(0);
    UpdateEdits();
    // A kind switches on the boxes it uses and takes none away; only Any switches them off. That
    // is why AnalyseDates passes through Any before it selects the kind it found.
    switch (Kind) {
        case TPeriodKind::Quarter: FromYearBeginCheckBox->setEnabled(true); break;
        case TPeriodKind::Month:
            FromYearBeginCheckBox->setEnabled(true);
            FromQuartBeginCheckBox->setEnabled(true);
            break;
        case TPeriodKind::Day: FromMonthBeginCheckBox->setEnabled(true); break;
        case TPeriodKind::Any:
            for (QCheckBox* c : {FromYearBeginCheckBox, FromQuartBeginCheckBox, FromMonthBeginCheckBox})
                c->setEnabled(false);
            break;
        case TPeriodKind::Year: break;
    }
    if (Kind != TPeriodKind::Any) {
        // A calendar period has fixed ends, so the interval tab moves to its date radios.
        // setChecked sends no clicked signal, so IntervalRadioClick does not run and the dates
        // stay as they are.
        BeginRadios[kTagDate]->setChecked(true);
        EndRadios[kTagDate]->setChecked(true);
    }
    Compute(Kind);
    SetPeriodLabel();
}

// Reuses the check box handlers as the computation: each reads its boxes afresh, so it gives the
// right period whether a box, a radio or a picker led here. Any has nothing to compute, as its
// dates are typed in.
void TPeriodForm::Compute(TPeriodKind Kind) {
    switch (Kind) {
        case TPeriodKind::Year: DoYearDatePickerChange(); break;
        case TPeriodKind::Quarter: FromYearBeginCheckBoxClick(); break;
        case TPeriodKind::Month: FromQuartBeginCheckBoxClick(); break;
        case TPeriodKind::Day: FromMonthBeginCheckBoxClick(); break;
        case TPeriodKind::Any: break;
    }
}

// Writes a computed period to both tabs, so that switching tabs shows the same dates.
void TPeriodForm::SetPeriod(const TPeriod& Period) {
    FNotDefined = false;
    const bool was = FNoCheck;
    // The ends are set one after the other. Going from January to March over to July to September,
    // begin is already 1 July while end is still 31 March, and the check would take that for a
    // mistake. A change seen by DatePicker2Change would also switch the kind to Any.
    FNoCheck = true;
    BeginDatePicker2->SetDate(Period.first);
    EndDatePicker2->SetDate(Period.second);
    BeginDatePicker->SetDate(Period.first);
    EndDatePicker->SetDate(Period.second);
    FNoCheck = was;
    // The change handlers were muted and did not record the new pair, so it is recorded here.
    lastBegin_ = Period.first;
    lastEnd_ = Period.second;
    SetPeriodLabel();
}

void TPeriodForm::DoYearDatePickerChange() {
    if (FLoading) return;
    SetPeriod(YearPeriod(YearDatePicker->Year()));
}

// Serves the quarter and the month kind alike, since the box applies to both; the month radio
// decides which picker supplies the date.
void TPeriodForm::FromYearBeginCheckBoxClick() {
    if (FLoading) return;
    const bool month = MonthRadioButton->isChecked();
    TPeriodChecks checks{FromYearBeginCheckBox->isChecked(), FromQuartBeginCheckBox->isChecked(), false, Decade()};
    const double value = month ? MonthDatePicker->DateTime() : QuarterDatePicker->DateTime();
    const TPeriod period = QuarterPeriod(value, month, QuarterRadioButton->isChecked(), checks);
    // QuarterPeriod gets the box states in checks and may alter them, so the other box is brought
    // into line. setChecked does not send clicked, so the two box handlers cannot call each other
    // in turn.
    FromQuartBeginCheckBox->setChecked(checks.FromQuartBegin);
    SetPeriod(period);
}

// The counterpart for the month: it takes the decade into account through checks and writes back
// the year box instead of the quarter box.
void TPeriodForm::FromQuartBeginCheckBoxClick() {
    if (FLoading) return;
    TPeriodChecks checks{FromYearBeginCheckBox->isChecked(), FromQuartBeginCheckBox->isChecked(), false, Decade()};
    const TPeriod period = MonthPeriod(MonthDatePicker->DateTime(), MonthRadioButton->isChecked(), checks);
    FromYearBeginCheckBox->setChecked(checks.FromYearBegin);
    SetPeriod(period);
}

void TPeriodForm::FromMonthBeginCheckBoxClick() {
    if (FLoading) return;
    SetPeriod(DayPeriod(DayDatePicker->Date(), {false, false, FromMonthBeginCheckBox->isChecked(), 0}));
}

// --- Picker changes

void TPeriodForm::PickerChanged(TPeriodKind Kind, double Value) {
    if (FLoading) return;
    SelectKind(Kind, true);
    // The rule tells how much of the new value the other pickers can take over: a year picker
    // knows only the year, a day picker the whole date.
    const TAlignRule rule = Kind == TPeriodKind::Year      ? TAlignRule::Year
                            : Kind == TPeriodKind::Quarter ? TAlignRule::Quarter
                            : Kind == TPeriodKind::Month   ? TAlignRule::Month
                                                           : TAlignRule::Whole;
    ReplaceDateTime(rule, Value);
}

// Each picker is aligned with its own present value as the third argument, so the parts that the
// rule does not cover can be kept.
void TPeriodForm::ReplaceDateTime(TAlignRule Rule, double Value) {
    // Without the guard each picker set below would come back through PickerChanged and make its
    // own kind the chosen one.
    TLoading loading(*this);
    YearDatePicker->SetYear(DecodeYmd(AlignByRule(Rule, Value, EncodeYmd(YearDatePicker->Year(), 1, 1))).Year);
    QuarterDatePicker->SetDateTime(AlignByRule(Rule, Value, QuarterDatePicker->DateTime()));
    MonthDatePicker->SetDateTime(AlignByRule(Rule, Value, MonthDatePicker->DateTime()));
    DayDatePicker->SetDate(AlignByRule(Rule, Value, DayDatePicker->Date()));
}

// Puts the last accepted pair back, muted, as otherwise the first picker restored would be checked
// against the refused value in the other.
void TPeriodForm::RestorePickers(TKIVDatePicker* Begin, TKIVDatePicker* End) {
    const bool was = FNoCheck;
    FNoCheck = true;
    SetPicker(Begin, lastBegin_);
    SetPicker(End, lastEnd_);
    FNoCheck = was;
}

// Treats the ends differently. With 10 to 20 May shown, moving begin to 25 May quietly pulls end
// to 25 May, while moving end to 5 May gives a warning and brings back 10 to 20 May.
void TPeriodForm::DatePicker2Change(bool End) {
    if (FNoCheck) return;
    const double begin = BeginDatePicker2->Date(), end = EndDatePicker2->Date();
    // An end of 0 or an empty text means no end date, so there is nothing for begin to be later
    // than.
    if (end < begin && end != 0 && !EndDatePicker2->text().trimmed().isEmpty()) {
        if (End) {
            AppUi::AlertWarning(kBeginAfterEnd, {});
            RestorePickers(BeginDatePicker2, EndDatePicker2);
            return;
        }
        const bool was = FNoCheck;
        FNoCheck = true;
        EndDatePicker2->SetDate(begin);
        FNoCheck = was;
    }
    // Read again from the pickers, since end may just have been moved. While loading, the pair is
    // still recorded, but the kind and the other pickers stay untouched.
    lastBegin_ = BeginDatePicker2->Date();
    lastEnd_ = EndDatePicker2->Date();
    if (!FLoading) {
        FNotDefined = false;
        SelectKind(TPeriodKind::Any, true);
        ReplaceDateTime(TAlignRule::Whole, End ? EndDatePicker2->Date() : BeginDatePicker2->Date());
    }
    SetPeriodLabel();
}

// For a year only the sign of Delta counts, and going back is left to PrevYear. For quarter and
// month Delta is a number of months.
void TPeriodForm::StepButton(TPeriodKind Kind, int Delta) {
    if (FLoading) return;
    switch (Kind) {
        case TPeriodKind::Year:
            YearDatePicker->SetYear(Delta < 0 ? PrevYear(YearDatePicker->Year()) : YearDatePicker->Year() + 1);
            DoYearDatePickerChange();
            break;
        case TPeriodKind::Quarter:
            QuarterDatePicker->SetDateTime(StepPeriodMonths(QuarterDatePicker->DateTime(), Delta));
            break;
        default: MonthDatePicker->SetDateTime(StepPeriodMonths(MonthDatePicker->DateTime(), Delta)); break;
    }
    SetPeriodLabel();
}

// --- The interval tab

int TPeriodForm::IntervalTag(bool Begin) const {
    const std::array<QRadioButton*, 8>& radios = Begin ? BeginRadios : EndRadios;
    for (int tag = kTagAll; tag <= kTagDate; ++tag)
        if (radios[size_t(tag)]->isChecked()) return tag;
    return kTagAll;
}

// Zero stands for no date throughout this form, so it empties the picker instead of being shown as
// a day.
void TPeriodForm::SetPicker(TKIVDatePicker* Picker, double Value) {
    if (Value == 0)
        Picker->Clear();
    else
        Picker->SetDate(Value);
}

// Turns the chosen radio into an actual date in this end's picker. It also runs on each edit of
// the day count.
void TPeriodForm::IntervalRadioClick(bool Begin, int Tag) {
    FNotDefined = false;
    (Begin ? BeginDatePicker : EndDatePicker)->setEnabled(Tag == kTagDate);
    (Begin ? BeginDayEdit : EndDayEdit)->setEnabled(Tag == kTagDays);
    // toInt gives 0 for text that is not a number, so an emptied edit counts as 0 days.
    const int days = (Begin ? BeginDayEdit : EndDayEdit)->text().toInt();
    const bool was = FNoCheck;
    // The picker's own signal is muted and the check is called once by hand below, so label and
    // remembered dates are updated even if the date did not change.
    FNoCheck = true;
    SetPicker(Begin ? BeginDatePicker : EndDatePicker, IntervalValue(Begin, Tag, days, Today()));
    FNoCheck = was;
    DatePickerChange();
}

// Unlike on the first tab, a begin after the end is refused whichever end was changed; neither end
// is pulled along.
void TPeriodForm::DatePickerChange() {
    if (FNoCheck) return;
    const double begin = BeginDatePicker->Date(), end = EndDatePicker->Date();
    if (end < begin && end != 0 && !EndDatePicker->text().trimmed().isEmpty()) {
        AppUi::AlertWarning(kBeginAfterEnd, {});
        RestorePickers(BeginDatePicker, EndDatePicker);
        return;
    }
    lastBegin_ = begin;
    lastEnd_ = end;
    SetPeriodLabel();
}

// --- Set and get

void TPeriodForm::SetSideDate(bool Begin, double x) {
    TKIVDatePicker* interval = Begin ? BeginDatePicker : EndDatePicker;
    const bool was = FNoCheck;
    FNoCheck = true;
    SetPicker(Begin ? BeginDatePicker2 : EndDatePicker2, x);
    SetPicker(interval, x);
    FNoCheck = was;
    // Finds the radio that describes the date, relative to today. A tag of 0 means none was found,
    // and the radio and the picker's enabled state stay as they are.
    if (const int tag = IntervalTagOf(Begin, x, Today())) {
        (Begin ? BeginRadios : EndRadios)[size_t(tag)]->setChecked(true);
        interval->setEnabled(tag == kTagDate);
    }
    // An empty date does not make the period defined, but a date given earlier for the other end
    // is not undone either.
    if (x != 0) FNotDefined = false;
    (Begin ? lastBegin_ : lastEnd_) = x;
}

void TPeriodForm::SetSideIsParam(bool Begin, bool Value) {
    (Begin ? FBeginIsParam : FEndIsParam) = Value;
    std::array<QRadioButton*, 8>& radios = Begin ? BeginRadios : EndRadios;
    radios[kTagAll]->setVisible(!Value);
    // isHidden is asked because isVisible would be false for every child until the dialog itself
    // is on screen.
    if (!radios[kTagAll]->isHidden() && radios[kTagAll]->isChecked()) {
        TKIVDatePicker* picker = Begin ? BeginDatePicker : EndDatePicker;
        radios[kTagDate]->setChecked(true);
        picker->setEnabled(true);
        picker->SetDate(Today());
    }
}

// The open page decides. Edits on the interval tab do not reach the first tab, so the two may hold
// different dates, and the page open when the dialog is accepted gives the result.
double TPeriodForm::GetBeginDate() const {
    return Pages->currentIndex() == 1 ? BeginDatePicker->Date() : BeginDatePicker2->Date();
}

double TPeriodForm::GetEndDate() const {
    return Pages->currentIndex() == 1 ? EndDatePicker->Date() : EndDatePicker2->Date();
}

void TPeriodForm::SetPeriodLabel() { PeriodLabel->setText(PeriodLabelText(FNotDefined, GetBeginDate(), GetEndDate())); }

// Works backwards from two dates to the controls that would produce them, so the dialog opens with
// the matching kind selected.
void TPeriodForm::AnalyseDates(double BeginDate, double EndDate) {
    // With FLoading set, the SelectKind calls below arrange radios and boxes but compute nothing,
    // so the given dates are not overwritten.
    TLoading loading(*this);
    const TPeriodAnalysis a = AnalysePeriod(BeginDate, EndDate);
    // Every choice on the first tab lies within one year, so a range across years keeps the
    // controls as they were.
    if (!a.SameYear) return;
    YearDatePicker->SetYear(DecodeYmd(EndDate).Year);
    QuarterDatePicker->SetDateTime(AlignDateToMode(DateOf(EndDate), fQuarterYear, false));
    MonthDatePicker->SetDateTime(AlignDateToMode(DateOf(EndDate), fMonthYear, false));
    DayDatePicker->SetDate(EndDate);
    // Puts the boxes and decades into a known state first; the kind found then switches on only
    // what it needs.
    SelectKind(TPeriodKind::Any, true);
    switch (a.Kind) {
        case TPeriodKind::Quarter:
            QuarterDatePicker->SetDateTime(AlignDateToMode(a.Picker, fQuarterYear, false));
            break;
        case TPeriodKind::Month: MonthDatePicker->SetDateTime(AlignDateToMode(a.Picker, fMonthYear, false)); break;
        case TPeriodKind::Day: DayDatePicker->SetDate(a.Picker); break;
        case TPeriodKind::Year:
        case TPeriodKind::Any: break;
    }
    FromYearBeginCheckBox->setChecked(a.FromYearBegin);
    FromQuartBeginCheckBox->setChecked(a.FromQuartBegin);
    FromMonthBeginCheckBox->setChecked(a.FromMonthBegin);
    if (a.Kind != TPeriodKind::Any) SelectKind(a.Kind, true);
    // Has to follow SelectKind, which clears the decades for every kind but Month.
    SetDecade(a.Decade);
    if (a.Kind == TPeriodKind::Any) {
        const bool was = FNoCheck;
        // FLoading does not stop DatePicker2Change from comparing the ends, so while they are set
        // one by one the check needs its own flag.
        FNoCheck = true;
        BeginDatePicker2->SetDate(BeginDate);
        EndDatePicker2->SetDate(EndDate);
        FNoCheck = was;
    }
    SetPeriodLabel();
}

// --- The stored place

void TPeriodForm::LoadConfig() {
    if (!config_) return;
    std::vector<uint8_t> data;
    config_->GetDialogMetrics(this, data, 0);
    // Starts from the present position, so a coordinate missing from the stored data keeps its
    // value.
    QPoint at = pos();
    TMemoryTaggedReader reader(data.data(), data.size());
    // The tags may come in any order, and an unknown one is skipped, so data with additional
    // entries can still be read.
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kTagLeft)
            at.setX(reader.GetInt());
        else if (tag == kTagTop)
            at.setY(reader.GetInt());
        else
            reader.Skip();
    }
    move(at);
    QRect desktop;
    for (const QScreen* s : QGuiApplication::screens()) desktop |= s->geometry();
    // The whole frame must lie within the rectangle around all screens. On a single screen 1920
    // wide, a stored left of 1600 with a width of 460 reaches 2060, so the dialog goes to the top
    // left corner instead of hanging over the edge.
    if (!desktop.contains(frameGeometry())) move(0, 0);
}

void TPeriodForm::StoreConfig() {
    if (!config_) return;
    TMemoryTaggedWriter writer;
    // x() and y() include the window frame, just as move() expects in LoadConfig, so the dialog
    // does not creep by the frame's width from one opening to the next.
    writer.PutInt(kTagTop, y());
    writer.PutInt(kTagLeft, x());
    config_->SetDialogMetrics(this, writer.ToByteArray(), 0);
}

void TPeriodForm::closeEvent(QCloseEvent* event) {
    StoreConfig();
    QDialog::closeEvent(event);
}

// Both buttons end here through accept and reject. The position is stored before QDialog::done
// hides the dialog; one that is already hidden stores nothing.
void TPeriodForm::done(int r) {
    if (isVisible()) StoreConfig();
    QDialog::done(r);
}

// ABegin and AEnd are both input and output: 0 on entry means no date given, and they are changed
// only when the dialog is accepted.
bool ShowPeriodForm(QWidget* AOwner, double& ABegin, double& AEnd, bool BeginIsParam, bool EndIsParam) {
    TPeriodForm form(AOwner);
    form.SetNoCheck(true);
    // An end that is not given keeps the current date that the constructor put into its picker.
    if (AEnd != 0) form.SetEndDate(AEnd);
    if (ABegin != 0) form.SetBeginDate(ABegin);
    // Needed when only one end is given: with a begin of tomorrow and no end, the end picker still
    // holds today, so end is moved up to tomorrow.
    if (form.BeginDatePicker2->Date() > form.EndDatePicker2->Date()) form.SetEndDate(form.BeginDatePicker2->Date());
    form.SetNoCheck(false);
    form.SetBeginIsParam(BeginIsParam);
    form.SetEndIsParam(EndIsParam);
    // Reads the dates back from the pickers rather than from the arguments, so ends that were
    // filled in or moved are taken into account.
    form.AnalyseDates(form.BeginDatePicker2->Date(), form.EndDatePicker2->Date());
    form.SetPeriodLabel();
    if (form.exec() != QDialog::Accepted) return false;
    ABegin = form.GetBeginDate();
    AEnd = form.GetEndDate();
    return true;
}

}  // namespace kiv
