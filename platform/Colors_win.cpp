/*
 * Reads system colours live from Windows through GetSysColor.
 */
#include <windows.h>

#include "platform/Colors.h"

namespace quirn {

std::uint32_t SystemColorRGB(int index) { return ::GetSysColor(index); }

}  // namespace quirn
