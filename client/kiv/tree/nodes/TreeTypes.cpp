/*
 * Looks up commands and module actions in their record lists, and keeps one process-wide set of
 * ten bookmark values backed by a stored configuration. Each read or write of a bookmark first
 * passes through a one-time load, and a changed value is stored at once. The global pointer is set
 * by Create and cleared when the object it names is destroyed.
 */
#include "kiv/tree/nodes/TreeTypes.h"

#include <QCoreApplication>
#include <cstring>

#include "kiv/mainwindow/window/Configuration.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

TCommand* TCommandList::GetByID(int32_t id) const {
    for (const auto& item : items_)
        if (item->ID == id) return item.get();
    return nullptr;
}

TCommand* TCommandList::GetByName(std::string_view name) const { return FirstNamed(name); }

TModuleAction* TModuleActionList::GetByName(std::string_view name) const { return FirstNamed(name); }

namespace {

constexpr const char* kBookmarksTopic = "BOOKMARKS";
TMetatreeBookmarks* gBookmarks = nullptr;

}  // namespace

TMetatreeBookmarks* MetatreeBookmarks() { return gBookmarks; }

TMetatreeBookmarks* TMetatreeBookmarks::Create(IKivoraKernel* kernel) {
    gBookmarks = new TMetatreeBookmarks(kernel->CreateConfiguration(), QCoreApplication::instance());
    return gBookmarks;
}

TMetatreeBookmarks::TMetatreeBookmarks(ComPtr<IConfiguration> config, QObject* owner)
    : QObject(owner), config(std::move(config)) {}

TMetatreeBookmarks::~TMetatreeBookmarks() {
    // Another instance may have been registered since, and its pointer must stay.
    if (gBookmarks == this) gBookmarks = nullptr;
}

void TMetatreeBookmarks::EnsureLoaded() {
    if (loaded) return;
    loaded = true;
    config->Load(configMetatreeBookmarks);
    const std::vector<uint8_t> stored = config->GetTopic(kBookmarksTopic);
    // A topic of any size but 80 bytes is ignored, and the values stay 0.
    if (stored.size() == sizeof bookmarks) std::memcpy(bookmarks.data(), stored.data(), sizeof bookmarks);
}

double TMetatreeBookmarks::GetItem(int index) {
    KIV_ASSERT(index >= 0 && index < kCount);
    EnsureLoaded();
    return bookmarks[index];
}

void TMetatreeBookmarks::SetItem(int index, double value) {
    KIV_ASSERT(index >= 0 && index < kCount);
    // Loading first keeps the other nine values, since the whole array is written back.
    EnsureLoaded();
    if (bookmarks[index] == value) return;
    bookmarks[index] = value;
    const auto* p = reinterpret_cast<const uint8_t*>(bookmarks.data());
    config->SetTopic(kBookmarksTopic, std::vector<uint8_t>(p, p + sizeof bookmarks));
    config->Store();
}

}  // namespace kiv
