// Resolution of relationship ids to files of an unpacked note.
//
// A relationship id is a three-letter prefix and a decimal number N ("rId3"):
// it names the N-th "Relationship" of the list, counted from 1 in document
// order; the entry's own id attribute is not read. The path is the media
// folder (XMLInfo::mMediaDirPath) followed by the entry's "Target".
//
// A target never leaves the unpacked note: one that is empty, absolute, has a
// ".." component or a backslash, or whose real path lies outside the work
// folder does not resolve. Neither does a path that would not fit the buffer.
#pragma once

#include <cstddef>

#include "legacy/MakeDCTRelsXml.h"
#include "legacy/XMLInfo.h"

namespace Zent {

// Builds the path of `rId` in `path` (`size` bytes, at most 512 used) without
// testing that the file exists. False, with `path` emptied, when the id names
// no entry or the target is refused.
bool ResolveRelationship(const XMLInfo* info, const MakeDCTRelsXml* rels, const char* rId,
                         char* path, size_t size);

// ResolveRelationship, and the file must open for reading as a regular file.
bool CheckRelationship(const XMLInfo* info, const MakeDCTRelsXml* rels, const char* rId, char* path,
                       size_t size);

// CheckRelationship against the main part's list; writes info-level trace
// lines with the id, the media folder and the path.
bool CheckVardoXmlRels(const XMLInfo* info, const char* rId, char* path, size_t size);

// The same against the master part's list; an empty id is refused first.
bool CheckMasterXmlRels(const XMLInfo* info, const char* rId, char* path, size_t size);

// True when `path` opens for reading and is a regular file.
bool check_exist_file(const char* path);

}  // namespace Zent
