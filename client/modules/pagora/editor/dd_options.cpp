/*
 * Runs the settings dialog as one cycle: ShowForm fills the check boxes from the core, lets
 * PageChanged load the user's words if the spelling page is current, shows the form and calls
 * Apply after acceptance. Until then nothing is written to the core or the dictionary. words_ is
 * the working copy of the word list, and the grid reads and changes it through callbacks by row
 * number, so code that changes words_ has to call SetRows afterwards. fetched_ and checker_ tell
 * Apply whether that copy was loaded at all.
 */
#include "modules/pagora/editor/dd_options.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "modules/pagora/editor/document_core.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/tools/errors/Bugs.h"

namespace pagora {

namespace {

// Positions in the kernel's 16 x 16 image list, used for the icons of the word menu.
constexpr int32_t kAddWordImage = 2140, kDeleteWordImage = 107;
constexpr int kWordColumnWidth = 316, kWordRowHeight = 16;

// The page becomes the box's parent and deletes it. Without a hint the tooltip is empty, and Qt
// then shows none.
QCheckBox* Check(QWidget* page, const char* name, const QString& caption, const QString& hint = {}) {
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    return box;
}

// A group's caption with a thin line beside it.
QLayout* GroupCaption(QWidget* page, const QString& caption) {
    // The row is created without a parent: the page's layout takes ownership of it in addLayout,
    // so the result has to be added to a layout. Stretch 1 on the line lets it fill the width the
    // label leaves.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, page));
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line, 1);
    return row;
}

}  // namespace

// Builds the widgets without reading any setting: ShowForm sets the check boxes, and words_ stays
// empty until PageChanged loads it. The core is held by reference and must outlive the dialog.
TfrmOptions::TfrmOptions(TDocumentCore& core, QWidget* owner)
    : TEditorDialog(owner, QStringLiteral("Ok")), core_(core) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setMinimumSize(450, 350);
    setMaximumSize(800, 600);
    resize(592, 373);

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));

    auto* main = new QWidget(pgcMain);
    chkSpecSym = Check(main, "chkSpecSym", QStringLiteral("Отображать непечатаемые символы"),
                       QStringLiteral("Показывает непечатаемые символы (пробелы, переводы строк, табуляцию)"));
    chkReplaceQuotes = Check(main, "chkReplaceQuotes", QStringLiteral("Заменять кавычки  на «»"),
                             QStringLiteral("В русской раскладке заменяет двойные кавычки на типографские"));
    chkAutoLocale = Check(main, "chkAutoLocale", QStringLiteral("Распознавание раскладки клавиатуры"),
                          QStringLiteral("Автоматически заменяет слова, введенные в неправильной раскладке клавиатуры."));
    chkHelpBrackets = Check(main, "chkHelpBrackets", QStringLiteral("Автодополнение скобок и кавычек"),
                            QStringLiteral("Автоматически дополняет открывающуюся скобку/кавычку закрывающей"));
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->addLayout(GroupCaption(main, QStringLiteral("Вид:")));
    mainLayout->addWidget(chkSpecSym);
    mainLayout->addLayout(GroupCaption(main, QStringLiteral("Удобства:")));
    mainLayout->addWidget(chkReplaceQuotes);
    mainLayout->addWidget(chkAutoLocale);
    mainLayout->addWidget(chkHelpBrackets);
    mainLayout->addStretch(1);
    pgcMain->addTab(main, QStringLiteral("Основные"));

    auto* spelling = new QWidget(pgcMain);
    chkSpell = Check(spelling, "chkSpell", QStringLiteral("Проверять орфографию и грамматику в тексте документа"));
    grdUserWords = new kiv::TGrid(spelling);
    grdUserWords->setObjectName(QStringLiteral("grdUserWords"));
    grdUserWords->SetColCount(1);
    grdUserWords->SetFixedCols(0);
    grdUserWords->SetFixedRows(0);
    grdUserWords->SetRowCount(1);
    grdUserWords->SetDefaultColWidth(kWordColumnWidth);
    grdUserWords->SetDefaultRowHeight(kWordRowHeight);
    grdUserWords->SetOptions(kiv::goVertLine | kiv::goHorzLine | kiv::goEditing);
    grdUserWords->OnCanEditText = [](kiv::TGrid*, int, int, bool& canEdit) { canEdit = true; };
    // The grid keeps one row even when words_ is empty, so a valid grid row may have no word
    // behind it. This callback, the storing one and the drawing one therefore check the row
    // against words_ before indexing.
    grdUserWords->OnGetEditText = [this](kiv::TGrid*, int, int row, QString& value) {
        value = row < words_.size() ? words_[row] : QString();
    };
    grdUserWords->OnSetEditText = [this](kiv::TGrid*, int, int row, const QString& value) {
        // Clearing a cell's text deletes its word; on the spare row of an empty list there is
        // nothing to delete and the input is dropped.
        if (value.trimmed().isEmpty()) {
            if (row < words_.size()) DeleteWord();
            return;
        }
        // Text typed into the spare row becomes a new word. With words_ empty and row 0, the
        // append gives one entry and row becomes 1 - 1 = 0, so the assignment below has an entry
        // to write to.
        if (row >= words_.size()) {
            words_.append(QString());
            row = static_cast<int>(words_.size()) - 1;
        }
        words_[row] = value;
        SetRows();
    };
    grdUserWords->OnDrawCell = [this](kiv::TGrid* grid, int, int row, QRect rect, kiv::TGridDrawState) {
        if (row < words_.size()) grid->Canvas()->drawText(rect.adjusted(4, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, words_[row]);
    };
    grdUserWords->installEventFilter(this);

    // Stays null when there is no kernel or the object returned is not a TImageList; the menu
    // entries then get empty icons and still work.
    const kiv::platform::TImageList* images = nullptr;
    if (kiv::IKivoraKernel* kernel = core.Kernel()) {
        QObject* list = nullptr;
        kernel->GetImageList(list, kiv::size16x16);
        images = dynamic_cast<const kiv::platform::TImageList*>(list);
    }
    auto icon = [images](int32_t index) { return images ? QIcon(images->Image(index)) : QIcon(); };
    mnuWords = new QMenu(this);
    action_add_word = mnuWords->addAction(icon(kAddWordImage), QStringLiteral("Добавить"));
    action_add_word->setObjectName(QStringLiteral("action_add_word"));
    action_add_word->setToolTip(QStringLiteral("Добавить слово"));
    action_del_word = mnuWords->addAction(icon(kDeleteWordImage), QStringLiteral("Удалить"));
    action_del_word->setObjectName(QStringLiteral("action_del_word"));
    action_del_word->setToolTip(QStringLiteral("Удалить слово"));
    connect(action_add_word, &QAction::triggered, this, [this] { kiv::AppUi::RunGuarded([this] { AddWord(); }); });
    connect(action_del_word, &QAction::triggered, this, [this] { kiv::AppUi::RunGuarded([this] { DeleteWord(); }); });
    // Decided each time the menu opens, because both the current row and the length of the list
    // change between two openings.
    connect(mnuWords, &QMenu::aboutToShow, this, [this] { action_del_word->setEnabled(CurrentHoldsWord()); });
    grdUserWords->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdUserWords, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuWords->popup(grdUserWords->viewport()->mapToGlobal(p)); });

    auto* spellingLayout = new QVBoxLayout(spelling);
    spellingLayout->addWidget(chkSpell);
    spellingLayout->addLayout(GroupCaption(spelling, QStringLiteral("Словарь пользователя:")));
    spellingLayout->addWidget(grdUserWords, 1);
    pgcMain->addTab(spelling, QStringLiteral("Правописание"));
    // Connected after both pages are in: adding the first tab already changes the current index,
    // and that change is not a page visit by the user.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { kiv::AppUi::RunGuarded([this] { PageChanged(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcMain, 1);
    layout->addLayout(ButtonRow());
}

TfrmOptions::~TfrmOptions() = default;

bool TfrmOptions::ShowForm(TDocumentCore& core, int32_t tab) {
    // PageChanged needs this kernel to find the spell checker.
    KIV_ASSERT(core.Kernel());
    TfrmOptions form(core, &core);
    form.chkSpell->setChecked(core.SpellCheck());
    form.chkSpecSym->setChecked(core.ShowSpecSym());
    form.chkReplaceQuotes->setChecked(core.ReplaceQuotes());
    form.chkHelpBrackets->setChecked(core.HelpBrackets());
    form.chkAutoLocale->setChecked(core.AutoLocale());
    {
        // Blocks currentChanged, so that choosing the start page does not run PageChanged through
        // the connection; the direct call below does it for either page. The tab is forced into
        // range: 5 opens page 1, -3 opens page 0.
        const QSignalBlocker quiet(form.pgcMain);
        form.pgcMain->setCurrentIndex(std::clamp<int32_t>(tab, pgMain, pgSpelling));
    }
    form.PageChanged();
    // On cancel the edited words_ is discarded together with the form.
    if (form.exec() != QDialog::Accepted) return false;
    form.Apply();
    return true;
}

void TfrmOptions::Apply() {
    // If the spelling page was not visited, words_ is empty only because it was not loaded;
    // writing it then would hand the dictionary an empty list.
    if (fetched_ && checker_) {
        if (kiv::ComPtr<kiv::ISpellUserDictionary> user = checker_->GetUserDictionary()) {
            std::vector<std::string> words;
            // A row added and left empty is no word.
            for (const QString& word : words_)
                if (!word.trimmed().isEmpty()) words.push_back(word.toLower().toStdString());
            // Receives the complete list, not just the changes. Lower-casing is done on this copy,
            // so the grid shows words as they were typed until the dialog closes.
            user->SetWords(words);
        }
    }
    core_.SetSpellCheck(chkSpell->isChecked());
    core_.SetShowSpecSym(chkSpecSym->isChecked());
    core_.SetReplaceQuotes(chkReplaceQuotes->isChecked());
    core_.SetHelpBrackets(chkHelpBrackets->isChecked());
    core_.SetAutoLocale(chkAutoLocale->isChecked());
}

void TfrmOptions::PageChanged() {
    if (pgcMain->currentIndex() != pgSpelling || fetched_) return;
    // Set before the lookup, so a missing checker or dictionary is not looked for again on the
    // next visit. It also keeps a second visit from appending the dictionary's words to words_
    // twice.
    fetched_ = true;
    checker_ = kiv::GetKernelComponent<kiv::ISpellChecker>(core_.Kernel(), "spell_checker");
    kiv::ComPtr<kiv::ISpellUserDictionary> user = checker_ ? checker_->GetUserDictionary() : nullptr;
    // Without a user dictionary the grid is disabled, since its words would have nowhere to go.
    grdUserWords->setEnabled(static_cast<bool>(user));
    if (user) {
        std::vector<std::string> words;
        user->GetWords(words);
        for (const std::string& word : words) words_.append(QString::fromStdString(word));
    }
    SetRows();
}

// Tests whether the row has an entry, not whether the entry has text: a newly added empty word
// counts, the spare row of an empty list does not.
bool TfrmOptions::CurrentHoldsWord() const { return grdUserWords->Row() < words_.size(); }

void TfrmOptions::SetRows() {
    // At least one row remains, so an empty list still offers a cell to type the first word into.
    grdUserWords->SetRowCount(std::max<int>(1, static_cast<int>(words_.size())));
    grdUserWords->InvalidateGrid();
}

void TfrmOptions::AddWord() {
    // An empty entry in the current row is reused, so repeated adding does not pile up blank rows.
    // Otherwise the entry is appended and the grid enlarged before the row is selected: with three
    // words the new one is row 3, which exists only after SetRows.
    if (!CurrentHoldsWord() || !words_[grdUserWords->Row()].trimmed().isEmpty()) {
        words_.append(QString());
        SetRows();
        grdUserWords->SetRow(static_cast<int32_t>(words_.size()) - 1);
    }
    grdUserWords->setFocus();
    grdUserWords->SetEditorMode(true);
}

void TfrmOptions::DeleteWord() {
    if (!CurrentHoldsWord()) return;
    // The cell editor is closed while its row still belongs to the word it was opened on; after
    // the removal the same row number would mean the next word.
    grdUserWords->HideEditor();
    const int32_t row = grdUserWords->Row();
    const bool last = row == static_cast<int32_t>(words_.size()) - 1;
    words_.removeAt(row);
    // Moves off the last row before SetRows takes it away: deleting row 3 of four words selects
    // row 2. After deleting the only word, row 0 stays selected as the spare row. Elsewhere the
    // row number stays and the following word moves up into it.
    if (last) grdUserWords->SetRow(std::max(0, row - 1));
    SetRows();
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps these keys from the grid's own handling. Insert counts only without
    // modifiers and Delete only with Ctrl, so plain Delete still reaches the grid; Ctrl+Delete is
    // consumed even when there is no word to remove.
    if (watched == grdUserWords && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            AddWord();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            if (CurrentHoldsWord()) DeleteWord();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pagora
