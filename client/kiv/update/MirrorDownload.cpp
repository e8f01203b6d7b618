#include "kiv/update/MirrorDownload.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr size_t kBlock = 4096;
constexpr int64_t kMirrorFileLimit = int64_t{2} << 30;

std::function<size_t(size_t)> gChooser;

size_t Choose(size_t n) {
    if (gChooser) return std::min(gChooser(n), n - 1);
    static std::mt19937_64 random{std::random_device{}()};
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
}

std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The file of one mirror, or an error naming why the mirror is refused.
std::string MirrorFile(const std::string& mirror, const std::string& relative) {
    if (mirror.empty() || mirror[0] != '/')
        throw Exception("Зеркало обновления должно быть абсолютным путём: \"" + mirror + "\"");
    if (HasParentFolderPart(mirror) || HasParentFolderPart(relative))
        throw Exception("Недопустимый путь на зеркале обновления: \"" + mirror + "/" + relative + "\"");
    std::string file = mirror;
    if (file.back() != '/') file += '/';
    return file + relative;
}

}  // namespace

void SetMirrorChooser(std::function<size_t(size_t n)> chooser) { gChooser = std::move(chooser); }

bool ReadMirrorFile(const std::string& path, std::vector<uint8_t>& bytes, const TMirrorProgress& progress) {
    Put(TLogLevel::INFO, "update client: download from mirror: " + path);
    bytes.clear();
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDONLY, 0, platform::Links::Follow);
    if (!fd) throw LastError("Не удалось открыть файл " + path);
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) throw LastError("Не удалось прочитать файл " + path);
    if (!S_ISREG(st.st_mode)) throw Exception("Файл на зеркале не является обычным файлом: " + path);
    if (st.st_size > kMirrorFileLimit) throw Exception("Файл на зеркале слишком велик: " + path);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t want = progress ? std::min(kBlock, bytes.size() - done) : bytes.size() - done;
        const ssize_t n = platform::ReadFull(fd.Get(), bytes.data() + done, want);
        if (n < 0) throw LastError("Не удалось прочитать файл " + path);
        if (static_cast<size_t>(n) < want)
            throw Exception("Файл на зеркале стал короче во время чтения: " + path + " (прочитано " +
                            std::to_string(done + static_cast<size_t>(n)) + " из " + std::to_string(bytes.size()) +
                            " байт)");
        done += want;
        if (progress) {
            bool cancel = false;
            progress(static_cast<int64_t>(done), cancel);
            if (cancel) {
                bytes.clear();
                return false;
            }
        }
    }
    return true;
}

void DownloadFromMirror(const std::vector<uint8_t>& reply, const TMirrorProgress& progress,
                        std::vector<uint8_t>& archive) {
    archive.clear();
    std::string relative;
    std::vector<std::string> mirrors;
    TMemoryTaggedReader reader(reply.data(), reply.size());
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 5) relative = Slashed(cp1251ToString(reader.GetAnsi()));
        if (tag == 8) mirrors.push_back(Slashed(cp1251ToString(reader.GetAnsi())));
    }
    while (!mirrors.empty()) {
        const size_t chosen = Choose(mirrors.size());
        try {
            // A cancelled read leaves the archive empty and ends the download as well.
            ReadMirrorFile(MirrorFile(mirrors[chosen], relative), archive, progress);
            return;
        } catch (const std::exception& e) {
            Put(TLogLevel::INFO, std::string("update client error: ") + e.what());
            archive.clear();
            mirrors.erase(mirrors.begin() + static_cast<std::ptrdiff_t>(chosen));
        }
    }
}

}  // namespace kiv
