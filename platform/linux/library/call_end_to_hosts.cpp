// The end of a call, passed to the hosts that keep something across the
// services of one call.
#include "platform/call_end.h"

#include "platform/linux/process/own_writes.h"
#include "platform/linux/terminal/video_call_end.h"

void CallEnded() {
  host::OwnWritesCallEnded();
  host::VideoCallEnded();
}
