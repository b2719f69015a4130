#pragma once

#include <stdexcept>
#include <string>

// A text that should have been a decimal number was not one (the stopwatch digits).
// The failure handler treats it apart from every other failure: it also disconnects.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the serial port: opening, writing, or the line going away.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The line has gone away (adapter unplugged, far end hung up); the port is already closed.
class LineLostError : public SerialError {
public:
    using SerialError::SerialError;
};

// A file could not be read or written.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
