// The files the host caches for the server's objects: under "KIV_CACHE" in the user's private
// cache folder, then the caller's folder, then the bucket of the id, then the id's text and
// ".data". Every folder on the way is made (private) when missing. Failures raise the library's
// file error.
#pragma once

#include <cstdint>
#include <string>

namespace kivnet {

// (low 32 bits of the id's bits XOR high 32 bits) mod 97.
uint32_t CacheBucket(double id) noexcept;

// The cache root, made when missing.
std::string CacheRoot();

// The file's name, its folders made. The caller's folder is taken part by part and may not leave
// the cache root: a part ".." raises; "." and empty parts are skipped.
std::string CacheFileName(const char* folder, double id);

// The size and Adler-32 of the file's bytes; false when the file cannot be opened.
bool ReadCacheFile(const std::string& name, uint32_t& size, uint32_t& checksum);

// True when the temporary folder is there (the cache root is then made, its result ignored);
// else false with the text for the user.
bool TempFolderAvailable(std::string& errorText);

}  // namespace kivnet
