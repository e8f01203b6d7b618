// A document body: the item entries of an item list, written and read as a body record.
#pragma once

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

// The repair pass over the list and its cells: a text or paragraph style number beyond the sheet
// becomes 0. The number of changes.
int RepairStyleNumbers(rt::TCustomRVData& items);

}  // namespace pagora
