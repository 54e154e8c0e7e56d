#include "cli/formats/already_so.h"

#include "base/error_codes.h"

namespace qlcli {

bool IsAlreadySo(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    switch (c.kind) {
        case K::SetValue:
            return c.result == ql::kErrorSuccess && c.priorPresent && c.priorType == c.type &&
                   c.priorData == c.data;
        case K::DeleteValue:
        case K::DeleteKey: return c.result == ql::kErrorFileNotFound;
        case K::CreateKey: return c.result == ql::kErrorSuccess && c.priorPresent;
        case K::SetStartType:
            return c.result == ql::kErrorSuccess && c.priorPresent && c.priorStartType == c.startType;
        case K::StopService: return c.result == ql::kErrorServiceNotActive;
        case K::StartService: return c.result == ql::kErrorServiceAlreadyRunning;
        // A program step or the wait after it that was left out: the
        // tweak's effect was there before it (effective stays false).
        case K::StartProgram: return c.result == ql::kErrorSuccess && !c.effective && !c.assumed;
        case K::Wait: return !c.effective;
        case K::OpenForChange: return false;
    }
    return false;
}

}  // namespace qlcli
