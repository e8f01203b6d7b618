// The saved sets of tabs of the main windows: what a window's tabs were (restorable keys, never live
// forms), where the window stood and when it closed. They are kept in the per-user configuration
// topic "FormsConfigs", which is server data: reading takes every length from the bytes themselves
// and a damaged stream gives the records read up to the damage.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

inline constexpr const char* kFormsConfigsTopic = "FormsConfigs";
// At most this many windows are stored.
inline constexpr size_t kMaxFormsConfigs = 9;

// What a module needs to make a form again: its internal name and its key of the content.
struct TTabKey {
    std::string module;
    std::vector<uint8_t> data;
    bool operator==(const TTabKey&) const = default;
};

struct TTabInfo {
    TTabKey key;
    std::vector<uint8_t> advdata;  // further state the form gave
    std::string caption;
    int32_t image = -1;  // -1: none
    double lu_time = 0;  // written as 0, never read back into any state
};

struct TFormConfig {
    std::vector<TTabInfo> TabInfos;
    TWindowMetrics Window;   // all zero when not recorded
    double LastUpdTime = 0;  // when the window closed (days since 1899-12-30)
};

// Appends the windows of the stream to configs.
void ReadFormsConfigs(std::span<const uint8_t> bytes, std::vector<TFormConfig>& configs);
// The stream of the windows; a window without tabs is left out unless it is the last.
std::vector<uint8_t> WriteFormsConfigs(const std::vector<TFormConfig>& configs);
// Drops the oldest windows (by LastUpdTime, the first of equal times; never the last one, which
// is the window closed last) until at most kMaxFormsConfigs are left.
void TrimFormsConfigs(std::vector<TFormConfig>& configs);
// The first configuration holding a tab of that key; -1 when none does.
int FindConfigWithKey(const std::vector<TFormConfig>& configs, const TTabKey& key);
// Removes every saved tab of that key from every configuration.
void RemoveTabsWithKey(std::vector<TFormConfig>& configs, const TTabKey& key);

}  // namespace kiv
