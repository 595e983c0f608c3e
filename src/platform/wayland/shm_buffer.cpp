/*
 * Creates a shared-memory wl_buffer: an anonymous memory file of stride × height bytes, mapped
 * read-write into the program and handed to the compositor through a pool. The mapping and the
 * buffer live as long as the ShmBuffer does. The caller sets the busy flag with MarkBusy after
 * attaching the buffer, and the release listener clears it again.
 */
#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace nuvo::wayland {

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, PixelSize size, int stride, ShmFormat format) {
    // Each row needs at least four bytes a pixel, so a 100-pixel-wide buffer needs a stride of 400
    // or more.
    if (size.width <= 0 || size.height <= 0 || stride < size.width * 4) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height);
    const int descriptor = memfd_create("nuvo_k48-shm", MFD_CLOEXEC);
    if (descriptor < 0) return nullptr;
    std::unique_ptr<ShmBuffer> result(new ShmBuffer);
    if (ftruncate(descriptor, static_cast<off_t>(bytes)) != 0) {
        close(descriptor);
        return nullptr;
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED) {
        close(descriptor);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, descriptor, static_cast<std::int32_t>(bytes));
    result->buffer_ = wl_shm_pool_create_buffer(pool, 0, size.width, size.height, stride,
                                                static_cast<std::uint32_t>(format));
    // The pool and the descriptor can go once the buffer exists, because the buffer keeps the
    // memory shared with the compositor.
    wl_shm_pool_destroy(pool);
    close(descriptor);
    result->data_ = data;
    result->bytes_ = bytes;
    result->size_ = size;
    result->stride_ = stride;
    // Every buffer shares one listener, and its data pointer is this ShmBuffer, which destroys the
    // wl_buffer before it goes itself.
    static const wl_buffer_listener listener{Released};
    wl_buffer_add_listener(result->buffer_, &listener, result.get());
    return result;
}

ShmBuffer::~ShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (data_ != nullptr) munmap(data_, bytes_);
}

void ShmBuffer::Released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }

}  // namespace nuvo::wayland
