// The update archive read from a file mirror: the server may answer the update request with a
// redirect block (tag 5 the archive's path relative to a mirror, the last one counting; tag 8 per
// mirror folder) instead of the archive, and the client reads the file from one of the mirrors,
// picked at random.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

// Called after each block read with the bytes read so far; setting cancel stops the download.
using TMirrorProgress = std::function<void(int64_t position, bool& cancel)>;

// The redirect's mirrors are tried in random order, each remaining one with the same chance, until
// one delivers; a failing one is logged "update client error: " + its error and dropped. Mirrors
// must be absolute local paths (mounted network folders included); a relative one, a path with a
// ".." part and a relative archive path with one are refused the same way. Empty when no mirror
// delivered or the callback cancelled (the other mirrors are not tried then).
void DownloadFromMirror(const std::vector<uint8_t>& reply, const TMirrorProgress& progress,
                        std::vector<uint8_t>& archive);
// Reads the file whole ("update client: download from mirror: " + path is logged); with a
// callback in blocks of at most 4,096 bytes. False, with bytes emptied, when the callback
// cancelled. Raises when the file cannot be opened or read, is no regular file, is larger than
// 2 GiB or ends before its announced length.
bool ReadMirrorFile(const std::string& path, std::vector<uint8_t>& bytes, const TMirrorProgress& progress);

// The pick among n remaining mirrors (0 to n - 1); tests replace it, empty restores the random one.
void SetMirrorChooser(std::function<size_t(size_t n)> chooser);

}  // namespace kiv
