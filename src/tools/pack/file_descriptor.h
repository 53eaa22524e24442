#pragma once

#include <cstdint>
#include <string>

#include "core/stream/stream.h"

namespace vellum::pack {

// An open file descriptor, closed when it goes; -1 holds none.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~TFileDescriptor();
    TFileDescriptor(TFileDescriptor&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

// A regular file read or written through a descriptor that stays open and belongs to the
// caller: a file to pack, or the tool's standard output redirected to a file, which can be cut
// back when what was written must be taken back. `name` says which in error messages.
class TDescriptorFileStream final : public TStream {
public:
    TDescriptorFileStream(int descriptor, std::string name) : descriptor_(descriptor), name_(std::move(name)) {}

    // True when the descriptor is a regular file that is written at its end and not opened to
    // append (others may append to such a file too, and cutting it back would lose their bytes).
    static bool IsRegularFileAtItsEnd(int descriptor);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() const override;
    void SetPosition(std::int64_t position) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;

private:
    [[noreturn]] void Fail(const char* verb) const;

    int descriptor_;
    std::string name_;
};

}  // namespace vellum::pack
