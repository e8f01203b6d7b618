// A table's metadata as a client writes it into a table node (a content that opens with the
// metadata signature, tag 150): kva reads it as outside input, item by item with every size
// checked and unknown items skipped, and creates or extends the table's registry entry and its
// rows table from it in one transaction. The ids of the content map to kva's own table and column
// names only through the registry; the content's table name and column codes stay texts. What
// the node serves afterwards is kva's generated metadata, not the client's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "agent/TableMetadataWriter.h"
#include "agent/TreeStore.h"

namespace kva {

class Database;
class DataTables;
class RequestContext;

// A definition that breaks one of the rules: "Неверное описание таблицы: " and the rule.
class TableMetadataError : public TreeError {
public:
    explicit TableMetadataError(const std::string& rule) : TreeError("Неверное описание таблицы: " + rule) {}
};

// The bounds of a definition.
inline constexpr size_t kMaxTableFields = 1000;
inline constexpr size_t kMaxMetadataText = 255;    // characters of a caption, identifier, code or name
inline constexpr size_t kMaxMetadataBytes = 1024;  // bytes of such a text as it comes

// Whether a content opens with the metadata signature.
bool IsTableMetadata(std::string_view content) noexcept;

// What a content defines: the table of node (database, kind, name and fields), and whether its
// field ids are its own (the agreement tables' layout numbers each table's fields from 1) rather
// than names of columns across tables (the wizard's layout).
struct TableDefinition {
    TableDescription table;
    bool ownFieldIds = false;
};

// The definition a content gives; throws TableMetadataError for a malformed stream or a broken
// rule.
TableDefinition ReadTableMetadata(std::string_view content, int64_t node);

// Creates the table of node from the content, or adds the fields it does not have yet (a field the
// content leaves out keeps its column), and stores its generated content with a new stamp, all in
// one transaction: a refusal changes nothing. The principal needs the content right on the node
// and write data on the database; references must name tables it sees. expectedStamp 0: no
// check. Gives the new stamp.
int64_t ApplyTableMetadata(Database& db, TreeStore& tree, DataTables& tables, const Principal& who, int64_t node,
                           std::string_view content, int64_t expectedStamp);

// Request 11 with a metadata content on a table node: applies it, answers as 11 does and tells the
// other sessions. false (nothing done) for any other content or node.
bool StoreTableMetadata(RequestContext& r, const Principal& who, int64_t node, int64_t expectedStamp);

// Request 67 with a metadata content on a table node: runs import (the node's other items) and
// applies the content in one transaction, then tells the other sessions of the table. false
// (nothing done) for any other content or node.
bool ImportTableMetadata(RequestContext& r, const Principal& who, int64_t node, const std::string& content,
                         const std::function<void()>& import);

}  // namespace kva
