/*
 * Builds a six-row dialog where the user points each row at an existing directory table and at the
 * field holding its name. The constructor ties every row to two members of Directories, so the
 * handlers write the result directly and nothing is gathered when OK is pressed. ChooseDirectory
 * must run before SelectField can do anything for a row, because it loads the field list that
 * SelectField indexes. A row never touched leaves its two ids at 0, which the table creation
 * command reads as not chosen for the two type directories.
 */
#include "modules/agreement/design/ag_directoriesfrm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/core/params/DisplayPaths.h"
#include "rtl/gui/forms/AppUi.h"

namespace agreement {

namespace {

[[noreturn]] void AssertionFailure() { throw kiv::Exception("Assertion failure (ag_directoriesfrm)"); }

// Tables and searches may serve as directories.
const std::vector<int32_t> kDirectoryNodeTypes = {12, 19};

// The label is the visible Russian caption; the other three are Qt object names, by which the
// widgets can be found.
struct TRowText {
    const char* label;
    const char* edit;
    const char* button;
    const char* combo;
};
// Entry r describes row r, so the order must stay that of TRow and of the results list in the
// constructor.
constexpr TRowText kRowTexts[TAgreemenTablesDirectoriesFrm::kRowCount] = {
    {"Справочник видов документов:", "edDocumentsKinds", "btnDocumentsKinds", "cbDocumentKindField"},
    {"Справочник пунктов согласования:", "edTokens", "btnTokens", "cbTokenField"},
    {"Справочник контрагентов:", "edContragents", "btnContragents", "cbContragentNameField"},
    {"Справочник типов пунктов маршрута:", "edRouteNodesTypes", "btnRouteNodesTypes", "cbRouteNodeTypeField"},
    {"Справочник типов дуг маршрута:", "edRouteArcsTypes", "btnRouteArcsTypes", "cbRouteArcTypeField"},
    {"Справочник филиалов:", "edLPUs", "btnLPUs", "cbLPUName"},
};

// The fixed part takes 73 bytes in UTF-8, which leaves 86 for digits before snprintf would cut the
// text. The format %.0f prints the id, held as a double, without a fraction or an exponent.
std::string NoMetadataText(double tableId) {
    char text[160];
    std::snprintf(text, sizeof text, "Не удалось получить метаданные таблицы %.0f", tableId);
    return text;
}

}  // namespace

TAgreemenTablesDirectoriesFrm::TAgreemenTablesDirectoriesFrm(QWidget* owner, kiv::IKivoraKernel* kernel)
    : QDialog(owner), FKernel(kernel) {
    FTreeBrowser = kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase");
    // Checked once here, so ChooseDirectory uses FTreeBrowser without a test of its own.
    if (!FTreeBrowser) AssertionFailure();
    QObject* images = nullptr;
    if (kernel) kernel->GetImageList(images, kiv::size16x16);
    // Null when the kernel has no such list or it is of another class; the field lists then appear
    // without icons.
    FImages = dynamic_cast<const kiv::platform::TImageList*>(images);

    setWindowTitle(QStringLiteral("Справочники таблиц согласования"));
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(554, 211);
    setMinimumSize(554, 182);

    Directories = {};
    // The pairs follow TRow, not the member order of the struct: index 2 is Contragents, which the
    // struct declares after the route arc types. The pointers aim into this dialog's own
    // Directories, so they hold as long as the dialog does.
    const std::array<std::pair<double*, int32_t*>, kRowCount> results = {{
        {&Directories.DocumentsKinds, &Directories.DocumentKindName},
        {&Directories.Tokens, &Directories.RouteNodeTokenName},
        {&Directories.Contragents, &Directories.ContragentName},
        {&Directories.RouteNodesTypes, &Directories.RouteNodeTypeName},
        {&Directories.RouteArcsTypes, &Directories.RouteArcTypeName},
        {&Directories.LPUs, &Directories.LPUName},
    }};

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (int r = 0; r < kRowCount; ++r) {
        TRowControls& row = rows_[r];
        row.directory = results[r].first;
        row.nameField = results[r].second;
        auto* label = new QLabel(QString::fromUtf8(kRowTexts[r].label), this);
        row.edit = new QLineEdit(this);
        row.edit->setObjectName(QString::fromUtf8(kRowTexts[r].edit));
        row.edit->setReadOnly(true);
        row.button = new QPushButton(QStringLiteral("..."), this);
        row.button->setObjectName(QString::fromUtf8(kRowTexts[r].button));
        row.button->setFixedWidth(24);
        row.combo = new QComboBox(this);
        row.combo->setObjectName(QString::fromUtf8(kRowTexts[r].combo));
        row.combo->setMinimumWidth(150);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.edit, r, 1);
        grid->addWidget(row.button, r, 2);
        grid->addWidget(row.combo, r, 3);
        // ChooseDirectory raises on several paths, and an exception must not travel through Qt's
        // event dispatch; RunGuarded stands between them.
        connect(row.button, &QPushButton::clicked, this, [this, r] { kiv::AppUi::RunGuarded([this, r] { ChooseDirectory(r); }); });
        // The activated signal comes only from a choice by the user, so clearing and refilling the
        // combo box in ChooseDirectory does not call SelectField.
        connect(row.combo, &QComboBox::activated, this, [this, r](int index) { SelectField(r, index); });
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    // Accepting checks no row: a table without a name field, or an empty row, passes on as 0.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
}

TAgreemenTablesDirectoriesFrm::~TAgreemenTablesDirectoriesFrm() = default;

void TAgreemenTablesDirectoriesFrm::ChooseDirectory(int r) {
    TRowControls& row = rows_.at(static_cast<size_t>(r));
    const kiv::ComPtr<kiv::INodeSelector> selector = FTreeBrowser->GetNodeSelector();
    if (!selector) AssertionFailure();
    selector->Init(kDirectoryNodeTypes, *row.directory, false);
    // A cancelled picker leaves the row as it was.
    if (!selector->Execute()) return;
    const double table = selector->NodeID();
    row.edit->setText(QStringLiteral("%1/%2").arg(QString::fromStdString(selector->NodePath()),
                                                  QString::fromStdString(selector->NodeName())));
    *row.directory = table;
    const kiv::ComPtr<kiv::ITableFactory> factory = kiv::GetKernelComponent<kiv::ITableFactory>(FKernel.Get(), "table_metadata");
    if (!factory) AssertionFailure();
    const kiv::ComPtr<kiv::ITableMetadata> metadata = kiv::TableMetadataOf(factory.Get(), table);
    if (!metadata) throw kiv::Exception(NoMetadataText(table));
    // The name field belonged to the table chosen before.
    *row.nameField = 0;
    // The descriptors and the combo items are emptied and refilled together, since SelectField
    // uses the item's position as an index into the descriptors.
    row.fields.clear();
    row.combo->clear();
    for (int32_t i = 0; i < metadata->GetFieldCount(); ++i) {
        kiv::TFieldDescriptor field;
        metadata->GetFieldByIndex(i, field);
        const QString name = QString::fromStdString(field.Name);
        // The branches row gets plain names, as does every row when there is no image list;
        // elsewhere the icon shows the field's data type.
        if (r == rowLPUs || !FImages)
            row.combo->addItem(name);
        else
            row.combo->addItem(kiv::platform::ImageListIcon(FImages, kiv::getFieldTypeToImage(field.DataType)), name);
        // Moved last, after the name and data type have been read from the descriptor. One push
        // per added item keeps both lists equally long.
        row.fields.push_back(std::move(field));
    }
    // Qt selects the first item added to an empty combo box. Resetting to -1 keeps the display in
    // step with the name field, which is still 0.
    row.combo->setCurrentIndex(-1);
}

void TAgreemenTablesDirectoriesFrm::SelectField(int r, int index) {
    TRowControls& row = rows_.at(static_cast<size_t>(r));
    // Covers -1 and a row whose table was not loaded yet. The stored value is the field's id, not
    // its position: with fields of ids 1, 5 and 7, index 1 stores 5.
    if (index < 0 || index >= static_cast<int>(row.fields.size())) return;
    *row.nameField = row.fields[static_cast<size_t>(index)].ID;
}

}  // namespace agreement
