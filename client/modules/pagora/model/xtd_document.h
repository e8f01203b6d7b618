// The tag definitions through which the platform shows the document module's stored formats as
// XML: the set "Document" (a document's content), "DocumentStyle" (a style library's) and
// "fc_Document" (the stored properties of the document form control), with the module's own
// render routines. The sets only name what the formats fix; reading and writing stay the formats'.
#pragma once

#include "rtl/core/nodes/NodeXML.h"

namespace pagora {

// Each fills the definitions with its namespaces, in the order defined, and makes its first
// namespace the root.
void DefineDocumentTags(kiv::TXtd& defs);
void DefineDocumentStyleTags(kiv::TXtd& defs);
void DefineFcDocumentTags(kiv::TXtd& defs);

// The module's render routines.
// A style (text, paragraph or list): the item's integer as the attribute id of one element whose
// content is the items up to the next item of the definition's own tag.
void ttStyle(const kiv::TTagDef&, kiv::TTaggedReader&, kiv::TXmlBuilder&, kiv::TXmlExporter&);
// The four sides of a border, one byte each, lowest first (left, right, top, bottom): "All" when
// all four are set, else the names of the set ones joined by commas.
void ttBorders(const kiv::TTagDef&, kiv::TTaggedReader&, kiv::TXmlBuilder&, kiv::TXmlExporter&);
void ttSubSuperScript(const kiv::TTagDef&, kiv::TTaggedReader&, kiv::TXmlBuilder&, kiv::TXmlExporter&);
void ttAlignment(const kiv::TTagDef&, kiv::TTaggedReader&, kiv::TXmlBuilder&, kiv::TXmlExporter&);
void ttListType(const kiv::TTagDef&, kiv::TTaggedReader&, kiv::TXmlBuilder&, kiv::TXmlExporter&);
// A style library's node: the integer kind, then the node's record (a record must follow: the
// reader's tag error otherwise), as one element "Node" with the kind's name as the attribute type.
void ttLibraryNode(const kiv::TTagDef&, kiv::TTaggedReader&, kiv::TXmlBuilder&, kiv::TXmlExporter&);

// The text of the borders routine for a value.
std::string BordersText(uint32_t sides);

}  // namespace pagora
