// The entries a document module's object adds to a designer's menu: its commands (a click runs
// one) and, in order with them, what the menu shows, separators as "-".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora::test {

class TMenuRecorder : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignMenuModifier> {
public:
    struct Entry {
        std::string caption;
        TClickEvent click;
        int32_t image;
    };
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, int32_t>> shown;
    void AddMenuItem(const std::string& caption, TClickEvent click, int32_t image) override {
        entries.push_back({caption, std::move(click), image});
        shown.emplace_back(caption, image);
    }
    void AddSeparator() override { shown.emplace_back("-", 0); }
    void AddSubmenu(const std::string&, kiv::ComPtr<kiv::IDesignMenuModifier>&, int32_t) override {}
};

}  // namespace pagora::test
