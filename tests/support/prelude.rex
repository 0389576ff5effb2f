/* Every test program and benchmark starts here. Unknown names must fail,
   not run as shell commands, and a missing library must stop the run. */
options NOEXT_COMMANDS_AS_FUNCS
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded: is libtlfunc.so on the library path?'
  exit 99
end
call tlLoadFuncs
