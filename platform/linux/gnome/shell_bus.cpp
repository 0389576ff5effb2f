/*
 * Turns each request into a method call on the session bus and decodes the answer: NewCall builds
 * the message, Call sends it and reads the socket until the reply or the deadline, and AskBool or
 * GetWindows takes the values out. Signals are handled on the same socket reads, in Drain and in
 * Call, and leave only the changed_ flag for TakeChanged to collect. A failure of the connection
 * sets broken_, which is not cleared again: from then on NewCall gives nullptr, and the requests
 * end in nullopt.
 */
#include "platform/linux/gnome/shell_bus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <string>

namespace host {

namespace {

// The microseconds left until `deadline`, at least 1 (0 would mean no
// bound to sd-bus).
uint64_t MicrosecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  // A deadline 300 microseconds past gives -300, which the cast alone would turn into an enormous
  // wait; clamped first, it becomes 1.
  return static_cast<uint64_t>(std::max<decltype(left)>(left, 1));
}

struct Pending {
  sd_bus_message* reply = nullptr;
};

// Runs inside sd_bus_process. The message belongs to sd-bus and is released after the callback, so
// a reference is taken here and passes to Call. A call that times out inside sd-bus also arrives
// here, as an error reply.
int TakeReply(sd_bus_message* reply, void* data, sd_bus_error*) {
  static_cast<Pending*>(data)->reply = sd_bus_message_ref(reply);
  return 1;
}

}  // namespace

ShellBus* ShellBus::Open() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return new ShellBus(bus);
}

ShellBus::~ShellBus() { sd_bus_flush_close_unref(bus_); }

// Serves both matches: the signal's content is not looked at, only that one came. Returning 0 lets
// other handlers see the message too.
int ShellBus::Told(sd_bus_message*, void* data, sd_bus_error*) {
  static_cast<ShellBus*>(data)->changed_ = true;
  return 0;
}

void ShellBus::Watch() {
  if (watching_ || broken_) return;
  watching_ = true;
  // Floating matches live as long as the connection; the bus's answers
  // are read by later calls. Any other sender of this signal would be
  // harmless: it only makes the list be asked again.
  const std::string changed = std::string("type='signal',path='") + kSwitchListPath + "',interface='" +
                              kSwitchListInterface + "',member='Changed'";
  const std::string owner = std::string(
                                "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                            kSwitchListName + "'";
  if (sd_bus_add_match_async(bus_, nullptr, changed.c_str(), Told, nullptr, this) < 0 ||
      sd_bus_add_match_async(bus_, nullptr, owner.c_str(), Told, nullptr, this) < 0)
    broken_ = true;
  // A change from before the matches took effect was not told, so the first TakeChanged after this
  // reports one.
  changed_ = true;
}

bool ShellBus::Drain() {
  while (!broken_) {
    // A positive result means something was handled and more may be queued; 0 means nothing is
    // left to do for now.
    int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) broken_ = true;
    if (processed <= 0) break;
  }
  return !broken_;
}

bool ShellBus::TakeChanged() {
  bool changed = changed_;
  changed_ = false;
  return changed;
}

sd_bus_message* ShellBus::NewCall(const char* destination, const char* path, const char* interface,
                                  const char* member) {
  sd_bus_message* call = nullptr;
  if (broken_ || sd_bus_message_new_method_call(bus_, &call, destination, path, interface, member) < 0) return nullptr;
  return call;
}

sd_bus_message* ShellBus::Call(sd_bus_message* call, Clock::time_point deadline) {
  if (call == nullptr) return nullptr;
  Pending pending;
  sd_bus_slot* slot = nullptr;
  int sent = sd_bus_call_async(bus_, &slot, call, TakeReply, &pending, MicrosecondsLeft(deadline));
  // sd-bus holds its own reference to a message it has queued, so the caller's is dropped here
  // whether or not the sending worked.
  sd_bus_message_unref(call);
  if (sent < 0) {
    broken_ = true;
    return nullptr;
  }
  // sd-bus's own sd_bus_call waits without a bound while the connection
  // starts; this loop bounds the whole of it.
  while (pending.reply == nullptr) {
    int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) {
      broken_ = true;
      break;
    }
    // Waiting comes only once nothing is left to process. After a wait that ran out, the loop
    // processes once more before it looks at the deadline, so a reply that came at the last moment
    // still counts.
    if (processed > 0) continue;
    if (Clock::now() >= deadline) break;
    if (sd_bus_wait(bus_, MicrosecondsLeft(deadline)) < 0) {
      broken_ = true;
      break;
    }
  }
  // The slot must go before `pending` leaves the stack: a late reply would otherwise make
  // TakeReply write through a dangling pointer.
  sd_bus_slot_unref(slot);  // forgets a call still unanswered
  // An error reply shows that the connection works, so broken_ stays as it is.
  if (pending.reply && sd_bus_message_is_method_error(pending.reply, nullptr)) {
    sd_bus_message_unref(pending.reply);
    return nullptr;
  }
  return pending.reply;
}

std::optional<bool> ShellBus::AskBool(sd_bus_message* call, Clock::time_point deadline) {
  sd_bus_message* reply = Call(call, deadline);
  if (reply == nullptr) return std::nullopt;
  // sd-bus writes a "b" value as an int, so a bool here would be overrun.
  int answer = 0;
  bool read = sd_bus_message_read(reply, "b", &answer) >= 0;
  sd_bus_message_unref(reply);
  return read ? std::optional<bool>(answer != 0) : std::nullopt;
}

std::optional<bool> ShellBus::HasOwner(const char* name, Clock::time_point deadline) {
  sd_bus_message* call = NewCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
  // The unref returns nullptr, which Call accepts and answers with nullptr: a failed append ends
  // as nullopt.
  if (call && sd_bus_message_append(call, "s", name) < 0) call = sd_bus_message_unref(call);
  return AskBool(call, deadline);
}

std::optional<ShellListing> ShellBus::GetWindows(uint32_t known, Clock::time_point deadline) {
  sd_bus_message* call = NewCall(kSwitchListName, kSwitchListPath, kSwitchListInterface, "GetWindows");
  if (call && sd_bus_message_append(call, "u", known) < 0) call = sd_bus_message_unref(call);
  sd_bus_message* reply = Call(call, deadline);
  if (reply == nullptr) return std::nullopt;
  ShellListing listing;
  const char* sender = sd_bus_message_get_sender(reply);
  // The sender and the titles point into the reply, so they are copied before it is released.
  listing.sender = sender ? sender : "";
  bool read = sd_bus_message_read(reply, "u", &listing.changes) >= 0 &&
              sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(usubb)") >= 0;
  while (read) {
    ShellWindow window;
    const char* title = nullptr;
    int skip = 0, minimized = 0;
    int got = sd_bus_message_read(reply, "(usubb)", &window.handle, &title, &window.pid, &skip, &minimized);
    if (got <= 0) {
      // 0 is the end of the array, a negative result a malformed entry; the latter discards the
      // whole listing rather than giving a shortened one.
      read = got == 0;
      break;
    }
    window.title = title ? title : "";
    window.skipTaskbar = skip != 0;
    window.minimized = minimized != 0;
    listing.windows.push_back(std::move(window));
  }
  read = read && sd_bus_message_exit_container(reply) >= 0;
  sd_bus_message_unref(reply);
  if (!read) return std::nullopt;
  // With `known` 7, an empty answer counting 7 means the caller's list still holds, while an empty
  // one counting 8 means there are no windows now.
  listing.unchanged = listing.changes == known && listing.windows.empty();
  return listing;
}

std::optional<bool> ShellBus::Activate(uint32_t handle, Clock::time_point deadline) {
  sd_bus_message* call = NewCall(kSwitchListName, kSwitchListPath, kSwitchListInterface, "Activate");
  if (call && sd_bus_message_append(call, "u", handle) < 0) call = sd_bus_message_unref(call);
  return AskBool(call, deadline);
}

std::optional<bool> ShellBus::SetSkipTaskbar(uint32_t handle, bool skip, Clock::time_point deadline) {
  sd_bus_message* call = NewCall(kSwitchListName, kSwitchListPath, kSwitchListInterface, "SetSkipTaskbar");
  // The arguments follow the signature: the handle as "u", then the state as "b", which sd-bus
  // takes from the variable arguments as an int.
  if (call && sd_bus_message_append(call, "ub", handle, static_cast<int>(skip)) < 0) call = sd_bus_message_unref(call);
  return AskBool(call, deadline);
}

}  // namespace host
