// The windows as the compositor's list protocol tells them, wlroots'
// foreign toplevel manager or KDE's window management: each event updates
// the session's toplevel it names and marks the entries stale.
#pragma once

#include "platform/linux/desktop/switch_entries.h"
#include "platform/linux/wayland/desktop_session.h"

namespace host {

// Takes in the toplevels the protocol names, from now on.
void ListenForToplevels(DesktopSession& desktop);
// Lets go of every toplevel, before the session closes.
void ForgetToplevels(DesktopSession& desktop);

// The entries, rebuilt where stale.
const SwitchEntries& Entries(DesktopSession& desktop);
// The window of `handle`, or nullptr when it is not listed.
Toplevel* FindToplevel(DesktopSession& desktop, HSWITCH handle);

}  // namespace host
