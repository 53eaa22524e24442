#include "tools/pack/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/text/utf.h"
#include "tools/pack/file_descriptor.h"

namespace vellum::pack {

TInputFile ReadInputFile(const std::filesystem::path& path) {
    const auto failure = [&](const std::string& verb) {
        return EFileError("Cannot " + verb + " file \"" + PathToUtf8(path) + "\". " + std::strerror(errno));
    };
    // Without O_NONBLOCK, a named pipe put in the file's place since it was listed would keep
    // the packing waiting for a writer; the descriptor's type is checked instead.
    const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) throw failure("open");
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) throw failure("read");
    if (!S_ISREG(info.st_mode))
        throw EFileError("Cannot read file \"" + PathToUtf8(path) + "\": it is no longer a regular file");

    TInputFile input;
    input.ModifiedUnixSeconds = info.st_mtime;
    input.Bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < input.Bytes.size()) {
        const ssize_t read = ::read(file.Get(), input.Bytes.data() + done, input.Bytes.size() - done);
        if (read < 0) {
            if (errno == EINTR) continue;
            throw failure("read");
        }
        if (read == 0)
            throw EFileError("Cannot read file \"" + PathToUtf8(path) + "\": it changed while being packed");
        done += static_cast<std::size_t>(read);
    }
    return input;
}

}  // namespace vellum::pack
