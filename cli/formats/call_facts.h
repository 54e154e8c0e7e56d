// What a recorded changing call did to its place, in the words and fields
// the report, the logs and every --json document give it.
#pragma once
#include <string>

#include "base/change_record.h"
#include "cli/formats/run_facts.h"

namespace qlcli {

// The call's place (as text and as fields), its state before and after:
// after is what the call left where it succeeded, else before again.
CallFacts CallFactsOf(const ql::RecordedChange& c);

// A registry place as fields: root, key as shown, view, and the value's
// name where value is given.
void SetRegistryPlace(CallFacts* f, ql::RegKey root, const std::string& key, const std::string* value);

}  // namespace qlcli
