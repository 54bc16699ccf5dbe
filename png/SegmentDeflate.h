// Deflating a long run of bytes on every core: the input is cut into
// segments of a fixed size, each segment is compressed on a worker thread,
// and the pieces are joined in order into one zlib stream whose Adler-32 is
// combined from the segments'. The segment size never depends on the number
// of threads, so the output bytes are the same on any machine.
//
// A level has a few candidate methods (zlib with either strategy, libdeflate
// at one or two levels), one of them the bar: what a program on zlib writes
// at that level. The first segment is compressed by every one of them, and
// the quickest that made it no larger than the bar compresses the rest
// (without a bar, the one that made it smallest). Compressed
// bytes reach the sink in order, on the thread that calls Write and Finish,
// as soon as the segments before them are done; at most a few segments per
// thread are held at once. While the first segment chooses, idle workers
// compress the next segments ahead of the choice with the method that leads.
#pragma once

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

private:
    struct TJob;
    struct TTask;

    struct TCompressors;

    void Submit(bool last);
    void RunOnCaller(const std::shared_ptr<TJob>& job, std::unique_lock<std::mutex>& lock);
    void EmitFront(std::unique_lock<std::mutex>& lock);
    void WorkerLoop();
    void Run(const TTask& task, std::unique_lock<std::mutex>& lock, TCompressors& compressors);
    void Record(TJob& job, int method, std::vector<std::uint8_t> output);
    int Leader(const TJob& job, bool& settled) const;
    void Settle(TJob& job);
    bool NextTask(TTask& task) const;
    bool FindTask(const TJob& job, int& method) const;
    void Compress(const TJob& job, int method, std::vector<std::uint8_t>& output, TCompressors& compressors) const;

    int FLevel;
    TSink FSink;
    TSegmentOptions FOptions;
    std::vector<TDeflateMethod> FMethods;
    bool FKeepsHistory = false;  // a zlib method may compress a later segment
    std::vector<std::uint8_t> FCurrent;
    std::vector<std::vector<std::uint8_t>> FSpareInputs;  // blocks of done segments, for the next ones
    std::vector<std::uint8_t> FHistory;                   // the last 32 KiB before FCurrent (zlib engine)
    bool FFirstSubmitted = false;
    std::uint32_t FAdler = 1;
    bool FHeaderWritten = false;
    bool FFinished = false;

    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::deque<std::shared_ptr<TJob>> FJobs;  // in stream order, oldest first
    bool FStopping = false;
    int FChosen = -1;                               // index into FMethods; -1 until the first segment has chosen
    int FGuess = 0;                                 // what idle workers compress ahead of the choice
    std::vector<std::thread> FWorkers;              // none with one thread: the caller compresses
    std::unique_ptr<TCompressors> FOwnCompressors;  // the caller's libdeflate compressors then
};

}  // namespace quirn
