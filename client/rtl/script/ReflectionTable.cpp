/*
 * Builds rows that describe a script object's members and replays them to a consumer. Each factory
 * fills the fields its kind of row needs and leaves the rest at their defaults;
 * ListReflectionTable then chooses the consumer call by Kind alone. Nested objects are kept as
 * maker functions, so building a table creates no provider.
 */
#include "rtl/script/ReflectionTable.h"

#include <utility>

namespace kiv {

TReflectionEntry PropertyEntry(std::string name, std::string type) {
    TReflectionEntry entry;
    // Kind stays at its default, Property; the type text travels in Result.
    entry.Name = std::move(name);
    entry.Result = std::move(type);
    return entry;
}

TReflectionEntry MethodEntry(std::string name, std::string arguments, std::string result) {
    TReflectionEntry entry;
    entry.Kind = TReflectionEntryKind::Method;
    entry.Name = std::move(name);
    entry.Arguments = std::move(arguments);
    entry.Result = std::move(result);
    return entry;
}

TReflectionEntry ObjectPropertyEntry(std::string name, TProviderMaker makeProvider) {
    TReflectionEntry entry;
    entry.Kind = TReflectionEntryKind::ObjectProperty;
    entry.Name = std::move(name);
    entry.MakeProvider = makeProvider;
    return entry;
}

TReflectionEntry ObjectMethodEntry(std::string name, std::string arguments, TProviderMaker makeProvider) {
    TReflectionEntry entry;
    entry.Kind = TReflectionEntryKind::ObjectMethod;
    entry.Name = std::move(name);
    entry.Arguments = std::move(arguments);
    entry.MakeProvider = makeProvider;
    return entry;
}

TReflectionEntry BulkFieldsEntry(std::span<const TFieldInfo> fields) {
    TReflectionEntry entry;
    entry.Kind = TReflectionEntryKind::BulkFields;
    // Only a view is stored, so the field array must outlive the entry.
    entry.Fields = fields;
    return entry;
}

TReflectionEntry SharedListingEntry(TSharedListing listing) {
    TReflectionEntry entry;
    entry.Kind = TReflectionEntryKind::SharedListing;
    entry.Listing = listing;
    return entry;
}

void ListReflectionTable(std::span<const TReflectionEntry> table, IReflectionConsumer* consumer) {
    for (const TReflectionEntry& entry : table) {
        switch (entry.Kind) {
            case TReflectionEntryKind::Property: consumer->AddProperty(entry.Name, entry.Result); break;
            case TReflectionEntryKind::Method: consumer->AddMethod(entry.Name, entry.Arguments, entry.Result); break;
            case TReflectionEntryKind::ObjectProperty: {
                // The local pointer holds the provider through the call and lets go at the closing
                // brace.
                const ComPtr<IReflectionProvider> provider = entry.MakeProvider();
                consumer->AddProperty(entry.Name, provider.Get());
                break;
            }
            case TReflectionEntryKind::ObjectMethod: {
                const ComPtr<IReflectionProvider> provider = entry.MakeProvider();
                consumer->AddMethod(entry.Name, entry.Arguments, provider.Get());
                break;
            }
            case TReflectionEntryKind::BulkFields:
                // The consumer takes the last index, not the count: three fields are passed as 2,
                // an empty span as -1.
                consumer->AddBulkFields(entry.Fields.data(), static_cast<int32_t>(entry.Fields.size()) - 1);
                break;
            // Runs with the same consumer, so the shared members land between the neighbouring
            // rows.
            case TReflectionEntryKind::SharedListing: entry.Listing(consumer); break;
        }
    }
}

}  // namespace kiv
