/* -1 is the longest pause, 4294967295 ms: it must not end soon. */
call DosSleep -1
say 'DosSleep -1 returned'
exit 1
