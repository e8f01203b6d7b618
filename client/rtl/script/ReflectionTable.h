// The members of a script object kept as a constant table, and the one walk that reports them to a
// consumer: the catalogue of script objects describes almost every object this way, so that an
// object is data and only the objects whose members depend on data at listing time are code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/design/reflection_intf.h"

namespace kiv {

// Makes the provider of a member's result anew for every listing.
using TProviderMaker = ComPtr<IReflectionProvider> (*)();
// A member list that two objects share, run with the listing's consumer.
using TSharedListing = void (*)(IReflectionConsumer* consumer);

enum class TReflectionEntryKind : uint8_t {
    Property,        // AddProperty(name, type text)
    Method,          // AddMethod(name, arguments, result type text)
    ObjectProperty,  // AddProperty(name, provider)
    ObjectMethod,    // AddMethod(name, arguments, provider)
    BulkFields,      // AddBulkFields over a constant table of field descriptions
    SharedListing,   // another list of members, at this point of the order
};

// One row of an object's member table; the fields that its kind does not use stay empty.
struct TReflectionEntry {
    TReflectionEntryKind Kind = TReflectionEntryKind::Property;
    std::string Name;
    std::string Arguments;
    std::string Result;
    TProviderMaker MakeProvider = nullptr;
    std::span<const TFieldInfo> Fields;
    TSharedListing Listing = nullptr;
};

TReflectionEntry PropertyEntry(std::string name, std::string type);
TReflectionEntry MethodEntry(std::string name, std::string arguments, std::string result);
TReflectionEntry ObjectPropertyEntry(std::string name, TProviderMaker makeProvider);
TReflectionEntry ObjectMethodEntry(std::string name, std::string arguments, TProviderMaker makeProvider);
// The table must hold at least one entry: it is reported as its first entry and last index.
TReflectionEntry BulkFieldsEntry(std::span<const TFieldInfo> fields);
TReflectionEntry SharedListingEntry(TSharedListing listing);

// Reports the rows in table order. A provider made for a row lives until that row is reported;
// whatever the consumer raises ends the walk at that row and passes on unchanged.
void ListReflectionTable(std::span<const TReflectionEntry> table, IReflectionConsumer* consumer);

}  // namespace kiv
