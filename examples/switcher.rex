/* A window switcher: lists the desktop's windows, and switches to the one
   whose number or part of whose title is typed; Enter alone, the end of
   input (Ctrl-D) or Ctrl-C ends it. Run it on an X desktop with:
     regina /usr/share/doc/tlfunc/examples/switcher.rex
   (in the source folder:  scripts/run.sh examples/switcher.rex) */
options NOEXT_COMMANDS_AS_FUNCS   /* an unknown name is an error, not a shell command */
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded: is libtlfunc.so installed?'
  exit 1
end
call tlLoadFuncs
signal on halt name Interrupted    /* Ctrl-C */

message = ''
do forever
  call CrtClrScr
  call CrtTextBackground 1; call CrtTextColor 15
  call CrtWrite left(' Windows on this desktop', 80)
  call CrtSetAttr 7
  n = tlGetListSize()
  me = tlGetCurrent()
  if n = 0 then call CrtWriteLn 'No windows (no X desktop, or no window manager).'
  do i = 1 to min(n, 18)
    h = tlGetListItem(i)
    call CrtTextColor 14; call CrtWrite right(i, 3)
    call CrtSetAttr 7;    call CrtWrite '  '
    if h = me then call CrtTextColor 10     /* the window this program runs in */
    call CrtWriteLn tlGetItemTitle(h)
    call CrtSetAttr 7
  end
  call CrtGotoXY 1, 22
  call CrtTextColor 10; call CrtWrite message; call CrtSetAttr 7
  call CrtGotoXY 1, 23
  call CrtWrite 'Number or part of a title (Enter alone quits): '
  parse pull answer
  if answer = '' then leave
  if datatype(answer, 'W') then h = tlGetListItem(answer)
  else h = tlSearchListByTitle(Cp866(answer))
  if h = -1 | h = 0 then message = 'No window matches "' || Cp866(answer) || '".'
  else do
    call tlSwitchToProgram h
    message = 'Switched to:' tlGetItemTitle(h)
  end
end
call CrtClrScr
exit 0

/* Ctrl-C. At a prompt, Regina acts on it once Enter is pressed. */
Interrupted:
  call CrtSetAttr 7; call CrtClrScr
  call CrtWriteLn 'Interrupted.'
  exit 130

/* UTF-8 text, as typed on the terminal, to code page 866, as titles are
   searched: ASCII and the Russian letters; any other character becomes '?'. */
Cp866: procedure
  parse arg text
  out = ''
  i = 1
  do while i <= length(text)
    b = c2d(substr(text, i, 1))
    if b < 128 then do
      out = out || d2c(b); i = i + 1; iterate
    end
    code = (b // 32) * 64 + c2d(substr(text, i + 1, 1)) // 64
    select
      when b >= 224 then code = 0                 /* three bytes or more */
      when code >= 1040 & code <= 1087 then code = code - 912   /* А to п */
      when code >= 1088 & code <= 1103 then code = code - 864   /* р to я */
      when code = 1025 then code = 240            /* Ё */
      when code = 1105 then code = 241            /* ё */
      otherwise code = 0
    end
    if code = 0 then out = out || '?'
    else out = out || d2c(code)
    i = i + 2 + (b >= 224) + (b >= 240)
  end
  return out
