// The entries a desktop backend keeps: each made from what the desktop
// tells of a window, in list order, and found by handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/shell.h"

namespace host {

// What the desktop tells of one window.
struct WindowFacts {
  HWND window = 0;
  uint32_t pid = 0;      // 0 when unknown
  uint32_t session = 0;  // of `pid`, 0 when unknown
  std::string_view title{};  // UTF-8
  bool hidden = false;      // kept out of the user's switcher
  bool unjumpable = false;  // kept from being jumped to
};

// The entry's control data: the title in CP866 ('?' for what it lacks),
// cut to what the field holds with its zero byte.
SWCNTRL ControlOf(const WindowFacts& facts);

// The title in `control`, up to its zero byte.
std::string_view TitleOf(const SWCNTRL& control);

class SwitchEntries {
 public:
  void Clear() {
    entries_.clear();
    where_.clear();
  }
  // Appends the entry of a handle not yet in; false (nothing added) for
  // one that is.
  bool Add(const SWENTRY& entry);
  // The entry of `handle`, or nullptr when it is not among them.
  const SWENTRY* Find(HSWITCH handle) const;
  SWENTRY* Find(HSWITCH handle) { return const_cast<SWENTRY*>(static_cast<const SwitchEntries&>(*this).Find(handle)); }
  const std::vector<SWENTRY>& All() const { return entries_; }

 private:
  std::vector<SWENTRY> entries_;
  std::unordered_map<HSWITCH, std::size_t> where_;
};

// The entries of a desktop that cannot be reached: none.
const SwitchEntries& NoEntries();

}  // namespace host
