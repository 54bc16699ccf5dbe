/*
 * Starts a helper program as a child process on Windows and links the two by a pair of anonymous
 * pipes wrapped in a TChannel. Start creates both pipes, appends the child's two pipe-end handle
 * values to its command line, and limits inheritance to exactly those ends plus an optional copy
 * of standard error. The child is created suspended, placed in a kill-on-close job, resumed, and
 * given the parent's ends together with its process handle as the channel's peer. The child side
 * rebuilds its channel from those two numbers with FromArguments, and SendSection passes shared
 * memory by duplicating a section handle into the peer. The destructor kills and waits for a child
 * that was never waited for, then closes the process and job handles.
 */
#include <windows.h>

#include "platform/process/ChildProcess.h"
#include "platform/ByteOrder.h"
#include "platform/process/Console.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

namespace {

// Reads GetLastError, so it must be called straight after the failing call; for example
// "CreatePipe (Windows error 5)".
std::string SystemError(const std::string& call) {
    return call + " (Windows error " + std::to_string(::GetLastError()) + ")";
}

HANDLE H(const TPipeEnd& end) { return reinterpret_cast<HANDLE>(end.get()); }
TPipeEnd End(HANDLE handle) { return TPipeEnd(reinterpret_cast<std::intptr_t>(handle)); }

// A pipe of which only the child's end (childReads: the reading one) is
// inherited, so no other program the parent starts holds it open.
void MakePipe(TPipeEnd& readEnd, TPipeEnd& writeEnd, bool childReads) {
    HANDLE r = nullptr, w = nullptr;
    // Null security attributes give two non-inheritable handles; 1 << 20 asks for a 1,048,576-byte
    // buffer.
    if (!::CreatePipe(&r, &w, nullptr, 1 << 20)) throw Exception(SystemError("CreatePipe"));
    readEnd = End(r);
    writeEnd = End(w);
    // Both ends already have owners here, so a throw still closes them.
    if (!::SetHandleInformation(childReads ? r : w, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        throw Exception(SystemError("SetHandleInformation"));
}

// Quoting keeps an argument that contains spaces as one argument of the command line.
std::wstring Quoted(const std::string& arg) { return L"\"" + Utf8ToWide(arg) + L"\""; }

}  // namespace

void TPipeEndTraits::Close(std::intptr_t end) { ::CloseHandle(reinterpret_cast<HANDLE>(end)); }

TChannel TChannel::FromArguments(const std::string& in, const std::string& out) {
    std::int32_t inEnd = -1, outEnd = -1;
    // Both strings must parse and be positive, or the channel is empty; "0" or "abc" gives an
    // empty channel.
    if (!TryStrToInt(in, inEnd) || !TryStrToInt(out, outEnd) || inEnd <= 0 || outEnd <= 0) return {};
    return TChannel(TPipeEnd(inEnd), TPipeEnd(outEnd));
}

bool TChannel::Read(void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        DWORD got = 0;
        // Each call asks for at most 0x10000000 bytes (256 MiB) so that the count fits a DWORD;
        // 600 MiB takes three reads of 256, 256 and 88 MiB.
        const DWORD ask = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        // Zero bytes means the writer has closed its end; a short read just loops for the rest.
        if (!::ReadFile(H(FIn), at, ask, &got, nullptr) || got == 0) return false;
        at += got;
        size -= got;
    }
    return true;
}

bool TChannel::Write(const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        DWORD put = 0;
        const DWORD ask = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        // Same chunking as Read; a partial write continues from where it stopped.
        if (!::WriteFile(H(FOut), at, ask, &put, nullptr) || put == 0) return false;
        at += put;
        size -= put;
    }
    return true;
}

// The child gets a handle of its own, with the access the program's has;
// what crosses the channel is its value in the child's handle table.
bool TChannel::SendSection(const TSharedSection& section) {
    HANDLE remote = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    // A channel without a peer process cannot place a handle in it.
    if (!FPeer || !section ||
        !::DuplicateHandle(self, reinterpret_cast<HANDLE>(section.Handle()), reinterpret_cast<HANDLE>(FPeer), &remote,
                           0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    std::uint8_t name[8];
    // The value always goes as 8 little-endian bytes, which ReceiveSection decodes.
    WriteLittleEndian64(name, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(remote)));
    return Write(name, sizeof name);
}

TSharedSection TChannel::ReceiveSection(std::size_t size) {
    std::uint8_t name[8];
    if (!Read(name, sizeof name)) return {};
    const std::uint64_t value = ReadLittleEndian64(name);
    // Zero and values that don't fit an intptr_t are refused before the section is adopted.
    if (value == 0 || value > static_cast<std::uint64_t>(INTPTR_MAX)) return {};
    return TSharedSection::Adopt(static_cast<std::intptr_t>(value), size);
}

namespace {

// An inheritable copy of the program's own standard error, for the child's
// output; empty when there is none.
TPipeEnd ErrorsForChild() {
    const std::intptr_t err = StdErrHandle();
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (err == -1 ||
        !::DuplicateHandle(self, reinterpret_cast<HANDLE>(err), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return TPipeEnd();
    return End(copy);
}

// A job whose processes all end when its last handle closes.
HANDLE KillOnCloseJob() {
    // Null on any failure, and Start then runs the child outside a job.
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The attribute list that lets the child inherit exactly handles.
class THandleList {
public:
    // The first call fails by design and only reports the buffer size needed for one attribute.
    explicit THandleList(std::vector<HANDLE> handles) : FHandles(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        FBuffer.resize(size);
        FList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FBuffer.data());
        if (!::InitializeProcThreadAttributeList(FList, 1, 0, &size))
            throw Exception(SystemError("InitializeProcThreadAttributeList"));
        // The list points into FHandles, so the vector must live as long as the list.
        if (!::UpdateProcThreadAttribute(FList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, FHandles.data(),
                                         FHandles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(FList);
            throw Exception(SystemError("UpdateProcThreadAttribute"));
        }
    }
    ~THandleList() { ::DeleteProcThreadAttributeList(FList); }
    THandleList(const THandleList&) = delete;
    THandleList& operator=(const THandleList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return FList; }

private:
    std::vector<HANDLE> FHandles;
    std::vector<char> FBuffer;
    LPPROC_THREAD_ATTRIBUTE_LIST FList = nullptr;
};

}  // namespace

// Throws Exception when a pipe, the attribute list or the process cannot be created.
std::unique_ptr<TChildProcess> TChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    TPipeEnd toChild, childIn, childOut, fromChild;
    MakePipe(childIn, toChild, true);
    MakePipe(fromChild, childOut, false);
    const TPipeEnd errors = ErrorsForChild();
    std::wstring line = Quoted(program);
    for (const std::string& arg : args) line += L" " + Quoted(arg);
    // Inherited handles keep their values in the child, so these numbers are valid there, in the
    // order in, then out.
    line += L" " + std::to_wstring(childIn.get()) + L" " + std::to_wstring(childOut.get());
    std::vector<HANDLE> inherited{H(childIn), H(childOut)};
    if (errors) inherited.push_back(H(errors));
    // The list must outlive the CreateProcessW call below.
    const THandleList handles(inherited);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    // Output and error both go to the copy of standard error; standard input is left null.
    startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError = errors ? H(errors) : nullptr;
    startup.lpAttributeList = handles.List();
    PROCESS_INFORMATION process{};
    // Inheritance must be on, but the attribute list limits it to the listed handles; the buffer
    // is passed mutable because CreateProcessW may modify it.
    if (!::CreateProcessW(Utf8ToWide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                          &startup.StartupInfo, &process))
        throw Exception(SystemError(program));
    std::unique_ptr<TChildProcess> child(new TChildProcess);
    child->FProcess = reinterpret_cast<std::intptr_t>(process.hProcess);
    // In its job before it runs, so that nothing it starts escapes it.
    if (const HANDLE job = KillOnCloseJob()) {
        if (::AssignProcessToJobObject(job, process.hProcess)) child->FJob = reinterpret_cast<std::intptr_t>(job);
        else ::CloseHandle(job);
    }
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    // The child's ends and the error copy close when Start returns, so a read sees end of pipe
    // once the child exits.
    child->FChannel = TChannel(std::move(fromChild), std::move(toChild), child->FProcess);
    return child;
}

TChildProcess::~TChildProcess() {
    // A child never waited for is ended first, so the destructor never blocks on a running one.
    if (!FWaited) {
        Kill();
        Wait();
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(FProcess));
    // Ends whatever the child started that still runs.
    if (FJob) ::CloseHandle(reinterpret_cast<HANDLE>(FJob));
}

// The handle stays open until the destructor, so it never names another process.
void TChildProcess::Kill() {
    // The job also ends whatever the child itself started.
    if (FJob) ::TerminateJobObject(reinterpret_cast<HANDLE>(FJob), 1);
    ::TerminateProcess(reinterpret_cast<HANDLE>(FProcess), 1);
}

int TChildProcess::Wait() {
    // Once waited, the stored code returns without touching the handle again.
    if (FWaited) return FExitCode;
    const auto process = reinterpret_cast<HANDLE>(FProcess);
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    FWaited = true;
    // A child ended by Kill reports 1.
    FExitCode = static_cast<int>(code);
    return FExitCode;
}

}  // namespace quirn
