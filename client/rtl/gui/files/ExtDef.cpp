/*
 * Recognises file types by content or by extension, and carries blobs from memory to files that
 * the desktop opens. A blob passes through fixed steps: a name is chosen, reduced to a bare file
 * name, and the bytes are written under the cache path with access for the user alone. What goes
 * to the desktop from here is first checked for types that would run as a program. The store and
 * open functions answer failures with false, while building a blob path asserts and the file
 * loader throws. The loader also remembers a file's time and size, so that a change during loading
 * can be noticed.
 */
#include "rtl/gui/files/ExtDef.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QIcon>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/posix/PosixCalls.h"
#include "platform/shell/DesktopShell.h"
#include "rtl/gui/files/PathDialogs.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// The row number is the TFileType value: GetFormatDescription indexes by it and GuessFormat casts
// it back, so a new row goes in at the place of its enum value.
constexpr TFileFormat kFormats[] = {
    {"Unknown", ""},
    {"MS Office Excel", ".xls"},
    {"MS Office Excel", ".xlsx"},
    {"MS Office Word", ".doc"},
    {"MS Office Word", ".docx"},
    {"OpenOffice Writer", ".odt"},
    {"OpenOffice Calc", ".ods"},
    {"Adobe Acrobat Reader", ".pdf"},
    {"ZIP Архив", ".zip"},
    {"Video MP4", ".mp4"},
    {"Audio MP3", ".mp3"},
    {"Video AVI", ".avi"},
    {"Video WMV", ".wmv"},
    {"Video M4V", ".m4v"},
    {"Video MKV", ".mkv"},
    {"Video FLV", ".flv"},
    {"Video F4V", ".f4v"},
    {"Video MPEG", ".mpeg"},
    {"Video MOV", ".mov"},
    {"Video QT", ".qt"},
    {"Video WEBM", ".webm"},
    {"MS Office Outlook", ".msg"},
};
// Checks the number of rows but not their order; two swapped rows would still compile.
static_assert(std::size(kFormats) == static_cast<size_t>(TFileType::ftMSG) + 1);

using namespace std::string_view_literals;
// The sv suffix keeps the full length of these literals; as plain C strings, those with zero bytes
// inside would end at the first one.
constexpr std::string_view identForOffice = "\xD0\xCF\x11\xE0"sv;
// UTF-16LE text, the form in which the old Office container stores the names of its streams.
constexpr std::string_view identForExcel = "W\0o\0r\0k\0b\0o\0o\0k\0"sv;
constexpr std::string_view identForWord = "W\0o\0r\0d\0"sv;
constexpr std::string_view identForZIP = "PK\x03\x04"sv;
constexpr std::string_view identForExcelX = "workbook"sv;
constexpr std::string_view identForWordX = "\0word"sv;
constexpr std::string_view identForOOWriter = "opendocument.text"sv;
constexpr std::string_view identForOOCalc = "opendocument.spreadsheet"sv;
constexpr std::string_view identForAcrReader = "%PDF"sv;
constexpr std::string_view identForMp4 = "ftypmp4"sv;
constexpr std::string_view identForMp3 = "ID3"sv;

TFileOpener opener;

bool Blank(const std::string& s) {
    // The unsigned type matters: as signed char, the bytes of Cyrillic UTF-8 text would be
    // negative and count as blank. An empty string is blank too.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}

std::string Lower(std::string s) {
    // Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters stay intact.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string FolderAssertText(const std::string& folder) { return "Папка '" + folder + "'" + " не может быть создана"; }

void ForceFolder(const std::string& folder) { KIV_ASSERT_MSG(MakeCacheFolder(folder), FolderAssertText(folder)); }

bool FileExists(const std::string& path) {
    // lstat looks at the entry itself, so a link to a file does not count as a file.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True, logged as a warning, when the name or the data is of a type the desktop would run.
bool WouldRun(const char* caller, const std::string& name, const void* data, size_t size) {
    const std::string byContent = platform::MimeTypeOfData(data, size), byName = platform::MimeTypeOfName(name);
    // Either type is enough to refuse: a document name does not excuse runnable content, nor the
    // other way round.
    if (!platform::IsRunnableMimeType(byContent) && !platform::IsRunnableMimeType(byName)) return false;
    Put(TLogLevel::WARN, std::string(caller) + ": \"" + name + "\" (" + byContent + ", " + byName +
                             ") would run as a program and is not opened");
    return true;
}

bool HandToDesktop(const std::string& path) {
    // An opener set by SetFileOpener replaces the desktop call altogether, and its answer is taken
    // as the result.
    return opener ? opener(path) : platform::OpenWithDefaultApplication(path);
}

// The name a blob's file gets, or false when the data is of no known format and no name may be
// used.
bool ChooseName(const void* data, size_t size, const std::string& fileName, bool useName, std::string& name) {
    // A usable name is taken here without looking at the data.
    if (useName && !Blank(fileName)) {
        name = fileName;
        return true;
    }
    const TFileType type = GetFileFormat(data, size);
    if (type == TFileType::ftUnknown) return false;
    // Recognised data keeps a given name and needs an invented one just when that is blank: a PDF
    // becomes "temp_file.pdf".
    name = Blank(fileName) ? std::string("temp_file") + GetFormatDescription(type).FormatExt : fileName;
    return true;
}

// Code points of a UTF-8 text.
size_t Characters(std::string_view s) {
    // Bytes of the form 10xxxxxx continue a character and are skipped: "Я1" has three bytes and
    // counts as 2.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first bytes of s that hold n code points.
size_t BytesOfCharacters(std::string_view s, size_t n) {
    size_t at = 0;
    for (size_t seen = 0; at < s.size(); ++at) {
        // Stops at the first byte of character n + 1, so a character is not split: for "Яб" and n
        // = 1 the result is 2. If s holds n characters or fewer, the result is its whole size.
        if ((s[at] & 0xC0) != 0x80 && seen++ == n) break;
    }
    return at;
}

}  // namespace

// The leading signature picks the family, then a search through the whole data picks the member.
// Outlook messages and the video types other than MP4 are not told apart here; they are known by
// extension in GuessFormat.
TFileType GetFileFormat(const void* data, size_t size) {
    if (!data || size < 16) return TFileType::ftUnknown;
    const std::string_view d(static_cast<const char*>(data), size);
    auto begins = [&](std::string_view id) { return d.substr(0, id.size()) == id; };
    auto contains = [&](std::string_view id) { return d.find(id) != std::string_view::npos; };
    // Gives the same answer as contains but searches from the end, where a ZIP archive keeps its
    // directory of entry names, so a large document is settled sooner.
    auto endsSearch = [&](std::string_view id) { return d.rfind(id) != std::string_view::npos; };
    if (begins(identForOffice)) {
        // Excel is asked first, so a container holding both stream names counts as Excel.
        if (contains(identForExcel)) return TFileType::ftExcel;
        if (contains(identForWord)) return TFileType::ftWord;
        return TFileType::ftUnknown;
    }
    if (begins(identForZIP)) {
        if (endsSearch(identForExcelX)) return TFileType::ftExcelX;
        if (endsSearch(identForWordX)) return TFileType::ftWordX;
        if (contains(identForOOWriter)) return TFileType::ftOOWriter;
        if (contains(identForOOCalc)) return TFileType::ftOOCalc;
        return TFileType::ftZIP;
    }
    if (begins(identForAcrReader)) return TFileType::ftAcrReader;
    // Searched for rather than expected at the start, because an MP4 file opens with the size of
    // its first box, before this mark.
    if (contains(identForMp4)) return TFileType::ftMP4;
    if (begins(identForMp3)) return TFileType::ftMP3;
    return TFileType::ftUnknown;
}

// A negative field number stands for a field the row set does not have. The extension field is
// asked first, the name field when the former is absent, null or empty.
TFileType GuessFormat(TFormatRowSource* rowset, int32_t nameField, int32_t extField) {
    if (!rowset || !rowset->HasCurrentRow()) return TFileType::ftUnknown;
    std::string text;
    bool isNull = true;
    if (extField >= 0) rowset->GetWideString(extField, text, isNull);
    if (extField < 0 || isNull || text.empty()) {
        std::string name;
        isNull = true;
        if (nameField >= 0) rowset->GetWideString(nameField, name, isNull);
        // The last of dot and slashes must be a dot: "dir.v2/readme" ends its search at the slash
        // and has no extension.
        const size_t dot = name.find_last_of("./\\");
        text = isNull || dot == std::string::npos || name[dot] != '.' ? std::string() : name.substr(dot);
    }
    text = Lower(text);
    // Adding 1 skips the dot, so a field may hold "pdf" or ".pdf". Row 0 is left out because its
    // extension is empty and has no dot to skip.
    for (size_t i = 1; i < std::size(kFormats); ++i)
        if (text.find(kFormats[i].FormatExt + 1) != std::string::npos) return static_cast<TFileType>(i);
    return TFileType::ftUnknown;
}

const TFileFormat& GetFormatDescription(TFileType type) {
    const auto i = static_cast<size_t>(type);
    KIV_ASSERT(i < std::size(kFormats));
    return kFormats[i];
}

QIcon GetFormatIcon(TFileType type, int& width, int& height) {
    const std::string ext = GetFormatDescription(type).FormatExt;
    // The unknown type has no extension; the icon is null then, and width and height stay as they
    // were.
    if (ext.empty()) return {};
    return platform::IconOfExtension(ext, width, height);
}

std::string SafeBaseName(const std::string& name) {
    // Both separators count, so a Windows path is cut down to its last part as well.
    const size_t cut = name.find_last_of("/\\");
    std::string s = cut == std::string::npos ? name : name.substr(cut + 1);
    // Goes before the dot steps, because removing a control character between two dots would
    // otherwise bring them together afterwards.
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }), s.end());
    // A run of dots shrinks by two at a time: "report...pdf" becomes "report.pdf".
    for (size_t at; (at = s.find("..")) != std::string::npos;) s.erase(at, 2);
    // A leading dot would make the file hidden: ".profile" becomes "profile". A name of dots alone
    // ends up empty and gets the substitute below.
    s.erase(0, s.find_first_not_of('.') == std::string::npos ? s.size() : s.find_first_not_of('.'));
    return Blank(s) ? "temp_file" : s;
}

// An empty function brings back the desktop's default application.
void SetFileOpener(TFileOpener fileOpener) { opener = std::move(fileOpener); }

bool MakeCacheFolder(const std::string& folder) {
    // Makes one level; the parent must exist.
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    struct stat st {};
    // errno is tested before lstat can overwrite it. An existing folder is fine, but a link to a
    // folder is not.
    return errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteCacheFile(const std::string& path, const void* data, size_t size) {
    const platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd) return false;
    // The mode given on opening applies just to a newly created file; this narrows an existing one
    // too, before any data is written.
    if (::fchmod(fd.Get(), 0600) != 0) return false;
    return size == 0 || platform::WriteAll(fd.Get(), data, size);
}

bool OpenFileWithDesktop(const std::string& path, std::string& error) {
    char head[4096];
    // Stays -1 when the file does not open, so a failed open and a failed read share one branch;
    // an empty file gives 0 and goes on to the type check.
    ssize_t got = -1;
    if (const platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDONLY))
        got = ::read(fd.Get(), head, sizeof head);
    if (got < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (WouldRun("OpenFileWithDesktop", path, head, static_cast<size_t>(got))) {
        error = "Файлы этого типа запускаются как программы и не открываются";
        return false;
    }
    if (HandToDesktop(path)) return true;
    error = "Нет приложения, которое открывает файлы этого типа";
    return false;
}

bool OpenLinkAddress(const std::string& address) {
    if (address.empty()) return false;
    const QString shown = QString::fromStdString(address);
    // Addresses the desktop knows open without a question; anything else is treated as a path and
    // needs a yes. An empty address or a refusal ends without a message.
    if (platform::IsDesktopAddress(address)) {
        if (platform::OpenAddress(address)) return true;
        AppUi::Alert("Не удалось открыть адрес \"" + shown + "\": нет приложения, которое его открывает");
        return false;
    }
    // A path or a program named by a document: the user sees what would be opened first.
    if (!AppUi::ConfirmYes("Открыть \"" + shown + "\"?")) return false;
    // The user's yes does not lift the check for runnable types, which still applies inside this
    // call.
    std::string error;
    if (OpenFileWithDesktop(address, error)) return true;
    AppUi::Alert("Не удалось открыть \"" + shown + "\": " + QString::fromStdString(error));
    return false;
}

bool StoreFileFromStream(const void* data, size_t size, std::string& fileName, bool useName) {
    try {
        std::string name;
        if (!ChooseName(data, size, fileName, useName, name)) return false;
        // Joined without a separator, as in OpenFileFromStream and GetExtFilePathByBlob, so the
        // cache path must end with one.
        const std::string folder = GetTempKivCachePath() + "s";
        if (!MakeCacheFolder(folder)) return false;
        const std::string path = folder + "/" + SafeBaseName(name);
        if (!WriteCacheFile(path, data, size)) return false;
        // On success the caller's suggested name is replaced by the full path. Blobs of the same
        // name share that path, and the later one overwrites the earlier.
        fileName = path;
        return FileExists(path);
    } catch (...) {
        PutException();
        return false;
    }
}

bool OpenFileFromStream(const void* data, size_t size, const std::string& fileName, bool useName) {
    try {
        std::string name;
        if (!ChooseName(data, size, fileName, useName, name)) return false;
        // Comes before the write, so a refused blob leaves no file behind.
        if (WouldRun("OpenFileFromStream", name, data, size)) return false;
        const std::string path = GetTempKivCachePath() + SafeBaseName(name);
        if (!WriteCacheFile(path, data, size)) return false;
        const bool opened = HandToDesktop(path);
        // No application takes it: the user sees it in its folder and chooses one there.
        if (!opened) OpenFolderAndSelectFile(path);
        // True means that the file was written, not that an application took it.
        return true;
    } catch (...) {
        PutException();
        return false;
    }
}

bool StoreRecordBlobFieldToFile(const void* data, size_t size, const std::string& fileName) {
    try {
        // Deleting first makes the write create a new file: a link under this name is removed
        // instead of its target being overwritten, and a program still holding the old file keeps
        // the old bytes.
        ForceDeleteFile(fileName);
        return WriteCacheFile(fileName, data, size) && FileExists(fileName);
    } catch (...) {
        PutException();
        return false;
    }
}

// The result is ignored, so a file that is not there is no error.
void ForceDeleteFile(const std::string& fileName) { ::unlink(fileName.c_str()); }

// Makes the folders but not the file. Ids 12, 3 and 0 with "a.pdf" give FILE_BLOBS/12/3/0/a.pdf,
// or FILE_BLOBS/12/3/0/ro/a.pdf for read-only use.
std::string GetExtFilePathByBlob(const std::string& fileName, double id1, double id2, double id3, bool readOnly) {
    std::string path = GetTempKivCachePath() + "FILE_BLOBS";
    ForceFolder(path);
    for (const double id : {id1, id2, id3}) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", id);
        // A fraction would be rounded in the text, so 2.2 and 2 would share a folder; such ids are
        // stopped here, as are negative and non-finite ones.
        const bool whole = std::isfinite(id) && id >= 0 && id == std::floor(id) && id < 1e18;
        KIV_ASSERT_MSG(whole, FolderAssertText(path + "/" + text));
        path += "/";
        path += text;
        ForceFolder(path);
    }
    if (readOnly) {
        path += "/ro";
        ForceFolder(path);
    }
    path += "/";
    std::string name = SafeBaseName(fileName);
    const size_t total = Characters(path) + Characters(name);
    // The whole path is held to 259 characters by shortening the stem and keeping the extension.
    // With 60 characters of path and a 230-character name ending in ".pdf", total is 290 and over
    // is 31, so the stem goes from 226 to 195: 60 + 195 + 4 = 259.
    if (total >= 260) {
        const size_t dot = name.rfind('.');
        const size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
        const std::string stem = name.substr(0, stemEnd), ext = name.substr(stemEnd);
        const size_t over = total - 259, stemChars = Characters(stem);
        // The comparison keeps the unsigned subtraction from wrapping when the excess is larger
        // than the stem.
        name = stem.substr(0, BytesOfCharacters(stem, over < stemChars ? stemChars - over : 0)) + ext;
    }
    return path + name;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Whether another open file description holds the file open for writing: a read lease is granted
// only when none does. A lease refused for another reason (not the file's owner) counts as held.
bool HeldForWriting(int fd) {
    // The lease is just a probe and is given back at once; kept, it would hold up the next program
    // that opens the file for writing.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return true;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
}

}  // namespace

TFileLoader::TFileLoader(const std::string& fileName, int64_t fileLimit, bool fallback) : fileName_(fileName) {
    platform::UniqueFd fd = platform::OpenFile(fileName.c_str(), O_RDONLY, 0, platform::Links::Follow);
    if (!fd) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // With fallback, a file held by a writer is still loaded if there is no limit or it is smaller
    // than the limit: at a limit of 1000, 999 bytes pass and 1000 do not. Without fallback it is
    // refused at any size.
    if (HeldForWriting(fd.Get()) && (!fallback || (fileLimit > 0 && st.st_size >= fileLimit)))
        throw EFOpenError("Cannot open file \"" + fileName + "\". The file is open for writing in another program");
    // Recorded before the stream is handed out, so Check covers the whole of the reading.
    GetFileAttr(fileName, _time, _size);
    _stream = std::make_unique<TFileStream>(std::move(fd), fileName);
}

std::unique_ptr<TFileLoader> TFileLoader::Create(const std::string& fileName, int64_t fileLimit) {
    return std::unique_ptr<TFileLoader>(new TFileLoader(fileName, fileLimit, true));
}

std::unique_ptr<TFileLoader> TFileLoader::CreateWritable(const std::string& fileName) {
    // The file is opened for reading here too; the difference from Create is that a writer
    // elsewhere is not tolerated.
    return std::unique_ptr<TFileLoader>(new TFileLoader(fileName, 0, false));
}

void TFileLoader::Check() {
    int64_t time = 0, size = 0;
    // Asks by name, not through the open stream, so a file replaced by another under the same name
    // is noticed too. A deleted file gives zeros, which differ from the values recorded for an
    // ordinary file.
    GetFileAttr(fileName_, time, size);
    if (time != _time || size != _size) throw Exception("В процессе загрузки \"" + fileName_ + "\" файл изменился");
}

void TFileLoader::GetFileAttr(const std::string& fileName, int64_t& time, int64_t& size) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        time = size = 0;
        return;
    }
    // Nanoseconds in one number, so that two changes within the same second can be told apart.
    time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size = st.st_size;
}

}  // namespace kiv
