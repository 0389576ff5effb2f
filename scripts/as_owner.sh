# Sourced by the scripts that build in the source tree, once the packages
# are installed: run as root in a tree that another user owns, the script
# goes on as that user, so that no file in the tree is left root's (the
# user's later runs could not change it). Build folders that an earlier run
# as root left are given back to the owner first.
if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u "$top")" -ne 0 ]; then
  owner=$(stat -c %u "$top") group=$(stat -c %g "$top")
  for folder in "$top"/build "$top"/build-*; do
    [ -d "$folder" ] && [ ! -L "$folder" ] && chown -R -h "$owner:$group" "$folder"
  done
  echo "going on as $(stat -c %U "$top"), who owns $top" >&2
  home=$(getent passwd "$owner" | cut -d: -f6) || home=
  HOME=${home:-$HOME} exec setpriv --reuid="$owner" --regid="$group" --clear-groups -- \
    "$top/scripts/$(basename "$0")" "$@"
fi
