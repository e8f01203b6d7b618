/*
 * Takes the tail of each log together with the file's size at that moment, packs the tails that
 * are not empty into a request body, and cuts the files after the upload. Confirm relies on the
 * sizes noted by the constructor, so it has to be called on the object whose body was sent.
 */
#include "kivnet/diagnostics/LogUpload.h"

#include <string_view>
#include <utility>

#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

constexpr uint32_t kOpenMode = adt::kFileAccessReadWrite | adt::kFileShareRead | adt::kFileOpenExisting;

std::string SideFile(const char* suffix) {
    adt::StringBuilder name;
    adt::LibraryLogWriter().SideFileName(suffix, name);
    return std::string(name.c_str(), name.Length());
}

void ReadAll(adt::File& file, std::string& out, uint64_t count) {
    out.resize(static_cast<size_t>(count));
    size_t got = 0;
    // A read may give fewer bytes than asked for, so it is repeated until the count is reached or
    // nothing more comes; the last resize drops the unfilled end.
    while (got < out.size()) {
        const uint32_t n = file.Read(out.data() + got, static_cast<uint32_t>(out.size() - got));
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
}

}  // namespace

LogUpload::LogUpload() : LogUpload(SideFile(".err"), SideFile(".warn")) {}

LogUpload::LogUpload(std::string errorLog, std::string warningLog) {
    error_.name = std::move(errorLog);
    warning_.name = std::move(warningLog);
    Read(error_);
    Read(warning_);
}

void LogUpload::Read(Tail& tail) {
    adt::File file;
    if (!file.TryOpen(tail.name.c_str(), kOpenMode)) return;
    tail.end = file.GetSize();
    // A file of 1500000 bytes is read from offset 451424, one of up to 1048576 bytes from its
    // start.
    const uint64_t from = tail.end > kTailBytes ? tail.end - kTailBytes : 0;
    file.Seek(from);
    ReadAll(file, tail.text, tail.end - from);
}

std::string LogUpload::Body() const {
    std::string body;
    if (!error_.text.empty()) body += EncodeItems({{1, error_.text}});
    if (!warning_.text.empty()) body += EncodeItems({{2, warning_.text}});
    return body;
}

void LogUpload::Confirm() {
    Cut(error_);
    Cut(warning_);
}

void LogUpload::Cut(const Tail& tail) {
    // The end is 0 for a file that was empty or did not open.
    if (tail.end == 0) return;
    adt::File file;
    if (!file.TryOpen(tail.name.c_str(), kOpenMode)) return;
    const uint64_t size = file.GetSize();
    // A file that shrank meanwhile was cut by its writer: what was read is gone already.
    if (size < tail.end) return;
    std::string rest;
    file.Seek(tail.end);
    ReadAll(file, rest, size - tail.end);
    file.Truncate();
    if (!rest.empty()) file.Write(rest.data(), static_cast<uint32_t>(rest.size()));
}

}  // namespace kivnet
