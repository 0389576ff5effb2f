/* Every test program starts here: unknown names must fail, not run as commands. */
options NOEXT_COMMANDS_AS_FUNCS
call RxFuncAdd 'tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs'
call tlLoadFuncs
passes = 0
failures = 0
