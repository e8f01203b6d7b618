// The quick-access tree's favourites: its root "Все", the fixed folder "Избранное", the user's
// folders and the references to metadata nodes, with their stored form, the topic
// "favourite_nodes" of the user's configuration. A reference reads its node's record once and
// draws the node's image with the marks of a node in the recycle bin or out of the user's reach.
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace platform {
class TImageList;
}  // namespace platform

class TLastRunnedNode;

inline constexpr char kFavouritesTopic[] = "favourite_nodes";

// Images of the quick-access tree, ids in the kernel's image list.
namespace fav_image {
inline constexpr int32_t kFolder = 2, kReference = 5, kInTrash = 29, kDenied = 428, kFavourites = 3490,
                         kFolderMark = 3498;
}

// The access bits a reference needs to run its node: export (31) and running (27).
inline constexpr uint32_t kFavExportBit = 0x80000000u;
inline constexpr uint32_t kFavRunBit = 0x08000000u;

// Draws the images one over the other at the left of the rectangle, centred upright one pixel
// high, as every node of the quick-access tree does.
void DrawQuickAccessImages(const platform::TImageList* images, QPainter& canvas, const QRect& rect,
                           std::initializer_list<int32_t> indices);

class TAbstractFANode : public TGridNode {
public:
    TAbstractFANode(QObject* AOwner, const platform::TImageList* AImages);

    virtual bool Fixed() { return false; }
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;

protected:
    const platform::TImageList* _images;
};

class TAbstractFavNode : public TAbstractFANode {
public:
    TAbstractFavNode(QObject* AOwner, const platform::TImageList* AImages, ITreeManipulator* ATreeMan);

    // Reads the node's stored content; throws TaggedReaderException on damaged data.
    virtual void Load(TTaggedReader& Reader) = 0;
    // Writes the content; the tag under which the caller nests it.
    virtual TBinTag Store(TTaggedWriter& Writer) = 0;
    // Something below changed: the root takes note.
    virtual void Changed();
    // The ids of the references at or below the node, depth first.
    virtual TNodeIDDynArray Leafs() = 0;
    // The node named for a question: "ссылку на "…"" or "папку "…"".
    virtual QString TypedName() = 0;

    // One tagged item: the Store output under its tag; empty when Store wrote nothing.
    std::vector<uint8_t> CopyToClipboard();

    const std::string& Name() const { return _name; }
    void SetName(const std::string& name);

    QString GetCaption() override { return QString::fromStdString(_name); }
    bool CanEditShow(int ACol, int ColumnID) override;
    QString GetEditText(int, int) override { return GetCaption(); }
    void SetEditText(int ACol, int ColumnID, const QString& Value) override;
    bool MoveUp() override;
    bool MoveDown() override;

protected:
    ITreeManipulator* _treeMan;
    std::string _name;
};

class TFavNodeRef : public TAbstractFavNode {
public:
    TFavNodeRef(QObject* AOwner, const platform::TImageList* AImages, ITreeManipulator* ATreeMan, double id = 0);

    double ID() const { return _id; }
    int32_t Command() const { return _command; }
    void SetCommand(int32_t command);
    // The node's record, read on first use (and again only for another id).
    const TKivNodeInfo& NodeInfo();
    bool InTrash();
    bool AccessDenied();
    bool IsAllowExport();

    QString GetCaption() override;
    bool IsOneClickAvailable() override { return true; }
    TNodeIDDynArray Leafs() override { return {_id}; }
    QString TypedName() override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    void Load(TTaggedReader& Reader) override;
    TBinTag Store(TTaggedWriter& Writer) override;

private:
    void ReadNodeInfo();

    double _id;
    TKivNodeInfo _nodeInfo;
    bool _infoRead = false;
    bool _intrash = false;
    bool _accessDenied = false;
    int32_t _command = 0;
};

class TFavFolder : public TAbstractFavNode {
public:
    using TAbstractFavNode::TAbstractFavNode;

    TFavNodeRef* FindNode(double id);
    TFavNodeRef* AddNode(double id, int idx);
    void DelNode(double id);
    void DelNode(TGridNode* node);
    TFavFolder* NewFolder();
    // Every item of the bytes becomes a new child; false, adding nothing, for damaged bytes.
    bool PasteFromClipboard(std::span<const uint8_t> ClipboardData);

    void SetExpanded(bool Value) override;
    TNodeIDDynArray Leafs() override;
    QString TypedName() override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    void Load(TTaggedReader& Reader) override;
    TBinTag Store(TTaggedWriter& Writer) override;

protected:
    // Reads one item the folder layout knows; false for an item left to the caller.
    bool LoadItem(TBinTag tag, TTaggedReader& Reader, int depth);
    void LoadAt(TTaggedReader& Reader, int depth);
    // Writes the children that store anything, each nested under its tag.
    void StoreChildren(TTaggedWriter& Writer);
    TFavFolder* AddFolderFrom(TTaggedReader& Reader, int depth);
};

class TFavouritesNode : public TFavFolder {
public:
    using TFavFolder::TFavFolder;
    bool Fixed() override { return true; }
    QString GetCaption() override { return QStringLiteral("Избранное"); }
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    TBinTag Store(TTaggedWriter&) override { return 2; }
};

// The clock of the history, days since 1899-12-30 in local time.
using TNowClock = std::function<double()>;

class TFastAccessNode : public TFavFolder {
public:
    // Takes the kernel's image list and the metabase module's node service, makes the history
    // (ALastRunned) and the favourites, loads them and stores them at every savepoint.
    TFastAccessNode(QObject* AOwner, IKivoraKernel* AKernel, bool ALastRunned, TNowClock clock = {});
    ~TFastAccessNode() override;

    bool Fixed() override { return true; }
    QString GetCaption() override { return QStringLiteral("Все"); }
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    TNodeIDDynArray Leafs() override { return {}; }
    void Changed() override { _modified = true; }

    void ForcedReload();
    // The history on every call (into MetatreeConfiguration); the favourites when changed.
    void StoreIfModified();
    void AddLastRunnedNode(double id);
    // The whole topic as it is stored.
    std::vector<uint8_t> StoredBytes();
    // Replaces the favourites and folders by the topic's content; a damaged topic leaves them
    // empty (with a WARN line).
    void LoadFrom(std::span<const uint8_t> topic);

    TFavouritesNode* Favourites() const { return _favNode; }
    TLastRunnedNode* LastRunned() const { return _lrNode; }
    bool Modified() const { return _modified; }

    // The frame's configuration of the tree as it is now, into which the history (and a copy of
    // the favourites for older clients) goes; unset or nil: none. Asked at each store, so that
    // the frame's owner alone keeps it loaded.
    std::function<ComPtr<IConfiguration>()> MetatreeConfiguration;

private:
    void ClearContent();
    void OnSavepoint();

    ComPtr<IKivoraKernel> _kernel;
    bool _modified = false;
    TFavouritesNode* _favNode = nullptr;
    TLastRunnedNode* _lrNode = nullptr;
};

// Where a drop on the quick-access tree lands: a folder, and the place in it (-1: the end).
struct TFavDropPlace {
    TFavFolder* folder = nullptr;
    int index = -1;
};
// The place for a drop on row (rowCount: below the rows), from the rows as the grid shows them.
TFavDropPlace FavDropPlace(const std::function<TGridNode*(int row)>& rowNode, int rowCount, int row, TFavFolder* root);

}  // namespace kiv
