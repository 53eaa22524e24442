#include "tools/pack/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/text/utf.h"

namespace vellum::pack {

namespace {

EFileError Failure(const std::string& verb, const std::filesystem::path& path) {
    return EFileError("Cannot " + verb + " file \"" + PathToUtf8(path) + "\". " + std::strerror(errno));
}

}  // namespace

TOpenInputFile OpenInputFile(const std::filesystem::path& path) {
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) throw Failure("open", path);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) throw Failure("read", path);
    if (!S_ISREG(info.st_mode))
        throw EFileError("Cannot read file \"" + PathToUtf8(path) + "\": it is no longer a regular file");
    return {std::move(file), static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtime)};
}

TInputFile ReadInputFile(const std::filesystem::path& path) {
    const TOpenInputFile file = OpenInputFile(path);
    TInputFile input;
    input.ModifiedUnixSeconds = file.ModifiedUnixSeconds;
    input.Bytes.resize(static_cast<std::size_t>(file.Size));
    std::size_t done = 0;
    while (done < input.Bytes.size()) {
        const ssize_t read = ::read(file.File.Get(), input.Bytes.data() + done, input.Bytes.size() - done);
        if (read < 0) {
            if (errno == EINTR) continue;
            throw Failure("read", path);
        }
        if (read == 0)
            throw EFileError("Cannot read file \"" + PathToUtf8(path) + "\": it changed while being packed");
        done += static_cast<std::size_t>(read);
    }
    return input;
}

}  // namespace vellum::pack
