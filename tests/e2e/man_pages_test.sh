# Both manual pages open from the source tree with man ./docs/NAME.1, render at 80 columns without
# a longer line or a groff warning, and hfpanel.1 describes every option that hfpanel --help lists.
source "$(dirname "$0")/lib.sh"

cd "$HFPANEL_SOURCE_DIR" || fail "no source tree at $HFPANEL_SOURCE_DIR"
command -v man >/dev/null || fail "man is not installed (scripts/install-deps installs man-db)"
for page in hfpanel hfpanel-sim; do
  MANWIDTH=80 MAN_KEEP_FORMATTING= man "./docs/$page.1" >"$E2E_TMP/$page.txt" 2>"$E2E_TMP/$page.err" ||
    fail "man ./docs/$page.1 failed: $(cat "$E2E_TMP/$page.err")"
  grep -q "^NAME" "$E2E_TMP/$page.txt" || fail "man ./docs/$page.1 shows no page"
  # Columns are characters, not bytes: the page may hold arrows and quotes of UTF-8.
  long=$(perl -CSD -ne 'print if length($_) > 81' "$E2E_TMP/$page.txt")
  [[ -z $long ]] || fail "$page.1 has lines over 80 columns at MANWIDTH=80:
$long"
  warnings=$(MANWIDTH=80 man --warnings -l "docs/$page.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "groff warns about $page.1: $warnings"
done

# Every option of the help text is in the manual page's OPTIONS.
options=$(sed -n '/^OPTIONS/,/^[A-Z]/p' "$E2E_TMP/hfpanel.txt")
for option in $("$HFPANEL" --help | sed -nE 's/^  (--[a-z0-9-]+).*/\1/p'); do
  grep -qE "^ +$option( |$)" <<<"$options" || fail "hfpanel.1 does not describe $option"
done
echo "PASS"
