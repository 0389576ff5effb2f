#include "platform/linux/x11/message_box.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/linux/codepage/cp866.h"
#include "platform/linux/process/halting_wait.h"
#include "platform/linux/x11/window_title.h"

namespace host {

namespace {

// The misc-fixed faces cover the whole of code page 866; "fixed" is there
// wherever X is, in Latin-1 at least.
constexpr const char* kFonts[] = {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed"};
constexpr int kMargin = 16;
constexpr int kIcon = 32;
constexpr int kButtonWidth = 80;
constexpr uint32_t kReturn = 0xff0d, kKeypadEnter = 0xff8d, kEscape = 0xff1b;

// These values index both kAtomNames and the interned atoms, so the two lists must keep the same
// order, with kAtoms last as the count.
enum Atom { WM_PROTOCOLS, WM_DELETE_WINDOW, NET_WM_NAME, UTF8_STRING, NET_WM_WINDOW_TYPE,
            NET_WM_WINDOW_TYPE_DIALOG, NET_WM_STATE, NET_WM_STATE_ABOVE, NET_WM_PID, kAtoms };
constexpr const char* kAtomNames[kAtoms] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_PID"};

struct Rectangle {
  int x, y, width, height;
  // The right and bottom edges are outside: a button at x 80 with width 80 takes 80 to 159.
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct Layout {
  int width, height;
  Rectangle icon, text, button;
};

struct Font {
  // An id of 0 means that no font could be opened. The metrics below then still give a usable
  // layout, and they also stand when a font opens but its query fails.
  xcb_font_t id = 0;
  int charWidth = 6, ascent = 11, descent = 2;
  int LineHeight() const { return ascent + descent + 2; }
};

// Splits at each newline and keeps empty lines: an empty text gives one empty line, and a trailing
// newline adds one. Each byte of the code page becomes one glyph, so a line's size is its length
// in characters. X wants the high byte first: glyph 0x041F goes out as 0x04, 0x1F.
std::vector<std::vector<xcb_char2b_t>> Lines(std::string_view cp866) {
  std::vector<std::vector<xcb_char2b_t>> lines(1);
  for (char c : cp866) {
    if (c == '\n') {
      lines.emplace_back();
      continue;
    }
    char32_t glyph = Cp866Glyph(static_cast<uint8_t>(c));
    lines.back().push_back({static_cast<uint8_t>(glyph >> 8), static_cast<uint8_t>(glyph & 0xFF)});
  }
  return lines;
}

// Takes the first name in kFonts that the server can open. The checked request waits for the
// server's verdict, so a missing font is noticed here and its error does not turn up later among
// the box's events.
Font OpenFont(xcb_connection_t* connection) {
  Font font;
  for (const char* name : kFonts) {
    xcb_font_t id = xcb_generate_id(connection);
    auto opened = xcb_open_font_checked(connection, id, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
    if (xcb_generic_error_t* error = xcb_request_check(connection, opened)) {
      std::free(error);
      continue;
    }
    font.id = id;
    if (auto* info = xcb_query_font_reply(connection, xcb_query_font(connection, id), nullptr)) {
      // The widest character stands for all of them, which is exact for a fixed-width font; the
      // lower bound of 1 keeps widths from collapsing to zero.
      font.charWidth = std::max<int>(info->max_bounds.character_width, 1);
      font.ascent = info->font_ascent;
      font.descent = info->font_descent;
      std::free(info);
    }
    break;
  }
  return font;
}

// Places everything from the top left with kMargin between the parts. With the default metrics a
// line is 11 + 2 + 2 = 15 high and the button 25. One line of 40 characters beside the icon gives
// a width of 32 + 48 + 240 = 320 and a height of 48 + 32 + 25 = 105; the text starts at y 16 + (32
// - 15) / 2 = 24. The lower of icon and text sets the body's height, and text lower than the icon
// is centred against it.
Layout Arrange(const Font& font, const std::vector<std::vector<xcb_char2b_t>>& lines, bool errorIcon) {
  std::size_t longest = 0;
  for (const auto& line : lines) longest = std::max(longest, line.size());
  int iconSpace = errorIcon ? kIcon + kMargin : 0;
  int textWidth = static_cast<int>(longest) * font.charWidth;
  int textHeight = static_cast<int>(lines.size()) * font.LineHeight();
  int buttonHeight = font.LineHeight() + 10;
  Layout layout{};
  layout.width = std::max(kMargin * 2 + iconSpace + textWidth, 240);
  int body = std::max(textHeight, errorIcon ? kIcon : 0);
  layout.height = kMargin * 3 + body + buttonHeight;
  layout.icon = {kMargin, kMargin, kIcon, kIcon};
  layout.text = {kMargin + iconSpace, kMargin + (body - textHeight) / 2, textWidth, textHeight};
  layout.button = {(layout.width - kButtonWidth) / 2, kMargin * 2 + body, kButtonWidth, buttonHeight};
  return layout;
}

// Asks the colormap for the nearest colour it can give, with 16 bits per channel, and waits for
// the answer. The fallback keeps the box drawable when the allocation fails.
uint32_t Pixel(xcb_connection_t* connection, xcb_colormap_t colormap, uint16_t r, uint16_t g, uint16_t b,
               uint32_t fallback) {
  auto* color = xcb_alloc_color_reply(connection, xcb_alloc_color(connection, colormap, r, g, b), nullptr);
  uint32_t pixel = color ? color->pixel : fallback;
  std::free(color);
  return pixel;
}

// The keycodes that produce any of `keysyms` in the server's keyboard map.
std::vector<xcb_keycode_t> KeysFor(xcb_connection_t* connection, std::initializer_list<uint32_t> keysyms) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  // Keycodes start at 8 in the X protocol, so the widest range, 8 to 255, counts 248 and fits the
  // byte.
  uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto* map = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
  std::vector<xcb_keycode_t> keys;
  if (!map) return keys;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  int perKey = std::max<int>(map->keysyms_per_keycode, 1);
  // The map is one flat array with perKey symbols for each keycode in turn. With min_keycode 8 and
  // 7 symbols per key, index 30 belongs to keycode 8 + 30 / 7 = 12. A match in any column counts,
  // so modifiers do not matter, and a key may be listed twice without harm.
  for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map); ++i)
    if (std::find(keysyms.begin(), keysyms.end(), syms[i]) != keysyms.end())
      keys.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i / perKey));
  std::free(map);
  return keys;
}

// Sends all the requests before reading the first reply, so the names cost one round trip together
// instead of one each. An atom whose reply fails stays XCB_ATOM_NONE.
std::array<xcb_atom_t, kAtoms> InternAtoms(xcb_connection_t* connection) {
  std::array<xcb_intern_atom_cookie_t, kAtoms> cookies;
  for (int i = 0; i < kAtoms; ++i)
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(kAtomNames[i])),
                                 kAtomNames[i]);
  std::array<xcb_atom_t, kAtoms> atoms{};
  for (int i = 0; i < kAtoms; ++i) {
    auto* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
  }
  return atoms;
}

// Replaces the whole property. The format of 32 makes the length a count of values, not of bytes.
void SetCardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  const std::vector<uint32_t>& values) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                      static_cast<uint32_t>(values.size()), values.data());
}

// Tells the window manager what the box is: a dialog of fixed size, in
// front, that asks to be closed rather than killed.
void Describe(xcb_connection_t* connection, xcb_window_t window, const std::array<xcb_atom_t, kAtoms>& atoms,
              const Layout& layout, int x, int y, std::string_view title) {
  SetWindowTitle(connection, window, title, {atoms[NET_WM_NAME], atoms[UTF8_STRING]});
  SetCardinals(connection, window, atoms[WM_PROTOCOLS], XCB_ATOM_ATOM, {atoms[WM_DELETE_WINDOW]});
  SetCardinals(connection, window, atoms[NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM, {atoms[NET_WM_WINDOW_TYPE_DIALOG]});
  SetCardinals(connection, window, atoms[NET_WM_STATE], XCB_ATOM_ATOM, {atoms[NET_WM_STATE_ABOVE]});
  SetCardinals(connection, window, atoms[NET_WM_PID], XCB_ATOM_CARDINAL, {static_cast<uint32_t>(getpid())});
  // WM_NORMAL_HINTS: program position, fixed size (min = max).
  constexpr uint32_t kPosition = 4, kMinSize = 16, kMaxSize = 32;
  auto w = static_cast<uint32_t>(layout.width), h = static_cast<uint32_t>(layout.height);
  // The property is 18 values long: flags, position, size, minimum and maximum size, then nine
  // that the flags leave unused. Equal minimum and maximum are what keep the manager from offering
  // a resize.
  SetCardinals(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
               {kPosition | kMinSize | kMaxSize, static_cast<uint32_t>(x), static_cast<uint32_t>(y), w, h,
                w, h, w, h, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // WM_HINTS: takes keyboard input, so Enter reaches it.
  SetCardinals(connection, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, {1, 1, 0, 0, 0, 0, 0, 0, 0});
  constexpr char kClass[] = "tlfunc\0TLFUNC";
  // WM_CLASS holds two strings, each ended by a zero byte; sizeof counts the literal's own final
  // zero, which ends the second.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof kClass, kClass);
}

// All drawing shares one graphics context, so a colour or line width set for one shape stays in
// force for the next until it is changed.
struct Painter {
  xcb_connection_t* connection;
  xcb_window_t window;
  xcb_gcontext_t gc;
  uint32_t black, white, red, face;

  void Color(uint32_t foreground, uint32_t background) {
    uint32_t values[] = {foreground, background};
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
  }
  void Fill(Rectangle r) {
    xcb_rectangle_t rect{static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), static_cast<uint16_t>(r.width),
                         static_cast<uint16_t>(r.height)};
    xcb_poly_fill_rectangle(connection, window, gc, 1, &rect);
  }
  void Text(int x, int baseline, const std::vector<xcb_char2b_t>& chars) {
    // One request draws at most 255 characters, more than the box is wide.
    auto count = static_cast<uint8_t>(std::min<std::size_t>(255, chars.size()));
    xcb_image_text_16(connection, count, window, gc, static_cast<int16_t>(x), static_cast<int16_t>(baseline),
                      chars.data());
  }
};

// Redraws the whole box from the layout, whichever part was exposed. The window's background is
// not painted here: the server fills exposed areas with the back pixel.
void Paint(Painter& p, const Font& font, const Layout& layout, const std::vector<std::vector<xcb_char2b_t>>& lines,
           bool errorIcon) {
  if (errorIcon) {
    p.Color(p.red, p.white);
    // Arc angles are in 64ths of a degree, so this is a full circle.
    xcb_arc_t disc{static_cast<int16_t>(layout.icon.x), static_cast<int16_t>(layout.icon.y), kIcon, kIcon, 0,
                   360 * 64};
    xcb_poly_fill_arc(p.connection, p.window, p.gc, 1, &disc);
    p.Color(p.white, p.red);
    // The cross stays inside the disc: with the icon at 16 its strokes run from 25 to 38.
    int a = layout.icon.x + 9, b = layout.icon.y + 9, c = layout.icon.x + kIcon - 10, d = layout.icon.y + kIcon - 10;
    xcb_segment_t cross[] = {{static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c), static_cast<int16_t>(d)},
                             {static_cast<int16_t>(a), static_cast<int16_t>(d), static_cast<int16_t>(c), static_cast<int16_t>(b)}};
    uint32_t thick[] = {3};
    xcb_change_gc(p.connection, p.gc, XCB_GC_LINE_WIDTH, thick);
    xcb_poly_segment(p.connection, p.window, p.gc, 2, cross);
  }
  // Image text also fills the cell behind each character with the background colour, so that
  // colour has to match what lies beneath: white here, the button's face for its label.
  p.Color(p.black, p.white);
  for (std::size_t i = 0; i < lines.size(); ++i)
    p.Text(layout.text.x, layout.text.y + static_cast<int>(i) * font.LineHeight() + font.ascent, lines[i]);
  p.Color(p.face, p.white);
  p.Fill(layout.button);
  p.Color(p.black, p.face);
  // An outlined rectangle covers one pixel more than its width and height, so one is taken off to
  // keep the border within the button.
  xcb_rectangle_t border{static_cast<int16_t>(layout.button.x), static_cast<int16_t>(layout.button.y),
                         static_cast<uint16_t>(layout.button.width - 1), static_cast<uint16_t>(layout.button.height - 1)};
  // The icon's cross leaves the line width at 3 in the shared context.
  uint32_t thin[] = {1};
  xcb_change_gc(p.connection, p.gc, XCB_GC_LINE_WIDTH, thin);
  xcb_poly_rectangle(p.connection, p.window, p.gc, 1, &border);
  std::vector<xcb_char2b_t> ok{{0, 'O'}, {0, 'K'}};
  // Centres two characters: at 6 pixels each, the label starts (80 - 12) / 2 = 34 into the button.
  // The second part is a baseline, hence the ascent added to the centred top.
  p.Text(layout.button.x + (layout.button.width - 2 * font.charWidth) / 2,
         layout.button.y + (layout.button.height - font.ascent - font.descent) / 2 + font.ascent, ok);
  xcb_flush(p.connection);
}

// The next event, waited for without a bound; nullptr when the connection
// breaks, or when Ctrl-C, a stop or a hang-up arrives (its handler has run).
xcb_generic_event_t* NextEvent(xcb_connection_t* connection) {
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return event;
    if (xcb_connection_has_error(connection) || xcb_flush(connection) <= 0) return nullptr;
    if (WaitUnlessHalted(xcb_get_file_descriptor(connection), nullptr) != WaitEnd::Ready) return nullptr;
  }
}

}  // namespace

bool ShowMessageBox(xcb_connection_t* connection, int screenNumber, std::string_view text, std::string_view title,
                    bool errorIcon) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return false;
  const xcb_screen_t* screen = screens.data;

  auto atoms = InternAtoms(connection);
  Font font = OpenFont(connection);
  auto lines = Lines(text);
  Layout layout = Arrange(font, lines, errorIcon);
  int x = std::max(0, (screen->width_in_pixels - layout.width) / 2);
  int y = std::max(0, (screen->height_in_pixels - layout.height) / 2);

  xcb_window_t window = xcb_generate_id(connection);
  uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                                XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(layout.width), static_cast<uint16_t>(layout.height),
                    1, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                    values);
  Describe(connection, window, atoms, layout, x, y, title);
  xcb_colormap_t colormap = screen->default_colormap;
  Painter painter{connection, window, xcb_generate_id(connection), screen->black_pixel, screen->white_pixel,
                  Pixel(connection, colormap, 0xCCCC, 0x1111, 0x1111, screen->black_pixel),
                  Pixel(connection, colormap, 0xDDDD, 0xDDDD, 0xDDDD, screen->white_pixel)};
  uint32_t gcValues[] = {screen->black_pixel, screen->white_pixel, font.id};
  xcb_create_gc(connection, painter.gc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | (font.id ? uint32_t{XCB_GC_FONT} : 0),
                gcValues);
  std::vector<xcb_keycode_t> closeKeys = KeysFor(connection, {kReturn, kKeypadEnter, kEscape});
  xcb_map_window(connection, window);
  xcb_flush(connection);

  // The box waits for the user for as long as it takes; only a broken
  // connection or a halting signal ends the wait otherwise.
  bool closed = false, pressedInButton = false;
  while (!closed) {
    xcb_generic_event_t* event = NextEvent(connection);
    if (!event) return false;
    switch (event->response_type & 0x7F) {
      case XCB_EXPOSE:
        if (reinterpret_cast<xcb_expose_event_t*>(event)->count == 0) Paint(painter, font, layout, lines, errorIcon);
        break;
      case XCB_KEY_PRESS: {
        auto key = reinterpret_cast<xcb_key_press_event_t*>(event)->detail;
        closed = std::find(closeKeys.begin(), closeKeys.end(), key) != closeKeys.end();
        break;
      }
      case XCB_BUTTON_PRESS: {
        auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
        pressedInButton = press->detail == 1 && layout.button.Contains(press->event_x, press->event_y);
        break;
      }
      case XCB_BUTTON_RELEASE: {
        auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
        closed = pressedInButton && release->detail == 1 && layout.button.Contains(release->event_x, release->event_y);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        closed = message->type == atoms[WM_PROTOCOLS] && message->data.data32[0] == atoms[WM_DELETE_WINDOW];
        break;
      }
    }
    std::free(event);
  }
  xcb_destroy_window(connection, window);
  xcb_flush(connection);
  return true;
}

}  // namespace host
