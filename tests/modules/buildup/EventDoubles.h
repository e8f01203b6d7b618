// The value selector of the events-directory editors and the settings they read the event field
// from: the events table 5, whose field 3 is the event.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DesignerDoubles.h"
#include "SettingsDoubles.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace buildup::test {

// The texts of the events directory's rows, and the answer of the next pick.
class SelectorDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IAvaluableValuesSelector> {
public:
    std::map<double, std::string> texts;
    bool silent = false;  // answers no texts at all
    bool confirm = true;
    kiv::TAvalRes answer;
    std::vector<kiv::TTableFieldPath> picks;
    std::vector<int32_t> modes;
    std::vector<std::pair<double, double>> asked;  // table and field of each text request
    std::vector<kiv::TTableFieldPath> directories;  // the path of each directory text request
    std::vector<kiv::TAvalRes> given;                // the current values each pick started from

    bool SelectValues(const kiv::TTableFieldPath& association, const std::vector<kiv::TAvalFilterItem>&, int32_t mode,
                      double, kiv::TAvalRes& values) override {
        picks.push_back(association);
        modes.push_back(mode);
        given.push_back(values);
        if (confirm) values = answer;
        return confirm;
    }
    void GetDirectoryTexts(const kiv::TTableFieldPath& path, const std::vector<double>& ids,
                           std::vector<std::string>& out) override {
        directories.push_back(path);
        Texts(ids, out);
    }
    void GetReferenceTexts(double tableId, int32_t fieldId, const std::vector<double>& ids,
                           std::vector<std::string>& out) override {
        asked.push_back({tableId, static_cast<double>(fieldId)});
        Texts(ids, out);
    }
    void Texts(const std::vector<double>& ids, std::vector<std::string>& out) {
        out.clear();
        if (silent) return;
        for (double id : ids) out.push_back(texts.count(id) ? texts[id] : std::string());
    }
    void SetParentWindow(QWidget*) override {}
    bool SelectFromValues(const QVariantList&, kiv::TAvalRes&, bool, double, int32_t) override { return false; }
};

struct EventWorld {
    SettingsWorld world;
    TBpParameters settings;
    kiv::ComPtr<SelectorDouble> selector{new SelectorDouble};
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};

    EventWorld() {
        world.Table(5, "События").Add(3, "Событие", 4);
        world.Bind(settings, 100);
        settings.FInOutTableID = 5;
        while (settings.FieldLinksList.Count() < 3) settings.FieldLinksList.Add();
        settings.FieldLinksList.GetItem(2).IDFieldTable = 3;
        world.kernel->components["avaluable_values"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IAvaluableValuesSelector*>(selector.Get()));
    }
    kiv::TPropertyEditorEnv Env(QObject* object, const char* prop) {
        kiv::TPropertyEditorEnv env;
        env.objects = {object};
        env.prop_name = prop;
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return env;
    }
};

}  // namespace buildup::test
