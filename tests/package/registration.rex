/* Registration: all 34 names come with tlLoadFuncs and go with tlDropFuncs. */
names = 'tlLoadFuncs tlDropFuncs tlGetVersion tlSearchListByTitle tlGetListSize',
  'tlGetListItem tlGetItemHwnd tlGetItemHwndIcon tlGetItemHprog tlGetItemIdProcess',
  'tlGetItemIdSession tlGetItemuchVisibility tlGetItemfbJump tlGetItemTitle',
  'tlGetItembProgType tlSetItemuchVisibility tlSetItemTitle tlSwitchToProgram',
  'tlGetCurrent CrtSetAttr CrtGetAttr CrtTextColor CrtTextBackground CrtClrScr',
  'CrtClrEol CrtWrite CrtWriteLn CrtWhereX CrtWhereY CrtGotoXY CrtTextMode',
  'DosSleep DosBeep Intensity'
call check words(names) = 34, 'the list holds 34 names'
do i = 1 to words(names)
  call check RxFuncQuery(word(names, i)) = 0, word(names, i) 'is registered'
end

/* Loading again, with arguments, answers 0 and keeps everything registered. */
call check errorOf('tlLoadFuncs(1, 2, 3)') = 0, 'tlLoadFuncs a second time'
call check RxFuncQuery('Intensity') = 0, 'still registered after the second load'

call check tlGetVersion() == '1', 'tlGetVersion()'
call check tlGetVersion('x') == '1', 'tlGetVersion(x)'
call check tlGetVersion(1, 2, 3) == '1', 'tlGetVersion(1, 2, 3)'
call check tlGetVersion(, 'y') == '1', 'tlGetVersion(, y)'

/* ooRexx keeps a function it has called for the rest of the process, and
   says it is registered. The library is also a native package, which
   brings all its names with it, however it was loaded, and keeps them for
   the process: under ooRexx none can go. */
parse version interpreter .
if left(interpreter, 11) \== 'REXX-ooRexx' then called = ''
else called = names
call tlDropFuncs
do i = 1 to words(names)
  name = word(names, i)
  if wordpos(name, called) > 0 then
    call check RxFuncQuery(name) = 0, name 'stays, once called, in this process'
  else
    call check RxFuncQuery(name) = 1, name 'is dropped'
end
/* A dropped name is unknown to the interpreter: error 43, not a shell command. */
if wordpos('tlGetListSize', called) = 0 then
  call check errorOf('tlGetListSize()') = 43, 'tlGetListSize after tlDropFuncs'
if called == '' then call check errorOf('tlGetVersion()') = 43, 'tlGetVersion after tlDropFuncs'

/* Dropping when nothing is registered answers 0 too. */
call RxFuncAdd 'tlDropFuncs', 'TLFUNC', 'tlDropFuncs'
call check errorOf('tlDropFuncs()') = 0, 'tlDropFuncs with nothing registered'

/* The package comes back the way it came the first time. */
call RxFuncAdd 'tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs'
call tlLoadFuncs
call check RxFuncQuery('CrtGotoXY') = 0, 'registered again'
call check tlGetVersion() == '1', 'tlGetVersion after loading again'
exit summary()
