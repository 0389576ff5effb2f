#!/bin/sh
# The GNOME Shell extensions the build made, in both forms: each file parses
# as what its shell loads (an ES module for GNOME 45 and later, a script
# for 43 and 44), each metadata names its releases as strings, and the
# converter refuses a line it has no older form for.
#   extension_forms_test.sh CONVERTER FOLDER...   (each FOLDER with modules/ and imports/)
set -u
converter=$1; shift
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node (Debian's nodejs), which checks the syntax, is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
for folder in "$@"; do
  for extension in "$folder"/modules/*/ "$folder"/imports/*/; do
    name=$(basename "$extension")
    form=$(basename "$(dirname "$extension")")
    # node takes a .mjs file as a module and a .js file as a script.
    if [ "$form" = modules ]; then copy=$work/$name.mjs; else copy=$work/$name.js; fi
    cp "$extension/extension.js" "$copy"
    node --check "$copy" || fail "$form/$name/extension.js does not parse"
    if [ "$form" = imports ]; then
      grep -q '^function init()' "$copy" || fail "$form/$name has no init()"
      ! grep -Eq '^(import|export) ' "$copy" || fail "$form/$name keeps a module line"
      want='"43", "44"'
    else
      want='"45", "46", "47", "48", "49"'
    fi
    grep -q "\"shell-version\": \[$want\]" "$extension/metadata.json" ||
      fail "$form/$name/metadata.json does not name [$want]"
    grep -q "\"uuid\": \"$name\"" "$extension/metadata.json" || fail "$form/$name/metadata.json names another uuid"
  done
done
# An import the converter does not know stops the build.
printf "import Soup from 'gi://Soup?version=3.0';\nexport default class A {}\n" > "$work/bad.js"
if awk -f "$converter" "$work/bad.js" > "$work/bad.out" 2> "$work/bad.err"; then
  fail "the converter took an import it has no older form for"
fi
grep -q "no older form" "$work/bad.err" || fail "the converter did not say which line: $(cat "$work/bad.err")"
printf "class A {}\n" > "$work/none.js"
awk -f "$converter" "$work/none.js" > /dev/null 2>&1 && fail "the converter took a file that exports no class"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
