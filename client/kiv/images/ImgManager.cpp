/*
 * Declares standard images from ini sections, registers collection icons beside them and routes
 * each request by id to an item that loads on first use. InitFromIni turns a section into icon or
 * strip items; AddImage stores them in a vector that owns them and indexes raw pointers by id and
 * by name. Collection icons live in their own map and, in Lookup, win over a standard image of the
 * same id. TVirtualImageList turns list indexes into store calls at one size, and TImageSelector
 * wraps a picker form fed with the id lists kept here. InitFromIni belongs before the collection
 * icons, whose listing depends on the standard ids already known.
 */
#include "kiv/images/ImgManager.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kiv/images/ImgViewer.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/images/Images.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoFileText =
    "TImageManager.GetFileNames: не указано имя файла с изображением в секции [Image] файла %s";
constexpr const char* kConflictText = "Конфликт добавления двух изображений %d %s и %d %s";

// Two texts with one blank between them; an empty side is dropped.
std::string JoinTags(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

// The extension keeps its dot, so "New.ICO" gives ".ico" and a name without a dot gives an empty
// text. The lambda takes unsigned char because std::tolower is undefined for negative char values,
// which bytes of non-ASCII names can be.
std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Both separators count, since ini paths may use either. "m/a.ini" gives "m", and a bare "a.ini"
// gives "." so that a file name can still be appended after a slash.
std::string FolderOf(const std::string& file) {
    const size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

void LogConflict(const TImageItem& kept, const TImageItem& added) {
    PutFmt(TLogLevel::INFO, kConflictText, kept.id, kept.name.c_str(), added.id, added.name.c_str());
}

QIcon IconOf(const QPixmap& pixmap) { return pixmap.isNull() ? QIcon() : QIcon(pixmap); }

// The path with links and "." / ".." resolved as far as it exists.
fs::path Resolved(const std::string& path) {
    // The error_code overload keeps a failed look-up from throwing. The fallback still folds "."
    // and ".." textually, so the folder test that follows never sees a path with an unresolved
    // climb in its middle.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    return error ? fs::path(path).lexically_normal() : resolved;
}

// Compares whole path components, not text prefixes: against "/p/Modules", "/p/Modules/a.ico"
// gives "a.ico" and passes, while "/p/Modules2/a.ico" gives "../Modules2/a.ico" and fails. An
// empty relative path means the two have no common root. The path must already be resolved; the
// folder is resolved here.
bool Inside(const fs::path& path, const std::string& folder) {
    if (folder.empty()) return false;
    const fs::path relative = path.lexically_relative(Resolved(folder));
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The store

TImageManager::TImageManager(QObject* AOwner)
    : QObject(AOwner), programFolder(GetModulePath()), modulesFolder(GetModulePath() + "Modules") {
    imageItems.reserve(1024);
}

TImageManager::~TImageManager() = default;

HRESULT TImageManager::QueryInterface(const GUID& iid, void** obj) noexcept {
    // Both ids answer with the same IImageManager pointer. The cast matters because the class also
    // derives from QObject, so the interface part need not start at the object's own address.
    if (iid == IUnknown::IID || iid == IImageManager::IID) {
        *obj = static_cast<IImageManager*>(this);
        AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

uint32_t TImageManager::AddRef() noexcept { return static_cast<uint32_t>(++refCount); }

uint32_t TImageManager::Release() noexcept {
    // The count is kept in a local because the object's members are gone after the delete. It
    // starts at 0, so a new store lives until a first reference has been taken and released.
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

// --- declaring

void TImageManager::InitFromIni(IIniEnvironment* Ini) {
    if (!Ini) return;
    ComPtr<ISectionList> sections = Ini->GetTypedSections("image");
    const int32_t count = sections ? sections->Count() : 0;
    for (int32_t i = 0; i < count; ++i) AddSection(sections->ByIndex(i).Get());
    // The web list is rebuilt from the stored items, while the desktop list is only appended to.
    // Deprecated items are left out of both lists but stay in the store, so old references to
    // their ids still draw. Web ids are those of icons found beside their ini file, and they
    // appear in both lists.
    webImagesIDs.clear();
    for (int32_t i = 0; i < imageItemCount; ++i) {
        const TImageItem& item = *imageItems[static_cast<size_t>(i)];
        if (item.isBad) continue;
        cliImagesIDs.push_back(item.id);
        if (item.isWeb) webImagesIDs.push_back(item.id);
    }
}

// The path is resolved before the comparison, so a link inside Modules that leads elsewhere is
// judged by its target. Either folder is enough.
bool TImageManager::Allowed(const std::string& path) const {
    const fs::path resolved = Resolved(path);
    return Inside(resolved, modulesFolder) || Inside(resolved, programFolder);
}

std::vector<std::string> TImageManager::GetFileNames(ISection* section, size_t namedObjects, bool& derived) {
    derived = false;
    std::vector<std::string> files;
    // Tells a section without a "file" parameter from one whose files were all refused. Only the
    // former may fall back to the icon beside its ini; the latter has already been logged in the
    // loop and is not logged again below.
    bool declared = false;
    const int32_t params = section->ParamCount();
    for (int32_t i = 0; i < params; ++i) {
        if (section->ParamName(i) != "file") continue;
        declared = true;
        std::string path = section->ParamAsPath(i);
        // A module's ini names pictures of its own folders, never other files of the machine.
        if (Allowed(path))
            files.push_back(std::move(path));
        else
            PutFmt(TLogLevel::INFO, kNoFileText, section->IniFileName().c_str());
    }
    // The fallback needs exactly one named object, whose id makes the file name: object 120 in
    // "m/a.ini" gives "m/img120.ico". The file's existence is not tested here.
    if (!declared && namedObjects == 1) {
        files.push_back(FolderOf(section->IniFileName()) + "/img" + std::to_string(section->GetNames()[0].ID) + ".ico");
        derived = true;
    }
    if (files.empty() && !declared) PutFmt(TLogLevel::INFO, kNoFileText, section->IniFileName().c_str());
    return files;
}

std::string TImageManager::IconFile(const std::string& declared) {
    // The folder is looked for once and the answer kept, so programFolder has to be set before the
    // first icon is declared; a later change does not move the override folder.
    if (!iconsFolderChecked) {
        iconsFolderChecked = true;
        std::error_code error;
        iconsFolder = (fs::path(programFolder) / "icons").string();
        hasIconsFolder = fs::is_directory(iconsFolder, error);
    }
    if (!hasIconsFolder) return declared;
    // Only the file name is matched, not its folder: "m/x/img120.ico" is replaced by
    // "icons/img120.ico" under the program folder when that is a regular file. Equal file names in
    // different modules therefore share one override.
    const fs::path overriding = fs::path(iconsFolder) / fs::path(declared).filename();
    std::error_code error;
    return fs::is_regular_file(overriding, error) ? overriding.string() : declared;
}

void TImageManager::AddSection(ISection* section) {
    if (!section) return;
    const TObjectDescriptorDynArray names = section->GetNames();
    if (names.empty()) return;
    bool derived = false;
    const std::vector<std::string> files = GetFileNames(section, names.size(), derived);
    if (files.empty()) return;
    const int32_t tagsAt = section->IndexOf("tags");
    const std::string sectionTags = tagsAt >= 0 ? section->ParamByIndex(tagsAt) : std::string();
    const bool deprecated = section->IndexOf("deprecated") >= 0;
    // With two or more files the extension stays empty, which sends the section to the strip
    // branch. One .ico or .svg counts as an icon only when the section names a single object.
    const std::string ext = files.size() == 1 ? LowerExtension(files[0]) : std::string();
    const bool icon = derived || (names.size() == 1 && (ext == ".ico" || ext == ".svg"));

    // Tags are joined in a fixed order: words from the name, the section's tags, the object's own
    // tags. The item is complete before AddImage, which reads its id and name for the maps.
    auto finish = [&](std::unique_ptr<TImageItem> item, const TObjectDescriptor& object, std::string tagName) {
        item->id = object.ID;
        item->name = object.Name;
        item->isBad = deprecated;
        item->tags = JoinTags(JoinTags(tagName, sectionTags), object.Tags);
        AddImage(std::move(item));
    };
    if (icon) {
        auto item = std::make_unique<TIconImageItem>();
        const std::string file = IconFile(files[0]);
        (ext == ".svg" ? item->svgFileName : item->fileName) = file;
        item->isWeb = derived;
        std::string tagName = names[0].Name;
        // Icon names lose their underscores while strip names get blanks instead: "Doc_New" is
        // tagged "DocNew" as an icon and "Doc New" as a strip image.
        std::erase(tagName, '_');
        finish(std::move(item), names[0], tagName);
        return;
    }
    // One section object is shared by all items of the strips, each knowing only its index. The
    // index advances even when AddImage refuses an item, so the remaining names stay matched to
    // their pictures.
    auto* strips = new TBitmapImageSection(this, names, files);
    for (size_t i = 0; i < names.size(); ++i) {
        std::string tagName = names[i].Name;
        std::replace(tagName.begin(), tagName.end(), '_', ' ');
        finish(std::make_unique<TBitmapImageItem>(strips, static_cast<int>(i)), names[i], tagName);
    }
}

// The first image to claim an id keeps it; a later one is logged and destroyed on return. A
// repeated name is milder: the item is stored and reachable by id, but the name goes on leading to
// the first holder.
void TImageManager::AddImage(std::unique_ptr<TImageItem> item) {
    if (TImageItem* kept = Standard(item->id)) {
        LogConflict(*kept, *item);
        return;
    }
    // Growth moves only the unique_ptrs, not the items, so the raw pointers held in both maps stay
    // valid. A full store of 1024 grows to room for 2052.
    if (imageItems.size() == imageItems.capacity()) imageItems.reserve(2 * imageItems.size() + 4);
    TImageItem* added = imageItems.emplace_back(std::move(item)).get();
    ++imageItemCount;
    imageIDsMap.Add(added->id, added);
    if (added->name.empty()) return;
    if (auto* named = static_cast<TImageItem*>(imageNamesMap.Find(added->name)))
        LogConflict(*named, *added);
    else
        imageNamesMap.Add(added->name, added);
}

// --- look-ups

TImageItem* TImageManager::Standard(int32_t id) const { return static_cast<TImageItem*>(imageIDsMap.Find(id)); }

TCollectionIconImageItem* TImageManager::CollectionIcon(int32_t id) const {
    const auto found = colIconsIDsMap.find(id);
    return found == colIconsIDsMap.end() ? nullptr : found->second.get();
}

TImageItem* TImageManager::Lookup(int32_t id) const {
    if (TImageItem* icon = CollectionIcon(id)) return icon;
    return Standard(id);
}

// A size query can be answered without reading the picture when the set is already filled, as it
// is for collection icons from InitCollectionIcon. Such an item is still unloaded, so drawing
// calls this without sizesOnly.
void TImageManager::Loaded(TImageItem* item, bool sizesOnly) {
    if (sizesOnly ? item->sizes == 0 : !item->loaded) item->Load();
}

void TImageManager::GetImageSizes(int32_t ImageID, TImageSizes& Sizes) {
    Sizes = 0;
    TImageItem* item = Lookup(ImageID);
    if (!item) return;
    Loaded(item, true);
    Sizes = item->sizes;
}

bool TImageManager::HasImageSize(int32_t ImageID, TImageSize Size) {
    TImageSizes sizes = 0;
    GetImageSizes(ImageID, sizes);
    // Sizes are a bit set indexed by the size value: size 2 tests bit 4. An unknown id has an
    // empty set and so gives false.
    return (sizes & SizeBit(Size)) != 0;
}

void TImageManager::Draw(int32_t ImageID, QPainter* Canvas, int32_t X, int32_t Y, TImageSize Size, bool Enabled,
                         bool UseCollectionIcons) {
    if (!Canvas) return;
    // Lookup cannot be used here because the caller may switch collection icons off; with them on,
    // the order is the same, and the standard image remains the fallback.
    TImageItem* item = UseCollectionIcons ? CollectionIcon(ImageID) : nullptr;
    if (!item) item = Standard(ImageID);
    if (!item) {
        // Whatever the size asked, so that a missing image shows at once.
        Canvas->fillRect(QRect(X, Y, 16, 16), QColor(0, 0, 0));
        return;
    }
    Loaded(item);
    item->Draw(*Canvas, X, Y, Size, Enabled);
    // Counting is on while the map exists. Only images that were found and drawn count, under the
    // id asked for; DrawByWidth and the icon getters leave the statistics alone.
    if (imageStatisticMap) ++(*imageStatisticMap)[ImageID];
}

void TImageManager::DrawByWidth(int32_t ImageID, QPainter* Canvas, int32_t X, int32_t Y, int32_t Width,
                                bool UseCollectionIcons) {
    if (!Canvas) return;
    TImageItem* item = UseCollectionIcons ? CollectionIcon(ImageID) : nullptr;
    if (!item) item = Standard(ImageID);
    if (!item) return;
    Loaded(item);
    item->DrawByWidth(*Canvas, X, Y, Width);
}

bool TImageManager::FindImageByName(const std::string& Name, int32_t& ImageID) {
    // Only standard images are indexed by name, so a collection icon is not found this way. An
    // unknown name sets ImageID to 0.
    const auto* item = static_cast<TImageItem*>(imageNamesMap.Find(Name));
    ImageID = item ? item->id : 0;
    return item != nullptr;
}

void TImageManager::GetSmallIcon(int32_t ImageID, QIcon& icon) {
    // Cleared first, so that an unknown id leaves a null icon and not whatever the caller passed
    // in. The other icon getters follow the same pattern.
    icon = QIcon();
    TImageItem* item = Lookup(ImageID);
    if (!item) return;
    Loaded(item);
    icon = IconOf(item->GetSmallIcon());
}

void TImageManager::GetLargeIcon(int32_t ImageID, QIcon& icon) {
    icon = QIcon();
    TImageItem* item = Lookup(ImageID);
    if (!item) return;
    Loaded(item);
    icon = IconOf(item->GetLargeIcon());
}

bool TImageManager::GetTransparentColor(int32_t ImageID, TImageSize Size, uint32_t& Color) {
    TImageItem* item = Lookup(ImageID);
    if (!item) return false;
    Loaded(item);
    return item->GetTransparentColor(Size, Color);
}

// Collection icons count too, since their class derives from TIconImageItem. The cast of a null
// look-up gives null, hence false for an unknown id, and nothing is loaded.
bool TImageManager::IsIconImage(int32_t ImageID) { return dynamic_cast<TIconImageItem*>(Lookup(ImageID)) != nullptr; }

void TImageManager::GetIcon(int32_t ImageID, TImageSize Size, QIcon& icon) {
    icon = QIcon();
    TImageItem* item = Lookup(ImageID);
    if (!item) return;
    Loaded(item);
    icon = IconOf(item->GetIcon(Size));
}

void TImageManager::GetStandardIcon(int32_t ImageID, TImageSize Size, QIcon& icon) {
    icon = QIcon();
    // Goes past Lookup on purpose of its contract: the standard picture is given even when a
    // collection icon covers the id.
    TImageItem* item = Standard(ImageID);
    if (!item) return;
    Loaded(item);
    icon = IconOf(item->GetIcon(Size));
}

std::string TImageManager::GetImageFileName(int32_t ImageID) {
    const TImageItem* item = Standard(ImageID);
    // The answer is the name declared for the object, not a path on disk, and collection icons are
    // not consulted.
    return item ? item->name : std::string();
}

std::string TImageManager::GetImageTags(int32_t ImageID, TImageManagerExtraTagsType Mode) {
    const TImageItem* icon = CollectionIcon(ImageID);
    const TImageItem* standard = Standard(ImageID);
    const std::string iconTags = icon ? icon->tags : std::string();
    const std::string standardTags = standard ? standard->tags : std::string();
    switch (Mode) {
        case imettOnly: return iconTags;
        case imettNone: return standardTags;
        // Collection tags come first: "a" and "b" give "a b", and a missing side leaves no stray
        // blank. Duplicate words are kept.
        case imettAdd: return JoinTags(iconTags, standardTags);
    }
    return {};
}

// --- collection icons

void TImageManager::InitCollectionIcon(int32_t ImageID, const std::vector<uint8_t>& Content, const std::string& Tags,
                                       TIconType IconType) {
    // An id already registered keeps its first icon and tags; changing them goes through
    // ReInitCollectionIcon or SetCollectionIconTags. Ids of 0 or less and contents under two bytes
    // are ignored without a message.
    if (ImageID <= 0 || Content.size() < 2 || CollectionIcon(ImageID)) return;
    auto icon = std::make_unique<TCollectionIconImageItem>(ImageID, IconType, Content);
    icon->tags = Tags;
    icon->sizes = kAllImageSizes;
    colIconsIDsMap.emplace(ImageID, std::move(icon));
    // An id that a standard image also holds gets no second entry in the picker. The test knows
    // only the standard images added so far.
    if (!Standard(ImageID)) cliImagesIDs.push_back(ImageID);
}

void TImageManager::AddCollectionIconToList(const std::string& CollectionName, int32_t IconID, double CollectionID) {
    auto* entry = static_cast<TColIconHashEntry*>(colIconHash.Find(CollectionID));
    if (!entry) {
        entry = new TColIconHashEntry(CollectionID, CollectionName);
        colIconHash.Add(entry);
    }
    // Each call appends, without a check for an id already listed, and CollectionName is used only
    // when the entry is created.
    entry->FIconIDs.push_back(IconID);
}

void TImageManager::RemoveCliId(int32_t id) {
    const auto found = std::find(cliImagesIDs.begin(), cliImagesIDs.end(), id);
    if (found != cliImagesIDs.end()) cliImagesIDs.erase(found);
}

// Moves an icon to another id, or deletes it when NewID is 0 or less. Moving 5 to 8 while 8 exists
// destroys the old icon 8, takes 5 out of the picker's list and leaves the single entry for 8 in
// place. Where a standard image holds an id, its list entry is not touched.
void TImageManager::ReInitCollectionIcon(int32_t OldID, int32_t NewID) {
    // Equal ids must leave early: the erase of NewID below would otherwise destroy the very icon
    // being moved.
    if (OldID <= 0 || NewID == OldID) return;
    const auto found = colIconsIDsMap.find(OldID);
    if (found == colIconsIDsMap.end()) return;
    // The icon displaced from NewID keeps its place in the picker's list for the one that
    // takes the id over, so that the id is listed once.
    bool displaced = false;
    if (NewID > 0) displaced = colIconsIDsMap.erase(NewID) > 0;
    auto moved = colIconsIDsMap.find(OldID);
    std::unique_ptr<TCollectionIconImageItem> icon = std::move(moved->second);
    colIconsIDsMap.erase(moved);
    if (!Standard(OldID)) RemoveCliId(OldID);
    if (NewID <= 0) return;
    icon->id = NewID;
    colIconsIDsMap.emplace(NewID, std::move(icon));
    if (!Standard(NewID) && !displaced) cliImagesIDs.push_back(NewID);
}

void TImageManager::SetCollectionIconTags(int32_t ImageID, const std::string& Tags) {
    if (TCollectionIconImageItem* icon = CollectionIcon(ImageID)) icon->tags = Tags;
}

std::vector<double> TImageManager::GetCollectionIconIDs() {
    FTmpCollectionIds.clear();
    // The ids come in the hash table's own order, not sorted. The member is only a work buffer;
    // the caller receives a copy.
    colIconHash.ForEach(
        [this](THashEntry* entry) { FTmpCollectionIds.push_back(static_cast<TNumberHashEntry*>(entry)->Key()); });
    return FTmpCollectionIds;
}

void TImageManager::GetCollectionIconInfo(double CollectionID, std::string& Name, std::vector<int32_t>& IconIDs) {
    const auto* entry = static_cast<TColIconHashEntry*>(colIconHash.Find(CollectionID));
    Name = entry ? entry->FName : std::string();
    IconIDs = entry ? entry->FIconIDs : std::vector<int32_t>();
}

// --- usage statistics

void TImageManager::BeginImageStat() {
    if (imageStatisticMap)
        imageStatisticMap->clear();
    else
        imageStatisticMap = std::make_unique<std::unordered_map<int32_t, int32_t>>();
}

void TImageManager::EndImageStat() {
    // The previous result is dropped even when no collection was running, in which case nothing is
    // shown. Resetting the map is what stops Draw from counting.
    imageStatistics.clear();
    if (!imageStatisticMap) return;
    for (const auto& [id, count] : *imageStatisticMap) imageStatistics.push_back({id, count});
    imageStatisticMap.reset();
    // The map yields its entries in no defined order, so sorting by id makes the text and
    // ImageState repeatable.
    std::sort(imageStatistics.begin(), imageStatistics.end(),
              [](const TStandardImageStatistic& a, const TStandardImageStatistic& b) { return a.imageId < b.imageId; });
    if (!imageStatistics.empty()) ShowImageStat();
}

// With 25 ids the breaks fall before positions 10 and 21, giving lines of 10, 11 and 4 ids. The
// separator is added before the break, so a broken line ends in a comma and a blank. Usage counts
// are not part of the text.
std::string ImageStatText(const std::vector<TStandardImageStatistic>& statistics) {
    std::string text;
    for (size_t i = 0; i < statistics.size(); ++i) {
        if (i > 0) text += ", ";
        // Ten ids on the first line, eleven on each further one.
        if (i == 10 || (i > 10 && (i - 10) % 11 == 0)) text += "\n";
        text += std::to_string(statistics[i].imageId);
    }
    return text;
}

void TImageManager::ShowImageStat() {
    if (imageStatistics.empty()) {
        AppUi::Alert(QStringLiteral("Статистика использование рисунков не собрана. Включите сбор статистики."));
        return;
    }
    AppUi::AlertDebugMemo(QStringLiteral("Статистика использование рисунков"), QString(),
                          QString::fromStdString(ImageStatText(imageStatistics)));
}

void TImageManager::ClearImageStat() {
    imageStatisticMap.reset();
    imageStatistics.clear();
}

// ---------------------------------------------------------------------------------------------
// Image lists over the store

TVirtualImageList::TVirtualImageList(ComPtr<IImageManager> ImageManager, TImageSize Size)
    : QObject(nullptr),
      platform::TImageList(StdSizeToWidth[Size], StdSizeToWidth[Size]),
      mImageManager(std::move(ImageManager)),
      mImageSize(Size) {}

HRESULT TVirtualImageList::QueryInterface(const GUID& iid, void** obj) noexcept {
    // No reference is added, unlike in TImageManager, because AddRef and Release of this list do
    // not count.
    if (iid == IUnknown::IID || iid == IVirtualImageList::IID) {
        *obj = static_cast<IVirtualImageList*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

void TVirtualImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    // The list index is passed on as the image id. The list's switch is negative and the store's
    // parameter positive, hence the negation.
    mImageManager->Draw(index, &painter, x, y, mImageSize, enabled, !collectionIconsOff);
}

bool TVirtualImageList::GetBitmap(int Index, QImage* Image) const {
    if (!Image) return false;
    if (Image->size() != QSize(Width(), Height())) {
        *Image = QImage(Width(), Height(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared before anything is drawn over it. An
        // image already of the right size skips this and keeps its contents and format.
        Image->fill(Qt::transparent);
    }
    QPainter painter(Image);
    Draw(painter, 0, 0, Index, true);
    return true;
}

void TVirtualImageList::GetIcon(int Index, QIcon* Image) const {
    if (!Image) return;
    QIcon icon;
    mImageManager->GetIcon(Index, mImageSize, icon);
    if (!icon.isNull()) *Image = icon;
}

QPixmap TVirtualImageList::GetIcon(int Index) const {
    QIcon icon;
    mImageManager->GetIcon(Index, mImageSize, icon);
    return icon.isNull() ? QPixmap() : icon.pixmap(Width(), Height());
}

// Icons already carry alpha and are only converted from the pixmap. Strip images are painted on a
// background that is then keyed out. An id without an image takes the second way and yields the
// black square on white with a true result.
bool TVirtualImageList::GetPngImage(int32_t ImageID, QImage& Png) {
    if (mImageManager->IsIconImage(ImageID)) {
        const QPixmap icon = GetIcon(ImageID);
        if (icon.isNull()) return false;
        Png = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        return true;
    }
    TColor transparent = clNone;
    const bool hasTransparent = mImageManager->GetTransparentColor(ImageID, mImageSize, transparent);
    QImage bitmap(Width(), Height(), QImage::Format_ARGB32);
    // Filling with the transparent colour makes the pixels the picture does not cover match the
    // key below and turn clear as well. Without such a colour the background stays opaque white.
    bitmap.fill(hasTransparent ? ColorToPixel(transparent) : QRgb(0xFFFFFFFF));
    {
        // The block ends the painter before the pixels are read and written directly through
        // scanLine.
        QPainter painter(&bitmap);
        Draw(painter, 0, 0, ImageID, true);
    }
    if (hasTransparent) {
        // The PNG's transparent colour: its pixels become clear.
        const QRgb key = ColorToPixel(transparent) | 0xFF000000u;
        // The key has full alpha, so only opaque pixels of exactly that colour are cleared; a
        // blended edge pixel that differs slightly stays.
        for (int y = 0; y < bitmap.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
            for (int x = 0; x < bitmap.width(); ++x)
                if (line[x] == key) line[x] = 0;
        }
    }
    Png = bitmap;
    return true;
}

}  // namespace kiv

namespace kiv {

ComPtr<IImageSelector> TImageManager::CreateSelector(bool IsWeb) {
    ComPtr<TImageSelector> selector(new TImageSelector);
    // The form must be initialised before the selector is handed out, as IImageSelector offers no
    // call that gives it a store or an id list.
    selector->Form()->Init(this, IsWeb ? webImagesIDs : cliImagesIDs);
    return ComPtr<IImageSelector>(selector.Get());
}

// The active window becomes the form's owner and may destroy it first. The QPointer then turns
// null, which is why the calls below test it and why deleting it in the destructor is harmless.
TImageSelector::TImageSelector() : frm(new TSelectImageForm(QApplication::activeWindow())) {}

TSelectImageForm* TImageSelector::Form() const { return frm.data(); }

// The form goes with the selector, also when its owner form is still there.
TImageSelector::~TImageSelector() { delete frm.data(); }

// A form that went with its owner gives false, and ImageID and Size keep the caller's values.
bool TImageSelector::Execute(int32_t& ImageID, TImageSize& Size) { return frm && frm->Show(ImageID, Size); }

void TImageSelector::SetSelection(int32_t ImageID, int32_t Unused, bool StandardOnly, int32_t TabIndex) {
    if (frm) frm->SetSelection(ImageID, Unused, StandardOnly, TabIndex);
}

void TImageSelector::SetStdSize(TImageSizes Sizes) {
    if (frm) frm->SetStdSize(Sizes);
}

void TImageSelector::SetWindowPosition(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    if (frm) frm->SetWindowPosition(Left, Top, Width, Height);
}

}  // namespace kiv
