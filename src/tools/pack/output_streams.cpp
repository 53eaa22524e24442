#include "tools/pack/output_streams.h"

#include <string>

#include "core/errors.h"

namespace vellum::pack {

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
