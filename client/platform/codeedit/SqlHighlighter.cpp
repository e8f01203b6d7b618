/*
 * Splits SQL into tokens one line at a time by the rules of three dialects. Next goes on with a
 * block comment or string that FRange says is still open, and otherwise picks a rule by the
 * token's first character; the rule moves FRun past the token and sets FTokenID. Identifiers are
 * looked up in upper case, first in the dialect's words, which are rebuilt when the dialect
 * changes, then in the table names the caller gave. Because FRange carries over line ends, each
 * line must start with the range the line before it ended in.
 */
#include "platform/codeedit/SqlHighlighter.h"

#include <algorithm>
#include <cstdint>

namespace kiv {

namespace {

// Key words: the reserved words each dialect's reference publishes, less those listed here as
// data types or functions.
const char* const kStandardKeys =
    "ADD,ALL,ALLOCATE,ALTER,AND,ANY,ARE,ARRAY,AS,ASC,ASENSITIVE,ASYMMETRIC,AT,ATOMIC,AUTHORIZATION,"
    "BEGIN,BETWEEN,BOTH,BY,CALL,CALLED,CASCADED,CASE,CAST,CHECK,CLOSE,COLLATE,COLUMN,COMMIT,CONDITION,"
    "CONNECT,CONSTRAINT,CONTINUE,CORRESPONDING,CREATE,CROSS,CUBE,CURRENT,CURRENT_DATE,"
    "CURRENT_DEFAULT_TRANSFORM_GROUP,CURRENT_PATH,CURRENT_ROLE,CURRENT_TIME,CURRENT_TIMESTAMP,"
    "CURRENT_TRANSFORM_GROUP_FOR_TYPE,CURRENT_USER,CURSOR,CYCLE,DEALLOCATE,DECLARE,DEFAULT,DELETE,DEREF,"
    "DESC,DESCRIBE,DETERMINISTIC,DISCONNECT,DISTINCT,DO,DROP,DYNAMIC,EACH,ELEMENT,ELSE,ELSEIF,END,ESCAPE,"
    "EXCEPT,EXEC,EXECUTE,EXISTS,EXIT,EXTERNAL,FALSE,FETCH,FILTER,FOR,FOREIGN,FREE,FROM,FULL,FUNCTION,GET,"
    "GLOBAL,GRANT,GROUP,GROUPING,HANDLER,HAVING,HOLD,IF,IMMEDIATE,IN,INDICATOR,INNER,INOUT,INPUT,"
    "INSENSITIVE,INSERT,INTERSECT,INTERVAL,INTO,IS,ITERATE,JOIN,LANGUAGE,LARGE,LATERAL,LEADING,LEAVE,LEFT,"
    "LIKE,LOCAL,LOCALTIME,LOCALTIMESTAMP,LOOP,MATCH,MERGE,METHOD,MODIFIES,MODULE,MULTISET,NATIONAL,"
    "NATURAL,NEW,NO,NONE,NOT,NULL,OF,OLD,ON,ONLY,OPEN,OR,ORDER,OUT,OUTER,OUTPUT,OVER,OVERLAPS,PARAMETER,"
    "PARTITION,PRECISION,PREPARE,PRIMARY,PROCEDURE,RANGE,READS,RECURSIVE,REF,REFERENCES,REFERENCING,"
    "RELEASE,REPEAT,RESIGNAL,RESULT,RETURN,RETURNS,REVOKE,RIGHT,ROLLBACK,ROLLUP,ROW,ROWS,SAVEPOINT,SCOPE,"
    "SCROLL,SEARCH,SELECT,SENSITIVE,SESSION_USER,SET,SIGNAL,SIMILAR,SOME,SPECIFIC,SPECIFICTYPE,SQL,"
    "SQLEXCEPTION,SQLSTATE,SQLWARNING,START,STATIC,SUBMULTISET,SYMMETRIC,SYSTEM,SYSTEM_USER,TABLE,"
    "TABLESAMPLE,THEN,TIMEZONE_HOUR,TIMEZONE_MINUTE,TO,TRAILING,TRANSLATION,TREAT,TRIGGER,TRUE,UNDO,UNION,"
    "UNIQUE,UNKNOWN,UNNEST,UNTIL,UPDATE,USER,USING,VALUE,VALUES,VARYING,WHEN,WHENEVER,WHERE,WHILE,WINDOW,"
    "WITH,WITHIN,WITHOUT";
// Lists are upper case with commas and no spaces, since RebuildWords splits them at the commas and
// IdentProc looks up upper-case text. A line of a list that goes on needs its closing comma:
// without the one after NCLOB the joined literals would give the word NCLOBNUMERIC.
const char* const kStandardTypes =
    "BIGINT,BINARY,BLOB,BOOLEAN,CHAR,CHARACTER,CLOB,DATE,DEC,DECIMAL,DOUBLE,FLOAT,INT,INTEGER,NCHAR,NCLOB,"
    "NUMERIC,REAL,SMALLINT,TIME,TIMESTAMP,VARCHAR";
// The kind comes from the name alone: COUNT is painted as a function with or without a bracket
// after it.
const char* const kStandardFunctions =
    "ABS,AVG,CARDINALITY,CEIL,CEILING,CHAR_LENGTH,CHARACTER_LENGTH,COALESCE,CONVERT,CORR,COUNT,COVAR_POP,"
    "COVAR_SAMP,CUME_DIST,DENSE_RANK,EXP,EXTRACT,FLOOR,LN,LOWER,MAX,MIN,MOD,NULLIF,OCTET_LENGTH,OVERLAY,"
    "PERCENT_RANK,PERCENTILE_CONT,PERCENTILE_DISC,POSITION,POWER,RANK,ROW_NUMBER,SQRT,STDDEV_POP,"
    "STDDEV_SAMP,SUBSTRING,SUM,TRANSLATE,TRIM,UPPER,VAR_POP,VAR_SAMP,WIDTH_BUCKET";

// Used in place of the standard list, not on top of it, so words common to both must stand here
// too.
const char* const kMySqlKeys =
    "ACCESSIBLE,ADD,ALL,ALTER,ANALYZE,AND,AS,ASC,ASENSITIVE,BEFORE,BETWEEN,BOTH,BY,CALL,CASCADE,CASE,"
    "CHANGE,CHECK,COLLATE,COLUMN,CONDITION,CONSTRAINT,CONTINUE,CREATE,CROSS,CUBE,CURRENT_DATE,"
    "CURRENT_TIME,CURRENT_TIMESTAMP,CURRENT_USER,CURSOR,DATABASE,DATABASES,DAY_HOUR,DAY_MICROSECOND,"
    "DAY_MINUTE,DAY_SECOND,DECLARE,DEFAULT,DELAYED,DELETE,DESC,DESCRIBE,DETERMINISTIC,DISTINCT,"
    "DISTINCTROW,DIV,DROP,DUAL,EACH,ELSE,ELSEIF,EMPTY,ENCLOSED,ESCAPED,EXCEPT,EXISTS,EXIT,EXPLAIN,FALSE,"
    "FETCH,FOR,FORCE,FOREIGN,FROM,FULLTEXT,FUNCTION,GENERATED,GET,GRANT,GROUP,GROUPING,GROUPS,HAVING,"
    "HIGH_PRIORITY,HOUR_MICROSECOND,HOUR_MINUTE,HOUR_SECOND,IF,IGNORE,IN,INDEX,INFILE,INNER,INOUT,"
    "INSENSITIVE,INSERT,INTERSECT,INTERVAL,INTO,IO_AFTER_GTIDS,IO_BEFORE_GTIDS,IS,ITERATE,JOIN,JSON_TABLE,"
    "KEY,KEYS,KILL,LATERAL,LEADING,LEAVE,LEFT,LIKE,LIMIT,LINEAR,LINES,LOAD,LOCALTIME,LOCALTIMESTAMP,LOCK,"
    "LOOP,LOW_PRIORITY,MASTER_BIND,MASTER_SSL_VERIFY_SERVER_CERT,MATCH,MAXVALUE,MINUTE_MICROSECOND,"
    "MINUTE_SECOND,MODIFIES,NATURAL,NOT,NO_WRITE_TO_BINLOG,NULL,OF,ON,OPTIMIZE,OPTIMIZER_COSTS,OPTION,"
    "OPTIONALLY,OR,ORDER,OUT,OUTER,OUTFILE,OVER,PARTITION,PRIMARY,PROCEDURE,PURGE,RANGE,READ,READS,"
    "READ_WRITE,RECURSIVE,REFERENCES,REGEXP,RELEASE,RENAME,REPEAT,REPLACE,REQUIRE,RESIGNAL,RESTRICT,"
    "RETURN,REVOKE,RIGHT,RLIKE,ROW,ROWS,SCHEMA,SCHEMAS,SECOND_MICROSECOND,SELECT,SENSITIVE,SEPARATOR,SET,"
    "SHOW,SIGNAL,SPATIAL,SPECIFIC,SQL,SQLEXCEPTION,SQLSTATE,SQLWARNING,SQL_BIG_RESULT,SQL_CALC_FOUND_ROWS,"
    "SQL_SMALL_RESULT,SSL,STARTING,STORED,STRAIGHT_JOIN,SYSTEM,TABLE,TERMINATED,THEN,TO,TRAILING,TRIGGER,"
    "TRUE,UNDO,UNION,UNIQUE,UNLOCK,UNSIGNED,UPDATE,USAGE,USE,USING,UTC_DATE,UTC_TIME,UTC_TIMESTAMP,VALUES,"
    "VARYING,VIRTUAL,WHEN,WHERE,WHILE,WINDOW,WITH,WRITE,XOR,YEAR_MONTH,ZEROFILL";
// A word may have another kind in another dialect: PRECISION is a data type here and a key word in
// the standard list.
const char* const kMySqlTypes =
    "BIGINT,BINARY,BIT,BLOB,BOOL,BOOLEAN,CHAR,CHARACTER,DATE,DATETIME,DEC,DECIMAL,DOUBLE,ENUM,FLOAT,FLOAT4,"
    "FLOAT8,INT,INT1,INT2,INT3,INT4,INT8,INTEGER,JSON,LONG,LONGBLOB,LONGTEXT,MEDIUMBLOB,MEDIUMINT,MEDIUMTEXT,"
    "MIDDLEINT,NUMERIC,PRECISION,REAL,SMALLINT,TEXT,TIME,TIMESTAMP,TINYBLOB,TINYINT,TINYTEXT,VARBINARY,"
    "VARCHAR,VARCHARACTER,YEAR";
const char* const kMySqlFunctions =
    "ABS,AVG,CEIL,CEILING,CHAR_LENGTH,COALESCE,CONCAT,CONCAT_WS,CONVERT,COUNT,CUME_DIST,CURDATE,CURTIME,"
    "DATE_ADD,DATE_FORMAT,DATE_SUB,DATEDIFF,DENSE_RANK,FIRST_VALUE,FLOOR,FORMAT,GREATEST,GROUP_CONCAT,"
    "IFNULL,INSTR,ISNULL,LAG,LAST_INSERT_ID,LAST_VALUE,LCASE,LEAD,LEAST,LENGTH,LOCATE,LOWER,LPAD,LTRIM,MAX,"
    "MIN,MOD,NOW,NTH_VALUE,NTILE,NULLIF,PERCENT_RANK,POWER,RANK,ROUND,ROW_NUMBER,RPAD,RTRIM,SQRT,"
    "STR_TO_DATE,SUBSTR,SUBSTRING,SUM,TRIM,TRUNCATE,UCASE,UPPER,UUID";

// REPLACE stands here and among Oracle's functions; the key words are added first, so it is
// painted as a key word.
const char* const kOracleKeys =
    "ACCESS,ADD,ALL,ALTER,AND,ANY,AS,ASC,AUDIT,BEGIN,BETWEEN,BODY,BY,CASE,CHECK,CLOSE,CLUSTER,COLUMN,"
    "COMMENT,COMMIT,COMPRESS,CONNECT,CONSTRAINT,CREATE,CROSS,CURRENT,CURSOR,DECLARE,DEFAULT,DELETE,DESC,"
    "DISTINCT,DROP,ELSE,END,EXCEPTION,EXCLUSIVE,EXISTS,EXIT,FETCH,FILE,FOR,FOREIGN,FROM,FULL,FUNCTION,"
    "GRANT,GROUP,HAVING,IDENTIFIED,IF,IMMEDIATE,IN,INCREMENT,INDEX,INITIAL,INNER,INSERT,INTERSECT,INTO,IS,"
    "JOIN,KEY,LEFT,LEVEL,LIKE,LOCK,LOOP,MATCHED,MAXEXTENTS,MERGE,MINUS,MLSLABEL,MODE,MODIFY,NOAUDIT,"
    "NOCOMPRESS,NOT,NOWAIT,NULL,OF,OFFLINE,ON,ONLINE,OPEN,OPTION,OR,ORDER,OUTER,PACKAGE,PCTFREE,PRIMARY,"
    "PRIOR,PRIVILEGES,PROCEDURE,PUBLIC,REFERENCES,RENAME,REPLACE,RESOURCE,RETURN,REVOKE,RIGHT,ROLLBACK,"
    "ROW,ROWID,ROWNUM,ROWS,SAVEPOINT,SELECT,SEQUENCE,SESSION,SET,SHARE,SIZE,START,SUCCESSFUL,SYNONYM,"
    "SYSDATE,TABLE,THEN,TO,TRIGGER,TRUNCATE,UID,UNION,UNIQUE,UPDATE,USER,USING,VALIDATE,VALUES,VIEW,WHEN,"
    "WHENEVER,WHERE,WHILE,WITH";
const char* const kOracleTypes =
    "BFILE,BINARY_DOUBLE,BINARY_FLOAT,BLOB,CHAR,CLOB,DATE,DECIMAL,FLOAT,INTEGER,INTERVAL,LONG,NCHAR,NCLOB,"
    "NUMBER,NVARCHAR2,RAW,SMALLINT,TIMESTAMP,UROWID,VARCHAR,VARCHAR2,XMLTYPE";
const char* const kOracleFunctions =
    "ABS,ADD_MONTHS,AVG,CAST,CEIL,COALESCE,CONCAT,COUNT,DECODE,DENSE_RANK,EXTRACT,FLOOR,GREATEST,INITCAP,"
    "INSTR,LAG,LAST_DAY,LEAD,LEAST,LENGTH,LISTAGG,LOWER,LPAD,LTRIM,MAX,MIN,MOD,MONTHS_BETWEEN,NEXT_DAY,"
    "NULLIF,NVL,NVL2,POWER,RANK,REGEXP_LIKE,REGEXP_REPLACE,REGEXP_SUBSTR,REPLACE,ROUND,ROW_NUMBER,RPAD,"
    "RTRIM,SIGN,SQRT,SUBSTR,SUM,SYS_GUID,SYSTIMESTAMP,TO_CHAR,TO_DATE,TO_NUMBER,TO_TIMESTAMP,TRANSLATE,"
    "TRIM,TRUNC,UPPER";

// The pointers refer to string literals, which live as long as the program, so the struct is
// copied freely and nothing is released.
struct DialectLists {
    const char* keys;
    const char* types;
    const char* functions;
};

// The standard lists also serve as the answer for a value outside the enum.
DialectLists ListsOf(TSQLDialect dialect) {
    switch (dialect) {
        case sqlMySQL: return {kMySqlKeys, kMySqlTypes, kMySqlFunctions};
        case sqlOracle: return {kOracleKeys, kOracleTypes, kOracleFunctions};
        case sqlStandard: break;
    }
    return {kStandardKeys, kStandardTypes, kStandardFunctions};
}

// The upper case of each ASCII character that goes on an identifier, 0 for the others; Oracle
// names also go on with "$" and "#" (V$SESSION).
struct TIdentUpper {
    // Indexed by character code: the entry of "q" is "Q", that of "7" is "7", and that of "-" is
    // 0, which ends the identifier in IdentProc.
    char16_t plain[128] = {};
    char16_t oracle[128] = {};
    constexpr TIdentUpper() {
        for (char16_t c = u'0'; c <= u'9'; ++c) plain[c] = c;
        // In ASCII a small letter lies 32 above its capital, so "A" (65) fills entries 65 and 97.
        for (char16_t c = u'A'; c <= u'Z'; ++c) plain[c] = plain[c + 32] = c;
        plain[u'_'] = u'_';
        // Copied once plain is complete. With the two additions V$SESSION is one identifier for
        // Oracle; by the plain table it is V, the symbol "$" and SESSION.
        for (int c = 0; c < 128; ++c) oracle[c] = plain[c];
        oracle[u'$'] = u'$';
        oracle[u'#'] = u'#';
    }
};
constexpr TIdentUpper kIdentUpper;

// The rule an ASCII character starts a token by; ccHigh for the others.
enum TCharClass : uint8_t {
    // Must stay first, with value 0: the class table starts zeroed, so characters it does not
    // name, such as "(" or "+", are symbols.
    ccSymbol,
    ccNull,
    ccSpace,
    ccSlash,
    ccMinus,
    ccHash,
    ccQuote,
    ccDoubleQuote,
    ccBackquote,
    ccDigit,
    ccIdent,
    ccColon,
    ccAt,
    ccHigh,
};
struct TCharClasses {
    TCharClass of[128] = {};
    constexpr TCharClasses() {
        of[0] = ccNull;
        // Tabs and line ends count as blanks too. SpaceProc goes on by the same limit of 32, so
        // the two must be changed together.
        for (int c = 1; c <= 32; ++c) of[c] = ccSpace;
        for (int c = '0'; c <= '9'; ++c) of[c] = ccDigit;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = of[c + 32] = ccIdent;
        of[int('_')] = ccIdent;
        of[int('/')] = ccSlash;
        of[int('-')] = ccMinus;
        of[int('#')] = ccHash;
        of[int('\'')] = ccQuote;
        of[int('"')] = ccDoubleQuote;
        of[int('`')] = ccBackquote;
        of[int(':')] = ccColon;
        of[int('@')] = ccAt;
    }
};
// Has 128 entries, so a character's code must be tested before it is used as an index, as Next
// does.
constexpr TCharClasses kCharClasses;

// Decides for characters outside ASCII and for the one after a colon; a digit does not start a
// name.
bool IsIdentStart(QChar c) { return c == u'_' || c.isLetter(); }
bool IsIdentChar(QChar c) { return c == u'_' || c.isLetterOrNumber(); }

}  // namespace

// Leaves a table of size 0; the next Add sets up its first 64 entries again.
void TSynSQLSyn::TWordTable::Clear() {
    FEntries.clear();
    FCount = 0;
}

// Open addressing: the search starts at the entry the hash gives and steps on, wrapping at the
// end, to the word or a free entry. An empty word marks a free entry, which is why an empty one is
// refused here. The word is copied, so the caller's text need not outlive the call.
void TSynSQLSyn::TWordTable::Add(std::u16string_view word, TSqlTokenKind kind) {
    if (word.empty()) return;
    // At most half full, a power of two in size.
    if ((FCount + 1) * 2 > FEntries.size()) {
        // The first word makes 64 entries; the 33rd gives 33 * 2 = 66, more than 64, and doubles
        // them to 128. A word's place depends on the size, so all are added anew, and FCount
        // restarts because those calls count them again. They cannot grow the table a second time,
        // as it is at most a quarter full.
        std::vector<Entry> old = std::move(FEntries);
        FEntries.assign(std::max<size_t>(64, old.size() * 2), Entry{});
        FCount = 0;
        for (Entry& e : old)
            if (!e.word.empty()) Add(e.word, e.kind);
    }
    // Taken after any growth, since the size may just have changed. It replaces a division only
    // because the size is a power of two: 64 - 1 = 63 keeps the low six bits of the hash.
    const size_t mask = FEntries.size() - 1;
    const size_t hash = Hash(word);
    // Needs no end condition: at least half the entries are free before a word goes in, so the
    // search meets the word or a free entry.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (FEntries[i].word.empty()) {
            FEntries[i] = {hash, std::u16string(word), kind};
            ++FCount;
            return;
        }
        if (FEntries[i].word == word) return;  // the first kind a word is given stays
    }
}

TSynSQLSyn::TSynSQLSyn() {
    fCommentAttri = AddAttribute(QStringLiteral("Comment"), QStringLiteral("Comment"));
    fCommentAttri->SetStyle(fsItalic);
    fCommentAttri->SetForeground(QColor(0x80, 0x80, 0x80));
    fConditionalCommentAttri =
        AddAttribute(QStringLiteral("ConditionalComment"), QStringLiteral("Conditional comment"));
    // The same grey as an ordinary comment, but without its italics.
    fConditionalCommentAttri->SetForeground(QColor(0x80, 0x80, 0x80));
    fDataTypeAttri = AddAttribute(QStringLiteral("DataType"), QStringLiteral("Data type"));
    fDataTypeAttri->SetStyle(fsBold);
    fFunctionAttri = AddAttribute(QStringLiteral("Function"), QStringLiteral("Function"));
    fFunctionAttri->SetStyle(fsBold);
    fIdentifierAttri = AddAttribute(QStringLiteral("Identifier"), QStringLiteral("Identifier"));
    fKeyAttri = AddAttribute(QStringLiteral("KeyWord"), QStringLiteral("Key word"));
    fKeyAttri->SetStyle(fsBold);
    fNumberAttri = AddAttribute(QStringLiteral("Number"), QStringLiteral("Number"));
    fSpaceAttri = AddAttribute(QStringLiteral("Space"), QStringLiteral("Space"));
    fStringAttri = AddAttribute(QStringLiteral("String"), QStringLiteral("String"));
    fSymbolAttri = AddAttribute(QStringLiteral("Symbol"), QStringLiteral("Symbol"));
    fTableNameAttri = AddAttribute(QStringLiteral("TableName"), QStringLiteral("Table name"));
    fVariableAttri = AddAttribute(QStringLiteral("Variable"), QStringLiteral("Variable"));
    // Has to follow the styling above, so that these looks are the defaults a stored form leaves
    // out.
    for (const auto& attr : Attributes()) attr->SaveDefaults();
    // Unknown characters take the identifier's colour; the terminator has none.
    FKindAttributes[tkComment] = fCommentAttri;
    FKindAttributes[tkConditionalComment] = fConditionalCommentAttri;
    FKindAttributes[tkDatatype] = fDataTypeAttri;
    FKindAttributes[tkFunction] = fFunctionAttri;
    FKindAttributes[tkIdentifier] = fIdentifierAttri;
    FKindAttributes[tkKey] = fKeyAttri;
    FKindAttributes[tkNumber] = fNumberAttri;
    FKindAttributes[tkSpace] = fSpaceAttri;
    FKindAttributes[tkString] = fStringAttri;
    FKindAttributes[tkSymbol] = fSymbolAttri;
    FKindAttributes[tkTableName] = fTableNameAttri;
    FKindAttributes[tkVariable] = fVariableAttri;
    FKindAttributes[tkUnknown] = fIdentifierAttri;
    // Passed by place, so the order must follow the SYN_ATTR_ indexes. The other six attributes,
    // such as those of numbers and table names, have no such index.
    SetDefaultAttributes(fCommentAttri, fIdentifierAttri, fKeyAttri, fStringAttri, fSpaceAttri, fSymbolAttri);
    FDefaultFilter = GetDefaultFilterDefault();
    // The first fill cannot be left to SetSQLDialect, which returns at once when asked for the
    // dialect already set.
    RebuildWords();
}

// FDialect is set first because RebuildWords reads it, and the listeners are told last, so a
// repaint they start finds the new words. Setting the same dialect again costs no repaint.
void TSynSQLSyn::SetSQLDialect(TSQLDialect dialect) {
    if (dialect == FDialect) return;
    FDialect = dialect;
    RebuildWords();
    DefHighlightChange();
}

// Only the key words, as one text with commas between them; data types and functions are not
// included.
QString TSynSQLSyn::KeyWords(TSQLDialect dialect) { return QString::fromLatin1(ListsOf(dialect).keys); }

// Replaces the whole list. Names go in as upper case because IdentProc looks them up that way, so
// "Orders" in the list matches "orders" in a query. Empty and repeated names do no harm: the table
// passes over them. The listeners are told even when the list is the same as before.
void TSynSQLSyn::SetTableNames(const QStringList& names) {
    FTableNames = names;
    FTableSet.Clear();
    for (const QString& name : names) {
        const QString upper = name.toUpper();
        // The view points into upper, which lasts only for this turn of the loop; that is enough
        // because Add copies the word.
        FTableSet.Add(std::u16string_view(reinterpret_cast<const char16_t*>(upper.utf16()), upper.size()), tkTableName);
    }
    DefHighlightChange();
}

// Fills the word table for FDialect, along with the lengths and first letters that let IdentProc
// skip most searches. The shapes are cleared with the words, or those of the previous dialect
// would go on letting identifiers through.
void TSynSQLSyn::RebuildWords() {
    FWords.Clear();
    std::fill(std::begin(FWordShapes), std::end(FWordShapes), 0u);
    const DialectLists lists = ListsOf(FDialect);
    auto add = [this](const char* list, TSqlTokenKind kind) {
        for (const QString& word : QString::fromLatin1(list).split(u',')) {
            FWords.Add(std::u16string_view(reinterpret_cast<const char16_t*>(word.utf16()), word.size()), kind);
            // Not reset by a rebuild, so it is an upper limit rather than the exact length; a
            // value too large only passes an identifier on to the shape test.
            FLongestWord = std::max(FLongestWord, static_cast<size_t>(word.size()));
            // One set of bits for each word length: SELECT sets the bit for S at length 6. The
            // bound keeps the length a valid index, and IdentProc applies the same one.
            if (word.size() < 64) FWordShapes[word.size()] |= 1u << ShapeBit(word[0].unicode());
        }
    };
    // The order decides the kind of a word in two lists, since the table keeps the first kind it
    // is given.
    add(lists.keys, tkKey);
    add(lists.types, tkDatatype);
    add(lists.functions, tkFunction);
}

// Any highlighter gives its colours and styles; the dialect is taken over only from another SQL
// highlighter. The table names stay this one's own.
void TSynSQLSyn::Assign(const TSynCustomHighlighter& source) {
    TSynCustomHighlighter::Assign(source);
    if (const auto* sql = dynamic_cast<const TSynSQLSyn*>(&source); sql && sql != this) {
        SetSQLDialect(sql->FDialect);
    }
}

QString TSynSQLSyn::GetSampleSource() const {
    // The words and comment marks used here are known to all three dialects, so the sample looks
    // alike in each: COUNT is a function and SELECT a key word in all of them.
    return QStringLiteral(
        "-- a query\r\nSELECT name, COUNT(*) AS total\r\n  FROM orders\r\n WHERE price > 10.5\r\n"
        " GROUP BY name /* per customer */");
}

// An open range is dealt with before the first character is classed, because inside a comment or
// string that character has no meaning of its own. Must not be called once GetEol is true: FRun is
// then past the terminator.
void TSynSQLSyn::Next() {
    FTokenPos = FRun;
    const QChar c = FChars[FRun];
    if (FRange == rsComment || FRange == rsConditionalComment) {
        // At the line's end FRange is left alone, so the next line starts inside the same comment.
        // An empty line comes here on its first token.
        if (c.unicode() == 0) {
            FTokenID = tkNull;
            ++FRun;
        } else {
            AnsiCProc();
        }
        return;
    }
    if (FRange == rsString) {
        if (c.unicode() == 0) {
            FTokenID = tkNull;
            ++FRun;
        } else {
            // FRun is -1 for a moment at a line's start, and the step at the head of StringProc
            // brings it back to 0. FTokenPos was taken before, so the token still begins in the
            // right place.
            --FRun;  // the string goes on from the line's start: there is no opening quote here
            StringProc(u'\'');
        }
        return;
    }
    const char16_t u = c.unicode();
    // One table read and one jump choose the token's rule; what the dialect decides is tested
    // inside the case.
    switch (u < 128 ? kCharClasses.of[u] : ccHigh) {
        case ccNull:
            FTokenID = tkNull;
            ++FRun;
            return;
        case ccSpace: SpaceProc(); return;
        case ccSlash: SlashProc(); return;
        case ccMinus:
            // Looking one character ahead stays within the line's text: this one is not the
            // terminator, so the next is at worst the terminator itself.
            if (FChars[FRun + 1] == u'-')
                LineCommentProc();
            else
                SymbolProc();
            return;
        case ccHash:
            // Starts a comment in MySQL only. For Oracle a "#" inside a name never comes here, as
            // IdentProc has already taken it.
            if (FDialect == sqlMySQL)
                LineCommentProc();
            else
                SymbolProc();
            return;
        case ccQuote: StringProc(c); return;
        case ccDoubleQuote:
            // Double quotes hold a string in MySQL and a name in the other dialects.
            if (FDialect == sqlMySQL)
                StringProc(c);
            else
                DelimitedProc(c);
            return;
        case ccBackquote:
            if (FDialect == sqlMySQL)
                DelimitedProc(c);
            else
                SymbolProc();
            return;
        case ccDigit: NumberProc(); return;
        case ccIdent: IdentProc(); return;
        case ccColon:
            // ":id" is a variable, while ":=" goes to SymbolProc as one token and ":1" gives a
            // symbol and then a number.
            if (FDialect != sqlMySQL && IsIdentStart(FChars[FRun + 1]))
                VariableProc();
            else
                SymbolProc();
            return;
        case ccAt:
            if (FDialect == sqlMySQL)
                VariableProc();
            else
                SymbolProc();
            return;
        case ccSymbol: SymbolProc(); return;
        case ccHigh: break;
    }
    // Reached by characters outside ASCII alone: a letter starts an identifier, anything else is
    // an unknown token of one character.
    if (IsIdentStart(c)) {
        IdentProc();
    } else {
        ++FRun;
        FTokenID = tkUnknown;
    }
}

// Ends at the first closing quote or, without one, at the line's end; no range is set, so the next
// line starts afresh. The quotes belong to the token, and its text is not looked up: a quoted
// "SELECT" stays an identifier.
void TSynSQLSyn::DelimitedProc(QChar quote) {
    ++FRun;
    while (FChars[FRun].unicode() != 0 && FChars[FRun] != quote) ++FRun;
    if (FChars[FRun] == quote) ++FRun;
    FTokenID = tkIdentifier;
}

void TSynSQLSyn::VariableProc() {
    const char16_t first = FChars[FRun].unicode();
    ++FRun;
    // A second "@" belongs to the name, so "@@version" is one token. A lone "@" is a variable of
    // length 1.
    if (first == u'@' && FChars[FRun] == u'@') ++FRun;
    while (IsIdentChar(FChars[FRun])) ++FRun;
    FTokenID = tkVariable;
}

// Inline: Next, in this unit, is its only caller.
inline void TSynSQLSyn::SpaceProc() {
    FTokenID = tkSpace;
    // The first character is already known to be a blank. The loop tests for code 0 as well,
    // because the terminator is also below the limit.
    do {
        ++FRun;
    } while (FChars[FRun].unicode() != 0 && FChars[FRun].unicode() <= 32);
}

// Stops on the terminator, which the next call yields as its own token. FRange is not touched,
// since such a comment ends with its line.
void TSynSQLSyn::LineCommentProc() {
    FTokenID = tkComment;
    FRun = FLineLen;
}

void TSynSQLSyn::StringProc(QChar quote) {
    FTokenID = tkString;
    // Set at the start and cleared only at the closing quote, so a string still open at the line's
    // end leaves rsString for the next line.
    FRange = rsString;
    ++FRun;
    while (FChars[FRun].unicode() != 0) {
        if (FChars[FRun] == quote) {
            // In 'it''s' the quotes at 3 and 4 are passed over together and the one at 6 closes,
            // giving one token of 7 characters.
            if (FChars[FRun + 1] == quote) {  // a doubled quote stands for itself
                FRun += 2;
                continue;
            }
            ++FRun;
            FRange = rsUnknown;
            return;
        }
        ++FRun;
    }
}

// Next has seen a digit here, as ScanDecimalNumber requires. A sign is not part of the number:
// "-5" gives a symbol and then a number.
void TSynSQLSyn::NumberProc() {
    FTokenID = tkNumber;
    ScanDecimalNumber();
}

// Inline: Next, in this unit, is its only caller.
inline void TSynSQLSyn::IdentProc() {
    // One pass scans the identifier and copies it in upper case: every identifier of a query is
    // looked up among the words. Locals keep the scan in registers.
    const QChar* chars = FChars;
    const char16_t* table = FDialect == sqlOracle ? kIdentUpper.oracle : kIdentUpper.plain;
    const int start = FRun;
    char16_t* up = FUpper.data();
    // The buffer is kept between calls, so it grows only for an identifier longer than it has yet
    // held.
    size_t room = FUpper.size();
    size_t len = 0;
    for (;;) {
        // No test for the line's end is needed: the terminator's entry in either table is 0, which
        // ends the loop.
        const char16_t u = chars[start + static_cast<int>(len)].unicode();
        char16_t c;
        if (u < 128) {
            c = table[u];
            if (c == 0) break;
        } else {
            if (!QChar::isLetterOrNumber(u)) break;
            c = static_cast<char16_t>(QChar::toUpper(u));
        }
        if (len == room) {
            // A buffer of 32 becomes 32 * 2 + 32 = 96; the added 32 lets an empty one grow too.
            // The pointer must be fetched again, since resizing may move the characters.
            FUpper.resize(room * 2 + 32);
            up = FUpper.data();
            room = FUpper.size();
        }
        up[len++] = c;
    }
    FRun = start + static_cast<int>(len);
    FTokenID = tkIdentifier;
    // Most identifiers are told apart from the words by their length and first letter alone.
    const bool maybeWord = len <= FLongestWord && len < 64 && (FWordShapes[len] >> ShapeBit(up[0]) & 1u);
    // A view into FUpper, good only until the next identifier is scanned.
    const std::u16string_view word(up, len);
    // With SELECT in the list, STATUS passes the shape test, having the same length and first
    // letter, and only the search finds it is no word. tkNull stands for not found.
    TSqlTokenKind kind = maybeWord ? FWords.Find(word) : tkNull;
    // Table names come second, so a table called DATE keeps the colour of a data type. They are
    // searched even when the shape test failed, because the shapes cover only the dialect's words.
    if (kind == tkNull && !FTableSet.Empty()) kind = FTableSet.Find(word);
    if (kind != tkNull) FTokenID = kind;
}

// Inline: Next, in this unit, is its only caller.
inline void TSynSQLSyn::SymbolProc() {
    FTokenID = tkSymbol;
    const QChar c = FChars[FRun];
    const QChar n = FChars[FRun + 1];
    ++FRun;
    // Six pairs make one token: "<>", "<=", ">=", "!=", "||" and ":=". Nothing longer is joined,
    // so "<=>" comes as "<=" and ">".
    if ((c == u'<' && (n == u'>' || n == u'=')) || (c == u'>' && n == u'=') || (c == u'!' && n == u'=') ||
        (c == u'|' && n == u'|') || (c == u':' && n == u'='))
        ++FRun;
}

void TSynSQLSyn::SlashProc() {
    ++FRun;
    if (FChars[FRun] == u'*') {
        OpenBlockComment();
    } else {
        FTokenID = tkSymbol;
    }
}

void TSynSQLSyn::OpenBlockComment() {
    if (FDialect == sqlMySQL && FChars[FRun + 1] == u'!') {
        FRange = rsConditionalComment;
        FRun += 2;
    } else {
        FRange = rsComment;
        ++FRun;
    }
    AnsiCProc();
}

// Serves both the line a comment opens in and the lines it goes on through. The kind is taken from
// FRange before the scan, because a closing mark resets the range while the token still belongs to
// the comment.
void TSynSQLSyn::AnsiCProc() {
    FTokenID = FRange == rsConditionalComment ? tkConditionalComment : tkComment;
    if (ScanToCommentClose()) FRange = rsUnknown;
}

TSynHighlighterAttributes* TSynSQLSyn::GetTokenAttribute() { return KindAttribute(); }

}  // namespace kiv
