// The drivers and the tool spell the same file names in different letter
// case; on a case-sensitive file system the existing spelling must be used.
#pragma once

#include <string>

namespace msgconfig {

// The name of the entry in directory that equals name ignoring ASCII case,
// preferring the exact spelling; name itself when there is none.
std::string ResolveFileNameCase(const std::string& directory, const std::string& name);

}  // namespace msgconfig
