// Deflating a long run of bytes on every core: the input is cut into
// segments of a fixed size, each segment is compressed on a worker thread,
// and the pieces are joined in order into one zlib stream whose Adler-32 is
// combined from the segments'. zlib's segments are primed with the 32 KiB of
// input before them and end on a byte boundary (a sync flush), libdeflate's
// are complete streams joined by walking their blocks, so every segment may
// use a method of its own. The segment size never depends on the number of
// threads, so the output bytes are the same on any machine.
//
// A level has a few candidate methods (zlib at one or two levels, with
// either strategy, and libdeflate below 9), one of them the bar: what a
// program on zlib writes at that level. The choice is judged on samples spread over the whole
// stream: at every few segments (a probe) the start of the segment is
// compressed by each method still in the running, under the conditions the
// segment itself meets, and the sample sizes add up over the probes. Each
// segment is compressed by the quickest method whose sum so far is no larger
// than the bar's; a method once left behind is not taken up again. Without a
// bar (the smallest file) every method is sampled at every probe, and the
// one whose samples are the smallest so far compresses. Compressed bytes reach the sink
// in order, on the thread that calls Write and Finish, as soon as the
// segments before them are done; at most one segment per thread is held at
// once, and the one being filled.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quirn {

// Which of a level's candidate methods may be used.
enum class TDeflateEngine {
    deAuto,        // all of them: the first segment chooses
    deZlib,        // zlib's only: segments primed with the previous 32 KiB, ended by a sync flush
    deLibdeflate,  // libdeflate's only: complete streams, joined by walking their blocks
};

// One way to compress a segment.
struct TDeflateMethod {
    bool Libdeflate = false;
    int Level = 9;     // zlib 0 to 9, libdeflate 0 to 12
    int Strategy = 0;  // zlib's Z_DEFAULT_STRATEGY or Z_FILTERED
    bool Bar = false;  // the size the others must reach
    bool operator==(const TDeflateMethod&) const = default;
};

// The candidates for a zlib level (0 to 9), the quickest first, with
// zlib's own way at that level as the bar; with smallest, the strongest
// that are worth their time, and no bar: the smallest file wins.
std::vector<TDeflateMethod> DeflateMethods(int level, bool smallest, TDeflateEngine engine = TDeflateEngine::deAuto);

struct TSegmentOptions {
    // The size the codec uses: large enough that a segment's fresh start
    // (no history before it) costs little, small enough to share 4K
    // pictures among a few cores.
    static constexpr std::size_t DefaultSegmentSize = 1u << 20;

    std::size_t SegmentSize = DefaultSegmentSize;
    TDeflateEngine Engine = TDeflateEngine::deAuto;
    bool Smallest = false;  // the candidates of DeflateMethods(level, true)
    // The candidates themselves, when not empty (at most four).
    std::vector<TDeflateMethod> Methods;
    unsigned Threads = 0;  // 0: one per core
    // Every ProbeInterval-th segment (the first included) is a probe, whose
    // first ProbeSize bytes each method in the running compresses.
    std::size_t ProbeSize = 256u << 10;
    std::size_t ProbeInterval = 4;
};

// When the PNG encoder uses segments: for image data of at least Minimum
// bytes (below it one zlib stream is as quick and a little smaller), with
// these options. Tests change it to send small pictures through segments.
struct TImageSegmenting {
    std::uint64_t Minimum = 4 * TSegmentOptions::DefaultSegmentSize;
    TSegmentOptions Options;
};
TImageSegmenting& ImageSegmenting();

class TSegmentDeflater {
public:
    using TSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    // level is the zlib level 0 to 9 (others are clamped to it).
    TSegmentDeflater(int level, TSink sink, const TSegmentOptions& options = {});
    ~TSegmentDeflater();
    TSegmentDeflater(const TSegmentDeflater&) = delete;
    TSegmentDeflater& operator=(const TSegmentDeflater&) = delete;

    void Write(const std::uint8_t* bytes, std::size_t count);
    // Compresses what is left, hands every remaining byte to the sink and
    // ends the zlib stream. Errors of a worker are raised here or in Write.
    void Finish();

    // The most segments whose compressed bytes were held at once (made
    // and not yet handed to the sink): bounded by the threads (one each),
    // not by the length of the input.
    std::size_t PeakHeldSegments() const { return FPeakHeld; }

private:
    struct TJob;
    struct TTask;
    struct TCompressors;

    void Submit(bool last);
    void EmitFront(std::unique_lock<std::mutex>& lock);
    void KeepSpareOutput(std::vector<std::uint8_t> output);
    void WorkerLoop();
    void Run(const TTask& task, std::unique_lock<std::mutex>& lock, TCompressors& compressors);
    void Record(const TTask& task, std::vector<std::uint8_t> output, std::size_t size);
    void Judge();
    void ChooseAfterProbe(const TJob& job);
    int FirstCandidate() const;
    static constexpr std::size_t LibdeflateLevels = 13;  // 0 to 12
    std::array<bool, LibdeflateLevels> LibdeflateLevelsInRunning() const;
    void Settle(TJob& job);
    void CountHeld();
    bool NextTask(TTask& task) const;
    bool FindTask(const std::shared_ptr<TJob>& job, TTask& task) const;
    void Compress(const TTask& task, std::vector<std::uint8_t>& output, std::size_t& size,
                  TCompressors& compressors) const;

    int FLevel;
    TSink FSink;
    TSegmentOptions FOptions;
    std::vector<TDeflateMethod> FMethods;
    int FBar = -1;               // index of the bar in FMethods, -1 without one
    bool FKeepsHistory = false;  // a zlib method may compress a segment
    std::vector<std::uint8_t> FCurrent;
    std::vector<std::vector<std::uint8_t>> FSpareInputs;   // blocks of done segments, for the next ones
    std::vector<std::vector<std::uint8_t>> FSpareOutputs;  // bytes already with the sink, for workers' scratch
    std::vector<std::uint8_t> FHistory;                    // the last 32 KiB before FCurrent
    std::size_t FSubmitted = 0;
    std::uint32_t FAdler = 1;
    bool FHeaderWritten = false;
    bool FFinished = false;

    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::deque<std::shared_ptr<TJob>> FJobs;  // in stream order, oldest first
    bool FStopping = false;
    int FMethod = 0;                         // the method in use
    std::vector<std::uint64_t> FSampleSums;  // each method's sample bytes over the probes judged
    std::size_t FPeakHeld = 0;
    std::atomic<bool> FEmitting{false};             // a segment's bytes are with the sink
    std::vector<std::thread> FWorkers;              // none with one thread: the caller compresses
    std::unique_ptr<TCompressors> FOwnCompressors;  // the caller's libdeflate compressors then
};

}  // namespace quirn
