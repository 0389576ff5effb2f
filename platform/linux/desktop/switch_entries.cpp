/*
 * Builds switch list records from window facts and keeps them in list order with an index by
 * handle. The vector holds the entries and the map their positions, so both must change together.
 */
#include "platform/linux/desktop/switch_entries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/linux/codepage/cp866.h"

namespace host {

SWCNTRL ControlOf(const WindowFacts& facts) {
  SWCNTRL control{};
  control.hwnd = facts.window;
  control.idProcess = facts.pid;
  control.idSession = facts.session;
  control.uchVisibility = facts.hidden ? SWL_INVISIBLE : SWL_VISIBLE;
  control.fbJump = facts.unjumpable ? SWL_NOTJUMPABLE : SWL_JUMPABLE;
  std::string cp866 = Utf8ToCp866(facts.title);
  // The record starts zeroed and the copy stops one short of the field, so a zero byte always ends
  // the title.
  std::memcpy(control.szSwtitle, cp866.data(), std::min(cp866.size(), sizeof control.szSwtitle - 1));
  return control;
}

std::string_view TitleOf(const SWCNTRL& control) {
  return {control.szSwtitle, strnlen(control.szSwtitle, sizeof control.szSwtitle)};
}

bool SwitchEntries::Add(const SWENTRY& entry) {
  // Positions stay right when the vector reallocates, but pointers from Find may not outlive an
  // Add.
  if (!where_.try_emplace(entry.hswitch, entries_.size()).second) return false;
  entries_.push_back(entry);
  return true;
}

const SWENTRY* SwitchEntries::Find(HSWITCH handle) const {
  auto at = where_.find(handle);
  return at == where_.end() ? nullptr : &entries_[at->second];
}

const SwitchEntries& NoEntries() {
  static const SwitchEntries* none = new SwitchEntries;  // never destroyed: a call may come late in the exit
  return *none;
}

}  // namespace host
