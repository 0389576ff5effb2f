# Makes the manual page: the template (the second file) with its line
# @REFERENCE@ replaced by README.md's "Function reference" section (the first
# file) in man(7) markup, and its line @EXAMPLES@ by the README's list of the
# examples, so that the README and the manual page say the same.
#   awk -v version=1.2 -v out=tlfunc.7 -f manual.awk README.md tlfunc.7.in
# Markdown used there: "###" headings, paragraphs, tables (of two columns,
# each row becomes a tagged paragraph; wider ones a tbl(1) table that keeps
# its headings and fits the line), `code` and *emphasis*; an example is a line
# "    NAME.rex   what it does".

function inline(s) {
  gsub(/-/, "\\-", s)
  gsub(/_/, "_\\:", s)       # a long name may break after an underscore
  while (match(s, /`[^`]*`/))
    s = substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 1, RLENGTH - 2) "\\fR" substr(s, RSTART + RLENGTH)
  while (match(s, /\*[^*]+\*/))
    s = substr(s, 1, RSTART - 1) "\\fI" substr(s, RSTART + 1, RLENGTH - 2) "\\fR" substr(s, RSTART + RLENGTH)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}

function emit(line) { reference = reference line "\n" }

# The cells of a table row "| a | b | |" as written, into cell[1..n]; answers
# n. Cells are split at every "|" but an escaped "\|", which stays in its
# cell as "|"; an empty cell is a cell.
function raw_cells(row, cell,    n, i) {
  gsub(/\\\|/, "\001", row)
  sub(/^ *\|/, "", row); sub(/\| *$/, "", row)
  n = split(row, cell, /\|/)
  for (i = 1; i <= n; i++) {
    gsub(/^ +| +$/, "", cell[i]); gsub(/\001/, "|", cell[i])
  }
  return n
}

# The same cells in man(7) markup.
function cells(row, cell,    n, i) {
  n = raw_cells(row, cell)
  for (i = 1; i <= n; i++) cell[i] = inline(cell[i])
  return n
}

# The table gathered in rows[1..count] (rows[1] the headings): two columns
# as tagged paragraphs, more as a tbl table of text blocks.
function flush_table(    cell, n, r, i, line, format) {
  if (!count) return
  n = cells(rows[1], cell)
  if (n == 2) {
    for (r = 2; r <= count; r++) {
      cells(rows[r], cell)
      emit(".TP"); emit(cell[1]); emit(cell[2])
    }
  } else {
    # Left-aligned and unhyphenated: the columns are narrow.
    emit(".PP"); emit(".ad l"); emit(".nh")
    # tbl sizes text blocks from the whole line length, not from what the
    # indent leaves, so the table would stand out past the right margin:
    # the columns share what the line leaves beside the indent and the
    # rules (3n a column).
    emit(".nr Tw \\n(.lu-\\n(.iu-" (3 * n + 2) "n")
    emit(".TS"); emit("allbox;")
    format = column_widths(n)
    emit(format); gsub(/b?w\([^)]*\)/, "", format); emit(format ".")
    for (r = 1; r <= count; r++) {
      cells(rows[r], cell)
      line = ""
      for (i = 1; i <= n; i++) line = line (i > 1 ? "\t" : "") "T{\n" cell[i] "\nT}"
      emit(line)
    }
    emit(".TE"); emit(".hy"); emit(".ad b")
  }
  count = 0
}

# The headings' format of an n-column table with each column's width: its
# longest word (a long name breaks after an underscore), and of the width
# left over in register Tw its share of the table's text, in thousandths
# (so that a row is about as tall in every column); a line too narrow for
# the longest words gets a table wider than itself. troff reckons from left
# to right; every number carries its unit, as tbl's default unit would
# scale a bare one.
function column_widths(n,    cell, text, longest, total, least, r, i, words, w, k, format) {
  for (r = 1; r <= count; r++) {
    raw_cells(rows[r], cell)
    for (i = 1; i <= n; i++) {
      gsub(/[`*]/, "", cell[i])
      text[i] += length(cell[i]) + 1
      total += length(cell[i]) + 1
      gsub(/_/, "_ ", cell[i])
      w = split(cell[i], words, / +/)
      for (k = 1; k <= w; k++) if (length(words[k]) > longest[i]) longest[i] = length(words[k])
    }
  }
  for (i = 1; i <= n; i++) least += longest[i]
  for (i = 1; i <= n; i++)
    format = format (i > 1 ? " " : "") "lbw(\\n(Twu-" least "n*" int(1000 * text[i] / total) "u/1000u+" longest[i] "n>?" longest[i] "n)"
  return format
}

FNR == NR && /^    [a-z_]+\.rex   *[^ ]/ {
  name = $1; sub(/^ *[^ ]+ +/, "")
  examples = examples ".TP\n.B " name "\n" inline($0) "\n"
}

FNR == NR {
  if (!/^\|/) flush_table()
  if (/^## /) { inside = ($0 == "## Function reference"); next }
  if (!inside) next
  if (/^### /) { emit(".SS " inline(substr($0, 5))); paragraph = 0; next }
  if (/^$/) { paragraph = 0; next }
  if (/^\|/) {
    if (!/^\|[-| ]*$/) rows[++count] = $0    # not the rule under the headings
    paragraph = 0
    next
  }
  if (!paragraph) { emit(".PP"); paragraph = 1 }
  emit(inline($0))
  next
}

FNR == 1 { flush_table() }
$0 == "@REFERENCE@" { printf "%s", reference > out; next }
$0 == "@EXAMPLES@" { printf "%s", examples > out; next }
{ gsub(/@VERSION@/, version); print > out }
