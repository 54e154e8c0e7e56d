// export --gpo and show-gpo: a Group Policy object written from the dry run
// of apply, and such a folder read back.
#pragma once
#include <cstdint>
#include <string>

#include "cli/arguments.h"
#include "cli/cli_main.h"
#include "cli/formats/gpo_export.h"
#include "platform/gpo_files.h"

namespace qlcli {

int ExportGpo(const Arguments& a, CliEnv& env);
int ShowGpo(const Arguments& a, CliEnv& env);

// Writes the GPO's files into dir, gpt.ini last: the folder must not exist
// or be empty (or force). The folder and its subfolders are held open from
// the first check to the last write, so that no file lands anywhere else;
// each file is read back. *version: the version written, one above an
// earlier export's. On failure every file and folder this call made is
// removed again, what was there before stays, and *error says why.
bool WriteGpoFolder(IGpoFiles& files, const std::string& dir, bool force, const GpoContent& gpo,
                    const std::string& summary, std::uint32_t* version, std::string* error);

// What the files of the GPO folder dir do, read back (see ReadGpo).
bool ReadGpoFolder(IGpoFiles& files, const std::string& dir, GpoRead* out, std::string* error);

}  // namespace qlcli
