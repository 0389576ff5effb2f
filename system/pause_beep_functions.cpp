// DosSleep and DosBeep: the program's numbers handed to the services of the
// same names, all 32 bits unchanged.
#include "package/call_frame.h"
#include "package/conversions.h"
#include "platform/control.h"

namespace tl {

void DosSleep(Call& call) { ::DosSleep(static_cast<uint32_t>(TextToInt(call.Arg(1)))); }

void DosBeep(Call& call) {
  const auto frequency = static_cast<uint32_t>(TextToInt(call.Arg(1)));
  const auto duration = static_cast<uint32_t>(TextToInt(call.Arg(2)));
  ::DosBeep(frequency, duration);
}

}  // namespace tl
