package zent.convert.test;

import java.util.HashSet;
import java.util.Set;
import zent.convert.KAVToVEMConverter;

/**
 * The lock-password derivation through the JVM. The alphabet and the padding
 * letter come from the C++ constants (-Dzent.alphabet.hex, -Dzent.padding).
 */
public final class DerivationJvmTest {
    public static void main(String[] args) {
        String alphabet = unhex(Check.property("zent.alphabet.hex"));
        char padding = Check.property("zent.padding").charAt(0);
        Check.eq(72, alphabet.length(), "alphabet size");

        String[] inputs = {null, "", "a", "password", "0123456789abcdef", "\u5bc6\u7801", "\ud83d\udd12 lock",
                "a much longer password than sixteen", "R58M12ABCDE"};
        for (String a : inputs) {
            for (String b : inputs) {
                String p = KAVToVEMConverter.native_getPassword(a, b, null);
                Check.eq(32, p == null ? -1 : p.length(), "length for " + a + ", " + b);
                if (p == null) continue;
                for (char c : p.toCharArray()) Check.isTrue(alphabet.indexOf(c) >= 0, "character " + c + " of the alphabet");
            }
        }

        String defaults = KAVToVEMConverter.native_getPassword(null, null, null);
        Check.eq(defaults, KAVToVEMConverter.native_getPassword("", "", null), "null equals empty");
        Check.eq(defaults, KAVToVEMConverter.native_getPassword(null, "", null), "null and empty mixed");
        Check.eq(KAVToVEMConverter.native_getPassword(null, "serial", null),
                KAVToVEMConverter.native_getPassword("", "serial", null), "null user password equals empty");
        Check.eq(KAVToVEMConverter.native_getPassword("user", null, null),
                KAVToVEMConverter.native_getPassword("user", "", null), "null serial equals empty");

        String fifteen = "abcdefghijklmno";
        Check.eq(KAVToVEMConverter.native_getPassword(fifteen, "serial", null),
                KAVToVEMConverter.native_getPassword(padding + fifteen, "serial", null), "15 units padded to 16");
        Check.eq(KAVToVEMConverter.native_getPassword("user", "R58M12", null),
                KAVToVEMConverter.native_getPassword("user", String.valueOf(padding).repeat(10) + "R58M12", null),
                "short serial padded");

        String base = KAVToVEMConverter.native_getPassword("user", "serial", null);
        Check.eq(base, KAVToVEMConverter.native_getPassword("user", "serial", ""), "third argument ignored (empty)");
        Check.eq(base, KAVToVEMConverter.native_getPassword("user", "serial", "anything at all"), "third argument ignored");
        Check.eq(base, KAVToVEMConverter.native_getPassword("user", "serial", null), "deterministic");

        Check.eq(KAVToVEMConverter.native_getPassword("0123456789abcdef", "s", null),
                KAVToVEMConverter.native_getPassword("0123456789abcdefTAIL", "s", null), "first 16 units of a long seed");
        // Same pinned value as the C++ test: the UTF-16 road through JNI gives the same text.
        Check.eq("wOrd=OwOSO$OyIyd1OSd2dSIWdGI7IrO",
                KAVToVEMConverter.native_getPassword("0123456789abcdef", "R58M12ABCDE00000", "x"), "pinned result");

        Set<String> distinct = new HashSet<>();
        for (String a : new String[] {"user", "User", "usex"}) {
            for (String b : new String[] {"serial", "serial2"}) distinct.add(KAVToVEMConverter.native_getPassword(a, b, null));
        }
        Check.eq(6, distinct.size(), "different seeds give different passwords");
        Check.done("DerivationJvmTest");
    }

    static String unhex(String hex) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i + 1 < hex.length(); i += 2) sb.append((char) Integer.parseInt(hex.substring(i, i + 2), 16));
        return sb.toString();
    }
}
