// The binding of zlib to the program's memory allocation: every z_stream the
// codec opens takes its memory through these two functions, so zlib's blocks
// come from the same allocator as the rest of the codec.
#pragma once

#include <zlib.h>

namespace quirn {

// zlib's allocation callbacks: zeroed blocks from the C heap.
voidpf PngZlibAlloc(voidpf opaque, uInt items, uInt size);
void PngZlibFree(voidpf opaque, voidpf address);

// Zeroes a stream record and points its allocator at the functions above.
void PrepareZlibStream(z_stream& stream);

}  // namespace quirn
