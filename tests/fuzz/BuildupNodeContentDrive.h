// Arbitrary bytes as the content of a build-up node, loaded by the settings through a node
// storage, a metadata tree and the events table's metadata given by hand. The first byte says
// whether the tree knows the events table, does not, or fails. A load ends with the content read,
// with the defaults, or with the storage's error for an events table it does not hold, never
// with another outcome; what it stores loads again and stores the very same bytes. Shared by the fuzz target and the bounded mutation test of the module's suite; any
// other outcome aborts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "../modules/buildup/SettingsDoubles.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace buildup::drive {

inline constexpr double kDriveNode = 1, kDriveEvents = 500;

inline buildup::test::SettingsWorld& DriveWorld() {
    static buildup::test::SettingsWorld* world = [] {
        auto* w = new buildup::test::SettingsWorld;
        kiv::test::MetadataDouble& t = w->Table(kDriveEvents, "События");
        t.Add(601, "Дата", 4);
        t.Add(602, "Время", 4);
        t.Add(603, "Событие", 6).DirectoryID = 700;
        t.Add(606, "Продолжительность события", 5);
        w->storage->contents[kDriveEvents] = {20, 0, 151, 8, 0, 0, 0, 0, 0, 0, 0x79, 0x40};  // database 400
        return w;
    }();
    return *world;
}

// The content stored by a model loaded from content; none when the load raised the storage's error.
inline std::optional<std::vector<uint8_t>> LoadedAndStored(std::span<const uint8_t> content) {
    buildup::test::SettingsWorld& world = DriveWorld();
    world.storage->contents[kDriveNode].assign(content.begin(), content.end());
    TBpParameters settings;
    world.Bind(settings, kDriveNode);
    try {
        settings.LoadParameters();
    } catch (const kiv::EInterfaceError&) {
        return std::nullopt;
    }
    if (settings.FieldLinksList.Count() != 6 || settings.EventLinksList.Count() < 8) std::abort();
    return settings.StoredContent();
}

inline void LoadNodeContent(std::span<const uint8_t> data) {
    if (data.empty()) return;
    buildup::test::SettingsWorld& world = DriveWorld();
    world.tree->failing = data[0] % 3 == 2;
    if (data[0] % 3 == 1)
        world.tree->nodes.erase(kDriveEvents);
    else
        world.tree->nodes[kDriveEvents] = {"События", "События"};
    const std::optional<std::vector<uint8_t>> stored = LoadedAndStored(data.subspan(1));
    if (stored && LoadedAndStored(*stored) != stored) std::abort();
}

}  // namespace buildup::drive
