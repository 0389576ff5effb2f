# Makes the extension's older form, for GNOME 43 and 44 (gjs's imports
# object and an init function), from its ES module form, which GNOME 45 and
# later load: each import line becomes the matching imports.* line, and the
# exported class an ordinary one that init() makes. Any other import or
# export stops the build, since it would load in neither form.
#   awk -f older_form.awk extension.js > older/extension.js
BEGIN { print "// Made by the build from the ES module form, for GNOME 43 and 44." }

function stop(why) {
  printf "%s:%d: %s: %s\n", FILENAME, FNR, why, $0 > "/dev/stderr"
  failed = 1
  exit 1
}

# import Gio from 'gi://Gio';
$1 == "import" && NF == 4 && $3 == "from" && $4 ~ /^'gi:\/\/[A-Za-z]+';$/ {
  library = $4
  gsub(/^'gi:\/\/|';$/, "", library)
  printf "const %s = imports.gi.%s;\n", $2, library
  next
}

# import * as Main from 'resource:///org/gnome/shell/ui/main.js';
$1 == "import" && NF == 6 && $2 == "*" && $3 == "as" && $5 == "from" &&
$6 ~ /^'resource:\/\/\/org\/gnome\/shell\/(ui|misc)\/[A-Za-z]+\.js';$/ {
  module = $6
  gsub(/^'resource:\/\/\/org\/gnome\/shell\/|\.js';$/, "", module)
  gsub(/\//, ".", module)
  printf "const %s = imports.%s;\n", $4, module
  next
}

# The base class of GNOME 45's extensions; the older shell has none.
$0 == "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';" {
  print "class Extension {}"
  next
}

$1 == "export" && $2 == "default" && $3 == "class" && NF >= 4 {
  if (exported != "") stop("a second exported class")
  exported = $4
  sub(/^export default /, "")
  print
  next
}

$1 == "import" || $1 == "export" { stop("no older form for this line") }

{ print }

END {
  if (failed) exit 1
  if (exported == "") {
    print FILENAME ": no exported class, which the shell would make" > "/dev/stderr"
    exit 1
  }
  printf "\n// The older shell asks init() for the extension.\n"
  printf "function init() {\n    return new %s();\n}\n", exported
}
