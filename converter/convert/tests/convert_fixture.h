// Legacy notes for the builder and driver tests: the project's sample note
// (tools/make_sample_kav.py) and small notes written here around its pictures.
#pragma once

#include <zent_test/temp_dir.h>

#include <string>
#include <vector>

#include "kav_fixture.h"

namespace convert_test {

using legacy_test::Entries;

// Runs the sample maker: tmp/<name>, locked with password when one is given.
// favorite: the "vd:pageFavorite" value written.
std::string MakeSample(const zent_test::TempDir& tmp, const std::string& name,
                       const char* password = nullptr, int favorite = 1);

// The sample's parts as entries (its media included), read back from a sample
// made in tmp.
Entries SampleEntries(const zent_test::TempDir& tmp);

// The parts of a one-page-per-body note around the sample's media: the main
// part holds `pages` (each "<vd:page>...</vd:page>" with its lines), the main
// relationships list `targets` (rId1, rId2, ... in order); fonts, styles (run
// styles 0 plain 20, 1 bold red 28), fields (0 "http://example.invalid/", 1
// "geo:37.5,127.0", 2 "mailto:x"), settings with the given extra elements.
Entries SmallNote(const zent_test::TempDir& tmp, const std::string& pages,
                  const std::vector<std::string>& targets, const std::string& settings = "");

// "<vd:page>" with A4 size and the inner XML, closed.
std::string Page(const std::string& inner, const std::string& lines = "");
// A "vd:VardoObj" with a VML shape of the given type and inner XML.
std::string Obj(int type, const std::string& shapeType, const std::string& inner,
                const std::string& objAttrs = "", const std::string& shapeAttrs = "");

// A relationship list of the targets.
std::string Rels(const std::vector<std::string>& targets);

// The folder helpers the driver tests take from here.
using zent_test::Exists;
using zent_test::ListTree;

}  // namespace convert_test
