// A private copy of the whole switch list, owned by one function call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shell.h"

namespace tl {

class SwitchSnapshot {
 public:
  // Counts the list, obtains count x 100 + 4 bytes and has the shell fill
  // them. A buffer that cannot be obtained is a fatal error (203).
  SwitchSnapshot();
  ~SwitchSnapshot();
  SwitchSnapshot(const SwitchSnapshot&) = delete;
  SwitchSnapshot& operator=(const SwitchSnapshot&) = delete;

  // The entries the walk may read: the count of the counting call, but never
  // more than the shell filled, should the list have shrunk meanwhile.
  uint32_t Count() const { return walkCount_; }
  const SWENTRY& Entry(uint32_t k) const;  // k from 1

 private:
  std::size_t length_ = 0;
  unsigned char* buffer_ = nullptr;
  uint32_t walkCount_ = 0;
};

}  // namespace tl
