#include "package/fatal_error.h"

#include "package/call_frame.h"
#include "package/conversions.h"
#include "platform/control.h"
#include "platform/window.h"

namespace tl {

namespace {

// Room for every step the library adds, with margin; the list is filled
// once at load and never grows after.
constexpr int kMaxSteps = 8;
ShutdownStep shutdownSteps[kMaxSteps];
int shutdownCount = 0;

FatalErrorRecord fatalError;

void Append(ShortText& text, std::string_view piece) {
  for (char c : piece) {
    if (text.length == ShortText::capacity) return;
    text.chars[text.length++] = c;
  }
}

uint32_t CurrentThreadId() {
  TIB* tib = nullptr;
  PIB* pib = nullptr;
  DosGetInfoBlocks(&tib, &pib);
  return tib ? tib->tib_ordinal : 0;
}

}  // namespace

void AddShutdownStep(ShutdownStep step) {
  if (shutdownCount < kMaxSteps) shutdownSteps[shutdownCount++] = step;
}

void RunShutdownList() {
  while (shutdownCount > 0) {
    ShutdownStep step = shutdownSteps[--shutdownCount];
    step();
  }
}

const FatalErrorRecord& FatalError() { return fatalError; }

ShortText FatalErrorReport(const FatalErrorRecord& error, uint32_t threadId) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char address[8];
  for (int i = 0; i < 8; ++i) address[i] = kHex[(error.address >> (28 - 4 * i)) & 0xF];
  ShortText report("Runtime error ");
  Append(report, IntToText(error.number).view());
  Append(report, " at ");
  Append(report, {address, 8});
  Append(report, " TID=");
  Append(report, IntToText(static_cast<int32_t>(threadId)).view());
  Append(report, ".");
  return report;
}

__attribute__((noinline)) void RaiseFatalError(int32_t number) {
  // The call's own address, less one so that it falls inside the call
  // instruction and a symbolizer names the raising line.
  auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - 1;
  uintptr_t offset = caller;
  uint32_t module = 0, object = 0;
  char moduleName[1] = {};
  DosQueryModFromEIP(&module, &object, 0, moduleName, &offset, caller);
  fatalError.number = number;
  fatalError.address = static_cast<uint32_t>(offset);
  if (fatalError.address == 0) fatalError.address = 1;  // a pending error is never address 0

  // The report goes out before the box waits for its user, so that it is
  // on standard error whatever becomes of the process meanwhile (a kill, a
  // terminal that closes).
  ShortText report = FatalErrorReport(fatalError, CurrentThreadId());
  Append(report, "\r\n");
  uint32_t written = 0;
  DosWrite(2, report.chars, report.length, &written);

  RunShutdownList();
  DosExit(EXIT_PROCESS, static_cast<uint32_t>(number));
}

void ShowFatalErrorBox() {
  if (fatalError.address == 0) return;
  // The box is the desktop's, whose services take turns with the switch
  // list calls; a stop raised inside one of them already has the turn.
  const std::lock_guard turn(SwitchListLock());
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  char text[ShortText::capacity + 1];
  TextToChars(FatalErrorReport(fatalError, CurrentThreadId()), text);
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "TLFUNC", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

}  // namespace tl
