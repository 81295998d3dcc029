package zent.convert.sample;

import zent.convert.KAVToVEMConverter;

/**
 * The main job on a sample, through the JVM: the lock test, the password test
 * and the lock-password derivation (the conversion follows once it stands).
 * Arguments: plain KAV, locked KAV, its password, a scratch folder.
 */
public final class RunSample {
    public static void main(String[] args) {
        if (args.length != 4) {
            System.err.println("usage: RunSample PLAIN.kav LOCKED.kav PASSWORD SCRATCH_DIR");
            System.exit(2);
        }
        String plain = args[0], locked = args[1], password = args[2], scratch = args[3];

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

        String user = "1234", serial = "R58M12ABCDE";
        System.out.println("lock password for (\"" + user + "\", \"" + serial + "\"): "
                + KAVToVEMConverter.native_getPassword(user, serial, null));
        System.out.println("lock password for the default seeds:  "
                + KAVToVEMConverter.native_getPassword(null, null, null));
        if (!asExpected) System.exit(1);
    }
}
