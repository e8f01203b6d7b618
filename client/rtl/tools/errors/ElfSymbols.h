// Function names from an ELF file's own symbol table (.symtab), which names the functions the
// dynamic linker does not know: those of an executable linked without exporting its symbols.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// The mangled name of the function whose code holds `offset` (an address less the file's load
// bias) in the ELF file at `path`; empty when the file has no symbol table or no such function.
// Each file is read once and kept for the process's life.
std::string ElfFunctionAt(const std::string& path, uintptr_t offset);

}  // namespace kiv
