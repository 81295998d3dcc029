package android.content;

/** Host stand-in for Android's Context: the converter only passes it through. */
public class Context {
    private final String name;

    public Context() {
        this("host");
    }

    public Context(String name) {
        this.name = name;
    }

    public String getName() {
        return name;
    }
}
