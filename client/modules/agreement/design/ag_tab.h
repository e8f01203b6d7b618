// The standard agreement tables: what each created table is called, its fields with their types,
// references and the settings members that receive their ids, the rows of the three small
// directories, the table content (the metadata the server makes the table from), and the command
// that creates a complete set under a settings node.
//
// A table's references are taken from the settings and the directories when its description is
// made, so a table is described after the tables it refers to have their ids (and after its own
// id is stored, for the subjects' reference to themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agreement/design/ag_directoriesfrm.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace agreement {

// Field types of table metadata.
enum TAgreementFieldType : int32_t {
    kAgFieldInteger = 1,
    kAgFieldFloat = 2,
    kAgFieldString = 3,
    kAgFieldDateTime = 4,
    kAgFieldDirectory = 6,
    kAgFieldBoolean = 7,
    kAgFieldBlob = 8,
    kAgFieldNode = 10,
};

// The table kinds under tag 27: an ordinary table, and the subjects configuration.
inline constexpr int32_t kAgPlainTableKind = 0;
inline constexpr int32_t kAgSubjectsConfigurationKind = 2;

// The tables in the order the command creates them: the two type directories (only when none was
// chosen), the route, the journal and its dependants, then the schemes, which the engine opens
// with the rest.
enum class TAgreementTableKind {
    RouteNodesTypes,
    RouteArcsTypes,
    RouteNodes,
    RouteArcs,
    DocumentsRegistry,
    PassedArcs,
    Subjects,
    Operations,
    History,
    SubjectsConfiguration,
    CommentFiles,
    Schemes,
};

struct TAgreementField {
    int32_t id = 0;
    std::string_view caption;
    int32_t type = 0;
    bool notNull = false;
    // A directory reference (type 6): the referenced table and its shown field (0: none).
    double directory = 0;
    int32_t shownField = 0;
    // A metadata-tree node (type 10): the node types allowed.
    std::vector<int32_t> nodeTypes;
    // The member that receives the field id.
    int32_t* target = nullptr;
};

// A row of a created directory and the settings member that receives its record id.
struct TAgreementDirectoryRow {
    double recordId = 0;
    std::string_view name;
    double* target = nullptr;
};

struct TAgreementTable {
    std::string_view name;
    int32_t kind = kAgPlainTableKind;
    // The member that receives the new node's id.
    double* target = nullptr;
    std::vector<TAgreementField> fields;
    // Only for a directory, in the order they are written.
    std::vector<TAgreementDirectoryRow> rows;
};

// The description of one table over the current ids of the settings and the directories; the
// targets point into both.
TAgreementTable AgreementTable(TAgreementTableKind kind, TAgreementSettings& settings,
                               TAgreementTablesDirectories& directories);

// The name of the table in the database: "T" and the node id as an integer.
std::string AgreementTableName(double tableId);

// One field group: id, type, caption, code "F<id>", name, the length 255 of a string, the
// not-null mark, the allowed node types of a node field, the reference of a directory field.
void AddField(kiv::TTaggedWriter& writer, std::string_view caption, int32_t id, int32_t type, bool notNull,
              double directory, int32_t shownField, std::span<const int32_t> nodeTypes);

// The table's content: the signature, the database, the kind, the name, then every field.
void WriteAgreementTableContent(kiv::TTaggedWriter& writer, double databaseId, double tableId,
                                const TAgreementTable& table);

// Asks the user for the existing directories; false when the user cancelled. The default shows the
// directory tables dialog modally.
using TAskDirectories = std::function<bool(kiv::IKivoraKernel* kernel, TAgreementTablesDirectories& directories)>;
bool AskDirectoriesInDialog(kiv::IKivoraKernel* kernel, TAgreementTablesDirectories& directories);

// What the command works with: the tab's kernel, settings, tree and directories record.
struct TAgreementTablesCommand {
    kiv::IKivoraKernel* kernel = nullptr;
    TAgreementSettings* settings = nullptr;
    kiv::ITreeManipulator* tree = nullptr;
    TAgreementTablesDirectories* directories = nullptr;
    // Whose node picker asks for the database; nil: the kernel's "metabase".
    kiv::ITreeBrowser* browser = nullptr;
    TAskDirectories askDirectories = AskDirectoriesInDialog;
};

// Asks for the database and the directories, then creates the tables as table nodes under the
// settings node: the two type directories when none was chosen, the route, the journal and its
// dependants, the operations with their rows, the history, the subjects configuration, the
// comment files and the schemes; each id goes into the settings at once. True, and the settings
// marked modified, once every table is made; false when the user cancelled or a part is missing.
// A table that cannot be made raises: the tables before it and their ids stay, and the settings
// are not marked modified.
bool CreateTables(TAgreementTablesCommand& command);

// Creates one table under the settings node into database and writes its ids; a directory also
// gets its rows. Raises "Assertion failure (ag_tab)" for a database or a settings node of 0.
void CreateAgreementTable(TAgreementTablesCommand& command, TAgreementTableKind kind, double database);

}  // namespace agreement
