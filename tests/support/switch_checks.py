"""Checks of the switch list that the end-to-end tests of every desktop
make alike: a REXX program, and what its output must show."""

CALL_BOUND = 3.0  # seconds a call may take, whatever the desktop does

# Within one program: its window closes, another with the same title opens
# ($WAYLAND_CLIENT), and the old handle names nothing.
BRIEF_WINDOW = (
    "h = tlSearchListByTitle('Brief window'); say h tlGetItemTitle(h)\n"
    "call KillOwner h\n"
    "do 200 while tlGetItemTitle(h) <> ''; call DosSleep 20; end\n"
    "say '[' || tlGetItemTitle(h) || ']'\n"
    "'(sleep 30 | $WAYLAND_CLIENT \"Brief window\") >/dev/null 2>&1 &'\n"
    "do 200 while tlSearchListByTitle('Brief window') = -1; call DosSleep 20; end\n"
    "g = tlSearchListByTitle('Brief window'); say g tlGetItemTitle(g)\n"
    "all = ''; do k = 1 to tlGetListSize(); all = all tlGetListItem(k); end; say all\n"
    "call KillOwner g; exit\n"
    # A pid of 0 (not known yet) must never reach kill, which would end
    # every process of the group.
    "KillOwner: do 200 while tlGetItemidProcess(arg(1)) <= 0; call DosSleep 20; end\n"
    "  if tlGetItemidProcess(arg(1)) > 0 then 'kill' tlGetItemidProcess(arg(1)); return")


def check_brief_window(test, lines):
    h, title = lines[0].split(" ", 1)
    test.assertEqual(title, "Brief window")
    test.assertEqual(lines[1], "[]")
    g, title = lines[2].split(" ", 1)
    test.assertEqual(title, "Brief window")
    handles = [int(x) for x in lines[3].split()]
    test.assertGreater(int(g), max(x for x in handles if x != int(g)))
    test.assertNotIn(int(h), handles)


# Each call's answer in brackets, and its time.
BOUNDED_CALLS = ("calls = 'tlGetListSize() tlGetListItem(1) tlGetCurrent() tlGetItemTitle(1)'\n"
                 "do k = 1 to words(calls)\n"
                 "  call time 'R'; interpret 'x =' word(calls, k); say word(calls, k) '[' || x || ']' time('E')\n"
                 "end")


def check_bounded_calls(test, status, out, err):
    """Every call answered as where there is no desktop, within the bound."""
    test.assertEqual(status, 0, err)
    rows = [line.split() for line in out.decode().splitlines()]
    test.assertEqual([row[:2] for row in rows], [["tlGetListSize()", "[0]"], ["tlGetListItem(1)", "[-1]"],
                                                ["tlGetCurrent()", "[0]"], ["tlGetItemTitle(1)", "[]"]])
    for row in rows:
        test.assertLess(float(row[2]), CALL_BOUND, row)
