#pragma once

#include "bus/framemeaning.h"

#include <QString>

// A frame on the clock bus in the installer's words, built on what bus/framemeaning makes of it:
// whom it is for (or from) and what it says, in a few Polish words.
namespace monitor {

// "zegar 2 (0x02)", "zegar 2, RTC (0x22)", "wszystkie, stoper (0x00)", "wszystkie, czas (0xFF)",
// "ładowanie (0x65)", "koniec ładowania (0x66)", "nikt (0x05)"; a reply names its sender.
QString addressWords(const bus::FrameMeaning& frame);

// "ustawienia: odliczanie w dół, jasność 3, wyświetlacz włączony", "czas 13:05:09",
// "stoper: ustaw 04:00", "blok firmware nr 7", "odpowiedź 12:34, 12,00 V", ...
QString meaningWords(const bus::FrameMeaning& frame);

// "0x5A".
QString hexWords(quint8 byte);

// "1 bajt", "3 bajty", "12 bajtów".
QString bytesWords(qint64 count);

} // namespace monitor
