// Whether a changing call would leave its place as it is: a write of the
// bytes already there, a deletion of what is absent, a start type already
// set, a stop of a stopped service, a start of a running one, a key created
// that exists, a program step whose effect is there. The one comparison
// behind plan's "already" and the calls apply, restore and undo leave out.
#pragma once
#include "base/change_record.h"

namespace qlcli {

// c carries the call and, where the recorder knows it, the place's state
// just before it with the answer the system gives (or would give).
bool IsAlreadySo(const ql::RecordedChange& c);

}  // namespace qlcli
