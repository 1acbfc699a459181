# The Debian package made by cpack from this build: its control fields (Depends with versions
# from the binaries), lintian without errors or warnings, stripped programs, the compressed manual
# pages, the copyright, changelog and example configuration, and the programs run from the
# unpacked tree (no path back into the build).
source "$(dirname "$0")/lib.sh"

[[ -n ${HFPANEL_BUILD_DIR:-} ]] || fail "HFPANEL_BUILD_DIR is not set"
PKG="$E2E_TMP/pkg"
ROOT="$E2E_TMP/root"
mkdir -p "$PKG" "$ROOT"

(cd "$HFPANEL_BUILD_DIR" && cpack -G DEB -B "$PKG" --config CPackConfig.cmake) \
  >"$E2E_TMP/cpack.log" 2>&1 || fail "cpack failed: $(cat "$E2E_TMP/cpack.log")"
debs=("$PKG"/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "expected one .deb in $PKG, found: ${debs[*]}"
DEB=${debs[0]}

field() { dpkg-deb -f "$DEB" "$1"; }
[[ $(field Package) == hfpanel ]] || fail "Package is '$(field Package)'"
[[ $(field Architecture) == $(dpkg --print-architecture) ]] ||
  fail "Architecture is '$(field Architecture)'"
VERSION=$(field Version)
[[ $VERSION =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] || fail "Version is '$VERSION'"
DEPENDS=$(field Depends)
# Computed from the binaries, so each library's package comes with the version its symbols need.
# The panel draws through terminfo (libtinfo) alone; ncurses' screen library is not linked.
# libhamlib4: the radios of other families (--rig-model).
for package in libc6 libstdc++6 libtinfo6 libhamlib4; do
  [[ ", $DEPENDS," == *", $package (>= "[0-9]*")",* ]] ||
    fail "Depends lacks a versioned $package: '$DEPENDS'"
done
[[ -n $(field Description | sed -n 2p) ]] || fail "no extended description"
# The Maintainer is whoever built it (the build tree's setting), a name and an address, no
# placeholder.
maintainer=$(sed -n 's/^HFPANEL_MAINTAINER:STRING=//p' "$HFPANEL_BUILD_DIR/CMakeCache.txt")
[[ $(field Maintainer) == "$maintainer" && $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ &&
   $maintainer != *@example.org\> ]] || fail "Maintainer is '$(field Maintainer)'"

# lintian: no error and no warning (a warning kept on purpose is overridden, with its reason, in
# packaging/lintian-overrides).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
lintian "$DEB" >"$E2E_TMP/lintian.out" 2>"$E2E_TMP/lintian.err"
grep -E '^(E|W):' "$E2E_TMP/lintian.out" && fail "lintian finds errors or warnings (above)"
grep -v 'running with root privileges' "$E2E_TMP/lintian.err" | grep . &&
  fail "lintian failed (above)"

dpkg -x "$DEB" "$ROOT" || fail "dpkg -x failed"
for file in usr/bin/hfpanel usr/bin/hfpanel-sim; do
  [[ -x $ROOT/$file ]] || fail "$file is missing or not executable"
done
for program in hfpanel hfpanel-sim; do
  readelf -S "$ROOT/usr/bin/$program" | grep -qE '\.(symtab|debug_info)' &&
    fail "$program is not stripped"
done
MAN="$ROOT/usr/share/man/man1"
for page in hfpanel hfpanel-sim; do
  [[ -f $MAN/$page.1.gz ]] || fail "no compressed manual page $page.1.gz"
  zcat "$MAN/$page.1.gz" | grep -q "^\.TH ${page^^} 1 " || fail "$page.1.gz is not its page"
done
DOC="$ROOT/usr/share/doc/hfpanel"
grep -q '^License: GPL-3.0+' "$DOC/copyright" 2>/dev/null || fail "no copyright file with the licence"
zcat "$DOC/changelog.gz" 2>/dev/null | head -n 1 | grep -qF "hfpanel ($VERSION)" ||
  fail "changelog.gz does not begin with version $VERSION"
grep -q '^#com1 = ' "$DOC/examples/hfpanel.conf" 2>/dev/null || fail "no example configuration"
cmp -s "$DOC/README.md" "$HFPANEL_SOURCE_DIR/README.md" || fail "the doc folder has no README.md"

[[ $("$ROOT/usr/bin/hfpanel" --version | head -1) == "hfpanel $VERSION" ]] ||
  fail "hfpanel --version says '$("$ROOT/usr/bin/hfpanel" --version)', the package $VERSION"
help=$("$ROOT/usr/bin/hfpanel-sim" --help) || fail "hfpanel-sim --help failed"
[[ $help == *--listen* ]] || fail "hfpanel-sim --help does not describe its options: $help"

# No run path into the build tree; and (for a build without sanitizers, whose runtimes are no
# package's business) every library the programs load is provided by a package that Depends
# names, or by one of those packages' own dependencies.
grep -q '^HFPANEL_SANITIZE:STRING=.\+' "$HFPANEL_BUILD_DIR/CMakeCache.txt" && sanitized=1 || sanitized=0
covered=" $(echo "$DEPENDS" | sed -E 's/\([^)]*\)//g' | tr -d ' ' | tr ',' ' ') "
for package in $covered; do
  covered+=" $(dpkg-query -W -f='${Depends} ${Pre-Depends}' "$package" 2>/dev/null |
    sed -E 's/\([^)]*\)//g; s/[,|]/ /g') "
done
for program in hfpanel hfpanel-sim; do
  binary="$ROOT/usr/bin/$program"
  readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -qF "$HFPANEL_BUILD_DIR" &&
    fail "$program has a run path into the build tree"
  ((sanitized)) && continue
  for lib in $(readelf -d "$binary" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
    path=$(ldd "$binary" | awk -v lib="$lib" '$1 == lib { print $3 }')
    [[ -n $path && $path != "not" ]] || fail "$program: $lib is not found"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [[ -z $owner ]] && owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
    [[ -n $owner ]] || fail "$program: no package owns $path"
    [[ $covered == *" $owner "* ]] || fail "$program needs $lib from $owner, which Depends misses"
  done
done
echo "PASS"
