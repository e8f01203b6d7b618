#include "kiv/tree/dialogs/CreateNodeDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr char kFavoritesTopic[] = "favorites";
constexpr char kSettingsTopic[] = "settings";
constexpr TBinTag kTagFavorite = 1, kTagFavoritesView = 1, kTagSort = 2, kTagCurrent = 3;

std::vector<uint8_t> Bytes(TMemoryTaggedWriter& w) { return w.ToByteArray(); }

}  // namespace

int32_t ConstrPageImage(const std::string& pageName) {
    static const std::unordered_map<std::string, int32_t> kImages = {
        {"Общие", 25}, {"Данные", 6}, {"Администрирование", 14}, {"Графика", 26}, {"Прочие", 2}};
    auto it = kImages.find(pageName);
    return it == kImages.end() ? 0 : it->second;
}

QString TCreateNodeDialog::LatinToCyrillicLayout(const QString& text) {
    static const QString kLatin = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.");
    static const QString kCyrillic = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбю");
    QString out = text;
    for (QChar& c : out)
        if (const qsizetype i = kLatin.indexOf(c); i >= 0) c = kCyrillic[i];
    return out;
}

TCreateNodeDialog::TCreateNodeDialog(IKivoraKernel* kernel, TKivNode* parent, PIntfRec intfRec)
    : QDialog(nullptr), f_Kernel(kernel), f_Node(parent), f_IntfRec(intfRec) {
    setObjectName("CreateNodeDialog");
    setWindowTitle(QStringLiteral("Создать узел"));
    resize(512, 550);
    setMinimumSize(512, 240);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    grdGroups = new QListWidget(this);
    grdGroups->setObjectName("grdGroups");
    grdGroups->setFixedWidth(155);
    grdTypes = new QListWidget(this);
    grdTypes->setObjectName("grdTypes");
    grdTypes->setContextMenuPolicy(Qt::ActionsContextMenu);
    lists->addWidget(grdGroups);
    lists->addWidget(grdTypes, 1);
    layout->addLayout(lists, 1);
    pnlFind = new QWidget(this);
    pnlFind->setObjectName("pnlFind");
    auto* find = new QHBoxLayout(pnlFind);
    find->setContentsMargins(0, 0, 0, 0);
    lblFind = new QLabel(QStringLiteral("Поиск:"), pnlFind);
    edtFind = new QLineEdit(pnlFind);
    edtFind->setObjectName("edtFind");
    btnFindClose = new QPushButton(pnlFind);
    btnFindClose->setObjectName("btnFindClose");
    btnFindClose->setAutoDefault(false);
    btnFindClose->setToolTip(QStringLiteral("Закрыть панель поиска"));
    btnFindClose->setText(QStringLiteral("×"));
    find->addWidget(lblFind);
    find->addWidget(edtFind, 1);
    find->addWidget(btnFindClose);
    pnlFind->hide();
    layout->addWidget(pnlFind);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    auto action = [this](const char* name, const char* caption, const char* hint, QKeySequence key) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        a->setToolTip(QString::fromUtf8(hint));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    action_find = action("action_find", "Поиск", "Поиск типа узла", QKeySequence(Qt::CTRL | Qt::Key_F));
    action_find_close = action("action_find_close", "", "Закрыть панель поиска", {});
    action_sort = action("action_sort", "Сортировка", "Сортировка по названию", QKeySequence(Qt::Key_F11));
    action_favorites = action("action_favorites", "Избранное", "Избранное", QKeySequence(Qt::Key_F12));
    action_favorites_toggle = action("action_favorites_toggle", "Добавить в избранное", "", {});
    action_sort->setCheckable(true);
    action_favorites->setCheckable(true);
    // The popup of the types list.
    grdTypes->addAction(action_favorites_toggle);
    auto* separator = new QAction(grdTypes);
    separator->setSeparator(true);
    grdTypes->addAction(separator);
    for (QAction* a : {action_find, action_sort, action_favorites}) grdTypes->addAction(a);

    connect(action_find, &QAction::triggered, this, [this] { FindExecute(); });
    connect(action_find_close, &QAction::triggered, this, [this] { FindCloseExecute(); });
    connect(btnFindClose, &QPushButton::clicked, this, [this] { FindCloseExecute(); });
    connect(action_sort, &QAction::triggered, this, [this] { ShowConstructors(f_ConstructorsUnsorted); });
    // The view follows the option: the favourites, or the pages again.
    connect(action_favorites, &QAction::triggered, this, [this] { FindCloseExecute(); });
    connect(action_favorites_toggle, &QAction::triggered, this, [this] {
        if (TNodeConstructor* c = GetCurrentConstructor()) SetFavorite(c->ID, !IsFavorite(c->ID));
    });
    connect(edtFind, &QLineEdit::textChanged, this, [this] { FindChanged(); });
    connect(grdGroups, &QListWidget::currentRowChanged, this, [this](int row) { SelectPage(row); });
    connect(grdTypes, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });
    connect(grdTypes, &QListWidget::itemDoubleClicked, this, [this] {
        if (GetCurrentConstructor()) accept();
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    for (QWidget* w :
         {static_cast<QWidget*>(grdGroups), static_cast<QWidget*>(grdTypes), static_cast<QWidget*>(edtFind)})
        w->installEventFilter(this);
    grdTypes->viewport()->installEventFilter(this);
    grdTypes->viewport()->setMouseTracking(true);

    if (f_Node) allowed_ = f_Node->GetChildrenTypes();
    if (f_Kernel) f_Config = f_Kernel->CreateConfiguration();
    std::vector<uint8_t> settings;
    if (f_Config) {
        f_Config->Load(configCreateMetadataNode);
        f_Config->GetUIMetrics(objectName().toStdString(), this, nullptr, 0, 0);
        const std::vector<uint8_t> favorites = f_Config->GetTopic(kFavoritesTopic);
        TMemoryTaggedReader reader(favorites.data(), favorites.size());
        for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
            if (tag == kTagFavorite)
                f_Favorites.push_back(reader.GetInt());
            else
                reader.Skip();
        }
        settings = f_Config->GetTopic(kSettingsTopic);
    }
    TConstrPageList* pages = f_IntfRec ? f_IntfRec->ConstrPages : nullptr;
    const int pageCount = pages ? pages->Count() : 0;
    for (int i = 0; i < pageCount; ++i) {
        f_ConstrPagesImages.push_back(ConstrPageImage(pages->Get(i)->Name));
        grdGroups->addItem(QString::fromStdString(pages->Get(i)->Name));
    }
    TMemoryTaggedReader reader(settings.data(), settings.size());
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kTagFavoritesView && !f_Favorites.empty()) {
            reader.Skip();
            action_favorites->trigger();
        } else if (tag == kTagSort) {
            reader.Skip();
            action_sort->trigger();
        } else if (tag == kTagCurrent) {
            SelectConstructor(reader.GetInt());
        } else {
            reader.Skip();
        }
    }
    if (!FavoritesView()) {
        if (grdGroups->currentRow() < 0 && pageCount > 0)
            grdGroups->setCurrentRow(0);
        else
            ShowCurrentPage();
    }
}

TCreateNodeDialog::~TCreateNodeDialog() = default;

// ---------------------------------------------------------------------------------------------
// The types list

void TCreateNodeDialog::ShowConstructors(const std::vector<int32_t>& ids) {
    TNodeConstructorList* list = f_IntfRec ? f_IntfRec->Constructors : nullptr;
    std::vector<int32_t> kept;
    for (int32_t id : ids) {
        TNodeConstructor* c = list && id <= list->Count() ? list->Get(id) : nullptr;
        if (!c) continue;
        if (!allowed_.empty() && std::find(allowed_.begin(), allowed_.end(), c->NodeType) == allowed_.end()) continue;
        kept.push_back(id);
    }
    f_ConstructorsUnsorted = kept;
    if (SortByTitle()) {
        std::sort(kept.begin(), kept.end(), [list](int32_t a, int32_t b) {
            return QString::fromStdString(list->Get(a)->Title) < QString::fromStdString(list->Get(b)->Title);
        });
    } else if (!FavoritesView()) {
        std::stable_sort(kept.begin(), kept.end(),
                         [list](int32_t a, int32_t b) { return list->Get(a)->Rating > list->Get(b)->Rating; });
    }
    const int row = grdTypes->currentRow();
    f_Constructors = std::move(kept);
    FillTypes();
    const int last = std::max(0, int(f_Constructors.size()) - 1);
    grdTypes->setCurrentRow(std::clamp(row, 0, last));
    UpdateActions();
}

void TCreateNodeDialog::FillTypes() {
    TNodeConstructorList* list = f_IntfRec->Constructors;
    const QSignalBlocker block(grdTypes);
    grdTypes->clear();
    for (int32_t id : f_Constructors) {
        const TNodeConstructor* c = list->Get(id);
        QString text = QString::fromStdString(c->Title);
        if (IsFavorite(id)) text += QStringLiteral("  ★");
        if (!c->Description.empty()) text += QStringLiteral("\n") + QString::fromStdString(c->Description);
        auto* item = new QListWidgetItem(text, grdTypes);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    // An empty list still has its one empty row.
    if (f_Constructors.empty()) new QListWidgetItem(grdTypes);
}

TNodeConstructor* TCreateNodeDialog::GetCurrentConstructor() const {
    const int row = grdTypes->currentRow();
    if (row < 0 || row >= int(f_Constructors.size())) return nullptr;
    return f_IntfRec->Constructors->Get(f_Constructors[size_t(row)]);
}

void TCreateNodeDialog::UpdateActions() {
    TNodeConstructor* c = GetCurrentConstructor();
    btnOk->setEnabled(c != nullptr);
    action_favorites_toggle->setEnabled(c != nullptr);
    action_favorites_toggle->setVisible(c != nullptr);
    if (c)
        action_favorites_toggle->setText(IsFavorite(c->ID) ? QStringLiteral("Убрать из избранного")
                                                           : QStringLiteral("Добавить в избранное"));
}

std::vector<int32_t> TCreateNodeDialog::AllConstructors() const {
    std::vector<int32_t> ids;
    const int count = f_IntfRec && f_IntfRec->Constructors ? f_IntfRec->Constructors->Count() : 0;
    for (int32_t id = 1; id <= count; ++id) ids.push_back(id);
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Pages

void TCreateNodeDialog::SelectPage(int row) {
    TConstrPageList* pages = f_IntfRec ? f_IntfRec->ConstrPages : nullptr;
    if (!pages || row < 0 || row >= pages->Count()) return;
    ShowConstructors(pages->Get(row)->Constructors);
}

void TCreateNodeDialog::ShowCurrentPage() { SelectPage(grdGroups->currentRow()); }

void TCreateNodeDialog::SelectConstructor(int32_t id) {
    TConstrPageList* pages = f_IntfRec ? f_IntfRec->ConstrPages : nullptr;
    if (!FavoritesView() && pages) {
        for (int p = 0; p < pages->Count(); ++p) {
            const std::vector<int32_t>& ids = pages->Get(p)->Constructors;
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
            const QSignalBlocker block(grdGroups);
            grdGroups->setCurrentRow(p);
            SelectPage(p);
        }
    }
    auto at = std::find(f_Constructors.begin(), f_Constructors.end(), id);
    if (at != f_Constructors.end()) grdTypes->setCurrentRow(int(at - f_Constructors.begin()));
}

// ---------------------------------------------------------------------------------------------
// Favourites

bool TCreateNodeDialog::IsFavorite(int32_t id) const {
    return std::find(f_Favorites.begin(), f_Favorites.end(), id) != f_Favorites.end();
}

void TCreateNodeDialog::SetFavorite(int32_t id, bool on) {
    auto at = std::find(f_Favorites.begin(), f_Favorites.end(), id);
    if (on && at == f_Favorites.end()) f_Favorites.push_back(id);
    if (!on && at != f_Favorites.end()) f_Favorites.erase(at);
    const int row = grdTypes->currentRow();
    FillTypes();
    grdTypes->setCurrentRow(row);
    UpdateActions();
}

int TCreateNodeDialog::MoveFavorite(int row, bool up) {
    // By the rows shown: a parent that filters favourites out leaves gaps in the stored list, and
    // the neighbour in view is the one to trade places with.
    const int last = int(f_Constructors.size()) - 1;
    const int step = up ? (row > 0 ? -1 : 0) : (row >= 0 && row < last ? 1 : 0);
    if (step == 0) return 0;
    auto a = std::find(f_Favorites.begin(), f_Favorites.end(), f_Constructors[size_t(row)]);
    auto b = std::find(f_Favorites.begin(), f_Favorites.end(), f_Constructors[size_t(row + step)]);
    if (a == f_Favorites.end() || b == f_Favorites.end()) return 0;
    std::iter_swap(a, b);
    grdTypes->setCurrentRow(row + step);
    ShowConstructors(f_Favorites);
    return step;
}

// ---------------------------------------------------------------------------------------------
// Search

std::vector<int32_t> TCreateNodeDialog::FindConstructors(const QString& text) const {
    std::vector<int32_t> found;
    const std::vector<int32_t> ids = FavoritesView() ? f_Favorites : AllConstructors();
    TNodeConstructorList* list = f_IntfRec->Constructors;
    for (int32_t id : ids) {
        TNodeConstructor* c = id <= list->Count() ? list->Get(id) : nullptr;
        if (c && QString::fromStdString(c->Title).contains(text, Qt::CaseInsensitive)) found.push_back(id);
    }
    return found;
}

void TCreateNodeDialog::FindExecute() {
    grdGroups->hide();
    pnlFind->show();
    edtFind->setFocus();
    FindChanged();
}

void TCreateNodeDialog::FindCloseExecute() {
    grdTypes->setFocus();
    pnlFind->hide();
    if (FavoritesView()) {
        grdGroups->hide();
        ShowConstructors(f_Favorites);
    } else {
        grdGroups->show();
        ShowCurrentPage();
    }
}

void TCreateNodeDialog::FindChanged() {
    const QString text = edtFind->text();
    std::vector<int32_t> ids;
    if (text.isEmpty()) {
        ids = FavoritesView() ? f_Favorites : AllConstructors();
    } else {
        ids = FindConstructors(text);
        if (ids.empty()) ids = FindConstructors(LatinToCyrillicLayout(text));
    }
    ShowConstructors(ids);
    QPalette palette = edtFind->palette();
    palette.setColor(QPalette::Text, f_Constructors.empty() ? QColor(Qt::red) : QPalette().color(QPalette::Text));
    edtFind->setPalette(palette);
}

bool TCreateNodeDialog::FindKeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up && key != Qt::Key_Down) return false;
    if (f_Constructors.empty()) return true;
    pnlFind->hide();
    const int row = grdTypes->currentRow();
    if (key == Qt::Key_Up && row > 0) grdTypes->setCurrentRow(row - 1);
    if (key == Qt::Key_Down && row < int(f_Constructors.size()) - 1) grdTypes->setCurrentRow(row + 1);
    grdTypes->setFocus();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys, buttons, closing

bool TCreateNodeDialog::InStarZone(int x) const {
    const int width = grdTypes->viewport()->width();
    return x >= width - 24 && x <= width - 8;
}

bool TCreateNodeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdTypes->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint at = e->position().toPoint();
            const QModelIndex index = grdTypes->indexAt(at);
            // A click on the star of the current row toggles the favourite.
            if (index.isValid() && index.row() == grdTypes->currentRow() && InStarZone(at.x()))
                if (TNodeConstructor* c = GetCurrentConstructor()) SetFavorite(c->ID, !IsFavorite(c->ID));
        } else if (event->type() == QEvent::MouseMove) {
            const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
            grdTypes->viewport()->setToolTip(InStarZone(x) ? QStringLiteral("Избранное") : QString());
        }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (watched == edtFind) return FindKeyDown(e->key());
    if (watched == grdGroups && e->key() == Qt::Key_Right) {
        grdTypes->setFocus();
        return true;
    }
    if (watched == grdTypes) {
        if (e->key() == Qt::Key_Left && PagesShown()) {
            grdGroups->setFocus();
            return true;
        }
        if (e->modifiers() == Qt::ControlModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
            if (FavoritesView() && !SortByTitle()) MoveFavorite(grdTypes->currentRow(), e->key() == Qt::Key_Up);
            return true;
        }
    }
    // A character typed in either list starts the search with it.
    const QString typed = e->text();
    if (!typed.isEmpty() && typed[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        action_find->trigger();
        edtFind->insert(typed);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCreateNodeDialog::btnOkClick() {
    if (SearchShown()) {
        FindKeyDown(Qt::Key_Return);
        return;
    }
    if (GetCurrentConstructor()) accept();
}

void TCreateNodeDialog::btnCancelClick() {
    if (SearchShown()) {
        FindCloseExecute();
    } else if (PagesShown() || FavoritesView()) {
        QDialog::reject();
    } else {
        FindCloseExecute();
    }
}

void TCreateNodeDialog::done(int result) {
    StoreState();
    QDialog::done(result);
}

void TCreateNodeDialog::StoreState() {
    if (!f_Config || stored_) return;
    stored_ = true;
    try {
        TMemoryTaggedWriter favorites;
        for (int32_t id : f_Favorites) favorites.PutInt(kTagFavorite, id);
        f_Config->SetTopic(kFavoritesTopic, Bytes(favorites));
        TMemoryTaggedWriter settings;
        if (FavoritesView()) settings.PutEmpty(kTagFavoritesView);
        if (SortByTitle()) settings.PutEmpty(kTagSort);
        if (TNodeConstructor* c = GetCurrentConstructor()) settings.PutInt(kTagCurrent, c->ID);
        f_Config->SetTopic(kSettingsTopic, Bytes(settings));
        f_Config->SetUIMetrics(this, 0, 0);
        f_Config->Store();
    } catch (const std::exception& e) {
        // The choice stands; only its memory for the next time is lost.
        PutException(e);
    }
}

bool TCreateNodeDialog::Execute(IKivoraKernel* kernel, PIntfRec intfRec, TKivNode* parent, int32_t& constructorID,
                                std::string& nodeName) {
    nodeName.clear();
    TNodeConstructor chosen;
    {
        TCreateNodeDialog dialog(kernel, parent, intfRec);
        if (dialog.exec() != QDialog::Accepted) return false;
        TNodeConstructor* c = dialog.GetCurrentConstructor();
        if (!c) return false;
        chosen = *c;
    }
    nodeName = chosen.DefName;
    if (chosen.NodeType != kExternalFilesNodeType) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(nullptr, QStringLiteral("Запрос имени нового узла"), QStringLiteral("Имя узла"),
                                  QLineEdit::Normal, QString::fromStdString(chosen.DefName), &ok);
        if (!ok) return false;
        nodeName = name.toStdString();
    }
    constructorID = chosen.ID;
    return true;
}

}  // namespace kiv
