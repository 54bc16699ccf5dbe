#include "cli/PairRun.h"

#include <cstdio>

#include "io/PictureIO.h"
#include "extract/Extract.h"
#include "extract/Visual.h"
#include "png/pngimage.h"
#include "platform/Console.h"
#include "platform/FindFiles.h"
#include "platform/Module.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

bool IsPng(const std::string& fileName) { return LowerCase(ExtractFileExt(fileName)) == ".png"; }

// An error that ends the run with its message, after which nothing is written.
class EExtractError : public Exception {
public:
    using Exception::Exception;
};

// Why none of the folder's modules could be loaded, when one of them is
// built for another processor: "（x.spi は x86 用のモジュールです。...）".
std::string OtherMachineNote(const TSpiLib32& plugin) {
    for (const std::string& path : plugin.NotLoaded()) {
        const std::string machine = ModuleMachine(path);
        if (!machine.empty() && machine != ThisMachine())
            return "（" + ExtractFileName(path) + " は " + machine + " 用のモジュールです。このプログラムは " +
                   ThisMachine() + " 用です。）";
    }
    return "";
}

// The window's text for a picture that is not there, then which picture and why.
[[noreturn]] void FailToLoad(int side, const std::string& fileName, const std::string& cause) {
    throw EExtractError(std::string(CompareMessage(TCompareResult::crNotLoaded)) + "\n画像 " + std::to_string(side) +
                        " (" + fileName + "): " + cause);
}

void CheckLoad(int side, const std::string& fileName, const TPictureLoad& load, const TSpiLib32& plugin,
               const TBitmap& picture) {
    if (DirectoryExists(fileName)) FailToLoad(side, fileName, "フォルダです。画像ファイルを指定してください。");
    if (load.Error) {
        try {
            std::rethrow_exception(load.Error);
        } catch (const std::exception& e) {
            FailToLoad(side, fileName, e.what());
        }
    }
    if (!load.Found) FailToLoad(side, fileName, "ファイルがありません。");
    if (picture.Width() == 0 || picture.Height() == 0)
        FailToLoad(side, fileName,
                   plugin.PicPlugs().empty() ? "PNG ではなく、読めるプラグインもありません。"
                                             : "この画像を読めるプラグインがありません。");
}

}  // namespace

TPictureSource::TPictureSource(const std::string& pluginFolder, bool mustExist, const TPlugInHosting& hosting) {
    FPlugIns.SetHosting(hosting);
    if (pluginFolder.empty() || !DirectoryExists(pluginFolder)) {
        if (mustExist) throw EExtractError("プラグインフォルダ " + pluginFolder + " がありません。");
        return;
    }
    FPlugIns.LoadPlugIns(IncludeTrailingPathDelimiter(pluginFolder));
    for (const std::string& fault : FPlugIns.Faults()) std::fprintf(StdErr(), "%s\n", fault.c_str());
    if (FPlugIns.Offered() > 0 && FPlugIns.NotLoaded().size() == FPlugIns.Offered())
        throw EExtractError("プラグインフォルダ " + pluginFolder + " のプラグインはどれも読み込めません。" +
                            OtherMachineNote(FPlugIns));
}

void TPictureSource::LoadPair(const std::string& file1, const std::string& file2, TBitmap& picture1, TBitmap& picture2,
                              bool concurrently) {
    // Each pair of a batch loads on its own thread: plug-ins one pair at a time.
    std::unique_lock<std::mutex> lock(FPlugInLock, std::defer_lock);
    if (!IsPng(file1) || !IsPng(file2)) lock.lock();
    const auto loads = LoadPicturePair({file1, file2}, FPlugIns, {&picture1, &picture2}, concurrently);
    if (lock.owns_lock()) lock.unlock();
    CheckLoad(1, file1, loads[0], FPlugIns, picture1);
    CheckLoad(2, file2, loads[1], FPlugIns, picture2);
}

void TPictureSource::LoadMask(const std::string& fileName, TBitmap& mask) {
    std::unique_lock<std::mutex> lock(FPlugInLock, std::defer_lock);
    if (!IsPng(fileName)) lock.lock();
    bool found = false;
    try {
        found = !DirectoryExists(fileName) && LoadPictureFile(fileName, FPlugIns, mask);
    } catch (const std::exception& e) {
        throw EExtractError("mask " + fileName + ": " + e.what());
    }
    if (!found) throw EExtractError("mask " + fileName + ": no such file");
    if (mask.Empty()) throw EExtractError("mask " + fileName + ": no plug-in reads this picture");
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

namespace {

// The window's text for a comparison that cannot run; for pictures of
// different sizes, both sizes after it.
[[noreturn]] void FailToCompare(TCompareResult result, const TBitmap& src, const TBitmap& dst) {
    std::string message = CompareMessage(result);
    if (result == TCompareResult::crSizeMismatch)
        message += " (" + std::to_string(src.Width()) + " × " + std::to_string(src.Height()) + " against " +
                   std::to_string(dst.Width()) + " × " + std::to_string(dst.Height()) + ")";
    throw Exception(message);
}

void SaveDifference(TBitmap& diff, const std::string& fileName, unsigned threads) {
    TPNGObject png;
    png.SetEncoderThreads(threads);
    png.TakeFromBitmap(diff);
    png.SaveToFile(fileName);
}

// The comparison through pixel classes (Visual.h), extraction in picture
// 1's pixels; the difference picture is drawn before they change.
TPairStats ClassifyPair(TBitmap& src, const TBitmap& dst, const TOptions& options, TPictureSource& source,
                        unsigned threads, const std::string& diffImage) {
    const TCompareResult check = CheckPair(src, dst);
    if (check != TCompareResult::crDone) FailToCompare(check, src, dst);
    const TBgrPixel background = BackgroundPixel(options.Background);
    const TDiffColours colours{BackgroundPixel(options.Visual.DiffColour),
                               BackgroundPixel(options.Visual.AntiAliasedColour)};
    TBitmap mask;
    if (!options.Visual.Mask.empty()) source.LoadMask(options.Visual.Mask, mask);
    TPixelCounts counts;
    const TClassMap classes = ClassifyPixels(
        src, dst, VisualRules(options.Visual, options.Tolerance, mask.Empty() ? nullptr : &mask), counts);
    if (!diffImage.empty()) {
        TBitmap diff;
        DrawDifference(src, classes, colours, diff);
        SaveDifference(diff, diffImage, threads);
    }
    ExtractByClass(src, classes, options.Reverse, background);
    TPairStats stats;
    stats.Equal = counts.Agreeing();
    stats.Classified = true;
    stats.AntiAliased = counts.AntiAliased;
    stats.Shifted = counts.Shifted;
    stats.Ignored = counts.Ignored;
    return stats;
}

}  // namespace

TPairStats ExtractPair(const std::string& picture1, const std::string& picture2, const std::string& output,
                       const TOptions& options, TPictureSource& source, unsigned threads,
                       const std::string& diffImage) {
    TBitmap src, dst;
    source.LoadPair(picture1, picture2, src, dst, threads != 1);
    if (options.Visual.Classified()) {
        TPairStats stats = ClassifyPair(src, dst, options, source, threads, diffImage);
        stats.Width = src.Width();
        stats.Height = src.Height();
        dst.FreeImage();
        MoveExtractionToFile(src, options.Background, output, threads);
        return stats;
    }
    TPairStats stats;
    // The extraction is built in picture 1's pixels and handed to the
    // encoder as it is: one picture is held while saving, not three.
    const TCompareResult result =
        CompareImagesInPlace(src, dst, options.Background, options.Reverse, options.Tolerance, &stats.Equal);
    if (result != TCompareResult::crDone) FailToCompare(result, src, dst);
    stats.Width = src.Width();
    stats.Height = src.Height();
    dst.FreeImage();
    MoveExtractionToFile(src, options.Background, output, threads, {options.Level, options.Smallest});
    return stats;
}

}  // namespace quirn
