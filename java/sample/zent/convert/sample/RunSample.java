package zent.convert.sample;

import zent.convert.KAVToVEMConverter;

/**
 * The main job on a sample, through the JVM: the lock test, the password test,
 * the conversion of the plain and the locked note into VEM files, and the
 * lock-password derivation.
 * Arguments: plain KAV, locked KAV, its password, a scratch folder, the
 * application folder, the folder for the VEM files.
 */
public final class RunSample {
    public static void main(String[] args) {
        if (args.length != 6) {
            System.err.println("usage: RunSample PLAIN.kav LOCKED.kav PASSWORD SCRATCH_DIR APP_DIR OUT_DIR");
            System.exit(2);
        }
        String plain = args[0], locked = args[1], password = args[2], scratch = args[3];
        String appDir = args[4], outDir = args[5];

        // Each sample's expected answers: locked, opens without, with, with a wrong password.
        boolean[][] expected = {{false, true, false, false}, {true, false, true, false}};
        String[] kavs = {plain, locked};
        boolean asExpected = true;
        for (int i = 0; i < kavs.length; i++) {
            String kav = kavs[i];
            boolean[] answers = {
                KAVToVEMConverter.native_isLockedKavFile(kav),
                KAVToVEMConverter.native_isRightKavPassword(kav, null, scratch),
                KAVToVEMConverter.native_isRightKavPassword(kav, password, scratch),
                KAVToVEMConverter.native_isRightKavPassword(kav, password + "-wrong", scratch),
            };
            String[] labels = {"locked", "opens without a password", "opens with its password", "opens with a wrong one"};
            System.out.println(kav);
            for (int k = 0; k < answers.length; k++) {
                boolean ok = answers[k] == expected[i][k];
                asExpected &= ok;
                System.out.printf("  %-26s %s%s%n", labels[k] + ":", answers[k], ok ? "" : "   (unexpected)");
            }
        }

        // The conversion: a 1440 x 2560 target, the work folder under the scratch folder.
        asExpected &= KAVToVEMConverter.native_initSdk(appDir, 1440, 2560, 100);
        String[][] conversions = {{plain, outDir + "/plain.vem", null}, {locked, outDir + "/locked.vem", password}};
        for (String[] c : conversions) {
            String written = KAVToVEMConverter.native_getNoteDoc(c[0], c[1], scratch + "/work", c[2], null, 1440, 2560);
            System.out.println("converted " + c[0] + (c[2] != null ? " with its password" : "") + " -> " + written);
            asExpected &= c[1].equals(written);
        }

        String user = "1234", serial = "R58M12ABCDE";
        System.out.println("lock password for (\"" + user + "\", \"" + serial + "\"): "
                + KAVToVEMConverter.native_getPassword(user, serial, null));
        System.out.println("lock password for the default seeds:  "
                + KAVToVEMConverter.native_getPassword(null, null, null));
        if (!asExpected) System.exit(1);
    }
}
