// TSpiLib32: decoding a picture through the registered plug-ins.
#include <cstring>
#include <limits>

#include "imaging/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/SysUtils.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

// The two handles a plug-in delivers. They are released in this order
// whatever happens: unlock the pixel rows, unlock the information block,
// free the pixel rows, free the information block.
struct TPlugInOutput {
    TLocalBlock Info;
    TLocalBlock Bits;
    TPlugInOutput(spi::THandle info, spi::THandle bits) : Info(info), Bits(bits) {}
    ~TPlugInOutput() {
        Bits.Unlock();
        Info.Unlock();
        Bits.Free();
        Info.Free();
    }
};

// Why a plug-in's output cannot be used; DeliverPicture adds who made it.
class EUnusableOutput : public Exception {
public:
    using Exception::Exception;
};

std::string Bytes(std::size_t size) { return std::to_string(size) + " バイト"; }

// Copies the picture of the two blocks into picture. Both blocks must be
// there and each must hold what the header says it needs: the header its
// colour table or masks, the pixel block its rows.
void CopyPicture(TPlugInOutput& output, TBitmap& picture) {
    const void* bits = output.Bits.Lock();
    const void* info = output.Info.Lock();
    if (!info)
        throw EUnusableOutput(output.Info.Handle() ? "情報ブロックを参照できません" : "情報ブロックがありません");
    TDibFormat format;
    const std::size_t infoSize = output.Info.Size();
    if (!ReadDibFormat(info, infoSize, format))
        throw EUnusableOutput("情報ブロック (" + Bytes(infoSize) + ") のヘッダーが不正か、ブロックに収まりません");
    // A handle that is no block of the allocator's (freed, made up) may
    // still lock, as a fixed pointer does; it has no size.
    const std::size_t bitsSize = output.Bits.Size();
    if (!bits || bitsSize == 0)
        throw EUnusableOutput(output.Bits.Handle() ? "画素ブロックを参照できません" : "画素ブロックがありません");
    if (bitsSize < format.ImageSize())
        throw EUnusableOutput("画素ブロックは " + Bytes(bitsSize) + "で、ヘッダーの " + std::to_string(format.Width) +
                              " × " + std::to_string(format.Height) + " には " + Bytes(format.ImageSize()) +
                              "が必要です");
    // Width and height at once: the platform's bitmap keeps no width while
    // its height is 0, so setting them one after the other would lose it.
    picture.SetSize(format.Width, format.Height);
    if (!CopyDibRows(format, bits, bitsSize, picture))
        throw EUnusableOutput("画素ブロック (" + Bytes(bitsSize) + ") の画素が読めません");
}

}  // namespace

void TSpiLib32::DecodeFile(const std::string& fileName, TBitmap& bitmap) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    DecodeStream(file, bitmap);
}

void TSpiLib32::DecodeStream(TStream& stream, TBitmap& bitmap) {
    const std::int64_t size = stream.Size();
    if (size < 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max())
        throw EOutOfMemory("メモリが不足しています");
    TMemoryImage image(static_cast<std::size_t>(size));
    stream.SetPosition(0);
    if (size > 0) stream.ReadBuffer(image.Data(), image.Size());
    DecodeImage(image, bitmap);
}

void TSpiLib32::DecodeMemory(const void* buffer, std::size_t size, TBitmap& bitmap) {
    if (size == 0 || !buffer) return;
    TMemoryImage image(size);
    std::memcpy(image.Data(), buffer, size);
    DecodeImage(image, bitmap);
}

bool TSpiLib32::TryPlugIn(TPicPlug& plug, const TMemoryImage& image, TBitmap& bitmap,
                          std::vector<std::exception_ptr>& answers) {
    try {
        // A plug-in lacking either entry accepts nothing, and so is never
        // called through a missing one.
        if (!plug.Usable() || !plug.Accepts(image)) return false;
        spi::THandle info = nullptr;
        spi::THandle bits = nullptr;
        const int result = plug.Picture(image, info, bits);
        DeliverPicture(info, bits, bitmap, plug.FileName, result);
        return true;
    } catch (const EPlugInRefusal&) {
        answers.push_back(std::current_exception());
    } catch (const EPlugInFault&) {
        answers.push_back(std::current_exception());
    }
    return false;
}

// Every plug-in that accepts the picture is asked in turn until one
// delivers it. When none does, a single answer is raised as it came, and
// several as one refusal that lists them all.
void TSpiLib32::DecodeImage(const TMemoryImage& image, TBitmap& bitmap) {
    if (image.Size() == 0) return;
    std::vector<std::exception_ptr> answers;
    for (std::size_t i = 0; i < FPicPlugs.size(); ++i)
        if (TryPlugIn(*FPicPlugs[i], image, bitmap, answers)) return;
    if (answers.empty()) return;
    if (answers.size() == 1) std::rethrow_exception(answers.front());
    std::string all = "この画像を受け付けたプラグインは、どれも画像を返しませんでした。";
    for (const std::exception_ptr& answer : answers) {
        try {
            std::rethrow_exception(answer);
        } catch (const Exception& e) {
            all += "\n" + e.Message();
        }
    }
    throw EPlugInRefusal(all);
}

void TSpiLib32::DeliverPicture(spi::THandle info, spi::THandle bits, TBitmap& bitmap, const std::string& fileName,
                               int result) {
    TPlugInOutput output(info, bits);
    TBitmap picture;
    picture.SetPixelFormat(bitmap.PixelFormat());
    const std::string code = result == spi::spiSuccess ? "" : "結果コード " + std::to_string(result) + "、";
    try {
        CopyPicture(output, picture);
    } catch (const EUnusableOutput& e) {
        throw EPlugInRefusal(PlugInRefusalMessage(fileName, "GetPicture", code + e.Message()));
    } catch (const std::exception& e) {
        throw EPlugInRefusal(PlugInRefusalMessage(fileName, "GetPicture", code + e.what()));
    }
    bitmap.Swap(picture);
}

}  // namespace quirn
