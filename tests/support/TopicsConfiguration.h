// A per-user configuration that keeps its topics in memory, for the code that reads and writes
// topics: it records the kinds loaded and counts the stores; a failing one raises on every read, a
// refusing one on every store. A window's place is kept as one rectangle: taken by SetUIMetrics,
// applied by GetUIMetrics.
#pragma once

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/settings/ConfNode.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

class TTopicsConfiguration final : public TImplements<TInterfacedObject, IConfiguration> {
public:
    std::map<std::string, std::vector<uint8_t>, std::less<>> topics;
    std::vector<int32_t> loaded;
    int stores = 0;
    bool failing = false;
    bool refusing = false;  // a store raises, as a server that refuses it
    std::function<void()> storing;  // called as a store begins
    QRect place;  // invalid: none kept
    int placesApplied = 0, placesTaken = 0;

    void Load(int32_t kind) override { loaded.push_back(kind); }
    void LoadGlobal(int32_t) override {}
    bool IsEmpty() override { return topics.empty(); }
    void Store() override {
        if (storing) storing();
        if (refusing) throw Exception("Конфигурация не сохранена");
        ++stores;
    }
    void GetUIMetrics(std::string_view, QWidget* form, const std::vector<QAction*>*, uint32_t, double) override {
        ++placesApplied;
        if (place.isValid()) form->setGeometry(place);
    }
    void SetUIMetrics(QWidget* form, uint32_t, double) override {
        ++placesTaken;
        place = form->geometry();
    }
    std::vector<uint8_t> GetTopic(std::string_view name) override {
        if (failing) throw Exception("Конфигурация недоступна");
        const auto it = topics.find(name);
        return it == topics.end() ? std::vector<uint8_t>() : it->second;
    }
    void SetTopic(std::string_view name, std::vector<uint8_t> bytes) override { topics[std::string(name)] = bytes; }
    std::string GetTopicAsString(std::string_view) override { return {}; }
    void SetTopicAsString(std::string_view, std::string_view) override {}
    ComPtr<IToolbarManager> GetToolbarManager(QWidget*) override { return nullptr; }
    std::vector<uint8_t> GetNodeTopic(std::string_view, double) override { return {}; }
    void SetNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    std::vector<uint8_t> GetLocalNodeTopic(std::string_view, double) override { return {}; }
    void SetLocalNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    bool IsToolbarMetrixEmpty() override { return true; }
    TConfFolder& GetConfFolder(std::string_view, double) override { return folder_; }
    void StoreIfModified() override {}

private:
    TConfFolder folder_;
};

}  // namespace kiv::test
