// kva's demo orders in a datamodel, as the commit tests change them: a top datamodel of an owner
// node with the orders as its table source 2, synchronous and active, and new rows made through
// the source's rows cache as the host's append of a row records them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivtest::orders {

constexpr double kTable = 101;
constexpr int32_t kSource = 2;
constexpr int32_t kNote = 3;

// A new datamodel over the connection of the route; the caller releases it.
inline kivnet::Datamodel* Opened(uint32_t route, double owner = 0) {
    std::vector<uint8_t> bytes;
    Kind(bytes, 1, 0);
    Kind(bytes, 2, -1);
    Element(bytes, 1, Int32(kSource));
    Element(bytes, 151, Double(kTable));
    auto* d = new kivnet::Datamodel(owner, nullptr, "orders", nullptr, 0, nullptr, &kivnet::ContentCacheOf(route));
    d->SetFlags(kivnet::Datamodel::kSynchronous);
    kiv::IError* error = nullptr;
    d->Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    EXPECT_EQ(MessageOf(error), "");
    error = nullptr;
    d->SetActive(true, &error);
    EXPECT_EQ(MessageOf(error), "");
    return d;
}

inline kivnet::DataSource& Source(kivnet::Datamodel& d) { return *d.FindDataSourceByUid(kSource); }

inline kivnet::RowsCache& Cache(kivnet::Datamodel& d) {
    kivnet::RowsCache* cache = Source(d).GetRowsCache();
    EXPECT_NE(cache, nullptr);
    return *cache;
}

inline int32_t Column(kivnet::RowsCache& cache, int32_t fieldId) {
    int32_t column = -1;
    cache.GetTableMetadata()->IndexOfFieldID(fieldId, column);
    return column;
}

// A new row (its id from kva) with its NOTE in the table's code page; 0 and kva's text in error
// when it could not be made.
inline double AppendWithNote(kivnet::Datamodel& d, const std::string& ansiNote, std::string& error) {
    kivnet::RowsCache& cache = Cache(d);
    kiv::IError* made = nullptr;
    kivnet::RowRef row = cache.AppendRowWithId(d, Source(d), {}, &made, 0);
    error = MessageOf(made);
    if (!row) return 0;
    cache.AddModifiedRow(d, *row.Get(), kNote, Source(d), kSource);
    EXPECT_TRUE(row->SetString(Column(cache, kNote), ansiNote.c_str()));
    return row->Id();
}

}  // namespace kivtest::orders
