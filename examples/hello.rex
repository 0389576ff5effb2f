/* The first program: run it with  regina ./hello.rex  */
options NOEXT_COMMANDS_AS_FUNCS   /* an unknown name is an error, not a shell command */
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded: is libtlfunc.so installed?'
  exit 1
end
call tlLoadFuncs
call CrtTextColor 14
call CrtWriteLn 'Hello from TLFUNC' tlGetVersion()
call CrtSetAttr 7
