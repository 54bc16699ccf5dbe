#include "png/SegmentDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/ScopeExit.h"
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

constexpr int MaxMethods = 4;
constexpr int LibdeflateLevels = 13;  // 0 to 12

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

// Room for the worst case in a worker's scratch buffer, which only grows:
// the bytes kept are copied out at their own size.
std::uint8_t* Room(std::vector<std::uint8_t>& scratch, std::size_t size) {
    if (scratch.size() < size) scratch.resize(size);
    return scratch.data();
}

void DeflateWithZlib(const TDeflateMethod& method, const std::vector<std::uint8_t>& history,
                     const std::vector<std::uint8_t>& input, bool last, std::vector<std::uint8_t>& scratch,
                     std::vector<std::uint8_t>& output) {
    z_stream z;
    PrepareZlibStream(z);
    if (deflateInit2(&z, method.Level, Z_DEFLATED, -15, 8, method.Strategy) != Z_OK) Fail("deflate: no memory");
    const TScopeExit end([&z] { deflateEnd(&z); });
    if (!history.empty()) deflateSetDictionary(&z, history.data(), static_cast<uInt>(history.size()));
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(input.size())) + 16;
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = Room(scratch, bound);
    z.avail_out = static_cast<uInt>(bound);
    // A sync flush ends the segment with an empty stored block: byte-aligned
    // and not final, so the next segment's blocks may follow.
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) Fail("deflate: output bound exceeded");
    output.assign(scratch.data(), scratch.data() + (bound - z.avail_out));
}

void DeflateWithLibdeflate(libdeflate_compressor* compressor, const std::vector<std::uint8_t>& input, bool last,
                           std::vector<std::uint8_t>& scratch, std::vector<std::uint8_t>& output) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, input.size()) + 8;
    const std::size_t size =
        libdeflate_deflate_compress(compressor, input.data(), input.size(), Room(scratch, bound), bound);
    if (size == 0) Fail("deflate: output bound exceeded");
    output.assign(scratch.data(), scratch.data() + size);
    if (!last && !MakeDeflateJoinable(output)) Fail("deflate: segment cannot be joined");
}

// libdeflate begins every segment afresh, where zlib's segments go on from
// the 32 KiB before them: over a whole picture that costs libdeflate up to
// about half a per cent against its share of the first segment, so it must
// beat the bar by that much.
bool WithinBar(const TDeflateMethod& method, std::size_t size, std::size_t bar) {
    return method.Libdeflate ? size * 1000 <= bar * 995 : size <= bar;
}

}  // namespace

std::vector<TDeflateMethod> DeflateMethods(int level, bool smallest, TDeflateEngine engine) {
    level = std::clamp(level, 0, 9);
    std::vector<TDeflateMethod> all;
    if (smallest) {
        // libdeflate's near-optimal parsing at its top level, against zlib's
        // deepest search, which wins on fine repeating detail. zlib's
        // Z_FILTERED came out smaller than both on none of the benchmark's
        // pictures, and costs as much again as the other two together.
        all = {{true, 12, Z_DEFAULT_STRATEGY}, {false, 9, Z_DEFAULT_STRATEGY}};
    } else {
        // libdeflate is several times faster than zlib at the same level and
        // about as small on photographs; on flat pictures with fine repeating
        // detail zlib's deeper search writes files a few per cent smaller.
        // The bar is what libpng writes: Z_FILTERED, which zlib's fast levels
        // (1 to 3) ignore. At 9 the quicker ways to its size are zlib's 6,
        // which often reaches it on text in a fifth of the time, and
        // libdeflate's 10 (its first near-optimal level), on photographs in
        // half the time.
        if (level == 9) {
            all = {{false, 6, Z_DEFAULT_STRATEGY}, {true, 10, Z_DEFAULT_STRATEGY}, {false, 9, Z_DEFAULT_STRATEGY}};
        } else {
            all.push_back({true, level, Z_DEFAULT_STRATEGY});
            if (level >= 4) all.push_back({false, level, Z_DEFAULT_STRATEGY});
        }
        all.push_back({false, level, level >= 4 ? Z_FILTERED : Z_DEFAULT_STRATEGY, true});
    }
    std::vector<TDeflateMethod> kept;
    for (const TDeflateMethod& method : all)
        if (engine == TDeflateEngine::deAuto || method.Libdeflate == (engine == TDeflateEngine::deLibdeflate))
            kept.push_back(method);
    return kept;
}

TImageSegmenting& ImageSegmenting() {
    static TImageSegmenting setting;
    return setting;
}

// A worker's libdeflate compressors, one per level it has used.
struct TSegmentDeflater::TCompressors {
    struct TFreeCompressor {
        void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
    };
    std::array<std::unique_ptr<libdeflate_compressor, TFreeCompressor>, LibdeflateLevels> At;
    std::vector<std::uint8_t> Scratch;  // room for a segment's worst case
    libdeflate_compressor* Get(int level) {
        auto& compressor = At[static_cast<std::size_t>(level)];
        if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
        if (!compressor) throw std::bad_alloc();
        return compressor.get();
    }
};

struct TSegmentDeflater::TJob {
    std::vector<std::uint8_t> Input;
    std::vector<std::uint8_t> History;
    std::size_t InputSize = 0;
    std::uint32_t Adler = 1;
    bool Last = false;
    bool Probe = false;
    // What each method made of the segment, and whether a worker is making it.
    std::array<std::vector<std::uint8_t>, MaxMethods> Made;
    std::array<bool, MaxMethods> Has{};
    std::array<bool, MaxMethods> Busy{};
    // Set once the chosen method's bytes are in Output, or on an error.
    bool Done = false;
    std::vector<std::uint8_t> Output;
    std::exception_ptr Error;
};

struct TSegmentDeflater::TTask {
    std::shared_ptr<TJob> Job;
    int Method = 0;
};

TSegmentDeflater::TSegmentDeflater(int level, TSink sink, const TSegmentOptions& options)
    : FLevel(std::clamp(level, 0, 9)),
      FSink(std::move(sink)),
      FOptions(options),
      FMethods(options.Methods.empty() ? DeflateMethods(FLevel, options.Smallest, options.Engine) : options.Methods) {
    FOptions.SegmentSize = std::max<std::size_t>(FOptions.SegmentSize, 1);
    if (FMethods.empty() || FMethods.size() > MaxMethods) Fail("deflate: no method for the level");
    if (FMethods.size() == 1) FChosen = 0;
    for (const TDeflateMethod& method : FMethods) FKeepsHistory = FKeepsHistory || !method.Libdeflate;
    unsigned threads = FOptions.Threads ? FOptions.Threads : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    FOptions.Threads = threads;
    FCurrent.reserve(FOptions.SegmentSize);
    // One thread: the caller compresses each segment itself as it fills,
    // with no hand-over to a worker.
    if (threads > 1)
        for (unsigned i = 0; i < threads; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
    else FOwnCompressors = std::make_unique<TCompressors>();
}

TSegmentDeflater::~TSegmentDeflater() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWork.notify_all();
    for (auto& worker : FWorkers) worker.join();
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
    job->Probe = !FFirstSubmitted && FMethods.size() > 1;
    FFirstSubmitted = true;
    if (FKeepsHistory) {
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
    std::unique_lock lock(FMutex);
    if (!FSpareInputs.empty()) {
        FCurrent = std::move(FSpareInputs.back());
        FSpareInputs.pop_back();
    }
    FCurrent.reserve(FOptions.SegmentSize);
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

// Without workers the probe makes every method's bytes, one after the other.
void TSegmentDeflater::RunOnCaller(const std::shared_ptr<TJob>& job, std::unique_lock<std::mutex>& lock) {
    TTask task;
    task.Job = job;
    while (FindTask(*job, task.Method)) {
        Run(task, lock, *FOwnCompressors);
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
    const TScopeExit relock([&lock] { lock.lock(); });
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
    TCompressors compressors;
    std::unique_lock lock(FMutex);
    for (;;) {
        TTask task;
        FWork.wait(lock, [&] { return FStopping || NextTask(task); });
        if (FStopping) return;
        Run(task, lock, compressors);
        FDone.notify_all();
        FWork.notify_all();
    }
}

// Compresses with the lock released, then records the bytes.
void TSegmentDeflater::Run(const TTask& task, std::unique_lock<std::mutex>& lock, TCompressors& compressors) {
    TJob& job = *task.Job;
    job.Busy[task.Method] = true;
    lock.unlock();
    std::vector<std::uint8_t> output;
    std::exception_ptr error;
    try {
        Compress(job, task.Method, output, compressors);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    job.Busy[task.Method] = false;
    if (error && !job.Done) {
        // Nothing may wait for ever: the segment is done, with its error
        // (raised when it is emitted), and the others go on with a method.
        job.Error = error;
        job.Done = true;
        if (FChosen < 0) FChosen = 0;
    } else if (!error) {
        Record(job, task.Method, std::move(output));
    }
    if (FChosen < 0) return;
    Settle(job);
    for (const auto& other : FJobs) Settle(*other);
}

// Keeps a method's bytes; on the first segment, the leader is chosen as
// soon as no method still at work could take its place.
void TSegmentDeflater::Record(TJob& job, int method, std::vector<std::uint8_t> output) {
    job.Made[method] = std::move(output);
    job.Has[method] = true;
    if (!job.Probe || FChosen >= 0) return;
    bool settled = false;
    FGuess = Leader(job, settled);
    if (settled) FChosen = FGuess;
}

// The quickest method whose bytes are within the bar's; before the
// bar is known, or without one, the smallest so far (ties go to the quicker
// method, listed first).
int TSegmentDeflater::Leader(const TJob& job, bool& settled) const {
    const int count = static_cast<int>(FMethods.size());
    int bar = -1, smallest = -1;
    bool all = true;
    for (int m = 0; m < count; ++m) {
        if (FMethods[m].Bar) bar = m;
        all = all && job.Has[m];
        if (job.Has[m] && (smallest < 0 || job.Made[m].size() < job.Made[smallest].size())) smallest = m;
    }
    settled = all;
    if (bar < 0 || !job.Has[bar]) return smallest;
    bool before = true;  // every quicker method has made its bytes
    for (int m = 0; m < count; ++m) {
        if (job.Has[m] && WithinBar(FMethods[m], job.Made[m].size(), job.Made[bar].size())) {
            settled = before;
            return m;
        }
        before = before && job.Has[m];
    }
    return bar;
}

// A segment whose chosen method has made its bytes is done; its input is
// let go once no worker reads it any more.
void TSegmentDeflater::Settle(TJob& job) {
    if (!job.Done && job.Has[FChosen]) {
        job.Output = std::move(job.Made[FChosen]);
        job.Done = true;
    }
    if (!job.Done) return;
    job.Made = {};
    for (const bool busy : job.Busy)
        if (busy) return;
    // The input's block serves a later segment: fresh memory for each one
    // would cost a page fault per 4 KiB written.
    if (job.Input.capacity() >= FOptions.SegmentSize && FSpareInputs.size() <= FOptions.Threads) {
        job.Input.clear();
        FSpareInputs.push_back(std::move(job.Input));
    }
    job.Input = std::vector<std::uint8_t>();
    job.History = std::vector<std::uint8_t>();
}

// The oldest work for a worker: the chosen method's bytes of each segment;
// while the first segment chooses, every method's bytes of it, and the
// leading method's of the segments after it. What a wrong guess made is
// thrown away, so the bytes written never depend on the guess.
bool TSegmentDeflater::NextTask(TTask& task) const {
    for (const auto& job : FJobs) {
        if (job->Done) continue;
        if (FindTask(*job, task.Method)) {
            task.Job = job;
            return true;
        }
    }
    return false;
}

bool TSegmentDeflater::FindTask(const TJob& job, int& method) const {
    const auto free = [&job](int m) { return !job.Has[m] && !job.Busy[m]; };
    if (FChosen >= 0) {
        method = FChosen;
        return free(method);
    }
    if (!job.Probe) {
        method = FGuess;
        return free(method);
    }
    for (int m = 0; m < static_cast<int>(FMethods.size()); ++m) {
        if (free(m)) {
            method = m;
            return true;
        }
    }
    return false;
}

// Runs with the lock released: reads only what Submit wrote.
void TSegmentDeflater::Compress(const TJob& job, int method, std::vector<std::uint8_t>& output,
                                TCompressors& compressors) const {
    const TDeflateMethod& m = FMethods[static_cast<std::size_t>(method)];
    if (m.Libdeflate) DeflateWithLibdeflate(compressors.Get(m.Level), job.Input, job.Last, compressors.Scratch, output);
    else DeflateWithZlib(m, job.History, job.Input, job.Last, compressors.Scratch, output);
}

}  // namespace quirn
