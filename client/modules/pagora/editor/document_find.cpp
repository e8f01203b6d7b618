#include "modules/pagora/editor/document_find.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "modules/pagora/rtview/RtEditView.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"

namespace pagora {

namespace {

// Tells the user the search found nothing: the alert hook takes it when one is set.
void TellNoMatch() {
    const QString text = QString::fromUtf8(kNoMatchText);
    if (!kiv::AppUi::PassToAlertHook(text.toStdString(), {})) kiv::AppUi::Alert(text);
}

}  // namespace

QString InitialSearchText(const rt::RtEditView& editor) {
    const QString selected = editor.SelectedText();
    qsizetype end = 0;
    while (end < selected.size()) {
        const QChar c = selected[end];
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) break;
        ++end;
    }
    return selected.left(end);
}

bool FindInDocument(rt::RtEditView& editor, const QString& text, const rt::TRtSearchOptions& options) {
    if (editor.SearchText(text, options)) return true;
    TellNoMatch();
    return false;
}

bool ReplaceInDocument(rt::RtEditView& editor, const QString& text, const QString& replacement,
                       const rt::TRtSearchOptions& options) {
    if (!FindInDocument(editor, text, options)) return false;
    return replacement.isEmpty() ? editor.DeleteSelection() : editor.InsertText(replacement);
}

TDocFindDialog::TDocFindDialog(bool replace, QWidget* parent) : QDialog(parent) {
    setWindowTitle(replace ? QStringLiteral("Заменить") : QStringLiteral("Найти"));
    setModal(false);
    auto* fields = new QGridLayout;
    int rows = 0;
    const auto field = [fields, &rows](const QString& caption, const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        auto* label = new QLabel(caption);
        label->setBuddy(edit);
        fields->addWidget(label, rows, 0);
        fields->addWidget(edit, rows++, 1);
        return edit;
    };
    findEdit_ = field(QStringLiteral("Что:"), "findText");
    if (replace) replaceEdit_ = field(QStringLiteral("Чем:"), "replaceText");
    wholeWords_ = new QCheckBox(QStringLiteral("Только слово целиком"));
    matchCase_ = new QCheckBox(QStringLiteral("С учетом регистра"));
    auto* direction = new QGroupBox(QStringLiteral("Направление"));
    up_ = new QRadioButton(QStringLiteral("Вверх"));
    down_ = new QRadioButton(QStringLiteral("Вниз"));
    down_->setChecked(true);
    auto* directionRow = new QHBoxLayout(direction);
    directionRow->addWidget(up_);
    directionRow->addWidget(down_);
    auto* checks = new QVBoxLayout;
    checks->addWidget(wholeWords_);
    checks->addWidget(matchCase_);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addLayout(checks);
    optionsRow->addWidget(direction);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(optionsRow);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    findNext_ = new QPushButton(QStringLiteral("Найти далее"));
    findNext_->setDefault(true);
    buttons->addWidget(findNext_);
    connect(findNext_, &QPushButton::clicked, this, &TDocFindDialog::findNext);
    if (replace) {
        replace_ = new QPushButton(QStringLiteral("Заменить"));
        replaceAll_ = new QPushButton(QStringLiteral("Заменить все"));
        buttons->addWidget(replace_);
        buttons->addWidget(replaceAll_);
        connect(replace_, &QPushButton::clicked, this, &TDocFindDialog::replaceRequested);
        connect(replaceAll_, &QPushButton::clicked, this, &TDocFindDialog::replaceRequested);
    }
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    buttons->addWidget(cancel);
    buttons->addStretch();

    // Nothing to find, nothing to press.
    const auto enable = [this] {
        const bool any = !findEdit_->text().isEmpty();
        findNext_->setEnabled(any);
        if (replace_) replace_->setEnabled(any);
        if (replaceAll_) replaceAll_->setEnabled(any);
    };
    connect(findEdit_, &QLineEdit::textChanged, this, enable);
    enable();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);
}

QString TDocFindDialog::FindText() const { return findEdit_->text(); }

void TDocFindDialog::SetFindText(const QString& text) { findEdit_->setText(text); }

QString TDocFindDialog::ReplaceText() const { return replaceEdit_ ? replaceEdit_->text() : QString(); }

void TDocFindDialog::SetReplaceText(const QString& text) {
    if (replaceEdit_) replaceEdit_->setText(text);
}

rt::TRtSearchOptions TDocFindDialog::Options() const {
    rt::TRtSearchOptions options;
    options.down = down_->isChecked();
    options.matchCase = matchCase_->isChecked();
    options.wholeWords = wholeWords_->isChecked();
    return options;
}

void TDocFindDialog::SetOptions(const rt::TRtSearchOptions& options) {
    (options.down ? down_ : up_)->setChecked(true);
    matchCase_->setChecked(options.matchCase);
    wholeWords_->setChecked(options.wholeWords);
}

TDocFindDialog* TDocumentFinder::Make(bool replace) {
    auto* dialog = new TDocFindDialog(replace, &editor_);
    QObject::connect(dialog, &TDocFindDialog::findNext, dialog, [this, dialog] { Find(*dialog); });
    if (replace)
        QObject::connect(dialog, &TDocFindDialog::replaceRequested, dialog, [this, dialog] {
            ReplaceInDocument(editor_, dialog->FindText(), dialog->ReplaceText(), dialog->Options());
        });
    return dialog;
}

void TDocumentFinder::Find(const TDocFindDialog& dialog) { FindInDocument(editor_, dialog.FindText(), dialog.Options()); }

void TDocumentFinder::Show(QPointer<TDocFindDialog>& dialog, bool replace) {
    if (!dialog) dialog = Make(replace);
    dialog->SetFindText(InitialSearchText(editor_));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool TDocumentFinder::RepeatFind() {
    if (!find_ || find_->FindText().isEmpty()) return false;
    Find(*find_);
    return true;
}

}  // namespace pagora
