/*
 * Reads pictures through the PNG codec when the extension is ".png" and through the plug-ins
 * otherwise. When the plug-ins refuse or fault on a file that starts with the PNG signature, the
 * program's own reader is tried as well. LoadPicturePair runs two such loads and turns their
 * errors into values. Only a PNG side goes to a helper thread, so the plug-ins stay on the calling
 * thread. CopyPictureFile writes into a replacement file that takes the target's place only on
 * commit.
 */
#include "io/PictureIO.h"

#include <cstring>
#include <thread>

#include "platform/files/ReplaceFile.h"
#include "platform/Colors.h"
#include "platform/files/Streams.h"
#include "platform/SysUtils.h"
#include "png/PngToBitmap.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

bool IsPngFileName(const std::string& fileName) { return LowerCase(ExtractFileExt(fileName)) == ".png"; }

bool StartsLikePng(const std::string& fileName) {
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    char head[8] = {};
    TFileStream file(fileName, TFileMode::fmOpenRead);
    // A file shorter than the eight signature bytes fails the check.
    return file.Read(head, sizeof head) == sizeof head && std::memcmp(head, signature, sizeof head) == 0;
}

// Called while the plug-ins' refusal is handled: reads the file with the
// program's own reader when it can, else raises the refusal again.
void ReadOwnOrRethrow(const std::string& fileName, TBitmap& bitmap) {
    // The refusal is captured before the inner try, so that it can still be raised after the own
    // reader's error has been swallowed.
    const std::exception_ptr refusal = std::current_exception();
    try {
        // On success the refusal is dropped. A codec Exception is swallowed so that the caller
        // sees the plug-ins' refusal instead.
        if (StartsLikePng(fileName)) return LoadPngFile(fileName, bitmap);
    } catch (const Exception&) {
    }
    std::rethrow_exception(refusal);
}

// Through the plug-ins; when every plug-in that accepted the file failed,
// the program's own reader has the last word on a file it can read.
void ReadThroughPlugIns(const std::string& fileName, TSpiLib32& plugin, TBitmap& bitmap) {
    try {
        plugin.DecodeFile(fileName, bitmap);
    } catch (const EPlugInRefusal&) {
        ReadOwnOrRethrow(fileName, bitmap);
    } catch (const EPlugInFault&) {
        ReadOwnOrRethrow(fileName, bitmap);
    }
}

TPictureLoad TryLoad(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture) {
    TPictureLoad load;
    try {
        load.Found = LoadPictureFile(fileName, plugin, picture);
    } catch (...) {
        load.Error = std::current_exception();
    }
    return load;
}

}  // namespace

void LoadPngBytes(const std::vector<std::uint8_t>& bytes, TBitmap& picture) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SetPosition(0);
    DecodePngToBitmap(stream, picture);
}

void LoadPngFile(const std::string& fileName, TBitmap& picture) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    DecodePngToBitmap(stream, picture);
}

bool LoadPictureFile(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture) {
    if (!FileExists(fileName)) return false;
    TBitmap bitmap;
    if (IsPngFileName(fileName)) {
        LoadPngFile(fileName, picture);
        return true;
    }
    ReadThroughPlugIns(fileName, plugin, bitmap);
    // Decoding and conversion work on a local bitmap, and the swap changes picture only after both
    // have succeeded.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    picture.Swap(bitmap);
    return true;
}

std::array<TPictureLoad, 2> LoadPicturePair(const std::array<std::string, 2>& fileNames, TSpiLib32& plugin,
                                            const std::array<TBitmap*, 2>& pictures, bool concurrently) {
    std::array<TPictureLoad, 2> loads;
    // The side that goes to the helper thread must not need the plug-ins.
    const int helper = !concurrently ? -1 : IsPngFileName(fileNames[1]) ? 1 : IsPngFileName(fileNames[0]) ? 0 : -1;
    if (helper < 0) {
        for (int side = 0; side < 2; ++side) loads[side] = TryLoad(fileNames[side], plugin, *pictures[side]);
        return loads;
    }
    // Each thread writes only its own side's load and picture. The join comes before the return so
    // that the references captured by the lambda stay valid.
    std::thread thread([&] { loads[helper] = TryLoad(fileNames[helper], plugin, *pictures[helper]); });
    loads[1 - helper] = TryLoad(fileNames[1 - helper], plugin, *pictures[1 - helper]);
    thread.join();
    return loads;
}

void CopyPictureFile(const std::string& source, const std::string& target) {
    TFileStream in(source, TFileMode::fmOpenRead);
    TReplacementFile out(target);
    out.CopyFrom(in, 0);
    // A failed commit leaves any existing target as it was.
    if (!out.Commit()) throw EFCreateError(FormatMessage("ファイル %s を作成できません", target));
}

}  // namespace quirn
