package zent.convert.test;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import zent.convert.KAVToVEMConverter;

/**
 * The lock test and the password test through the JVM, on archives made here
 * with Info-ZIP (with and without -P, with and without folder entries) and
 * Python's zipfile (hostile names included). The scratch folder must come back
 * exactly as it was: nothing of "tempUnzipFolder" may stay.
 * Needs -Dzent.zip and -Dzent.python (the tools' paths).
 */
public final class LockPasswordJvmTest {
    static final String PASSWORD = "s3cret-Pw";

    public static void main(String[] args) throws Exception {
        String zip = Check.property("zent.zip");
        String python = Check.property("zent.python");
        Path tmp = Check.tempDir("zent-jvm-lock");
        try {
            Path src = tmp.resolve("src");
            write(src.resolve("vardo/vardo.xml"), "<vd:document><vd:page/></vd:document>");
            write(src.resolve("vardo/_rels/vardo.xml.rels"), "<Relationships/>");
            write(src.resolve("vardo/drawingdata1"), "s".repeat(5000));
            write(src.resolve("media/image1.png"), "p".repeat(20000));
            Path plain = tmp.resolve("plain.kav");
            Path plainFlat = tmp.resolve("plain-flat.kav");
            Path locked = tmp.resolve("locked.kav");
            Path lockedFlat = tmp.resolve("locked-flat.kav");
            Check.run(src, zip, "-q", "-X", "-r", plain.toString(), "vardo", "media");
            Check.run(src, zip, "-q", "-X", "-r", "-D", plainFlat.toString(), "vardo", "media");
            Check.run(src, zip, "-q", "-X", "-r", "-P", PASSWORD, locked.toString(), "vardo", "media");
            Check.run(src, zip, "-q", "-X", "-r", "-D", "-P", PASSWORD, lockedFlat.toString(), "vardo", "media");
            // First file plain, a later one locked.
            Path mixed = tmp.resolve("mixed.kav");
            Check.run(src, zip, "-q", "-X", "-D", mixed.toString(), "vardo/vardo.xml");
            Check.run(src, zip, "-q", "-X", "-D", "-P", PASSWORD, mixed.toString(), "media/image1.png");

            Path py = tmp.resolve("py.kav");
            Path hostile = tmp.resolve("hostile.kav");
            Path script = tmp.resolve("make.py");
            write(script, String.join("\n",
                    "import sys, zipfile",
                    "def make(path, names):",
                    "    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:",
                    "        for n in names:",
                    "            z.writestr(zipfile.ZipInfo(n), b'' if n.endswith('/') else ('data of ' + n).encode() * 50)",
                    "make(sys.argv[1], ['vardo/', 'vardo/vardo.xml', 'vardo/styles.xml'])",
                    "make(sys.argv[2], ['../x', 'ok.txt', '/abs-zent-jvm', 'a/../../b', 'vardo/../../c', 'd/..', 'vardo/vardo.xml'])",
                    ""));
            Check.run(tmp, python, script.toString(), py.toString(), hostile.toString());
            Path text = tmp.resolve("text.kav");
            write(text, "not a zip archive");
            Path missing = tmp.resolve("missing.kav");

            // Lock test.
            Object[][] lockCases = {
                {plain, false}, {plainFlat, false}, {locked, true}, {lockedFlat, true},
                {mixed, false}, {py, false}, {hostile, false}, {text, false}, {missing, false},
            };
            for (Object[] c : lockCases) {
                Check.eq(c[1], KAVToVEMConverter.native_isLockedKavFile(c[0].toString()),
                        "isLocked " + ((Path) c[0]).getFileName());
            }

            // Password test: {archive, password, answer}.
            Object[][] passwordCases = {
                {locked, PASSWORD, true},
                {lockedFlat, PASSWORD, true},
                {locked, "wrong", false},
                {lockedFlat, "S3cret-Pw", false},
                {locked, null, false},
                {lockedFlat, null, false},
                {locked, "", false},
                {plain, null, true},
                {plainFlat, null, true},
                {py, null, true},
                {plain, PASSWORD, false},
                {plain, "", false},
                {py, "x", false},
                {mixed, null, false},
                {mixed, PASSWORD, false},
                {hostile, null, true},
                {text, null, false},
                {missing, null, false},
            };
            Path scratch = tmp.resolve("scratch");
            Files.createDirectories(scratch);
            write(scratch.resolve("keep.txt"), "the caller's own file");
            List<String> before = Check.tree(tmp);
            for (Object[] c : passwordCases) {
                String what = "isRightPassword " + ((Path) c[0]).getFileName() + " with "
                        + (c[1] == null ? "null" : "'" + c[1] + "'");
                Check.eq(c[2], KAVToVEMConverter.native_isRightKavPassword(c[0].toString(), (String) c[1],
                        scratch.toString()), what);
                Check.eq(before, Check.tree(tmp), what + ": nothing left behind or written outside");
            }
            Check.isTrue(!Files.exists(Path.of("/abs-zent-jvm")), "absolute entry not written");

            // A file where the test folder would go: nothing can be unpacked, so no
            // password is proven right, and the caller's file stays.
            Path blocked = tmp.resolve("blocked");
            write(blocked.resolve("tempUnzipFolder"), "not a folder");
            Check.eq(false, KAVToVEMConverter.native_isRightKavPassword(locked.toString(), "wrong",
                    blocked.toString()), "test folder blocked by a file, wrong password");
            Check.eq(false, KAVToVEMConverter.native_isRightKavPassword(plain.toString(), null,
                    blocked.toString()), "test folder blocked by a file, plain archive");
            Check.isTrue(Files.isRegularFile(blocked.resolve("tempUnzipFolder")), "blocking file kept");

            // A scratch path too long for an output path answers false and leaves nothing.
            Path longScratch = scratch.resolve("l".repeat(200)).resolve("m".repeat(200)).resolve("n".repeat(200));
            Files.createDirectories(longScratch);
            Check.eq(false, KAVToVEMConverter.native_isRightKavPassword(plain.toString(), null, longScratch.toString()),
                    "over-long scratch path");
            Check.isTrue(Check.tree(longScratch).isEmpty(), "over-long scratch path left empty");
        } finally {
            Check.deleteTree(tmp);
        }
        Check.done("LockPasswordJvmTest");
    }

    static void write(Path p, String text) throws Exception {
        Files.createDirectories(p.getParent());
        Files.write(p, text.getBytes(StandardCharsets.UTF_8));
    }
}
