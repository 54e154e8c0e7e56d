// The floor for a Wine process: a GUI program built with the same toolchain
// and flags as quietlynx.exe that does nothing and ends. `quietlynx.exe 13`
// (a number that applies nothing) is measured against it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
