/*
 * Lays out and runs the dialog in which the user picks an argument for the expression editor. The
 * editor gets it through Factory, fills the tree with Init and then runs it; the tree's two
 * signals come back here to enable OK and to accept on a double click. Both handlers ask
 * HasProperlySelection, so button and double click agree on what may be chosen.
 */
#include "rtl/core/expr/ExpEditorArgTuningForm.h"

#include <QFont>

namespace kiv {

namespace {
constexpr int kWidth = 526;
constexpr int kHeight = 451;
constexpr int kBottomHeight = 41;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kOkLeft = 356;
constexpr int kCancelLeft = 437;
constexpr int kButtonTop = 6;
}  // namespace

// resizeEvent uses the panel, buttons and tree. Calling resize before they exist works because Qt
// holds back the resize event of a hidden widget until it is shown.
TArgTuneForm::TArgTuneForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Выбор аргумента"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    resize(kWidth, kHeight);
    BottomPanel = new QWidget(this);
    OkButton = new QPushButton(QStringLiteral("OK"), BottomPanel);
    OkButton->setEnabled(false);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), BottomPanel);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    FTree = new TArgumentTuneTree(this);
    FTree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(FTree, &TArgumentTuneTree::selectedNodeChanged, this, &TArgTuneForm::TreeGridSelectNode);
    connect(FTree, &TArgumentTuneTree::nodeDoubleClicked, this, &TArgTuneForm::TreeGridDoubleClick);
}

TArgTuneDialogFactory TArgTuneForm::Factory() {
    return [](TExpressionEditorControl* editor) -> std::unique_ptr<TArgTuneDialog> {
        return std::make_unique<TArgTuneForm>(editor ? editor->window() : nullptr);
    };
}

void TArgTuneForm::Init(TArgumentItem* argument, TExpressionEditorControl* editor) {
    FTree->Init(argument, editor, 0);
    // Sets the button once by hand, so that it fits the initial selection even if no signal came
    // while the tree was built.
    TreeGridSelectNode();
}

void TArgTuneForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The buttons keep their distance from the right and bottom edges of the design size.
    const int dx = width() - kWidth;
    BottomPanel->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
    OkButton->setGeometry(kOkLeft + dx, kButtonTop, kButtonWidth, kButtonHeight);
    CancelButton->setGeometry(kCancelLeft + dx, kButtonTop, kButtonWidth, kButtonHeight);
    FTree->setGeometry(0, 0, width(), height() - kBottomHeight);
    // Must follow the tree's setGeometry, as it reads the viewport's new width.
    FTree->Model().SetColWidths(0, std::max(FTree->viewport()->width(), 1));
}

void TArgTuneForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FTree->setFocus(Qt::OtherFocusReason);
}

void TArgTuneForm::TreeGridSelectNode() { OkButton->setEnabled(FTree->HasProperlySelection()); }

void TArgTuneForm::TreeGridDoubleClick() {
    if (FTree->HasProperlySelection()) done(QDialog::Accepted);
}

}  // namespace kiv
