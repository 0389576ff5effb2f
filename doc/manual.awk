# Makes the manual page: the template (the second file) with its line
# @REFERENCE@ replaced by README.md's "Function reference" section (the first
# file) in man(7) markup, so that the README and the manual page say the same.
#   awk -v version=1.0 -v out=tlfunc.7 -f manual.awk README.md tlfunc.7.in
# Markdown used there: "###" headings, paragraphs, two-column tables (each
# row becomes a tagged paragraph), `code` and *emphasis*.

function inline(s) {
  gsub(/-/, "\\-", s)
  while (match(s, /`[^`]*`/))
    s = substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 1, RLENGTH - 2) "\\fR" substr(s, RSTART + RLENGTH)
  while (match(s, /\*[^*]+\*/))
    s = substr(s, 1, RSTART - 1) "\\fI" substr(s, RSTART + 1, RLENGTH - 2) "\\fR" substr(s, RSTART + RLENGTH)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}

function emit(line) { reference = reference line "\n" }

FNR == NR {
  if (!/^\|/) table = 0
  if (/^## /) { inside = ($0 == "## Function reference"); next }
  if (!inside) next
  if (/^### /) { emit(".SS " inline(substr($0, 5))); paragraph = 0; next }
  if (/^$/) { paragraph = 0; next }
  if (/^\|/) {
    if (!table) { table = 1; next }                 # the header row
    if (/^\|[-| ]*$/) next                          # and its rule
    row = substr($0, 2, length($0) - 2)
    bar = index(row, " | ")
    emit(".TP")
    emit(inline(substr(row, 2, bar - 1)))
    emit(inline(substr(row, bar + 3, length(row) - bar - 3)))
    paragraph = 0
    next
  }
  if (!paragraph) { emit(".PP"); paragraph = 1 }
  emit(inline($0))
  next
}

$0 == "@REFERENCE@" { printf "%s", reference > out; next }
{ gsub(/@VERSION@/, version); print > out }
