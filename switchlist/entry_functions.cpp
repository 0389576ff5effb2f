// Reading one switch entry's fields, changing its visibility or title, and
// switching to its program.
#include "package/call_frame.h"
#include "package/conversions.h"
#include "switchlist/switch_text.h"

namespace tl {

namespace {

HSWITCH HandleArg(const Call& call) { return static_cast<HSWITCH>(TextToInt(call.Arg(1))); }

// The call's own record, zeroed first so that a handle naming no entry reads
// as zeros and the empty title.
SWCNTRL QueryEntry(HSWITCH handle) {
  SWCNTRL control{};
  WinQuerySwitchEntry(handle, &control);
  return control;
}

template <uint32_t SWCNTRL::*field>
void StoreField(Call& call) {
  call.Store(FieldText(QueryEntry(HandleArg(call)).*field));
}

}  // namespace

void tlGetItemHwnd(Call& call) { StoreField<&SWCNTRL::hwnd>(call); }
void tlGetItemHwndIcon(Call& call) { StoreField<&SWCNTRL::hwndIcon>(call); }
void tlGetItemHprog(Call& call) { StoreField<&SWCNTRL::hprog>(call); }
void tlGetItemIdProcess(Call& call) { StoreField<&SWCNTRL::idProcess>(call); }
void tlGetItemIdSession(Call& call) { StoreField<&SWCNTRL::idSession>(call); }
void tlGetItemuchVisibility(Call& call) { StoreField<&SWCNTRL::uchVisibility>(call); }
void tlGetItemfbJump(Call& call) { StoreField<&SWCNTRL::fbJump>(call); }
void tlGetItembProgType(Call& call) { StoreField<&SWCNTRL::bProgType>(call); }

void tlGetItemTitle(Call& call) { call.Store(TitleText(QueryEntry(HandleArg(call)))); }

void tlSetItemuchVisibility(Call& call) {
  const HSWITCH handle = HandleArg(call);
  const auto visibility = static_cast<uint32_t>(TextToInt(call.Arg(2)));
  SWCNTRL control = QueryEntry(handle);
  control.uchVisibility = visibility;
  WinChangeSwitchEntry(handle, &control);
}

void tlSetItemTitle(Call& call) {
  call.Store("");
  const HSWITCH handle = HandleArg(call);
  ShortText title = call.Arg(2);
  SWCNTRL control = QueryEntry(handle);
  // The field holds 63 characters and the zero; a longer title is cut.
  if (title.length > sizeof(control.szSwtitle) - 1) title.length = sizeof(control.szSwtitle) - 1;
  TextToChars(title, control.szSwtitle);
  WinChangeSwitchEntry(handle, &control);
}

void tlSwitchToProgram(Call& call) { WinSwitchToProgram(HandleArg(call)); }

}  // namespace tl
