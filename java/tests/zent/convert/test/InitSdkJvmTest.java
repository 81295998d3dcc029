package zent.convert.test;

import java.nio.file.Files;
import java.nio.file.Path;
import zent.convert.KAVToVEMConverter;

/**
 * Engine start-up through the JVM: a fresh application folder gets its SDK cache
 * folder with ".nomedia"; a null or missing folder answers false and makes nothing.
 */
public final class InitSdkJvmTest {
    public static void main(String[] args) throws Exception {
        Path tmp = Files.createTempDirectory("zent-init");
        try {
            Path app = tmp.resolve("app \u00e9\u6587");  // non-ASCII: the path goes over as UTF-16 units
            Files.createDirectories(app);
            Check.eq(true, KAVToVEMConverter.native_initSdk(app.toString(), 1080, 1920, 100), "fresh app folder");
            Check.isTrue(Files.isDirectory(app.resolve("ZentSDK30")), "SDK cache folder made");
            Check.isTrue(Files.isRegularFile(app.resolve("ZentSDK30").resolve(".nomedia")), ".nomedia made");
            Check.eq(true, KAVToVEMConverter.native_initSdk(app.toString(), 1080, 1920, 100), "second start-up");

            Path missing = tmp.resolve("missing");
            Check.eq(false, KAVToVEMConverter.native_initSdk(missing.toString(), 1080, 1920, 100), "missing folder");
            Check.isTrue(!Files.exists(missing), "nothing made for a missing folder");
            Path other = tmp.resolve("other");
            Files.createDirectories(other);
            Check.eq(false, KAVToVEMConverter.native_initSdk(other + "\u0000x", 1080, 1920, 100),
                    "a path with a NUL is refused, not cut");
            Check.isTrue(!Files.exists(other.resolve("ZentSDK30")), "nothing made in the cut-off folder");
            Check.eq(false, KAVToVEMConverter.native_initSdk(null, 1080, 1920, 100), "null folder");
            Check.eq(false, KAVToVEMConverter.native_initSdk("", 1080, 1920, 100), "empty folder");
        } finally {
            Check.deleteTree(tmp);
        }
        Check.done("InitSdkJvmTest");
    }
}
