// The REXX API, shell, control program and window services of the fake
// platform.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/control.h"
#include "platform/rexx_api.h"
#include "platform/window.h"
#include "tests/core/fakes/fakes.h"

namespace {

// Appends one line to the shared log, cut to 511 characters if longer.
void Log(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  fake::calls.emplace_back(line);
}

// The pointer leads into switchList itself, so writing through it changes the list, and resizing
// the list makes it invalid.
SWENTRY* Find(HSWITCH handle) {
  for (auto& e : fake::switchList)
    if (e.hswitch == handle) return &e;
  return nullptr;
}

}  // namespace

// REXX API
int rexx::RexxRegisterFunctionDll(const char* name, const char* module, const char* entry) {
  fake::registered.push_back(std::string(name) + " " + module + " " + entry);
  return kFunctionOk;
}
int rexx::RexxQueryFunction(const char* name) {
  // The added space forces a match on the whole name; otherwise a name would also match any longer
  // one that begins with it.
  const std::string sought = std::string(name) + " ";
  for (const auto& r : fake::registered)
    if (r.starts_with(sought)) return kFunctionOk;
  return kFunctionNotRegistered;
}
int rexx::RexxDeregisterFunction(const char* name) {
  // The name stays in fake::registered, so RexxQueryFunction still finds it afterwards.
  fake::deregistered.emplace_back(name);
  return kFunctionNotRegistered;  // the package must go on anyway
}
// The block comes from malloc and has to be released with free.
void* rexx::RexxAllocateMemory(std::size_t size) { return std::malloc(size); }

// Shell
uint32_t WinQuerySwitchList(HAB hab, SWBLOCK* block, uint32_t length) {
  Log("WinQuerySwitchList(%u,%s,%u)", hab, block ? "block" : "null", length);
  // A null block asks for the count alone; the caller then sizes a block and calls again.
  if (block == nullptr) {
    auto count = static_cast<uint32_t>(fake::switchList.size());
    // Removes entries after the count was taken, and does so once. With five entries and a shrink
    // of 2 the answer is 5, but the next call finds three.
    if (fake::shrinkAfterCount) {
      fake::switchList.resize(fake::switchList.size() - std::min<std::size_t>(fake::shrinkAfterCount, count));
      fake::shrinkAfterCount = 0;
    }
    return fake::reportedCount ? fake::reportedCount : count;
  }
  // A block shorter than its header holds nothing; without this test the unsigned subtraction
  // would wrap to a huge size. Entries that do not fit are left out.
  uint32_t fits = length < SWBLOCK_HEADER ? 0 : (length - SWBLOCK_HEADER) / sizeof(SWENTRY);
  auto n = std::min<uint32_t>(fits, static_cast<uint32_t>(fake::switchList.size()));
  block->cswentry = n;
  if (n > 0) std::memcpy(reinterpret_cast<char*>(block) + SWBLOCK_HEADER, fake::switchList.data(), n * sizeof(SWENTRY));
  return n;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  Log("WinQuerySwitchHandle(%u,%u)", hwnd, pid);
  // The window handle is only logged. The first entry with the process id wins, and 0 means none.
  for (auto& e : fake::switchList)
    if (e.swctl.idProcess == pid) return e.hswitch;
  return 0;
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  Log("WinQuerySwitchEntry(%u)", handle);
  SWENTRY* e = Find(handle);
  if (!e) return 1;
  *control = e->swctl;
  return 0;
}

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  Log("WinChangeSwitchEntry(%u,vis=%u,title=%.64s)", handle, control->uchVisibility, control->szSwtitle);
  SWENTRY* e = Find(handle);
  if (!e) return 1;
  // Replaces the whole entry, so later queries return the new data.
  e->swctl = *control;
  return 0;
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  Log("WinSwitchToProgram(%u)", handle);
  return Find(handle) ? 0 : 1;
}

// Control program
uint32_t DosSleep(uint32_t ms) {
  Log("DosSleep(%u)", ms);
  return 0;
}
uint32_t DosBeep(uint32_t frequency, uint32_t duration) {
  Log("DosBeep(%u,%u)", frequency, duration);
  return frequency < 37 || frequency > 32767 ? ERROR_INVALID_FREQUENCY : 0;
}
uint32_t DosWrite(uint32_t handle, const void* buffer, uint32_t length, uint32_t* written) {
  // Really writes to the descriptor and logs nothing. A failure reports zero bytes and returns 1.
  ssize_t n = write(static_cast<int>(handle), buffer, length);
  *written = n < 0 ? 0 : static_cast<uint32_t>(n);
  return n < 0 ? 1 : 0;
}
// Ends the process at once, without exit handlers or flushing of stdio buffers.
void DosExit(uint32_t, uint32_t result) { _exit(static_cast<int>(result)); }
uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib) {
  // The blocks are static and refilled on each call, so a changed thread or process id also shows
  // through pointers handed out earlier.
  static TIB t;
  static PIB p;
  t.tib_ordinal = fake::threadId;
  p.pib_ulpid = fake::processId;
  if (tib) *tib = &t;
  if (pib) *pib = &p;
  return 0;
}
uint32_t DosQueryModFromEIP(uint32_t* module, uint32_t*, uint32_t, char*, uintptr_t* offset, uintptr_t address) {
  *module = 1;
  *offset = address - fake::moduleBase;
  return 0;
}

// Window services
HAB WinInitialize(uint32_t) { return 1; }
HMQ WinCreateMsgQueue(HAB, int32_t) { return 1; }
uint32_t WinMessageBox(HWND parent, HWND owner, const char* text, const char* title, uint32_t id, uint32_t style) {
  Log("WinMessageBox(%u,%u,%u,0x%04X)", parent, owner, id, style);
  // The text is kept here only; the logged line carries just the numbers.
  fake::messageBoxes.push_back(std::string(title) + ": " + text);
  return MBID_OK;
}
