/* What the README says of arguments, as Regina hands them over: which
   number forms read as 0, that a zero byte ends an argument, and which
   functions take a fixed number of arguments. */

/* Number forms, through CrtSetAttr and back: form, expected attribute. */
forms.1 = '10';        reads.1 = 10
forms.2 = ' 10';       reads.2 = 10    /* leading blanks are skipped */
forms.3 = '$0A';       reads.3 = 10
forms.4 = '10.0';      reads.4 = 0
forms.5 = 2.5 * 4;     reads.5 = 0     /* REXX arithmetic gives 10.0 */
forms.6 = '1e1';       reads.6 = 0
forms.7 = 1e1 + 0;     reads.7 = 10    /* adding 0 gives 10 */
forms.8 = '10 ';       reads.8 = 0     /* a trailing blank */
forms.9 = format(10, 3); reads.9 = 10  /* ' 10' */
forms.0 = 9
do i = 1 to forms.0
  call CrtSetAttr 7
  call CrtSetAttr forms.i
  call check CrtGetAttr() == reads.i, 'CrtSetAttr "' || forms.i || '" reads back as' CrtGetAttr()
end
call CrtSetAttr 7

/* A zero byte ends an argument: only AB is written. */
call CrtGotoXY 1, 1
call CrtWrite 'AB' || '00'x || 'CD'
call check CrtWhereX() == 3, 'CrtWrite stopped at the zero byte: column' CrtWhereX()

/* Argument counts: name, counts that are accepted, counts that answer 40. */
fixed = 'tlSwitchToProgram:1 CrtSetAttr:1 CrtTextColor:1 CrtTextBackground:1',
  'CrtTextMode:1 DosSleep:1 Intensity:1',
  'tlSetItemuchVisibility:2 tlSetItemTitle:2 CrtGotoXY:2 DosBeep:2'
atLeastOne = 'tlSearchListByTitle tlGetListItem tlGetItemHwnd tlGetItemHwndIcon',
  'tlGetItemHprog tlGetItemIdProcess tlGetItemIdSession tlGetItemuchVisibility',
  'tlGetItemfbJump tlGetItemTitle tlGetItembProgType'
any = 'tlGetVersion tlGetListSize tlGetCurrent CrtGetAttr CrtClrScr CrtClrEol',
  'CrtWrite CrtWriteLn CrtWhereX CrtWhereY'
do i = 1 to words(fixed)
  parse value word(fixed, i) with name ':' n
  do count = 0 to 3
    expected = 40 * (count <> n)
    call check errorOf(name || '(' || Arguments(count) || ')') == expected,,
      name 'with' count 'argument(s)'
  end
end
do i = 1 to words(atLeastOne)
  name = word(atLeastOne, i)
  do count = 0 to 3
    call check errorOf(name || '(' || Arguments(count) || ')') == 40 * (count = 0),,
      name 'with' count 'argument(s)'
  end
end
do i = 1 to words(any)
  name = word(any, i)
  do count = 0 to 3
    call check errorOf(name || '(' || Arguments(count) || ')') == 0, name 'with' count 'argument(s)'
  end
end
call CrtSetAttr 7
exit summary()

/* count arguments: 1, 1, 1, ... (harmless for every function: DosSleep 1,
   CrtTextMode 1, a pause of 1 ms, a title "1"). */
Arguments: procedure
  if arg(1) = 0 then return ''
  return strip(copies("'1',", arg(1)), 'T', ',')
