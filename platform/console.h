// Where the companion's output goes: standard output for what a command
// produces and reports as done, standard error for errors and warnings.
// Texts are UTF-8 with '\n' line ends; the console layer encodes them for
// where they go.
#pragma once
#include <string>

namespace ql {

// How a document on standard output is encoded when it goes to a file or a
// pipe (on a console every output is shown as text).
enum class Document {
    Json,     // UTF-8, whatever the code pages
    RegFile,  // the system's ANSI code page, as the registry editor reads it
};

class IConsole {
public:
    virtual ~IConsole() = default;
    // A line of text: the console's output code page when redirected.
    virtual void Out(const std::string& text) = 0;
    virtual void Err(const std::string& text) = 0;
    // A file format that keeps its own encoding when redirected.
    virtual void OutDocument(const std::string& text, Document kind) = 0;
    // The code of the first write to standard output that failed, 0 while
    // none has. Nothing more is written there after it.
    virtual long OutFailure() const = 0;
};

}  // namespace ql
