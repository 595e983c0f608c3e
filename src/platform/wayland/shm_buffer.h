// A wl_buffer in shared memory that the program writes and the compositor reads (a frame)
// or the compositor writes and the program reads (a capture).
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/wayland/shm_pixels.h"

namespace nuvo::wayland {

class ShmBuffer {
public:
    // Nothing (null) when the memory cannot be had. The buffer's events go to the queue
    // of `shm` (a wrapper may give it another).
    static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, PixelSize size, int stride, ShmFormat format);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    std::uint8_t* Data() const { return static_cast<std::uint8_t*>(data_); }
    PixelSize Size() const { return size_; }
    int Stride() const { return stride_; }
    // Attached and not yet released by the compositor: it may still read it.
    bool Busy() const { return busy_; }
    void MarkBusy() { busy_ = true; }

private:
    ShmBuffer() = default;
    static void Released(void* data, wl_buffer* buffer);

    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    PixelSize size_;
    int stride_ = 0;
    bool busy_ = false;
};

}  // namespace nuvo::wayland
