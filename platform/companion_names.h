// The platform's seams by the names the companion's code (namespace qlcli)
// uses: one set of using-declarations, so that its code names them briefly.
#pragma once
#include "platform/companion.h"
#include "base/text_forms.h"

namespace qlcli {

using ql::CompanionSystem;
using ql::Document;
using ql::DirState;
using ql::FileResult;
using ql::GpoEntry;
using ql::IAppendFile;
using ql::IBackupKey;
using ql::IConsole;
using ql::Identity;
using ql::IFiles;
using ql::IGpoFiles;
using ql::IProbe;
#ifndef _WIN32
using ql::StdioFiles;
#endif
using ql::ExactValue;
using ql::IsTextType;
using ql::Utf16FromUtf8;
using ql::Utf8FromUtf16;
using ql::kStateRunning;
using ql::kStateStartPending;
using ql::kStateStopPending;
using ql::kStateStopped;
using ql::kStateUnknown;

}  // namespace qlcli
