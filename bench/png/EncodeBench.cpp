// Encoding speed and size of the PNG codec against libpng, both at level 9
// with the Sub filter only; everything else is libpng's default (for
// filtered rows that is zlib's Z_FILTERED strategy). The codec saves a TPNGObject built
// from a 24-bit bitmap, as the program saves its extraction; libpng writes
// the same picture from RGB rows.
#include <png.h>

#include <cstdio>

#include "BenchPictures.h"
#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"
#include "png/pngimage.h"

using namespace pngbench;

int main() {
    std::printf("making pictures...\n");
    const TPicture pictures[] = {Screenshot(3840, 2160), Photo(1920, 1080)};
    std::printf("%-24s %9s %10s %11s %12s %8s %8s\n", "picture", "codec ms", "libpng ms", "codec bytes", "libpng bytes",
                "time", "size");
    bool met = true;
    for (const TPicture& picture : pictures) {
        quirn::TBitmap bitmap;
        bitmap.SetPixelFormat(quirn::TPixelFormat::pf24bit);
        bitmap.SetSize(picture.width, picture.height);
        for (int y = 0; y < picture.height; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            const std::uint8_t* in = &picture.rgb[static_cast<std::size_t>(y) * picture.width * 3];
            for (int x = 0; x < picture.width; ++x) {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        }
        quirn::TPNGObject png;
        png.Assign(bitmap);
        png.SetCompressionLevel(9);
        png.SetFilterSet(2);  // Sub only
        std::size_t codecBytes = 0, libpngBytes = 0;
        const TEncodeOptions options{9, false, false, PNG_FILTER_SUB};
        const auto times = Fastest(5, {[&] {
                                           quirn::TMemoryStream out;
                                           png.SaveToStream(out);
                                           codecBytes = static_cast<std::size_t>(out.Size());
                                       },
                                       [&] { libpngBytes = EncodeWithLibpng(picture, options).size(); }});
        const double codec = times[0], libpng = times[1];
        const double time = codec / libpng;
        const double size = static_cast<double>(codecBytes) / static_cast<double>(libpngBytes);
        std::printf("%-24s %9.1f %10.1f %11zu %12zu %8.3f %8.4f\n", picture.name.c_str(), codec * 1e3, libpng * 1e3,
                    codecBytes, libpngBytes, time, size);
        // Smaller is allowed: the faster deflate chosen for noisy pictures
        // often writes fewer bytes than zlib at the same level.
        met = met && time <= 1.05 && size <= 1.0;
    }
    std::printf("targets (time <= 1.05 x libpng, size <= 1.000 x libpng): %s\n", met ? "met" : "NOT met");
    std::printf("load average when done: %.2f\n", LoadAverage());
    return 0;
}
