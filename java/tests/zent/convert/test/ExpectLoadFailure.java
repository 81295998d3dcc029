package zent.convert.test;

/**
 * Loads the library on a class path whose KAVToVEMConverter is missing or lacks
 * a native: JNI_OnLoad must refuse, so loading fails with the JDK's complaint
 * about the version JNI_OnLoad returned (not with "library not found").
 */
public final class ExpectLoadFailure {
    public static void main(String[] args) {
        String what = args.length > 0 ? args[0] : "?";
        try {
            System.loadLibrary("kavconverter");
            Check.isTrue(false, what + ": the library loaded");
        } catch (UnsatisfiedLinkError e) {
            String message = String.valueOf(e.getMessage());
            System.out.println(what + ": " + message);
            Check.isTrue(message.contains("unsupported JNI version"), what + ": refused by JNI_OnLoad");
        }
        Check.done("ExpectLoadFailure " + what);
    }
}
