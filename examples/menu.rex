/* A menu in a box drawn with line characters and colours, that reacts to
   the choice typed after the prompt; Quit, the end of input (Ctrl-D) or
   Ctrl-C ends it. Run it with:
     regina /usr/share/doc/tlfunc/examples/menu.rex
   (in the source folder:  scripts/run.sh examples/menu.rex) */
options NOEXT_COMMANDS_AS_FUNCS   /* an unknown name is an error, not a shell command */
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded: is libtlfunc.so installed?'
  exit 1
end
call tlLoadFuncs
signal on halt name Interrupted    /* Ctrl-C */

/* Code page 866 line characters, as the console draws them. */
tl = 'C9'x; tr = 'BB'x; bl = 'C8'x; br = 'BC'x; h = 'CD'x; v = 'BA'x
ml = 'C7'x; mr = 'B6'x; s = 'C4'x

schemes = '1 2 4 5'                     /* the box's background colours */
scheme = 1
items.1 = 'Change the colours'
items.2 = 'Show the time'
items.3 = 'Beep'
items.4 = 'Quit'
items.0 = 4
width = 36; left = 22; top = 5

call CrtClrScr
call DrawMenu
message = 'Type a number and press Enter.'
do forever
  call ShowMessage message
  call CrtGotoXY left + 2, top + items.0 + 5
  call CrtSetAttr 7; call CrtClrEol
  call CrtWrite 'Your choice: '
  pull choice
  if choice = '' & EndOfInput() then leave
  select
    when choice = 1 then do
      scheme = scheme // words(schemes) + 1
      call DrawMenu
      message = 'Colour scheme' scheme 'of' words(schemes) || '.'
    end
    when choice = 2 then message = 'The time is' time() || '.'
    when choice = 3 then do
      call DosBeep 880, 150
      message = 'Beep!'
    end
    when choice = 4 | choice = 'Q' then leave
    otherwise message = 'There is no choice "' || choice || '".'
  end
end

call CrtSetAttr 7; call CrtClrScr
call CrtWriteLn 'Goodbye.'
exit 0

/* Ctrl-C. At a prompt, Regina acts on it once Enter is pressed. */
Interrupted:
  call CrtSetAttr 7; call CrtClrScr
  call CrtWriteLn 'Interrupted.'
  exit 130

/* Whether the input has ended (Ctrl-D), after a read that gave the empty
   text: ooRexx then reports the stream NOTREADY, Regina answers lines() 0
   (for an empty line typed, READY and 1). */
EndOfInput: procedure
  if stream('STDIN', 'S') = 'NOTREADY' then return 1
  parse version interpreter .
  return left(interpreter, 11) = 'REXX-Regina' & lines() = 0

/* The box with the title, a rule and the numbered items. */
DrawMenu:
  paper = word(schemes, scheme)
  call CrtTextBackground paper; call CrtTextColor 15
  call CrtGotoXY left, top;     call CrtWrite tl || copies(h, width) || tr
  call CrtGotoXY left, top + 1; call CrtWrite v || center('Main menu', width) || v
  call CrtGotoXY left, top + 2; call CrtWrite ml || copies(s, width) || mr
  do i = 1 to items.0
    call CrtGotoXY left, top + 2 + i
    call CrtWrite v || ' '
    call CrtTextColor 14; call CrtWrite i
    call CrtTextColor 15; call CrtWrite left(' ' || items.i, width - 2) || v
  end
  call CrtGotoXY left, top + items.0 + 3
  call CrtWrite bl || copies(h, width) || br
  call CrtSetAttr 7
  return

/* One line of news under the box, in light green. */
ShowMessage:
  call CrtGotoXY left + 2, top + items.0 + 7
  call CrtSetAttr 7; call CrtClrEol
  call CrtTextColor 10; call CrtWrite arg(1)
  call CrtSetAttr 7
  return
