/*
 * Looks up a terminal's compiled terminfo entry by name and turns it into a TerminalCaps. The
 * loader builds a list of directories in order of precedence, reads each candidate file into a
 * buffer on the stack and hands the bytes to the parser; the first entry that parses wins. The
 * parser checks the header and the total length once, then picks capabilities by their fixed
 * index. Its strings are copied into the result, so nothing points into the buffer afterwards.
 */
#include "platform/linux/terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace host {

namespace {

// Positions of the capabilities in the entry's arrays (term(5) order).
constexpr int kAutoRightMargin = 1;    // am
constexpr int kEatNewlineGlitch = 4;   // xenl
constexpr int kBackColorErase = 28;    // bce
constexpr int kMaxColors = 13;         // colors
constexpr int kChangeScrollRegion = 3;  // csr
constexpr int kEraseChars = 37;         // ech
constexpr int kEnterAmMode = 151;       // smam
constexpr int kExitAmMode = 152;        // rmam
constexpr int kCursorAddress = 10;      // cup
constexpr int kEnterAcs = 25;           // smacs
constexpr int kEnterBlink = 26;         // blink
constexpr int kEnterBold = 27;          // bold
constexpr int kEnterReverse = 34;       // rev
constexpr int kExitAcs = 38;            // rmacs
constexpr int kNewline = 103;           // nel
constexpr int kAcsChars = 146;          // acsc
constexpr int kEnableAcs = 155;         // enacs
constexpr int kUser7 = 294;             // u7, the cursor position request

// Both are octal and stored low byte first: 0432 is 0x011A, so such a file begins with the bytes
// 1A 01.
constexpr uint16_t kMagic16 = 0432;
constexpr uint16_t kMagic32 = 01036;
constexpr size_t kMaxEntry = 32768;  // the largest entry ncurses writes

// Little-endian access to the entry, whatever the host's byte order. Has is the sole bounds check:
// the other methods index straight into the data, so a caller must have checked the range.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  // The first test keeps the subtraction from wrapping, and at + n is never formed, so it cannot
  // overflow.
  bool Has(size_t at, size_t n) const { return at <= data_.size() && n <= data_.size() - at; }
  // The sign matters: the bytes FF FF read as -1, an absent capability, and FE FF as -2, a
  // cancelled one.
  int Short(size_t at) const {
    auto v = static_cast<int16_t>(Byte(at) | Byte(at + 1) << 8);
    return v;
  }
  int32_t Int(size_t at) const {
    // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 does not fit an
    // int.
    return static_cast<int32_t>(Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 |
                                static_cast<uint32_t>(Byte(at + 3)) << 24);
  }
  // Without the cast a char of 0x80 or more could be negative and its sign bits would spoil the
  // bytes joined to it.
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(data_[at]); }

 private:
  std::string_view data_;
};

// A string capability without its padding ("$<5>"): the tty needs none.
std::string WithoutPadding(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // "a$<5>b" becomes "ab"; a "$<" that is never closed is kept as it stands.
    if (value[i] == '$' && i + 1 < value.size() && value[i + 1] == '<') {
      const size_t end = value.find('>', i);
      if (end != std::string_view::npos) {
        // Leaves i on the '>', which the loop's own increment then passes.
        i = end;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// Entries of eight colours whose terminals show sixteen all the same: their
// manuals and control sequence lists name SGR 90-97 and 100-107 (xterm's
// "aixterm colors", rxvt, mlterm, st, GNU screen, tmux, PuTTY, konsole,
// VTE). The Linux console takes 90-97 but draws 100-107 dark
// (console_codes(4)).
BrightColors BrightFor(std::string_view names) {
  static constexpr std::string_view kFamilies[] = {
      "xterm", "rxvt", "mlterm", "st", "stterm", "screen", "tmux", "putty", "konsole",
      "gnome", "vte", "kitty", "alacritty", "foot", "eterm", "iterm", "mintty", "wezterm"};
  // Aliases are separated by '|'; the last field describes the entry.
  bool console = false;
  while (!names.empty()) {
    const size_t bar = names.find('|');
    // No bar follows the description, so its words are never compared with the families.
    if (bar == std::string_view::npos) break;
    std::string name(names.substr(0, bar));
    names.remove_prefix(bar + 1);
    // ASCII only, independent of the locale: "Eterm" matches "eterm".
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // screen.xterm-256color, xterm-16color: the family is the first word.
    const std::string_view family = std::string_view(name).substr(0, name.find_first_of("-."));
    for (std::string_view known : kFamilies)
      if (family == known) return BrightColors::kCodes;
    // Remembered rather than returned, as a later alias may still name a listed family, which
    // takes precedence.
    if (family == "linux") console = true;
  }
  return console ? BrightColors::kMixed : BrightColors::kBold;
}

}  // namespace

// The layout is a 12-byte header of six shorts, the names, one byte for each boolean, the numbers,
// the string offsets and the string table. Gives nullopt for a wrong magic, a negative size or an
// entry cut short.
std::optional<TerminalCaps> ParseTerminfo(std::string_view entry) {
  Reader in(entry);
  if (!in.Has(0, 12)) return std::nullopt;
  const auto magic = static_cast<uint16_t>(in.Short(0));
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  const size_t numberSize = magic == kMagic32 ? 4 : 2;
  const int namesSize = in.Short(2), boolCount = in.Short(4), numCount = in.Short(6),
            strCount = in.Short(8), tableSize = in.Short(10);
  // A negative count would turn into a huge size_t in the sums below.
  if (namesSize < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || tableSize < 0)
    return std::nullopt;

  // With 15 bytes of names, 38 booleans, 15 short numbers and 413 strings: bools at 27, numbers at
  // 65 rounded up to 66, strings at 96, table at 922.
  const size_t bools = 12 + namesSize;
  size_t numbers = bools + boolCount;
  numbers += numbers % 2;  // numbers start on an even byte
  const size_t strings = numbers + numCount * numberSize;
  const size_t table = strings + strCount * 2;
  // The table comes last, so this one check covers the earlier sections too, and the lambdas below
  // need none of their own beyond the counts.
  if (!in.Has(table, tableSize)) return std::nullopt;

  // An entry may stop after its last set capability, so an index past the count means absent.
  auto flag = [&](int i) { return i < boolCount && in.Byte(bools + i) == 1; };
  auto number = [&](int i) -> int {
    if (i >= numCount) return -1;
    return numberSize == 4 ? in.Int(numbers + 4 * i) : in.Short(numbers + 2 * i);
  };
  // Absent and cancelled strings have negative offsets; one beyond the table counts as absent as
  // well.
  auto present = [&](int i) {
    if (i >= strCount) return false;
    const int offset = in.Short(strings + 2 * i);
    return offset >= 0 && offset < tableSize;
  };
  auto text = [&](int i) -> std::string {
    if (!present(i)) return {};
    const int offset = in.Short(strings + 2 * i);
    const std::string_view rest =
        entry.substr(table + offset, static_cast<size_t>(tableSize - offset));
    // A string that runs to the table's end without a NUL is given up as empty.
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos) return {};
    return WithoutPadding(rest.substr(0, end));
  };

  TerminalCaps caps;
  caps.autoMargin = flag(kAutoRightMargin);
  caps.eatNewline = flag(kEatNewlineGlitch);
  caps.backColorErase = flag(kBackColorErase);
  // Absent (-1) and cancelled (-2) both come out as 0, no colours.
  caps.colors = number(kMaxColors) < 0 ? 0 : number(kMaxColors);
  caps.scrollRegion = present(kChangeScrollRegion);
  caps.eraseChars = present(kEraseChars);
  caps.autoMarginSwitch = present(kEnterAmMode) && present(kExitAmMode);
  caps.cursorAddress = present(kCursorAddress);
  caps.cursorReport = present(kUser7);
  caps.bold = present(kEnterBold);
  caps.reverse = present(kEnterReverse);
  caps.blink = present(kEnterBlink);
  caps.bright = BrightFor(entry.substr(12, static_cast<size_t>(namesSize)));
  caps.acsChars = text(kAcsChars);
  caps.enableAcs = text(kEnableAcs);
  caps.enterAcs = text(kEnterAcs);
  caps.exitAcs = text(kExitAcs);
  // The literal is split because \x1bE would be read as a single hex escape. Padding is already
  // gone, so a padded nel matches too.
  caps.nextLine = text(kNewline) == "\x1b" "E";
  // The letters are of no use without the strings that enter and leave the set.
  if (caps.enterAcs.empty() || caps.exitAcs.empty()) caps.acsChars.clear();
  return caps;
}

std::optional<TerminalCaps> LoadTerminfo(const std::string& name) {
  // The name becomes the last part of a path: a slash or a leading dot, as in "..", could lead out
  // of the directory. An empty name has no first letter to look under.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return std::nullopt;

  std::vector<std::string> dirs;
  if (const char* own = std::getenv("TERMINFO"); own && *own) dirs.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home && *home)
    dirs.emplace_back(std::string(home) + "/.terminfo");
  const std::string system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string_view rest(list);
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      // An empty element stands for the system directories: "/a::/b" searches /a, then those, then
      // /b.
      if (dir.empty())
        dirs.insert(dirs.end(), std::begin(system), std::end(system));
      else
        dirs.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // Added even if the list above already named them; a repeat costs just another failed try.
  dirs.insert(dirs.end(), std::begin(system), std::end(system));

  static const char kHex[] = "0123456789abcdef";
  // Entries lie under their first letter or its hex code: "xterm" is tried in "x", then in "78".
  // Unsigned, so that a byte above 127 cannot give a negative index.
  const auto first = static_cast<unsigned char>(name[0]);
  const std::string subdirs[] = {std::string(1, name[0]),
                                 std::string{kHex[first >> 4], kHex[first & 15]}};
  for (const std::string& dir : dirs) {
    for (const std::string& sub : subdirs) {
      const int fd = open((dir + "/" + sub + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char entry[kMaxEntry];  // not cleared: only what was read is looked at
      const ssize_t length = read(fd, entry, sizeof entry);
      close(fd);
      // An empty file or a failed read, such as that of a directory, moves the search on.
      if (length <= 0) continue;
      // An entry that does not parse is passed over too, so a damaged one in the home directory
      // does not hide the system's.
      if (auto caps = ParseTerminfo(std::string_view(entry, static_cast<size_t>(length))))
        return caps;
    }
  }
  return std::nullopt;
}

}  // namespace host
