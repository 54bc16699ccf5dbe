// One comparison of the command line: two picture files in, the extraction
// out, as the window loads, compares and saves. Shared by the single run and
// the pairs of a batch.
#pragma once

#include <mutex>
#include <string>

#include "cli/Options.h"
#include "cli/Stats.h"
#include "spi/SPILib.h"

namespace quirn {

class TBitmap;

// The plug-ins of one run. Plug-in DLLs may keep state of their own between
// calls, so pictures go through them one at a time; PNG files do not wait.
class TPictureSource {
public:
    explicit TPictureSource(const std::string& pluginFolder);
    TPictureSource(const TPictureSource&) = delete;
    TPictureSource& operator=(const TPictureSource&) = delete;

    // Reads fileName as the window does. A missing file, or a plug-in that
    // accepts the picture and delivers nothing, leaves picture empty.
    void Load(const std::string& fileName, TBitmap& picture);
    // Whether fileName is read at all: a PNG, or a name a plug-in claims.
    bool IsPicture(const std::string& fileName) const;
    TSpiLib32& PlugIns() { return FPlugIns; }

private:
    TSpiLib32 FPlugIns{nullptr};
    std::mutex FPlugInLock;
};

// Loads the pair, compares it and writes output. Raises an Exception with
// the window's message when the pair cannot be compared or written;
// output is then left as it was.
TPairStats ExtractPair(const std::string& picture1, const std::string& picture2, const std::string& output,
                       const TOptions& options, TPictureSource& source);

}  // namespace quirn
