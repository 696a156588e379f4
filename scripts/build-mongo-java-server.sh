#!/usr/bin/env bash
# Builds the second test server, mongo-java-server with its in-memory backend and our small
# launcher (tests/support/javaserver), into .tools/mongo-java-server with Maven; the Maven
# repository stays inside .tools too. Skipped when the launcher's sources are unchanged since
# the last build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$root/.tools"
src="$root/tests/support/javaserver"
dest="$tools/mongo-java-server"
stamp="$(cat "$src/pom.xml" "$src/src/main/java/quarnel/testserver/Launcher.java" | sha256sum | cut -d' ' -f1)"
if [ -f "$dest/stamp" ] && [ "$(cat "$dest/stamp")" = "$stamp" ] && [ -f "$dest/launcher.jar" ]; then
    exit 0
fi
echo "install: building mongo-java-server and its launcher with Maven"
mkdir -p "$tools"
# .tools may be shared by several checkouts: build aside and move the result into place whole.
work="$(mktemp -d "$tools/mongo-java-server.build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project"
cp -r "$src/." "$work/project/"
mvn -B -q -f "$work/project/pom.xml" -Dmaven.repo.local="$tools/maven-repository" \
    package dependency:copy-dependencies -DincludeScope=runtime \
    -DoutputDirectory="$work/out/lib" >"$work/maven.log" 2>&1 || {
    tail -40 "$work/maven.log" >&2
    exit 1
}
cp "$work/project/target/launcher.jar" "$work/out/launcher.jar"
echo "$stamp" >"$work/out/stamp"
rm -rf "$dest.old"
[ -d "$dest" ] && mv "$dest" "$dest.old"
mv "$work/out" "$dest"
rm -rf "$dest.old"
echo "install: mongo-java-server built into $dest"
