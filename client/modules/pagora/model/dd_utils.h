// A document body: the item entries of an item list, written and read as a body record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <span>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TDocumentText;

// Writes the items of the list as a body record under the section tag (1 in documents, 10 in table
// cells): the section tag, then the record as 202. True when it wrote anything; a list with no
// stored item writes nothing.
bool StoreDocumentBody(kiv::TBinTag sectionTag, kiv::TTaggedWriter& writer, const rt::TCustomRVData& items);

// Clears the list and fills it from a reader over a body record's stream. The owning document and
// the kernel go to the items that need them; the edit-mode flag to tables. Bytes that no body
// holds raise EDocumentFormat (the body section); the list is then left as far as it was read.
void LoadDocumentBody(TDocumentText* owner, kiv::TTaggedReader& reader, rt::TCustomRVData& items, bool editMode,
                      kiv::IKivoraKernel* kernel);

// The advanced data of a copied link (the clipboard format "kiv:Document:Item:AdvancedInfo"): the
// id the copied text item's tag holds, the link's kind (4 hyperlink, 9 scheme link) and its record.
struct TAdvInfo {
    int32_t id = 0;
    kiv::TBinTag tag = 0;
    std::vector<uint8_t> bytes;
};

// The entries of an advanced-data block: tag 1 the id, then an item of the kind, then its record
// (202); other tags are passed over. The block comes from any program on the clipboard: an entry
// whose id, kind or record is malformed is skipped, and a block cut short keeps the entries before
// the cut; nothing raises.
std::vector<TAdvInfo> ReadAdvancedInfo(std::span<const uint8_t> block);

// The paste's rule for text that came with advanced data: a plain text item whose tag, read as a
// number, is the id of an entry of kind 4 or 9 becomes a document text item carrying the link read
// from the entry's record (keeping its text); every plain text item's tag is cleared. A record the
// link cannot read leaves the item plain.
void ApplyAdvancedInfo(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel,
                       const std::vector<TAdvInfo>& info);

// What a paste brings beside the pasted items: the advanced data of the copied links, whether the
// items came from another program (the clipboard held no copy of the model's own), and the anchor
// numbers of the editor the items were pasted into (none outside an editor).
struct TInsertedContent {
    std::vector<TAdvInfo> advancedInfo;
    bool foreign = false;
    std::function<int32_t()> nextAnchorId;
};

// Turns pasted or imported items into the document's own kinds, the cells of every table included:
// an anchor without a number gets the editor's next one; a table of the model becomes a document
// table in edit mode with the same cells; a picture of the model becomes a document picture; a
// marker's characters above code 255 become "-", and a foreign marker whose paragraph has space
// before or after it takes, with the items of its paragraph, the same paragraph style without
// indents and spacing (an equal style reused, else one added); plain texts whose tag names an
// advanced entry carry its link (ApplyAdvancedInfo). Last, every bullet level's format string has
// its characters above code 255 replaced by "-".
void NormalizeInsertedContent(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel,
                              const TInsertedContent& content);

// The checkpoint's tag text as a number; 0 when it is none.
int32_t AnchorNumber(const std::string& text);

// The repair pass over the list and its cells: a text or paragraph style number beyond the sheet
// becomes 0. The number of changes.
int RepairStyleNumbers(rt::TCustomRVData& items);

}  // namespace pagora
