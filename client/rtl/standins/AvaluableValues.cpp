/*
 * Lets a user choose values for a table field in a modal list, and turns record ids into display
 * texts. A request ends in one of two sources: the rows of a referenced table, matched by record
 * id, or a plain list of values, matched by the text they show. Both build a vector of offers and
 * hand it to Run, which opens the dialog and copies the choice back on acceptance. The caller's
 * values go in as the current choice and come out as the new one, so they must be filled before
 * the call.
 */
#include "rtl/standins/AvaluableValues.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "rtl/core/expr/MultiPrmRows.h"
#include "rtl/core/params/DisplayPaths.h"
#include "rtl/core/params/DistinctValues.h"
#include "rtl/core/params/RefFieldValues.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr int32_t kDateType = 4;
constexpr int32_t kLinkType = 6;
constexpr int32_t kDirectoryType = -1;
constexpr int32_t kSeveralValues = 1;  // the mode bit that lets the user tick several rows
constexpr int32_t kRowIdField = -1;    // the table reader's column of the row id

// Blank values all get the same visible mark, so such a row can be seen and picked; where rows are
// matched by text, one blank current value marks every blank row as held.
QString TextOf(const QVariant& value) { return IsBlankValue(value) ? QStringLiteral("<...>") : value.toString(); }

// A column of the reader's current row as text: texts as they stand, other values as numbers.
QString ColumnText(IDbTableReader* reader, int32_t column, int32_t type) {
    // Starts as true, so a reader that leaves the flag untouched yields an empty text instead of a
    // zero.
    bool isNull = true;
    if (type == 3 || type == 12 || type == 13) {
        std::string text;
        return reader->GetString(column, text, isNull) && !isNull ? QString::fromStdString(text) : QString();
    }
    double value = 0;
    return reader->GetDouble(column, value, isNull) && !isNull ? QVariant(value).toString() : QString();
}

class TStandInValuesSelector final : public TImplements<TInterfacedObject, IAvaluableValuesSelector> {
public:
    explicit TStandInValuesSelector(IKivoraKernel* kernel) : kernel_(kernel) {}

    // False means the user did not accept; a missing session throws instead, so callers can tell
    // the two apart. The last step of the path alone decides between offering referenced rows and
    // distinct values. For referenced rows the mode is tested as a bit: mode 3 gives a check list
    // (3 & 1 = 1), mode 2 a single pick (2 & 1 = 0).
    bool SelectValues(const TTableFieldPath& association, const std::vector<TAvalFilterItem>&, int32_t mode,
                      double actualPoint, TAvalRes& values) override {
        const ComPtr<IKivoraSession> session = kernel_ ? kernel_->GetKivoraSession() : nullptr;
        if (!session) throw Exception("Нет соединения с сервером: возможные значения не получены");
        if (TFieldDescriptor field; !association.empty() && ReferenceField(association.back(), field))
            return SelectRows(session.Get(), field, (mode & kSeveralValues) != 0, values);
        ComPtr<IDataDirect> direct;
        session->CreateDataDirect(direct.Put());
        std::vector<TDataPathStep> path;
        for (const TFieldPathItem& step : association) path.push_back({step.table_id, step.field_id});
        ComPtr<IValueList> list;
        ComPtr<IError> error;
        direct->GetDistinctValues(path.data(), static_cast<int32_t>(path.size()), nullptr, GetActualPoint(actualPoint),
                                  list.Put(), error.Put());
        // Has to come before the list is walked, since an absent list is otherwise treated as one
        // without values and would show an empty dialog.
        CheckError(error);
        QVariantList available;
        while (list && list->Next()) available.push_back(FirstValueOfRecord(list.Get()));
        // Data type 0 differs from kDateType, so numbers are shown here as plain text, not as
        // dates.
        return SelectFromValues(available, values, true, actualPoint, 0);
    }
    void GetDirectoryTexts(const TTableFieldPath& path, const std::vector<double>& values,
                           std::vector<std::string>& texts) override {
        TFieldDescriptor field;
        if (path.empty() || !ReferenceField(path.back(), field)) {
            texts.assign(values.size(), std::string());
            return;
        }
        GetReferenceTexts(field.DirectoryID, field.ReferenceFieldID, values, texts);
    }
    // The result has one text per id at the same index, whatever the lookup returns: for three ids
    // and two found values the third text stays empty, and surplus values are ignored. Blank
    // values also leave their text empty.
    void GetReferenceTexts(double tableId, int32_t fieldId, const std::vector<double>& ids,
                           std::vector<std::string>& texts) override {
        const QVariantList found = GetRefFieldValues(kernel_, tableId, fieldId, ids);
        texts.assign(ids.size(), std::string());
        for (qsizetype i = 0; i < found.size() && i < static_cast<qsizetype>(texts.size()); ++i)
            if (!IsBlankValue(found[i])) texts[static_cast<size_t>(i)] = found[i].toString().toStdString();
    }
    void SetParentWindow(QWidget* parent) override { parent_ = parent; }
    // The moment plays no part in values given; dates that come as numbers are shown as dates.
    bool SelectFromValues(const QVariantList& available, TAvalRes& values, bool multi, double,
                          int32_t dataType) override {
        // Used both for the row's label and for finding the held rows, so the two must stay one
        // function. Values of different kinds match when they read the same: a current number 5
        // marks an offered string "5" as held.
        const auto shown = [dataType](const QVariant& v) {
            if (dataType == kDateType && VarIsNumberKind(VarKind(v)))
                return QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn:ss", VarNumber(v)));
            return TextOf(v);
        };
        std::vector<TAvaluableValuesOffer> offers;
        for (const QVariant& value : available) {
            TAvaluableValuesOffer& offer = offers.emplace_back();
            offer.text = shown(value);
            // The number stored beside the value is the value itself when it is numeric and 0
            // otherwise; here it is no record id, unlike in SelectRows.
            offer.item = {value, value, VarIsNumberKind(VarKind(value)) ? VarNumber(value) : 0};
            offer.held = std::any_of(values.begin(), values.end(),
                                     [&](const TAvalResItem& c) { return shown(c.value) == offer.text; });
        }
        return Run(std::move(offers), multi, values);
    }

private:
    // The field at step when it refers to the rows of another table (a link or directory field).
    bool ReferenceField(const TFieldPathItem& step, TFieldDescriptor& field) const {
        const ComPtr<ITableMetadata> metadata =
            TableMetadataOf(GetKernelComponent<ITableFactory>(kernel_, "table_metadata").Get(), step.table_id);
        // A directory id of 0 counts as no reference even for a link type. On false the descriptor
        // may already be partly or wholly filled, so callers use it only after true.
        return metadata && metadata->GetFieldByID(step.field_id, field) &&
               (field.DataType == kLinkType || field.DataType == kDirectoryType) && field.DirectoryID != 0;
    }
    // Every row of the table the field refers to, shown by the field's display field, each giving
    // its record id; the current values are held by their record ids.
    bool SelectRows(IKivoraSession* session, const TFieldDescriptor& field, bool several, TAvalRes& values) {
        ComPtr<IDbTableReader> reader;
        session->CreateTableReader(reader.Put(), 0);
        if (!reader) throw Exception("Сеанс не выдал чтения таблицы " + FloatToStr(field.DirectoryID));
        reader->OpenTable(field.DirectoryID);
        // The columns can be looked up only once the table is open. A negative display column
        // leaves the texts empty and the type 0, but the rows are still offered.
        const int32_t key = reader->IndexOfField(kRowIdField), shown = reader->IndexOfField(field.ReferenceFieldID);
        ComPtr<IDbRowsetMetadata> metadata;
        reader->GetMetadata(metadata.Put());
        const int32_t shownType = metadata && shown >= 0 ? metadata->GetFieldType(shown) : 0;
        std::vector<TAvaluableValuesOffer> offers;
        ComPtr<IError> error;
        while (reader->Next(error.Put())) {
            double id = 0;
            bool isNull = true;
            reader->GetDouble(key, id, isNull);
            TAvaluableValuesOffer& offer = offers.emplace_back();
            offer.text = shown >= 0 ? ColumnText(reader.Get(), shown, shownType) : QString();
            offer.item = {QVariant(offer.text), QVariant(id), id};
            // Compared by id and not by text, because two rows of a table may show the same text.
            offer.held =
                std::any_of(values.begin(), values.end(), [&](const TAvalResItem& c) { return c.rec_id == id; });
        }
        // The loop ends on any false from Next; the error filled by that call is examined here,
        // before a partial list could be offered.
        CheckError(error);
        return Run(std::move(offers), several, values);
    }
    // On cancel the caller's values stay as they were. Accepting with nothing ticked returns true
    // with an empty list, which clears the previous choice.
    bool Run(std::vector<TAvaluableValuesOffer> offers, bool several, TAvalRes& values) {
        TAvaluableValuesDialog dialog(std::move(offers), several, parent_ ? parent_.data() : AppUi::GetDialogParentForm());
        if (dialog.exec() != QDialog::Accepted) return false;
        values = dialog.Chosen();
        return true;
    }

    IKivoraKernel* kernel_;
    QPointer<QWidget> parent_;  // a window that goes leaves the active form in its place
};

}  // namespace

// Row i of the list stands for offers_[i], and Chosen relies on that; sorting, inserting or
// removing list rows would return the wrong items. The body reads offers_, as the parameter has
// been moved from.
TAvaluableValuesDialog::TAvaluableValuesDialog(std::vector<TAvaluableValuesOffer> offers, bool several, QWidget* parent)
    : QDialog(parent), offers_(std::move(offers)), several_(several), values_(new QListWidget(this)) {
    setObjectName(QStringLiteral("AvaluableValuesDialog"));
    setWindowTitle(QStringLiteral("Возможные значения"));
    // In the check list, selection is off so that the ticks are the one sign of what is taken.
    values_->setSelectionMode(several_ ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
    for (const TAvaluableValuesOffer& offer : offers_) {
        auto* item = new QListWidgetItem(offer.text, values_);
        if (several_) item->setCheckState(offer.held ? Qt::Checked : Qt::Unchecked);
        // With several held rows the first one wins, because a current item already exists when
        // the next is reached. Making it current also selects it, and the selection is what Chosen
        // reads.
        if (!several_ && offer.held && !values_->currentItem()) values_->setCurrentItem(item);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(values_);
    layout->addWidget(buttons);
    resize(300, 400);
}

TAvalRes TAvaluableValuesDialog::Chosen() const {
    TAvalRes chosen;
    for (int i = 0; i < values_->count(); ++i) {
        const QListWidgetItem* item = values_->item(i);
        // Reads the same state the constructor set up for this mode: with rows A, B, C and ticks
        // on A and C, the items of A and C are returned.
        if (several_ ? item->checkState() == Qt::Checked : item->isSelected())
            chosen.push_back(offers_[static_cast<size_t>(i)].item);
    }
    return chosen;
}

ComPtr<IAvaluableValuesSelector> CreateStandInValuesSelector(IKivoraKernel* kernel) {
    return ComPtr<IAvaluableValuesSelector>(new TStandInValuesSelector(kernel));
}

}  // namespace kiv
