/*
 * Keeps a session's window records in step with the compositor's events and turns them into switch
 * entries. ListenForToplevels hooks the session to one of two protocols, KDE's if it is there and
 * wlroots' otherwise; from then on the callbacks add, fill and remove records as events are
 * dispatched elsewhere. Each callback finds its record or session through the listener's data
 * pointer, and a change marks the entries stale instead of rebuilding them. Entries rebuilds the
 * list when it is next read, in KDE's stacking order where one is known. A record stays out of
 * both Entries and FindToplevel until its first state is complete.
 */
#include "platform/linux/wayland/toplevel_list.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "plasma-window-management-client-protocol.h"
#include "platform/linux/codepage/utf8.h"
#include "platform/linux/process/process_tree.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace host {

namespace {

HSWITCH lastHandle = 0;

// The next handle; shared by every session of the process, so that a
// window seen again after a reconnection never takes an old number. Never
// 0, which names no entry; below 2^31, so that it survives the decimal
// text round trip.
HSWITCH NewHandle() {
  // The highest number given is 0x7FFFFFFF: the next increment makes 0x80000000, which goes back
  // to 1, so wrapping skips 0 as well.
  if (++lastHandle >= 0x80000000u) lastHandle = 1;
  return lastHandle;
}

// The data pointer is the address of a heap record owned through a unique_ptr, so it stays good
// while the vector of records grows or moves its elements.
Toplevel& Kept(void* data) { return *static_cast<Toplevel*>(data); }

// Only marks the list, so a burst of events costs a single rebuild at the next read.
void Changed(Toplevel& toplevel) { toplevel.desktop->entriesStale = true; }

// Its first state is complete: the window is listed from now on.
void Shown(Toplevel& toplevel) {
  // wlroots sends done after every batch of changes, so only the first one counts: windowsShown
  // counts windows, not updates. The search for the program's own window compares it with an
  // earlier value to see whether a new window has come.
  if (!toplevel.ready) ++toplevel.desktop->windowsShown;
  toplevel.ready = true;
  Changed(toplevel);
}

// A text the protocol sent (a title, an app id), kept in `field`; bytes
// that are not UTF-8, which compositors pass on from the program, as U+FFFD.
void TakeText(void* data, std::string Toplevel::*field, const char* text) {
  // Null is replaced first, since no string can be built from a null pointer.
  Kept(data).*field = ValidUtf8(text ? text : "");
  Changed(Kept(data));
}

// Frees the record, so neither `toplevel` nor the listener's data pointer may be used afterwards;
// the session is fetched from it beforehand for that reason.
void Remove(Toplevel& toplevel) {
  DesktopSession& desktop = *toplevel.desktop;
  desktop.entriesStale = true;
  std::erase_if(desktop.toplevels, [&](const std::unique_ptr<Toplevel>& kept) { return kept.get() == &toplevel; });
}

// -- wlroots' foreign toplevel manager -------------------------------------

void WlrTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
  TakeText(data, &Toplevel::title, title);
}

void WlrAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
  TakeText(data, &Toplevel::appId, appId);
}

// An event without a use still needs a handler: libwayland aborts the program when an event
// arrives whose listener entry is null.
void WlrOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void WlrState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  Toplevel& toplevel = Kept(data);
  // The array holds the complete set of states, so both flags start from false; a state that is
  // missing from it has ended.
  toplevel.minimized = toplevel.active = false;
  const auto* state = static_cast<const uint32_t*>(states->data);
  // The array's size is in bytes: 8 bytes are two states.
  for (std::size_t k = 0; k < states->size / sizeof(uint32_t); ++k) {
    toplevel.minimized |= state[k] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED;
    toplevel.active |= state[k] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
  }
  Changed(toplevel);
}

// Only the first done has a lasting effect, making the window ready. Later titles and states go
// into the record as they arrive and are not held back until done.
void WlrDone(void* data, zwlr_foreign_toplevel_handle_v1*) { Shown(Kept(data)); }

// A closed window's handle is still the client's to destroy. The record goes last, since `data`
// points into it.
void WlrClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
  Remove(Kept(data));
}

void WlrParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// The entries go by position, in the protocol's event order; WlrOutput stands twice, for entering
// and for leaving an output.
constexpr zwlr_foreign_toplevel_handle_v1_listener kWlrHandle{
    WlrTitle, WlrAppId, WlrOutput, WlrOutput, WlrState, WlrDone, WlrClosed, WlrParent};

void WlrToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
  auto& desktop = *static_cast<DesktopSession*>(data);
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->desktop = &desktop;
  toplevel->handle = NewHandle();
  toplevel->wlr = handle;
  // Added within the event that announces the handle, before its own events are dispatched, so the
  // title and first state are not missed.
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kWlrHandle, toplevel.get());
  desktop.toplevels.push_back(std::move(toplevel));
}

// Ends only the announcing of new windows; those already recorded stay until their own closed
// events.
void WlrFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
  auto& desktop = *static_cast<DesktopSession*>(data);
  zwlr_foreign_toplevel_manager_v1_destroy(manager);
  desktop.compositor.wlr = nullptr;
}

constexpr zwlr_foreign_toplevel_manager_v1_listener kWlrManager{WlrToplevel, WlrFinished};

// -- KDE's window management -----------------------------------------------

void PlasmaTitle(void* data, org_kde_plasma_window*, const char* title) {
  TakeText(data, &Toplevel::title, title);
}

void PlasmaAppId(void* data, org_kde_plasma_window*, const char* appId) {
  TakeText(data, &Toplevel::appId, appId);
}

// The flags are the whole state, so a bit that is not set clears its field. The two skip flags
// become the entry's hidden and unjumpable.
void PlasmaState(void* data, org_kde_plasma_window*, uint32_t flags) {
  Toplevel& toplevel = Kept(data);
  toplevel.active = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
  toplevel.minimized = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
  toplevel.skipTaskbar = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
  toplevel.skipSwitcher = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER;
  Changed(toplevel);
}

void PlasmaUnmapped(void* data, org_kde_plasma_window* window) {
  org_kde_plasma_window_destroy(window);
  Remove(Kept(data));
}

void PlasmaInitialState(void* data, org_kde_plasma_window*) { Shown(Kept(data)); }

// The entry's session is derived from the pid too, so a pid that comes late has to make the list
// stale.
void PlasmaPid(void* data, org_kde_plasma_window*, uint32_t pid) {
  Kept(data).pid = pid;
  Changed(Kept(data));
}

// Events of no use here, one empty handler for each shape of arguments; their entries must not be
// null, as these events do arrive.
void PlasmaInt(void*, org_kde_plasma_window*, int32_t) {}
void PlasmaString(void*, org_kde_plasma_window*, const char*) {}
void PlasmaNothing(void*, org_kde_plasma_window*) {}
void PlasmaParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void PlasmaGeometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
void PlasmaMenu(void*, org_kde_plasma_window*, const char*, const char*) {}

// Each entry set by name: a newer release's protocol has events beyond
// the version bound, which are never sent, and whose entries stay null.
const org_kde_plasma_window_listener kPlasmaWindow = [] {
  org_kde_plasma_window_listener listener{};
  listener.title_changed = PlasmaTitle;
  listener.app_id_changed = PlasmaAppId;
  listener.state_changed = PlasmaState;
  listener.virtual_desktop_changed = PlasmaInt;
  listener.themed_icon_name_changed = PlasmaString;
  listener.unmapped = PlasmaUnmapped;
  listener.initial_state = PlasmaInitialState;
  listener.parent_window = PlasmaParent;
  listener.geometry = PlasmaGeometry;
  listener.icon_changed = PlasmaNothing;
  listener.pid_changed = PlasmaPid;
  listener.virtual_desktop_entered = PlasmaString;
  listener.virtual_desktop_left = PlasmaString;
  listener.application_menu = PlasmaMenu;
  listener.activity_entered = PlasmaString;
  listener.activity_left = PlasmaString;
  listener.resource_name_changed = PlasmaString;
  return listener;
}();

void PlasmaShowDesktop(void*, org_kde_plasma_window_management*, uint32_t) {}

// A window that KDE named: by number (version 11) or by uuid (from 13),
// the key its stacking order names it by.
void AddPlasmaWindow(DesktopSession& desktop, org_kde_plasma_window* window, std::string key) {
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->desktop = &desktop;
  toplevel->handle = NewHandle();
  toplevel->plasmaKey = std::move(key);
  toplevel->plasma = window;
  org_kde_plasma_window_add_listener(toplevel->plasma, &kPlasmaWindow, toplevel.get());
  desktop.toplevels.push_back(std::move(toplevel));
}

// Decides which form of each event is followed. The window and stacking handlers must all ask it,
// so that a window told in both forms is added once and its key is of the kind the order uses:
// numbers at version 12, uuids at 13.
bool ByUuid(const DesktopSession& desktop) { return desktop.compositor.plasmaVersion >= 13; }

void PlasmaWindow(void* data, org_kde_plasma_window_management* management, uint32_t id) {
  auto& desktop = *static_cast<DesktopSession*>(data);
  if (ByUuid(desktop)) return;  // told again, with its uuid
  // The key is the number as decimal text, as PlasmaStackingOrder writes it: window 42 is "42" in
  // both.
  AddPlasmaWindow(desktop, org_kde_plasma_window_management_get_window(management, id), std::to_string(id));
}

void PlasmaWindowWithUuid(void* data, org_kde_plasma_window_management* management, uint32_t, const char* uuid) {
  auto& desktop = *static_cast<DesktopSession*>(data);
  if (!ByUuid(desktop) || uuid == nullptr) return;
  AddPlasmaWindow(desktop, org_kde_plasma_window_management_get_window_by_uuid(management, uuid), uuid);
}

// Replaces the whole order, and makes the list stale even where no window itself has changed.
void NewStackingOrder(DesktopSession& desktop, std::vector<std::string> keys) {
  desktop.stackingOrder = std::move(keys);
  desktop.hasStackingOrder = true;
  desktop.entriesStale = true;
}

void PlasmaStackingOrder(void* data, org_kde_plasma_window_management*, wl_array* ids) {
  auto& desktop = *static_cast<DesktopSession*>(data);
  if (ByUuid(desktop)) return;
  const auto* id = static_cast<const uint32_t*>(ids->data);
  std::vector<std::string> keys;
  for (std::size_t k = 0; k < ids->size / sizeof(uint32_t); ++k) keys.push_back(std::to_string(id[k]));
  NewStackingOrder(desktop, std::move(keys));
}

void PlasmaStackingUuids(void* data, org_kde_plasma_window_management*, const char* uuids) {
  auto& desktop = *static_cast<DesktopSession*>(data);
  if (!ByUuid(desktop) || uuids == nullptr) return;
  std::vector<std::string> keys;
  for (std::string_view rest = uuids; !rest.empty();) {
    // Without a further ';' the piece runs to the end of the text. "a;;b" gives a and b: the empty
    // piece is skipped, and the bound on remove_prefix keeps the last step within the text.
    const std::size_t end = std::min(rest.find(';'), rest.size());
    if (end > 0) keys.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  NewStackingOrder(desktop, std::move(keys));
}

#ifdef ORG_KDE_PLASMA_WINDOW_MANAGEMENT_GET_STACKING_ORDER_SINCE_VERSION
// From version 17 the order comes as an object of its own, asked for at
// start and whenever KDE says it changed: a window event for each, then done.
struct StackingOrderQuery {
  // Collects one answer while it arrives. It belongs to the order object's listener data, not to
  // the session.
  DesktopSession* desktop;
  std::vector<std::string> keys;
};

void StackedWindow(void* data, org_kde_plasma_stacking_order*, const char* uuid) {
  if (uuid) static_cast<StackingOrderQuery*>(data)->keys.emplace_back(uuid);
}

void StackingDone(void* data, org_kde_plasma_stacking_order* order) {
  // Takes the record back from the listener, so that it is freed when this returns.
  std::unique_ptr<StackingOrderQuery> query(static_cast<StackingOrderQuery*>(data));
  org_kde_plasma_stacking_order_destroy(order);
  // If the order changed again before this answer was complete, stackingQuery already names the
  // newer query and must keep doing so.
  if (query->desktop->stackingQuery == order) query->desktop->stackingQuery = nullptr;
  NewStackingOrder(*query->desktop, std::move(query->keys));
}

constexpr org_kde_plasma_stacking_order_listener kStackingOrder{StackedWindow, StackingDone};

void AskStackingOrder(DesktopSession& desktop) {
  // A request newer than the bound version is a protocol error, which ends the connection; older
  // versions send the order in the management object's own events.
  if (desktop.compositor.plasmaVersion < ORG_KDE_PLASMA_WINDOW_MANAGEMENT_GET_STACKING_ORDER_SINCE_VERSION) return;
  auto* order = org_kde_plasma_window_management_get_stacking_order(desktop.compositor.plasma);
  org_kde_plasma_stacking_order_add_listener(order, &kStackingOrder, new StackingOrderQuery{&desktop, {}});
  desktop.stackingQuery = order;
}

void PlasmaStackingChanged(void* data, org_kde_plasma_window_management*) {
  AskStackingOrder(*static_cast<DesktopSession*>(data));
}
#else
// With a protocol header that lacks the request, the order comes by event alone.
void AskStackingOrder(DesktopSession&) {}
#endif

const org_kde_plasma_window_management_listener kPlasmaManagement = [] {
  org_kde_plasma_window_management_listener listener{};
  listener.show_desktop_changed = PlasmaShowDesktop;
  listener.window = PlasmaWindow;
  listener.stacking_order_changed = PlasmaStackingOrder;
  listener.stacking_order_uuid_changed = PlasmaStackingUuids;
  listener.window_with_uuid = PlasmaWindowWithUuid;
#ifdef ORG_KDE_PLASMA_WINDOW_MANAGEMENT_GET_STACKING_ORDER_SINCE_VERSION
  listener.stacking_order_changed_2 = PlasmaStackingChanged;
#endif
  return listener;
}();

// A window kept off the task bar or out of the switcher is still listed, only marked so.
SWENTRY EntryOf(const Toplevel& toplevel) {
  return {toplevel.handle, ControlOf({.window = toplevel.handle,
                                      .pid = toplevel.pid,
                                      .session = SessionOf(toplevel.pid),
                                      .title = toplevel.title,
                                      .hidden = toplevel.skipTaskbar,
                                      .unjumpable = toplevel.skipSwitcher})};
}

}  // namespace

// Listens to one protocol only, so that no window is listed twice. The stacking order is asked for
// at once, because the event tells only of later changes.
void ListenForToplevels(DesktopSession& desktop) {
  Compositor& compositor = desktop.compositor;
  if (compositor.plasma) {
    org_kde_plasma_window_management_add_listener(compositor.plasma, &kPlasmaManagement, &desktop);
    AskStackingOrder(desktop);
  }
  else if (compositor.wlr)
    zwlr_foreign_toplevel_manager_v1_add_listener(compositor.wlr, &kWlrManager, &desktop);
}

// Must run while the display is still connected, since destroying the objects uses the connection.
// They go before the records their listeners point to.
void ForgetToplevels(DesktopSession& desktop) {
  for (const auto& toplevel : desktop.toplevels) {
    if (toplevel->wlr) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->wlr);
    if (toplevel->plasma) org_kde_plasma_window_destroy(toplevel->plasma);
  }
  desktop.toplevels.clear();
  // hasStackingOrder may stay set: with an empty order all windows share one place, and the stable
  // sort leaves them as they came.
  desktop.stackingOrder.clear();
#ifdef ORG_KDE_PLASMA_WINDOW_MANAGEMENT_GET_STACKING_ORDER_SINCE_VERSION
  // Its query record is freed with it.
  if (desktop.stackingQuery) {
    // Adding the listener stored the record as the object's user data, so it has to be fetched
    // before the object is destroyed.
    delete static_cast<StackingOrderQuery*>(org_kde_plasma_stacking_order_get_user_data(desktop.stackingQuery));
    org_kde_plasma_stacking_order_destroy(desktop.stackingQuery);
    desktop.stackingQuery = nullptr;
  }
#endif
  desktop.entries.Clear();
  desktop.entriesStale = true;
}

// Returns the session's own list, which the next call after a change rewrites; copy whatever must
// last longer.
const SwitchEntries& Entries(DesktopSession& desktop) {
  if (!desktop.entriesStale) return desktop.entries;
  desktop.entries.Clear();
  std::vector<const Toplevel*> order;
  for (const auto& toplevel : desktop.toplevels)
    if (toplevel->ready) order.push_back(toplevel.get());
  if (desktop.hasStackingOrder) {
    // As KDE stacks them; any it has not placed yet, after them.
    std::unordered_map<std::string, std::size_t> placeOf;
    for (std::size_t k = 0; k < desktop.stackingOrder.size(); ++k) placeOf.emplace(desktop.stackingOrder[k], k);
    // With the order 5, 9 and the windows 9, 7, 5, the places are 1, 2 and 0, so the list reads 5,
    // 9, 7.
    auto place = [&](const Toplevel* t) {
      auto at = placeOf.find(t->plasmaKey);
      return at == placeOf.end() ? placeOf.size() : at->second;
    };
    // Stable, so that windows without a place, which all compare equal, keep the order they were
    // announced in.
    std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return place(a) < place(b); });
  }
  for (const Toplevel* toplevel : order) desktop.entries.Add(EntryOf(*toplevel));
  desktop.entriesStale = false;
  return desktop.entries;
}

// The pointer lasts only until the window goes, which any dispatching of events may bring about;
// after a wait, look the handle up again.
Toplevel* FindToplevel(DesktopSession& desktop, HSWITCH handle) {
  for (const auto& toplevel : desktop.toplevels)
    if (toplevel->handle == handle && toplevel->ready) return toplevel.get();
  return nullptr;
}

}  // namespace host
