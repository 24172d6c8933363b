// version.h: what --version prints after the program's name, "0.1 (3f2a9c1e04b7)": the
// release number and the source revision the program was built from (the commit, with
// "+" and a digest when the tree had uncommitted changes; "unknown" when it was not
// built from a git checkout). Two builds whose texts are equal were made from the same
// sources; a capture spread over several machines relies on that (app/offline/capture_farm.h).
#pragma once

#include <string>

std::string ProgramVersion();
