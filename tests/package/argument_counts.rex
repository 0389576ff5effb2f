/* A wrong argument count is REXX error 40, "Incorrect call to routine".
   Regina drops omitted arguments at the end of the list: (1,) is one
   argument and (,) none. */
rules = 'EXACTLY1 EXACTLY2 ATLEAST1'
takes.EXACTLY1 = 'tlSwitchToProgram CrtSetAttr CrtTextColor CrtTextBackground',
  'CrtTextMode DosSleep Intensity'
takes.EXACTLY2 = 'tlSetItemuchVisibility tlSetItemTitle CrtGotoXY DosBeep'
takes.ATLEAST1 = 'tlSearchListByTitle tlGetListItem tlGetItemHwnd tlGetItemHwndIcon',
  'tlGetItemHprog tlGetItemIdProcess tlGetItemIdSession tlGetItemuchVisibility',
  'tlGetItemfbJump tlGetItemTitle tlGetItembProgType'
bad.EXACTLY1 = '() (,) (1,2) (1,2,3) (,1)'
bad.EXACTLY2 = '() (,) (1) (1,) (1,2,3) (,,1)'
bad.ATLEAST1 = '() (,) (,,)'
/* Lists each rule accepts, harmless for every function here: DosSleep 0,
   DosBeep 3 (refused by the device, answered 0), mode 3 (the text mode); the
   switch list is empty, so handle 3 changes nothing. */
good.EXACTLY1 = '(3) (3,)'
good.EXACTLY2 = '(3,3) (,3) (3,3,)'
good.ATLEAST1 = '(3) (3,1) (3,1,2,3) (,3)'
any = 'tlGetVersion tlGetListSize tlGetCurrent CrtGetAttr CrtClrScr CrtClrEol',
  'CrtWrite CrtWriteLn CrtWhereX CrtWhereY tlLoadFuncs'

do r = 1 to words(rules)
  rule = word(rules, r)
  do f = 1 to words(takes.rule)
    name = word(takes.rule, f)
    do b = 1 to words(bad.rule)
      expression = name || word(bad.rule, b)
      call check errorOf(expression) = 40, expression 'answers error 40'
    end
    lists = good.rule
    if name = 'DosSleep' then lists = '(0) (0,)'
    do g = 1 to words(lists)
      expression = name || word(lists, g)
      call check errorOf(expression) = 0, expression 'is accepted'
    end
  end
end
do f = 1 to words(any)
  do g = 1 to 3
    expression = word(any, f) || word('() (1) (1,2,3)', g)
    call check errorOf(expression) = 0, expression 'is accepted'
  end
end

/* The count that the function form refuses, in a call instruction. */
signal on syntax name callRefused
call CrtGotoXY 1
call check 0, 'call CrtGotoXY 1 was accepted'
signal afterCall
callRefused:
call check rc = 40, 'call CrtGotoXY 1 raised error' rc
afterCall:

/* A refused call has no effect: the cursor stays where it was. */
call CrtGotoXY 5, 7
call check errorOf('CrtGotoXY(9)') = 40, 'CrtGotoXY(9)'
call check errorOf('CrtGotoXY(9, 9, 9)') = 40, 'CrtGotoXY(9, 9, 9)'
call check CrtWhereX() = 5 & CrtWhereY() = 7, 'the cursor moved to' CrtWhereX() CrtWhereY()
exit summary()
