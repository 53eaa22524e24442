#include "tools/pack/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace vellum::pack {

TFileDescriptor::~TFileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void TDescriptorFileStream::Fail(const char* verb) const {
    throw EFileError(std::string("Cannot ") + verb + " " + name_ + ". " + std::strerror(errno));
}

bool TDescriptorFileStream::IsRegularFileAtItsEnd(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0) return false;
    return ::lseek(descriptor, 0, SEEK_CUR) == info.st_size;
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

}  // namespace vellum::pack
