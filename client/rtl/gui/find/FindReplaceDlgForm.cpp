#include "rtl/gui/find/FindReplaceDlgForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"

namespace kiv {

namespace {

constexpr int kHistoryDepth = 8;

// Slots 0-7 the search texts, 8-15 the replacement texts.
std::array<QString, 2 * kHistoryDepth> historyWords;
int lastResult = 0;

QString* HistoryOf(TFormType FormType) { return historyWords.data() + (FormType == ftFIND ? 0 : kHistoryDepth); }

}  // namespace

void SetLastHistoryWord(const QString& Word, TFormType FormType) {
    QString* entries = HistoryOf(FormType);
    int i = kHistoryDepth - 1;
    for (int k = 0; k < kHistoryDepth; ++k)
        if (entries[k] == Word) {
            i = k;
            break;
        }
    for (; i > 0; --i) entries[i] = entries[i - 1];
    entries[0] = Word;
}

QString GetLastHistoryWord(TFormType FormType) { return HistoryOf(FormType)[0]; }

QStringList HistoryWords(TFormType FormType) {
    QStringList words;
    const QString* entries = HistoryOf(FormType);
    for (int k = 0; k < kHistoryDepth; ++k)
        if (!entries[k].isEmpty()) words << entries[k];
    return words;
}

int LastFindReplaceResult() { return lastResult; }

int GetFindReplaceDlgRes(QWidget* Owner, TFormType FormType, const QString& TextToFind) {
    TMenuForm form(Owner, FormType, TextToFind, GetLastHistoryWord(ftREPLACE));
    form.CTextToFind->addItems(HistoryWords(ftFIND));
    if (FormType == ftREPLACE) form.CTextToReplace->addItems(HistoryWords(ftREPLACE));
    const int result = form.exec();
    if (result == kFindDlgCancel || (result & kFindDlgAccepted) == 0) return kFindDlgCancel;
    lastResult = result;
    SetLastHistoryWord(form.TextToFind(), ftFIND);
    if (FormType == ftREPLACE) SetLastHistoryWord(form.TextToReplace(), ftREPLACE);
    return result;
}

TSynSearchOptions DlgResToSearchOption(int Result, TFormType FormType) {
    TSynSearchOptions options;
    if (Result & kFindDlgMatchCase) options |= ssoMatchCase;
    if (Result & kFindDlgWholeWord) options |= ssoWholeWord;
    if (Result & kFindDlgBackwards) options |= ssoBackwards;
    if (!(Result & kFindDlgFromCursor)) options |= ssoEntireScope;
    if (!(Result & kFindDlgWholeText)) options |= ssoSelectedOnly;
    if (FormType == ftREPLACE) options |= ssoReplace;
    if (Result & kFindDlgReplaceAll) options |= ssoReplaceAll;
    if (Result & kFindDlgPrompt) options |= ssoPrompt;
    return options;
}

TSynSearchOptions AdoptToFind(TSynSearchOptions Options) {
    return Options & (ssoMatchCase | ssoWholeWord | ssoBackwards | ssoPrompt);
}

void ShowNotFoundText(const QString& Text) {
    AppUi::AdvMessageBox(
        QStringLiteral("Поиск"),
        QStringLiteral("Строка поиска '") + Text + QStringLiteral("'") + QStringLiteral(" не найдена."), 0x40);
}

void TReplaceDlgProcObj::ReplasePromptDlg(QObject*, const QString& ASearch, const QString& AReplace, int, int,
                                          TSynReplaceAction& Action) {
    enum { kReplace = 100, kReplaceAll, kSkip };
    AppUi::TConfirmDialog dialog = AppUi::CreateConfirmDialog(
        QStringLiteral("Заменить '") + ASearch + QStringLiteral("' на '") + AReplace + QStringLiteral("'?"),
        QStringLiteral("Подтвердите замену"),
        {{QStringLiteral("Заменить"), kReplace},
         {QStringLiteral("Заменить всё"), kReplaceAll},
         {QStringLiteral("Пропустить"), kSkip},
         {QStringLiteral("Отмена"), AppUi::IDCANCEL}});
    dialog.spec.defaultAnswer = kReplace;
    switch (dialog.Execute()) {
        case kReplace: Action = raReplace; break;
        case kReplaceAll: Action = raReplaceAll; break;
        case kSkip: Action = raSkip; break;
        default: Action = raCancel; break;
    }
}

// --- TMenuForm

namespace {

QWidget* Panel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TMenuForm::TMenuForm(QWidget* Owner, TFormType FormType, const QString& TextToFind, const QString& TextToReplace)
    : QDialog(Owner), FFormType(FormType), FTextToFind(TextToFind), FTextToReplace(TextToReplace) {
    setObjectName(QStringLiteral("MenuForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);

    EditPanel = Panel(this, "EditPanel");
    auto* edits = new QGridLayout(EditPanel);
    edits->setContentsMargins(0, 0, 0, 0);
    LabelFind = Named(new QLabel(QStringLiteral("Найти текст:"), EditPanel), "LabelFind");
    LabelReplace = Named(new QLabel(QStringLiteral("Заменить на:"), EditPanel), "LabelReplace");
    CTextToFind = Named(new QComboBox(EditPanel), "CTextToFind");
    CTextToReplace = Named(new QComboBox(EditPanel), "CTextToReplace");
    for (QComboBox* combo : {CTextToFind, CTextToReplace}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(260);
    }
    LabelFind->setBuddy(CTextToFind);
    LabelReplace->setBuddy(CTextToReplace);
    edits->addWidget(LabelFind, 0, 0);
    edits->addWidget(CTextToFind, 0, 1);
    edits->addWidget(LabelReplace, 1, 0);
    edits->addWidget(CTextToReplace, 1, 1);
    edits->setColumnStretch(1, 1);
    column->addWidget(EditPanel);

    TopPanel = Panel(this, "TopPanel");
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    auto* options = Named(new QGroupBox(QStringLiteral("Опции"), TopPanel), "GroupOptions");
    auto* optionsColumn = new QVBoxLayout(options);
    CBSensitive = Named(new QCheckBox(QStringLiteral("Учитывать регистр"), options), "CBSensitive");
    CBWhole = Named(new QCheckBox(QStringLiteral("Слово целиком"), options), "CBWhole");
    CBPrompt = Named(new QCheckBox(QStringLiteral("Запрос на замену"), options), "CBPrompt");
    for (QCheckBox* b : {CBSensitive, CBWhole, CBPrompt}) optionsColumn->addWidget(b);
    auto* direction = Named(new QGroupBox(QStringLiteral("Направление"), TopPanel), "GroupDirection");
    auto* directionColumn = new QVBoxLayout(direction);
    RBForward = Named(new QRadioButton(QStringLiteral("Вперед"), direction), "RBForward");
    RBBackward = Named(new QRadioButton(QStringLiteral("Назад"), direction), "RBBackward");
    directionColumn->addWidget(RBForward);
    directionColumn->addWidget(RBBackward);
    directionColumn->addStretch(1);
    top->addWidget(options, 1);
    top->addWidget(direction, 1);
    column->addWidget(TopPanel);

    BottomPanel = Panel(this, "BottomPanel");
    auto* bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* scope = Named(new QGroupBox(QStringLiteral(" Область "), BottomPanel), "GroupScope");
    auto* scopeColumn = new QVBoxLayout(scope);
    RBGlobal = Named(new QRadioButton(QStringLiteral("Во всем тексте"), scope), "RBGlobal");
    RBSelected = Named(new QRadioButton(QStringLiteral("В выделенном тексте"), scope), "RBSelected");
    scopeColumn->addWidget(RBGlobal);
    scopeColumn->addWidget(RBSelected);
    auto* origin = Named(new QGroupBox(QStringLiteral("Начало"), BottomPanel), "GroupOrigin");
    auto* originColumn = new QVBoxLayout(origin);
    RBFromCursor = Named(new QRadioButton(QStringLiteral("От курсора"), origin), "RBFromCursor");
    RBEntire = Named(new QRadioButton(QStringLiteral("С начала"), origin), "RBEntire");
    originColumn->addWidget(RBFromCursor);
    originColumn->addWidget(RBEntire);
    bottom->addWidget(scope, 1);
    bottom->addWidget(origin, 1);
    column->addWidget(BottomPanel);

    ButtonPanel = Panel(this, "ButtonPanel");
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    OkButton = Named(new QPushButton(QStringLiteral("OK"), ButtonPanel), "OkButton");
    OkButton->setDefault(true);
    RepAllBtnPanel = Panel(ButtonPanel, "RepAllBtnPanel");
    auto* repAll = new QHBoxLayout(RepAllBtnPanel);
    repAll->setContentsMargins(0, 0, 0, 0);
    ReplaceAllButton = Named(new QPushButton(QStringLiteral("Заменить все"), RepAllBtnPanel), "ReplaceAllButton");
    ReplaceAllButton->setAutoDefault(false);
    repAll->addWidget(ReplaceAllButton);
    CancelButton = Named(new QPushButton(QStringLiteral("Отменить"), ButtonPanel), "CancelButton");
    CancelButton->setAutoDefault(false);
    for (QPushButton* b : {OkButton, ReplaceAllButton, CancelButton}) b->setMinimumSize(75, 25);
    buttons->addWidget(OkButton);
    buttons->addWidget(RepAllBtnPanel);
    buttons->addWidget(CancelButton);
    column->addWidget(ButtonPanel);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { ReplaceAllButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    CTextToFind->installEventFilter(this);
    if (CTextToFind->lineEdit()) CTextToFind->lineEdit()->installEventFilter(this);
}

void TMenuForm::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TMenuForm::FormShow() {
    const bool replace = FFormType == ftREPLACE;
    setWindowTitle(replace ? QStringLiteral("Замена текста") : QStringLiteral("Поиск текста"));
    for (QWidget* w : {static_cast<QWidget*>(RepAllBtnPanel), static_cast<QWidget*>(LabelReplace),
                       static_cast<QWidget*>(CTextToReplace), static_cast<QWidget*>(CBPrompt)})
        w->setVisible(replace);
    if (replace) CTextToReplace->setEditText(FTextToReplace);
    CTextToFind->setEditText(FTextToFind);
    RBForward->setChecked(true);
    RBFromCursor->setChecked(true);
    RBGlobal->setChecked(true);
    CBPrompt->setChecked(true);
    if (const int last = lastResult; last > 0) {
        (last & kFindDlgWholeText ? RBGlobal : RBSelected)->setChecked(true);
        (last & kFindDlgFromCursor ? RBFromCursor : RBEntire)->setChecked(true);
        (last & kFindDlgBackwards ? RBBackward : RBForward)->setChecked(true);
        CBSensitive->setChecked(last & kFindDlgMatchCase);
        CBWhole->setChecked(last & kFindDlgWholeWord);
        if (replace) CBPrompt->setChecked(last & kFindDlgPrompt);
    }
    CTextToFind->setFocus();
    if (CTextToFind->lineEdit()) CTextToFind->lineEdit()->selectAll();
}

int TMenuForm::GetMaskedResult() const {
    int result = kFindDlgAccepted;
    if (RBGlobal->isChecked()) result |= kFindDlgWholeText;
    if (RBFromCursor->isChecked()) result |= kFindDlgFromCursor;
    if (RBBackward->isChecked()) result |= kFindDlgBackwards;
    if (CBSensitive->isChecked()) result |= kFindDlgMatchCase;
    if (CBWhole->isChecked()) result |= kFindDlgWholeWord;
    if (FFormType == ftREPLACE && CBPrompt->isChecked()) result |= kFindDlgPrompt;
    return result;
}

bool TMenuForm::NotEditFilling() {
    if (!CTextToFind->currentText().isEmpty()) return false;
    AppUi::AlertError("Строка поиска не может быть пустой.");
    CTextToFind->setFocus();
    return true;
}

void TMenuForm::Accept(int extraBits) {
    if (NotEditFilling()) return;
    FTextToFind = CTextToFind->currentText();
    FTextToReplace = CTextToReplace->currentText();
    done(GetMaskedResult() | extraBits);
}

void TMenuForm::OkButtonClick() { Accept(0); }

void TMenuForm::ReplaceAllButtonClick() { Accept(kFindDlgReplaceAll); }

void TMenuForm::CancelButtonClick() { done(kFindDlgCancel); }

void TMenuForm::reject() { done(kFindDlgCancel); }

bool TMenuForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkButtonClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelButtonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kiv
