// Deflating a long run of bytes on every core: the input is cut into
// segments of a fixed size, each segment is compressed on a worker thread,
// and the pieces are joined in order into one zlib stream whose Adler-32 is
// combined from the segments'. The segment size never depends on the number
// of threads, so the output bytes are the same on any machine.
//
// Compressed bytes reach the sink in order, on the thread that calls Write
// and Finish, as soon as the segments before them are done; at most a few
// segments per thread are held at once. While the first segment is
// compressed by both engines to choose between them, idle workers compress
// the next segments ahead of the choice with the engine it will likely make.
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

enum class TDeflateEngine {
    deAuto,        // the first segment is compressed by both; the rest by the one that suits the data
    deZlib,        // segments primed with the previous 32 KiB, ended by a sync flush
    deLibdeflate,  // complete streams, joined by walking their blocks
};

struct TSegmentOptions {
    // The size the codec uses: large enough that a segment's fresh start
    // (no history before it) costs little, small enough to share 4K
    // pictures among a few cores.
    static constexpr std::size_t DefaultSegmentSize = 1u << 20;

    std::size_t SegmentSize = DefaultSegmentSize;
    TDeflateEngine Engine = TDeflateEngine::deAuto;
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

    void Submit(bool last);
    void RunOnCaller(const std::shared_ptr<TJob>& job, std::unique_lock<std::mutex>& lock);
    void EmitFront(std::unique_lock<std::mutex>& lock);
    void WorkerLoop();
    void Run(const TTask& task, std::unique_lock<std::mutex>& lock, void*& compressor);
    void Settle(TJob& job) const;
    bool NextTask(TTask& task) const;
    bool FindTask(const TJob& job, int& engine) const;
    static TDeflateEngine Choose(std::size_t zlibSize, std::size_t libdeflateSize);
    void Compress(const TJob& job, int engine, std::vector<std::uint8_t>& output, void*& compressor) const;

    int FLevel;
    TSink FSink;
    TSegmentOptions FOptions;
    std::vector<std::uint8_t> FCurrent;
    std::vector<std::uint8_t> FHistory;  // the last 32 KiB before FCurrent (zlib engine)
    bool FFirstSubmitted = false;
    std::uint32_t FAdler = 1;
    bool FHeaderWritten = false;
    bool FFinished = false;

    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::deque<std::shared_ptr<TJob>> FJobs;  // in stream order, oldest first
    bool FStopping = false;
    TDeflateEngine FEngine;                                // deAuto until the first segment has chosen
    TDeflateEngine FGuess = TDeflateEngine::deLibdeflate;  // what idle workers compress ahead of the choice
    std::vector<std::thread> FWorkers;                     // none with one thread: the caller compresses
    void* FOwnCompressor = nullptr;                        // the caller's libdeflate compressor then
};

}  // namespace quirn
