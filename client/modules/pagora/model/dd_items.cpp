/*
 * Keeps the pictures and small signs of a document: their image, shown size, record and inspector
 * entries. A picture's bytes come from its record, a tree node or another graphic item, and all go
 * through LoadFromBytes, which leaves either a decoded image or a placeholder text. A
 * placeholder's bitmap is made only when asked for, so a set image_ alone does not prove there is
 * a real picture. Init has to run before Load, because reading a record relies on the kernel and
 * on the paragraph flag it sets. Code that replaces an image must also drop the cached drawing
 * copy.
 */
#include "modules/pagora/model/dd_items.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_types.h"
#include "rtl/gui/files/PathDialogs.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora {

namespace {

// The fields of the picture's record.
constexpr kiv::TBinTag kPictureImage = 5, kPictureHeight = 2, kPictureWidth = 3, kPictureNewParagraph = 7,
                       kPicturePara = 6, kPictureTextStyle = 20;
// The signature's.
constexpr kiv::TBinTag kSignImage = 1, kSignSize = 2, kSignNewParagraph = 4, kSignPara = 3;

// The images of the two "Сохранить" entries in the kernel's image list.
constexpr int32_t kImageSaveToNode = 112, kImageSaveToFile = 117;

// A side read from a record: at most kMaxPictureSide; a negative one is none (the own side).
int32_t RecordSide(int32_t value) { return std::clamp(value, 0, kMaxPictureSide); }

// Strips spaces only, not tabs or line breaks. For "  ab " the first kept position is 2 and the
// last 3, so two characters are taken; a text of spaces alone gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDocumentGraphicItem

void* TDocumentGraphicItem::GetInterface(const kiv::GUID& iid) noexcept {
    // Each cast goes to the exact base asked for, because with several bases their addresses
    // inside the object differ and a plain this would point at the wrong method table.
    if (iid == IDocumentItem::IID) return static_cast<IDocumentItem*>(this);
    if (iid == kiv::IInspectable::IID) return static_cast<kiv::IInspectable*>(this);
    return TRVGraphicItemInfo::GetInterface(iid);
}

// Keeps one stretched copy and makes it again only when the size differs or the copy was dropped.
// If stretching fails, the earlier copy is returned, so its size may not be the requested one. The
// pointer leads into this item and its content changes with the next rebuild or drop.
const rt::TRVDrawingCopy* TDocumentGraphicItem::DrawingCopy(int32_t width, int32_t height) {
    if (drawingCopy_.Width != width || drawingCopy_.Height != height || drawingCopy_.Pixels.empty()) {
        const kiv::TGraphic* graphic = DrawnGraphic();
        if (!graphic) return nullptr;
        try {
            std::vector<uint32_t> pixels = kiv::StretchedPixels(*graphic, width, height);
            if (!pixels.empty()) drawingCopy_ = {width, height, std::move(pixels)};
        } catch (const std::exception&) {
            // Drawing goes on with whatever copy there is.
        }
    }
    return drawingCopy_.Pixels.empty() ? nullptr : &drawingCopy_;
}

// ---------------------------------------------------------------------------------------------
// TDocumentPictureItem

TDocumentPictureItem::TDocumentPictureItem(rt::TCustomRVData& data) : fdata(&data) {}

TDocumentPictureItem::~TDocumentPictureItem() = default;

// The kernel is required; the tree service may be absent, in which case node pictures show a
// placeholder. SameAsPrev starts true because the record carries an item only for the opposite
// case, and ReadRecord never sets it back to true.
void TDocumentPictureItem::Init(kiv::IKivoraKernel* kernel, TDocumentText* document) {
    KIV_ASSERT(kernel != nullptr);
    fkernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    fTreeManipulator = kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel, "metabase");
    fDocument = document;
    SameAsPrev = true;
}

// The shown width, as opposed to OwnWidth, which is that of the image itself; it stays 0 when the
// property is not set.
int32_t TDocumentPictureItem::IWidth() const {
    int32_t value = 0;
    GetExtraIntProperty(rt::rvepImageWidth, value);
    return value;
}

int32_t TDocumentPictureItem::IHeight() const {
    int32_t value = 0;
    GetExtraIntProperty(rt::rvepImageHeight, value);
    return value;
}

// Only the text is set here; Graphic draws the bitmap on first use. Image is left alone, so the
// bytes of a format that cannot be decoded can still be stored or saved.
void TDocumentPictureItem::ShowPlaceholder(const char* text) {
    image_.reset();
    DropDrawingCopy();
    placeholder_ = text;
}

const kiv::TGraphic* TDocumentPictureItem::Graphic() const {
    if (!image_ && !placeholder_.empty()) image_ = kiv::CreatePlaceholderBitmap(placeholder_);
    return image_.get();
}

// The placeholder text is tested first, so the size is the same before and after its bitmap has
// been made.
int32_t TDocumentPictureItem::OwnWidth() const {
    return !placeholder_.empty() ? kPlaceholderSide : image_ ? image_->Width() : 0;
}

int32_t TDocumentPictureItem::OwnHeight() const {
    return !placeholder_.empty() ? kPlaceholderSide : image_ ? image_->Height() : 0;
}

// Sets both sides independently. Proportional sizing is switched off meanwhile, as otherwise
// setting the width would recompute the height and the other way round; the former mode is then
// restored.
void TDocumentPictureItem::SetShownSize(int32_t width, int32_t height) {
    const bool saveProp = fSaveProp;
    fSaveProp = false;
    SetExtraIntProperty(rt::rvepImageWidth, width);
    SetExtraIntProperty(rt::rvepImageHeight, height);
    fSaveProp = saveProp;
}

// Takes over the bytes as they are, whether or not they can be decoded. A metafile is recognised
// but not decoded, so it gets the placeholder while its bytes remain in Image.
void TDocumentPictureItem::LoadFromBytes(std::span<const uint8_t> content) {
    Image.assign(content.begin(), content.end());
    metafile_ = kiv::DetermineGraphicClass(content.data(), content.size()) == kiv::TGraphicClass::Metafile;
    std::unique_ptr<kiv::TGraphic> graphic;
    if (!metafile_) {
        try {
            graphic = kiv::CreateGraphicFromBuffer(Image);
        } catch (const std::exception&) {
            // Bytes of a known format that do not decode are no image either.
        }
    }
    if (graphic) {
        image_ = std::move(graphic);
        placeholder_.clear();
    } else {
        ShowPlaceholder(kUnknownImageFormat);
    }
    // Only a still empty item takes the image's own size; replacing the image of a filled one
    // keeps the size the user sees.
    if (fEmpty) SetShownSize(OwnWidth(), OwnHeight());
    DropDrawingCopy();
    fEmpty = false;
    fSaveProp = true;
}

// Shows the content of a node. Failure to open it is not raised: the item shows a placeholder but
// keeps the node's id, so storing the document does not lose the link.
void TDocumentPictureItem::LoadFromNode(double node) {
    image_.reset();
    DropDrawingCopy();
    placeholder_.clear();
    if (node == 0 || !fkernel) {
        ShowPlaceholder(kMissingImageLink);
        return;
    }
    fNodeID = node;
    try {
        if (!fTreeManipulator) throw kiv::Exception("no tree service");
        std::vector<uint8_t> content;
        fTreeManipulator->OpenNode(node, _contentStamp, content);
        LoadFromBytes(content);
    } catch (const std::exception&) {
        // Bytes of an earlier picture must not remain, or they would be taken for this node's
        // content when saving.
        Image.clear();
        metafile_ = false;
        ShowPlaceholder(kMissingImage);
    }
}

// Takes over the place in the text as well as the image, so the picture can stand where the other
// item stood. The size starts from the image's own sides, each limited to kMaxPictureSide, and not
// from the size the other item was shown at.
void TDocumentPictureItem::LoadFromRVGraphicItemInfo(const rt::TRVGraphicItemInfo& item) {
    ParaNo = item.ParaNo;
    SameAsPrev = item.SameAsPrev;
    BR = item.BR;
    PageBreakBefore = item.PageBreakBefore;
    Tag = item.Tag;
    LoadFromBytes(item.Image);
    SetShownSize(std::min(OwnWidth(), kMaxPictureSide), std::min(OwnHeight(), kMaxPictureSide));
    fEmpty = false;
    fSaveProp = true;
}

// The id is set here too because LoadFromNode returns early for 0 without touching it. Setting the
// same node again does not reread it.
void TDocumentPictureItem::SetNode(double node) {
    if (node == fNodeID) return;
    fNodeID = node;
    LoadFromNode(node);
}

// In proportional mode, setting one side also sets the other from the image's own ratio. With an
// own size of 200 by 100 shown in full, a width of 100 gives a height of 100 / 200 * 100 = 50.
bool TDocumentPictureItem::SetExtraIntProperty(rt::TRVExtraItemProperty prop, int32_t value) {
    // The side that was just recomputed is remembered with its former value, and a write of that
    // value is refused. In the example above, a caller that then writes back the old height 100
    // does not undo the new 50.
    if ((prop == rt::rvepImageWidth && value == hack_old_width) ||
        (prop == rt::rvepImageHeight && value == hack_old_height))
        return false;
    const bool result = TRVGraphicItemInfo::SetExtraIntProperty(prop, value);
    if (!fSaveProp || OwnWidth() <= 0 || OwnHeight() <= 0) return result;
    if (prop == rt::rvepImageWidth) {
        hack_old_height = IHeight();
        // The base method is called directly, since this override would derive the first side
        // again from the second.
        TRVGraphicItemInfo::SetExtraIntProperty(
            rt::rvepImageHeight, static_cast<int32_t>(static_cast<double>(value) / OwnWidth() * OwnHeight()));
    } else if (prop == rt::rvepImageHeight) {
        hack_old_width = IWidth();
        TRVGraphicItemInfo::SetExtraIntProperty(
            rt::rvepImageWidth, static_cast<int32_t>(static_cast<double>(value) / OwnHeight() * OwnWidth()));
    }
    return result;
}

// Returns to the image's own size and leaves proportional mode on, even if it was off before. Both
// former sides are remembered first, so a later write of either is refused. An item already at its
// own size is left entirely as it is.
void TDocumentPictureItem::SetResetSize() {
    if (IsOrigSize()) return;
    fSaveProp = false;
    hack_old_width = IWidth();
    hack_old_height = IHeight();
    TRVGraphicItemInfo::SetExtraIntProperty(rt::rvepImageWidth, OwnWidth());
    TRVGraphicItemInfo::SetExtraIntProperty(rt::rvepImageHeight, OwnHeight());
    fSaveProp = true;
}

// Switching the mode on restores the image's ratio while keeping the shown area. For an own size
// of 200 by 100 shown as 100 by 100, r is 2 and a is 10000, giving sqrt(20000) = 141 by sqrt(5000)
// = 70. Without an own size, or with a ratio under 0.1, the mode stays off.
void TDocumentPictureItem::SetSaveProp(bool value) {
    if (value == fSaveProp) return;
    if (!value) {
        fSaveProp = false;
        return;
    }
    if (OwnWidth() <= 0 || OwnHeight() <= 0) return;
    const float r = static_cast<float>(OwnWidth()) / static_cast<float>(OwnHeight());
    if (r < 0.1f) return;
    const double a = static_cast<double>(IWidth()) * IHeight();
    SetShownSize(static_cast<int32_t>(std::sqrt(r * a)), static_cast<int32_t>(std::sqrt(a / r)));
    fSaveProp = true;
}

bool TDocumentPictureItem::IsOrigSize() const { return OwnWidth() == IWidth() && OwnHeight() == IHeight(); }

// Only a decoded image held by the document itself can be resampled, and only if it does not gain
// pixels. Areas are compared, not sides: 400 by 300 shown as 200 by 150 qualifies, 100 by 100
// shown as 50 by 300 does not. The products are 64-bit so that large sides do not overflow.
bool TDocumentPictureItem::CanRescale() const {
    return image_ && placeholder_.empty() && !IsOrigSize() &&
           static_cast<int64_t>(OwnWidth()) * OwnHeight() >= static_cast<int64_t>(IWidth()) * IHeight() &&
           fNodeID == 0 && !metafile_;
}

// Replaces the pixels with ones of the shown size, and the finer original is gone afterwards.
// Image has to be encoded again, as it would otherwise still hold the old picture for StoredBytes.
void TDocumentPictureItem::Rescale() {
    if (!CanRescale()) return;
    image_->image = kiv::CreateStretchedCopy(*image_, IWidth(), IHeight())->image;
    Image = kiv::GraphicToStoredBytes(*image_);
    DropDrawingCopy();
}

std::vector<uint8_t> TDocumentPictureItem::StoredBytes() const {
    KIV_ASSERT(HasImage());
    // A real bitmap is encoded from its pixels; other classes go out with the bytes they came in
    // with. The placeholder test keeps a drawn placeholder from replacing the undecoded bytes
    // behind it.
    if (placeholder_.empty() && image_->Class() == kiv::TGraphicClass::Bitmap)
        return kiv::GraphicToStoredBytes(*image_);
    if (!Image.empty()) return Image;
    return kiv::GraphicToStoredBytes(*Graphic());
}

// Uses the picture's own style if set, otherwise that of the item before it. A run of pictures is
// followed back one by one until a style is found; -1 means none, also when the picture is first
// or not in the list.
int32_t TDocumentPictureItem::GetAssociatedTextStyleNo() const {
    if (FTextStyleNo >= 0) return FTextStyleNo;
    size_t index = 0;
    while (index < fdata->ItemCount() && &fdata->Item(index) != this) ++index;
    if (index == 0 || index >= fdata->ItemCount()) return -1;
    const rt::TCustomRVItemInfo& previous = fdata->Item(index - 1);
    if (previous.StyleNo >= 0) return previous.StyleNo;
    if (auto* picture = dynamic_cast<const TDocumentPictureItem*>(&previous))
        return picture->GetAssociatedTextStyleNo();
    return previous.TextStyleNo() >= 0 ? previous.TextStyleNo() : -1;
}

// The item may be placed in another list than the one it was made for, and the style search and
// the Cell property both depend on the current one.
void TDocumentPictureItem::Inserted(rt::TCustomRVData& list, size_t index) {
    fdata = &list;
    TRVGraphicItemInfo::Inserted(list, index);
}

void TDocumentPictureItem::StoreRecord(kiv::TTaggedWriter& record) const {
    // A linked picture stores only the reference and no bytes. Image or link goes before the sizes
    // because loading it into an empty item sets the own size, which the stored sides must then
    // override.
    if (fNodeID != 0)
        record.PutNodeRef(fNodeID);
    else if (!Image.empty() || (placeholder_.empty() && image_))
        // A placeholder with no bytes behind it (no node, no image) stores nothing of itself.
        record.PutBytes(kPictureImage, StoredBytes());
    record.PutInt(kPictureHeight, IHeight());
    record.PutInt(kPictureWidth, IWidth());
    record.PutEmptyIf(kPictureNewParagraph, !SameAsPrev);
    record.PutIntIf(kPicturePara, ParaNo, 0);
    if (FTextStyleNo >= 0) record.PutInt(kPictureTextStyle, FTextStyleNo);
}

void TDocumentPictureItem::Store(const rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedWriter& writer) noexcept {
    kiv::TMemoryTaggedWriter record;
    StoreRecord(record);
    writer.PutEmpty(dikPicture);
    writer.PutStream(record);
}

void TDocumentPictureItem::ReadRecord(kiv::TTaggedReader& reader) {
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kiv::TagNodeRef: {
                const double node = reader.GetDouble();
                // Set before loading, so the link survives even when there is no kernel to open
                // the node with.
                fNodeID = node;
                LoadFromNode(node);
                break;
            }
            case kPictureImage: LoadFromBytes(reader.GetBytes()); break;
            // The other side is passed unchanged, so the two stored sides are applied as they are,
            // without the ratio.
            case kPictureHeight: SetShownSize(IWidth(), RecordSide(reader.GetInt())); break;
            case kPictureWidth: SetShownSize(RecordSide(reader.GetInt()), IHeight()); break;
            case kPictureNewParagraph:
                SameAsPrev = false;
                reader.Skip();
                break;
            case kPicturePara: ParaNo = reader.GetInt(); break;
            case kPictureTextStyle: FTextStyleNo = reader.GetInt(); break;
            default: break;
        }
    }
    // A record with neither image nor node still shows something.
    if (!HasImage()) ShowPlaceholder(kMissingImageLink);
    // A side missing from the record, stored as 0 or negative, becomes the image's own: a width of
    // 300 without a height, for an image 120 high, gives 300 by 120.
    SetShownSize(IWidth() == 0 ? OwnWidth() : IWidth(), IHeight() == 0 ? OwnHeight() : IHeight());
    fEmpty = false;
    fSaveProp = true;
}

// Turns exceptions into false, as none may cross the interface. What was read before the fault
// stays in the item.
bool TDocumentPictureItem::Load(rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedReader& reader) noexcept {
    try {
        ReadRecord(reader);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the image to a node the user chooses and turns the picture into a link to it. Cancelling
// the choice, or a missing browser or tree service, ends it quietly; a failed write is raised with
// the node's name and id.
void TDocumentPictureItem::StoreToNode() {
    KIV_ASSERT(HasImage());
    const std::vector<uint8_t> bytes = StoredBytes();
    auto browser = kiv::GetKernelComponent<kiv::ITreeBrowser>(fkernel.Get(), "metabase");
    if (!browser || !fTreeManipulator) return;
    kiv::ComPtr<kiv::INodeSelector> selector = browser->GetNodeSelector();
    if (!selector) return;
    selector->Init({kiv::nodetype::kPicture, kiv::nodetype::kFolder}, 0, true);
    selector->SetHomeNode(0);
    if (!selector->Execute()) return;
    const std::string typed = selector->UserTypedNodeName();
    const double chosen = selector->NodeID();
    kiv::TKivNodeInfo info;
    fTreeManipulator->GetNodeInfo(chosen, info, 0);
    double target = chosen;
    bool created = false;
    std::string name = info.Text;
    // A typed name, or a chosen node that is not a picture, means a new picture node under the
    // chosen one. A name of spaces only is replaced by the default.
    if (!typed.empty() || info.NodeTypeID != kiv::nodetype::kPicture) {
        name = Trimmed(typed).empty() ? "Рисунок" : Trimmed(typed);
        target = fTreeManipulator->CreateNode(chosen, kiv::nodetype::kPicture, name, nullptr);
        if (target == 0) return;
        created = true;
    }
    kiv::ComPtr<kiv::IKivoraSession> session = fkernel->GetKivoraSession();
    kiv::ComPtr<kiv::INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    // The text is prepared before writing and tells the user whether an empty new node has been
    // left in the tree.
    const std::string where =
        created ? "Узел \"" + name + "\" (" + kiv::FloatToStr(target) + ") создан, но изображение в него не записано"
                : "Изображение не записано в узел \"" + name + "\" (" + kiv::FloatToStr(target) + ")";
    if (!storage) throw kiv::Exception(where);
    // Works on a copy, so a refused write leaves the item's own stamp unchanged.
    int64_t stamp = _contentStamp;
    kiv::ComPtr<kiv::IError> error;
    if (!storage->SetContent(target, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), error.Put())) {
        kiv::CheckError(error, {}, where);
        // Reached when CheckError raised nothing, so a refusal without an error object is still
        // reported.
        throw kiv::Exception(where);
    }
    // Only now does the document refer to the node: a refused write leaves it holding its image.
    fNodeID = target;
    _contentStamp = stamp;
}

void TDocumentPictureItem::StoreToFile() {
    KIV_ASSERT(HasImage());
    const std::vector<uint8_t> bytes = StoredBytes();
    const kiv::TImageFormatDescriptor format = kiv::GetImageFormatDescriptor(bytes.data(), bytes.size());
    std::string fileName = "Рисунок" + format.extension;
    if (!kiv::ChooseSaveFileName(format.extension, format.filter, kiv::TTempPathGroup::tpDefault, fileName)) return;
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that point, as on
    // a full disk, is noticed too.
    file.close();
    if (!file) throw kiv::Exception("Не удалось записать файл \"" + fileName + "\"");
}

// Entries are added even when they cannot run now; those get an empty handler. The handlers hold
// this item by plain pointer, so the item must outlive the menu.
void TDocumentPictureItem::ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) {
    if (!menu) return;
    kiv::ComPtr<kiv::IDesignMenuModifier> sub;
    menu->AddSubmenu("Изображение", sub, -1);
    if (!sub) return;
    // A metafile's bytes are its own image; a placeholder's are none.
    const bool hasImage = (placeholder_.empty() && image_) || metafile_;
    auto browser = kiv::GetKernelComponent<kiv::ITreeBrowser>(fkernel.Get(), "metabase");
    // A disabled tree window neither picks nor shows nodes.
    if (browser && !browser->IsTreeBrowserEnabled()) browser = {};
    // A linked picture offers a jump to its node, one held by the document offers to be saved to a
    // node; the two never appear together.
    if (fNodeID != 0) {
        kiv::IDesignMenuModifier::TClickEvent go;
        if (browser) go = [this, browser](QObject*) { browser->ShowNode(fNodeID, false); };
        sub->AddMenuItem("Перейти", go, -1);
    } else {
        kiv::IDesignMenuModifier::TClickEvent store;
        if (hasImage && browser && fTreeManipulator) store = [this](QObject*) { StoreToNode(); };
        sub->AddMenuItem("Сохранить в узел...", store, kImageSaveToNode);
    }
    kiv::IDesignMenuModifier::TClickEvent toFile;
    if (hasImage) toFile = [this](QObject*) { StoreToFile(); };
    sub->AddMenuItem("Сохранить в файл...", toFile, kImageSaveToFile);
    if (metafile_) {
        // No metafile decoder here: the metafile cannot be turned into pixels.
        sub->AddMenuItem("Растеризовать", {}, -1);
    } else {
        kiv::IDesignMenuModifier::TClickEvent rescale;
        if (CanRescale())
            rescale = [this](QObject*) {
                if (kiv::AppUi::ConfirmYes(
                        "Будет изменено разрешение изображения в соответствии с его размером на экране.\nПродолжить?"))
                    Rescale();
            };
        sub->AddMenuItem("Оптимизировать", rescale, -1);
    }
    // No image observer to edit with is given to this client.
    sub->AddMenuItem("Редактировать", {}, -1);
}

void TDocumentPictureItem::GetTranslations(kiv::TTranslationArray& translations) {
    static const kiv::TTranslationItem kItems[] = {
        {"Node", "Узел"},
        {"Document", "Документ"},
        {"Cell", "Ячейка"},
        {"IHeight", "Высота"},
        {"IWidth", "Ширина"},
        {"MMHeight", "Высота (мм)"},
        {"MMWidth", "Ширина (мм)"},
        {"ResetSize", "Ориг.размер"},
        {"SaveProp", "Пропорционально"},
        {"ImageFormat", "Формат изображения"},
        {"ifRaster", "растровое"},
        {"ifMetafile", "метафайл"},
    };
    translations.insert(translations.end(), std::begin(kItems), std::end(kItems));
}

void TDocumentPictureItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Cell") CellPropOptions(fdata, options);
}

// Every node property is limited to picture nodes, whatever its name.
void TDocumentPictureItem::GetNodeTypeFilter(const std::string& /*propName*/, std::vector<int32_t>& filter) {
    filter = {kiv::nodetype::kPicture};
}

void* TDocumentPictureItem::GetInterface(const kiv::GUID& iid) noexcept {
    if (iid == kiv::IMenuCustomizer::IID) return static_cast<kiv::IMenuCustomizer*>(this);
    if (iid == kiv::IMetatreeNodePropertyReflection::IID)
        return static_cast<kiv::IMetatreeNodePropertyReflection*>(this);
    return TDocumentGraphicItem::GetInterface(iid);
}

// ---------------------------------------------------------------------------------------------
// TDocumentSignItem

TDocumentSignItem::TDocumentSignItem(rt::TCustomRVData& data) : FRVdata(&data) { SetImageSize(kiv::size16x16); }

TDocumentSignItem::~TDocumentSignItem() = default;

void TDocumentSignItem::Init(kiv::IKivoraKernel* kernel, TDocumentText* document) {
    KIV_ASSERT(kernel != nullptr);
    FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    FDocument = document;
    SameAsPrev = true;
}

// The side in pixels at which a sign is laid out; sizes other than 24 and 32 take 16.
int32_t TDocumentSignItem::ShownSide(kiv::TImageSize size) {
    switch (size) {
        case kiv::size24x24: return 24;
        case kiv::size32x32: return 32;
        default: return 16;
    }
}

void TDocumentSignItem::SetImageID(int32_t id) {
    FImageID = id;
    RefreshIcon();
}

// The two sides are always set together, so a sign stays square. The icon is fetched anew because
// each size has its own image list. The constructor calls this before Init, when there is no
// kernel yet.
void TDocumentSignItem::SetImageSize(kiv::TImageSize size) {
    FImageSize = size;
    SetExtraIntProperty(rt::rvepImageHeight, ShownSide(size));
    SetExtraIntProperty(rt::rvepImageWidth, ShownSide(size));
    RefreshIcon();
}

// Fetches the icon for the current id and size. An id below 1, no kernel or no such image leaves
// image_ empty and sets placeholder_, from which Graphic makes the substitute on first use.
void TDocumentSignItem::RefreshIcon() {
    image_.reset();
    DropDrawingCopy();
    if (FImageID >= 1) {
        // A size the kernel keeps no list for (a stored byte beyond the sizes) is shown small.
        const kiv::TImageSize listSize =
            FImageSize >= kiv::size16x16 && FImageSize <= kiv::size256x256 ? FImageSize : kiv::size16x16;
        QObject* list = nullptr;
        if (FKernel) FKernel->GetImageList(list, listSize);
        image_ = kiv::GraphicFromImageList(list, FImageID);
    }
    placeholder_ = !image_;
}

const kiv::TGraphic* TDocumentSignItem::Graphic() const {
    if (!image_ && placeholder_) image_ = kiv::CreatePlaceholderBitmap(kMissingImage);
    return image_.get();
}

void TDocumentSignItem::Store(const rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedWriter& writer) noexcept {
    kiv::TMemoryTaggedWriter record;
    record.PutInt(kSignImage, FImageID);
    // The size is kept as one byte, and Load masks it the same way: 300 would come back as 44.
    record.PutInt(kSignSize, static_cast<int32_t>(static_cast<uint32_t>(FImageSize) & 0xFF));
    record.PutEmptyIf(kSignNewParagraph, !SameAsPrev);
    record.PutIntIf(kSignPara, ParaNo, 0);
    writer.PutEmpty(dikSign);
    writer.PutStream(record);
}

bool TDocumentSignItem::Load(rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedReader& reader) noexcept {
    try {
        int32_t id = 0;
        int32_t size = kiv::size16x16;
        // The values are only collected here and applied after the loop, so the order of id and
        // size in the record does not matter.
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            switch (tag) {
                case kSignImage: id = reader.GetInt(); break;
                case kSignSize: size = reader.GetInt() & 0xFF; break;
                case kSignNewParagraph:
                    SameAsPrev = false;
                    reader.Skip();
                    break;
                case kSignPara: ParaNo = reader.GetInt(); break;
                default: break;
            }
        }
        FEmpty = false;
        // Without a valid id there is no icon to size, so the stored size is not applied and the
        // present one stays.
        if (id <= 0) {
            SetImageID(id);
        } else {
            SetImageSize(static_cast<kiv::TImageSize>(size));
            SetImageID(id);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Keeps the Cell property tied to the list the sign now stands in.
void TDocumentSignItem::Inserted(rt::TCustomRVData& list, size_t index) {
    FRVdata = &list;
    TRVGraphicItemInfo::Inserted(list, index);
}

void TDocumentSignItem::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"ImageID", "Значок"});
    translations.push_back({"Document", "Документ"});
    translations.push_back({"Cell", "Ячейка"});
}

void TDocumentSignItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Cell") CellPropOptions(FRVdata, options);
    if (propName == "ImageSize") options.flags |= 1;
}

}  // namespace pagora
