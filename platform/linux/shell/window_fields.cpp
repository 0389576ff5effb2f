/*
 * Builds a window's switch list entry in two phases, so that requests for many windows can go out
 * before any reply is awaited. RequestFields only sends and keeps the sequence numbers;
 * CollectFields waits for the replies and converts them. Requests that will not be collected go to
 * DiscardFields, or their replies would pile up in the connection. An absent or oddly typed
 * property becomes zero or empty text, whereas an absent property reply fails the whole entry.
 */
#include "platform/linux/shell/window_fields.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/codepage/cp866.h"

namespace host {

namespace {

// Enough 32-bit units for 64 characters of UTF-8, and for any sane state list.
constexpr uint32_t kTitleUnits = 64;
constexpr uint32_t kStateUnits = 64;

// X counts the length in 32-bit units: 64 units bring at most 256 bytes, and a longer title
// arrives cut.
unsigned GetProperty(DesktopSession& desktop, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type, uint32_t units) {
  return xcb_get_property(desktop.connection, 0, window, property, type, 0, units).sequence;
}

// The view points into the reply's memory, so the reply must outlive it.
std::string_view Text(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  // Latin-1 bytes equal their Unicode code points; the cast keeps 0xE9 at 233 where char is
  // signed.
  for (char c : latin1) AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

uint32_t FirstCardinal(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply));
}

bool HasAtom(const xcb_get_property_reply_t* reply, xcb_atom_t atom) {
  if (!reply || reply->format != 32) return false;
  auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  // The value length is in bytes, and an atom takes four; an absent property has format 0 and was
  // turned away above.
  int count = xcb_get_property_value_length(reply) / 4;
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

uint32_t ClientPid(const xcb_res_query_client_ids_reply_t* reply) {
  if (!reply) return 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
        xcb_res_client_id_value_value_length(it.data) >= 1)
      return *xcb_res_client_id_value_value(it.data);
  }
  return 0;
}

}  // namespace

FieldRequests RequestFields(DesktopSession& desktop, xcb_window_t window) {
  const xcb_ewmh_connection_t& atoms = desktop.ewmh;
  FieldRequests requests;
  requests.window = window;
  requests.pid = GetProperty(desktop, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
  requests.netName = GetProperty(desktop, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, kTitleUnits);
  requests.wmName = GetProperty(desktop, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleUnits);
  requests.state = GetProperty(desktop, window, atoms._NET_WM_STATE, XCB_ATOM_ATOM, kStateUnits);
  if (desktop.hasResourceExtension) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    requests.owner = xcb_res_query_client_ids(desktop.connection, 1, &spec).sequence;
  }
  return requests;
}

// All replies are taken before the first check, so an early return leaves none waiting. On false,
// `control` is untouched.
bool CollectFields(DesktopSession& desktop, const FieldRequests& requests, SWCNTRL& control) {
  Reply pid, netName, wmName, state, owner;
  Collect(desktop, requests.pid, pid);
  Collect(desktop, requests.netName, netName);
  Collect(desktop, requests.wmName, wmName);
  Collect(desktop, requests.state, state);
  // This reply is left out of the check below: without it only the fallback for the process id is
  // lost.
  if (requests.owner) Collect(desktop, requests.owner, owner);
  // Any of them failing means the window went away in between.
  for (const Reply* reply : {&pid, &netName, &wmName, &state})
    if (!reply->data) return false;

  const xcb_ewmh_connection_t& atoms = desktop.ewmh;
  auto* wmNameReply = wmName.As<xcb_get_property_reply_t>();
  std::string title(Text(netName.As<xcb_get_property_reply_t>()));
  // The older WM_NAME serves only when _NET_WM_NAME gave no text; its type decides the decoding.
  if (title.empty())
    title = wmNameReply->type == atoms.UTF8_STRING ? std::string(Text(wmNameReply))
                                                    : Latin1ToUtf8(Text(wmNameReply));
  std::string cp866 = Utf8ToCp866(title);

  control = SWCNTRL{};
  control.hwnd = requests.window;
  control.idProcess = FirstCardinal(pid.As<xcb_get_property_reply_t>());
  if (control.idProcess == 0) control.idProcess = ClientPid(owner.As<xcb_res_query_client_ids_reply_t>());
  // getsid(0) would answer with the caller's own session, so an unknown process must not reach it.
  pid_t session = control.idProcess ? getsid(static_cast<pid_t>(control.idProcess)) : -1;
  control.idSession = session > 0 ? static_cast<uint32_t>(session) : 0;
  auto* stateReply = state.As<xcb_get_property_reply_t>();
  control.uchVisibility = HasAtom(stateReply, atoms._NET_WM_STATE_SKIP_TASKBAR) ? SWL_INVISIBLE : SWL_VISIBLE;
  control.fbJump = HasAtom(stateReply, atoms._NET_WM_STATE_SKIP_PAGER) ? SWL_NOTJUMPABLE : SWL_JUMPABLE;
  // One byte stays free for the terminating zero, which the reset of `control` above already put
  // there.
  std::size_t length = std::min(cp866.size(), sizeof control.szSwtitle - 1);
  std::memcpy(control.szSwtitle, cp866.data(), length);
  return true;
}

void DiscardFields(DesktopSession& desktop, const FieldRequests& requests) {
  // Zero marks a request that was not sent, as `owner` is without the resource extension.
  for (unsigned sequence : {requests.pid, requests.netName, requests.wmName, requests.state, requests.owner})
    if (sequence) xcb_discard_reply(desktop.connection, sequence);
}

}  // namespace host
