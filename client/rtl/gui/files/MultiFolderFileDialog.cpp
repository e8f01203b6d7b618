/*
 * Lets the user pick a file from several folders shown as one tree, and finds a named file in such
 * folders without a dialog. The caller adds the folders first; each Execute then rebuilds one root
 * per folder that has something to show, preselects the earlier choice and runs the dialog. The
 * chosen node supplies both the full path and the name relative to its folder without the
 * extension. The names found under the first shown root are shared with the later roots as a
 * filter for that run. The lookup functions at the end use only their arguments.
 */
#include "rtl/gui/files/MultiFolderFileDialog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

namespace {

// How deep the search by name goes below a folder.
constexpr int kDeepSearchLevels = 32;

// Groups without a text of their own give an empty string, which leaves the label blank.
QString NoticeOf(TTempPathGroup group) {
    switch (group) {
        case TTempPathGroup::tpSchemeLibs:
            return QStringLiteral(
                       "Библиотеки не найдены!\r\n\r\nОтсутствуют файлы с библиотеками примитивов\r\nпо пути "
                       "расположения пользовательских библиотек:\r\n'") +
                   QString::fromStdString(GetGroupPath(group)) + QLatin1Char('\'');
        case TTempPathGroup::tpSchemeTemplates:
            return QStringLiteral(
                       "Шаблоны схем не найдены!\r\n\r\nОтсутствуют файлы с шаблонами схем\r\nпо пути расположения "
                       "пользовательских шаблонов схем:\r\n'") +
                   QString::fromStdString(GetGroupPath(group)) + QLatin1Char('\'');
        default: return {};
    }
}

// Null without a kernel, when the kernel supplies no list, or when the list is of another class;
// the constructor then leaves the row height to the grid.
const platform::TImageList* KernelImageList() {
    if (!QuorvelKernel) return nullptr;
    QObject* list = nullptr;
    QuorvelKernel->GetImageList(list, size24x24);
    return dynamic_cast<const platform::TImageList*>(list);
}

// A name from outside may only name a file below the folders.
bool StaysInside(const QString& name) {
    // An empty name names no file, and a leading separator of either kind would make the name
    // absolute.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return false;
    // Both separators split the name, because the lookup later turns "\" into "/". Only a whole
    // part equal to ".." is refused: "a\..\b" fails while "a..b" passes.
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == QLatin1String("..")) return false;
    return true;
}

// A folder with the wanted name does not count, but a link that leads to a file does.
bool IsFileAt(const QString& path) { return QFileInfo(path).isFile(); }

// Searches depth first, testing each sub-folder for the file before going below it. The count
// falls by one per level: at 1 only the direct sub-folders are tested, at 0 nothing is. Entries
// come in no sorted order, so which of several equal names in different sub-folders wins is not
// fixed. The path is written only on success.
bool SearchBelow(const QString& folder, const QString& fileName, int levelsLeft, QString& path) {
    if (levelsLeft <= 0) return false;
    // Linked folders are left out, so a link back to a parent cannot send the search in circles.
    QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        const QString sub = CorrectedFolder(CorrectedFolder(folder) + entry.fileName());
        if (IsFileAt(sub + fileName)) {
            path = sub + fileName;
            return true;
        }
        if (SearchBelow(sub, fileName, levelsLeft - 1, path)) return true;
    }
    return false;
}

}  // namespace

TMultiFolderFileOpenDialog::TMultiFolderFileOpenDialog(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("MultiFolderFileOpenDialog"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tree = new TTreeGrid(this);
    _tree->setObjectName(QStringLiteral("Tree"));
    _tree->SetShowRoot(false);
    _tree->Columns().Add();
    _imageList = KernelImageList();
    // The rows keep the height of the kernel's pictures; without them the grid fits its font.
    if (_imageList) {
        // One free pixel above and below the picture: a height of 24 gives rows of 26.
        _tree->Model().SetDefaultRowHeight(_imageList->Height() + 2);
        _tree->OnAgjustingRowHeight = [](TTreeGrid*) {};
    }
    _tree->OnSelectedNode = [this](TTreeGrid*) { NodeSelected(); };
    connect(_tree, &TGenericGrid::DblClick, this, [this] { DoubleClick(); });
    column->addWidget(_tree, 1);
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setWordWrap(true);
    InfoLabel->hide();
    // The label has the same stretch as the tree; Execute shows only one of the two, and that one
    // fills the space.
    column->addWidget(InfoLabel, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("SpTBXPanel1"));
    bottom->setMinimumHeight(41);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 8, 5, 8);
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("Выбрать"), bottom);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Enter presses this button, and does nothing while no file is selected, since NodeSelected
    // then disables it.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), bottom);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    for (QPushButton* b : {OkButton, CancelButton}) {
        b->setMinimumSize(75, 25);
        buttons->addWidget(b);
    }
    column->addWidget(bottom);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(_tree, OkButton);
    setTabOrder(OkButton, CancelButton);
    resize(512, 512);
}

TMultiFolderFileOpenDialog::~TMultiFolderFileOpenDialog() {
    // The nodes go before the grid that shows them.
    _tree->SetRootNode(nullptr);
    // Still null when no run ever built the tree, which delete accepts. The tree itself is a child
    // widget and is destroyed only after this body.
    delete _root;
}

// Appends to the folders already there. Their order counts: it is the order of the roots, and the
// first one with content supplies the filter names.
void TMultiFolderFileOpenDialog::AddFolders(const std::vector<TMultiFolderFileItem>& folders) {
    for (const TMultiFolderFileItem& item : folders) _folders.Add(item);
}

// The one test of what may be chosen: no selection, a root or a folder gives null. The button
// state, the double click and the result of Execute all rely on it.
TMultiFolderFileNode* TMultiFolderFileOpenDialog::SelectedFile() const {
    auto* node = dynamic_cast<TMultiFolderFileNode*>(_tree->SelectedNode());
    return node && node->IsFile() ? node : nullptr;
}

void TMultiFolderFileOpenDialog::NodeSelected() { OkButton->setEnabled(SelectedFile() != nullptr); }

// A double click on a folder must not close the dialog, so it accepts only with a file selected.
void TMultiFolderFileOpenDialog::DoubleClick() {
    if (SelectedFile()) accept();
}

// Rebuilds the tree under a root node that is kept between runs, and returns the folder root that
// contains fileName, or null. If folders are nested and several contain it, the last one in order
// is returned.
TMultiFolderFileRootNode* TMultiFolderFileOpenDialog::BuildRoots(const TFoldedNameSet* skipNames,
                                                                 const QString& fileName) {
    if (_root) {
        _root->Clear();
    } else {
        _root = new TGridNodeEx;
        _root->Text = QStringLiteral("ROOT NODE");
        _tree->SetRootNode(_root);
    }
    TMultiFolderFileRootNode* preselection = nullptr;
    for (int i = 0; i < _folders.Count(); ++i) {
        PMultiFolderFileItem folder = _folders.Items(i);
        auto* root = new TMultiFolderFileRootNode;
        // The filter has to be in place before Init and the test for children. The first argument
        // is null until a root with content has been found.
        root->SetFilter(_hidden.get(), skipNames);
        root->Init(_fileExt, _fileImageId, _imageList, folder);
        // A folder with nothing to show is dropped before it joins the tree, so the count of roots
        // tells Execute whether there is anything to choose.
        if (!root->HasChildren()) {
            delete root;
            continue;
        }
        _root->AddChild(root);
        root->SetExpanded(true);
        // A file of the root, not of a folder whose name merely begins like the root's.
        if (fileName.startsWith(CorrectedFolder(folder->rootFolder), Qt::CaseInsensitive)) preselection = root;
        // Happens once per run, for the first root kept; the roots built after it receive this
        // set.
        if (!_hidden) {
            _hidden = std::make_unique<TFoldedNameSet>();
            root->EnumarateNames(*_hidden);
        }
    }
    _root->SetExpanded(true);
    // Each run opens at the first root, not at whatever row the last run left current.
    if (_root->Count() > 0) _tree->SetSelectedNode(_root->Items(0));
    return preselection;
}

// A root that contains fileName is the only one searched. Without one, the relative name is tried
// in each root in turn: folder "/lib", name "a/b" and extension ".x" look for "/lib/a/b.x". If
// nothing matches, the selection made by BuildRoots stays.
void TMultiFolderFileOpenDialog::Preselect(TMultiFolderFileRootNode* preselectionRoot, const QString& fileExt,
                                           const QString& selectedName, const QString& fileName) {
    TMultiFolderFileNode* found = nullptr;
    if (preselectionRoot) {
        found = preselectionRoot->Find(fileName);
    } else if (!selectedName.isEmpty()) {
        for (int i = 0; i < _root->Count() && !found; ++i)
            if (auto* root = dynamic_cast<TMultiFolderFileRootNode*>(_root->Items(i)))
                found = root->Find(CorrectedFolder(root->Folder()->rootFolder) + selectedName + fileExt);
    }
    if (!found) return;
    found->Select();
    _tree->Model().MakeCurrentVisible();
}

// Both strings are input and output: they guide the preselection and change only when a file is
// chosen. Without folders it returns false and no dialog appears.
bool TMultiFolderFileOpenDialog::Execute(TTempPathGroup pathGroup, const QString& fileExt,
                                         const TFoldedNameSet* skipNames, QString& selectedName, QString& fileName) {
    if (_folders.Count() == 0) return false;
    // Without an old set, the first root with content is again the one that supplies the names.
    _hidden.reset();
    TMultiFolderFileRootNode* preselection = BuildRoots(skipNames, fileName);
    const bool empty = _root->Count() == 0;
    InfoLabel->setText(empty ? NoticeOf(pathGroup) : QString());
    InfoLabel->setVisible(empty);
    _tree->setVisible(!empty);
    // With nothing to choose, only cancelling remains.
    OkButton->setVisible(!empty);
    Preselect(preselection, fileExt, selectedName, fileName);
    // Called directly so that the button fits the selection even if the preselection found nothing
    // and raised no event.
    NodeSelected();
    if (!empty) _tree->setFocus();
    AppUi::CentreOnOwner(this);
    const bool accepted = exec() == QDialog::Accepted;
    TMultiFolderFileNode* chosen = accepted ? SelectedFile() : nullptr;
    if (chosen) {
        fileName = chosen->FilePath();
        const QString relative = chosen->RelativePath();
        // Cuts the extension by length: "a/b.lib" has 7 characters and ".lib" 4, so the first 3
        // remain, "a/b". Preselect can take this form back in the next run.
        selectedName = relative.left(relative.size() - ExtractFileExt(fileName).size());
    }
    _hidden.reset();
    return chosen != nullptr;
}

// --- Lookup without a dialog

bool FindMultiFolderFile(const std::vector<TMultiFolderFileItem>& folders, const QString& name, const QString& ext,
                         QString& path) {
    // A refused name leaves path as it was, while a failed search empties it, so callers should go
    // by the result.
    if (!StaysInside(name)) return false;
    QString normalized = name;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // First pass: the name with its sub-folders, directly under each folder in the given order, so
    // an exact place beats any match found deeper.
    for (const TMultiFolderFileItem& folder : folders) {
        path = CorrectedFolder(folder.rootFolder) + normalized + ext;
        if (IsFileAt(path)) return true;
    }
    // The second pass drops the folder part: "a/b" with ".x" becomes "b.x". Without a separator
    // lastIndexOf gives -1, and mid(0) keeps the whole name.
    const QString bare = normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1) + ext;
    // The deep search takes the folders in reverse, so here the last folder wins.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (SearchBelow(folder->rootFolder, bare, kDeepSearchLevels, path)) return true;
    path.clear();
    return false;
}

// For callers that cannot go on without the file: a refused name and a missing file raise the same
// Exception, which quotes the name as given.
QString GetMultiFolderFile(const std::vector<TMultiFolderFileItem>& folders, const QString& name, const QString& ext) {
    QString path;
    if (!FindMultiFolderFile(folders, name, ext, path))
        throw Exception((QStringLiteral("Файл \"") + name + ext + QStringLiteral("\" не найден")).toStdString());
    return path;
}

}  // namespace kiv
