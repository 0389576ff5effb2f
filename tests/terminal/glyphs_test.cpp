// Each code page 866 byte in the locale's character set, and what a
// terminal that is not in UTF-8 mode shows of the renderer's bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/terminal/glyphs.h"
#include "tests/terminal/vterm_rig.h"

namespace host {
namespace {

constexpr char kXtermAcs[] = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr char kLinuxAcs[] = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

struct GlyphCase {
  const char* codeset;
  const char* acs;
  uint8_t byte;
  std::string bytes;
  bool lineDrawing;
};

TEST(GlyphTable, FollowsTheLocalesCharacterSet) {
  const GlyphCase cases[] = {
      {"UTF-8", kXtermAcs, 0xC9, "\u2554", false},  // box drawing as itself
      {"utf8", kXtermAcs, 0x8F, "\u041F", false},
      {"UTF-8", kXtermAcs, 0x1B, "\u2190", false},
      {"ISO-8859-1", kXtermAcs, 0xC9, "l", true},   // double lines: the single ones
      {"ISO-8859-1", kXtermAcs, 0xCD, "q", true},
      {"ISO-8859-1", kXtermAcs, 0xB1, "a", true},   // a shade: the checker board
      {"ISO-8859-1", kXtermAcs, 0x8F, "?", false},  // no Cyrillic in Latin-1
      {"ISO-8859-1", kXtermAcs, 0xFA, "\xB7", false},  // the locale's own middle dot
      {"ISO-8859-1", kXtermAcs, 0xF8, "\xB0", false},
      {"ISO-8859-1", kXtermAcs, 0x1B, "<", false},  // xterm's set has no arrows
      {"ISO-8859-1", kLinuxAcs, 0x1B, ",", true},   // the console's has
      {"ISO-8859-1", kXtermAcs, 0x41, "A", false},
      {"KOI8-R", kXtermAcs, 0x8F, "\xF0", false},   // Cyrillic in KOI8-R
      {"KOI8-R", kXtermAcs, 0xCD, "\xA0", false},   // KOI8-R's own double line
      {"KOI8-R", kXtermAcs, 0xC4, "q", true},       // its single line is 0x80, a C1 control
      {"ANSI_X3.4-1968", kXtermAcs, 0xBB, "k", true},
      {"ANSI_X3.4-1968", "", 0xBB, "+", false},     // no line-drawing set
      {"ANSI_X3.4-1968", "", 0xCD, "-", false},
      {"ANSI_X3.4-1968", "", 0xBA, "|", false},
      {"ANSI_X3.4-1968", "", 0xDB, "#", false},
      {"ANSI_X3.4-1968", "", 0x00, " ", false},
      {"NO-SUCH-SET", kXtermAcs, 0xC9, "l", true},  // an unknown set: ASCII
      {"NO-SUCH-SET", kXtermAcs, 0x8F, "?", false},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " byte " + std::to_string(c.byte));
    const GlyphTable table(c.codeset, c.acs);
    EXPECT_EQ(table.For(c.byte).bytes, c.bytes);
    EXPECT_EQ(table.For(c.byte).lineDrawing, c.lineDrawing);
  }
}

TEST(GlyphTable, NoByteOfAGlyphIsAControlOutsideUtf8) {
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-5", "ISO-8859-15",
                              "KOI8-R", "KOI8-U", "CP1251", "CP866", "EUC-JP", "GB18030",
                              "BIG5"}) {
    for (const char* acs : {kXtermAcs, kLinuxAcs, "", "l\x9bq\x1b"}) {
      const GlyphTable table(codeset, acs);
      for (int b = 0; b < 256; ++b) {
        const Glyph& glyph = table.For(static_cast<uint8_t>(b));
        ASSERT_EQ(glyph.bytes.size(), 1u) << codeset << " byte " << b;  // one cell each
        const auto out = static_cast<uint8_t>(glyph.bytes[0]);
        EXPECT_TRUE((out >= 0x20 && out < 0x7F) || out >= 0xA0)
            << codeset << " byte " << b << " goes out as " << int{out};
      }
    }
  }
}

// What libvterm, a terminal in 8-bit mode (C1 controls acted on, the
// line-drawing set on ESC ( 0), shows of the renderer's bytes. (It draws
// the upper half of Latin-1 as ASCII, so none is used here.)
TEST(Renderer, EightBitTerminalShowsLineDrawingAndNoControl) {
  TerminalCaps caps = XtermCaps();
  caps.codeset = "ISO-8859-1";
  caps.acsChars = kXtermAcs;
  caps.enterAcs = "\x1b(0";
  caps.exitAcs = "\x1b(B";
  ScreenModel model(20, 3);
  Renderer renderer(model, caps, 20, 3);
  VTermView view(20, 3, false);
  auto write = [&](int row, const std::string& cp866) {
    model.Write(row, 0, reinterpret_cast<const uint8_t*>(cp866.data()),
                static_cast<int>(cp866.size()), 0x1E);
    renderer.DrawCells(row, 0, static_cast<int>(cp866.size()));
  };
  write(0, "\xC9\xCD\xBB \x8F.");
  write(1, "\xBC" "2;TITLE\x07" "end");  // 0x9D would start an OSC, BEL end it
  renderer.PlaceCursor();
  const std::string bytes = renderer.Finish();
  for (char b : bytes) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "a C1 control: " << int{byte};
  }
  std::string wire;  // the tty's output processing: LF goes out as CR LF
  for (char b : bytes) wire += b == '\n' ? std::string("\r\n") : std::string(1, b);
  view.Feed(wire);
  const char32_t row0[] = {U'\u250C', U'\u2500', U'\u2510', U' ', U'?', U'.'};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(view.At(0, c).chars[0], row0[c]) << "column " << c;
  // The bell byte is the screen's bullet, drawn from the line-drawing set.
  const std::u32string row1 = U"\u25182;TITLE\u00B7end";
  for (int c = 0; c < static_cast<int>(row1.size()); ++c)
    EXPECT_EQ(view.At(1, c).chars[0], row1[c]) << "column " << c;
  EXPECT_EQ(VTermView::ColorIndex(view.At(1, 3).fg, true), 11);
  // The line-drawing set is left, so that the next program's text is text.
  view.Feed("q");
  EXPECT_EQ(view.At(0, 0).chars[0], U'q');
}

}  // namespace
}  // namespace host
