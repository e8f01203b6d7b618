// The frame that shows and edits the attributes of one node of the metadata tree: name,
// identifier, description, image, text style, default action, link target and, for a table,
// its record count and control sums. The changed attributes go to the server in one request.
// The history page, a component of a module this program does not hold, is not shown, so the
// frame has nothing to refresh when its host is shown.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kiv {

class TKivNode;
struct TNodeTypeRec;

class TNodeProps : public QWidget {
    Q_OBJECT
public:
    enum TChange : uint8_t { chProps = 1, chHistory = 2 };

    TNodeProps(QWidget* AOwner, PIntfRec AIntfRec, IKivoraKernel* AKernel);
    ~TNodeProps() override;

    void SetNode(TKivNode* Node);
    TKivNode* Node() const { return fBrowsedNode; }
    bool HasChanges() const { return _changes != 0; }
    // May the host close: asks "Сохранить изменения?" when there are changes.
    bool CloseQuery();
    // Saves the changes; a refused save raises and keeps them.
    void ApplyChanges();
    // Reloads, drops the changes and asks the host to close (a queued call of OnCloseHost).
    void CancelChanges();
    // Given the host: closes it.
    std::function<void()> OnCloseHost;

    QAction* ActionOk() const { return action_ok; }
    QAction* ActionApply() const { return action_apply; }
    QAction* ActionCancel() const { return action_cancel; }
    QTabWidget* Pages() const { return Pages_; }
    uint32_t Style() const { return fStyle; }
    int32_t Image() const { return Image_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKivNode* fBrowsedNode = nullptr;
    PIntfRec fIntfRec;
    int32_t Image_ = 0;
    int32_t NodeTypeID = 0;
    TNodeTime NodeTime;
    uint32_t fStyle = 0;
    std::string NodePath;
    TNodeTypeRec* NodeType = nullptr;
    int32_t DefaultAction = 0;
    double SymLinkID = 0;
    std::string SLPath;
    bool fStrictSymLink = false;
    uint32_t CustomColor = 0;
    ComPtr<INodeSelector> NodeSelector;
    ComPtr<ITreeManipulator> TreeManipulator;
    std::vector<int32_t> childrenTypes;
    ComPtr<IKivoraKernel> FKernel;
    uint8_t _changes = 0;
    bool loading_ = false;

    QAction* action_ok;
    QAction* action_apply;
    QAction* action_cancel;
    QTabWidget* Pages_;
    QWidget *Common, *SymLink, *ACL, *Layout, *History;
    QLabel *Icon1, *Icon2, *Icon3;
    QLabel *edName1, *edNodeType1, *edFullName1, *edSize, *edCreated, *edContentModified, *edAttrsModified,
        *edModifiedUser;
    QLineEdit* edIdentifier;
    QComboBox* cbDefaultAction;
    QLabel *lblRecordCountLbl, *lblRecordCount, *lblRefreshRecordCount, *lblControlSums;
    QPlainTextEdit* mDescription;
    QCheckBox* cbShowHint;
    QLabel *edName2, *edNodeType2, *edFullName2, *edSLPath;
    QPushButton* btChangeSLNode;
    QCheckBox* cbShowSymLinkChilds;
    QLineEdit* edName;
    QPushButton *btChangeImage, *DefIcon;
    QComboBox* cbColor;
    QCheckBox *cbBold, *cbItalic, *cbUnderline, *cbStrikeout;
    QGroupBox* ChildrenGroup;
    QLabel* ChildrenTypesLabel;
    QPushButton* ChildrenButton;

    void BuildForm();
    QLabel* FactLabel(QWidget* parent);
    void UpdateActions();
    void AddChange(TChange c);
    void ReloadProps();
    void LoadFromNode();
    void ClearProps();
    void FillDefaultActions();
    void ShowCommonInfo();
    void SetStyle(uint32_t Value);
    void ColorClicked(int index);
    void StyleBoxClicked(QCheckBox* box, uint32_t bit);
    void IdentifierExit();
    void NameExit();
    void ChangeImage();
    void SetDefaultIcon();
    void ChangeLinkTarget();
    void ChangeChildrenTypes();
    void RefreshRecordCount();
    void ShowControlSums();
    QPixmap IconPaint() const;
    int32_t NewDefaultAction();
};

}  // namespace kiv
