// What the step walk tells and lets decide: an observer hears every step of
// an operation as it runs (its place, the state there before when asked for,
// the call made and the system's answer), and a policy may change how the
// steps act. Without either, the walk makes exactly the calls the program
// always made; the dialog and the command line run it so.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/place_state.h"
#include "engine/catalog.h"
#include "engine/system_programs.h"
#include "platform/platform.h"
#include "platform/state_probe.h"

namespace ql {

// The call a step made.
enum class StepCall : std::uint8_t {
    None,          // no call: left out as already so, or a service step for no service
    Read,          // reads only: a comparison, a presence test, a text read, a condition
    OpenFailed,    // the key or service to change did not open; nothing was changed
    ManagerFailed, // the service manager did not open; nothing was changed
    SetValue,
    DeleteValue,
    DeleteKey,
    CreateKeys,    // a key chain (or the missing keys a write's path needed)
    SetStartType,
    StopService,
    StartService,
    StartProgram,
};

// What a step acts on.
struct StepPlace {
    enum class Kind : std::uint8_t { None, Value, Key, Service };
    Kind kind = Kind::None;
    RegKey root = 0;    // Value, Key: the root, marked with its view where there are two
    std::string key;    // Value: its key; Key: the key itself
    std::string name;   // Value: the value's name; Service: the service's name
};

struct StepEvent {
    TweakId id = 0;
    Operation op = Operation::Apply;
    const Step* step = nullptr;
    RegKey root = 0;  // the root of the step's place this run of it is on
    PlaceView view = PlaceView::Shared;
    StepPlace place;
    // SetValue: the bytes it writes (its row's data, or the text the
    // ReadText step before it read); null when there is nothing to write.
    const void* data = nullptr;
    std::uint32_t size = 0;
    // The keys the call made: those a write's path lacked, created one by
    // one, or a key chain's, each created or opened where it was there; each
    // a path below root, in order. With call CreateKeys and a code other
    // than 0, the last one's create failed.
    std::vector<std::string> keys;
    // A key chain whose before was read: how many of its keys, from the
    // first, were there before it (each key there has its parents there).
    std::size_t keysThere = 0;
    // OpenFailed on the registry: the key that did not open (the step's key,
    // a deletion's parent, or the deepest key there on a write's path).
    std::string unopened;
    // StartProgram: the program as it was started; call None where it could
    // not be named (the system folder unread), and none was started.
    ProgramCall program;
    bool hasBefore = false;  // before was read (the observer or the policy asked)
    PlaceState before;
    StepCall call = StepCall::None;
    // The system's code for the call: 0 success, else its error (for a
    // service or program step, the platform's last error where the walk was
    // given one and it has one, else -1). A service step whose configuration
    // did not read is a Read with that read's code.
    long code = 0;
    bool changed = false;  // the call succeeded and (where before is known) the place differed
    bool leftOut = false;  // the policy left the step out as already so
    bool ok = false;       // the step's outcome as the operation's rule counts it
};

class IStepObserver {
public:
    virtual ~IStepObserver() = default;
    // Whether the walk is to read each place before its step.
    virtual bool WantsBefore() const { return false; }
    virtual void OnStep(const StepEvent& e) = 0;
    // Around each operation the walk runs.
    virtual void OnOperationStart(TweakId, Operation) {}
    virtual void OnOperationEnd(TweakId, Operation, bool /*result*/) {}
};

class IStepPolicy {
public:
    virtual ~IStepPolicy() = default;
    // Whether each place is read before its step (LeaveOut needs it).
    virtual bool WantsBefore() const { return false; }
    // Leave out a changing step (e with the place and before filled in, no
    // call yet): the walk makes no call and counts the step as done.
    virtual bool LeaveOut(const StepEvent& e) {
        (void)e;
        return false;
    }
    // A value write whose key is missing creates the keys on its path first.
    virtual bool CreatesMissingKeys(const Step& s) {
        (void)s;
        return false;
    }
    // The platform the operation acts on instead of the current one (a state
    // overlay of the system); null for the current one.
    virtual const Platform* Target() { return nullptr; }
    // Every place in each view 64-bit Windows keeps it in, whatever views
    // this computer has (the state applying sets on any computer).
    virtual bool EveryView() const { return false; }
    // The condition's answer as the policy has it: 1 holds, 0 does not, -1
    // ask the system.
    virtual int Holds(Condition c) {
        (void)c;
        return -1;
    }
};

// Whether a changing call would leave its place as it is: before (the
// place's state just before the call) is what the call leaves there
// (leaves): a value with the same type and bytes, a value or key to delete
// that is absent, a key to create that is there, the start type set, a
// service already stopped or running (or on its way there). The one rule
// behind converging and everything the companion calls "already"; false
// where before is not known, and for calls at no place.
bool IsAlreadySo(StepCall call, const PlaceState& before, const PlaceState& leaves);

// The rule for a step: its call, e.before, and what the step leaves (for a
// key chain, its last key present). Needs e.before; false for reads,
// programs and anything unknown.
bool IsAlreadySo(const StepEvent& e);

// The policy that converges: each place read before, a step left out where
// its place is already so. A program step has no place to read; it is left
// out where ProgramNeeded says its tweak needs it no more.
class ConvergePolicy : public IStepPolicy {
public:
    bool WantsBefore() const override { return true; }
    bool LeaveOut(const StepEvent& e) override;

protected:
    virtual bool ProgramNeeded(TweakId id) {
        (void)id;
        return true;
    }
};

struct WalkOptions {
    IStepObserver* observer = nullptr;
    IStepPolicy* policy = nullptr;
    // Service states for the before of a stop or start (none: unknown).
    IStateProbe* states = nullptr;
    // Where the places are read before their steps (null: where the steps
    // act): the system itself under a layer that takes every call for one
    // the command makes.
    const Platform* reads = nullptr;
    // The platform's code of the service or program call that just failed.
    std::function<long()> lastError;
};

// Runs the operation's steps for the tweak by its catalog rule, as ApplyTweak,
// QueryTweak and RestoreTweak do, with the observer and the policy given.
bool RunOperation(TweakId id, Operation op, const WalkOptions& options);

// The state of a registry value or key, a service's start type, through the
// current platform: reads only.
// A value's bytes are as the narrow calls read them, the ones the engine
// writes and compares.
PlaceState ReadValueState(RegKey root, const char* key, const char* name);
PlaceState ReadKeyState(RegKey root, const char* path);
// A service's start type read with the rights to read its configuration
// only and the buffer size the manager names: 0 and the start type,
// ERROR_SERVICE_DOES_NOT_EXIST when it is not installed, or the code of the
// call that failed (lastError's, -1 without one).
long ReadStartType(const char* name, const std::function<long()>& lastError, std::uint32_t* startType);

}  // namespace ql
