#include "cli/PairRun.h"

#include "io/PictureIO.h"
#include "extract/Extract.h"
#include "platform/FindFiles.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

bool IsPng(const std::string& fileName) { return LowerCase(ExtractFileExt(fileName)) == ".png"; }

}  // namespace

TPictureSource::TPictureSource(const std::string& pluginFolder) {
    if (!pluginFolder.empty() && DirectoryExists(pluginFolder))
        FPlugIns.LoadPlugIns(IncludeTrailingPathDelimiter(pluginFolder));
}

void TPictureSource::Load(const std::string& fileName, TBitmap& picture) {
    std::unique_lock<std::mutex> lock(FPlugInLock, std::defer_lock);
    if (!IsPng(fileName)) lock.lock();
    try {
        LoadPictureFile(fileName, FPlugIns, picture);
    } catch (const EAbort&) {
    }
}

bool TPictureSource::IsPicture(const std::string& fileName) const {
    if (IsPng(fileName)) return true;
    const std::string name = ExtractFileName(fileName);
    for (const auto& plug : FPlugIns.PicPlugs()) {
        std::size_t start = 0;
        while (start <= plug->Pattern.size()) {
            std::size_t end = plug->Pattern.find(';', start);
            if (end == std::string::npos) end = plug->Pattern.size();
            const std::string pattern = plug->Pattern.substr(start, end - start);
            if (!pattern.empty() && MatchesMask(name, pattern)) return true;
            start = end + 1;
        }
    }
    return false;
}

TPairStats ExtractPair(const std::string& picture1, const std::string& picture2, const std::string& output,
                       const TOptions& options, TPictureSource& source) {
    TBitmap src, dst, clip;
    source.Load(picture1, src);
    source.Load(picture2, dst);
    TPairStats stats;
    const TCompareResult result =
        CompareImages(src, dst, options.Background, options.Reverse, clip, options.Tolerance, &stats.Equal);
    if (result != TCompareResult::crDone) throw Exception(CompareMessage(result));
    stats.Width = clip.Width();
    stats.Height = clip.Height();
    // The pictures are done with; their memory serves the encoder.
    src.FreeImage();
    dst.FreeImage();
    SaveExtraction(clip, options.Background, output);
    return stats;
}

}  // namespace quirn
