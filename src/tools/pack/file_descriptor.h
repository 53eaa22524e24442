#pragma once

#include <unistd.h>

namespace vellum::pack {

// An open file descriptor, closed when it goes; -1 holds none.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~TFileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace vellum::pack
