/*
 * Implements file loading and saving for graphics, and the process-wide registry of picture
 * formats that TPicture searches by file extension. TGraphic's file methods wrap a file stream
 * around the subclass's own stream methods. TPicture keeps its own copy of any graphic it is
 * given. Its LoadFromFile takes the first registered format whose extension matches, and every
 * registration shares one static list.
 */
#include "imaging/Graphics.h"

#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"
#include "platform/SysUtils.h"

namespace quirn {

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmCreate);
    SaveToStream(stream);
    stream.Close();
}

namespace {

// The platform's own picture class is known from the start, as the
// platform's picture registry knows bitmaps; others register themselves.
std::vector<TPicture::FileFormat>& Formats() {
    // Built on first use, so registrations made from other files' static initialisers find the
    // list already constructed.
    static std::vector<TPicture::FileFormat> formats{
        {"bmp", "Bitmaps", "TBitmap", [] { return std::make_unique<TBitmap>(); }},
        {"dib", "Device Independent Bitmap", "TBitmap", [] { return std::make_unique<TBitmap>(); }},
    };
    return formats;
}

}  // namespace

void TPicture::SetGraphic(const TGraphic* graphic) {
    if (!graphic) {
        FGraphic.reset();
        return;
    }
    // A new object of the source's own class, filled by Assign; the picture never keeps the
    // caller's pointer.
    auto copy = graphic->NewOfSameClass();
    copy->Assign(*graphic);
    FGraphic = std::move(copy);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = LowerCase(ExtractFileExt(fileName));
    for (const auto& format : Formats()) {
        // Extensions are stored without the dot and compared in lower case: for "Photo.BMP" the
        // extension ".bmp" matches the "bmp" entry. The first match wins, so a later registration
        // of the same extension is never used.
        if ("." + LowerCase(format.extension) == ext) {
            auto graphic = format.factory();
            graphic->LoadFromFile(fileName);
            // FGraphic is replaced only after loading succeeded; an exception from LoadFromFile
            // leaves the old graphic in place.
            FGraphic = std::move(graphic);
            return;
        }
    }
    throw EConvertError(FormatMessage("不明なピクチャファイル拡張子です (%s)", ext));
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description, const char* className,
                                  TGraphicFactory factory) {
    Formats().push_back({extension, description, className, std::move(factory)});
}

void TPicture::UnregisterGraphicClass(const char* className) {
    // Removes every entry with that class name, including both built-in entries when it is
    // "TBitmap".
    std::erase_if(Formats(), [&](const FileFormat& f) { return std::string(f.className) == className; });
}

const std::vector<TPicture::FileFormat>& TPicture::FileFormats() { return Formats(); }

}  // namespace quirn
