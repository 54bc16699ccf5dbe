/*
 * Loads the pictures of a pair and runs one extraction. TPictureSource holds the plug-in folder
 * and loads its plug-ins once, on first need, or at once when the folder must exist; a pair of PNG
 * files never triggers that load. Every load that may use plug-ins holds FPlugInLock, so pairs on
 * several threads use plug-ins one at a time. CheckLoad turns each failed load into an
 * EExtractError, leading with the comparison's not-loaded message. ExtractPair ties loading,
 * BuildExtraction, WriteExtraction and the budget together.
 */
#include "cli/PairRun.h"

#include <cstdio>

#include "io/PictureIO.h"
#include "cli/Extraction.h"
#include "extract/Extract.h"
#include "platform/process/Console.h"
#include "platform/files/FindFiles.h"
#include "platform/process/Module.h"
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
    // Returns the note for the first module that failed to load and was built for another
    // processor; otherwise an empty string.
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
    // The checks go from the most specific cause to the least: a folder, a raised error, a missing
    // file, then a picture with no pixels, which means no reader took it. The last message depends
    // on whether any picture plug-in is loaded.
    if (DirectoryExists(fileName)) FailToLoad(side, fileName, "フォルダです。画像ファイルを指定してください。");
    if (load.Error) {
        try {
            // Rethrowing recovers the stored message. An exception not derived from std::exception
            // is not caught here and leaves CheckLoad as it is.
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
    // With no usable folder, FFolder stays empty and Loaded never loads anything; only mustExist
    // makes this an error.
    if (pluginFolder.empty() || !DirectoryExists(pluginFolder)) {
        if (mustExist) throw EExtractError("プラグインフォルダ " + pluginFolder + " がありません。");
        return;
    }
    FFolder = pluginFolder;
    // Loading now makes plug-in faults show before any pair runs.
    if (mustExist) Loaded();
}

TSpiLib32& TPictureSource::Loaded() {
    // call_once loads at most once, even when many pairs ask at the same moment. If Load throws,
    // the flag stays unset and the next call tries again.
    std::call_once(FLoadOnce, [this] {
        if (!FFolder.empty()) Load();
    });
    return FPlugIns;
}

void TPictureSource::Load() {
    FPlugIns.LoadPlugIns(IncludeTrailingPathDelimiter(FFolder));
    for (const std::string& fault : FPlugIns.Faults()) std::fprintf(StdErr(), "%s\n", fault.c_str());
    // Only a folder where every offered module failed is an error; partial failures are just
    // printed.
    if (FPlugIns.Offered() > 0 && FPlugIns.NotLoaded().size() == FPlugIns.Offered())
        throw EExtractError("プラグインフォルダ " + FFolder + " のプラグインはどれも読み込めません。" +
                            OtherMachineNote(FPlugIns));
}

// The plug-ins are loaded as soon as any of the names is not a PNG.
TSpiLib32& TPictureSource::For(std::initializer_list<std::string> fileNames) {
    for (const std::string& fileName : fileNames)
        if (!IsPng(fileName)) return Loaded();
    return FPlugIns;
}

void TPictureSource::LoadPair(const std::string& file1, const std::string& file2, TBitmap& picture1, TBitmap& picture2,
                              bool concurrently) {
    // Each pair of a batch loads on its own thread: plug-ins one pair at a time.
    std::unique_lock<std::mutex> lock(FPlugInLock, std::defer_lock);
    // The lock is taken only when plug-ins may be used, so pairs of PNG files load in parallel.
    if (!IsPng(file1) || !IsPng(file2)) lock.lock();
    TSpiLib32& plugins = For({file1, file2});
    const auto loads = LoadPicturePair({file1, file2}, plugins, {&picture1, &picture2}, concurrently);
    // Released before the checks, so the next pair can load meanwhile.
    if (lock.owns_lock()) lock.unlock();
    CheckLoad(1, file1, loads[0], plugins, picture1);
    CheckLoad(2, file2, loads[1], plugins, picture2);
}

void TPictureSource::LoadPicture(const std::string& what, const std::string& fileName, TBitmap& picture) {
    std::unique_lock<std::mutex> lock(FPlugInLock, std::defer_lock);
    if (!IsPng(fileName)) lock.lock();
    bool found = false;
    try {
        // A folder counts as not found.
        found = !DirectoryExists(fileName) && LoadPictureFile(fileName, For({fileName}), picture);
    } catch (const std::exception& e) {
        throw EExtractError(what + " " + fileName + ": " + e.what());
    }
    if (!found) throw EExtractError(what + " " + fileName + ": no such file");
    if (picture.Empty()) throw EExtractError(what + " " + fileName + ": no plug-in reads this picture");
}

// Loads the plug-ins for any name that is not a PNG.
bool TPictureSource::IsPicture(const std::string& fileName) {
    if (IsPng(fileName)) return true;
    const std::string name = ExtractFileName(fileName);
    for (const auto& plug : Loaded().PicPlugs()) {
        std::size_t start = 0;
        // Each plug-in's Pattern is split at ";": "*.bmp;*.dib" is tried as "*.bmp" and then
        // "*.dib". Empty pieces, as from ";;" or a trailing ";", are skipped. The <= lets the last
        // piece be read.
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
                       const TOptions& options, TPictureSource& source, unsigned threads, const std::string& diffImage,
                       const std::string& reportDifference) {
    TBitmap src, dst;
    std::vector<std::uint8_t> alpha1, alpha2;
    const TAlphaPlanes alpha{alpha1, alpha2};
    // With --alpha, each picture loads alone, together with its alpha plane. Otherwise both load
    // in one call, concurrently unless only one thread is allowed.
    if (options.Pieces.Alpha) {
        source.LoadPicture(1, picture1, src, &alpha1);
        source.LoadPicture(2, picture2, dst, &alpha2);
    } else {
        source.LoadPair(picture1, picture2, src, dst, threads != 1);
    }
    const TExtraction extraction = BuildExtraction(src, dst, options, source, threads, {diffImage, reportDifference},
                                                   options.Pieces.Alpha ? &alpha : nullptr);
    // One picture is held while saving, not two.
    dst.FreeImage();
    WriteExtraction(src, extraction, output, options, threads);
    TPairStats stats = extraction.Stats;
    ApplyBudget(options.Budget, stats);
    return stats;
}

void TPictureSource::LoadPicture(int side, const std::string& fileName, TBitmap& picture,
                                 std::vector<std::uint8_t>* alpha) {
    std::unique_lock<std::mutex> lock(FPlugInLock, std::defer_lock);
    if (!IsPng(fileName)) lock.lock();
    TSpiLib32& plugins = For({fileName});
    TPictureLoad load;
    try {
        load.Found = !DirectoryExists(fileName) && (alpha ? LoadPictureFileWithAlpha(fileName, plugins, picture, *alpha)
                                                          : LoadPictureFile(fileName, plugins, picture));
    } catch (...) {
        load.Error = std::current_exception();
    }
    if (lock.owns_lock()) lock.unlock();
    CheckLoad(side, fileName, load, plugins, picture);
}

}  // namespace quirn
