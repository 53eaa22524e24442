#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/pack/file_descriptor.h"

namespace vellum::pack {

// A file to pack, open for reading, with what the open file says of itself.
struct TOpenInputFile {
    TFileDescriptor File;
    std::int64_t Size = 0;
    std::int64_t ModifiedUnixSeconds = 0;
};

// Opens a file to pack without ever waiting: a named pipe put in the file's place since it was
// listed would otherwise keep the packing waiting for a writer. Throws EFileError naming the
// file when it cannot be opened or is no longer a regular file.
TOpenInputFile OpenInputFile(const std::filesystem::path& path);

// A file to pack, read whole.
struct TInputFile {
    std::vector<std::uint8_t> Bytes;
    std::int64_t ModifiedUnixSeconds = 0;
};

// Opens, reads and closes the file with four calls to the system, since packing reads
// thousands of small files. Throws EFileError naming the file as OpenInputFile does, and when
// it cannot be read or holds fewer bytes than it said it had (it changed while being packed).
TInputFile ReadInputFile(const std::filesystem::path& path);

}  // namespace vellum::pack
