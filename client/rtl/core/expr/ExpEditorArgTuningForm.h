// The dialog "Выбор аргумента": the argument tree over the form, OK only while the tree has an
// argument selected, a double click on such a node closing it with OK.
#pragma once

#include <QDialog>
#include <QPushButton>

#include "rtl/core/expr/ExpEditorArgTree.h"

namespace kiv {

class TArgTuneForm : public QDialog, public TArgTuneDialog {
    Q_OBJECT

public:
    explicit TArgTuneForm(QWidget* owner = nullptr);

    // What the editor's argument items open.
    static TArgTuneDialogFactory Factory();

    void Init(TArgumentItem* argument, TExpressionEditorControl* editor) override;
    void ShowSelectedPath(const std::vector<int32_t>& path) override { FTree->ShowSelectedPath(path); }
    bool Execute() override { return exec() == QDialog::Accepted; }
    void ApplyChanges(TArgumentItem*) override { FTree->ApplyChanges(); }
    std::vector<int32_t> GetSelectedPath() override { return FTree->GetSelectedPath(); }

    TArgumentTuneTree* Tree() const { return FTree; }
    QWidget* BottomPanel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void TreeGridSelectNode();
    void TreeGridDoubleClick();

    TArgumentTuneTree* FTree = nullptr;
};

}  // namespace kiv
