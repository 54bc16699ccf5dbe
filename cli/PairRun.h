// One comparison of the command line: two picture files in, the extraction
// out, as the window loads, compares and saves. Shared by the single run and
// the pairs of a batch.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Stats.h"
#include "spi/SPILib.h"

namespace quirn {

class TBitmap;

// The plug-ins of one run. Plug-in DLLs may keep state of their own between
// calls, so pictures go through them one at a time; PNG files do not wait.
// The plug-ins of a folder that must exist are loaded at once; those of
// the program's own folder when a picture first needs them, so that a run
// on PNG files holds none of their code.
class TPictureSource {
public:
    // A folder that must exist and does not, or whose plug-in files none
    // could be loaded, raises an error (the program's own folder: when its
    // plug-ins are first needed); a plug-in that faults while registering
    // is reported on standard error and left out.
    TPictureSource(const std::string& pluginFolder, bool mustExist, const TPlugInHosting& hosting = {});
    TPictureSource(const TPictureSource&) = delete;
    TPictureSource& operator=(const TPictureSource&) = delete;

    // Reads both pictures as the window does, at once when concurrently. A
    // picture that cannot be loaded raises the window's message, then which
    // picture and why.
    void LoadPair(const std::string& file1, const std::string& file2, TBitmap& picture1, TBitmap& picture2,
                  bool concurrently = true);
    // Reads one picture as LoadPair does; side (1 or 2) names it in the
    // message. With alpha, the picture's alpha too (LoadPictureFileWithAlpha).
    void LoadPicture(int side, const std::string& fileName, TBitmap& picture,
                     std::vector<std::uint8_t>* alpha = nullptr);
    // Reads the mask picture of --mask; raises an error naming the file
    // when it cannot be read.
    void LoadMask(const std::string& fileName, TBitmap& mask) { LoadPicture("mask", fileName, mask); }
    // Reads one picture as the window does; raises an error that begins
    // with what and names the file when it cannot be read.
    void LoadPicture(const std::string& what, const std::string& fileName, TBitmap& picture);
    // Whether fileName is read at all: a PNG, or a name a plug-in claims.
    bool IsPicture(const std::string& fileName);
    TSpiLib32& PlugIns() { return Loaded(); }

private:
    TSpiLib32& Loaded();
    void Load();
    // The plug-ins for these files: loaded when one of them is not a PNG.
    TSpiLib32& For(std::initializer_list<std::string> fileNames);

    TSpiLib32 FPlugIns{nullptr};
    std::string FFolder;  // empty: no plug-ins to load
    std::once_flag FLoadOnce;
    std::mutex FPlugInLock;
};

// Loads the pair, compares it and writes output. Raises an Exception with
// the window's message when the pair cannot be compared or written;
// output is then left as it was. threads is how many threads the pair may
// keep busy (0: every core); 1 does all the work on the calling thread.
// diffImage, when not empty, receives the difference picture (--diff-image).
// reportDifference, when not empty, receives it too when the pair differs,
// for a report (quickly compressed, as it is only looked at).
TPairStats ExtractPair(const std::string& picture1, const std::string& picture2, const std::string& output,
                       const TOptions& options, TPictureSource& source, unsigned threads = 0,
                       const std::string& diffImage = "", const std::string& reportDifference = "");

}  // namespace quirn
