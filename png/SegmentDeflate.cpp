#include "png/SegmentDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/ByteOrder.h"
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
    WriteBigEndian16(header, static_cast<std::uint16_t>(value));
}

constexpr int MaxMethods = 4;

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

// Room for the worst case in a worker's scratch buffer, which only grows:
// the bytes kept are copied out at their own size.
std::uint8_t* Room(std::vector<std::uint8_t>& scratch, std::size_t size) {
    if (scratch.size() < size) scratch.resize(size);
    return scratch.data();
}

void DeflateWithZlib(const TDeflateMethod& method, const std::vector<std::uint8_t>& history, const std::uint8_t* input,
                     std::size_t size, bool last, std::vector<std::uint8_t>& scratch, std::size_t& made) {
    z_stream z;
    PrepareZlibStream(z);
    if (deflateInit2(&z, method.Level, Z_DEFLATED, -15, 8, method.Strategy) != Z_OK) Fail("deflate: no memory");
    const TScopeExit end([&z] { deflateEnd(&z); });
    if (!history.empty()) deflateSetDictionary(&z, history.data(), static_cast<uInt>(history.size()));
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(size)) + 16;
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = Room(scratch, bound);
    z.avail_out = static_cast<uInt>(bound);
    // A sync flush ends the segment with an empty stored block: byte-aligned
    // and not final, so the next segment's blocks may follow.
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) Fail("deflate: output bound exceeded");
    made = bound - z.avail_out;
}

std::size_t DeflateWithLibdeflate(libdeflate_compressor* compressor, const std::uint8_t* input, std::size_t size,
                                  std::vector<std::uint8_t>& scratch) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, size) + 8;
    const std::size_t made = libdeflate_deflate_compress(compressor, input, size, Room(scratch, bound), bound);
    if (made == 0) Fail("deflate: output bound exceeded");
    return made;
}

// libdeflate begins every segment afresh, where zlib's segments go on from
// the 32 KiB before them. The first probe cannot see that loss (nothing
// comes before it), so libdeflate must beat the bar by half a per cent;
// later probes, which start where libdeflate has no history, measure it.
bool WithinBar(const TDeflateMethod& method, std::uint64_t size, std::uint64_t bar) {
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
        // (1 to 3) ignore. At 9 the quicker way to its size is zlib's 6,
        // which often reaches it on text in a fifth of the time; where it
        // does not, zlib's 9 with its own strategy writes flat pictures a few
        // per cent smaller than the bar in the bar's time. libdeflate reaches
        // the bar neither on photographs (Z_FILTERED suits their noise) nor
        // on screenshots, and where its near-optimal 10 does (thin rules on a
        // flat page) it takes longer than the bar and holds megabytes of
        // tables on each worker.
        if (level == 9) {
            all = {{false, 6, Z_DEFAULT_STRATEGY}, {false, 9, Z_DEFAULT_STRATEGY}};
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
    // libdeflate alone at 9: its own level 9.
    if (kept.empty()) kept.push_back({true, level, Z_DEFAULT_STRATEGY});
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
    // Lets go of the compressors of levels no method in the running uses:
    // a near-optimal one holds megabytes.
    void KeepOnly(const std::array<bool, LibdeflateLevels>& levels) {
        for (std::size_t level = 0; level < At.size(); ++level)
            if (!levels[level]) At[level].reset();
    }
};

struct TSegmentDeflater::TJob {
    std::vector<std::uint8_t> Input;
    std::vector<std::uint8_t> History;
    std::size_t InputSize = 0;
    std::uint32_t Adler = 1;
    bool Last = false;
    bool Probe = false;   // its samples judge the methods
    bool Judged = false;  // a probe whose samples are added up
    // What each method made of the sample, and of the whole segment.
    std::array<std::size_t, MaxMethods> Sample{};
    std::array<bool, MaxMethods> HasSample{};
    std::array<bool, MaxMethods> SampleBusy{};
    std::array<std::vector<std::uint8_t>, MaxMethods> Made;
    std::array<bool, MaxMethods> Has{};
    std::array<bool, MaxMethods> MadeBusy{};
    int Busy = 0;     // tasks at work on it
    int Method = -1;  // whose bytes are kept, once the probes before it are judged
    // Set once the kept bytes are in Output, or on an error.
    bool Done = false;
    std::vector<std::uint8_t> Output;
    std::exception_ptr Error;
};

struct TSegmentDeflater::TTask {
    std::shared_ptr<TJob> Job;
    int Method = 0;
    bool Sample = false;
};

TSegmentDeflater::TSegmentDeflater(int level, TSink sink, const TSegmentOptions& options)
    : FLevel(std::clamp(level, 0, 9)),
      FSink(std::move(sink)),
      FOptions(options),
      FMethods(options.Methods.empty() ? DeflateMethods(FLevel, options.Smallest, options.Engine) : options.Methods) {
    FOptions.SegmentSize = std::max<std::size_t>(FOptions.SegmentSize, 1);
    FOptions.ProbeSize = std::max<std::size_t>(FOptions.ProbeSize, 1);
    FOptions.ProbeInterval = std::max<std::size_t>(FOptions.ProbeInterval, 1);
    if (FMethods.empty() || FMethods.size() > MaxMethods) Fail("deflate: no method for the level");
    for (std::size_t m = 0; m < FMethods.size(); ++m) {
        FKeepsHistory = FKeepsHistory || !FMethods[m].Libdeflate;
        if (FMethods[m].Bar && FBar < 0) FBar = static_cast<int>(m);
    }
    FSampleSums.assign(FMethods.size(), 0);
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
    std::uint8_t trailer[4];
    WriteBigEndian32(trailer, FAdler);
    FSink(trailer, 4);
}

void TSegmentDeflater::Submit(bool last) {
    auto job = std::make_shared<TJob>();
    job->Last = last;
    job->Input.swap(FCurrent);
    job->InputSize = job->Input.size();
    job->Adler = libdeflate_adler32(1, job->Input.data(), job->Input.size());
    job->Probe = FSubmitted++ % FOptions.ProbeInterval == 0;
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
        // The caller does every task of the segment, then hands it on.
        FJobs.push_back(std::move(job));
        Judge();
        for (TTask task; NextTask(task);) Run(task, lock, *FOwnCompressors);
        FOwnCompressors->KeepOnly(LibdeflateLevelsInRunning());
        EmitFront(lock);
        return;
    }
    // A segment in flight for each worker while this thread fills the next
    // one (filling takes a small part of the time compressing does); more
    // would only hold memory.
    while (FJobs.size() >= FOptions.Threads) EmitFront(lock);
    FJobs.push_back(std::move(job));
    Judge();
    FWork.notify_all();
}

// Waits for the oldest segment, then hands its bytes to the sink with the
// lock released, so that the workers go on meanwhile.
void TSegmentDeflater::EmitFront(std::unique_lock<std::mutex>& lock) {
    FDone.wait(lock, [this] { return FJobs.front()->Done; });
    std::shared_ptr<TJob> job = FJobs.front();
    FJobs.pop_front();
    FEmitting = true;
    lock.unlock();
    const TScopeExit relock([this, &lock, &job] {
        FEmitting = false;
        lock.lock();
        KeepSpareOutput(std::move(job->Output));
    });
    if (job->Error) std::rethrow_exception(job->Error);
    if (!FHeaderWritten) {
        std::uint8_t header[2];
        ZlibHeader(FLevel, header);
        FSink(header, 2);
        FHeaderWritten = true;
    }
    FAdler = static_cast<std::uint32_t>(adler32_combine(FAdler, job->Adler, static_cast<z_off_t>(job->InputSize)));
    FSink(job->Output.data(), job->Output.size());
}

// A segment's bytes, once with the sink, become a worker's scratch: fresh
// memory for every segment would cost a page fault per 4 KiB written.
void TSegmentDeflater::KeepSpareOutput(std::vector<std::uint8_t> output) {
    if (output.capacity() >= FOptions.SegmentSize && FSpareOutputs.size() < FOptions.Threads)
        FSpareOutputs.push_back(std::move(output));
}

void TSegmentDeflater::WorkerLoop() {
    TCompressors compressors;
    std::unique_lock lock(FMutex);
    for (;;) {
        TTask task;
        FWork.wait(lock, [&] { return FStopping || NextTask(task); });
        if (FStopping) return;
        Run(task, lock, compressors);
        compressors.KeepOnly(LibdeflateLevelsInRunning());
        FDone.notify_all();
        FWork.notify_all();
    }
}

// Compresses with the lock released, then records the result.
void TSegmentDeflater::Run(const TTask& task, std::unique_lock<std::mutex>& lock, TCompressors& compressors) {
    TJob& job = *task.Job;
    (task.Sample ? job.SampleBusy : job.MadeBusy)[task.Method] = true;
    ++job.Busy;
    if (compressors.Scratch.capacity() < FOptions.SegmentSize && !FSpareOutputs.empty()) {
        compressors.Scratch = std::move(FSpareOutputs.back());
        FSpareOutputs.pop_back();
    }
    lock.unlock();
    std::vector<std::uint8_t> output;
    std::size_t size = 0;
    std::exception_ptr error;
    try {
        Compress(task, output, size, compressors);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    (task.Sample ? job.SampleBusy : job.MadeBusy)[task.Method] = false;
    --job.Busy;
    if (error && !job.Done) {
        // Nothing may wait for ever: the segment is done, with its error
        // (raised when it is emitted), and the segments after it go on.
        job.Error = error;
        job.Done = true;
    } else if (!error) {
        Record(task, std::move(output), size);
    }
    Judge();
    for (const auto& other : FJobs) Settle(*other);
    Settle(job);
    CountHeld();
}

void TSegmentDeflater::Record(const TTask& task, std::vector<std::uint8_t> output, std::size_t size) {
    TJob& job = *task.Job;
    if (task.Sample) {
        job.Sample[task.Method] = size;
        job.HasSample[task.Method] = true;
    } else {
        job.Made[task.Method] = std::move(output);
        job.Has[task.Method] = true;
    }
}

// Gives each segment, in stream order, the method the probes up to it
// chose; stops at a probe whose samples are not all made.
void TSegmentDeflater::Judge() {
    const int count = static_cast<int>(FMethods.size());
    for (const auto& job : FJobs) {
        if (job->Method >= 0) continue;
        if (job->Probe && !job->Judged && !job->Error && count - FirstCandidate() > 1) {
            for (int m = FirstCandidate(); m < count; ++m)
                if (!job->HasSample[m]) return;
            ChooseAfterProbe(*job);
        }
        job->Judged = true;
        job->Method = FMethod;
    }
}

// With a bar, the methods from the one in use on are in the running;
// without one, all of them.
int TSegmentDeflater::FirstCandidate() const { return FBar < 0 ? 0 : FMethod; }

std::array<bool, TSegmentDeflater::LibdeflateLevels> TSegmentDeflater::LibdeflateLevelsInRunning() const {
    std::array<bool, LibdeflateLevels> levels{};
    for (std::size_t m = static_cast<std::size_t>(FirstCandidate()); m < FMethods.size(); ++m)
        if (FMethods[m].Libdeflate) levels[static_cast<std::size_t>(FMethods[m].Level)] = true;
    return levels;
}

// Adds a probe's samples to the sums, and takes the quickest method still
// within the bar over every probe so far (a method left behind is not taken
// up again); without a bar, the method whose samples are the smallest so
// far (ties to the quicker).
void TSegmentDeflater::ChooseAfterProbe(const TJob& job) {
    const int count = static_cast<int>(FMethods.size());
    for (int m = FirstCandidate(); m < count; ++m) FSampleSums[m] += job.Sample[m];
    if (FBar < 0) {
        FMethod = static_cast<int>(std::min_element(FSampleSums.begin(), FSampleSums.end()) - FSampleSums.begin());
        return;
    }
    for (int m = FMethod; m < count; ++m) {
        if (m == FBar || WithinBar(FMethods[m], FSampleSums[m], FSampleSums[FBar])) {
            FMethod = m;
            return;
        }
    }
}

// A segment whose kept bytes are made is done; its input is let go once no
// worker reads it any more.
void TSegmentDeflater::Settle(TJob& job) {
    if (!job.Done) {
        if (job.Method < 0 || !job.Has[job.Method]) return;
        job.Output = std::move(job.Made[job.Method]);
        job.Done = true;
    }
    job.Made = {};
    if (job.Busy > 0) return;
    // The input's block serves a later segment: fresh memory for each one
    // would cost a page fault per 4 KiB written.
    if (job.Input.capacity() >= FOptions.SegmentSize && FSpareInputs.empty()) {
        job.Input.clear();
        FSpareInputs.push_back(std::move(job.Input));
    }
    job.Input = std::vector<std::uint8_t>();
    job.History = std::vector<std::uint8_t>();
}

void TSegmentDeflater::CountHeld() {
    std::size_t held = FEmitting ? 1 : 0;
    for (const auto& job : FJobs) {
        bool holds = !job->Output.empty();
        for (const auto& made : job->Made) holds = holds || !made.empty();
        held += holds;
    }
    FPeakHeld = std::max(FPeakHeld, held);
}

// The oldest work for a worker: a probe's samples, then the kept method's
// bytes of each segment whose method is known.
bool TSegmentDeflater::NextTask(TTask& task) const {
    for (const auto& job : FJobs)
        if (!job->Done && FindTask(job, task)) return true;
    return false;
}

bool TSegmentDeflater::FindTask(const std::shared_ptr<TJob>& job, TTask& task) const {
    const int count = static_cast<int>(FMethods.size());
    task.Job = job;
    task.Sample = false;
    if (job->Method >= 0) {
        task.Method = job->Method;
        return !job->Has[task.Method] && !job->MadeBusy[task.Method];
    }
    if (!job->Probe) return false;
    task.Sample = true;
    for (task.Method = FirstCandidate(); task.Method < count; ++task.Method)
        if (!job->HasSample[task.Method] && !job->SampleBusy[task.Method]) return true;
    return false;
}

// Runs with the lock released: reads only what Submit wrote.
void TSegmentDeflater::Compress(const TTask& task, std::vector<std::uint8_t>& output, std::size_t& size,
                                TCompressors& compressors) const {
    const TJob& job = *task.Job;
    const TDeflateMethod& m = FMethods[static_cast<std::size_t>(task.Method)];
    // A sample is the start of the segment, met as the segment meets it.
    const std::size_t length = task.Sample ? std::min(job.InputSize, FOptions.ProbeSize) : job.InputSize;
    const bool last = job.Last && length == job.InputSize;
    std::vector<std::uint8_t>& scratch = compressors.Scratch;
    if (m.Libdeflate) size = DeflateWithLibdeflate(compressors.Get(m.Level), job.Input.data(), length, scratch);
    else DeflateWithZlib(m, job.History, job.Input.data(), length, last, scratch, size);
    if (task.Sample) return;
    // Bytes that fill most of the scratch are kept in it (the worker takes
    // a new one); a few are copied out at their own size.
    if (size * 2 > scratch.size()) {
        output.swap(scratch);
        output.resize(size);
    } else {
        output.assign(scratch.data(), scratch.data() + size);
    }
    if (m.Libdeflate && !last && !MakeDeflateJoinable(output)) Fail("deflate: segment cannot be joined");
}

}  // namespace quirn
