// Compressing in segments: the joined stream must inflate (with zlib, which
// no one here wrote) to exactly the input, whatever the data, the segment
// size, the engine and the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "png/DeflateBlocks.h"
#include "png/SegmentDeflate.h"

using namespace quirn;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Runs of repeated patterns, plain noise and flat stretches, so that the
// compressors write stored, fixed and dynamic blocks.
TBytes MixedData(std::mt19937& random, std::size_t size) {
    TBytes data;
    while (data.size() < size) {
        const std::size_t run = std::min<std::size_t>(size - data.size(), 1 + random() % 40000);
        switch (random() % 4) {
            case 0:
                for (std::size_t i = 0; i < run; ++i) data.push_back(static_cast<std::uint8_t>(random()));
                break;
            case 1: data.insert(data.end(), run, static_cast<std::uint8_t>(random())); break;
            default: {
                const std::size_t period = 1 + random() % 300;
                for (std::size_t i = 0; i < run; ++i)
                    data.push_back(static_cast<std::uint8_t>((i % period) * 7 + (random() % 50 == 0 ? random() : 0)));
            }
        }
    }
    return data;
}

// Words from a small vocabulary, with spaces, line ends and digits: at
// level 9 libdeflate's 9 writes it a little smaller than zlib, and its 10
// smaller still.
TBytes TextLikeData(std::mt19937& random, std::size_t size) {
    static const char* const words[] = {"the",     "picture", "pixel",  "agree", "background", "colour",
                                        "compare", "row",     "filter", "zlib",  "deflate",    "window"};
    TBytes data;
    while (data.size() < size) {
        const std::string word = words[random() % 12];
        data.insert(data.end(), word.begin(), word.end());
        data.push_back(random() % 9 ? ' ' : '\n');
        if (random() % 5 == 0) data.push_back(static_cast<std::uint8_t>('0' + random() % 10));
    }
    data.resize(size);
    return data;
}

TBytes Compress(const TBytes& input, int level, const TSegmentOptions& options, std::size_t piece) {
    TBytes out;
    TSegmentDeflater deflater(
        level, [&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); }, options);
    for (std::size_t i = 0; i < input.size(); i += piece)
        deflater.Write(input.data() + i, std::min(piece, input.size() - i));
    deflater.Finish();
    return out;
}

TBytes Inflate(const TBytes& stream, std::size_t expected) {
    TBytes out(expected + 1);
    uLongf size = static_cast<uLongf>(out.size());
    const int result = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    if (result != Z_OK) return {};
    out.resize(size);
    return out;
}

}  // namespace

TEST(SegmentDeflate, JoinedStreamInflatesToTheInput) {
    std::mt19937 random(20240611);
    const TDeflateEngine engines[] = {TDeflateEngine::deZlib, TDeflateEngine::deLibdeflate, TDeflateEngine::deAuto};
    for (int round = 0; round < 24; ++round) {
        const TBytes input = MixedData(random, random() % 3 ? random() % 400000 : random() % 100);
        TSegmentOptions options;
        options.Engine = engines[round % 3];
        options.SegmentSize = 1 + random() % (round % 2 ? 70000 : 500);
        const int level = static_cast<int>(random() % 10);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(input.size()) + " bytes, segments of " +
                     std::to_string(options.SegmentSize) + ", level " + std::to_string(level));
        options.Threads = 1;
        const TBytes one = Compress(input, level, options, 1 + random() % 5000);
        options.Threads = 3;
        const TBytes three = Compress(input, level, options, 1 + random() % 5000);
        EXPECT_EQ(one, three) << "the thread count changed the bytes";
        EXPECT_EQ(Inflate(one, input.size()), input);
    }
}

TEST(SegmentDeflate, HeaderIsZlibsOwnForEachLevel) {
    const TBytes input(1000, 'q');
    for (int level = 0; level <= 9; ++level) {
        TBytes expected(compressBound(static_cast<uLong>(input.size())));
        uLongf size = static_cast<uLongf>(expected.size());
        ASSERT_EQ(compress2(expected.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
        const TBytes ours = Compress(input, level, {}, input.size());
        ASSERT_GE(ours.size(), 2u);
        EXPECT_EQ(ours[0], expected[0]) << level;
        EXPECT_EQ(ours[1], expected[1]) << level;
    }
}

TEST(SegmentDeflate, FirstSegmentChoosesTheQuickestMethodWithinTheBar) {
    // A single segment: the output is exactly what the first listed method
    // within the bar (zlib's own way at the level) writes alone; with
    // smallest, what the method that makes it smallest writes. At level 9
    // the noise goes to the bar though libdeflate's 10 writes it a little
    // smaller.
    std::mt19937 random(5);
    TBytes noise(200000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random() & 0x0F);
    TBytes detail;
    for (int row = 0; row < 200; ++row)
        for (int x = 0; x < 1000; ++x)
            detail.push_back(static_cast<std::uint8_t>((x * 7 + row * 3) % 11 < 3 && random() % 20 ? 20 : 200));
    TBytes text = TextLikeData(random, 200000);
    const struct {
        int level;
        bool smallest;
    } settings[] = {{1, false}, {6, false}, {9, false}, {9, true}};
    for (const auto& setting : settings) {
        for (const TBytes* data : {&noise, &detail, &text}) {
            SCOPED_TRACE("level " + std::to_string(setting.level) + (setting.smallest ? " smallest" : "") +
                         (data == &noise    ? ", noise"
                          : data == &detail ? ", detail"
                                            : ", text"));
            TSegmentOptions options;
            options.SegmentSize = data->size() + 1;  // one segment, the last
            options.Smallest = setting.smallest;
            const auto methods = DeflateMethods(setting.level, setting.smallest);
            ASSERT_GE(methods.size(), 2u);
            std::vector<TBytes> alone;
            for (const TDeflateMethod& method : methods) {
                options.Methods = {method};
                alone.push_back(Compress(*data, setting.level, options, data->size()));
            }
            // libdeflate, which starts each segment afresh, must beat the
            // bar by half a per cent.
            std::size_t expected = 0;
            const auto bar = std::find_if(methods.begin(), methods.end(), [](auto& m) { return m.Bar; });
            EXPECT_EQ(bar == methods.end(), setting.smallest);
            for (std::size_t m = 0; m < methods.size(); ++m) {
                if (bar == methods.end()) {
                    if (alone[m].size() < alone[expected].size()) expected = m;
                    continue;
                }
                const std::size_t barSize = alone[static_cast<std::size_t>(bar - methods.begin())].size();
                if (methods[m].Libdeflate ? alone[m].size() * 1000 <= barSize * 995 : alone[m].size() <= barSize) {
                    expected = m;
                    break;
                }
            }
            options.Methods.clear();
            EXPECT_EQ(Compress(*data, setting.level, options, data->size()), alone[expected]);
        }
    }
}

namespace {

// One segment as zlib itself makes it: primed with the 32 KiB before it,
// ended by a sync flush (the last one finished), without the zlib frame.
TBytes ZlibSegment(const TBytes& data, std::size_t at, std::size_t size, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    const std::size_t from = at > 32768 ? at - 32768 : 0;
    if (at > 0) deflateSetDictionary(&z, data.data() + from, static_cast<uInt>(at - from));
    size = std::min(size, data.size() - at);
    TBytes out(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, at + size == data.size() ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The raw deflate bytes of a zlib stream.
TBytes Body(const TBytes& stream) { return TBytes(stream.begin() + 2, stream.end() - 4); }

// Noise that no method can shrink, then long repeats, which Huffman coding
// alone cannot shrink either and a search for matches can.
TBytes NoiseThenRepeats(std::size_t noise, std::size_t repeats) {
    std::mt19937 random(9);
    TBytes data(noise);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < repeats; ++i) data.push_back(static_cast<std::uint8_t>("pixels agree "[i % 13]));
    return data;
}

}  // namespace

TEST(SegmentDeflate, ALaterProbeLeavesAMethodThatFallsBehindTheBar) {
    // Segments of 10000 bytes, a probe every second one. On the noise of
    // the first four Huffman coding alone is as small as the bar; the probe
    // at the fifth meets repeats, and the bar compresses the rest.
    const TBytes data = NoiseThenRepeats(40000, 39000);
    TSegmentOptions options;
    options.SegmentSize = 10000;
    options.ProbeSize = 3000;
    options.ProbeInterval = 2;
    options.Methods = {{false, 9, Z_HUFFMAN_ONLY}, {false, 9, Z_DEFAULT_STRATEGY, true}};
    TBytes expected;
    for (std::size_t at = 0; at < data.size(); at += options.SegmentSize) {
        const TBytes piece = ZlibSegment(data, at, options.SegmentSize, 9, at < 40000 ? Z_HUFFMAN_ONLY : 0);
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    for (const unsigned threads : {1u, 2u, 8u}) {
        options.Threads = threads;
        const TBytes out = Compress(data, 9, options, 777);
        EXPECT_EQ(Body(out), expected) << threads << " threads";
        EXPECT_EQ(Inflate(out, data.size()), data);
    }
}

TEST(SegmentDeflate, WithoutABarTheSmallestSamplesSoFarChoose) {
    // Huffman coding alone is smaller on the noise than a search that
    // spends bits on chance matches, and far larger on the repeats. Every
    // segment is a probe whose sample is the whole segment: each is
    // compressed by the method whose samples add up smallest so far.
    std::mt19937 random(4);
    TBytes data(30000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random() & 0x0F);
    const TBytes repeats = NoiseThenRepeats(0, 29000);
    data.insert(data.end(), repeats.begin(), repeats.end());
    TSegmentOptions options;
    options.SegmentSize = 10000;
    options.ProbeInterval = 1;
    options.Methods = {{false, 9, Z_HUFFMAN_ONLY}, {false, 9, Z_DEFAULT_STRATEGY}};
    TBytes expected;
    std::vector<int> kept;
    std::size_t huffmanSum = 0, searchSum = 0;
    for (std::size_t at = 0; at < data.size(); at += options.SegmentSize) {
        const TBytes huffman = ZlibSegment(data, at, options.SegmentSize, 9, Z_HUFFMAN_ONLY);
        const TBytes search = ZlibSegment(data, at, options.SegmentSize, 9, Z_DEFAULT_STRATEGY);
        huffmanSum += huffman.size();
        searchSum += search.size();
        kept.push_back(searchSum < huffmanSum);
        const TBytes& piece = kept.back() ? search : huffman;
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(kept, (std::vector<int>{0, 0, 0, 1, 1, 1}));  // the data shows what it should
    for (const unsigned threads : {1u, 3u}) {
        options.Threads = threads;
        EXPECT_EQ(Body(Compress(data, 9, options, 1234)), expected) << threads << " threads";
    }
}

TEST(SegmentDeflate, HeldBytesStayBoundedWhateverTheLength) {
    // Sixteen segments, the sink slower than the workers: no more segments'
    // bytes are held than the threads keep in flight.
    std::mt19937 random(12);
    const TBytes data = MixedData(random, 16 * 20000);
    for (const unsigned threads : {1u, 2u, 8u}) {
        TSegmentOptions options;
        options.SegmentSize = 20000;
        options.Threads = threads;
        TBytes out;
        TSegmentDeflater deflater(
            9,
            [&](const std::uint8_t* b, std::size_t n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                out.insert(out.end(), b, b + n);
            },
            options);
        deflater.Write(data.data(), data.size());
        deflater.Finish();
        EXPECT_LE(deflater.PeakHeldSegments(), threads) << threads << " threads";
        EXPECT_GE(deflater.PeakHeldSegments(), 1u);
        EXPECT_EQ(Inflate(out, data.size()), data);
    }
}

TEST(DeflateBlocks, FindsTheEndOfEveryKindOfBlock) {
    // zlib's own streams: stored (level 0), fixed codes, dynamic codes.
    // Bytes whose every value is half as common as the one before: their
    // codes run to the longest deflate allows.
    const auto skewed = [](std::mt19937& random, std::size_t size) {
        TBytes bytes(size);
        for (auto& b : bytes) {
            int value = 0;
            while (value < 255 && random() % 2) ++value;
            b = static_cast<std::uint8_t>(value);
        }
        return bytes;
    };
    struct TCase {
        const char* name;
        int level;
        int strategy;
        std::size_t size;
        bool skewed = false;
    } cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY, 70000},
                 {"fixed", 9, Z_FIXED, 5000},
                 {"dynamic", 9, Z_DEFAULT_STRATEGY, 200000},
                 {"codes of up to 15 bits", 9, Z_HUFFMAN_ONLY, 300000, true},
                 {"empty", 9, Z_DEFAULT_STRATEGY, 0}};
    std::mt19937 random(3);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TBytes input = c.skewed ? skewed(random, c.size) : MixedData(random, c.size);
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, c.level, Z_DEFLATED, -15, 8, c.strategy), Z_OK);
        TBytes raw(deflateBound(&z, static_cast<uLong>(input.size())));
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = raw.data();
        z.avail_out = static_cast<uInt>(raw.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        raw.resize(z.total_out);
        deflateEnd(&z);
        const auto end = FindDeflateEnd(raw.data(), raw.size());
        ASSERT_TRUE(end);
        EXPECT_EQ((end->EndBit + 7) / 8, raw.size());
        EXPECT_TRUE(raw[end->FinalHeaderBit / 8] >> (end->FinalHeaderBit % 8) & 1);
        // Joinable, the stream followed by itself inflates to the input twice.
        TBytes joined = raw;
        ASSERT_TRUE(MakeDeflateJoinable(joined));
        joined.insert(joined.end(), raw.begin(), raw.end());
        TBytes twice(2 * input.size() + 1);
        z_stream in{};
        ASSERT_EQ(inflateInit2(&in, -15), Z_OK);
        in.next_in = joined.data();
        in.avail_in = static_cast<uInt>(joined.size());
        in.next_out = twice.data();
        in.avail_out = static_cast<uInt>(twice.size());
        EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(in.avail_in, 0u);
        twice.resize(in.total_out);
        inflateEnd(&in);
        TBytes expected = input;
        expected.insert(expected.end(), input.begin(), input.end());
        EXPECT_EQ(twice, expected);
    }
}

TEST(DeflateBlocks, RefusesBrokenStreams) {
    const TBytes cases[] = {
        {},                                   // nothing
        {0x07},                               // reserved block type
        {0x01, 0x05, 0x00, 0x00},             // stored length without its complement
        {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'},  // stored block cut short
        {0x05, 0xE0},                         // dynamic header with nothing after it
    };
    for (const TBytes& c : cases) {
        EXPECT_FALSE(FindDeflateEnd(c.data(), c.size()));
        TBytes copy = c;
        EXPECT_FALSE(MakeDeflateJoinable(copy));
        EXPECT_EQ(copy, c);
    }
}
