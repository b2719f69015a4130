#pragma once

#include <QtGlobal>
#include <array>

// The one buffer that every file the console reads or writes passes through: the settings file is
// built in it before saving, and a settings or firmware file is read into it from position 0.
// Zero at start and never cleared, so bytes beyond the last file stay as earlier files left them.
// Every file handled must fit in it.
struct FileBuffer {
    static constexpr int Size = 8192;
    std::array<quint8, Size> bytes{};
};
