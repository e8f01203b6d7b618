// The value-list window "Список значений": a small drop-down in which a user enters or picks
// several values of one parameter or filter condition (numbers, texts, dates, booleans, metadata
// nodes, references to directory records). The caller places it under a cell, gives it the current
// value and the values offered so far, shows it modally and reads back the values left in the list.
// The rules on the rows themselves live in MultiPrmRows.
#pragma once

#include <QDialog>
#include <QVariant>
#include <functional>
#include <vector>

#include "rtl/core/expr/MultiPrmRows.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;

namespace kiv {

class IValueProvider;
class IDataDirect;
class TMultiParamGrid;
class TGrid;
namespace platform {
class TImageList;
}

class TMultiParamEditor : public QDialog {
    Q_OBJECT

public:
    explicit TMultiParamEditor(QWidget* owner = nullptr);
    ~TMultiParamEditor() override;

    // The base initialisation: the kernel's session, node selector and images, the type and the
    // format made by "format_manager".
    void Init(int32_t dataType, int32_t formatId, IKivoraKernel* kernel);
    // The base initialisation over a table field: its values are offered by "Возможные значения";
    // no check boxes.
    void Init(int32_t dataType, int32_t formatId, const std::vector<TAvalFilterItem>& avalFilter,
              const TTableFieldPath& association, double actualPoint, IKivoraKernel* kernel);
    // The values of a data-filter column of the provider; "field not found" for an unknown one.
    void Init(IValueProvider* valueProvider, int32_t columnId, IKivoraKernel* kernel, int32_t formatId);

    bool Input(const TRect& place, QVariant& value);
    // Shows the list under place (screen coordinates) over the offered values and the current
    // value; true when the user confirmed, value and allValues then hold the result.
    bool InputEx(const TRect& place, QVariant& value, QVariantList& allValues);
    bool LastIsOtherNull() const;
    // The display value of a referenced record; null unless found.
    QVariant GetRefFieldValue(double value);

    // The display values of directory references and primary keys by their ids, one read for all;
    // the program's reads through the server by default.
    using TRefValuesReader = std::function<QVariantList(const std::vector<double>& ids)>;
    void SetRefValuesReader(TRefValuesReader reader) { refValuesReader_ = std::move(reader); }
    // The date dialog "Календарь" opens without a dialog of the format's own (the program's by
    // default): the date in and out, under the screen rectangle.
    using TDateInput = std::function<bool(double& date, const QRect& under)>;
    void SetDateInput(TDateInput input) { dateInput_ = std::move(input); }

    const TOptionalVariants& Rows() const { return ParamGridArray; }
    // The text column 1 shows for a row (booleans are drawn as check boxes).
    QString CellText(int row) const { return DisplayTextOf(ParamGridArray.at(static_cast<size_t>(row))); }
    TGrid* Grid() const;
    QAction* action_values = nullptr;
    QAction* action_calendar = nullptr;
    QAction* action_add = nullptr;
    QAction* action_delete = nullptr;
    QAction* action_clear = nullptr;
    QAction* action_edit = nullptr;
    QAction* action_paste = nullptr;
    QToolButton* btnSelNone = nullptr;
    QToolButton* btnSelAll = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QToolBar* SpTBXToolbar1 = nullptr;
    QMenu* ParamPopup = nullptr;
    QWidget* BottomPanel = nullptr;

private:
    friend class TMultiParamGrid;

    void BaseInit(int32_t dataType, int32_t formatId, IKivoraKernel* kernel);
    void ShowCheckColumn(bool show);
    void UpdateRowCount();
    bool Editing() const;
    void StartEditing();
    void LeaveEditing();
    // The rows' display values: for directory references and primary keys those of the rows given
    // (one read for all), for other types a copy of the value.
    void ComputeDisplays(const std::vector<size_t>& rows);
    QVariantList RefDisplays(const std::vector<double>& ids);
    std::vector<size_t> AllRowIndexes() const;
    bool IsReferenceType() const { return DataType == 6 || DataType == -1; }
    bool CanEditText() const;
    bool AcceptsChar(QChar ch) const;
    QVariant ValueOfText(const QString& text) const;
    QString EditTextOf(const QVariant& value) const;
    QString DisplayTextOf(const TOptionalVariant& row) const;
    void AppendRowUnlessLastIsOtherNull();

    void DrawCell(int col, int row, const QRect& rect);
    void EditButtonClick();
    void ToggleUsed(int row);
    void SetAllUsed(bool used);
    void DoAdd();
    void DoDelete();
    void DoClear();
    void DoCalendar();
    void DoValues();
    void DoEdit();
    void DoPaste();
    void DoOk();
    void ToggleBoolean();

    ComPtr<IKivoraKernel> kernel;
    ComPtr<IKivoraSession> session;
    ComPtr<INodeSelector> node_selector;
    ComPtr<IDataDirect> data_direct_;
    const platform::TImageList* Images = nullptr;
    const platform::TImageList* BoolImgs = nullptr;
    int32_t DataType = 0;
    int32_t FormatID = 0;
    ComPtr<IFormat> DataFormat;
    ComPtr<IExtendedFormat> ExtFormat;
    TTableFieldPath Associatoin;
    std::vector<TAvalFilterItem> AvalFilter;
    TOptionalVariants ParamGridArray;
    double actualPoint = 0;
    ComPtr<IValueProvider> ValueProvider;
    int32_t ColumnID = 0;

    TMultiParamGrid* ParamsTable = nullptr;
    TRefValuesReader refValuesReader_;
    TDateInput dateInput_;
};

}  // namespace kiv
