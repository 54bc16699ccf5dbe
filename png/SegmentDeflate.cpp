#include "png/SegmentDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "png/DeflateBlocks.h"
#include "png/pngzlib.h"

namespace quirn {

namespace {

constexpr std::size_t WindowSize = 32768;

// The two header bytes zlib itself writes for a level: deflate, 32 KiB
// window, the level's class, and the check that makes the pair a multiple of 31.
void ZlibHeader(int level, std::uint8_t header[2]) {
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned value = 0x7800u | levelClass << 6;
    value += 31 - value % 31;
    header[0] = static_cast<std::uint8_t>(value >> 8);
    header[1] = static_cast<std::uint8_t>(value);
}

// libdeflate is several times faster than zlib on photographs at about the
// same size, but on flat pictures with fine repeating detail zlib's deeper
// search writes files a few per cent smaller. The first segment decides:
// libdeflate when it is at most this much larger there.
constexpr double LibdeflateAllowance = 1.004;

// libdeflate's levels reach further than zlib's; zlib's 9 asks for small
// files, which libdeflate's 9 gives at a third of zlib's time.
int LibdeflateLevel(int zlibLevel) { return zlibLevel; }

// Ahead of the choice, idle workers guess it: zlib when libdeflate shrinks
// the first segment below this share (flat pictures, where zlib's deeper
// search usually wins), else libdeflate. The guess only decides what work
// may be thrown away, never the bytes written.
constexpr double FlatShare = 0.25;

constexpr int ZlibIndex = 0, LibdeflateIndex = 1;

int EngineIndex(TDeflateEngine engine) { return engine == TDeflateEngine::deLibdeflate ? LibdeflateIndex : ZlibIndex; }

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

void DeflateWithZlib(int level, const std::vector<std::uint8_t>& history, const std::vector<std::uint8_t>& input,
                     bool last, std::vector<std::uint8_t>& output) {
    z_stream z;
    PrepareZlibStream(z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Fail("deflate: no memory");
    struct TEnd {
        z_stream& Z;
        ~TEnd() { deflateEnd(&Z); }
    } end{z};
    if (!history.empty()) deflateSetDictionary(&z, history.data(), static_cast<uInt>(history.size()));
    output.resize(deflateBound(&z, static_cast<uLong>(input.size())) + 16);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    // A sync flush ends the segment with an empty stored block: byte-aligned
    // and not final, so the next segment's blocks may follow.
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) Fail("deflate: output bound exceeded");
    output.resize(output.size() - z.avail_out);
}

void DeflateWithLibdeflate(libdeflate_compressor* compressor, const std::vector<std::uint8_t>& input, bool last,
                           std::vector<std::uint8_t>& output) {
    output.resize(libdeflate_deflate_compress_bound(compressor, input.size()) + 8);
    const std::size_t size =
        libdeflate_deflate_compress(compressor, input.data(), input.size(), output.data(), output.size());
    if (size == 0) Fail("deflate: output bound exceeded");
    output.resize(size);
    if (!last && !MakeDeflateJoinable(output)) Fail("deflate: segment cannot be joined");
}

}  // namespace

TImageSegmenting& ImageSegmenting() {
    static TImageSegmenting setting;
    return setting;
}

struct TSegmentDeflater::TJob {
    std::vector<std::uint8_t> Input;
    std::vector<std::uint8_t> History;
    std::size_t InputSize = 0;
    std::uint32_t Adler = 1;
    bool Last = false;
    bool Probe = false;
    // What each engine made of the segment (zlib, libdeflate), and whether
    // a worker is making it.
    std::array<std::vector<std::uint8_t>, 2> Made;
    std::array<bool, 2> Has{};
    std::array<bool, 2> Busy{};
    // Set once the chosen engine's bytes are in Output, or on an error.
    bool Done = false;
    std::vector<std::uint8_t> Output;
    std::exception_ptr Error;
};

struct TSegmentDeflater::TTask {
    std::shared_ptr<TJob> Job;
    int Engine = ZlibIndex;
};

TSegmentDeflater::TSegmentDeflater(int level, TSink sink, const TSegmentOptions& options)
    : FLevel(std::clamp(level, 0, 9)),
      FSink(std::move(sink)),
      FOptions(options),
      FEngine(options.Engine) {
    FOptions.SegmentSize = std::max<std::size_t>(FOptions.SegmentSize, 1);
    unsigned threads = FOptions.Threads ? FOptions.Threads : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    FOptions.Threads = threads;
    FCurrent.reserve(FOptions.SegmentSize);
    // One thread: the caller compresses each segment itself as it fills,
    // with no hand-over to a worker.
    if (threads > 1)
        for (unsigned i = 0; i < threads; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
}

TSegmentDeflater::~TSegmentDeflater() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWork.notify_all();
    for (auto& worker : FWorkers) worker.join();
    libdeflate_free_compressor(static_cast<libdeflate_compressor*>(FOwnCompressor));
}

void TSegmentDeflater::Write(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const std::size_t take = std::min(count, FOptions.SegmentSize - FCurrent.size());
        FCurrent.insert(FCurrent.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (FCurrent.size() == FOptions.SegmentSize) Submit(false);
    }
}

void TSegmentDeflater::Finish() {
    if (FFinished) return;
    Submit(true);
    std::unique_lock lock(FMutex);
    while (!FJobs.empty()) EmitFront(lock);
    FFinished = true;
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(FAdler >> 24), static_cast<std::uint8_t>(FAdler >> 16),
                                     static_cast<std::uint8_t>(FAdler >> 8), static_cast<std::uint8_t>(FAdler)};
    FSink(trailer, 4);
}

void TSegmentDeflater::Submit(bool last) {
    auto job = std::make_shared<TJob>();
    job->Last = last;
    job->Input.swap(FCurrent);
    job->InputSize = job->Input.size();
    job->Adler = libdeflate_adler32(1, job->Input.data(), job->Input.size());
    job->Probe = !FFirstSubmitted && FOptions.Engine == TDeflateEngine::deAuto;
    FFirstSubmitted = true;
    // Keep the history whenever zlib may compress the next segment.
    if (FOptions.Engine != TDeflateEngine::deLibdeflate) {
        job->History = FHistory;
        // The next segment is primed with the end of this one.
        const std::size_t keep = std::min(WindowSize, job->Input.size());
        if (keep == WindowSize || FHistory.empty()) {
            FHistory.assign(job->Input.end() - static_cast<std::ptrdiff_t>(keep), job->Input.end());
        } else {
            FHistory.insert(FHistory.end(), job->Input.begin(), job->Input.end());
            FHistory.erase(FHistory.begin(),
                           FHistory.end() - static_cast<std::ptrdiff_t>(std::min(WindowSize, FHistory.size())));
        }
    }
    FCurrent.reserve(FOptions.SegmentSize);
    std::unique_lock lock(FMutex);
    if (FWorkers.empty()) {
        RunOnCaller(job, lock);
        FJobs.push_back(std::move(job));
        EmitFront(lock);
        return;
    }
    // Enough segments in flight to keep every worker busy while this thread
    // fills the next one; more would only hold memory.
    while (FJobs.size() >= FOptions.Threads + 1) EmitFront(lock);
    FJobs.push_back(std::move(job));
    FWork.notify_all();
}

// Without workers the probe makes both engines' bytes, one after the other.
void TSegmentDeflater::RunOnCaller(const std::shared_ptr<TJob>& job, std::unique_lock<std::mutex>& lock) {
    TTask task;
    task.Job = job;
    while (FindTask(*job, task.Engine)) {
        Run(task, lock, FOwnCompressor);
        if (job->Done) break;
    }
}

// Waits for the oldest segment, then hands its bytes to the sink with the
// lock released, so that the workers go on meanwhile.
void TSegmentDeflater::EmitFront(std::unique_lock<std::mutex>& lock) {
    FDone.wait(lock, [this] { return FJobs.front()->Done; });
    std::shared_ptr<TJob> job = FJobs.front();
    FJobs.pop_front();
    lock.unlock();
    struct TRelock {
        std::unique_lock<std::mutex>& Lock;
        ~TRelock() { Lock.lock(); }
    } relock{lock};
    if (job->Error) std::rethrow_exception(job->Error);
    if (!FHeaderWritten) {
        std::uint8_t header[2];
        ZlibHeader(FLevel, header);
        FSink(header, 2);
        FHeaderWritten = true;
    }
    FAdler = static_cast<std::uint32_t>(adler32_combine(FAdler, job->Adler, static_cast<z_off_t>(job->InputSize)));
    FSink(job->Output.data(), job->Output.size());
    job->Output = std::vector<std::uint8_t>();
}

void TSegmentDeflater::WorkerLoop() {
    void* compressor = nullptr;
    struct TFree {
        void*& C;
        ~TFree() { libdeflate_free_compressor(static_cast<libdeflate_compressor*>(C)); }
    } free{compressor};
    std::unique_lock lock(FMutex);
    for (;;) {
        TTask task;
        FWork.wait(lock, [&] { return FStopping || NextTask(task); });
        if (FStopping) return;
        Run(task, lock, compressor);
        FDone.notify_all();
        FWork.notify_all();
    }
}

// Compresses with the lock released, then records the bytes.
void TSegmentDeflater::Run(const TTask& task, std::unique_lock<std::mutex>& lock, void*& compressor) {
    TJob& job = *task.Job;
    job.Busy[task.Engine] = true;
    lock.unlock();
    std::vector<std::uint8_t> output;
    std::exception_ptr error;
    try {
        Compress(job, task.Engine, output, compressor);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    job.Busy[task.Engine] = false;
    if (error && job.Done) {
        // Bytes no longer needed: their error does not matter.
    } else if (error) {
        // Nothing may wait for ever: the segment is done, with its error,
        // and the other segments go on with zlib.
        job.Error = error;
        job.Done = true;
        if (FEngine == TDeflateEngine::deAuto) FEngine = TDeflateEngine::deZlib;
    } else {
        if (job.Probe && task.Engine == LibdeflateIndex)
            FGuess = static_cast<double>(output.size()) < static_cast<double>(job.InputSize) * FlatShare
                         ? TDeflateEngine::deZlib
                         : TDeflateEngine::deLibdeflate;
        job.Made[task.Engine] = std::move(output);
        job.Has[task.Engine] = true;
        if (job.Probe && FEngine == TDeflateEngine::deAuto && job.Has[ZlibIndex] && job.Has[LibdeflateIndex])
            FEngine = Choose(job.Made[ZlibIndex].size(), job.Made[LibdeflateIndex].size());
    }
    if (FEngine == TDeflateEngine::deAuto) return;
    Settle(job);
    for (const auto& other : FJobs) Settle(*other);
}

// A segment whose chosen engine has made its bytes is done; its input is
// let go once no worker reads it any more.
void TSegmentDeflater::Settle(TJob& job) const {
    const int chosen = EngineIndex(FEngine);
    if (!job.Done && job.Has[chosen]) {
        job.Output = std::move(job.Made[chosen]);
        job.Done = true;
    }
    if (job.Done) {
        job.Made = {};
        if (!job.Busy[ZlibIndex] && !job.Busy[LibdeflateIndex]) {
            job.Input = std::vector<std::uint8_t>();
            job.History = std::vector<std::uint8_t>();
        }
    }
}

// The oldest work for a worker: the chosen engine's bytes of each segment;
// while the first segment chooses, both engines' bytes of it, and the
// guessed engine's of the segments after it. What a wrong guess made is
// thrown away, so the bytes written never depend on the guess.
bool TSegmentDeflater::NextTask(TTask& task) const {
    for (const auto& job : FJobs) {
        if (job->Done) continue;
        if (FindTask(*job, task.Engine)) {
            task.Job = job;
            return true;
        }
    }
    return false;
}

bool TSegmentDeflater::FindTask(const TJob& job, int& engine) const {
    const auto free = [&job](int e) { return !job.Has[e] && !job.Busy[e]; };
    if (FEngine != TDeflateEngine::deAuto) {
        engine = EngineIndex(FEngine);
        return free(engine);
    }
    for (const int e : {ZlibIndex, LibdeflateIndex}) {
        if ((job.Probe || e == EngineIndex(FGuess)) && free(e)) {
            engine = e;
            return true;
        }
    }
    return false;
}

TDeflateEngine TSegmentDeflater::Choose(std::size_t zlibSize, std::size_t libdeflateSize) {
    return static_cast<double>(libdeflateSize) <= static_cast<double>(zlibSize) * LibdeflateAllowance
               ? TDeflateEngine::deLibdeflate
               : TDeflateEngine::deZlib;
}

// Runs with the lock released: reads only what Submit wrote.
void TSegmentDeflater::Compress(const TJob& job, int engine, std::vector<std::uint8_t>& output,
                                void*& compressor) const {
    if (engine == ZlibIndex) {
        DeflateWithZlib(FLevel, job.History, job.Input, job.Last, output);
    } else {
        if (!compressor) compressor = libdeflate_alloc_compressor(LibdeflateLevel(FLevel));
        if (!compressor) throw std::bad_alloc();
        DeflateWithLibdeflate(static_cast<libdeflate_compressor*>(compressor), job.Input, job.Last, output);
    }
    // The output buffer was sized for the worst case: only what is kept
    // should hold memory while it waits.
    output.shrink_to_fit();
}

}  // namespace quirn
