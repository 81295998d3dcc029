#!/usr/bin/env bash
# The main job on a sample the project makes: sets up the machine, builds the
# library the JVM loads, makes the sample KAV note (plain, and locked with
# Info-ZIP's zip -P) in a temporary folder, and through the JVM runs the lock
# test, the password test (right and wrong), the conversion of both notes into
# VEM files and the lock-password derivation; then prints what the VEM files
# hold, read back by the engine and listed by Python's zipfile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

dir=${ZENT_BUILD_DIR:-build}  # the test command uses the same folder
cmake -S . -B "$dir" -G Ninja
cmake --build "$dir" -j "$(nproc)" --target kavconverter zent_sample zent_vem_inspect zent_testshape

work=$(mktemp -d "${TMPDIR:-/tmp}/zent-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT

password="sample-Pass1"
# The project's sample note: three pages of styled text, pictures (PNG and BMP),
# a map, a video, a container, text boxes, tags, a voice memo; plain, and locked
# with Info-ZIP's zip -P.
python3 converter/convert/tools/make_sample_kav.py "$work/sample.kav"
python3 converter/convert/tools/make_sample_kav.py "$work/sample-locked.kav" --password "$password"
mkdir -p "$work/scratch" "$work/app" "$work/out"

java_bin=java
[ -n "${JAVA_HOME:-}" ] && [ -x "$JAVA_HOME/bin/java" ] && java_bin="$JAVA_HOME/bin/java"
# The project's stand-in of the host's shape renderer draws the sample's shapes.
cp="$dir/java/zent-sample.jar:$dir/java/zent-converter.jar:$dir/java/zent-android-stubs.jar:$dir/java/zent-testshape.jar"
"$java_bin" -Xcheck:jni -XX:-UsePerfData -Djava.library.path="$dir/converter/jni" -cp "$cp" zent.convert.sample.RunSample \
  "$work/sample.kav" "$work/sample-locked.kav" "$password" "$work/scratch" "$work/app" "$work/out" \
  2> "$work/native.log" \
  || { cat "$work/native.log" >&2; exit 1; }

# What came out, read back from the VEM files by the engine.
inspect="$dir/converter/convert/zent_vem_inspect"
echo
echo "== plain.vem, read back by the engine"
"$inspect" "$work/out/plain.vem"
echo
echo "== locked.vem, read back by the engine with the password"
"$inspect" "$work/out/locked.vem" "$password"
echo
echo "== plain.vem, its members as Python's zipfile lists them"
python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist(): print("  %-28s %7d bytes" % (i.filename, i.file_size))' "$work/out/plain.vem"

# The password test and the conversions must leave their scratch folder empty
# (the conversions' work folder included).
rmdir "$work/scratch/work" 2>/dev/null || true
if [ -n "$(ls -A "$work/scratch")" ]; then
  echo "run-sample: the password test or the conversions left files in the scratch folder" >&2
  exit 1
fi
echo "run-sample: done (native log lines: $(wc -l < "$work/native.log"))"
