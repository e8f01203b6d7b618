/*
 * Turns INI text into TSection objects in one master TSectionList and answers lookups over them by
 * type, name and file. LoadBytes drives the parser: a header creates a section, and the lines
 * after it go to that section's AddField, which also picks out its id, name and names. Query
 * results are further lists that point to the same sections without owning them. LoadFromDirectory
 * ends with a sort that puts equal types and names side by side; FindObjectID and GetSection build
 * on that order, while loading a single file, stream or buffer does not sort.
 */
#include "rtl/tools/settings/IniLoader.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <climits>
#include <deque>
#include <filesystem>

#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// One counter for the whole program; a directory load starts it again.
int32_t generatedIdCounter = 1;

// A section takes a number when constructed, even if an "id" field replaces it later, so numbers
// in use can have gaps.
int32_t NextGeneratedId() { return 1000000 + generatedIdCounter++; }

const char* const kNoSuchSection = "Секция типа [%s] с именем '%s' не найдена";
const char* const kTooMany = "Найдено более обной секции типа [%s] с именем '%s'";

// Puts a and b in place of the first two "%s". The format must contain both, since the positions
// found are used unchecked. The inserted texts are not searched, so a percent sign in a section
// name does no harm.
std::string Format2(const char* format, const std::string& a, const std::string& b) {
    std::string f(format);
    std::string r;
    size_t first = f.find("%s");
    size_t second = f.find("%s", first + 2);
    r = f.substr(0, first) + a + f.substr(first + 2, second - first - 2) + b + f.substr(second + 2);
    return r;
}

// Unicode case folding, so Cyrillic names match in any letter case too. A folded key must be
// compared with another folded text.
std::string Fold(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toCaseFolded().toStdString();
}

// Covers tab, CR and LF besides the space. The unsigned type matters: the bytes of non-ASCII UTF-8
// letters would be negative as signed char and count as blanks.
bool IsBlank(unsigned char c) { return c <= 32; }

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Splits at each comma and keeps empty items: "a, b,,c" gives "a", "b", "" and "c", and an empty
// value gives one empty item. Quotes and braces do not protect a comma.
TValueList SplitValues(const std::string& value) {
    TValueList items;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        items.push_back(Trim(
            std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// ASCII letters alone; a field name that starts with a Cyrillic letter is refused by AddField.
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// "{tags}" of a names item: the trimmed text between the braces; the item must end with "}".
std::string Tags(const std::string& rest, size_t brace) {
    if (rest.empty() || rest.back() != '}') throw Exception("Missing }");
    // The 2 stands for the two braces: for "Lamp {ab}" the brace is at 5 and the size is 9, so 9 -
    // 5 - 2 = 2 characters are taken from position 6.
    return Trim(std::string_view(rest).substr(brace + 1, rest.size() - brace - 2));
}

}  // namespace

// Reads a decimal number or, after "$", "x" or "0x", a hexadecimal one: "$1F", "x1F" and "0x1F"
// all give 31. Spaces may come first, but none may follow. On failure value holds what was read up
// to that point, so "12a" returns false with 12 and "abc" returns false with 0; callers that go on
// after false work with that number.
bool IniStrToInt(std::string_view text, int32_t& value) {
    value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    int64_t v = 0;
    // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" is accepted and becomes -1. Decimal stops
    // at 2147483647, or at 2147483648 after a minus sign.
    const int64_t limit = base == 16 ? int64_t{0xFFFFFFFF} : (negative ? int64_t{INT_MAX} + 1 : INT_MAX);
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int d = IsDigit(c)                           ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        // v never exceeds the limit, so this product fits 64 bits and the test comes before any
        // loss.
        if (d < 0 || v * base + d > limit) return false;
        v = v * base + d;
        // The way through uint32_t keeps the low 32 bits, which makes both "$FFFFFFFF" and
        // "-2147483648" come out right.
        value = static_cast<int32_t>(static_cast<uint32_t>(negative ? -v : v));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TSection

TSection::TSection(TSectionList* owner, int32_t loadOrder, std::string type, std::string iniFileName, int32_t iniFileId)
    : loadOrder_(loadOrder),
      owner_(owner),
      type_(std::move(type)),
      typeKey_(Fold(type_)),
      id_(NextGeneratedId()),
      iniFileId_(iniFileId),
      iniFileName_(std::move(iniFileName)) {}

HRESULT TSection::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == ISection::IID) {
        *out = static_cast<ISection*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// A section has no count of its own: a reference to it keeps its whole list alive, and the section
// is deleted with that list.
uint32_t TSection::AddRef() noexcept { return owner_->AddRef(); }
uint32_t TSection::Release() noexcept { return owner_->Release(); }

// Name and key must change together, because lookups and sorting compare the key alone.
void TSection::SetName(std::string name) {
    name_ = std::move(name);
    nameKey_ = Fold(name_);
}

const TSectionField& TSection::Field(int32_t index) const {
    // The ParamAs functions read through here, so a -1 from IndexOf ends in this exception.
    if (index < 0 || static_cast<size_t>(index) >= fields_.size())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return fields_[static_cast<size_t>(index)];
}

TObjectDescriptorDynArray TSection::GetNames() {
    // The "names" field takes precedence; without it the section itself counts as one object under
    // its id and name. An id of 0 means no object, and since the constructor generates an id, 0
    // has to come from the file, for example from "id=0" or an id text without a number.
    if (!names_.empty()) return names_;
    if (id_ != 0) return {TObjectDescriptor{id_, name_, {}}};
    return {};
}

int32_t TSection::IndexOf(const std::string& name) {
    // Field names are compared exactly, unlike section names: "Path" does not find "path". Of
    // repeated fields the first one counts.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name == name) return static_cast<int32_t>(i);
    return -1;
}

std::string TSection::ParamByName(const std::string& name) {
    int32_t i = IndexOf(name);
    if (i < 0)
        throw ENoSuchParameter("Отсутствует параметр " + name + " в секции [" + type_ + "] файла " + iniFileName_);
    return fields_[static_cast<size_t>(i)].Value;
}

// Resolves a file name against the folder of the INI file: the value "img\b.png" in "conf/a.ini"
// gives "conf/img/b.png". A value that starts with a slash of either kind is returned as an
// absolute path with forward slashes.
std::string TSection::ParamAsPath(int32_t index) {
    std::string value = Field(index).Value;
    // A drive path is kept as written: it names nothing here, and must not be made relative.
    if (value.size() >= 3 && value[1] == ':' && value[2] == '\\' && IsLetter(static_cast<unsigned char>(value[0])))
        return value;
    std::replace(value.begin(), value.end(), '\\', '/');
    if (!value.empty() && value[0] == '/') return value;
    std::string folder = iniFileName_;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    return folder + "/" + value;
}

TValueList TSection::ParamAsValList(int32_t index) { return SplitValues(Field(index).Value); }

ComPtr<ISection> TSection::ParamAsSection(int32_t index, const std::string& sectionType) {
    const std::string& value = Field(index).Value;
    TSectionList* all = owner_->Owner();
    // Searches sections of the same file alone, by passing this section's file id; a missing one
    // throws.
    return ComPtr<ISection>(all->Section(all->FindSection(sectionType, value, iniFileId_)));
}

ComPtr<ISectionList> TSection::ParamAsSectionList(int32_t index, const std::string& sectionType) {
    TSectionList* all = owner_->Owner();
    // Constructed with an owner, so this list does not delete the sections it is given.
    auto list = ComPtr<TSectionList>(new TSectionList(all));
    for (const std::string& item : ParamAsValList(index)) {
        // Names that are not found are left out, so the result can be shorter than the value list
        // and positions need not correspond.
        try {
            list->Add(all->Section(all->FindSection(sectionType, item, iniFileId_)));
        } catch (const ENoSuchSection&) {
        } catch (const ETooManySpecifiedSections&) {
        }
    }
    return list;
}

int32_t TSection::ParamAsObjectID(int32_t index, const std::string& sectionType) {
    return owner_->Owner()->FindObjectID(sectionType, Field(index).Value, iniFileId_);
}

// An empty item, or a name that is ambiguous across files, is left out. A name without a match
// stays in the list as 0, because FindObjectID returns 0 for it and does not throw.
TObjectIDList TSection::ParamAsObjectIDList(int32_t index, const std::string& sectionType) {
    TObjectIDList ids;
    for (const std::string& item : ParamAsValList(index)) {
        try {
            ids.push_back(owner_->Owner()->FindObjectID(sectionType, item, iniFileId_));
        } catch (const ENoSuchSection&) {
        } catch (const ETooManySpecifiedSections&) {
        }
    }
    return ids;
}

// Parses one line of the form name, optional "=", optional value, optional "#" remark, stores it
// as a field and applies the names "id", "name" and "names" to the section. Those three are
// recognised in any letter case. The line has to begin with the identifier itself: a leading blank
// or an empty line throws.
void TSection::AddField(const std::string& line) {
    const size_t n = line.size();
    // Gives 0 past the end, so the code may look one character ahead without a check of its own.
    auto at = [&](size_t i) { return i < n ? static_cast<unsigned char>(line[i]) : 0; };
    unsigned char first = at(0);
    if (first == '#' || first == '-' || first == '/') return;
    if (!IsLetter(first) && first != '_') throw EParserError("Ожидается идентификатор");
    size_t i = 1;
    while (i < n && (IsLetter(at(i)) || IsDigit(at(i)) || at(i) == '_')) ++i;
    TSectionField field{line, line.substr(0, i), {}};

    while (i < n && IsBlank(at(i))) ++i;
    bool hasValue = false;
    if (i < n && at(i) != '#') {
        // The equals sign may be missing: "size 5" and "size = 5" give the same name and value.
        if (at(i) == '=') {
            ++i;
            while (i < n && IsBlank(at(i))) ++i;
        }
        hasValue = i < n && at(i) != '#';
    }
    if (hasValue) {
        unsigned char c = at(i);
        if (c == '"' || c == '\'') {
            std::string value;
            // A doubled quote stands for one quote character: "a""b" gives a"b. A "#" inside the
            // quotes belongs to the value, and whatever follows the closing quote is ignored.
            for (++i;; ++i) {
                if (i >= n || at(i) == '\r' || at(i) == '\n') throw EParseError("Invalid string constant");
                if (at(i) == '"' || at(i) == '\'') {
                    if (at(i + 1) == '"' || at(i + 1) == '\'') {
                        value += line[++i];
                        continue;
                    }
                    break;
                }
                value += line[i];
            }
            field.Value = std::move(value);
        } else {
            // A remark ends an unquoted value: "5 # note" gives "5".
            size_t hash = line.find('#', i);
            field.Value =
                Trim(std::string_view(line).substr(i, hash == std::string::npos ? std::string::npos : hash - i));
        }
    }
    fields_.push_back(field);
    // A name without a value is still stored as a field but leaves the section alone, so a bare
    // "id" keeps the generated number.
    if (!hasValue) return;

    const std::string key = Fold(field.Name);
    const std::string& value = field.Value;
    if (key == "id") {
        // A bad number is logged and loading goes on with the digits read so far: "12a" makes the
        // id 12.
        if (!IniStrToInt(value, id_))
            PutFmt(TLogLevel::INFO, "TSection.AddField : section_id %s in file %s", value.c_str(),
                   iniFileName_.c_str());
    } else if (key == "name") {
        SetName(value);
    } else if (key == "names") {
        // Item forms by example: "5 Lamp {x}" gives ID 5, name "Lamp" and tags "x"; "5{x}" gives
        // ID 5 and tags without a name; "7" gives ID 7 and the name "7"; "Lamp" gets a generated
        // ID. The first blank decides, so text in front of it is always read as the ID.
        for (const std::string& item : SplitValues(value)) {
            TObjectDescriptor d;
            size_t blank = item.find(' ');
            size_t brace = item.find('{');
            if (blank != std::string::npos) {
                std::string idText = item.substr(0, blank);
                if (!IniStrToInt(idText, d.ID))
                    PutFmt(TLogLevel::INFO, "TSection.AddField : converting node_type's ID '%s' in file %s",
                           idText.c_str(), iniFileName_.c_str());
                std::string rest = Trim(std::string_view(item).substr(blank + 1));
                size_t open = rest.find('{');
                if (open != std::string::npos) {
                    d.Tags = Tags(rest, open);
                    d.Name = Trim(std::string_view(rest).substr(0, open));
                } else {
                    d.Name = rest;
                }
            } else if (brace != std::string::npos) {
                // A bad number throws in this form, whereas the form with a blank logs it and goes
                // on.
                if (!IniStrToInt(item.substr(0, brace), d.ID))
                    throw Exception("TSection.AddField : converting ID in file " + iniFileName_);
                d.Tags = Tags(item, brace);
            } else {
                if (!IniStrToInt(item, d.ID)) d.ID = NextGeneratedId();
                d.Name = item;
            }
            names_.push_back(std::move(d));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TSectionList

TSectionList::TSectionList(TSectionList* owner) : owner_(owner) {}

// A list without an owner deletes its sections; a list made for a query has one and leaves them
// alone. A section must therefore be in no more than one list without an owner.
TSectionList::~TSectionList() {
    if (!owner_)
        for (TSection* s : items_) delete s;
}

ComPtr<ISection> TSectionList::ByIndex(int32_t index) { return ComPtr<ISection>(Section(index)); }

TSection* TSectionList::Section(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

// Orders by type, then name, then load order. Unnamed sections come first within their type, and
// equal names stand together, earliest loaded first. Load orders in the master list differ, so the
// result is fixed even though std::sort is not stable. Indexes found before the call no longer
// hold.
void TSectionList::Sort() {
    std::sort(items_.begin(), items_.end(), [](const TSection* a, const TSection* b) {
        if (int c = a->TypeKey().compare(b->TypeKey())) return c < 0;
        if (int c = a->NameKey().compare(b->NameKey())) return c < 0;
        return a->LoadOrder() < b->LoadOrder();
    });
}

int32_t TSectionList::FindFirstSection(const std::string& type, const std::string& name) const {
    const std::string t = Fold(type), n = Fold(name);
    // Scans the whole list, so it works before sorting too; after Sort the match is the earliest
    // loaded one.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->TypeKey() == t && items_[i]->NameKey() == n) return static_cast<int32_t>(i);
    return -1;
}

int32_t TSectionList::FindFirstSectionType(const std::string& type) const {
    const std::string t = Fold(type);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->TypeKey() == t) return static_cast<int32_t>(i);
    return -1;
}

// All three must match, and a miss throws, where the two FindFirst functions return -1.
int32_t TSectionList::FindSection(const std::string& type, const std::string& name, int32_t iniFileId) const {
    const std::string t = Fold(type), n = Fold(name);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->TypeKey() == t && items_[i]->NameKey() == n && items_[i]->IniFileID() == iniFileId)
            return static_cast<int32_t>(i);
    throw ENoSuchSection(Format2(kNoSuchSection, type, name));
}

// Finds an object's id by name, preferring the caller's own file. For a caller in file 3, a match
// in file 3 is returned at once, even when file 1 matches too; without it, a single match
// elsewhere is taken, while matches in both file 1 and file 2 throw. A type that does not occur
// throws, but a name without a match returns 0.
int32_t TSectionList::FindObjectID(const std::string& type, const std::string& name, int32_t iniFileId) const {
    if (name.empty()) throw ENoSuchSection(Format2(kNoSuchSection, type, name));
    int32_t first = FindFirstSectionType(type);
    if (first < 0) throw ENoSuchSectionType("Секция типа [" + type + "] не найдена");
    const std::string t = Fold(type), n = Fold(name);
    int32_t candidate = 0;
    bool ambiguous = false;
    // Stops at the first section of another type, so sections of one type must stand together,
    // which Sort provides.
    for (size_t i = static_cast<size_t>(first); i < items_.size() && items_[i]->TypeKey() == t; ++i) {
        TSection* s = items_[i];
        bool match = false;
        int32_t id = 0;
        if (s->NameKey() == n) {
            match = true;
            id = s->ID();
        } else if (s->NameKey().empty()) {
            for (const TObjectDescriptor& d : s->Names())
                if (Fold(d.Name) == n) {
                    match = true;
                    id = d.ID;
                    break;
                }
        }
        if (!match) continue;
        if (s->IniFileID() == iniFileId) return id;
        // 0 stands for "nothing found yet", and the search goes on after a second match because
        // the caller's own file may still follow.
        if (candidate != 0) ambiguous = true;
        candidate = id;
    }
    if (ambiguous) throw ETooManySpecifiedSections(Format2(kTooMany, type, name));
    return candidate;
}

TSection* TSectionList::GetSection(const std::string& type, const std::string& name) const {
    int32_t i = FindFirstSection(type, name);
    if (i < 0) throw ENoSuchSection(Format2(kNoSuchSection, type, name));
    size_t next = static_cast<size_t>(i) + 1;
    // Looks at the next neighbour alone, so duplicates are noticed when Sort has put them side by
    // side.
    if (next < items_.size() && items_[next]->TypeKey() == items_[static_cast<size_t>(i)]->TypeKey() &&
        items_[next]->NameKey() == items_[static_cast<size_t>(i)]->NameKey())
        throw ETooManySpecifiedSections(Format2(kTooMany, type, name));
    return items_[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------------------------
// TIniLoader

TIniLoader::TIniLoader() : sections_(new TSectionList()) {}

ComPtr<ISectionList> TIniLoader::GetTypedSections(const std::string& sectionType) {
    auto list = ComPtr<TSectionList>(new TSectionList(sections_.Get()));
    const std::string t = Fold(sectionType);
    // Keeps the order of the master list; a type that does not occur gives an empty list and no
    // exception.
    for (int32_t i = 0; i < sections_->Count(); ++i)
        if (sections_->Section(i)->TypeKey() == t) list->Add(sections_->Section(i));
    return list;
}

// Hands out the master list itself, not a copy, so sections loaded later show up in it.
ComPtr<ISectionList> TIniLoader::GetAllSections() { return sections_; }

ComPtr<ISection> TIniLoader::GetSection(const std::string& sectionType, const std::string& sectionName) {
    return ComPtr<ISection>(sections_->GetSection(sectionType, sectionName));
}

void TIniLoader::LoadBytes(std::string_view bytes, const std::string& fileName, int32_t fileId) {
    TIniParser parser(bytes, fileName);
    TSection* current = nullptr;
    TSection* module = nullptr;
    for (; parser.Item() != TIniParser::ikEnd; parser.ParseString()) {
        if (parser.Item() == TIniParser::ikSection) {
            // The count before adding serves as the load order, so the first section gets 0. The
            // section is handed to the list at once: if a later line throws, the list still owns
            // it and it stays there.
            auto* s = new TSection(sections_.Get(), sections_->Count(), parser.TokenString(), fileName, fileId);
            sections_->Add(s);
            current = s;
            if (s->TypeKey() == "module")
                module = s;
            else if (module)
                s->SetModuleName(module->Name());
        } else if (current) {
            current->AddField(parser.TokenString());
        } else if (parser.TokenString()[0] != '#') {
            // Before the first header just remark lines starting with "#" are accepted.
            parser.ErrorFmt("Ошибка в файле %s:\r\nОжидается заголовок секции", fileName);
        }
    }
}

// Returns 0 whenever it returns; failures arrive as exceptions. The stream must already be open
// for reading.
int TIniLoader::LoadIniStream(QIODevice* stream, const std::string& fileName, int32_t fileId) {
    QByteArray bytes = stream->readAll();
    LoadBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), fileName, fileId);
    return 0;
}

int TIniLoader::LoadIniFile(const std::string& fileName, int32_t fileId) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) throw EParseError("Ошибка открытия файла " + fileName);
    return LoadIniStream(&file, fileName, fileId);
}

int TIniLoader::LoadIniBuffer(const std::string& text) {
    // Buffers share the file id 0, so lookups within one file treat their sections as belonging
    // together. Files from a directory are numbered from 1 and do not mix with them.
    LoadBytes(text, std::string(), 0);
    return 0;
}

// Walks the tree level by level: with a.ini, sub/b.ini and z.ini, a.ini gets file id 1, z.ini 2
// and sub/b.ini 3. Sections loaded earlier stay in the list.
int TIniLoader::LoadFromDirectory(const std::string& pathName) {
    namespace fs = std::filesystem;
    // The restart makes generated ids repeatable: the same files in the same order get the same
    // numbers, from 1000000 on.
    generatedIdCounter = 0;
    std::deque<std::string> folders{pathName};
    int32_t fileId = 0;
    while (!folders.empty()) {
        // Names are appended to this path below without a separator, so it has to end with one.
        std::string folder = GetCorrectPath(folders.front());
        folders.pop_front();

        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        // Errors go to ec and do not throw, so a folder that cannot be opened counts as empty. An
        // INI file that cannot be opened, by contrast, throws in LoadIniFile and ends the walk
        // before the sort.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
        // In name order, as the system the files come from lists them.
        std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return Fold(a.path().filename().string()) < Fold(b.path().filename().string());
        });
        for (const fs::directory_entry& e : entries) {
            std::string name = e.path().filename().string();
            // A link to a folder is not followed: a loop of links would never end the walk.
            if (e.is_symlink(ec) && e.is_directory(ec)) continue;
            if (e.is_directory(ec)) {
                // Queued at the back, so the files of the current folder are loaded before those
                // of its subfolders.
                folders.push_back(folder + name);
            } else {
                std::string ext = e.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
                if (ext == ".ini") LoadIniFile(folder + name, ++fileId);
            }
        }
    }
    // Has to come after the last file, as FindObjectID and GetSection need the whole list in
    // order.
    sections_->Sort();
    return 0;
}

}  // namespace kiv
