/* stb_rect_pack's implementation, built once for every target: Debian's
   libstb-dev ships it as a header (and a library for Linux only). */
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
