#include "tools/pack/output_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.h"

namespace vellum::pack {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw EFileError(std::string("Cannot ") + what + " the output. " + std::strerror(errno));
}

}  // namespace

bool TDescriptorFileStream::IsRegularFile(int descriptor) {
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t TDescriptorFileStream::Read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t read = ::read(descriptor_, buffer, count);
        if (read >= 0) return static_cast<std::size_t>(read);
        if (errno != EINTR) Fail("read");
    }
}

void TDescriptorFileStream::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t written = ::write(descriptor_, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("write");
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

std::int64_t TDescriptorFileStream::Position() const {
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0) return Size();
    const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
    if (position < 0) Fail("seek in");
    return position;
}

void TDescriptorFileStream::SetPosition(std::int64_t position) {
    if (::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) Fail("seek in");
}

std::int64_t TDescriptorFileStream::Size() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) Fail("measure");
    return info.st_size;
}

void TDescriptorFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) Fail("cut back");
    if (Position() > size) SetPosition(size);
}

std::size_t TForwardOnlyStream::Read(void*, std::size_t) {
    throw EFileError("Cannot read back what was written to the output");
}

void TForwardOnlyStream::Write(const void* buffer, std::size_t count) {
    out_.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    if (!out_) throw EFileError("Cannot write the output");
    written_ += static_cast<std::int64_t>(count);
}

void TForwardOnlyStream::SetPosition(std::int64_t position) {
    if (position != written_) throw EFileError("Cannot seek in the output");
}

void TForwardOnlyStream::SetSize(std::int64_t size) {
    if (size != written_) throw EFileError("Cannot take back what was written to the output");
}

}  // namespace vellum::pack
