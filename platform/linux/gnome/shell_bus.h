// The session bus, through sd-bus, and the calls the package makes on it:
// to the bus itself (who owns a name) and to the package's GNOME Shell
// extension (its window list, activation, the skip-taskbar state). Every
// call waits on the socket against the caller's deadline, the connection's
// start included, so a shell or bus that keeps silent costs no more.
#pragma once

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

using Clock = std::chrono::steady_clock;

// The extension's name on the bus, its object and interface.
constexpr char kSwitchListName[] = "org.tlfunc.SwitchList";
constexpr char kSwitchListPath[] = "/org/tlfunc/SwitchList";
constexpr char kSwitchListInterface[] = "org.tlfunc.SwitchList";
// GNOME Shell's own name.
constexpr char kGnomeShellName[] = "org.gnome.Shell";

// A window as the extension names it.
struct ShellWindow {
  uint32_t handle = 0;  // the extension's: never reused while the shell runs
  std::string title;    // UTF-8
  uint32_t pid = 0;     // 0 when unknown
  bool skipTaskbar = false, minimized = false;
};

// An answer of GetWindows: the change count, and the windows in the
// shell's order unless the count was the one the call named.
struct ShellListing {
  uint32_t changes = 0;
  bool unchanged = false;
  std::vector<ShellWindow> windows;
  std::string sender;  // the unique name of the shell that answered
};

class ShellBus {
 public:
  // Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else the
  // user's runtime folder); nullptr when there is none.
  static ShellBus* Open();
  ~ShellBus();
  ShellBus(const ShellBus&) = delete;
  ShellBus& operator=(const ShellBus&) = delete;

  // Whether `name` has an owner; nullopt when the bus does not answer.
  std::optional<bool> HasOwner(const char* name, Clock::time_point deadline);
  std::optional<ShellListing> GetWindows(uint32_t known, Clock::time_point deadline);
  // Whether the extension knew the handle (and, for the skip-taskbar
  // state, could change it); nullopt when it did not answer.
  std::optional<bool> Activate(uint32_t handle, Clock::time_point deadline);
  std::optional<bool> SetSkipTaskbar(uint32_t handle, bool skip, Clock::time_point deadline);

  // Has the bus tell this connection when the extension's list changes
  // and when its name changes hands; asked once, answered as later calls
  // read the socket.
  void Watch();
  // Reads what has come in, without waiting; false on a broken connection.
  bool Drain();
  // Whether the list changed (or the name changed hands) since the last
  // time this was asked, as far as what has been read tells.
  bool TakeChanged();

  // The connection broke, or the process forked and this connection is
  // its parent's: a new one is needed.
  bool Broken() const { return broken_ || pid_ != getpid(); }

 private:
  explicit ShellBus(sd_bus* bus) : bus_(bus), pid_(getpid()) {}
  // Sends `call` (taken) and answers its reply, or nullptr on an error
  // reply, a broken connection or the deadline.
  sd_bus_message* Call(sd_bus_message* call, Clock::time_point deadline);
  sd_bus_message* NewCall(const char* destination, const char* path, const char* interface, const char* member);
  std::optional<bool> AskBool(sd_bus_message* call, Clock::time_point deadline);

  static int Told(sd_bus_message* message, void* data, sd_bus_error* error);

  sd_bus* bus_;
  const pid_t pid_;  // the process that opened it
  bool broken_ = false;
  bool watching_ = false;
  bool changed_ = true;  // nothing known yet
};

}  // namespace host
