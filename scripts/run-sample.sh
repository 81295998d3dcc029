#!/usr/bin/env bash
# The main job on a sample the project makes: sets up the machine, builds the
# library the JVM loads, makes a small KAV note (plain, and locked with
# Info-ZIP's zip -P) in a temporary folder, and through the JVM runs the lock
# test, the password test (right and wrong) and the lock-password derivation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

dir=${ZENT_BUILD_DIR:-build}  # the test command uses the same folder
cmake -S . -B "$dir" -G Ninja
cmake --build "$dir" -j "$(nproc)" --target kavconverter zent_sample

work=$(mktemp -d "${TMPDIR:-/tmp}/zent-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT

note="$work/note"
mkdir -p "$note/vardo/_rels" "$note/media"
cat > "$note/vardo/vardo.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<vd:document xmlns:vd="urn:vardo"><vd:page vd:width="11906" vd:height="16838"><vd:text>Sample note</vd:text></vd:page></vd:document>
XML
cat > "$note/vardo/_rels/vardo.xml.rels" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Relationships><Relationship Id="rId1" Target="drawingdata1"/></Relationships>
XML
for part in font settings styles; do
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<vd:%s xmlns:vd="urn:vardo"/>\n' "$part" > "$note/vardo/$part.xml"
done
printf 'stroke data' > "$note/vardo/drawingdata1"
head -c 4096 /dev/zero > "$note/media/image1.bin"

password="sample-Pass1"
(cd "$note" && zip -q -X -r "$work/sample.kav" vardo media)
(cd "$note" && zip -q -X -r -P "$password" "$work/sample-locked.kav" vardo media)
mkdir -p "$work/scratch"

java_bin=java
[ -n "${JAVA_HOME:-}" ] && [ -x "$JAVA_HOME/bin/java" ] && java_bin="$JAVA_HOME/bin/java"
cp="$dir/java/zent-sample.jar:$dir/java/zent-converter.jar:$dir/java/zent-android-stubs.jar"
"$java_bin" -Xcheck:jni -XX:-UsePerfData -Djava.library.path="$dir/converter/jni" -cp "$cp" zent.convert.sample.RunSample \
  "$work/sample.kav" "$work/sample-locked.kav" "$password" "$work/scratch" 2> "$work/native.log" \
  || { cat "$work/native.log" >&2; exit 1; }

# The password test must leave its scratch folder empty.
if [ -n "$(ls -A "$work/scratch")" ]; then
  echo "run-sample: the password test left files in its scratch folder" >&2
  exit 1
fi
echo "run-sample: done (native log lines: $(wc -l < "$work/native.log"))"
