/*
 * Adjusts the base SQL highlighter at two points: SlashProc changes how text after a slash is
 * scanned, and GetTokenAttribute changes the colour of a token already scanned. The second
 * remembers in f_LastTokenIsHash what the previous call saw, so the attributes must be asked for
 * once per token and in text order.
 */
#include "rtl/SynEdit/SynHighlighterSqlKivQuery.h"

#include <algorithm>

namespace kiv {

TSynSQLKivQuery::TSynSQLKivQuery(QObject* owner) : TInspectableObject(owner) {
    f_AttrPPDirective = AddAttribute(QStringLiteral("Preprocessor"), QStringLiteral("Preprocessor"));
    f_AttrPPDirective->SetForeground(QColor(0x00, 0x00, 0xFF));
    f_AttrPPDirective->SaveDefaults();
    TableNameAttri()->SetForeground(QColor(0x00, 0x80, 0x00));
    TableNameAttri()->SaveDefaults();
    StringAttri()->SetForeground(QColor(0x00, 0x00, 0xFF));
    StringAttri()->SaveDefaults();
}

void TSynSQLKivQuery::Assign(const TSynCustomHighlighter& source) {
    TSynSQLSyn::Assign(source);
    // The cast gives null for a highlighter that is not an SQL one, and then the table names stay
    // as they are. The test against this keeps the object from being handed its own list.
    if (const auto* sql = dynamic_cast<const TSynSQLSyn*>(&source); sql && sql != this)
        SetTableNames(sql->TableNames());
}

QString TSynSQLKivQuery::GetSampleSource() const {
    return QStringLiteral(
        "SELECT table1.ID AS result.ID\r\n"
        "     , to_char(table1.fName) AS result.fName\r\n"
        "     , parameters.pInt AS result.FINT\r\n"
        "     , 'kivora' AS result.FINT\r\n"
        "  FROM\r\n"
        "    #alias(table1)--first datasource\r\n"
        "    #join(table2)//second datasource\r\n"
        " WHERE\r\n"
        "    table2.F_LINK <> 2 AND table2.f_Str LIKE '%test%'");
}

void TSynSQLKivQuery::SlashProc() {
    ++FRun;
    // FRun already stands on the second character when either comment routine is called.
    if (FChars[FRun] == u'*') {
        OpenBlockComment();
    } else if (FChars[FRun] == u'/') {
        LineCommentProc();
    } else {
        // "/=" becomes a single symbol token; a lone slash is a symbol of one character.
        if (FChars[FRun] == u'=') ++FRun;
        FTokenID = tkSymbol;
    }
}

TSynHighlighterAttributes* TSynSQLKivQuery::GetTokenAttribute() {
    // Lengths first, on the line's characters: this runs for every token painted.
    const int len = GetTokenLen();
    const QChar* token = FChars + FTokenPos;
    if (len == 10 && QStringView(token, len) == u"parameters") return TableNameAttri();
    const bool isHash = len == 1 && token[0] == u'#';
    // For the tokens "#", "alias" and "(", the first is coloured by isHash and sets the flag, the
    // second is coloured by the flag and clears it, and the third gets the colour of its kind.
    TSynHighlighterAttributes* result = f_LastTokenIsHash || isHash ? f_AttrPPDirective : KindAttribute();
    f_LastTokenIsHash = isHash;
    return result;
}

std::string TSynSQLKivQuery::GetObjectName() { return "SQL-подсветчик узла \"запрос\""; }

void TSynSQLKivQuery::GetPropOptions(const std::string& propName, TPropOptions& options) {
    // The value starts at 1 and a matching attribute name clears it, so a name that matches none
    // of the nine keeps 1.
    options.flags = 1;
    const QString name = QString::fromStdString(propName);
    for (const TSynHighlighterAttributes* attr :
         {IdentifierAttri(), TableNameAttri(), CommentAttri(), NumberAttri(), KeyAttri(), StringAttri(),
          FunctionAttri(), SymbolAttri(), PPDirectiveAttri()})
        if (attr->Name() == name) options.flags = 0;
}

}  // namespace kiv
