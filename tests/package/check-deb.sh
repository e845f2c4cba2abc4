#!/usr/bin/env bash
# Builds the two Debian packages from a configured build folder and checks
# them the way a packager and a user meet them, without installing them:
# lintian accepts them (where it is installed), apt can resolve their
# dependencies, the command line's package depends on no toolkit, and the
# files extracted with `dpkg -x` run (--version, a conversion of the sample
# compared with its golden document, the window started through
# `corvantis`), validate (desktop entry, AppStream metadata, copyright,
# changelog) and render (man page, no warnings).
#   tests/package/check-deb.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

cmake --build "$build" -j"$(nproc)" --target corvantis corvantis-gui corvantis_manpage corvantis_changelog >/dev/null
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
version="$(sed -n 's/^project(corvantis VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
cli="$work/out/corvantis_${version}_${arch}.deb"
gui="$work/out/corvantis-gui_${version}_${arch}.deb"
[ -f "$cli" ] && [ -f "$gui" ] || fail "cpack made $(cd "$work/out" && echo *.deb), not corvantis and corvantis-gui $version"
echo "check-deb: $(basename "$cli") $(basename "$gui")" >&2

# Metadata: the project's version; dependencies found by dpkg-shlibdeps. A
# server installs the command line without a display stack: its package
# names no toolkit, and the window's package brings that and the command line.
for deb in "$cli" "$gui"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version $(dpkg-deb -f "$deb" Version)"
done
cli_depends="$(dpkg-deb -f "$cli" Depends)"
gui_depends="$(dpkg-deb -f "$gui" Depends)"
has() { [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]; }
for lib in libc6 libstdc++6 libpugixml1v5 libxml2 zlib1g libarchive13 uap-core; do
  has "$cli_depends" "$lib" || fail "corvantis Depends lacks $lib: $cli_depends"
done
if grep -Eio 'wx[a-z0-9.-]*|[a-z0-9.-]*(gtk|gdk|x11|xcb|cairo|pango|glib)[a-z0-9.-]*' <<<"$cli_depends"; then
  fail "corvantis depends on a toolkit or display library: $cli_depends"
fi
has "$gui_depends" "corvantis (= $version)" || fail "corvantis-gui does not depend on corvantis $version: $gui_depends"
has "$gui_depends" libwxgtk3.2-1 || fail "corvantis-gui Depends lacks libwxgtk3.2-1: $gui_depends"
# apt can install them here (a simulation: nothing changes on this machine).
apt-get install -s -qq "$cli" "$gui" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get cannot install them"; }

# Debian's own checker: nothing but the overrides in res/lintian/, whose
# comments give the reasons, with one kind of tag let through: a spelling
# "error" whose word none of the sources holds as a word. The compiler
# stores pieces of long texts as immediate operands in the code, and lintian
# reads such a piece as a word (today "ment", the end of "requires an
# argument"); which pieces appear changes with the code, so no override can
# name them, while a misspelt word of ours is in the sources and fails here.
if command -v lintian >/dev/null; then
  lintian -I --pedantic "$cli" "$gui" >"$work/lintian.log" 2>&1 || true
  : >"$work/lintian.new"
  while IFS= read -r line; do
    [[ "$line" == "running with root privileges"* ]] && continue
    if [[ "$line" =~ spelling-error-in-binary\ ([^ ]+)\  ]] &&
       ! grep -rqw -- "${BASH_REMATCH[1]}" "$here"/{analysis,app,base,cli,convert,res,xml}; then
      echo "check-deb: lintian read a piece of machine code as a word: $line" >&2
      continue
    fi
    echo "$line" >>"$work/lintian.new"
  done <"$work/lintian.log"
  [ ! -s "$work/lintian.new" ] || { cat "$work/lintian.new" >&2; fail "lintian reports new tags"; }
else
  echo "check-deb: lintian is not installed; its check is left out" >&2
fi

# The files, extracted: each package alone, then both.
id=example.brelmot.Corvantis
dpkg -x "$cli" "$work/cli"
dpkg -x "$gui" "$work/gui"
dpkg -x "$cli" "$work/both"
dpkg -x "$gui" "$work/both"
in_package() {  # ROOT FILE...
  local root="$1" f
  shift
  for f in "$@"; do [ -s "$root/$f" ] || fail "missing /$f in $(basename "$root")"; done
}
in_package "$work/cli" usr/bin/corvantis usr/share/man/man1/corvantis.1.gz \
  usr/share/bash-completion/completions/corvantis \
  usr/share/doc/corvantis/copyright usr/share/doc/corvantis/changelog.gz
in_package "$work/gui" usr/libexec/corvantis/corvantis-gui \
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/doc/corvantis-gui/copyright usr/share/doc/corvantis-gui/changelog.gz
[ ! -e "$work/cli/usr/share/applications" ] || fail "corvantis holds the desktop entry"
for size in 16 32 48 64 128; do
  png="$work/gui/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -s "$png" ] || fail "missing icon ${size}x${size}"
  [[ "$(file -b "$png")" == *"$size x $size"* ]] || fail "icon ${size}x${size} is $(file -b "$png")"
done

# copyright in the machine-readable format; changelog.gz a Debian changelog
# whose latest entry is this version.
for package in corvantis corvantis-gui; do
  root="$work/cli"
  [ "$package" = corvantis ] || root="$work/gui"
  copyright="$root/usr/share/doc/$package/copyright"
  [[ "$(head -1 "$copyright")" == Format:\ *copyright-format/1.0/ ]] || fail "$package: copyright is not machine-readable"
  grep -q '^License: Expat$' "$copyright" || fail "$package: copyright names no licence"
  zcat "$root/usr/share/doc/$package/changelog.gz" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "$package: changelog.gz does not begin with $version"
done

# The command line runs from the CLI package alone.
exe="$work/cli/usr/bin/corvantis"
[ "$("$exe" --version)" = "corvantis $version" ] || fail "--version says '$("$exe" --version)'"
SOURCE_DATE_EPOCH=1112277960 "$exe" convert -q "$here/samples/access.log" "$work/sample.xml"
cmp -s "$work/sample.xml" "$here/tests/cli/data/sample.xml" || fail "the extracted program converts differently"
"$exe" analyze "$work/sample.xml" >/dev/null
# Without the window's package, `corvantis` alone says where the window is.
status=0
"$exe" >/dev/null 2>"$work/alone.err" || status=$?
[ "$status" -eq 2 ] && grep -q "corvantis-gui package" "$work/alone.err" ||
  fail "corvantis without the window package: status $status, $(cat "$work/alone.err")"
# With it, `corvantis FILE` starts the window program below libexec (here
# without a display, so it says that).
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$work/both/usr/bin/corvantis" "$work/sample.xml" >/dev/null 2>"$work/window.err" ||
  status=$?
[ "$status" -eq 1 ] && grep -q "no display could be opened" "$work/window.err" ||
  fail "corvantis FILE did not start the window program: status $status, $(cat "$work/window.err")"

# The desktop entry opens files: `corvantis %f`, with MIME types that
# shared-mime-info knows.
desktop="$work/gui/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx 'Exec=corvantis %f' "$desktop" || fail "desktop entry: $(grep '^Exec=' "$desktop")"
mime_types="$(sed -n 's/^MimeType=//p' "$desktop")"
for type in text/x-log application/xml application/gzip; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "desktop entry lacks the MIME type $type"
done
if [ -d /usr/share/mime ]; then
  IFS=';' read -r -a types <<<"$mime_types"
  for type in "${types[@]}"; do
    [ -f "/usr/share/mime/$type.xml" ] || fail "desktop entry: shared-mime-info does not know $type"
  done
fi
appstreamcli validate --no-net "$work/gui/usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "AppStream metadata"; }

MANWIDTH=80 man --warnings -l "$work/cli/usr/share/man/man1/corvantis.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
  fail "man page does not render"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man page warnings"; }
grep -q "EXIT STATUS" "$work/man.txt" || fail "man page lacks EXIT STATUS"
# Every option of --help is in the man page and in the completion's table.
completion="$work/cli/usr/share/bash-completion/completions/corvantis"
for option in $("$exe" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/man.txt" || fail "man page lacks $option"
  grep -qw -- "$option" "$completion" || fail "the completion lacks $option"
done

# The installed completion completes a command, an option and a value (the
# interactive cases are in tests/cli/completion.sh).
completions="$(bash -c '
  source "$1"
  complete_line() {
    COMP_LINE="$1"; COMP_POINT=${#1}; read -r -a COMP_WORDS <<<"$1"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _corvantis; echo "${COMPREPLY[*]}"
  }
  complete_line "corvantis co"
  complete_line "corvantis convert --rot"
  complete_line "corvantis analyze --format=c"
' _ "$work/cli/usr/share/bash-completion/completions/corvantis")"
[ "$completions" = $'convert\n--rotated\ncsv' ] || fail "bash completion gave: $completions"

echo "check-deb: corvantis and corvantis-gui are complete and run" >&2
