/*
 * Takes the list in two calls, one for the count that sizes the buffer and one that fills it.
 * Entries are then read in place, so a reference from Entry lives no longer than its snapshot.
 */
#include "switchlist/switch_snapshot.h"

#include <algorithm>
#include <new>

#include "package/fatal_error.h"

namespace tl {

namespace {
constexpr int32_t kOutOfMemory = 203;
constexpr std::size_t kEntrySize = sizeof(SWENTRY);
}  // namespace

SwitchSnapshot::SwitchSnapshot() {
  const uint32_t count = WinQuerySwitchList(0, nullptr, 0);
  // In 64 bits: a count near 2^32 must not wrap to a small buffer.
  const uint64_t length = uint64_t{count} * kEntrySize + SWBLOCK_HEADER;
  if (length > UINT32_MAX) RaiseFatalError(kOutOfMemory);
  length_ = static_cast<std::size_t>(length);
  buffer_ = static_cast<unsigned char*>(::operator new(length_, std::nothrow));
  if (buffer_ == nullptr) RaiseFatalError(kOutOfMemory);
  std::fill_n(buffer_, length_, 0);

  auto* block = reinterpret_cast<SWBLOCK*>(buffer_);
  WinQuerySwitchList(0, block, static_cast<uint32_t>(length_));
  walkCount_ = std::min(count, block->cswentry);
}

SwitchSnapshot::~SwitchSnapshot() { ::operator delete(buffer_, length_); }

// Nothing checks k, which must lie in 1 to Count(). Entry 3 starts at 4 + 2 x 100 = 204.
const SWENTRY& SwitchSnapshot::Entry(uint32_t k) const {
  return *reinterpret_cast<const SWENTRY*>(buffer_ + SWBLOCK_HEADER + (k - 1) * kEntrySize);
}

}  // namespace tl
