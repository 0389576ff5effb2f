// Counting the switch list and finding an entry's switch handle.
#include "package/call_frame.h"
#include "package/conversions.h"
#include "platform/control.h"
#include "switchlist/switch_snapshot.h"
#include "switchlist/switch_text.h"

namespace tl {

void tlGetListSize(Call& call) { call.Store(FieldText(WinQuerySwitchList(0, nullptr, 0))); }

// Key and titles both pass through UpperText before the comparison. The first matching entry in
// list order wins, and -1 stays stored when none matches.
void tlSearchListByTitle(Call& call) {
  const ShortText key = UpperText(call.Arg(1));
  SwitchSnapshot snapshot;
  call.Store("-1");
  for (uint32_t k = 1; k <= snapshot.Count(); ++k) {
    const SWENTRY& entry = snapshot.Entry(k);
    if (TextPos(key, UpperText(TitleText(entry.swctl))) != 0) {
      call.Store(FieldText(entry.hswitch));
      break;
    }
  }
}

void tlGetListItem(Call& call) {
  int32_t n = TextToInt(call.Arg(1));
  SwitchSnapshot snapshot;
  call.Store("-1");
  // Positions count from 1; 0 names the first entry as well.
  if (n == 0) n = 1;
  // A negative position, or one past the end such as 4 in a list of 3, leaves the -1 stored above.
  if (n >= 1 && static_cast<uint32_t>(n) <= snapshot.Count())
    call.Store(FieldText(snapshot.Entry(static_cast<uint32_t>(n)).hswitch));
}

void tlGetCurrent(Call& call) {
  TIB* tib = nullptr;
  PIB* pib = nullptr;
  DosGetInfoBlocks(&tib, &pib);
  // Without a process block the pid is 0. Passing hwnd 0 makes the lookup go by process.
  const PID pid = pib ? pib->pib_ulpid : 0;
  call.Store(FieldText(WinQuerySwitchHandle(0, pid)));
}

}  // namespace tl
