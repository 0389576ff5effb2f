// The package's 34 functions in registration order: position, REXX name,
// exported entry point, argument count rule, and the subsystem whose state
// the call works on (its lock is held for the whole call; None takes none).
// The function table and the exported entry points are both made from this
// one list.
#pragma once

// Expands the caller's macro X once for each row, so the same rows yield different code at each
// use. The ooRexx package passes one X that declares the entry points and a second that builds its
// routine rows; row 32 becomes first a declaration of DOSSLEEP, then a row tying DosSleep to it.
// An X must take five parameters, though it may ignore some, as both of those ignore the position,
// rule and subsystem. Positions are literals, so inserting a row means renumbering those after it.
// Each line but the last needs its trailing backslash, and a // comment inside would swallow the
// following rows.
#define TL_FUNCTIONS(X)                                                           \
  X(1, tlLoadFuncs, TLLOADFUNCS, Any, None)                                       \
  X(2, tlDropFuncs, TLDROPFUNCS, Any, None)                                       \
  X(3, tlGetVersion, TLGETVERSION, Any, None)                                     \
  X(4, tlSearchListByTitle, TLSEARCHLISTBYTITLE, AtLeastOne, SwitchList)          \
  X(5, tlGetListSize, TLGETLISTSIZE, Any, SwitchList)                             \
  X(6, tlGetListItem, TLGETLISTITEM, AtLeastOne, SwitchList)                      \
  X(7, tlGetItemHwnd, TLGETITEMHWND, AtLeastOne, SwitchList)                      \
  X(8, tlGetItemHwndIcon, TLGETITEMHWNDICON, AtLeastOne, SwitchList)              \
  X(9, tlGetItemHprog, TLGETITEMHPROG, AtLeastOne, SwitchList)                    \
  X(10, tlGetItemIdProcess, TLGETITEMIDPROCESS, AtLeastOne, SwitchList)           \
  X(11, tlGetItemIdSession, TLGETITEMIDSESSION, AtLeastOne, SwitchList)           \
  X(12, tlGetItemuchVisibility, TLGETITEMUCHVISIBILITY, AtLeastOne, SwitchList)   \
  X(13, tlGetItemfbJump, TLGETITEMFBJUMP, AtLeastOne, SwitchList)                 \
  X(14, tlGetItemTitle, TLGETITEMTITLE, AtLeastOne, SwitchList)                   \
  X(15, tlGetItembProgType, TLGETITEMBPROGTYPE, AtLeastOne, SwitchList)           \
  X(16, tlSetItemuchVisibility, TLSETITEMUCHVISIBILITY, ExactlyTwo, SwitchList)   \
  X(17, tlSetItemTitle, TLSETITEMTITLE, ExactlyTwo, SwitchList)                   \
  X(18, tlSwitchToProgram, TLSWITCHTOPROGRAM, ExactlyOne, SwitchList)             \
  X(19, tlGetCurrent, TLGETCURRENT, Any, SwitchList)                              \
  X(20, CrtSetAttr, CRTSETATTR, ExactlyOne, Console)                              \
  X(21, CrtGetAttr, CRTGETATTR, Any, Console)                                     \
  X(22, CrtTextColor, CRTTEXTCOLOR, ExactlyOne, Console)                          \
  X(23, CrtTextBackground, CRTTEXTBACKGROUND, ExactlyOne, Console)                \
  X(24, CrtClrScr, CRTCLRSCR, Any, Console)                                       \
  X(25, CrtClrEol, CRTCLREOL, Any, Console)                                       \
  X(26, CrtWrite, CRTWRITE, Any, Console)                                         \
  X(27, CrtWriteLn, CRTWRITELN, Any, Console)                                     \
  X(28, CrtWhereX, CRTWHEREX, Any, Console)                                       \
  X(29, CrtWhereY, CRTWHEREY, Any, Console)                                       \
  X(30, CrtGotoXY, CRTGOTOXY, ExactlyTwo, Console)                                \
  X(31, CrtTextMode, CRTTEXTMODE, ExactlyOne, Console)                            \
  X(32, DosSleep, DOSSLEEP, ExactlyOne, None)                                     \
  X(33, DosBeep, DOSBEEP, ExactlyTwo, None)                                       \
  X(34, Intensity, INTENSITY, ExactlyOne, Console)
