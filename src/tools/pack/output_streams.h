#pragma once

#include <cstdint>
#include <ostream>

#include "core/stream/stream.h"

namespace vellum::pack {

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
