// The global constants: their definitions are the content of node 3, in the tagged form the
// client's constants library reads (10 {id, data type} starts a constant; 11 name, 12 title,
// 30 comment, 23 field id + 151 table, 29 table, 24 + 151 selection record, 25 selection field,
// 32 + 202 form, 35 access); their values are rows of the table constants, per owner (0: the
// common values). Request 14 answers the values of one owner for the constants node 3 defines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kva {

class Database;
class RequestContext;
class TreeStore;

inline constexpr int64_t kConstantsNode = 3;
// The most constants node 3 may define for request 14.
inline constexpr size_t kMaxConstants = 10000;

// How a row holds its constant's value.
enum class ConstantKind : int32_t { Value = 0, Null = 1, Function = 2, Ignored = 3 };

struct ProcessConstantValue {
    int32_t id = 0;
    int32_t dataType = 0;
    double owner = 0;
    ConstantKind kind = ConstantKind::Value;
    int64_t integer = 0;  // types 1 and 7, and the function code
    double number = 0;    // types 2, 4, 5, 6, 10 and -1
    std::string text;     // type 3 (Windows-1251) and 13 (UTF-8)
};

// Makes the table constants when it is missing.
void PrepareConstants(Database& db);
void PutConstantValue(Database& db, const ProcessConstantValue& value);

// The ids of the constants a node-3 content defines, in order; throws TreeError naming node 3
// when the content is malformed (a value before any constant, a missing 151 or 202 item).
std::vector<int32_t> DefinedConstants(const std::string& content);

// The reply of 14: per defined constant 19 {i32 id}, then the one value item of its row of that
// owner (13 integer or boolean, 14 double, 16 date, 15 narrow text, 34 Unicode text, 17 null,
// 27 function code, 26 ignored), nothing when it has no row.
std::string ConstantValuesReply(Database& db, const std::vector<int32_t>& defined, double owner);

// The demo's constants (agent/PROTOCOL.md lists them): node 3's content and the values. With
// branches (the agreement demo's directory of branches), the agreement's constant 12 "LPU" too.
void AddDemoConstants(Database& db, TreeStore& tree, std::optional<double> branches = std::nullopt);

// 14: header node id = the owner.
void GlobalConstantValues(RequestContext& request);

}  // namespace kva
