// A desktop plugin of an older build: its table, of interface version 1,
// has other entries, none of which may be called.
#include <cstdint>

namespace {
struct OlderTable {
  uint32_t interfaceVersion;
  void* entries[4];
};
}  // namespace

extern "C" __attribute__((visibility("default"))) const void* tlDesktopServices(uint32_t) {
  static const OlderTable table{1, {}};
  return &table;
}
