/* A short tour of the package: console colours and text, the window list,
   a pause and a beep. Run it with:
     regina /usr/share/doc/tlfunc/examples/tour.rex
   (in the source folder:  scripts/run.sh examples/tour.rex) */
options NOEXT_COMMANDS_AS_FUNCS   /* an unknown name is an error, not a shell command */
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded: is libtlfunc.so installed?'
  exit 1
end
call tlLoadFuncs

call CrtClrScr
call CrtTextColor 14; call CrtTextBackground 1
call CrtWriteLn ' TLFUNC version' tlGetVersion() ' '
call CrtSetAttr 7

/* A box drawn with the code page 866 line characters. */
tl = 'C9'x; tr = 'BB'x; bl = 'C8'x; br = 'BC'x; h = 'CD'x; v = 'BA'x
call CrtGotoXY 3, 3; call CrtWrite tl || copies(h, 30) || tr
call CrtGotoXY 3, 4; call CrtWrite v || left(' Colours:', 30) || v
call CrtGotoXY 3, 5; call CrtWrite v; do c = 0 to 15; call CrtTextColor c; call CrtWrite 'X'; end
call CrtSetAttr 7; call CrtWrite copies(' ', 14) || v
call CrtGotoXY 3, 6; call CrtWrite bl || copies(h, 30) || br
call CrtGotoXY 1, 8
call CrtWriteLn 'The cursor was at column' CrtWhereX() 'row' CrtWhereY() 'before this line.'

/* The window list of the desktop, if there is one. */
n = tlGetListSize()
call CrtWriteLn 'Windows on the desktop:' n
do i = 1 to min(n, 10)
  h = tlGetListItem(i)
  call CrtWriteLn '  ' right(h, 10) 'pid' left(tlGetItemIdProcess(h), 7) tlGetItemTitle(h)
end
me = tlGetCurrent()
if me <> 0 then call CrtWriteLn 'This program runs in:' tlGetItemTitle(me)

call DosBeep 880, 120
call DosSleep 200
call CrtTextColor 10; call CrtWriteLn 'Done.'; call CrtSetAttr 7
call tlDropFuncs
