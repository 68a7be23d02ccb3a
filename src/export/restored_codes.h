// A restore puts an older set of tables back, and with it that set's
// Pontevia.codigos, which knows nothing of the exports made after it. Codes
// those later exports handed out or retired would then be free again: the
// next export could give a new teacher the code a later, since departed,
// teacher held, and a solution Horalia made in between would put that
// teacher's classes on the new one. So the restored set's file is given,
// before the restore commits, every code the replaced set held or had
// retired that the restored tables do not hold.
#pragma once

#include <string>

#include "base/status.h"
#include "files/env.h"

namespace pontevia::exporter {

// Rewrites `staging`/Pontevia.codigos (making it when the backup had none)
// so that it retires, besides its own codes, those of the set `workdir`
// holds now (held or retired) that the staged tables do not hold. Leaves
// the staged file as it is when there is nothing to add.
Status CarryRetiredCodes(access::Env* env, const std::string& workdir,
                         const std::string& staging);

}  // namespace pontevia::exporter
