// The adapter between the codec and zlib: streaming inflate and deflate for
// the image data, and whole-buffer (de)compression for compressed text.
#include <algorithm>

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

std::string StreamMessage(const z_stream& stream) { return stream.msg ? stream.msg : ""; }

// The largest piece handed to zlib at once: its counters are 32-bit.
constexpr std::size_t MaxZlibPiece = 1u << 30;

}  // namespace

bool InflateBuffer(const std::uint8_t* input, std::size_t inputSize, std::vector<std::uint8_t>& output,
                   std::string& errorText, std::size_t outputLimit, std::size_t* consumed) {
    output.clear();
    if (consumed) *consumed = 0;
    z_stream stream;
    PrepareZlibStream(stream);
    if (inflateInit(&stream) != Z_OK) {
        errorText = StreamMessage(stream);
        return false;
    }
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
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_OK || result == Z_STREAM_END) {
            const std::size_t produced = sizeof scratch - stream.avail_out;
            if (consumed) *consumed += produced;
            if (produced > outputLimit - output.size()) {
                errorText = "output beyond its limit";
                inflateEnd(&stream);
                output.clear();
                return false;
            }
            output.insert(output.end(), scratch, scratch + produced);
        }
        if (result == Z_STREAM_END) break;
        // A preset dictionary is never available to the codec, and a stream
        // that can make no more progress would be asked again forever.
        if (result == Z_NEED_DICT || result == Z_BUF_ERROR || result < 0) {
            errorText = result == Z_NEED_DICT ? ZlibErrorText(Z_NEED_DICT) : StreamMessage(stream);
            if (result == Z_BUF_ERROR && errorText.empty()) errorText = ZlibErrorText(Z_BUF_ERROR);
            inflateEnd(&stream);
            output.clear();
            return false;
        }
    }
    inflateEnd(&stream);
    return true;
}

bool DeflateBuffer(const std::uint8_t* input, std::size_t inputSize, int level, std::vector<std::uint8_t>& output,
                   std::string& errorText) {
    output.clear();
    z_stream stream;
    PrepareZlibStream(stream);
    if (deflateInit(&stream, std::clamp(level, 0, 9)) != Z_OK) {
        errorText = StreamMessage(stream);
        return false;
    }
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
        const int result = deflate(&stream, inputLeft > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (result < 0 && result != Z_BUF_ERROR) {
            errorText = StreamMessage(stream);
            deflateEnd(&stream);
            output.clear();
            return false;
        }
        output.insert(output.end(), scratch, scratch + (sizeof scratch - stream.avail_out));
        if (result == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return true;
}

}  // namespace quirn
