// What the settings designer's record nodes and the agreement component's properties answer for a
// record of a directory table, and the name by which the object inspector finds its editor; the
// directories the agreement tables refer to.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kiv::platform {
class TImageList;
}

namespace agreement {

// The directory tables the agreement tables refer to: chosen by the user before the tables are
// created, or created with them. Every table is a node id (0: none), every name field a field id
// of its table.
struct TAgreementTablesDirectories {
    double DocumentsKinds = 0;
    int32_t DocumentKindName = 0;
    double Tokens = 0;
    int32_t RouteNodeTokenName = 0;
    double RouteNodesTypes = 0;
    int32_t RouteNodeTypeName = 0;
    double RouteArcsTypes = 0;
    int32_t RouteArcTypeName = 0;
    double Contragents = 0;
    int32_t ContragentName = 0;
    double LPUs = 0;
    int32_t LPUName = 0;
    // Never chosen: always created with the tables.
    double Operations = 0;
    int32_t OperationName = 0;
};

// The dialog in which the user names the existing directory tables, and in each the field that
// holds the name, before the agreement tables are created. Directories holds the result once the
// dialog was accepted. A row's "..." asks the tree's node picker for a table or a search; a row
// whose picker is cancelled stays as it was.
class TAgreemenTablesDirectoriesFrm : public QDialog {
    Q_OBJECT
public:
    // The rows, top to bottom.
    enum TRow { rowDocumentsKinds, rowTokens, rowContragents, rowRouteNodesTypes, rowRouteArcsTypes, rowLPUs };
    static constexpr int kRowCount = 6;

    // Raises "Assertion failure (ag_directoriesfrm)" when the kernel has no tree browser.
    TAgreemenTablesDirectoriesFrm(QWidget* owner, kiv::IKivoraKernel* kernel);
    ~TAgreemenTablesDirectoriesFrm() override;

    TAgreementTablesDirectories Directories;

    // The "..." of a row: the picker, then the row's field list from the table's metadata; raises
    // "Не удалось получить метаданные таблицы %.0f" when there is none (the combo box keeps its
    // items).
    void ChooseDirectory(int row);
    // The user picked the field at index in the row's combo box.
    void SelectField(int row, int index);

    QLineEdit* Edit(int row) const { return rows_[row].edit; }
    QPushButton* Button(int row) const { return rows_[row].button; }
    QComboBox* Combo(int row) const { return rows_[row].combo; }

private:
    struct TRowControls {
        QLineEdit* edit = nullptr;
        QPushButton* button = nullptr;
        QComboBox* combo = nullptr;
        // The row's result members in Directories.
        double* directory = nullptr;
        int32_t* nameField = nullptr;
        // One descriptor per field of the chosen table, by position.
        std::vector<kiv::TFieldDescriptor> fields;
    };

    kiv::ComPtr<kiv::IKivoraKernel> FKernel;
    kiv::ComPtr<kiv::ITreeBrowser> FTreeBrowser;
    const kiv::platform::TImageList* FImages = nullptr;
    std::array<TRowControls, kRowCount> rows_;
};

// A record of a directory table that a property refers to (3 operations).
class IDesignDirectoryRecord : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{B10B9587-7959-4A40-B4BE-9934704DDAE5}");
    virtual void SetRecordID(double id) = 0;
    virtual double GetRecordID() = 0;
    // The directory's table and the field whose records are offered.
    virtual void GetFieldPath(kiv::TTableFieldPath& path) = 0;

protected:
    ~IDesignDirectoryRecord() = default;
};

// The type of a property that holds the interface, as the inspector's registrator keys its editors
// (the reflection's type name without its namespace).
inline constexpr const char* kDesignDirectoryRecordType = "IDesignDirectoryRecord*";

}  // namespace agreement
