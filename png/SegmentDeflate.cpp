#include "png/SegmentDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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
    bool Last = false;
    bool Probe = false;
    std::vector<std::uint8_t> Output;
    std::uint32_t Adler = 1;
    bool Done = false;
    std::exception_ptr Error;
};

TSegmentDeflater::TSegmentDeflater(int level, TSink sink, const TSegmentOptions& options)
    : FLevel(std::clamp(level, 0, 9)), FSink(std::move(sink)), FOptions(options), FEngine(options.Engine) {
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
            FHistory.erase(FHistory.begin(), FHistory.end() - static_cast<std::ptrdiff_t>(std::min(WindowSize, FHistory.size())));
        }
    }
    FCurrent.reserve(FOptions.SegmentSize);
    if (FWorkers.empty()) {
        RunJob(*job, FOwnCompressor);
        Emit(*job);
        return;
    }
    std::unique_lock lock(FMutex);
    // Enough segments in flight to keep every worker busy while this thread
    // fills the next one; more would only hold memory.
    while (FJobs.size() >= FOptions.Threads + 1) EmitFront(lock);
    FJobs.push_back(std::move(job));
    FWork.notify_one();
}

// Waits for the oldest segment, then hands its bytes to the sink with the
// lock released, so that the workers go on meanwhile.
void TSegmentDeflater::EmitFront(std::unique_lock<std::mutex>& lock) {
    FDone.wait(lock, [this] { return FJobs.front()->Done; });
    std::shared_ptr<TJob> job = FJobs.front();
    FJobs.pop_front();
    --FNextToTake;
    lock.unlock();
    struct TRelock {
        std::unique_lock<std::mutex>& Lock;
        ~TRelock() { Lock.lock(); }
    } relock{lock};
    Emit(*job);
}

void TSegmentDeflater::Emit(const TJob& job) {
    if (job.Error) std::rethrow_exception(job.Error);
    if (!FHeaderWritten) {
        std::uint8_t header[2];
        ZlibHeader(FLevel, header);
        FSink(header, 2);
        FHeaderWritten = true;
    }
    FAdler = static_cast<std::uint32_t>(adler32_combine(FAdler, job.Adler, static_cast<z_off_t>(job.InputSize)));
    FSink(job.Output.data(), job.Output.size());
}

void TSegmentDeflater::RunJob(TJob& job, void*& compressor) {
    try {
        if (job.Probe)
            Probe(job, compressor);
        else
            Compress(job, FEngine, compressor);
    } catch (...) {
        job.Error = std::current_exception();
    }
}

void TSegmentDeflater::WorkerLoop() {
    void* compressor = nullptr;
    struct TFree {
        void*& C;
        ~TFree() { libdeflate_free_compressor(static_cast<libdeflate_compressor*>(C)); }
    } free{compressor};
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStopping || MayTake(); });
        if (FStopping) return;
        std::shared_ptr<TJob> job = FJobs[FNextToTake++];
        lock.unlock();
        RunJob(*job, compressor);
        lock.lock();
        job->Done = true;
        // A failed probe leaves zlib to the rest, so that nothing waits for ever.
        if (job->Probe && FEngine == TDeflateEngine::deAuto) FEngine = TDeflateEngine::deZlib;
        FDone.notify_all();
        if (job->Probe) FWork.notify_all();
    }
}

// A segment may start once the engine is known, or when it is the probe.
bool TSegmentDeflater::MayTake() const {
    if (FNextToTake >= FJobs.size()) return false;
    return FEngine != TDeflateEngine::deAuto || FJobs[FNextToTake]->Probe;
}

void TSegmentDeflater::Probe(TJob& job, void*& compressor) {
    TJob other;
    other.Input = job.Input;
    other.InputSize = job.InputSize;
    other.Last = job.Last;
    Compress(other, TDeflateEngine::deLibdeflate, compressor);
    Compress(job, TDeflateEngine::deZlib, compressor);
    const bool libdeflate = static_cast<double>(other.Output.size()) <= static_cast<double>(job.Output.size()) * LibdeflateAllowance;
    if (libdeflate) job.Output.swap(other.Output);
    std::lock_guard lock(FMutex);
    FEngine = libdeflate ? TDeflateEngine::deLibdeflate : TDeflateEngine::deZlib;
}

void TSegmentDeflater::Compress(TJob& job, TDeflateEngine engine, void*& compressor) const {
    if (engine == TDeflateEngine::deZlib) {
        DeflateWithZlib(FLevel, job.History, job.Input, job.Last, job.Output);
    } else {
        if (!compressor) compressor = libdeflate_alloc_compressor(LibdeflateLevel(FLevel));
        if (!compressor) throw std::bad_alloc();
        DeflateWithLibdeflate(static_cast<libdeflate_compressor*>(compressor), job.Input, job.Last, job.Output);
    }
    // The same sum either way; libdeflate's is the quicker.
    job.Adler = libdeflate_adler32(1, job.Input.data(), job.Input.size());
    // The input is needed no more, and the output buffer was sized for the
    // worst case: only what is kept should hold memory while it waits.
    job.Input = std::vector<std::uint8_t>();
    job.Output.shrink_to_fit();
}

}  // namespace quirn
