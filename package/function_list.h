// The package's 34 functions in registration order: position, REXX name,
// exported entry point, argument count rule. The function table and the
// exported entry points are both made from this one list.
#pragma once

#define TL_FUNCTIONS(X)                                  \
  X(1, tlLoadFuncs, TLLOADFUNCS, Any)                    \
  X(2, tlDropFuncs, TLDROPFUNCS, Any)                    \
  X(3, tlGetVersion, TLGETVERSION, Any)                  \
  X(4, tlSearchListByTitle, TLSEARCHLISTBYTITLE, AtLeastOne) \
  X(5, tlGetListSize, TLGETLISTSIZE, Any)                \
  X(6, tlGetListItem, TLGETLISTITEM, AtLeastOne)         \
  X(7, tlGetItemHwnd, TLGETITEMHWND, AtLeastOne)         \
  X(8, tlGetItemHwndIcon, TLGETITEMHWNDICON, AtLeastOne) \
  X(9, tlGetItemHprog, TLGETITEMHPROG, AtLeastOne)       \
  X(10, tlGetItemIdProcess, TLGETITEMIDPROCESS, AtLeastOne) \
  X(11, tlGetItemIdSession, TLGETITEMIDSESSION, AtLeastOne) \
  X(12, tlGetItemuchVisibility, TLGETITEMUCHVISIBILITY, AtLeastOne) \
  X(13, tlGetItemfbJump, TLGETITEMFBJUMP, AtLeastOne)    \
  X(14, tlGetItemTitle, TLGETITEMTITLE, AtLeastOne)      \
  X(15, tlGetItembProgType, TLGETITEMBPROGTYPE, AtLeastOne) \
  X(16, tlSetItemuchVisibility, TLSETITEMUCHVISIBILITY, ExactlyTwo) \
  X(17, tlSetItemTitle, TLSETITEMTITLE, ExactlyTwo)      \
  X(18, tlSwitchToProgram, TLSWITCHTOPROGRAM, ExactlyOne) \
  X(19, tlGetCurrent, TLGETCURRENT, Any)                 \
  X(20, CrtSetAttr, CRTSETATTR, ExactlyOne)              \
  X(21, CrtGetAttr, CRTGETATTR, Any)                     \
  X(22, CrtTextColor, CRTTEXTCOLOR, ExactlyOne)          \
  X(23, CrtTextBackground, CRTTEXTBACKGROUND, ExactlyOne) \
  X(24, CrtClrScr, CRTCLRSCR, Any)                       \
  X(25, CrtClrEol, CRTCLREOL, Any)                       \
  X(26, CrtWrite, CRTWRITE, Any)                         \
  X(27, CrtWriteLn, CRTWRITELN, Any)                     \
  X(28, CrtWhereX, CRTWHEREX, Any)                       \
  X(29, CrtWhereY, CRTWHEREY, Any)                       \
  X(30, CrtGotoXY, CRTGOTOXY, ExactlyTwo)                \
  X(31, CrtTextMode, CRTTEXTMODE, ExactlyOne)            \
  X(32, DosSleep, DOSSLEEP, ExactlyOne)                  \
  X(33, DosBeep, DOSBEEP, ExactlyTwo)                    \
  X(34, Intensity, INTENSITY, ExactlyOne)
