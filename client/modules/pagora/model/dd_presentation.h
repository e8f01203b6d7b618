// What the module tells of stored document bytes without loading them into a document: whether
// they are a document, their plain text and their anchors. The bytes are outside input and are
// read where they lie; damaged bytes end a walk with what it found, never with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "rtl/intf/documents/document_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

// A signature item first, then, after any other items, a body section (1) followed by its record
// (202). Fewer than 6 bytes never are.
bool IsStoredDocument(std::span<const uint8_t> data) noexcept;

// An item of a stored body: its kind (the entry's tag) and a reader over its record, empty when
// the entry has none. The reader is valid during the call only. False stops the walk.
using TBodyItemVisitor = std::function<bool(kiv::TBinTag kind, kiv::TMemoryTaggedReader& record)>;

// Hands each item of the first body section to the visitor, in order. The outer items before the
// body section are passed over, whatever the first one is. A damaged stream ends the walk.
void WalkStoredBody(std::span<const uint8_t> data, const TBodyItemVisitor& visit);

// The texts of the body's text (1), hyperlink (4) and scheme-link (9) items, a paragraph's first
// text on a new line (CR LF). Once the text holds maxLength characters or more, the next text is
// not added: "..." ends it and the walk stops there. Bytes without the signature first are read as
// compact text.
std::string StoredDocumentText(std::span<const uint8_t> data, int32_t maxLength);

// Each checkpoint of the body with its number and title (its name, or the text of the first text,
// hyperlink or scheme-link item after it when it has none). What the visitor raises passes on.
void EnumStoredAnchors(std::span<const uint8_t> data, const kiv::TAnchorVisitor& visitor);

}  // namespace pagora
