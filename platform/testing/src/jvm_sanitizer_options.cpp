// Linked into each test program that starts a JVM in-process. Under the
// sanitizers: the JVM handles its own SIGSEGV (null checks, safepoints) and keeps
// memory to the end that is not ours to free.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjvm.so\nleak:libjava.so\nleak:libzip.so\nleak:libz.so\n";
}
