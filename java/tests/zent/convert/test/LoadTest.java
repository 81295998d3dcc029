package zent.convert.test;

import android.content.Context;
import zent.convert.KAVToVEMConverter;

/**
 * Loads the library through KAVToVEMConverter and calls each registered native
 * once. Argument "with-shape" or "without-shape" says whether the shape class
 * is on the class path, so that the run cannot pass on the wrong class path.
 */
public final class LoadTest {
    public static void main(String[] args) throws Exception {
        boolean withShape = args.length > 0 && args[0].equals("with-shape");
        boolean shapePresent;
        try {
            Class.forName("zent.convert.HtmlToBitmapForConvert");
            shapePresent = true;
        } catch (ClassNotFoundException e) {
            shapePresent = false;
        }
        Check.eq(withShape, shapePresent, "shape class on the class path");

        // Loading happens in the class's static initialiser.
        Check.eq(null, KAVToVEMConverter.native_getNoteDoc("/nonexistent/a.kav", "/nonexistent/a.vem",
                "/nonexistent", null, new Context(), 1080, 1920), "conversion answers null for now");
        Check.eq(null, KAVToVEMConverter.native_getNoteDoc("/nonexistent/a.kav", "/nonexistent/a.vem",
                "/nonexistent", "pw", new Context(), 1080, 1920), "conversion with a password");
        Check.eq(null, KAVToVEMConverter.native_getNoteDoc(null, null, null, null, null, 0, 0), "null paths");
        Check.eq(false, KAVToVEMConverter.native_initSdk("/nonexistent/app", 1080, 1920, 100),
                "start-up answers false for now");
        Check.eq(false, KAVToVEMConverter.native_initSdk(null, 1080, 1920, 100), "start-up without a folder");
        Check.eq(false, KAVToVEMConverter.native_isLockedKavFile(null), "lock test of null");
        Check.eq(false, KAVToVEMConverter.native_isLockedKavFile("/nonexistent/a.kav"), "lock test of a missing file");
        Check.eq(false, KAVToVEMConverter.native_isRightKavPassword(null, "pw", "/nonexistent"), "null archive");
        Check.eq(false, KAVToVEMConverter.native_isRightKavPassword("/nonexistent/a.kav", "pw", null), "null scratch");
        String derived = KAVToVEMConverter.native_getPassword("user", "serial", null);
        Check.eq(32, derived == null ? -1 : derived.length(), "derived password length");
        Check.done("LoadTest " + (withShape ? "with-shape" : "without-shape"));
    }
}
