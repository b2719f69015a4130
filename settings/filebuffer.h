#pragma once

#include <QtGlobal>
#include <array>

// The one buffer that the settings file and the firmware image pass through. Never cleared:
// what lies beyond the last file read or built is left over from earlier files.
struct FileBuffer {
    std::array<quint8, 8192> bytes{};
};
