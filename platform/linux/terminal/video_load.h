// While the library loads, the video services do not ask the terminal where
// its cursor is: nothing has been drawn yet, so every cell reads as a blank
// in 0x07 wherever the cursor is, and start-up learns the same without the
// round trip. A program that makes no console call never asks.
#pragma once

namespace host {

// For the life of the object (the library's load).
class ConsoleLoading {
 public:
  ConsoleLoading();
  ~ConsoleLoading();
  ConsoleLoading(const ConsoleLoading&) = delete;
  ConsoleLoading& operator=(const ConsoleLoading&) = delete;
};

}  // namespace host
