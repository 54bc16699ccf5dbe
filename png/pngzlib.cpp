/*
 * Gives zlib allocation callbacks on the C heap, calloc for zeroed blocks and free for release,
 * and installs them in a freshly zeroed z_stream.
 */
#include "png/pngzlib.h"

#include <cstdlib>
#include <cstring>

namespace quirn {

voidpf PngZlibAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }

void PngZlibFree(voidpf, voidpf address) { std::free(address); }

void PrepareZlibStream(z_stream& stream) {
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = PngZlibAlloc;
    stream.zfree = PngZlibFree;
}

}  // namespace quirn
