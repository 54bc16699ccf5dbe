// The smallest file's filters: besides choosing each row's filter by its
// repetition count, every single filter for the whole picture (None
// included) is tried, and the set whose rows compress smallest is written.
// The sets are judged on bands of rows spread over the picture, each band
// compressed alone by libdeflate, on every core; the judgement depends on
// sizes only, so the file is the same on any number of them.
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>

#include "png/pngimage_internal.h"

namespace quirn {

namespace {

// An eighth of the rows, in bands of 32: long enough for the compressor to
// find what the rows share, spread enough to meet every part of the picture.
constexpr std::int32_t BandRows = 32;
constexpr std::int32_t BandEvery = 8;
constexpr int SampleLevel = 4;

constexpr std::array<std::uint8_t, 6> FilterSets = {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10};

struct TFreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

bool Sampled(std::int32_t y, std::int32_t height) {
    // A short picture is judged on all of its rows.
    return height < BandRows * BandEvery || (y / BandRows) % BandEvery == 0;
}

}  // namespace

std::uint8_t TIdatCodec::SmallestFilterSet() const {
    std::array<std::uint64_t, FilterSets.size()> sizes{};
    unsigned threads =
        FOwnerImage->EncoderThreads() ? FOwnerImage->EncoderThreads() : std::thread::hardware_concurrency();
    threads = std::clamp<unsigned>(threads, 1, FilterSets.size());
    const auto judge = [&](unsigned first) {
        // Each thread filters the rows with a codec of its own.
        TIdatCodec codec = *this;
        for (std::size_t i = first; i < FilterSets.size(); i += threads) sizes[i] = codec.SampledSize(FilterSets[i]);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(judge, t);
    judge(0);
    for (auto& worker : workers) worker.join();
    // Ties go to the per-row choice, then to the lower filter type.
    const auto best = std::min_element(sizes.begin(), sizes.end());
    return FilterSets[static_cast<std::size_t>(best - sizes.begin())];
}

// The compressed size of the sampled bands, the rows filtered with filters.
std::uint64_t TIdatCodec::SampledSize(std::uint8_t filters) {
    const std::unique_ptr<libdeflate_compressor, TFreeCompressor> compressor(libdeflate_alloc_compressor(SampleLevel));
    if (!compressor) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    FFilters = filters;
    std::fill(FEncodeRows[LastRawRow].begin(), FEncodeRows[LastRawRow].end(), 0);
    std::vector<std::uint8_t> band, out;
    std::uint64_t total = 0;
    const auto compress = [&] {
        out.resize(libdeflate_deflate_compress_bound(compressor.get(), band.size()));
        total += libdeflate_deflate_compress(compressor.get(), band.data(), band.size(), out.data(), out.size());
        band.clear();
    };
    for (std::int32_t y = 0; y < FHeight; ++y) {
        if (!Sampled(y, FHeight)) {
            // Only the raw row before a band is needed, as its previous row.
            if (y + 1 == FHeight || !Sampled(y + 1, FHeight)) continue;
            PackRow(y, 0, 1, FWidth);
            std::memcpy(FEncodeRows[LastRawRow].data(), FEncodeRows[PackedRow].data(),
                        static_cast<std::size_t>(FRowSize));
            continue;
        }
        PackRow(y, 0, 1, FWidth);
        const auto t = static_cast<std::uint8_t>(ChooseRowFilter());
        band.push_back(t);
        band.insert(band.end(), FEncodeRows[t].begin(), FEncodeRows[t].begin() + FRowSize);
        if (y + 1 == FHeight || !Sampled(y + 1, FHeight) || (y + 1) % BandRows == 0) compress();
    }
    std::fill(FEncodeRows[LastRawRow].begin(), FEncodeRows[LastRawRow].end(), 0);
    return total;
}

}  // namespace quirn
