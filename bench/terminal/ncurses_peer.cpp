// ncurses making the screen changes the benchmark asks the package for, in
// the terminal's default colours or in bright yellow on blue.
//   terminal_ncurses_peer base|fill|colourbase|colour|calls
//   fill:   2000 characters from the upper left, one refresh
//   colour: the same in bright yellow on blue (colourbase: its set-up only)
//   calls:  2000 characters in 20 writes of 100 from row 13, each refreshed
#include <curses.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "base";
  initscr();
  const bool colour = what.rfind("colour", 0) == 0;
  if (colour) start_color();
  use_default_colors();
  scrollok(stdscr, TRUE);
  idlok(stdscr, TRUE);  // let it scroll with the terminal
  const bool calls = what == "calls";
  move(calls ? 12 : 0, 0);
  refresh();
  std::string text;
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('!' + i % 90);
  if (colour) {
    init_pair(1, COLORS >= 16 ? COLOR_YELLOW + 8 : COLOR_YELLOW, COLOR_BLUE);
    attron(COLOR_PAIR(1) | (COLORS >= 16 ? 0 : A_BOLD));
    // Lines scrolled in are blank in the same colours, as on the package's
    // screen.
    bkgdset(' ' | COLOR_PAIR(1));
  }
  if (what == "fill" || what == "colour") {
    addstr(text.c_str());
    refresh();
  } else if (calls) {
    for (int i = 0; i < 20; ++i) {
      addnstr(text.c_str() + 100 * i, 100);
      refresh();
    }
  }
  endwin();
  return 0;
}
