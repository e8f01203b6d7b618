// A configuration folder: a bounded set of settings blobs under numeric ids, stored as one
// tagged stream. A blob may be opened as a nested folder, so settings form a tree. Entries are
// kept most recently used first, and storing drops those beyond the storage count, so a folder
// that collects settings for many keys stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kiv {

class TTaggedReader;
class TTaggedWriter;
class TMemoryTaggedReader;
class TConfNode;

class TConfFolder {
public:
    TConfFolder();
    TConfFolder(const TConfFolder&) = delete;
    TConfFolder& operator=(const TConfFolder&) = delete;
    ~TConfFolder();

    // A copy of the entry's bytes, empty when there is none; a found entry becomes the most
    // recently used.
    std::vector<uint8_t> GetConfItemContent(double id);
    // Stores a copy of the bytes, creating the entry when missing; the entry becomes the most
    // recently used. A nested folder open on the entry is not reloaded and wins at the next Store.
    void SetConfItemContent(double id, std::span<const uint8_t> content);
    void SetConfItemMemoryContent(double id, const void* memory, size_t size);
    // A reader over a copy of the entry's bytes (no data when missing).
    std::unique_ptr<TMemoryTaggedReader> CreateConfItemReader(double id);
    // The entry's nested folder, loaded from the entry's bytes when first opened; it stays
    // owned by the entry.
    TConfFolder& GetConfItemAsFolder(double id);

    // The stored form: for each entry with content, tag 1 (the id) and tag 202 (the bytes).
    std::vector<uint8_t> GetContent();
    void SetContent(std::span<const uint8_t> content);
    // Drops the least recently used entries beyond the storage count, then writes the others.
    void Store(TTaggedWriter& writer);
    // Empties every entry (nested folders included, which stay valid) and fills them from the
    // stream; ids not yet present are appended.
    void Load(TTaggedReader& reader);

    int StorageCount() const { return mStorageCount; }
    void SetStorageCount(int n) { mStorageCount = n < 1 ? 1 : n; }
    bool IsEmpty() const { return items.empty(); }

private:
    // The index of the first entry with this id, or -1.
    ptrdiff_t IndexOf(double id) const;
    TConfNode& MoveToFront(ptrdiff_t index);
    // The entry, moved to the front or created there.
    TConfNode& Touch(double id);
    void ClearContent();

    std::vector<std::unique_ptr<TConfNode>> items;  // most recently used first
    int mStorageCount = 128;
};

}  // namespace kiv
