// cairo compresses every stream of a PDF (the page, the font) with zlib at
// its default level. Linked into the module, its one call that starts a
// compression comes here first (the linker's --wrap) and asks for zlib's
// fastest level instead: on a page of a few hundred lines and a font subset
// that is a third of the time of the whole document for a file a little
// larger, read by every PDF reader the same.
#include <zlib.h>

extern "C" {

int __real_deflateInit_(z_streamp stream, int level, const char* version, int streamSize);

int __wrap_deflateInit_(z_streamp stream, int /*level*/, const char* version, int streamSize) {
  return __real_deflateInit_(stream, Z_BEST_SPEED, version, streamSize);
}

}  // extern "C"
