#include "modules/pagora/model/dd_text.h"

#include <algorithm>
#include <memory>

#include "modules/pagora/model/dd_utils.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora {

namespace {

// The document's outer sections.
constexpr kiv::TBinTag kBodySection = 1;
constexpr kiv::TBinTag kStyleSection = 2;
constexpr kiv::TBinTag kDatamodelSection = 3;

// Bytes that begin with a signature item (short or long header) are a stored document.
bool BeginsWithSignature(std::span<const uint8_t> data) {
    return data[0] == kiv::TagKivoraMTDSignature ||
           (data.size() >= 2 && data[0] == kiv::TagLong && data[1] == kiv::TagKivoraMTDSignature);
}

// "{\rtf1", longer than 7, and its seventh character one that may follow the keyword.
bool LooksLikeRtf(std::string_view text) {
    if (text.size() <= 7 || !text.starts_with("{\\rtf1")) return false;
    const char c = text[6];
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\\';
}

std::string FromCodePage1251(std::span<const uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    std::u16string wide(bytes.size(), u'\0');
    const int n = kiv::platform::MultiByteToWide(1251, bytes, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return kiv::platform::Utf16ToUtf8(wide);
}

// UTF-8 as it is, with every invalid sequence as U+FFFD.
std::string FromUtf8(std::span<const uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    return kiv::platform::Utf16ToUtf8(kiv::platform::Utf8ToUtf16(bytes));
}

}  // namespace

TDocumentText::TDocumentText(kiv::IKivoraKernel* kernel) : kernel_(kernel), style_(&items_), items_(&style_) {
    style_.Init(kernel);
}

void TDocumentText::SaveDocument(kiv::TTaggedWriter& writer) {
    blobContainsText_ = false;
    writer.PutKivoraMTDSignature();
    const TUsedStyleFinder finder(items_);
    style_.Store(writer, &finder);
    if (!StoreDocumentBody(kBodySection, writer, items_)) {
        writer.Reset();
        return;
    }
    if (hasEditor_ && (finder.UsedLabels() || wasDatamodelLoaded_)) {
        SaveDatamodel();
        writer.PutEmpty(kDatamodelSection);
        writer.PutStream(datamodelData_);
    }
}

void TDocumentText::Clear() {
    items_.Clear();
    style_.ResetToDefaults();
    ClearDatamodelDependences();
    SyncCurrentStyles();
}

void TDocumentText::LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData) {
    blobContainsText_ = false;
    Clear();
    if (data.empty()) return;
    if (BeginsWithSignature(data)) {
        kiv::TMemoryTaggedReader reader(data.data(), data.size());
        LoadDocument(reader);
        return;
    }
    LoadTextData(codePage == TDocumentCodePage::CP1251 ? FromCodePage1251(data) : FromUtf8(data));
    blobContainsText_ = isRawData;
}

void TDocumentText::LoadDocument(kiv::TTaggedReader& reader) {
    std::string_view section = kSectionDocument;
    try {
        ReadSections(reader, section);
    } catch (const EDocumentFormat&) {
        Clear();
        throw;
    } catch (const kiv::TaggedReaderException&) {
        Clear();
        throw EDocumentFormat(section);
    }
    const int errors = RepairStyleNumbers(items_);
    if (errors > 0)
        kiv::PutFmt(kiv::TLogLevel::INFO,
                    "При загрузке документа было обнаружено %d ошибок в его структуре. Ошибки автоматически исправлены",
                    errors);
    items_.Markers().Recount(style_);
    SyncCurrentStyles();
}

void TDocumentText::ReadSections(kiv::TTaggedReader& reader, std::string_view& section) {
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        std::unique_ptr<kiv::TMemoryTaggedReader> record;
        switch (tag) {
            case kBodySection:
                section = kSectionBody;
                reader.NextTag();
                reader.GetStream(kiv::TagStream, record);
                LoadDocumentBody(this, *record, items_, true, kernel_);
                break;
            case kStyleSection:
                section = kSectionStyles;
                reader.NextTag();
                reader.GetStream(kiv::TagStream, record);
                style_.Load(*record);
                break;
            case kDatamodelSection:
                if (!hasEditor_) break;
                section = kSectionDatamodel;
                reader.NextTag();
                reader.CheckTag(kiv::TagStream);
                datamodelData_ = reader.GetBytes();
                break;
            default: break;
        }
        section = kSectionDocument;
    }
}

void TDocumentText::SyncCurrentStyles() {
    curParaStyle_ = items_.ItemCount() ? items_.Item(items_.ItemCount() - 1).ParaNo : 0;
    curTextStyle_ = 0;
    for (size_t i = items_.ItemCount(); i-- > 0;) {
        const rt::TCustomRVItemInfo& item = items_.Item(i);
        if (item.StyleNo >= 0) {
            curTextStyle_ = item.StyleNo;
            break;
        }
    }
}

int TDocumentText::LoadTextData(std::string_view text) {
    items_.Clear();
    ClearDatamodelDependences();
    SyncCurrentStyles();
    if (LooksLikeRtf(text)) {
        if (!rtfReader_) throw kiv::Exception("Чтение документов в формате RTF в этой версии не поддерживается");
        const int error = rtfReader_(text, *this);
        SyncCurrentStyles();
        return error;
    }
    ImportPlainText(text);
    return 0;
}

void TDocumentText::AddItem(std::unique_ptr<rt::TCustomRVItemInfo> item) {
    if (item->StyleNo >= 0) item->StyleNo = curTextStyle_;
    item->ParaNo = curParaStyle_;
    item->SameAsPrev = items_.ItemCount() > 0 && items_.Item(items_.ItemCount() - 1).ParaNo == curParaStyle_;
    items_.AddItem(std::move(item));
}

void TDocumentText::NewParagraph() {
    // A style of its own for every paragraph, in the current alignment, spaced 100 %.
    rt::TParaInfo para;
    para.Alignment = style_.ParaStyles[static_cast<size_t>(curParaStyle_)].Alignment;
    style_.ParaStyles.push_back(para);
    curParaStyle_ = static_cast<int32_t>(style_.ParaStyles.size()) - 1;
    AddItem(rt::CreateTextItem());
}

void TDocumentText::ImportPlainText(std::string_view text) {
    size_t pos = 0;
    size_t nextCr = text.find('\r');
    size_t nextLf = text.find('\n');
    bool first = true;
    for (;;) {
        // The next CR and the next LF, each searched again only once passed: one pass over the text.
        if (nextCr != std::string_view::npos && nextCr < pos) nextCr = text.find('\r', pos);
        if (nextLf != std::string_view::npos && nextLf < pos) nextLf = text.find('\n', pos);
        const size_t end = std::min(nextCr, nextLf);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (!first) NewParagraph();
        first = false;
        size_t piece = 0;
        for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', piece)) {
            auto item = rt::CreateTextItem();
            item->SetText(std::string(line.substr(piece, tab - piece)));
            AddItem(std::move(item));
            AddItem(std::make_unique<rt::TRVTabItemInfo>());
            piece = tab + 1;
        }
        auto rest = rt::CreateTextItem();
        rest->SetText(std::string(line.substr(piece)));
        AddItem(std::move(rest));
        if (end == std::string_view::npos) break;
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

void TDocumentText::LoadDatamodel(kiv::IDesignDatamodel* datamodel) {
    datamodel_ = kiv::ComPtr<kiv::IDesignDatamodel>(datamodel);
    if (datamodel_ && !datamodelData_.empty()) {
        kiv::TMemoryTaggedReader reader(datamodelData_.data(), datamodelData_.size());
        datamodel_->Load(reader);
    }
    wasDatamodelLoaded_ = datamodel_ != nullptr;
}

void TDocumentText::SaveDatamodel() {
    if (!datamodel_) return;
    kiv::TMemoryTaggedWriter writer;
    datamodel_->Store(writer);
    datamodelData_ = writer.ToByteArray();
}

void TDocumentText::ClearDatamodelDependences() {
    datamodel_.Reset();
    datamodelData_.clear();
    wasDatamodelLoaded_ = false;
}

}  // namespace pagora
