// export --gpo and show-gpo: a Group Policy object written from the dry run
// of apply, and such a folder read back.
#pragma once
#include "cli/arguments.h"
#include "cli/cli_main.h"

namespace qlcli {

int ExportGpo(const Arguments& a, CliEnv& env);
int ShowGpo(const Arguments& a, CliEnv& env);

}  // namespace qlcli
