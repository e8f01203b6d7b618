/*
 * Keeps blobs in a list whose order is the order of use, and turns that list into a tagged stream
 * and back. Access through Touch or MoveToFront brings an entry to the front, so Store can drop
 * old entries by cutting the tail. An entry may hold both bytes and an opened folder: Store
 * refreshes the bytes from the folder, and Load refreshes the folder from the bytes.
 */
#include "rtl/tools/settings/ConfNode.h"

#include <algorithm>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {
// Store and Load must agree on this number, or folders already stored become unreadable.
constexpr TBinTag kTagId = 1;
}

class TConfNode {
public:
    explicit TConfNode(double id) : mId(id) {}

    double mId;
    std::vector<uint8_t> mContent;
    std::unique_ptr<TConfFolder> mFodler;  // made on first use as a folder
};

TConfFolder::TConfFolder() = default;
TConfFolder::~TConfFolder() = default;

ptrdiff_t TConfFolder::IndexOf(double id) const {
    // Ids are compared exactly, so a computed id must give the same double each time.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->mId == id) return static_cast<ptrdiff_t>(i);
    return -1;
}

TConfNode& TConfFolder::MoveToFront(ptrdiff_t index) {
    // Rotates one place: for a, b, c and index 2 the result is c, a, b. Just the pointers move, so
    // references to nodes stay valid.
    std::rotate(items.begin(), items.begin() + index, items.begin() + index + 1);
    return *items.front();
}

TConfNode& TConfFolder::Touch(double id) {
    const ptrdiff_t i = IndexOf(id);
    if (i >= 0) return MoveToFront(i);
    items.insert(items.begin(), std::make_unique<TConfNode>(id));
    return *items.front();
}

std::vector<uint8_t> TConfFolder::GetConfItemContent(double id) {
    const ptrdiff_t i = IndexOf(id);
    if (i < 0) return {};
    return MoveToFront(i).mContent;
}

void TConfFolder::SetConfItemContent(double id, std::span<const uint8_t> content) {
    Touch(id).mContent.assign(content.begin(), content.end());
}

void TConfFolder::SetConfItemMemoryContent(double id, const void* memory, size_t size) {
    SetConfItemContent(id, {static_cast<const uint8_t*>(memory), size});
}

std::unique_ptr<TMemoryTaggedReader> TConfFolder::CreateConfItemReader(double id) {
    const ptrdiff_t i = IndexOf(id);
    // Unlike GetConfItemContent, this leaves the entry at its place in the order of use.
    return std::make_unique<TMemoryTaggedReader>(i < 0 ? std::vector<uint8_t>() : items[i]->mContent);
}

TConfFolder& TConfFolder::GetConfItemAsFolder(double id) {
    TConfNode& node = Touch(id);
    if (!node.mFodler) {
        node.mFodler = std::make_unique<TConfFolder>();
        node.mFodler->SetContent(node.mContent);
    }
    return *node.mFodler;
}

std::vector<uint8_t> TConfFolder::GetContent() {
    TMemoryTaggedWriter writer;
    Store(writer);
    return writer.ToByteArray();
}

void TConfFolder::SetContent(std::span<const uint8_t> content) {
    TMemoryTaggedReader reader(content.data(), content.size());
    Load(reader);
}

void TConfFolder::Store(TTaggedWriter& writer) {
    // Destroys the tail entries with their nested folders, so a reference from GetConfItemAsFolder
    // to one of them ends here.
    if (items.size() > static_cast<size_t>(mStorageCount)) items.resize(static_cast<size_t>(mStorageCount));
    for (const auto& node : items) {
        // Runs Store in the nested folder, which is thereby cut to its own storage count.
        if (node->mFodler) node->mContent = node->mFodler->GetContent();
        if (node->mContent.empty()) continue;
        writer.PutDouble(kTagId, node->mId);
        writer.PutBytes(TagStream, node->mContent);
    }
}

void TConfFolder::ClearContent() {
    for (const auto& node : items) {
        node->mContent.clear();
        if (node->mFodler) node->mFodler->ClearContent();
    }
}

void TConfFolder::Load(TTaggedReader& reader) {
    ClearContent();
    while (reader.NextTag() != TagEof) {
        const double id = reader.GetDouble(kTagId);
        const ptrdiff_t i = IndexOf(id);
        TConfNode* node;
        if (i >= 0) {
            node = items[static_cast<size_t>(i)].get();
        } else {
            // Appended, not put in front, so the order of use survives storing and loading.
            items.push_back(std::make_unique<TConfNode>(id));
            node = items.back().get();
        }
        node->mContent = reader.GetBytes(TagStream);
        // Otherwise the folder would stay empty and its GetContent would replace the loaded bytes
        // at the next Store.
        if (node->mFodler) node->mFodler->SetContent(node->mContent);
    }
}

}  // namespace kiv
