/*
 * Turns the saved window records into a stream of tagged items and back, and shortens, searches
 * and cleans the list of records. One window is a run of outer items: its tab stream, then its
 * metrics if recorded, then its time; the next tab stream opens the next window. The tab stream is
 * nested and has tag numbers of its own, and in it a module item opens a tab that the following
 * items fill. The reader depends on this order to tell windows and tabs apart, so the writer must
 * keep it.
 */
#include "kiv/mainwindow/window/FormsConfigs.h"

#include <algorithm>
#include <memory>

#include "kiv/mainwindow/window/WindowMetrics.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// Outer items.
constexpr TBinTag kTagTabs = 1, kTagWindow = 3, kTagTime = 4;
// Items of one window's tab stream.
constexpr TBinTag kTagModule = 1, kTagKeyData = 2, kTagAdvData = 3, kTagCaption = 4, kTagImage = 5, kTagTabTime = 6;

void ReadTabs(TTaggedReader& reader, std::vector<TTabInfo>& tabs) {
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kTagModule) {
            tabs.emplace_back().key.module = reader.GetString();
            continue;
        }
        if (tabs.empty()) continue;  // an item before the first tab
        TTabInfo& tab = tabs.back();
        switch (tag) {
            case kTagKeyData: tab.key.data = reader.GetBytes(); break;
            case kTagAdvData: tab.advdata = reader.GetBytes(); break;
            case kTagCaption: tab.caption = reader.GetString(); break;
            case kTagImage: tab.image = reader.GetInt(); break;
            case kTagTabTime: tab.lu_time = reader.GetDouble(); break;
            default: break;
        }
    }
}

TWindowMetrics ReadWindowMetrics(TTaggedReader& reader) {
    uint8_t raw[kWindowMetricsSize];
    reader.GetRaw(raw, sizeof raw);
    return WindowMetricsFromBytes(raw);
}

void WriteWindowMetrics(TTaggedWriter& writer, const TWindowMetrics& m) {
    const auto raw = WindowMetricsBytes(m);
    writer.PutRaw(kTagWindow, raw.data(), raw.size());
}

}  // namespace

void ReadFormsConfigs(std::span<const uint8_t> bytes, std::vector<TFormConfig>& configs) {
    TFormConfig current;
    try {
        TMemoryTaggedReader reader(bytes.data(), bytes.size());
        std::unique_ptr<TMemoryTaggedReader> nested;
        for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
            switch (tag) {
                case kTagTabs:
                    // The record in hand is finished only if it has tabs. Two tab streams with
                    // tabs give two records; after a stream without tabs the next one fills the
                    // same record.
                    if (!current.TabInfos.empty()) {
                        configs.push_back(current);
                        current.TabInfos.clear();
                        current.Window = {};
                    }
                    reader.GetStream(nested);
                    ReadTabs(*nested, current.TabInfos);
                    break;
                case kTagWindow: current.Window = ReadWindowMetrics(reader); break;
                case kTagTime: current.LastUpdTime = reader.GetDouble(); break;
                default: break;
            }
        }
    } catch (const TaggedReaderException&) {
        // Damaged server data: what was read up to the damage stands.
    }
    // The last window has no following tab stream to close it. Empty or unreadable bytes still
    // give one default record when configs was empty before.
    if (!current.TabInfos.empty() || configs.empty()) configs.push_back(std::move(current));
}

std::vector<uint8_t> WriteFormsConfigs(const std::vector<TFormConfig>& configs) {
    TMemoryTaggedWriter writer;
    for (size_t i = 0; i < configs.size(); ++i) {
        const TFormConfig& config = configs[i];
        if (config.TabInfos.empty() && i + 1 != configs.size()) continue;
        TMemoryTaggedWriter tabs;
        for (const TTabInfo& tab : config.TabInfos) {
            tabs.PutString(kTagModule, tab.key.module);
            tabs.PutBytesIf(kTagKeyData, tab.key.data);
            tabs.PutBytesIf(kTagAdvData, tab.advdata);
            if (!tab.caption.empty()) tabs.PutString(kTagCaption, tab.caption);
            tabs.PutIntIf(kTagImage, tab.image, -1);
            tabs.PutDouble(kTagTabTime, 0);
        }
        writer.PutStream(kTagTabs, tabs);
        // Equal left and right edges mean that no placement was recorded. The item is then left
        // out, and reading leaves the metrics all zero.
        if (config.Window.Bounds.Left != config.Window.Bounds.Right) WriteWindowMetrics(writer, config.Window);
        writer.PutDouble(kTagTime, config.LastUpdTime);
    }
    return writer.ToByteArray();
}

void TrimFormsConfigs(std::vector<TFormConfig>& configs) {
    while (configs.size() > kMaxFormsConfigs) {
        // With a limit of 9 the loop runs only for 10 or more records, so the range without the
        // last one is not empty and the iterator is valid. From 11 records two passes drop two.
        auto oldest =
            std::min_element(configs.begin(), configs.end() - 1,
                             [](const TFormConfig& a, const TFormConfig& b) { return a.LastUpdTime < b.LastUpdTime; });
        configs.erase(oldest);
    }
}

int FindConfigWithKey(const std::vector<TFormConfig>& configs, const TTabKey& key) {
    for (size_t i = 0; i < configs.size(); ++i)
        for (const TTabInfo& tab : configs[i].TabInfos)
            if (tab.key == key) return static_cast<int>(i);
    return -1;
}

void RemoveTabsWithKey(std::vector<TFormConfig>& configs, const TTabKey& key) {
    // Only tabs are removed. A record left without tabs stays in its place, so indexes into
    // configs remain valid.
    for (TFormConfig& config : configs)
        std::erase_if(config.TabInfos, [&](const TTabInfo& tab) { return tab.key == key; });
}

}  // namespace kiv
