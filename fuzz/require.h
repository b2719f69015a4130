#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// A broken promise ends the run at once, where the fuzzer reports it with the input that caused it.
inline void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
