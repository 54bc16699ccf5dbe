/*
 * Tests standard error with isatty, which answers 1 only for a terminal.
 */
#include <unistd.h>

#include "platform/Console.h"

namespace quirn {

bool StdErrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quirn
