/*
 * Turns a TFault into a one-line message for the user: the name of its kind followed by its code,
 * in hexadecimal on Windows and as a signal number elsewhere.
 */
#include "platform/process/FaultGuard.h"

#include <cstdio>

namespace quirn {

namespace {

// fkOther, and any value outside the switch, gets the generic name.
const char* KindText(TFaultKind kind) {
    switch (kind) {
        case TFaultKind::fkAccessViolation: return "アクセス違反";
        case TFaultKind::fkIllegalInstruction: return "不正な命令";
        case TFaultKind::fkDivideByZero: return "0 による除算";
        case TFaultKind::fkStackOverflow: return "スタックオーバーフロー";
        case TFaultKind::fkOther: break;
    }
    return "例外";
}

}  // namespace

std::string TFault::Description() const {
    char code[16];
#ifdef _WIN32
    // Code 0xC0000005 gives "C0000005".
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(Code));
#else
    // Code 11 gives "signal 11".
    std::snprintf(code, sizeof code, "signal %u", static_cast<unsigned>(Code));
#endif
    return std::string(KindText(Kind)) + " (" + code + ")";
}

}  // namespace quirn
