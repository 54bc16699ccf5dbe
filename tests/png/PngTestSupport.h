// Building PNG streams byte by byte for the codec's tests, and reading the
// decoded image back pixel by pixel from the codec's buffers.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/files/Streams.h"
#include "png/pngimage_internal.h"

namespace pngtest {

inline std::string Be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A chunk with the CRC zlib computes (independent of the codec's own).
inline std::string Chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(crc);
}

// A byte string from small integers.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

inline std::string Signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

inline std::string HeaderData(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0,
                              int compression = 0, int filter = 0) {
    return Be32(width) + Be32(height) +
           std::string{static_cast<char>(depth), static_cast<char>(colorType), static_cast<char>(compression),
                       static_cast<char>(filter), static_cast<char>(interlace)};
}

inline std::string Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0) {
    return Chunk("IHDR", HeaderData(width, height, depth, colorType, interlace));
}

inline std::string Compress(const std::string& raw, int level = 9) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

// IDAT chunks holding `compressed`, cut into pieces of at most `piece` bytes.
inline std::string Idats(const std::string& compressed, std::size_t piece = 1u << 30) {
    std::string out;
    for (std::size_t at = 0; at < compressed.size(); at += piece) out += Chunk("IDAT", compressed.substr(at, piece));
    return out;
}

inline std::string Iend() { return Chunk("IEND", ""); }

// A whole PNG: header, the extra chunks, the image data of the raw
// (filter byte + row) bytes, end.
inline std::string Png(const std::string& ihdr, const std::string& raw, const std::string& before = "",
                       std::size_t piece = 1u << 30) {
    return Signature() + ihdr + before + Idats(Compress(raw), piece) + Iend();
}

inline void Load(quirn::TPNGObject& png, const std::string& bytes) {
    quirn::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SetPosition(0);
    png.LoadFromStream(stream);
}

// The message of the E that loading `bytes` raises, or what happened instead.
template <class E>
std::string MessageOf(const std::string& bytes) {
    quirn::TPNGObject png;
    try {
        Load(png, bytes);
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

inline std::string Save(quirn::TPNGObject& png) {
    quirn::TMemoryStream stream;
    png.SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// The colour of pixel (x, y) as the buffers hold it: through the colour
// table for 1, 4 and 8 bits, blue-green-red at 24 bits. $00BBGGRR.
inline std::uint32_t DibColor(const quirn::TChunkIHDR& h, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* row = h.Row(y);
    const int bits = h.BitCount();
    if (bits == 24) {
        const std::uint8_t* p = row + 3 * x;
        return p[2] | (p[1] << 8) | (p[0] << 16);
    }
    const unsigned index = (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
    const quirn::TRGBQuad& q = h.DibInfo().bmiColors[index];
    return q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16);
}

// The raw pixel value (index or packed bytes) without the colour table.
inline unsigned DibIndex(const quirn::TChunkIHDR& h, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* row = h.Row(y);
    const int bits = h.BitCount();
    return (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
}

struct FileChunk {
    std::string type, data;
};

// The chunks of a PNG file (after its signature), as they stand.
inline std::vector<FileChunk> ParseChunks(const std::string& file) {
    std::vector<FileChunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(file.data() + at);
        const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

inline std::string Inflate(const std::string& packed) {
    z_stream z{};
    inflateInit(&z);
    std::string out;
    char buffer[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// The filtered rows of a file: its IDAT data joined and inflated.
inline std::string ImageData(const std::string& file) {
    std::string packed;
    for (const auto& c : ParseChunks(file))
        if (c.type == "IDAT") packed += c.data;
    return Inflate(packed);
}

}  // namespace pngtest
