# Makes the Debian package's changelog (Debian's format, which lintian
# reads) of CHANGES.md: each "## VERSION (YYYY-MM-DD)" heading starts an
# entry, each "- " line a change that its indented lines go on with; other
# text is kept as it is.
# CHANGES.md is read twice: first for how many versions each day has, as
# Debian's dates must rise from one entry to the next (the newest of a day
# is given the latest hour).
#   awk -v package=tlfunc -v maintainer='Name <address>' -v out=changelog \
#       -f changelog.awk CHANGES.md CHANGES.md
BEGIN { split("Sun Mon Tue Wed Thu Fri Sat", day, " ")
        split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month, " ")
        split("0 3 2 5 0 3 5 1 4 6 2 4", shift, " ") }

# The day of the week, 1 for Sunday (Sakamoto's method).
function weekday(y, m, d) {
  if (m < 3) y--
  return (y + int(y / 4) - int(y / 100) + int(y / 400) + shift[m] + d) % 7 + 1
}

function close_entry() {
  if (entry) printf "\n -- %s  %s\n", maintainer, date > out
  entry = 0
}

FNR == NR { if (/^## / && match($0, /\([0-9]+-[0-9]+-[0-9]+\)/)) versions[substr($0, RSTART, RLENGTH)]++
             next }

/^## / {
  close_entry()
  if (!match($0, /\([0-9]+-[0-9]+-[0-9]+\)/)) { print "no date in: " $0 > "/dev/stderr"; exit 1 }
  key = substr($0, RSTART, RLENGTH)
  split(substr(key, 2, RLENGTH - 2), ymd, "-")
  date = sprintf("%s, %02d %s %d %02d:00:00 +0000", day[weekday(ymd[1] + 0, ymd[2] + 0, ymd[3] + 0)],
                 ymd[3], month[ymd[2] + 0], ymd[1], versions[key] - ++later[key])
  printf "%s%s (%s) unstable; urgency=medium\n\n", entries++ ? "\n" : "", package, $2 > out
  entry = 1
  next
}
!entry || /^$/ { next }
/^- / { print "  * " substr($0, 3) > out; next }
/^  / { print "    " substr($0, 3) > out; next }
{ print "  " $0 > out }
END { close_entry() }
