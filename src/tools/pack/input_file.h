#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vellum::pack {

// A file to pack, read whole, with its modification time taken from the same open file.
struct TInputFile {
    std::vector<std::uint8_t> Bytes;
    std::int64_t ModifiedUnixSeconds = 0;
};

// Opens, reads and closes the file with four calls to the system, since packing reads
// thousands of small files. Throws EFileError naming the file when it cannot be opened or
// read, or when it holds fewer bytes than it said it had (it changed while being packed).
TInputFile ReadInputFile(const std::filesystem::path& path);

}  // namespace vellum::pack
