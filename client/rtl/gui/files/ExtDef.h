// The outside file formats that blob fields commonly hold: recognised from the first bytes of
// the data or from an extension held in a row, with their descriptions and icons; blob bytes
// stored as files in the cache folder and opened with the desktop's application; the cache path
// of a blob's file; and TFileLoader, which loads a file and then proves it did not change.
//
// Blob data and the names that come with it are outside input: a name becomes one safe path
// component, cache files are private (0600, never executable, never written through a link), and
// data that the desktop would run (a program, a script, a desktop entry, a library) is never
// handed to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/tools/streams/Streams.h"

class QIcon;

namespace kiv {

enum class TFileType {
    ftUnknown,
    ftExcel,
    ftExcelX,
    ftWord,
    ftWordX,
    ftOOWriter,
    ftOOCalc,
    ftAcrReader,
    ftZIP,
    ftMP4,
    ftMP3,
    ftAVI,
    ftWMV,
    ftM4V,
    ftMKV,
    ftFLV,
    ftF4V,
    ftMPEG,
    ftMOV,
    ftQT,
    ftWEBM,
    ftMSG,
};

struct TFileFormat {
    const char* ProgramDescr;
    const char* FormatExt;  // with its dot; empty for ftUnknown
};

// The format recognised from the data's signatures; fewer than 16 bytes give ftUnknown.
TFileType GetFileFormat(const void* data, size_t size);

// The two calls GuessFormat makes on a rowset and its current row.
class TFormatRowSource {
public:
    virtual ~TFormatRowSource() = default;
    // False when the rowset has no current row.
    virtual bool HasCurrentRow() = 0;
    virtual void GetWideString(int32_t column, std::string& value, bool& isNull) = 0;
};

// The format of the current row: from the extension field's text when extField >= 0 and it is
// neither null nor empty, else from the extension of the name field's text; the first type in
// table order whose extension (without the dot) occurs in it, case-insensitively.
TFileType GuessFormat(TFormatRowSource* rowset, int32_t nameField, int32_t extField);

const TFileFormat& GetFormatDescription(TFileType type);

// The icon theme's icon for the type's extension and its largest size; a null icon, the sizes
// untouched, when there is none.
QIcon GetFormatIcon(TFileType type, int& width, int& height);

// Writes the data as a file in the folder "s" of the cache folder. The name: with useName and a
// non-blank name, that one; otherwise the data must be of a known format (else false, nothing
// written) and the name is the given one, or "temp_file" and the format's extension. The name is
// reduced to a safe base name; fileName receives the full path. True when the file exists.
bool StoreFileFromStream(const void* data, size_t size, std::string& fileName, bool useName);
// Names and writes the file the same way directly in the cache folder and asks the desktop to
// open it; when no application takes it, its folder is shown. False when the data or the name
// is of a runnable type (logged as a warning, nothing written) or nothing could be written.
bool OpenFileFromStream(const void* data, size_t size, const std::string& fileName, bool useName);
// Replaces the file with the data; true when it exists afterwards.
bool StoreRecordBlobFieldToFile(const void* data, size_t size, const std::string& fileName);
// Deletes the file; a missing one is left alone.
void ForceDeleteFile(const std::string& fileName);

// The cache path of a blob's file: "FILE_BLOBS", the three ids as folder levels, "ro" for a
// read-only copy, then the file name reduced to a safe base name; each level is made when
// missing. The ids must be whole numbers of 0 or more. A path of 260 characters or more is cut
// to 259 by shortening the name before its extension.
std::string GetExtFilePathByBlob(const std::string& fileName, double id1, double id2, double id3, bool readOnly);

// The name reduced to one path component: the part after the last "/" or "\", without control
// characters, ".." and leading dots; "temp_file" when nothing is left.
std::string SafeBaseName(const std::string& name);

// How OpenFileFromStream and OpenFileWithDesktop hand a file to the desktop; replaceable for
// tests. Empty: the desktop.
using TFileOpener = std::function<bool(const std::string& path)>;
void SetFileOpener(TFileOpener opener);

// Makes one folder level, private to the user (0700); an existing folder (never a link) is taken.
bool MakeCacheFolder(const std::string& folder);
// Writes a private cache file: created or emptied, 0600, never through a link.
bool WriteCacheFile(const std::string& path, const void* data, size_t size);
// Asks the desktop to open an existing file unless its name or its first bytes are of a runnable
// type (logged as a warning). False with the reason in error when it is not opened.
bool OpenFileWithDesktop(const std::string& path, std::string& error);
// Opens an address a document links to: a web or mail address through the desktop
// (platform::OpenAddress); anything else only once the user agreed to the question that shows it,
// and then only as an existing file of a type that does not run (OpenFileWithDesktop), never
// through a shell. A refusal of the desktop's is told to the user. True when it was opened.
bool OpenLinkAddress(const std::string& address);

// Opens a file for loading and proves afterwards that it did not change while it was read.
class TFileLoader {
public:
    // A file that another process holds open for writing is read only below fileLimit (when it
    // is above 0); at or above it the open fails.
    static std::unique_ptr<TFileLoader> Create(const std::string& fileName, int64_t fileLimit);
    // A file held open for writing fails at once.
    static std::unique_ptr<TFileLoader> CreateWritable(const std::string& fileName);

    // Raises Exception "В процессе загрузки "name" файл изменился" when the last-write time or
    // the size differs from those at opening.
    void Check();
    TStream& Stream() { return *_stream; }

    // Last-write time (nanoseconds since 1970) and size; both 0 when the file is not found.
    static void GetFileAttr(const std::string& fileName, int64_t& time, int64_t& size);

private:
    TFileLoader(const std::string& fileName, int64_t fileLimit, bool fallback);

    std::string fileName_;
    std::unique_ptr<TFileStream> _stream;
    int64_t _time = 0;
    int64_t _size = 0;
};

}  // namespace kiv
