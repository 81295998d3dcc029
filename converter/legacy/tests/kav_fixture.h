// Hand-written KAV notes for the dispatch tests: archives made with Python's
// zipfile inside a test's temporary folder, unpacked with the converter's own
// unpacker.
#pragma once

#include <zent_test/temp_dir.h>
#include <zent_test/zip_fixture.h>

#include <string>
#include <utility>
#include <vector>

namespace legacy_test {

// (entry name, bytes), written in this order with the names exactly as given.
using Entries = zent_test::NamedBytes;

// Zips the entries into tmp/<archive> and returns the archive's path.
std::string MakeKav(const zent_test::TempDir& tmp, const std::string& archive,
                    const Entries& entries);

// The parts of a small well-formed note: main part with one page, its
// relationships, font, settings and styles parts, and one picture.
Entries MinimalNote();

// Replaces (or adds) an entry.
void SetEntry(Entries* entries, const std::string& name, const std::string& bytes);
// Removes an entry by name.
void RemoveEntry(Entries* entries, const std::string& name);

}  // namespace legacy_test
