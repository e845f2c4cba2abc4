#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks it the
# way a user meets it, without installing it: apt must be able to resolve its
# dependencies, and the files extracted with `dpkg -x` must run (--version and
# a conversion of the sample, compared with its golden document), validate
# (desktop entry, AppStream metadata) and render (man page, no warnings).
#   tests/package/check-deb.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

cmake --build "$build" -j"$(nproc)" --target corvantis corvantis_manpage >/dev/null
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
debs=("$work"/out/corvantis_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single corvantis_*.deb"
deb="${debs[0]}"
echo "check-deb: $(basename "$deb")" >&2

# Metadata: the project's version, dependencies found by dpkg-shlibdeps.
version="$(dpkg-deb -f "$deb" Version)"
expected_version="$(sed -n 's/^project(corvantis VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
[ "$version" = "$expected_version" ] || fail "package version '$version', project version '$expected_version'"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libpugixml1v5 libxml2 zlib1g libarchive13 libwxgtk3.2-1; do
  [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$depends," == "uap-core,"* || "$depends," == *", uap-core,"* ]] || fail "Depends lacks uap-core: $depends"
# apt can install it here (a simulation: nothing changes on this machine).
apt-get install -s -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get cannot install it"; }

# The files, extracted.
root="$work/root"
dpkg -x "$deb" "$root"
id=example.brelmot.Corvantis
for f in usr/bin/corvantis usr/share/man/man1/corvantis.1.gz \
         usr/share/bash-completion/completions/corvantis \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/doc/corvantis/LICENSE usr/share/doc/corvantis/CHANGELOG.md; do
  [ -s "$root/$f" ] || fail "missing /$f"
done
for size in 16 32 48 64 128; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -s "$png" ] || fail "missing icon ${size}x${size}"
  [[ "$(file -b "$png")" == *"$size x $size"* ]] || fail "icon ${size}x${size} is $(file -b "$png")"
done

exe="$root/usr/bin/corvantis"
[ "$("$exe" --version)" = "corvantis $version" ] || fail "--version says '$("$exe" --version)'"
SOURCE_DATE_EPOCH=1112277960 "$exe" convert -q "$here/samples/access.log" "$work/sample.xml"
cmp -s "$work/sample.xml" "$here/tests/cli/data/sample.xml" || fail "the extracted program converts differently"
"$exe" analyze "$work/sample.xml" >/dev/null

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "AppStream metadata"; }
MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/corvantis.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
  fail "man page does not render"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man page warnings"; }
grep -q "EXIT STATUS" "$work/man.txt" || fail "man page lacks EXIT STATUS"
# Every option of --help is in the man page.
for option in $("$exe" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/man.txt" || fail "man page lacks $option"
done

# The completion completes the commands and a convert option.
completions="$(bash -c '
  source "$1"
  COMP_WORDS=(corvantis co); COMP_CWORD=1; _corvantis; echo "${COMPREPLY[*]}"
  COMP_WORDS=(corvantis convert --rot); COMP_CWORD=2; _corvantis; echo "${COMPREPLY[*]}"
' _ "$root/usr/share/bash-completion/completions/corvantis")"
[ "$completions" = $'convert\n--rotated' ] || fail "bash completion gave: $completions"

echo "check-deb: $(basename "$deb") is complete and runs" >&2
