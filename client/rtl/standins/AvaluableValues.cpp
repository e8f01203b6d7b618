#include "rtl/standins/AvaluableValues.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "rtl/core/expr/MultiPrmRows.h"
#include "rtl/core/params/DisplayPaths.h"
#include "rtl/core/params/DistinctValues.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

QString TextOf(const QVariant& value) { return IsBlankValue(value) ? QStringLiteral("<...>") : value.toString(); }

class TStandInValuesSelector final : public TImplements<TInterfacedObject, IAvaluableValuesSelector> {
public:
    explicit TStandInValuesSelector(IKivoraKernel* kernel) : kernel_(kernel) {}

    bool SelectValues(const TTableFieldPath& association, const std::vector<TAvalFilterItem>&, int32_t,
                      double actualPoint, TAvalRes& values) override {
        const ComPtr<IKivoraSession> session = kernel_ ? kernel_->GetKivoraSession() : nullptr;
        if (!session) throw Exception("Нет соединения с сервером: возможные значения не получены");
        ComPtr<IDataDirect> direct;
        session->CreateDataDirect(direct.Put());
        std::vector<TDataPathStep> path;
        for (const TFieldPathItem& step : association) path.push_back({step.table_id, step.field_id});
        ComPtr<IValueList> list;
        ComPtr<IError> error;
        direct->GetDistinctValues(path.data(), static_cast<int32_t>(path.size()), nullptr, GetActualPoint(actualPoint),
                                  list.Put(), error.Put());
        CheckError(error);
        QVariantList available;
        while (list && list->Next()) available.push_back(FirstValueOfRecord(list.Get()));
        return SelectFromValues(available, values);
    }
    bool SelectFromValues(const QVariantList& available, TAvalRes& values) override {
        TAvaluableValuesDialog dialog(available, values, AppUi::GetDialogParentForm());
        if (dialog.exec() != QDialog::Accepted) return false;
        values = dialog.Chosen();
        return true;
    }

private:
    IKivoraKernel* kernel_;
};

}  // namespace

TAvaluableValuesDialog::TAvaluableValuesDialog(const QVariantList& available, const TAvalRes& current, QWidget* parent)
    : QDialog(parent), available_(available), values_(new QListWidget(this)) {
    setObjectName(QStringLiteral("AvaluableValuesDialog"));
    setWindowTitle(QStringLiteral("Возможные значения"));
    for (const QVariant& value : available_) {
        auto* item = new QListWidgetItem(TextOf(value), values_);
        const bool held = std::any_of(current.begin(), current.end(),
                                      [&](const TAvalResItem& c) { return TextOf(c.value) == TextOf(value); });
        item->setCheckState(held ? Qt::Checked : Qt::Unchecked);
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
        if (values_->item(i)->checkState() != Qt::Checked) continue;
        const QVariant& value = available_[i];
        chosen.push_back({value, value, VarIsNumberKind(VarKind(value)) ? VarNumber(value) : 0});
    }
    return chosen;
}

ComPtr<IAvaluableValuesSelector> CreateStandInValuesSelector(IKivoraKernel* kernel) {
    return ComPtr<IAvaluableValuesSelector>(new TStandInValuesSelector(kernel));
}

}  // namespace kiv
