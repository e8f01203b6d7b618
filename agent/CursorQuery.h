// The query builder of cursor loads: a cursor-load body read item by item (every size checked,
// every count bounded, unknown items skipped) and turned into one SQLite statement. Every value
// in it is a bound parameter and every name comes from kva's own metadata (a table id becomes its
// rows table, a field id its column): nothing a client sends is ever spliced into SQL text. An
// unknown table or field is a refusal, never a guess.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/DataTables.h"
#include "agent/RequestParams.h"
#include "agent/TableMetadataWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kva {

// Bounds of one body: past them the request is refused, so no body builds an unbounded statement.
inline constexpr size_t kMaxSortFields = 16;
inline constexpr size_t kMaxPathSteps = 8;
inline constexpr size_t kMaxKeyFields = 64;
inline constexpr size_t kMaxKeyValues = 1000;  // a prefetch list of one key field
inline constexpr size_t kMaxSearchTerms = 64;
inline constexpr size_t kMaxInValues = 1000;  // the values of one search or table parameter

// A value bound to a statement: texts in UTF-8, the bytes of a blob.
using SqlValue = Cell;

// One field of the relation key block (tag 22): equality, or an IN list (tag 18).
struct KeyTerm {
    int32_t field = 0;
    bool list = false;
    std::vector<SqlValue> values;
};

struct SortRequest {
    int32_t field = 0;
    bool ascending = true;
    std::vector<PathStep> path;  // the directory tables, the field's own first
};

// A cursor-load body (31, 504, 506, 562) as read.
struct CursorBody {
    std::optional<double> table;  // 5
    int32_t linkKind = 0;         // 3
    double masterTable = 0;       // 9
    double masterRow = 0;         // 4
    bool hasMasterRow = false;
    std::vector<KeyTerm> keys;          // 22
    bool records = false;               // 10
    std::vector<SortRequest> sorts;     // 12 (+ 19)
    std::optional<int32_t> fetchLimit;  // 23
    std::optional<double> stamp;        // 33
    std::optional<std::string> search;  // 14
    std::optional<std::string> values;  // 15
    double searchNode = 0;              // 31
    bool parameterized = false;         // 45
    std::optional<std::string> params;  // 36
    bool trace = false;                 // 47
    std::string filter;                 // 46: a data filter's stored form
    double owner = 0;                   // 41: the owner node of the loading datamodel
    // The SQL text (562): 52, 54, 55 and 53, the code the text stands for.
    std::optional<int32_t> originalCode;
};

// Throws MalformedBody on a wrong size, a path count that its tag-19 entries do not fill, a field
// sorted twice, or more than the bounds above.
CursorBody ReadCursorBody(std::string_view body);

// A search's condition (kva's own element of a search content, tag 90): per term a field of the
// searched table, an operator and the parameter whose values it compares with.
enum class SearchOp : int32_t { Equal = 1, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like, In, Between };
struct SearchTerm {
    int32_t field = 0;
    SearchOp op = SearchOp::Equal;
    int32_t param = 0;
};
inline constexpr uint8_t kSearchTermsTag = 90;
// kva's element of a search content beside 90: a condition with alternatives and brackets, in
// prefix form. Each token is 16 bytes {i32 kind, i32 field, i32 operator, i32 parameter}: kind 1 and,
// 2 or (each followed by an open bracket, its operands and the close bracket), 3 open, 4 close,
// 5 a term (the other three words as in 90; 0 in the other kinds). Its terms are ANDed with 90's.
inline constexpr uint8_t kSearchTreeTag = 92;
// A search term on this field id compares the row's own id (the key the table metadata gives
// under -1).
inline constexpr int32_t kSearchKeyField = -1;
inline constexpr size_t kMaxSearchDepth = 16;  // brackets within brackets
struct SearchNode {
    enum Kind { And, Or, Term } kind = Term;
    SearchTerm term;                  // Term
    std::vector<SearchNode> operands;  // And, Or: one or more
};
// kva's element of a calculated table's, a query's or a script's content: the SQL template
// (UTF-8), a single read-only SELECT whose parameters are named :p<parameter id>.
inline constexpr uint8_t kTemplateTag = 91;

struct SearchContent {
    double table = 0;  // tag 1 + 151
    std::vector<SearchTerm> terms;
    std::optional<SearchNode> tree;  // tag 92
};
// Throws MalformedBody on a tag 1 without its 151, a term list of a broken size, or a condition
// tree that is not one whole condition within the bounds (64 terms with 90's, 16 brackets deep).
SearchContent ReadSearchContent(std::string_view content);

// The template in a node content, when it holds one; throws MalformedBody on a broken content.
std::optional<std::string> ReadTemplate(std::string_view content);
// Why a template cannot be stored or run, or nothing when it is one read-only SELECT whose
// parameters are all named :p<id>. Prepared on h, never stepped.
std::optional<std::string> CheckTemplate(sqlite3* h, const std::string& sql);

// What the builder reads besides the body: metadata by table id, and the values of bindings.
class QueryCatalog {
public:
    virtual ~QueryCatalog() = default;
    virtual std::optional<TableDescription> Table(int64_t node) = 0;
    // A constant's value (tag 13 of a parameter); a Null value when it has none.
    virtual SqlValue Constant(int32_t id) = 0;
    // The current date-time, days since 1899-12-30, local to kva.
    virtual double Now() = 0;
};

// The rows to select, beside the body: the table they come from (the request's table, or a
// template's result table), its search, its parameters, its template.
struct QueryInput {
    const TableDescription* table = nullptr;
    const SearchContent* search = nullptr;  // with its values in params
    bool parameterizedTable = false;        // every parameter id is a field of the table
    std::vector<RequestParam> params;
    const std::string* templateSql = nullptr;  // rows from the template instead of the table
    uint32_t rowCap = 1000000;                 // the most rows one reply holds
};

struct BuiltQuery {
    std::string sql;               // with ? for the values, and the template's own :p<id>
    std::vector<SqlValue> values;  // the ? in order
    bool unsorted = false;         // a sort field SQL cannot order by was left out
    bool none = false;             // fetch limit 0: no statement at all
    uint32_t rows = 0;             // the most rows to read
    // The link is a flexible source's selection (elements, or a link field of the table): the
    // table of the row it names (9) must be seen by the caller.
    bool selection = false;
};

// Throws TreeError with the refusal (an unknown table or field, a broken path, a link the table
// does not have) or MalformedBody.
BuiltQuery BuildCursorQuery(const CursorBody& body, const QueryInput& input, QueryCatalog& catalog);

// The value a parameter of the request form binds: its first value, its binding resolved.
SqlValue ParamSqlValue(const RequestParam& p, QueryCatalog& catalog);

// Binds a built query's values to a statement prepared from its text: the ? in order, each
// :p<id> from the parameter of that id (NULL when absent or ignored).
void BindQuery(sqlite3_stmt* stmt, const BuiltQuery& query, const std::vector<RequestParam>& params,
               QueryCatalog& catalog);

// Whether id is a whole number from 0 that a double holds exactly: only such an id may become an
// integer (any other is no node or row).
bool IsWholeId(double id);

// An id as an error names it: a whole number as such, anything else as the client sent it.
std::string IdText(double id);

// kva's table of links between rows (link kind 2), made when it is missing.
void PrepareRowLinks(sqlite3* h);

}  // namespace kva
