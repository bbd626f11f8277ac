// Base exception of the program's own code.
//
// Failures inside the container engine and the protection classes are
// exceptions whose text names the class and method before the message
// ("TSingleFileSystem.LoadHeader - Invalid SFS file, header is corrupted.").
// This lowest layer holds the base class so that every layer can derive
// from it; callers above the engine catch it and report a status instead.
#pragma once

#include <stdexcept>
#include <string>

namespace kavro {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Short transfers of a stream.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
class EWriteError : public Exception {
public:
    using Exception::Exception;
};
// A file that cannot be created or opened, or an operating-system failure.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

} // namespace kavro
