/*
 * Turns the period texts, the total check boxes and a form's field list into calculation
 * parameters, grid columns and cell texts. The date texts lead: they are parsed again for each
 * calculation, and a text that is no date aborts the step by an exception. Calculate passes the
 * parameters to a new calculator and rebuilds the columns when that calculator reports a change;
 * CellText then joins a column's description with one of its result rows. Columns expanded from
 * one field hold positions in the calculator's detail lists, so they have meaning only together
 * with those lists. Columns must be built before AutoSizeColumns can measure their texts.
 */
#include "modules/buildup/viewer/Bp_ViewerModel.h"

#include <algorithm>
#include <chrono>

#include "rtl/core/params/ValueTexts.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {

namespace {

constexpr kiv::TBinTag kTagStartDate = 81;
// The boxes take consecutive tags from here in enum order, 83 for tbYears up to 89 for
// tbOperationStart, so reordering TBpTotalsBox would make stored options land on other boxes.
constexpr kiv::TBinTag kTagFirstBox = 83;
constexpr kiv::TBinTag kTagDayBeginning = 97;

bool InList(int32_t id, const auto& list) { return std::find(list.begin(), list.end(), id) != list.end(); }

}  // namespace

// The table is indexed by the enum value, so its order must follow TBpTotalsBox. There is no range
// check; box must be one of the seven.
TDataKind KindOfTotalsBox(TBpTotalsBox box) {
    static constexpr std::array<TDataKind, kTotalsBoxCount> kinds{dkYears, dkQuarters,    dkMonths,        dkDecades,
                                                                  dkDays,  dkLastRepairs, dkOperationStart};
    return kinds[box];
}

int32_t TypeOfConstField(int32_t id) {
    if (id >= 0) return 3;
    const kiv::PFieldDescription field = kiv::BldupConstField(id);
    return field ? field->FType : 3;
}

bool IsRightAlignedType(int32_t type) { return type == 1 || type == 2 || type == 5; }

// A column made by AddExpanded carries the negative id of its source field in FGroupFieldID; a
// value of zero or above means the column stands under no group.
std::string GroupTitleOf(const TBpFieldForm& column) {
    if (column.FGroupFieldID >= 0) return {};
    const kiv::PFieldDescription field = kiv::BldupConstField(column.FGroupFieldID);
    return field ? field->FName : std::string();
}

TBpViewerModel::TBpViewerModel(kiv::IKivoraKernel* kernel, double today)
    : OnMessage(
          [](std::string_view caption, std::string_view text, unsigned flags) { BpMessageBox(caption, text, flags); }),
      BpParams(std::make_unique<TBpParameters>()),
      kernel_(kernel) {
    // With a clock of 15 March the period becomes 1 January to 14 March of the same year.
    const std::chrono::year_month_day day = kiv::DecodeDate(today);
    SetStartDate(kiv::EncodeDate(day.year() / std::chrono::January / 1));
    SetEndDate(today - 1);
    BpParams->FKernel = kernel_;
    // One column item against two widths: the grid starts with its fixed column and one free
    // column that has no description yet.
    columns_.Add();
    colWidths_ = {kFirstColumnWidth, kFirstColumnWidth};
}

void TBpViewerModel::SetTableID(double x) {
    if (x < 1) throw BuildupError("Не задана группа для расчета наработки");
    FTableID = x;
}

void TBpViewerModel::SetRecID(double x) {
    if (x < 1) throw BuildupError("Не задана запись для расчета наработки");
    FRecID = x;
}

// Number and text are set together, but GetStartDate later overwrites the number from the text, so
// a change to FStartDate alone would be lost at the next read.
void TBpViewerModel::SetStartDate(double x) {
    FStartDate = x;
    dateTexts_[dfStart] = kiv::DateTimeToText(x);
}

void TBpViewerModel::SetEndDate(double x) {
    FEndDate = x;
    dateTexts_[dfEnd] = kiv::DateTimeToText(x);
}

// Reports first and throws afterwards, so the window can react before the stack unwinds. Callers
// rely on the throw: none of them goes on with the zero left in date.
double TBpViewerModel::ReadDate(TBpDateField field) {
    double date = 0;
    if (!kiv::TextToDateTime(dateTexts_[field], date)) {
        if (OnBadDate) OnBadDate(field, "Неверный формат даты : " + dateTexts_[field] + ".");
        throw kiv::SilentException("bad date");
    }
    return date;
}

double TBpViewerModel::GetStartDate() { return FStartDate = ReadDate(dfStart); }

double TBpViewerModel::GetEndDate() { return FEndDate = ReadDate(dfEnd); }

// Both texts are parsed, so a bad text in the other field is reported as well, against that field.
// With a start of 10 May and an end of 1 May, leaving the start makes the end 10 May, while
// leaving the end makes the start 1 May. Only the text is copied; FStartDate and FEndDate follow
// at the next read.
void TBpViewerModel::DateFieldExit(TBpDateField field) {
    if (checks_[tbOperationStart] || checks_[tbLastRepairs]) return;
    const TBpDateField other = field == dfStart ? dfEnd : dfStart;
    const double own = ReadDate(field);
    const double theirs = ReadDate(other);
    const double start = field == dfStart ? own : theirs;
    const double end = field == dfStart ? theirs : own;
    if (end < start) dateTexts_[other] = dateTexts_[field];
}

void TBpViewerModel::GiveStartDateBack() {
    // Enabled before the text is read: if reading throws, the user can still reach the field to
    // correct it.
    startDateEnabled_ = true;
    SetStartDate(GetStartDate());
}

// The new state is stored before the rules run, because ApplyTotalsChoice clears only the boxes
// that conflict and never sets the chosen one. Repeating the present state does nothing, so no
// date is read for it.
void TBpViewerModel::SetChecked(TBpTotalsBox box, bool checked) {
    if (checks_[box] == checked) return;
    checks_[box] = checked;
    if (checked)
        ApplyTotalsChoice(KindOfTotalsBox(box));
    else if (box == tbLastRepairs || box == tbOperationStart)
        GiveStartDateBack();
}

// The five calendar boxes may be combined with each other, while tbLastRepairs and
// tbOperationStart each exclude all the rest. Boxes are cleared directly in checks_ and not
// through SetChecked, so switching from one exclusive box to the other leaves the start date
// disabled without giving it back in between.
void TBpViewerModel::ApplyTotalsChoice(TDataKind kind) {
    const auto uncheck = [this](std::initializer_list<TBpTotalsBox> boxes) {
        for (const TBpTotalsBox box : boxes) checks_[box] = false;
    };
    switch (kind) {
        case dkDays:
        case dkDecades:
        case dkMonths:
        case dkQuarters:
        case dkYears:
            // The start date is given back only when an exclusive box was really on; otherwise
            // checking a calendar box would needlessly parse the start text and could abort on it.
            if (checks_[tbLastRepairs] || checks_[tbOperationStart]) {
                uncheck({tbLastRepairs, tbOperationStart});
                GiveStartDateBack();
            }
            return;
        case dkOperationStart:
            uncheck({tbDays, tbMonths, tbDecades, tbQuarters, tbYears, tbLastRepairs});
            startDateEnabled_ = false;
            return;
        case dkLastRepairs:
            uncheck({tbDays, tbDecades, tbMonths, tbQuarters, tbYears, tbOperationStart});
            startDateEnabled_ = false;
            return;
        default: return;
    }
}

// The end date is not stored, so a restored viewer keeps the one set by its constructor.
std::vector<uint8_t> TBpViewerModel::WriteOptions() const {
    kiv::TMemoryTaggedWriter writer;
    writer.PutAnsi(kTagStartDate, dateTexts_[dfStart]);
    for (size_t i = 0; i < kTotalsBoxCount; ++i)
        writer.PutBool(static_cast<kiv::TBinTag>(kTagFirstBox + i), checks_[i]);
    writer.PutBool(kTagDayBeginning, false);
    return writer.ToByteArray();
}

void TBpViewerModel::ReadOptions(const std::vector<uint8_t>& bytes) {
    kiv::TMemoryTaggedReader reader(bytes);
    // A zero tag ends the stream. Boxes whose tags are absent keep their present state, and a
    // start text that does not parse leaves the present date.
    while (const kiv::TBinTag tag = reader.NextTag()) {
        if (tag == kTagStartDate) {
            double date = 0;
            if (kiv::TextToDateTime(reader.GetAnsi(), date)) SetStartDate(date);
        } else if (tag >= kTagFirstBox && tag < kTagFirstBox + kTotalsBoxCount) {
            checks_[tag - kTagFirstBox] = reader.GetBool();
        }
    }
    // Boxes are restored without ApplyTotalsChoice, so the enabled state has to be derived here
    // once all of them are known.
    startDateEnabled_ = !checks_[tbLastRepairs] && !checks_[tbOperationStart];
}

TBldupPropertyRec TBpViewerModel::CalculationParameters() {
    TBldupPropertyRec p;
    p.StartDate = GetStartDate();
    p.EndDate = GetEndDate();
    p.bYears = checks_[tbYears];
    p.bQuarters = checks_[tbQuarters];
    p.bMonths = checks_[tbMonths];
    p.bDecades = checks_[tbDecades];
    p.bDays = checks_[tbDays];
    p.bLastRepairs = checks_[tbLastRepairs];
    p.bOperationStart = checks_[tbOperationStart];
    p.IsDaylightSavingTime = true;
    return p;
}

void TBpViewerModel::Calculate(bool bRefreshNeeded, IBuildupSourceHost* host) {
    try {
        // Read before the old calculator is freed, so a bad date stops the run before a new
        // calculator is made.
        const TBldupPropertyRec p = CalculationParameters();
        bpCalc.reset();
        bpCalc = std::make_unique<TBpCalc>(nullptr, kernel_.Get(), 0);
        bpCalc->SetShowMes(true);
        bpCalc->MessageBox = [this](std::string_view text, unsigned flags) {
            if (OnMessage) OnMessage("Наработка", text, flags);
            return 1;
        };
        // The calculator gets a plain pointer while the model keeps ownership. BpParams is
        // declared before bpCalc, so on destruction the calculator goes first.
        bpCalc->BpParams = BpParams.get();
        // A null host leaves the host set by an earlier calculation in place.
        if (host) BpParams->SetHost(host);
        bpCalc->ReCalc(FTableID, FRecID, p, bRefreshNeeded);
        // Without a change the columns and their fitted widths stay as they were, and only the
        // rows are new.
        if (bpCalc->Changed()) BuildColumns();
    } catch (const BuildupError& e) {
        ClearResults();
        if (OnMessage) OnMessage("Наработка", e.what(), 16);
    } catch (const std::exception&) {
        ClearResults();
    }
}

// Only the rows go; the calculator, its detail lists and the columns stay, so the titles remain
// visible.
void TBpViewerModel::ClearResults() {
    if (bpCalc) bpCalc->BldupData.Clear();
}

int32_t TBpViewerModel::ResultCount() const { return bpCalc ? bpCalc->BldupData.Count() : 0; }

const TBpForm* TBpViewerModel::FindForm(int32_t id) const {
    const TBpFormList& forms = BpParams->BpFormList;
    for (int32_t i = 0; i < forms.Count(); ++i)
        if (forms.GetItem(i).IDForm == id) return &forms.GetItem(i);
    return nullptr;
}

// Keeps one width per column item, though never fewer than two widths. After BuildColumns resets
// to one item and two widths, the first added column makes two items and overwrites width 1; the
// second makes three items and appends width 2.
void TBpViewerModel::AddColumn(const TBpFieldForm& item) {
    columns_.AddItem(item);
    // The first column reuses the grid's one free column; each later one is appended.
    if (columns_.Count() > ColCount())
        colWidths_.push_back(item.ColumnWidth);
    else
        colWidths_[static_cast<size_t>(columns_.Count() - 1)] = item.ColumnWidth;
}

// The source id moves to FGroupFieldID and FID becomes the position in the detail list, which is
// how CellText finds the value. The third repair detail of field -4 thus gives FID 2 and
// FGroupFieldID -4. The type must come from item.FID, since the new FID is no field id.
void TBpViewerModel::AddExpanded(const TBpFieldForm& item, int32_t index, const std::string& name) {
    TBpFieldForm column = item;
    column.FID = index;
    column.FName = name;
    column.FType = TypeOfConstField(item.FID);
    column.FGroupFieldID = item.FID;
    AddColumn(column);
}

// Drawing stays off until the list is complete, and remains off when the node has no form with id
// FFormID.
void TBpViewerModel::BuildColumns() {
    drawing_ = false;
    columns_.Clear();
    // Placeholder items for the fixed columns keep an index in columns_ equal to the grid column.
    for (int32_t i = 0; i < kFixedCols; ++i) columns_.Add();
    colWidths_.resize(static_cast<size_t>(kFixedCols + 1), kFirstColumnWidth);
    const TBpForm* form = FindForm(FFormID);
    if (!form) return;
    for (int32_t i = 0; i < form->Fields->Count(); ++i) {
        const TBpFieldForm& item = form->Fields->GetItem(i);
        if (item.FKind == 0) continue;
        // These fields get a column only when totals by days are asked for.
        if ((item.FID == -14 || item.FID == -13 || item.FKind == 2) && !checks_[tbDays]) continue;
        if (InList(item.FID, kiv::cfiNIDetail)) {
            if (!bpCalc) continue;
            for (int32_t k = 0; k < bpCalc->lNIDetails.Count(); ++k)
                AddExpanded(item, k, bpCalc->lNIDetails.GetDetail(k).EventName);
        } else if (InList(item.FID, kiv::cfiNIRepairDetail)) {
            // One column per pair of event and repair kind, reading the row's entry of that pair.
            if (!bpCalc) continue;
            for (int32_t k = 0; k < bpCalc->lNIRepairDetails.Count(); ++k) {
                const TNotInterruptedRepairDetail& d = bpCalc->lNIRepairDetails.GetDetail(k);
                AddExpanded(item, k, d.EventName + " / " + d.RepairName);
            }
        } else if (InList(item.FID, kiv::cfiRepairDetail)) {
            if (!bpCalc) continue;
            for (int32_t k = 0; k < bpCalc->lRepDetails.Count(); ++k)
                AddExpanded(item, k, bpCalc->lRepDetails.GetDetailsItem(k).Identifier);
        } else if (item.FID == -1 || item.FID == -2) {
            if (!bpCalc) continue;
            for (int32_t k = 0; k < bpCalc->lStopDetails.Count(); ++k)
                AddExpanded(item, k, bpCalc->lStopDetails.GetDetailsItem(k).Identifier);
        } else {
            AddColumn(item);
        }
    }
    drawing_ = true;
}

namespace {

// A row may have no list, or a shorter one than the column's position requires; both give null,
// which CellText shows as an empty text.
template <class List>
auto* EntryAt(const std::unique_ptr<List>& list, int32_t k) {
    return list && k >= 0 && k < list->Count() ? &list->Get(k) : nullptr;
}

}  // namespace

std::string TBpViewerModel::CellText(int32_t col, int32_t row) {
    if (col < 0 || col >= columns_.Count()) return {};
    const TBpFieldForm& column = columns_.GetItem(col);
    if (row < kFixedRows) return column.FName;
    const int32_t index = row - kFixedRows;
    // Grid row 1 is result 0. With no results the grid still has that row, and it stays blank
    // here. Passing this test also proves that bpCalc exists, since ResultCount is 0 without it.
    if (column.FKind != 1 || index >= ResultCount()) return {};
    TBpRow& r = bpCalc->BldupData.Get(index);
    const int32_t k = column.FID;
    const auto duration = [](const auto* entry, auto member) {
        return entry ? DurationToText(entry->*member) : std::string();
    };
    const auto count = [](const auto* entry, auto member) {
        return entry ? std::to_string(entry->*member) : std::string();
    };
    // Group 0 is a plain field looked up by its id; the negative groups read entry k of the row's
    // matching list. A field newly expanded in BuildColumns needs its own case here, or its cells
    // stay empty.
    switch (column.FGroupFieldID) {
        case 0: return r.VarData ? r.VarData->FieldByID(k) : std::string();
        case -38: return count(EntryAt(r.RepDetails, k), &TRepairDetailsRow::Quantity);
        case -36: return count(EntryAt(r.RepDetails, k), &TRepairDetailsRow::StartCount);
        case -33: return duration(EntryAt(r.NIDetails, k), &TNIDetailsRow::Time);
        case -32: return duration(EntryAt(r.NIDetails, k), &TNIDetailsRow::RepairTime);
        case -31: return duration(EntryAt(r.NIRepairDetails, k), &TNIRepairDetailsRow::Times);
        case -30: return duration(EntryAt(r.NIDetails, k), &TNIDetailsRow::ReservTime);
        case -28: return count(EntryAt(r.NIDetails, k), &TNIDetailsRow::Count);
        case -27: return count(EntryAt(r.NIDetails, k), &TNIDetailsRow::RepairCount);
        case -26: return count(EntryAt(r.NIRepairDetails, k), &TNIRepairDetailsRow::Counts);
        case -25: return count(EntryAt(r.NIDetails, k), &TNIDetailsRow::ReservCount);
        case -4: return duration(EntryAt(r.RepDetails, k), &TRepairDetailsRow::Time);
        case -3: return count(EntryAt(r.RepDetails, k), &TRepairDetailsRow::StopCount);
        case -2: return duration(EntryAt(r.StopDetails, k), &TDetailsRow::Time);
        case -1: return count(EntryAt(r.StopDetails, k), &TDetailsRow::StopCount);
        default: return {};
    }
}

// Starts from the present width, so fitting can widen a column but never narrow it. Titles are not
// measured, as the loop begins below the fixed row.
int32_t TBpViewerModel::ColumnContentWidth(int32_t col, int32_t type, const TMeasure& measure) {
    int32_t width = colWidths_[static_cast<size_t>(col)];
    const bool singleLine = IsRightAlignedType(type);
    for (int32_t row = kFixedRows; row < RowCount(); ++row)
        width = std::max(width, measure(col, CellText(col, row), singleLine));
    return width;
}

void TBpViewerModel::AutoSizeColumns(const TMeasure& measure) {
    drawing_ = false;
    // The grid can have more columns than there are descriptions: with no form laid out there are
    // two widths but one item, and the loop then does nothing.
    const int32_t last = std::min(ColCount(), columns_.Count());
    for (int32_t col = kFixedCols; col < last; ++col)
        colWidths_[static_cast<size_t>(col)] = ColumnContentWidth(col, columns_.GetItem(col).FType, measure);
    drawing_ = true;
}

}  // namespace buildup
