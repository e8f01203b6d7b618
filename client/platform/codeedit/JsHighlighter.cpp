/*
 * Splits JavaScript into tokens one line at a time. Next looks at FRange first, to go on with a
 * block comment or template string the previous line left open, and otherwise chooses a rule by
 * the token's first character. The rule moves FRun past the token and sets FTokenID, which
 * GetTokenAttribute turns into an attribute. A line ends with a jtkNull token, after which FRange
 * holds what the next line starts in, so ranges must be handed on from line to line.
 */
#include "platform/codeedit/JsHighlighter.h"

namespace kiv {

namespace {

QSet<QString> WordSet(const QString& commaSeparated) {
    QSet<QString> set;
    // Words are taken as they stand between the commas, with no trimming or change of case, so a
    // space in a list would become part of a word.
    for (const QString& word : commaSeparated.split(u',')) set.insert(word);
    return set;
}

const QSet<QString>& ReservedWords() {
    static const QSet<QString> words =
        WordSet(QStringLiteral("await,break,case,catch,class,const,continue,debugger,default,delete,do,else,enum,"
                               "export,extends,false,finally,for,function,if,implements,import,in,instanceof,"
                               "interface,let,new,null,package,private,protected,public,return,static,super,switch,"
                               "this,throw,true,try,typeof,undefined,var,void,while,with,yield"));
    return words;
}

// The global objects and functions of the language.
const QSet<QString>& GlobalNames() {
    static const QSet<QString> words =
        WordSet(QStringLiteral("Array,ArrayBuffer,BigInt,Boolean,DataView,Date,Error,EvalError,Function,Infinity,"
                               "JSON,Map,Math,NaN,Number,Object,Promise,Proxy,RangeError,ReferenceError,Reflect,"
                               "RegExp,Set,String,Symbol,SyntaxError,TypeError,URIError,WeakMap,WeakSet,"
                               "decodeURI,decodeURIComponent,encodeURI,encodeURIComponent,escape,eval,globalThis,"
                               "isFinite,isNaN,parseFloat,parseInt,unescape"));
    return words;
}

bool IsIdentStart(QChar c) { return c == u'_' || c == u'$' || c.isLetter(); }
bool IsIdentChar(QChar c) { return c == u'_' || c == u'$' || c.isLetterOrNumber(); }
// Only ASCII digits start a number; a digit of another script at the start of a token gives
// jtkUnknown.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

TSynJScriptSyn::TSynJScriptSyn() {
    fCommentAttri = AddAttribute(QStringLiteral("Comment"), QStringLiteral("Comment"));
    fCommentAttri->SetStyle(fsItalic);
    fCommentAttri->SetForeground(QColor(0x80, 0x80, 0x80));
    fIdentifierAttri = AddAttribute(QStringLiteral("Identifier"), QStringLiteral("Identifier"));
    fKeyAttri = AddAttribute(QStringLiteral("Reserved_Word"), QStringLiteral("Reserved word"));
    fKeyAttri->SetStyle(fsBold);
    fNonReservedKeyAttri = AddAttribute(QStringLiteral("NonReserved_Keyword"), QStringLiteral("Non-reserved keyword"));
    fNonReservedKeyAttri->SetForeground(QColor(0x00, 0x00, 0x80));
    fNumberAttri = AddAttribute(QStringLiteral("Number"), QStringLiteral("Number"));
    fNumberAttri->SetForeground(QColor(0x80, 0x00, 0x00));
    fSpaceAttri = AddAttribute(QStringLiteral("Space"), QStringLiteral("Space"));
    fStringAttri = AddAttribute(QStringLiteral("String"), QStringLiteral("String"));
    fStringAttri->SetForeground(QColor(0x00, 0x00, 0xFF));
    fSymbolAttri = AddAttribute(QStringLiteral("Symbol"), QStringLiteral("Symbol"));
    // Done after the colours are set, so that they count as defaults and a stored form leaves them
    // out.
    for (const auto& attr : Attributes()) attr->SaveDefaults();
    // Six pointers of one type, told apart only by their place: the order must follow the
    // SYN_ATTR_ indexes.
    SetDefaultAttributes(fCommentAttri, fIdentifierAttri, fKeyAttri, fStringAttri, fSpaceAttri, fSymbolAttri);
    // Inside a constructor the call runs this class's version, even if a derived class overrides
    // it; such a class has to set FDefaultFilter itself.
    FDefaultFilter = GetDefaultFilterDefault();
}

QString TSynJScriptSyn::GetSampleSource() const {
    // The text holds at least one token for each of the eight attributes, Math being the
    // non-reserved key word.
    return QStringLiteral(
        "// a script\nfunction total(items) {\n  var sum = 0; /* start */\n"
        "  for (var i = 0; i < items.length; i++) sum += items[i].price;\n"
        "  return Math.round(sum * 100) / 100 + \" руб.\";\n}");
}

void TSynJScriptSyn::Next() {
    FTokenPos = FRun;
    const char16_t u = FChars[FRun].unicode();
    // Tested before the range, so an empty line inside a comment yields just this token and leaves
    // FRange as it was. The step moves FRun to FLineLen + 1, which makes GetEol true; Next must
    // not be called after that.
    if (u == 0) {
        FTokenID = jtkNull;
        ++FRun;
        return;
    }
    if (FRange == jrsComment) {
        BlockCommentProc();
        return;
    }
    if (FRange == jrsTemplate) {
        TemplateProc();
        return;
    }
    const QChar c = FChars[FRun];
    if (u <= 32) {
        FTokenID = jtkSpace;
        do {
            ++FRun;
        } while (FChars[FRun].unicode() != 0 && FChars[FRun].unicode() <= 32);
    } else if (u == u'/' && FChars[FRun + 1] == u'/') {
        FTokenID = jtkComment;
        // Stops on the terminator, not after it, so the next call still yields jtkNull.
        FRun = FLineLen;
    } else if (u == u'/' && FChars[FRun + 1] == u'*') {
        FRange = jrsComment;
        FRun += 2;
        BlockCommentProc();
    } else if (u == u'`') {
        FRange = jrsTemplate;
        ++FRun;
        TemplateProc();
    } else if (u == u'\'' || u == u'"') {
        FTokenID = jtkString;
        ++FRun;
        while (FChars[FRun].unicode() != 0 && FChars[FRun] != c) {
            // A backslash takes the next character with it, so the quote in "a\"b" does not end
            // the string and the token is 6 characters long. A backslash at the end of the line is
            // taken alone, or FRun would pass the terminator.
            if (FChars[FRun] == u'\\' && FChars[FRun + 1].unicode() != 0) ++FRun;
            ++FRun;
        }
        if (FChars[FRun] == c) ++FRun;
    } else if (IsDigit(c)) {
        FTokenID = jtkNumber;
        if (u == u'0' && (FChars[FRun + 1] == u'x' || FChars[FRun + 1] == u'X')) {
            FRun += 2;
            while (IsDigit(FChars[FRun]) || (FChars[FRun].toLower() >= u'a' && FChars[FRun].toLower() <= u'f')) ++FRun;
        } else {
            ScanDecimalNumber();
        }
    } else if (IsIdentStart(c)) {
        while (IsIdentChar(FChars[FRun])) ++FRun;
        const QStringView word = QStringView(FLine).mid(FTokenPos, FRun - FTokenPos);
        const QString text = word.toString();
        if (ReservedWords().contains(text))
            FTokenID = jtkKey;
        else if (GlobalNames().contains(text))
            FTokenID = jtkNonReservedKey;
        else
            FTokenID = jtkIdentifier;
    } else if (u < 128) {
        // One character a token: "+=" comes as two symbols.
        FTokenID = jtkSymbol;
        ++FRun;
    } else {
        FTokenID = jtkUnknown;
        ++FRun;
    }
}

void TSynJScriptSyn::BlockCommentProc() {
    FTokenID = jtkComment;
    if (ScanToCommentClose()) FRange = jrsUnknown;
}

// Entered after the opening backquote or at the start of a following line. Everything up to the
// next unescaped backquote is one string token a line, "${...}" included; without one, FRange
// stays jrsTemplate for the next line.
void TSynJScriptSyn::TemplateProc() {
    FTokenID = jtkString;
    while (FChars[FRun].unicode() != 0) {
        if (FChars[FRun] == u'\\' && FChars[FRun + 1].unicode() != 0) {
            FRun += 2;
            continue;
        }
        if (FChars[FRun] == u'`') {
            ++FRun;
            FRange = jrsUnknown;
            return;
        }
        ++FRun;
    }
}

TSynHighlighterAttributes* TSynJScriptSyn::GetTokenAttribute() {
    switch (FTokenID) {
        case jtkComment: return fCommentAttri;
        case jtkIdentifier: return fIdentifierAttri;
        case jtkKey: return fKeyAttri;
        case jtkNonReservedKey: return fNonReservedKeyAttri;
        case jtkNumber: return fNumberAttri;
        case jtkSpace: return fSpaceAttri;
        case jtkString: return fStringAttri;
        case jtkSymbol: return fSymbolAttri;
        case jtkUnknown: return fIdentifierAttri;
        case jtkNull: break;
    }
    // The terminator has no attribute, so a caller must be ready for null.
    return nullptr;
}

}  // namespace kiv
