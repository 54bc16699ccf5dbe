// Running quirn-extract from a test, and small picture files for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"
#include "platform/SysUtils.h"
#include "png/pngimage.h"

// The program is built into the folder of the tests, with its plugins folder.
inline std::string Program() {
#ifdef _WIN32
    return quirn::ExtractFilePath(quirn::ExeFileName()) + "quirn-extract.exe";
#else
    return quirn::ExtractFilePath(quirn::ExeFileName()) + "quirn-extract";
#endif
}

// Runs the program; its standard output and error are caught in dir, their
// line ends ("\r\n" in a Windows console program's text) made "\n".
inline ProgramRun Extract(const std::vector<std::string>& args, const TempDir& dir) {
    ProgramRun run = RunProgram(Program(), args, dir.Path("stdout.txt"), dir.Path("stderr.txt"));
    for (std::string* text : {&run.out, &run.err}) std::erase(*text, '\r');
    return run;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

// A 24-bit BMP file of one colour with one column of another.
inline void WriteBmp(const std::string& path, int w, int h, quirn::TColor fill, int spotX, quirn::TColor spot) {
    quirn::TBitmap picture;
    picture.SetPixelFormat(quirn::TPixelFormat::pf24bit);
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.SetPixel(x, y, x == spotX ? spot : fill);
    quirn::TFileStream file(path, quirn::TFileMode::fmCreate);
    picture.SaveToStream(file);
}

// Gives picture the size w x h in 24 bits, every pixel of one colour.
inline void PaintBitmap(quirn::TBitmap& picture, int w, int h, quirn::TColor colour) {
    picture.SetPixelFormat(quirn::TPixelFormat::pf24bit);
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.SetPixel(x, y, colour);
}

// A 24-bit bitmap as an RGB PNG file, written by the codec.
inline void WriteBitmapPng(const std::string& path, const quirn::TBitmap& picture) {
    quirn::TPNGObject png;
    png.Assign(picture);
    png.SaveToFile(path);
}
