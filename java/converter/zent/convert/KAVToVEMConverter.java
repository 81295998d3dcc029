package zent.convert;

import android.content.Context;

/**
 * The host application's face of the native converter (libkavconverter). The
 * library registers these five natives when it loads.
 */
public final class KAVToVEMConverter {
    static {
        System.loadLibrary("kavconverter");
    }

    private KAVToVEMConverter() {}

    /** Converts a KAV file into a VEM file; the VEM path, or null on failure. */
    public static native String native_getNoteDoc(String kavPath, String vemPath, String workDir,
            String password, Context context, int targetWidth, int targetHeight);

    /** True when the KAV file is locked with a password. */
    public static native boolean native_isLockedKavFile(String kavPath);

    /** True when the whole KAV file unpacks with the password (null: none) under scratchDir. */
    public static native boolean native_isRightKavPassword(String kavPath, String password, String scratchDir);

    /** Starts the engine; call once before the first conversion. */
    public static native boolean native_initSdk(String appDir, int screenWidth, int screenHeight, int cacheBudgetMB);

    /** Derives a 32-character lock password; the third argument is not used. */
    public static native String native_getPassword(String userPassword, String deviceSerial, String extra);
}
