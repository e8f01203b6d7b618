// links: kivnet_core
// The cursor key of a linked table source with a 4-entry key relation list (constants of types 1,
// 2, 3 and 4, so that no master row is read), beside the twin: zlib's adler32 over the same bytes,
// one call per append, as the key appends them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/keys/KeyValueList.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The datamodel is held by one reference, released in the destructor. Both sources are handed over
// to it as unique_ptr, so source is a borrowed pointer, valid only as long as the datamodel lives.
struct World {
    World() {
        adt::StartStaticObjects();
        datamodel = new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
        // The root goes in first, with no parent, because the table source below is appended under
        // it.
        auto* root = static_cast<kivnet::BaseRootDataSource*>(
            datamodel->AppendLoadedSource(std::make_unique<kivnet::BaseRootDataSource>(*datamodel), nullptr));
        datamodel->SetRoot(root);
        root->SetUid(-1);
        source = static_cast<kivnet::TableDataSource*>(
            datamodel->AppendLoadedSource(std::make_unique<kivnet::TableDataSource>(*datamodel, false), root));
        source->SetUid(2);
        source->SetTableId(100);
        source->SetLinkKind(1);
        source->SetFixedMaster(50, 7);
        const int32_t types[4] = {1, 2, 3, 4};
        for (int32_t i = 0; i < 4; ++i) {
            kivnet::KeyRelation entry;
            entry.own_field = i + 1;
            entry.master_field = i + 10;
            entry.fixed_type = types[i];
            // The entries get 1000.5, 1001.5, 1002.5 and 1003.5, copied as the raw eight bytes of
            // a double whatever the entry's type; type 3 gets a text besides.
            const double value = 1000.5 + i;
            std::memcpy(entry.value, &value, 8);
            if (types[i] == 3) entry.text = "Бухгалтерия";
            source->KeyRelations().Entries().push_back(entry);
        }
    }
    ~World() { datamodel->Release(); }
    kivnet::Datamodel* datamodel;
    kivnet::TableDataSource* source;
};

// Built on the first call and then shared, so both benchmarks work from the same key relations.
World& TheWorld() {
    static World world;
    return world;
}

void BM_MakeCursorKeyLinkedWithFourKeyRelations(benchmark::State& state) {
    kivnet::TableDataSource& source = *TheWorld().source;
    for (auto _ : state) {
        kivnet::CursorKey key;
        benchmark::DoNotOptimize(source.MakeCursorKey(key));
        benchmark::DoNotOptimize(key.adler);
    }
}
BENCHMARK(BM_MakeCursorKeyLinkedWithFourKeyRelations);

// The appends of that key, in its order.
std::vector<Bytes> Appends() {
    kivnet::TableDataSource& source = *TheWorld().source;
    auto integer = [](int32_t v) {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // This sequence is kept by hand: a change to what MakeCursorKey appends has to be repeated
    // here, or the two benchmarks hash different bytes. It comes to 17 pieces: 3 integers, 3 for
    // each of 4 entries, the serialized list and the mask.
    std::vector<Bytes> out = {integer(1), integer(-1), integer(0)};
    for (const kivnet::KeyRelation& entry : source.KeyRelations().Entries()) {
        // The master field precedes the own field; the first entry gives 1, 10, 1.
        out.push_back(integer(entry.fixed_type));
        out.push_back(integer(entry.master_field));
        out.push_back(integer(entry.own_field));
    }
    // The constants of all four entries form a single piece, after the integers of the last entry.
    kivnet::KeyValueList list;
    for (const kivnet::KeyRelation& entry : source.KeyRelations().Entries()) list.AppendConstant(entry);
    Bytes keyBytes;
    list.Serialize(keyBytes);
    out.push_back(keyBytes);
    // A clear bit still adds four zero bytes.
    out.push_back(integer(source.GetAccessMask() & 0x4000000));
    return out;
}

void BM_TwinAdler32OverTheSameAppends(benchmark::State& state) {
    // Prepared outside the timed loop, so the twin pays for the checksum alone, not for building
    // or serializing the pieces.
    const std::vector<Bytes> appends = Appends();
    for (auto _ : state) {
        // Adler-32 starts from 1, and passing each result on gives the checksum of the joined
        // pieces.
        uLong adler = 1;
        for (const Bytes& piece : appends) adler = adler32(adler, piece.data(), static_cast<uInt>(piece.size()));
        benchmark::DoNotOptimize(adler);
    }
}
BENCHMARK(BM_TwinAdler32OverTheSameAppends);

}  // namespace
