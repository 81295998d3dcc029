// Prints what a VEM note holds, read back with the engine:
//   zent_vem_inspect NOTE.vem [PASSWORD]
// The note is unpacked into a temporary folder that is removed again.
#include <base/String.h>
#include <document/ZentSdk.h>
#include <stdlib.h>
#include <unistd.h>
#include <zent/log_sink.h>

#include <cstdio>
#include <string>

#include "VemReader.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s NOTE.vem [PASSWORD]\n", argv[0]);
    return 2;
  }
  // The engine's log lines are not part of the listing.
  zent_log_set_quiet(1);
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zent-vem-inspect.XXXXXX";
  std::string dir = pattern;
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  Zent::String app;
  app.Construct(dir.c_str());
  Zent::ZentSdk::Init(&app, 1440, 2560, 100);

  vem::Note note;
  std::string error;
  bool ok = vem::Read(argv[1], argc == 3 ? argv[2] : nullptr, dir, &note, &error);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::fputs(vem::Describe(note).c_str(), stdout);
  return 0;
}
