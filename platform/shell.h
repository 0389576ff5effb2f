// Shell switch list services: the list of programs the user can switch to.
#pragma once

#include <cstdint>

using HAB = uint32_t;
using HWND = uint32_t;
using HSWITCH = uint32_t;
using PID = uint32_t;

constexpr uint32_t MAXNAMEL = 60;

// The control data of one entry, laid out as the shell lays it out.
struct SWCNTRL {
  HWND hwnd;
  HWND hwndIcon;
  uint32_t hprog;
  PID idProcess;
  uint32_t idSession;
  uint32_t uchVisibility;  // 1 invisible, 4 visible (2 grayed)
  uint32_t fbJump;         // 1 not jumpable, 2 jumpable
  char szSwtitle[MAXNAMEL + 4];
  uint32_t bProgType;
};
static_assert(sizeof(SWCNTRL) == 96);

enum : uint32_t { SWL_INVISIBLE = 1, SWL_GRAYED = 2, SWL_VISIBLE = 4 };
enum : uint32_t { SWL_NOTJUMPABLE = 1, SWL_JUMPABLE = 2 };

struct SWENTRY {
  HSWITCH hswitch;
  SWCNTRL swctl;
};
static_assert(sizeof(SWENTRY) == 100);

// The whole list: a count, then the entries from byte 4 on.
struct SWBLOCK {
  uint32_t cswentry;
  SWENTRY aswentry[1];
};
constexpr uint32_t SWBLOCK_HEADER = 4;

// With a null block and length 0: the number of entries. Otherwise fills the
// block, within `length` bytes, and answers the number of entries written.
uint32_t WinQuerySwitchList(HAB hab, SWBLOCK* block, uint32_t length);
// The switch handle of the entry of window `hwnd`, or with hwnd 0 of process
// `pid`; 0 when there is none.
HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid);
// 0 on success.
uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control);
uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control);
uint32_t WinSwitchToProgram(HSWITCH handle);
