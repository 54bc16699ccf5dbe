// The picture framework: TGraphic (an abstract picture), TPicture (holds one
// graphic and knows the registered file formats) and TCanvas (a drawing
// surface; on Windows a device context).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "imaging/DibLayout.h"

// Windows handle types, declared without windows.h so portable headers can
// name them; they are the same types windows.h declares.
struct HDC__;
struct HBITMAP__;
struct HPALETTE__;

namespace quirn {

class TStream;

using HDC = ::HDC__*;
using HBITMAP = ::HBITMAP__*;
using HPALETTE = ::HPALETTE__*;

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// A drawing surface. On Windows it wraps a device context; the portable build
// has no device contexts, so its canvases draw nothing.
class TCanvas {
public:
    virtual ~TCanvas() = default;
    virtual HDC Handle() const = 0;
};

class TGraphic : public TPersistent {
public:
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    virtual bool GetEmpty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual bool GetTransparent() const { return FTransparent; }
    virtual void SetTransparent(bool value) { FTransparent = value; }
    virtual HPALETTE GetPalette() { return nullptr; }

    // Open the file and read or write the whole picture through the stream
    // operations; the file errors are the platform's.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    // A new, empty graphic of the same class.
    virtual std::unique_ptr<TGraphic> NewOfSameClass() const = 0;
    const char* ClassName() const override { return "TGraphic"; }

private:
    bool FTransparent = false;
};

// Holds at most one graphic; copies what it is given.
class TPicture : public TPersistent {
public:
    using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // A copy of graphic (nothing when null).
    void SetGraphic(const TGraphic* graphic);
    bool Empty() const { return !FGraphic || FGraphic->GetEmpty(); }
    int Width() const { return FGraphic ? FGraphic->GetWidth() : 0; }
    int Height() const { return FGraphic ? FGraphic->GetHeight() : 0; }
    // Reads a file with the graphic class registered for its extension;
    // raises EConvertError for an unknown extension.
    void LoadFromFile(const std::string& fileName);

    // The registry of picture file formats, by extension without the dot.
    static void RegisterFileFormat(const std::string& extension, const std::string& description, const char* className,
                                   TGraphicFactory factory);
    static void UnregisterGraphicClass(const char* className);
    struct FileFormat {
        std::string extension;
        std::string description;
        const char* className;
        TGraphicFactory factory;
    };
    static const std::vector<FileFormat>& FileFormats();
    const char* ClassName() const override { return "TPicture"; }

private:
    std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace quirn
