# Shared by the scripts that install Debian packages: source it, then call need_packages.
#   need_packages WHO PACKAGE...   installs those that are missing (as root, or through sudo);
#                                  without either it says what to run as root, and exits 2
#   as_root COMMAND...             runs a command as root the same way, or says how and exits 2
#   own_folder WHO DIR             exits 2 with a way out when DIR exists but is not ours to write
# WHO names the script in messages ("scripts/setup").

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf '%s\n' "$p"
  done
}

# How this user becomes root here: "" (already root), "sudo", or "none".
root_way() {
  if [ "$(id -u)" -eq 0 ]; then echo ""; elif command -v sudo >/dev/null; then echo sudo; else echo none; fi
}

need_packages() {
  local who=$1 missing
  shift
  missing=$(missing_packages "$@" | tr '\n' ' ')
  missing=${missing% }
  [ -n "$missing" ] || return 0
  local way
  way=$(root_way)
  if [ "$way" = none ]; then
    {
      echo "$who: these Debian packages are missing: $missing"
      echo "Installing them needs root, and there is no sudo here. As root, run:"
      echo "  apt-get update && apt-get install -y --no-install-recommends $missing"
      echo "(for example: su -c 'apt-get update && apt-get install -y --no-install-recommends $missing')"
      echo "then run your command (scripts/play, scripts/test, ...) again as yourself."
    } >&2
    exit 2
  fi
  echo "$who: installing the missing Debian packages: $missing" >&2
  # shellcheck disable=SC2086
  $way env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  # shellcheck disable=SC2086
  $way env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >&2
}

as_root() {
  local way
  way=$(root_way)
  if [ "$way" = none ]; then
    {
      echo "this step needs root, and there is no sudo here. As root, run:"
      printf ' %q' "$@"
      echo
      echo "then run the script again as yourself."
    } >&2
    exit 2
  fi
  $way "$@"
}

own_folder() {
  local who=$1 dir=$2
  [ -e "$dir" ] || return 0
  local bad
  bad=$(find "$dir" -maxdepth 2 ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  if [ -n "$bad" ] || [ ! -w "$dir" ]; then
    local owner
    owner=$(stat -c %U "${bad:-$dir}")
    {
      echo "$who: $dir is not yours to write: ${bad:-$dir} belongs to $owner (perhaps a run as root made it)."
      echo "Give it back to yourself, as root:  chown -R $(id -un): $(realpath "$dir")"
      echo "or remove it (it is only a build):  rm -rf $(realpath "$dir")"
    } >&2
    exit 2
  fi
}
