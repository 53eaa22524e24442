#pragma once

#include <cstdint>
#include <ostream>

#include "core/stream/stream.h"

namespace vellum::pack {

// A regular file open on a descriptor the tool was handed (its standard output redirected to a
// file): written in place, and cut back when what was written must be taken back. The
// descriptor stays open and belongs to the caller.
class TDescriptorFileStream final : public TStream {
public:
    explicit TDescriptorFileStream(int descriptor) : descriptor_(descriptor) {}

    // True when the descriptor is a regular file, the only kind of output that can be cut back.
    static bool IsRegularFile(int descriptor);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    // With O_APPEND every write lands at the end, whatever the offset says.
    std::int64_t Position() const override;
    void SetPosition(std::int64_t position) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;

private:
    int descriptor_;
};

// Bytes handed on to an output stream as they come: a pipe, a terminal. It only moves forward;
// nothing written can be read, sought or cut back.
class TForwardOnlyStream final : public TStream {
public:
    explicit TForwardOnlyStream(std::ostream& out) : out_(out) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() const override { return written_; }
    void SetPosition(std::int64_t position) override;
    std::int64_t Size() const override { return written_; }
    void SetSize(std::int64_t size) override;

private:
    std::ostream& out_;
    std::int64_t written_ = 0;
};

}  // namespace vellum::pack
