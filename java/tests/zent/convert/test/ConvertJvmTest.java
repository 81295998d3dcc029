package zent.convert.test;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import zent.convert.KAVToVEMConverter;

/**
 * The conversion through the JVM: the project's sample note, plain and locked,
 * converted and opened again by the engine (the listing of zent_vem_inspect,
 * object by object, against the expected one), read by Info-ZIP and Python's
 * zipfile; the favourite flag, the lock, the page fitting, refusals, hostile
 * notes, and that nothing is left under the work directory.
 * Needs -Dzent.python, -Dzent.zip, -Dzent.unzip, -Dzent.sample (the sample
 * maker), -Dzent.inspect (the VEM lister) and -Dzent.listing (the expected
 * listing of the sample).
 */
public final class ConvertJvmTest {
    static final String PASSWORD = "Lock-3d pw";

    static String python, zip, unzip, sample, inspect;
    static Path tmp, app, work;

    public static void main(String[] args) throws Exception {
        python = Check.property("zent.python");
        zip = Check.property("zent.zip");
        unzip = Check.property("zent.unzip");
        sample = Check.property("zent.sample");
        inspect = Check.property("zent.inspect");
        String expected = Files.readString(Path.of(Check.property("zent.listing")));
        tmp = Check.tempDir("zent-jvm-convert");
        try {
            app = tmp.resolve("app");
            work = tmp.resolve("work");
            Files.createDirectories(app);
            Check.eq(true, KAVToVEMConverter.native_initSdk(app.toString(), 1440, 2560, 100), "start-up");

            // The sample, plain: its listing object by object.
            Path plain = makeSample("sample.kav", null, 1);
            Path vem = tmp.resolve("sample.vem");
            Check.eq(vem.toString(), convert(plain, vem, null, 1440, 2560), "plain sample converts");
            Check.eq(List.of(), Check.tree(work), "nothing left under workDir");
            Check.eq(expected, run(inspect, vem.toString()), "the sample read back by the engine");
            Check.eq(0, status(unzip, "-tq", vem.toString()), "Info-ZIP tests the VEM file");
            Check.eq(0, status(python, "-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                    + "sys.exit(z.testzip() is not None or 'note.note' not in z.namelist())", vem.toString()),
                    "zipfile reads the VEM file");

            // Locked with its password: the same note, locked with the same password.
            Path locked = makeSample("locked.kav", PASSWORD, 1);
            Path lockedVem = tmp.resolve("locked.vem");
            Check.eq(lockedVem.toString(), convert(locked, lockedVem, PASSWORD, 1440, 2560), "locked sample converts");
            Check.eq(List.of(), Check.tree(work), "nothing left after the lock");
            String lockedListing = run(inspect, lockedVem.toString(), PASSWORD);
            Check.eq(expected.replace("locked: no", "locked: yes"), lockedListing, "the locked note read back");
            Check.eq(0, status(unzip, "-tq", "-P", PASSWORD, lockedVem.toString()), "Info-ZIP opens it with the password");
            Check.isTrue(status(unzip, "-tq", "-P", "wrong", lockedVem.toString()) != 0, "not with another password");
            Check.isTrue(status(inspect, lockedVem.toString()) != 0, "nor without one");

            // A plain note with any non-null password, and a locked one without it.
            Object[][] refused = {
                {plain, "", 1440, 2560}, {plain, "x", 1440, 2560}, {locked, null, 1440, 2560},
                {locked, "wrong", 1440, 2560}, {plain, null, 0, 2560}, {plain, null, 1440, 0},
            };
            for (Object[] r : refused) {
                Path out = tmp.resolve("refused.vem");
                String what = ((Path) r[0]).getFileName() + " password " + r[1] + " " + r[2] + "x" + r[3];
                Check.eq(null, convert((Path) r[0], out, (String) r[1], (Integer) r[2], (Integer) r[3]), what + " gives null");
                Check.isTrue(!Files.exists(out), what + " writes no VEM file");
                Check.eq(List.of(), Check.tree(work), what + " leaves nothing under workDir");
            }

            // Unwritable VEM paths.
            Files.createDirectories(tmp.resolve("a-folder.vem"));
            for (Path out : new Path[] {tmp.resolve("no/such/dir/x.vem"), tmp.resolve("a-folder.vem")}) {
                Check.eq(null, convert(plain, out, null, 1440, 2560), out + " gives null");
                Check.isTrue(!Files.exists(Path.of(out + ".tmp")), out + " leaves no partial file");
                Check.eq(List.of(), Check.tree(work), out + " leaves nothing under workDir");
            }
            Check.eq(List.of(), Check.tree(tmp.resolve("a-folder.vem")), "the folder stays empty");

            // A NUL inside the VEM path or workDir would have the note written
            // under the text before it: refused, nothing written there.
            String[][] nul = {
                {tmp + "/nul-a\u0000b.vem", work.toString()},
                {tmp + "/nul-w.vem", tmp + "/nul-w\u0000x"},
            };
            for (String[] n : nul) {
                Check.eq(null, KAVToVEMConverter.native_getNoteDoc(plain.toString(), n[0], n[1], null, null, 1440, 2560),
                        "a NUL in " + n[0].replace("\u0000", "<NUL>") + " or its workDir gives null");
            }
            Check.isTrue(!Files.exists(tmp.resolve("nul-a")), "nothing written before the NUL");
            Check.isTrue(!Files.exists(tmp.resolve("nul-w.vem")), "nothing written with the workDir cut at its NUL");
            Check.isTrue(!Files.exists(tmp.resolve("nul-w")), "no work folder made before the NUL");

            // The favourite flag comes from "vd:pageFavorite".
            Path notFavourite = makeSample("plain-note.kav", null, 0);
            Path nfVem = tmp.resolve("plain-note.vem");
            Check.eq(nfVem.toString(), convert(notFavourite, nfVem, null, 1440, 2560), "non-favourite converts");
            Check.eq(expected.replace("favourite: yes", "favourite: no"), run(inspect, nfVem.toString()),
                    "not a favourite");

            // Page fitting: a narrower target scales the content, not the page;
            // a landscape legacy page makes a landscape note.
            Path narrow = tmp.resolve("narrow.vem");
            convert(plain, narrow, null, 720, 1280);
            String narrowListing = run(inspect, narrow.toString());
            Check.isTrue(narrowListing.contains("page 1: 801 x 1424, tags 2, objects 9 "), "narrow target: 801 x 1424");
            Check.isTrue(narrowListing.contains("span 3 0 12 12.00"), "narrow target: font size scaled by 720 / 800.7325");
            Path landscapeKav = tmp.resolve("landscape.kav");
            python(landscapeKav, "<vd:page><vd:pgSz vd:w=\"16838\" vd:h=\"11906\"/></vd:page>", List.of());
            Path landscape = tmp.resolve("landscape.vem");
            Check.eq(landscape.toString(), convert(landscapeKav, landscape, null, 1440, 2560), "landscape converts");
            Check.isTrue(run(inspect, landscape.toString()).contains("page 1: 1136 x 639,"), "landscape: 1136 x 639");

            // Hostile notes: traversal names and targets, a truncated part, a
            // huge tag count: a note without the bad part, nothing outside.
            Path hostile = tmp.resolve("hostile.kav");
            python(hostile,
                    "<vd:page><vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/><vd:vardoTag vd:num=\"99999999\" vd:val=\"a,b\"/>"
                    + "<vd:VardoObj vd:type=\"0\"><v:shape type=\"#_x0000_t75\" style=\";width:9pt;height:9pt;\">"
                    + "<v:imagedata r:id=\"rId1\"/></v:shape></vd:VardoObj>"
                    + "<vd:VardoObj vd:type=\"0\"><v:shape type=\"#_x0000_t75\"><v:imagedata r:id=\"rId2\"/></v:shape></vd:VardoObj>"
                    + "</vd:page>",
                    List.of("../../../../etc/hostname", "/etc/hostname"));
            Path hostileVem = tmp.resolve("hostile.vem");
            Check.eq(hostileVem.toString(), convert(hostile, hostileVem, null, 1440, 2560), "hostile note converts");
            Check.isTrue(!Files.exists(tmp.resolve("escaped.txt")), "traversal entry not written");
            String hostileListing = run(inspect, hostileVem.toString());
            Check.isTrue(hostileListing.contains("page 1: 801 x 1424, tags 2, objects 1 "), "only the main text and two tags");
            Check.eq(List.of(), Check.tree(work), "hostile note leaves nothing under workDir");

            // With the start-up's own directory as workDir its SDK cache folder
            // stays as it was.
            Path inApp = tmp.resolve("in-app.vem");
            Check.eq(inApp.toString(), KAVToVEMConverter.native_getNoteDoc(plain.toString(), inApp.toString(),
                    app.toString(), null, null, 1440, 2560), "converts with workDir = app");
            Check.eq(List.of("ZentSDK30/", "ZentSDK30/.nomedia"), Check.tree(app), "app keeps only its cache folder");
        } finally {
            Check.deleteTree(tmp);
        }
        Check.done("ConvertJvmTest");
    }

    static String convert(Path kav, Path vem, String password, int w, int h) {
        return KAVToVEMConverter.native_getNoteDoc(kav.toString(), vem.toString(), work.toString(), password,
                null, w, h);
    }

    static Path makeSample(String name, String password, int favorite) throws Exception {
        Path out = tmp.resolve(name);
        List<String> cmd = new ArrayList<>(Arrays.asList(python, sample, out.toString(), "--favorite",
                Integer.toString(favorite), "--zip", zip));
        if (password != null) {
            cmd.add("--password");
            cmd.add(password);
        }
        Check.run(tmp, cmd.toArray(new String[0]));
        return out;
    }

    /** A small note: the page XML, its relationship targets, and a traversal entry. */
    static void python(Path out, String pages, List<String> targets) throws Exception {
        StringBuilder rels = new StringBuilder("<Relationships>");
        for (int i = 0; i < targets.size(); i++) {
            rels.append("<Relationship Id=\"rId").append(i + 1).append("\" Target=\"").append(targets.get(i)).append("\"/>");
        }
        rels.append("</Relationships>");
        Path script = tmp.resolve("small.py");
        Files.writeString(script, String.join("\n",
                "import sys, zipfile",
                "parts = {",
                "  'vardo/vardo.xml': '<vd:document><vd:body>' + sys.argv[2] + '</vd:body></vd:document>',",
                "  'vardo/_rels/vardo.xml.rels': sys.argv[3],",
                "  'vardo/font.xml': '<vd:fonts/>', 'vardo/settings.xml': '<vd:settings/>',",
                "  'vardo/styles.xml': '<vd:styles><vd:style><vd:rPr></vd:rPr></vd:style></vd:styles>',",
                "  'vardo/field.xml': '<vd:fields><vd:field><vd:linkTarget vd:val=\"x',",
                "  '../../escaped.txt': 'out', 'vardo/../../../escaped.txt': 'out',",
                "}",
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:",
                "    for name, data in parts.items():",
                "        z.writestr(zipfile.ZipInfo(name), data)",
                ""));
        Check.run(tmp, python, script.toString(), out.toString(), pages, rels.toString());
    }

    /** The standard output of a tool that must succeed. */
    static String run(String... command) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String out;
        try (InputStream in = p.getInputStream()) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            in.transferTo(bytes);
            out = bytes.toString(StandardCharsets.UTF_8);
        }
        int rc = p.waitFor();
        Check.eq(0, rc, String.join(" ", command) + " exit status");
        return out;
    }

    static int status(String... command) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        return p.waitFor();
    }
}
