// A document: its item list and style sheet, saved as and read from the stored document bytes,
// and text imported into it. The parameter datamodel it was saved with is kept as opaque bytes
// and handed to a datamodel once one is attached.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/rt/RVData.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TDocumentText;

// Reads RTF into the document; the RTF error code, 0 when it read everything.
using TRtfReader = std::function<int(std::string_view rtf, TDocumentText& document)>;

class TDocumentText {
public:
    explicit TDocumentText(kiv::IKivoraKernel* kernel = nullptr);
    TDocumentText(const TDocumentText&) = delete;
    TDocumentText& operator=(const TDocumentText&) = delete;

    rt::TCustomRVData& Items() { return items_; }
    const rt::TCustomRVData& Items() const { return items_; }
    TDocumentStyle& Style() { return style_; }
    const TDocumentStyle& Style() const { return style_; }

    // Whether an editor shows the document: only then does it keep and write its datamodel
    // section. The editor sets it.
    bool HasEditor() const { return hasEditor_; }
    void SetHasEditor(bool hasEditor) { hasEditor_ = hasEditor; }

    // The last raw data loaded was text rather than a document.
    bool BlobContainsText() const { return blobContainsText_; }

    // Writes the stored document; an empty document writes nothing at all (the writer is reset).
    void SaveDocument(kiv::TTaggedWriter& writer);
    // Replaces the document with the bytes: a stored document, or text in that code page (UTF-8
    // read as it is, invalid sequences as U+FFFD). A malformed document raises EDocumentFormat
    // and leaves the document empty.
    void LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData);
    // Reads the sections of a stored document from the reader into the cleared document; as
    // LoadRawData on failure.
    void LoadDocument(kiv::TTaggedReader& reader);
    // Replaces the document with imported text (UTF-8): RTF when it looks like RTF, else plain
    // text. The RTF reader's error code, 0 for plain text.
    int LoadTextData(std::string_view text);

    // Attaches the datamodel, which loads itself from the kept bytes when there are any.
    void LoadDatamodel(kiv::IDesignDatamodel* datamodel);
    // Takes the attached datamodel's stored form as the kept bytes.
    void SaveDatamodel();
    // Forgets the datamodel and its bytes.
    void ClearDatamodelDependences();
    const std::vector<uint8_t>& DatamodelData() const { return datamodelData_; }

    // The RTF reader (the editor's commands give it); without one, RTF is refused.
    void SetRtfReader(TRtfReader reader) { rtfReader_ = std::move(reader); }

    // The styles text is added in: the paragraph of the last item, the style of the last text item.
    int32_t CurrentTextStyle() const { return curTextStyle_; }
    int32_t CurrentParaStyle() const { return curParaStyle_; }

private:
    void Clear();
    void ReadSections(kiv::TTaggedReader& reader, std::string_view& section);
    void SyncCurrentStyles();
    void ImportPlainText(std::string_view text);
    void NewParagraph();
    void AddItem(std::unique_ptr<rt::TCustomRVItemInfo> item);

    kiv::IKivoraKernel* kernel_;
    TDocumentStyle style_;
    rt::TCustomRVData items_;
    bool hasEditor_ = false;
    bool blobContainsText_ = false;
    kiv::ComPtr<kiv::IDesignDatamodel> datamodel_;
    std::vector<uint8_t> datamodelData_;
    bool wasDatamodelLoaded_ = false;
    TRtfReader rtfReader_;
    int32_t curTextStyle_ = 0;
    int32_t curParaStyle_ = 0;
};

}  // namespace pagora
