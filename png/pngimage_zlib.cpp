// The adapter between the codec and zlib: streaming inflate and deflate for
// the image data, and whole-buffer (de)compression for compressed text.
#include <algorithm>

#include "platform/ScopeExit.h"
#include "png/pngimage_internal.h"
#include "png/pngzlib.h"

namespace quirn {

void RaiseZlibError(int result) {
    RaisePngError<EPNGZLIBError>(std::string(PngMessage(EPngZLIBErrorText)) + ZlibErrorText(result));
}

TZlibState::~TZlibState() {
    if (Inflating) inflateEnd(&ZStream);
    if (Deflating) deflateEnd(&ZStream);
}

void StartInflate(TStream& stream, TZlibState& state) {
    EndInflate(state);
    EndDeflate(state);
    PrepareZlibStream(state.ZStream);
    state.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(InflateBufferSize);
    state.BufferSize = InflateBufferSize;
    state.Stream = &stream;
    const int result = inflateInit(&state.ZStream);
    if (result != Z_OK) RaiseZlibError(result);
    state.Inflating = true;
}

void EndInflate(TZlibState& state) {
    if (state.Inflating) inflateEnd(&state.ZStream);
    state.Inflating = false;
    state.Buffer.reset();
    state.BufferSize = 0;
}

void StartDeflate(TStream& stream, int level, std::uint32_t bufferSize, TZlibState& state, int strategy) {
    EndInflate(state);
    EndDeflate(state);
    PrepareZlibStream(state.ZStream);
    state.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize);
    state.BufferSize = bufferSize;
    state.Stream = &stream;
    state.ZStream.next_out = state.Buffer.get();
    state.ZStream.avail_out = bufferSize;
    const int result = deflateInit2(&state.ZStream, std::clamp(level, 0, 9), Z_DEFLATED, 15, 8, strategy);
    if (result != Z_OK) RaiseZlibError(result);
    state.Deflating = true;
}

void EndDeflate(TZlibState& state) {
    if (state.Deflating) deflateEnd(&state.ZStream);
    state.Deflating = false;
    state.Buffer.reset();
    state.BufferSize = 0;
}

namespace {

// The largest piece handed to zlib at once: its counters are 32-bit.
constexpr std::size_t MaxZlibPiece = 1u << 30;

// Runs a started stream over the whole input until it ends: feeds zlib
// pieces its counters can hold, makes each call through step(moreInput),
// and hands what every call makes to keep, which returns false to stop.
// Gives Z_STREAM_END when the stream ended, else the result that stopped
// it (Z_OK when keep refused). A preset dictionary is never available, and
// a stream that can make no more progress would be asked again forever.
template <class Step, class Keep>
int PumpZlib(z_stream& stream, const std::uint8_t* input, std::size_t inputSize, Step step, Keep keep) {
    std::uint8_t scratch[256];
    stream.next_in = const_cast<Bytef*>(input);
    std::size_t inputLeft = inputSize;
    for (;;) {
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.avail_in = static_cast<uInt>(std::min(inputLeft, MaxZlibPiece));
            inputLeft -= stream.avail_in;
        }
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        const int result = step(inputLeft > 0);
        if (result == Z_NEED_DICT || result == Z_BUF_ERROR || result < 0) return result;
        if (!keep(scratch, sizeof scratch - stream.avail_out)) return Z_OK;
        if (result == Z_STREAM_END) return result;
    }
}

std::string FailureText(const z_stream& stream, int result) {
    if (result == Z_NEED_DICT) return ZlibErrorText(Z_NEED_DICT);
    std::string text = stream.msg ? stream.msg : "";
    if (result == Z_BUF_ERROR && text.empty()) text = ZlibErrorText(Z_BUF_ERROR);
    return text;
}

}  // namespace

bool InflateBuffer(const std::uint8_t* input, std::size_t inputSize, std::vector<std::uint8_t>& output,
                   std::string& errorText, std::size_t outputLimit, std::size_t* consumed) {
    output.clear();
    if (consumed) *consumed = 0;
    z_stream stream;
    PrepareZlibStream(stream);
    if (inflateInit(&stream) != Z_OK) {
        errorText = FailureText(stream, Z_OK);
        return false;
    }
    const TScopeExit end([&stream] { inflateEnd(&stream); });
    const auto keep = [&](const std::uint8_t* bytes, std::size_t count) {
        if (consumed) *consumed += count;
        if (count > outputLimit - output.size()) return false;
        output.insert(output.end(), bytes, bytes + count);
        return true;
    };
    const int result = PumpZlib(
        stream, input, inputSize, [&stream](bool) { return inflate(&stream, Z_NO_FLUSH); }, keep);
    if (result == Z_STREAM_END) return true;
    errorText = result == Z_OK ? "output beyond its limit" : FailureText(stream, result);
    output.clear();
    return false;
}

bool DeflateBuffer(const std::uint8_t* input, std::size_t inputSize, int level, std::vector<std::uint8_t>& output,
                   std::string& errorText) {
    output.clear();
    z_stream stream;
    PrepareZlibStream(stream);
    if (deflateInit(&stream, std::clamp(level, 0, 9)) != Z_OK) {
        errorText = FailureText(stream, Z_OK);
        return false;
    }
    const TScopeExit end([&stream] { deflateEnd(&stream); });
    const auto keep = [&output](const std::uint8_t* bytes, std::size_t count) {
        output.insert(output.end(), bytes, bytes + count);
        return true;
    };
    const int result = PumpZlib(
        stream, input, inputSize,
        [&stream](bool moreInput) { return deflate(&stream, moreInput ? Z_NO_FLUSH : Z_FINISH); }, keep);
    if (result == Z_STREAM_END) return true;
    errorText = FailureText(stream, result);
    output.clear();
    return false;
}

}  // namespace quirn
