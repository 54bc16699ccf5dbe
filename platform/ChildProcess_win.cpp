/*
 * Starts a program with two anonymous pipes and exchanges data with it over them. Start makes one
 * pipe the child reads and one it writes, marks only the child's ends inheritable, and appends
 * their handle values as the last two command-line arguments; the child rebuilds its side with
 * TChannel::FromArguments. Read and Write loop until a whole buffer has moved. The process handle
 * stays open until the destructor, and Wait caches the exit code so later calls do not wait again.
 */
#include <windows.h>

#include "platform/ChildProcess.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

namespace {

std::string SystemError(const std::string& call) {
    // Names the failed call and the thread's last error code, e.g. "CreatePipe (Windows error 5)".
    return call + " (Windows error " + std::to_string(::GetLastError()) + ")";
}

HANDLE H(const TPipeEnd& end) { return reinterpret_cast<HANDLE>(end.get()); }
TPipeEnd End(HANDLE handle) { return TPipeEnd(reinterpret_cast<std::intptr_t>(handle)); }

// A pipe of which only the child's end (childReads: the reading one) is
// inherited, so no other program the parent starts holds it open.
void MakePipe(TPipeEnd& readEnd, TPipeEnd& writeEnd, bool childReads) {
    HANDLE r = nullptr, w = nullptr;
    // The last argument asks for a 1 MiB pipe buffer; null security attributes leave both ends
    // uninheritable until the next step.
    if (!::CreatePipe(&r, &w, nullptr, 1 << 20)) throw Exception(SystemError("CreatePipe"));
    readEnd = End(r);
    writeEnd = End(w);
    if (!::SetHandleInformation(childReads ? r : w, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        throw Exception(SystemError("SetHandleInformation"));
}

std::wstring Quoted(const std::string& arg) { return L"\"" + Utf8ToWide(arg) + L"\""; }

}  // namespace

void TPipeEndTraits::Close(std::intptr_t end) { ::CloseHandle(reinterpret_cast<HANDLE>(end)); }

TChannel TChannel::FromArguments(const std::string& in, const std::string& out) {
    std::int32_t inEnd = -1, outEnd = -1;
    // Text that is not an integer, and zero or negative values, yield an empty channel.
    if (!TryStrToInt(in, inEnd) || !TryStrToInt(out, outEnd) || inEnd <= 0 || outEnd <= 0) return {};
    return TChannel(TPipeEnd(inEnd), TPipeEnd(outEnd));
}

bool TChannel::Read(void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        DWORD got = 0;
        // Each call asks for at most 0x10000000 bytes so the count fits a DWORD. A read of zero
        // bytes means the writer closed its end, so the buffer cannot be filled.
        const DWORD ask = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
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
        if (!::WriteFile(H(FOut), at, ask, &put, nullptr) || put == 0) return false;
        at += put;
        size -= put;
    }
    return true;
}

std::unique_ptr<TChildProcess> TChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    TPipeEnd toChild, childIn, childOut, fromChild;
    MakePipe(childIn, toChild, true);
    MakePipe(fromChild, childOut, false);
    std::wstring line = Quoted(program);
    for (const std::string& arg : args) line += L" " + Quoted(arg);
    // Inherited handles keep their values in the child, so these numbers name the child's ends
    // there too.
    line += L" " + std::to_wstring(childIn.get()) + L" " + std::to_wstring(childOut.get());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command-line buffer, hence the mutable wstring data; TRUE
    // lets the child inherit the marked ends.
    if (!::CreateProcessW(Utf8ToWide(program).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process))
        throw Exception(SystemError(program));
    ::CloseHandle(process.hThread);
    std::unique_ptr<TChildProcess> child(new TChildProcess);
    child->FProcess = reinterpret_cast<std::intptr_t>(process.hProcess);
    child->FChannel = TChannel(std::move(fromChild), std::move(toChild));
    return child;
}

TChildProcess::~TChildProcess() {
    if (!FWaited) {
        Kill();
        // The process is ended and waited for so that it is gone before its handle is closed
        // below.
        Wait();
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(FProcess));
}

// The handle stays open until the destructor, so it never names another process.
void TChildProcess::Kill() { ::TerminateProcess(reinterpret_cast<HANDLE>(FProcess), 1); }

int TChildProcess::Wait() {
    if (FWaited) return FExitCode;
    const auto process = reinterpret_cast<HANDLE>(FProcess);
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    FWaited = true;
    FExitCode = static_cast<int>(code);
    return FExitCode;
}

}  // namespace quirn
