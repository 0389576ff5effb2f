// The console state of the process and the operations that start-up and
// the console functions share.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace tl {

struct ConsoleState {
  uint8_t attr = 7;       // current text attribute
  uint8_t startAttr = 0;  // attribute under the cursor at start-up, bit 7 cleared
  uint8_t windowLeft = 0;
  uint8_t windowTop = 0;
  uint8_t windowRight = 0;
  uint8_t windowBottom = 0;
  VIOMODEINFO modeInfo{};
};

ConsoleState& Console();

struct BlankCell {
  uint8_t cell[2];
};
// A space in the attribute of this moment.
BlankCell MakeBlankCell();

void ReadScreenMode();
void SetScreenMode(int32_t mode);
void ResetWindow();
void ReadStartAttr();
uint8_t CursorColumn();
uint8_t CursorRow();
void ConsoleStartup();

}  // namespace tl
