#!/usr/bin/env bash
# Checks the Debian package as a fresh machine gets it: unpacks it into a scratch root, checks
# the installed files (program, help, desktop entry, session file types, icons), runs
# "quarnel --version" and one conversion (the demo job) with the unpacked program.
#   package-test.sh [PACKAGE.deb]     (without an argument, scripts/package.sh makes one)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="${1:-$("$root/scripts/package.sh" | tail -n 1)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package-test: $*" >&2; exit 1; }

echo "Package: $deb"
dpkg-deb --field "$deb" Package Version Depends
depends="$(dpkg-deb --field "$deb" Depends)"
for lib in libqt6widgets6 libsqlite3; do
    [[ "$depends" == *"$lib"* ]] || fail "the package does not depend on $lib"
done

# The dependencies are packages the machine's package sources know.
if command -v apt-get >/dev/null; then
    apt-get install --simulate "$(realpath "$deb")" >"$scratch/apt.out" 2>&1 ||
        { cat "$scratch/apt.out" >&2; fail "apt cannot install the package"; }
fi

dpkg -x "$deb" "$scratch/root"
usr="$scratch/root/usr"
for file in bin/quarnel share/applications/quarnel.desktop share/mime/packages/quarnel.xml \
    share/icons/hicolor/scalable/apps/quarnel.svg share/icons/hicolor/48x48/apps/quarnel.png \
    share/icons/hicolor/256x256/apps/quarnel.png share/metainfo/quarnel.metainfo.xml \
    share/quarnel/help/index.html share/quarnel/help/troubleshooting.html; do
    [[ -s "$usr/$file" ]] || fail "missing from the package: /usr/$file"
done

# The desktop entry opens the session files in the program, under their registered types.
entry="$usr/share/applications/quarnel.desktop"
grep -q '^Exec=quarnel --open %f$' "$entry" || fail "the desktop entry does not open files"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
if command -v update-mime-database >/dev/null; then
    cp -r "$usr/share/mime" "$scratch/mime"
    update-mime-database "$scratch/mime" >/dev/null 2>&1
    for ext in uld ulq uls ula; do
        type="$(grep ":\*\.$ext$" "$scratch/mime/globs" | cut -d: -f1)"
        [[ -n "$type" ]] || fail "no MIME type for *.$ext"
        grep -q "MimeType=.*$type;" "$entry" || fail "the desktop entry does not take $type"
    done
fi

version="$("$usr/bin/quarnel" --version)"
echo "Installed: $version"
[[ "$version" == "quarnel $(dpkg-deb --field "$deb" Version)" ]] || fail "unexpected version"

# One conversion with the unpacked program: the demo job.
status=0
QUARNEL_DEMO_NO_BUILD=1 QUARNEL_DEMO_BINARY="$usr/bin/quarnel" "$root/scripts/demo.sh" \
    >"$scratch/demo.out" 2>&1 || status=$?
cat "$scratch/demo.out"
[[ "$status" == 0 ]] || fail "the conversion with the installed program ended with $status"
db="$root/build/demo/shop.db"
rows="$(sqlite3 "$db" "SELECT count(*) FROM orders;")"
[[ "$rows" -gt 0 ]] || fail "the conversion wrote no orders"
echo "package-test: the package installs and converts ($rows orders)."
