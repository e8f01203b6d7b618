// The analysis of script text behind code completion: comments removed, the identifiers of a
// script, the token before the caret, the names a script assigns, and the walk of an object path
// through the descriptions of script objects. Plain text and regular expressions: the script
// language is not parsed. Texts are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// The lines of a text (CR, LF or CR LF), with "//" and "/* */" comments removed; a block comment
// carries from line to line. String literals are not recognised. KeepLineComments keeps the "//"
// comments (the synonym scan reads type comments in them).
std::vector<std::string> Text2Code(std::string_view Text, bool KeepLineComments = false);
// The identifiers of code lines in text order, repetitions kept: at most one per piece between
// blanks and the characters + | = ;.
std::vector<std::string> TokenizeScript(const std::vector<std::string>& Lines);
// The expression before the end of Text: in path mode a dotted path whose segments may carry an
// argument list; in call mode the dotted name of the innermost call still open. Empty when none.
std::string GetToken(std::string_view Text, bool CallMode);
// Splits at the last dot: Path keeps what stands before it, Last what follows.
void SplitToken(std::string& Path, std::string& Last);
// What Name stands for by the assignments, constructions and type comments of the lines above
// (read from the last up, following chains); Name when nothing says.
std::string MatchSynonyms(const std::string& Name, const std::vector<std::string>& Lines);
// Path with its leading segments replaced by what they stand for.
std::string MatchPrefix(const std::string& Path, const std::vector<std::string>& Lines);
// Path with the text inside every outermost pair of parentheses removed, the parentheses kept.
std::string StripFunctionArguments(std::string_view Path);

// The provider the dotted Path leads to from Root (an empty segment stands for Root); nil when a
// segment names no member announced with a provider.
ComPtr<IReflectionProvider> WalkObjectsPath(const std::string& Path, IReflectionProvider* Root);
// The members of the object Path leads to, told to Consumer; nothing when the walk ends nowhere.
void FillFieldsObjectsPath(const std::string& Path, IReflectionProvider* Root, IReflectionConsumer* Consumer);

// False when a line holds a character below 32 other than TAB, LF and CR; Entries then names each
// one as "[pos: <line>]: column <column>, character <code>" + CR LF, never the line's text (a
// script may hold passwords). Columns count UTF-8 bytes from 1.
bool ScriptLinesValid(const std::vector<std::string>& Lines, std::string& Entries);

using TReflectionFill = std::function<void(IReflectionConsumer* Consumer)>;
// The argument text and the type name announced for member Name by what Fill lists.
std::string GetCallParams(const std::string& Name, const TReflectionFill& Fill);
std::string GetReturnType(const std::string& Name, const TReflectionFill& Fill);

// Listens to a listing for one member, by exact name, and keeps what was announced for it last.
class TReflectionWalker : public TImplements<TInterfacedObject, IReflectionConsumer> {
public:
    // The name is cut before its first "(": "tag(" and "tag(x)" look for "tag".
    explicit TReflectionWalker(const std::string& Name);

    void AddProperty(const std::string& Name, const std::string& TypeName) override;
    void AddProperty(const std::string& Name, IReflectionProvider* Provider) override;
    void AddProperty(const std::string& Name, QObject* Obj) override;
    void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& ResultType) override;
    void AddMethod(const std::string& Name, const std::string& Arguments, IReflectionProvider* Provider) override;
    void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override;
    TScriptType GetScriptType() override { return stJavaScript; }

    IReflectionProvider* Reflection() const { return fReflection.Get(); }
    const std::string& Arguments() const { return fArguments; }
    const std::string& ReturnType() const { return fReturnType; }

private:
    void Announce(IReflectionProvider* Provider, std::string Arguments, std::string ReturnType);

    std::string fName;
    ComPtr<IReflectionProvider> fReflection;
    std::string fArguments;
    std::string fReturnType;
};

}  // namespace kiv
