/*
 * Runs the shared frame of the two picture calls around a plug-in's own callback. It checks the
 * output pointers, then has ReadInput either point at the caller's memory or read the file into a
 * local vector, and hands the bytes to the callback. A std::bad_alloc from anywhere inside becomes
 * spiNoMemory, and any other exception becomes spiInternalError. GetPicture also reports progress
 * 0 of 1 before reading and 1 of 1 after a successful delivery.
 */
#include "plugins/common/PluginCalls.h"

#include <new>
#include <vector>

#include "plugins/common/PluginInput.h"

namespace quirn::plugin {

int CallGetPicture(const char* buffer, std::intptr_t length, unsigned flag, spi::THandle* info, spi::THandle* bits,
                   spi::TProgressCallback progress, std::intptr_t data, const TDeliverPicture& deliver) {
    // Both handles are nulled before any other work, so every later failure leaves the caller with
    // null outputs.
    if (!info || !bits) return spi::spiInternalError;
    *info = nullptr;
    *bits = nullptr;
    try {
        // A nonzero answer to the first report cancels before any input is read.
        if (progress && progress(0, 1, data)) return spi::spiCancelled;
        // The copy holds a file's bytes and input may point into it, so it must outlive the
        // deliver call.
        std::vector<std::uint8_t> copy;
        const std::uint8_t* input = nullptr;
        std::size_t size = 0;
        if (!ReadInput(buffer, length, flag, copy, input, size)) return spi::spiFileReadError;
        const int result = deliver(input, size, info, bits);
        // The closing report is made only on success, and its answer is ignored.
        if (result == spi::spiSuccess && progress) progress(1, 1, data);
        return result;
    } catch (const std::bad_alloc&) {
        return spi::spiNoMemory;
    } catch (...) {
        return spi::spiInternalError;
    }
}

int CallGetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag, spi::TPictureInfo* info,
                       const TDescribePicture& describe) {
    if (!info) return spi::spiInternalError;
    try {
        std::vector<std::uint8_t> copy;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (!ReadInput(buffer, length, flag, copy, data, size)) return spi::spiFileReadError;
        // The info is written only by describe, so on failure the caller's structure keeps
        // whatever describe left in it.
        return describe(data, size, *info);
    } catch (const std::bad_alloc&) {
        return spi::spiNoMemory;
    } catch (...) {
        return spi::spiInternalError;
    }
}

}  // namespace quirn::plugin
