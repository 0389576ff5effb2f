
/* Checking routines shared by the test programs. */
check: procedure expose passes failures
  parse arg ok, label
  if ok == 1 then passes = passes + 1
  else do
    failures = failures + 1
    say 'FAIL:' label
  end
  return

/* The REXX error number that evaluating `expression` raises, 0 when none. */
errorOf: procedure
  signal on syntax name errorOf.caught
  interpret 'discard =' arg(1)
  return 0
errorOf.caught:
  return rc

/* The closing line, and the program's exit status. */
summary: procedure expose passes failures
  say passes 'passed,' failures 'failed'
  return failures > 0
