/* What a call hands back. Regina passes a 256-byte result buffer; a function
   that only acts must not hand those bytes back as its value. */
acting = 'CrtSetAttr(7) CrtTextColor(7) CrtTextBackground(0) CrtClrScr() CrtClrEol()',
  'CrtWrite() CrtWriteLn() CrtGotoXY(1,1) CrtTextMode(3) Intensity(0) DosSleep(0)',
  'DosBeep(20,0) tlSwitchToProgram(0) tlSetItemuchVisibility(0,4) tlLoadFuncs()'
do i = 1 to words(acting)
  expression = word(acting, i)
  interpret 'value =' expression
  call check value == '', expression 'answers' length(value) 'characters'
  parse var expression name '(' arguments ')'
  interpret 'call' name arguments
  call check result == '', 'call' expression 'sets RESULT to' length(result) 'characters'
end

/* Values go through the package's conversions: 300 is the byte 44. */
call CrtSetAttr 300
call check CrtGetAttr() == '44', 'CrtSetAttr 300 reads back as' CrtGetAttr()
call CrtSetAttr '$1E'
call check CrtGetAttr() == '30', 'CrtSetAttr $1E reads back as' CrtGetAttr()

/* Without a display the switch list is empty: the "nothing found" answers. */
call check tlGetListSize() == '0', 'tlGetListSize() is' tlGetListSize()
call check tlGetListItem(1) == '-1', 'tlGetListItem(1) is' tlGetListItem(1)
call check tlSearchListByTitle('x') == '-1', 'tlSearchListByTitle(x)'
call check tlSetItemTitle(0, 'x') == '', 'tlSetItemTitle stores the empty text'
exit summary()
