// The dialog that picks one file of an extension out of several root folders shown as one tree,
// and the lookup of such a file by name without a dialog. Files of the first root that has any
// hide the files of the same relative name in later roots; names the caller passes as taken are
// shown greyed and cannot be chosen.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "rtl/gui/files/MultiFolderFileDialogTypes.h"
#include "rtl/tools/files/PathUtils.h"

class QLabel;
class QPushButton;

namespace kiv {

class TTreeGrid;
class TGridNodeEx;

class TMultiFolderFileOpenDialog : public QDialog {
    Q_OBJECT

public:
    explicit TMultiFolderFileOpenDialog(QWidget* AOwner = nullptr);
    ~TMultiFolderFileOpenDialog() override;

    const QString& FileExt() const { return _fileExt; }
    void SetFileExt(const QString& v) { _fileExt = v; }
    int FileImageId() const { return _fileImageId; }
    void SetFileImageId(int v) { _fileImageId = v; }
    TMultiFolderFileList& Folders() { return _folders; }
    TTreeGrid* Tree() const { return _tree; }

    void AddRootFolder(const QString& rootFolder) { _folders.Add(rootFolder); }
    void AddRootFolder(const QString& caption, const QString& rootFolder) { _folders.Add(caption, rootFolder); }
    void AddRootFolder(int imageId, const QString& rootFolder) { _folders.Add(imageId, rootFolder); }
    void AddRootFolder(int imageId, const QString& caption, const QString& rootFolder) {
        _folders.Add(imageId, caption, rootFolder);
    }
    void AddFolders(const std::vector<TMultiFolderFileItem>& folders);

    // Rebuilds the tree, shows the dialog and on OK hands back the chosen file's full path and its
    // path below its root without the extension. fileExt only serves to find the preselected
    // name; FileExt and FileImageId are set before.
    bool Execute(TTempPathGroup pathGroup, const QString& fileExt, const TFoldedNameSet* skipNames,
                 QString& selectedName, QString& fileName);

    QLabel* InfoLabel;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    // OK is enabled exactly on a file that may be chosen.
    void NodeSelected();
    void DoubleClick();
    TMultiFolderFileNode* SelectedFile() const;
    // Empties the tree and lists the roots again; the preselection root when fileName lies in one.
    TMultiFolderFileRootNode* BuildRoots(const TFoldedNameSet* skipNames, const QString& fileName);
    void Preselect(TMultiFolderFileRootNode* preselectionRoot, const QString& fileExt, const QString& selectedName,
                   const QString& fileName);

    TTreeGrid* _tree;
    TMultiFolderFileList _folders;
    QString _fileExt;
    int _fileImageId = 0;
    const platform::TImageList* _imageList = nullptr;
    TGridNodeEx* _root = nullptr;
    // The names the first non-empty root hides in the later ones; lives for one Execute.
    std::unique_ptr<TFoldedNameSet> _hidden;
};

// The file name + ext in the first folder that has it; else a search for the name's last part
// below the folders, from the last folder to the first, through plain folders only, 32 levels
// deep at most. A name that is absolute or climbs out with ".." is not looked for.
bool FindMultiFolderFile(const std::vector<TMultiFolderFileItem>& folders, const QString& name, const QString& ext,
                         QString& path);
// As FindMultiFolderFile; raises "Файл "<name><ext>" не найден" when nothing is found.
QString GetMultiFolderFile(const std::vector<TMultiFolderFileItem>& folders, const QString& name, const QString& ext);

}  // namespace kiv
