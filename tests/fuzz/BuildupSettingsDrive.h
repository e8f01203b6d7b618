// Arbitrary bytes handed to every stored form of the build-up settings objects. A load may fail
// only with the tagged reader's error (or, for a last-repair path before its entry, the unit's
// assertion); what loads is stored, and the stored bytes read back store the very same bytes.
// Shared by the fuzz target and the bounded mutation test of the module's suite; any other
// outcome aborts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "modules/buildup/settings/bp_field_map.h"
#include "rtl/standins/Datamodel.h"

namespace buildup::drive {

using Bytes = std::vector<uint8_t>;

template <class T, class Load, class Store>
void LoadStoreReload(std::span<const uint8_t> data, Load load, Store store) {
    Bytes stored;
    {
        T object;
        kiv::TMemoryTaggedReader reader(data.data(), data.size());
        try {
            load(object, reader);
        } catch (const kiv::TaggedReaderException&) {
            return;
        } catch (const kiv::EAssertionFailed&) {
            return;
        }
        stored = kiv::WithTaggedWriter([&](kiv::TTaggedWriter& w) { store(object, w); });
    }
    T again;
    kiv::TMemoryTaggedReader reader(stored);
    load(again, reader);  // what we wrote reads without an error
    if (kiv::WithTaggedWriter([&](kiv::TTaggedWriter& w) { store(again, w); }) != stored) std::abort();
}

template <class T>
void Plain(std::span<const uint8_t> data) {
    LoadStoreReload<T>(
        data, [](T& o, kiv::TTaggedReader& r) { o.Load(r); }, [](T& o, kiv::TTaggedWriter& w) { o.Store(w); });
}

// A search method with a design data model: its parameter map is made from the stored bytes
// (a map that refuses them fails the load) and the method stores through it.
inline void SearchMethodWithDataModel(std::span<const uint8_t> data) {
    static const kiv::ComPtr<kiv::IDesignDatamodel> dataModel = [] {
        kiv::ComPtr<kiv::IDesignDatamodel> made;
        kiv::CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(made);
        return made;
    }();
    LoadStoreReload<TBpSearchMethod>(
        data,
        [](TBpSearchMethod& m, kiv::TTaggedReader& r) {
            m.SetDataModel(dataModel.Get());
            m.Load(r);
            m.GetSearchParams();
        },
        [](TBpSearchMethod& m, kiv::TTaggedWriter& w) { m.Store(w); });
}

// The event map behind its marker, as the settings read it.
inline void EventMap(std::span<const uint8_t> data) {
    Bytes marked{15, 0};
    marked.insert(marked.end(), data.begin(), data.end());
    LoadStoreReload<TEventMap>(
        marked,
        [](TEventMap& m, kiv::TTaggedReader& r) {
            if (m.Count() == 0) m.Init(DefaultEventMapStates());
            if (r.NextTag() == 15) m.LoadAs(15, r);  // an empty map stores nothing at all
        },
        [](const TEventMap& m, kiv::TTaggedWriter& w) { m.StoreAs(15, w); });
}

inline void EveryLoad(std::span<const uint8_t> data) {
    Plain<TBpTableFieldPath>(data);
    Plain<TBpFieldPath>(data);
    Plain<TBpFieldPathList>(data);
    Plain<TBpLastRepairFieldPathList>(data);
    Plain<TBpSearchMethod>(data);
    SearchMethodWithDataModel(data);
    Plain<TMovement>(data);
    Plain<TRepairMovement>(data);
    Plain<TWriteOff>(data);
    Plain<TWriteOffList>(data);
    Plain<TRepairSpan>(data);
    Plain<TBpFieldMap>(data);
    EventMap(data);
    LoadStoreReload<TBpLastRepairFieldPath>(
        data, [](TBpLastRepairFieldPath& o, kiv::TTaggedReader& r) { o.Load(2, r); },
        [](const TBpLastRepairFieldPath& o, kiv::TTaggedWriter& w) { o.Store(2, w); });
}

}  // namespace buildup::drive
