#include "rtl/tools/errors/ElfSymbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace kiv {

namespace {

struct TFunction {
    uintptr_t start = 0, end = 0;
    std::string name;
};

template <class T>
bool ReadAt(std::ifstream& in, uint64_t at, T* out, std::size_t count = 1) {
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count));
    return static_cast<bool>(in);
}

// The functions of a 64-bit ELF file of this machine's byte order, by start; none on any fault.
std::vector<TFunction> ReadFunctions(const std::string& path) {
    std::vector<TFunction> functions;
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header;
    if (!ReadAt(in, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return functions;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (sections.empty() || !ReadAt(in, header.e_shoff, sections.data(), sections.size())) return functions;
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
        std::string names(strings.sh_size, '\0');
        if (!ReadAt(in, table.sh_offset, symbols.data(), symbols.size()) ||
            !ReadAt(in, strings.sh_offset, names.data(), names.size()))
            return {};
        for (const Elf64_Sym& s : symbols)
            if (ELF64_ST_TYPE(s.st_info) == STT_FUNC && s.st_value != 0 && s.st_size != 0 && s.st_name < names.size())
                functions.push_back({s.st_value, s.st_value + s.st_size, std::string(names.c_str() + s.st_name)});
    }
    std::sort(functions.begin(), functions.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return functions;
}

}  // namespace

std::string ElfFunctionAt(const std::string& path, uintptr_t offset) {
    static std::mutex guard;
    static std::map<std::string, std::vector<TFunction>> files;
    std::lock_guard lock(guard);
    auto file = files.find(path);
    if (file == files.end()) file = files.emplace(path, ReadFunctions(path)).first;
    const std::vector<TFunction>& functions = file->second;
    auto after = std::upper_bound(functions.begin(), functions.end(), offset,
                                  [](uintptr_t at, const TFunction& f) { return at < f.start; });
    if (after == functions.begin() || offset >= std::prev(after)->end) return {};
    return std::prev(after)->name;
}

}  // namespace kiv
