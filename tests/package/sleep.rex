/* DosSleep pauses at least as long as asked; time('E') is in seconds. */
call time 'R'
call DosSleep 300
call check time('E') >= 0.3, 'DosSleep 300 took' time('E')
call time 'R'
call DosSleep '  200'
call check time('E') >= 0.2, 'DosSleep "  200" (leading blanks) took' time('E')
call time 'R'
call DosSleep '$64'
call check time('E') >= 0.1, 'DosSleep $64 took' time('E')

/* A wrong count does not pause, nor does text that is not a number: each of
   these would take 3 seconds if it paused. */
call time 'R'
call check errorOf('DosSleep()') = 40, 'DosSleep()'
call check errorOf('DosSleep(3000, 1)') = 40, 'DosSleep(3000, 1)'
call check errorOf("DosSleep(, 3000)") = 40, 'DosSleep(, 3000)'
notNumbers = '3000.0|3000 |abc|0x3000|3e3|+ 3000|'
do while notNumbers <> ''
  parse var notNumbers text '|' notNumbers
  call DosSleep text
end
call DosSleep ''
call check time('E') < 1.5, 'refused or unreadable pauses took' time('E')
exit summary()
