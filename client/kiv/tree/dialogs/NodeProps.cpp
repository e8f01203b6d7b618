#include "kiv/tree/dialogs/NodeProps.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kiv/startup/version.h"
#include "kiv/tree/diagnostics/ControlSumsFrm.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/dialogs/NodePropsBody.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"

namespace kiv {

namespace {

constexpr int32_t kTableNodeType = 12;

QColor FromWindowsColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ToWindowsColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

// A 48-pixel swatch of the colour, for the colour list.
QIcon Swatch(const QColor& color) {
    QPixmap p(48, 14);
    p.fill(color);
    QPainter(&p).drawRect(0, 0, 47, 13);
    return QIcon(p);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string TimeText(double t) {
    std::string text;
    DateTimeToStrOrUnknown(t, text);
    return text;
}

}  // namespace

TNodeProps::TNodeProps(QWidget* AOwner, PIntfRec AIntfRec, IKivoraKernel* AKernel)
    : QWidget(AOwner), fIntfRec(AIntfRec), FKernel(AKernel) {
    setObjectName("NodeProps");
    BuildForm();
    // The floating panel keeps the size the user gave it; the pages shrink inside.
    setMinimumSize(120, 100);
    TreeManipulator = GetKernelComponent<ITreeManipulator>(AKernel, "metabase");
    if (ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(AKernel, "metabase"))
        NodeSelector = browser->GetNodeSelector();
    // The access-rights editor and the history page come from modules that this program does not
    // hold: the "Доступ" page stays empty and the "История" tab is hidden.
    Pages_->setCurrentWidget(Common);
    Pages_->setTabVisible(Pages_->indexOf(History), false);
    Pages_->setTabVisible(Pages_->indexOf(SymLink), false);
    edIdentifier->setToolTip(
        "Для этого поля допустимыми являются символы русского и\r"
        "английского алфавитов, цифры и символ подчеркивания '_'.");
    ClearProps();
    UpdateActions();
}

TNodeProps::~TNodeProps() = default;

QLabel* TNodeProps::FactLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QLabel::customContextMenuRequested, label, [label](const QPoint& at) {
        QMenu menu;
        QAction* copy = menu.addAction("Копировать");
        if (menu.exec(label->mapToGlobal(at)) == copy) QApplication::clipboard()->setText(label->text());
    });
    return label;
}

void TNodeProps::BuildForm() {
    auto* root = new QVBoxLayout(this);
    Pages_ = new QTabWidget(this);
    Pages_->setObjectName("Pages");
    root->addWidget(Pages_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    action_ok = new QAction("OK", this);
    action_apply = new QAction("Сохранить", this);
    action_cancel = new QAction("Закрыть", this);
    for (QAction* a : {action_ok, action_apply, action_cancel}) {
        auto* b = new QPushButton(a->text(), this);
        b->setObjectName(a == action_ok ? "btOk" : a == action_apply ? "btApply" : "btCancel");
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] {
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
        });
        if (a == action_ok) b->setDefault(true);
        bottom->addWidget(b);
    }
    root->addLayout(bottom);
    auto guarded = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            AppUi::AlertError(e.what());
        }
    };
    connect(action_ok, &QAction::triggered, this, [this, guarded] {
        guarded([this] {
            ApplyChanges();
            CancelChanges();
        });
    });
    connect(action_apply, &QAction::triggered, this, [this, guarded] { guarded([this] { ApplyChanges(); }); });
    connect(action_cancel, &QAction::triggered, this, [this] { CancelChanges(); });

    auto page = [this](const char* name, const char* title) {
        auto* w = new QWidget;
        w->setObjectName(name);
        Pages_->addTab(w, QString::fromUtf8(title));
        return w;
    };
    Common = page("Common", "Общие");
    SymLink = page("SymLink", "Ярлык");
    ACL = page("ACL", "Доступ");
    Layout = page("Layout", "Вид");
    History = page("History", "История");

    auto icon = [](QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setFixedSize(32, 32);
        return l;
    };
    // General facts.
    auto* common = new QFormLayout(Common);
    Icon1 = icon(Common);
    edName1 = FactLabel(Common);
    common->addRow(Icon1, edName1);
    common->addRow("Тип:", edNodeType1 = FactLabel(Common));
    common->addRow("Полное имя:", edFullName1 = FactLabel(Common));
    common->addRow("Идентификатор:", edIdentifier = new QLineEdit(Common));
    edIdentifier->setObjectName("edIdentifier");
    common->addRow("Размер:", edSize = FactLabel(Common));
    common->addRow("Действие по умолчанию:", cbDefaultAction = new QComboBox(Common));
    cbDefaultAction->setObjectName("cbDefaultAction");
    common->addRow("Создан:", edCreated = FactLabel(Common));
    common->addRow("Изменено содержимое:", edContentModified = FactLabel(Common));
    common->addRow("Изменены атрибуты", edAttrsModified = FactLabel(Common));
    common->addRow("", edModifiedUser = FactLabel(Common));
    lblRecordCountLbl = new QLabel("Количество записей:", Common);
    auto* count = new QHBoxLayout;
    lblRecordCount = FactLabel(Common);
    lblRecordCount->setObjectName("lblRecordCount");
    lblRefreshRecordCount = new QLabel("<a href=\"#\">Обновить</a>", Common);
    lblRefreshRecordCount->setObjectName("lblRefreshRecordCount");
    lblControlSums = new QLabel("<a href=\"#\">Контрольные суммы</a>", Common);
    lblControlSums->setObjectName("lblControlSums");
    count->addWidget(lblRecordCount);
    count->addWidget(lblRefreshRecordCount);
    count->addWidget(lblControlSums);
    count->addStretch();
    common->addRow(lblRecordCountLbl, count);
    common->addRow("Описание:", mDescription = new QPlainTextEdit(Common));
    mDescription->setObjectName("mDescription");
    common->addRow(cbShowHint = new QCheckBox("Отображать в подсказке", Common));
    connect(lblRefreshRecordCount, &QLabel::linkActivated, this,
            [this, guarded] { guarded([this] { RefreshRecordCount(); }); });
    connect(lblControlSums, &QLabel::linkActivated, this, [this, guarded] { guarded([this] { ShowControlSums(); }); });

    // The link.
    auto* link = new QFormLayout(SymLink);
    Icon2 = icon(SymLink);
    link->addRow(Icon2, edName2 = FactLabel(SymLink));
    link->addRow("Тип:", edNodeType2 = FactLabel(SymLink));
    link->addRow("Полное имя:", edFullName2 = FactLabel(SymLink));
    link->addRow("Объект привязки:", edSLPath = FactLabel(SymLink));
    link->addRow(btChangeSLNode = new QPushButton("Изменить...", SymLink));
    btChangeSLNode->setToolTip("Выбор объекта привязки");
    link->addRow(cbShowSymLinkChilds = new QCheckBox("Не показывать дочерние", SymLink));
    connect(btChangeSLNode, &QPushButton::clicked, this, [this, guarded] { guarded([this] { ChangeLinkTarget(); }); });
    connect(cbShowSymLinkChilds, &QCheckBox::clicked, this, [this](bool on) {
        fStrictSymLink = on;
        AddChange(chProps);
    });

    // The look.
    auto* look = new QVBoxLayout(Layout);
    auto* nameRow = new QHBoxLayout;
    Icon3 = icon(Layout);
    nameRow->addWidget(Icon3);
    nameRow->addWidget(edName = new QLineEdit(Layout));
    edName->setObjectName("edName");
    look->addLayout(nameRow);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(btChangeImage = new QPushButton("Изменить значок...", Layout));
    btChangeImage->setObjectName("btChangeImage");
    btChangeImage->setToolTip("Выбор значка узла");
    imageRow->addWidget(DefIcon = new QPushButton("Значок по умолчанию", Layout));
    DefIcon->setObjectName("DefIcon");
    DefIcon->setToolTip("Установить значок по умолчанию для этого типа узла");
    look->addLayout(imageRow);
    auto* text = new QGroupBox(" Текст ", Layout);
    auto* textLayout = new QFormLayout(text);
    textLayout->addRow("Цвет:", cbColor = new QComboBox(text));
    cbColor->setObjectName("cbColor");
    for (const TNodeColor& c : kNodeColors) cbColor->addItem(Swatch(FromWindowsColor(c.value)), c.caption);
    cbColor->addItem("Другой ...");
    cbColor->addItem("По умолчанию");
    auto* attrs = new QVBoxLayout;
    attrs->addWidget(cbBold = new QCheckBox("Полужирный", text));
    attrs->addWidget(cbItalic = new QCheckBox("Курсив", text));
    attrs->addWidget(cbUnderline = new QCheckBox("Подчеркнутый", text));
    attrs->addWidget(cbStrikeout = new QCheckBox("Зачеркнутый", text));
    textLayout->addRow("Атрибуты:", attrs);
    look->addWidget(text);
    ChildrenGroup = new QGroupBox("Типы создаваемых узлов", Layout);
    auto* children = new QHBoxLayout(ChildrenGroup);
    children->addWidget(ChildrenTypesLabel = new QLabel(ChildrenGroup), 1);
    children->addWidget(ChildrenButton = new QPushButton("Изменить", ChildrenGroup));
    look->addWidget(ChildrenGroup);
    look->addStretch();
    connect(btChangeImage, &QPushButton::clicked, this, [this, guarded] { guarded([this] { ChangeImage(); }); });
    connect(DefIcon, &QPushButton::clicked, this, [this] { SetDefaultIcon(); });
    connect(ChildrenButton, &QPushButton::clicked, this,
            [this, guarded] { guarded([this] { ChangeChildrenTypes(); }); });
    connect(cbColor, qOverload<int>(&QComboBox::activated), this, [this](int i) { ColorClicked(i); });
    const std::pair<QCheckBox*, uint32_t> boxes[] = {{cbShowHint, kStyleDescriptionHint},
                                                     {cbBold, kStyleBold},
                                                     {cbItalic, kStyleItalic},
                                                     {cbUnderline, kStyleUnderline},
                                                     {cbStrikeout, kStyleStrikeOut}};
    for (const auto& [box, bit] : boxes) {
        box->setProperty("tag", bit);
        connect(box, &QCheckBox::clicked, this, [this, box, bit] { StyleBoxClicked(box, bit); });
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edName, edIdentifier, mDescription}) w->installEventFilter(this);
    connect(edName, &QLineEdit::textEdited, this, [this] { AddChange(chProps); });
    connect(edIdentifier, &QLineEdit::textEdited, this, [this] { AddChange(chProps); });
    connect(mDescription, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) AddChange(chProps);
    });
    connect(cbDefaultAction, qOverload<int>(&QComboBox::activated), this, [this] { AddChange(chProps); });
    connect(edIdentifier, &QLineEdit::editingFinished, this, [this] { IdentifierExit(); });
    connect(edName, &QLineEdit::editingFinished, this, [this] { NameExit(); });
}

void TNodeProps::UpdateActions() {
    action_apply->setEnabled(HasChanges());
    action_cancel->setText(HasChanges() ? "Отмена" : "Закрыть");
}

void TNodeProps::AddChange(TChange c) {
    if (loading_) return;
    _changes |= c;
    UpdateActions();
}

void TNodeProps::SetNode(TKivNode* Node) {
    fBrowsedNode = Node;
    childrenTypes = Node ? Node->GetChildrenTypes() : std::vector<int32_t>{};
    ChildrenTypesLabel->setText(childrenTypes.empty() ? "Разрешено создание узлов любых типов"
                                                      : "Настроены типы узлов, которые можно создавать");
    Pages_->setTabVisible(Pages_->indexOf(SymLink), Node && Node->IsSymLink);
    const bool table = Node && Node->NodeTypeID == kTableNodeType;
    for (QLabel* l : {lblRecordCountLbl, lblRecordCount, lblRefreshRecordCount, lblControlSums}) l->setVisible(table);
    lblRecordCount->setText("неизвестно");
    ReloadProps();
    _changes = 0;
    UpdateActions();
}

void TNodeProps::ReloadProps() {
    LoadFromNode();
    ShowCommonInfo();
}

void TNodeProps::ClearProps() {
    Image_ = NodeTypeID = 0;
    NodeTime = {};
    NodePath.clear();
    loading_ = true;
    edIdentifier->clear();
    mDescription->clear();
    edName->clear();
    loading_ = false;
    SetStyle(0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{edName, edIdentifier, mDescription, btChangeImage, DefIcon, cbShowHint, cbBold,
                                         cbItalic, cbUnderline, cbStrikeout, cbColor, ChildrenButton, cbDefaultAction})
        w->setEnabled(false);
}

void TNodeProps::LoadFromNode() {
    TKivNode* n = fBrowsedNode;
    if (!n) return ClearProps();
    n->Refresh(true);
    Image_ = n->Image;
    NodeTypeID = n->NodeTypeID;
    NodeTime = n->NodeTime;
    NodePath = n->ID != 0 ? n->Path() : std::string();
    loading_ = true;
    edIdentifier->setText(Q(n->Identifier));
    mDescription->setPlainText(Q(n->Description));
    edName->setText(Q(n->Text));
    loading_ = false;
    SetStyle(n->Style);
    FillDefaultActions();

    edName->setEnabled(n->CheckPermission(1));
    const bool editable = n->CheckPermission(6);
    edIdentifier->setEnabled(editable);
    for (QWidget* w : std::initializer_list<QWidget*>{mDescription, cbShowHint, cbBold, cbItalic, cbUnderline,
                                                      cbStrikeout, cbColor, DefIcon})
        w->setEnabled(editable);
    // The image picker belongs to the kernel; without one the button cannot act.
    btChangeImage->setEnabled(editable && FKernel && FKernel->CreateImageSelector());
    ChildrenGroup->setEnabled(!n->IsSymLink && NodeTypeID != 1 && NodeTypeID != 16);
    ChildrenButton->setEnabled(editable && ChildrenGroup->isEnabled());
    cbDefaultAction->setEnabled(editable && !n->IsInTrash() && NodeTypeID != 0 && NodeTypeID != 1 && NodeTypeID != 6);
    if (n->IsSymLink) {
        SymLinkID = n->SymLinkID;
        SLPath.clear();
        TKivNodeInfo target;
        if (TreeManipulator && TreeManipulator->GetNodeInfo(SymLinkID, target, SetOf({tmPathNeeded})))
            SLPath = target.NodePath + "/" + target.Text;
        fStrictSymLink = n->StrictSymLink;
        btChangeSLNode->setEnabled(editable && NodeSelector);
        cbShowSymLinkChilds->setChecked(n->StrictSymLink);
    }
}

void TNodeProps::FillDefaultActions() {
    cbDefaultAction->clear();
    TKivNode* n = fBrowsedNode;
    if (n->IsInTrash()) {
        cbDefaultAction->addItem("Отсутствует");
        cbDefaultAction->setCurrentIndex(0);
        return;
    }
    cbDefaultAction->addItem("Стандартное");
    cbDefaultAction->addItem("Отсутствует");
    DefaultAction = n->DefaultActionCommand();
    NodeType = fIntfRec && fIntfRec->NodeTypes ? fIntfRec->NodeTypes->GetByID(NodeTypeID) : nullptr;
    if (NodeType && NodeType->Actions) {
        for (int i = 0; i < NodeType->Actions->Count(); ++i) {
            const TNodeAction* action = NodeType->Actions->Get(i);
            const TCommand* command = fIntfRec->Commands ? fIntfRec->Commands->GetByID(action->Command) : nullptr;
            const QString title = command ? Q(command->Title) : QString();
            cbDefaultAction->addItem(title);
            if (action->Command == DefaultAction) cbDefaultAction->setCurrentIndex(i + 2);
            if (action->Default) cbDefaultAction->setItemText(0, cbDefaultAction->itemText(0) + " (" + title + ")");
        }
    }
    if (DefaultAction == -1) cbDefaultAction->setCurrentIndex(1);
    if (DefaultAction == 0) cbDefaultAction->setCurrentIndex(0);
}

QPixmap TNodeProps::IconPaint() const {
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    IImageManager* images = fIntfRec ? fIntfRec->ImagePainter.Get() : nullptr;
    TKivNode* n = fBrowsedNode;
    if (!images || !n) return p;
    QPainter c(&p);
    images->Draw(Image_, &c, 0, 0, size32x32, true, false);
    if (n->IsSymLink) {
        images->Draw(
            fIntfRec->NodeTypes && fIntfRec->NodeTypes->GetByID(2) ? fIntfRec->NodeTypes->GetByID(2)->Image : 0, &c, 0,
            0, size32x32, true, false);
        if (n->IsAncestor(n->ID)) images->Draw(n->ImageSLENA, &c, 12, 16, size16x16, true, false);
    }
    if (n->PinID != 0) images->Draw(30, &c, 12, 16, size16x16, true, false);
    if ((n->nodeState & 1) || n->UserIsLocked)
        images->Draw(29, &c, 12, 16, size16x16, true, false);
    else if (n->nodeState & 0x100)
        images->Draw(3011, &c, 12, 16, size16x16, true, false);
    if (n->subType >= 1 && n->subType <= 4) images->Draw(260 + n->subType, &c, 4, 10, size16x16, true, false);
    return p;
}

void TNodeProps::ShowCommonInfo() {
    TKivNode* n = fBrowsedNode;
    edName1->setText(edName->text());
    const QPixmap icon = IconPaint();
    Icon1->setPixmap(icon);
    Icon3->setPixmap(icon);
    if (!n) return;
    edSize->setText(QString::number(n->Size));
    edFullName1->setText(Q(NodePath) + edName->text());
    const TNodeTypeRec* type = fIntfRec && fIntfRec->NodeTypes ? fIntfRec->NodeTypes->GetByID(NodeTypeID) : nullptr;
    edNodeType1->setText(type ? Q(type->Title) : QString());
    edCreated->setText(Q(TimeText(NodeTime.creation)));
    QString content = Q(TimeText(NodeTime.contentModification));
    if (n->ReplId != -1) content += " [" + QString::number(n->ReplId, 'f', 0) + "]";
    edContentModified->setText(content);
    edAttrsModified->setText(Q(TimeText(NodeTime.attrsModification)));
    TKivNodeInfo user;
    edModifiedUser->setText(TreeManipulator && TreeManipulator->GetNodeInfo(n->ModUserID, user, 0) ? Q(user.Text)
                                                                                                   : QString());
    Pages_->setTabVisible(Pages_->indexOf(SymLink), n->IsSymLink);
    if (n->IsSymLink) {
        edName2->setText(edName1->text());
        edNodeType2->setText(edNodeType1->text());
        edFullName2->setText(edFullName1->text());
        edSLPath->setText(Q(SLPath));
        Icon2->setPixmap(icon);
    }
}

void TNodeProps::SetStyle(uint32_t Value) {
    fStyle = Value;
    for (QCheckBox* box : {cbShowHint, cbBold, cbItalic, cbUnderline, cbStrikeout})
        box->setChecked(Value & box->property("tag").toUInt());
    CustomColor = Value & kStyleColorMask;
    cbColor->setItemIcon(kCustomColorEntry, Swatch(FromWindowsColor(CustomColor)));
    cbColor->setCurrentIndex(ColorEntryOfStyle(Value));
}

void TNodeProps::StyleBoxClicked(QCheckBox* box, uint32_t bit) {
    fStyle = box->isChecked() ? fStyle | bit : fStyle & ~bit;
    AddChange(chProps);
}

void TNodeProps::ColorClicked(int index) {
    fStyle |= kStyleColored;
    if (index < kCustomColorEntry) {
        CustomColor = kNodeColors[static_cast<size_t>(index)].value;
    } else if (index == kCustomColorEntry) {
        const QColor chosen = QColorDialog::getColor(FromWindowsColor(CustomColor), this);
        // A cancelled dialog keeps the colour bit set and records no change.
        if (!chosen.isValid()) return;
        CustomColor = ToWindowsColor(chosen);
        cbColor->setItemIcon(kCustomColorEntry, Swatch(chosen));
    } else {
        fStyle &= ~kStyleColored;
    }
    fStyle = (fStyle & 0xFF000000) | CustomColor;
    AddChange(chProps);
}

void TNodeProps::IdentifierExit() {
    const QString clean = Q(CleanIdentifier(edIdentifier->text().toStdString()));
    if (clean != edIdentifier->text()) edIdentifier->setText(clean);
}

void TNodeProps::NameExit() {
    if (!fBrowsedNode || !edName->isEnabled()) return;
    std::string clean;
    if (fBrowsedNode->IsNewNameInvalid(edName->text().toStdString(), clean)) AppUi::AlertError(kBadNodeNameText);
    if (Q(clean) != edName->text()) edName->setText(Q(clean));
}

void TNodeProps::ChangeImage() {
    const ComPtr<IImageSelector> selector = FKernel ? FKernel->CreateImageSelector() : nullptr;
    if (!selector) return;  // the button is enabled only while the kernel offers one
    const QPoint at = btChangeImage->mapToGlobal(QPoint(0, btChangeImage->height()));
    selector->SetWindowPosition(at.x(), at.y(), 0, 0);
    selector->SetStdSize(SetOf({size16x16}));
    selector->SetSelection(Image_, 0, false, -1);
    int32_t chosen = Image_;
    TImageSize size = size16x16;
    if (!selector->Execute(chosen, size) || chosen == Image_) return;
    Image_ = chosen;
    ShowCommonInfo();
    AddChange(chProps);
}

void TNodeProps::SetDefaultIcon() {
    const TNodeTypeRec* type = fIntfRec && fIntfRec->NodeTypes ? fIntfRec->NodeTypes->GetByID(NodeTypeID) : nullptr;
    if (type) Image_ = type->Image;
    ShowCommonInfo();
    AddChange(chProps);
}

void TNodeProps::ChangeLinkTarget() {
    if (!NodeSelector) return;
    NodeSelector->Init({}, SymLinkID, false);
    if (!NodeSelector->Execute()) return;
    TKivNodeInfo target;
    NodeSelector->GetNodeInfo(target);
    SymLinkID = target.NodeID;
    SLPath = target.NodePath + "/" + target.Text;
    Image_ = target.ImageID;
    NodeTypeID = target.NodeTypeID;
    NodeTime = target.NodeTime;
    AddChange(chProps);
    ShowCommonInfo();
}

void TNodeProps::ChangeChildrenTypes() {
    // A kernel without the component raises its own error here.
    if (!GetKernelComponent<INodeTypeFilterFactory>(FKernel.Get(), "node_type_filter"))
        throw Exception("Компонент \"node_type_filter\" не найден");
    throw Exception("Компонент \"node_type_filter\" не предлагает выбора типов узлов");
}

void TNodeProps::RefreshRecordCount() {
    TKivNodeInfo info;
    const bool got =
        fBrowsedNode && TreeManipulator && TreeManipulator->GetNodeInfo(fBrowsedNode->ID, info, SetOf({tmRecordCount}));
    lblRecordCount->setText(Q(GroupedDigits(got ? info.recordCount : 0)));
}

void TNodeProps::ShowControlSums() {
    if (!fBrowsedNode || !FKernel) return;
    ComPtr<IKivoraSession> session = FKernel->GetKivoraSession();
    if (!session) throw Exception("TNodeProps: no session");
    TControlSumsFrm::ShowTableCheckSums(FKernel.Get(), session.Get(), TreeManipulator.Get(), fBrowsedNode->ID,
                                        fBrowsedNode->Text);
}

int32_t TNodeProps::NewDefaultAction() {
    const int i = cbDefaultAction->currentIndex();
    if (i == 1) return -1;
    if (i >= 2 && NodeType && NodeType->Actions && i - 2 < NodeType->Actions->Count())
        return NodeType->Actions->Get(i - 2)->Command;
    return 0;
}

void TNodeProps::ApplyChanges() {
    TKivNode* n = fBrowsedNode;
    if (!n) return;
    if (_changes & chProps) {
        ComPtr<IKivoraSession> session = FKernel ? FKernel->GetKivoraSession() : ComPtr<IKivoraSession>();
        const uint32_t version = session ? static_cast<uint32_t>(session->GetServerVersion()) : 0;
        TNodePropsSave s;
        s.descriptionEnabled = mDescription->isEnabled();
        s.identifierEnabled = edIdentifier->isEnabled();
        s.nameEnabled = edName->isEnabled();
        s.childrenTypesEnabled = ChildrenButton->isEnabled();
        // The image is editable with the identifier: the default image needs no picker.
        s.imageEnabled = edIdentifier->isEnabled();
        s.defaultActionEnabled = cbDefaultAction->isEnabled();
        s.linkTargetEnabled = btChangeSLNode->isEnabled();
        s.style = fStyle;
        s.description = mDescription->toPlainText().toStdString();
        s.identifier = edIdentifier->text().toStdString();
        s.name = edName->text().toStdString();
        s.childrenTypes = childrenTypes;
        s.image = Image_;
        const TNodeTypeRec* type = fIntfRec && fIntfRec->NodeTypes ? fIntfRec->NodeTypes->GetByID(NodeTypeID) : nullptr;
        s.typeKnown = type;
        s.typeImage = type ? type->Image : 0;
        s.defaultAction = NewDefaultAction();
        s.isSymLink = n->IsSymLink;
        s.symLinkID = SymLinkID;
        s.strictSymLink = fStrictSymLink;
        const std::vector<uint8_t> body = NodePropsBody(s, version);
        if (n->IsSymLink) n->NodeTypeID = NodeTypeID;
        if (s.defaultActionEnabled) n->SetDefaultAction(s.defaultAction);
        fIntfRec->TreeManipulator->_ModifyNode(n->ID, body.data(), static_cast<int32_t>(body.size()));
    }
    n->Identifier = edIdentifier->text().toStdString();
    n->Description = mDescription->toPlainText().toStdString();
    n->Image = Image_;
    n->Text = edName->text().toStdString();
    n->Style = fStyle;
    n->StrictSymLink = fStrictSymLink;
    if (n->IsSymLink) n->SymLinkID = SymLinkID;
    n->Refresh(true);
    n->Invalidate();
    _changes = 0;
    UpdateActions();
}

void TNodeProps::CancelChanges() {
    ReloadProps();
    _changes = 0;
    UpdateActions();
    if (OnCloseHost)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (OnCloseHost) OnCloseHost();
            },
            Qt::QueuedConnection);
}

bool TNodeProps::CloseQuery() {
    if (!HasChanges()) return true;
    switch (AppUi::ConfirmSave("Сохранить изменения?", false)) {
        case AppUi::IDYES: action_apply->trigger(); return !HasChanges();
        case AppUi::IDNO:
            ReloadProps();
            _changes = 0;
            UpdateActions();
            return true;
        default: return false;
    }
}

bool TNodeProps::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Escape) {
            if (CloseQuery()) CancelChanges();
            return true;
        }
        if (!e->text().isEmpty() || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) AddChange(chProps);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
